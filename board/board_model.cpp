#include "board/board_model.h"

#include "board/data_byte.h"
#include "board/steps.h"

namespace qor::board {
namespace {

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
    return at(geometry::lpt_pin(pin));
}
QPoint latch_pin(Axis axis, int pin) {
    return at(geometry::latch_pin(axis, pin));
}
QPoint driver_centre(Axis axis, int t) {
    return at(geometry::driver_centre(axis, t));
}
QPoint driver_base(Axis axis, int t) {
    return at(geometry::driver_base(axis, t));
}
QPoint driver_collector(Axis axis, int t) {
    return at(geometry::driver_collector(axis, t));
}
QPoint driver_emitter(Axis axis, int t) {
    return at(geometry::driver_emitter(axis, t));
}
QPoint black_lead(Axis axis, int t) {
    return at(geometry::black_lead(axis, t));
}
QPoint motor_common(Axis axis) {
    return at(geometry::motor_common(axis));
}
QPoint spindle_resistor_in() {
    return at(geometry::spindle_resistor_in());
}
QPoint spindle_resistor_out() {
    return at(geometry::spindle_resistor_out());
}
QPoint spindle_centre() {
    return at(geometry::spindle_centre());
}
QPoint spindle_base() {
    return at(geometry::spindle_base());
}
QPoint spindle_collector() {
    return at(geometry::spindle_collector());
}
QPoint spindle_emitter() {
    return at(geometry::spindle_emitter());
}
QPoint spindle_output() {
    return at(geometry::spindle_output());
}
QPoint supply_12v() {
    return at(geometry::supply_12v());
}
QPoint supply_ground() {
    return at(geometry::supply_ground());
}
QPoint motor_centre(Axis axis) {
    return at(geometry::motor_centre(axis));
}
QPoint motor_plug(Axis axis) {
    return at(geometry::motor_plug(axis));
}

QString latch_name(Axis axis) {
    static const char* const names[kAxes] = {"ТМ5 №1 (ось Х)", "ТМ5 №2 (ось У)", "ТМ5 №3 (ось Z)"};
    return QString::fromUtf8(names[axis_index(axis)]);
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
    } else if (step == kJogStep) {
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
    case kJogStep:
        return pair("Подключите моторы X, Y, Z к разъемам", "кнопки должны вращать роторы");
    default:
        return {};
    }
}

} // namespace qor::board
