#pragma once
// TBSpline: a uniform cubic B-spline through a list of control points.
//
// The curve is built from the control points on first use: every point
// becomes one vertex, a knuckle point three vertices in a row (so that the
// curve passes through it and turns sharply there), and two phantom vertices
// are added before the first and after the last one so that the curve
// starts at the first and ends at the last control point. In the
// interpolated mode the vertices are first solved so that the curve passes
// through every control point.
//
// Index errors raise EListError with the text "List index out of bounds in
// TBSpline..." naming the operation and the index.

#include "containers/L_GENList.h"

#include <vector>

struct TVertex {
    double X = 0;
    double Y = 0;
};

class TBSpline : public TObject {
public:
    TBSpline() = default;
    ~TBSpline() override = default;
    TBSpline(const TBSpline&) = delete;
    TBSpline& operator=(const TBSpline&) = delete;

    // No points, no capacity, not built, not interpolated.
    void Clear();
    // Appends a control point (capacity grows by 256 at a time).
    void AddPoint(const TVertex& Vertex);

    TVertex GetPoint(int Index) const;
    void SetPoint(int Index, const TVertex& Value);
    // False for the first and the last point whatever is stored.
    bool GetKnuckle(int Index) const;
    void SetKnuckle(int Index, bool Value);
    // Vertex 0 .. NumberOfVertices() + 1 of the built curve; (0, 0) while
    // the curve has fewer than 2 points.
    TVertex GetVertex(int Index);
    // Writes a built vertex without invalidating the curve.
    void SetVertex(int Index, const TVertex& Value);

    int NumberOfVertices();
    int NumberOfPoints() const noexcept { return FNrPoints; }
    bool Interpolated() const noexcept { return FInterpolated; }
    void SetInterpolated(bool Value);

    // Sample PointNr of NrSplinePoints + 1 samples spread evenly along the
    // curve (0 gives the first, NrSplinePoints the last control point);
    // (0, 0) with fewer than 2 points.
    TVertex GetSplinePoint(int PointNr, int NrSplinePoints);

    QString ClassName() const { return QStringLiteral("TBSpline"); }

private:
    void Invalidate() noexcept;
    void Build();
    void Interpolate();
    [[noreturn]] void IndexError(const char* Operation, int Index) const;

    int FNrPoints = 0;
    int FCapacity = 0;
    std::vector<TVertex> FPointList;
    std::vector<TVertex> FVertexList;
    std::vector<bool> FKnuckleList;
    bool FBuild = false;
    int FNrVertices = 0;
    bool FInterpolated = false;
    // The three diagonals of the interpolation system (sub, main, super),
    // rows 1 .. FNrVertices; only alive during a build.
    std::vector<std::vector<double>> FMatrix;
};
