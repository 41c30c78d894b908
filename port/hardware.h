#pragma once

#include "port/detect.h"
#include "port/port_io.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qor {

// The port exists but the system will not let us at it; says what to do about it.
class PortAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A device node's owner, group and mode (st_mode, file type included); the owner by name, or
// by number where the system has no name for it.
struct DeviceNode {
    unsigned uid = 0, gid = 0, mode = 0;
    std::string owner;
};

// Who this process is: its user's name (or number), and the groups it runs with, the
// effective one first.
struct Identity {
    std::string user;
    std::vector<unsigned> groups;
};

// The system calls behind real port access, so that every path can be tested without a
// device. Failures come back as -errno.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    virtual int stat(const std::string& path, DeviceNode& node) = 0;
    virtual Identity identity() = 0;
    // The system's group database, which a minimal system may lack altogether: nullopt where
    // it has no such group.
    virtual std::optional<std::string> group_name(unsigned gid) = 0;
    virtual std::optional<unsigned> group_id(const std::string& name) = 0;
    virtual int open(const std::string& path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void close(int fd) = 0;
    virtual int ioperm(unsigned long from, unsigned long count, int on) = 0;
    virtual void outb(unsigned char value, unsigned short port) = 0;
    virtual unsigned char inb(unsigned short port) = 0;
};

SystemCalls& real_system_calls();

// The machine's parallel ports. An address that is a port's base reaches that port's data
// register through ppdev, claimed exclusively on first use and kept; a port that another
// program or driver holds is refused at once, naming the holder. Raw I/O permission for that
// one register stands in only where ppdev cannot be had at all (no device node, no driver) and
// no driver is registered on the port. Any other address is a bus with nothing on it: writes
// are lost and reads give 255. No other I/O address is ever touched.
//
// A refused port is tried again at most once a second, and not at all while the kernel lists
// another device on it (each failed registration puts lines in the kernel log). A write that
// was refused is owed: once the port is taken, the first thing written is the byte last meant
// for it.
class HardwarePorts : public PortIo {
public:
    enum class Access { None, Ppdev, Raw };
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    HardwarePorts(std::vector<ParallelPort> ports, SystemCalls& sys, std::string dev_dir = "/dev",
                  std::string proc_dir = "/proc", std::string sys_dir = "/sys");
    ~HardwarePorts() override;
    HardwarePorts(const HardwarePorts&) = delete;
    HardwarePorts& operator=(const HardwarePorts&) = delete;

    int Inp32(int port) override;
    void Out32(int port, int value) override;
    // Only a port's base address answers.
    bool answers(int port) const override;
    // For tests: the time that paces retries.
    void set_clock(Clock clock) { now_ = std::move(clock); }

    // How the port at this base is reached so far.
    Access access(int base) const;
    const std::vector<ParallelPort>& ports() const { return ports_; }

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Channel {
        ParallelPort port;
        Access access = Access::None;
        int fd = -1;
        std::optional<unsigned char> owed; // meant for the port, not yet on its lines
        std::string refusal;               // the last refusal, repeated until the next try
        std::optional<Time> refused_at;
        Time checked_at{}; // the last look at the port's registrations while raw
    };

    Channel* find(int address);
    const Channel* find(int address) const;
    // Makes sure the channel is open, taking the port if it is not; throws if it cannot.
    void reach(Channel& c);
    void put(Channel& c, unsigned char byte);
    std::string device_of(const Channel& c) const;
    // The devices the kernel has registered on the port; nullopt where the kernel knows the
    // port but its list cannot be read.
    std::optional<std::vector<std::string>> registered(const Channel& c) const;
    std::string permission_hint(const Channel& c);
    void open(Channel& c);
    void drop(Channel& c);
    [[noreturn]] void fail(Channel& c, const std::string& what);

    std::vector<ParallelPort> ports_;
    std::vector<Channel> channels_;
    SystemCalls& sys_;
    std::string dev_dir_;
    std::string proc_dir_;
    std::string sys_dir_;
    Clock now_ = [] { return std::chrono::steady_clock::now(); };
};

} // namespace qor
