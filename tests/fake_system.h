/*
 * Plays the kernel for the port code: a test sets the public fields to choose what the system
 * answers, then reads back the recorded calls in the order they came. Failures are returned as
 * negative errno values, and errno itself is left alone. Opening, ioctl, closing and raw I/O each
 * leave a line in the list; stat, identity and the group lookups only answer from the fields.
 */
#pragma once

// The system calls behind a real parallel port, recorded instead of made.

#include "port/hardware.h"

#include <QString>
#include <QStringList>

#include <cerrno>
#include <linux/ppdev.h>
#include <map>
#include <sys/ioctl.h>
#include <vector>

namespace fixtures {

// Records every system call; each kind of call can be made to fail with an errno.
class FakeSystem : public qor::SystemCalls {
public:
    int open(const std::string& path, int) override {
        calls << "open " + QString::fromStdString(path);
        // Success gives descriptor 7, so a claim made on it is recorded as "ioctl 7 PPCLAIM".
        return open_err ? -open_err : 7;
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        QString name = request == PPEXCL      ? "PPEXCL"
                       : request == PPCLAIM   ? "PPCLAIM"
                       : request == PPRELEASE ? "PPRELEASE"
                       : request == PPDATADIR ? "PPDATADIR"
                       : request == PPWDATA   ? "PPWDATA"
                       : request == PPRDATA   ? "PPRDATA"
                                              : "?";
        QString line = QString("ioctl %1 %2").arg(fd).arg(name);
        if (request == PPDATADIR)
            line += QString(" %1").arg(*static_cast<int*>(arg));
        // The byte is written in decimal: 0x5A gives "ioctl 7 PPWDATA 90".
        if (request == PPWDATA)
            line += QString(" %1").arg(*static_cast<unsigned char*>(arg));
        // The caller's byte is filled before data_err is looked at, so it changes on a failing
        // read too.
        if (request == PPRDATA)
            *static_cast<unsigned char*>(arg) = data;
        // Recorded ahead of the failure checks, so a refused request is in the list as well.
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
    int stat(const std::string&, qor::DeviceNode& out) override {
        out = node;
        return stat_err ? -stat_err : 0;
    }
    qor::Identity identity() override { return me; }
    std::optional<std::string> group_name(unsigned gid) override {
        const auto it = groups.find(gid);
        return it == groups.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<unsigned> group_id(const std::string& name) override {
        // The map runs by ascending gid, so of two groups with one name the lower gid wins.
        for (const auto& [gid, group] : groups)
            if (group == name)
                return gid;
        return std::nullopt;
    }
    int ioperm(unsigned long from, unsigned long count, int on) override {
        calls << QString("ioperm 0x%1 %2 %3").arg(from, 0, 16).arg(count).arg(on);
        asked.push_back(int(from));
        // Only switching access on can fail; switching it off returns 0 even with ioperm_err set.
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
    // Raw access starts out refused; a test that wants it sets ioperm_err to 0.
    int open_err = 0, claim_err = 0, dir_err = 0, data_err = 0, ioperm_err = EPERM, stat_err = 0;
    // What PPRDATA and inb return; writes do not change it.
    unsigned char data = 0x5A;
    // As udev leaves it, and a user outside the group lp.
    qor::DeviceNode node{0, 7, 020660, "root"};
    qor::Identity me{"alice", {1000, 24}};
    // The group database; empty as on a system without one.
    std::map<unsigned, std::string> groups{
        {0, "root"}, {7, "lp"}, {20, "dialout"}, {24, "cdrom"}, {1000, "alice"}};
};

} // namespace fixtures
