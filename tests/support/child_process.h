#pragma once

#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `work` in a forked child and returns its exit code, 99 when it threw, or
// 100 + the signal that ended it (-1 when there was no child). With `seconds`
// other than 0
// the child is stopped after that long, and its memory is bounded, so that a
// read that would block or never end fails the test instead of holding it or
// taking the computer's memory with it.
inline int in_child(unsigned seconds, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (seconds != 0) {
            ::alarm(seconds);
#if !defined(__SANITIZE_ADDRESS__)
            const rlimit memory { rlim_t(2) << 30, rlim_t(2) << 30 };
            ::setrlimit(RLIMIT_AS, &memory);
#endif
        }
        int code = 0;
        try {
            code = work();
        } catch (...) {
            code = 99;
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

inline int in_child(const std::function<int()>& work) { return in_child(0, work); }
