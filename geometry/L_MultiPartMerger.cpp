/*
 * Joins clockwise copies of closed rings into outlines with holes. Add and Clear mark the merge as
 * stale; Count and Polygon merge on demand. MergeParts rebuilds the output from copies of the
 * input each time, with FRoles matching the input by index.
 */
#include "geometry/L_MultiPartMerger.h"

#include "geometry/L_GeoInfo.h"

#include <algorithm>
#include <numeric>
#include <vector>

TMultiPartMerger::TMultiPartMerger()
    : FInput(std::make_unique<TGeometryList>(true)), FOutput(std::make_unique<TGeometryList>(true))
{
}

TMultiPartMerger::~TMultiPartMerger() = default;

void TMultiPartMerger::Add(const TGeometry& APoly, TRingRole ARole)
{
    if (!APoly.Closed())
        return;
    std::unique_ptr<TGeometry> Ring = APoly.Clone();
    Ring->SetClockwise();
    FInput->Add(Ring.release());
    FRoles.push_back(ARole);
    FMerged = false;
}

void TMultiPartMerger::Clear()
{
    FInput->Clear();
    FRoles.clear();
    FMerged = false;
}

bool TMultiPartMerger::MergeParts()
{
    if (FMerged)
        return FInput->Count() > FOutput->Count();
    FOutput->Clear();

    // Work on copies, so that a later merge starts again from the rings as
    // they were added.
    const int n = FInput->Count();
    std::vector<TGeometry> Rings;
    Rings.reserve(static_cast<std::size_t>(n));
    struct TKey {
        TRRect Bounds;
        double Area;
    };
    std::vector<TKey> Keys;
    Keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Rings.push_back(*FInput->Items(i));
        Keys.push_back({Rings.back().Bounds(), Rings.back().Area()});
    }
    std::vector<int> Order(static_cast<std::size_t>(n));
    std::iota(Order.begin(), Order.end(), 0);
    // The order is left edge ascending, then larger Area, then input index. For example: MinX 0
    // with area 100, then MinX 0 with area 4, then MinX 2. The index tie-break makes the order the
    // same on every merge.
    std::sort(Order.begin(), Order.end(), [&Keys](int A, int B) {
        const TKey &KA = Keys[static_cast<std::size_t>(A)], &KB = Keys[static_cast<std::size_t>(B)];
        if (KA.Bounds.MinX() != KB.Bounds.MinX())
            return KA.Bounds.MinX() < KB.Bounds.MinX();
        if (KA.Area != KB.Area)
            return KA.Area > KB.Area;
        return A < B;
    });

    for (int k = 1; k < n; ++k) {
        const std::size_t c = static_cast<std::size_t>(Order[static_cast<std::size_t>(k)]);
        TGeometry& Candidate = Rings[c];
        if (Candidate.Count() == 0 || FRoles[c] == rrOutline)
            continue;
        for (int j = 0; j < k; ++j) {
            const std::size_t o = static_cast<std::size_t>(Order[static_cast<std::size_t>(j)]);
            // An earlier ring already joined as a hole is empty now and takes no ring, so a ring
            // inside it stays a polygon of its own.
            TGeometry& Outline = Rings[o];
            // The bounds test InsertHole starts with, on bounds kept aside
            // (a hole joined in does not change an outline's bounds).
            if (Outline.Count() == 0 || FRoles[o] == rrHole || !Keys[o].Bounds.ContainsRect(Keys[c].Bounds))
                continue;
            // The first ring that accepts the candidate keeps it; the emptied candidate is then
            // left out of the output.
            if (Outline.InsertHole(Candidate)) {
                Candidate.Clear();
                break;
            }
        }
    }

    for (TGeometry& Ring : Rings)
        if (Ring.Count() > 0)
            FOutput->Add(new TGeometry(std::move(Ring)));
    FMerged = true;
    // Each joined hole leaves one fewer polygon, so a smaller count means at least one join.
    return FOutput->Count() < FInput->Count();
}

int TMultiPartMerger::Count()
{
    MergeParts();
    return FOutput->Count();
}

TGeometry& TMultiPartMerger::Polygon(int index)
{
    MergeParts();
    return *FOutput->Items(index);
}
