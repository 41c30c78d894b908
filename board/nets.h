#pragma once

// The controller's wiring as the meter sees it: every measuring point, where it sits on its
// signal's path (PC port -> cable -> connector pin -> track -> latch input -> latch -> latch
// output -> base resistor -> transistor -> motor lead), its name, its place on the drawing and
// the points just before it. board/points.h says which steps ask for which point.

#include "board/data_byte.h"
#include "board/geometry.h"
#include "board/latch_pins.h"

#include <string>
#include <string_view>
#include <vector>

namespace qor::board {

enum class Stage {
    Connector,     // LPT:p, a data line at the controller's connector
    LatchInput,    // TM5.k:1, 2, 5, 6, the coil bits
    LatchEnable,   // TM5.k:12 (bits 0, 1) and TM5.k:3 (bits 2, 3)
    LatchOutput,   // TM5.k:14, 13, 9, 8
    Driver,        // VTn:EC, ground to the transistor's "black" motor lead
    SpindleBase,   // KT972:B, the base resistor
    SpindleSwitch, // KT972:EC
    Motor,         // M:X+ .. M:Z-, the rotor turns
    Supply,        // +5V (TM5.1 pin 4), +12V (the drivers' supply)
    Ground,        // GND: the PC's ground (cable pins 18-25) to the board's
};

struct Node {
    std::string id; // "LPT:2", "TM5.1:14", "VT1:EC", "KT972:B", "M:X+", "+5V", "GND"
    Stage stage = Stage::Connector;
    Axis axis = Axis::X; // latches, drivers, motors
    int bit = 0;         // the data bit it carries; for drivers and outputs the coil bit
    int pin = 0;         // connector or latch pin
    int transistor = 0;  // VT1..VT12
    Direction turn = Direction::Forward; // motors
    std::string net;                     // the copper it sits on: "D0".."D7", "TM5.1:Q0", ...
    // The points the signal passes through just before this one.
    std::vector<std::string> upstream;
    std::string name; // plain Russian: "LPT, контакт 2 (bit 0)"
    // The name where a line of a list is all the room there is: "LPT 2 (bit 0)", "VT5 (ось У)".
    std::string short_name;
    geometry::Spot at; // on the live view's drawing
};

// Every measuring point of the board, connector first, then motors, supplies and ground.
const std::vector<Node>& nodes();
// nullptr for an id the board does not have.
const Node* node(std::string_view id);
// The node and everything upstream of it, nearest first: the signal's whole path.
std::vector<const Node*> signal_path(std::string_view id);

// The driver's number, VT1..VT12.
constexpr int transistor_number(Axis axis, int coil_bit) {
    return static_cast<int>(axis) * 4 + coil_bit + 1;
}
// "X", "Y", "Z".
char axis_letter(Axis axis);

// The ids of the points and parts, built here alone: "LPT:2" (data bit 0), "TM5.1" (the X
// latch), "TM5.1:14", "VT1", "VT1:EC", "M:X+".
std::string lpt_id(int bit);
std::string latch_chip(Axis axis);
std::string latch_id(Axis axis, int pin);
std::string transistor_id(int transistor);
std::string driver_id(Axis axis, int coil_bit);
std::string driver_id(int transistor);
std::string motor_id(Axis axis, Direction turn);
inline constexpr const char* kLogicSupplyId = "+5V";
inline constexpr const char* kDriverSupplyId = "+12V";
inline constexpr const char* kGroundId = "GND";
inline constexpr const char* kSpindleBaseId = "KT972:B";
inline constexpr const char* kSpindleSwitchId = "KT972:EC";
// "ТМ5 №1 (ось Х)", "ось Х": the Russian names of a latch and an axis.
std::string latch_title(Axis axis);
std::string axis_name(Axis axis);

} // namespace qor::board
