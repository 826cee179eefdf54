/*
 * Tests TTriangleMesh's handling of triangle slots: deleted triangles leave empty slots until
 * Pack, and a triangle stays alive while another list still holds a reference to it. Also covered
 * are cloning (including cancellation), area queries, adding triangles by position, outline
 * geometries, deleting triangles by side length, single-triangle helpers, and reading and writing
 * the mesh as a section. Most cases start from Strip(), so its point indices and coordinates are
 * what the expected IDs and bounds below come from.
 */
#include "geometry/L_TriangleMesh.h"

#include "foundation/L_Exceptions.h"
#include "foundation/L_ReadWriteFactory.h"
#include "geometry/L_GeoInfo.h"
#include "section_test_support.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// A 2 x 1 strip of four triangles over six points with values 0..5.
std::unique_ptr<TTriangleMesh> Strip()
{
    auto M = std::make_unique<TTriangleMesh>();
    for (int i = 0; i < 6; ++i)
        M->Points().AddPoint(i % 3, i / 3, i, 0, 0);
    // Point i lies at (i % 3, i / 3), so points 0..2 are on y = 0 and 3..5 on y = 1. Each triangle
    // is half of a unit square, with legs of 1 and a diagonal of sqrt(2).
    M->AddTriangle(0, 1, 3);
    M->AddTriangle(1, 4, 3);
    M->AddTriangle(1, 2, 4);
    M->AddTriangle(2, 5, 4);
    return M;
}

} // namespace

TEST(TriangleMesh, DeletedSlotsStayUntilPack)
{
    auto M = Strip();
    TTriangleMesh::TTriangleList Other;
    TTriangleMesh::TTriangle* Kept = M->GetTriangle(1);
    // The second list raises the reference count to 2, so deleting the triangle from M only drops
    // it back to 1 and does not free it.
    Other.Add(Kept);
    EXPECT_EQ(Kept->References(), 2u);
    M->DeleteTriangle(1);
    M->DeleteTriangle(M->GetTriangle(3));
    // Count still includes the two emptied slots.
    EXPECT_EQ(M->Count(), 4);
    EXPECT_EQ(M->GetTriangle(1), nullptr);
    EXPECT_EQ(Kept->References(), 1u); // alive in the other list
    std::vector<int> Seen;
    // Iteration skips the empty slots, leaving the triangles in slots 0 and 2.
    for (const TTriangleMesh::TTriangle* T : *M)
        Seen.push_back(T->ID());
    EXPECT_EQ(Seen, (std::vector<int>{0, 2}));
    EXPECT_TRUE(M->Dirty());
    // Pack closes the gaps and renumbers. The former slot 2, triangle (1, 2, 4), becomes ID 1,
    // which is why its P1 is point 1.
    M->Pack();
    ASSERT_EQ(M->Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(M->GetTriangle(i)->ID(), i);
    EXPECT_EQ(M->GetTriangle(1)->P1, M->Points()[1]);
    EXPECT_THROW(M->GetTriangle(2), EArgumentOutOfRangeException);
    Other.Clear(); // frees the deleted triangle (ASan checks the rest)
}

TEST(TriangleMesh, CloneAreaAndBounds)
{
    TTriangleMesh Empty;
    const TRRect E = Empty.Bounds();
    EXPECT_TRUE(E.x1 == 0 && E.y1 == 0 && E.x2 == 0 && E.y2 == 0);

    auto M = Strip();
    M->DeleteTriangle(0);
    // M's slot 0 is empty, so the clone comes out packed: clone triangle i uses the same point
    // indices as M's triangle i + 1, but on newly made points.
    auto C = M->Clone();
    ASSERT_EQ(C->Count(), 3);
    EXPECT_FALSE(C->Dirty());
    EXPECT_NE(C->Points()[0], M->Points()[0]);
    for (int i = 0; i < 3; ++i) {
        const auto I = C->GetTriangleIndex(i), J = M->GetTriangleIndex(i + 1);
        EXPECT_TRUE(I.P1 == J.P1 && I.P2 == J.P2 && I.P3 == J.P3);
    }
    const TRRect B = C->Bounds();
    // The clone keeps all six points, so its bounds are the whole 2 x 1 strip.
    EXPECT_TRUE(B.x1 == 0 && B.y1 == 0 && B.x2 == 2 && B.y2 == 1);
    // A cancelled copy stops (here before its first point).
    const std::atomic<bool> Cancel{true};
    EXPECT_EQ(M->Clone(&Cancel)->Count(), 0);
    EXPECT_EQ(M->Clone(&Cancel)->Points().Count(), 0);

    // Triangles touching x <= 0.5: only the second of the strip is left there.
    auto A = M->GetMeshInArea(RRectCoords(-1, -1, 0.5, 2), false);
    EXPECT_EQ(A->Count(), 1);
    EXPECT_EQ(A->Points()[1], M->Points()[1]); // shared points

    // By position; a corner that is no mesh point leaves the mesh unchanged.
    EXPECT_EQ(M->AddTriangle(RPoint(0, 0), RPoint(1, 0), RPoint(0, 1))->P3, M->Points()[3]);
    EXPECT_THROW(M->AddTriangle(RPoint(0, 0), RPoint(1, 0), RPoint(0.5, 1)), EListError);
    // Four slots (one of them empty) plus the one triangle added by position; the refused call
    // added nothing.
    EXPECT_EQ(M->Count(), 5);
}

TEST(TriangleMesh, OutlineGeometries)
{
    TTriangleMesh Empty;
    // Even an empty mesh gives a polygon, just with no vertices.
    EXPECT_EQ(Empty.CalculateBoundingRect()->Count(), 0);
    EXPECT_EQ(Empty.CalculateBoundingRect()->Shape(), gsPolygon);

    auto M = Strip();
    M->Points().AddPoint(1, 5, 0, 0, 0); // used by no triangle
    M->DeleteTriangle(0);
    // The rectangle ignores the unused point at (1, 5): its top stays at y = 1.
    const auto R = M->CalculateBoundingRect();
    ASSERT_EQ(R->Count(), 4);
    EXPECT_EQ(R->Bounds().x1, 0);
    EXPECT_EQ(R->Bounds().y2, 1);
    // The hull does include the unused point: (0, 0), (2, 0), (2, 1), (1, 5), (0, 1).
    const auto H = M->CalculateConvexHull();
    EXPECT_EQ(H->Count(), 5); // the four corners and the lone point
    EXPECT_EQ(H->Bounds().y2, 5);
    EXPECT_EQ(M->Points().GetBoundary()->Count(), 5);
}

TEST(TriangleMesh, BoundaryIsTheJoinedOutlineWithMostVertices)
{
    EXPECT_EQ(TTriangleMesh().CalculateBoundary()->Count(), 0);

    // A small square island (points 0..3) in the first slots, one deleted
    // slot, then the 18 triangles of a 3 x 3 grid (points 4..19, value =
    // 100 + x + 10 y).
    TTriangleMesh M;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{10, 0}, {11, 0}, {11, 1}, {10, 1}})
        M.Points().AddPoint(x, y, -1, 0, 0);
    for (int y = 0; y <= 3; ++y)
        for (int x = 0; x <= 3; ++x)
            M.Points().AddPoint(x, y, 100 + x + 10 * y, 0, 0);
    // Triangles 0 and 1 form the island square. Slot 2 is emptied right away, so the grid
    // triangles start at slot 3.
    M.AddTriangle(0, 1, 2);
    M.AddTriangle(0, 2, 3);
    M.AddTriangle(0, 1, 3);
    M.DeleteTriangle(2);
    const auto At = [](int x, int y) { return 4 + x + 4 * y; };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            M.AddTriangle(At(x, y), At(x + 1, y), At(x + 1, y + 1));
            M.AddTriangle(At(x, y), At(x + 1, y + 1), At(x, y + 1));
        }
    const auto B = M.CalculateBoundary();
    EXPECT_EQ(B->Shape(), gsPolygon);
    // The grid's outline has 4 vertices on each of its 3-unit sides, 12 in all. It wins over the
    // island's 4 vertices.
    ASSERT_EQ(B->Count(), 12);
    EXPECT_TRUE(B->IsClockwise());
    EXPECT_DOUBLE_EQ(B->Area(), 9);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(B->Z(i), 100 + B->X(i) + 10 * B->Y(i)) << i;

    // Two lone triangles of three vertices: the first one is taken.
    TTriangleMesh Two;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {6, 5}, {5, 6}, {0, 0}, {1, 0}, {0, 1}})
        Two.Points().AddPoint(x, y, x + y, 0, 0);
    Two.AddTriangle(0, 1, 2);
    Two.AddTriangle(3, 4, 5);
    // Both outlines have 3 vertices, and the tie goes to the triangle added first, at (5, 5).
    const auto First = Two.CalculateBoundary();
    ASSERT_EQ(First->Count(), 3);
    EXPECT_GE(First->Bounds().x1, 5);
}

TEST(TriangleMesh, DeleteLargeTriangles)
{
    auto M = Strip();
    // A limit of 0 deletes nothing here.
    M->DeleteLargeTriangles(0);
    EXPECT_FALSE(M->Dirty());
    // A side equal to the limit is kept, so the sqrt(2) diagonals survive.
    M->DeleteLargeTriangles(std::sqrt(2.0)); // the diagonals are exactly the limit
    EXPECT_FALSE(M->Dirty());
    M->Points()[5]->SetValue(5); // values do not matter, only sides
    // Every triangle has a sqrt(2) diagonal longer than 1.4, so all four slots are emptied: Count
    // stays 4, but iteration finds nothing.
    M->DeleteLargeTriangles(1.4);
    EXPECT_EQ(M->Count(), 4);
    EXPECT_TRUE(M->begin() == M->end());
}

TEST(TriangleMesh, TriangleOperations)
{
    struct TCase {
        double A, B, C;
    };
    // The cases cover all six orders of 1, 2, 3 plus a duplicate (2, 2, 1). The equal sum checks
    // that the corners are only reordered, not changed.
    for (const TCase& c : {TCase{3, 1, 2}, TCase{2, 2, 1}, TCase{1, 2, 3}, TCase{3, 2, 1}, TCase{2, 3, 1}, TCase{1, 3, 2}}) {
        TPointValue a(TGeoPoint{}, c.A), b(TGeoPoint{}, c.B), d(TGeoPoint{}, c.C);
        TTriangleMesh::TTriangle T(0);
        T.P1 = &a;
        T.P2 = &b;
        T.P3 = &d;
        T.OrderByValue();
        EXPECT_LE(T.P1->Value(), T.P2->Value());
        EXPECT_LE(T.P2->Value(), T.P3->Value());
        EXPECT_EQ(T.P1->Value() + T.P2->Value() + T.P3->Value(), c.A + c.B + c.C);
    }
    auto M = Strip();
    TTriangleMesh::TTriangle* T = M->GetTriangle(0);
    // Corners (0, 0), (1, 0), (0, 1) run counter-clockwise, so the signed area is +0.5.
    EXPECT_DOUBLE_EQ(T->SignedArea(), 0.5);
    T->SetClockwise();
    EXPECT_DOUBLE_EQ(T->SignedArea(), -0.5);
    EXPECT_DOUBLE_EQ(T->Area(), 0.5);
    // The corner values are 0, 1 and 3, so -4 clamps to 0 and 9 clamps to 3.
    EXPECT_EQ(T->GetValueInRange(-4), 0);
    EXPECT_EQ(T->GetValueInRange(9), 3);
    const TGeoLine L = T->GetOppositeSide(M->Points()[0]);
    EXPECT_TRUE(L.P1.x == T->P2->X() && L.P2.x == T->P3->X());
    // Point 5 is no corner of triangle 0; the line returned then has NoGroundLevel as its first
    // point's level.
    EXPECT_EQ(T->GetOppositeSide(M->Points()[5]).P1.g, NoGroundLevel);
}

TEST(TriangleMesh, SectionRoundTripAndRefusals)
{
    auto M = Strip();
    M->DeleteTriangle(2);
    // The trailing "After" integer shows where the reader stops once Read returns.
    const QByteArray Bytes = WriteToBytes([&](IWriter& W) {
        M->Write(W);
        W.WriteInteger(77, QStringLiteral("After"));
    });
    // Writing packs the mesh, so the triangle indices compared below line up slot for slot.
    EXPECT_FALSE(M->Dirty()); // written packed
    {
        auto R = ReaderOn(Bytes);
        TTriangleMesh N;
        ASSERT_TRUE(N.Read(*R));
        ASSERT_EQ(N.Count(), 3);
        for (int i = 0; i < 3; ++i) {
            const auto I = N.GetTriangleIndex(i), J = M->GetTriangleIndex(i);
            EXPECT_TRUE(I.P1 == J.P1 && I.P2 == J.P2 && I.P3 == J.P3);
        }
        EXPECT_EQ(N.Points()[4]->Value(), 4);
    }
    // Another head or version: False, the reader after the section.
    for (const auto& Case : {std::pair{QStringLiteral("Other"), 1}, std::pair{QStringLiteral("TriMesh"), 2}}) {
        const QString& Head = Case.first;
        const int Version = Case.second;
        const QByteArray Other = WriteToBytes([&](IWriter& W) {
            W.StartSection(Head, QStringLiteral("TriMesh"));
            W.WriteInteger(Version, QStringLiteral("Version"));
            W.EndSection();
            W.WriteInteger(77, QStringLiteral("After"));
        });
        auto R = ReaderOn(Other);
        TTriangleMesh N;
        EXPECT_FALSE(N.Read(*R));
        qint32 After = 0;
        R->ReadInteger(After, QStringLiteral("After"));
        EXPECT_EQ(After, 77);
    }
    // A corner index outside the points, and every truncation: errors, an empty mesh.
    QByteArray BadCorner = Bytes;
    BadCorner[BadCorner.size() - 8] = char(0x40); // the last triangle's P3 (before "After")
    std::vector<QByteArray> Broken{BadCorner};
    // The prefixes run from empty up to Bytes.size() - 5 bytes.
    for (int n = 0; n < Bytes.size() - 4; ++n)
        Broken.push_back(Bytes.left(n));
    for (const QByteArray& Data : Broken) {
        auto R = ReaderOn(Data);
        TTriangleMesh N;
        EXPECT_THROW(N.Read(*R), Exception) << Data.size();
        // A failed read leaves neither triangles nor points behind.
        EXPECT_EQ(N.Count(), 0);
        EXPECT_EQ(N.Points().Count(), 0);
    }
}
