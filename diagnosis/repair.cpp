/*
 * Keeps the record of repairs honest: it sets aside the readings a repair may have changed,
 * compares them with the readings taken since, and brings them back if the repair did nothing.
 * record_repair fills a repair's before list, check_repair reads that list against later readings,
 * and undo_idle_repairs empties it again for idle repairs. Which readings a repair touches comes
 * from the fault hypotheses, where member 0 stands for the good board. coverage and the report
 * lines build on these results without altering the session.
 */
#include "diagnosis/repair.h"

#include "board/bands.h"
#include "board/joined.h"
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
    // Starts at 1 because member 0 is the good board and has no part to repair. One part can give
    // several members.
    std::vector<int> out;
    for (int m = 1; m < h.members(); ++m)
        if (named(parts, h.fault(m).part()))
            out.push_back(m);
    return out;
}

// True when at least one of the members reads differently from the good board at this point. A
// point the step does not have is never changed, and an empty member list changes nothing.
bool changes(const Hypotheses& h, const std::vector<int>& members, int step,
             std::string_view point) {
    if (!find_point(step, point))
        return false;
    const int at = board::meter_index(point);
    const std::uint16_t good = h.outcome(0, step, at);
    return std::any_of(members.begin(), members.end(),
                       [&](int m) { return h.outcome(m, step, at) != good; });
}

// Undefined counts as wrong here, not only Wrong. A reading reversed() flags, or one at an unknown
// point, does not, as it says nothing about the fault.
bool wrong_at(const SessionRecord& s, const Entry& e) {
    const Point* p = find_point(e.step, e.point);
    return p && !reversed(e.value) && judge(*p, e.value, s.supply_volts) != Verdict::Expected;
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
    // Has to come before parts is moved into the repair on the next line.
    const std::vector<int> members = members_of(*held, parts);
    Repair repair{std::move(parts), std::move(time), {}};
    // The replaced ones first, so that the set-aside readings keep the order they were taken.
    for (std::vector<Entry>* list : {&session.earlier, &session.readings}) {
        // Readings the repair cannot have touched stay in front, the others collect behind `moved`
        // and go to the repair. The partition is stable, so both groups keep their order.
        const auto moved = std::stable_partition(list->begin(), list->end(), [&](const Entry& e) {
            return !changes(*held, members, e.step, e.point);
        });
        std::move(moved, list->end(), std::back_inserter(repair.before));
        list->erase(moved, list->end());
    }
    session.repairs.push_back(std::move(repair));
}

// i must be a valid index into s.repairs. A single wrong reading that now reads as expected
// confirms the repair at once, whatever the others say. A repair that set aside no wrong reading
// stays Pending with nothing to ask. The pointers lead into s, so use the result before changing
// the session.
RepairCheck check_repair(const SessionRecord& s, std::size_t i, int current) {
    RepairCheck out;
    int still = 0;
    for (const Entry& e : s.repairs[i].before) {
        if (!wrong_at(s, e))
            continue;
        // Readings set aside by later repairs are older than the current ones, so they are
        // searched first, from the next repair on.
        const Entry* after = nullptr;
        for (std::size_t k = i + 1; k < s.repairs.size() && !after; ++k)
            for (const Entry& later : s.repairs[k].before)
                if (!after && later.step == e.step && later.point == e.point)
                    after = &later;
        if (!after)
            after = s.find(e.step, e.point);
        if (after && !reversed(after->value)) {
            if (!wrong_at(s, *after)) {
                out.state = RepairCheck::State::Confirmed;
                out.before = &e;
                out.now = after;
                return out;
            }
            ++still;
            out.before = &e;
            out.now = after;
            continue;
        }
        // Of the points to read again, the one at the technician's step, else the first.
        const Entry*& ask = out.ask;
        // Both pointers lead into the same vector, so a higher address means a later reading. Only
        // the last one set aside at a point may be asked for, which avoids asking for an older
        // duplicate.
        const bool read_since = std::any_of(
            s.repairs[i].before.begin(), s.repairs[i].before.end(), [&](const Entry& o) {
                return &o != &e && o.step == e.step && o.point == e.point && &o > &e;
            });
        if (read_since)
            continue;
        // With current 10 and candidates at steps 14, 12 and 10, ask goes from 14 to 12 to 10 and
        // then stays. With current -1 the lowest step wins, and the first of equals is kept.
        if (!ask || (e.step == current && ask->step != current) ||
            (ask->step != current && e.step < ask->step))
            ask = &e;
    }
    // Idle needs at least one reading that is still wrong, so before and now are set whenever it
    // is returned; repaired_line relies on that.
    if (still >= 2 || (still == 1 && !out.ask))
        out.state = RepairCheck::State::Idle;
    return out;
}

std::vector<std::string> undo_idle_repairs(SessionRecord& s) {
    // All repairs are judged before anything is put back, because restoring readings and clearing
    // lists would alter what check_repair sees for the others.
    std::vector<bool> idle(s.repairs.size());
    for (std::size_t i = 0; i < s.repairs.size(); ++i)
        idle[i] = check_repair(s, i, -1).state == RepairCheck::State::Idle;
    std::vector<std::string> sound;
    for (std::size_t i = 0; i < s.repairs.size(); ++i)
        if (idle[i])
            sound.insert(sound.end(), s.repairs[i].parts.begin(), s.repairs[i].parts.end());
    // Latest first, the last repair's first: the set-aside readings of a point run oldest to
    // latest, and the latest is the one that counts again, the rest replaced.
    for (std::size_t i = s.repairs.size(); i-- > 0;) {
        if (!idle[i])
            continue;
        const std::vector<Entry>& before = s.repairs[i].before;
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            const Entry& e = *it;
            // Not where a repair since that did change the board could have changed it.
            bool stale = false;
            for (std::size_t k = i + 1; k < s.repairs.size() && !stale; ++k)
                stale =
                    !idle[k] && could_change(s.repairs[k].parts, e.step, e.point, s.supply_volts);
            // A point with no current reading gets this one back as current; otherwise it joins
            // the replaced ones. With 5.0 and then 0.9 set aside and nothing read since, 0.9
            // counts again and 5.0 goes to earlier.
            if (!stale)
                (s.find(e.step, e.point) ? s.earlier : s.readings).push_back(e);
        }
        // The repair stays in the list, but with nothing set aside it checks as Pending from now
        // on, so a second call does not report its parts again.
        s.repairs[i].before.clear();
    }
    return sound;
}

Coverage coverage(const SessionRecord& session) {
    // The readings as the guide counts them before it certifies the board.
    SessionRecord board = session;
    // Works on the copy, since it moves readings and empties repair lists.
    undo_idle_repairs(board);
    Coverage c;
    for (int s = kFirstStep; s <= kLastStep; ++s)
        for (const Point& p : step_points(s)) {
            ++c.points;
            const Entry* e = board.find(s, p.id());
            if (!e || reversed(e->value))
                continue;
            ++c.measured;
            // Adds 1 or 0. Undefined and Wrong readings count as measured but not as expected.
            c.expected += judge(p, e->value, board.supply_volts) == Verdict::Expected;
        }
    return c;
}

namespace {

// "19.12.2026 16:10" from ISO 8601; empty where there is none.
std::string when(const std::string& iso) {
    // Sixteen characters reach as far as the minutes, and the length is tested first so that the
    // two index checks stay in range. Seconds and any zone are dropped without conversion.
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
    std::string repaired;
    std::vector<std::string> in_vain;
    for (std::size_t i = 0; i < session.repairs.size(); ++i) {
        const Repair& r = session.repairs[i];
        const std::string at = when(r.time);
        const std::string parts = board::joined(r.parts, ", ");
        const RepairCheck c = check_repair(session, i);
        // Pending repairs are listed with the confirmed ones; only an idle one goes to the other
        // list.
        if (c.state != RepairCheck::State::Idle) {
            repaired +=
                (repaired.empty() ? "" : "; ") + parts + (at.empty() ? "" : " (" + at + ")");
            continue;
        }
        // Found, but the repair changed nothing: no claim that it was repaired.
        in_vain.push_back(
            "Найдено: " + parts + "; ремонт записан" + (at.empty() ? "" : " (" + at + ")") +
            ", но показание после него по-прежнему неверное: шаг " + std::to_string(c.now->step) +
            ", " + c.now->point + " — " + value_text(c.now->value));
    }
    std::string out;
    if (!repaired.empty()) {
        const Coverage c = coverage(session);
        // After "из" the noun is in the genitive, hence "точки" for one and "точек" for both other
        // forms.
        out = "Найдено и исправлено: " + repaired + "; после ремонта проверено " +
              std::to_string(c.expected) + " из " + std::to_string(c.points) + " " +
              board::plural_form(c.points, "точки", "точек", "точек");
    }
    for (const std::string& line : in_vain)
        out += (out.empty() ? "" : ". ") + line;
    return out;
}

} // namespace qor::diagnosis
