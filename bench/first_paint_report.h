#pragma once

// What each start-up child of bench_startup writes to its standard output once
// its window has painted for the first time: the monotonic clock in
// nanoseconds (the parent took the same clock just before starting it) and the
// resident memory in bytes, on one line.
void report_first_paint();

#include "proc_status.h" // status_bytes, for the children's own figures
