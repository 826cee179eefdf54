// Elements created and cloned at once on two threads, as the contour
// calculation clones its model copy while the user-interface thread creates
// elements. Run under ThreadSanitizer (label "tsan") to show the ID registry's
// guard is complete.

#include "geometry/L_GeoInfo.h"
#include "model/L_ElementData.h"
#include "model/L_ElementIDs.h"
#include "model/L_ElementKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(ElementIDRegistryThreads, TwoThreadsCreatingAndCloningGetNoDuplicateIDs)
{
    constexpr int PerThread = 10000;
    ResetElementIDs();
    auto work = [](std::vector<int>& AIDs) {
        AIDs.reserve(2 * PerThread);
        for (int i = 0; i < PerThread; ++i) {
            TWorkAreaED area(0);
            area.Geometry()->Add(i, i, 0, 0);
            std::unique_ptr<TElementData> kept = area.Clone(false);     // same ID, registered again
            std::unique_ptr<TElementData> pasted = area.Clone(true);    // a new ID
            if (kept->ElementId() != area.ElementId())
                AIDs.push_back(-1);
            AIDs.push_back(area.ElementId());
            AIDs.push_back(pasted->ElementId());
        }
    };
    std::vector<int> first, second;
    std::thread worker(work, std::ref(first));
    work(second);
    worker.join();

    std::vector<int> all = first;
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), 4u * PerThread);
    EXPECT_EQ(all.front(), 1);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(HighestElementID(), 4 * PerThread);
    EXPECT_EQ(RegisteredElementIDCount(), 4 * PerThread);
}

} // namespace
