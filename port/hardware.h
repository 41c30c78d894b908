#pragma once

#include "port/detect.h"
#include "port/port_io.h"

#include <chrono>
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

// The system calls behind real port access, so that every path can be tested without a
// device. Failures come back as -errno.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    virtual int open(const std::string& path, int flags) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void close(int fd) = 0;
    virtual int ioperm(unsigned long from, unsigned long count, int on) = 0;
    virtual void outb(unsigned char value, unsigned short port) = 0;
    virtual unsigned char inb(unsigned short port) = 0;
};

SystemCalls& real_system_calls();

// The machine's parallel ports. An address that is a port's base reaches that port's data
// register through ppdev, claimed exclusively on first use and kept; through ppdev, a port
// that another program or driver holds is refused at once, naming the holder. Raw I/O
// permission for that one register stands in only where ppdev cannot be had at all (no device
// node, no driver); on that path no holder can be seen, so none is refused.
// Any other address is a bus with nothing on it: writes are lost and reads give 255. No
// other I/O address is ever touched.
class HardwarePorts : public PortIo {
public:
    enum class Access { None, Ppdev, Raw };

    HardwarePorts(std::vector<ParallelPort> ports, SystemCalls& sys, std::string dev_dir = "/dev",
                  std::string proc_dir = "/proc");
    ~HardwarePorts() override;
    HardwarePorts(const HardwarePorts&) = delete;
    HardwarePorts& operator=(const HardwarePorts&) = delete;

    int Inp32(int port) override;
    void Out32(int port, int value) override;

    // How the port at this base is reached so far.
    Access access(int base) const;
    const std::vector<ParallelPort>& ports() const { return ports_; }

private:
    struct Channel {
        ParallelPort port;
        Access access = Access::None;
        int fd = -1;
        std::string holder; // who held the port when last looked at
        std::optional<std::chrono::steady_clock::time_point> holder_seen;
    };

    Channel* find(int address);
    // The channel at a port base, opened if it is not yet; null for any other address.
    Channel* reach(int address);
    std::string device_of(const Channel& c) const;
    std::string holder_of(Channel& c);
    void open(Channel& c);
    void drop(Channel& c);
    [[noreturn]] void fail(Channel& c, const std::string& what);

    std::vector<ParallelPort> ports_;
    std::vector<Channel> channels_;
    SystemCalls& sys_;
    std::string dev_dir_;
    std::string proc_dir_;
};

} // namespace qor
