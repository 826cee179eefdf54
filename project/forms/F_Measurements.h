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
#include "project/forms/ElementGridForm.h"

#include <memory>

class QComboBox;
class QLabel;
class QToolButton;
class TMonitorMeasurementFile;

class TfrmMeasurements : public TElementGridForm, public TMeasurementSideForm {
    Q_OBJECT
public:
    explicit TfrmMeasurements(QWidget* AOwner = nullptr);
    ~TfrmMeasurements() override;

    // TMeasurementSideForm
    void Initialize(TOnPointAction OnAction, TFieldStatusList* FieldStatus, TViewScaler* AScaler) override;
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

    // The controls of the labels (1 or 2), for tests.
    QComboBox* LabelFieldList(int ALabel) const { return ALabel == 1 ? cbField1 : cbField2; }
    QComboBox* DecimalsList(int ALabel) const { return ALabel == 1 ? cbDecimals1 : cbDecimals2; }
    QToolButton* FontButton(int ALabel) const { return ALabel == 1 ? btnFont1 : btnFont2; }
    // The measurement shown in a data row (from 1); nullptr outside.
    TMeasurementED* RowMeasurement(int ARow) const;
    int MeasurementCount() const { return ElementCount(); }

protected:
    void GridAction(TGridAction AAction, int AIndex) override;
    // The new point's row, its last column open for the value.
    void ShowNewRow(int ARow) override;
    // A row already current stays as it is (a point just placed keeps its
    // open editor).
    void ShowSelectedRow(int ARow) override;
    // Ctrl+A besides the grid's keys.
    bool GridKey(QKeyEvent* AEvent) override;

private:
    void FillLabelLists();
    void Action(TPointActionType ActionType, int AIndex);

    TOnPointAction FOnAction;
    // Works on the rows' measurements (FItems), so it goes before them.
    std::unique_ptr<TMonitorMeasurementFile> FMonitor;
    TFontSettings* FFont1 = nullptr;
    TFontSettings* FFont2 = nullptr;
    TViewScaler* FScaler = nullptr;

    QLabel* lblLabel = nullptr;
    QComboBox* cbField1 = nullptr;
    QComboBox* cbDecimals1 = nullptr;
    QToolButton* btnFont1 = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbField2 = nullptr;
    QComboBox* cbDecimals2 = nullptr;
    QToolButton* btnFont2 = nullptr;
    QLabel* Label2 = nullptr;
};

// Installs the factory through which the measurement section makes this form.
void InstallMeasurementForm();
