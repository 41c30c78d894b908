#include "port/hardware.h"

#include "port/holder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <linux/ppdev.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QOR_HAVE_RAW_IO 1
#endif

namespace qor {
namespace {

std::string user_name(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw ? pw->pw_name : std::to_string(uid);
}

class RealSystemCalls : public SystemCalls {
public:
    int stat(const std::string& path, DeviceNode& node) override {
        struct stat st {};
        if (::stat(path.c_str(), &st) < 0)
            return -errno;
        node = {st.st_uid, st.st_gid, st.st_mode, user_name(st.st_uid)};
        return 0;
    }
    Identity identity() override {
        Identity me;
        me.user = user_name(geteuid());
        me.groups.push_back(getegid());
        const int n = getgroups(0, nullptr);
        std::vector<gid_t> more(n > 0 ? std::size_t(n) : 0);
        if (n > 0 && getgroups(n, more.data()) == n)
            me.groups.insert(me.groups.end(), more.begin(), more.end());
        return me;
    }
    std::optional<std::string> group_name(unsigned gid) override {
        const group* gr = getgrgid(gid);
        return gr ? std::optional<std::string>(gr->gr_name) : std::nullopt;
    }
    std::optional<unsigned> group_id(const std::string& name) override {
        const group* gr = getgrnam(name.c_str());
        return gr ? std::optional<unsigned>(gr->gr_gid) : std::nullopt;
    }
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

// "crw-rw----", as ls shows it.
std::string rights(unsigned mode) {
    std::string text = S_ISCHR(mode) ? "c" : S_ISBLK(mode) ? "b" : S_ISDIR(mode) ? "d" : "-";
    for (int shift = 6; shift >= 0; shift -= 3) {
        text += (mode >> shift) & 4 ? 'r' : '-';
        text += (mode >> shift) & 2 ? 'w' : '-';
        text += (mode >> shift) & 1 ? 'x' : '-';
    }
    return text;
}

std::string join_group(const std::string& group, const std::string& user) {
    return "add your user to the group " + group + " with 'sudo usermod -aG " + group + " " + user +
           "', then log in again";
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
                             std::string proc_dir, std::string sys_dir)
    : ports_(std::move(ports)), sys_(sys), dev_dir_(std::move(dev_dir)),
      proc_dir_(std::move(proc_dir)), sys_dir_(std::move(sys_dir)) {
    for (const auto& p : ports_)
        channels_.push_back(Channel{p, Access::None, -1, {}, {}, {}, {}});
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

const HardwarePorts::Channel* HardwarePorts::find(int address) const {
    for (const auto& c : channels_)
        if (c.port.base == address)
            return &c;
    return nullptr;
}

HardwarePorts::Access HardwarePorts::access(int base) const {
    const Channel* c = find(base);
    return c ? c->access : Access::None;
}

bool HardwarePorts::answers(int port) const {
    return find(port) != nullptr;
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
    c.refusal =
        "No access to the parallel port at " + hex(c.port.base) + ": " + device_of(c) + ": " + what;
    c.refused_at = now_();
    throw PortAccessError(c.refusal);
}

std::optional<std::vector<std::string>> HardwarePorts::registered(const Channel& c) const {
    namespace fs = std::filesystem;
    const std::string name = "parport" + std::to_string(c.port.index);
    std::error_code ec;
    if (fs::is_directory(fs::path(proc_dir_) / "sys/dev/parport" / name / "devices", ec))
        return registered_devices(proc_dir_, c.port.index);
    if (fs::exists(fs::path(proc_dir_) / "sys/dev/parport" / name, ec) ||
        fs::exists(fs::path(sys_dir_) / "class/parport" / name, ec))
        return std::nullopt; // the kernel has the port, and does not say who uses it
    return std::vector<std::string>{};
}

// A user outside the node's group is told to join it, where that group may use the node;
// anyone else is told what the node's rights are and how to mend them. Membership is decided
// by group id against the groups this process runs with, never by name, so that it holds on a
// system without a group database; a group without a name is named by its number, which
// usermod, chgrp and udev's GROUP= all take.
std::string HardwarePorts::permission_hint(const Channel& c) {
    const std::string dev = device_of(c);
    const Identity me = sys_.identity();
    const auto in = [&](unsigned gid) {
        return std::find(me.groups.begin(), me.groups.end(), gid) != me.groups.end();
    };
    const auto name = [&](unsigned gid) {
        return sys_.group_name(gid).value_or(std::to_string(gid));
    };
    const std::optional<unsigned> lp = sys_.group_id("lp");
    DeviceNode node;
    if (sys_.stat(dev, node) < 0)
        return lp && !in(*lp) ? " (" + join_group("lp", me.user) + ")" : std::string();
    if (node.gid != 0 && (node.mode & 060) == 060 && !in(node.gid))
        return " (" + join_group(name(node.gid), me.user) + ")";
    // The group the node should have: lp where the system has one; else the one it has, unless
    // that is root's; else this process's own.
    const unsigned target = lp                                   ? *lp
                            : node.gid != 0 || me.groups.empty() ? node.gid
                                                                 : me.groups.front();
    const std::string group = name(target);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", node.mode & 07777);
    std::string hint = " (" + dev + " is " + rights(node.mode) + " " + node.owner + " " +
                       name(node.gid) + ", mode " + mode + ": a udev rule should give it group " +
                       group + " and mode 0660, such as KERNEL==\"parport[0-9]*\", GROUP=\"" +
                       group +
                       "\", MODE=\"0660\" in a file in /etc/udev/rules.d/; for now 'sudo chgrp " +
                       group + " " + dev + "; sudo chmod 0660 " + dev + "'";
    if (!in(target))
        hint += "; and " + join_group(group, me.user);
    return hint + ")";
}

// Nothing here may wait in the kernel: a claim of a port that another program holds would
// sleep until it lets go, and stall every other ppdev call on the machine meanwhile. Nor is
// a registration tried while another device is on the port: it would fail, and say so in the
// kernel log.
void HardwarePorts::open(Channel& c) {
    const auto others = registered(c);
    if (others && !others->empty())
        fail(c, describe_holder(proc_dir_, c.port.index, device_of(c)));
    const int fd = sys_.open(device_of(c), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Raw access registers nothing: only where no driver could be told apart from us.
        if (no_ppdev(-fd) && others &&
            sys_.ioperm(static_cast<unsigned long>(c.port.base), 1, 1) == 0) {
            c.access = Access::Raw; // the data register alone
            c.checked_at = now_();
            return;
        }
        const int err = -fd;
        fail(c, std::strerror(err) + (err == EACCES || err == EPERM ? permission_hint(c)
                                      : no_ppdev(err) ? " (load the ppdev module with 'sudo "
                                                        "modprobe ppdev')"
                                                      : std::string()));
    }
    // Exclusive registration fails at once where any other device is on the port, where a
    // shared one would queue behind its holder.
    int rc = sys_.ioctl(fd, PPEXCL, nullptr);
    if (rc == 0)
        rc = sys_.ioctl(fd, PPCLAIM, nullptr);
    if (rc < 0) {
        sys_.close(fd);
        const std::string holder = rc == -ENXIO || rc == -EBUSY
                                       ? describe_holder(proc_dir_, c.port.index, device_of(c))
                                       : std::string();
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

std::string HardwarePorts::device_of(const Channel& c) const {
    return dev_dir_ + "/parport" + std::to_string(c.port.index);
}

// Retried at most once a second until it works, so that fixing the cause needs no restart;
// in between, the last refusal stands. Raw access is given up as soon as a driver registers
// on the port, looked for at most once a second.
void HardwarePorts::reach(Channel& c) {
    const auto now = now_();
    if (c.access == Access::Raw && now - c.checked_at >= std::chrono::seconds(1)) {
        c.checked_at = now;
        if (const auto others = registered(c); !others || !others->empty()) {
            drop(c);
            const std::string holder = describe_holder(proc_dir_, c.port.index, device_of(c));
            fail(c, holder.empty() ? "the kernel's parport driver has the port" : holder);
        }
    }
    if (c.access != Access::None)
        return;
    if (c.refused_at && now - *c.refused_at < std::chrono::seconds(1))
        throw PortAccessError(c.refusal);
    open(c);
    c.refused_at.reset();
    if (c.owed) // the lines still hold what was there before the refusal
        put(c, *c.owed);
}

void HardwarePorts::put(Channel& c, unsigned char byte) {
    if (c.access == Access::Raw) {
        sys_.outb(byte, static_cast<unsigned short>(c.port.base));
    } else if (int rc = sys_.ioctl(c.fd, PPWDATA, &byte); rc < 0) {
        drop(c);
        fail(c, std::strerror(-rc));
    }
    c.owed.reset();
}

int HardwarePorts::Inp32(int port) {
    Channel* c = find(port);
    if (!c)
        return 0xFF;
    reach(*c);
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
    Channel* c = find(port);
    if (!c)
        return;
    // Owed until it is on the lines; a port taken by this very call gets it from reach().
    c->owed = static_cast<unsigned char>(value & 0xFF);
    reach(*c);
    if (c->owed)
        put(*c, *c->owed);
}

} // namespace qor
