#pragma once

#include <fstream>
#include <unistd.h>

namespace qor {

// Resident memory of this process, KiB.
inline double rss_kib() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

} // namespace qor
