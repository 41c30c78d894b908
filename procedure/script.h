#pragma once

#include "board/steps.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace qor {

constexpr int kTableSteps = 41;
constexpr int kLinesPerStep = 12;

// The instruction text of every step: 41 steps of 12 lines, of which only 0 to 15 are used.
// An empty line is not shown.
using TextTable = std::array<std::array<QString, kLinesPerStep>, kTableSteps>;

// Fills steps 0 to 15 of txt; the other lines are left as they are.
void set_txt(TextTable& txt);

// The lines shown for step n: its non-empty lines, in order.
QStringList step_lines(const TextTable& txt, int n);

// "img/sh<n>.bmp", relative to the current directory.
QString picture_name(int n);

// The bytes written to the port when step n is entered, in order; none outside 0 to 15.
std::vector<std::uint8_t> port_writes(int n);

// The jog buttons and the spindle switch are shown at the last step only.
bool jog_shown(int n);

} // namespace qor
