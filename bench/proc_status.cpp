/*
 * Scans the status file line by line and turns the field's kB into bytes.
 */
#include "proc_status.h"

#include <cstdio>
#include <cstring>

long long status_bytes(const char* field)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    long long kb = 0;
    const std::size_t length = std::strlen(field);
    // The colon rejects longer names that merely begin with `field`.
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
            std::sscanf(line + length + 1, "%lld", &kb);
    std::fclose(status);
    return kb * 1024;
}
