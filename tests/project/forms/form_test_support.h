#pragma once
// Helpers of the side form tests: typing into a grid cell as a user does
// (user_input.h) and counting the commands a form's section sends over the
// observer.

#include "model/Observer.h"
#include "tests/foundation/controls/user_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Counts the observer's calculate-all and zoom-extents commands for as long
// as it lives.
struct TCommandCounts {
    int CalculateAll = 0;
    int ZoomExtents = 0;

    TCommandCounts()
    {
        FHandlers.push_back(
            GetObserver().RegisterMethod(omtExecuteCalculateAll, TOnCommandMethod([this] { ++CalculateAll; })));
        FHandlers.push_back(
            GetObserver().RegisterMethod(omtExecuteZoomExtents, TOnCommandMethod([this] { ++ZoomExtents; })));
    }
    TCommandCounts(const TCommandCounts&) = delete;
    TCommandCounts& operator=(const TCommandCounts&) = delete;
    void Reset() { CalculateAll = ZoomExtents = 0; }

private:
    std::vector<std::unique_ptr<TObserverMethod>> FHandlers;
};
