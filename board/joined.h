#pragma once

// Items written one after another with a separator: "VT3, R:VT3". Plain C++.

#include <string>
#include <vector>

namespace qor::board {

inline std::string joined(const std::vector<std::string>& items, const char* separator = ", ") {
    std::string out;
    for (const std::string& s : items)
        out += (out.empty() ? "" : separator) + s;
    return out;
}

} // namespace qor::board
