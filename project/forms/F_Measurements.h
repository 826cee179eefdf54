#pragma once
// The side form of the measurement section ("Mätningar"): a grid of the
// measurement points whose columns are the fields of the measurement record
// that the user chose ("Fält", also a right click on the header), among them
// one value column per active indicator. Cells are edited in place (a text
// the field refuses is simply not taken, without a message), blocks of cells
// are copied and pasted as tab-separated text (a block running past the last
// measurement makes new ones), Ctrl+A goes to the first data cell, and the
// measurements of the selected rows are deleted. Above the grid: the display
// switch "Visa" and two label fields with their decimals and fonts.
//
// The form owns the live measurement monitor while it runs: ToggleMonitor
// starts and stops it, StopMonitor ends it, and it ends with the form.

#include "project/Measurements.h"

#include "containers/L_GENList.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TGDIField;
class TGDIRecord;
class TMonitorMeasurementFile;
class TpelkGrid;
class TViewForm;

class TfrmMeasurements : public QWidget, public TMeasurementSideForm {
    Q_OBJECT
public:
    static constexpr int RowHeight = 20;

    explicit TfrmMeasurements(QWidget* AOwner = nullptr);
    ~TfrmMeasurements() override;

    // TMeasurementSideForm
    void Initialize(TOnMeasurementAction OnAction, TFieldStatusList* FieldStatus, TViewScaler* AScaler) override;
    void ClearAll() override;
    void RefreshAll() override;
    void AddRefreshItem(TMeasurementED* AMeasurement, bool bNew) override;
    void RemoveItem(TMeasurementED* AMeasurement) override;
    void SetSelection(TElementDataList* ASelection) override;
    void UpdateControls() override;
    void UpdateUnits() override;
    void ToggleMonitor() override;
    void StopMonitor() override;
    bool MonitorRunning() const override { return FMonitor != nullptr; }
    QString FieldLabel1() const override;
    void SetFieldLabel1(const QString& Value) override;
    QString FieldLabel2() const override;
    void SetFieldLabel2(const QString& Value) override;
    int Decimals1() const override;
    void SetDecimals1(int Value) override;
    int Decimals2() const override;
    void SetDecimals2(int Value) override;
    void SetFonts(TFontSettings* AFont1, TFontSettings* AFont2) override;
    bool DrawPoints() const override;
    void SetDrawPoints(bool Value) override;
    QWidget* Widget() override { return this; }

    // Pastes the clipboard's table at the current cell (row 1, column 0 in an
    // empty grid), as Ctrl+V in the grid does.
    void PasteBlock();
    // "Radera": the measurements of the rows with a selected cell, after the
    // model's one question.
    void DeleteSelected();
    // "Fält": the field selection dialog over the grid's columns.
    void SelectFields();

    // The controls, for the drawing view's pop-up menu and for tests.
    QCheckBox* DisplayCheck() const { return chkDrawPoints; }
    QComboBox* LabelFieldList(int ALabel) const { return ALabel == 1 ? cbField1 : cbField2; }
    QComboBox* DecimalsList(int ALabel) const { return ALabel == 1 ? cbDecimals1 : cbDecimals2; }
    QToolButton* FontButton(int ALabel) const { return ALabel == 1 ? btnFont1 : btnFont2; }
    TpelkGrid* Grid() const { return gridPoints; }
    QPushButton* DeleteButton() const { return btnMeasurementDelete; }
    QPushButton* FieldsButton() const { return btnFields; }
    QPushButton* InputButton() const { return btnMeasurementInput; }
    // "Ny mätning": offered by the button and in the drawing view's pop-up menu.
    QAction* InputAction() const { return actInputMeasurement; }
    // The measurement shown in a data row (from 1); nullptr outside.
    TMeasurementED* RowMeasurement(int ARow) const;
    int MeasurementCount() const { return FItems.Count(); }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FillLabelLists();
    void RebuildColumns();
    void WriteRow(int ARow);
    TGDIField* ColumnField(int ACol) const;
    void LoadRecord(TMeasurementED* AMeasurement);
    void CellValidate(int ACol, int ARow, QString& Value, bool& Valid);
    void RowChanged(int NewRow);
    void ShowRow(int ARow, int ACol);
    void ColumnSized(int ACol);
    void Action(TMeasurementActionType ActionType, int AIndex);
    int ItemRow(const TElementData* AElement) const;
    // Grid keys: Ctrl+A, Ctrl+V, Ctrl+C and Delete; true when handled.
    bool GridKey(QKeyEvent* AEvent);

    bool FDontReact = false;
    TOnMeasurementAction FOnAction;
    bool FPasting = false;
    // Element ID -> measurement in row order (row r shows item r - 1); also
    // the monitor's list of measurements, so it outlives the monitor.
    TIDObjectList FItems{false};
    std::unique_ptr<TMonitorMeasurementFile> FMonitor;
    TFontSettings* FFont1 = nullptr;
    TFontSettings* FFont2 = nullptr;
    TViewScaler* FScaler = nullptr;
    std::unique_ptr<TGDI_Measurement> FGDI;
    std::unique_ptr<TGDIRecord> FFields;  // copies of the visible fields in column order
    TFieldStatusList* FFieldStatus = nullptr;
    int FColSized = -1;
    bool FValidateError = false;
    QPointer<TViewForm> FView;  // the drawing view whose pop-up menu offers "Ny mätning"

    QCheckBox* chkDrawPoints = nullptr;
    QLabel* lblLabel = nullptr;
    QComboBox* cbField1 = nullptr;
    QComboBox* cbDecimals1 = nullptr;
    QToolButton* btnFont1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbField2 = nullptr;
    QComboBox* cbDecimals2 = nullptr;
    QToolButton* btnFont2 = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* GroupPoints = nullptr;
    TpelkGrid* gridPoints = nullptr;
    QPushButton* btnMeasurementDelete = nullptr;
    QPushButton* btnFields = nullptr;
    QPushButton* btnMeasurementInput = nullptr;
    QAction* actInputMeasurement = nullptr;
};

// Installs the factory through which the measurement section makes this form.
void InstallMeasurementForm();
