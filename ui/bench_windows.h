#pragma once

#include "board/boards.h"
#include "port/tap_port.h"
#include "session/keeper.h"
#include "ui/board_view.h"
#include "ui/tform1.h"

namespace qor {

class ErrorSink;
class PortIo;

// The main window and the board window tied as the program ties them. Every session is kept on
// disk as it goes; the keeper outlives the board window and writes what is left when it goes.
// The board window is told of each byte on its way to the port, and of a port lost or refusing.
class BenchWindows {
public:
    // boards: the simulated board's, which the drawing reads; null on a real port, where the
    // bytes written are recorded here for it. keeper_folder: empty for the person's own.
    BenchWindows(PortIo& io, const board::BoardsByAddress* boards, ErrorSink& errors,
                 const std::string& keeper_folder = {});

    session::Keeper keeper;

private:
    board::BoardsByAddress written_;

public:
    BoardView view;
    TapPort tap;
    TForm1 form;
};

} // namespace qor
