#pragma once

#include <QImage>

namespace qor {

// The program's icon: a blue open-end spanner on the left, "QOR" in red capitals reading
// bottom to top on the right, on a transparent ground. At 32 pixels it is the program's own
// icon: hard edges, at most 16 colours. Other sizes are drawn smooth, for desktop menus.
QImage draw_main_icon(int size = 32);

} // namespace qor
