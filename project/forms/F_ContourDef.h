#pragma once
// The contours' side form: what the contours are made from (measurements,
// sources, both cumulated, or their difference) and which source field, the
// value classes in a grid with their colours and fill patterns, whether
// areas, lines and points are shown and how, the transparency, smoothing,
// and the contour settings files (".csf").
//
// The form edits the settings object its section hands it and reports every
// change through the one callback: a changed definition (calculate again) or
// a changed display (draw again).

#include "project/ContourSection.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TGDI_Measurement;
class TGDI_Source;
class TpelkGrid;
class TpelkGridDoubleEdit;

// Makes the contour section's side forms TfrmContourDef (call once at start).
void InstallContourForm();

class TfrmContourDef : public QWidget, public TContourSideForm {
    Q_OBJECT

public:
    // Columns of the class grid.
    enum { gcLow, gcHigh, gcStyle };

    explicit TfrmContourDef(QWidget* AParent = nullptr);
    ~TfrmContourDef() override;

    void Initialize(TOnContourActionProc OnContourProc, TContourSettings* ContourSettings) override;
    void DeInitialize() override;
    // "Konturer:= ", then per contour type "  Källor=" with the source field
    // and/or "  Mätningar=" with the indicator's name and unit.
    void GetPrintLegendTexts(QStringList& TextList) override;
    QWidget* Widget() override { return this; }

    bool Initialized() const { return FInitialized; }
    TContourSettings* Settings() const { return FContourSettings; }

    // The pattern pop-up of class AIndex, as a right click on its colour cell
    // runs it; the colour dialog of the class, as a left click runs it.
    void SelectClassStyle(int AIndex);
    void SelectClassColour(int AIndex);
    // The ".csf" commands: the file chooser, then reading or writing.
    void LoadFromFile();
    void SaveToFile();
    // Reads a ".csf" file into the settings, keeping their measurement
    // field, source field and contour type. A file that cannot be read
    // changes nothing and the user is told why; false then.
    bool LoadSettingsFile(const QString& AFileName);
    // Writes the settings into AFileName (replaced only when written
    // whole); a failure is told to the user, false then.
    bool SaveSettingsFile(const QString& AFileName);

    // The controls, for the tests and the section.
    QRadioButton* rbMeasurements = nullptr;
    QRadioButton* rbSources = nullptr;
    QRadioButton* rbCumulated = nullptr;
    QRadioButton* rbDifference = nullptr;
    QComboBox* cbSource = nullptr;
    QLineEdit* edMeasurement = nullptr;
    QCheckBox* grpContours = nullptr;
    QComboBox* cbTransparency = nullptr;
    QCheckBox* grpPoints = nullptr;
    QLineEdit* edSizeMin = nullptr;
    QLineEdit* edSizeMax = nullptr;
    QCheckBox* grpIsolines = nullptr;
    QLineEdit* edLineWidth = nullptr;
    QCheckBox* chkLineColour = nullptr;
    QCheckBox* chkLineLabels = nullptr;
    QToolButton* btnFont = nullptr;
    TpelkGrid* grdContours = nullptr;
    QCheckBox* chkSmoothing = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnInsert = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnLoad = nullptr;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void DoAction(TContourActionType ActionType);
    void FillSourceFields();
    void LayoutGrid();
    void FillGrid();
    void UpdateEnabled();
    // The classes follow an edited cell of the class in ARow: contiguous
    // and ascending whatever was typed.
    void ValidateRow(int ARow);
    void PaintStyleCell(QPainter* ACanvas, int ARow, const QRect& ARect);
    void TypeChanged();
    void SourceChanged();
    void LineWidthExit();
    void PointSizeExit(QLineEdit* AEdit, bool bMax);
    void AddClass();
    void InsertClass();
    void DeleteClass();
    void EditFont();
    // The class row (1 ..) of the grid's current cell; 0 when none.
    int CurrentClassRow() const;

    TOnContourActionProc FOnAction;
    TContourSettings* FContourSettings = nullptr;
    std::unique_ptr<TGDI_Measurement> FMeasGDI;
    std::unique_ptr<TGDI_Source> FSourceGDI;
    bool FInitialized = false;
    bool FDontReact = false;
    TpelkGridDoubleEdit* FValueEdit = nullptr;
};
