// The session reader on any bytes: it returns a session every reading of which the diagnosis
// accepts, or throws SessionError; a session it returns reads back the same after writing.

#include "diagnosis/diagnosis.h"
#include "session/session_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qor::diagnosis::SessionRecord s;
    try {
        s = qor::session::parse_session(bytes);
    } catch (const qor::session::SessionError& e) {
        if (!*e.what())
            std::abort(); // a refusal always says why
        return 0;
    }
    for (const auto& e : s.readings)
        if (qor::diagnosis::refuse(e.step, e.point, e.value))
            std::abort();
    const qor::diagnosis::Diagnosis d = qor::diagnosis::diagnose(s);
    if (d.total() != static_cast<int>(s.readings.size()) || d.expected > d.total())
        std::abort();
    const qor::diagnosis::SessionRecord again =
        qor::session::parse_session(qor::session::session_json(s));
    if (again.readings.size() != s.readings.size() || again.supply_volts != s.supply_volts ||
        again.started != s.started || again.board != s.board || again.closed != s.closed ||
        again.jog_tick_ms != s.jog_tick_ms || again.fault != s.fault)
        std::abort();
    for (std::size_t i = 0; i < s.readings.size(); ++i)
        if (!(again.readings[i].value == s.readings[i].value) ||
            again.readings[i].point != s.readings[i].point ||
            again.readings[i].source != s.readings[i].source ||
            again.readings[i].ohms != s.readings[i].ohms)
            std::abort();
    return 0;
}
