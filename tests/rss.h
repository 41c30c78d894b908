#pragma once

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <map>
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

// The heap's bytes in use, KiB: the chunks handed out in every arena (glibc's mallinfo2 sums
// them all in uordblks, whatever older manual pages say; test_rss checks it) and the large
// blocks mapped on their own. A leaked block counts here at once, whether or not the allocator
// had its pages resident already.
inline double heap_kib() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / 1024.0;
}

// A point to fit a line through; points of one group may lie at a level of their own.
struct Point {
    int group;
    double x, y;
};

// The slope of the least-squares line through the points, each group's mean taken out first,
// so that what sets a group apart does not pass for growth. 0 where x never changes within a
// group.
inline double fitted_slope(const std::vector<Point>& points) {
    struct Sums {
        double x = 0, y = 0, n = 0;
    };
    std::map<int, Sums> groups;
    for (const Point& p : points) {
        Sums& g = groups[p.group];
        g.x += p.x;
        g.y += p.y;
        g.n += 1;
    }
    double cov = 0, var = 0;
    for (const Point& p : points) {
        const Sums& g = groups[p.group];
        const double dx = p.x - g.x / g.n, dy = p.y - g.y / g.n;
        cov += dx * dy;
        var += dx * dx;
    }
    return var > 0 ? cov / var : 0;
}

struct Sample {
    double seconds;
    double kib;
};

// Growth in KiB per hour: the slope of the least-squares line through the samples. 0 for
// fewer than two distinct times.
inline double growth_per_hour(const std::vector<Sample>& samples) {
    std::vector<Point> points;
    for (const Sample& s : samples)
        points.push_back({0, s.seconds, s.kib});
    return fitted_slope(points) * 3600.0;
}

// The heap at one moment of a soak, with how far the soak had come by then and the step the
// window showed.
struct HeapSample {
    double seconds;
    double actions; // clicks and keys made so far
    double boxes;   // error boxes shown so far
    int step;
    double kib; // heap_kib()
};

// The heap's growth fitted against time, against the actions made and against the error
// boxes shown. Against the actions and the boxes, it does not depend on how fast the machine
// drives the window. Each step holds a heap of its own size (steps 14 and 15 some 300 KiB
// apart), and a run may dwell on one step more in its second half than in its first: the
// samples are fitted with a level for each step.
struct HeapGrowth {
    double kib_per_hour = 0;
    double bytes_per_action = 0;
    double bytes_per_box = 0;
};

inline HeapGrowth heap_growth(const std::vector<HeapSample>& samples) {
    std::vector<Point> by_time, by_action, by_box;
    for (const HeapSample& s : samples) {
        by_time.push_back({s.step, s.seconds, s.kib});
        by_action.push_back({s.step, s.actions, s.kib * 1024});
        by_box.push_back({s.step, s.boxes, s.kib * 1024});
    }
    return {fitted_slope(by_time) * 3600.0, fitted_slope(by_action), fitted_slope(by_box)};
}

// What the heap may gain over a short soak, on the lines fitted against the error boxes and
// the actions; neither depends on how fast the machine drives the window. A clean minute fits
// a few hundred bytes per box and 10 to 20 per action, growth that slows over the following
// minutes. A kilobyte kept per error box adds at least 1040 bytes per box (the block with its
// header) to that. The growth per hour is printed, not judged: for clean code as for a leak,
// it rises with the machine's speed.
constexpr double kHeapPerBox = 1024;  // bytes
constexpr double kHeapPerAction = 40; // bytes

// The bounds the growth passes, one line each; empty when it stays within both.
inline std::vector<std::string> heap_faults(const HeapGrowth& g) {
    std::vector<std::string> faults;
    char line[160];
    if (g.bytes_per_box > kHeapPerBox) {
        std::snprintf(line, sizeof line,
                      "the heap grows by %.0f bytes per error box (at most %.0f)", g.bytes_per_box,
                      kHeapPerBox);
        faults.emplace_back(line);
    }
    if (g.bytes_per_action > kHeapPerAction) {
        std::snprintf(line, sizeof line, "the heap grows by %.1f bytes per action (at most %.0f)",
                      g.bytes_per_action, kHeapPerAction);
        faults.emplace_back(line);
    }
    return faults;
}

} // namespace qor
