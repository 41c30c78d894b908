#pragma once

// Which meter to read, in sigrok's own driver syntax: DRIVER[:KEY=VALUE]..., for example
// uni-t-ut61e-ser:conn=/dev/ttyUSB0, victor-dmm, scpi-dmm:conn=tcp-raw/192.0.2.7/5025.
// conn and serialcomm are what a meter usually needs; any other key is one of the driver's
// own scan or device options (demo:analog_channels=1:offset=4.9), checked when the meter is
// opened, since only libsigrok knows them.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor::meter {

// Why a meter gives no readings.
enum class Fault {
    Setup,    // no such driver, a bad option: trying again cannot help
    NoDevice, // nothing answers at the connection
    Lost,     // the meter was there and went away
    Silent,   // the meter is connected but has sent nothing for a while
    Garbled,  // the driver ended the stream on a reply that is no reading
};

// A meter that cannot be used as asked; the message is one line for the user.
class MeterError : public std::runtime_error {
public:
    MeterError(Fault fault, const std::string& what) : std::runtime_error(what), fault_(fault) {}
    explicit MeterError(const std::string& what) : MeterError(Fault::Setup, what) {}
    Fault fault() const { return fault_; }

private:
    Fault fault_;
};

struct Spec {
    std::string driver;
    std::vector<std::pair<std::string, std::string>> options; // in the order given

    // The value of key, or empty.
    std::string option(std::string_view key) const;
    bool operator==(const Spec&) const = default;
};

// Throws MeterError naming what is wrong: an empty text, a driver name or key with other
// characters than sigrok's, an option without '=' or value, a key given twice.
Spec parse_spec(std::string_view text);
// The text parse_spec reads back as the same spec.
std::string spec_text(const Spec& spec);

} // namespace qor::meter
