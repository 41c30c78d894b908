/*
 * Turns part ids into the Russian words shown to a technician. part_name() compares whole ids
 * first, then tries prefixes and checks the number or letter behind them against a range. A test
 * that fails lets the id run on to the next, and an id that passes none comes back unchanged.
 * part_label() builds on it to add the id where the name lacks it, and parts_text() joins the
 * labels up to a limit.
 */
#include "board/part_names.h"

#include "board/nets.h"

#include <charconv>

namespace qor::board {
namespace {

bool starts(std::string_view s, std::string_view prefix) {
    // substr() cuts its count to what s has, so an s shorter than the prefix compares unequal and
    // nothing is thrown.
    return s.substr(0, prefix.size()) == prefix;
}

// A whole number that is all of s, within [low, high]; -1 otherwise.
int number(std::string_view s, int low, int high) {
    int n = -1;
    // from_chars stops at the first character that is no digit, so "5x" converts but leaves end
    // short and is refused; empty text gives an error. The callers' ranges start at 0 or 1, which
    // keeps -1 free as the sign of failure.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (error != std::errc() || end != s.data() + s.size() || n < low || n > high)
        return -1;
    return n;
}

// "D3" -> 3, -1 for anything but a data line.
int data_line(std::string_view s) {
    return starts(s, "D") ? number(s.substr(1), 0, 7) : -1;
}

// "X" -> "X"; empty for anything but an axis.
std::string axis(std::string_view s) {
    return s == "X" || s == "Y" || s == "Z" ? std::string(s) : std::string();
}

} // namespace

std::string part_name(std::string_view id) {
    const std::string as_is(id);
    if (id == "port")
        return "порт ПК";
    if (id == "address")
        return "адрес порта";
    if (id == "simulated")
        return "имитация платы";
    if (id == "probes")
        return "щупы прибора";
    if (id == "jog-tick")
        return "темп шагов моторов";
    if (id == kLogicSupplyId)
        return "питание +5 В";
    if (id == kDriverSupplyId)
        return "питание +12 В";
    if (id == kGroundId)
        return "земля ПК — плата";
    if (id == "R:KT972")
        return "резистор базы КТ972";
    if (id == "KT972")
        return "транзистор КТ972";
    // A bad number is no error here: "cable:D9" fails data_line(), fits no later prefix and is
    // returned as it came.
    if (starts(id, "cable:"))
        if (const int d = data_line(id.substr(6)); d >= 0)
            return "провод D" + std::to_string(d) + " в кабеле";
    if (starts(id, "LPT:"))
        if (const int pin = number(id.substr(4), 1, 25); pin >= 0)
            return "контакт " + std::to_string(pin) + " разъема LPT";
    if (starts(id, "bridge:")) {
        const std::string_view pair = id.substr(7);
        const std::size_t dash = pair.find('-');
        if (dash != std::string_view::npos) {
            const int a = data_line(pair.substr(0, dash)), b = data_line(pair.substr(dash + 1));
            if (a >= 0 && b >= 0)
                return "перемычка между линиями D" + std::to_string(a) + " и D" + std::to_string(b);
        }
    }
    if (starts(id, "track:TM5.")) {
        // Skips the 10 characters of the prefix: "track:TM5.2:5" leaves "2:5", split at the colon
        // into chip 2 and pin 5.
        const std::string_view rest = id.substr(10);
        const std::size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            const int k = number(rest.substr(0, colon), 1, 3);
            const int pin = number(rest.substr(colon + 1), 1, 14);
            if (k >= 0 && pin >= 0)
                return "дорожка к ножке " + std::to_string(pin) + " ТМ5 №" + std::to_string(k);
        }
    }
    // number() must use up the rest of the id, so the chip "TM5.1" matches but the measuring point
    // "TM5.1:14" does not.
    if (starts(id, "TM5."))
        if (const int k = number(id.substr(4), 1, 3); k >= 0)
            return "микросхема ТМ5 №" + std::to_string(k);
    if (starts(id, "R:VT"))
        if (const int n = number(id.substr(4), 1, 12); n >= 0)
            return "резистор базы VT" + std::to_string(n);
    if (starts(id, "VT"))
        if (const int n = number(id.substr(2), 1, 12); n >= 0)
            return "транзистор VT" + std::to_string(n);
    if (starts(id, "motor:"))
        if (const std::string a = axis(id.substr(6)); !a.empty())
            return "мотор " + a + " или его разъем";
    if (starts(id, "phases:"))
        if (const std::string a = axis(id.substr(7)); !a.empty())
            return "порядок фаз мотора " + a;
    return as_is;
}

std::string part_label(std::string_view id) {
    const std::string name = part_name(id);
    // "транзистор VT7" already holds its id and stands alone, while "+5V" becomes "питание +5 В
    // (+5V)". An unknown id is its own name, so it is not written twice.
    if (name.find(id) != std::string::npos)
        return name;
    return name + " (" + std::string(id) + ")";
}

std::string parts_text(const std::vector<std::string>& parts, std::size_t shown) {
    std::string out;
    for (std::size_t i = 0; i < parts.size() && i < shown; ++i)
        out += (i ? ", " : "") + part_label(parts[i]);
    // Compared before subtracting because the sizes are unsigned. Five parts with shown at 3 end
    // in ", и еще 2".
    if (parts.size() > shown)
        out += ", и еще " + std::to_string(parts.size() - shown);
    return out;
}

} // namespace qor::board
