/*
 * Builds two tables of measuring points, one list per step, the first time each is asked for, and
 * keeps them until the program ends. find_point searches both tables and hands out pointers into
 * them. refuse uses that search to decide whether a reading may be entered, and judge then weighs
 * an accepted reading against the point's band. The remaining functions turn bands, readings and
 * verdicts into Russian text or a drawing mark.
 */
#include "diagnosis/step_points.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace qor::diagnosis {
namespace {

// The name is copied but the node is kept by pointer, so nodes must outlive the tables, which last
// until exit.
Point point_of(int step, const board::Node* n, Band band) {
    return {step, n, band, n->name};
}

template <class Make> std::array<std::vector<Point>, kSteps> per_step(Make make) {
    std::array<std::vector<Point>, kSteps> a;
    // Both ends are included and slot 0 holds kFirstStep, so kSteps must equal kLastStep -
    // kFirstStep + 1 or the index runs past the array.
    for (int s = kFirstStep; s <= kLastStep; ++s)
        a[static_cast<std::size_t>(s - kFirstStep)] = make(s);
    return a;
}

// A step outside the range gets one shared empty list. It is static because callers receive a
// reference that must outlive the call.
const std::vector<Point>& of_step(const std::array<std::vector<Point>, kSteps>& all, int step) {
    static const std::vector<Point> none;
    return is_step(step) ? all[static_cast<std::size_t>(step - kFirstStep)] : none;
}

} // namespace

const std::vector<Point>& step_points(int step) {
    // Built once and not changed afterwards, so references to a list and pointers to its points
    // stay valid for later callers.
    static const auto all = per_step([](int s) {
        std::vector<Point> out;
        for (const board::Ask& a : board::step_asks(s))
            out.push_back(point_of(s, a.point, a.band));
        return out;
    });
    return of_step(all, step);
}

const std::vector<Point>& other_points(int step) {
    static const auto all = per_step([](int s) {
        std::vector<Point> out;
        for (const board::Node& n : board::nodes()) {
            bool own = false;
            // The step's own points are recognised by address, not by id: step_asks must point at
            // the same node objects that nodes() holds, or an own point would be listed here too.
            for (const board::Ask& a : board::step_asks(s))
                own = own || a.point == &n;
            if (own)
                continue;
            // A node without a band at this step is left out, so find_point misses it and refuse
            // answers with the reason from decided.
            if (const board::Decided d = board::decided(s, n); d.band)
                out.push_back(point_of(s, &n, *d.band));
        }
        return out;
    });
    return of_step(all, step);
}

const Point* find_point(int step, std::string_view id) {
    // The step's own points are searched before the others. For a step out of range both lists are
    // empty and the result is null.
    for (const auto* list : {&step_points(step), &other_points(step)})
        for (const Point& p : *list)
            if (p.id() == id)
                return &p;
    return nullptr;
}

// The order of the tests matters: "ok" is Expected whatever the band, and volts at a yes/no point
// are Wrong before fit is asked to compare them. The result is never NotMeasured, since a value is
// already in hand.
Verdict judge(const Point& point, const Value& value, double supply) {
    if (value.kind == Value::Kind::Ok)
        return Verdict::Expected;
    if (value.kind == Value::Kind::Bad || board::yes_no(point.band))
        return Verdict::Wrong;
    switch (board::fit(point.band, value.volts, supply)) {
    case board::Fit::Good:
        return Verdict::Expected;
    case board::Fit::Grey:
        return Verdict::Undefined;
    case board::Fit::Out:
        break;
    }
    return Verdict::Wrong;
}

// The step is checked first, so decided further down is only asked about a real step.
std::optional<std::string> refuse(int step, std::string_view id, const Value& value) {
    if (!is_step(step))
        return "there is no step " + std::to_string(step) + " (steps are " +
               std::to_string(kFirstStep) + " to " + std::to_string(kLastStep) + ")";
    const Point* p = find_point(step, id);
    if (!p) {
        // Two different misses: an id the board does not know at all, and a known node whose
        // reading this step does not decide.
        const board::Node* n = board::node(id);
        if (!n)
            return "step " + std::to_string(step) + " has no point \"" + std::string(id) + "\"";
        return board::decided(step, *n).why_not;
    }
    // "ok" and "bad" are taken at any point found, voltage points included; the checks below
    // concern numbers only.
    if (value.kind != Value::Kind::Volts)
        return std::nullopt;
    if (board::yes_no(p->band))
        return std::string(id) + " is a yes/no check: \"ok\" or \"bad\", not volts";
    // isfinite is needed for NaN, which compares false with everything and would slip past the
    // limit test. The limit itself is accepted: with 100, a reading of -100 passes and 100.01 is
    // refused.
    if (!std::isfinite(value.volts) || std::fabs(value.volts) > kVoltsLimit)
        return "a reading of " + volts(value.volts, 2) + " V is outside ±" +
               board::number(kVoltsLimit) + " V";
    return std::nullopt;
}

std::string expected_text(const Point& point, double supply) {
    return board::expected_text(point.band, supply);
}

std::string value_text(const Value& value) {
    switch (value.kind) {
    case Value::Kind::Ok:
        return "как ожидалось";
    case Value::Kind::Bad:
        return "не так";
    case Value::Kind::Volts:
        break;
    }
    return volts(value.volts, 2) + " В";
}

// There is no default case, so a band added to the enum without a line here falls through to the
// empty string, meaning no help.
std::string hint(const Point& point) {
    switch (point.band) {
    case Band::High:
        // The grey zone's ends come from the board's constants and follow them; the other figures
        // in these hints are plain text and must be edited by hand.
        return "около +5 В; порт на 3,3 В дает 3,1–3,3 В, и ТМ5 читают это как 1; " +
               board::number(board::kLogicLow) + "–" + board::number(board::kLogicHigh) +
               " В — плохой контакт или перегруженная линия";
    case Band::Low:
        return "около 0 В; выше " + board::number(board::kLogicLow) + " В ТМ5 уже могут прочесть 1";
    case Band::OutputHigh:
        return "логическая 1 на выходе ТМ5 (в тексте шага 3…5 В)";
    case Band::OutputLow:
        return "логический 0 на выходе ТМ5";
    case Band::Open:
        return "транзистор открыт: почти 0 В";
    case Band::Closed:
        return "транзистор закрыт: почти напряжение питания";
    case Band::Logic5V:
        return "питание ТМ5: ножка 4 (+5 В) — земля";
    case Band::Supply:
        return "питание транзисторов и моторов: напряжение сеанса ± 5 %";
    case Band::Continuity:
        return "питание выключено, кабель вставлен: прозвонка земли ПК (контакты 18–25) с "
               "землей платы; введите «как ожидалось» или «не так»";
    case Band::Turns:
        return "ротор поворачивается в обе стороны; если мотор только гудит, "
               "попробуйте --jog-tick 5";
    }
    return {};
}

// NotMeasured leaves the switch and shares the last return, which also covers a value outside the
// enum.
board::MarkKind mark_of(Verdict verdict) {
    switch (verdict) {
    case Verdict::Expected:
        return board::MarkKind::AsExpected;
    case Verdict::Undefined:
        return board::MarkKind::Undefined;
    case Verdict::Wrong:
        return board::MarkKind::NotAsExpected;
    case Verdict::NotMeasured:
        break;
    }
    return board::MarkKind::NotMeasured;
}

std::string verdict_text(Verdict verdict) {
    switch (verdict) {
    case Verdict::NotMeasured:
        return "не измерено";
    case Verdict::Expected:
        return "как ожидалось";
    case Verdict::Undefined:
        return "не определено";
    case Verdict::Wrong:
        return "не так";
    }
    return {};
}

} // namespace qor::diagnosis
