#include "diagnosis/diagnosis.h"

#include "board/plural.h"

#include <map>
#include <optional>
#include <set>
#include <variant>

namespace qor::diagnosis {
namespace {

using board::FaultKind;
using board::Node;
using board::Stage;

// Which way a reading missed: a 1, an open transistor or a turning rotor that did not come,
// or a 0 or a closed transistor that did not stay.
enum class Fault { Missing, Stuck };

Fault fault_of(Band band) {
    switch (band) {
    case Band::Low:
    case Band::OutputLow:
    case Band::Closed:
        return Fault::Stuck;
    default:
        return Fault::Missing;
    }
}

enum class When {
    Alone,      // what lies between this point and the points before it, measured right
    WholeGroup, // the same point wrong on every latch (or both enable pins) of the step
    Everything, // every reading of the session wrong
};

// A clue is listed only where the session shows the condition.
enum class Only { Always, Simulated, NoPort, UpstreamUnmeasured };

// What the session itself says, before any part of the board.
constexpr const char* kSimulated = "simulated";
constexpr const char* kAddress = "address";
// A reason that is the fault's own words (board::Fault::what).
constexpr const char* kWhat = nullptr;

// A part to look at: a fault the board's fault list knows, its part at the reading's point
// (a supply's own reading names its own supply), or what the session says.
struct Clue {
    std::variant<board::FaultKind, const char*> part;
    const char* reason; // with {id}, {bit}, {pin}, {lpt}, {k}, {vt}, {axis}, {port},
                        // {coil_steps}, {all_low}; or kWhat
    Only only = Only::Always;
};

struct Rule {
    std::optional<Stage> stage; // any stage where empty
    std::optional<Fault> fault; // either way where empty
    When when;
    std::vector<Clue> clues;
};

// The culprits along the signal's path, PC port -> cable -> connector -> track -> latch ->
// base resistor -> transistor -> motor. A reading whose upstream point is wrong too takes that
// point's suspects instead: the fault lies further up.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {{},
         {},
         When::Everything,
         {{kSimulated, "все показания не так, а плата имитировалась: программа не выводила в порт",
           Only::Simulated},
          {FaultKind::Supply5, "все показания не так: нет питания +5 В на плате"},
          {FaultKind::Supply12, "нет питания +12 В у транзисторов"},
          {FaultKind::PortDead,
           "кабель не вставлен в разъем ПК или платы, или выбран не тот порт"}}},
        {Stage::Connector,
         {},
         When::Alone,
         {{kSimulated, "в заголовке окна: плата имитируется, в порт ничего не выводится",
           Only::Simulated},
          {kAddress, "в поле порта адрес{port}, по которому порта нет", Only::NoPort},
          {FaultKind::PortBitDead, "порт ПК не выдает bit {bit} на контакт {pin}"},
          {FaultKind::CableOpen, "провод линии D{bit} в кабеле (контакт {pin} на обоих концах)"},
          {FaultKind::JointOpen, "пайка контакта {pin} разъема LPT на плате"}}},
        {Stage::LatchInput,
         {},
         When::WholeGroup,
         {{FaultKind::JointOpen,
           "нет сигнала на всех трех ТМ5: общая дорожка от контакта {lpt} разъема "
           "или его пайка"}}},
        {Stage::LatchInput,
         {},
         When::Alone,
         {{FaultKind::TrackOpen,
           "дорожка или пайка от контакта {lpt} разъема до ножки {pin} ТМ5 №{k}"}}},
        {Stage::LatchEnable,
         {},
         When::WholeGroup,
         {{FaultKind::JointOpen,
           "нет сигнала на обеих ножках записи ТМ5 №{k}: общая дорожка от контакта "
           "{lpt} разъема или его пайка"}}},
        {Stage::LatchEnable,
         {},
         When::Alone,
         {{FaultKind::TrackOpen,
           "дорожка или пайка от контакта {lpt} разъема до ножки {pin} ТМ5 №{k}"}}},
        {Stage::LatchOutput,
         {},
         When::WholeGroup,
         {{FaultKind::Supply5,
           "ножка {pin} не так у всех трех ТМ5: их общее питание (+5 В на ножке 4, "
           "земля на ножке 11)"},
          {FaultKind::CableOpen, "общая для трех ТМ5 линия D{bit}: при записи ее уровня не хватило "
                                 "(слабый порт, длинный кабель)"}}},
        {Stage::LatchOutput,
         {},
         When::Alone,
         {{FaultKind::LatchDead, "ТМ5 №{k} не хранит bit {bit}, хотя вход и запись в порядке: сама "
                                 "микросхема"},
          {FaultKind::Supply5, "питание ТМ5 №{k}: +5 В на ножке 4, земля на ножке 11"},
          {FaultKind::TrackOpen, "пайка выхода: ножка {pin} ТМ5 №{k}"}}},
        {Stage::Driver,
         Fault::Missing,
         When::Alone,
         {{FaultKind::BaseResistorOpen,
           "резистор базы VT{vt} или его пайка: выход ТМ5 в порядке, а транзистор "
           "не открылся"},
          {FaultKind::DriverOpen,
           "VT{vt}: цоколевка (эмиттер, коллектор, база), пайка или сам транзистор"}}},
        {Stage::Driver,
         Fault::Stuck,
         When::Alone,
         {{FaultKind::DriverShort, kWhat},
          {FaultKind::OutputStuck,
           "или выход ТМ5 №{k} (ножка {pin}) залип в 1: это покажет ножка {pin} на "
           "шаге {all_low}",
           Only::UpstreamUnmeasured},
          {FaultKind::Supply12, "нет +12 В на общем проводе мотора"}}},
        {Stage::SpindleBase,
         Fault::Missing,
         When::Alone,
         {{FaultKind::SpindleResistorOpen,
           "резистор базы КТ972 или дорожка от контакта 9 к нему"}}},
        {Stage::SpindleBase,
         Fault::Stuck,
         When::Alone,
         {{FaultKind::PortBitDead, "порт не вернул 0 на контакт 9"},
          {FaultKind::SpindleResistorOpen,
           "резистор базы КТ972: замыкание на +5 В или соседнюю дорожку"}}},
        {Stage::SpindleSwitch,
         Fault::Missing,
         When::Alone,
         {{FaultKind::SpindleOpen,
           "КТ972 не открылся при верной базе: цоколевка (эмиттер, коллектор, база) "
           "или сам транзистор"},
          {FaultKind::SpindleResistorOpen, "пайка резистора базы у КТ972"}}},
        {Stage::SpindleSwitch,
         Fault::Stuck,
         When::Alone,
         {{FaultKind::SpindleShort, "КТ972 пробит: при 0 на базе эмиттер — коллектор почти 0 В"},
          {FaultKind::Supply12, "нет +12 В на коллекторе КТ972"}}},
        {Stage::Supply,
         {},
         When::Alone,
         {{FaultKind::Supply12,
           "питание {id} вне допуска: блок питания, его провода или пайка разъема"}}},
        {Stage::Ground,
         {},
         When::Alone,
         {{FaultKind::GroundMissing,
           "земля ПК не соединена с землей платы: провода 18–25 в кабеле или их пайка "
           "на разъеме"}}},
        {Stage::Motor,
         {},
         When::Alone,
         {{FaultKind::JogTooFast,
           "мотор только гудит? 333 шага в секунду ему не под силу: попробуйте "
           "--jog-tick 5 или 20"},
          {FaultKind::PhasesSwapped,
           "порядок выводов мотора {axis} (фазировка): шаги {coil_steps} по оси "
           "{axis} в порядке"},
          {FaultKind::CoilOpen, "сам мотор {axis} или его разъем"}}},
    };
    return table;
}

void replace_all(std::string& s, const std::string& key, const std::string& value) {
    for (std::size_t at = s.find(key); at != std::string::npos; at = s.find(key, at + value.size()))
        s.replace(at, key.size(), value);
}

// The fault a clue names at a point, its part taken from the point's place on the board.
board::Fault fault_at(board::FaultKind kind, const Node& n) {
    board::Fault f{.kind = kind, .axis = n.axis, .bit = n.bit, .pin = n.pin};
    switch (kind) {
    case FaultKind::JointOpen:
        f.pin = pin_of_bit(n.bit); // the connector pin of the point's line
        break;
    case FaultKind::Supply5:
    case FaultKind::Supply12:
        if (n.stage == Stage::Supply)
            f.kind = n.id == board::kLogicSupplyId ? FaultKind::Supply5 : FaultKind::Supply12;
        break;
    default:
        break;
    }
    return f;
}

std::string fill(const char* pattern, const Node& n, const SessionRecord& session) {
    std::string s(pattern);
    replace_all(s, "{id}", n.id);
    replace_all(s, "{bit}", std::to_string(n.bit));
    replace_all(s, "{pin}", std::to_string(n.pin));
    replace_all(s, "{lpt}", std::to_string(pin_of_bit(n.bit)));
    replace_all(s, "{k}", std::to_string(static_cast<int>(n.axis) + 1));
    replace_all(s, "{vt}", std::to_string(n.transistor));
    replace_all(s, "{axis}", std::string(1, board::axis_letter(n.axis)));
    replace_all(s, "{coil_steps}",
                std::to_string(kFirstCoilStep) + "–" + std::to_string(kNoCoilStep));
    replace_all(s, "{all_low}", std::to_string(kNoCoilStep));
    replace_all(s, "{port}", session.port.empty() ? std::string() : " «" + session.port + "»");
    return s;
}

// A part is listed once, where it first comes.
void add_once(std::vector<Suspect>& out, Suspect s) {
    for (const Suspect& have : out)
        if (have.part == s.part)
            return;
    out.push_back(std::move(s));
}

bool not_expected(Verdict v) {
    return v == Verdict::Undefined || v == Verdict::Wrong;
}

class Engine {
public:
    explicit Engine(const SessionRecord& s) : session_(s) {
        for (const Entry& e : s.readings)
            if (const Point* p = find_point(e.step, e.point))
                measured_[{e.step, e.point}] = {p, e.value, judge(*p, e.value, s.supply_volts),
                                                reversed(e.value)};
    }

    Diagnosis run() {
        Diagnosis d;
        Explanation why = explain(session_);
        d.causes = std::move(why.causes);
        d.notes = std::move(why.notes);
        d.unexplained = why.unexplained;
        int steps_with_readings = 0, last_step = -1;
        bool any_right = false;
        for (const auto& [key, m] : measured_) {
            any_right = any_right || !not_expected(m.verdict);
            if (key.first != last_step)
                ++steps_with_readings;
            last_step = key.first;
        }
        nothing_right_ = !any_right && measured_.size() >= 3 && steps_with_readings >= 2;
        for (int step = kFirstStep; step <= kLastStep; ++step)
            for (const auto* points : {&step_points(step), &other_points(step)})
                for (const Point& p : *points) {
                    const auto it = measured_.find({step, p.id()});
                    if (it == measured_.end())
                        continue;
                    Finding f{&p, it->second.value, it->second.verdict, {}, {}};
                    if (it->second.reversed) {
                        f.along_path = {{"probes", "щупы перепутаны? Поменяйте их местами и "
                                                   "измерьте снова; показание не учтено"}};
                        f.suspects = f.along_path;
                    } else if (not_expected(f.verdict)) {
                        f.along_path = suspects(p);
                        f.suspects = with_causes(p, f.along_path, d.causes);
                    } else
                        ++d.expected;
                    d.findings.push_back(std::move(f));
                }
        d.nothing_right = nothing_right_;
        return d;
    }

private:
    struct Measured {
        const Point* point;
        Value value;
        Verdict verdict;
        bool reversed; // the probes the wrong way round: says nothing of the board
    };

    // The parts of the causes that explain a reading first, so that the list never speaks
    // against them; then the suspects along its signal's path.
    static std::vector<Suspect> with_causes(const Point& p, const std::vector<Suspect>& path,
                                            const std::vector<Cause>& causes) {
        std::vector<Suspect> out;
        auto add = [&out](Suspect s) { add_once(out, std::move(s)); };
        // What the session itself says (the board was simulated, no port at the address)
        // comes before any part.
        for (const Suspect& s : path)
            if (s.part == "simulated" || s.part == "address")
                add(s);
        // A cause's part with the reason its path gives for this reading, where it gives one.
        for (const Cause& c : causes)
            if (c.accounts_for(p.step, p.id()))
                for (const std::string& part : c.parts) {
                    Suspect s{part, c.what};
                    for (const Suspect& on_path : path)
                        if (on_path.part == part)
                            s.reason = on_path.reason;
                    add(std::move(s));
                }
        for (const Suspect& s : path)
            add(s);
        return out;
    }
    enum class State { Unmeasured, Right, Wrong };

    // The readings of a point upstream of one at `step`: those of the same step where it has
    // any, else those of every step.
    std::vector<const Measured*> evidence(const std::string& id, int step) const {
        std::vector<const Measured*> same, any;
        for (const auto& [key, m] : measured_) {
            if (key.second != id || m.reversed)
                continue;
            (key.first == step ? same : any).push_back(&m);
        }
        return same.empty() ? any : same;
    }

    State state(const std::string& id, int step) const {
        const auto readings = evidence(id, step);
        if (readings.empty())
            return State::Unmeasured;
        for (const Measured* m : readings)
            if (not_expected(m->verdict))
                return State::Wrong;
        return State::Right;
    }

    // The wrong readings nearest upstream, looking past points nobody measured.
    void wrong_upstream(const Node& n, int step, std::vector<const Measured*>& out,
                        std::set<std::string>& seen) const {
        for (const std::string& up : n.upstream) {
            if (!seen.insert(up).second)
                continue;
            switch (state(up, step)) {
            case State::Wrong:
                for (const Measured* m : evidence(up, step))
                    if (not_expected(m->verdict))
                        out.push_back(m);
                break;
            case State::Unmeasured:
                wrong_upstream(*board::node(up), step, out, seen);
                break;
            case State::Right:
                break;
            }
        }
    }

    bool whole_group_wrong(const Point& p) const {
        int members = 0;
        for (const Point& q : step_points(p.step)) {
            if (q.node->stage != p.node->stage || q.node->bit != p.node->bit)
                continue;
            const auto it = measured_.find({q.step, q.id()});
            if (it == measured_.end() || !not_expected(it->second.verdict))
                return false;
            ++members;
        }
        return members >= 2;
    }

    std::vector<Suspect> suspects(const Point& p) {
        const auto key = std::make_pair(p.step, p.id());
        if (const auto it = memo_.find(key); it != memo_.end())
            return it->second;
        std::vector<Suspect> out;
        auto add = [&out](Suspect s) { add_once(out, std::move(s)); };
        std::vector<const Measured*> upstream;
        std::set<std::string> seen;
        wrong_upstream(*p.node, p.step, upstream, seen);
        bool upstream_unmeasured = false;
        for (const std::string& up : p.node->upstream)
            upstream_unmeasured = upstream_unmeasured || state(up, p.step) == State::Unmeasured;

        const Fault fault = fault_of(p.band);
        const bool group = whole_group_wrong(p);
        auto applies = [&](const Rule& r) {
            if (r.stage && *r.stage != p.node->stage)
                return false;
            if (r.fault && *r.fault != fault)
                return false;
            switch (r.when) {
            case When::Everything:
                return nothing_right_;
            case When::WholeGroup:
                return group && !nothing_right_ && upstream.empty();
            case When::Alone:
                return !nothing_right_ && upstream.empty();
            }
            return false;
        };
        auto shown = [&](Only only) {
            switch (only) {
            case Only::Always:
                return true;
            case Only::Simulated:
                return session_.simulated.value_or(false);
            case Only::NoPort:
                return session_.port_found.has_value() && !*session_.port_found;
            case Only::UpstreamUnmeasured:
                return upstream_unmeasured;
            }
            return false;
        };
        if (!nothing_right_)
            for (const Measured* m : upstream)
                for (Suspect& s : suspects(*m->point))
                    add(std::move(s));
        for (const Rule& r : rules())
            if (applies(r))
                for (const Clue& c : r.clues)
                    if (shown(c.only))
                        add(suspect(c, *p.node));
        memo_[key] = out;
        return out;
    }

    Suspect suspect(const Clue& c, const Node& n) const {
        if (const auto* said = std::get_if<const char*>(&c.part))
            return {*said, fill(c.reason, n, session_)};
        const board::Fault f = fault_at(std::get<board::FaultKind>(c.part), n);
        return {f.part(),
                c.reason == kWhat ? f.what(session_.supply_volts) : fill(c.reason, n, session_)};
    }

    const SessionRecord& session_;
    std::map<std::pair<int, std::string>, Measured> measured_;
    std::map<std::pair<int, std::string>, std::vector<Suspect>> memo_;
    bool nothing_right_ = false;
};

} // namespace

const Finding* Diagnosis::find(int step, std::string_view point) const {
    for (const Finding& f : findings)
        if (f.point->step == step && f.point->id() == point)
            return &f;
    return nullptr;
}

std::string Diagnosis::summary() const {
    // "из" takes the genitive: из 1 проверки, из 2 проверок, из 21 проверки.
    return std::to_string(expected) + " из " + std::to_string(total()) + " " +
           board::plural_form(total(), "проверки", "проверок", "проверок") + " как ожидалось";
}

Diagnosis diagnose(const SessionRecord& session) {
    return Engine(session).run();
}

} // namespace qor::diagnosis
