#pragma once

// The fault finder's words in the board window's box: what was found, the suspects until
// then, and where to measure next.

#include "diagnosis/causes.h"
#include "diagnosis/diagnosis.h"
#include "diagnosis/guide.h"

#include <string>
#include <string_view>
#include <vector>

namespace qor::diagnosis {

// "Подозрения (18): дорожка к ножке 12 ТМ5 №3 (track:TM5.3:12), …, и еще 13 — <why>": the
// first `shown` parts by name.
std::string suspects_line(const Cause& cause, std::size_t shown = 5);
// "Найдено: транзистор VT3, резистор базы VT3 (R:VT3) — <what>", "Измерьте дальше: шаг 12,
// <point> (VT3:EC), ожидается: < 1 В — <take_key>", or that every point read as expected.
std::string proposal_line(const Proposal& proposal, std::string_view take_key);
// The box's head: "Найдено: …" once the guide has found the fault, each cause it does not
// name as "Подозрения (N): …", the notes, then where to measure next. proposal: none yet.
std::vector<std::string> guide_lines(const Diagnosis& diagnosis, const Proposal* proposal,
                                     std::string_view take_key);

} // namespace qor::diagnosis
