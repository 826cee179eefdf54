// TGeometry: data, vertex editing, measures, transformations, vertex order
// and the "KXGEO" record.
#include "geometry/L_GeoInfo.h"

#include "foundation/L_BinStreamer.h"
#include "foundation/L_Exceptions.h"

#include <QIODevice>

#include <algorithm>

namespace {

// Tag written into and expected in the header of every geometry record.
const QString GeoRecordTag = QStringLiteral("KXGEO");
// LoadFromStream rejects any record whose header carries another version.
constexpr qint32 GeoRecordVersion = 1;

// First and Last return this point for a geometry without vertices, and FillEmpty uses it as the
// position of its first placeholder vertex.
TGeoPoint ClearedPoint() noexcept
{
    TGeoPoint P;
    P.Clear();
    return P;
}

} // namespace

// ---------------------------------------------------------------------------
// Shapes

int TGeoShapeHelper::MinVertexCount(TGeoShape S)
{
    // Every enumerator returns here, so the throw below is reached only for a value cast into
    // TGeoShape from outside its range.
    switch (S) {
    case gsNone:
        return 0;
    case gsPoint:
        return 1;
    case gsLine:
        return 2;
    case gsRectangle:
        return 4;
    case gsPolyline:
        return 2;
    case gsPolygon:
        return 3;
    case gsWindow:
        return 4;
    }
    throw EInvalidArgument(QStringLiteral("TGeoShapeHelper.MinVertexCount - shape type not handled"));
}

// ---------------------------------------------------------------------------
// Construction and copying

std::unique_ptr<TGeometry> TGeometry::CreateFromRect(const TRRect& ARect)
{
    auto Geo = std::make_unique<TGeometry>(gsPolygon, hdRelative);
    Geo->FPoints.reserve(4);
    Geo->Add(ARect.x1, ARect.y1, 0, NoGroundLevel);
    Geo->Add(ARect.x1, ARect.y2, 0, NoGroundLevel);
    Geo->Add(ARect.x2, ARect.y2, 0, NoGroundLevel);
    Geo->Add(ARect.x2, ARect.y1, 0, NoGroundLevel);
    return Geo;
}

void TGeometry::Assign(const TGeometry* ASource)
{
    // Without this check, Clear would empty the source's vertices before they are copied.
    if (ASource == this)
        return;
    Clear();
    if (!ASource)
        return;
    FShape = ASource->FShape;
    FHeightDef = ASource->FHeightDef;
    FPoints = ASource->FPoints;
    // Appending with Add stamps the geometry's definition on every vertex.
    for (TGeoPoint& P : FPoints)
        P.SetHeightDef(FHeightDef);
}

std::unique_ptr<TGeometry> TGeometry::Clone() const
{
    // Starts from the default gsNone, hdRelative geometry; Assign then copies the shape,
    // definition and vertices.
    auto Geo = std::make_unique<TGeometry>();
    Geo->Assign(this);
    return Geo;
}

// ---------------------------------------------------------------------------
// Properties

void TGeometry::SetHeightDef(THeightDefinition AHeightDef) noexcept
{
    if (AHeightDef == FHeightDef)
        return;
    for (TGeoPoint& P : FPoints)
        P.SetHeightDef(AHeightDef);
    FHeightDef = AHeightDef;
}

bool TGeometry::GroundLevelValid() const noexcept
{
    // all_of gives true for an empty list, so a geometry without vertices counts as having valid
    // ground levels.
    if (FHeightDef == hdUserDefined)
        return true;
    return std::all_of(FPoints.begin(), FPoints.end(), [](const TGeoPoint& P) { return P.GetGroundLevelValid(); });
}

namespace {

// The sum of the horizontal (or 3D) lengths of the segments.
template <class TLength>
double SumOfSegments(const TGeometry& Geo, TLength SegmentLength) noexcept
{
    // LineEnum yields the closing segment for closed shapes only, and no segments for an empty
    // open shape, because its end index is clamped to 0.
    double L = 0.0;
    for (const TGeoLine& Segment : Geo.LineEnum())
        L += SegmentLength(Segment);
    return L;
}

double Length2D(const TGeoLine& L) noexcept { return L.Length(); }
double Length3DOf(const TGeoLine& L) noexcept { return L.Length3D(); }

} // namespace

double TGeometry::Length() const noexcept
{
    return TGeoShapeHelper::IsLine(FShape) ? SumOfSegments(*this, Length2D) : 0.0;
}

double TGeometry::Length3D() const noexcept
{
    return TGeoShapeHelper::IsLine(FShape) ? SumOfSegments(*this, Length3DOf) : 0.0;
}

double TGeometry::Perimeter() const noexcept { return Closed() ? SumOfSegments(*this, Length2D) : 0.0; }

double TGeometry::ShoelaceSum() const noexcept
{
    // Moving every vertex by the same amount leaves the sum of a closed ring unchanged but keeps
    // the products small. Example: for (0,0), (0,1), (1,0) the centre is (0.5, 0.5) and the terms
    // are -0.5, 0 and -0.5, so the sum is -1 (clockwise) and Area gives 0.5.
    const TRPoint C = Bounds().Center();
    const std::size_t N = FPoints.size();
    double S = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        const TGeoPoint& A = FPoints[i];
        // The last vertex pairs with vertex 0, which adds the implied closing segment.
        const TGeoPoint& B = FPoints[i + 1 < N ? i + 1 : 0];
        const double x1 = A.x - C.x, y1 = A.y - C.y, x2 = B.x - C.x, y2 = B.y - C.y;
        S += x1 * y2 - x2 * y1;
    }
    return S;
}

double TGeometry::Area() const noexcept
{
    if (!Closed() || Count() < 3)
        return 0.0;
    return std::fabs(ShoelaceSum() / 2);
}

TRRect TGeometry::Bounds() const noexcept
{
    TRRect R;
    if (FPoints.empty())
        return R;
    // Seeding with the first vertex keeps the box from including the default rectangle's corners;
    // extending by that vertex again changes nothing.
    R.CreateCoords(FPoints[0].x, FPoints[0].y, FPoints[0].x, FPoints[0].y);
    for (const TGeoPoint& P : FPoints)
        R.Extend(P.Pos());
    return R;
}

namespace {

template <class TValue, class TBetter>
double Extreme(const TGeoPointArray& Points, TValue Value, TBetter Better) noexcept
{
    if (Points.empty())
        return 0.0;
    // The seed is the first vertex's value, so a single vertex gives its own value.
    double R = Value(Points[0]);
    for (const TGeoPoint& P : Points) {
        const double V = Value(P);
        if (Better(V, R))
            R = V;
    }
    return R;
}

double GroundOf(const TGeoPoint& P) noexcept { return P.g; }
double AbsoluteOf(const TGeoPoint& P) noexcept { return P.GetHeightAbsolute(); }
bool Smaller(double A, double B) noexcept { return A < B; }
bool Larger(double A, double B) noexcept { return A > B; }

} // namespace

double TGeometry::MinGroundLevel() const noexcept { return Extreme(FPoints, GroundOf, Smaller); }
double TGeometry::MaxGroundLevel() const noexcept { return Extreme(FPoints, GroundOf, Larger); }
double TGeometry::MinAbsoluteHeight() const noexcept { return Extreme(FPoints, AbsoluteOf, Smaller); }
double TGeometry::MaxAbsoluteHeight() const noexcept { return Extreme(FPoints, AbsoluteOf, Larger); }

TGeoPoint TGeometry::First() const noexcept { return FPoints.empty() ? ClearedPoint() : FPoints.front(); }
TGeoPoint TGeometry::Last() const noexcept { return FPoints.empty() ? ClearedPoint() : FPoints.back(); }

double TGeometry::ULPPrecision() const noexcept
{
    double U = 0.0;
    for (const TGeoPoint& P : FPoints)
        U = std::max(U, P.Pos().ULP());
    return U;
}

// ---------------------------------------------------------------------------
// Vertices

std::size_t TGeometry::CheckedIndex(int Index) const
{
    // Accepts 0..Count-1 only, so every index into an empty geometry raises.
    if (Index < 0 || Index >= Count())
        throw EArgumentOutOfRangeException();
    return static_cast<std::size_t>(Index);
}

TGeoPoint TGeometry::GetPoint(int Index) const { return FPoints[CheckedIndex(Index)]; }

void TGeometry::SetPoint(int Index, const TGeoPoint& APoint)
{
    if (Index < 0)
        throw EArgumentOutOfRangeException();
    // Example: with 2 vertices and Index 4, the list grows to 5, and vertices 2 and 3 are default
    // points.
    if (Index >= Count())
        FPoints.resize(static_cast<std::size_t>(Index) + 1, TGeoPoint{});
    TGeoPoint& P = FPoints[static_cast<std::size_t>(Index)];
    P = APoint;
    // Only the tag is set, without SetHeightDef, so z and g are kept as given rather than
    // converted as in Add.
    P.HeightDef = FHeightDef;
}

TGeoLine TGeometry::GetLine(int Index) const
{
    CheckedIndex(Index);
    return LineAt(Index);
}

void TGeometry::Add(const TGeoPoint& APoint)
{
    FPoints.push_back(APoint);
    FPoints.back().SetHeightDef(FHeightDef);
}

void TGeometry::Add(double XVal, double YVal, double ZVal, double GVal)
{
    TGeoPoint P;
    // Create tags the values with the geometry's definition; no conversion takes place.
    P.Create(XVal, YVal, ZVal, GVal, FHeightDef);
    FPoints.push_back(P);
}

void TGeometry::Insert(int Index, const TGeoPoint& APoint)
{
    if (Index < 0)
        throw EArgumentOutOfRangeException();
    // An index at or past the end falls back to Add, which converts the point itself.
    if (Index >= Count()) {
        Add(APoint);
        return;
    }
    TGeoPoint P = APoint;
    P.SetHeightDef(FHeightDef);
    FPoints.insert(FPoints.begin() + Index, P);
}

void TGeometry::Delete(int Index)
{
    FPoints.erase(FPoints.begin() + static_cast<std::ptrdiff_t>(CheckedIndex(Index)));
}

void TGeometry::DeleteVerticesBefore(int aIndex)
{
    // Example: with 5 vertices, -3 deletes none, 2 deletes two, and 9 deletes all five.
    const int N = std::clamp(aIndex, 0, Count());
    FPoints.erase(FPoints.begin(), FPoints.begin() + N);
}

void TGeometry::DeleteVerticesAfter(int aIndex)
{
    // Example: with 5 vertices, aIndex 1 keeps two, aIndex 4 or more keeps all, and a negative
    // aIndex empties the list.
    if (aIndex < Count() - 1)
        FPoints.resize(static_cast<std::size_t>(std::max(aIndex + 1, 0)));
}

void TGeometry::AddGeo(const TGeometry* AGeo, TGeoAddMode Mode)
{
    if (!AGeo)
        return;
    TGeoPointArray Added = AGeo->FPoints; // a copy: AGeo may be this geometry
    for (TGeoPoint& P : Added)
        P.SetHeightDef(FHeightDef);
    // Reversing comes after the conversion; the insert modes put the whole block before vertex 0
    // in its own (possibly reversed) order.
    if (Mode == gamAddReversed || Mode == gamInsertReversed)
        std::reverse(Added.begin(), Added.end());
    if (Mode == gamAdd || Mode == gamAddReversed)
        FPoints.insert(FPoints.end(), Added.begin(), Added.end());
    else
        FPoints.insert(FPoints.begin(), Added.begin(), Added.end());
}

void TGeometry::FillEmpty(TGeoShape AShape, int ACount)
{
    Clear();
    FShape = AShape;
    FPoints.reserve(static_cast<std::size_t>(std::max(ACount, 0)));
    TGeoPoint P = ClearedPoint();
    // Positions relative to the cleared point: vertex 0 at it, vertex 1 1000 above it, vertices 2
    // and 3 a further 10 to the right, vertices 4 and 5 at 40, because x grows by 10 i after each
    // odd i.
    for (int i = 0; i < ACount; ++i) {
        Add(P);
        if (i % 2 == 1)
            P.x += 10.0 * i;
        if (i == 0)
            P.y += 1000;
    }
}

void TGeometry::SetAllHeights(double AHeight) noexcept
{
    for (TGeoPoint& P : FPoints)
        P.z = AHeight;
}

bool TGeometry::SetAllGroundLevels(double AGroundLevel) noexcept
{
    bool Changed = false;
    for (TGeoPoint& P : FPoints) {
        // Each g is overwritten whether or not it differed; only the return value uses the
        // tolerance.
        if (!IsEqual(P.g, AGroundLevel, 1e-10))
            Changed = true;
        P.g = AGroundLevel;
    }
    return Changed;
}

void TGeometry::ResetGroundLevels() noexcept
{
    for (TGeoPoint& P : FPoints)
        P.g = NoGroundLevel;
}

// ---------------------------------------------------------------------------
// Transformations

void TGeometry::Move(double dX, double dY, double dZ, double dG) noexcept
{
    for (TGeoPoint& P : FPoints)
        P.Move(dX, dY, dZ, dG);
}

void TGeometry::RotateRad(const TRPoint& Origin, double Angle) noexcept
{
    for (TGeoPoint& P : FPoints)
        P.RotateRad(Origin, Angle);
}

void TGeometry::ScaleBy(double AFactor, bool bInclHeights) noexcept
{
    // Scaling is about the origin (0, 0). With heights included, a vertex without a ground level
    // keeps its g, so the marker value is not scaled.
    for (TGeoPoint& P : FPoints) {
        P.x *= AFactor;
        P.y *= AFactor;
        if (bInclHeights) {
            P.z *= AFactor;
            if (P.GetGroundLevelValid())
                P.g *= AFactor;
        }
    }
}

void TGeometry::Flip(bool bVertical, double AFlip) noexcept
{
    if (FShape == gsNone || FPoints.empty())
        return;
    for (TGeoPoint& P : FPoints) {
        // Mirror in the line: for example, with AFlip 5 a y of 2 becomes 8.
        if (bVertical)
            P.y = 2 * AFlip - P.y;
        else
            P.x = 2 * AFlip - P.x;
    }
    if (FHeightDef != hdUserDefined)
        ResetGroundLevels();
}

void TGeometry::FlipVertical(double yFlip) noexcept { Flip(true, yFlip); }
void TGeometry::FlipHorizontal(double xFlip) noexcept { Flip(false, xFlip); }

// ---------------------------------------------------------------------------
// Vertex order

void TGeometry::Reverse() noexcept
{
    // Example: a closed A B C D becomes A D C B, so the start vertex stays and only the direction
    // changes.
    if (!Closed()) {
        SwapNodes();
        return;
    }
    if (FPoints.size() > 2)
        std::reverse(FPoints.begin() + 1, FPoints.end());
}

void TGeometry::SwapNodes() noexcept { std::reverse(FPoints.begin(), FPoints.end()); }

void TGeometry::ShiftNodes(int AShift) noexcept
{
    const int N = Count();
    if (!Closed() || N <= 1 || AShift == 0)
        return;
    // One-place rotations repeated |AShift| times come to AShift mod N.
    int Left = AShift % N;
    // Example: with N 5, AShift -2 gives Left 3, so vertex 3 comes first (the last two moved to
    // the front); AShift 7 gives Left 2.
    if (Left < 0)
        Left += N;
    std::rotate(FPoints.begin(), FPoints.begin() + Left, FPoints.end());
}

// ---------------------------------------------------------------------------
// "KXGEO"

void TGeometry::SaveToStream(QIODevice* AStream) const
{
    TBinaryStreamer Streamer(AStream);
    Streamer.WriteHeader(GeoRecordTag, GeoRecordVersion);
    // Shape and height definition take one byte each, matching the byte checks in LoadFromStream.
    Streamer.WriteRaw<std::uint8_t>(FShape);
    Streamer.WriteRaw<std::uint8_t>(FHeightDef);
    Streamer.SetStreamInteger(Count());
    unsigned char Buf[TGeoPoint::StreamSize];
    for (const TGeoPoint& P : FPoints) {
        P.WriteBytes(Buf);
        Streamer.WriteBytes(Buf, sizeof Buf);
        // Stops writing vertices after a streamer error; the end marker is still written.
        if (Streamer.ErrorEncountered())
            break;
    }
    Streamer.WriteEndMarker();
}

bool TGeometry::LoadFromStream(QIODevice* AStream)
{
    // Cleared first, so a failed read leaves only the vertices read before the fault; shape and
    // definition are overwritten as they are read.
    Clear();
    if (!AStream)
        return false;
    TBinaryStreamer Streamer(AStream);
    qint32 Version = 0;
    if (!Streamer.ReadHeader(GeoRecordTag, Version) || Version != GeoRecordVersion)
        return false;

    const std::uint8_t ShapeByte = Streamer.ReadRaw<std::uint8_t>();
    // The byte is checked before the cast, so the shape never holds a value outside the enum.
    if (Streamer.ErrorEncountered() || !IsValidGeoShape(ShapeByte))
        return false;
    FShape = static_cast<TGeoShape>(ShapeByte);
    const std::uint8_t HeightDefByte = Streamer.ReadRaw<std::uint8_t>();
    if (Streamer.ErrorEncountered() || !IsValidHeightDefinition(HeightDefByte))
        return false;
    // The list is empty at this point, so this only stores the definition.
    SetHeightDef(static_cast<THeightDefinition>(HeightDefByte));

    const qint32 N = Streamer.GetStreamInteger();
    if (Streamer.ErrorEncountered())
        return false;
    // A zero or negative count reads no vertices.
    if (N > 0) {
        // The count must fit in what is left before anything is reserved.
        if (!AStream->isSequential()) {
            // A sequential device has no usable size, so it skips this check and the reserve.
            // Example: N 1000 needs 33000 bytes to remain.
            const qint64 Left = AStream->size() - AStream->pos();
            if (qint64(N) * TGeoPoint::StreamSize > Left)
                return false;
            FPoints.reserve(static_cast<std::size_t>(N));
        }
        unsigned char Buf[TGeoPoint::StreamSize];
        for (qint32 i = 0; i < N; ++i) {
            TGeoPoint P;
            // A short read or vertex bytes that fail to parse end the load with the vertices read
            // so far kept.
            if (Streamer.ReadBytes(Buf, sizeof Buf) != qint64(sizeof Buf) || !P.ReadBytes(Buf))
                return false;
            // Add converts each vertex to the definition read above.
            Add(P);
        }
    }
    // The record is accepted only when its end marker follows the last vertex and no streamer
    // error occurred.
    return Streamer.ReadEndMarker() && !Streamer.ErrorEncountered();
}
