#pragma once

// The bench's one table: each row a measurement, its value, its target and whether it was met,
// printed in Markdown at the end.

#include <string>
#include <vector>

namespace qor::bench {

double median(std::vector<double> v);
double percentile(std::vector<double> v, double p);
std::string fmt(const char* f, double v);
// ok: 1 met, 0 not met, -1 a reference without a target.
void row(std::string name, std::string value, std::string target = "", int ok = -1);
void print_table();

} // namespace qor::bench
