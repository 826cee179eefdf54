/*
 * Keeps one process-wide clock in a function-local static, and uses the system's clock while the
 * installed one is empty.
 */
#include "foundation/L_Clock.h"

#include <utility>

namespace {

TClock& InstalledClock()
{
    static TClock Clock;
    return Clock;
}

} // namespace

QDateTime CurrentDateTime()
{
    const TClock& Clock = InstalledClock();
    return Clock ? Clock() : QDateTime::currentDateTime();
}

TClock SetClock(TClock AClock)
{
    return std::exchange(InstalledClock(), std::move(AClock));
}
