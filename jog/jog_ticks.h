#pragma once

namespace qor {

// The jog ticks offered in the main window's menu and the board window's choice, in ms.
inline constexpr int kJogTicks[3] = {1, 5, 20};

} // namespace qor
