// The contour section: starting, cancelling and taking over calculations on
// the global model, the level at a point around a calculation, the progress
// shown and the drawing of the result.

#include "project/ContourSection.h"

#include "tests/calc/workplace/contour_test_support.h"
#include "foundation/L_BinStreamer.h"
#include "model/QIRGlobalVar.h"
#include "tests/calc/contour_records.h"
#include "tests/foundation/thread_limit_test_support.h"
#include "model/Observer.h"
#include "model/UnitDefinitions.h"
#include "view/ViewScaler.h"

#include <gtest/gtest.h>

#include "foundation/controls/F_StandardDialogs.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QPainter>

#include <clocale>
#include <functional>
#include <limits>
#include <string>

using namespace wptest;

namespace {

constexpr double CalcHeight = 1.5;

// The standard output of a program; the test fails when it fails.
QString RunProgram(const QString& AProgram, const QStringList& AArgs)
{
    QProcess P;
    P.start(AProgram, AArgs);
    // Guards a hang: the slowest test that runs a program here took 0.7 s
    // in all under the address checks at a load of twice the cores.
    const bool Finished = P.waitForFinished(60000);
    EXPECT_TRUE(Finished) << AProgram.toStdString();
    EXPECT_EQ(P.exitCode(), 0) << AProgram.toStdString() << ": " << P.readAllStandardError().toStdString();
    return QString::fromUtf8(P.readAllStandardOutput());
}

// Per feature of a shapefile: the AREA field and the area shapely computes
// from the polygon as GDAL reads it.
const char* ShapelyAreas = R"(
import json, subprocess, sys
from shapely.geometry import shape
js = json.loads(subprocess.run(["ogr2ogr", "-f", "GeoJSON", "/vsistdout/", sys.argv[1]],
                               check=True, capture_output=True).stdout)
for f in js["features"]:
    print(f["properties"]["AREA"], shape(f["geometry"]).area)
)";

// Layers and polylines as ezdxf reads them.
const char* EzdxfDump = R"(
import sys, ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader
doc = ezdxf.readfile(sys.argv[1])
print("layers", " ".join(l.dxf.name for l in doc.layers if l.dxf.name != "0"))
for e in doc.modelspace():
    vs = list(e.vertices)
    zs = sorted(set(round(v.dxf.location.z, 6) for v in vs))
    cs = sorted(set(v.dxf.color for v in vs))
    print(e.dxftype(), e.dxf.layer, len(vs), cs, zs)
with open(sys.argv[1], encoding="cp1252") as f:
    print("thickness", sorted(set(float(t.value) for t in ascii_tags_loader(f) if t.code == 39)))
)";

// The reports the section gives the user while it lives: their texts, each
// a warning under the caption "Beräkning".
struct TToldReports {
    QStringList Texts;
    TUserMessageTeller Old;
    TToldReports()
        : Old(SetUserMessageTeller([this](const TUserMessage& AMessage) {
              EXPECT_EQ(AMessage.Icon, TBoxIcon::Warning);
              EXPECT_EQ(AMessage.Caption, QString::fromUtf8("Beräkning"));
              Texts << AMessage.Text;
          }))
    {
    }
    ~TToldReports() { SetUserMessageTeller(Old); }
};

// Two sources in one work area of the global model; cleared afterwards.
class ContourSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        GetModelElements().Clear();
        auto A = std::make_unique<TWorkAreaED>(0);
        A->Geometry()->Assign(Rect(MapOrigin, 0, 0, 20, 10));
        A->SetAttrRec({false, 0.25, 5});
        GetModelElements().Add(A.release());
        AddSource(At(MapOrigin, 5, 5), 90);
        AddSource(At(MapOrigin, 15, 4), 85);
        ResetProjectUnitDefs();
        SourceSettings(GetActiveUnitDefinition()->ContourSettings(), {70, 74, 77, 80, 90});
        Section = std::make_unique<TContourSection>();
        Section->UpdateSelectedUnit();
        EXPECT_EQ(Section->Settings().ContourType(), ctSources);
        CalcDose = GetObserver().RegisterMethod(omtExecuteCalculateNoiseDose, TOnCommandMethod([this] {
                                                    ++DoseCommands;
                                                    LevelAtDose = Section->GetResultAtPoint(At(MapOrigin, 5, 5));
                                                }));
    }
    void TearDown() override
    {
        CalcDose.reset();
        Section.reset();
        GetModelElements().Clear();
        ResetProjectUnitDefs();
    }
    static void AddSource(const TRPoint& P, double Lw)
    {
        auto S = std::make_unique<TSourceED>(0);
        S->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
        S->Geometry()->Add(P.x, P.y, 1.5, 0);
        TSourceAttr E{};
        E.Spectrum.fill(-200);
        E.Total = Lw;
        E.Q = 2;
        S->SetEmission(E);
        GetModelElements().Add(S.release());
    }
    bool WaitIdle() { return ProcessUntil([&] { return !Section->Calculating(); }); }
    // The section drawn on white, 200 x 100 pixels showing the world from
    // the origin AWidth wide.
    QImage Paint(double AWidth = 20)
    {
        QImage Img(200, 100, QImage::Format_ARGB32);
        Img.fill(Qt::white);
        QPainter P(&Img);
        TViewScaler Scaler(QRect(0, 0, 200, 100),
                           TRRect{MapOrigin.x, MapOrigin.y, MapOrigin.x + AWidth, MapOrigin.y + AWidth / 2});
        TViewDrawer Drawer(&P, &Scaler);
        Section->Draw(&Drawer);
        P.end();
        return Img;
    }
    static int Count(const QImage& Img, const std::function<bool(const QColor&)>& Pred, const QRect& R = {})
    {
        const QRect Box = R.isNull() ? Img.rect() : R & Img.rect();
        int N = 0;
        for (int y = Box.top(); y <= Box.bottom(); ++y)
            for (int x = Box.left(); x <= Box.right(); ++x)
                N += Pred(Img.pixelColor(x, y)) ? 1 : 0;
        return N;
    }

    std::unique_ptr<TContourSection> Section;
    std::unique_ptr<TObserverMethod> CalcDose;
    int DoseCommands = 0;
    double LevelAtDose = 0;
};

// The indicators as the project file stores them.
QByteArray IndicatorBytes()
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    ProjectUnitDefs().SaveToSteam(&B);
    return B.data();
}

// A "Contours" record: header with AVersion, ABody, end marker.
QByteArray ContoursItem(qint32 AVersion, const QByteArray& ABody = {})
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    TBinaryStreamer BS(&B);
    BS.WriteHeader("Contours", AVersion);
    BS.WriteBytes(ABody.constData(), ABody.size());
    BS.WriteEndMarker();
    return B.data();
}

} // namespace

// The "CONTOURS" item is the header of version 2 and the end marker. Reading
// it leaves the indicators as they are and the section on a copy of the
// active indicator's settings. An old item carries settings of its own (with
// a header of version 1, or without any header in 8-bit strings): they go
// into every indicator, each keeping its own measurement field.
TEST_F(ContourSectionTest, ContoursItemRoundTripAndOldItems)
{
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    Section->SaveToStream(&B);
    EXPECT_EQ(B.data(), ContoursItem(2));
    const QByteArray Indicators = IndicatorBytes();
    Section->Settings().SetTransparency(50);
    B.seek(0);
    EXPECT_TRUE(Section->ReadFromStream(&B));
    EXPECT_TRUE(Section->ReadError().isEmpty());
    EXPECT_EQ(B.pos(), B.size());
    EXPECT_EQ(IndicatorBytes(), Indicators);
    EXPECT_EQ(Section->Settings().Transparency(), 0);
    EXPECT_EQ(Section->Settings().ClassDefs().Count(), 4);

    struct Case {
        const char* name;
        QByteArray item;
        TContourType type;
    };
    const Case Cases[] = {
        {"version 1 with a version 3 settings record", ContoursItem(1, OldRecord(3, ctCumulated)), ctCumulated},
        {"no header, 8-bit settings", OldRecord(0, ctSources, false), ctMeasurments},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.name);
        ResetProjectUnitDefs();
        QBuffer Item;
        Item.setData(C.item);
        Item.open(QIODevice::ReadOnly);
        EXPECT_TRUE(Section->ReadFromStream(&Item)) << Section->ReadError().toStdString();
        EXPECT_EQ(Item.pos(), Item.size());
        TProjectUnitDefinitionList& Units = ProjectUnitDefs();
        for (int i = 0; i < Units.Count(); ++i) {
            TContourSettings& U = Units.Data(i)->ContourSettings();
            EXPECT_EQ(U.MeasurementField(), QStringLiteral("VALUE%1").arg(i + 1));
            ASSERT_EQ(U.ClassDefs().Count(), 1);
            EXPECT_EQ(U.ClassDefs().ContourClass(0)->LowValue(), 50);
            EXPECT_EQ(U.ContourType(), C.type);
            EXPECT_EQ(U.Transparency(), 75);
        }
        EXPECT_EQ(Section->Settings().MeasurementField(), "VALUE1");
        EXPECT_EQ(Section->Settings().ClassDefs().Count(), 1);
        EXPECT_EQ(Section->Settings().ContourType(), C.type);
    }
}

// A cut or damaged "CONTOURS" item reads as false with the cause named, and
// no indicator changes: not even by the part of old settings read before the
// damage.
TEST_F(ContourSectionTest, DamagedContoursItemChangesNoIndicator)
{
    const QByteArray Old = ContoursItem(1, OldRecord(3, ctCumulated));
    QByteArray HugeCount = OldRecord(0, ctSources, false);
    const qint32 Huge = 0x7FFFFFFF;
    HugeCount.replace(4, 4, reinterpret_cast<const char*>(&Huge), 4);
    std::vector<std::pair<std::string, QByteArray>> Items = {
        {"huge class count", HugeCount},
        {"garbage", QByteArray(64, '\xA5')},
        {"version 2 without end marker", ContoursItem(2).chopped(2) + "xx"},
    };
    for (const QByteArray& Full : {ContoursItem(2), Old, OldRecord(0, ctSources, false)})
        for (int n = 0; n < Full.size(); ++n)
            Items.emplace_back("cut to " + std::to_string(n) + " of " + std::to_string(Full.size()), Full.left(n));

    const QByteArray Indicators = IndicatorBytes();
    for (const auto& [Name, Bytes] : Items) {
        SCOPED_TRACE(Name);
        QBuffer Item;
        Item.setData(Bytes);
        Item.open(QIODevice::ReadOnly);
        EXPECT_FALSE(Section->ReadFromStream(&Item));
        EXPECT_TRUE(Section->ReadError().startsWith("\"Contours\": ")) << Section->ReadError().toStdString();
        EXPECT_EQ(IndicatorBytes(), Indicators);
        EXPECT_EQ(Section->Settings().ClassDefs().Count(), 4);
    }
}

// Before any result, and while the first calculation runs, the level is
// no-value (never 0 dB); after completion it is the source's level, and a
// second calculation keeps answering from the first result until its own
// completes. Outside the work area it is no-value.
TEST_F(ContourSectionTest, LevelAtPointAroundCalculations)
{
    const TRPoint P = At(MapOrigin, 5, 5);
    EXPECT_EQ(Section->GetResultAtPoint(P), TResultInterpolator::NoValue);
    Section->CalculateContours(CalcHeight);
    EXPECT_TRUE(Section->Calculating());
    EXPECT_EQ(Section->GetResultAtPoint(P), TResultInterpolator::NoValue);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(DoseCommands, 1);
    const double Level = Section->GetResultAtPoint(P);
    EXPECT_GT(Level, 70);
    EXPECT_EQ(LevelAtDose, Level) << "the dose command sees the new result";
    EXPECT_EQ(Section->GetResultAtPoint(At(MapOrigin, 40, 40)), TResultInterpolator::NoValue);
    EXPECT_GT(Section->CurrentContourAreas().Count(), 0);

    Section->CalculateContours(CalcHeight);
    EXPECT_EQ(Section->GetResultAtPoint(P), Level);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(DoseCommands, 2);
}

// A source whose field holds no value, or one no level field takes (not a
// number, infinite, beyond -200 .. 200 dB, as a file may hold it), is left
// out (its area keeps the levels of the other sources, no -250) and told
// once: one message naming every such source of every area with the field,
// one message box, not again for a calculation that finds the same, and gone
// once they have a value.
TEST_F(ContourSectionTest, SourcesWithoutAValueAreLeftOutAndToldOnce)
{
    TToldReports Told;
    AddSource(At(MapOrigin, 10, 5), -200);
    AddSource(At(MapOrigin, 12, 5), std::numeric_limits<double>::quiet_NaN());
    AddSource(At(MapOrigin, 14, 5), 1e300);
    auto B = std::make_unique<TWorkAreaED>(0);
    B->Geometry()->Assign(Rect(MapOrigin, 30, 0, 40, 10));
    B->SetAttrRec({false, 0.25, 5});
    GetModelElements().Add(B.release());
    AddSource(At(MapOrigin, 35, 5), -200);
    AddSource(At(MapOrigin, 36, 5), -std::numeric_limits<double>::infinity());
    std::vector<TSourceED*> Empty;
    const auto Sources = GetModelElements().GetSources(false);
    for (int i = 0; i < Sources->Count(); ++i) {
        auto* S = static_cast<TSourceED*>(Sources->GetElementData(i));
        const double Lw = S->GetEmission().Total;
        if (!(Lw > -200 && Lw <= 200)) {
            S->SetShortName(QStringLiteral("Tom %1").arg(Empty.size() + 1));
            Empty.push_back(S);
        }
    }
    ASSERT_EQ(Empty.size(), 5u);

    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    EXPECT_GT(Section->GetResultAtPoint(At(MapOrigin, 5, 5)), 70);
    EXPECT_GT(Section->GetResultAtPoint(At(MapOrigin, 10, 5)), 70);
    ASSERT_EQ(Section->Messages().size(), 1);
    const QString Text = Section->Messages()[0];
    EXPECT_TRUE(Text.contains(QStringLiteral("\"LW\""))) << Text.toStdString();
    for (TSourceED* S : Empty)
        EXPECT_TRUE(Text.contains(QStringLiteral("nr %1 \"%2\"").arg(S->Number()).arg(S->ShortName())))
            << Text.toStdString();
    ASSERT_TRUE(ProcessUntil([&] { return !Told.Texts.empty(); }));
    EXPECT_EQ(Told.Texts, QStringList{Text});

    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(Section->Messages(), QStringList{Text});
    EXPECT_EQ(Told.Texts.size(), 1);

    for (TSourceED* S : Empty) {
        TSourceAttr E = S->GetEmission();
        E.Total = 80;
        S->SetEmission(E);
    }
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Section->Messages().isEmpty());
    EXPECT_EQ(Told.Texts.size(), 1);
}

// A calculation that stops (here a work area with a vertex at 1e20, beyond
// what the clipper takes, as a damaged file may hold it) is told to the user
// once, with its cause; the previous result stays. The same failure again
// tells nothing new; the next completed calculation ends it.
TEST_F(ContourSectionTest, CalculationThatStopsIsToldOnce)
{
    TToldReports Told;
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    const double Before = Section->GetResultAtPoint(At(MapOrigin, 5, 5));
    ASSERT_GT(Before, 70);
    auto Far = std::make_unique<TWorkAreaED>(0);
    Far->Geometry()->Assign(Poly(MapOrigin, {{5, 5}, {1e20, 5}, {1e20, 6}, {5, 6}}));
    const int FarID = Far->ElementId();
    GetModelElements().Add(Far.release());

    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(ProcessUntil([&] { return !Told.Texts.empty(); }));
    EXPECT_FALSE(Section->LastError().isEmpty());
    ASSERT_EQ(Told.Texts.size(), 1);
    EXPECT_TRUE(Told.Texts[0].startsWith(QString::fromUtf8("Konturerna kunde inte beräknas: ")))
        << Told.Texts[0].toStdString();
    EXPECT_TRUE(Told.Texts[0].contains(Section->LastError())) << Told.Texts[0].toStdString();
    EXPECT_EQ(Section->GetResultAtPoint(At(MapOrigin, 5, 5)), Before);

    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Told.Texts.size(), 1);

    GetModelElements().Delete(FarID);
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(Section->LastError().isEmpty());
    EXPECT_TRUE(Section->ToldReport().isEmpty());
    EXPECT_EQ(Told.Texts.size(), 1);
}

// Two starts in quick succession: only the second result arrives, followed
// by exactly one dose command.
TEST_F(ContourSectionTest, TwoQuickStartsGiveOneCompletion)
{
    Section->CalculateContours(CalcHeight);
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(DoseCommands, 1);
    EXPECT_TRUE(Section->LastError().isEmpty());
}

// Destroying the section while a calculation runs waits for the worker and
// leaves nothing behind (checked under the address sanitizer); no report
// arrives afterwards.
TEST_F(ContourSectionTest, DestroyDuringCalculation)
{
    Section->CalculateContours(CalcHeight);
    Section->CalculateContours(CalcHeight);
    Section.reset();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(DoseCommands, 0);
}

// The progress is 100 (pane hidden) when idle and within 0..100 while running.
TEST_F(ContourSectionTest, ProgressIsClamped)
{
    EXPECT_EQ(Section->ShownProgress(), 100);
    Section->CalculateContours(CalcHeight);
    while (Section->Calculating()) {
        const int P = Section->ShownProgress();
        EXPECT_GE(P, 0);
        EXPECT_LE(P, 100);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    EXPECT_EQ(Section->ShownProgress(), 100);
}

// The results of the contour types are kept apart, and switching drawing on
// with contours and lines hidden shows the contours.
TEST_F(ContourSectionTest, ResultPerTypeAndAllowDraw)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    ASSERT_GT(Section->CurrentContourAreas().Count(), 0);
    Section->Settings().SetContourType(ctMeasurments);
    EXPECT_EQ(Section->CurrentContourAreas().Count(), 0);
    Section->Settings().SetContourType(static_cast<TContourType>(7));
    EXPECT_EQ(Section->CurrentContourAreas().Count(), 0);
    EXPECT_EQ(Section->CurrentContourLines().Count(), 0);
    Section->Settings().SetContourType(ctSources);
    EXPECT_GT(Section->CurrentContourAreas().Count(), 0);

    Section->Settings().SetShowContours(false);
    Section->Settings().SetShowIsoLines(false);
    Section->SetAllowDraw(true);
    EXPECT_TRUE(Section->Settings().ShowContours());
}

// Areas are painted in their class colours (with transparency over white),
// lines over them; nothing is drawn when drawing is switched off.
TEST_F(ContourSectionTest, DrawsAreasAndLines)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    TContourDefinition& D = Section->Settings().ClassDefs();
    for (int c = 0; c < D.Count(); ++c)
        D.ContourClass(c)->SetFillColor(0x0000FF); // red in the stored order

    auto Paint = [&](int Transparency, bool bLines) {
        Section->Settings().SetTransparency(Transparency);
        Section->Settings().SetShowIsoLines(bLines);
        return ContourSectionTest::Paint();
    };
    auto Red = [](const QColor& C) { return C.red() == 255 && C.green() < 10 && C.blue() < 10; };
    auto Pink = [](const QColor& C) { return C.red() == 255 && C.green() > 100 && C.green() < 160; };
    auto Black = [](const QColor& C) { return C.red() < 10 && C.green() < 10 && C.blue() < 10; };
    const QImage Solid = Paint(0, false);
    EXPECT_GT(Count(Solid, Red), 200 * 100 / 2) << "the work area is covered";
    EXPECT_EQ(Count(Solid, Black), 0);
    const QImage Half = Paint(50, false);
    EXPECT_GT(Count(Half, Pink), 200 * 100 / 2);
    EXPECT_EQ(Count(Half, Red), 0);
    const QImage Lines = Paint(0, true);
    EXPECT_GT(Count(Lines, Black), 50) << "class lines in black over the areas";
    Half.save(QStringLiteral(QIR_TEST_BINARY_DIR "/contour_section_draw.png"));

    Section->SetAllowDraw(false);
    const QImage None = Paint(0, true);
    EXPECT_EQ(Count(None, [](const QColor& C) { return C != QColor(Qt::white); }), 0);
}

// Line labels sit at every quarter of a line's vertices (not its ends), with
// the class's upper value, at least two label widths apart and not within a
// label height of a work-area border, the borders of the outlines the
// calculation made. They are placed again for another view scale and for
// new lines, and drawn over the lines in the label font.
TEST_F(ContourSectionTest, LineLabels)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    TContourSettings& S = Section->Settings();
    S.SetShowContours(false);
    S.SetShowIsoLines(true);
    S.SetShowLineLabels(true);
    S.LabelFont().SetColour(0x0000FF);
    auto Lines = std::make_unique<TIsoLineList>();
    auto AddLine = [&](int AID, double y, int n) {
        TIsoLine* L = Lines->AddLine(AID, 0);
        for (int i = 0; i < n; ++i)
            L->Line().Add(MapOrigin.x + 1 + i, MapOrigin.y + y, 0, 0);
    };
    AddLine(0, 5, 19);   // labels at x 5, 9, 13, 17
    AddLine(1, 5.5, 19); // every candidate next to a label of the first line
    AddLine(2, 9.5, 19); // along the border
    AddLine(3, 2, 3);    // too short
    AddLine(3, 2, 1);    // one vertex
    AddLine(3, 2, 0);    // none
    // Eight times the same vertex: one label of the candidates 2, 4 and 6.
    TIsoLine* Same = Lines->AddLine(3, 0);
    for (int i = 0; i < 8; ++i)
        Same->Line().Add(MapOrigin.x + 2, MapOrigin.y + 7.5, 0, 0);
    Section->SetCurrentContourLines(std::move(Lines));

    const QImage Img = Paint();
    const TGeometry& L = Section->LineLabels();
    ASSERT_EQ(L.Count(), 5);
    EXPECT_EQ(L.X(4), MapOrigin.x + 2);
    EXPECT_EQ(L.GetPoint(4).g, 90);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(L.X(i), MapOrigin.x + 5 + 4 * i);
        EXPECT_EQ(L.Y(i), MapOrigin.y + 5);
        EXPECT_EQ(L.GetPoint(i).g, 74);
    }
    auto Red = [](const QColor& C) { return C.red() > 200 && C.green() < 80 && C.blue() < 80; };
    EXPECT_GT(Count(Img, Red, QRect(40, 40, 20, 20)), 5) << "the label at x 5 is drawn";
    EXPECT_EQ(Count(Img, Red, QRect(0, 0, 200, 20)), 0);
    Img.save(QStringLiteral(QIR_TEST_BINARY_DIR "/contour_section_labels.png"));

    // The labels keep their world size. Larger labels crowd, but only a
    // drawing at another scale places them again: then every second one is
    // left out, and the one 2 m from the border is now too close to it.
    S.LabelFont().SetScaled(2.5);
    Paint();
    EXPECT_EQ(Section->LineLabels().Count(), 5);
    Paint(40);
    const TGeometry& F = Section->LineLabels();
    ASSERT_EQ(F.Count(), 2);
    EXPECT_EQ(F.X(0), MapOrigin.x + 5);
    EXPECT_EQ(F.X(1), MapOrigin.x + 13);

    // New lines give new labels; switched off, none are drawn.
    auto Other = std::make_unique<TIsoLineList>();
    Lines = std::move(Other);
    AddLine(2, 5, 9); // step 2: x 3, 5, 7
    Section->SetCurrentContourLines(std::move(Lines));
    Paint();
    ASSERT_EQ(Section->LineLabels().Count(), 1) << "x 5 and 7 are too close to x 3";
    EXPECT_EQ(Section->LineLabels().X(0), MapOrigin.x + 3);
    EXPECT_EQ(Section->LineLabels().GetPoint(0).g, 80);
    S.SetShowLineLabels(false);
    EXPECT_EQ(Count(Paint(), Red), 0);

    // The labels keep off the outlines of the calculation whose lines are
    // shown: the work area cut back to the line at y 5, with no thread to
    // be had for its calculation, leaves the lines and their labels as
    // they were.
    S.SetShowLineLabels(true);
    Paint(40);
    const TGeometry Shown = Section->LineLabels();
    ASSERT_EQ(Shown.Count(), 1);
    GetModelElements().GetAreas(false)->GetWorkArea(0)->Geometry()->Assign(Rect(MapOrigin, 0, 0, 20, 5));
    {
        TNoNewThreads NoThreads;
        Section->CalculateContours(CalcHeight);
    }
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(Section->LastError().isEmpty());
    Paint();
    Paint(40);
    ASSERT_EQ(Section->LineLabels().Count(), 1);
    EXPECT_EQ(Section->LineLabels().X(0), Shown.X(0));
    EXPECT_EQ(Section->LineLabels().Y(0), Shown.Y(0));
}

// Measurement points: a circle per measurement whose value lies in a class,
// in the class's colour, its diameter from the smallest point size at the
// first class's low value to the largest at the last class's high value.
// A measurement field the records do not have draws no points.
TEST_F(ContourSectionTest, MeasurementPoints)
{
    auto AddMeasurement = [](double x, double y, double v) {
        auto E = std::make_unique<TMeasurementED>(0);
        E->Geometry()->Assign(TGeometry(gsPoint, hdRelative));
        E->Geometry()->Add(MapOrigin.x + x, MapOrigin.y + y, 0, 0);
        TMeasurementRec R = E->GetMeasuredValue();
        R.FValues[0] = v;
        E->SetMeasuredValue(R);
        GetModelElements().Add(E.release());
    };
    AddMeasurement(3, 5, 70);   // the smallest, blue
    AddMeasurement(15, 5, 90);  // at the last high value: no class
    AddMeasurement(15, 5, 88);  // nearly the largest, green
    AddMeasurement(9, 5, -200); // no value
    // Values no level field takes, as a file may hold them: no circle.
    AddMeasurement(9, 6, 1e300);
    AddMeasurement(9, 4, std::numeric_limits<double>::quiet_NaN());
    TContourSettings& S = Section->Settings();
    S.SetShowContours(false);
    S.SetShowPoints(true);
    S.SetPointSizeMin(10);
    S.SetPointSizeMax(50);
    ASSERT_EQ(S.MeasurementField(), "VALUE1");
    S.ClassDefs().ContourClass(0)->SetFillColor(0xFF0000);
    S.ClassDefs().ContourClass(3)->SetFillColor(0x00FF00);

    const QImage Img = Paint();
    Img.save(QStringLiteral(QIR_TEST_BINARY_DIR "/contour_section_points.png"));
    auto Blue = [](const QColor& C) { return C.blue() > 200 && C.red() < 60 && C.green() < 60; };
    auto Green = [](const QColor& C) { return C.green() > 200 && C.red() < 60 && C.blue() < 60; };
    const double Pi = 3.14159265358979;
    const int nBlue = Count(Img, Blue);
    EXPECT_NEAR(nBlue, Pi * 5 * 5, 30) << "10 pixels wide";
    // 70 + (88 - 70) / 20 x 40 = 46 pixels.
    const int nGreen = Count(Img, Green);
    EXPECT_NEAR(nGreen, Pi * 23 * 23, 150);
    EXPECT_TRUE(Blue(Img.pixelColor(30, 50)));
    EXPECT_TRUE(Green(Img.pixelColor(150, 50)));
    EXPECT_EQ(Count(Img, [](const QColor& C) { return C != QColor(Qt::white); }, QRect(80, 40, 20, 20)), 0);

    S.SetMeasurementField(QStringLiteral("NOPE"));
    EXPECT_EQ(Count(Paint(), [](const QColor& C) { return C != QColor(Qt::white); }), 0);
}

// The areas of the current type as a shapefile: a polygon layer with the
// Real fields FROM, TO and AREA, one feature per area, AREA as shapely
// computes it.
TEST_F(ContourSectionTest, ShapefileExport)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    TScopedQueuedDialogs Dialogs;
    QTemporaryDir Dir;
    const QString Shp = Dir.filePath(QStringLiteral("konturer.shp"));
    ASSERT_TRUE(Section->SaveContoursToShapeFile(Shp));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    const QString Info = RunProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-so"), Shp});
    EXPECT_TRUE(Info.contains(QStringLiteral("Geometry: Polygon"))) << Info.toStdString();
    for (const char* F : {"FROM: Real", "TO: Real", "AREA: Real"})
        EXPECT_TRUE(Info.contains(QString::fromLatin1(F))) << F;
    const int N = Section->CurrentContourAreas().Count();
    ASSERT_GT(N, 0);
    EXPECT_TRUE(Info.contains(QStringLiteral("Feature Count: %1").arg(N))) << Info.toStdString();

    const QStringList Rows =
        RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(ShapelyAreas), Shp})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(Rows.size(), N);
    double Total = 0;
    for (const QString& Row : Rows) {
        const QStringList V = Row.split(QLatin1Char(' '));
        ASSERT_EQ(V.size(), 2);
        EXPECT_NEAR(V[0].toDouble(), V[1].toDouble(), 0.01) << Row.toStdString();
        Total += V[1].toDouble();
    }
    EXPECT_NEAR(Total, 200, 1) << "the classes cover the 20 x 10 work area";

    // A type without areas: the set has the three fields and no features;
    // the user is told why it is empty.
    Section->Settings().SetContourType(ctMeasurments);
    const QString Empty = Dir.filePath(QStringLiteral("tom.shp"));
    EXPECT_TRUE(Section->SaveContoursToShapeFile(Empty));
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Empty));
    const QString EmptyInfo =
        RunProgram(QStringLiteral("ogrinfo"), {QStringLiteral("-al"), QStringLiteral("-so"), Empty});
    EXPECT_TRUE(EmptyInfo.contains(QStringLiteral("Geometry: Polygon"))) << EmptyInfo.toStdString();
    EXPECT_TRUE(EmptyInfo.contains(QStringLiteral("Feature Count: 0"))) << EmptyInfo.toStdString();
    for (const char* F : {"FROM: Real", "TO: Real", "AREA: Real"})
        EXPECT_TRUE(EmptyInfo.contains(QString::fromLatin1(F))) << F;
}

// An export into a folder that cannot be written tells the user, names the
// file and leaves no files behind; so does a DXF file that cannot be made.
TEST_F(ContourSectionTest, ExportFailuresAreReported)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    Section->Settings().SetShowIsoLines(true);
    ASSERT_GT(Section->CurrentContourLines().Count(), 0);
    TScopedQueuedDialogs Dialogs;
    QTemporaryDir Dir;
    const QString Blocker = Dir.filePath(QStringLiteral("fil"));
    {
        QFile F(Blocker);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    const QString Shp = Blocker + QStringLiteral("/konturer.shp");
    EXPECT_FALSE(Section->SaveContoursToShapeFile(Shp));
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Critical);
    EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Shp)) << Dialogs->Boxes[0].Text.toStdString();
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("fil")});

    const QString Dxf = Blocker + QStringLiteral("/konturer.dxf");
    EXPECT_FALSE(Section->SaveContoursToDXFFile(Dxf));
    ASSERT_EQ(Dialogs->Boxes.size(), 2u);
    EXPECT_TRUE(Dialogs->Boxes[1].Text.contains(Dxf)) << Dialogs->Boxes[1].Text.toStdString();
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("fil")});
}

// The lines as DXF, also under a comma locale: one layer per class named by
// its upper value with two decimals and '.', every vertex at that height,
// thickness 32; a type without lines writes nothing and tells nothing.
TEST_F(ContourSectionTest, DxfExport)
{
    Section->CalculateContours(CalcHeight);
    ASSERT_TRUE(WaitIdle());
    TScopedQueuedDialogs Dialogs;
    QTemporaryDir Dir;
    const QString Dxf = Dir.filePath(QStringLiteral("konturer.dxf"));

    const std::string Old = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "sv_SE.UTF-8"), nullptr) << "the sv_SE.UTF-8 locale is missing";
    const bool Saved = Section->SaveContoursToDXFFile(Dxf);
    std::setlocale(LC_ALL, Old.c_str());
    ASSERT_TRUE(Saved);
    EXPECT_TRUE(Dialogs->Boxes.empty());

    const QStringList Out =
        RunProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(EzdxfDump), Dxf})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    TIsoLineList& Lines = Section->CurrentContourLines();
    ASSERT_GT(Lines.Count(), 0);
    ASSERT_EQ(Out.size(), Lines.Count() + 2);
    EXPECT_EQ(Out.last(), QStringLiteral("thickness [32.0]"));
    TContourDefinition& D = Section->Settings().ClassDefs();
    QStringList Layers;
    for (int i = 0; i < Lines.Count(); ++i) {
        const TIsoLine* L = Lines.Lines(i);
        const double H = D.ContourClass(L->ID())->HighValue();
        // The writer keeps '.' out of DXF names: "74.00" is stored as "74_00".
        const QString Name = QString::number(H, 'f', 2).replace(QLatin1Char('.'), QLatin1Char('_'));
        if (!Layers.contains(Name))
            Layers << Name;
        // The writer stores colour c as colour index c + 1.
        EXPECT_EQ(Out[i + 1], QStringLiteral("POLYLINE %1 %2 [%3] [%4]")
                                  .arg(Name)
                                  .arg(L->Line().Count())
                                  .arg(L->ID() + 1)
                                  .arg(H, 0, 'f', 1));
    }
    for (const QString& Name : Layers)
        EXPECT_TRUE(Out[0].contains(Name)) << Out[0].toStdString();
    EXPECT_TRUE(Out[0].contains(QStringLiteral("74_00"))) << Out[0].toStdString();

    // No lines of the current type: no file.
    QFile::remove(Dxf);
    Section->Settings().SetContourType(ctMeasurments);
    EXPECT_FALSE(Section->SaveContoursToDXFFile(Dxf));
    EXPECT_FALSE(QFile::exists(Dxf));
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

