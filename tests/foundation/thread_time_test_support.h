#pragma once
// Processor time of the calling thread, for the tests that hold work to a
// time limit ("does not hang", "is not quadratic").

#include <ctime>

// Seconds of processor time the calling thread has used: other programs on a
// busy machine, which make the thread wait for a processor, do not add to it.
inline double ThreadProcessorSeconds()
{
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Seconds taken by F: processor time of this thread, so that other programs
// on a busy machine do not count against the limits of the timed tests.
template <class TF>
double ThreadSeconds(TF&& F)
{
    const double Start = ThreadProcessorSeconds();
    F();
    return ThreadProcessorSeconds() - Start;
}
