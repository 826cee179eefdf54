/*
 * Holds control points with knuckle flags and evaluates a uniform cubic B-spline over them. Every
 * change to the points, knuckles or interpolation mode discards the built vertex list, and the
 * vertex accessors and GetSplinePoint rebuild it when asked. Build copies each point, three times
 * at a knuckle, can then solve for vertices the curve passes through, and adds a reflected vertex
 * at each end. GetSplinePoint maps a sample number to a parameter t in [1, n] and weights the
 * vertices around it. SetVertex edits built vertices directly, and those edits last only until the
 * next rebuild.
 */
#include "calc/BSplines.h"

#include "foundation/L_Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {

// FPointList and FKnuckleList grow together in this step, so a point's knuckle flag always has the
// same index.
constexpr int CapacityStep = 256;

// The uniform cubic B-spline basis at distance d from a vertex.
double Weight(double d) noexcept
{
    // Both branches give 1/6 at d = 1, so the basis is continuous; at a whole t the vertices t-1,
    // t, t+1 weigh 1/6, 2/3 and 1/6.
    if (d < 1)
        return 2.0 / 3.0 - d * d + d * d * d / 2;
    if (d < 2) {
        const double e = 2 - d;
        return e * e * e / 6;
    }
    return 0;
}

bool SameVertex(const TVertex& A, const TVertex& B) noexcept
{
    // Equal means within 1e-5 in each coordinate.
    return std::fabs(A.X - B.X) <= 1e-5 && std::fabs(A.Y - B.Y) <= 1e-5;
}

} // namespace

void TBSpline::IndexError(const char* Operation, int Index) const
{
    throw EListError(QStringLiteral("List index out of bounds in ") + ClassName() + QLatin1String(Operation) +
                     QString::number(Index) + QStringLiteral(")"));
}

void TBSpline::Invalidate() noexcept
{
    // Releases the vertex memory; the next accessor rebuilds from the points.
    FBuild = false;
    FNrVertices = 0;
    FVertexList.clear();
    FVertexList.shrink_to_fit();
}

void TBSpline::Clear()
{
    FNrPoints = 0;
    FCapacity = 0;
    FPointList = {};
    FKnuckleList = {};
    FMatrix = {};
    FInterpolated = false;
    Invalidate();
}

void TBSpline::AddPoint(const TVertex& Vertex)
{
    if (FNrPoints == FCapacity) {
        FCapacity += CapacityStep;
        FPointList.resize(std::size_t(FCapacity));
        FKnuckleList.resize(std::size_t(FCapacity), false);
    }
    // The count grows before SetPoint so that its bounds check accepts the new index; SetPoint
    // then invalidates.
    ++FNrPoints;
    SetPoint(FNrPoints - 1, Vertex);
}

TVertex TBSpline::GetPoint(int Index) const
{
    if (Index < 0 || Index >= FNrPoints)
        IndexError(".GetPoint. (", Index);
    return FPointList[std::size_t(Index)];
}

void TBSpline::SetPoint(int Index, const TVertex& Value)
{
    if (Index < 0 || Index >= FNrPoints)
        IndexError(".SetPoint. (", Index);
    FPointList[std::size_t(Index)] = Value;
    Invalidate();
}

bool TBSpline::GetKnuckle(int Index) const
{
    // The first and last points never count as knuckles, whatever SetKnuckle stored for them.
    if (Index == 0 || Index == FNrPoints - 1)
        return false;
    if (Index < 0 || Index >= FNrPoints)
        IndexError("GetKnuckle. (", Index);
    return FKnuckleList[std::size_t(Index)];
}

void TBSpline::SetKnuckle(int Index, bool Value)
{
    if (Index < 0 || Index >= FNrPoints)
        IndexError(".SetKnuckle. (", Index);
    FKnuckleList[std::size_t(Index)] = Value;
    Invalidate();
}

void TBSpline::SetInterpolated(bool Value)
{
    // Setting the same value keeps the built vertices.
    if (Value == FInterpolated)
        return;
    FInterpolated = Value;
    Invalidate();
}

int TBSpline::NumberOfVertices()
{
    if (!FBuild)
        Build();
    return FNrVertices;
}

TVertex TBSpline::GetVertex(int Index)
{
    // With fewer than two points and nothing built, a zero vertex is returned without building.
    if (!FBuild && FNrPoints < 2)
        return {};
    const int n = NumberOfVertices();
    // Indices 0 and n+1 are the reflected end vertices.
    if (Index < 0 || Index > n + 1)
        IndexError(".GetVertex. (", Index);
    return FVertexList[std::size_t(Index)];
}

void TBSpline::SetVertex(int Index, const TVertex& Value)
{
    const int n = NumberOfVertices();
    if (Index < 0 || Index > n + 1)
        IndexError(".SetVertex. (", Index);
    // No Invalidate here, so the edited vertex is used until a point or setting change rebuilds
    // the list.
    FVertexList[std::size_t(Index)] = Value;
}

void TBSpline::Build()
{
    FNrVertices = 0;
    if (FNrPoints < 2) {
        // Two zero vertices, so that every index the vertex accessors accept
        // exists.
        FVertexList.assign(2, TVertex{});
        FBuild = true;
        return;
    }
    // Example: four points with a knuckle at index 1 give 1 + 3 + 1 + 1 = 6 vertices in a list of
    // 8.
    for (int i = 0; i < FNrPoints; ++i)
        FNrVertices += GetKnuckle(i) ? 3 : 1;
    FVertexList.assign(std::size_t(FNrVertices) + 2, TVertex{});
    std::size_t v = 1;
    for (int i = 0; i < FNrPoints; ++i) {
        const int Copies = GetKnuckle(i) ? 3 : 1;
        for (int k = 0; k < Copies; ++k)
            FVertexList[v++] = FPointList[std::size_t(i)];
    }
    // Interpolation runs before the end reflection so that the reflections use the solved end
    // vertices.
    if (FInterpolated)
        Interpolate();
    FBuild = true;
    const std::size_t n = std::size_t(FNrVertices);
    // Vertex 0 is vertex 2 mirrored through vertex 1, e.g. V1 = (0,0), V2 = (1,2) gives (-1,-2);
    // then 1/6 V0 + 2/3 V1 + 1/6 V2 = V1, so the curve starts exactly at V1 and likewise ends at
    // Vn.
    FVertexList[0] = {2 * FVertexList[1].X - FVertexList[2].X, 2 * FVertexList[1].Y - FVertexList[2].Y};
    FVertexList[n + 1] = {2 * FVertexList[n].X - FVertexList[n - 1].X, 2 * FVertexList[n].Y - FVertexList[n - 1].Y};
}

// Solves M X = V for the vertices 1 .. n, where the rows of M hold 1/6, 2/3,
// 1/6 about the diagonal, except unit rows at both ends and at every run of
// three equal vertices. M is tridiagonal, so Gaussian elimination without
// pivoting touches the three diagonals only.
void TBSpline::Interpolate()
{
    const int n = FNrVertices;
    FMatrix.assign(3, std::vector<double>(std::size_t(n) + 2, 0.0));
    std::vector<double>& Sub = FMatrix[0];
    std::vector<double>& Main = FMatrix[1];
    std::vector<double>& Sup = FMatrix[2];
    for (int i = 1; i <= n; ++i) {
        const auto u = std::size_t(i);
        // Unit end rows keep the end points as vertices, which the end reflection then makes the
        // curve's ends.
        if (i == 1 || i == n) {
            Main[u] = 1;
        } else {
            Sub[u] = 1.0 / 6.0;
            Main[u] = 2.0 / 3.0;
            Sup[u] = 1.0 / 6.0;
        }
    }
    const auto MakeUnit = [&](int i) {
        const auto u = std::size_t(i);
        Sub[u] = 0;
        Main[u] = 1;
        Sup[u] = 0;
    };
    // Unit rows over a triple keep it fixed, so the curve runs through the knuckle as a corner;
    // the range keeps i-1 and i+1 off the end rows.
    for (int i = 3; i < n - 1; ++i) {
        const auto u = std::size_t(i);
        if (SameVertex(FVertexList[u - 1], FVertexList[u]) && SameVertex(FVertexList[u], FVertexList[u + 1])) {
            MakeUnit(i - 1);
            MakeUnit(i);
            MakeUnit(i + 1);
            ++i; // with the loop's step: continue at i + 2
        }
    }
    std::vector<double> X(std::size_t(n) + 2), Y(std::size_t(n) + 2);
    for (int i = 1; i <= n; ++i) {
        X[std::size_t(i)] = FVertexList[std::size_t(i)].X;
        Y[std::size_t(i)] = FVertexList[std::size_t(i)].Y;
    }
    for (int i = 2; i <= n; ++i) {
        const auto u = std::size_t(i);
        const double f = Sub[u] / Main[u - 1];
        Main[u] -= f * Sup[u - 1];
        X[u] -= f * X[u - 1];
        Y[u] -= f * Y[u - 1];
    }
    // Back substitution: X[u+1] already holds the solved value, and the last row has no
    // super-diagonal term.
    for (int i = n; i >= 1; --i) {
        const auto u = std::size_t(i);
        const double NextX = i < n ? X[u + 1] : 0.0;
        const double NextY = i < n ? Y[u + 1] : 0.0;
        X[u] = (X[u] - Sup[u] * NextX) / Main[u];
        Y[u] = (Y[u] - Sup[u] * NextY) / Main[u];
        FVertexList[u] = {X[u], Y[u]};
    }
    // The matrix is only scratch space for the solve.
    FMatrix = {};
}

TVertex TBSpline::GetSplinePoint(int PointNr, int NrSplinePoints)
{
    if (FNrPoints < 2)
        return {};
    const int n = NumberOfVertices();
    // No samples asked for: the start of the curve.
    const double t = NrSplinePoints > 0 ? double(PointNr) / NrSplinePoints * (n - 1) + 1 : 1.0;
    if (!std::isfinite(t))
        return {};
    // For t = 3.5, First = 2 and Last = 5: the four vertices at distances 1.5, 0.5, 0.5, 1.5.
    int First = std::max(0, int(std::trunc(std::clamp(t - 1, -1.0, double(n + 1)))));
    const int Last = std::min(First + 3, n + 1);
    if (First > n + 1)
        First = n + 1;
    // The weights add up to 1, so the sum is taken relative to the vertex
    // nearest t: at map coordinates it keeps the digits of the offsets, and
    // where the vertices around t are equal (a knuckle) the sample is that
    // vertex exactly.
    const int Near = std::clamp(int(std::lround(std::clamp(t, double(First), double(Last)))), First, Last);
    const TVertex Base = FVertexList[std::size_t(Near)];
    double dX = 0, dY = 0;
    for (int i = First; i <= Last; ++i) {
        const double d = std::fabs(i - t);
        // At a whole t, e.g. t = 3, vertex 5 lies at distance 2 and weighs nothing.
        if (d >= 2)
            continue;
        const double w = Weight(d);
        dX += (FVertexList[std::size_t(i)].X - Base.X) * w;
        dY += (FVertexList[std::size_t(i)].Y - Base.Y) * w;
    }
    return {Base.X + dX, Base.Y + dY};
}
