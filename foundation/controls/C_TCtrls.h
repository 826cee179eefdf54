#pragma once
// Cell editor links of the data grid: a link is handed to the grid by the
// form's OnGetEditorType handler and makes the cell a typed cell, edited in
// place with one of the validating edits.

#include "foundation/controls/C_Edits.h"

#include <QObject>
#include <QPointer>

class TpelkGrid;

// How a cell is edited: with the grid's plain text editor, or with the link
// that the editor-type handler left in the grid's EditLink.
enum TEditorType { edNormal, edCustom };

// Base of the cell editor links. The grid sets Grid, Col and Row before it
// asks the link for an editor or a value.
class TEditLink : public QObject {
    Q_OBJECT
public:
    explicit TEditLink(QObject* AOwner = nullptr) : QObject(AOwner) {}

    TpelkGrid* Grid() const { return FGrid; }
    // The open editor, or null while there is none.
    virtual QWidget* GetEditControl() = 0;
    // Creates the editor of one editing session inside aParent.
    virtual QWidget* CreateEditor(QWidget* aParent) = 0;
    // Copies the link's settings into the editor.
    virtual void SetProperties() {}
    virtual QString GetEditorValue() = 0;
    virtual void SetEditorValue(const QString& s) = 0;

    // Set by the grid for the cell being edited.
    void SetCell(TpelkGrid* AGrid, int ACol, int ARow);

protected:
    // The grid's multi-edit mark of the edited cell.
    bool CellMarkedDifferent() const;
    // Clears the mark of the edited cell once its editor was changed.
    void ClearCellMark();
    // The editor's text for the cell; a changed editor clears the cell's mark.
    QString TakeEditorText(QLineEdit* Edit);

    QPointer<TpelkGrid> FGrid;
    int FCol = -1;
    int FRow = -1;
};

// What the number links share: an edit of type TEdit set up from rules of
// type TRules (bounds, empty value and text).
template <class TEdit, class TRules>
class TpelkGridNumberEdit : public TEditLink {
public:
    using TValue = decltype(TRules::MinValue);

    explicit TpelkGridNumberEdit(QObject* AOwner) : TEditLink(AOwner) {}

    QWidget* GetEditControl() override { return FEdit; }
    QWidget* CreateEditor(QWidget* aParent) override
    {
        FEdit = new TEdit(aParent);
        return FEdit;
    }
    void SetProperties() override
    {
        if (!FEdit)
            return;
        FEdit->SetMinValue(FRules.MinValue);
        FEdit->SetMaxValue(FRules.MaxValue);
        if constexpr (requires { FRules.NumberOfDecimals; })
            FEdit->SetNumberOfDecimals(FRules.NumberOfDecimals);
        FEdit->SetEmptyString(FRules.EmptyString);
        FEdit->SetEmptyValue(FRules.EmptyValue);
        FEdit->SetAlignment(FAlignment);
    }
    QString GetEditorValue() override { return TakeEditorText(FEdit); }
    void SetEditorValue(const QString& s) override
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

    // The rules' conversions between values and texts.
    const TRules& Rules() const { return FRules; }
    bool IsValid(const QString& Value) const { return FRules.IsValid(Value); }
    QString ReformatString(const QString& Value) const { return FRules.ReformatString(Value); }

    TValue MinValue() const { return FRules.MinValue; }
    void SetMinValue(TValue Value) { FRules.MinValue = Value; }
    TValue MaxValue() const { return FRules.MaxValue; }
    void SetMaxValue(TValue Value) { FRules.MaxValue = Value; }
    TValue EmptyValue() const { return FRules.EmptyValue; }
    void SetEmptyValue(TValue Value) { FRules.EmptyValue = Value; }
    QString EmptyString() const { return FRules.EmptyString; }
    void SetEmptyString(const QString& Value) { FRules.EmptyString = Value; }
    Qt::Alignment Alignment() const { return FAlignment; }
    void SetAlignment(Qt::Alignment Value) { FAlignment = Value & Qt::AlignHorizontal_Mask; }

protected:
    QPointer<TEdit> FEdit;
    TRules FRules;
    Qt::Alignment FAlignment = Qt::AlignRight;
};

class TpelkGridIntegerEdit : public TpelkGridNumberEdit<TPelkIntegerEdit, TIntegerRules> {
    Q_OBJECT
public:
    explicit TpelkGridIntegerEdit(QObject* AOwner = nullptr) : TpelkGridNumberEdit(AOwner) {}
};

class TpelkGridDoubleEdit : public TpelkGridNumberEdit<TPelkDoubleEdit, TDoubleRules> {
    Q_OBJECT
public:
    explicit TpelkGridDoubleEdit(QObject* AOwner = nullptr) : TpelkGridNumberEdit(AOwner) {}

    int NumberOfDecimals() const { return FRules.NumberOfDecimals; }
    void SetNumberOfDecimals(int Value) { FRules.NumberOfDecimals = qBound(0, Value, 255); }
};

class TpelkGridStringEdit : public TEditLink {
    Q_OBJECT
public:
    explicit TpelkGridStringEdit(QObject* AOwner = nullptr) : TEditLink(AOwner) {}

    QWidget* GetEditControl() override { return FEdit; }
    QWidget* CreateEditor(QWidget* aParent) override;
    void SetProperties() override;
    QString GetEditorValue() override;
    void SetEditorValue(const QString& s) override;

    bool IsValid(const QString& Value) const { return !FMustBeFilled || !Value.isEmpty(); }
    bool MustBeFilled() const { return FMustBeFilled; }
    void SetMustBeFilled(bool Value) { FMustBeFilled = Value; }

private:
    QPointer<TpelkStringEdit> FEdit;
    bool FMustBeFilled = false;
};
