/*
 * Collects the bench's rows and prints them as one Markdown table, with the small statistics and
 * formatting the rows need. row appends to a list shared by the whole process and without a lock,
 * and print_table walks that list twice, first for the column widths and then for the output.
 */
#include "bench/table.h"

#include <algorithm>
#include <cstdio>

namespace qor::bench {
namespace {

struct Row {
    std::string name;
    std::string value;
    std::string target;
    std::string met; // "yes", "no" or "" for a reference
};

std::vector<Row> rows;

// Characters, not bytes: a row may name a button in Russian.
std::size_t width(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte Cyrillic
    // letter counts once.
    return std::size_t(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// s and spaces to w characters, on the left or the right.
std::string padded(const std::string& s, std::size_t w, bool right = false) {
    // Tested before subtracting, because the unsigned difference would wrap for a string wider
    // than w.
    const std::string pad(w > width(s) ? w - width(s) : 0, ' ');
    return right ? pad + s : s + pad;
}

} // namespace

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // Rounds to the nearest index without interpolating: p99 of 201 values is index 198.
    const auto i = static_cast<std::size_t>(p / 100.0 * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

std::string fmt(const char* f, double v) {
    // Longer results are cut at 63 characters. f has to hold exactly one conversion for a double.
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

void row(std::string name, std::string value, std::string target, int ok) {
    rows.push_back(
        {std::move(name), std::move(value), std::move(target), ok < 0 ? "" : (ok ? "yes" : "no")});
}

void print_table() {
    // The lengths of the headings "measurement", "value" and "target", the least each column
    // needs.
    std::size_t w0 = 11, w1 = 5, w2 = 6;
    for (const Row& r : rows) {
        w0 = std::max(w0, width(r.name));
        w1 = std::max(w1, width(r.value));
        w2 = std::max(w2, width(r.target));
    }
    // padded does the aligning since printf's own field widths count bytes.
    std::printf("\n| %s | %s | %s | met |\n", padded("measurement", w0).c_str(),
                padded("value", w1, true).c_str(), padded("target", w2).c_str());
    std::printf("|%s|%s|%s|-----|\n", std::string(w0 + 2, '-').c_str(),
                std::string(w1 + 2, '-').c_str(), std::string(w2 + 2, '-').c_str());
    for (const Row& r : rows)
        std::printf("| %s | %s | %s | %-3s |\n", padded(r.name, w0).c_str(),
                    padded(r.value, w1, true).c_str(), padded(r.target, w2).c_str(), r.met.c_str());
}

} // namespace qor::bench
