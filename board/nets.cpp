/*
 * Builds one flat table of the board's measuring points and answers questions about it by id.
 * build() lists the points stage by stage, naming a point's predecessors by their id strings, then
 * a last pass derives names and drawing places from the fields already set. nodes() makes the
 * table on first use and leaves it unchanged, so the pointers that node() and signal_path() hand
 * out stay good. signal_path() follows the id links backwards, so a point's id and the links to it
 * must come from the same id builders.
 */
#include "board/nets.h"

namespace qor::board {
namespace {

std::string lpt(int bit) {
    return lpt_id(bit);
}

const char* const kAxisNames[3] = {"ось Х", "ось У", "ось Z"};

// Needs bit, pin, axis, turn and transistor already set. For an enable the bit shown is its data
// line, 4 to 6, while latch inputs and outputs show 0 to 3. A stage outside the enum drops through
// to the bare id.
std::string name_of(const Node& n) {
    const std::string pin = std::to_string(n.pin), bit = std::to_string(n.bit);
    switch (n.stage) {
    case Stage::Connector:
        return "LPT, контакт " + pin + " (bit " + bit + ")";
    case Stage::LatchInput:
        return latch_title(n.axis) + ", ножка " + pin + " (вход bit " + bit + ")";
    case Stage::LatchEnable:
        return latch_title(n.axis) + ", ножка " + pin + " (запись, bit " + bit + ")";
    case Stage::LatchOutput:
        return latch_title(n.axis) + ", ножка " + pin + " (выход bit " + bit + ")";
    case Stage::Driver:
        return transistor_id(n.transistor) + " (" + axis_name(n.axis) +
               "): земля — «черный» (эмиттер — коллектор)";
    case Stage::SpindleBase:
        return "КТ972: резистор базы";
    case Stage::SpindleSwitch:
        return "КТ972: эмиттер — коллектор";
    case Stage::Motor: {
        // A string of one letter, not a char: a literal plus a char would move the pointer instead
        // of joining text.
        const std::string a(1, axis_letter(n.axis));
        return n.turn == Direction::Forward ? "мотор " + a + " вращается вперед (" + a + " >>)"
                                            : "мотор " + a + " вращается назад (<< " + a + ")";
    }
    case Stage::Supply:
        return n.id == kLogicSupplyId ? "+5 В: ТМ5 №1, ножка 4 — земля"
                                      : "+12 В: питание транзисторов — земля";
    case Stage::Ground:
        return "земля: ПК (кабель, контакты 18–25) — плата; питание выключено, кабель вставлен";
    }
    return n.id;
}

std::string short_name_of(const Node& n) {
    const int k = static_cast<int>(n.axis);
    const std::string pin = std::to_string(n.pin), bit = std::to_string(n.bit);
    // Used by the three latch stages alone. The axes count from 0 and the chips from 1, so Axis::Y
    // gives "ТМ5 №2".
    const std::string latch = "ТМ5 №" + std::to_string(k + 1) + ": " + pin;
    switch (n.stage) {
    case Stage::Connector:
        return "LPT " + pin + " (bit " + bit + ")";
    case Stage::LatchInput:
        return latch + " (вход)";
    case Stage::LatchEnable:
        return latch + " (запись)";
    case Stage::LatchOutput:
        return latch + " (выход)";
    case Stage::Driver:
        return transistor_id(n.transistor) + " (" + axis_name(n.axis) + ")";
    case Stage::SpindleBase:
        return "КТ972: база";
    case Stage::SpindleSwitch:
        return "КТ972: Э — К";
    case Stage::Motor: {
        const std::string a(1, axis_letter(n.axis));
        return n.turn == Direction::Forward ? "мотор " + a + " >>" : "мотор << " + a;
    }
    case Stage::Supply:
        return n.id == kLogicSupplyId ? "+5 В" : "+12 В";
    case Stage::Ground:
        return "земля ПК — плата";
    }
    return n.id;
}

geometry::Spot place_of(const Node& n) {
    using namespace geometry;
    switch (n.stage) {
    case Stage::Connector:
        return lpt_pin(n.pin);
    case Stage::LatchInput:
    case Stage::LatchEnable:
    case Stage::LatchOutput:
        return latch_pin(n.axis, n.pin);
    case Stage::Driver:
        return black_lead(n.axis, n.bit);
    case Stage::SpindleBase:
        return spindle_resistor_in();
    case Stage::SpindleSwitch:
        return spindle_output();
    case Stage::Motor:
        // Both directions belong to one motor, so their spots stand 24 px right (forward) and left
        // (back) of its centre, where two marks can be told apart.
        return live_motor_centre(n.axis) + Spot{n.turn == Direction::Forward ? 24 : -24, 0};
    case Stage::Supply:
        // The +5 V point has no terminal of its own: it is read at pin 4 of the X latch, as its
        // long name says.
        return n.id == kLogicSupplyId ? latch_pin(Axis::X, 4) : supply_12v();
    case Stage::Ground:
        return lpt_pin(kGroundPin);
    }
    return {};
}

// Fills what the stages have in common; transistor, turn, net and upstream keep their defaults
// until the caller sets them. A stage without an axis keeps Axis::X, which means nothing there.
Node at(std::string id, Stage stage, Axis axis = Axis::X, int bit = 0, int pin = 0) {
    Node n;
    n.id = std::move(id);
    n.stage = stage;
    n.axis = axis;
    n.bit = bit;
    n.pin = pin;
    return n;
}

std::vector<Node> build() {
    std::vector<Node> out;
    for (int bit = 0; bit < 8; ++bit) {
        Node n = at(lpt(bit), Stage::Connector);
        n.bit = bit;
        n.pin = pin_of_bit(bit);
        n.net = "D" + std::to_string(bit);
        out.push_back(n);
    }
    const Axis axes[] = {Axis::X, Axis::Y, Axis::Z};
    for (Axis axis : axes) {
        for (int bit = 0; bit < 4; ++bit) {
            Node n = at(latch_id(axis, kLatchInputs[bit]), Stage::LatchInput, axis, bit,
                        kLatchInputs[bit]);
            n.net = "D" + std::to_string(bit);
            n.upstream = {lpt(bit)};
            out.push_back(n);
        }
        // One enable line reaches both enable pins of its latch: the one of bits 0 and 1 first.
        const int enable = 4 + static_cast<int>(axis);
        // The two nodes share data bit and net and differ in pin and id. For Z the bit is 4 + 2 =
        // 6; bit 7 is left for the spindle.
        for (int pin : {enable_pin(0), enable_pin(2)}) {
            Node n = at(latch_id(axis, pin), Stage::LatchEnable, axis, enable, pin);
            n.net = "D" + std::to_string(enable);
            n.upstream = {lpt(enable)};
            out.push_back(n);
        }
        for (int bit = 0; bit < 4; ++bit) {
            Node n = at(latch_id(axis, kLatchOutputs[bit]), Stage::LatchOutput, axis, bit,
                        kLatchOutputs[bit]);
            n.net = latch_id(axis, kLatchOutputs[bit]);
            // An output depends on two points, its data input and the enable pin of its pair of
            // bits, so the signal's path forks here.
            n.upstream = {latch_id(axis, kLatchInputs[bit]), latch_id(axis, enable_pin(bit))};
            out.push_back(n);
        }
        for (int bit = 0; bit < 4; ++bit) {
            Node n = at(driver_id(axis, bit), Stage::Driver, axis, bit);
            // The numbers run on across the axes: coil bit 0 of Y is 1 * 4 + 0 + 1 = 5, so VT5.
            n.transistor = transistor_number(axis, bit);
            n.net = transistor_id(n.transistor) + ":C";
            n.upstream = {latch_id(axis, kLatchOutputs[bit])};
            out.push_back(n);
        }
    }
    Node base = at(kSpindleBaseId, Stage::SpindleBase, Axis::X, 7);
    base.net = "D7";
    base.upstream = {lpt(7)};
    out.push_back(base);
    Node spindle = at(kSpindleSwitchId, Stage::SpindleSwitch, Axis::X, 7);
    spindle.net = "KT972:C";
    spindle.upstream = {kSpindleBaseId};
    out.push_back(spindle);
    for (Axis axis : axes) {
        for (Direction turn : {Direction::Forward, Direction::Back}) {
            Node n = at(motor_id(axis, turn), Stage::Motor, axis);
            // Both directions hang on the same four drivers and one net; turn and the sign in the
            // id tell them apart.
            n.turn = turn;
            n.net = std::string("motor:") + axis_letter(axis);
            for (int bit = 0; bit < 4; ++bit)
                n.upstream.push_back(driver_id(axis, bit));
            out.push_back(n);
        }
    }
    Node logic = at(kLogicSupplyId, Stage::Supply);
    logic.net = kLogicSupplyId;
    out.push_back(logic);
    Node supply = at(kDriverSupplyId, Stage::Supply);
    supply.net = kDriverSupplyId;
    out.push_back(supply);
    Node ground = at(kGroundId, Stage::Ground);
    ground.net = kGroundId;
    out.push_back(ground);
    // Comes last because names and places read the fields set above, some of them after at() has
    // returned. The loop needs a reference: a copy would lose the results.
    for (Node& n : out) {
        n.name = name_of(n);
        n.short_name = short_name_of(n);
        n.at = place_of(n);
    }
    return out;
}

} // namespace

char axis_letter(Axis axis) {
    return "XYZ"[static_cast<int>(axis)];
}

std::string lpt_id(int bit) {
    // The id carries the connector pin, not the bit: bit 0 gives "LPT:2".
    return "LPT:" + std::to_string(pin_of_bit(bit));
}

std::string latch_chip(Axis axis) {
    return "TM5." + std::to_string(axis_index(axis) + 1);
}

std::string latch_id(Axis axis, int pin) {
    return latch_chip(axis) + ":" + std::to_string(pin);
}

std::string transistor_id(int transistor) {
    return "VT" + std::to_string(transistor);
}

std::string driver_id(int transistor) {
    return transistor_id(transistor) + ":EC";
}

std::string driver_id(Axis axis, int coil_bit) {
    // Goes through the transistor number, so both overloads spell an id alike: Y with coil bit 2
    // gives "VT7:EC".
    return driver_id(transistor_number(axis, coil_bit));
}

std::string motor_id(Axis axis, Direction turn) {
    return std::string("M:") + axis_letter(axis) + (turn == Direction::Forward ? "+" : "-");
}

std::string latch_title(Axis axis) {
    return "ТМ5 №" + std::to_string(axis_index(axis) + 1) + " (" + axis_name(axis) + ")";
}

std::string axis_name(Axis axis) {
    return kAxisNames[axis_index(axis)];
}

const std::vector<Node>& nodes() {
    // The language runs build() once even if several threads make the first call together. build()
    // must not call nodes() or node(), which would enter this initialisation again.
    static const std::vector<Node> all = build();
    return all;
}

const Node* node(std::string_view id) {
    // Compares whole ids and takes the first match, so two points must not share an id.
    for (const Node& n : nodes())
        if (n.id == id)
            return &n;
    return nullptr;
}

std::vector<const Node*> signal_path(std::string_view id) {
    std::vector<const Node*> path;
    const Node* start = node(id);
    if (!start)
        return path;
    path.push_back(start);
    // path is both the result and the queue. It is read by index because it grows during the loop,
    // which gives the nearest points first. "VT1:EC" brings in "TM5.1:14", then that output's
    // input and enable pins, then the connector pins of bits 0 and 4.
    for (std::size_t i = 0; i < path.size(); ++i)
        for (const std::string& up : path[i]->upstream) {
            const Node* u = node(up);
            bool seen = false;
            for (const Node* p : path)
                seen = seen || p == u;
            // Branches meet again: the outputs of bits 0 and 1 share an enable pin, so a motor's
            // path reaches it twice and must list it once. An upstream id that the table lacks is
            // dropped.
            if (u && !seen)
                path.push_back(u);
        }
    return path;
}

} // namespace qor::board
