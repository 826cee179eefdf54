#include "project/WorkArea.h"

#include "calc/workplace/AreaUnifier.h"
#include "calc/workplace/SourceCalculator.h"

#include "containers/L_GENList.h"
#include "geometry/L_GeoInfo.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"
#include "model/QIRData.h"
#include "model/QIRGlobalVar.h"
#include "tests/project/element_records.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A section without side form over an empty model; counts calculate-all.
struct WorkAreaSection : ::testing::Test {
    std::unique_ptr<TWorkArea> Section;
    int CalculateAll = 0;
    std::unique_ptr<TObserverMethod> Calc;

    void SetUp() override
    {
        EnsureApp();
        GetModelElements().Clear();
        ResetElementIDs();
        ProjectReadNotes.clear();
        Section = std::make_unique<TWorkArea>();
        Calc = GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; }));
    }
    void TearDown() override
    {
        Calc.reset();
        Section.reset();
        GetModelElements().Clear();
        ProjectReadNotes.clear();
    }

    // A v2 record: two work areas, display off, width 4 and red, one barrier
    // of width 3 and blue.
    static QByteArray FullRecord()
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TBinaryStreamer S(&b);
        S.WriteHeader(QStringLiteral("AREAS"), 2);
        S.SetStreamInteger(2);
        WriteHandElement(S, HandArea(1, QStringLiteral("Hall")));
        WriteHandElement(S, HandArea(2, QString::fromUtf8("Lager"), 20));
        S.SetStreamBoolean(false);
        S.SetStreamInteger(4);
        S.SetStreamInteger(0x0000FF);
        S.SetStreamInteger(1);
        WriteHandElement(S, HandBarrier(3, QStringLiteral("Vägg")));
        S.SetStreamInteger(3);
        S.SetStreamInteger(0xFF0000);
        S.WriteEndMarker();
        return b.data();
    }

    bool Read(const QByteArray& ABytes) { return ReadSectionRecord(*Section, ABytes); }

    QByteArray Write() { return WriteSectionRecord(*Section); }
};

TEST_F(WorkAreaSection, AFullRecordIsReadAndWrittenBackByteForByte)
{
    const QByteArray Bytes = FullRecord();
    ASSERT_TRUE(Read(Bytes)) << Section->ReadError().toStdString();
    ASSERT_EQ(Section->AreaList()->Count(), 2);
    ASSERT_EQ(Section->Barriers()->Count(), 1);
    EXPECT_FALSE(Section->AllowDraw());
    EXPECT_EQ(Section->LineWidth(), 4);
    EXPECT_EQ(Section->LineColour(), 0x0000FF);
    EXPECT_EQ(Section->BarrierLineWidth(), 3);
    EXPECT_EQ(Section->BarrierLineColour(), 0xFF0000);
    EXPECT_EQ(GetModelElements().Count(), 3);
    // Without an attribute block a work area has the kind's defaults.
    const TWorkAreaAttr a = Section->AreaList()->GetWorkArea(0)->GetAttrRec();
    EXPECT_DOUBLE_EQ(a.FAbsorption, 0.25);
    EXPECT_DOUBLE_EQ(a.FHeight, 5.0);
    EXPECT_DOUBLE_EQ(Section->Barriers()->GetElementData(0)->Geometry()->HeightRelative(1), 3.0);

    // Written as read (the hand-written records have no attribute block, so
    // the section's own writing is compared with itself).
    const QByteArray First = Write();
    GetModelElements().Clear();
    ResetElementIDs();
    Section = std::make_unique<TWorkArea>();
    ASSERT_TRUE(Read(First)) << Section->ReadError().toStdString();
    EXPECT_EQ(Write(), First);
    EXPECT_EQ(CalculateAll, 0);
}

// Every cut of a record gives false with a cause and keeps what was read;
// nothing crashes, hangs or raises (run under ASan and UBSan too).
// A barrier with a vertex whose height the barrier form does not take (not
// a number, infinite, 1e300, below 0 or above 100 m), as only a file can
// hold it, is left out and named with the form's message, its vertex
// counted from 1; the others and the section's settings are read, and the
// record counts as not read whole. What was read screens as the formula
// gives it: of the barriers that cross the sight line the most effective,
// 10 lg(1 + 10 h^2 (1/ds + 1/dr) / 0.34) with h the height above the sight
// line and ds, dr the distances of the crossing on its top from source and
// receiver, at most 15 dB.
TEST_F(WorkAreaSection, ABarrierHeightNoFormTakesLeavesItsBarrierOutNamed)
{
    const double Inf = std::numeric_limits<double>::infinity();
    const struct {
        std::vector<double> Zs;
        bool Kept;
        const char* Vertex;  // named in the message
    } Cases[] = {
        {{std::numeric_limits<double>::quiet_NaN()}, false, "hörn 1"},
        {{Inf}, false, "hörn 1"},
        {{-Inf}, false, "hörn 1"},
        {{1e300}, false, "hörn 1"},
        {{-1e300}, false, "hörn 1"},
        {{-0.5}, false, "hörn 1"},
        {{100.5}, false, "hörn 1"},
        {{2.5, 2.5, std::numeric_limits<double>::quiet_NaN()}, false, "hörn 3"},
        {{0}, true, ""},
        {{2.5}, true, ""},
        {{1.5, 1.5, 1.5}, true, ""},
    };
    const int N = int(std::size(Cases));
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    TBinaryStreamer S(&b);
    S.WriteHeader(QStringLiteral("AREAS"), 2);
    S.SetStreamInteger(1);
    THandElement Hall = HandArea(1, QStringLiteral("Hall"));
    Hall.Points = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};
    WriteHandElement(S, Hall);
    S.SetStreamBoolean(true);
    S.SetStreamInteger(2);
    S.SetStreamInteger(0);
    S.SetStreamInteger(N);
    for (int i = 0; i < N; ++i) {
        // Across the sight line from (4, 5) to (16, 5), at x = 5 .. 15.
        THandElement B = HandBarrier(10 + i, QStringLiteral("B%1").arg(i + 1), 5 + i);
        B.Points = {{5.0 + i, 1}, {5.0 + i, 9}};
        if (Cases[i].Zs.size() == 3)
            B.Points = {{5.0 + i, 1}, {5.0 + i, 6}, {5.0 + i, 9}};
        B.Z = Cases[i].Zs[0];
        B.Zs = Cases[i].Zs;
        WriteHandElement(S, B);
    }
    S.SetStreamInteger(3);
    S.SetStreamInteger(0xFF0000);
    S.WriteEndMarker();

    EXPECT_FALSE(Read(b.data()));
    const QString Error = Section->ReadError();
    EXPECT_TRUE(Error.startsWith(QStringLiteral("\"AREAS\": "))) << Error.toStdString();
    double Dbar = 0;
    int Kept = 0;
    for (int i = 0; i < N; ++i) {
        const QString Named = QString::fromUtf8("barriär %1 av %2 (nr %3 \"B%1\"): %4: \"Höjd [m]\" %5 är inte ett "
                                                "värde från 0 till 100")
                                  .arg(i + 1)
                                  .arg(N)
                                  .arg(10 + i)
                                  .arg(QString::fromUtf8(Cases[i].Vertex))
                                  .arg(Cases[i].Zs.back());
        EXPECT_EQ(Error.contains(Named), !Cases[i].Kept) << Named.toStdString() << "\n" << Error.toStdString();
        if (!Cases[i].Kept)
            continue;
        ASSERT_LT(Kept, Section->Barriers()->Count());
        const TGeometry* G = Section->Barriers()->GetElementData(Kept++)->Geometry();
        EXPECT_EQ(G->HeightRelative(0), Cases[i].Zs[0]);
        // ds and dr reach the crossing on the barrier's top, h above.
        const double h = Cases[i].Zs[0] - 1, ds = std::hypot(G->X(0) - 4, h), dr = std::hypot(16 - G->X(0), h);
        if (h > 0)
            Dbar = std::max(Dbar, std::min(15.0, 10 * std::log10(1 + 10 * h * h * (1 / ds + 1 / dr) / 0.34)));
    }
    EXPECT_EQ(Section->Barriers()->Count(), Kept);
    EXPECT_EQ(Section->AreaList()->Count(), 1);
    EXPECT_EQ(GetModelElements().Count(), 1 + Kept);
    // What follows the barriers in the record is read.
    EXPECT_EQ(Section->BarrierLineWidth(), 3);
    EXPECT_EQ(Section->BarrierLineColour(), 0xFF0000);

    // No room term: an absorption of 1.
    Section->AreaList()->GetWorkArea(0)->SetAttrRec({false, 1.0, 5});
    TAreaUnifier Outline(*Section->AreaList()->GetWorkArea(0));
    for (int k = 0; k < Section->Barriers()->Count(); ++k)
        Outline.AddBarrier(*Section->Barriers()->GetElementData(k)->Geometry());
    TSourceED Machine(0);
    Machine.Geometry()->SetShape(gsPoint);
    Machine.Geometry()->Add(4, 5, 1.0, 0);
    TSourceAttr E{};
    E.Total = 90;
    E.Q = 2;
    Machine.SetEmission(E);
    TElementDataList Sources(false);
    Sources.Add(&Machine);
    TSourceCalculator Calc(Sources, 1.0, QStringLiteral("LW"));
    const double Level = Calc.LevelAt(Outline, {16, 5});
    EXPECT_NEAR(Level, 90 - 20 * std::log10(12.0) - 11 + 10 * std::log10(2.0) - Dbar, 1e-9);
}

TEST_F(WorkAreaSection, EveryTruncationFailsCleanly)
{
    const QByteArray Bytes = FullRecord();
    for (int Length = 0; Length < Bytes.size(); ++Length) {
        GetModelElements().Clear();
        Section = std::make_unique<TWorkArea>();
        EXPECT_FALSE(Read(Bytes.left(Length))) << Length;
        EXPECT_FALSE(Section->ReadError().isEmpty()) << Length;
        EXPECT_TRUE(Section->ReadError().startsWith(QStringLiteral("\"AREAS\""))) << Length;
        EXPECT_EQ(GetModelElements().Count(), Section->AreaList()->Count() + Section->Barriers()->Count()) << Length;
    }
}

// Counts are checked against the bytes left before anything is read; an
// element of the wrong kind in a list stops the read.
TEST_F(WorkAreaSection, DamagedCountsAndKindsAreRefusedWithTheirCause)
{
    struct Case {
        const char* Name;
        qint32 Count;
        int Type;
        const char* Cause;
    };
    const Case Cases[] = {
        {"huge count", 0x7FFFFFFF, 300, "ryms inte"},
        {"negative count", -1, 300, "ryms inte"},
        {"source among the work areas", 1, 400, "inte av typen arbetsområde"},
        {"barrier among the work areas", 1, 500, "inte av typen arbetsområde"},
    };
    for (const Case& c : Cases) {
        GetModelElements().Clear();
        Section = std::make_unique<TWorkArea>();
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        TBinaryStreamer S(&b);
        S.WriteHeader(QStringLiteral("AREAS"), 1);
        S.SetStreamInteger(c.Count);
        THandElement E = HandArea(5, QStringLiteral("X"));
        E.Type = c.Type;
        WriteHandElement(S, E);
        S.WriteEndMarker();
        EXPECT_FALSE(Read(b.data())) << c.Name;
        EXPECT_TRUE(Section->ReadError().contains(QString::fromUtf8(c.Cause))) << c.Name << ": "
                                                                               << Section->ReadError().toStdString();
        EXPECT_EQ(Section->AreaList()->Count(), 0) << c.Name;
        EXPECT_EQ(GetModelElements().Count(), 0) << c.Name;
    }
}

// Input from the view: a work area with the kind's defaults, a barrier at
// 2.0 on every vertex; each selected and calculated once.
TEST_F(WorkAreaSection, NewElementsFromTheViewTakeTheirDefaults)
{
    TGeometry Poly(gsPolygon, hdRelative);
    Poly.Add(TGeoPoint{0, 0});
    Poly.Add(TGeoPoint{0, 5});
    Poly.Add(TGeoPoint{5, 5});
    Section->InsertArea(&Poly);
    TGeometry Line(gsLine, hdRelative);
    TGeoPoint High{0, 0};
    High.z = 7.5;
    Line.Add(High);
    Line.Add(TGeoPoint{3, 0});
    Line.Add(TGeoPoint{3, 3});
    Section->InsertBarrier(&Line);
    EXPECT_EQ(CalculateAll, 2);
    ASSERT_EQ(Section->AreaList()->Count(), 1);
    ASSERT_EQ(Section->Barriers()->Count(), 1);
    const TWorkAreaAttr a = Section->AreaList()->GetWorkArea(0)->GetAttrRec();
    EXPECT_DOUBLE_EQ(a.FAbsorption, 0.25);
    EXPECT_DOUBLE_EQ(a.FHeight, 5.0);
    TGeometry* g = Section->Barriers()->GetElementData(0)->Geometry();
    ASSERT_EQ(g->Count(), 3);
    for (int i = 0; i < g->Count(); ++i)
        EXPECT_DOUBLE_EQ(g->HeightRelative(i), 2.0) << i;
    EXPECT_EQ(GetModelElements().Count(), 2);

    // Pasted copies: a work area and a barrier are taken, other kinds not.
    auto Source = std::make_unique<TSourceED>(0);
    GetObserver().NotifyAddElementData(Source.get());
    EXPECT_EQ(GetModelElements().Count(), 2);
    auto Copy = Section->AreaList()->GetElementData(0)->Clone(true);
    GetObserver().NotifyAddElementData(Copy.get());
    EXPECT_EQ(GetModelElements().GetElementByID(Copy->ElementId()), Copy.get());
    Copy.release();
    EXPECT_EQ(Section->AreaList()->Count(), 2);
}

// Outlines in the section's colours and widths; nothing while "Visa" is off,
// and no element can then be selected.
TEST_F(WorkAreaSection, DrawsOutlinesOnlyWhileShown)
{
    ASSERT_TRUE(Read(FullRecord()));
    Section->SetAllowDraw(true);
    TViewScaler Scaler{QRect(0, 0, 100, 100), TRRect{0, 0, 100, 100}};
    QImage Img(100, 100, QImage::Format_RGB32);
    auto Paint = [&] {
        Img.fill(Qt::white);
        QPainter P(&Img);
        TViewDrawer D(&P, &Scaler);
        Section->Draw(&D);
    };
    Paint();
    int Red = 0, Blue = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb c = Img.pixel(x, y);
            Red += c == qRgb(255, 0, 0);
            Blue += c == qRgb(0, 0, 255);
        }
    EXPECT_GT(Red, 40);  // the work areas' outlines (colour 0x0000FF is red)
    EXPECT_GT(Blue, 10); // the barrier
    // Outlines only: the inside of the first area stays white.
    EXPECT_EQ(Img.pixel(5, 95), qRgb(255, 255, 255));
    const int ID = Section->AreaList()->GetElementData(0)->ElementId();
    EXPECT_TRUE(GetObserver().RequestCanSelectItem(ID));

    Section->SetAllowDraw(false);
    Paint();
    EXPECT_EQ(Img, [] {
        QImage w(100, 100, QImage::Format_RGB32);
        w.fill(Qt::white);
        return w;
    }());
    EXPECT_FALSE(GetObserver().RequestCanSelectItem(ID));
}

} // namespace
