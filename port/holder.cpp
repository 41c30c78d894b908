/*
 * Works out who has a parallel port, trying the most specific answer first: processes with the
 * device node open, then the lp driver, then a ppdev registration, then other registered names.
 * describe_holder stops at the first that applies and adds the remedy to the message. A directory
 * that cannot be opened counts as empty, so an empty answer means that nothing was found, not that
 * the port is free.
 */
#include "port/holder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace qor {
namespace {

namespace fs = std::filesystem;

// "comm (pid N)" for every other process with the device open.
std::string processes_with(const fs::path& proc, const std::string& device) {
    std::string list;
    const std::string self = std::to_string(getpid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(proc, ec)) {
        const std::string pid = entry.path().filename().string();
        // Only folders named by digits alone are processes. This process is left out, so that its
        // own open descriptor is not reported as another program.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self)
            continue;
        // Another user's descriptors are closed to us; such a holder is named by its driver.
        std::error_code fd_ec;
        for (const auto& fd : fs::directory_iterator(entry.path() / "fd", fd_ec)) {
            std::error_code link_ec;
            // A node removed while open reads "<device> (deleted)".
            const std::string link = fs::read_symlink(fd.path(), link_ec).string();
            // A link that cannot be read gives an empty path, which does not match the device, so
            // the scan goes on.
            if (link != device && link != device + " (deleted)")
                continue;
            std::ifstream in(entry.path() / "comm");
            std::string comm;
            std::getline(in, comm);
            list += (list.empty() ? "" : ", ") + (comm.empty() ? "?" : comm) + " (pid " + pid + ")";
            // One match is enough: a process with several descriptors on the device is named once.
            break;
        }
    }
    return list;
}

} // namespace

std::vector<std::string> registered_devices(const std::string& proc, int index) {
    const fs::path devices =
        fs::path(proc) / "sys/dev/parport" / ("parport" + std::to_string(index)) / "devices";
    std::set<std::string> names; // one folder a device; "active" beside them is a file
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(devices, ec))
        if (entry.is_directory(ec))
            names.insert(entry.path().filename().string());
    return {names.begin(), names.end()};
}

std::string describe_holder(const std::string& proc, int index, const std::string& device) {
    const std::string close_it = " (close it; the port is taken at its next use)";
    if (const std::string who = processes_with(proc, device); !who.empty())
        return "in use by another program: " + who + close_it;
    const auto names = registered_devices(proc, index);
    if (std::find(names.begin(), names.end(), "lp") != names.end())
        return "the printer driver lp holds it (unload it with 'sudo rmmod lp')";
    // Reached only when the process scan named nobody, so the message has no program name or pid
    // to give.
    for (const auto& name : names)
        if (name.rfind("ppdev", 0) == 0)
            return "in use by another program" + close_it;
    if (!names.empty()) {
        std::string list;
        for (const auto& name : names)
            list += (list.empty() ? "" : ", ") + name;
        return "in use by the driver " + list + " (unload it, or close what uses it)";
    }
    return "";
}

} // namespace qor
