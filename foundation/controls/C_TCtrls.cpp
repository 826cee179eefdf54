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

QWidget* TpelkGridIntegerEdit::CreateEditor(QWidget* aParent)
{
    FEdit = new TPelkIntegerEdit(aParent);
    return FEdit;
}

void TpelkGridIntegerEdit::SetProperties()
{
    if (!FEdit)
        return;
    FEdit->SetMinValue(FRules.MinValue);
    FEdit->SetMaxValue(FRules.MaxValue);
    FEdit->SetEmptyString(FRules.EmptyString);
    FEdit->SetEmptyValue(FRules.EmptyValue);
    FEdit->SetAlignment(FAlignment);
}

void TpelkGridIntegerEdit::SetEditorValue(const QString& s)
{
    if (!FEdit)
        return;
    FEdit->SetText(s);
    if (CellMarkedDifferent()) {
        // The edit itself enters its differing state.
        FEdit->AddMultiEditValue(FRules.MinValue);
        FEdit->AddMultiEditValue(FRules.MaxValue);
    }
}

QString TpelkGridIntegerEdit::GetEditorValue()
{
    return TakeEditorText(FEdit);
}

// ---------------------------------------------------------------------------

QWidget* TpelkGridDoubleEdit::CreateEditor(QWidget* aParent)
{
    FEdit = new TPelkDoubleEdit(aParent);
    return FEdit;
}

void TpelkGridDoubleEdit::SetProperties()
{
    if (!FEdit)
        return;
    FEdit->SetMinValue(FRules.MinValue);
    FEdit->SetMaxValue(FRules.MaxValue);
    FEdit->SetNumberOfDecimals(FRules.NumberOfDecimals);
    FEdit->SetEmptyString(FRules.EmptyString);
    FEdit->SetEmptyValue(FRules.EmptyValue);
    FEdit->SetAlignment(FAlignment);
}

void TpelkGridDoubleEdit::SetEditorValue(const QString& s)
{
    if (!FEdit)
        return;
    FEdit->SetText(s);
    if (CellMarkedDifferent()) {
        FEdit->AddMultiEditValue(FRules.MinValue);
        FEdit->AddMultiEditValue(FRules.MaxValue);
    }
}

QString TpelkGridDoubleEdit::GetEditorValue()
{
    return TakeEditorText(FEdit);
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
