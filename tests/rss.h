#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qor {

// Resident memory of this process, KiB.
inline double rss_kib() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Resident memory by kind, KiB: anonymous (the heap and other private memory), file pages
// (code and fonts, paged in as they are first used) and shared memory (X images).
struct RssParts {
    double anon = 0, file = 0, shmem = 0;
};

inline RssParts rss_parts() {
    RssParts parts;
    std::ifstream in("/proc/self/status");
    std::string key;
    double value = 0;
    while (in >> key) {
        if (key == "RssAnon:" && in >> value)
            parts.anon = value;
        else if (key == "RssFile:" && in >> value)
            parts.file = value;
        else if (key == "RssShmem:" && in >> value)
            parts.shmem = value;
    }
    return parts;
}

struct Sample {
    double seconds;
    double kib;
};

// Growth in KiB per hour: the slope of the least-squares line through the samples, so that
// one late spike moves it little. 0 for fewer than two distinct times.
inline double growth_per_hour(const std::vector<Sample>& samples) {
    const double n = double(samples.size());
    double st = 0, sm = 0;
    for (const Sample& s : samples) {
        st += s.seconds;
        sm += s.kib;
    }
    if (samples.size() < 2)
        return 0;
    const double mt = st / n, mm = sm / n;
    double cov = 0, var = 0;
    for (const Sample& s : samples) {
        cov += (s.seconds - mt) * (s.kib - mm);
        var += (s.seconds - mt) * (s.seconds - mt);
    }
    return var > 0 ? cov / var * 3600.0 : 0;
}

} // namespace qor
