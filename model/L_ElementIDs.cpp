#include "model/L_ElementIDs.h"

#include "foundation/L_Exceptions.h"

#include <climits>
#include <mutex>
#include <unordered_set>

namespace {

struct TElementIDRegistry {
    std::mutex Lock;
    int Highest = 0;
    std::unordered_set<int> Used;
    // Every positive ID below this one is registered. IDs are only ever added
    // between resets, so the search for a free ID never has to look back.
    int LowestFreeCandidate = 1;
};

TElementIDRegistry& Registry()
{
    static TElementIDRegistry registry;
    return registry;
}

} // namespace

int NextElementID()
{
    TElementIDRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    // Every registered ID is at most the highest, so the one above it is free.
    if (r.Highest < INT_MAX) {
        ++r.Highest;
        r.Used.insert(r.Highest);
        return r.Highest;
    }
    // Nothing above INT_MAX: fall back on the lowest positive ID still free.
    while (r.LowestFreeCandidate < INT_MAX && r.Used.count(r.LowestFreeCandidate) != 0)
        ++r.LowestFreeCandidate;
    if (r.Used.count(r.LowestFreeCandidate) != 0)
        throw ERangeError(QStringLiteral("NextElementID - Inget fritt element-ID kvar"));
    r.Used.insert(r.LowestFreeCandidate);
    return r.LowestFreeCandidate;
}

void RegisterElementID(int AID)
{
    TElementIDRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Used.insert(AID);
    if (AID > r.Highest)
        r.Highest = AID;
}

void ResetElementIDs()
{
    TElementIDRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Highest = 0;
    r.Used.clear();
    r.LowestFreeCandidate = 1;
}

int HighestElementID()
{
    TElementIDRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    return r.Highest;
}

bool ElementIDRegistered(int AID)
{
    TElementIDRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    return r.Used.count(AID) != 0;
}

int RegisteredElementIDCount()
{
    TElementIDRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    return static_cast<int>(r.Used.size());
}

int ClaimElementID(int AID)
{
    if (AID != 0) {
        TElementIDRegistry& r = Registry();
        std::lock_guard<std::mutex> guard(r.Lock);
        if (r.Used.insert(AID).second) {
            if (AID > r.Highest)
                r.Highest = AID;
            return AID;
        }
    }
    return NextElementID();
}
