// Drives the real window with random clicks and keystrokes for a while and checks that it
// holds up: never more than one error box open, no growth in memory after the warm-up, and at
// the end, with a good port box, the panels show the simulated port's byte.
// Memory is sampled after the warm-up and judged by the slopes of least-squares lines through
// the samples. A run of ten minutes or more, sampled every 5 s: resident memory (what the
// machine feels) at most 256 KiB an hour. A shorter run, sampled every second: resident memory
// less than 1 MB up from warm-up to end, both taken with the free pages handed back; the heap's
// bytes in use, fitted against the error boxes, the actions and the time (heap_faults in rss.h),
// are printed. Resident memory cannot judge a short run: the allocator serves a small leak from
// free chunks it already has, for minutes. Both are printed either way.
//   soak SECONDS [WARMUP_SECONDS [SAMPLES_FILE]]     (run under an X server, see soak.sh)
// SAMPLES_FILE gets one line per sample: seconds, actions, error boxes, step, heap KiB,
// resident KiB, then anonymous KiB and the heap's span, free bytes, free top and mapped blocks.

#include "board/live_view.h"
#include "port/simulated_board.h"
#include "rss.h"
#include "session/session_file.h"
#include "timer/background.h"
#include "ui/bench_windows.h"
#include "ui/board_view.h"
#include "ui/error_box.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

using namespace qor;

namespace {

constexpr double kLongRun = 600;   // s: from here on, the hourly limit holds
constexpr double kLongLimit = 256; // KiB an hour, resident

int open_boxes() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w) && w->isVisible())
            ++n;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    qor::share_one_heap();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int warmup = argc > 2 ? std::atoi(argv[2]) : std::max(5, seconds / 6);
    const char* samples_file = argc > 3 ? argv[3] : nullptr;

    // The main window and the board window, tied as the program ties them; the board window
    // takes readings, clicks on its drawing, saves and opens its session and begins new ones,
    // every session kept on disk as the program keeps it (soak.sh gives it a data folder).
    SimulatedBoard board;
    MessageBoxSink errors;
    BenchWindows windows(board, &board.boards(), errors);
    BoardView& view = windows.view;
    TForm1& form = windows.form;
    errors.set_parent(&form);
    QTemporaryDir files;
    const QString session_file = files.filePath(QStringLiteral("session.json"));
    view.set_file_chooser([&](BoardView::FileAsk, const QString&) { return session_file; });
    // "Открыть…" takes a kept session, or the saved file.
    QRandomGenerator pick(20261216);
    view.set_kept_chooser([&](const std::vector<session::KeptSession>& kept) {
        session::KeptSession k = kept[std::size_t(pick.bounded(int(kept.size())))];
        session::read_kept(k);
        return pick.bounded(2) && k.error.empty() && !k.held_elsewhere
                   ? QString::fromStdString(k.path)
                   : BoardView::other_file();
    });
    form.show();
    form.BoardAction->trigger();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "soak: the window never appeared\n");
        return 1;
    }

    // A session holds one reading per step and point: it is filled once before the clock
    // starts, so that what grows after the warm-up is growth that does not stop.
    for (int step = 0; step <= 15; ++step) {
        for (int row = 0; row < view.check_list()->rowCount(); ++row)
            if (view.entry(row)->isEnabled())
                QTest::keyClicks(view.entry(row), QStringLiteral("4,9"));
            else
                QTest::mouseClick(view.not_so_button(row), Qt::LeftButton);
        form.Button2Click();
    }
    while (form.procedure().step_no() > 0)
        form.Button1Click();

    QRandomGenerator rng(20261215);
    const QStringList boxes{"888", "", "88x", "$378", "0x378", " 888", "888 ", "x", "-1", "$278"};
    const QList<int> keys{Qt::Key_Tab, Qt::Key_Space,     Qt::Key_Return, Qt::Key_A,
                          Qt::Key_7,   Qt::Key_Backspace, Qt::Key_Left,   Qt::Key_Backtab};
    const QStringList readings{"4,9", "0.1", "1,5", "12", "x", "", "3.3", "-0,2", "250"};
    long actions = 0, boxes_shown = 0, jog_ticks = 0, typed = 0, picked = 0, saved = 0, opened = 0,
         begun = 0;
    QObject::connect(form.Timer1, &GridTimer::timeout, [&] { ++jog_ticks; });
    int max_open = 0;
    double rss_warm = 0, heap_warm = 0;
    RssParts parts_warm;
    std::vector<Sample> samples;
    std::vector<HeapSample> heap_samples;
    // Where resident memory lies at each sample, for the samples file: private pages, the
    // heap's own span, its free bytes and the free top it could give back on its own.
    struct Where {
        double anon, arena, free, top, mapped;
    };
    std::vector<Where> where;
    const qint64 sample_every = seconds >= kLongRun ? 5000 : 1000;
    qint64 next_sample = 0;
    bool done = false;
    qint64 next_report = 0;
    QElapsedTimer clock;
    clock.start();

    // Closes error boxes; runs inside the box's own event loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        const int open = open_boxes();
        max_open = std::max(max_open, open);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ++boxes_shown;
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        }
    });
    closer.start(15);

    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget())
            return;
        if (rss_warm == 0 && clock.elapsed() > warmup * 1000) {
            // Measured right after a hand-back of free pages, as the end is: the program hands
            // them back once a minute, and a minute's freed memory would otherwise decide.
            give_back_free_memory();
            rss_warm = rss_kib();
            heap_warm = heap_kib();
            parts_warm = rss_parts();
            next_sample = clock.elapsed();
        }
        if (rss_warm != 0 && clock.elapsed() >= next_sample) {
            const double at = double(clock.elapsed()) / 1000;
            samples.push_back({at, rss_kib()});
            heap_samples.push_back(
                {at, double(actions), double(boxes_shown), form.procedure().step_no(), heap_kib()});
            const struct mallinfo2 m = mallinfo2();
            where.push_back({rss_parts().anon, double(m.arena) / 1024, double(m.fordblks) / 1024,
                             double(m.keepcost) / 1024, double(m.hblkhd) / 1024});
            next_sample += sample_every;
        }
        // A line every tenth of the run, to see whether memory levels off.
        if (clock.elapsed() > next_report) {
            const RssParts now = rss_parts();
            std::fprintf(stderr,
                         "soak: %5.0f s  %ld actions  %ld error boxes  heap %.0f KiB  resident "
                         "%.0f KiB (anonymous %.0f, file %.0f, shared %.0f)\n",
                         double(clock.elapsed()) / 1000, actions, boxes_shown, heap_kib(),
                         rss_kib(), now.anon, now.file, now.shmem);
            next_report += seconds * 100;
        }
        if (clock.elapsed() > seconds * 1000) {
            driver.stop();
            done = true;
            return;
        }
        ++actions;
        const int kind = int(rng.bounded(100));
        if (kind < 55) {
            // A click anywhere in the window lands on whatever is there.
            const QPoint p(int(rng.bounded(form.width())), int(rng.bounded(form.height())));
            QWidget* target = form.childAt(p);
            if (!target)
                target = &form;
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&form, p));
        } else if (kind < 70) {
            QTest::mouseClick(rng.bounded(3) ? form.Button2 : form.Button1, Qt::LeftButton);
        } else if (kind < 73) {
            // A reading typed into a row of the board window's check list.
            const int rows = view.check_list()->rowCount();
            if (rows > 0) {
                QLineEdit* entry = view.entry(int(rng.bounded(rows)));
                if (entry->isEnabled()) {
                    entry->selectAll();
                    QTest::keyClick(entry, Qt::Key_Backspace);
                    QTest::keyClicks(entry, readings[int(rng.bounded(readings.size()))]);
                    ++typed;
                }
            }
        } else if (kind < 76) {
            // A click on the drawing: near a point or anywhere.
            const QPoint p(int(rng.bounded(view.canvas()->width())),
                           int(rng.bounded(view.canvas()->height())));
            QTest::mouseClick(view.canvas(), Qt::LeftButton, {}, p);
            ++picked;
        } else if (kind < 77) {
            const int rows = view.check_list()->rowCount();
            if (rows > 0)
                QTest::mouseClick(rng.bounded(2) ? view.as_expected_button(int(rng.bounded(rows)))
                                                 : view.not_so_button(int(rng.bounded(rows))),
                                  Qt::LeftButton);
        } else if (kind < 78) {
            if (rng.bounded(8) == 0) {
                QTest::mouseClick(view.new_session_button(), Qt::LeftButton);
                ++begun;
            } else if (rng.bounded(2) || !QFile::exists(session_file)) {
                QTest::mouseClick(view.save_button(), Qt::LeftButton);
                ++saved;
            } else {
                QTest::mouseClick(view.open_button(), Qt::LeftButton);
                ++opened;
            }
        } else if (kind < 84) {
            form.Edit1->setFocus();
            form.Edit1->selectAll();
            QTest::keyClick(form.Edit1, Qt::Key_Backspace);
            QTest::keyClicks(form.Edit1, boxes[int(rng.bounded(boxes.size()))]);
            if (rng.bounded(4))
                QTest::keyClick(form.Edit1, Qt::Key_Return); // as a person confirms an address
        } else {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &form, Qt::Key(keys[int(rng.bounded(keys.size()))]));
        }
    });
    driver.start(2);

    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double rss_end = rss_kib();
    const double heap_end = heap_kib();
    const RssParts parts_end = rss_parts();
    const double per_hour = growth_per_hour(samples);
    const HeapGrowth heap = heap_growth(heap_samples);
    const double span = samples.empty() ? 0 : samples.back().seconds - samples.front().seconds;
    // What the allocator keeps of freed memory, given back here to tell it from live memory.
    QElapsedTimer trim_clock;
    trim_clock.start();
    give_back_free_memory();
    const double trim_us = double(trim_clock.nsecsElapsed()) / 1000;
    const RssParts parts_trimmed = rss_parts();
    const double rss_trimmed = rss_kib();

    // Settle: a good box, any jog run ended, then a few polls.
    form.Edit1->setText("888");
    QElapsedTimer settle;
    settle.start();
    while ((form.Timer1->isActive() || settle.elapsed() < 100) && settle.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Two panel clicks on a settled port, then a poll or two.
    QTest::mouseClick(form.Panel7, Qt::LeftButton);
    QTest::mouseClick(form.Panel2, Qt::LeftButton);
    settle.restart();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    closer.stop();
    int shown = 0;
    for (int pin = kFirstPin; pin <= kLastPin; ++pin)
        if (form.pin_panel(pin)->colour() == TForm1::clRed())
            shown += pin_weight(pin);
    const int port = board.Inp32(0x378);

    const double growth = rss_trimmed - rss_warm;
    std::printf("soak: %ld actions in %d s, %ld jog ticks, %ld error boxes, at most %d open at "
                "once; resident "
                "%.0f KiB after warm-up, %.0f KiB at the end, %.0f KiB with the free pages handed "
                "back (%+.0f KiB); panels show %d, label %s, port holds %d\n",
                actions, seconds, jog_ticks, boxes_shown, max_open, rss_warm, rss_end, rss_trimmed,
                growth, shown, qPrintable(form.Label5->text()), port);
    // The session shown is the one on disk.
    windows.keeper.flush();
    const session::Keeper::State kept = windows.keeper.state();
    bool on_disk = kept.ok;
    if (on_disk && !kept.path.empty()) {
        try {
            const diagnosis::SessionRecord back =
                session::load_session(QString::fromStdString(kept.path));
            on_disk = back.readings.size() == view.session().readings.size();
            for (std::size_t i = 0; on_disk && i < back.readings.size(); ++i)
                on_disk = back.readings[i].point == view.session().readings[i].point &&
                          back.readings[i].value == view.session().readings[i].value;
        } catch (const session::SessionError& e) {
            std::printf("soak: the kept session does not read back: %s\n", e.what());
            on_disk = false;
        }
    }
    std::printf("soak: board window: %ld readings typed, %ld clicks on the drawing, %ld sessions "
                "saved, %ld opened, %ld begun, %ld frames; %ld session files written, %s\n",
                typed, picked, saved, opened, begun, view.frames(), kept.writes,
                kept.ok ? "the last whole" : kept.error.c_str());
    std::printf("soak: heap in use %.0f KiB after warm-up, %.0f KiB at the end (%+.0f KiB); "
                "growth %+.1f bytes per error box, %+.2f bytes per action, %+.0f KiB per hour\n",
                heap_warm, heap_end, heap_end - heap_warm, heap.bytes_per_box,
                heap.bytes_per_action, heap.kib_per_hour);
    std::printf("soak: resident growth %+.0f KiB per hour (least squares over %zu samples, %.0f "
                "s); anonymous %.0f -> %.0f KiB (%.0f with free pages handed back, in %.0f us), "
                "file %.0f -> %.0f KiB, "
                "shared %.0f -> %.0f KiB\n",
                per_hour, samples.size(), span, parts_warm.anon, parts_end.anon, parts_trimmed.anon,
                trim_us, parts_warm.file, parts_end.file, parts_warm.shmem, parts_end.shmem);
    if (samples_file) {
        if (FILE* out = std::fopen(samples_file, "w")) {
            std::fprintf(out, "# seconds actions boxes step heap_kib resident_kib anon_kib "
                              "arena_kib free_kib top_kib mapped_kib\n");
            for (std::size_t i = 0; i < heap_samples.size(); ++i)
                std::fprintf(out, "%.3f %.0f %.0f %d %.3f %.0f %.0f %.0f %.0f %.0f %.0f\n",
                             heap_samples[i].seconds, heap_samples[i].actions,
                             heap_samples[i].boxes, heap_samples[i].step, heap_samples[i].kib,
                             samples[i].kib, where[i].anon, where[i].arena, where[i].free,
                             where[i].top, where[i].mapped);
            std::fclose(out);
        } else {
            std::printf("soak: cannot write %s\n", samples_file);
        }
    }
    bool ok = true;
    auto check = [&](bool good, const char* what) {
        if (!good) {
            std::printf("soak: FAILED: %s\n", what);
            ok = false;
        }
    };
    check(max_open <= 1, "more than one error box open at once");
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine; resident size says nothing here.
    std::printf("soak: memory not judged under AddressSanitizer\n");
#else
    if (seconds >= kLongRun) {
        check(per_hour <= kLongLimit, "resident memory grows by more than 256 KiB an hour");
    } else {
        // Printed, not judged: on clean code a minute's heap slope lands anywhere from -270 to
        // +4 200 bytes per error box from run to run, as far apart as a kept kilobyte per box
        // would move it, while the long run's stays flat.
        for (const std::string& fault : heap_faults(heap))
            std::printf("soak: not judged in a short run: %s\n", fault.c_str());
        check(growth < 1024, "resident memory grew by 1 MB or more after the warm-up");
    }
#endif
    check(shown == port && form.Label5->text() == QString::number(port),
          "the panels do not show the port's byte");
    check(form.tick_error().isEmpty(), "the port box is still marked");
    check(actions > 100, "too few actions were made");
    check(typed > 0 && picked > 0 && view.frames() > 0, "the board window was not driven");
    check(on_disk && kept.writes > 0, "the session shown is not the one kept on disk");
    std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
    return ok ? 0 : 1;
}
