/*
 * Each Calculate reduces the values added since the last Clear, and writes Value only when there
 * are enough of them.
 */
#include "foundation/L_ValueCumulator.h"

#include "foundation/L_Decibel.h"

#include <algorithm>

bool TCumulatorDecibel::Calculate(double& Value)
{
    if (FValues.empty())
        return false;
    Value = TDecibel::Add(FValues);
    return true;
}

bool TCumulatorDifference::Calculate(double& Value)
{
    if (FValues.size() != 2)
        return false;
    // For example, the values 5 and then 3 give 2.
    Value = FValues[0] - FValues[1];
    return true;
}

bool TCumulatorMaximum::Calculate(double& Value)
{
    if (FValues.empty())
        return false;
    Value = *std::max_element(FValues.begin(), FValues.end());
    return true;
}
