#pragma once

#include <string>
#include <vector>

namespace qor {

// A parallel port the kernel knows of.
struct ParallelPort {
    int index; // N of parportN, and of /dev/parportN
    int base;  // I/O address of the data register
    bool operator==(const ParallelPort&) const = default;
};

// Reads the ports from <root>/proc/sys/dev/parport/parport*/base-addr (first number is the
// base) and from the "parportN" lines of <root>/proc/ioports; the first source wins where both
// name a port. Unreadable or malformed entries are skipped. Sorted by index.
std::vector<ParallelPort> detect_ports(const std::string& root = "/");

// USB printer-class devices ("/dev/usb/lp0", ...), from <root>/sys/class/usbmisc/lp* or, where
// sysfs does not list them, <root>/dev/usb/lp*. Sorted.
std::vector<std::string> detect_usb_printers(const std::string& root = "/");

// Parallel ports the kernel knows as devices whether or not a driver has taken them: ACPI/PnP
// devices with the id PNP0400 or PNP0401 (<root>/sys/bus/pnp/devices/*/id) and PCI parallel
// controllers, class 0x0701xx (<root>/sys/bus/pci/devices/*/class). Each as "PnP 00:05" or
// "PCI 0000:03:00.0". Sorted.
std::vector<std::string> detect_port_devices(const std::string& root = "/");

} // namespace qor
