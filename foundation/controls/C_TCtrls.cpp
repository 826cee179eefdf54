/*
 * Binds grid editor links to one grid cell and keeps that cell's multi-edit mark in step with its
 * editor, and implements the plain-text link on top of that. The grid calls SetCell first. While
 * no grid is bound, or the grid is not in multi-edit mode, the mark helpers do nothing.
 */
#include "foundation/controls/C_TCtrls.h"

#include "foundation/controls/C_PELKTable.h"

void TEditLink::SetCell(TpelkGrid* AGrid, int ACol, int ARow)
{
    FGrid = AGrid;
    FCol = ACol;
    FRow = ARow;
}

bool TEditLink::CellMarkedDifferent() const
{
    return FGrid && FGrid->InMultiEditMode() && FGrid->GetDifferentValues(FCol, FRow);
}

QString TEditLink::TakeEditorText(QLineEdit* Edit)
{
    if (!Edit)
        return QString();
    // setText resets isModified, so only the user's typing clears the mark; a differing cell that
    // is opened and left unchanged stays marked.
    if (Edit->isModified())
        ClearCellMark();
    return Edit->text();
}

void TEditLink::ClearCellMark()
{
    if (FGrid && FGrid->InMultiEditMode())
        FGrid->SetDifferentValues(FCol, FRow, false);
}

// ---------------------------------------------------------------------------

QWidget* TpelkGridStringEdit::CreateEditor(QWidget* aParent)
{
    FEdit = new TpelkStringEdit(aParent);
    return FEdit;
}

void TpelkGridStringEdit::SetProperties()
{
    if (FEdit)
        FEdit->SetMustBeFilled(FMustBeFilled);
}

void TpelkGridStringEdit::SetEditorValue(const QString& s)
{
    if (!FEdit)
        return;
    FEdit->setText(s);
    if (CellMarkedDifferent())
        FEdit->AddMultiEditValue(QStringLiteral("qwerty"));
}

QString TpelkGridStringEdit::GetEditorValue()
{
    return TakeEditorText(FEdit);
}
