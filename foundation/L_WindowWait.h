#pragma once
// Waiting for another program or service without freezing the window.
//
// RunWhileWindowWaits runs a blocking call (a request to a server, which may
// not answer) on a thread of its own, while the calling thread, the window's,
// keeps its event loop going: windows are repainted and timers fire, and the
// pointer shows that the program waits. What
// the user types or clicks meanwhile is dropped, not kept for later, so that
// nothing the user did while the program was busy reaches the project
// afterwards; a request to close a window is dropped the same way.
//
// The wait is bounded. A call still running after ABoundMs is left to end on
// its own thread (it must own what it works on: it is handed over as a
// shared object) and the caller is told so; the program joins such threads
// when it ends. A call that needs a bound of its own (the print system's
// requests have one) is given a longer one here, so that it normally reports
// its own timeout first.
//
// Off the window's thread, or without an application, the call runs in
// place and the bound does not apply.

#include <functional>

// Runs AWork as told above; true when it ended within ABoundMs. An exception
// AWork raises passes to the caller.
bool RunWhileWindowWaits(std::function<void()> AWork, int ABoundMs);

// For long work of the window's own thread, between its steps: the windows
// are repainted and the timers due run, once; what the user typed or clicked
// meanwhile is dropped as above. Nothing on another thread.
void KeepWindowsDrawn();
