#include "port/hardware.h"

#include "port/holder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QOR_HAVE_RAW_IO 1
#endif

namespace qor {
namespace {

class RealSystemCalls : public SystemCalls {
public:
    int open(const std::string& path, int flags) override {
        const int fd = ::open(path.c_str(), flags);
        return fd < 0 ? -errno : fd;
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        return ::ioctl(fd, request, arg) < 0 ? -errno : 0;
    }
    void close(int fd) override { ::close(fd); }
#ifdef QOR_HAVE_RAW_IO
    int ioperm(unsigned long from, unsigned long count, int on) override {
        return ::ioperm(from, count, on) < 0 ? -errno : 0;
    }
    void outb(unsigned char value, unsigned short port) override {
        ::outb(value, port);
    }
    unsigned char inb(unsigned short port) override {
        return ::inb(port);
    }
#else
    int ioperm(unsigned long, unsigned long, int) override {
        return -ENOSYS;
    }
    void outb(unsigned char, unsigned short) override {}
    unsigned char inb(unsigned short) override {
        return 0xFF;
    }
#endif
};

std::string hex(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(value));
    return buf;
}

// What to do when opening the device failed.
std::string open_hint(int err) {
    switch (err) {
    case EACCES:
    case EPERM:
        return " (add your user to the group lp)";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return " (load the ppdev module with 'sudo modprobe ppdev')";
    default:
        return "";
    }
}

// No device node, or no driver behind it: the only case where raw I/O may stand in for ppdev.
bool no_ppdev(int err) {
    return err == ENOENT || err == ENODEV || err == ENXIO;
}

} // namespace

SystemCalls& real_system_calls() {
    static RealSystemCalls calls;
    return calls;
}

HardwarePorts::HardwarePorts(std::vector<ParallelPort> ports, SystemCalls& sys, std::string dev_dir,
                             std::string proc_dir)
    : ports_(std::move(ports)), sys_(sys), dev_dir_(std::move(dev_dir)),
      proc_dir_(std::move(proc_dir)) {
    for (const auto& p : ports_)
        channels_.push_back(Channel{p, Access::None, -1, {}, {}});
}

HardwarePorts::~HardwarePorts() {
    for (auto& c : channels_)
        drop(c);
}

HardwarePorts::Channel* HardwarePorts::find(int address) {
    for (auto& c : channels_)
        if (c.port.base == address)
            return &c;
    return nullptr;
}

HardwarePorts::Access HardwarePorts::access(int base) const {
    for (const auto& c : channels_)
        if (c.port.base == base)
            return c.access;
    return Access::None;
}

void HardwarePorts::drop(Channel& c) {
    if (c.access == Access::Ppdev) {
        sys_.ioctl(c.fd, PPRELEASE, nullptr);
        sys_.close(c.fd);
    } else if (c.access == Access::Raw) {
        sys_.ioperm(static_cast<unsigned long>(c.port.base), 1, 0);
    }
    c.access = Access::None;
    c.fd = -1;
}

void HardwarePorts::fail(Channel& c, const std::string& what) {
    throw PortAccessError("No access to the parallel port at " + hex(c.port.base) + ": " +
                          device_of(c) + ": " + what);
}

// Tried again at every access until it works, so that fixing the cause needs no restart.
// Nothing here may wait in the kernel: a claim of a port that another program holds would
// sleep until it lets go, and stall every other ppdev call on the machine meanwhile.
void HardwarePorts::open(Channel& c) {
    const int fd = sys_.open(device_of(c), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        if (no_ppdev(-fd) && sys_.ioperm(static_cast<unsigned long>(c.port.base), 1, 1) == 0) {
            c.access = Access::Raw; // the data register alone
            return;
        }
        fail(c, std::strerror(-fd) + open_hint(-fd));
    }
    // Exclusive registration fails at once where any other device is on the port, where a
    // shared one would queue behind its holder.
    int rc = sys_.ioctl(fd, PPEXCL, nullptr);
    if (rc == 0)
        rc = sys_.ioctl(fd, PPCLAIM, nullptr);
    if (rc < 0) {
        sys_.close(fd);
        const std::string holder = rc == -ENXIO || rc == -EBUSY ? holder_of(c) : std::string();
        fail(c, holder.empty() ? std::strerror(-rc) : holder);
    }
    int forward = 0;
    if (rc = sys_.ioctl(fd, PPDATADIR, &forward); rc < 0) {
        sys_.ioctl(fd, PPRELEASE, nullptr);
        sys_.close(fd);
        fail(c, std::strerror(-rc));
    }
    c.access = Access::Ppdev;
    c.fd = fd;
}

// The poll retries every few milliseconds while the port is held; the look through /proc is
// made at most once a second.
std::string HardwarePorts::holder_of(Channel& c) {
    const auto now = std::chrono::steady_clock::now();
    if (!c.holder_seen || now - *c.holder_seen >= std::chrono::seconds(1)) {
        c.holder = describe_holder(proc_dir_, c.port.index, device_of(c));
        c.holder_seen = now;
    }
    return c.holder;
}

std::string HardwarePorts::device_of(const Channel& c) const {
    return dev_dir_ + "/parport" + std::to_string(c.port.index);
}

HardwarePorts::Channel* HardwarePorts::reach(int address) {
    Channel* c = find(address);
    if (c && c->access == Access::None)
        open(*c);
    return c;
}

int HardwarePorts::Inp32(int port) {
    Channel* c = reach(port);
    if (!c)
        return 0xFF;
    if (c->access == Access::Raw)
        return sys_.inb(static_cast<unsigned short>(c->port.base));
    unsigned char value = 0;
    if (int rc = sys_.ioctl(c->fd, PPRDATA, &value); rc < 0) {
        drop(*c);
        fail(*c, std::strerror(-rc));
    }
    return value;
}

void HardwarePorts::Out32(int port, int value) {
    Channel* c = reach(port);
    if (!c)
        return;
    unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    if (c->access == Access::Raw) {
        sys_.outb(byte, static_cast<unsigned short>(c->port.base));
        return;
    }
    if (int rc = sys_.ioctl(c->fd, PPWDATA, &byte); rc < 0) {
        drop(*c);
        fail(*c, std::strerror(-rc));
    }
}

} // namespace qor
