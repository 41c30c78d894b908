/*
 * Tests how parallel ports are found, how real or simulated I/O is chosen, and how access to a
 * port is gained, refused, lost and regained. Machines are faked by files written under temporary
 * folders, which the code under test takes as its roots, and by a FakeSystem whose error fields
 * decide which calls fail and whose call list records their order. Most tests are table-driven: a
 * slot ending in _data fills rows, and its partner fetches one row, builds the tree, runs the code
 * and compares texts and calls. Tests that depend on waiting also install a fake clock, which must
 * be advanced by hand before a new attempt is allowed.
 */
#include "port/detect.h"
#include "port/hardware.h"
#include "port/holder.h"
#include "port/select.h"
#include "port/simulated_board.h"
#include "port/tap_port.h"

#include "fake_system.h"

#include <QtTest>

#include <cerrno>
#include <unistd.h>

using namespace qor;
using fixtures::FakeSystem;

namespace {

// Parent folders are made first because QFile does not create them. An existing file is truncated,
// and the text is flushed when the QFile goes out of scope on return, so callers may let the code
// under test read it at once. A failed QVERIFY records the failure but returns from this helper
// alone, not from the test that called it.
void write_text(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A process under a fake /proc with the one descriptor 3 open on a path.
void fake_process(const QString& proc, int pid, const QString& comm, const QString& target) {
    const QString dir = proc + "/" + QString::number(pid);
    QVERIFY(QDir().mkpath(dir + "/fd"));
    // The newline imitates the kernel's own comm files, so the reader has to strip it before the
    // name goes into a message.
    write_text(dir + "/comm", comm.toUtf8() + "\n");
    // The link's target need not exist. That lets a row point at a device this machine lacks, or
    // at a name ending in " (deleted)".
    QVERIFY(QFile::link(target, dir + "/fd/3"));
}

using Ports = std::vector<ParallelPort>;

} // namespace

// Qt Test runs the private slots in the order declared here, and calls a slot named with _data
// before its partner to fill that partner's table. A test or table that is not declared as a slot
// is not run.
class TestHardware : public QObject {
    Q_OBJECT
private slots:
    void detect_data();
    void detect();
    void mode_follows_detection();
    void choice_data();
    void choice();
    void training_faults_data();
    void training_faults();
    void ppdev_sequence();
    void ppdev_refused_data();
    void ppdev_refused();
    void permission_advice_data();
    void permission_advice();
    void taken_after_refusal_data();
    void taken_after_refusal();
    void raw_io_gives_way_to_a_driver();
    void tap_tells_what_reached_a_port();
    void holder_data();
    void holder();
    void raw_io_only_at_port_bases_data();
    void raw_io_only_at_port_bases();
    void data_ioctl_failure_reopens();
    void board_follows_latches();
    void coil_moves_data();
    void coil_moves();
};

// The two sources write numbers differently: base-addr files hold decimal, ioports holds
// hexadecimal. So 888 and 0378 both have to come out as 0x378, and 632 as 0x278.
void TestHardware::detect_data() {
    QTest::addColumn<QStringList>("files"); // "path=contents"
    QTest::addColumn<Ports>("expected");
    const QString sys = "proc/sys/dev/parport/";
    QTest::newRow("none") << QStringList{"proc/ioports=0000-0cf7 : PCI Bus 0000:00\n"} << Ports{};
    // The default folder sits beside the parportN folders in the real tree as well, and must not
    // be counted as a port.
    QTest::newRow("one") << QStringList{sys + "parport0/base-addr=888\t1912\n",
                                        sys + "default/timeslice=200\n"}
                         << Ports{{0, 0x378}};
    QTest::newRow("two") << QStringList{sys + "parport0/base-addr=888\t1912\n",
                                        sys + "parport1/base-addr=632\t1656\n"}
                         << Ports{{0, 0x378}, {1, 0x278}};
    // The first number is the base even when the second is lower: 53264 is 0xD010 and is expected,
    // while 53248, which is 0xD000, is ignored.
    QTest::newRow("pcie card high")
        << QStringList{sys + "parport0/base-addr=53264\t53248\n"} << Ports{{0, 0xD010}};
    // The start of the range gives the base and the digits after the name give the port number.
    // Indentation varies between the lines, and entries of other devices are passed over.
    QTest::newRow("ioports only")
        << QStringList{"proc/ioports=0000-0cf7 : PCI Bus 0000:00\n  0378-037a : parport0\n"
                       "  03f8-03ff : serial\n d000-d007 : parport1\n"}
        << Ports{{0, 0x378}, {1, 0xD000}};
    // Both sources describe port 0 but disagree, 0x378 against 0x278, so the result shows which
    // one was believed. The separator is a space here and a tab in other rows, and both must
    // parse.
    QTest::newRow("sysctl wins over ioports")
        << QStringList{sys + "parport0/base-addr=888 1912\n",
                       "proc/ioports=  0278-027a : parport0\n"}
        << Ports{{0, 0x378}};
    // A range of zeros carries no address, so it must give no port rather than a port at address
    // 0.
    QTest::newRow("ioports zeros for non-root")
        << QStringList{"proc/ioports=  0000-0000 : parport0\n"} << Ports{};
    // Each entry breaks one thing: a value that is no number, a folder without a port number, an
    // empty value, a start that is not hexadecimal, an address without a range, and a name without
    // a number. One bad entry must neither produce a port nor throw.
    QTest::newRow("malformed")
        << QStringList{sys + "parport0/base-addr=garbage\n", sys + "parportX/base-addr=888\n",
                       sys + "parport2/base-addr=\n",
                       "proc/ioports=zzzz-037a : parport3\n0378 : parport4\n0378-037a : parport\n"}
        << Ports{};
}

void TestHardware::detect() {
    QFETCH(QStringList, files);
    QFETCH(Ports, expected);
    QTemporaryDir root;
    for (const QString& f : files) {
        // The split is at the first '=', so the contents may hold further ones.
        const auto eq = f.indexOf('=');
        write_text(root.path() + "/" + f.left(eq), f.mid(eq + 1).toUtf8());
    }
    // Whole vectors are compared, so the order of the ports counts as well as their numbers and
    // bases.
    QVERIFY(detect_ports(root.path().toStdString()) == expected);
}

void TestHardware::mode_follows_detection() {
    // An empty root has neither proc nor sys, so missing folders have to be read as a machine
    // without ports, not as an error.
    QTemporaryDir none;
    PortChoice sim = choose_port_io(none.path().toStdString());
    QVERIFY(dynamic_cast<SimulatedBoard*>(sim.io.get()));
    QVERIFY(QString::fromStdString(sim.description).contains("simulated board"));
    QVERIFY(sim.ports.empty());

    QTemporaryDir two;
    write_text(two.path() + "/proc/sys/dev/parport/parport0/base-addr", "888 1912\n");
    write_text(two.path() + "/proc/sys/dev/parport/parport1/base-addr", "53264 53248\n");
    PortChoice hw = choose_port_io(two.path().toStdString());
    auto* ports = dynamic_cast<HardwarePorts*>(hw.io.get());
    QVERIFY(ports);
    QCOMPARE(ports->ports().size(), std::size_t(2));
    QVERIFY(hw.ports == ports->ports()); // the window lists the ports the program drives
    // Each base is shown in hexadecimal and again in decimal, as the number to type: 0xD010
    // appears as 53264.
    QCOMPARE(QString::fromStdString(hw.description),
             "parallel ports: parport0 at 0x378 (type 888 in the port box), parport1 at 0xD010 "
             "(type 53264 in the port box); any other address is not connected");
}

// "path=contents" files, "path/" folders, under a fresh root.
void make_tree(const QString& root, const QStringList& items) {
    // An item ending in '/' becomes a folder, which matters where the mere presence of a folder is
    // the evidence. An item such as "dev/usb/lp0=" becomes an empty file.
    for (const QString& f : items) {
        if (f.endsWith('/')) {
            QVERIFY(QDir().mkpath(root + "/" + f));
            continue;
        }
        const auto eq = f.indexOf('=');
        write_text(root + "/" + f.left(eq), f.mid(eq + 1).toUtf8());
    }
}

// Each row is a machine and the two texts it must produce. The shared fragments below are cut so
// that they follow the device's name; the Russian ones therefore begin with the bracket that
// closes it.
void TestHardware::choice_data() {
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<bool>("real");
    QTest::addColumn<QString>("line");   // the start-up line
    QTest::addColumn<QString>("window"); // what the window is told; empty on a real port
    const QString port0 = "proc/sys/dev/parport/parport0/base-addr=888\t0\n";
    const QString pnp = "sys/bus/pnp/devices/00:05/id=PNP0401\n";
    const QString pci = "sys/bus/pci/devices/0000:03:00.0/class=0x070103\n";
    const QString usb = "sys/class/usbmisc/lp0/";
    const QString real = "parallel ports: parport0 at 0x378 (type 888 in the port box); any "
                         "other address is not connected";
    const QString modprobe = "that no driver has taken: load the drivers with 'sudo modprobe "
                             "parport_pc ppdev', and at every start with the two lines "
                             "parport_pc and ppdev in a file in /etc/modules-load.d/, such as "
                             "/etc/modules-load.d/parport.conf";
    const QString ru_modprobe = "),\nно его драйвер не загружен. Загрузите его командой\n«sudo "
                                "modprobe parport_pc ppdev»; чтобы он загружался при каждом "
                                "запуске,\nзапишите строки parport_pc и ppdev в файл "
                                "/etc/modules-load.d/parport.conf.\nБайты идут на имитацию "
                                "платы.";
    const QString ru_usb = "),\nа он не может выставлять линии данных по отдельности и не "
                           "годится для этой платы.\nНужен параллельный порт на материнской "
                           "плате или плата LPT (PCI, PCIe, ExpressCard).\nБайты идут на "
                           "имитацию платы.";
    // A PCI device alone is not enough: the one here has class 0x030000, and the answer is still
    // that no port was found.
    QTest::newRow("none") << QStringList{"proc/ioports=0000-0cf7 : PCI Bus 0000:00\n",
                                         "sys/bus/pci/devices/0000:00:02.0/class=0x030000\n"}
                          << false << false
                          << "no parallel port found: running on a simulated board"
                          << "Плата не подключена: в компьютере нет параллельного порта.\nБайты "
                             "идут на имитацию платы.";
    // The id file lists two identifiers and the matching one comes second, so every line has to be
    // looked at, not just the first.
    QTest::newRow("PnP port without driver")
        << QStringList{"sys/bus/pnp/devices/00:05/id=PNP0c02\nPNP0401\n"} << false << false
        << "no parallel port driver loaded: running on a simulated board. The machine has a "
           "parallel port (PnP 00:05) " +
               modprobe
        << "Плата не подключена: параллельный порт есть (PnP 00:05" + ru_modprobe;
    // Two PCI devices are present, and the text must name the one with class 0x070103, not its
    // neighbour with 0x040300.
    QTest::newRow("PCI card without driver")
        << QStringList{pci, "sys/bus/pci/devices/0000:00:1f.3/class=0x040300\n"} << false << false
        << "no parallel port driver loaded: running on a simulated board. The machine has a "
           "parallel port (PCI 0000:03:00.0) " +
               modprobe
        << "Плата не подключена: параллельный порт есть (PCI 0000:03:00.0" + ru_modprobe;
    // Once a driver has given a usable port, the hardware hints are not mentioned and the window
    // text stays empty.
    QTest::newRow("both with driver")
        << QStringList{port0, pnp, pci} << false << true << real << "";
    // The cable shows up in two places here, under sys/class/usbmisc and in dev/usb, yet it must
    // be reported once.
    QTest::newRow("USB printer cable only")
        << QStringList{usb, "dev/usb/lp0="} << false << false
        << "no parallel port found: running on a simulated board. /dev/usb/lp0 is a USB printer "
           "cable: it cannot set the eight data lines at will, so it cannot drive this board; a "
           "parallel port on the mainboard or a PCI, PCIe or ExpressCard parallel card can"
        << "Плата не подключена: найден только USB-кабель принтера (/dev/usb/lp0" + ru_usb;
    // The device node is enough evidence without the sys entry. The hiddev0 node beside it is no
    // printer and must not be named.
    QTest::newRow("USB cable from /dev alone")
        << QStringList{"dev/usb/lp1=", "dev/usb/hiddev0="} << false << false
        << "no parallel port found: running on a simulated board. /dev/usb/lp1 is a USB printer "
           "cable: it cannot set the eight data lines at will, so it cannot drive this board; a "
           "parallel port on the mainboard or a PCI, PCIe or ExpressCard parallel card can"
        << "Плата не подключена: найден только USB-кабель принтера (/dev/usb/lp1" + ru_usb;
    QTest::newRow("USB cable beside a real port")
        << QStringList{port0, usb} << false << true << real << "";
    // The flag wins over a detected port, and the reason given is the flag, not missing hardware.
    QTest::newRow("--simulate beside a real port")
        << QStringList{port0} << true << false
        << "--simulate: running on a simulated board; the machine's parallel ports are left alone"
        << "Плата не подключена: программа запущена с --simulate,\nпараллельные порты "
           "компьютера не затрагиваются.\nБайты идут на имитацию платы.";
}

void TestHardware::choice() {
    QFETCH(QStringList, tree);
    QFETCH(bool, simulate);
    QFETCH(bool, real);
    QFETCH(QString, line);
    QFETCH(QString, window);
    QTemporaryDir root;
    make_tree(root.path(), tree);
    const PortChoice c = choose_port_io(root.path().toStdString(), simulate);
    // The two casts together prove that the object is of one kind and not the other, so a null or
    // unexpected type fails in either mode.
    QCOMPARE(dynamic_cast<HardwarePorts*>(c.io.get()) != nullptr, real);
    QCOMPARE(dynamic_cast<SimulatedBoard*>(c.io.get()) != nullptr, !real);
    QCOMPARE(QString::fromStdString(c.description), line);
    QCOMPARE(QString::fromStdString(c.simulated), window);
}

// The rows differ in number so that both the singular and the plural wording are checked; several
// faults are joined by a comma in the order given.
void TestHardware::training_faults_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("window");
    QTest::newRow("one") << QStringList{"VT7@open"}
                         << "--fault VT7@open: running on a simulated board with that fault; the "
                            "machine's parallel ports are left alone"
                         << "Плата не подключена: программа запущена с --fault VT7@open:\n"
                            "учебная плата с этой неисправностью, параллельные порты компьютера "
                            "не затрагиваются.\nБайты идут на имитацию платы.";
    QTest::newRow("two") << QStringList{"GND@open", "+12V@9"}
                         << "--fault GND@open, +12V@9: running on a simulated board with those "
                            "faults; the machine's parallel ports are left alone"
                         << "Плата не подключена: программа запущена с --fault GND@open, "
                            "+12V@9:\nучебная плата с этими неисправностями, параллельные порты "
                            "компьютера не затрагиваются.\nБайты идут на имитацию платы.";
}

// The start-up line and the window's text speak of one training fault or of several.
void TestHardware::training_faults() {
    QFETCH(QStringList, faults);
    QFETCH(QString, line);
    QFETCH(QString, window);
    std::vector<qor::board::Fault> given;
    for (const QString& f : faults)
        given.push_back(qor::board::parse_fault(f.toStdString()));
    QTemporaryDir root;
    // The simulate argument is false and the root is empty, so the faults alone must select the
    // simulated board, and the text must blame them rather than a missing port.
    const PortChoice c = choose_port_io(root.path().toStdString(), false, given);
    QCOMPARE(QString::fromStdString(c.description), line);
    QCOMPARE(QString::fromStdString(c.simulated), window);
}

void TestHardware::ppdev_sequence() {
    FakeSystem sys;
    QTemporaryDir dir;
    // The same folder serves as the proc root and the sys root. An empty devices folder means that
    // the kernel knows the port and no driver is registered on it, so the claim may be tried.
    QVERIFY(QDir().mkpath(dir.path() + "/sys/dev/parport/parport0/devices"));
    {
        // The inner scope ends the object's life before the calls are compared, because the
        // release and the close come from its destructor.
        HardwarePorts hw({{0, 0x378}}, sys, "/dev", dir.path().toStdString(),
                         dir.path().toStdString());
        // Only the low eight bits go to the port: 0x171 is cut to 0x71, which appears in the list
        // as 113. The read returns 0x5A, the fake's fixed answer, not the byte just written.
        hw.Out32(0x378, 0x171);
        QCOMPARE(hw.Inp32(0x378), 0x5A);
        hw.Out32(0x378, 0);
        QVERIFY(hw.access(0x378) == HardwarePorts::Access::Ppdev);
    }
    // The port is opened and claimed once, at the first access, and the direction is set once.
    // Later reads and writes add a single ioctl each, and the release comes before the close.
    QCOMPARE(sys.calls,
             QStringList({"open /dev/parport0", "ioctl 7 PPEXCL", "ioctl 7 PPCLAIM",
                          "ioctl 7 PPDATADIR 0", "ioctl 7 PPWDATA 113", "ioctl 7 PPRDATA",
                          "ioctl 7 PPWDATA 0", "ioctl 7 PPRELEASE", "close 7"}));
}

// Each row combines the errors of the fake with what the tree says about the port. Raw I/O is
// expected only if the device cannot be opened because its node or driver is absent, and nothing
// suggests that another holder may exist. Many rows set root to true so that a wrong fallback
// would succeed and be noticed.
void TestHardware::ppdev_refused_data() {
    QTest::addColumn<int>("open_err");
    QTest::addColumn<int>("claim_err");
    QTest::addColumn<int>("dir_err");
    QTest::addColumn<bool>("root");        // raw I/O permission would be granted
    QTest::addColumn<bool>("program");     // another program has the device open
    QTest::addColumn<QStringList>("tree"); // folders under a fresh root holding proc/ and sys/
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");
    const QString at = "No access to the parallel port at 0x378: /dev/parport0: ";
    const QString devices = "proc/sys/dev/parport/parport0/devices/";
    // A failed claim is followed by a close without PPRELEASE, since there is nothing to release.
    // The row where the direction is refused comes after a successful claim, so there the release
    // is expected.
    const QStringList claim{"open /dev/parport0", "ioctl 7 PPEXCL", "ioctl 7 PPCLAIM", "close 7"};
    const QString join = "Permission denied (add your user to the group lp with 'sudo usermod "
                         "-aG lp alice', then log in again)";
    const QString modprobe = " (load the ppdev module with 'sudo modprobe ppdev')";
    const QString program = "in use by another program: test-qor-cnc (pid 4242) (close it; the "
                            "port is taken at its next use)";
    const QString lp = "the printer driver lp holds it (unload it with 'sudo rmmod lp')";
    QTest::newRow("no permission") << EACCES << 0 << 0 << false << false << QStringList{devices}
                                   << at + join << QStringList{"open /dev/parport0"};
    QTest::newRow("no permission, root never bypasses it")
        << EACCES << 0 << 0 << true << false << QStringList{devices} << at + join
        << QStringList{"open /dev/parport0"};
    // The raw attempt fails as well, as root is false, but the message must keep the reason of the
    // failed open, because that is the one the user can act on.
    QTest::newRow("no ppdev module") << ENOENT << 0 << 0 << false << false << QStringList{devices}
                                     << at + "No such file or directory" + modprobe
                                     << QStringList{"open /dev/parport0", "ioperm 0x378 1 1"};
    // ENXIO from the open counts as a missing driver and earns the modprobe advice. The same code
    // from a claim, in later rows, means that the port is held and earns no such advice.
    QTest::newRow("device node without driver, port unknown to the kernel")
        << ENXIO << 0 << 0 << false << false << QStringList{}
        << at + "No such device or address" + modprobe
        << QStringList{"open /dev/parport0", "ioperm 0x378 1 1"};
    // The registration list is read before anything is opened, so the expected call list is empty
    // and the text names the driver instead of the missing node.
    QTest::newRow("no ppdev, lp loaded: no raw I/O past it")
        << ENOENT << 0 << 0 << true << false << QStringList{devices + "lp/"} << at + lp
        << QStringList{};
    // The kernel shows the port under sys/class, but there is no list to tell whether a driver
    // holds it. Not knowing is treated as a reason to stay away from raw I/O.
    QTest::newRow("no ppdev, kernel has the port but no list: no raw I/O")
        << ENOENT << 0 << 0 << true << false << QStringList{"sys/class/parport/parport0/"}
        << at + "No such file or directory" + modprobe << QStringList{"open /dev/parport0"};
    QTest::newRow("held, device node gone: no raw I/O past the holder")
        << ENOENT << 0 << 0 << true << true << QStringList{devices + "ppdev0/"} << at + program
        << QStringList{};
    // The fake would fail at the claim, yet no call at all is expected: the listed ppdev0 is
    // enough to refuse, and the process scan supplies the name.
    QTest::newRow("held and registered: no registration tried")
        << 0 << ENXIO << 0 << true << true << QStringList{devices + "ppdev0/"} << at + program
        << QStringList{};
    // The list is empty, so the attempt goes as far as the claim. Only after its failure does the
    // process with the device open explain the refusal.
    QTest::newRow("held, not yet listed: refused at the claim")
        << 0 << ENXIO << 0 << false << true << QStringList{devices} << at + program << claim;
    QTest::newRow("lp loaded: no registration tried, root never bypasses it")
        << 0 << ENXIO << 0 << true << false << QStringList{devices + "lp/"} << at + lp
        << QStringList{};
    QTest::newRow("another driver registered")
        << 0 << 0 << 0 << true << false << QStringList{devices + "plip0/"}
        << at + "in use by the driver plip0 (unload it, or close what uses it)" << QStringList{};
    // With no driver listed and no process found, the message falls back to the bare system error
    // without advice.
    QTest::newRow("refused, holder unknown")
        << 0 << ENXIO << 0 << false << false << QStringList{devices}
        << at + "No such device or address" << claim;
    QTest::newRow("direction refused")
        << 0 << 0 << EINVAL << true << false << QStringList{devices} << at + "Invalid argument"
        << QStringList{"open /dev/parport0",  "ioctl 7 PPEXCL",    "ioctl 7 PPCLAIM",
                       "ioctl 7 PPDATADIR 0", "ioctl 7 PPRELEASE", "close 7"};
}

void TestHardware::ppdev_refused() {
    QFETCH(int, open_err);
    QFETCH(int, claim_err);
    QFETCH(int, dir_err);
    QFETCH(bool, root);
    QFETCH(bool, program);
    QFETCH(QStringList, tree);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    FakeSystem sys;
    sys.open_err = open_err;
    sys.claim_err = claim_err;
    sys.dir_err = dir_err;
    // Granting ioperm in the root rows makes the check of sys.asked below meaningful: raw access
    // would work if it were tried.
    sys.ioperm_err = root ? 0 : EPERM;
    QTemporaryDir dir;
    // The bare proc and sys folders are added so that both roots exist even in rows whose tree is
    // empty.
    make_tree(dir.path(), tree + QStringList{"proc/", "sys/"});
    if (program)
        fake_process(dir.path() + "/proc", 4242, "test-qor-cnc", "/dev/parport0");
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", (dir.path() + "/proc").toStdString(),
                     (dir.path() + "/sys").toStdString());
    try {
        hw.Out32(0x378, 1);
        QFAIL("refused access reported as success");
    } catch (const PortAccessError& e) {
        QCOMPARE(QString(e.what()), message);
    }
    QCOMPARE(sys.calls, calls);
    // In a row that would grant raw permission, it must not even have been requested. Rows without
    // root may have asked and been turned down.
    QVERIFY(sys.asked.empty() || !root);                        // no raw access behind a refusal
    // The second access is a read after a refused write: the refusal belongs to the port, not to
    // one direction.
    QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Inp32(0x378)); // every access, not once
    QCOMPARE(sys.calls, calls); // and within the second, the same refusal without a new try
}

// The advice has two parts. The udev part appears if the node's group cannot both read and write;
// the join part appears if the user is outside the group concerned. Each can stand alone, and both
// are joined by "; and ". The group is the node's own unless that is root's, in which case another
// one is proposed.
void TestHardware::permission_advice_data() {
    QTest::addColumn<QString>("node"); // "owner group mode", the group by name or number
    QTest::addColumn<QList<unsigned>>("groups");
    QTest::addColumn<bool>("database"); // the system has a group database
    QTest::addColumn<QString>("advice");
    const auto udev = [](const QString& group) {
        return "a udev rule should give it group " + group +
               " and mode 0660, such as KERNEL==\"parport[0-9]*\", GROUP=\"" + group +
               "\", MODE=\"0660\" in a file in /etc/udev/rules.d/; for now 'sudo chgrp " + group +
               " /dev/parport0; sudo chmod 0660 /dev/parport0'";
    };
    const auto join = [](const QString& group) {
        return "add your user to the group " + group + " with 'sudo usermod -aG " + group +
               " alice', then log in again";
    };
    QTest::newRow("outside lp, udev's node")
        << "root lp 0660" << QList<unsigned>{1000} << true << join("lp");
    // Root's group is not offered to the user. The advice proposes lp, and since the user is
    // already in it through number 7, there is no join part.
    QTest::newRow("in lp, root-only node")
        << "root root 0600" << QList<unsigned>{1000, 7} << true
        << "/dev/parport0 is crw------- root root, mode 0600: " + udev("lp");
    QTest::newRow("outside lp, root-only node")
        << "root root 0600" << QList<unsigned>{1000} << true
        << "/dev/parport0 is crw------- root root, mode 0600: " + udev("lp") + "; and " +
               join("lp");
    // Mode 0640 lets the group read but not write, so membership does not help and only the node
    // needs changing.
    QTest::newRow("in lp, group may only read")
        << "root lp 0640" << QList<unsigned>{7} << true
        << "/dev/parport0 is crw-r----- root lp, mode 0640: " + udev("lp");
    // The group already has both rights, so the node is left alone and the user is told to join
    // dialout; being in lp is of no use here.
    QTest::newRow("outside another group that may use it")
        << "root dialout 0660" << QList<unsigned>{1000, 7} << true << join("dialout");
    // Without the node's owner and mode, lp is assumed. A user outside it is told to join, and for
    // one already in it, as in the next row, there is nothing left to advise.
    QTest::newRow("node not readable") << "" << QList<unsigned>{1000} << true << join("lp");
    QTest::newRow("in lp, node not readable") << "" << QList<unsigned>{1000, 7} << true << "";
    // A minimal system: no names for groups, membership by number alone.
    QTest::newRow("no group database, in the node's group, root-only node")
        << "0 7 0600" << QList<unsigned>{1000, 7} << false
        << "/dev/parport0 is crw------- 0 7, mode 0600: " + udev("7");
    QTest::newRow("no group database, group may only read, in it as the effective group")
        << "root 7 0640" << QList<unsigned>{7} << false
        << "/dev/parport0 is crw-r----- root 7, mode 0640: " + udev("7");
    // With no names to be had, the group's number stands in for its name in the commands.
    QTest::newRow("no group database, outside the node's group")
        << "root 7 0660" << QList<unsigned>{1000} << false << join("7");
    QTest::newRow("no group database, outside the node's group, root-only node")
        << "root 7 0600" << QList<unsigned>{1000} << false
        << "/dev/parport0 is crw------- root 7, mode 0600: " + udev("7") + "; and " + join("7");
    // The node belongs to group 0 and lp cannot be looked up, so the user's own first group, 1000,
    // is proposed. The user is in it already, hence no join part.
    QTest::newRow("no group database, node of root's group")
        << "root 0 0600" << QList<unsigned>{1000, 24} << false
        << "/dev/parport0 is crw------- root 0, mode 0600: " + udev("1000");
    // Neither the node nor the database yields a group, so no advice is given rather than a
    // guessed one.
    QTest::newRow("no group database, node not readable")
        << "" << QList<unsigned>{1000} << false << "";
}

void TestHardware::permission_advice() {
    QFETCH(QString, node);
    QFETCH(QList<unsigned>, groups);
    QFETCH(bool, database);
    QFETCH(QString, advice);
    FakeSystem sys;
    sys.open_err = EACCES;
    sys.me.groups.assign(groups.begin(), groups.end());
    // The names are copied before the database is emptied, because the row's group may still have
    // to be turned into a number for the fake node.
    const std::map<unsigned, std::string> names = sys.groups;
    if (!database)
        sys.groups.clear();
    if (node.isEmpty()) {
        sys.stat_err = EACCES;
    } else {
        const QStringList f = node.split(' ');
        bool number = false;
        // A group given as text makes toUInt return 0 and set number to false, and the loop then
        // finds its number by name. A group given as digits is used as it stands.
        unsigned gid = f[1].toUInt(&number);
        for (const auto& [id, name] : names)
            if (!number && QString::fromStdString(name) == f[1])
                gid = id;
        // The mode is parsed as octal, as it is written in the row. The added 020000 marks a
        // character device, which is where the leading c in "crw-------" comes from.
        sys.node = {0, gid, 020000u | f[2].toUInt(nullptr, 8), f[0].toStdString()};
    }
    QTemporaryDir dir;
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", dir.path().toStdString(), dir.path().toStdString());
    try {
        hw.Out32(0x378, 1);
        QFAIL("refused access reported as success");
    } catch (const PortAccessError& e) {
        // Empty advice must leave no empty brackets behind, so they are added only around a text.
        QCOMPARE(QString(e.what()), "No access to the parallel port at 0x378: /dev/parport0: "
                                    "Permission denied" +
                                        (advice.isEmpty() ? QString() : " (" + advice + ")"));
    }
}

// A fake clock the port is paced by, in milliseconds.
struct FakeClock {
    std::chrono::steady_clock::time_point t{};
    void advance(int ms) { t += std::chrono::milliseconds(ms); }
    // The returned function holds a pointer to this object and reads t at each call, so a later
    // advance() is seen by the port. The FakeClock must therefore stay in place and outlive the
    // port; the tests declare it first for that reason.
    HardwarePorts::Clock clock() {
        return [this] { return t; };
    }
};

void TestHardware::taken_after_refusal_data() {
    QTest::addColumn<QString>("refusal");  // what kept the port
    QTest::addColumn<bool>("by_write");    // taken by a new write rather than the poll's read
    QTest::addColumn<int>("tries");        // opens over the 3 s of waiting, polled every 10 ms
    QTest::addColumn<QStringList>("take"); // the calls of the access that takes the port
    const QStringList open{"open /dev/parport0", "ioctl 7 PPEXCL", "ioctl 7 PPCLAIM",
                           "ioctl 7 PPDATADIR 0"};
    for (const QString refusal : {"lp", "claim", "permission"}) {
        // The refused write happens at 0 ms and the polls run from 10 to 3000 ms, so new attempts
        // fall at 1000, 2000 and 3000 ms: three opens. With lp listed, the look at the list ends
        // each attempt before an open, which leaves none.
        const int tries = refusal == "lp" ? 0 : 3;
        QTest::newRow(qPrintable(refusal + ", the poll takes it"))
            << refusal << false << tries
            << open + QStringList{"ioctl 7 PPWDATA 60", "ioctl 7 PPRDATA"};
        // The new byte replaces the one that was owed: 99 goes out, and 60 must not appear before
        // it.
        QTest::newRow(qPrintable(refusal + ", a new write takes it"))
            << refusal << true << tries << open + QStringList{"ioctl 7 PPWDATA 99"};
    }
}

// The step's byte was refused and the port is taken later: the byte goes out first, and in
// between registration is tried at most once a second, never while another device is listed.
void TestHardware::taken_after_refusal() {
    QFETCH(QString, refusal);
    QFETCH(bool, by_write);
    QFETCH(int, tries);
    QFETCH(QStringList, take);
    FakeSystem sys;
    FakeClock clock;
    QTemporaryDir dir;
    const QString devices = dir.path() + "/proc/sys/dev/parport/parport0/devices";
    // For lp the refusal comes from a folder in the registration list; in the other two cases the
    // list is empty and the fake's error does the refusing.
    QVERIFY(QDir().mkpath(devices + (refusal == "lp" ? "/lp" : "")));
    if (refusal == "claim")
        sys.claim_err = ENXIO;
    if (refusal == "permission")
        sys.open_err = EACCES;
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", (dir.path() + "/proc").toStdString(),
                     (dir.path() + "/sys").toStdString());
    hw.set_clock(clock.clock());
    // This write fails, but its byte 60 has to be remembered for the time when the port is taken.
    QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Out32(0x378, 60));
    // The first attempt's calls are dropped so that the count below covers the waiting alone.
    sys.calls.clear();
    for (int ms = 0; ms < 3000; ms += 10) {
        clock.advance(10);
        QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Inp32(0x378));
    }
    QCOMPARE(sys.calls.count("open /dev/parport0"), tries);
    // The holder lets go, or the user mends the rights.
    QVERIFY(QDir(devices).removeRecursively() && QDir().mkpath(devices));
    sys.claim_err = sys.open_err = 0;
    // The last attempt may have been made at 3000 ms, so a full second has to pass before the next
    // access is allowed to try again.
    clock.advance(1000);
    sys.calls.clear();
    if (by_write)
        hw.Out32(0x378, 99);
    else
        QCOMPARE(hw.Inp32(0x378), 0x5A);
    QCOMPARE(sys.calls, take);
    // From then on, the byte sequences are as they would have been.
    sys.calls.clear();
    // Once the port is held there is no further open or claim, and the owed byte is not sent a
    // second time.
    hw.Out32(0x378, 1);
    hw.Inp32(0x378);
    QCOMPARE(sys.calls, QStringList({"ioctl 7 PPWDATA 1", "ioctl 7 PPRDATA"}));
}

// Raw I/O, then a driver registers on the port: writing stops within a second, with the
// reason, and starts again, owed byte first, once it is gone.
void TestHardware::raw_io_gives_way_to_a_driver() {
    FakeSystem sys;
    // With no device node, no listed driver and ioperm granted, the first write goes through raw
    // I/O.
    sys.open_err = ENOENT;
    sys.ioperm_err = 0;
    FakeClock clock;
    QTemporaryDir dir;
    const QString devices = dir.path() + "/proc/sys/dev/parport/parport0/devices";
    QVERIFY(QDir().mkpath(devices));
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", (dir.path() + "/proc").toStdString(),
                     (dir.path() + "/sys").toStdString());
    hw.set_clock(clock.clock());
    hw.Out32(0x378, 1);
    QVERIFY(hw.access(0x378) == HardwarePorts::Access::Raw);
    QVERIFY(QDir().mkpath(devices + "/lp"));
    // The list was looked at when the port was taken, at 0 ms. At 500 ms that look still counts,
    // so byte 2 goes out although lp is now listed; at 1000 ms it is repeated and byte 3 is
    // refused.
    clock.advance(500);
    hw.Out32(0x378, 2); // not looked at yet
    clock.advance(500);
    try {
        hw.Out32(0x378, 3);
        QFAIL("a write past lp");
    } catch (const PortAccessError& e) {
        QCOMPARE(QString(e.what()), "No access to the parallel port at 0x378: /dev/parport0: the "
                                    "printer driver lp holds it (unload it with 'sudo rmmod lp')");
    }
    // Each refused write replaces the owed byte, so it is 4 and not 3 that must go out later.
    for (int ms = 0; ms < 2000; ms += 10) {
        clock.advance(10);
        QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Out32(0x378, 4));
    }
    // The list runs from the start of the test. Its last entry gives the raw permission back once
    // lp is seen, and the two seconds of refused writes add nothing.
    QCOMPARE(sys.calls,
             QStringList({"open /dev/parport0", "ioperm 0x378 1 1", "outb 1 0x378", "outb 2 0x378",
                          "ioperm 0x378 1 0"})); // and no try while lp is listed
    QVERIFY(QDir(devices + "/lp").removeRecursively());
    clock.advance(1000);
    sys.calls.clear();
    QCOMPARE(hw.Inp32(0x378), 0x5A);
    // The whole way in is repeated, and the owed 4 is on the lines before the port is read.
    QCOMPARE(sys.calls,
             QStringList({"open /dev/parport0", "ioperm 0x378 1 1", "outb 4 0x378", "inb 0x378"}));
}

// The tap tells only of bytes that reached a port: not of a refused one until the port is
// taken and it goes out, and not of one written where no port answers.
void TestHardware::tap_tells_what_reached_a_port() {
    FakeSystem sys;
    FakeClock clock;
    QTemporaryDir dir;
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", dir.path().toStdString(), dir.path().toStdString());
    hw.set_clock(clock.clock());
    QStringList told;
    // The tap wraps the port and reports through two callbacks, one for a byte that went out and
    // one for an address without a port. Both append to the same list, so their relative order is
    // checked too.
    TapPort tap(
        hw, [&](int port, int value) { told << QString("0x%1 %2").arg(port, 0, 16).arg(value); },
        [&](int port) { told << QString("0x%1 none").arg(port, 0, 16); });
    QVERIFY(tap.answers(0x378));
    QVERIFY(!tap.answers(0x300));
    // No port has this base, so the write does not throw and is reported at once as having reached
    // nothing.
    tap.Out32(0x300, 5);
    sys.open_err = EACCES;
    QVERIFY_THROWS_EXCEPTION(PortAccessError, tap.Out32(0x378, 60));
    // A second has passed, so this read makes a real new attempt. It is refused as well, and a
    // failed attempt must not report the waiting 60.
    clock.advance(1000);
    QVERIFY_THROWS_EXCEPTION(PortAccessError, tap.Inp32(0x378));
    QCOMPARE(told, QStringList({"0x300 none"}));
    sys.open_err = 0;
    clock.advance(1000);
    // Although the caller only reads, the tap has to report 60, since that byte goes out on the
    // way.
    tap.Inp32(0x378); // takes the port, and puts 60 on the lines first
    tap.Out32(0x378, 7);
    QCOMPARE(told, QStringList({"0x300 none", "0x378 60", "0x378 7"}));
}

// The result depends on two kinds of evidence: processes with a link to the device, and names in
// the registration list. A process found by its link is named ahead of any driver; a driver is
// named if no such process is found.
void TestHardware::holder_data() {
    QTest::addColumn<QStringList>("tree"); // "pid:comm:link" processes, "dev:name" registrations
    QTest::addColumn<QString>("expected");
    const QString close = " (close it; the port is taken at its next use)";
    // The shell has another device open and is left out. The ppdev0 entry is explained by the
    // program, so it is not reported as a driver.
    QTest::newRow("a program with the device open")
        << QStringList{"812:test-qor-cnc:/dev/parport0", "813:bash:/dev/pts/0", "dev:ppdev0"}
        << "in use by another program: test-qor-cnc (pid 812)" + close;
    QTest::newRow("two programs")
        << QStringList{"812:test-qor-cnc:/dev/parport0", "900:lpt-logger:/dev/parport0"}
        << "in use by another program: test-qor-cnc (pid 812), lpt-logger (pid 900)" + close;
    // Linux appends " (deleted)" to the link of a file that has been removed; the process still
    // holds the port and has to be matched.
    QTest::newRow("a program with the node since removed")
        << QStringList{"812:test-qor-cnc:/dev/parport0 (deleted)", "dev:ppdev0"}
        << "in use by another program: test-qor-cnc (pid 812)" + close;
    // The ppdev0 entry proves that some program holds the port, but the process found has parport1
    // open. So the text speaks of a program without naming one.
    QTest::newRow("another port's device is no holder")
        << QStringList{"812:test-qor-cnc:/dev/parport1", "dev:ppdev0"}
        << "in use by another program" + close;
    // The test's own process id is used here; the program must not report itself as the holder.
    QTest::newRow("ourselves") << QStringList{"self:test-qor-cnc:/dev/parport0"} << "";
    QTest::newRow("lp") << QStringList{"dev:lp"}
                        << "the printer driver lp holds it (unload it with 'sudo rmmod lp')";
    QTest::newRow("a program beside lp")
        << QStringList{"dev:lp", "dev:ppdev0", "812:test-qor-cnc:/dev/parport0"}
        << "in use by another program: test-qor-cnc (pid 812)" + close;
    QTest::newRow("another driver")
        << QStringList{"dev:plip0"}
        << "in use by the driver plip0 (unload it, or close what uses it)";
    QTest::newRow("nothing known") << QStringList{} << "";
}

void TestHardware::holder() {
    QFETCH(QStringList, tree);
    QFETCH(QString, expected);
    QTemporaryDir proc;
    QDir().mkpath(proc.path() + "/sys/dev/parport/parport0/devices");
    // The active entry is a plain file beside the driver folders. The row with nothing known
    // expects an empty text, so it must not be taken for a driver.
    write_text(proc.path() + "/sys/dev/parport/parport0/devices/active", "none\n");
    for (const QString& item : tree) {
        // The first field is either "dev", a process id, or "self", which becomes this process's
        // own id. The split is at each colon, so names and paths in the rows must not contain one.
        const QStringList f = item.split(':');
        if (f[0] == "dev")
            QDir().mkpath(proc.path() + "/sys/dev/parport/parport0/devices/" + f[1]);
        else
            fake_process(proc.path(), f[0] == "self" ? int(getpid()) : f[0].toInt(), f[1], f[2]);
    }
    QCOMPARE(QString::fromStdString(describe_holder(proc.path().toStdString(), 0, "/dev/parport0")),
             expected);
}

// Only the exact base of a port may be reached, not the registers that follow it: 0x378 passes,
// while 0x379 and 0x37A do not. The last row guards against cutting the address to 16 bits, since
// 0x10378 would then become 0x378.
void TestHardware::raw_io_only_at_port_bases_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("reaches_port");
    QTest::newRow("port 0 base") << 0x378 << true;
    QTest::newRow("port 1 base") << 0xD010 << true;
    QTest::newRow("status register") << 0x379 << false;
    QTest::newRow("control register") << 0x37A << false;
    QTest::newRow("100") << 100 << false;
    QTest::newRow("PCI config 0xCF8") << 0xCF8 << false;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("negative") << -1 << false;
    QTest::newRow("beyond 16 bits") << 0x10378 << false;
}

void TestHardware::raw_io_only_at_port_bases() {
    QFETCH(int, address);
    QFETCH(bool, reaches_port);
    FakeSystem sys;
    sys.open_err = ENOENT; // no ppdev: raw I/O is the way in
    sys.ioperm_err = 0;
    QTemporaryDir dir; // a kernel that lists no port
    {
        HardwarePorts hw({{0, 0x378}, {1, 0xD010}}, sys, "/dev", dir.path().toStdString(),
                         dir.path().toStdString());
        hw.Out32(address, 0x42);
        const int read = hw.Inp32(address);
        // A port answers with the fake's 0x5A. An address without a port reads as 0xFF, and
        // neither the write nor the read throws.
        QCOMPARE(read, reaches_port ? 0x5A : 0xFF);
    }
    if (!reaches_port)
        QVERIFY(sys.asked.empty());
    for (int asked : sys.asked)
        QCOMPARE(asked, address);
    // The first call is skipped because it opens a device whose name depends on the port. The byte
    // 0x42 is listed as 66, and the closing "1 0" call, which gives the permission back, comes
    // from the destructor at the end of the inner scope.
    if (reaches_port)
        QCOMPARE(sys.calls.mid(1), QStringList({QString("ioperm 0x%1 1 1").arg(address, 0, 16),
                                                QString("outb 66 0x%1").arg(address, 0, 16),
                                                QString("inb 0x%1").arg(address, 0, 16),
                                                QString("ioperm 0x%1 1 0").arg(address, 0, 16)}));
    else
        QVERIFY(sys.calls.isEmpty());
}

void TestHardware::data_ioctl_failure_reopens() {
    FakeSystem sys;
    FakeClock clock;
    QTemporaryDir dir;
    HardwarePorts hw({{0, 0x378}}, sys, "/dev", dir.path().toStdString(), dir.path().toStdString());
    hw.set_clock(clock.clock());
    hw.Out32(0x378, 1);
    // The port is already held when the write fails. It has to be given up at that point, so
    // access() reports None, and byte 2 stays owed.
    sys.data_err = EIO;
    QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Out32(0x378, 2));
    QVERIFY(hw.access(0x378) == HardwarePorts::Access::None);
    sys.data_err = 0;
    sys.calls.clear();
    // The lost port is subject to the same one-second wait as a refused one; without this step the
    // read would be refused.
    clock.advance(1000);
    QCOMPARE(hw.Inp32(0x378), 0x5A);
    // The descriptor is not reused: the full sequence from open to direction is repeated, and then
    // the failed byte 2 goes out before the read.
    QCOMPARE(sys.calls,
             QStringList({"open /dev/parport0", "ioctl 7 PPEXCL", "ioctl 7 PPCLAIM",
                          "ioctl 7 PPDATADIR 0", "ioctl 7 PPWDATA 2", "ioctl 7 PPRDATA"}));
}

// The upper bits of a byte choose which latches listen and the low four carry the coil pattern. In
// 0x71 all three motor latches are open and the pattern is 0001; in 0x12 only X is open and takes
// 0010.
void TestHardware::board_follows_latches() {
    SimulatedBoard b;
    // Enable low: the latch ignores the data lines.
    b.Out32(0x378, 0x01);
    QCOMPARE(b.board(0x378).motor(Axis::X).coil, 0);
    // Load all three with 0001, then step X alone.
    b.Out32(0x378, 0x71);
    // Closing the latches with zeros on the data lines must keep the patterns, so each motor still
    // shows coil 1.
    b.Out32(0x378, 0x00);
    for (Axis axis : {Axis::X, Axis::Y, Axis::Z})
        QCOMPARE(b.board(0x378).motor(axis).coil, 1);
    // X goes from coil 1 to 2 and then to 4, one step each, so its position becomes 2. The third
    // byte closes the latch and changes nothing. Loading the first pattern did not count as a
    // step, which is why Y is still at 0.
    b.Out32(0x378, 0x12);
    b.Out32(0x378, 0x14);
    b.Out32(0x378, 0x04);
    QCOMPARE(b.board(0x378).motor(Axis::X).position, 2);
    QCOMPARE(b.board(0x378).motor(Axis::X).coil, 4);
    QCOMPARE(b.board(0x378).motor(Axis::Y).position, 0);
    QVERIFY(!b.board(0x378).spindle());
    // Bit 0x80 drives the spindle and opens no motor latch. The read returns the last byte
    // written, unlike the fixed answer of the fake system.
    b.Out32(0x378, 0x80);
    QVERIFY(b.board(0x378).spindle());
    QCOMPARE(b.Inp32(0x378), 0x80);
    // Each address is a board of its own.
    QCOMPARE(b.Inp32(0x278), 0);
    QCOMPARE(b.board(0x278).motor(Axis::X).coil, 0);
}

// The coils are the single bits 1, 2, 4 and 8 in a ring. A move to the next bit is 1, to the
// previous one -1, and the ends meet, so 8 to 1 counts as forward.
void TestHardware::coil_moves_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("move");
    QTest::newRow("1->2") << 1 << 2 << 1;
    QTest::newRow("8->1 wraps") << 8 << 1 << 1;
    QTest::newRow("1->8 wraps back") << 1 << 8 << -1;
    QTest::newRow("4->2") << 4 << 2 << -1;
    QTest::newRow("stays") << 4 << 4 << 0;
    // From 1 to 4 is two places either way round the ring, so no direction can be told and the
    // move is 0. A pattern with no coil or with two, as in the next rows, has no place in the ring
    // and also gives 0.
    QTest::newRow("two places") << 1 << 4 << 0;
    QTest::newRow("from nothing") << 0 << 1 << 0;
    QTest::newRow("two coils") << 3 << 4 << 0;
}

void TestHardware::coil_moves() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, move);
    QCOMPARE(board::coil_move(from, to), move);
}

// The guiless main creates a core application, so the tests run without a display. The moc file is
// included below because a class with Q_OBJECT is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestHardware)
#include "test_hardware.moc"
