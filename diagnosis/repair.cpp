#include "diagnosis/repair.h"

#include "board/bands.h"
#include "board/plural.h"
#include "diagnosis/hypotheses.h"

#include <algorithm>

namespace qor::diagnosis {
namespace {

bool named(const std::vector<std::string>& parts, const std::string& part) {
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

// The members of the hypotheses whose part was repaired.
std::vector<int> members_of(const Hypotheses& h, const std::vector<std::string>& parts) {
    std::vector<int> out;
    for (int m = 1; m < h.members(); ++m)
        if (named(parts, h.fault(m).part()))
            out.push_back(m);
    return out;
}

bool changes(const Hypotheses& h, const std::vector<int>& members, int step,
             std::string_view point) {
    if (!find_point(step, point))
        return false;
    const int at = board::meter_index(point);
    const std::uint16_t good = h.outcome(0, step, at);
    return std::any_of(members.begin(), members.end(),
                       [&](int m) { return h.outcome(m, step, at) != good; });
}

} // namespace

bool could_change(const std::vector<std::string>& parts, int step, std::string_view point,
                  double supply) {
    const auto held = Hypotheses::for_supply(supply);
    return changes(*held, members_of(*held, parts), step, point);
}

void record_repair(SessionRecord& session, std::vector<std::string> parts, std::string time) {
    if (parts.empty())
        return;
    const auto held = Hypotheses::for_supply(session.supply_volts);
    const std::vector<int> members = members_of(*held, parts);
    Repair repair{std::move(parts), std::move(time), {}};
    // The replaced ones first, so that the set-aside readings keep the order they were taken.
    for (std::vector<Entry>* list : {&session.earlier, &session.readings}) {
        const auto moved = std::stable_partition(list->begin(), list->end(), [&](const Entry& e) {
            return !changes(*held, members, e.step, e.point);
        });
        std::move(moved, list->end(), std::back_inserter(repair.before));
        list->erase(moved, list->end());
    }
    session.repairs.push_back(std::move(repair));
}

Coverage coverage(const SessionRecord& session) {
    Coverage c;
    for (int s = kFirstStep; s <= kLastStep; ++s)
        for (const Point& p : step_points(s)) {
            ++c.points;
            const Entry* e = session.find(s, p.id());
            if (!e || reversed(e->value))
                continue;
            ++c.measured;
            c.expected += judge(p, e->value, session.supply_volts) == Verdict::Expected;
        }
    return c;
}

namespace {

// "19.12.2026 16:10" from ISO 8601; empty where there is none.
std::string when(const std::string& iso) {
    if (iso.size() < 16 || iso[4] != '-' || iso[10] != 'T')
        return {};
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " +
           iso.substr(11, 5);
}

} // namespace

std::string checked_line(const SessionRecord& session) {
    const Coverage c = coverage(session);
    if (c.measured == c.points) // walked whole: what is wrong is in the findings
        return {};
    const long n = c.measured;
    return std::string(board::plural_form(n, "проверена", "проверены", "проверено")) + " " +
           board::count(n, "точка", "точки", "точек") + " из " + std::to_string(c.points) +
           ": плата целиком не проверена";
}

std::string repaired_line(const SessionRecord& session) {
    if (session.repairs.empty())
        return {};
    std::string out = "Найдено и исправлено: ";
    for (std::size_t i = 0; i < session.repairs.size(); ++i) {
        const Repair& r = session.repairs[i];
        std::string parts;
        for (const std::string& p : r.parts)
            parts += (parts.empty() ? "" : ", ") + p;
        const std::string at = when(r.time);
        out += (i ? "; " : "") + parts + (at.empty() ? "" : " (" + at + ")");
    }
    const Coverage c = coverage(session);
    out += "; после ремонта проверено " + std::to_string(c.expected) + " из " +
           std::to_string(c.points) + " " + board::plural_form(c.points, "точки", "точек", "точек");
    return out;
}

} // namespace qor::diagnosis
