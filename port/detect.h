#pragma once

#include <string>
#include <vector>

namespace qor {

// A parallel port the kernel knows of.
struct ParallelPort {
    int index; // N of parportN, and of /dev/parportN
    int base;  // I/O address of the data register
    bool operator==(const ParallelPort&) const = default;
};

// Reads the ports from <root>/proc/sys/dev/parport/parport*/base-addr (first number is the
// base) and from the "parportN" lines of <root>/proc/ioports; the first source wins where both
// name a port. Unreadable or malformed entries are skipped. Sorted by index.
std::vector<ParallelPort> detect_ports(const std::string& root = "/");

} // namespace qor
