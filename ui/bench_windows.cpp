#include "ui/bench_windows.h"

#include "timer/background.h"
#include "ui/board_link.h"

namespace qor {

BenchWindows::BenchWindows(PortIo& io, const board::BoardsByAddress* boards, ErrorSink& errors,
                           const std::string& keeper_folder)
    : keeper(keeper_folder.empty() ? session::Keeper::default_folder() : keeper_folder),
      view(boards ? *boards : written_, boards == nullptr),
      tap(
          io,
          [this, keep = boards == nullptr](int address, int value) {
              if (keep)
                  written_.feed(address, value);
              view.written();
          },
          [this](int address) { view.no_port(address); },
          [this](int address, const std::string& why) {
              view.refused(address, QString::fromStdString(why));
          }),
      form(tap, errors) {
    view.keep_with(keeper);
    link_board_view(form, view);
    // Not during a jog, where the tick must not wait for the heap: then at the jog's end.
    QObject::connect(&give_back_, &QTimer::timeout, [this] {
        give_back_due_ = form.Timer1->isActive();
        if (!give_back_due_)
            give_back_free_memory();
    });
    // The last tick switches the timer off before its own last write: after that tick.
    QObject::connect(
        form.Timer1, &GridTimer::running, &give_back_,
        [this](bool on) {
            if (!on && give_back_due_ && !form.Timer1->isActive()) {
                give_back_due_ = false;
                give_back_free_memory();
            }
        },
        Qt::QueuedConnection);
    give_back_.start(kGiveBackEveryMs);
}

} // namespace qor
