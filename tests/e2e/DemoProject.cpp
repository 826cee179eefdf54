#include "tests/e2e/DemoProject.h"

#include "calc/ContourSettings.h"
#include "project/Employees.h"
#include "foundation/L_BinStreamer.h"
#include "foundation/L_Color.h"
#include "foundation/L_Decibel.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementDataList.h"
#include "model/L_ElementKinds.h"
#include "model/Observer.h"
#include "model/ProjectInfo.h"
#include "model/QIRData.h"
#include "model/UnitDefinitions.h"
#include "print/PrintTypes.h"
#include "project/ProjectData.h"
#include "project/BG_Image.h"
#include "project/Backgrounds.h"
#include "project/CADWrapper.h"
#include "project/Measurements.h"
#include "project/Sources.h"
#include "project/WorkArea.h"

#include <QBuffer>
#include <QPainter>

#include <initializer_list>
#include <vector>

namespace DemoProject {

namespace {

// The plan's colours: few, so that contours drawn over it add colours.
const QColor Wall(0, 0, 0);
const QColor Machine(96, 96, 96);
const QColor Detail(160, 160, 160);
const QColor Paper(255, 255, 255);

// A rectangle in world metres as plan pixels.
QRectF PlanRect(double x1, double y1, double x2, double y2)
{
    return QRectF(PlanPixel({x1, y2}), PlanPixel({x2, y1}));
}

void FillWorld(QPainter& P, double x1, double y1, double x2, double y2, const QColor& C)
{
    P.fillRect(PlanRect(x1, y1, x2, y2), C);
}

void OutlineWorld(QPainter& P, double x1, double y1, double x2, double y2)
{
    P.drawRect(PlanRect(x1, y1, x2, y2));
}

void LineWorld(QPainter& P, double x1, double y1, double x2, double y2)
{
    P.drawLine(PlanPixel({x1, y1}), PlanPixel({x2, y2}));
}

void CircleWorld(QPainter& P, double x, double y, double r)
{
    P.drawEllipse(PlanPixel({x, y}), r * PlanScale, r * PlanScale);
}

// A door leaf of width w hinged at (x, y), open at a right angle from the
// wall direction: the leaf along (ldx, ldy) and the quarter arc its edge
// sweeps from the wall direction (wdx, wdy).
void DoorWorld(QPainter& P, double x, double y, double w, double wdx, double wdy, double ldx, double ldy)
{
    LineWorld(P, x, y, x + ldx * w, y + ldy * w);
    const QRectF Box(PlanPixel({x - w, y + w}), PlanPixel({x + w, y - w}));
    // Qt's angles: sixteenths of a degree, counter-clockwise from three
    // o'clock, with y upwards as in the world.
    const auto Angle = [](double dx, double dy) { return int(std::lround(std::atan2(dy, dx) * 180 / M_PI)); };
    const int From = Angle(wdx, wdy);
    int Span = Angle(ldx, ldy) - From;
    if (Span > 180)
        Span -= 360;
    if (Span < -180)
        Span += 360;
    P.drawArc(Box, From * 16, Span * 16);
}

// A source's spectrum: A-weighted sound power per octave band, 31 Hz to 8 kHz.
struct TDemoSource {
    const char* Name;
    TRPoint Position;
    int Q;
    TRealSpectrum Spectrum;
};

// Press and saw are the loud ones; the lathe is the quiet one. The control
// room's ventilation unit, against its wall, gives the room its level.
const TDemoSource Sources[] = {
    {"Excenterpress", {9.5, 13.5}, 2, {62, 74, 83, 89, 94, 96, 95, 92, 86}},
    {"Bandsåg", {17.5, 6.75}, 2, {55, 66, 76, 84, 90, 94, 95, 93, 88}},
    {"Kompressor", {38.25, 4.75}, 4, {68, 80, 86, 88, 88, 86, 83, 78, 70}},
    {"Bänkslip", {22.75, 14.5}, 2, {50, 61, 71, 79, 86, 90, 91, 89, 84}},
    {"Svarv", {26, 6.6}, 2, {52, 63, 71, 77, 80, 81, 79, 75, 68}},
    {"Ventilationsaggregat", {38.25, 22.25}, 4, {52, 60, 66, 69, 70, 69, 66, 61, 54}},
};

struct TDemoMeasurement {
    const char* Name;
    TRPoint Position;
    double Value;  // dB(A), the first indicator
};

const TDemoMeasurement Measurements[] = {
    {"M1", {13.5, 13.5}, 88.4},
    {"M2", {30.0, 10.0}, 82.1},
    {"M3", {35.0, 20.0}, 63.5},
};

struct TDemoPosition {
    TRPoint Position;
    double Hours;
};

struct TDemoEmployee {
    const char* Name;
    std::vector<TDemoPosition> Positions;
};

const TDemoEmployee Employees[] = {
    {"Operatör", {{{10.5, 11.8}, 5.0}, {{17.5, 5.2}, 2.0}, {{34.0, 20.5}, 1.0}}},
    {"Montör", {{{18.0, 21.5}, 6.0}, {{26.0, 8.2}, 1.5}, {{36.5, 21.0}, 0.5}}},
};

// The contour classes of the first indicator: 5 dB wide from 70 dB(A),
// green through yellow to red and purple.
struct TDemoClass {
    double Low, High;
    std::uint8_t R, G, B;
};

const TDemoClass Classes[] = {
    {70, 75, 160, 220, 120}, {75, 80, 90, 190, 80},  {80, 85, 240, 230, 70},
    {85, 90, 250, 170, 50},  {90, 95, 230, 80, 50}, {95, 130, 170, 40, 140},
};

TGeometry Shape(TGeoShape AShape, std::initializer_list<TRPoint> APoints)
{
    TGeometry G;
    G.SetShape(AShape);
    // As the shape input adds points: height 0, ground level 0.
    for (const TRPoint& P : APoints)
        G.Add(P.x, P.y, 0.0, 0.0);
    return G;
}

TGeometry Rectangle(double x1, double y1, double x2, double y2)
{
    return Shape(gsPolygon, {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}});
}

// The element the section added last.
template <class TList>
TElementData* Last(TList* AList)
{
    return AList->GetElementData(AList->Count() - 1);
}

void AddWorkArea(TWorkArea& ASection, const TGeometry& AGeo, const QString& AName, double AHeight,
                 double AAbsorption)
{
    TGeometry G = AGeo;
    ASection.InsertArea(&G);
    auto* Area = static_cast<TWorkAreaED*>(Last(ASection.AreaList()));
    Area->SetShortName(AName);
    TWorkAreaAttr Attr = Area->GetAttrRec();
    Attr.FHeight = AHeight;
    Attr.FAbsorption = AAbsorption;
    Area->SetAttrRec(Attr);
    GetObserver().NotifyElementDataModified(Area);
}

void FillIndicators()
{
    TProjectUnitDefinitionList& Units = ProjectUnitDefs();
    Units.SetDefaults();
    for (int i = 1; i < Units.Count(); ++i)
        Units.SetActive(i, false);
    ActiveUnitDefIndex = 0;
    TContourSettings& Settings = Units.Data(0)->ContourSettings();
    // The demo owes nothing to the contour presets beside the program.
    {
        const QString Field = Settings.MeasurementField();
        TContourSettings Plain;
        Settings.Assign(Plain);
        Settings.SetMeasurementField(Field);
    }
    Settings.SetContourType(ctSources);
    // The sources' total sound power level ("LW") is what they radiate.
    Settings.SetSourceField(QStringLiteral("LW"));
    // The plan's walls and machines show through the areas.
    Settings.SetTransparency(35);
    TContourDefinition& Defs = Settings.ClassDefs();
    Defs.Clear();
    for (const TDemoClass& C : Classes) {
        TContourClass* K = Defs.AddContour();
        K->SetLowValue(C.Low);
        K->SetHighValue(C.High);
        K->SetFillColor(ComposeColor(C.R, C.G, C.B));
        K->SetLineColor(clBlack);
    }
}

} // namespace

QPointF PlanPixel(const TRPoint& AWorld)
{
    return QPointF(AWorld.x * PlanScale, PlanHeight - AWorld.y * PlanScale);
}

TRPoint PlanWorld(const QPointF& APixel)
{
    return TRPoint{APixel.x() / PlanScale, (PlanHeight - APixel.y()) / PlanScale};
}

QImage DrawPlan()
{
    QImage Plan(PlanWidth, PlanHeight, QImage::Format_RGB32);
    Plan.fill(Paper);
    // A plan at 1:100: 20 pixels per metre of hall are 2000 per metre of paper.
    Plan.setDotsPerMeterX(int(PlanScale * 100));
    Plan.setDotsPerMeterY(int(PlanScale * 100));
    QPainter P(&Plan);
    P.setRenderHint(QPainter::Antialiasing, false);

    // Outer walls, 0.3 m, outside the hall's inner line (2, 2)-(42, 27),
    // with the gate in the south wall (x 6 to 10) and doors in the west
    // (y 20 to 21) and east walls (y 9 to 10).
    FillWorld(P, 1.7, 1.7, 6, 2, Wall);
    FillWorld(P, 10, 1.7, 42.3, 2, Wall);
    FillWorld(P, 1.7, 27, 42.3, 27.3, Wall);
    FillWorld(P, 1.7, 2, 2, 20, Wall);
    FillWorld(P, 1.7, 21, 2, 27, Wall);
    FillWorld(P, 42, 2, 42.3, 9, Wall);
    FillWorld(P, 42, 10, 42.3, 27, Wall);

    // The control room (31, 17)-(39, 23), walls of 0.15 m inside its line,
    // its door in the south wall (x 33 to 34).
    FillWorld(P, 31, 17, 33, 17.15, Wall);
    FillWorld(P, 34, 17, 39, 17.15, Wall);
    FillWorld(P, 31, 22.85, 39, 23, Wall);
    FillWorld(P, 31, 17, 31.15, 23, Wall);
    FillWorld(P, 38.85, 17, 39, 23, Wall);

    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(Machine, 1));
    // The gate's track and the doors' leaves and swings.
    LineWorld(P, 6, 1.85, 10, 1.85);
    DoorWorld(P, 2, 21, 1, 0, -1, 1, 0);
    DoorWorld(P, 42, 9, 1, 0, 1, -1, 0);
    DoorWorld(P, 34, 17.15, 1, -1, 0, 0, 1);

    // Machines: outlines with a few details.
    P.setPen(QPen(Machine, 2));
    OutlineWorld(P, 8, 12, 11, 15);       // press
    OutlineWorld(P, 16, 6, 19, 7.5);      // band saw
    OutlineWorld(P, 37, 4, 39.5, 5.5);    // compressor
    OutlineWorld(P, 22, 14, 23.5, 15);    // bench grinder
    OutlineWorld(P, 24, 6, 28, 7.2);      // lathe
    OutlineWorld(P, 14, 22, 22, 23);      // assembly bench
    OutlineWorld(P, 4, 24.5, 14, 26.5);   // pallet rack
    OutlineWorld(P, 33.5, 20.5, 37.5, 22);  // control room desk
    P.setPen(QPen(Detail, 1));
    OutlineWorld(P, 8.6, 12.6, 10.4, 14.4);
    CircleWorld(P, 17.5, 6.75, 0.5);
    CircleWorld(P, 37.9, 4.75, 0.55);
    CircleWorld(P, 22.4, 14.5, 0.25);
    CircleWorld(P, 23.1, 14.5, 0.25);
    OutlineWorld(P, 24.2, 6.2, 25, 7.0);
    for (double x = 6.5; x < 14; x += 2.5)
        LineWorld(P, x, 24.5, x, 26.5);
    LineWorld(P, 4, 25.5, 14, 25.5);

    // The barrier's foundation: a thin double line at x 12.5, y 10 to 17.
    P.setPen(QPen(Machine, 1));
    LineWorld(P, 12.4, 10, 12.4, 17);
    LineWorld(P, 12.6, 10, 12.6, 17);

    // Scale bar of 5 m under the hall, with a tick at every metre.
    P.setPen(QPen(Wall, 2));
    LineWorld(P, 2, 0.8, 7, 0.8);
    for (int m = 0; m <= 5; ++m)
        LineWorld(P, 2 + m, 0.8, 2 + m, m % 5 == 0 ? 1.3 : 1.05);
    return Plan;
}

QByteArray PlanPngBytes()
{
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    DrawPlan().save(&Buffer, "PNG");
    return Bytes;
}

void Fill(TProjectData& AProject)
{
    FillIndicators();

    // The information as typed into its form: taken from the form once, then
    // shown in it again.
    TProjectInfo& Info = *AProject.Info();
    Info.SetProjectName(QString::fromUtf8("Demoprojekt Verkstadshallen"));
    Info.Memo() = QStringList{
        QString::fromUtf8("Exempelprojekt som följer med programmet."),
        QString::fromUtf8("En verkstadshall på 40 x 25 m med ett kontrollrum, en skärmvägg,"),
        QString::fromUtf8("sex bullerkällor, tre mätpunkter och två anställda."),
    };
    Info.MetaInfo() = QStringList{
        QString::fromUtf8("Uppdragsgivare=Exempelverkstaden"),
        QString::fromUtf8("Handläggare=Demo"),
        QString::fromUtf8("Mätdatum=2024-03-05"),
    };
    AProject.UpdateProjectInfo();

    // The plan at 20 pixels per metre, named by its file name alone: the
    // picture is then looked for in the project's own folder, wherever the
    // demo files are copied. (Chosen in the side form, it would be named by
    // the full path where it was found.)
    QBuffer Record;
    Record.open(QIODevice::ReadWrite);
    {
        TBinaryStreamer S(&Record);
        S.WriteHeader(QStringLiteral("BGIMAGE"), 3);
        S.SetStreamString(QLatin1String(PlanFileName));
        S.SetStreamDouble(PlanScale);
        S.SetStreamInteger(0);  // page (of a PDF document)
        S.SetStreamInteger(0);  // resolution (of a PDF page)
    }
    Record.seek(0);
    AProject.Backgrounds()->IMGFile()->ReadSettingsFromStream(&Record);
    // The scale typed in the side form goes to the CAD drawing's settings
    // too, which the form shows.
    AProject.Backgrounds()->CADFile()->SetScale(PlanScale);

    AddWorkArea(*AProject.WorkingArea(), Rectangle(2, 2, 42, 27), QString::fromUtf8("Verkstadshall"), 6.0, 0.15);
    AddWorkArea(*AProject.WorkingArea(), Rectangle(31, 17, 39, 23), QString::fromUtf8("Kontrollrum"), 3.0, 0.4);

    TGeometry Barrier = Shape(gsPolyline, {{12.5, 10}, {12.5, 17}});
    AProject.WorkingArea()->InsertBarrier(&Barrier);
    TElementData* B = Last(AProject.WorkingArea()->Barriers());
    B->SetShortName(QString::fromUtf8("Skärmvägg"));
    B->Geometry()->SetAllHeights(2.5);
    GetObserver().NotifyElementDataModified(B);

    for (const TDemoSource& D : Sources) {
        TGeometry G = Shape(gsPoint, {D.Position});
        AProject.Sources()->InsertSource(&G);
        auto* S = static_cast<TSourceED*>(Last(AProject.Sources()->Sources()));
        S->SetShortName(QString::fromUtf8(D.Name));
        TSourceAttr Emission = S->GetEmission();
        Emission.Spectrum = D.Spectrum;
        Emission.Total = TDecibel::Add(std::span<const double>(D.Spectrum));
        Emission.Q = D.Q;
        S->SetEmission(Emission);
        GetObserver().NotifyElementDataModified(S);
    }

    for (const TDemoMeasurement& D : Measurements) {
        TGeometry G = Shape(gsPoint, {D.Position});
        AProject.Measurements()->InsertMeasurement(&G);
        auto* M = static_cast<TMeasurementED*>(Last(AProject.Measurements()->Measurements()));
        M->SetShortName(QString::fromUtf8(D.Name));
        TMeasurementRec Values = M->GetMeasuredValue();
        Values.FValues[0] = D.Value;
        M->SetMeasuredValue(Values);
        GetObserver().NotifyElementDataModified(M);
    }

    for (const TDemoEmployee& D : Employees) {
        TGeometry G;
        G.SetShape(gsPolyline);
        for (const TDemoPosition& P : D.Positions)
            G.Add(P.Position.x, P.Position.y, 0.0, 0.0);
        AProject.Employees()->InsertEmployee(&G);
        TEmployeeED* E = nullptr;
        for (int i = GetModelElements().Count() - 1; i >= 0 && E == nullptr; --i) {
            TElementData* Candidate = GetModelElements().GetElementData(i);
            if (Candidate->ElementType() == etEmployee)
                E = static_cast<TEmployeeED*>(Candidate);
        }
        E->SetShortName(QString::fromUtf8(D.Name));
        E->SetLongName(QString::fromUtf8(D.Name));
        TEmployeePositions* Positions = E->GetPositions();
        for (int i = 0; i < int(D.Positions.size()); ++i)
            Positions->SetTimeAtPos(i, D.Positions[size_t(i)].Hours);
        GetObserver().NotifyElementDataModified(E);
    }

    // Each measurement point labelled with its name and its measured value.
    AProject.Measurements()->SetLabels(QStringLiteral("IDENT"), 0, QStringLiteral("VALUE1"), 1);

    TViewInfo* View = AProject.PrintSettings()->Views().New(QString::fromUtf8("Pressområdet"));
    View->SetRect(TRRect{4, 8, 16, 18});
}

} // namespace DemoProject
