#pragma once

// One value as a meter gives it, with what it measures. Plain C++.

#include <chrono>
#include <string>

namespace qor::meter {

using Clock = std::chrono::steady_clock;

enum class Quantity { Voltage, Current, Resistance, Continuity, Other };

struct Sample {
    double value = 0;
    // Decimals the meter shows; negative when it shows only tens, hundreds, ...
    int digits = 3;
    Quantity quantity = Quantity::Voltage;
    bool dc = false;
    bool ac = false;
    bool diode = false;
    // The unit's symbol of an Other quantity ("Гц"), or its name in the messages ("hertz").
    std::string other_unit;
    std::string other_name;
    Clock::time_point time{};
};

// Volts measured as DC: what every step's reading is.
bool is_dc_volts(const Sample& s);
// Ohms: what the ground's continuity is measured in.
bool is_ohms(const Sample& s);

// "4,987 В DC", "0,3 Ом": the meter's digits, a decimal comma, the unit, and DC/AC where the
// meter says which.
std::string format_sample(const Sample& s);
// What the meter is set to, for a message: "AC volts", "DC amperes", "ohms", "hertz".
std::string mode_name(const Sample& s);
// "the meter measures AC volts: set it to DC V"; wanted is "DC V" or "ohms".
std::string wrong_mode(const Sample& s, const std::string& wanted);

} // namespace qor::meter
