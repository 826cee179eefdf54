#pragma once
// The side form of the source section ("Källor"): a grid of the sources whose
// columns are the fields of the source record that the user chose ("Fält",
// also a right click on the header), edited in place (a refused text keeps
// the source's value and is explained in an information box); blocks of cells
// are copied to and pasted from the clipboard as tab-separated text (a block
// running past the last source makes new sources), and the sources of the
// selected rows are deleted. Above the grid: the display switch "Visa", the
// label field, its decimals and font, and the calculation height. The form
// talks to its section only through the action callback.

#include "project/Sources.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TGDIField;
class TGDIRecord;
class TPelkDoubleEdit;
class TpelkGrid;
class TViewForm;

class TfrmSources : public QWidget, public TSourceSideForm {
    Q_OBJECT
public:
    static constexpr int RowHeight = 20;

    explicit TfrmSources(QWidget* AOwner = nullptr);
    ~TfrmSources() override;

    // TSourceSideForm
    void Initialize(TOnSourceActionProc OnSourceProc, TFieldStatusList* FieldStatus, TViewScaler* AScaler) override;
    void ClearAll() override;
    void RefreshAll() override;
    void AddRefreshItem(TSourceED* ASource, bool bNew) override;
    void RemoveItem(TSourceED* ASource) override;
    void SetSelection(TElementDataList* ASelection) override;
    void UpdateControls() override;
    QString FieldLabel() const override;
    void SetFieldLabel(const QString& Value) override;
    int Decimals() const override;
    void SetDecimals(int Value) override;
    void SetLabelFont(TFontSettings* AFont) override { FFont = AFont; }
    bool DrawPoints() const override;
    void SetDrawPoints(bool Value) override;
    double CalcHeight() const override;
    void SetCalcHeight(double Value) override;
    QWidget* Widget() override { return this; }

    // Pastes the clipboard's table at the current cell (row 1, column 0 in an
    // empty grid), as Ctrl+V in the grid does.
    void PasteBlock();
    // Puts the selected cells on the clipboard, as Ctrl+C in the grid does.
    void CopyBlock();
    // "Radera": the sources of the rows with a selected cell, after the
    // model's one question.
    void DeleteSelected();
    // "Fält": the field selection dialog over the grid's columns.
    void SelectFields();

    // The controls, for the drawing view's pop-up menu and for tests.
    QCheckBox* DisplayCheck() const { return chkDrawSources; }
    QComboBox* LabelFieldList() const { return cbField1; }
    QComboBox* DecimalsList() const { return cbDecimals1; }
    QToolButton* FontButton() const { return btnFont; }
    TPelkDoubleEdit* CalcHeightEdit() const { return edCalcHeight; }
    TpelkGrid* Grid() const { return gridPoints; }
    QPushButton* DeleteButton() const { return btnSourceDelete; }
    QPushButton* FieldsButton() const { return btnFields; }
    QPushButton* InputButton() const { return btnSourceInput; }
    // "Ny källa": offered by the button and in the drawing view's pop-up menu.
    QAction* InputAction() const { return acInputSource; }
    // The source shown in a data row (from 1); nullptr outside.
    TSourceED* RowSource(int ARow) const;
    int SourceCount() const { return int(FItems.size()); }

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void RebuildColumns();
    void WriteRow(int ARow);
    void FitColumns();
    void FillFieldList();
    TGDIField* ColumnField(int ACol) const;
    void LoadRecord(TSourceED* ASource);
    void CellValidate(int ACol, int ARow, QString& Value, bool& Valid);
    void FieldError(const QString& ErrorMsg, bool& Handled);
    void RowChanged(int NewRow);
    void ShowRow(int ARow);
    void ColumnSized(int ACol);
    void Action(TSourceActionType ActionType, int AIndex);
    // Grid keys: Ctrl+V, Ctrl+C and Delete; true when handled.
    bool GridKey(QKeyEvent* AEvent);

    bool FDontReact = false;
    TOnSourceActionProc FOnAction;
    bool FPasting = false;
    std::vector<TSourceED*> FItems;  // row r shows FItems[r - 1]
    std::unique_ptr<TGDI_Source> FGDI;
    std::unique_ptr<TGDIRecord> FFields;  // copies of the visible fields in column order
    TFieldStatusList* FFieldStatus = nullptr;
    int FColSized = -1;
    TFontSettings* FFont = nullptr;
    TViewScaler* FScaler = nullptr;
    bool FValidateError = false;
    QPointer<TViewForm> FView;  // the drawing view whose pop-up menu offers "Ny källa"

    QCheckBox* chkDrawSources = nullptr;
    QLabel* lblLabel = nullptr;
    QComboBox* cbField1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cbDecimals1 = nullptr;
    QToolButton* btnFont = nullptr;
    QLabel* Label1 = nullptr;
    TPelkDoubleEdit* edCalcHeight = nullptr;
    QGroupBox* RzGroupBox1 = nullptr;
    TpelkGrid* gridPoints = nullptr;
    QPushButton* btnSourceDelete = nullptr;
    QPushButton* btnFields = nullptr;
    QPushButton* btnSourceInput = nullptr;
    QAction* acInputSource = nullptr;
};

// Installs the factory through which the source section makes this form.
void InstallSourceForm();
