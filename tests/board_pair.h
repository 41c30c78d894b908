#pragma once

// The main window and its board window on the simulated board, for the window tests.

#include "fixtures.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "ui/board_link.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>

#include <vector>

namespace fixtures {

// The fault finder answers on a thread of its own; under the sanitizers and a loaded machine
// one answer can take seconds, longer than QTRY's default five.
constexpr int kGuideWaitMs = 30000;

// Keeps the error boxes' texts instead of showing them.
class SilentSink : public qor::ErrorSink {
public:
    void show_error(const QString& message) override { messages << message; }
    QStringList messages;
};

// The two windows tied as the program ties them, every byte that reached the port recorded.
struct BoardPair {
    PictureFolder pictures;
    qor::SimulatedBoard io;
    qor::BoardView view{io.boards(), false};
    std::vector<int> writes;
    qor::TapPort tap{io, [this](int, int value) {
                         writes.push_back(value);
                         view.written();
                     }};
    SilentSink errors;
    qor::TForm1 form{tap, errors};
    explicit BoardPair(bool shown = true) {
        link_board_view(form, view);
        if (shown)
            form.show();
    }
};

// A key pressed where the focus is, in the board window.
inline void press(qor::BoardView& view, int key, const QString& text = {}) {
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != &view)
        target = &view;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
}

} // namespace fixtures
