#pragma once

// The faults the board simulator knows, each named by the part a technician would look at
// (the fault finder's part ids) and a mode: "VT7@open", "+12V@9", "bridge:D1-D2@short".

#include "board/data_byte.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qor::board {

constexpr double kDefaultSupply = 12.0; // the drivers' supply, volts
// Where two port outputs driven apart settle, in the catalogue; a bridge takes kBridgeLow to
// kBridgeHigh.
constexpr double kBridgeVolts = 1.6;
constexpr double kBridgeLow = 0.5;
constexpr double kBridgeHigh = 2.5;

enum class FaultKind {
    PortDead,            // port: every data line at 0 V
    PortBitDead,         // port: data line `bit` at 0 V
    Port33,              // port: a 3,3 V port, no fault
    CableOpen,           // cable:Dn: the wire broken, the board's side of the line floats
    JointOpen,           // LPT:p: the connector pin's joint open, the track floats
    JointWeak,           // LPT:p: a weak joint, the track reads `volts` for a 1
    TrackOpen,           // track:TM5.k:p: the latch pin floats
    TrackWeak,           // track:TM5.k:p: the latch pin reads `volts` for a 1
    LatchDead,           // TM5.k: no output gives a 1
    OutputStuck,         // TM5.k: output `pin` stuck at `level`
    BaseResistorOpen,    // R:VTn
    DriverOpen,          // VTn never opens
    DriverShort,         // VTn collector to emitter shorted
    SpindleResistorOpen, // R:KT972
    SpindleOpen,         // KT972 never opens
    SpindleShort,        // KT972 collector to emitter shorted
    Supply5,             // +5V at `volts` (0: missing)
    Supply12,            // +12V at `volts` (0: missing)
    GroundMissing,       // GND: no ground between PC and board
    Bridge,              // bridge:Dn-Dm: two data lines shorted, fighting at `volts`
    CoilOpen,            // motor:X: a coil or its lead open
    PhasesSwapped,       // phases:X: the motor's middle leads swapped
    JogTooFast,          // jog-tick: the motors only hum at this pace
};

struct Fault {
    FaultKind kind = FaultKind::PortDead;
    Axis axis = Axis::X; // latch, driver, motor
    int bit = 0;         // data line; coil bit of a driver or output; lower line of a bridge
    int other = 0;       // the bridge's higher line
    int pin = 0;         // connector or latch pin
    int level = 0;       // a stuck output's level
    double volts = 0;    // valued modes

    // "VT7", "+12V", "bridge:D1-D2", "track:TM5.2:5".
    std::string part() const;
    // "open", "9", "14=1".
    std::string mode() const;
    // part@mode
    std::string text() const;
    // What it is, in a line: "VT7 не открывается: ...". supply: the board's nominal.
    std::string what(double supply = kDefaultSupply) const;
    // Whether the mode takes volts (+5V, +12V, weak joints).
    bool valued() const;
    // A 3,3 V port is no fault: the latches still read it.
    bool is_fault() const { return kind != FaultKind::Port33; }
    bool operator==(const Fault&) const = default;
};

// A --fault text that names no fault; the message says why.
class FaultError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The volts a valued mode may be given, edges included.
struct ValueRange {
    double low, high;
};
ValueRange value_range(FaultKind kind);

// Every fault once, valued ones at an example value, in the board's order.
const std::vector<Fault>& fault_catalogue();
// "VT7@open", "VT7" (its first mode), "+12V@9", "+12V@missing". Throws FaultError.
Fault parse_fault(std::string_view text);
// A training board's faults as one text, "GND@open, +12V@9" for two, and whether it names more
// than one.
inline constexpr const char* kFaultsSeparator = ", ";
inline bool several_faults(std::string_view faults) {
    return faults.find(kFaultsSeparator) != std::string_view::npos;
}
// The lines of --fault list: "VT7@open — VT7 не открывается: ...".
std::vector<std::string> fault_list(double supply = kDefaultSupply);

// Volts with a decimal comma: 9 -> "9,0" (decimals 1); whole numbers without decimals when
// trim is set: 12 -> "12".
std::string volts_text(double v, int decimals = 1, bool trim = false);

} // namespace qor::board
