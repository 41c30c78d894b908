#include "bench/board_window.h"

#include "bench/runs.h"
#include "bench/table.h"
#include "board/live_view.h"
#include "diagnosis/guide.h"
#include "diagnosis/hypotheses.h"
#include "meter/meter.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "session/keeper.h"
#include "tests/mark_seen.h"
#include "ui/bench_windows.h"
#include "ui/board_link.h"
#include "ui/board_view.h"
#include "ui/meter_panel.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace qor::bench {

namespace {

// As on a bench PC's 1024 x 768 screen: placed over the main window, then made a little
// smaller by hand, the drawing scaled to it.
void place_on_a_bench_screen(BoardView& view) {
    view.fit_to_screen(QRect(0, 0, 1024, 768), QRect(0, 0, 512, 649), QMargins());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "bench: the board view was never shown\n");
    view.resize(1000, 740);
}

} // namespace

// A second window with the board view open beside it, as --board starts it, its session kept
// on disk as the program keeps it (in a folder of the bench's own); the first window's poll is
// stopped meanwhile, so that one poll runs as in the rows above.
void board_view_rows(TForm1& form) {
    // As the program does at its start, before any reading is given.
    diagnosis::Hypotheses::for_supply(board::kDefaultSupply);
    form.Timer2->stop();
    SimulatedBoard vboard;
    QTemporaryDir data;
    SilentSink vsink;
    BenchWindows windows(vboard, &vboard.boards(), vsink,
                         data.filePath(QStringLiteral("sessions")).toStdString());
    BoardView& view = windows.view;
    TForm1& vform = windows.form;
    vform.show();
    place_on_a_bench_screen(view);
    QTest::qWait(100);
    const double scale = view.canvas()->scale();
    while (vform.procedure().step_no() < 15)
        vform.procedure().next();
    // The check list of the step and one motor's path lit, as while a person checks it.
    view.select_row(0);
    std::vector<RunStats> runs;
    // Frames over the jogs' own time: the floor's runs between them draw nothing.
    long frames = 0;
    qint64 jogging_ns = 0;
    std::vector<RunStats> floor_runs;
    for (int rep = 0; rep < 7; ++rep) {
        const long frames0 = view.frames();
        QElapsedTimer jogging;
        jogging.start();
        add_run(runs, timed_run(
                          *vform.Timer1, [&] { vform.Button4Click(); },
                          [&] { return vform.Timer1->isActive(); }));
        frames += view.frames() - frames0;
        jogging_ns += jogging.nsecsElapsed();
        add_run(floor_runs, bare_timerfd_run());
    }
    const double fps = double(frames) / (double(jogging_ns) / 1e9);
    report_runs("jog with the board view open", runs, true);
    report_runs("jog with the board view open, machine's floor in between (reference)", floor_runs,
                false);
    row("board view: drawing scale on the 1024 x 768 screen", fmt("%.3f", scale),
        ">= 10/11 (type >= 10 px)", scale >= 10.0 / 11 - 1e-9);
    row("board view frames a second during jogs", fmt("%.1f", fps), "<= 31", fps <= 31);

    // The same with readings given while the motors turn, by the check list's yes/no buttons,
    // each reading kept on disk by the keeper's thread at once, judged and drawn once the jogs
    // stop: one in every jog (every 150 ms, faster than a person reads a meter) is judged; one
    // every 50 ms shows what a reading costs the ticks.
    auto with_readings = [&](int every_ms, const std::string& what, bool judged) {
        std::vector<RunStats> given_runs;
        const long writes0 = windows.keeper.state().writes;
        std::vector<double> reading_ms;
        QTimer giver;
        giver.setInterval(every_ms);
        QObject::connect(&giver, &QTimer::timeout, [&] {
            const int n = int(reading_ms.size());
            const int r = n % view.check_list()->rowCount();
            QElapsedTimer cost;
            cost.start();
            (n % 2 ? view.as_expected_button(r) : view.not_so_button(r))->click();
            reading_ms.push_back(double(cost.nsecsElapsed()) / 1e6);
        });
        std::vector<RunStats> floor_runs;
        for (int rep = 0; rep < 7; ++rep) {
            add_run(given_runs, timed_run(
                                    *vform.Timer1,
                                    [&] {
                                        giver.start();
                                        vform.Button4Click();
                                    },
                                    [&] { return vform.Timer1->isActive(); }));
            if (judged)
                add_run(floor_runs, bare_timerfd_run());
        }
        giver.stop();
        windows.keeper.flush();
        report_runs(what, given_runs, judged);
        if (judged)
            report_runs(what + ", machine's floor in between (reference)", floor_runs, false);
        // Once the jogs stop, the last reading's verdict is in the list.
        const int last = int(reading_ms.size()) - 1;
        const QString wanted =
            last % 2 ? QStringLiteral("как ожидалось") : QStringLiteral("не так");
        QTest::qWait(50);
        const QString shown =
            view.check_list()->item(last % view.check_list()->rowCount(), 4)->text();
        row(what + ": verdicts shown once the jogs stop", shown == wanted ? "yes" : "no",
            judged ? "yes" : "", judged ? shown == wanted : -1);
        row(what + ": readings given", fmt("%.0f", double(reading_ms.size())));
        row(what + ": GUI time a reading, median", fmt("%.3f ms", median(reading_ms)));
        row(what + ": GUI time a reading, max",
            fmt("%.3f ms", reading_ms.empty()
                               ? 0.0
                               : *std::max_element(reading_ms.begin(), reading_ms.end())));
        const long written = windows.keeper.state().writes - writes0;
        row(what + ": session files written", fmt("%.0f", double(written)), "> 0, whole",
            written > 0 && windows.keeper.state().ok);
    };
    with_readings(150, "jog, board view, a reading in each jog", true);
    with_readings(50, "jog, board view, a reading every 50 ms (reference)", false);
    row("idle CPU with the board view open", fmt("%.2f %% of a core", idle_cpu()));

    // A reading typed into the check list: from the key that completes it to the frame with
    // the point's mark in its verdict's colour on the screen, a right and a wrong one in turn.
    while (vform.procedure().step_no() > 1)
        vform.procedure().back();
    const QPoint mark = board::at(*board::node("TM5.2:1")) * scale;
    std::vector<double> shown_ms;
    for (int rep = 0; rep < 100; ++rep) {
        const bool right = rep % 2;
        QLineEdit* entry = view.entry(2);
        entry->setText(right ? QStringLiteral("4,") : QStringLiteral("0,"));
        QTest::qWait(40); // the last frame, if any, is on the screen
        const board::MarkKind wanted =
            right ? board::MarkKind::AsExpected : board::MarkKind::NotAsExpected;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(entry, right ? Qt::Key_9 : Qt::Key_1);
        while (!fixtures::mark_seen(view.canvas()->frame(), mark, wanted) && clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        shown_ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    row("board window: reading typed -> verdict drawn, median", fmt("%.2f ms", median(shown_ms)));
    const double shown_p99 = percentile(shown_ms, 99);
    row("board window: reading typed -> verdict drawn, p99", fmt("%.2f ms", shown_p99), "<= 16 ms",
        shown_p99 <= 16);
    form.Timer2->start();
}

// The GUI thread's CPU over the two seconds after the board window jumps to another step, in %
// of a core: as on a 1024 x 768 screen, the mouse resting on the check list, the guide followed
// by keyboard (motor X as expected, motor Y not), Ctrl+N taking its point at another step with the
// suspects showing; then on along the guide to a step of six rows.
void jump_rows(TForm1& form) {
    form.Timer2->stop();
    SimulatedBoard vboard;
    BoardView view(vboard.boards(), false);
    TapPort tap(vboard, [&](int, int) { view.written(); });
    SilentSink vsink;
    TForm1 vform(tap, vsink);
    link_board_view(vform, view);
    view.fit_to_screen(QRect(0, 0, 1024, 768), QRect(0, 0, 512, 649), QMargins());
    view.show();
    view.activateWindow();
    if (!QTest::qWaitForWindowActive(&view))
        std::fprintf(stderr, "bench: the board view was never active\n");
    QWidget* rows = view.check_list()->viewport();
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(60, 16));
    QTest::mouseMove(rows, QPoint(60, 16));
    const auto thread_cpu_s = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    // Until the guide has answered the readings so far.
    const auto guide_answered = [&] {
        const diagnosis::Proposal next = diagnosis::propose(view.session(), view.step());
        const QString id = next.point ? QString::fromStdString(next.point->id()) : QString();
        QElapsedTimer waited;
        waited.start();
        while (!view.suspects()->toPlainText().contains(QStringLiteral("(%1)").arg(id)) &&
               waited.elapsed() < 10000)
            QTest::qWait(20);
    };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, mods);
    };
    guide_answered();
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_Plus);
    guide_answered();
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_Asterisk);
    guide_answered();
    const auto busy_after_jump = [&] {
        key(Qt::Key_N, Qt::ControlModifier);
        const double cpu0 = thread_cpu_s();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(2000);
        const double busy = (thread_cpu_s() - cpu0) / (double(clock.nsecsElapsed()) / 1e9) * 100.0;
        row("CPU after a jump to another step (GUI thread, 2 s after Ctrl+N to step " +
                std::to_string(view.step()) + ", " + std::to_string(view.check_list()->rowCount()) +
                " rows)",
            fmt("%.2f %% of a core", busy), "< 10 %", busy < 10);
    };
    busy_after_jump();
    // On along the guide, each point as expected, to a step of six rows: there, rows as high as
    // their wrapped names once kept the list's scroll bar coming and going.
    for (int i = 0; i < 8; ++i) {
        // The guide's answer to this reading: the same point may come again at another step.
        const long asked = view.proposals();
        key(Qt::Key_Plus);
        QElapsedTimer answered;
        answered.start();
        while ((view.proposals() == asked || view.proposing()) && answered.elapsed() < 10000)
            QTest::qWait(20);
        const diagnosis::Proposal next = diagnosis::propose(view.session(), view.step());
        if (next.kind != diagnosis::Proposal::Kind::Next || !next.point)
            break;
        if (next.point->step != view.step() && diagnosis::step_points(next.point->step).size() >= 6)
            break;
        key(Qt::Key_N, Qt::ControlModifier);
    }
    busy_after_jump();
    form.Timer2->start();
}

// The board window open and the bench meter streaming into its meter box: libsigrok's demo
// driver at 1 kHz on the meter's own thread, its samples thinned to ten a second for the GUI.
void meter_rows(TForm1& form) {
    form.Timer2->stop();
    SimulatedBoard vboard;
    BoardView view(vboard.boards(), false, nullptr, "null");
    TapPort tap(vboard, [&](int, int) { view.written(); });
    SilentSink vsink;
    TForm1 vform(tap, vsink);
    link_board_view(vform, view);
    MeterPanel& panel = *view.meter_panel();
    long samples = 0;
    std::vector<std::vector<qint64>> arrived; // ns, while jogging, by jog
    QElapsedTimer clock;
    clock.start();
    bool jogging_now = false;
    QObject::connect(&panel.meter(), &meter::Meter::sample, [&] {
        ++samples;
        if (jogging_now)
            arrived.back().push_back(clock.nsecsElapsed());
    });
    panel.meter().open(meter::parse_spec(
        "demo:analog_channels=1:logic_channels=0:samplerate=1000:amplitude=0:offset=4.987"));
    vform.show();
    place_on_a_bench_screen(view);
    QElapsedTimer wait;
    wait.start();
    while (samples == 0 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (samples == 0)
        std::fprintf(stderr, "bench: the demo meter sent nothing\n");
    while (vform.procedure().step_no() < 15)
        vform.procedure().next();
    view.select_row(0);
    std::vector<RunStats> runs;
    for (int rep = 0; rep < 7; ++rep) {
        jogging_now = true;
        arrived.emplace_back();
        add_run(runs, timed_run(
                          *vform.Timer1, [&] { vform.Button4Click(); },
                          [&] { return vform.Timer1->isActive(); }));
        jogging_now = false;
    }
    // After the jogs, not between them: samples held up meanwhile would reach the GUI in a
    // burst at the next jog's start.
    std::vector<RunStats> floor_runs;
    for (int rep = 0; rep < 7; ++rep)
        add_run(floor_runs, bare_timerfd_run());
    // Samples a second over the spans between them within each jog: a count over the whole
    // time would catch one more at an edge.
    double gaps = 0, span_ns = 0;
    for (const std::vector<qint64>& jog : arrived)
        if (jog.size() >= 2) {
            gaps += double(jog.size() - 1);
            span_ns += double(jog.back() - jog.front());
        }
    const double rate = span_ns > 0 ? gaps / (span_ns / 1e9) : 0;
    report_runs("jog with the board view open, meter at 1 kHz", runs, true);
    report_runs("jog with the board view open, meter at 1 kHz, machine's floor just after "
                "(reference)",
                floor_runs, false);
    row("meter samples reaching the GUI a second", fmt("%.1f", rate), "<= 10",
        rate > 0 && rate <= 10);
    row("idle CPU with the meter streaming at 1 kHz", fmt("%.2f %% of a core", idle_cpu()));
    panel.meter().close();
    form.Timer2->start();
}

} // namespace qor::bench
