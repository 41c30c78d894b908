#include "board/nets.h"

namespace qor::board {
namespace {

std::string lpt(int bit) {
    return "LPT:" + std::to_string(pin_of_bit(bit));
}

std::string latch_id(Axis axis, int pin) {
    return "TM5." + std::to_string(static_cast<int>(axis) + 1) + ":" + std::to_string(pin);
}

std::string transistor_id(Axis axis, int bit) {
    return "VT" + std::to_string(transistor_number(axis, bit)) + ":EC";
}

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
        // One enable line reaches both enable pins of its latch.
        const int enable = 4 + static_cast<int>(axis);
        for (int pin : {12, 3}) {
            Node n = at(latch_id(axis, pin), Stage::LatchEnable, axis, enable, pin);
            n.net = "D" + std::to_string(enable);
            n.upstream = {lpt(enable)};
            out.push_back(n);
        }
        for (int bit = 0; bit < 4; ++bit) {
            Node n = at(latch_id(axis, kLatchOutputs[bit]), Stage::LatchOutput, axis, bit,
                        kLatchOutputs[bit]);
            n.net = latch_id(axis, kLatchOutputs[bit]);
            n.upstream = {latch_id(axis, kLatchInputs[bit]), latch_id(axis, enable_pin(bit))};
            out.push_back(n);
        }
        for (int bit = 0; bit < 4; ++bit) {
            Node n = at(transistor_id(axis, bit), Stage::Driver, axis, bit);
            n.transistor = transistor_number(axis, bit);
            n.net = "VT" + std::to_string(n.transistor) + ":C";
            n.upstream = {latch_id(axis, kLatchOutputs[bit])};
            out.push_back(n);
        }
    }
    Node base = at("KT972:B", Stage::SpindleBase, Axis::X, 7);
    base.net = "D7";
    base.upstream = {lpt(7)};
    out.push_back(base);
    Node spindle = at("KT972:EC", Stage::SpindleSwitch, Axis::X, 7);
    spindle.net = "KT972:C";
    spindle.upstream = {"KT972:B"};
    out.push_back(spindle);
    for (Axis axis : axes) {
        for (Direction turn : {Direction::Forward, Direction::Back}) {
            Node n =
                at(std::string("M:") + axis_letter(axis) + (turn == Direction::Forward ? "+" : "-"),
                   Stage::Motor, axis);
            n.turn = turn;
            n.net = std::string("motor:") + axis_letter(axis);
            for (int bit = 0; bit < 4; ++bit)
                n.upstream.push_back(transistor_id(axis, bit));
            out.push_back(n);
        }
    }
    return out;
}

} // namespace

char axis_letter(Axis axis) {
    return "XYZ"[static_cast<int>(axis)];
}

const std::vector<Node>& nodes() {
    static const std::vector<Node> all = build();
    return all;
}

const Node* node(std::string_view id) {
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
    for (std::size_t i = 0; i < path.size(); ++i)
        for (const std::string& up : path[i]->upstream) {
            const Node* u = node(up);
            bool seen = false;
            for (const Node* p : path)
                seen = seen || p == u;
            if (u && !seen)
                path.push_back(u);
        }
    return path;
}

} // namespace qor::board
