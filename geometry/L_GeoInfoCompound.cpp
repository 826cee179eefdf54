// TGeometry: operations built on the clipper, the buffer generator and the
// point lists: intersection tests, clipping, buffers, dividing into pieces
// and splitting into triangles by ear clipping.
#include "geometry/L_GeoInfo.h"

#include "foundation/L_Calc.h"
#include "foundation/L_Exceptions.h"
#include "geometry/L_GeoBufferGenerator.h"
#include "geometry/L_GeoInfoList.h"
#include "geometry/L_PointValues.h"
#include "geometry/L_PolyClipper.h"
#include "geometry/L_Predicates.h"

#include <cmath>

namespace {

// Rings of more vertices are halved before ear clipping when tiling is allowed.
constexpr int MaxEarClipVertices = 256;

// Appends From's pieces to To, growing To's capacity once for all of them first.
void TakePieces(TGeometryList& From, TGeometryList& To)
{
    To.SetCapacity(To.Count() + From.Count());
    To.AddList(From);
}

} // namespace

// ---------------------------------------------------------------------------
// Intersection

bool TGeometry::IntersectsWith(const TGeometry& AGeo) const
{
    // Empty geometries, or bounds that do not meet, end the test before any clipping or segment
    // work.
    if (FPoints.empty() || AGeo.FPoints.empty() || !Bounds().Intersects(AGeo.Bounds()))
        return false;

    if (Closed() || AGeo.Closed()) {
        // When both are closed, this geometry is the area and AGeo the other; when only one is,
        // that one is the area.
        const TGeometry& Area = Closed() ? *this : AGeo;
        const TGeometry& Other = Closed() ? AGeo : *this;
        // A non-empty clipping means that part of Other lies within Area.
        if (Other.ClipWith(Area, cmIntersect)->Count() > 0)
            return true;
        // The bounds test comes first, so that the point-in-polygon test runs only for vertices
        // within Area's box.
        auto AnyVertexIn = [](const TGeometry& Points, const TGeometry& Region) {
            const TRRect R = Region.Bounds();
            for (const TGeoPoint& P : Points) {
                const TRPoint Pos = P.Pos();
                if (R.ContainsPoint(Pos) && Region.IsPointInside(Pos))
                    return true;
            }
            return false;
        };
        // This catches Other lying wholly inside Area when the clipping gave no piece.
        if (AnyVertexIn(Other, Area))
            return true;
        // With both closed, this geometry may also lie wholly inside AGeo, which the test of
        // AGeo's vertices misses.
        return Closed() && AGeo.Closed() && AnyVertexIn(*this, AGeo);
    }

    // Two open lines are tested segment against segment. Segments whose box misses AGeo's whole
    // bounds are skipped.
    if (TGeoShapeHelper::IsLine(FShape) && TGeoShapeHelper::IsLine(AGeo.FShape)) {
        const TRRect OtherBounds = AGeo.Bounds();
        for (const TGeoLine L1 : LineEnum()) {
            TRRect B1 = L1.ToRRect();
            // The ends of a segment come in ring order, so the box is normalized before the bounds
            // test.
            B1.Normalize();
            if (!B1.Intersects(OtherBounds))
                continue;
            for (const TGeoLine L2 : AGeo.LineEnum()) {
                const TLineIntersectionInfo Info = L1.Intersect(L2);
                // Touching ends count as well as a proper crossing.
                if (Info.DoCross || Info.DoConnect)
                    return true;
            }
        }
    }
    // Other pairs of shapes, such as two open geometries that are not both lines, never intersect
    // here.
    return false;
}

// ---------------------------------------------------------------------------
// Clipping and buffers

std::unique_ptr<TGeometryList> TGeometry::ClipWith(const TGeometry& AGeo, TClipMode ClipMode) const
{
    TPolyClipper Clipper(true);
    Clipper.Clip(*this, AGeo, ClipMode);
    // The clippings are cloned, so the result does not depend on the clipper, which goes out of
    // scope.
    return Clipper.Clippings().Clone(true);
}

std::unique_ptr<TGeometryList> TGeometry::GetBuffer(double ADistance) const
{
    // The buffer is generated with square joins.
    TGeoBufferGenerator Generator(jtSquare);
    Generator.Generate(*this, ADistance);
    return Generator.Buffer().Clone(true);
}

// ---------------------------------------------------------------------------
// Dividing

std::unique_ptr<TGeometryList> TGeometry::Divide() const
{
    auto Result = std::make_unique<TGeometryList>(true);
    // Shapes other than a closed line or polygon come back as a single clone.
    if (!TGeoShapeHelper::IsLineOrPolygon(FShape) || !Closed()) {
        Result->Add(Clone().release());
        return Result;
    }
    const TRRect B = Bounds();
    TRRect Halves[2];
    // The cut goes across the longer side of the bounds. For bounds 10 wide and 4 high, it falls
    // at MinX + 5. A square is cut at mid y.
    if (B.Width() > B.Height()) {
        const double XMid = B.MinX() + B.Width() * 0.5;
        Halves[0] = {B.MinX(), B.MinY(), XMid, B.MaxY()};
        Halves[1] = {XMid, B.MinY(), B.MaxX(), B.MaxY()};
    } else {
        const double YMid = B.MinY() + B.Height() * 0.5;
        Halves[0] = {B.MinX(), B.MinY(), B.MaxX(), YMid};
        Halves[1] = {B.MinX(), YMid, B.MaxX(), B.MaxY()};
    }
    for (const TRRect& Half : Halves) {
        const std::unique_ptr<TGeometry> Cutter = CreateFromRect(Half);
        // Each half-rectangle clips the geometry, so a half may give several pieces or none.
        const std::unique_ptr<TGeometryList> Pieces = ClipWith(*Cutter, cmIntersect);
        TakePieces(*Pieces, *Result);
    }
    // The pieces get heights from this geometry.
    AssignDividedHeights(*Result);
    return Result;
}

void TGeometry::AssignDividedHeights(TGeometryList& Pieces) const
{
    if (FPoints.empty() || Pieces.Count() == 0)
        return;
    const TGeoPoint P0 = FPoints.front();
    const double Z0 = P0.z, G0 = P0.g;
    bool bLevel = true;
    for (const TGeoPoint& P : FPoints) {
        // The geometry counts as level only while every vertex matches the first in both z and g,
        // within 1e-10.
        if (!IsEqual(P.z, Z0, 1e-10) || !IsEqual(P.g, G0, 1e-10)) {
            bLevel = false;
            break;
        }
    }
    // For a level source, every piece vertex gets the same z and ground level, whatever its
    // position.
    if (bLevel) {
        for (TGeometry* Piece : Pieces.ItemValues()) {
            Piece->SetHeightDef(FHeightDef);
            Piece->SetAllHeights(Z0);
            Piece->SetAllGroundLevels(G0);
        }
        return;
    }
    // Vertices of the source keep their heights; vertices made by a cut take
    // those of the nearest point of the outline.
    TPointValueList Sources;
    Sources.SetCapacity(Count());
    // The source vertices are indexed by position, so each piece vertex can be matched to an
    // original one.
    for (const TGeoPoint& P : FPoints)
        Sources.AddPoint(P, 0);
    for (TGeometry* Piece : Pieces.ItemValues()) {
        Piece->SetHeightDef(FHeightDef);
        for (TGeoPoint& V : Piece->FPoints) {
            TPointValue* Source = nullptr;
            TGeoPoint From;
            if (Sources.FindPoint(V.Pos(), Source))
                From = Source->Point();
            else
                From = NearestPoint(V);
            V.z = From.z;
            V.g = From.g;
        }
    }
}

std::unique_ptr<TGeometryList> TGeometry::Divide(int maxVertices) const
{
    // maxVertices below 4 is rejected with an exception.
    if (maxVertices < 4)
        throw EInvalidArgument(QStringLiteral("TGeometry.Divide - maxVertices must be at least 4"));
    auto Result = std::make_unique<TGeometryList>(true);
    // The geometry is always halved once, even when it already has no more than maxVertices
    // vertices; only the halves are checked against the limit.
    const std::unique_ptr<TGeometryList> Halves = Divide();
    for (const TGeometry* Half : Halves->ItemValues())
        Half->DivideInto(maxVertices, 1, *Result);
    return Result;
}

// Recursion halves a piece until it has at most maxVertices vertices or Depth reaches
// MaxDivideDepth.
void TGeometry::DivideInto(int maxVertices, int Depth, TGeometryList& Pieces) const
{
    // Divide leaves other shapes whole, and at the depth limit the piece
    // stays as it is.
    if (Count() <= maxVertices || Depth >= MaxDivideDepth || !TGeoShapeHelper::IsLineOrPolygon(FShape) ||
        !Closed()) {
        Pieces.Add(Clone().release());
        return;
    }
    const std::unique_ptr<TGeometryList> Halves = Divide();
    for (const TGeometry* Half : Halves->ItemValues())
        Half->DivideInto(maxVertices, Depth + 1, Pieces);
}

// ---------------------------------------------------------------------------
// Triangles

std::unique_ptr<TGeometryList> TGeometry::SplitIntoTriangles(bool bAllowTiling) const
{
    auto Result = std::make_unique<TGeometryList>(true);
    AddTriangles(bAllowTiling, 0, *Result);
    return Result;
}

void TGeometry::AddTriangles(bool bAllowTiling, int Depth, TGeometryList& Triangles) const
{
    if (Count() < 3)
        return;
    // With tiling allowed, a closed ring of more than MaxEarClipVertices vertices is halved first,
    // and each half is triangulated on its own.
    if (bAllowTiling && Count() > MaxEarClipVertices && Depth < MaxDivideDepth &&
        TGeoShapeHelper::IsLineOrPolygon(FShape) && Closed()) {
        const std::unique_ptr<TGeometryList> Halves = Divide();
        for (const TGeometry* Half : Halves->ItemValues())
            Half->AddTriangles(true, Depth + 1, Triangles);
        return;
    }
    // Ear clipping deletes vertices, so it works on a copy and this geometry stays unchanged.
    TGeometry Ring(*this);
    // Ears next to collinear vertices are cut first.
    Ring.ClipCollinearEars(Triangles);
    Ring.ClipEars(Triangles);
}

// Vertex i is an ear when its chord from Prev to Next is shorter than Bound, the turn is not
// degenerate and follows the ring's orientation, and no other vertex lies strictly inside the
// triangle.
bool TGeometry::IsEarAt(int i, double Bound, bool bClockwise) const noexcept
{
    const int N = Count();
    const int Prev = (i + N - 1) % N, Next = (i + 1) % N;
    const TRPoint P = FPoints[std::size_t(Prev)].Pos();
    const TRPoint C = FPoints[std::size_t(i)].Pos();
    const TRPoint Q = FPoints[std::size_t(Next)].Pos();
    // The bound first: most candidates end here, before any other work.
    if (P.DistanceTo(Q) >= Bound)
        return false;
    const double Orient = Predicates::Orient2D(P, C, Q);
    const double Ulp = std::max({P.ULP(), C.ULP(), Q.ULP()});
    // A triangle whose half-area is within an ulp of zero is rejected. So is one that turns
    // against the ring's orientation.
    if (IsEqual(std::fabs(Orient) * 0.5, 0.0, Ulp) || (Orient < 0) != bClockwise)
        return false;

    // Only vertices inside the triangle's box get the three orientation tests.
    TRRect Box{P.x, P.y, P.x, P.y};
    Box.Extend(C);
    Box.Extend(Q);
    const TRLine Sides[3] = {{P, C}, {C, Q}, {Q, P}};
    for (int k = 0; k < N; ++k) {
        if (k == Prev || k == i || k == Next)
            continue;
        const TRPoint V = FPoints[std::size_t(k)].Pos();
        if (!Box.ContainsPoint(V))
            continue;
        // Strictly inside: on the inner side of all three sides and on none.
        const double A = Predicates::Orient2D(P, C, V);
        const double B = Predicates::Orient2D(C, Q, V);
        const double D = Predicates::Orient2D(Q, P, V);
        const bool Inside = bClockwise ? (A < 0 && B < 0 && D < 0) : (A > 0 && B > 0 && D > 0);
        // A vertex that lies on a side of the triangle does not block the ear.
        if (Inside && !Sides[0].ContainsPoint(V) && !Sides[1].ContainsPoint(V) && !Sides[2].ContainsPoint(V))
            return false;
    }
    return true;
}

std::unique_ptr<TGeometry> TGeometry::MakeTriangle(int i) const
{
    const int N = Count();
    auto T = std::make_unique<TGeometry>(gsPolygon, FHeightDef);
    T->FPoints.reserve(3);
    // Neighbours wrap around the ring. With N = 5 and i = 0, the triangle is vertices 4, 0 and 1.
    T->FPoints.push_back(FPoints[std::size_t((i + N - 1) % N)]);
    T->FPoints.push_back(FPoints[std::size_t(i)]);
    T->FPoints.push_back(FPoints[std::size_t((i + 1) % N)]);
    return T;
}

std::unique_ptr<TGeometry> TGeometry::EarAt(int i, double Bound, bool bClockwise) const
{
    (void)CheckedIndex(i);
    if (Count() < 3 || !IsEarAt(i, Bound, bClockwise))
        return nullptr;
    return MakeTriangle(i);
}

std::vector<int> TGeometry::CollinearVertices() const
{
    std::vector<int> Result;
    const int N = Count();
    if (N < 3)
        return Result;
    const bool bClosed = Closed();
    // An open ring leaves out its two end vertices. A closed one also tests vertex 0 against the
    // chord from N - 1 to 1.
    const int First = bClosed ? 0 : 1, Last = bClosed ? N - 1 : N - 2;
    for (int i = First; i <= Last; ++i) {
        const TRLine Chord{FPoints[std::size_t((i + N - 1) % N)].Pos(), FPoints[std::size_t((i + 1) % N)].Pos()};
        if (Chord.ContainsPoint(FPoints[std::size_t(i)].Pos()))
            Result.push_back(i);
    }
    return Result;
}

void TGeometry::ClipCollinearEars(TGeometryList& Triangles)
{
    if (Count() <= 3)
        return;
    // The orientation is taken once, before any vertex goes, and is kept for every later ear test.
    const bool bClockwise = IsClockwise();
    RemoveDuplicatePoints();
    for (;;) {
        const int N = Count();
        double Bound = 1e99;
        int Best = -1;
        for (const int c : CollinearVertices()) {
            for (const int Candidate : {(c + N - 1) % N, (c + 1) % N}) {
                // Only the neighbours of a collinear vertex are candidates. Each ear found sets
                // Bound to the length of its edge to its successor, so a later candidate must have
                // a shorter chord to replace it.
                if (IsEarAt(Candidate, Bound, bClockwise)) {
                    Best = Candidate;
                    Bound = FPoints[std::size_t(Candidate)].Pos().DistanceTo(
                        FPoints[std::size_t((Candidate + 1) % N)].Pos());
                }
            }
        }
        // The loop ends once no neighbour of a collinear vertex is an ear.
        if (Best < 0)
            return;
        Triangles.Add(MakeTriangle(Best).release());
        Delete(Best);
        RemoveDuplicatePoints();
    }
}

void TGeometry::ClipEars(TGeometryList& Triangles)
{
    if (Count() < 3)
        return;
    const bool bClockwise = IsClockwise();
    RemoveDuplicatePoints();
    // Each pass cuts one vertex, so the ring shrinks until a single triangle is left.
    while (Count() > 3) {
        const int N = Count();
        double Bound = 1e99;
        int Best = -1;
        for (int i = 0; i < N; ++i) {
            if (IsEarAt(i, Bound, bClockwise)) {
                Best = i;
                Bound = FPoints[std::size_t(i)].Pos().DistanceTo(FPoints[std::size_t((i + 1) % N)].Pos());
            }
        }
        if (Best >= 0)
            Triangles.Add(MakeTriangle(Best).release());
        // Without an ear vertex 0 goes, so that the loop always ends.
        Delete(Best >= 0 ? Best : 0);
        RemoveDuplicatePoints();
        // A cut can leave new collinear vertices, so their ears are taken before the next general
        // search.
        ClipCollinearEars(Triangles);
    }
    if (Count() == 3) {
        const double Tolerance = std::sqrt(ULPPrecision());
        // The last triangle is kept only when its area exceeds the square root of the ULP
        // precision, so a sliver that is nearly flat is dropped.
        if (IsGreater(Area(), Tolerance, Tolerance)) {
            auto Last = std::make_unique<TGeometry>(*this);
            Last->SetShape(gsPolygon);
            Triangles.Add(Last.release());
        }
    }
}
