#pragma once

// Russian numerals with their noun: "1 шаг", "3 шага", "5 шагов", "21 шаг", "12 шагов".

#include <string>

namespace qor::board {

// The noun's form for n: one ("шаг"), few ("шага"), many ("шагов").
inline const char* plural_form(long n, const char* one, const char* few, const char* many) {
    const long m = (n < 0 ? -n : n) % 100;
    if (m >= 11 && m <= 14)
        return many;
    switch (m % 10) {
    case 1:
        return one;
    case 2:
    case 3:
    case 4:
        return few;
    default:
        return many;
    }
}

inline std::string count(long n, const char* one, const char* few, const char* many) {
    return std::to_string(n) + " " + plural_form(n, one, few, many);
}

} // namespace qor::board
