#include "board/simulator.h"

#include "board/bands.h"
#include "board/latch_pins.h"
#include "board/nets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qor::board {
namespace {

using namespace sim;

// Where each point's reading goes in meter_points().
struct Places {
    int lpt[8];
    int input[kAxes][4];
    int enable[kAxes][2]; // the enables of coil bits 0, 1 and of 2, 3
    int output[kAxes][4];
    int driver[kAxes][4];
    int spindle_base, spindle_switch;
    int motor[kAxes][2]; // forward, back
    int v5, v12, gnd;
};

const Places& places() {
    static const Places p = [] {
        Places out{};
        for (int bit = 0; bit < 8; ++bit)
            out.lpt[bit] = meter_index(lpt_id(bit));
        for (Axis axis : kAllAxes) {
            const int k = axis_index(axis);
            for (int t = 0; t < 4; ++t) {
                out.input[k][t] = meter_index(latch_id(axis, kLatchInputs[t]));
                out.output[k][t] = meter_index(latch_id(axis, kLatchOutputs[t]));
                out.driver[k][t] = meter_index(driver_id(axis, t));
            }
            out.enable[k][0] = meter_index(latch_id(axis, enable_pin(0)));
            out.enable[k][1] = meter_index(latch_id(axis, enable_pin(2)));
            out.motor[k][0] = meter_index(motor_id(axis, Direction::Forward));
            out.motor[k][1] = meter_index(motor_id(axis, Direction::Back));
        }
        out.spindle_base = meter_index(kSpindleBaseId);
        out.spindle_switch = meter_index(kSpindleSwitchId);
        out.v5 = meter_index(kLogicSupplyId);
        out.v12 = meter_index(kDriverSupplyId);
        out.gnd = meter_index(kGroundId);
        return out;
    }();
    return p;
}

Simulator::Condition compile(const std::vector<Fault>& faults, double supply) {
    Simulator::Condition c;
    c.v12 = supply;
    for (auto& s : c.stuck)
        s.fill(-1);
    for (const Fault& f : faults) {
        const int k = axis_index(f.axis);
        const int vt = transistor_number(f.axis, f.bit) - 1;
        switch (f.kind) {
        case FaultKind::PortDead:
            c.port_dead = true;
            break;
        case FaultKind::PortBitDead:
            c.dead_bits |= 1 << f.bit;
            break;
        case FaultKind::Port33:
            c.port_high = kPort33High;
            break;
        case FaultKind::CableOpen:
            c.cable_open[f.bit] = true;
            break;
        case FaultKind::JointOpen:
            c.joint_open[f.bit] = true;
            break;
        case FaultKind::JointWeak:
            c.joint_weak[f.bit] = f.volts;
            break;
        case FaultKind::TrackOpen:
            c.track_open[k][f.pin] = true;
            break;
        case FaultKind::TrackWeak:
            c.track_weak[k][f.pin] = f.volts;
            break;
        case FaultKind::LatchDead:
            c.latch_dead[k] = true;
            break;
        case FaultKind::OutputStuck:
            c.stuck[k][f.bit] = f.level;
            break;
        case FaultKind::BaseResistorOpen:
            c.base_open[vt] = true;
            break;
        case FaultKind::DriverOpen:
            c.driver_open[vt] = true;
            break;
        case FaultKind::DriverShort:
            c.driver_short[vt] = true;
            break;
        case FaultKind::SpindleResistorOpen:
            c.spindle_base_open = true;
            break;
        case FaultKind::SpindleOpen:
            c.spindle_open = true;
            break;
        case FaultKind::SpindleShort:
            c.spindle_short = true;
            break;
        case FaultKind::Supply5:
            c.v5 = f.volts;
            break;
        case FaultKind::Supply12:
            c.v12 = f.volts;
            break;
        case FaultKind::GroundMissing:
            c.ground = false;
            break;
        case FaultKind::Bridge:
            c.bridges.push_back({f.bit, f.other, f.volts});
            break;
        case FaultKind::CoilOpen:
            c.coil_open[k] = true;
            break;
        case FaultKind::PhasesSwapped:
            c.phases_swapped[k] = true;
            break;
        case FaultKind::JogTooFast:
            c.jog_too_fast = true;
            break;
        }
    }
    return c;
}

bool is_one(double v) {
    return v >= kThreshold;
}

// Where each coil sits round the motor, as a pattern along kCoilOrder; swapped phases put the
// middle two the other way round.
int placed(int coils, bool swapped) {
    if (!swapped)
        return coils;
    const int middle = coils & 0b0110;
    return (coils & 0b1001) | (middle == 0b0010 ? 0b0100 : middle == 0b0100 ? 0b0010 : middle);
}

} // namespace

const std::vector<std::string>& meter_points() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (const Node& n : nodes())
            out.push_back(n.id);
        return out;
    }();
    return all;
}

int meter_index(std::string_view id) {
    const auto& all = meter_points();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == id)
            return static_cast<int>(i);
    return -1;
}

int coil_move(int from, int to) {
    auto index = [](int pattern) {
        for (std::size_t i = 0; i < kCoilOrder.size(); ++i)
            if (kCoilOrder[i] == pattern)
                return static_cast<int>(i);
        return -1;
    };
    const int a = index(from), b = index(to);
    if (a < 0 || b < 0)
        return 0;
    const int d = (b - a + 4) % 4;
    return d == 1 ? 1 : d == 3 ? -1 : 0;
}

Simulator::Simulator(std::vector<Fault> faults, double supply)
    : faults_(std::move(faults)), nominal_(supply), c_(compile(faults_, supply)),
      volts_(meter_points().size(), 0.0) {
    settle();
    // Where the coils pulled the rotor as power came counts as no step.
    for (MotorState& m : motors_)
        m.position = 0;
}

void Simulator::write(int byte) {
    byte_ = byte & 0xFF;
    settle();
}

void Simulator::enter(int step) {
    for (std::uint8_t b : step_writes(step))
        write(b);
}

void Simulator::settle() {
    const Condition& c = c_;
    const Places& at = places();
    auto put = [this](int index, double v) {
        if (index >= 0)
            volts_[static_cast<std::size_t>(index)] = v;
    };
    const bool latches_powered = c.v5 >= kLatchSupply;
    // An open TTL input floats high while its chip has a supply.
    const double floating = latches_powered ? kFloating : 0.0;

    // The cable's end at the connector: a broken wire leaves the pin undriven.
    std::array<double, 8> pin{};
    std::array<bool, 8> driven{};
    for (int b = 0; b < 8; ++b) {
        const bool one = !c.port_dead && !(c.dead_bits >> b & 1) && (byte_ >> b & 1);
        pin[b] = one ? c.port_high : kPortLow;
        driven[b] = !c.cable_open[b];
    }
    // Bridged pins are one node: driven apart, the outputs fight at the bridge's volts.
    if (!c.bridges.empty()) {
        std::array<int, 8> group{};
        for (int b = 0; b < 8; ++b)
            group[b] = b;
        auto root = [&group](int b) {
            while (group[b] != b)
                b = group[b];
            return b;
        };
        std::array<double, 8> fought{};
        for (const auto& [a, b, v] : c.bridges) {
            group[root(b)] = root(a);
            fought[static_cast<std::size_t>(a)] = fought[static_cast<std::size_t>(b)] = v;
        }
        for (int r = 0; r < 8; ++r) {
            if (root(r) != r)
                continue;
            double low = 1e9, high = -1e9, at = kBridgeVolts;
            bool any = false;
            for (int b = 0; b < 8; ++b)
                if (root(b) == r && driven[b]) {
                    low = std::min(low, pin[b]);
                    high = std::max(high, pin[b]);
                    any = true;
                }
            for (int b = 0; b < 8; ++b)
                if (root(b) == r && fought[static_cast<std::size_t>(b)] > 0)
                    at = fought[static_cast<std::size_t>(b)];
            for (int b = 0; b < 8; ++b)
                if (root(b) == r && any) {
                    pin[b] = high - low > 1.0 ? at : high;
                    driven[b] = true;
                }
        }
    }
    // The board's tracks behind the connector's joints.
    std::array<double, 8> net{};
    for (int b = 0; b < 8; ++b) {
        const bool reaches = driven[b] && !c.joint_open[b];
        // Only the latch inputs float high; the spindle's line sinks through its base.
        const double idle = b < 7 ? floating : 0.0;
        net[b] = reaches ? pin[b] : idle;
        // A weak joint: a TTL input's 40 µA of a 1 through it leaves it between the bands; the
        // 1,6 mA of a 0 cannot come back through it, so at 0 the track floats.
        if (reaches && c.joint_weak[b] > 0)
            net[b] = pin[b] >= kLogicHigh ? c.joint_weak[b] : idle;
        if (!driven[b])
            pin[b] = c.joint_open[b] ? 0.0 : net[b];
    }
    if (!c.ground) {
        pin.fill(kNoGround);
        net.fill(kNoGround);
    }
    for (int b = 0; b < 8; ++b)
        put(at.lpt[b], pin[b]);

    // The latches.
    for (Axis axis : kAllAxes) {
        const int k = axis_index(axis);
        auto at_pin = [&](int latch_pin, int line) {
            if (c.track_open[k][latch_pin])
                return floating;
            if (const double weak = c.track_weak[k][latch_pin]; weak > 0)
                return net[line] >= kLogicHigh ? weak : floating;
            return net[line];
        };
        double in[4];
        for (int t = 0; t < 4; ++t) {
            in[t] = at_pin(kLatchInputs[t], t);
            put(at.input[k][t], in[t]);
        }
        // The enable pin of coil bits 0 and 1, and that of bits 2 and 3.
        const double en_low = at_pin(enable_pin(0), 4 + k), en_high = at_pin(enable_pin(2), 4 + k);
        put(at.enable[k][0], en_low);
        put(at.enable[k][1], en_high);
        const bool works = latches_powered && !c.latch_dead[k];
        if (works)
            for (int t = 0; t < 4; ++t)
                if (is_one(enable_pin(t) == enable_pin(0) ? en_low : en_high)) {
                    if (is_one(in[t]))
                        held_[k] |= 1 << t;
                    else
                        held_[k] &= ~(1 << t);
                }
        const double high = std::max(0.0, c.v5 - kOutputDrop);
        const double low = c.v5 > 0.5 ? kOutputLow : 0.0;
        for (int t = 0; t < 4; ++t) {
            const int stuck = c.stuck[k][t];
            const bool one = stuck >= 0 ? stuck == 1 : works && (held_[k] >> t & 1);
            const double out = one ? high : low;
            put(at.output[k][t], out);
            // The driver behind it.
            const int vt = transistor_number(axis, t) - 1;
            const double drive = c.base_open[vt] ? 0.0 : out;
            const bool conducts = c.driver_short[vt] || (!c.driver_open[vt] && drive >= kBaseOn);
            double v = std::max(0.0, c.v12 - kPullUpDrop);
            if (c.driver_short[vt])
                v = kShorted;
            else if (conducts)
                v = std::min(kSaturated, c.v12);
            put(at.driver[k][t], v);
        }
    }

    // The spindle's Darlington: its base current has to come back to the PC by the ground.
    put(at.spindle_base, net[7]);
    const double base = c.spindle_base_open ? 0.0 : net[7];
    const bool on = c.spindle_short || (!c.spindle_open && c.ground && is_one(base));
    double sw = std::max(0.0, c.v12 - kPullUpDrop);
    if (c.spindle_short)
        sw = kShorted;
    else if (on)
        sw = std::min(kDarlington, c.v12);
    put(at.spindle_switch, sw);

    put(at.v5, c.v5);
    put(at.v12, c.v12);
    move_motors();
}

// The rotor stands at a whole step, facing one of the coils along kCoilOrder. As the simulator
// has it, a motor steps only while its latch walks one lone coil at a time: when a lone coil
// takes over from another, the new one pulls the rotor a step if it lies one place along from
// the coil the rotor faces, and leaves it where it is if the rotor faces it or its opposite.
// No coil, or several at once, hold the rotor where it is, and the lone coil after them only
// takes hold. So a dead or misplaced coil makes the rotor twitch about a step and get nowhere,
// as turns() says.
void Simulator::move_motors() {
    const bool powered = c_.v12 >= kMotorSupply * nominal_;
    const auto lone = [](int pattern) { return pattern != 0 && (pattern & (pattern - 1)) == 0; };
    for (Axis axis : kAllAxes) {
        const int k = axis_index(axis);
        int coils = 0;
        if (powered)
            for (int t = 0; t < 4; ++t)
                if (driver_open(axis, t) && !(c_.coil_open[k] && t == 0))
                    coils |= 1 << t;
        MotorState& m = motors_[k];
        if (coils == m.coils)
            continue;
        const bool takes_over = lone(m.coils) && lone(coils);
        m.coils = coils;
        if (c_.jog_too_fast || !takes_over)
            continue;
        const int move = coil_move(kCoilOrder[static_cast<std::size_t>(m.facing)],
                                   placed(coils, c_.phases_swapped[k]));
        m.facing = (m.facing + move + 4) % 4;
        m.position += move;
    }
}

int Simulator::latch(Axis axis) const {
    const Places& at = places();
    int out = 0;
    for (int t = 0; t < 4; ++t)
        if (is_one(volts_[static_cast<std::size_t>(at.output[axis_index(axis)][t])]))
            out |= 1 << t;
    return out;
}

bool Simulator::driver_open(Axis axis, int coil_bit) const {
    const int i = places().driver[axis_index(axis)][coil_bit];
    // Conducting reads under a volt; a missing supply reads 0 either way, and then nothing
    // conducts through the coil.
    return c_.v12 > 0.5 && volts_[static_cast<std::size_t>(i)] < 1.0;
}

bool Simulator::spindle() const {
    return c_.v12 > 0.5 &&
           volts_[static_cast<std::size_t>(places().spindle_switch)] < std::min(1.0, c_.v12);
}

bool Simulator::turns(Axis axis, Direction way) const {
    if (c_.jog_too_fast)
        return false;
    Simulator run = *this;
    const int enable = enable_bit(axis), dir = static_cast<int>(way);
    // Four steps to bring the rotor round from wherever it stood, then every place twice over.
    constexpr int kSettle = 4, kSteps = kSettle + 8;
    int before = 0;
    for (int s = 0; s < kSteps; ++s) {
        const int phase = ((dir * s) % 4 + 4) % 4;
        const int pattern = kCoilOrder[static_cast<std::size_t>(phase)];
        run.write(pattern);
        run.write(pattern | enable);
        run.write(pattern);
        const int now = run.position(axis);
        // The first coil only takes hold, and a rotor facing the next one's opposite stays
        // until the one after pulls it back.
        if (s >= kSettle && now - before != dir)
            return false;
        before = now;
    }
    return true;
}

Meter Simulator::read(int index) const {
    const Places& at = places();
    if (index < 0 || index >= static_cast<int>(volts_.size()))
        return Meter::of(0);
    if (index == at.gnd)
        return Meter::yes(c_.ground);
    for (Axis axis : kAllAxes)
        for (int w = 0; w < 2; ++w)
            if (index == at.motor[axis_index(axis)][w])
                return Meter::yes(turns(axis, w == 0 ? Direction::Forward : Direction::Back));
    return Meter::of(volts_[static_cast<std::size_t>(index)]);
}

Meter Simulator::read(std::string_view id) const {
    return read(meter_index(id));
}

double Simulator::volts(std::string_view id) const {
    const Meter m = read(id);
    return m.kind == Meter::Kind::Volts ? m.volts : std::numeric_limits<double>::quiet_NaN();
}

} // namespace qor::board
