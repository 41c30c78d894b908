#pragma once

namespace qor {

class BoardView;
class TForm1;

// Ties the board window to the main window: the main window's menu entry and shortcut open it,
// the jog tick chosen in either is the one both show, the session follows the port box, and
// the board window's step keys and buttons are the main window's own handlers.
void link_board_view(TForm1& form, BoardView& view);

} // namespace qor
