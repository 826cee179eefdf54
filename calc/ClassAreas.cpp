#include "calc/ClassAreas.h"

#include "calc/ContourClassDefinitions.h"
#include "calc/ContourDataLists.h"
#include "geometry/L_TriangleMesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The same polygon in the sense of TGeometry::SameAs, with cheap tests first.
bool SamePolygon(const TGeometry& A, const TGeometry& B)
{
    if (A.Count() != B.Count() || A.Count() == 0)
        return false;
    return A.SameAs(B, false);
}

} // namespace

bool MakeClassAreas(TTriangleMesh& AMesh, const TContourDefinition& AClasses, const TWorkControl& AControl,
                    TContourAreaList& AResult)
{
    if (AControl.Cancelled())
        return false;
    const int NrClasses = AClasses.Count();
    if (NrClasses > 0) {
        const double Top = AClasses.ContourClass(NrClasses - 1)->HighValue();
        std::vector<int> Made;
        for (int a = 0; a < NrClasses; ++a) {
            const TContourClass* C = AClasses.ContourClass(a);
            if (C->LowValue() < C->HighValue())
                Made.push_back(a);
        }
        // A class's polygons reach from its low value to Top. A group of
        // triangles that joins no others (a pocket closed by barriers) and
        // lies wholly at or above the low values of two classes made one
        // after the other gives the same pieces, hence the same polygons,
        // in both; the lower class's copies would go below as duplicates of
        // the higher's, so they are not made at all.
        std::vector<int> Group;
        std::vector<double> GroupLow;
        std::vector<char> LeaveOut;
        if (Made.size() > 1) {
            // Wider than the joiners' tolerance (1e-6 in x and in y).
            constexpr double GroupGap = 1e-5;
            Group = AMesh.SeparateGroups(GroupGap);
            for (int s = 0; s < AMesh.Count(); ++s) {
                const int g = Group[std::size_t(s)];
                if (g < 0)
                    continue;
                if (std::size_t(g) >= GroupLow.size())
                    GroupLow.resize(std::size_t(g) + 1, std::numeric_limits<double>::infinity());
                const TTriangleMesh::TTriangle* T = AMesh.Triangle(s);
                for (const TPointValue* P : {T->P1, T->P2, T->P3}) {
                    const double v = P->Value();
                    // A group with a value that is no number is always made.
                    GroupLow[std::size_t(g)] = std::isnan(v) ? -std::numeric_limits<double>::infinity()
                                                             : std::min(GroupLow[std::size_t(g)], v);
                }
            }
        }
        for (std::size_t k = 0; k < Made.size(); ++k) {
            if (AControl.Cancelled())
                return false;
            const int a = Made[k];
            const TContourClass* C = AClasses.ContourClass(a);
            bool bLeaveOut = false;
            if (k + 1 < Made.size()) {
                const double From = std::max(C->LowValue(), AClasses.ContourClass(Made[k + 1])->LowValue());
                LeaveOut.assign(std::size_t(AMesh.Count()), 0);
                for (std::size_t s = 0; s < Group.size(); ++s) {
                    const int g = Group[s];
                    if (g >= 0 && GroupLow[std::size_t(g)] >= From) {
                        LeaveOut[s] = 1;
                        bLeaveOut = true;
                    }
                }
            }
            const std::unique_ptr<TGeometryList> Polygons =
                AMesh.CalculateIsoAreas(C->LowValue(), Top, bLeaveOut ? &LeaveOut : nullptr);
            for (int p = 0; p < Polygons->Count(); ++p) {
                const TGeometry* G = Polygons->Items(p);
                // A triangle is a class area too: a pocket closed by
                // barriers may hold nothing but its three corners.
                if (G->Count() >= 3)
                    AResult.AddContour(a, C->LowValue(), C->HighValue())->Contour().Assign(G);
            }
        }
    }
    // Of identical polygons only the one of the highest class stays: a
    // polygon goes when one after it is the same. Only polygons of as many
    // vertices whose bounds begin within the tolerance of SameAs (1e-6) can
    // be the same; they lie side by side in the order by vertex count, then
    // left edge.
    const int n = AResult.Count();
    struct TKey {
        int Count;
        double Left;
        int Index;
    };
    std::vector<TKey> Keys;
    Keys.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const TGeometry& G = AResult.Areas(i)->Contour();
        if (G.Count() == 0)
            continue;
        const TRRect B = G.Bounds();
        const double Left = std::min(B.MinX(), B.MaxX());
        // Bounds that are no numbers are the same as none.
        if (std::isfinite(Left))
            Keys.push_back({G.Count(), Left, i});
    }
    std::sort(Keys.begin(), Keys.end(), [](const TKey& A, const TKey& B) {
        return A.Count < B.Count || (A.Count == B.Count && A.Left < B.Left);
    });
    // Wider than the tolerance of the bounds' comparison.
    constexpr double Window = 2e-6;
    std::vector<char> Goes(std::size_t(n), 0);
    TCancelPoll Poll(AControl);
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        if (Poll())
            return false;
        const TKey& Ki = Keys[k];
        const TGeometry& A = AResult.Areas(Ki.Index)->Contour();
        const auto Check = [&](std::size_t m) {
            const TKey& Kj = Keys[m];
            if (Kj.Index > Ki.Index && SamePolygon(A, AResult.Areas(Kj.Index)->Contour()))
                Goes[std::size_t(Ki.Index)] = 1;
        };
        for (std::size_t m = k + 1; m < Keys.size() && !Goes[std::size_t(Ki.Index)] && Keys[m].Count == Ki.Count &&
                                    !(Keys[m].Left - Ki.Left > Window);
             ++m)
            Check(m);
        for (std::size_t m = k; m-- > 0 && !Goes[std::size_t(Ki.Index)] && Keys[m].Count == Ki.Count &&
                                !(Ki.Left - Keys[m].Left > Window);)
            Check(m);
    }
    for (int i = 0; i < n; ++i)
        if (Goes[std::size_t(i)])
            AResult.Areas(i)->Contour().Clear();
    AResult.RemoveEmptyAreas();
    return true;
}
