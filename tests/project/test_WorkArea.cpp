#include "project/WorkArea.h"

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
