#include "board/board_model.h"

#include "board/data_byte.h"

namespace qor::board {
namespace {

constexpr int kRowTop[3] = {60, 170, 280};
constexpr int kChipLeft = 150;
constexpr int kChipRight = 204;

int pin_row_y(Axis axis, int slot) {
    return kRowTop[axis_index(axis)] + 24 + slot * 12;
}

void add(std::vector<Mark>& marks, QPoint at, const QColor& colour) {
    marks.push_back({at, colour});
}

// LPT pin of data bit b, with the ground pin next to it.
void lpt_bit(std::vector<Mark>& marks, int bit) {
    add(marks, lpt_pin(pin_of_bit(bit)), kRed);
    add(marks, lpt_pin(kGroundPin), kRed);
}

} // namespace

QPoint lpt_pin(int pin) {
    if (pin <= 13)
        return {40, 78 + (pin - 1) * 24};
    return {58, 90 + (pin - 14) * 24};
}

QPoint latch_pin(Axis axis, int pin) {
    // Pins 1..7 down the left side, 8..14 up the right side.
    if (pin <= 7)
        return {kChipLeft - 6, pin_row_y(axis, pin - 1)};
    return {kChipRight + 6, pin_row_y(axis, 14 - pin)};
}

QString latch_name(Axis axis) {
    static const char* const names[kAxes] = {"ТМ5 №1 (ось Х)", "ТМ5 №2 (ось У)", "ТМ5 №3 (ось Z)"};
    return QString::fromUtf8(names[axis_index(axis)]);
}

QPoint driver_centre(Axis axis, int t) {
    return {272, pin_row_y(axis, 0) + t * 25};
}
QPoint driver_base(Axis axis, int t) {
    return driver_centre(axis, t) + QPoint(-14, 0);
}
QPoint driver_collector(Axis axis, int t) {
    return driver_centre(axis, t) + QPoint(14, -6);
}
QPoint driver_emitter(Axis axis, int t) {
    return driver_centre(axis, t) + QPoint(14, 7);
}
QPoint black_lead(Axis axis, int t) {
    return {420, driver_collector(axis, t).y()};
}
QPoint motor_common(Axis axis) {
    return {444, black_lead(axis, 0).y()};
}

QPoint spindle_resistor_in() {
    return {160, 430};
}
QPoint spindle_resistor_out() {
    return {220, 430};
}
QPoint spindle_centre() {
    return {272, 430};
}
QPoint spindle_base() {
    return spindle_centre() + QPoint(-14, 0);
}
QPoint spindle_collector() {
    return spindle_centre() + QPoint(14, -6);
}
QPoint spindle_emitter() {
    return spindle_centre() + QPoint(14, 7);
}
QPoint spindle_output() {
    return {420, spindle_collector().y()};
}

QPoint supply_12v() {
    return {466, 412};
}
QPoint supply_ground() {
    return {466, 452};
}

QPoint motor_centre(Axis axis) {
    return {400, 130 + axis_index(axis) * 120};
}
QPoint motor_plug(Axis axis) {
    return {300, 130 + axis_index(axis) * 120};
}

std::vector<Mark> step_marks(int step) {
    std::vector<Mark> marks;
    if (step >= 1 && step <= 4) {
        lpt_bit(marks, step - 1);
        for (Axis axis : kAllAxes)
            add(marks, latch_pin(axis, kLatchInputs[step - 1]), kRed);
    } else if (step >= 5 && step <= 7) {
        lpt_bit(marks, step - 1);
        for (int pin : kLatchEnables)
            add(marks, latch_pin(Axis(step - 5), pin), kRed);
    } else if (step == 8) {
        lpt_bit(marks, 7);
        add(marks, spindle_resistor_in(), kRed);
        add(marks, spindle_collector(), kRed);
        add(marks, spindle_emitter(), kRed);
    } else if (step == 9) {
        add(marks, spindle_base(), kRed);
        add(marks, spindle_collector(), kBlue);
        add(marks, spindle_emitter(), kBlue);
    } else if (step >= 10 && step <= 13) {
        // Step 10's text names no second colour; 11 to 13 mark the latch outputs in blue.
        const int t = step - 10;
        const QColor output = step == 10 ? kRed : kBlue;
        for (Axis axis : kAllAxes) {
            add(marks, latch_pin(axis, kLatchOutputs[t]), output);
            add(marks, driver_emitter(axis, t), kRed);
            add(marks, black_lead(axis, t), kBlack);
        }
    } else if (step == 14) {
        for (Axis axis : kAllAxes)
            for (int t = 0; t < 4; ++t) {
                add(marks, latch_pin(axis, kLatchOutputs[t]), kRed);
                add(marks, driver_emitter(axis, t), kRed);
                add(marks, black_lead(axis, t), kBlack);
            }
    } else if (step == 15) {
        for (Axis axis : kAllAxes)
            add(marks, motor_plug(axis), kRed);
    }
    return marks;
}

QStringList step_caption(int step) {
    const char* const bits[8][2] = {
        {"bit 0: LPT конт. 2 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 1: ≈ +5 В"},
        {"bit 1: LPT конт. 3 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 2: ≈ +5 В"},
        {"bit 2: LPT конт. 4 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 5: ≈ +5 В"},
        {"bit 3: LPT конт. 5 — земля (18): ≈ +5 В", "ТМ5 №1, №2, №3, ножка 6: ≈ +5 В"},
        {"bit 4: LPT конт. 6 — земля (18): ≈ +5 В", "ТМ5 №1 (ось Х), ножки 3 и 12: ≈ +5 В"},
        {"bit 5: LPT конт. 7 — земля (18): ≈ +5 В", "ТМ5 №2 (ось У), ножки 3 и 12: ≈ +5 В"},
        {"bit 6: LPT конт. 8 — земля (18): ≈ +5 В", "ТМ5 №3 (ось Z), ножки 3 и 12: ≈ +5 В"},
        {"bit 7: LPT конт. 9 — земля (18): ≈ +5 В",
         "резистор базы ≈ +5 В; КТ972: эмиттер — коллектор < 1 В"},
    };
    const char* const outputs[4][2] = {
        {"ТМ5 хранят 0001: ножка 14 = 3…5 В", "транзисторы 1: земля — «черный» < 1 В"},
        {"ТМ5 хранят 0010: ножка 13 (синим) = 3…5 В", "транзисторы 2: земля — «черный» < 1 В"},
        {"ТМ5 хранят 0100: ножка 9 (синим) = 3…5 В", "транзисторы 3: земля — «черный» < 1 В"},
        {"ТМ5 хранят 1000: ножка 8 (синим) = 3…5 В", "транзисторы 4: земля — «черный» < 1 В"},
    };
    auto pair = [](const char* a, const char* b) {
        return QStringList{QString::fromUtf8(a), QString::fromUtf8(b)};
    };
    if (step >= 1 && step <= 8)
        return pair(bits[step - 1][0], bits[step - 1][1]);
    if (step >= 10 && step <= 13)
        return pair(outputs[step - 10][0], outputs[step - 10][1]);
    switch (step) {
    case 0:
        return pair("Контроллер QOR-cnc: обзор платы",
                    "на каждом шаге красным отмечено, где измерять");
    case 9:
        return pair("КТ972 закрыт: база = 0 В", "эмиттер — коллектор (синим) = 12 В");
    case 14:
        return pair("ТМ5 хранят 0000: ножки 14, 13, 9, 8 < 0,5 В",
                    "все транзисторы закрыты: земля — «черный» = 12 В");
    case 15:
        return pair("Подключите моторы X, Y, Z к разъемам", "кнопки должны вращать роторы");
    default:
        return {};
    }
}

} // namespace qor::board
