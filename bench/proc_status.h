#pragma once

// A figure of this process's memory now, from /proc/self/status, in bytes; 0
// when it cannot be read. `field` is VmRSS (resident) or VmHWM (the peak).
long long status_bytes(const char* field);
