#include "view/ViewScaler.h"

#include <gtest/gtest.h>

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
    for (const Case& c : {Case{{0.5, 0.5}, {0, 11}}, Case{{1.5, 1.5}, {2, 9}}, Case{{2.5, 10.5}, {2, 1}},
                          Case{{-1e300, 1e300}, {INT_MIN, INT_MIN}}}) {
        SCOPED_TRACE(c.World.x);
        EXPECT_EQ(s.ScalePointToView(c.World), c.Pixel);
    }
}

}  // namespace
