/*
 * Tests for TCADWrapper, which opens DXF drawings, reads and writes its settings as a "CAD_SET"
 * record, draws the visible layers, and snaps points to line ends, middles and centres. The
 * helpers build records by hand with TBinaryStreamer and pass them to the wrapper through
 * in-memory streams, so the reading side is tested without project files. TScopedQueuedDialogs
 * collects message boxes instead of showing them, and each test counts and reads them. Rendered
 * images are checked pixel by pixel through the same TViewScaler that drew them. The last tests
 * check reading on a worker thread, and reading without one.
 */
#include "foundation/controls/F_StandardDialogs.h"
#include "project/CADDrawing.h"
#include "project/CADWrapper.h"
#include "tests/foundation/thread_limit_test_support.h"
#include "tests/project/project_test_support.h"
#include "view/ViewDrawer.h"
#include "view/ViewScaler.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A "CAD_SET" record written by hand: with bHeader the versioned form with
// its scale, else the older form without header and scale.
QByteArray CadRecord(const QString& AFile, bool bMono, bool bText, const QList<QPair<QString, bool>>& ALayers,
                     double AScale, bool bHeader = true)
{
    // The record lives only in memory, and its fields go in the order the reader expects: file,
    // monochrome, show-text, layer count, the name and visibility of each layer, then the scale.
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer BS(&B);
    if (bHeader)
        BS.WriteHeader(QStringLiteral("CAD_SET"), 1);
    BS.SetStreamString(AFile);
    BS.SetStreamBoolean(bMono);
    BS.SetStreamBoolean(bText);
    BS.SetStreamInteger(qint32(ALayers.size()));
    for (const auto& L : ALayers) {
        BS.SetStreamString(L.first);
        BS.SetStreamBoolean(L.second);
    }
    // The scale is written only in the header form, so a headerless record ends right after the
    // layers and AScale is ignored.
    if (bHeader)
        BS.SetStreamDouble(AScale);
    // The end marker is always written; BrokenRecordsFailWithoutOpeningAnything relies on cutting
    // the last byte to lose it.
    BS.WriteEndMarker();
    return B.data();
}

bool ReadRecord(TCADWrapper& W, const QByteArray& ARecord)
{
    // The wrapper's stream reader is the callback, and its boolean result is returned unchanged,
    // so a failed parse shows as false here.
    return ReadFromBytes(ARecord, [&W](QIODevice* S) { return W.ReadSettingsFromStream(S); });
}

QByteArray SaveRecord(TCADWrapper& W)
{
    return WrittenBytes([&W](QIODevice* S) { W.SaveSettingsToStream(S); });
}

// A linear search that compares names exactly, letter case included, and returns -1 when no layer
// has that name.
int LayerIndex(const TCADWrapper& W, const QString& AName)
{
    for (int i = 0; i < W.LayerCount(); ++i)
        if (W.GetLayer(i)->Name() == AName)
            return i;
    return -1;
}

} // namespace

TEST(CADWrapper, DefaultScaleAndExtentsFollowTheDrawingsSize)
{
    EnsureApp();
    struct Case {
        const char* File;
        double Scale;
        TRRect World;
    } Cases[] = {
        {"wide.dxf", 1000.0, {0, 0, 200, 5}},
        {"exact.dxf", 1.0, {0, 0, 100000, 100000}},
    };
    for (const Case& C : Cases) {
        TCADWrapper W;
        // Extents are checked as exact world coordinates, so each fixture's bounding box must
        // match its Case entry exactly.
        ASSERT_TRUE(W.OpenFile(FixturePath(C.File))) << C.File;
        EXPECT_EQ(W.Scale(), C.Scale) << C.File;
        const TRRect E = W.GetExtents();
        EXPECT_DOUBLE_EQ(E.x1, C.World.x1) << C.File;
        EXPECT_DOUBLE_EQ(E.y1, C.World.y1) << C.File;
        EXPECT_DOUBLE_EQ(E.x2, C.World.x2) << C.File;
        EXPECT_DOUBLE_EQ(E.y2, C.World.y2) << C.File;
    }
}

TEST(CADWrapper, UnreadableDrawingsGiveFalseAndOneMessageNamingFileAndCause)
{
    EnsureApp();
    struct Case {
        const char* File;
        const char* Cause;
    } Cases[] = {
        {"truncated.dxf", "avkortad"},
        {"garbage.dxf", "ingen DXF-ritning"},
        {"empty.dxf", "inga ritobjekt"},
        {"hugecount.dxf", "överstiger"},
    };
    for (const Case& C : Cases) {
        // A fresh dialog queue for each file, so the count of one box belongs to that file alone.
        TScopedQueuedDialogs Dialogs;
        TCADWrapper W;
        EXPECT_FALSE(W.OpenFile(FixturePath(C.File))) << C.File;
        EXPECT_FALSE(W.IsOpen());
        EXPECT_EQ(W.LayerCount(), 0);
        ASSERT_EQ(Dialogs->Boxes.size(), 1u) << C.File;
        // The message must carry both the file name and the expected cause phrase; each part is
        // checked separately, so the wording around them may change.
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QLatin1String(C.File))) << Dialogs->Boxes[0].Text.toStdString();
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(QString::fromUtf8(C.Cause))) << Dialogs->Boxes[0].Text.toStdString();
    }
    // Missing files and other extensions give false without a message.
    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    EXPECT_FALSE(W.OpenFile(FixturePath("missing.dxf")));
    EXPECT_FALSE(W.OpenFile(FixturePath("plan.txt")));
    // Both failing opens share one queue, so an empty queue shows that neither of them produced a
    // box.
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

TEST(CADWrapper, RecordHidesStoredLayersIgnoringCaseAndKeepsTheStoredScale)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    // The record stores "A" hidden and "b" visible, while the drawing's layers are found below as
    // "a" and "B", so the visibility is applied ignoring letter case.
    TCADWrapper W;
    ASSERT_TRUE(ReadRecord(W, CadRecord(FixturePath("plan.dxf"), false, true,
                                        {{"A", false}, {"b", true}}, 25.0)));
    ASSERT_TRUE(W.IsOpen());
    ASSERT_GE(LayerIndex(W, "a"), 0);
    ASSERT_GE(LayerIndex(W, "B"), 0);
    EXPECT_FALSE(W.GetLayer(LayerIndex(W, "a"))->Visible());
    EXPECT_TRUE(W.GetLayer(LayerIndex(W, "B"))->Visible());
    // The stored 25 replaces whatever default the drawing's size would give.
    EXPECT_EQ(W.Scale(), 25.0);
    EXPECT_TRUE(Dialogs->Boxes.empty());

    // Written back with the drawing's layers and read again: the same.
    const QByteArray Saved = SaveRecord(W);
    TCADWrapper W2;
    ASSERT_TRUE(ReadRecord(W2, Saved));
    // Saving the reread wrapper gives the same bytes, so a save followed by a read loses and adds
    // nothing.
    EXPECT_EQ(SaveRecord(W2), Saved);
}

TEST(CADWrapper, HeaderlessRecordKeepsTheDefaultScale)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    // No header means no scale field, so wide.dxf keeps its default of 1000, the same value seen
    // in DefaultScaleAndExtentsFollowTheDrawingsSize.
    ASSERT_TRUE(ReadRecord(W, CadRecord(FixturePath("wide.dxf"), false, true, {}, 0, false)));
    ASSERT_TRUE(W.IsOpen());
    EXPECT_EQ(W.Scale(), 1000.0);
}

TEST(CADWrapper, SwitchesChangeOnlyWhileOpen)
{
    EnsureApp();
    TCADWrapper W;
    W.SetMonochrome(true);
    W.SetShowText(false);
    // Before a file is open the setters are ignored, and the switches stay at monochrome off and
    // text shown.
    EXPECT_FALSE(W.Monochrome());
    EXPECT_TRUE(W.ShowText());
    ASSERT_TRUE(W.OpenFile(FixturePath("plan.dxf")));
    W.SetMonochrome(true);
    W.SetShowText(false);
    EXPECT_TRUE(W.Monochrome());
    EXPECT_FALSE(W.ShowText());
}

TEST(CADWrapper, DrawingMovedBesideTheProjectIsFoundThere)
{
    EnsureApp();
    QTemporaryDir Dir;
    ASSERT_TRUE(CopyFixture("plan.dxf", Dir.filePath("Plan.DXF")));
    const QString Stored[] = {
        QStringLiteral("/no/such/folder/Plan.DXF"),
        QStringLiteral("/no/such/folder/plan.dxf"),       // differs in letter case only
        QStringLiteral("C:\\Ritningar\\Hall 2\\PLAN.dxf"),  // a Windows path
    };
    for (const QString& S : Stored) {
        TScopedQueuedDialogs Dialogs;
        TCADWrapper W;
        // The project folder must be set before the record is read, because the fallback search
        // looks there.
        W.SetProjectFolder(ProjectFolderOf(Dir.filePath("project.qir")));
        EXPECT_TRUE(ReadRecord(W, CadRecord(S, false, true, {}, 1.0))) << S.toStdString();
        EXPECT_TRUE(W.IsOpen()) << S.toStdString();
        // Every stored form resolves to the file's real name in the folder, letter case included,
        // whatever the stored folder, case or path separators.
        EXPECT_EQ(W.Filename(), Dir.filePath("Plan.DXF"));
        EXPECT_TRUE(Dialogs->Boxes.empty());
    }
}

TEST(CADWrapper, MissingDrawingWarnsOnceAndKeepsItsRecord)
{
    EnsureApp();
    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    const QByteArray Record = CadRecord("/no/such/plan.dxf", true, false, {{"WALLS", false}, {"DOORS", true}}, 20);
    // Reading succeeds even though the drawing is missing: the record is valid, and only the
    // opening fails.
    EXPECT_TRUE(ReadRecord(W, Record));
    EXPECT_FALSE(W.IsOpen());
    ASSERT_EQ(Dialogs->Boxes.size(), 1u);
    EXPECT_EQ(Dialogs->Boxes[0].Text, QStringLiteral("Background file \"/no/such/plan.dxf\" not found"));
    EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Warning);
    // The written record equals the one read byte for byte, so switches, layers and scale survive
    // a session without the drawing.
    EXPECT_EQ(SaveRecord(W), Record);
}

TEST(CADWrapper, DwgIsNotOpenedAndItsRecordIsWrittenBackUnchanged)
{
    EnsureApp();
    QTemporaryDir Dir;
    QFile F(Dir.filePath("plan.dwg"));
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    // These few bytes are not DXF; the test only needs a file with the .dwg extension to exist.
    F.write("AC1032 not readable here");
    F.close();
    // An existing and a missing DWG path must behave the same way: not opened, one message, the
    // stored scale kept.
    for (const QString& Name : {Dir.filePath("plan.dwg"), QStringLiteral("/gone/plan.dwg")}) {
        TScopedQueuedDialogs Dialogs;
        TCADWrapper W;
        const QByteArray Record = CadRecord(Name, false, true, {{"Walls", true}, {"Text", false}}, 50.0);
        EXPECT_TRUE(ReadRecord(W, Record));
        EXPECT_FALSE(W.IsOpen());
        EXPECT_EQ(W.Scale(), 50.0);
        ASSERT_EQ(Dialogs->Boxes.size(), 1u);
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(Name));
        EXPECT_TRUE(Dialogs->Boxes[0].Text.contains(
            QString::fromUtf8("DWG-ritningar kan inte visas; konvertera ritningen till DXF")));
        // The record is passed through unchanged, so saving the project does not drop a drawing
        // that could not be shown.
        EXPECT_EQ(SaveRecord(W), Record);
    }
}

TEST(CADWrapper, BrokenRecordsFailWithoutOpeningAnything)
{
    EnsureApp();
    const QByteArray Good = CadRecord(FixturePath("plan.dxf"), false, true, {{"a", false}, {"B", true}}, 2.0);
    // Cut at every length: false, never a crash; the last byte missing loses the end marker.
    for (int n = 0; n < Good.size(); ++n) {
        TScopedQueuedDialogs Dialogs;
        TCADWrapper W;
        // The cut includes n == 0, an empty stream.
        EXPECT_FALSE(ReadRecord(W, Good.left(n))) << n;
        // Every failed read leaves a non-empty error message for the caller, even though no
        // drawing was opened.
        EXPECT_FALSE(W.ErrorMessage().isEmpty());
    }
    // A layer count beyond the bytes left.
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    TBinaryStreamer BS(&B);
    BS.WriteHeader("CAD_SET", 1);
    BS.SetStreamString("x.dxf");
    BS.SetStreamBoolean(false);
    BS.SetStreamBoolean(true);
    // The count claims two billion layers, but the stream ends here with no layer data and no end
    // marker.
    BS.SetStreamInteger(2000000000);
    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    EXPECT_FALSE(ReadRecord(W, B.data()));
    // A broken record fails quietly, unlike the missing-drawing case, which shows a warning.
    EXPECT_TRUE(Dialogs->Boxes.empty());
}

namespace {

// The scaler is kept with the image so that DrawnAt maps world points with the same transform that
// drew them.
struct TDrawn {
    QImage Image;
    std::unique_ptr<TViewScaler> Scaler;
};

TDrawn DrawPlan(TCADWrapper& W, bool bPrinting = false)
{
    TDrawn D;
    // A QRect made from two corner points includes both of them, so the view is 401 by 301 pixels,
    // and the image matches that size.
    D.Scaler = std::make_unique<TViewScaler>(QRect(QPoint(0, 0), QPoint(400, 300)), TRRect{-10, -10, 110, 70});
    D.Image = QImage(401, 301, QImage::Format_RGB32);
    D.Image.fill(Qt::white);
    QPainter P(&D.Image);
    TViewDrawer Drawer(&P, D.Scaler.get());
    // bPrinting is passed through so that the printing pass can be compared with the screen pass
    // on the same image.
    W.Draw(&Drawer, bPrinting);
    return D;
}

// The colour drawn at a world point: the darkest pixel within one pixel of it.
QRgb DrawnAt(const TDrawn& D, const TRPoint& APoint)
{
    const QPoint P = D.Scaler->ScalePointToView(APoint);
    QRgb Darkest = qRgb(255, 255, 255);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint Q = P + QPoint(dx, dy);
            // Neighbours outside the image are skipped, so points at the border are still checked.
            if (!D.Image.rect().contains(Q))
                continue;
            const QRgb C = D.Image.pixel(Q);
            if (qGray(C) < qGray(Darkest))
                Darkest = C;
        }
    // When nothing is drawn near the point, the result stays white, which is what the "empty"
    // cases compare against.
    return Darkest;
}

} // namespace

TEST(CADWrapper, DrawsVisibleLayersInTheirColoursOrBlack)
{
    EnsureApp();
    TCADWrapper W;
    ASSERT_TRUE(W.OpenFile(FixturePath("plan.dxf")));
    TDrawn D = DrawPlan(W);
    D.Image.save(BuildPath("cad_plan.png"));
    const int a = LayerIndex(W, "a"), b = LayerIndex(W, "B");
    // Layer "a" is red (1), layer "B" blue (5).
    for (double x : {5.0, 30.0, 70.0, 95.0}) {
        EXPECT_EQ(DrawnAt(D, {x, 0}), qRgb(255, 0, 0)) << x;
        EXPECT_EQ(DrawnAt(D, {x, 50}), qRgb(0, 0, 255)) << x;
    }
    EXPECT_EQ(DrawnAt(D, {50, 35}), qRgb(0, 0, 255));  // top of the arc
    EXPECT_EQ(DrawnAt(D, {88, 10}), qRgb(255, 0, 0));  // closed polyline
    EXPECT_EQ(DrawnAt(D, {95, 15}), qRgb(255, 0, 0));
    EXPECT_EQ(DrawnAt(D, {90, 16.67}), qRgb(255, 0, 0));  // its closing side
    EXPECT_EQ(DrawnAt(D, {11, 26}), qRgb(0, 0, 255));  // the block, on the reference's layer
    // (30, 25) lies in an empty part of the plan, so a white result shows that nothing is drawn
    // outside the entities.
    EXPECT_EQ(DrawnAt(D, {30, 25}), qRgb(255, 255, 255));
    // A printing pass draws the same through the painter.
    const TDrawn Printed = DrawPlan(W, true);
    for (const TRPoint& P : {TRPoint{5, 0}, TRPoint{70, 50}, TRPoint{50, 35}, TRPoint{95, 15}})
        EXPECT_EQ(DrawnAt(Printed, P), DrawnAt(D, P)) << P.x << "," << P.y;
    EXPECT_EQ(DrawnAt(Printed, {30, 25}), qRgb(255, 255, 255));

    W.GetLayer(a)->SetVisible(false);
    // Changing a layer's visibility must raise LayersChanged.
    EXPECT_TRUE(W.LayersChanged());
    D = DrawPlan(W);
    D.Image.save(BuildPath("cad_plan_hidden.png"));
    for (double x : {5.0, 30.0, 70.0, 95.0}) {
        EXPECT_EQ(DrawnAt(D, {x, 0}), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(DrawnAt(D, {x, 50}), qRgb(0, 0, 255)) << x;
    }
    W.GetLayer(a)->SetVisible(true);
    // Layer "a" is shown again first, so both lines are drawn and both must turn black.
    W.SetMonochrome(true);
    D = DrawPlan(W);
    for (double x : {5.0, 30.0, 70.0, 95.0}) {
        EXPECT_EQ(DrawnAt(D, {x, 0}), qRgb(0, 0, 0)) << x;
        EXPECT_EQ(DrawnAt(D, {x, 50}), qRgb(0, 0, 0)) << x;
    }
    // Every pixel must be white or a pure grey, so no coloured pixel remains, even at smoothed
    // edges.
    for (int y = 0; y < D.Image.height(); ++y)
        for (int x = 0; x < D.Image.width(); ++x) {
            const QRgb C = D.Image.pixel(x, y);
            ASSERT_TRUE(C == qRgb(255, 255, 255) || (qRed(C) == qGreen(C) && qGreen(C) == qBlue(C)))
                << x << "," << y;
        }
    // b is not used after it is computed.
    Q_UNUSED(b);
}

TEST(CADWrapper, SnapsToEndsMiddlesAndCentresWithinFifteenPixels)
{
    EnsureApp();
    TCADWrapper W;
    ASSERT_TRUE(W.OpenFile(FixturePath("plan.dxf")));
    TViewScaler S(QRect(QPoint(0, 0), QPoint(400, 300)), TRRect{-10, -10, 110, 70});
    // Pixel distances in the cases are built from this value, so the fifteen-pixel radius holds
    // whatever the scaler's scale is.
    const double Px = S.Scale();  // world units per pixel
    struct Case {
        TRPoint Near;
        bool bSnaps;
        TRPoint Expected;
    } Cases[] = {
        {{0.8, -0.6}, true, {0, 0}},       // a line's end
        {{50.5, 0.9}, true, {50, 0}},      // its middle
        {{50.7, 24.4}, true, {50, 25}},    // the arc's centre
        {{40.2, 25.3}, true, {40, 25}},    // the arc's end
        {{95.4, 19.5}, true, {95, 20}},    // a polyline vertex
        {{30, 25}, false, {}},
        {{50 + 16 * Px, 0}, false, {}},    // 16 pixels from the middle, 34 from the ends
    };
    for (const Case& C : Cases) {
        TRPoint Snap;
        EXPECT_EQ(W.GetSnapPoint(C.Near, S, Snap), C.bSnaps) << C.Near.x << "," << C.Near.y;
        if (C.bSnaps) {
            EXPECT_DOUBLE_EQ(Snap.x, C.Expected.x);
            EXPECT_DOUBLE_EQ(Snap.y, C.Expected.y);
        } else {
            // On a miss the output point is set to the query point, as the x check shows.
            EXPECT_EQ(Snap.x, C.Near.x);
        }
    }
    // A hidden layer's points do not snap.
    W.GetLayer(LayerIndex(W, "a"))->SetVisible(false);
    TRPoint Snap;
    EXPECT_FALSE(W.GetSnapPoint({0.8, -0.6}, S, Snap));
    // Closed: no snapping.
    W.CloseFile();
    EXPECT_FALSE(W.GetSnapPoint({50.7, 24.4}, S, Snap));
}

TEST(CADWrapper, LinesReachingFarBeyondTheViewAreClippedAndDrawn)
{
    EnsureApp();
    TCADWrapper W;
    ASSERT_TRUE(W.OpenFile(FixturePath("plan.dxf")));
    // As Half shrinks to 1e-6, the view is about 2e-6 units wide over 400 pixels, so the line's
    // ends, 50 units away, map billions of pixels outside the view; the line must still be drawn
    // through it.
    for (double Half : {1.0, 1e-3, 1e-6}) {
        TDrawn D;
        D.Scaler = std::make_unique<TViewScaler>(QRect(QPoint(0, 0), QPoint(400, 300)),
                                                 TRRect{50 - Half, -Half, 50 + Half, Half});
        D.Image = QImage(401, 301, QImage::Format_RGB32);
        D.Image.fill(Qt::white);
        {
            QPainter P(&D.Image);
            TViewDrawer Drawer(&P, D.Scaler.get());
            W.Draw(&Drawer, false);
        }
        for (double f : {-0.9, -0.5, 0.0, 0.5, 0.9})
            EXPECT_EQ(DrawnAt(D, {50 + f * Half, 0}), qRgb(255, 0, 0)) << Half << " " << f;
    }
}

TEST(CADWrapper, DamagedDrawingsNeverCrash)
{
    EnsureApp();
    QFile F(FixturePath("plan.dxf"));
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QByteArray Plan = F.readAll();
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("damaged.dxf");
    // The fixed seed makes the 300 damaged files the same on every run.
    std::mt19937 Rng(17);
    const char Bytes[] = {'0', '9', '-', '.', 'e', '\n', ' ', 'A', '\0', '\xff'};
    for (int Round = 0; Round < 300; ++Round) {
        QByteArray D = Plan;
        const int Changes = 1 + int(Rng() % 6);
        for (int k = 0; k < Changes; ++k) {
            // The end-of-file mark stays, so that the damage reaches the parser.
            const int At = int(Rng() % unsigned(D.size() - 8));
            D[At] = Bytes[Rng() % sizeof(Bytes)];
        }
        QFile Out(Path);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Out.write(D);
        Out.close();
        TScopedQueuedDialogs Dialogs;
        TCADWrapper W;
        const bool bOpen = W.OpenFile(Path);
        // Exactly one box when the open fails and none when it succeeds, so damage never passes
        // silently or gives two messages.
        EXPECT_EQ(Dialogs->Boxes.size(), bOpen ? 0u : 1u);
        if (bOpen) {
            TDrawn Drawn = DrawPlan(W);
            TRPoint Snap;
            // The result is ignored; drawing and snapping only have to finish on whatever was
            // parsed.
            W.GetSnapPoint({50, 25}, *Drawn.Scaler, Snap);
        }
    }
}

namespace {

// A drawing written by ezdxf holding only ellipses, splines, solids, hatches
// and points, each kind on a layer of its own colour.
const char* const KindsScript = R"PY(
import sys, ezdxf
doc = ezdxf.new("R2010")
msp = doc.modelspace()
for name, colour in (("ELLIPSE", 1), ("SPLINE", 3), ("SOLID", 5), ("HATCH", 6), ("ARCS", 4), ("POINT", 2)):
    doc.layers.add(name, color=colour)
msp.add_ellipse((20, 20), major_axis=(10, 0), ratio=0.5, dxfattribs={"layer": "ELLIPSE"})
msp.add_open_spline([(50, 5), (55, 15), (65, 15), (70, 5)], degree=3, dxfattribs={"layer": "SPLINE"})
msp.add_solid([(80, 5), (100, 5), (80, 25), (100, 25)], dxfattribs={"layer": "SOLID"})
h = msp.add_hatch(color=256, dxfattribs={"layer": "HATCH"})
h.paths.add_polyline_path([(10, 40), (30, 40), (30, 60), (10, 60)], is_closed=True)
h = msp.add_hatch(color=256, dxfattribs={"layer": "ARCS"})
p = h.paths.add_edge_path()
p.add_arc((60, 50), radius=8, start_angle=0, end_angle=180)
p.add_line((52, 50), (68, 50))
msp.add_point((90, 50), dxfattribs={"layer": "POINT"})
doc.saveas(sys.argv[1])
)PY";

} // namespace

TEST(CADWrapper, DrawsEllipsesSplinesSolidsHatchBoundariesAndPoints)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("kinds.dxf");
    QString Error;
    // The drawing is written by a Python script, so the test needs a Python with ezdxf and stops
    // with the script's error if there is none.
    RunPython(KindsScript, {Path}, Error);
    ASSERT_TRUE(Error.isEmpty()) << "ezdxf cannot write the drawing: " << Error.toStdString();
    TScopedQueuedDialogs Dialogs;
    TCADWrapper W;
    ASSERT_TRUE(W.OpenFile(Path));
    EXPECT_TRUE(Dialogs->Boxes.empty());
    const TDrawn D = DrawPlan(W);
    D.Image.save(BuildPath("cad_kinds.png"));
    // The colours follow the layer colours set in the script: 1 red, 3 green, 5 blue, 6 magenta, 4
    // cyan, 2 yellow.
    const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Magenta = qRgb(255, 0, 255),
               Cyan = qRgb(0, 255, 255), Yellow = qRgb(255, 255, 0), White = qRgb(255, 255, 255);
    // The point at 135 degrees on the arc is (60 + 8·cos 135°, 50 + 8·sin 135°), which is (54.343,
    // 55.657). The white cases sit inside or beside the shapes, so shapes are drawn as outlines
    // and not filled.
    const struct {
        TRPoint At;
        QRgb Colour;
        const char* What;
    } Cases[] = {
        {{30, 20}, Red, "ellipse, end of the major axis"},
        {{20, 25}, Red, "ellipse, end of the minor axis"},
        {{10, 20}, Red, "ellipse, other end"},
        {{20, 20}, White, "ellipse, centre"},
        {{50, 5}, Green, "spline, start"},
        {{60, 12.5}, Green, "spline, middle of the curve"},
        {{70, 5}, Green, "spline, end"},
        {{60, 6}, White, "spline, below the curve"},
        {{90, 5}, Blue, "solid, first side"},
        {{100, 15}, Blue, "solid, second side"},
        {{90, 25}, Blue, "solid, third side"},
        {{80, 15}, Blue, "solid, closing side"},
        {{20, 40}, Magenta, "hatch boundary, bottom"},
        {{30, 50}, Magenta, "hatch boundary, right"},
        {{10, 50}, Magenta, "hatch boundary, left"},
        {{60, 58}, Cyan, "hatch edges, top of the arc"},
        {{54.343, 55.657}, Cyan, "hatch edges, the arc at 135 degrees"},
        {{60, 50}, Cyan, "hatch edges, the line"},
        {{60, 43}, White, "hatch edges, no lower half"},
        {{90, 50}, Yellow, "point"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(DrawnAt(D, C.At), C.Colour) << C.What;
}

// On a machine that gives no thread for the reading the drawing is read on
// the interface thread instead of waiting for a worker that never comes. The
// deadline only bounds such a wait: it ends every event loop. The whole test
// took 0.01 s under the address checks at a load of twice the cores.
TEST(CADWrapper, WithoutANewThreadTheDrawingIsStillRead)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("small.dxf");
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Two LINE entities on layer 0 are enough for a valid drawing whose entity count can be
        // checked.
        F.write("0\nSECTION\n2\nENTITIES\n"
                "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n"
                "0\nLINE\n8\n0\n10\n5\n20\n0\n11\n5\n21\n5\n"
                "0\nENDSEC\n0\nEOF\n");
    }
    QTimer Deadline;
    Deadline.setSingleShot(true);
    QObject::connect(&Deadline, &QTimer::timeout, [] {
        ADD_FAILURE() << "the reading waited for a thread";
        QCoreApplication::exit(1);
    });
    // Sixty seconds only bounds a hang; a normal run ends long before the timer fires.
    Deadline.start(60000);
    TCADWrapper W;
    {
        TNoNewThreads NoThreads;
        // OpenFile runs while new threads are refused; the scope ends right after, so later tests
        // are not affected.
        ASSERT_TRUE(W.OpenFile(Path));
    }
    EXPECT_EQ(W.Drawing()->EntityCount(), 2);
}

// A large drawing is read on a worker: the interface thread keeps running
// its event loop meanwhile (a call queued before the reading is made while
// the drawing is read, whatever the machine's speed) and is told the
// progress, rising from 0 to 100.
TEST(CADWrapper, LargeDrawingIsReadWhileTheInterfaceRuns)
{
    EnsureApp();
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("large.dxf");
    const int Lines = 30000;
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        QByteArray Text = "0\nSECTION\n2\nENTITIES\n";
        for (int i = 0; i < Lines; ++i)
            Text += QStringLiteral("0\nLINE\n8\n0\n10\n%1\n20\n0\n11\n%1\n21\n50\n").arg(i % 100).toLatin1();
        Text += "0\nENDSEC\n0\nEOF\n";
        F.write(Text);
    }
    std::vector<int> Progress;
    bool bOnInterfaceThread = true;
    TCADWrapper W;
    W.OnProgress = [&](int P) {
        Progress.push_back(P);
        // The flag stays true only if every progress call ran on the application's main thread.
        bOnInterfaceThread = bOnInterfaceThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    // Queued before the reading starts, so that it comes before the
    // worker's end in the event loop; dropped with its context should the
    // loop not run before the test ends.
    bool bReading = false;
    int CalledWhileReading = 0, CalledAfter = 0;
    QObject Context;
    QMetaObject::invokeMethod(
        &Context, [&] { ++(bReading ? CalledWhileReading : CalledAfter); }, Qt::QueuedConnection);
    // The flag is set after the call is queued, so the call counts as "while reading" only if the
    // event loop runs inside OpenFile.
    bReading = true;
    const bool bOpened = W.OpenFile(Path);
    bReading = false;
    // If the queued call did not run during OpenFile, it runs here, is counted as CalledAfter, and
    // fails the check below.
    QCoreApplication::processEvents();
    ASSERT_TRUE(bOpened);
    EXPECT_EQ(W.Drawing()->EntityCount(), Lines);
    EXPECT_EQ(CalledWhileReading, 1) << "the interface's event loop did not run while the drawing was read";
    EXPECT_EQ(CalledAfter, 0);
    EXPECT_TRUE(bOnInterfaceThread);
    ASSERT_GE(Progress.size(), 2u);
    EXPECT_EQ(Progress.front(), 0);
    EXPECT_EQ(Progress.back(), 100);
    // Sorted order allows repeated values but no step back, for example 0, 40, 40, 100.
    EXPECT_TRUE(std::is_sorted(Progress.begin(), Progress.end()));
}
