#pragma once

// The board as a meter sees it: from the bytes written to the port, the voltage at every
// measuring point of a good board or of one with faults, and whether each motor would turn.
//
// What it knows of the electrics, all against the board's ground:
// - a port line at 1 reads 4,9 V (3,2 V on a 3,3 V port), at 0 reads 0,05 V;
// - a TTL input left open floats at about 1,5 V, and the latch takes it as 1;
// - behind a weak joint a TTL input reads between the bands at 1 (the joint's volts) and
//   floats at 0, its 1,6 mA having no way back through the joint;
// - two port outputs shorted together and driven apart both sit where the fight settles,
//   anywhere from 0,5 to 2,5 V (the low side sinks more than the high side sources), and each
//   latch input takes that as 0 or 1 by its threshold;
// - with no ground between PC and board every data line reads about 1,5 V, and the latches
//   take them all as 1 (the КТ972's base current has no way back, so it stays closed);
// - a latch output at 1 reads 1,5 V under the +5 V supply, at 0 reads 0,15 V;
// - a closed driver's collector is loaded towards +12 V by the board and reads the supply
//   less 0,15 V (motors unplugged or not); an open one reads 0,1 V, a shorted one 0,02 V;
// - the КТ972 Darlington open reads 0,8 V (at most 1 V), closed the supply less 0,15 V;
// - a motor turns when, jogged, its latch walks exactly one coil at a time in order and the
//   supply is at least 0,6 of its nominal.

#include "board/data_byte.h"
#include "board/faults.h"
#include "board/steps.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor::board {

// What a meter shows: volts, or for a yes/no check (a motor turns, the ground is there) ok
// or bad.
struct Meter {
    enum class Kind { Volts, Ok, Bad };
    Kind kind = Kind::Volts;
    double volts = 0;

    static Meter of(double v) { return {Kind::Volts, v}; }
    static Meter ok() { return {Kind::Ok, 0}; }
    static Meter bad() { return {Kind::Bad, 0}; }
    static Meter yes(bool ok) { return ok ? Meter::ok() : Meter::bad(); }
    bool operator==(const Meter&) const = default;
};

// Every point the simulator reads: the board's nodes, in their order.
const std::vector<std::string>& meter_points();
// Its place in meter_points(), -1 for none.
int meter_index(std::string_view id);

namespace sim {
constexpr double kPortHigh = 4.9;
constexpr double kPortLow = 0.05;
constexpr double kPort33High = 3.2;
constexpr double kFloating = 1.5;    // an open TTL input
constexpr double kNoGround = 1.5;    // a data line with no ground between PC and board
constexpr double kThreshold = 1.4;   // a latch takes this and above as 1
constexpr double kOutputDrop = 1.5;  // a latch output's 1 under its supply
constexpr double kOutputLow = 0.15;  // a latch output's 0
constexpr double kLatchSupply = 3.5; // below this the latches do nothing
constexpr double kBaseOn = 1.2;      // a latch output that opens a driver through its resistor
constexpr double kSaturated = 0.1;   // an open driver
constexpr double kShorted = 0.02;    // a shorted transistor
constexpr double kDarlington = 0.8;  // the КТ972 open
constexpr double kPullUpDrop = 0.15; // a closed collector under the supply
constexpr double kMotorSupply = 0.6; // of nominal, for a motor to turn
constexpr double kFiveVolts = 5.0;
} // namespace sim

class Simulator {
public:
    // supply: the drivers' nominal supply, which a +12V fault replaces.
    explicit Simulator(std::vector<Fault> faults = {}, double supply = kDefaultSupply);

    // One byte put on the port's data lines.
    void write(int byte);
    // The bytes of entering step 0..15, as the procedure writes them.
    void enter(int step);

    // The byte written last.
    int lines() const { return byte_; }
    // The meter at a point now; motors: whether a jog would turn them. An unknown id reads 0 V.
    Meter read(std::string_view id) const;
    Meter read(int index) const;
    // Volts at a point, NaN for a yes/no one.
    double volts(std::string_view id) const;

    // What the board holds, as the live view draws it: the latch's pattern as its outputs
    // give it, a driver conducting, the КТ972 conducting, a motor's whole steps moved.
    int latch(Axis axis) const;
    bool driver_open(Axis axis, int coil_bit) const;
    bool spindle() const;
    int position(Axis axis) const { return motors_[axis_index(axis)].position; }
    // Whether a jog run from here turns the motor that way.
    bool turns(Axis axis, Direction way) const;

    double supply() const { return nominal_; }
    const std::vector<Fault>& faults() const { return faults_; }

    // The faults compiled into what each part of the board does.
    struct Condition {
        bool port_dead = false;
        int dead_bits = 0; // port outputs that give no 1
        double port_high = sim::kPortHigh;
        double v5 = sim::kFiveVolts;
        double v12 = 12.0;
        bool ground = true;
        std::array<bool, 8> cable_open{};
        std::array<bool, 8> joint_open{};
        std::array<double, 8> joint_weak{}; // volts for a 1; 0 for a sound joint
        // By latch and latch pin.
        std::array<std::array<bool, 15>, kAxes> track_open{};
        std::array<std::array<double, 15>, kAxes> track_weak{};
        std::array<bool, kAxes> latch_dead{};
        std::array<std::array<int, 4>, kAxes> stuck{}; // -1 none, else the level
        // By transistor, VT1 at 0.
        std::array<bool, 12> base_open{};
        std::array<bool, 12> driver_open{};
        std::array<bool, 12> driver_short{};
        bool spindle_base_open = false;
        bool spindle_open = false;
        bool spindle_short = false;
        struct Bridged {
            int a, b;
            double volts; // where the two settle driven apart
        };
        std::vector<Bridged> bridges;
        std::array<bool, kAxes> coil_open{};
        std::array<bool, kAxes> phases_swapped{};
        bool jog_too_fast = false;
    };

private:
    struct MotorState {
        int coils = 0;    // energised, as a bit set
        int facing = 0;   // the rotor faces the coil at kCoilOrder[facing]
        int position = 0; // whole steps moved since power came
    };
    void settle();
    void move_motors();

    std::vector<Fault> faults_;
    double nominal_;
    Condition c_;
    int byte_ = 0;
    std::array<int, kAxes> held_{}; // latch bits as the latch holds them
    std::vector<double> volts_;     // per meter point, after the last write
    std::array<MotorState, kAxes> motors_{};
};

// How far a coil pattern moved: +1 or -1 for one place along kCoilOrder (wrapping), else 0.
int coil_move(int from, int to);

} // namespace qor::board
