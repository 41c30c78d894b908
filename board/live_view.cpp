#include "board/live_view.h"

#include "board/board_model.h"
#include "board/parts.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace qor::board {
using namespace paint;

QPoint live_motor_centre(Axis axis) {
    return {kSize + 90, 120 + axis_index(axis) * 135};
}

QPoint probe_point(const Reading& r) {
    const Axis axis = r.axis;
    switch (r.probe) {
    case Probe::DataLine:
        return lpt_pin(pin_of_bit(r.index));
    case Probe::LatchInput:
        return latch_pin(axis, kLatchInputs[r.index]);
    case Probe::LatchEnable:
        return latch_pin(axis, kLatchEnables[0]);
    case Probe::LatchOutput:
        return latch_pin(axis, kLatchOutputs[r.index]);
    case Probe::DriverLead:
        return black_lead(axis, r.index);
    case Probe::SpindleResistor:
        return spindle_resistor_in();
    case Probe::SpindleTransistor:
        return spindle_output();
    }
    return {};
}

namespace {

// A reading in small type on a white ground, left or right of its point. The few distinct
// texts are drawn once and copied after that: type is what a frame costs most.
void reading(QPainter& p, QPoint at, const QString& s, bool left) {
    static QHash<QString, QImage> sprites;
    auto it = sprites.find(s);
    if (it == sprites.end()) {
        const QFont f = font(9);
        QImage sprite(QFontMetrics(f).horizontalAdvance(s) + 4, 11, QImage::Format_RGB32);
        sprite.fill(kWhite);
        QPainter sp(&sprite);
        sp.setFont(f);
        sp.setPen(kReading);
        sp.drawText(sprite.rect(), Qt::AlignCenter, s);
        it = sprites.insert(s, sprite);
    }
    const int w = it->width();
    p.drawImage(left ? QPoint(at.x() - 8 - w, at.y() - 13) : QPoint(at.x() + 6, at.y() - 13), *it);
}

void live_motor(QPainter& p, Axis axis, const BoardLogic::Motor& m) {
    const QPoint c = live_motor_centre(axis);
    p.setPen(QPen(kPartEdge, 1));
    p.setBrush(kMotor);
    p.drawEllipse(c, 40, 40);
    // 200 steps a revolution; the rotor's mark turns clockwise for forward steps.
    const double turn = 2 * M_PI * m.position / 200.0;
    const QPoint tip =
        c + QPoint(int(std::lround(34 * std::sin(turn))), int(std::lround(-34 * std::cos(turn))));
    line(p, kWhite, c, tip, 4);
    p.setBrush(kPart);
    p.drawEllipse(c, 8, 8);
    text(p, QRect(c.x() - 80, c.y() + 42, 160, 16), Qt::AlignCenter,
         QStringLiteral("%1%2 шагов").arg(m.position > 0 ? "+" : "").arg(m.position), 11);
}

// Everything of the live view that no byte changes, drawn once.
const QImage& live_background() {
    static const QImage background = [] {
        QImage art = blank_board(kLiveWidth);
        QPainter p(&art);
        crisp(p);
        connector(p);
        data_lines(p, 0);
        for (Axis axis : kAllAxes) {
            latch(p, axis);
            drivers(p, axis, false);
        }
        spindle(p);
        for (Axis axis : kAllAxes) {
            const QPoint c = live_motor_centre(axis);
            text(p, QRect(c.x() - 80, c.y() - 62, 160, 16), Qt::AlignCenter, motor_name(axis), 12,
                 true);
        }
        p.fillRect(QRect(0, 0, kLiveWidth, 44), kWhite);
        line(p, kEdge, QPoint(0, 44), QPoint(kLiveWidth - 1, 44), 1);
        return art;
    }();
    return background;
}

} // namespace

QImage draw_live(const BoardLogic& b, const QString& note) {
    QImage art = live_background();
    QPainter p(&art);
    crisp(p);
    if (b.lines())
        data_lines(p, b.lines(), true);
    for (Axis axis : kAllAxes) {
        const int held = b.latch(axis);
        for (int bit = 0; bit < 4; ++bit) {
            if (!(held >> bit & 1))
                continue;
            p.setPen(Qt::NoPen);
            p.setBrush(kRed);
            p.drawEllipse(latch_pin(axis, kLatchOutputs[bit]), 4, 4);
            transistor_body(p, driver_centre(axis, bit), kOpen);
        }
    }
    if (b.spindle())
        transistor_body(p, spindle_centre(), kOpen);
    text(p, QRect(330, spindle_output().y() + 4, 90, 14), Qt::AlignLeft | Qt::AlignVCenter,
         b.spindle() ? QStringLiteral("вкл") : QStringLiteral("выкл"), 11, true,
         b.spindle() ? kOpen : kPartEdge);
    for (const Reading& r : readings(b)) {
        // Left of the point where the right side is taken by a chip or a connector's labels.
        const bool left = r.probe == Probe::LatchInput || r.probe == Probe::LatchEnable ||
                          r.probe == Probe::DriverLead || r.probe == Probe::SpindleTransistor;
        reading(p, probe_point(r), QString::fromStdString(r.text), left);
    }
    for (Axis axis : kAllAxes)
        live_motor(p, axis, b.motor(axis));
    text(p, QRect(8, 3, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("на линиях данных %1 (0x%2); показания — между точкой и землей (18)")
             .arg(b.lines())
             .arg(b.lines(), 2, 16, QLatin1Char('0')),
         13, true);
    text(p, QRect(8, 22, kLiveWidth - 16, 18), Qt::AlignLeft | Qt::AlignVCenter, note, 12);
    return art;
}

} // namespace qor::board
