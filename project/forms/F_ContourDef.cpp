/*
 * A side form that edits one TContourSettings. It sets what the contours are built from
 * (measurements, one source field, cumulated, or difference), how areas, lines and points are
 * shown, and the list of value classes in a grid. Initialize binds the settings and the callback,
 * then loads every control with FDontReact set, so the signals fired while loading write nothing
 * back. After that, each control change writes straight into the settings and calls the callback:
 * catDisplayChanged for look-only changes, catDefChanged for classes, smoothing, type and source.
 * Grid row r (from 1) shows class r-1, and ValidateRow and DeleteClass keep the classes end to
 * end.
 */
#include "project/forms/F_ContourDef.h"

#include "project/forms/F_SelectBrushStyle.h"
#include "foundation/L_Color.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_FileUtils.h"
#include "foundation/controls/C_Edits.h"
#include "foundation/controls/C_PELKTable.h"
#include "foundation/controls/C_TCtrls.h"
#include "foundation/controls/F_StandardDialogs.h"
#include "foundation/controls/L_PelkForm.h"
#include "model/GDI_ElementData.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "print/FontDialog.h"
#include "view/forms/F_Viewer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

const QString StyleCellHint = QStringLiteral("<Vänsterklicka> för att välja färg, <Högerklicka> för att välja stil");
const QChar NameValueSeparator = QLatin1Char('=');

QString SettingsFileFilter()
{
    return FileFilterBothCases(QStringLiteral("Kontur inställningsfil"), {QStringLiteral("csf")});
}

// The integer an edit shows, or ADefault when it shows none.
int EditInteger(const QLineEdit* AEdit, int ADefault)
{
    bool Ok = false;
    // Surrounding spaces are trimmed before parsing. Empty or non-numeric text gives ADefault; for
    // example, "" with ADefault 10 gives 10.
    const int V = AEdit->text().trimmed().toInt(&Ok);
    return Ok ? V : ADefault;
}

TProjectUnitDefinition* ActiveUnit()
{
    // Any std::exception from the lookup becomes nullptr. Callers then fall back to two decimals
    // and empty unit texts.
    try {
        return GetActiveUnitDefinition();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

void InstallContourForm()
{
    // Registers a factory, so each contour side form is made as a TfrmContourDef docked into the
    // site it is given.
    SetContourFormFactory([](QWidget* DockSite) -> std::unique_ptr<TContourSideForm> {
        return NewDockedForm<TfrmContourDef>(DockSite);
    });
}

TfrmContourDef::TfrmContourDef(QWidget* AParent) : QWidget(AParent)
{
    setWindowTitle(QStringLiteral("Mätningar"));
    // The form is a separate tool window only when it has no parent; with a parent it sits inside
    // it.
    setWindowFlag(Qt::Tool, AParent == nullptr);
    resize(335, 510);
    setMaximumWidth(450);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(4, 4, 4, 4);
    Main->setSpacing(4);

    // What the contours are made from.
    auto* TypeBox = new QGroupBox(this);
    auto* TypeLayout = new QGridLayout(TypeBox);
    TypeLayout->setContentsMargins(6, 4, 6, 4);
    rbMeasurements = new QRadioButton(QStringLiteral("Mätningar"), TypeBox);
    rbSources = new QRadioButton(QStringLiteral("Källor"), TypeBox);
    rbCumulated = new QRadioButton(QStringLiteral("Kumulerad"), TypeBox);
    rbDifference = new QRadioButton(QStringLiteral("Difference (Sources - Measurements)"), TypeBox);
    rbMeasurements->setChecked(true);
    edMeasurement = new QLineEdit(TypeBox);
    edMeasurement->setReadOnly(true);
    QPalette ButtonFace = edMeasurement->palette();
    // The read-only edit gets the button colour as its base, which sets it apart from the edits
    // that take input.
    ButtonFace.setColor(QPalette::Base, ButtonFace.color(QPalette::Button));
    edMeasurement->setPalette(ButtonFace);
    cbSource = new QComboBox(TypeBox);
    cbSource->setMaxVisibleItems(20);
    TypeLayout->addWidget(rbMeasurements, 0, 0);
    TypeLayout->addWidget(edMeasurement, 0, 1);
    TypeLayout->addWidget(rbSources, 1, 0);
    TypeLayout->addWidget(cbSource, 1, 1);
    TypeLayout->addWidget(rbCumulated, 2, 0);
    TypeLayout->addWidget(rbDifference, 3, 0, 1, 2);
    TypeLayout->setColumnStretch(1, 1);
    Main->addWidget(TypeBox);

    // Areas and points.
    auto* ShowRow = new QHBoxLayout();
    auto* AreaBox = new QGroupBox(this);
    auto* AreaLayout = new QGridLayout(AreaBox);
    AreaLayout->setContentsMargins(6, 4, 6, 4);
    grpContours = new QCheckBox(QStringLiteral("Område"), AreaBox);
    cbTransparency = new QComboBox(AreaBox);
    // Item i stands for i*25 percent transparency; the index handler and Initialize convert in
    // both directions.
    cbTransparency->addItems({QStringLiteral("0%"), QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%")});
    cbTransparency->setCurrentIndex(0);
    AreaLayout->addWidget(grpContours, 0, 0, 1, 2);
    AreaLayout->addWidget(new QLabel(QStringLiteral("Transparens"), AreaBox), 1, 0);
    AreaLayout->addWidget(cbTransparency, 1, 1);
    ShowRow->addWidget(AreaBox);

    auto* PointBox = new QGroupBox(this);
    auto* PointLayout = new QGridLayout(PointBox);
    PointLayout->setContentsMargins(6, 4, 6, 4);
    grpPoints = new QCheckBox(QStringLiteral("Points"), PointBox);
    // Only digits can be typed, so the text is empty or a non-negative integer. EditInteger turns
    // empty text into a default.
    auto* Digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    edSizeMin = new QLineEdit(QStringLiteral("10"), PointBox);
    edSizeMax = new QLineEdit(QStringLiteral("10"), PointBox);
    for (QLineEdit* E : {edSizeMin, edSizeMax}) {
        E->setValidator(Digits);
        E->setMaximumWidth(40);
    }
    PointLayout->addWidget(grpPoints, 0, 0, 1, 4);
    PointLayout->addWidget(new QLabel(QStringLiteral("Size"), PointBox), 1, 0);
    PointLayout->addWidget(edSizeMin, 1, 1);
    PointLayout->addWidget(new QLabel(QStringLiteral("to"), PointBox), 1, 2);
    PointLayout->addWidget(edSizeMax, 1, 3);
    ShowRow->addWidget(PointBox);
    Main->addLayout(ShowRow);

    // Lines.
    auto* LineBox = new QGroupBox(this);
    auto* LineLayout = new QGridLayout(LineBox);
    LineLayout->setContentsMargins(6, 4, 6, 4);
    grpIsolines = new QCheckBox(QStringLiteral("Linjer"), LineBox);
    edLineWidth = new QLineEdit(QStringLiteral("1"), LineBox);
    edLineWidth->setMaximumWidth(40);
    chkLineColour = new QCheckBox(QStringLiteral("Färg"), LineBox);
    chkLineLabels = new QCheckBox(QStringLiteral("Etiketter"), LineBox);
    btnFont = new QToolButton(LineBox);
    btnFont->setText(QStringLiteral("Aa"));
    QFont ButtonFont = btnFont->font();
    ButtonFont.setBold(true);
    btnFont->setFont(ButtonFont);
    LineLayout->addWidget(grpIsolines, 0, 0, 1, 5);
    LineLayout->addWidget(new QLabel(QStringLiteral("Tjocklek"), LineBox), 1, 0);
    LineLayout->addWidget(edLineWidth, 1, 1);
    LineLayout->addWidget(chkLineColour, 1, 2);
    LineLayout->addWidget(chkLineLabels, 1, 3);
    LineLayout->addWidget(btnFont, 1, 4);
    LineLayout->setColumnStretch(3, 1);
    Main->addWidget(LineBox);

    // The classes.
    Main->addWidget(new QLabel(QStringLiteral("Kontur klasser"), this));
    grdContours = new TpelkGrid(this);
    grdContours->SetFixedCols(0);
    // Row 0 is the header. Class rows start at 1, which is why the handlers below subtract 1.
    grdContours->SetFixedRows(1);
    grdContours->SetColCount(3);
    grdContours->SetRowCount(1);
    grdContours->SetEditing(true);
    grdContours->SetFloatFormat(QStringLiteral("%.2f"));
    grdContours->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grdContours->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdContours->SetCells(gcLow, 0, QStringLiteral("Från"));
    grdContours->SetCells(gcHigh, 0, QStringLiteral("Till"));
    grdContours->SetCells(gcStyle, 0, QStringLiteral("Färg & stil"));
    grdContours->SetColWidths(gcLow, 60);
    grdContours->SetColWidths(gcHigh, 60);
    // One shared editor serves both bound columns. It is limited to the range a class bound may
    // take.
    FValueEdit = new TpelkGridDoubleEdit(this);
    FValueEdit->SetMinValue(TContourClass::MinBound);
    FValueEdit->SetMaxValue(TContourClass::MaxBound);
    // The viewport filter catches mouse releases on style cells. The grid's own filter catches
    // Resize, so the style column can be refitted.
    grdContours->viewport()->installEventFilter(this);
    grdContours->installEventFilter(this);
    Main->addWidget(grdContours, 1);

    chkSmoothing = new QCheckBox(QStringLiteral("Utjämning"), this);
    chkSmoothing->setChecked(true);
    Main->addWidget(chkSmoothing);

    auto* Buttons = new QHBoxLayout();
    btnAdd = new QPushButton(QStringLiteral("&Lägg till"), this);
    btnInsert = new QPushButton(QStringLiteral("Kl&istra in"), this);
    btnDelete = new QPushButton(QStringLiteral("Ra&dera"), this);
    btnSave = new QPushButton(QStringLiteral("Spara"), this);
    btnLoad = new QPushButton(QStringLiteral("Öppna"), this);
    for (QPushButton* B : {btnAdd, btnInsert, btnDelete, btnSave, btnLoad}) {
        B->setAutoDefault(false);
        B->setMinimumWidth(20);
        Buttons->addWidget(B);
    }
    Main->addLayout(Buttons);

    // The grid's cells.
    grdContours->OnCanEditCell = [this](int ACol, int ARow, bool& CanEdit) {
        // High is editable in every class row, Low only in row 1. Every other Low is set by
        // ValidateRow to the High of the class before it. Nothing is editable until settings are
        // bound.
        CanEdit = FInitialized && ARow >= 1 && (ACol == gcHigh || (ACol == gcLow && ARow == 1));
    };
    grdContours->OnGetEditorType = [this](int ACol, int, TEditorType& AEditor) {
        if (ACol == gcLow || ACol == gcHigh) {
            grdContours->SetEditLink(FValueEdit);
            AEditor = edCustom;
        }
    };
    grdContours->OnGetFloatFormat = [this](int ACol, int, bool& IsFloat, QString& Format) {
        IsFloat = ACol == gcLow || ACol == gcHigh;
        if (IsFloat)
            Format = QStringLiteral("%.%1f").arg(FValueEdit->NumberOfDecimals());
    };
    // Every finished edit goes through ValidateRow, which rewrites the neighbouring classes.
    grdContours->OnEditCellDone = [this](int, int ARow) { ValidateRow(ARow); };
    grdContours->OnCustomCellDraw = [this](QPainter* Canvas, int ACol, int ARow, QStyle::State, const QRect& R,
                                           bool) {
        if (ACol == gcStyle && ARow >= 1)
            PaintStyleCell(Canvas, ARow, R);
    };
    grdContours->OnGridHint = [](int ACol, int ARow, QString& Hint) {
        if (ACol == gcStyle && ARow >= 1)
            Hint = StyleCellHint;
    };

    // The other controls.
    for (QRadioButton* R : {rbMeasurements, rbSources, rbCumulated, rbDifference})
        connect(R, &QRadioButton::toggled, this, [this](bool bOn) {
            if (bOn)
                TypeChanged();
        });
    connect(cbSource, &QComboBox::currentIndexChanged, this, [this] { SourceChanged(); });
    // UpdateEnabled runs even while loading, so dependent controls follow the box's state. The
    // setting itself is written only outside loading.
    auto ShowSwitch = [this](QCheckBox* Box, std::function<void(TContourSettings&, bool)> Set) {
        connect(Box, &QCheckBox::toggled, this, [this, Set = std::move(Set)](bool bOn) {
            UpdateEnabled();
            if (FDontReact || !FContourSettings)
                return;
            Set(*FContourSettings, bOn);
            DoAction(catDisplayChanged);
        });
    };
    ShowSwitch(grpContours, [](TContourSettings& S, bool bOn) { S.SetShowContours(bOn); });
    ShowSwitch(grpIsolines, [](TContourSettings& S, bool bOn) { S.SetShowIsoLines(bOn); });
    ShowSwitch(grpPoints, [](TContourSettings& S, bool bOn) { S.SetShowPoints(bOn); });
    connect(cbTransparency, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (FDontReact || !FContourSettings || AIndex < 0)
            return;
        // Example: index 2 stores 50.
        FContourSettings->SetTransparency(AIndex * 25);
        DoAction(catDisplayChanged);
        // The style cells' right half depends on the transparency, so they are repainted.
        grdContours->viewport()->update();
    });
    connect(edLineWidth, &QLineEdit::editingFinished, this, [this] { LineWidthExit(); });
    connect(edSizeMin, &QLineEdit::editingFinished, this, [this] { PointSizeExit(edSizeMin, false); });
    connect(edSizeMax, &QLineEdit::editingFinished, this, [this] { PointSizeExit(edSizeMax, true); });
    connect(chkLineColour, &QCheckBox::clicked, this, [this](bool bOn) {
        if (FDontReact || !FContourSettings)
            return;
        FContourSettings->SetLinesInColour(bOn);
        DoAction(catDisplayChanged);
    });
    connect(chkLineLabels, &QCheckBox::clicked, this, [this](bool bOn) {
        if (FDontReact || !FContourSettings)
            return;
        FContourSettings->SetShowLineLabels(bOn);
        DoAction(catDisplayChanged);
    });
    connect(chkSmoothing, &QCheckBox::clicked, this, [this](bool bOn) {
        if (FDontReact || !FContourSettings)
            return;
        FContourSettings->SetSmoothingOn(bOn);
        // Unlike the show switches, smoothing reports catDefChanged.
        DoAction(catDefChanged);
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClass(); });
    connect(btnInsert, &QPushButton::clicked, this, [this] { InsertClass(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClass(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveToFile(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { LoadFromFile(); });
    connect(btnFont, &QToolButton::clicked, this, [this] { EditFont(); });

    // Filling here gives the combo its fields and creates FSourceGDI before Initialize looks up
    // its total field.
    FillSourceFields();
    UpdateEnabled();
}

TfrmContourDef::~TfrmContourDef()
{
    // Initialize must run again before the form reacts.
    DeInitialize();
    grdContours->viewport()->removeEventFilter(this);
    grdContours->removeEventFilter(this);
    // The grid is a child, so QWidget's destructor deletes it only after this body ends. Clearing
    // the lambdas that capture this, and removing the filters, keeps the grid from calling into
    // the half-destroyed form.
    grdContours->OnCanEditCell = nullptr;
    grdContours->OnGetEditorType = nullptr;
    grdContours->OnGetFloatFormat = nullptr;
    grdContours->OnEditCellDone = nullptr;
    grdContours->OnCustomCellDraw = nullptr;
    grdContours->OnGridHint = nullptr;
}

void TfrmContourDef::Initialize(TOnContourActionProc OnContourProc, TContourSettings* ContourSettings)
{
    FDontReact = true;
    FOnAction = std::move(OnContourProc);
    FContourSettings = ContourSettings;
    // FInitialized gates cell editing, style painting and clicks on style cells; it stays false
    // when no settings are given.
    FInitialized = FContourSettings != nullptr;
    TProjectUnitDefinition* Unit = ActiveUnit();
    FValueEdit->SetNumberOfDecimals(Unit ? Unit->FDecimals : 2);
    // The combo is rebuilt with fresh field objects. FillSourceFields restores FDontReact to true
    // here, so loading stays silent.
    FillSourceFields();
    LayoutGrid();
    FillGrid();
    edMeasurement->setText(Unit ? Unit->GetFullDisplayText() : QString());
    edMeasurement->setCursorPosition(0);
    grdContours->viewport()->update();
    if (FContourSettings) {
        TContourSettings& S = *FContourSettings;
        int Index = -1;
        // Finds the combo item whose field name matches the stored source field.
        for (int i = 0; i < cbSource->count() && Index < 0; ++i) {
            const auto* F = static_cast<const TGDIField*>(cbSource->itemData(i).value<void*>());
            if (F && F->FieldName() == S.SourceField())
                Index = i;
        }
        // Settings without a known field take the source's sound power
        // level, the field a source's level is typed into.
        if (Index < 0 && cbSource->count() > 0) {
            // findData gives -1 when the total field is not offered, and std::max turns that into
            // the first item. The settings then take that item's field name.
            Index = std::max(0, cbSource->findData(QVariant::fromValue(static_cast<void*>(FSourceGDI->FTotal))));
            if (const auto* F = static_cast<const TGDIField*>(cbSource->itemData(Index).value<void*>()))
                S.SetSourceField(F->FieldName());
        }
        cbSource->setCurrentIndex(Index);
        grpContours->setChecked(S.ShowContours());
        grpIsolines->setChecked(S.ShowIsoLines());
        grpPoints->setChecked(S.ShowPoints());
        chkLineColour->setChecked(S.LinesInColour());
        chkLineLabels->setChecked(S.ShowLineLabels());
        edLineWidth->setText(QString::number(S.LineWidth()));
        edSizeMin->setText(QString::number(S.PointSizeMin()));
        edSizeMax->setText(QString::number(S.PointSizeMax()));
        switch (S.ContourType()) {
        case ctSources: rbSources->setChecked(true); break;
        case ctCumulated: rbCumulated->setChecked(true); break;
        case ctDifference: rbDifference->setChecked(true); break;
        default: rbMeasurements->setChecked(true); break;
        }
        // Integer division maps the stored percent to an item; for example, 50 gives 2 and 30
        // gives 1. Values above 75 clamp to 3, negatives to 0.
        cbTransparency->setCurrentIndex(std::clamp(S.Transparency() / 25, 0, 3));
        chkSmoothing->setChecked(S.SmoothContours());
    }
    // This runs once more after all boxes are set, because the toggled handlers ran it while the
    // boxes were still only partly loaded.
    UpdateEnabled();
    FDontReact = false;
}

void TfrmContourDef::DeInitialize()
{
    FInitialized = false;
}

void TfrmContourDef::GetPrintLegendTexts(QStringList& TextList)
{
    if (!FContourSettings)
        return;
    // Each legend line is a name and a value joined by the separator. The first line carries a
    // blank value.
    const QString s = NameValueSeparator;
    TextList << QStringLiteral("Konturer:") + s + QLatin1Char(' ');
    const TContourType Type = FContourSettings->ContourType();
    if (Type == ctSources || Type == ctCumulated)
        TextList << QStringLiteral("  Källor") + s + cbSource->currentText();
    // The difference type adds only the heading line.
    if (Type == ctMeasurments || Type == ctCumulated) {
        TProjectUnitDefinition* Unit = ActiveUnit();
        TextList << QStringLiteral("  Mätningar") + s + (Unit ? Unit->GetShortUnitText() : QString());
    }
}

void TfrmContourDef::DoAction(TContourActionType ActionType)
{
    if (FOnAction)
        FOnAction(ActionType, -1);
}

void TfrmContourDef::FillSourceFields()
{
    // FDontReact is restored rather than cleared, so a call made during Initialize stays silent.
    const bool bWasDontReact = FDontReact;
    FDontReact = true;
    // The combo holds raw pointers into FSourceGDI's fields. It is cleared before the old object
    // is replaced, so it never holds a pointer to a deleted field.
    cbSource->clear();
    FMeasGDI = std::make_unique<TGDI_Measurement>();
    FSourceGDI = std::make_unique<TGDI_Source>();
    for (int i = 0; i < FSourceGDI->FieldCount(true); ++i) {
        TGDIField* F = FSourceGDI->GetField(i);
        // Only fields used as calculation input are offered.
        if (F != nullptr && FSourceGDI->FieldUse(F).CalculationInput)
            cbSource->addItem(F->ShortDesc(), QVariant::fromValue(static_cast<void*>(F)));
    }
    FDontReact = bWasDontReact;
}

void TfrmContourDef::LayoutGrid()
{
    const int NrClasses = FContourSettings ? FContourSettings->ClassDefs().Count() : 0;
    // One row per class plus the header; with no classes only the header is left.
    grdContours->SetRowCount(NrClasses + 1);
    grdContours->SetColWidths(gcLow, 60);
    grdContours->SetColWidths(gcHigh, 60);
    // The style column takes whatever width the two 60-pixel bound columns leave.
    FitColumnToClientWidth(grdContours, gcStyle);
}

void TfrmContourDef::FillGrid()
{
    if (!FContourSettings)
        return;
    const bool bWasDontReact = FDontReact;
    FDontReact = true;
    TContourDefinition& D = FContourSettings->ClassDefs();
    // The row count also bounds the loop, in case the grid has fewer rows than classes.
    for (int k = 0; k < D.Count() && k + 1 < grdContours->RowCount(); ++k) {
        grdContours->SetFloats(gcLow, k + 1, D.ContourClass(k)->LowValue());
        grdContours->SetFloats(gcHigh, k + 1, D.ContourClass(k)->HighValue());
    }
    FDontReact = bWasDontReact;
}

void TfrmContourDef::UpdateEnabled()
{
    const bool bLines = grpIsolines->isChecked();
    chkLineColour->setEnabled(bLines);
    edLineWidth->setEnabled(bLines);
    chkLineLabels->setEnabled(bLines);
    btnFont->setEnabled(bLines);
    cbTransparency->setEnabled(grpContours->isChecked());
    cbSource->setEnabled(rbSources->isChecked() || rbCumulated->isChecked());
}

void TfrmContourDef::ValidateRow(int ARow)
{
    if (FDontReact || !FContourSettings)
        return;
    TContourDefinition& D = FContourSettings->ClassDefs();
    // Example: classes [0,10], [10,20], [20,30], and row 2 gets High 25. Class 1 becomes [10,25]
    // and class 2 starts at 25, keeping High max(25,30)=30. Class 0 takes High 10 from class 1's
    // Low. A High of 35 instead would make class 2 [35,35].
    const int k = ARow - 1;
    if (k < 0 || k >= D.Count())
        return;
    // A cell emptied is no value: the class keeps its own.
    double Low = D.ContourClass(k)->LowValue(), High = D.ContourClass(k)->HighValue();
    // Only row 1 reads its Low cell; every other Low keeps the class's value. Unparseable text
    // makes the grid refill from the classes and leaves the classes as they were.
    if ((ARow == 1 && !TNumberText::TryTextToFloat(grdContours->Cells(gcLow, ARow), Low)) ||
        !TNumberText::TryTextToFloat(grdContours->Cells(gcHigh, ARow), High)) {
        FillGrid();
        return;
    }
    // Set while the classes and cells are rewritten, so nothing here reacts to its own changes.
    FDontReact = true;
    D.ContourClass(k)->SetLowValue(Low);
    D.ContourClass(k)->SetHighValue(High);
    // Upwards from the edited class: each starts where the one before ends.
    double a = std::min(D.ContourClass(k)->LowValue(), D.ContourClass(k)->HighValue());
    for (int i = k; i < D.Count(); ++i) {
        TContourClass* C = D.ContourClass(i);
        C->SetLowValue(a);
        C->SetHighValue(std::max(C->LowValue(), C->HighValue()));
        a = C->HighValue();
    }
    // Downwards: each ends where the next one starts.
    for (int i = k - 1; i >= 0; --i) {
        TContourClass* C = D.ContourClass(i);
        C->SetHighValue(D.ContourClass(i + 1)->LowValue());
        C->SetLowValue(std::min(C->LowValue(), C->HighValue()));
    }
    FillGrid();
    FDontReact = false;
    // The callback runs only once the whole chain of classes agrees.
    DoAction(catDefChanged);
}

void TfrmContourDef::PaintStyleCell(QPainter* ACanvas, int ARow, const QRect& ARect)
{
    if (!FInitialized || !FContourSettings)
        return;
    TContourDefinition& D = FContourSettings->ClassDefs();
    // Rows past the last class paint nothing.
    if (ARow - 1 >= D.Count())
        return;
    const TContourClass* C = D.ContourClass(ARow - 1);
    const Qt::BrushStyle Style = BrushStyleToQt(C->FillStyle());
    const QColor Full = ColorToQColor(C->FillColor());
    // The left half shows the full colour and the right half the colour lightened by the
    // transparency.
    const QColor Light = ColorToQColor(LightenColor(C->FillColor(), std::int16_t(FContourSettings->Transparency())));
    ACanvas->save();
    ACanvas->fillRect(ARect, palette().color(QPalette::Window));
    ACanvas->setBackgroundMode(Qt::TransparentMode);
    // Example: with width 9, the left half is 4 pixels and the right half 5.
    const QRect Left(ARect.left(), ARect.top(), ARect.width() / 2, ARect.height());
    const QRect Right(Left.right() + 1, ARect.top(), ARect.width() - Left.width(), ARect.height());
    ACanvas->fillRect(Left, QBrush(Full, Style));
    ACanvas->fillRect(Right, QBrush(Light, Style));
    ACanvas->restore();
}

bool TfrmContourDef::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == grdContours && AEvent->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { LayoutGrid(); });
    if (AWatched == grdContours->viewport() && AEvent->type() == QEvent::MouseButtonRelease && FInitialized) {
        auto* E = static_cast<QMouseEvent*>(AEvent);
        const QModelIndex Index = grdContours->indexAt(E->position().toPoint());
        // The model index does not count the fixed rows and columns. Adding them gives grid
        // coordinates, so the header row maps to 1 less than the first class.
        const int Col = Index.column() + grdContours->FixedCols();
        const int Row = Index.row() + grdContours->FixedRows();
        if (Index.isValid() && Col == gcStyle && Row >= 1) {
            const Qt::MouseButton Button = E->button();
            // After the grid has taken the release: the dialogs are modal.
            QTimer::singleShot(0, this, [this, Row, Button] {
                if (Button == Qt::LeftButton)
                    SelectClassColour(Row - 1);
                else if (Button == Qt::RightButton)
                    SelectClassStyle(Row - 1);
            });
        }
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TfrmContourDef::SelectClassColour(int AIndex)
{
    if (!FContourSettings || AIndex < 0 || AIndex >= FContourSettings->ClassDefs().Count())
        return;
    TContourClass* C = FContourSettings->ClassDefs().ContourClass(AIndex);
    QColor Colour = ColorToQColor(C->FillColor());
    // The fill and line colours change together. A cancelled choice still repaints and calls the
    // callback.
    if (ChooseColour(Colour, QString(), this)) {
        C->SetFillColor(QColorToColor(Colour));
        C->SetLineColor(QColorToColor(Colour));
    }
    grdContours->viewport()->update();
    DoAction(catDisplayChanged);
}

void TfrmContourDef::SelectClassStyle(int AIndex)
{
    if (!FContourSettings || AIndex < 0 || AIndex >= FContourSettings->ClassDefs().Count())
        return;
    TContourClass* C = FContourSettings->ClassDefs().ContourClass(AIndex);
    {
        // The popup exists only inside this block, so it is destroyed before the repaint.
        TfrmSelectBrushStyle Popup(this);
        C->SetFillStyle(Popup.Execute(C->FillColor()));
    }
    grdContours->viewport()->update();
    DoAction(catDisplayChanged);
}

void TfrmContourDef::TypeChanged()
{
    UpdateEnabled();
    if (FDontReact || !FContourSettings)
        return;
    TContourType Type = ctMeasurments;
    if (rbSources->isChecked())
        Type = ctSources;
    else if (rbCumulated->isChecked())
        Type = ctCumulated;
    else if (rbDifference->isChecked())
        Type = ctDifference;
    FContourSettings->SetContourType(Type);
    // Every project unit's contour settings take the same type.
    TProjectUnitDefinitionList& Units = ProjectUnitDefs();
    for (int i = 0; i < Units.Count(); ++i)
        Units.Data(i)->ContourSettings().SetContourType(Type);
    DoAction(catDefChanged);
}

void TfrmContourDef::SourceChanged()
{
    if (FDontReact || !FContourSettings || cbSource->currentIndex() < 0)
        return;
    const auto* F = static_cast<const TGDIField*>(cbSource->currentData().value<void*>());
    if (F == nullptr)
        return;
    FContourSettings->SetSourceField(F->FieldName());
    TProjectUnitDefinitionList& Units = ProjectUnitDefs();
    for (int i = 0; i < Units.Count(); ++i)
        Units.Data(i)->ContourSettings().SetSourceField(F->FieldName());
    // With measurements only, the source field is not used, so no catDefChanged is sent.
    if (rbSources->isChecked() || rbCumulated->isChecked() || rbDifference->isChecked())
        DoAction(catDefChanged);
}

void TfrmContourDef::LineWidthExit()
{
    if (FDontReact || !FContourSettings)
        return;
    const int Old = FContourSettings->LineWidth();
    // Empty text keeps the old width. The edit is then rewritten with the stored value, and a
    // change is reported only if that value differs.
    FContourSettings->SetLineWidth(EditInteger(edLineWidth, Old));
    edLineWidth->setText(QString::number(FContourSettings->LineWidth()));
    if (FContourSettings->LineWidth() != Old)
        DoAction(catDisplayChanged);
}

void TfrmContourDef::PointSizeExit(QLineEdit* AEdit, bool bMax)
{
    if (FDontReact || !FContourSettings)
        return;
    // Empty text gives 10 and anything below 5 becomes 5. For example, "3" is stored and shown as
    // 5.
    const int Size = std::max(EditInteger(AEdit, 10), 5);
    if (bMax)
        FContourSettings->SetPointSizeMax(Size);
    else
        FContourSettings->SetPointSizeMin(Size);
    AEdit->setText(QString::number(Size));
    DoAction(catDisplayChanged);
}

int TfrmContourDef::CurrentClassRow() const
{
    const int r = grdContours->Row();
    // 0 means no class row is current, and the callers then do nothing.
    return FContourSettings && r >= 1 && r <= FContourSettings->ClassDefs().Count() ? r : 0;
}

void TfrmContourDef::AddClass()
{
    if (!FContourSettings)
        return;
    FContourSettings->ClassDefs().AddContour();
    LayoutGrid();
    FillGrid();
    grdContours->viewport()->update();
    DoAction(catDefChanged);
}

void TfrmContourDef::InsertClass()
{
    const int r = CurrentClassRow();
    if (r == 0)
        return;
    FContourSettings->ClassDefs().InsertContour(r - 1);
    LayoutGrid();
    FillGrid();
    DoAction(catDefChanged);
}

void TfrmContourDef::DeleteClass()
{
    const int r = CurrentClassRow();
    if (r == 0)
        return;
    TContourDefinition& D = FContourSettings->ClassDefs();
    // No gap opens where a middle class goes.
    if (r > 1 && r < D.Count())
        D.ContourClass(r)->SetLowValue(D.ContourClass(r - 2)->HighValue());
    D.DeleteContour(r - 1);
    LayoutGrid();
    FillGrid();
    grdContours->viewport()->update();
    DoAction(catDefChanged);
}

void TfrmContourDef::EditFont()
{
    if (!FContourSettings)
        return;
    // Without a view form, no scaler is passed.
    if (EditScaledFontSettings(FContourSettings->LabelFont(), ViewForm ? ViewForm->Scaler() : nullptr, this))
        DoAction(catDisplayChanged);
}

void TfrmContourDef::SaveToFile()
{
    QString Name = ChooseSaveFile(QStringLiteral("Spara kontur inställning"), QString(), SettingsFileFilter(), this);
    if (Name.isEmpty())
        return;
    if (QFileInfo(Name).suffix().isEmpty())
        Name += QStringLiteral(".CSF");
    SaveSettingsFile(Name);
}

bool TfrmContourDef::SaveSettingsFile(const QString& AFileName)
{
    if (!FContourSettings)
        return false;
    try {
        FContourSettings->SaveToFile(AFileName);
    } catch (const std::exception& E) {
        // A failed save is reported in a box and gives false, leaving the settings unchanged.
        ShowMessageBox(TBoxIcon::Critical, QStringLiteral("Spara kontur inställning"),
                       QStringLiteral("Konturinställningen kunde inte sparas i \"%1\":\n%2")
                           .arg(AFileName, ExceptionMessage(E)),
                       QMessageBox::Ok, QMessageBox::NoButton, this);
        return false;
    }
    return true;
}

void TfrmContourDef::LoadFromFile()
{
    const QString Name =
        ChooseOpenFile(QStringLiteral("Öppna kontur inställning"), QString(), SettingsFileFilter(), this);
    if (!Name.isEmpty())
        LoadSettingsFile(Name);
}

bool TfrmContourDef::LoadSettingsFile(const QString& AFileName)
{
    if (!FContourSettings)
        return false;
    // Read into a copy: a file that breaks off half way changes nothing.
    TContourSettings Read;
    // The copy starts from the current settings before the file is read into it.
    Read.Assign(*FContourSettings);
    QString Cause;
    try {
        std::unique_ptr<QFile> File = OpenFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
        if (!Read.ReadFromStream(File.get()))
            Cause = QStringLiteral("Filen är skadad eller ingen konturinställningsfil.");
    } catch (const std::exception& E) {
        Cause = ExceptionMessage(E);
    }
    if (!Cause.isEmpty()) {
        ShowMessageBox(TBoxIcon::Warning, QStringLiteral("Öppna kontur inställning"),
                       QStringLiteral("Konturinställningen i \"%1\" kunde inte läsas:\n%2").arg(AFileName, Cause),
                       QMessageBox::Ok, QMessageBox::NoButton, this);
        return false;
    }
    // The indicator's measurement field, source field and contour type stay.
    TContourSettings& S = *FContourSettings;
    // These three are read before Assign overwrites them, then put back.
    const QString MeasurementField = S.MeasurementField();
    const QString SourceField = S.SourceField();
    const TContourType Type = S.ContourType();
    // Classes the file gives a bound the form would not take are left out;
    // the user is told which.
    const QStringList LeftOut = Read.ClassDefs().LeftOutClasses();
    S.Assign(Read);
    S.SetMeasurementField(MeasurementField);
    S.SetSourceField(SourceField);
    S.SetContourType(Type);
    // Rebinding the same callback and settings reloads every control, including the grid's rows,
    // from the new values.
    Initialize(FOnAction, FContourSettings);
    DoAction(catDefChanged);
    if (!LeftOut.isEmpty())
        ShowMessageBox(TBoxIcon::Warning, QStringLiteral("Öppna kontur inställning"),
                       QStringLiteral("Klasser i \"%1\" lämnades utanför:\n%2")
                           .arg(AFileName, LeftOut.join(QLatin1Char('\n'))),
                       QMessageBox::Ok, QMessageBox::NoButton, this);
    return true;
}

void TfrmContourDef::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The grid is refitted on each resize, so the style column keeps filling the width.
    LayoutGrid();
}
