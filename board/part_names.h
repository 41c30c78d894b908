#pragma once

// The parts a technician is sent to look at, in plain Russian: the one table of names for the
// part ids the fault finder, the --fault list and the report use.

#include <string>
#include <string_view>
#include <vector>

namespace qor::board {

// "VT7" -> "транзистор VT7", "track:TM5.2:5" -> "дорожка к ножке 5 ТМ5 №2",
// "cable:D3" -> "провод D3 в кабеле"; an id it does not know comes back as it is.
std::string part_name(std::string_view part);
// The name with the id after it where the name does not already show it:
// "дорожка к ножке 5 ТМ5 №2 (track:TM5.2:5)", "транзистор VT7".
std::string part_label(std::string_view part);
// Parts' labels joined by ", ", the first `shown` of them, then "и еще N".
std::string parts_text(const std::vector<std::string>& parts, std::size_t shown);

} // namespace qor::board
