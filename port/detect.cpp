/*
 * Lists ports and printers purely by reading directories and text files below root. detect_ports
 * fills one map, keyed by port index, from two sources in turn; emplace does not overwrite, so the
 * order of the two calls decides which source wins, and the map's own order sorts the result. The
 * other two detectors collect names in a vector and sort it, since directory iteration promises no
 * order. A directory that cannot be opened gives an empty loop instead of an exception.
 */
#include "port/detect.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace qor {
namespace {

namespace fs = std::filesystem;

// "parport12" -> 12; anything else -> -1.
int parport_index(std::string_view name) {
    constexpr std::string_view prefix = "parport";
    if (name.substr(0, prefix.size()) != prefix || name.size() == prefix.size())
        return -1;
    int index = -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [end, ec] = std::from_chars(first, last, index);
    // from_chars stops at the first character that is no digit, so "parport1a" leaves end short of
    // last and gives -1, as does a number too large for int.
    return ec == std::errc() && end == last ? index : -1;
}

// The whole text must be a number. On false, out may already have been written, as with "12x", so
// use it only after true.
bool parse_int(std::string_view text, int base, int& out) {
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size();
}

void from_sysctl(const fs::path& dir, std::map<int, int>& found) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const int index = parport_index(entry.path().filename().string());
        if (index < 0)
            continue;
        std::ifstream in(entry.path() / "base-addr");
        std::string first;
        int base = 0;
        // A base of 0 is not stored, which leaves the index open for from_ioports to fill.
        if (in >> first && parse_int(first, 10, base) && base > 0)
            found.emplace(index, base);
    }
}

// Lines like "  0378-037a : parport0". Non-root readers see zeros there, which are skipped.
void from_ioports(const fs::path& file, std::map<int, int>& found) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(" : ");
        if (colon == std::string::npos)
            continue;
        const int index = parport_index(line.substr(colon + 3));
        std::string range = line.substr(0, colon);
        // from_chars does not skip blanks, so the indent must go first. "  0378-037a" becomes
        // "0378-037a", and the part before the dash, read in base 16, gives 888.
        range.erase(0, range.find_first_not_of(' '));
        const auto dash = range.find('-');
        int base = 0;
        if (index < 0 || dash == std::string::npos || !parse_int(range.substr(0, dash), 16, base) ||
            base <= 0)
            continue;
        found.emplace(index, base); // keeps an entry the sysctl tree already gave
    }
}

std::vector<std::string> names_in(const fs::path& dir, std::string_view prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    // The order is that of text, not of numbers: "lp10" comes before "lp2".
    std::sort(names.begin(), names.end());
    return names;
}

// Gives an empty string when the file cannot be read, which then matches no class.
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::vector<std::string> detect_usb_printers(const std::string& root) {
    auto names = names_in(fs::path(root) / "sys/class/usbmisc", "lp");
    if (names.empty())
        names = names_in(fs::path(root) / "dev/usb", "lp");
    // The names are given under /dev/usb whatever root was searched.
    for (auto& name : names)
        name = "/dev/usb/" + name;
    return names;
}

std::vector<std::string> detect_port_devices(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "sys/bus/pnp/devices", ec)) {
        // One id per line; a device may have several.
        std::ifstream in(entry.path() / "id");
        std::string id;
        while (std::getline(in, id))
            if (id == "PNP0400" || id == "PNP0401") {
                found.push_back("PnP " + entry.path().filename().string());
                // Stops at the first match, so a device with both ids is listed once.
                break;
            }
    }
    // rfind at position 0 is a test of the start alone, so "0x070103" matches whatever its last
    // two digits are.
    for (const auto& entry : fs::directory_iterator(fs::path(root) / "sys/bus/pci/devices", ec))
        if (first_line(entry.path() / "class").rfind("0x0701", 0) == 0)
            found.push_back("PCI " + entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<ParallelPort> detect_ports(const std::string& root) {
    std::map<int, int> found;
    from_sysctl(fs::path(root) / "proc/sys/dev/parport", found);
    from_ioports(fs::path(root) / "proc/ioports", found);
    std::vector<ParallelPort> ports;
    for (const auto& [index, base] : found)
        ports.push_back({index, base});
    return ports;
}

} // namespace qor
