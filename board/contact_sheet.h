#pragma once

#include <QImage>

namespace qor::board {

// All sixteen step pictures side by side, four to a row, half size, for the README.
QImage contact_sheet();

} // namespace qor::board
