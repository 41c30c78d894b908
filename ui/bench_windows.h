#pragma once

#include "board/boards.h"
#include "port/tap_port.h"
#include "session/keeper.h"
#include "ui/board_view.h"
#include "ui/tform1.h"

#include <QTimer>

namespace qor {

class ErrorSink;
class PortIo;

// The main window and the board window tied as the program ties them. Every session is kept on
// disk as it goes; the keeper outlives the board window and writes what is left when it goes.
// The board window is told of each byte on its way to the port, and of a port lost or refusing.
// Once a minute, or at the end of a jog the minute fell in, the heap's free pages go back to
// the system.
class BenchWindows {
public:
    static constexpr int kGiveBackEveryMs = 60'000;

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

private:
    QTimer give_back_;
    bool give_back_due_ = false; // the minute came while a motor turned
};

} // namespace qor
