/*
 * Turns one clock reading and one memory reading into a line.
 */
#include "first_paint_report.h"

#include "proc_status.h"

#include <cstdio>
#include <cstring>
#include <ctime>

void report_first_paint()
{
    timespec now {};
    // Read before /proc, so that cost stays out.
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    std::printf("%lld %lld\n", nanoseconds, status_bytes("VmRSS"));
    std::fflush(stdout);
}
