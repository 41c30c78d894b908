// Timing and cost of the program: how close the timers come to their nominal rate, what a
// step entry, the start and the port calls cost, and whether memory grows.
//   qor-bench [--only GROUP,...]  run everything, or the groups named, and print one table
//                                 (from the repository's root, the folder holding img/)
//   qor-bench --runs ...          also print each guided run of the fault finder, reading by
//                                 reading, to stderr
//   qor-bench --help              how to use it
//   qor-bench --child             (internal) start the window, report, step 10,000 times, report
//   qor-bench --child-kept        (internal) start both windows on the kept sessions, report

#include "bench/board_window.h"
#include "bench/kept_sessions.h"
#include "bench/repair_loop.h"
#include "bench/runs.h"
#include "bench/table.h"
#include "board/live_view.h"
#include "diagnosis/guide.h"
#include "diagnosis/hypotheses.h"
#include "meter/meter.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"
#include "procedure/script.h"
#include "session/keeper.h"
#include "tests/mark_seen.h"
#include "tests/rss.h"
#include "timer/background.h"
#include "ui/board_view.h"
#include "ui/meter_panel.h"
#include "ui/tform1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <vector>

using namespace qor;
using namespace qor::bench;

namespace {

// The program's window on the simulated board, shown, with errors printed instead of boxed.
struct Window {
    SimulatedBoard board;
    SilentSink sink;
    TForm1 form{board, sink};
    Window() { form.show(); }
};

// Collects the medians Google Benchmark computes.
class Collect : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ns[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> ns;
};

TForm1* bench_form = nullptr;
SimulatedBoard* bench_board = nullptr;

void BM_StepEntry(benchmark::State& state) {
    // Between steps 1 and 2, each entry loads a real 500 x 500 picture and writes the port.
    bench_form->procedure().back();
    for (auto _ : state) {
        bench_form->procedure().next();
        bench_form->procedure().back();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_Inp32(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(bench_board->Inp32(0x378));
}

void BM_Out32(benchmark::State& state) {
    int v = 0;
    for (auto _ : state)
        bench_board->Out32(0x378, v++);
}

int child_main(int argc, char** argv) {
    QElapsedTimer since;
    since.start();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    Window w;
    TForm1& form = w.form;
    QCoreApplication::processEvents();
    std::printf("ready %.3f\n", double(since.nsecsElapsed()) / 1e6);
    std::printf("rss-start %.0f\n", rss_kib());
    std::fflush(stdout);
    auto step_changes = [&] {
        for (int i = 0; i < 10000; ++i) {
            if (i % 2)
                form.procedure().back();
            else
                form.procedure().next();
            if (i % 100 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    };
    // The first ten thousand warm up the allocator and Qt's caches; growth is judged on the
    // second.
    step_changes();
    std::printf("rss-10k %.0f\n", rss_kib());
    step_changes();
    std::printf("rss-20k %.0f\n", rss_kib());
    std::fflush(stdout);
    return 0;
}

// Jog: the real Timer1 in the real event loop, against a plain precise QTimer.
void jog_rows(TForm1& form) {
    while (form.procedure().step_no() < 15)
        form.procedure().next();
    std::vector<RunStats> grid, qtimer, floor_runs;
    for (int rep = -1; rep < 7; ++rep) {
        if (rep < 0) { // one run to warm up, not counted
            std::vector<RunStats> ignored;
            add_run(ignored, timed_run(
                                 *form.Timer1, [&] { form.Button4Click(); },
                                 [&] { return form.Timer1->isActive(); }));
            continue;
        }
        add_run(grid, timed_run(
                          *form.Timer1, [&] { form.Button4Click(); },
                          [&] { return form.Timer1->isActive(); }));
        add_run(floor_runs, bare_timerfd_run());
        QTimer plain;
        plain.setTimerType(Qt::PreciseTimer);
        plain.setInterval(1);
        int ticks = 0;
        QObject::connect(&plain, &QTimer::timeout, [&] {
            if (++ticks == 201)
                plain.stop();
        });
        add_run(qtimer, timed_run(
                            plain, [&] { plain.start(); }, [&] { return plain.isActive(); }));
    }
    report_runs("jog, Timer1 (timerfd grid)", grid, true);
    report_runs("jog, reference QTimer precise 1 ms", qtimer, false);
    report_runs("jog, machine's floor: bare timerfd loop, no Qt (reference)", floor_runs, false);
}

// Poll: Timer2 over 10 s with the program otherwise idle, and the CPU it costs.
void poll_rows(TForm1& form) {
    std::vector<qint64> stamps;
    QElapsedTimer clock;
    auto conn = QObject::connect(form.Timer2, &GridTimer::timeout,
                                 [&] { stamps.push_back(clock.nsecsElapsed()); });
    const double cpu0 = cpu_seconds();
    clock.start();
    QEventLoop idle;
    QTimer::singleShot(10000, &idle, &QEventLoop::quit);
    idle.exec();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = (cpu_seconds() - cpu0) / wall * 100.0;
    QObject::disconnect(conn);
    std::vector<double> periods;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        periods.push_back(double(stamps[i] - stamps[i - 1]) / 1e6);
    const double mean = double(stamps.back() - stamps.front()) / 1e6 / double(stamps.size() - 1);
    const double med = median(periods);
    row("poll, Timer2: period median", fmt("%.3f ms", med), "10 ms +- 2 %",
        std::abs(med - 10) <= 0.2);
    row("poll, Timer2: period mean over 10 s", fmt("%.3f ms", mean), "10 ms +- 2 %",
        std::abs(mean - 10) <= 0.2);
    row("poll, Timer2: period p99", fmt("%.3f ms", percentile(periods, 99)));
    row("idle CPU (polling only)", fmt("%.2f %% of a core", cpu), "<= 0.5 %", cpu <= 0.5);
}

// References for the idle figure: the window with its poll stopped, and an empty 100 Hz
// timer beside it: what the machine charges for the wake-ups alone.
void idle_reference_rows(TForm1& form) {
    form.Timer2->stop();
    row("idle CPU, poll stopped (reference)", fmt("%.2f %% of a core", idle_cpu()));
    GridTimer empty;
    empty.setInterval(10);
    QObject::connect(&empty, &GridTimer::timeout, [] {});
    empty.start();
    row("idle CPU, poll stopped + empty 100 Hz timer (reference)",
        fmt("%.2f %% of a core", idle_cpu()));
    empty.stop();
    form.Timer2->start();
    // Minimized, the window stops its own poll; restored, it polls again.
    form.showMinimized();
    const double minimized = idle_cpu();
    const bool stopped = !form.Timer2->isActive();
    form.showNormal();
    row("idle CPU, window minimized", fmt("%.2f %% of a core", minimized), "poll stopped",
        stopped && form.Timer2->isActive());
}

// What handing the heap's free pages back costs the GUI thread once a minute: a heap of the
// program's windows and a few thousand blocks of a session's sizes, every other one still held,
// as a morning of sessions leaves it.
void give_back_rows() {
    std::mt19937 pick(20261219);
    std::uniform_int_distribution<std::size_t> size(16, 2048);
    std::vector<double> us;
    for (int round = 0; round < 50; ++round) {
        std::vector<std::unique_ptr<char[]>> blocks(20'000);
        for (auto& b : blocks) {
            const std::size_t n = size(pick);
            b.reset(new char[n]);
            b[0] = b[n - 1] = 1;
        }
        for (std::size_t i = 0; i < blocks.size(); i += 2)
            blocks[i].reset();
        QElapsedTimer clock;
        clock.start();
        give_back_free_memory();
        us.push_back(double(clock.nsecsElapsed()) / 1000);
    }
    row("free pages handed back (once a minute, after a jog it falls in): one call, median",
        fmt("%.0f us", median(us)));
    row("free pages handed back: one call, most",
        fmt("%.0f us", *std::max_element(us.begin(), us.end())), "<= 10 ms",
        *std::max_element(us.begin(), us.end()) <= 10'000);
}

// Step entry and port calls.
void call_rows(char* program) {
    std::vector<char*> args{program};
    std::string reps = "--benchmark_repetitions=5";
    args.push_back(reps.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RegisterBenchmark("step_entry", BM_StepEntry)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Inp32", BM_Inp32);
    benchmark::RegisterBenchmark("Out32", BM_Out32);
    Collect c;
    benchmark::RunSpecifiedBenchmarks(&c);
    // step_entry's iteration is two entries.
    const double entry_us = c.ns["step_entry"] / 2;
    row("step entry (out_txt + work, 500 x 500 picture)", fmt("%.0f us", entry_us), "<= 2 ms",
        entry_us <= 2000);
    row("Inp32 on the simulated board", fmt("%.1f ns", c.ns["Inp32"]));
    row("Out32 on the simulated board", fmt("%.1f ns", c.ns["Out32"]));
}

// Start-up and memory, in fresh processes of their own.
void start_up_rows() {
    std::vector<double> starts, rss_start, rss_warm, rss_growth;
    for (int rep = 0; rep < 5; ++rep) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {"--child"});
        double ready = -1;
        while (ready < 0 && child.waitForReadyRead(30000)) {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                if (line.startsWith("ready"))
                    ready = double(clock.nsecsElapsed()) / 1e6;
                else if (line.startsWith("rss-start"))
                    rss_start.push_back(line.mid(10).toDouble());
            }
        }
        starts.push_back(ready);
        child.waitForFinished(120000);
        double at10k = 0;
        for (const QByteArray& line : child.readAll().split('\n')) {
            if (line.startsWith("rss-start"))
                rss_start.push_back(line.mid(10).toDouble());
            if (line.startsWith("rss-10k") && !rss_start.empty()) {
                at10k = line.mid(8).toDouble();
                rss_warm.push_back(at10k - rss_start.back());
            }
            if (line.startsWith("rss-20k"))
                rss_growth.push_back(line.mid(8).toDouble() - at10k);
        }
    }
    const double start_ms = median(starts);
    row("start-up to step 0 shown (offscreen)", fmt("%.0f ms", start_ms), "<= 250 ms",
        start_ms <= 250);
    row("resident size after start", fmt("%.1f MiB", median(rss_start) / 1024));
    row("resident growth, first 10,000 step changes (warm-up)", fmt("%.0f KiB", median(rss_warm)));
    const double growth = median(rss_growth);
    row("resident growth, next 10,000 step changes", fmt("%.0f KiB", growth),
        "no growth (<= 64 KiB)", growth <= 64);
}

// --runs: each guided run printed, so that the worst can be followed reading by reading.
bool print_runs = false;

// One group of guided runs: how many readings until found (a reading measured again counts),
// how often found names a part not at fault, and what each decision cost.
struct GuidedGroup {
    std::string title;
    std::vector<double> readings;
    int runs = 0, wrong = 0, missed = 0, widest = 0;
    std::string worst;
    std::vector<double> decisions;

    // part empty: a good board, to end all as expected.
    void add(const diagnosis::GuidedRun& run, const std::string& part, const std::string& name) {
        ++runs;
        if (print_runs) {
            std::fprintf(stderr, "%s | %s | %d readings | %s\n", title.c_str(), name.c_str(),
                         run.readings, run.last.first_line().c_str());
            for (const std::string& line : run.walk)
                std::fprintf(stderr, "    %s\n", line.c_str());
        }
        decisions.insert(decisions.end(), run.decision_ms.begin(), run.decision_ms.end());
        const auto& parts = run.last.parts;
        const bool found = run.last.kind == diagnosis::Proposal::Kind::Found;
        const bool named = found && std::find(parts.begin(), parts.end(), part) != parts.end();
        wrong += found && !named; // a part not at fault, or a good board accused
        missed += part.empty() ? run.last.kind != diagnosis::Proposal::Kind::AllExpected : !named;
        widest = std::max(widest, int(parts.size()));
        if (readings.empty() || run.readings > *std::max_element(readings.begin(), readings.end()))
            worst = name;
        readings.push_back(run.readings);
    }
    double mean() const {
        double sum = 0;
        for (double r : readings)
            sum += r;
        return sum / double(readings.size());
    }
    double most() const { return *std::max_element(readings.begin(), readings.end()); }

    void rows(const std::string& name, double mean_target, double worst_target) const {
        row("guided loop, " + name + ": runs", fmt("%.0f", double(runs)));
        row("guided loop, " + name + ": found naming a part not at fault",
            fmt("%.0f", double(wrong)), "0", wrong == 0);
        row("guided loop, " + name + ": not ended on its fault", fmt("%.0f", double(missed)));
        if (mean_target > 0) {
            row("guided loop, " + name + ": readings until found, mean", fmt("%.2f", mean()),
                fmt("<= %.0f", mean_target), mean() <= mean_target);
            row("guided loop, " + name + ": readings until found, worst (" + worst + ")",
                fmt("%.0f", most()), fmt("<= %.0f", worst_target), most() <= worst_target);
        }
    }
};

// The fault finder's guide followed from an empty session for every fault the simulator knows,
// the simulated board answering: read cleanly, with one slip at a random reading, on a real
// bench's meter and port, bridges at several volts, and a good board with a slip.
void fault_finder_rows() {
    // The predictions for another supply than the window's, made afresh.
    QElapsedTimer made;
    made.start();
    diagnosis::Hypotheses::for_supply(24.0);
    const double made_ms = double(made.nsecsElapsed()) / 1e6;
    std::vector<board::Fault> faults;
    for (const board::Fault& f : board::fault_catalogue())
        if (f.is_fault())
            faults.push_back(f);
    std::mt19937 random(34);
    using Slip = diagnosis::Technician::Slip;
    GuidedGroup clean, slipped, bench, bridges, good;
    clean.title = "clean";
    slipped.title = "slip";
    bench.title = "meter";
    bridges.title = "bridge";
    good.title = "good";
    for (const board::Fault& f : faults) {
        clean.add(diagnosis::follow_guide({f}), f.part(), f.text());
        diagnosis::Technician t;
        t.slip_at = int(random() % 6); // among the readings that decide
        t.slip = Slip(random() % 4);
        slipped.add(diagnosis::follow_guide({f}, board::kDefaultSupply, 200, t), f.part(),
                    f.text() + " slip " + std::to_string(t.slip_at + 1));
        // The bench's own +5 V first, so that a fault of the supply takes its place.
        diagnosis::Technician noisy;
        noisy.noise = 0.03;
        noisy.seed = unsigned(random());
        bench.add(diagnosis::follow_guide(
                      {board::parse_fault("port@3.3"), board::parse_fault("+5V@4.75"), f},
                      board::kDefaultSupply, 200, noisy),
                  f.part(), f.text());
    }
    for (double volts : {0.6, 1.0, 1.6, 2.3})
        for (board::Fault f : faults)
            if (f.kind == board::FaultKind::Bridge) {
                f.volts = volts;
                bridges.add(diagnosis::follow_guide({f}), f.part(), f.text());
            }
    good.add(diagnosis::follow_guide({}), "", "clean");
    for (int k = 0; k < 8; ++k) {
        diagnosis::Technician t;
        t.slip_at = int(random() % 87);
        t.slip = Slip(k % 4);
        good.add(diagnosis::follow_guide({}, board::kDefaultSupply, 200, t), "",
                 "slip " + std::to_string(t.slip_at + 1));
    }
    clean.rows("clean", 8, 15);
    row("guided loop, clean: most parts in a found group", fmt("%.0f", double(clean.widest)),
        "<= 3", clean.widest <= 3);
    slipped.rows("one slip", 10, 20);
    bench.rows("3 % meter, 3,3 V port, +5 V at 4,75 V", 10, 20);
    bridges.rows("bridges at 0,6 / 1,0 / 1,6 / 2,3 V", 10, 20);
    good.rows("good board, clean and with one slip", 0, 0);
    row("guided loop, good board: readings until all as expected, most", fmt("%.0f", good.most()),
        "full walk, never accused", good.missed == 0 && good.wrong == 0);
    std::vector<double> decisions;
    for (const GuidedGroup* g : {&clean, &slipped, &bench, &bridges, &good})
        decisions.insert(decisions.end(), g->decisions.begin(), g->decisions.end());
    row("fault finder: one decision, median", fmt("%.2f ms", median(decisions)));
    const double p99 = percentile(decisions, 99);
    row("fault finder: one decision, p99", fmt("%.2f ms", p99), "<= 50 ms", p99 <= 50);
    row("fault finder: predictions made once per supply, off the GUI thread (24 V)",
        fmt("%.0f ms", made_ms));
}

const std::vector<std::string> kGroups{"jog",           "poll",         "idle",       "board-view",
                                       "jump",          "meter",        "calls",      "start-up",
                                       "kept-sessions", "fault-finder", "repair-loop"};

void print_use(FILE* to, const char* program) {
    std::fprintf(
        to,
        "use: %s [--only GROUP,...] [--runs]\n"
        "Measures the program's timers and costs on the simulated board and prints one "
        "table\n(a few minutes; figures from a busy machine are not final). --only runs "
        "the groups\nnamed; --runs also prints each guided run of the fault finder, reading by "
        "reading,\nto stderr. Groups: ",
        program);
    for (std::size_t i = 0; i < kGroups.size(); ++i)
        std::fprintf(to, "%s%s", i ? ", " : "", kGroups[i].c_str());
    std::fprintf(
        to, ".\nRun it from the repository's root, the folder holding img/:\n  cd %s && %s\n",
        QOR_SOURCE_DIR,
        QFileInfo(QString::fromLocal8Bit(program)).absoluteFilePath().toLocal8Bit().constData());
}

// Whether the current folder holds every step's picture, as the window reads them.
bool pictures_here() {
    for (int step = kFirstStep; step <= kLastStep; ++step)
        if (!QFileInfo(picture_name(step)).isFile())
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qor::share_one_heap();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string(argv[1]) == "--child")
        return child_main(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--child-kept")
        return kept_sessions_child(argc, argv);
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            print_use(stdout, argv[0]);
            return 0;
        }
        if (arg == "--runs") {
            print_runs = true;
            continue;
        }
        if (arg == "--only" && i + 1 < argc) {
            std::istringstream list(argv[++i]);
            for (std::string group; std::getline(list, group, ',');) {
                if (std::find(kGroups.begin(), kGroups.end(), group) == kGroups.end()) {
                    std::fprintf(stderr, "qor-bench: no group '%s'\n", group.c_str());
                    print_use(stderr, argv[0]);
                    return 2;
                }
                only.insert(group);
            }
            continue;
        }
        std::fprintf(stderr, "qor-bench: unknown argument '%s'\n", arg.c_str());
        print_use(stderr, argv[0]);
        return 2;
    }
    if (!pictures_here()) {
        std::fprintf(stderr,
                     "qor-bench: the current folder has no img/sh0.bmp .. img/sh15.bmp; run it "
                     "from the repository's root:\n  cd %s && %s\n",
                     QOR_SOURCE_DIR,
                     QFileInfo(QString::fromLocal8Bit(argv[0]))
                         .absoluteFilePath()
                         .toLocal8Bit()
                         .constData());
        return 2;
    }
    const auto wanted = [&](const char* group) { return only.empty() || only.count(group); };
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Settings of its own: no meter chosen by the user opens, nothing chosen here is kept.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QApplication app(argc, argv);
    try {
        Window w;
        TForm1& form = w.form;
        bench_form = &form;
        bench_board = &w.board;

        if (wanted("jog"))
            jog_rows(form);
        if (wanted("poll"))
            poll_rows(form);
        if (wanted("idle")) {
            idle_reference_rows(form);
            give_back_rows();
        }
        if (wanted("board-view"))
            board_view_rows(form);
        if (wanted("jump"))
            jump_rows(form);
        if (wanted("meter"))
            meter_rows(form);
        if (wanted("calls"))
            call_rows(argv[0]);
        if (wanted("start-up"))
            start_up_rows();
        if (wanted("kept-sessions"))
            kept_session_rows(argv[0]);
        if (wanted("fault-finder"))
            fault_finder_rows();
        if (wanted("repair-loop"))
            repair_loop_rows();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qor-bench: %s\n", e.what());
        return 1;
    }
    print_table();
    return 0;
}
