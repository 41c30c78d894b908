/*
 * Decides whether port accesses go to the machine's parallel ports or to a simulated board, and
 * words the messages that explain the decision. The reasons are tried in a fixed order: given
 * faults, then the simulate flag, then what detection finds under root. Real hardware is used only
 * when the first two are absent and at least one port was detected. The simulated outcomes share
 * one helper, which pairs the English start-up line with the Russian text for the window.
 */
#include "port/select.h"

#include "board/joined.h"
#include "port/detect.h"
#include "port/hardware.h"
#include "port/simulated_board.h"

#include <cstdio>

namespace qor {
namespace {

using board::joined;

PortChoice simulated(std::string description, std::string why,
                     const std::vector<board::Fault>& faults = {}) {
    auto board = std::make_unique<SimulatedBoard>(faults);
    // Taken before the unique_ptr is moved into the result. The move hands over ownership without
    // relocating the board on the heap, so the pointer stays good for as long as the returned io
    // lives.
    const board::BoardsByAddress* boards = &board->boards();
    return {std::move(board),
            std::move(description),
            "Плата не подключена: " + why + "\nБайты идут на имитацию платы.",
            {},
            boards};
}

} // namespace

PortChoice choose_port_io(const std::string& root, bool simulate,
                          const std::vector<board::Fault>& faults) {
    // Checked before the simulate flag, because faults imply simulation and need their own
    // wording. Two faults A and B give "--fault A, B: running on a simulated board with those
    // faults".
    if (!faults.empty()) {
        std::string names;
        for (const board::Fault& f : faults)
            names += (names.empty() ? "" : ", ") + f.text();
        const bool several = faults.size() > 1;
        return simulated("--fault " + names + ": running on a simulated board with " +
                             (several ? "those faults" : "that fault") +
                             "; the machine's parallel ports are left alone",
                         "программа запущена с --fault " + names + ":\nучебная плата с " +
                             (several ? "этими неисправностями" : "этой неисправностью") +
                             ", параллельные порты компьютера не затрагиваются.",
                         faults);
    }
    if (simulate)
        return simulated("--simulate: running on a simulated board; the machine's parallel ports "
                         "are left alone",
                         "программа запущена с --simulate,\nпараллельные порты компьютера не "
                         "затрагиваются.");
    auto ports = detect_ports(root);
    // The two further probes only choose the advice to give. A port without a driver is tested
    // first, since loading the driver solves that case; with neither device found, the plain
    // message remains.
    if (ports.empty()) {
        if (const auto devices = detect_port_devices(root); !devices.empty())
            return simulated(
                "no parallel port driver loaded: running on a simulated board. The machine has "
                "a parallel port (" +
                    joined(devices) +
                    ") that no driver has taken: load the drivers with 'sudo modprobe "
                    "parport_pc ppdev', and at every start with the two lines parport_pc and "
                    "ppdev in a file in /etc/modules-load.d/, such as "
                    "/etc/modules-load.d/parport.conf",
                "параллельный порт есть (" + joined(devices) +
                    "),\nно его драйвер не загружен. Загрузите его командой\n«sudo modprobe "
                    "parport_pc ppdev»; чтобы он загружался при каждом запуске,\nзапишите "
                    "строки parport_pc и ppdev в файл /etc/modules-load.d/parport.conf.");
        if (const auto cables = detect_usb_printers(root); !cables.empty())
            return simulated(
                "no parallel port found: running on a simulated board. " + joined(cables) +
                    " is a USB printer cable: it cannot set the eight data lines at will, so it "
                    "cannot drive this board; a parallel port on the mainboard or a PCI, PCIe or "
                    "ExpressCard parallel card can",
                "найден только USB-кабель принтера (" + joined(cables) +
                    "),\nа он не может выставлять линии данных по отдельности и не годится "
                    "для этой платы.\nНужен параллельный порт на материнской плате или плата "
                    "LPT (PCI, PCIe, ExpressCard).");
        return simulated("no parallel port found: running on a simulated board",
                         "в компьютере нет параллельного порта.");
    }
    std::string line = "parallel ports:";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        char buf[64];
        // Index 0 at base 888 gives " parport0 at 0x378 (type 888 in the port box)"; later entries
        // start with a comma.
        std::snprintf(buf, sizeof buf, "%s parport%d at 0x%X (type %d in the port box)",
                      i ? "," : "", ports[i].index, static_cast<unsigned>(ports[i].base),
                      ports[i].base);
        line += buf;
    }
    line += "; any other address is not connected";
    // Must come before the return below, which moves the vector away.
    auto io = std::make_unique<HardwarePorts>(ports, real_system_calls());
    return {std::move(io), line, {}, std::move(ports)};
}

} // namespace qor
