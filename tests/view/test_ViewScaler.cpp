#include "view/ViewScaler.h"

#include "foundation/L_BinStreamer.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QRect Edges(int l, int t, int r, int b)
{
    return QRect(QPoint(l, t), QPoint(r, b));
}

TEST(TViewScaler, FitsTheWorldAtTheTopLeftOfTheView)
{
    // The world's corners may come in any order.
    for (const TRRect& world : {TRRect{0, 0, 100, 100}, TRRect{100, 100, 0, 0}, TRRect{0, 100, 100, 0}}) {
        TViewScaler s(Edges(0, 0, 800, 600), world);
        EXPECT_DOUBLE_EQ(s.Scale(), 1.0 / 6);
        EXPECT_EQ(s.Origin().x, 0);
        EXPECT_EQ(s.Origin().y, 100);
        EXPECT_EQ(s.ScalePointToView({0, 0}), QPoint(0, 600));
        EXPECT_EQ(s.ScalePointToView({100, 100}), QPoint(600, 0));  // the right quarter stays empty
        EXPECT_DOUBLE_EQ(s.ScaleViewDistToWorld(5), 5.0 / 6);
        EXPECT_DOUBLE_EQ(s.ScaleViewDistToWorld(-3), -0.5);
    }
}

TEST(TViewScaler, PixelsAreRoundedHalfToEvenFromTheBottomEdge)
{
    // Scale 1 on a view 11 pixels high: y is counted up from the bottom row.
    TViewScaler s(Edges(0, 0, 11, 11), TRRect{0, 0, 11, 11});
    struct Case {
        TRPoint World;
        QPoint Pixel;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The largest double below a half rounds down (adding a half first
    // would give 1); negative halves go to the even neighbour too; a NaN
    // coordinate gives pixel 0.
    const double belowHalf = std::nextafter(0.5, 0.0);
    for (const Case& c : {Case{{0.5, 0.5}, {0, 11}}, Case{{1.5, 1.5}, {2, 9}}, Case{{2.5, 10.5}, {2, 1}},
                          Case{{-0.5, 3.5}, {0, 7}}, Case{{-1.5, -2.5}, {-2, 13}}, Case{{-2.5, -1.5}, {-2, 13}},
                          Case{{3.5, belowHalf}, {4, 11}}, Case{{belowHalf, -belowHalf}, {0, 11}},
                          Case{{4503599627370497.0, -1e6}, {INT_MAX, 1000011}}, Case{{nan, nan}, {0, 0}},
                          Case{{-1e300, 1e300}, {INT_MIN, INT_MIN}}}) {
        SCOPED_TRACE(c.World.x);
        EXPECT_EQ(s.ScalePointToView(c.World), c.Pixel);
        // The conversion of a redraw's many points gives the same pixels.
        EXPECT_EQ(s.PixelMap()(c.World), c.Pixel);
    }
}


void ExpectSameView(const TViewScaler& s, double scale, TRPoint origin)
{
    EXPECT_DOUBLE_EQ(s.Scale(), scale);
    EXPECT_DOUBLE_EQ(s.Origin().x, origin.x);
    EXPECT_DOUBLE_EQ(s.Origin().y, origin.y);
}

TEST(TViewScaler, PixelToWorldToPixelIsTheIdentityOnAViewOfOddHeight)
{
    // 801 x 601 pixels over a world far from the origin: the bottom-edge rule
    // and the rounding must meet again.
    TViewScaler s(Edges(3, 5, 804, 606), TRRect{5e5, 6.5e6, 5e5 + 123.4, 6.5e6 + 77.7});
    for (int y = 5; y <= 606; y += 7)
        for (int x = 3; x <= 804; x += 11)
            ASSERT_EQ(s.ScalePointToView(s.ScalePointToWorld(QPoint(x, y))), QPoint(x, y)) << x << "," << y;
    // The whole view's world holds its corners and nothing beyond them.
    const TRRect w = s.ScaleRectToWorld(s.View());
    EXPECT_TRUE(s.WorldPointInView(w.P1()));
    EXPECT_TRUE(s.WorldPointInView(w.P2()));
    EXPECT_FALSE(s.WorldPointInView({w.MinX() - 1e-6, w.MaxY()}));
    EXPECT_EQ(s.ScaleRectToView(w), s.View());
    EXPECT_DOUBLE_EQ(s.ScaleWorldDistToView(s.ScaleViewDistToWorld(40)), 40);
}

TEST(TViewScaler, ZoomsAndTheirRefusals)
{
    // 300 x 300 pixels over 3 x 3 world units: the visible half extent is 1.5.
    TViewScaler s(Edges(0, 0, 300, 300), TRRect{0, 0, 3, 3});
    ASSERT_EQ(s.HistoryCount(), 1);
    s.Zoom(0.5);  // 0.75: accepted, about the centre
    ExpectSameView(s, 0.005, {0.75, 2.25});
    EXPECT_EQ(s.HistoryCount(), 2);
    s.Zoom(0.5);  // 0.375 < 0.45: refused, nothing stored
    ExpectSameView(s, 0.005, {0.75, 2.25});
    EXPECT_EQ(s.HistoryCount(), 2);
    s.Zoom(1e6);  // no limit outwards
    EXPECT_DOUBLE_EQ(s.Scale(), 5000);
    {
        // A half extent of 0.9 zoomed by 0.5: exactly 0.45 is accepted.
        TViewScaler e(Edges(0, 0, 180, 180), TRRect{0, 0, 1.8, 1.8});
        e.Zoom(0.5);
        EXPECT_DOUBLE_EQ(e.Scale(), 0.005);
    }

    // ZoomRect of an empty rectangle or one too small in the world: nothing
    // changes but the history entry stays.
    s.SetWorldRect(TRRect{0, 0, 3, 3});
    ASSERT_EQ(s.HistoryCount(), 0);
    s.ZoomRect(Edges(10, 10, 10, 200));
    s.ZoomRect(Edges(10, 10, 54, 200));  // 0.44 world units wide
    ExpectSameView(s, 0.01, {0, 3});
    EXPECT_EQ(s.HistoryCount(), 2);
    // Accepted: the selected world fills the view from its top-left corner.
    s.ZoomRect(Edges(100, 50, 200, 250));
    ExpectSameView(s, 2.0 / 300, {1, 2.5});
    EXPECT_EQ(s.ScalePointToView(TRPoint{1, 2.5}), QPoint(0, 0));

    // ZoomPoint keeps the world point under the pixel.
    const QPoint at(37, 211);
    const TRPoint before = s.ScalePointToWorld(at);
    s.ZoomPoint(at, 0.85);
    EXPECT_DOUBLE_EQ(s.Scale(), 0.85 * 2.0 / 300);
    EXPECT_NEAR(s.ScalePointToWorld(at).x, before.x, 1e-12);
    EXPECT_NEAR(s.ScalePointToWorld(at).y, before.y, 1e-12);
}

TEST(TViewScaler, DragFitAndTheHistoryOfTwenty)
{
    TViewScaler s(Edges(0, 0, 800, 600), TRRect{0, 0, 100, 100});
    const double scale = s.Scale();
    s.DragView(60, -30);  // towards larger x, smaller y: no axis sign
    ExpectSameView(s, scale, {10, 95});
    s.DragView(-60, 30);
    ExpectSameView(s, scale, {0, 100});
    s.Zoom(0.5);
    s.ZoomToWorld();  // fit again: the same view as at the start
    ExpectSameView(s, scale, {0, 100});
    EXPECT_EQ(s.HistoryCount(), 5);

    // 25 further drags: only the last 20 views are kept, the oldest dropped.
    for (int i = 1; i <= 25; ++i)
        s.DragView(6, 0);
    EXPECT_EQ(s.HistoryCount(), TViewScaler::MaxHistory);
    for (int i = 0; i < 20; ++i)
        s.RestorePreviousView();
    EXPECT_EQ(s.HistoryCount(), 0);
    ExpectSameView(s, scale, {5, 100});  // the view before the 6th drag
    s.RestorePreviousView();             // empty history: nothing happens
    ExpectSameView(s, scale, {5, 100});

    // A named view: the world of the whole view, applied later by zooming
    // to its pixel rectangle, shows the same view again.
    s.Zoom(0.8);
    s.DragView(-33, 17);
    const double namedScale = s.Scale();
    const TRPoint namedOrigin = s.Origin();
    const TRRect named = s.ScaleRectToWorld(s.View());
    s.ZoomToWorld();
    s.ZoomRect(s.ScaleRectToView(named));
    EXPECT_NEAR(s.Scale(), namedScale, namedScale * 1e-2);
    EXPECT_NEAR(s.Origin().x, namedOrigin.x, s.Scale());
    EXPECT_NEAR(s.Origin().y, namedOrigin.y, s.Scale());
    s.SetOrigin({5, 100});
    s.SetScale(scale);

    // A resized window keeps its top-left world point and scale.
    s.SetViewRect(Edges(0, 0, 400, 900));
    ExpectSameView(s, scale, {5, 100});
    EXPECT_EQ(s.ScalePointToView(TRPoint{5, 100}), QPoint(0, 0));
}

TEST(TViewScaler, AnEmptyPixelRectangleGivesNoScaleUntilTheViewHasASize)
{
    // The view exists before its window is shown: no division by zero
    // reaches a pixel, and the first real size fits the world.
    TViewScaler s(Edges(0, 0, 0, 0), TRRect{0, 0, 100, 100});
    EXPECT_EQ(s.Scale(), 0);
    EXPECT_EQ(s.ScalePointToView(TRPoint{50, 50}), QPoint(0, 0));
    EXPECT_EQ(s.ScalePointToView(TRPoint{std::nan(""), 1e308}), QPoint(0, 0));
    EXPECT_EQ(s.ScaleWorldDistToView(10), 0);
    s.Zoom(0.5);
    s.ZoomRect(Edges(0, 0, 10, 10));
    EXPECT_EQ(s.Scale(), 0);
    s.SetViewRect(Edges(0, 0, 800, 600));
    EXPECT_DOUBLE_EQ(s.Scale(), 1.0 / 6);
    EXPECT_EQ(s.ScalePointToView(TRPoint{100, 100}), QPoint(600, 0));

    // A world without extent: scale 0, every point at (left, bottom).
    TViewScaler p(Edges(10, 20, 810, 620), TRRect{5, 5, 5, 5});
    EXPECT_EQ(p.Scale(), 0);
    EXPECT_EQ(p.ScalePointToView(TRPoint{7, 7}), QPoint(10, 620));
}

QByteArray ViewScaleBytes(const TViewScaler& s)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    s.SaveSettingsToStream(&b);
    return b.data();
}

bool ReadViewScale(TViewScaler& s, QByteArray bytes)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    return s.ReadSettingsFromStream(&b);
}

TEST(TViewScaler, ViewScaleRecord)
{
    TViewScaler s(Edges(0, 0, 800, 600), TRRect{100, 100, 0, 0});
    s.DragView(12, -7);
    const QByteArray bytes = ViewScaleBytes(s);
    // Header (string of 9 characters and the version), 7 Doubles, 2 Integers,
    // end marker (string of 2 characters).
    EXPECT_EQ(bytes.size(), (4 + 4 + 18 + 4) + 7 * 8 + 2 * 4 + (4 + 4 + 4));

    TViewScaler r(Edges(0, 0, 300, 200), TRRect{-5, -5, 5, 5});
    ASSERT_TRUE(ReadViewScale(r, bytes));
    EXPECT_EQ(r.World().x1, 0);  // normalised
    EXPECT_EQ(r.World().y2, 100);
    ExpectSameView(r, s.Scale(), s.Origin());
    EXPECT_EQ(r.SignY(), -1);
    EXPECT_EQ(r.View(), Edges(0, 0, 300, 200));  // the pixel rectangle stays
    EXPECT_EQ(r.HistoryCount(), 1);
    EXPECT_EQ(ViewScaleBytes(r), bytes);

    // The headerless form of 8-bit files: 7 Doubles, 2 Integers, CR LF.
    QByteArray old;
    {
        QBuffer b(&old);
        b.open(QIODevice::WriteOnly);
        TBinaryStreamer bs(&b);
        for (double v : {1.0, 21.0, 2.0, 32.0, 1.0, 32.0, 0.25})
            bs.SetStreamDouble(v);
        bs.SetStreamInteger(1);
        bs.SetStreamInteger(-1);
        b.write("\r\n");
    }
    ASSERT_TRUE(ReadViewScale(r, old));
    ExpectSameView(r, 0.25, {1, 32});
    EXPECT_EQ(r.World().x2, 21);

    // Values that no view can have read as false and change nothing.
    const int scaleAt = 30 + 6 * 8, signXAt = 30 + 7 * 8;
    struct Damage {
        const char* What;
        int At;
        QByteArray Bytes;
    };
    auto dbl = [](double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); };
    auto int32 = [](qint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    for (const Damage& d : {Damage{"scale 0", scaleAt, dbl(0)}, Damage{"scale NaN", scaleAt, dbl(std::nan(""))},
                            Damage{"scale -1", scaleAt, dbl(-1)},
                            Damage{"scale inf", scaleAt, dbl(std::numeric_limits<double>::infinity())},
                            Damage{"sign 0", signXAt, int32(0)}, Damage{"sign 2", signXAt + 4, int32(2)},
                            Damage{"origin NaN", 30 + 4 * 8, dbl(std::nan(""))}}) {
        SCOPED_TRACE(d.What);
        QByteArray bad = bytes;
        bad.replace(d.At, d.Bytes.size(), d.Bytes);
        EXPECT_FALSE(ReadViewScale(r, bad));
        ExpectSameView(r, 0.25, {1, 32});
    }
    for (int cut = 0; cut < bytes.size(); cut += 5)
        EXPECT_FALSE(ReadViewScale(r, bytes.left(cut))) << cut;
}

TEST(TViewList, FindsByNameIgnoringAsciiCase)
{
    TViewList l;
    l.New("Hall Öst")->SetRect(TRRect{1, 2, 3, 4});
    l.New("hall öst");
    l.New("HALL ÖST");
    int i = 7;
    ASSERT_TRUE(l.FindByName("hALL Öst", i));
    EXPECT_EQ(i, 0);  // the first of equal names
    EXPECT_TRUE(l.FindByName("HALL öST", i));
    EXPECT_EQ(i, 1);  // Ö and ö are not ASCII letters
    EXPECT_FALSE(l.FindByName("Hall", i));
    EXPECT_EQ(i, -1);
    l.Items(0)->ApplyScaleFactor(2);
    EXPECT_EQ(l[0]->Rect().y2, 8);
    l.Delete(0);
    EXPECT_EQ(l.Count(), 2);
}

TEST(TViewList, ViewListRecord)
{
    TViewList l;
    l.New("Översikt")->SetRect(TRRect{10, 20, -5, 0});
    l.New("");
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    l.WriteToStream(&b);
    const QByteArray bytes = b.data();

    auto read = [](TViewList& into, QByteArray data) {
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        return into.ReadFromStream(&in);
    };
    TViewList r;
    r.New("old");
    ASSERT_TRUE(read(r, bytes));
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r[0]->Name(), "Översikt");
    EXPECT_EQ(r[0]->Rect().x1, -5);  // normalised
    EXPECT_EQ(r[0]->Rect().y2, 20);

    // Another version reads nothing, not even the count.
    QByteArray v2 = bytes;
    v2[4 + 4 + 16] = 2;
    EXPECT_FALSE(read(r, v2));
    EXPECT_EQ(r.Count(), 0);

    // A count the bytes left cannot hold stops before any view.
    QByteArray huge = bytes;
    const qint32 n = 100000000;
    huge.replace(4 + 4 + 16 + 4, 4, QByteArray(reinterpret_cast<const char*>(&n), 4));
    EXPECT_FALSE(read(r, huge));
    EXPECT_EQ(r.Count(), 0);
    // A truncated record keeps the complete views before the damage.
    EXPECT_FALSE(read(r, bytes.left(bytes.size() - 20)));
    EXPECT_EQ(r.Count(), 1);
}

}  // namespace
