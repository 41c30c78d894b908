#pragma once

#include <QImage>

namespace qor {

// The program's icon: a blue open-end spanner on the left, "QOR" in red capitals reading
// bottom to top on the right, on a transparent ground, in at most 16 colours.
QImage draw_main_icon(int size = 32);

} // namespace qor
