/*
 * Turns a session record into JSON text and back, and moves that text to and from disk. Loading
 * runs from load_session through parse_session to entry, once per reading; saving runs from
 * save_session through session_json to write_whole. Nothing is shared between calls, and what
 * cannot be read or written is thrown as SessionError with a message meant for a person. The
 * reader takes kFormat1 and kFormat2 through the same code, while the writer picks kFormat1 unless
 * needs_format2 finds something that calls for the other. closed_at_a_glance skips the parser and
 * depends on the exact layout session_json produces, so the two must change together.
 */
#include "session/session_file.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace qor::session {
namespace {

using diagnosis::Entry;
using diagnosis::SessionRecord;
using diagnosis::Source;
using diagnosis::Value;

// Being noreturn, it lets callers go on after a check as if the value were good, without an else
// branch.
[[noreturn]] void fail(const QString& message) {
    throw SessionError(message.toStdString());
}

// A whole number within [low, high], or nothing.
std::optional<int> whole(const QJsonValue& v, int low, int high) {
    // A missing key arrives as an undefined value, which is no double either, so absent and
    // wrongly typed both give nothing.
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. Negating the whole test also turns NaN away. With limits 1 and 10, 3.0 passes
    // while 3.5 and 11 give nothing.
    if (!(d >= low && d <= high) || d != std::floor(d))
        return std::nullopt;
    return static_cast<int>(d);
}

// Absent gives nothing, so a caller can tell "not recorded" from false. A key that is present with
// null is refused, not taken as absent.
std::optional<bool> flag(const QJsonObject& o, const QString& key) {
    if (!o.contains(key))
        return std::nullopt;
    if (!o.value(key).isBool())
        fail(QStringLiteral("\"%1\" must be true or false").arg(key));
    return o.value(key).toBool();
}

// An absent key and an empty string read the same, which matches session_json leaving empty
// strings out. where is put before the message and stays empty for keys at the top of the file.
std::string text(const QJsonObject& o, const QString& key, const QString& where = {}) {
    if (!o.contains(key))
        return {};
    if (!o.value(key).isString())
        fail(QStringLiteral("%1\"%2\" must be a string").arg(where, key));
    return o.value(key).toString().toStdString();
}

// Reads one reading for the three lists that hold them: readings, replaced and a repair's before.
// where starts each message, so it has to bring its own separator, as in "reading 3: ".
Entry entry(const QJsonValue& item, const QString& where) {
    if (!item.isObject())
        fail(where + QStringLiteral("is not an object"));
    const QJsonObject o = item.toObject();
    Entry e;
    // These bounds only keep the number well inside an int; whether the step is acceptable is
    // settled by refuse_entry at the end.
    const std::optional<int> step = whole(o.value(QStringLiteral("step")), -1000000, 1000000);
    if (!step)
        fail(where + QStringLiteral("\"step\" must be a whole number"));
    e.step = *step;
    if (!o.value(QStringLiteral("point")).isString())
        fail(where + QStringLiteral("\"point\" must be a string such as \"LPT:4\""));
    e.point = o.value(QStringLiteral("point")).toString().toStdString();
    const QJsonValue value = o.value(QStringLiteral("value"));
    // A number is taken as volts. The two words must match exactly, so "OK" is refused, and so is
    // a missing value, which equals neither.
    if (value.isDouble())
        e.value = Value::of(value.toDouble());
    else if (value == QJsonValue(QStringLiteral("ok")))
        e.value = Value::ok();
    else if (value == QJsonValue(QStringLiteral("bad")))
        e.value = Value::bad();
    else
        fail(where + QStringLiteral("\"value\" must be volts or \"ok\" or \"bad\""));
    e.time = text(o, QStringLiteral("time"), where);
    // An absent source and "hand" both leave the entry's default in place; only "meter" changes
    // it, and only "meter" is ever written.
    if (o.contains(QStringLiteral("source"))) {
        const QJsonValue source = o.value(QStringLiteral("source"));
        if (source == QJsonValue(QStringLiteral("meter")))
            e.source = Source::Meter;
        else if (source != QJsonValue(QStringLiteral("hand")))
            fail(where + QStringLiteral("\"source\" must be \"hand\" or \"meter\""));
    }
    // Without the key, ohms stays unset, which is different from a measured 0.
    if (o.contains(QStringLiteral("ohms"))) {
        if (!o.value(QStringLiteral("ohms")).isDouble())
            fail(where + QStringLiteral("\"ohms\" must be a number"));
        e.ohms = o.value(QStringLiteral("ohms")).toDouble();
    }
    // Comes last because it judges the filled entry: step, point and value together, then ohms.
    if (const auto why = refuse_entry(e))
        fail(where + QString::fromStdString(*why));
    return e;
}

} // namespace

// Stops at the first thing wrong by throwing, so a caller never gets a half-filled record. Keys it
// does not know are ignored. The messages carry no path; load_session adds it.
SessionRecord parse_session(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        fail(QStringLiteral("not a session: the file holds no JSON object"));
    const QJsonObject top = doc.object();
    const QJsonValue format = top.value(QStringLiteral("format"));
    if (!format.isString())
        fail(QStringLiteral("not a session: no \"format\": \"%1\"").arg(kFormat2));
    // The format decides only whether the file is read at all. A kFormat1 file that holds, say,
    // repairs has them read like any other.
    if (format.toString() != QLatin1String(kFormat1) &&
        format.toString() != QLatin1String(kFormat2))
        fail(QStringLiteral("unknown format \"%1\" (this program reads \"%2\" and \"%3\")")
                 .arg(format.toString(), kFormat1, kFormat2));

    SessionRecord s;
    // Without the key the record keeps its default supply.
    if (top.contains(QStringLiteral("supply_volts"))) {
        const QJsonValue v = top.value(QStringLiteral("supply_volts"));
        if (!v.isDouble() || refuse_supply(v.toDouble()))
            fail(QStringLiteral("\"supply_volts\" must be volts above %1 and at most %2")
                     .arg(QString::fromStdString(board::number(board::kSupplyAbove)),
                          QString::fromStdString(board::number(board::kSupplyMost))));
        s.supply_volts = v.toDouble();
    }
    s.program = text(top, QStringLiteral("program"));
    s.port = text(top, QStringLiteral("port"));
    s.simulated = flag(top, QStringLiteral("simulated"));
    s.port_found = flag(top, QStringLiteral("port_found"));
    if (top.contains(QStringLiteral("jog_tick_ms"))) {
        const std::optional<int> tick = whole(top.value(QStringLiteral("jog_tick_ms")),
                                              board::kJogTickLeast, board::kJogTickMost);
        if (!tick)
            fail(QStringLiteral("\"jog_tick_ms\" must be a whole number of ms from %1 to %2")
                     .arg(board::kJogTickLeast)
                     .arg(board::kJogTickMost));
        s.jog_tick_ms = tick;
    }
    s.fault = text(top, QStringLiteral("fault"));
    s.board = text(top, QStringLiteral("board"));
    s.started = text(top, QStringLiteral("started"));
    // Only checked for being a date; the text itself is kept as written, and Keeper::file_name
    // builds the file's name from it.
    if (!s.started.empty() &&
        !QDateTime::fromString(QString::fromStdString(s.started), Qt::ISODate).isValid())
        fail(QStringLiteral("\"started\" must be a date and time such as "
                            "\"2026-12-15T10:00:00\""));
    // Absent means still open, since the key is written only for a closed session.
    s.closed = flag(top, QStringLiteral("closed")).value_or(false);
    s.head.customer = text(top, QStringLiteral("customer"));
    s.head.technician = text(top, QStringLiteral("technician"));
    s.head.notes = text(top, QStringLiteral("notes"));

    const QJsonValue readings = top.value(QStringLiteral("readings"));
    // The list is required even when there are no readings: an empty one passes, a missing one is
    // refused.
    if (!readings.isArray())
        fail(QStringLiteral("\"readings\" must be a list"));
    const QJsonArray list = readings.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("reading %1: ").arg(i + 1);
        Entry e = entry(list.at(i), where);
        // Looked up before the new entry is added, so it cannot find itself and the pointer is
        // still valid. Its distance from the start of the list, plus one, is the number a person
        // would count: a third reading that repeats the first is reported as "reading 3: ...
        // already read in reading 1".
        if (const Entry* before = s.find(e.step, e.point))
            fail(where + QStringLiteral("step %1, %2 was already read in reading %3")
                             .arg(e.step)
                             .arg(QString::fromStdString(e.point))
                             .arg(before - s.readings.data() + 1));
        s.readings.push_back(std::move(e));
    }
    // Readings taken again later: a list of their own, which readers that know nothing of it
    // pass over, so that the file keeps its format.
    if (top.contains(QStringLiteral("replaced"))) {
        const QJsonValue replaced = top.value(QStringLiteral("replaced"));
        if (!replaced.isArray())
            fail(QStringLiteral("\"replaced\" must be a list"));
        const QJsonArray earlier = replaced.toArray();
        // No check for duplicates here: the same step and point may have been read several times
        // before, and also stands in the main list.
        for (qsizetype i = 0; i < earlier.size(); ++i) {
            const QString where = QStringLiteral("replaced reading %1: ").arg(i + 1);
            s.earlier.push_back(entry(earlier.at(i), where));
        }
    }
    // Repairs: a list of their own too, each with the readings it set aside.
    if (top.contains(QStringLiteral("repairs"))) {
        const QJsonValue repairs = top.value(QStringLiteral("repairs"));
        if (!repairs.isArray())
            fail(QStringLiteral("\"repairs\" must be a list"));
        const QJsonArray list = repairs.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const QString where = QStringLiteral("repair %1: ").arg(i + 1);
            if (!list.at(i).isObject())
                fail(where + QStringLiteral("not an object"));
            const QJsonObject o = list.at(i).toObject();
            diagnosis::Repair r;
            const QJsonValue parts = o.value(QStringLiteral("parts"));
            // A repair has to name at least one part, so an empty list is refused as well as a
            // missing one.
            if (!parts.isArray() || parts.toArray().isEmpty())
                fail(where + QStringLiteral("\"parts\" must be a list of part names"));
            for (const QJsonValue& p : parts.toArray()) {
                if (!p.isString() || p.toString().isEmpty())
                    fail(where + QStringLiteral("\"parts\" must be a list of part names"));
                r.parts.push_back(p.toString().toStdString());
            }
            r.time = text(o, QStringLiteral("time"), where);
            if (!r.time.empty() &&
                !QDateTime::fromString(QString::fromStdString(r.time), Qt::ISODate).isValid())
                fail(where + QStringLiteral("\"time\" must be a date and time"));
            // Optional when read, although session_json writes it for each repair, even when
            // empty.
            if (o.contains(QStringLiteral("before"))) {
                const QJsonValue before = o.value(QStringLiteral("before"));
                if (!before.isArray())
                    fail(where + QStringLiteral("\"before\" must be a list"));
                const QJsonArray readings = before.toArray();
                // The prefixes add up, so a fault deep in the file reads "repair 2: reading 3:
                // ...".
                for (qsizetype k = 0; k < readings.size(); ++k)
                    r.before.push_back(
                        entry(readings.at(k), where + QStringLiteral("reading %1: ").arg(k + 1)));
            }
            s.repairs.push_back(std::move(r));
        }
    }
    return s;
}

// Program, port, simulated, port_found and the report's head do not count here. A record with
// those, the default supply and plain hand readings stays in kFormat1; one meter reading or one
// resistance is enough to move it to kFormat2. A new field that needs kFormat2 must be added here.
bool needs_format2(const SessionRecord& s) {
    if (!s.started.empty() || !s.board.empty() || s.jog_tick_ms || !s.fault.empty() || s.closed ||
        s.supply_volts != diagnosis::kDefaultSupply || !s.earlier.empty() || !s.repairs.empty())
        return true;
    return std::any_of(s.readings.begin(), s.readings.end(), [](const Entry& e) {
        return e.source != Source::Hand || e.ohms.has_value();
    });
}

// Gives the reason for refusing, or nothing when the entry is acceptable.
std::optional<std::string> refuse_entry(const Entry& e) {
    if (auto why = diagnosis::refuse(e.step, e.point, e.value))
        return why;
    // Written as a negated range so that NaN is refused too; 0 and kOhmsLimit themselves pass.
    if (e.ohms && !(*e.ohms >= 0 && *e.ohms <= kOhmsLimit))
        return "\"ohms\" must be from 0 to 1e9";
    return std::nullopt;
}

// A returned text means refused. parse_session uses only whether there is one and words its own
// message.
std::optional<std::string> refuse_supply(double volts) {
    if (board::supply_allowed(volts))
        return std::nullopt;
    return "the supply must be above " + board::number(board::kSupplyAbove) + " V and at most " +
           board::number(board::kSupplyMost) + " V";
}

// Fields at their empty value are left out, and parse_session gives the same value back for a
// missing key. QJsonObject sorts its keys by name, so the order of the inserts does not set the
// order in the file.
QByteArray session_json(const SessionRecord& s) {
    QJsonObject top;
    // Decided afresh from the record at each write, so a session read as kFormat2 is written as
    // kFormat1 if nothing in it needs more.
    top.insert(QStringLiteral("format"), QLatin1String(needs_format2(s) ? kFormat2 : kFormat1));
    if (!s.started.empty())
        top.insert(QStringLiteral("started"), QString::fromStdString(s.started));
    if (!s.board.empty())
        top.insert(QStringLiteral("board"), QString::fromStdString(s.board));
    if (s.closed)
        top.insert(QStringLiteral("closed"), true);
    top.insert(QStringLiteral("supply_volts"), s.supply_volts);
    if (!s.program.empty())
        top.insert(QStringLiteral("program"), QString::fromStdString(s.program));
    if (!s.port.empty())
        top.insert(QStringLiteral("port"), QString::fromStdString(s.port));
    // Tests whether the flag was recorded, not whether it is true: a recorded false is written as
    // false.
    if (s.simulated)
        top.insert(QStringLiteral("simulated"), *s.simulated);
    if (s.port_found)
        top.insert(QStringLiteral("port_found"), *s.port_found);
    if (s.jog_tick_ms)
        top.insert(QStringLiteral("jog_tick_ms"), *s.jog_tick_ms);
    if (!s.fault.empty())
        top.insert(QStringLiteral("fault"), QString::fromStdString(s.fault));
    // The report's head only where given: a file without it is what older versions wrote.
    const std::pair<const char*, const std::string*> head[] = {{"customer", &s.head.customer},
                                                               {"technician", &s.head.technician},
                                                               {"notes", &s.head.notes}};
    for (const auto& [key, value] : head)
        if (!value->empty())
            top.insert(QLatin1String(key), QString::fromStdString(*value));
    // The mirror of entry() above; a field added to one has to be added to the other, or it is
    // lost on the next load.
    auto entry_json = [](const Entry& e) {
        QJsonObject o;
        o.insert(QStringLiteral("step"), e.step);
        o.insert(QStringLiteral("point"), QString::fromStdString(e.point));
        switch (e.value.kind) {
        case Value::Kind::Volts:
            o.insert(QStringLiteral("value"), e.value.volts);
            break;
        case Value::Kind::Ok:
            o.insert(QStringLiteral("value"), QStringLiteral("ok"));
            break;
        case Value::Kind::Bad:
            o.insert(QStringLiteral("value"), QStringLiteral("bad"));
            break;
        }
        if (!e.time.empty())
            o.insert(QStringLiteral("time"), QString::fromStdString(e.time));
        if (e.source == Source::Meter)
            o.insert(QStringLiteral("source"), QStringLiteral("meter"));
        if (e.ohms)
            o.insert(QStringLiteral("ohms"), *e.ohms);
        return o;
    };
    QJsonArray readings;
    for (const Entry& e : s.readings)
        readings.append(entry_json(e));
    // Written even when empty, because parse_session refuses a file without it.
    top.insert(QStringLiteral("readings"), readings);
    if (!s.earlier.empty()) {
        QJsonArray earlier;
        for (const Entry& e : s.earlier)
            earlier.append(entry_json(e));
        top.insert(QStringLiteral("replaced"), earlier);
    }
    if (!s.repairs.empty()) {
        QJsonArray repairs;
        for (const diagnosis::Repair& r : s.repairs) {
            QJsonObject o;
            QJsonArray parts;
            for (const std::string& p : r.parts)
                parts.append(QString::fromStdString(p));
            o.insert(QStringLiteral("parts"), parts);
            if (!r.time.empty())
                o.insert(QStringLiteral("time"), QString::fromStdString(r.time));
            QJsonArray before;
            for (const Entry& e : r.before)
                before.append(entry_json(e));
            o.insert(QStringLiteral("before"), before);
            repairs.append(o);
        }
        top.insert(QStringLiteral("repairs"), repairs);
    }
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

SessionRecord load_session(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    // No session comes near this; a larger file is something else.
    constexpr qint64 kLimit = 16 * 1024 * 1024;
    // Turns a huge file away before reading any of it. Exactly 16777216 bytes still passes.
    if (f.size() > kLimit)
        fail(QStringLiteral("%1: not a session, %2 bytes").arg(path).arg(f.size()));
    // Read as it comes rather than into a buffer of the limit's size: once a block that large
    // is freed, the allocator keeps up to twice as much freed memory instead of giving it back.
    QByteArray bytes;
    bytes.reserve(qsizetype(f.size()) + 1);
    char chunk[16 * 1024];
    // read gives 0 at the end and -1 on failure, and both end the loop; the error check after it
    // tells them apart.
    for (qint64 n; (n = f.read(chunk, sizeof chunk)) > 0;) {
        bytes.append(chunk, qsizetype(n));
        // Checked again while reading, since the file may deliver more than the size it reported,
        // for example when it is growing.
        if (bytes.size() > kLimit)
            fail(QStringLiteral("%1: not a session, over %2 bytes").arg(path).arg(kLimit));
    }
    if (f.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
    try {
        return parse_session(bytes);
    } catch (const SessionError& e) {
        // Puts the path before the parser's message. what() holds UTF-8, because fail made it with
        // toStdString.
        fail(path + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// The JSON is complete in memory before the file is opened, so nothing in building it can leave a
// partly written session.
void save_session(const QString& path, const SessionRecord& session) {
    write_whole(path, session_json(session));
}

// True means the session is closed; false means only that this was not seen. A file that cannot be
// opened, is indented differently, or has a board name so long that "closed" falls beyond the
// first 4096 bytes also gives false, and Keeper::last_open then reads it whole to decide.
bool closed_at_a_glance(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The keys are written in order, four spaces in at the top: "closed" comes before
    // "readings", and the text can hold neither line inside a string, whose quotes are escaped.
    const QByteArray head = f.read(4096);
    // The newline and exactly four spaces pin the match to a top-level key; keys inside readings
    // or repairs are indented further.
    const qsizetype readings = head.indexOf("\n    \"readings\"");
    const qsizetype closed = head.indexOf("\n    \"closed\": true");
    // indexOf gives -1 when nothing is found. If "readings" starts beyond the bytes read, finding
    // "closed" is enough.
    return closed >= 0 && (readings < 0 || closed < readings);
}

// QSaveFile writes to a temporary file and puts it in place of path only at commit. Until then the
// old contents stand, and leaving early by an exception drops the temporary file.
void write_whole(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    // Unbuffered, so that a refused write is seen at once with the system's reason.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
    // Cleared so that a value left by some earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    // A short write counts as a failure, just like -1.
    if (f.write(bytes) != bytes.size()) {
        // Qt leaves some refusals (a file too large for the disk's limit) as "Unknown error".
        const QString why = errno ? QString::fromLocal8Bit(std::strerror(errno)) : f.errorString();
        // Comes after the reason has been taken, since cancelling may itself change errno or the
        // error text.
        f.cancelWriting();
        fail(QStringLiteral("cannot write %1: %2").arg(path, why));
    }
    // The new contents take effect only here; if this fails, the file at path is still the old
    // one.
    if (!f.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
}

} // namespace qor::session
