#pragma once
// The program's clock: the local date and time that records take when they
// are made or saved (a project's creation and change dates). The system's
// clock is installed at start; tests and the demo project's builder install a
// fixed one, so that what they write is the same on every run.

#include <QDateTime>

#include <functional>

using TClock = std::function<QDateTime()>;

// The installed clock's local date and time.
QDateTime CurrentDateTime();
// Installs AClock (an empty one brings the system's clock back) and returns
// the clock installed before.
TClock SetClock(TClock AClock);
