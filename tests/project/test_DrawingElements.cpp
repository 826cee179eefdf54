/*
 * Tests for the drawing-element list, which reads and writes its elements as a binary block, draws
 * them and scales them. The helpers in the anonymous namespace build the inputs: relative
 * geometries, hand-written old "GEOINFO" records, and a paint device whose engine logs each
 * primitive it is asked to draw. ReadBlock and SaveBlock connect a TDrawingElements to byte arrays
 * through its stream methods. Reading depends on the global ProjectFileVersion, so each test that
 * reads old records sets that version first through TFileVersionScope.
 */
#include "project/DrawingElements.h"
#include "tests/project/project_test_support.h"
#include "view/ViewScaler.h"

#include <QPaintEngine>
#include <QStringList>

namespace {

// Sets ProjectFileVersion for the lifetime of the object.
struct TFileVersionScope {
    int Old;
    // Old holds the value in effect before construction, and the destructor writes it back. A
    // failing ASSERT that returns early therefore still restores the global for the next test.
    explicit TFileVersionScope(int AVersion) : Old(ProjectFileVersion) { ProjectFileVersion = AVersion; }
    ~TFileVersionScope() { ProjectFileVersion = Old; }
};

TGeometry Polyline(std::initializer_list<TRPoint> APoints)
{
    // Each vertex gets 0 for the two values after the point, so later tests can compare exact
    // coordinates.
    TGeometry G(gsPolyline, hdRelative);
    for (const TRPoint& P : APoints)
        G.Add(P, 0, 0);
    return G;
}

TGeometry Point(double x, double y)
{
    TGeometry G(gsPoint, hdRelative);
    G.Add(TRPoint{x, y}, 0, 0);
    return G;
}

// A paint device that records what is painted on it, in order.
class TRecordingEngine : public QPaintEngine {
public:
    QStringList Calls;
    // AllFeatures keeps QPainter from emulating unsupported features by breaking them into other
    // calls, which would change the log.
    TRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    // A polyline is logged as "line", the same as drawLines. The tests therefore count lines
    // without caring which primitive drew them.
    void drawPolygon(const QPointF*, int, PolygonDrawMode M) override
    {
        Calls << (M == PolylineMode ? "line" : "polygon");
    }
    void drawPolygon(const QPoint*, int, PolygonDrawMode M) override
    {
        Calls << (M == PolylineMode ? "line" : "polygon");
    }
    void drawLines(const QLine*, int) override { Calls << "line"; }
    void drawLines(const QLineF*, int) override { Calls << "line"; }
    void drawTextItem(const QPointF&, const QTextItem&) override { Calls << "text"; }
    Type type() const override { return User; }
};

class TRecordingDevice : public QPaintDevice {
public:
    // The field is mutable because paintEngine() is const but must return a non-const engine.
    mutable TRecordingEngine Engine;
    QPaintEngine* paintEngine() const override { return &Engine; }

protected:
    int metric(PaintDeviceMetric M) const override
    {
        switch (M) {
        // The device is 400 x 300 pixels at 96 dpi, which matches the pixel rectangle the drawing
        // test gives its scaler.
        case PdmWidth: return 400;
        case PdmHeight: return 300;
        case PdmWidthMM: return 106;
        case PdmHeightMM: return 79;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7FFFFFFF;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
};

// An old "GEOINFO" record.
void WriteOldGeometry(TBinaryStreamer& BS, int AVersion, int AShape, const QList<QList<double>>& AVertices,
                      bool bEndMarker = true)
{
    // The record layout is header, shape, hdRelative, vertex count, and then each vertex's numbers
    // in x, y, g, z order. Version 1 stores the numbers as integers and later versions store them
    // as doubles. The first test shows that version 1 integers are read as hundredths: 150 becomes
    // 1.5.
    BS.WriteHeader(QStringLiteral("GEOINFO"), AVersion);
    BS.SetStreamInteger(AShape);
    BS.SetStreamInteger(hdRelative);
    BS.SetStreamInteger(qint32(AVertices.size()));
    for (const auto& V : AVertices)
        for (double x : V) {
            if (AVersion == 1)
                BS.SetStreamInteger(qint32(x));
            else
                BS.SetStreamDouble(x);
        }
    // Leaving the end marker out lets a test check how the reader handles a record that stops
    // early.
    if (bEndMarker)
        BS.WriteEndMarker();
}

bool ReadBlock(TDrawingElements& E, const QByteArray& ABlock)
{
    return ReadFromBytes(ABlock, [&E](QIODevice* S) { return E.ReadFromStream(S); });
}

QByteArray SaveBlock(TDrawingElements& E)
{
    return WrittenBytes([&E](QIODevice* S) { E.SaveToStream(S); });
}

} // namespace

TEST(DrawingElements, OldGeometryIsReadAndSavedAgainAsKxgeo)
{
    EnsureApp();
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer BS(&B);
    // The block holds an element count, and then for each element its type, its geometry, a colour
    // and a width. The first element is written with a version 1 geometry and the second with a
    // version 2 geometry.
    BS.SetStreamInteger(2);
    BS.SetStreamInteger(detLine);
    WriteOldGeometry(BS, 1, gsPolyline, {{150, -25, 0, 300}, {1000, 2000, 50, 0}});
    BS.SetStreamInteger(0x0000FF);
    BS.SetStreamInteger(3);
    BS.SetStreamInteger(detLine);
    WriteOldGeometry(BS, 2, gsPolyline, {{1.25, 2.5, 0.5, 4}, {3, 4, 0, 0}, {5, 6, 0, 0}});
    BS.SetStreamInteger(0);
    BS.SetStreamInteger(1);

    TDrawingElements E;
    {
        // File version 180 makes the reader expect the old "GEOINFO" geometries. The scope ends
        // before saving, so the save and the re-read use the current version.
        TFileVersionScope V(180);
        ASSERT_TRUE(ReadBlock(E, B.data())) << E.ErrorMessage().toStdString();
    }
    ASSERT_EQ(E.Count(), 2);
    const TGeoPoint P = E.GetElement(0)->Geometry().GetPoint(0);
    EXPECT_DOUBLE_EQ(P.x, 1.5);
    EXPECT_DOUBLE_EQ(P.y, -0.25);
    EXPECT_DOUBLE_EQ(P.g, 0);
    EXPECT_DOUBLE_EQ(P.z, 3);
    EXPECT_EQ(E.GetElement(1)->Geometry().Count(), 3);
    EXPECT_DOUBLE_EQ(E.GetElement(1)->Geometry().GetPoint(0).x, 1.25);
    EXPECT_EQ(static_cast<TLineElement*>(E.GetElement(0))->Color(), 0x0000FF);
    EXPECT_EQ(static_cast<TLineElement*>(E.GetElement(0))->Width(), 3);

    // Saved again: "KXGEO" geometries, read back the same by a current reader.
    const QByteArray Saved = SaveBlock(E);
    // u"KXGEO" holds 5 UTF-16 units, which is 10 bytes. The name is accepted either as UTF-8 or as
    // UTF-16 in the machine's byte order.
    EXPECT_TRUE(Saved.contains(QStringLiteral("KXGEO").toUtf8()) ||
                Saved.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(u"KXGEO"), 10)));
    EXPECT_FALSE(Saved.contains(QByteArray::fromRawData(reinterpret_cast<const char*>(u"GEOINFO"), 14)));
    TDrawingElements Again;
    ASSERT_TRUE(ReadBlock(Again, Saved)) << Again.ErrorMessage().toStdString();
    ASSERT_EQ(Again.Count(), 2);
    // The second save must reproduce the first byte for byte, which shows that the conversion from
    // old to current geometry is stable.
    EXPECT_EQ(SaveBlock(Again), Saved);
}

TEST(DrawingElements, BrokenBlocksFailWithACause)
{
    EnsureApp();
    auto Block = [](const std::function<void(TBinaryStreamer&)>& Body) {
        QBuffer B;
        B.open(QIODevice::WriteOnly);
        TBinaryStreamer BS(&B);
        Body(BS);
        return B.data();
    };
    struct Case {
        const char* Name;
        int Version;
        QByteArray Data;
        const char* Cause;
    } Cases[] = {
        {"count beyond the bytes", 200, Block([](TBinaryStreamer& BS) { BS.SetStreamInteger(100000000); }), "antalet"},
        {"unknown type", 200,
         Block([](TBinaryStreamer& BS) {
             // This is one element of type 7 followed by three zero integers. It must be rejected
             // because of its type, not because it is short.
             BS.SetStreamInteger(1);
             BS.SetStreamInteger(7);
             BS.SetStreamInteger(0);
             BS.SetStreamInteger(0);
             BS.SetStreamInteger(0);
         }),
         "okänd elementtyp 7"},
        {"old geometry version 3", 150,
         Block([](TBinaryStreamer& BS) {
             BS.SetStreamInteger(1);
             BS.SetStreamInteger(detLine);
             WriteOldGeometry(BS, 3, gsPolyline, {{0, 0, 0, 0}});
             BS.SetStreamInteger(0);
             BS.SetStreamInteger(1);
         }),
         "GeoInfo - read error: type/version mismatch"},
        {"old geometry without end marker", 150,
         Block([](TBinaryStreamer& BS) {
             BS.SetStreamInteger(1);
             BS.SetStreamInteger(detLine);
             WriteOldGeometry(BS, 2, gsPolyline, {{0, 0, 0, 0}}, false);
             BS.SetStreamInteger(0);
             BS.SetStreamInteger(1);
         }),
         "GeoInfo - read error: record incomplete"},
        {"old vertex count beyond the bytes", 150,
         Block([](TBinaryStreamer& BS) {
             BS.SetStreamInteger(1);
             BS.SetStreamInteger(detLine);
             // The header and vertex count are written by hand here because WriteOldGeometry would
             // write every vertex. The count of 50000000 is followed by no vertex data.
             BS.WriteHeader("GEOINFO", 2);
             BS.SetStreamInteger(gsPolyline);
             BS.SetStreamInteger(0);
             BS.SetStreamInteger(50000000);
         }),
         "GeoInfo - read error: record incomplete"},
    };
    for (const Case& C : Cases) {
        TFileVersionScope V(C.Version);
        TDrawingElements E;
        // Each case must fail, name its cause in ErrorMessage(), and leave no partly read elements
        // behind.
        EXPECT_FALSE(ReadBlock(E, C.Data)) << C.Name;
        EXPECT_TRUE(E.ErrorMessage().contains(QString::fromUtf8(C.Cause))) << C.Name << ": " << E.ErrorMessage().toStdString();
        EXPECT_EQ(E.Count(), 0) << C.Name;
    }
    // A current block cut at every length: false, never a crash.
    TDrawingElements Full;
    Full.Add(std::make_unique<TLineElement>(Polyline({{0, 0}, {1, 1}})));
    auto Label = std::make_unique<TLabelElement>(Point(2, 2));
    Label->SetText("Hall");
    Full.Add(std::move(Label));
    const QByteArray Saved = SaveBlock(Full);
    // Every prefix from 0 bytes up to one byte short of the whole block is tried.
    for (int n = 0; n < Saved.size(); ++n) {
        TDrawingElements E;
        EXPECT_FALSE(ReadBlock(E, Saved.left(n))) << n;
    }
}

TEST(DrawingElements, LinesAreDrawnBeforeTexts)
{
    EnsureApp();
    TDrawingElements E;
    auto Text1 = std::make_unique<TLabelElement>(Point(10, 10));
    Text1->SetText("first");
    auto Text2 = std::make_unique<TLabelElement>(Point(20, 20));
    Text2->SetText("second");
    // The first label is added before the line, so the "line" call that comes first shows that
    // drawing sorts by kind and does not follow the order of insertion.
    E.Add(std::move(Text1));
    E.Add(std::make_unique<TLineElement>(Polyline({{0, 0}, {50, 50}, {90, 10}})));
    E.Add(std::move(Text2));

    TRecordingDevice Device;
    // The 400 x 300 pixel rectangle shows world coordinates 0 to 100 by 0 to 75, which is 4 pixels
    // per unit on both axes.
    TViewScaler S(QRect(QPoint(0, 0), QPoint(400, 300)), TRRect{0, 0, 100, 75});
    {
        // The painter is ended in this inner scope before the log is read, so every call has
        // reached the engine.
        QPainter P(&Device);
        TViewDrawer Drawer(&P, &S);
        E.Draw(&Drawer, false);
    }
    const QStringList Calls = Device.Engine.Calls;
    ASSERT_FALSE(Calls.isEmpty());
    EXPECT_EQ(Calls.first(), QStringLiteral("line")) << Calls.join(',').toStdString();
    // The three-point polyline must be drawn in one call. The test asks for at least two text
    // calls, not exactly two.
    EXPECT_EQ(Calls.count("line"), 1) << Calls.join(',').toStdString();
    EXPECT_GE(Calls.count("text"), 2) << Calls.join(',').toStdString();
}

TEST(DrawingElements, ScaleFactorScalesVerticesAndTheTextsWorldSize)
{
    EnsureApp();
    TDrawingElements E;
    E.Add(std::make_unique<TLineElement>(Polyline({{1, 2}, {3, -4}})));
    auto Text = std::make_unique<TLabelElement>(Point(5, 6));
    Text->Font().SetScaled(1.5);
    E.Add(std::move(Text));
    E.GetElement(0)->Geometry().SetZ(0, 7);
    // A factor of 2 doubles x and y: (1, 2) becomes (2, 4), (3, -4) becomes (3 x 2, -8), and the
    // label at (5, 6) moves to x = 10. Heights are not scaled, and the font's scaled size goes
    // from 1.5 to 3.0.
    E.ApplyScaleFactor(2.0);
    const TGeometry& L = E.GetElement(0)->Geometry();
    EXPECT_DOUBLE_EQ(L.GetPoint(0).x, 2);
    EXPECT_DOUBLE_EQ(L.GetPoint(0).y, 4);
    EXPECT_DOUBLE_EQ(L.GetPoint(0).z, 7);  // heights stay
    EXPECT_DOUBLE_EQ(L.GetPoint(1).y, -8);
    auto* T = static_cast<TLabelElement*>(E.GetElement(1));
    EXPECT_DOUBLE_EQ(T->Geometry().GetPoint(0).x, 10);
    EXPECT_DOUBLE_EQ(T->Font().Scaled(), 3.0);
}

TEST(DrawingElements, AddKeepsOnlyWhatTheEditAccepts)
{
    EnsureApp();
    TDrawingElements E;
    // The line editor sets width 4 and accepts. The label editor blanks the text and refuses, so
    // AddLabel must keep nothing.
    SetDrawingElementEditors([](TLineElement& L) { L.SetWidth(4); return true; },
                             [](TLabelElement& T, TViewScaler*) { T.SetText("  "); return false; });
    const TGeometry G = Polyline({{0, 0}, {1, 0}});
    EXPECT_TRUE(E.AddLine(G));
    EXPECT_FALSE(E.AddLabel(Point(0, 0)));
    // The editors are cleared before the ASSERT below, so a failed assertion cannot leave them
    // installed for other tests.
    SetDrawingElementEditors({}, {});
    ASSERT_EQ(E.Count(), 1);
    EXPECT_EQ(E.GetElement(0)->Description(), QStringLiteral("Linje"));
    EXPECT_EQ(static_cast<TLineElement*>(E.GetElement(0))->Width(), 4);
    EXPECT_EQ(G.Count(), 2);  // the caller's geometry stays its own
    E.Delete(0);
    // Deleting index 5 on an empty list must change nothing.
    E.Delete(5);
    EXPECT_EQ(E.Count(), 0);
}
