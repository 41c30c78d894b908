/*
 * Puts the diagnosis and the guide's proposal into Russian lines for display. guide_lines
 * assembles the list, calling proposal_line for the guide's answer and suspects_line for each
 * cause that answer does not already name. Nothing is decided here: the text depends on the
 * proposal's kind and on the fields filled in for that kind.
 */
#include "diagnosis/wording.h"

#include "board/bands.h"
#include "board/part_names.h"

#include <algorithm>

namespace qor::diagnosis {

// The number in brackets counts every part of the cause, not just those named: 18 parts with shown
// at 5 still reads 18.
std::string suspects_line(const Cause& cause, std::size_t shown) {
    return "Подозрения (" + std::to_string(cause.parts.size()) +
           "): " + board::parts_text(cause.parts, shown) + " — " + cause.why();
}

// Next and Unexplained read p.point without a check, so it must be set for those two kinds; the
// other kinds do not touch it.
std::string proposal_line(const Proposal& p, std::string_view take_key) {
    switch (p.kind) {
    case Proposal::Kind::Next: {
        std::string line = "Измерьте дальше: шаг " + std::to_string(p.point->step) + ", " +
                           p.point->name + " (" + p.point->id() + "), " +
                           board::expecting(p.expected) + " — " + std::string(take_key);
        // What the reading needs besides the probes: power off, the motors plugged in.
        for (const std::string& need : p.needs)
            line += "; " + need;
        return line;
    }
    case Proposal::Kind::Found: {
        // One group per fault, "; " between them.
        std::string groups;
        // Passing the group's own size as the limit names every part. Groups {A, B} and {C} give
        // "A, B; C"; with no groups, the flat parts list is used instead.
        for (const std::vector<std::string>& g : p.groups)
            groups += (groups.empty() ? "" : "; ") + board::parts_text(g, g.size());
        return "Найдено: " +
               (groups.empty() ? board::parts_text(p.parts, p.parts.size()) : groups) + " — " +
               p.why;
    }
    // Leaves for the last return, whose text spells out sixteen steps as a word and does not
    // follow kSteps.
    case Proposal::Kind::AllExpected:
        break;
    case Proposal::Kind::Unexplained:
        return "Не как ожидалось: шаг " + std::to_string(p.point->step) + ", " + p.point->name +
               " (" + p.point->id() + ") — " + p.read + ", " + board::expecting(p.expected) +
               "; измерено дважды, и ни одна известная неисправность этого не объясняет: "
               "проверьте вручную. Плата не проверена как исправная";
    }
    return "Все точки шестнадцати шагов измерены: как ожидалось";
}

std::vector<std::string> guide_lines(const Diagnosis& d, const Proposal* proposal,
                                     std::string_view take_key) {
    // Tests the pointer before the kind, so a null proposal counts as nothing found and every
    // cause is listed. With a fault found, one shared part is enough to drop a cause: if VT3 is
    // named, a cause of VT3 and R:VT3 disappears whole.
    const bool found = proposal && proposal->kind == Proposal::Kind::Found;
    const auto named = [&](const Cause& c) {
        return found && std::any_of(c.parts.begin(), c.parts.end(), [&](const std::string& part) {
                   return std::find(proposal->parts.begin(), proposal->parts.end(), part) !=
                          proposal->parts.end();
               });
    };
    std::vector<std::string> lines;
    if (proposal && !proposal->repair_note.empty())
        lines.push_back(proposal->repair_note);
    // What was found, or where to measure next, first: the line the technician acts on stays
    // in view however many suspects follow.
    if (proposal)
        lines.push_back(proposal_line(*proposal, take_key));
    for (const Cause& c : d.causes)
        if (!named(c))
            lines.push_back(suspects_line(c));
    lines.insert(lines.end(), d.notes.begin(), d.notes.end());
    return lines;
}

} // namespace qor::diagnosis
