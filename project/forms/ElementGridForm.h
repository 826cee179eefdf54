#pragma once
// The common part of the side forms whose grid lists the elements of a
// section, one element per data row below a header row of field names: the
// display switch "Visa" at the top, a place for the form's own settings
// below it, and a group with the grid and the buttons "Radera", "Fält" and
// "Ny" (whose action is offered in the drawing view's pop-up menu too).
//
// The columns are the visible fields of the section's field statuses, taken
// from the form's record; cells are edited in place through the record,
// blocks of cells are copied and pasted as tab-separated text (a block
// running past the last element makes new ones), the elements of the
// selected rows are deleted after the model's one question, and a row made
// current selects its element in the view. The form tells its section
// through GridAction.

#include "containers/L_GENList.h"
#include "project/PointSection.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QPushButton;
class QVBoxLayout;
class TElementData;
class TElementDataList;
class TFieldStatusList;
class TGDIElementDataAbstract;
class TGDIField;
class TGDIRecord;
class TpelkGrid;
class TViewForm;

class TElementGridForm : public QWidget, public virtual TPointSideForm {
    Q_OBJECT
public:
    // The point section's part of the side form.
    void ClearAll() override { ClearRows(); }
    void RefreshAll() override { RefreshRows(); }
    void AddRefreshItem(TElementData* AElement, bool bNew) override { AddRefreshRow(AElement, bNew); }
    void RemoveItem(TElementData* AElement) override { RemoveRow(AElement); }
    void SetSelection(TElementDataList* ASelection) override { SelectRowOf(ASelection); }
    bool DrawPoints() const override;
    void SetDrawPoints(bool Value) override;
    QWidget* Widget() override { return this; }
    static constexpr int RowHeight = 20;

    ~TElementGridForm() override;

    // Pastes the clipboard's table at the current cell (row 1, column 0 in an
    // empty grid), as Ctrl+V in the grid does.
    void PasteBlock();
    // Puts the selected cells on the clipboard, as Ctrl+C in the grid does.
    void CopyBlock();
    // "Radera": the elements of the rows with a selected cell, after the
    // model's one question.
    void DeleteSelected();
    // "Fält": the field selection dialog over the grid's columns.
    void SelectFields();

    // The controls, for the drawing view's pop-up menu and for tests.
    QCheckBox* DisplayCheck() const { return chkDraw; }
    TpelkGrid* Grid() const { return gridPoints; }
    QPushButton* DeleteButton() const { return btnDelete; }
    QPushButton* FieldsButton() const { return btnFields; }
    QPushButton* InputButton() const { return btnInput; }
    // "Ny ...": offered by the button and in the drawing view's pop-up menu.
    QAction* InputAction() const { return actInput; }
    // The element shown in a data row (from 1); nullptr outside.
    TElementData* RowElement(int ARow) const;
    int ElementCount() const { return FItems.Count(); }

protected:
    // What the grid tells the form's section.
    enum class TGridAction { Input, Modified, StartPaste, AddNewItem, EndPaste };

    // AGroupCaption heads the grid's group, AInputCaption names the action
    // of "Ny"; ARecord gives the columns.
    TElementGridForm(QWidget* AOwner, const QString& AGroupCaption, const QString& AInputCaption,
                     std::unique_ptr<TGDIElementDataAbstract> ARecord);

    virtual void GridAction(TGridAction AAction, int AIndex) = 0;
    // Enables the controls by "Visa" and the rows.
    void UpdateControls() override;
    // A text the field of an edited cell refuses; the cell is not taken.
    // Nothing is said here.
    virtual void FieldError(const QString& ErrorMsg);
    // Fits the columns to their contents; nothing here.
    virtual void FitColumns() {}
    // A new element's row, made current.
    virtual void ShowNewRow(int ARow);
    // The row of the one element selected in the view.
    virtual void ShowSelectedRow(int ARow);
    // Ctrl+V, Ctrl+C and Delete; true when handled.
    virtual bool GridKey(QKeyEvent* AEvent);

    // The record of the columns, new (the indicators changed): the columns
    // go until the next RebuildColumns.
    void SetRecord(std::unique_ptr<TGDIElementDataAbstract> ARecord);
    TGDIElementDataAbstract* Record() const { return FGDI.get(); }
    // Brings the status list in line with the record; a list that was empty
    // shows exactly the fields named in AShownWhenNew. Then the columns and
    // every row.
    void InitializeGrid(TFieldStatusList* FieldStatus, const QStringList& AShownWhenNew);
    void ClearRows();
    void RefreshRows();
    void AddRefreshRow(TElementData* AElement, bool bNew);
    void RemoveRow(TElementData* AElement);
    void SelectRowOf(TElementDataList* ASelection);
    // The data row of an element; -1 when it has none.
    int ElementRow(const TElementData* AElement) const;
    void ShowRow(int ARow, int ACol);
    TFieldStatusList* FieldStatus() const { return FFieldStatus; }
    // The settings of the form, between "Visa" and the grid's group.
    QVBoxLayout* SettingsLayout() const { return FSettingsLayout; }

    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

    bool FDontReact = false;
    bool FPasting = false;
    int FColSized = -1;
    bool FValidateError = false;
    // Element ID -> element in row order (row r shows item r - 1).
    TIDObjectList FItems{false};

    QCheckBox* chkDraw = nullptr;
    QGroupBox* GroupBox = nullptr;
    TpelkGrid* gridPoints = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnFields = nullptr;
    QPushButton* btnInput = nullptr;
    QAction* actInput = nullptr;

private:
    void RebuildColumns();
    void WriteRow(int ARow);
    TGDIField* ColumnField(int ACol) const;
    void LoadRecord(TElementData* AElement);
    void CellValidate(int ACol, int ARow, QString& Value, bool& Valid);
    void RowChanged(int NewRow);
    void ColumnSized(int ACol);

    std::unique_ptr<TGDIElementDataAbstract> FGDI;
    std::unique_ptr<TGDIRecord> FFields;  // copies of the visible fields in column order
    TFieldStatusList* FFieldStatus = nullptr;
    QVBoxLayout* FSettingsLayout = nullptr;
    QPointer<TViewForm> FView;  // the drawing view whose pop-up menu offers "Ny ..."
};
