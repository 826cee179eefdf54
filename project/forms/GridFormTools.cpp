/*
 * Builds the shared pieces of the element-list side forms: buttons, label lists, and the grid's
 * clipboard traffic. Copy walks the selected rectangle into a clipboard table. Paste first reads
 * the clipboard table, then writes each table row through the target's record into the element of
 * one grid row, making new elements past the end. Rows beyond the clipboard's row limit are
 * counted, and ReportRowsLeftOut reports them.
 */
#include "project/forms/GridFormTools.h"

#include "foundation/L_Exceptions.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "model/GDI_ElementData.h"
#include "view/L_Clipboard.h"

#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

QPushButton* NewButton(const QString& ACaption, QWidget* AParent)
{
    auto* B = new QPushButton(ACaption, AParent);
    B->setAutoDefault(false);
    return B;
}

QToolButton* NewFontButton(QWidget* AParent)
{
    auto* B = new QToolButton(AParent);
    B->setText(QStringLiteral("A"));
    B->setAutoRaise(true);
    return B;
}

void FillFieldList(QComboBox* AList, const TGDIRecord& ARecord)
{
    AList->clear();
    // Item 0 carries an empty field name; ChooseField never matches it and only falls back to it.
    AList->addItem(QStringLiteral("<inget>"), QString());
    for (TGDIField* F : ARecord)
        AList->addItem(F->ShortDesc(), F->FieldName());
    AList->setCurrentIndex(0);
}

void ChooseField(QComboBox* AList, const QString& AName)
{
    int Index = 0;
    if (!AName.isEmpty())
        for (int i = 1; i < AList->count(); ++i)
            if (AList->itemData(i).toString().compare(AName, Qt::CaseInsensitive) == 0) {
                Index = i;
                break;
            }
    AList->setCurrentIndex(Index);
}

void FillDecimalsList(QComboBox* AList)
{
    AList->clear();
    AList->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")});
}

void ChooseDecimals(QComboBox* AList, int AValue)
{
    // Out-of-range values land on the nearest item: 5 picks "2", -1 picks "0".
    AList->setCurrentIndex(std::clamp(AValue, 0, AList->count() - 1));
}

void CopyGridSelection(TpelkGrid* AGrid)
{
    // Selection() is read only when at least one cell is selected. Block cells are numbered from
    // the rectangle's top-left, so cells (2,3) to (3,4) become a 2 by 2 block.
    if (AGrid->selectionModel()->selectedIndexes().isEmpty())
        return;
    const QRect Cells = AGrid->Selection();
    TClipboardGrid Block;
    for (int r = Cells.top(); r <= Cells.bottom(); ++r)
        for (int c = Cells.left(); c <= Cells.right(); ++c)
            Block.SetCellText(c - Cells.left(), r - Cells.top(), AGrid->GetCellEx(c, r));
    Block.WriteToClipboard();
}

std::set<int> SelectedGridRows(const TpelkGrid* AGrid)
{
    std::set<int> Rows;
    for (const QModelIndex& I : AGrid->selectionModel()->selectedIndexes())
        Rows.insert(I.row() + AGrid->FixedRows());
    if (Rows.empty())
        Rows.insert(AGrid->Row());
    return Rows;
}

bool ReadClipboardTable(TClipboardGrid& ABlock, QWidget* AParent)
{
    try {
        return ABlock.ReadFromClipboard();
    } catch (const EClipboardTooLarge& E) {
        ShowMessageBox(TBoxIcon::Warning, AParent ? AParent->windowTitle() : QString(), ExceptionMessage(E),
                       QMessageBox::Ok, QMessageBox::Ok, AParent);
        return false;
    }
}

TGridPasteResult PasteTableIntoGrid(const TClipboardGrid& ABlock, const TGridPasteTarget& ATarget)
{
    TGridPasteResult Result;
    TpelkGrid* Grid = ATarget.Grid;
    // A grid holding only its header row has no data row to start from, so paste begins at row 1,
    // column 0.
    const bool bEmpty = Grid->RowCount() == 1;
    const int StartRow = bEmpty ? 1 : std::max(Grid->Row(), 1);
    const int StartCol = bEmpty ? 0 : std::max(Grid->Col(), 0);
    // The grid takes no more rows than a clipboard table may have.
    int Rows = ABlock.RowCount();
    // Counts the rows from StartRow up to MaxRows inclusive: with StartRow 3 the grid takes
    // MaxRows - 2 table rows, and any more go into LeftOut.
    const int Room = std::max(TClipboardGrid::MaxRows - StartRow + 1, 0);
    if (Rows > Room) {
        Result.LeftOut = Rows - Room;
        Rows = Room;
    }
    const int BlockCols = ABlock.ColCount();
    TGDIElementDataAbstract* Record = ATarget.Record;
    int Done = 0;
    for (int i = 0; i < Rows; ++i) {
        // A row past the last element makes one new element, so a paste can lengthen the list.
        if (ATarget.ItemCount() < StartRow + i)
            ATarget.AddNewItem();
        TElementData* Element = ATarget.RowElement(StartRow + i);
        // Stops at the first row without an element; Done counts only the rows actually written.
        if (!Element)
            break;
        // The record is loaded from the element with errors ignored, so a cell its field refuses
        // keeps the element's value. The modified flag is cleared before the cells are set.
        Record->SetIgnoreErrors(true);
        Record->SetToDefaults();
        Record->FromElementData(Element);
        Record->SetModified(false);
        // Table columns beyond the grid's last column are dropped, and a column with no field is
        // skipped.
        for (int j = 0; j < BlockCols && StartCol + j < Grid->ColCount(); ++j)
            if (TGDIField* F = ATarget.ColumnField(StartCol + j))
                F->SetAsText(ABlock.GetCellText(j, i));
        Record->ToElementData(Element);
        Record->SetIgnoreErrors(false);
        ++Done;
    }
    if (Done > 0)
        Result.Range = QRect(QPoint(StartCol, StartRow),
                             QPoint(std::min(StartCol + BlockCols - 1, Grid->ColCount() - 1), StartRow + Done - 1));
    return Result;
}

void ReportRowsLeftOut(int ALeftOut, const QString& ACaption, QWidget* AParent)
{
    if (ALeftOut <= 0)
        return;
    ShowMessageBox(TBoxIcon::Information, ACaption,
                   QString::fromUtf8("%1 rader i Urklipp klistrades inte in: tabellen tar högst %2 rader.")
                       .arg(ALeftOut)
                       .arg(TClipboardGrid::MaxRows),
                   QMessageBox::Ok, QMessageBox::Ok, AParent);
}
