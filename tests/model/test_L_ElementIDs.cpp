/*
 * Tests of the element ID registry. After a reset, new IDs count up from one. A registered ID is
 * kept once and raises the next new ID above it. When the highest is INT_MAX, the lowest free ID
 * is given out instead.
 */
#include "model/L_ElementIDs.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ElementIDRegistry, NewIDsCountUpFromOneAfterAReset)
{
    ResetElementIDs();
    EXPECT_EQ(NextElementID(), 1);
    EXPECT_EQ(NextElementID(), 2);
    EXPECT_EQ(NextElementID(), 3);
    ResetElementIDs();
    EXPECT_EQ(HighestElementID(), 0);
    EXPECT_EQ(RegisteredElementIDCount(), 0);
    EXPECT_EQ(NextElementID(), 1);
}

TEST(ElementIDRegistry, RegisteredIDRaisesTheHighestAndIsKeptOnce)
{
    ResetElementIDs();
    NextElementID();
    NextElementID();
    NextElementID();
    RegisterElementID(17);
    RegisterElementID(17);
    RegisterElementID(5); // below the highest: registered, highest unchanged
    EXPECT_EQ(HighestElementID(), 17);
    // Three drawn IDs (1, 2, 3) plus 17 and 5 make five; the second 17 adds nothing.
    EXPECT_EQ(RegisteredElementIDCount(), 5);
    EXPECT_TRUE(ElementIDRegistered(5));
    EXPECT_EQ(NextElementID(), 18);
}

TEST(ElementIDRegistry, HighestPossibleIDFallsBackOnTheLowestFreeOne)
{
    ResetElementIDs();
    RegisterElementID(1);
    RegisterElementID(2);
    RegisterElementID(4);
    RegisterElementID(INT_MAX);
    EXPECT_EQ(NextElementID(), 3);
    EXPECT_EQ(NextElementID(), 5);
    EXPECT_EQ(HighestElementID(), INT_MAX);
    EXPECT_TRUE(ElementIDRegistered(3));
    ResetElementIDs();
}

} // namespace
