// Vertices and segments with heights, and the byte form of a vertex.
#include "foundation/L_GeoTypes.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <cstring>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
// Clear writes this value into g, and GetGroundLevelValid rejects it and anything within 5e-7 of
// it. The tables below use it as the unknown ground level.
constexpr double NoG = -20000.0;

// The vertex fields are unaligned: tests compare copies (double(P.z)), never
// bind references to them.

TGeoPoint Pt(double x, double y, double z, double g, THeightDefinition Hd)
{
    // Create sets position, both heights and the definition in one call, so the tables can build
    // vertices inline.
    TGeoPoint P;
    P.Create(x, y, z, g, Hd);
    return P;
}

// Only the four numbers are compared, each to 1e-9. HeightDef is checked separately where it
// matters.
#define EXPECT_GEO(P, X, Y, Z, G)     \
    do {                              \
        const TGeoPoint Got_ = (P);   \
        EXPECT_NEAR(Got_.x, X, 1e-9); \
        EXPECT_NEAR(Got_.y, Y, 1e-9); \
        EXPECT_NEAR(Got_.z, Z, 1e-9); \
        EXPECT_NEAR(Got_.g, G, 1e-9); \
    } while (0)

TEST(GeoVertex, WrittenAsFieldsLittleEndian)
{
    const TGeoPoint P = Pt(1.0, -2.0, 0.5, NoG, hdUserDefined);
    QByteArray Bytes;
    {
        // The inner scope ends the writing buffer before the same array is opened again for
        // reading.
        QBuffer Buf(&Bytes);
        ASSERT_TRUE(Buf.open(QIODevice::WriteOnly));
        ASSERT_TRUE(WriteGeoPoint(&Buf, P));
        ASSERT_TRUE(WriteGeoPoint(&Buf, Pt(3, 4, 5, 6, hdNoHeight)));
    }
    // Each vertex takes 33 bytes: four 8-byte doubles and one byte for the definition. Two
    // vertices make 66.
    ASSERT_EQ(Bytes.size(), 66);
    const unsigned char Expected[33] = {
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,          // x = 1.0
        0, 0, 0, 0, 0, 0, 0x00, 0xC0,          // y = -2.0
        0, 0, 0, 0, 0, 0, 0xE0, 0x3F,          // z = 0.5
        0, 0, 0, 0, 0, 0x88, 0xD3, 0xC0,       // g = -20000.0
        3};                                    // hdUserDefined
    EXPECT_EQ(std::memcmp(Bytes.constData(), Expected, 33), 0);

    QBuffer In(&Bytes);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    TGeoPoint Back, Second;
    ASSERT_TRUE(ReadGeoPoint(&In, Back));
    ASSERT_TRUE(ReadGeoPoint(&In, Second));
    // The vertex read back is byte-for-byte identical to the one written.
    EXPECT_EQ(std::memcmp(&Back, &P, sizeof P), 0);
    EXPECT_EQ(Second.HeightDef, hdNoHeight);
    EXPECT_EQ(double(Second.g), 6);
    // Nothing left: a further read fails and leaves the point alone.
    EXPECT_FALSE(ReadGeoPoint(&In, Second));
    EXPECT_EQ(double(Second.x), 3);
}

TEST(GeoVertex, RejectsTruncatedAndUnknownDefinition)
{
    unsigned char Raw[33];
    // WriteBytes fills a plain 33-byte array in the same layout as WriteGeoPoint, so the tests can
    // cut it short or alter the last byte.
    Pt(1, 2, 3, 4, hdAbsolute).WriteBytes(Raw);
    TGeoPoint P = Pt(9, 9, 9, 9, hdRelative);

    QByteArray Short(reinterpret_cast<const char*>(Raw), 32);
    QBuffer ShortBuf(&Short);
    ASSERT_TRUE(ShortBuf.open(QIODevice::ReadOnly));
    // 32 bytes are one short of a vertex: the read fails and P keeps x = 9.
    EXPECT_FALSE(ReadGeoPoint(&ShortBuf, P));
    EXPECT_EQ(double(P.x), 9);

    Raw[32] = 5;
    // Definition byte 5 is rejected and leaves HeightDef as it was. Byte 4 is accepted as
    // hdNoHeight, together with the other fields.
    EXPECT_FALSE(P.ReadBytes(Raw));
    EXPECT_EQ(P.HeightDef, hdRelative);
    Raw[32] = 4;
    EXPECT_TRUE(P.ReadBytes(Raw));
    EXPECT_EQ(P.HeightDef, hdNoHeight);
    EXPECT_EQ(double(P.z), 3);
    EXPECT_FALSE(ReadGeoPoint(nullptr, P));
}

TEST(GeoVertex, GroundLevelAndHeightReaders)
{
    TGeoPoint C = Pt(1, 2, 3, 4, hdAbsolute);
    // Clear zeroes x, y and z, sets g to NoG and resets the definition to hdRelative.
    C.Clear();
    EXPECT_GEO(C, 0, 0, 0, NoG);
    EXPECT_EQ(C.HeightDef, hdRelative);
    EXPECT_FALSE(C.GetGroundLevelValid());
    C.g = NoG + 5e-7;
    EXPECT_FALSE(C.GetGroundLevelValid());
    C.g = NoG + 0.01;
    EXPECT_TRUE(C.GetGroundLevelValid());

    struct Case {
        THeightDefinition Hd;
        double G, Absolute, Relative;
    };
    // With z = 2 and g = 10, the three relative-style definitions give absolute z+g = 12 and
    // relative z = 2. hdAbsolute gives absolute 2 and relative z-g = -8, and hdNoHeight gives 0
    // for both. An unknown g is not added: the sums that would need it return NoG itself.
    const Case Cases[] = {
        {hdRelative, 10, 12, 2},       {hdRelativeObject, 10, 12, 2}, {hdUserDefined, 10, 12, 2},
        {hdAbsolute, 10, 2, -8},       {hdNoHeight, 10, 0, 0},        {hdRelative, NoG, NoG, 2},
        {hdRelativeObject, NoG, NoG, 2}, {hdUserDefined, NoG, NoG, 2}, {hdAbsolute, NoG, 2, NoG},
        {hdNoHeight, NoG, 0, 0},
    };
    for (const auto& K : Cases) {
        const TGeoPoint P = Pt(0, 0, 2, K.G, K.Hd);
        EXPECT_EQ(P.GetHeightAbsolute(), K.Absolute) << int(K.Hd) << " g " << K.G;
        EXPECT_EQ(P.GetHeightRelative(), K.Relative) << int(K.Hd) << " g " << K.G;
    }
}

TEST(GeoVertex, HeightDefinitionConversionMatrix)
{
    const THeightDefinition All[] = {hdRelative, hdAbsolute, hdRelativeObject, hdUserDefined, hdNoHeight};
    // Expected z and g after converting (z 2, g 10) and (z 2, g unknown).
    struct Expect {
        double Z, G;
    };
    // Converting (z 2, g 10) from a relative-style or user-defined definition to hdAbsolute adds
    // g, giving 12. Converting from hdAbsolute to a relative-style or user-defined one subtracts
    // g, giving -8. Every other pair keeps z, including pairs with the same definition on both
    // sides and any pair involving hdNoHeight. g stays 10 throughout.
    const auto Known = [](THeightDefinition From, THeightDefinition To) -> Expect {
        const bool ToRel = To == hdRelative || To == hdRelativeObject;
        if ((From == hdRelative || From == hdRelativeObject || From == hdUserDefined) && To == hdAbsolute)
            return {12, 10};
        if (From == hdAbsolute && (ToRel || To == hdUserDefined))
            return {-8, 10};
        return {2, 10};
    };
    // With g unknown, z never changes. g stays NoG except when user-defined goes to relative or
    // relative-object, where g becomes 0.
    const auto Unknown = [](THeightDefinition From, THeightDefinition To) -> Expect {
        if (From == hdUserDefined && (To == hdRelative || To == hdRelativeObject))
            return {2, 0};
        return {2, NoG};
    };
    // All 25 ordered pairs are tried, including each definition to itself. x and y must survive
    // every conversion.
    for (THeightDefinition From : All)
        for (THeightDefinition To : All) {
            SCOPED_TRACE(testing::Message() << "from " << int(From) << " to " << int(To));
            TGeoPoint P = Pt(5, 6, 2, 10, From);
            P.SetHeightDef(To);
            EXPECT_EQ(P.HeightDef, To);
            EXPECT_EQ(double(P.z), Known(From, To).Z);
            EXPECT_EQ(double(P.g), Known(From, To).G);
            EXPECT_EQ(double(P.x), 5);
            EXPECT_EQ(double(P.y), 6);
            TGeoPoint U = Pt(5, 6, 2, NoG, From);
            U.SetHeightDef(To);
            EXPECT_EQ(double(U.z), Unknown(From, To).Z);
            EXPECT_EQ(double(U.g), Unknown(From, To).G);
        }

    // The round trip keeps the height.
    TGeoPoint P = Pt(0, 0, 2, 10, hdRelative);
    // With g known, the round trip relative to absolute to relative restores z = 2 through 12.
    // With g unknown, neither step touches z.
    P.SetHeightDef(hdAbsolute);
    EXPECT_EQ(double(P.z), 12);
    P.SetHeightDef(hdRelative);
    EXPECT_EQ(double(P.z), 2);
    TGeoPoint U = Pt(0, 0, 2, NoG, hdRelative);
    U.SetHeightDef(hdAbsolute);
    EXPECT_EQ(double(U.z), 2);
    U.SetHeightDef(hdRelative);
    EXPECT_EQ(double(U.z), 2);
}

TEST(GeoVertex, MovesDistancesAndComparison)
{
    TGeoPoint P = Pt(1, 1, 0, -19998, hdRelative);
    // Move adds to all four fields, but g does not go below NoG: -19998 - 5 would be -20003 and
    // reads -20000. The next +10 starts from NoG, giving NoG + 10.
    P.Move(1, 2, 3, -5);
    EXPECT_GEO(P, 2, 3, 3, NoG);
    P.Move(0, 0, 0, 10);
    EXPECT_EQ(double(P.g), NoG + 10);

    TGeoPoint R = Pt(2, 1, 7, 3, hdAbsolute);
    // Rotation moves only x and y, turning (2,1) about (1,1) to (1,2). z, g and the definition
    // stay, and -90 degrees turns it back.
    R.RotateRad(RPoint(1, 1), Pi / 2);
    EXPECT_GEO(R, 1, 2, 7, 3);
    EXPECT_EQ(R.HeightDef, hdAbsolute);
    R.RotateDeg(RPoint(1, 1), -90);
    EXPECT_GEO(R, 2, 1, 7, 3);

    // Subtract takes the difference of each of x, y, z and g, and keeps the receiver's hdAbsolute
    // although the argument is relative.
    const TGeoPoint D = Pt(5, 5, 4, 2, hdAbsolute).Subtract(Pt(1, 2, 1, 1, hdRelative));
    EXPECT_GEO(D, 4, 3, 3, 1);
    EXPECT_EQ(D.HeightDef, hdAbsolute);

    const TGeoPoint A = Pt(0, 0, 1, 0, hdRelative), B = Pt(3, 4, 13, 0, hdAbsolute);
    // DistanceTo and DistanceToPoint ignore height: (3,4) gives 5. Distance3D adds the height gap
    // 12: sqrt(25 + 144) = 13.
    EXPECT_DOUBLE_EQ(A.DistanceTo(B), 5);
    EXPECT_DOUBLE_EQ(A.DistanceToPoint(RPoint(0, 2)), 2);
    EXPECT_DOUBLE_EQ(A.Distance3D(B), 13);

    // Same position, ground level and absolute height under different
    // definitions.
    EXPECT_TRUE(Pt(1, 1, 2, 10, hdRelative).SameAs(Pt(1, 1, 12, 10, hdAbsolute), 1e-6));
    // A ground level of 11 instead of 10 fails, and so do equal raw z with different definitions,
    // whose absolute heights are 12 and 2.
    EXPECT_FALSE(Pt(1, 1, 2, 10, hdRelative).SameAs(Pt(1, 1, 12, 11, hdAbsolute), 1e-6));
    EXPECT_FALSE(Pt(1, 1, 2, 10, hdRelative).SameAs(Pt(1, 1, 2, 10, hdAbsolute), 1e-6));

    TGeoPoint G = Pt(0, 0, 1, 5, hdRelative);
    // ClearGroundLevel resets g to NoG on a relative vertex, but leaves g = 5 on a user-defined
    // one.
    G.ClearGroundLevel();
    EXPECT_EQ(double(G.g), NoG);
    G = Pt(0, 0, 1, 5, hdUserDefined);
    G.ClearGroundLevel();
    EXPECT_EQ(double(G.g), 5);

    // The four-value helper makes a user-defined vertex and the three-value helper a relative one.
    // GeoPointXY sets g to 0, not NoG. Create(x,y,z) keeps the earlier g of 4.
    EXPECT_EQ(GeoPoint(1, 2, 3, 4).HeightDef, hdUserDefined);
    EXPECT_EQ(GeoPointXYZ(1, 2, 3).HeightDef, hdRelative);
    EXPECT_GEO(GeoPointXY(1, 2), 1, 2, 0, 0);
    TGeoPoint S = GeoPoint(1, 2, 3, 4);
    S.Create(7, 8, 9);
    EXPECT_GEO(S, 7, 8, 9, 4);
    S.SetPos(RPoint(0, 1));
    S.SetZ(5);
    S.SetG(6);
    EXPECT_GEO(S, 0, 1, 5, 6);
}

TEST(GeoHeightLine, InterpolationAndPoints)
{
    // InterpolateHeights uses the point's parameter along the carrier, without clamping, and
    // ignores its sideways offset. x = 5 gives t = 0.5, so z 5 and g 10. x = -5 gives t = -0.5, so
    // z -5 and g -10. The raw z and g of the two ends are blended whatever their definitions, and
    // the target keeps its own definition.
    TGeoLine L = GeoLine(Pt(0, 0, 0, 0, hdAbsolute), Pt(10, 0, 10, 20, hdRelative));
    struct Case {
        double x, y, Z, G;
    };
    const Case Cases[] = {{5, 3, 5, 10}, {-5, 0, -5, -10}, {15, -1, 15, 30}, {0, 4, 0, 0}};
    for (const auto& C : Cases) {
        TGeoPoint P = Pt(C.x, C.y, 99, 99, hdNoHeight);
        L.InterpolateHeights(P);
        EXPECT_NEAR(P.z, C.Z, 1e-9) << C.x;
        EXPECT_NEAR(P.g, C.G, 1e-9) << C.x;
        EXPECT_EQ(P.HeightDef, hdNoHeight);
    }

    // 2 back from P2 is t = 0.8, so z 8 and g 16. The result takes P1's hdAbsolute.
    // PointAtDistance(-1) extrapolates to z -1 and g -2.
    const TGeoPoint E = L.PointAtDistanceFromEnd(2);
    EXPECT_GEO(E, 8, 0, 8, 16);
    EXPECT_EQ(E.HeightDef, hdAbsolute);
    EXPECT_GEO(L.PointAtDistance(-1), -1, 0, -1, -2);
    EXPECT_GEO(L.MidPoint(), 5, 0, 5, 10);

    double Dist = 0;
    // ClosestPoint clamps to the segment and gives heights at the foot, with the planar distance
    // 3. ClosestPointXY at (12,0) clamps to P2's values but still carries P1's definition.
    EXPECT_GEO(L.ClosestPoint(Pt(5, 3, 0, 0, hdRelative), Dist), 5, 0, 5, 10);
    EXPECT_DOUBLE_EQ(Dist, 3);
    const TGeoPoint C = L.ClosestPointXY(RPoint(12, 0), Dist);
    EXPECT_GEO(C, 10, 0, 10, 20);
    EXPECT_EQ(C.HeightDef, hdAbsolute);
    EXPECT_DOUBLE_EQ(Dist, 2);

    // The slopes are rise over planar length: 10/10 and 20/10.
    EXPECT_DOUBLE_EQ(L.SlopeZ(), 1);
    EXPECT_DOUBLE_EQ(L.SlopeG(), 2);
    // Absolute heights: P1 0 (absolute), P2 10 + 20.
    EXPECT_DOUBLE_EQ(L.SlopeAbsolute(), 3);
    // Length3D uses the absolute rise of 30, not the z difference of 10.
    EXPECT_DOUBLE_EQ(L.Length3D(), std::sqrt(100.0 + 900.0));

    // A degenerate line gives P1's heights and zero slopes.
    const TGeoLine Dot = GeoLine(Pt(1, 1, 4, 5, hdRelative), Pt(1, 1, 9, 9, hdRelative));
    // Dot has zero length, so (3,3) takes P1's z and g.
    TGeoPoint Q = Pt(3, 3, 0, 0, hdRelative);
    Dot.InterpolateHeights(Q);
    EXPECT_EQ(double(Q.z), 4);
    EXPECT_EQ(double(Q.g), 5);
    EXPECT_EQ(Dot.SlopeZ(), 0);
    EXPECT_EQ(Dot.SlopeAbsolute(), 0);

    const TGeoLine Rise = GeoLine(Pt(0, 0, 0, 0, hdAbsolute), Pt(3, 0, 4, 0, hdAbsolute));
    // 2.5 along a 3-4-5 rise is halfway: (1.5, 0, 2). InclinationAngle is atan2 of rise over run,
    // and a falling line gives 7pi/4 rather than -pi/4. A line with zero 3D length returns P1.
    EXPECT_DOUBLE_EQ(Rise.Length3D(), 5);
    EXPECT_GEO(Rise.PointAtDistance3D(2.5), 1.5, 0, 2, 0);
    EXPECT_NEAR(Rise.InclinationAngle(), std::atan2(4.0, 3.0), 1e-12);
    EXPECT_NEAR(GeoLine(Pt(0, 0, 5, 0, hdAbsolute), Pt(1, 0, 4, 0, hdAbsolute)).InclinationAngle(), 7 * Pi / 4,
                1e-12);
    const TGeoLine Flat3D = GeoLine(Pt(2, 2, 1, 1, hdAbsolute), Pt(2, 2, 1, 1, hdAbsolute));
    EXPECT_GEO(Flat3D.PointAtDistance3D(7), 2, 2, 1, 1);
}

TEST(GeoHeightLine, EditingAndComparison)
{
    TGeoLine L = GeoLine(Pt(0, 0, 1, 2, hdAbsolute), Pt(4, 0, 3, 4, hdRelative));
    // As in the plane, distance 1 moves the line to its right side, y = -1. Each end keeps its
    // heights and its definition.
    const TGeoLine Par = L.ParallelLine(1);
    EXPECT_GEO(Par.P1, 0, -1, 1, 2);
    EXPECT_GEO(Par.P2, 4, -1, 3, 4);
    EXPECT_EQ(Par.P2.HeightDef, hdRelative);

    // ToRRect keeps the end order: x1 = 5 and y2 = 1.
    const TRRect R = GeoLine(Pt(5, 5, 0, 0, hdRelative), Pt(1, 1, 0, 0, hdRelative)).ToRRect();
    EXPECT_EQ(R.x1, 5);
    EXPECT_EQ(R.y2, 1);
    EXPECT_EQ(L.ToRLine().P2.x, 4);
    EXPECT_EQ(L.RelativePosition(RPoint(2, 1)), rpLeft);

    TGeoLine M = L;
    // Reverse swaps whole vertices, definitions included. SameAs ignores direction. After z
    // changes, only the planar SameAsXY still matches.
    M.Reverse();
    EXPECT_GEO(M.P1, 4, 0, 3, 4);
    EXPECT_EQ(M.P1.HeightDef, hdRelative);
    EXPECT_TRUE(M.SameAs(L, 1e-6));
    EXPECT_TRUE(M.SameAsXY(L, 1e-6));
    M.P1.z = 3.5;
    EXPECT_FALSE(M.SameAs(L, 1e-6));
    EXPECT_TRUE(M.SameAsXY(L, 1e-6));

    M.Move(1, 2);
    // The two-value Move shifts only x and y. SetHeightDef converts each end on its own: P1 is
    // relative with g 4, so 3.5 becomes 7.5. P2 is already absolute and stays 1.
    EXPECT_GEO(M.P2, 1, 2, 1, 2);
    M.SetHeightDef(hdAbsolute);
    EXPECT_EQ(double(M.P1.z), 3.5 + 4);   // relative -> absolute
    EXPECT_EQ(double(M.P2.z), 1);         // already absolute
    M.Clear();
    EXPECT_GEO(M.P2, 0, 0, 0, NoG);
}

TEST(GeoHeightLine, IntersectionWithHeights)
{
    const TGeoLine A = GeoLine(Pt(0, 0, 0, 0, hdRelative), Pt(10, 0, 10, 0, hdRelative));
    const TGeoLine B = GeoLine(Pt(5, -5, 1, 0, hdAbsolute), Pt(5, 5, 1, 0, hdRelative));
    // Z1, G1 and Hd1 are read on the first line at the crossing and Z2, G2 and Hd2 on the second.
    // At x = 5, A's z is 5 and B's z is 1 at both ends, so SameHeight is false. Hd2 matches B's
    // P1, not its P2.
    const TLineIntersectionInfo I = A.Intersect(B);
    EXPECT_TRUE(I.DoCross);
    EXPECT_NEAR(I.Pos.x, 5, 1e-12);
    EXPECT_NEAR(I.Pos.y, 0, 1e-12);
    EXPECT_NEAR(I.Z1, 5, 1e-12);
    EXPECT_NEAR(I.Z2, 1, 1e-12);
    EXPECT_EQ(I.G1, 0);
    EXPECT_EQ(I.G2, 0);
    EXPECT_EQ(I.Hd1, hdRelative);
    EXPECT_EQ(I.Hd2, hdAbsolute);
    EXPECT_FALSE(I.SameHeight);
    EXPECT_GEO(I.Point1(), 5, 0, 5, 0);
    EXPECT_GEO(I.Point2(), 5, 0, 1, 0);
    EXPECT_EQ(I.Point2().HeightDef, hdAbsolute);

    // Crossing of the carriers behind P1 extrapolates backwards.
    const TLineIntersectionInfo Behind =
        A.Intersect(GeoLine(Pt(-5, -5, 2, 1, hdRelative), Pt(-5, 5, 2, 3, hdRelative)));
    // The crossing at x = -5 is t = -0.5 on A, giving z -5. On the second line, y = 0 lies halfway
    // between g 1 and g 3, giving 2.
    EXPECT_TRUE(Behind.DoIntersect);
    EXPECT_FALSE(Behind.DoCross);
    EXPECT_NEAR(Behind.Z1, -5, 1e-12);
    EXPECT_NEAR(Behind.G2, 2, 1e-12);

    const TLineIntersectionInfo Same =
        A.Intersect(GeoLine(Pt(5, -5, 5, 0, hdRelative), Pt(5, 5, 5, 0, hdRelative)));
    // Both lines have z 5 at the crossing.
    EXPECT_TRUE(Same.SameHeight);

    // No crossing: heights stay cleared, definitions are filled.
    const TLineIntersectionInfo Apart =
        A.Intersect(GeoLine(Pt(0, 1, 5, 0, hdAbsolute), Pt(10, 1, 5, 0, hdAbsolute)));
    // For parallel lines, Z1 stays 0 and G1 stays NoG, but the definitions are still set.
    EXPECT_FALSE(Apart.DoIntersect);
    EXPECT_EQ(Apart.Z1, 0);
    EXPECT_EQ(Apart.G1, NoG);
    EXPECT_EQ(Apart.Hd2, hdAbsolute);

    // The planar side gets z 0 and hdRelative. B has z 1 at both ends, so Z1 is 1.
    const TLineIntersectionInfo Flat = B.IntersectRLine(TRLine{{0, 0}, {10, 0}});
    EXPECT_TRUE(Flat.DoCross);
    EXPECT_EQ(Flat.Z2, 0);
    EXPECT_EQ(Flat.Hd2, hdRelative);
    EXPECT_NEAR(Flat.Z1, 1, 1e-12);
}

TEST(GeoHeightLine, ExtendToIntersection)
{
    TGeoLine A = GeoLine(Pt(0, 0, 0, 0, hdRelative), Pt(4, 0, 4, 8, hdRelative));
    TGeoLine B = GeoLine(Pt(5, -5, 1, 1, hdAbsolute), Pt(5, -1, 1, 1, hdUserDefined));
    // The carriers meet at (5,0). A's nearer end P2 moves there and extrapolates along A: slope 1
    // gives z 5, and slope 2 gives g 10. B's nearer end (-1 against -5) also moves there and
    // copies A's heights, but keeps its own user-defined definition.
    EXPECT_TRUE(A.ExtendToIntersection(B));
    EXPECT_GEO(A.P1, 0, 0, 0, 0);
    EXPECT_GEO(A.P2, 5, 0, 5, 10);
    EXPECT_GEO(B.P1, 5, -5, 1, 1);
    EXPECT_GEO(B.P2, 5, 0, 5, 10);   // the first line's heights
    EXPECT_EQ(B.P2.HeightDef, hdUserDefined);

    // An end beyond the crossing is pulled back.
    TGeoLine C = GeoLine(Pt(0, 0, 0, 0, hdRelative), Pt(4, 0, 0, 0, hdRelative));
    // D's P1 at y = 1 extends to y = 0. C's ends are both 2 from x = 2, so P2 is cut back from 4
    // to 2.
    TGeoLine D = GeoLine(Pt(2, 1, 0, 0, hdRelative), Pt(2, 9, 0, 0, hdRelative));
    EXPECT_TRUE(D.ExtendToIntersection(C));
    EXPECT_GEO(D.P1, 2, 0, 0, 0);
    // Both ends equally near: P1 moves only when strictly nearer, so P2 does.
    EXPECT_GEO(C.P1, 0, 0, 0, 0);
    EXPECT_GEO(C.P2, 2, 0, 0, 0);

    // Proper crossing, touching and parallel lines.
    TGeoLine X1 = GeoLine(Pt(0, 0, 0, 0, hdRelative), Pt(2, 2, 0, 0, hdRelative));
    TGeoLine X2 = GeoLine(Pt(0, 2, 0, 0, hdRelative), Pt(2, 0, 0, 0, hdRelative));
    // Segments that already cross return false unchanged. The T returns true with T1 left as it
    // was. Parallel lines return false.
    EXPECT_FALSE(X1.ExtendToIntersection(X2));
    EXPECT_GEO(X1.P2, 2, 2, 0, 0);
    TGeoLine T1 = GeoLine(Pt(0, 0, 0, 0, hdRelative), Pt(2, 0, 0, 0, hdRelative));
    TGeoLine T2 = GeoLine(Pt(1, 0, 0, 0, hdRelative), Pt(1, 3, 0, 0, hdRelative));
    EXPECT_TRUE(T1.ExtendToIntersection(T2));
    EXPECT_GEO(T1.P1, 0, 0, 0, 0);
    EXPECT_GEO(T1.P2, 2, 0, 0, 0);
    TGeoLine P1 = GeoLine(Pt(0, 0, 0, 0, hdRelative), Pt(2, 0, 0, 0, hdRelative));
    TGeoLine P2 = GeoLine(Pt(0, 1, 0, 0, hdRelative), Pt(2, 1, 0, 0, hdRelative));
    EXPECT_FALSE(P1.ExtendToIntersection(P2));
}

TEST(GeoHeightLine, DistanceTo3DIsToTheCarrierLine)
{
    const TGeoLine L = GeoLine(Pt(0, 0, 0, 0, hdAbsolute), Pt(10, 0, 0, 0, hdAbsolute));
    EXPECT_NEAR(L.DistanceTo3D(Pt(5, 0, 3, 0, hdAbsolute)), 3, 1e-12);
    // The relative height 1 on ground 2 is absolute 3, so the distance is sqrt(4^2 + 3^2) = 5.
    EXPECT_NEAR(L.DistanceTo3D(Pt(5, 4, 1, 2, hdRelative)), 5, 1e-12);   // absolute height 3
    // Beyond the end the distance is still the one to the infinite line.
    EXPECT_NEAR(L.DistanceTo3D(Pt(20, 0, 3, 0, hdAbsolute)), 3, 1e-12);
}

} // namespace
