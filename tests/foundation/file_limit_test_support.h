#pragma once
// A file-size limit for the time of a scope, so that writes fail with "File
// too large" (EFBIG) as they would on a full disk; SIGXFSZ is ignored
// meanwhile. Root is not stopped by permission bits, but by this.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t ABytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &FOld), 0);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit Small = FOld;
        Small.rlim_cur = ABytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    struct rlimit FOld {};
    void (*FOldHandler)(int) = nullptr;
};
