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
#include "project/forms/ElementGridForm.h"

class QComboBox;
class QLabel;
class QToolButton;
class TPelkDoubleEdit;

class TfrmSources : public TElementGridForm, public TSourceSideForm {
    Q_OBJECT
public:
    explicit TfrmSources(QWidget* AOwner = nullptr);
    ~TfrmSources() override;

    // TSourceSideForm
    void Initialize(TOnPointAction OnSourceProc, TFieldStatusList* FieldStatus, TViewScaler* AScaler) override;
    void UpdateControls() override;
    QString FieldLabel() const override;
    void SetFieldLabel(const QString& Value) override;
    int Decimals() const override;
    void SetDecimals(int Value) override;
    void SetLabelFont(TFontSettings* AFont) override { FFont = AFont; }
    double CalcHeight() const override;
    void SetCalcHeight(double Value) override;

    // The controls, for tests.
    QComboBox* LabelFieldList() const { return cbField1; }
    QComboBox* DecimalsList() const { return cbDecimals1; }
    QToolButton* FontButton() const { return btnFont; }
    TPelkDoubleEdit* CalcHeightEdit() const { return edCalcHeight; }
    // The source shown in a data row (from 1); nullptr outside.
    TSourceED* RowSource(int ARow) const;
    int SourceCount() const { return ElementCount(); }

protected:
    void GridAction(TGridAction AAction, int AIndex) override;
    void FieldError(const QString& ErrorMsg) override;
    void FitColumns() override;

private:
    void Action(TPointActionType ActionType, int AIndex);

    TOnPointAction FOnAction;
    TFontSettings* FFont = nullptr;
    TViewScaler* FScaler = nullptr;

    QLabel* lblLabel = nullptr;
    QComboBox* cbField1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cbDecimals1 = nullptr;
    QToolButton* btnFont = nullptr;
    QLabel* Label1 = nullptr;
    TPelkDoubleEdit* edCalcHeight = nullptr;
};

// Installs the factory through which the source section makes this form.
void InstallSourceForm();
