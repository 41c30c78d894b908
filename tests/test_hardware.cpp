#include "port/detect.h"
#include "port/hardware.h"
#include "port/select.h"
#include "port/simulated_board.h"

#include <QtTest>

#include <cerrno>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

using namespace qor;

namespace {

// Records every system call; each kind of call can be made to fail with an errno.
class FakeSystem : public SystemCalls {
public:
    int open(const std::string& path, int) override {
        calls << "open " + QString::fromStdString(path);
        return open_err ? -open_err : 7;
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        QString name = request == PPCLAIM     ? "PPCLAIM"
                       : request == PPRELEASE ? "PPRELEASE"
                       : request == PPDATADIR ? "PPDATADIR"
                       : request == PPWDATA   ? "PPWDATA"
                       : request == PPRDATA   ? "PPRDATA"
                                              : "?";
        QString line = QString("ioctl %1 %2").arg(fd).arg(name);
        if (request == PPDATADIR)
            line += QString(" %1").arg(*static_cast<int*>(arg));
        if (request == PPWDATA)
            line += QString(" %1").arg(*static_cast<unsigned char*>(arg));
        if (request == PPRDATA)
            *static_cast<unsigned char*>(arg) = data;
        calls << line;
        if (request == PPCLAIM && claim_err)
            return -claim_err;
        if (request == PPDATADIR && dir_err)
            return -dir_err;
        if ((request == PPWDATA || request == PPRDATA) && data_err)
            return -data_err;
        return 0;
    }
    void close(int fd) override { calls << QString("close %1").arg(fd); }
    int ioperm(unsigned long from, unsigned long count, int on) override {
        calls << QString("ioperm 0x%1 %2 %3").arg(from, 0, 16).arg(count).arg(on);
        asked.push_back(int(from));
        return on && ioperm_err ? -ioperm_err : 0;
    }
    void outb(unsigned char value, unsigned short port) override {
        calls << QString("outb %1 0x%2").arg(value).arg(port, 0, 16);
        asked.push_back(port);
    }
    unsigned char inb(unsigned short port) override {
        calls << QString("inb 0x%1").arg(port, 0, 16);
        asked.push_back(port);
        return data;
    }

    QStringList calls;
    std::vector<int> asked; // every I/O address raw access was asked for
    int open_err = 0, claim_err = 0, dir_err = 0, data_err = 0, ioperm_err = EPERM;
    unsigned char data = 0x5A;
};

void write_text(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

using Ports = std::vector<ParallelPort>;

} // namespace

class TestHardware : public QObject {
    Q_OBJECT
private slots:
    void detect_data();
    void detect();
    void mode_follows_detection();
    void ppdev_sequence();
    void ppdev_refused_data();
    void ppdev_refused();
    void refused_then_allowed();
    void raw_io_only_at_port_bases_data();
    void raw_io_only_at_port_bases();
    void data_ioctl_failure_reopens();
    void board_follows_latches();
    void coil_moves_data();
    void coil_moves();
};

void TestHardware::detect_data() {
    QTest::addColumn<QStringList>("files"); // "path=contents"
    QTest::addColumn<Ports>("expected");
    const QString sys = "proc/sys/dev/parport/";
    QTest::newRow("none") << QStringList{"proc/ioports=0000-0cf7 : PCI Bus 0000:00\n"} << Ports{};
    QTest::newRow("one") << QStringList{sys + "parport0/base-addr=888\t1912\n",
                                        sys + "default/timeslice=200\n"}
                         << Ports{{0, 0x378}};
    QTest::newRow("two") << QStringList{sys + "parport0/base-addr=888\t1912\n",
                                        sys + "parport1/base-addr=632\t1656\n"}
                         << Ports{{0, 0x378}, {1, 0x278}};
    QTest::newRow("pcie card high")
        << QStringList{sys + "parport0/base-addr=53264\t53248\n"} << Ports{{0, 0xD010}};
    QTest::newRow("ioports only")
        << QStringList{"proc/ioports=0000-0cf7 : PCI Bus 0000:00\n  0378-037a : parport0\n"
                       "  03f8-03ff : serial\n d000-d007 : parport1\n"}
        << Ports{{0, 0x378}, {1, 0xD000}};
    QTest::newRow("sysctl wins over ioports")
        << QStringList{sys + "parport0/base-addr=888 1912\n",
                       "proc/ioports=  0278-027a : parport0\n"}
        << Ports{{0, 0x378}};
    QTest::newRow("ioports zeros for non-root")
        << QStringList{"proc/ioports=  0000-0000 : parport0\n"} << Ports{};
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
        const auto eq = f.indexOf('=');
        write_text(root.path() + "/" + f.left(eq), f.mid(eq + 1).toUtf8());
    }
    QVERIFY(detect_ports(root.path().toStdString()) == expected);
}

void TestHardware::mode_follows_detection() {
    QTemporaryDir none;
    PortChoice sim = choose_port_io(none.path().toStdString());
    QVERIFY(dynamic_cast<SimulatedBoard*>(sim.io.get()));
    QVERIFY(QString::fromStdString(sim.description).contains("simulated board"));

    QTemporaryDir two;
    write_text(two.path() + "/proc/sys/dev/parport/parport0/base-addr", "888 1912\n");
    write_text(two.path() + "/proc/sys/dev/parport/parport1/base-addr", "53264 53248\n");
    PortChoice hw = choose_port_io(two.path().toStdString());
    auto* ports = dynamic_cast<HardwarePorts*>(hw.io.get());
    QVERIFY(ports);
    QCOMPARE(ports->ports().size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(hw.description),
             "parallel ports: parport0 at 0x378 (type 888 in the port box), parport1 at 0xD010 "
             "(type 53264 in the port box); any other address is not connected");
}

void TestHardware::ppdev_sequence() {
    FakeSystem sys;
    {
        HardwarePorts hw({{0, 0x378}}, sys);
        hw.Out32(0x378, 0x171);
        QCOMPARE(hw.Inp32(0x378), 0x5A);
        hw.Out32(0x378, 0);
        QVERIFY(hw.access(0x378) == HardwarePorts::Access::Ppdev);
    }
    QCOMPARE(sys.calls, QStringList({"open /dev/parport0", "ioctl 7 PPCLAIM", "ioctl 7 PPDATADIR 0",
                                     "ioctl 7 PPWDATA 113", "ioctl 7 PPRDATA", "ioctl 7 PPWDATA 0",
                                     "ioctl 7 PPRELEASE", "close 7"}));
}

void TestHardware::ppdev_refused_data() {
    QTest::addColumn<int>("open_err");
    QTest::addColumn<int>("claim_err");
    QTest::addColumn<int>("dir_err");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");
    const QString at = "No access to the parallel port at 0x378: /dev/parport0: ";
    QTest::newRow("no permission")
        << EACCES << 0 << 0 << at + "Permission denied (add your user to the group lp)"
        << QStringList{"open /dev/parport0", "ioperm 0x378 1 1"};
    QTest::newRow("no ppdev module")
        << ENOENT << 0 << 0
        << at + "No such file or directory (load the ppdev module with 'sudo modprobe ppdev')"
        << QStringList{"open /dev/parport0", "ioperm 0x378 1 1"};
    QTest::newRow("busy")
        << 0 << EBUSY << 0
        << at + "Device or resource busy (another driver holds the port: unload the printer "
                "driver with 'sudo rmmod lp')"
        << QStringList{"open /dev/parport0", "ioctl 7 PPCLAIM", "close 7", "ioperm 0x378 1 1"};
    QTest::newRow("held by lp")
        << 0 << ENXIO << 0
        << at + "No such device or address (another driver holds the port: unload the printer "
                "driver with 'sudo rmmod lp')"
        << QStringList{"open /dev/parport0", "ioctl 7 PPCLAIM", "close 7", "ioperm 0x378 1 1"};
    QTest::newRow("direction refused")
        << 0 << 0 << EINVAL << at + "Invalid argument"
        << QStringList{"open /dev/parport0", "ioctl 7 PPCLAIM", "ioctl 7 PPDATADIR 0",
                       "ioctl 7 PPRELEASE",  "close 7",         "ioperm 0x378 1 1"};
}

void TestHardware::ppdev_refused() {
    QFETCH(int, open_err);
    QFETCH(int, claim_err);
    QFETCH(int, dir_err);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    FakeSystem sys;
    sys.open_err = open_err;
    sys.claim_err = claim_err;
    sys.dir_err = dir_err;
    HardwarePorts hw({{0, 0x378}}, sys);
    try {
        hw.Out32(0x378, 1);
        QFAIL("refused access reported as success");
    } catch (const PortAccessError& e) {
        QCOMPARE(QString(e.what()), message);
    }
    QCOMPARE(sys.calls, calls);
    QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Inp32(0x378)); // every access, not once
}

void TestHardware::refused_then_allowed() {
    FakeSystem sys;
    sys.open_err = EACCES;
    HardwarePorts hw({{0, 0x378}}, sys);
    QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Out32(0x378, 1));
    sys.open_err = 0; // the user fixed it; no restart needed
    hw.Out32(0x378, 2);
    QVERIFY(hw.access(0x378) == HardwarePorts::Access::Ppdev);
    QCOMPARE(sys.calls.last(), "ioctl 7 PPWDATA 2");
}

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
    {
        HardwarePorts hw({{0, 0x378}, {1, 0xD010}}, sys);
        hw.Out32(address, 0x42);
        const int read = hw.Inp32(address);
        QCOMPARE(read, reaches_port ? 0x5A : 0xFF);
    }
    if (!reaches_port)
        QVERIFY(sys.asked.empty());
    for (int asked : sys.asked)
        QCOMPARE(asked, address);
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
    HardwarePorts hw({{0, 0x378}}, sys);
    hw.Out32(0x378, 1);
    sys.data_err = EIO;
    QVERIFY_THROWS_EXCEPTION(PortAccessError, hw.Out32(0x378, 2));
    QVERIFY(hw.access(0x378) == HardwarePorts::Access::None);
    sys.data_err = 0;
    sys.calls.clear();
    hw.Out32(0x378, 3);
    QCOMPARE(sys.calls.first(), "open /dev/parport0");
}

void TestHardware::board_follows_latches() {
    SimulatedBoard b;
    // Enable low: the latch ignores the data lines.
    b.Out32(0x378, 0x01);
    QCOMPARE(b.board(0x378).motors[0].coil, 0);
    // Load all three with 0001, then step X alone.
    b.Out32(0x378, 0x71);
    b.Out32(0x378, 0x00);
    for (const auto& m : b.board(0x378).motors)
        QCOMPARE(m.coil, 1);
    b.Out32(0x378, 0x12);
    b.Out32(0x378, 0x14);
    b.Out32(0x378, 0x04);
    QCOMPARE(b.board(0x378).motors[0].position, 2);
    QCOMPARE(b.board(0x378).motors[0].coil, 4);
    QCOMPARE(b.board(0x378).motors[1].position, 0);
    QVERIFY(!b.board(0x378).spindle);
    b.Out32(0x378, 0x80);
    QVERIFY(b.board(0x378).spindle);
    QCOMPARE(b.Inp32(0x378), 0x80);
    // Each address is a board of its own.
    QCOMPARE(b.Inp32(0x278), 0);
    QCOMPARE(b.board(0x278).motors[0].coil, 0);
}

void TestHardware::coil_moves_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("move");
    QTest::newRow("1->2") << 1 << 2 << 1;
    QTest::newRow("8->1 wraps") << 8 << 1 << 1;
    QTest::newRow("1->8 wraps back") << 1 << 8 << -1;
    QTest::newRow("4->2") << 4 << 2 << -1;
    QTest::newRow("stays") << 4 << 4 << 0;
    QTest::newRow("two places") << 1 << 4 << 0;
    QTest::newRow("from nothing") << 0 << 1 << 0;
    QTest::newRow("two coils") << 3 << 4 << 0;
}

void TestHardware::coil_moves() {
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, move);
    QCOMPARE(coil_move(from, to), move);
}

QTEST_GUILESS_MAIN(TestHardware)
#include "test_hardware.moc"
