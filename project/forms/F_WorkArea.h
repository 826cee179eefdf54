#pragma once
// The side form of the work-area section ("Område"): two grids, one of work
// areas and one of barriers, whose columns are the fields of the typed field
// records of the two kinds. Names, heights, absorption and reverberation time
// are edited in place (a refused text keeps the element's value and is
// explained in an information box); the grids' rows and the model's selection
// are kept in step; elements are deleted and new ones started from here; the
// display switch "Visa", line widths and line colours are chosen here. The
// form talks to its section only through the action callback.

#include "project/WorkArea.h"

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
class TColorSelector;
class TGDIElementDataAbstract;
class TGDIField;
class TGDI_Barrier;
class TGDI_WorkArea;
class TpelkGrid;

class TfrmTerreinArea : public QWidget, public TWorkAreaSideForm {
    Q_OBJECT
public:
    explicit TfrmTerreinArea(QWidget* AOwner = nullptr);
    ~TfrmTerreinArea() override;

    // TWorkAreaSideForm
    void Initialize(TOnTerrainActionProc OnTerrainProc) override;
    void ClearAll() override;
    void AddArea(TWorkAreaED* Area) override;
    void AddBarrier(TElementData* Barrier) override;
    void SetSelection(TElementDataList* ASelection) override;
    void UpdateControls() override;
    bool AllowDraw() const override;
    void SetAllowDraw(bool Value) override;
    TColor LineColour() const override;
    void SetLineColour(TColor Value) override;
    int LineWidth() const override;
    void SetLineWidth(int Value) override;
    TColor BarrierLineColour() const override;
    void SetBarrierLineColour(TColor Value) override;
    int BarrierLineWidth() const override;
    void SetBarrierLineWidth(int Value) override;
    QWidget* Widget() override { return this; }

    // The controls, for the section's pop-up menu and for tests.
    QCheckBox* DisplayCheck() const { return chkDisplayArea; }
    TpelkGrid* AreaGrid() const { return gridAreas; }
    TpelkGrid* BarrierGrid() const { return gridBarriers; }
    QPushButton* DeleteAreaButton() const { return btnDeleteArea; }
    QPushButton* InputAreaButton() const { return btnInputArea; }
    QPushButton* DeleteBarrierButton() const { return btnDeleteBarrier; }
    QPushButton* InputBarrierButton() const { return btnInputBarrier; }
    QComboBox* AreaWidthList() const { return cbAreaLineWidth; }
    QComboBox* BarrierWidthList() const { return cbBarrierLineWidth; }
    TColorSelector* AreaColourSelector() const { return colSelArea; }
    TColorSelector* BarrierColourSelector() const { return colSelBarrier; }
    QGroupBox* BarrierGroup() const { return grpBarriers; }
    // "Ny Arbetsstation" and "Ny Barriär": offered by the buttons and, as
    // actions of the drawing view, in its pop-up menu.
    QAction* InputAreaAction() const { return acInputArea; }
    QAction* InputBarrierAction() const { return acInputBarrier; }

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TGridSide;

    void BuildColumns(TpelkGrid* AGrid, TGDIElementDataAbstract* ARecord);
    void FitColumns(TpelkGrid* AGrid);
    void AddRow(TGridSide& ASide, TElementData* AElement);
    void CellValidate(TGridSide& ASide, int ACol, int ARow, QString& Value, bool& Valid);
    void RowChanging(TGridSide& ASide, int NewRow);
    void ShowRow(TpelkGrid* AGrid, int ARow);
    void DeleteCurrent(TGridSide& ASide);
    void FieldError(const QString& ErrorMsg, bool& Handled);
    void Action(TTerrainActionType ActionType, int AIndex);
    static TGDIField* ColumnField(TpelkGrid* AGrid, int ACol);
    void SetUpGrid(TGridSide& ASide);

    TOnTerrainActionProc FOnAction;
    bool FValidateError = false;
    bool FDontReact = false;
    std::unique_ptr<TGDI_WorkArea> FAreaGDI;
    std::unique_ptr<TGDI_Barrier> FBarrierGDI;
    std::unique_ptr<TGridSide> FAreaSide;
    std::unique_ptr<TGridSide> FBarrierSide;

    QCheckBox* chkDisplayArea = nullptr;
    QGroupBox* grpAreas = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* cbAreaLineWidth = nullptr;
    TColorSelector* colSelArea = nullptr;
    TpelkGrid* gridAreas = nullptr;
    QPushButton* btnDeleteArea = nullptr;
    QPushButton* btnInputArea = nullptr;
    QGroupBox* grpBarriers = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbBarrierLineWidth = nullptr;
    TColorSelector* colSelBarrier = nullptr;
    TpelkGrid* gridBarriers = nullptr;
    QPushButton* btnDeleteBarrier = nullptr;
    QPushButton* btnInputBarrier = nullptr;
    QAction* acInputArea = nullptr;
    QAction* acInputBarrier = nullptr;
    // The drawing view whose actions (its pop-up menu's entries) include the
    // two input actions while the form lives.
    QPointer<QWidget> FView;
};

// Installs the factory through which the work-area section makes this form.
void InstallWorkAreaForm();
