#pragma once
// A machine that gives no more threads, for the time of a scope: a new
// thread's stack is made larger than any address space, so that creating a
// thread fails as it does when the system is out of threads or memory
// (std::thread raises std::system_error, QThread::start starts nothing).
// Threads already running go on.

#include <gtest/gtest.h>

#include <cstddef>
#include <system_error>
#include <thread>

#include <pthread.h>

class TNoNewThreads {
public:
    TNoNewThreads()
    {
        pthread_attr_t Huge;
        EXPECT_EQ(::pthread_getattr_default_np(&Huge), 0);
        EXPECT_EQ(::pthread_attr_getstacksize(&Huge, &FOldStack), 0);
        EXPECT_EQ(::pthread_attr_setstacksize(&Huge, size_t(1) << 46), 0);
        EXPECT_EQ(::pthread_setattr_default_np(&Huge), 0);
        ::pthread_attr_destroy(&Huge);
        // Without this, the test would not show what it means to.
        EXPECT_THROW(std::thread([] {}).join(), std::system_error) << "a thread could still be made";
    }
    ~TNoNewThreads()
    {
        pthread_attr_t Old;
        if (::pthread_getattr_default_np(&Old) == 0) {
            ::pthread_attr_setstacksize(&Old, FOldStack);
            ::pthread_setattr_default_np(&Old);
            ::pthread_attr_destroy(&Old);
        }
    }
    TNoNewThreads(const TNoNewThreads&) = delete;
    TNoNewThreads& operator=(const TNoNewThreads&) = delete;

private:
    size_t FOldStack = 0;
};
