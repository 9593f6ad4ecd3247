#pragma once
#include <cstdio>

// The peak of this process's own memory in KiB (VmHWM): getrusage's figure
// would also count the parent's pages, which a spawned child shares until its exec.
inline long PeakKiBSinceExec()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb;
}
