#include "diagnosis/causes.h"

#include "board/joined.h"
#include "board/plural.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qor::diagnosis {
namespace {

using board::Fault;

// At most this many faults at once: more is a board to rebuild, not to diagnose.
constexpr int kMostCauses = 3;
// A further cause is sought among this many of the likeliest single faults.
constexpr std::size_t kTriedTogether = 12;

using board::joined;

// A reading a good board does not give, the meter's tolerance and a supply the board works
// with given to it.
bool wrong(const Hypotheses& h, const Evidence& e) {
    return !h.explains(0, e);
}

// One candidate for the next cause: a member, the predictions of the causes so far with it,
// and how well they explain the session.
struct Trial {
    int member = -1;
    std::vector<double> agree; // with each reading
    double log_likelihood = 0;
    int newly = 0;  // wrong readings explained that nothing chosen before explained
    int broken = 0; // readings explained before that it no longer explains
};

class Explainer {
public:
    explicit Explainer(const SessionRecord& s)
        : session_(s), ev_(evidence_of(s)), held_(Hypotheses::for_supply(s.supply_volts)),
          h_(*held_) {}

    Explanation run() {
        Explanation out;
        out.notes = port_notes();
        for (const Entry& e : session_.readings)
            if (reversed(e.value) && find_point(e.step, e.point))
                out.notes.push_back("шаг " + std::to_string(e.step) + ", " + e.point + ": " +
                                    value_text(e.value) +
                                    " — щупы перепутаны? Показание не учтено");
        for (const Evidence& e : ev_)
            if (const auto span = board::works_with(*e.at->node, session_.supply_volts);
                span && e.verdict != Verdict::Expected && !wrong(h_, e))
                out.notes.push_back(e.at->id() + " — " + value_text(e.value) + ": вне " +
                                    board::expected_short(e.at->band, session_.supply_volts) +
                                    ", но плата с этим работает (от " + volts(span->low, 2) +
                                    " В): не неисправность, проверьте блок питания");
        covered_.assign(ev_.size(), false);
        bool any_wrong = false;
        for (const Evidence& e : ev_)
            any_wrong = any_wrong || wrong(h_, e);
        if (!any_wrong)
            return out;
        const Scores scores = posterior(h_, ev_);
        for (int round = 0; round < kMostCauses && uncovered() > 0; ++round) {
            std::vector<Trial> trials = round == 0 ? singles(scores) : combined(scores.mass);
            if (trials.empty())
                break;
            out.causes.push_back(cause_of(trials));
        }
        for (std::size_t i = 0; i < ev_.size(); ++i) {
            if (!wrong(h_, ev_[i]) || covered_[i])
                continue;
            ++out.unexplained;
            // Read twice the same already, another reading would say the same.
            out.notes.push_back(
                "шаг " + std::to_string(ev_[i].step) + ", " + ev_[i].at->id() + ": " +
                value_text(ev_[i].value) + " — ни одна неисправность этого не объясняет: " +
                (ev_[i].confirmed > 0 ? "измерено дважды, проверьте вручную" : "измерьте снова"));
        }
        return out;
    }

private:
    int uncovered() const {
        int n = 0;
        for (std::size_t i = 0; i < ev_.size(); ++i)
            n += wrong(h_, ev_[i]) && !covered_[i];
        return n;
    }

    static double log_likelihood(const std::vector<double>& agree) {
        double l = 0;
        for (double a : agree)
            if (a < 1.0)
                l += std::log(a);
        return l;
    }

    static bool explained(const std::vector<double>& agree, std::size_t i) {
        return agree[i] > 0.5;
    }

    int newly_explained(const std::vector<double>& agree) const {
        int n = 0;
        for (std::size_t i = 0; i < ev_.size(); ++i)
            n += wrong(h_, ev_[i]) && !covered_[i] && explained(agree, i);
        return n;
    }

    int broken(const std::vector<double>& agree) const {
        int n = 0;
        for (std::size_t i = 0; i < ev_.size(); ++i)
            n += (!wrong(h_, ev_[i]) || covered_[i]) && !explained(agree, i);
        return n;
    }

    // A cause has to explain more readings than it speaks against.
    bool worth(Trial& t) const {
        t.newly = newly_explained(t.agree);
        t.broken = broken(t.agree);
        return t.newly > t.broken;
    }

    std::vector<double> single(int member) const {
        std::vector<double> a;
        a.reserve(ev_.size());
        for (const Evidence& e : ev_)
            a.push_back(h_.agreement(member, e));
        return a;
    }

    std::vector<double> together(const std::vector<Fault>& faults) const {
        const std::vector<float> p = predict(faults, h_.supply(), ev_);
        std::vector<double> a;
        a.reserve(ev_.size());
        for (std::size_t i = 0; i < ev_.size(); ++i)
            a.push_back(agreement(ev_[i], p[i], h_.supply()));
        return a;
    }

    // The first cause: each single fault against the whole session.
    std::vector<Trial> singles(const Scores& scores) const {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < ev_.size(); ++i)
            if (wrong(h_, ev_[i]) && !covered_[i])
                open.push_back(i);
        std::vector<Trial> out;
        for (int m = 1; m < h_.members(); ++m) {
            if (!explains_any(m, open))
                continue;
            Trial t{m, single(m), scores.loglik[static_cast<std::size_t>(m)]};
            if (worth(t))
                out.push_back(std::move(t));
        }
        return out;
    }

    bool explains_any(int member, const std::vector<std::size_t>& readings) const {
        for (std::size_t i : readings)
            if (h_.agreement(member, ev_[i]) > 0.5)
                return true;
        return false;
    }

    // A further cause: the faults chosen so far and one more, simulated together. Of a valued
    // family only its best value alone is tried.
    std::vector<Trial> combined(const std::vector<double>& post) const {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < ev_.size(); ++i)
            if (wrong(h_, ev_[i]) && !covered_[i])
                open.push_back(i);
        std::vector<int> best_of_family(h_.families().size(), -1);
        for (int m = 1; m < h_.members(); ++m) {
            int& b = best_of_family[static_cast<std::size_t>(h_.family_of(m))];
            if (!explains_any(m, open))
                continue;
            if (b < 0 || post[static_cast<std::size_t>(m)] > post[static_cast<std::size_t>(b)])
                b = m;
        }
        // The likeliest few are simulated together with the causes so far.
        std::vector<int> tried;
        for (int m : best_of_family)
            if (m >= 0)
                tried.push_back(m);
        std::sort(tried.begin(), tried.end(), [&post](int a, int b) {
            return post[static_cast<std::size_t>(a)] > post[static_cast<std::size_t>(b)];
        });
        if (tried.size() > kTriedTogether)
            tried.resize(kTriedTogether);
        std::vector<Trial> out;
        for (int m : tried) {
            std::vector<Fault> faults = chosen_;
            faults.push_back(h_.fault(m));
            Trial t{m, together(faults), 0};
            if (!worth(t))
                continue;
            t.log_likelihood = log_likelihood(t.agree);
            out.push_back(std::move(t));
        }
        return out;
    }

    double score(const Trial& t) const { return std::log(h_.prior(t.member)) + t.log_likelihood; }
    // The better explanation: the likelier, and of two as likely the one that predicts fewer
    // readings off a good board's, the simpler.
    bool better(const Trial& a, const Trial& b) const {
        const double d = score(a) - score(b);
        if (std::fabs(d) > 1e-9)
            return d > 0;
        return h_.footprint(a.member) < h_.footprint(b.member);
    }

    Cause cause_of(const std::vector<Trial>& trials) {
        const Trial* best = &trials.front();
        for (const Trial& t : trials)
            if (better(t, *best))
                best = &t;
        // The families the readings do not tell from the best, each at its best value.
        std::vector<const Trial*> tied;
        for (const Trial& t : trials) {
            if (!same_readings(t, *best))
                continue;
            const Trial*& same = tied_family(tied, t.member);
            if (!same || better(t, *same))
                same = &t;
        }
        tied.erase(std::remove(tied.begin(), tied.end(), nullptr), tied.end());
        std::stable_sort(tied.begin(), tied.end(),
                         [this](const Trial* a, const Trial* b) { return better(*a, *b); });
        Cause c;
        c.fault = h_.fault(best->member);
        std::vector<std::string> whats;
        for (const Trial* t : tied) {
            const Fault& f = h_.fault(t->member);
            if (std::find(c.parts.begin(), c.parts.end(), f.part()) != c.parts.end())
                continue;
            c.parts.push_back(f.part());
            if (whats.size() < 2)
                whats.push_back(f.what(h_.supply()));
        }
        c.parts = costless_first(std::move(c.parts));
        c.what = joined(whats, "; или ");
        for (std::size_t i = 0; i < ev_.size(); ++i)
            if (wrong(h_, ev_[i]) && !covered_[i] && explained(best->agree, i)) {
                covered_[i] = true;
                ++c.explains;
                c.readings.emplace_back(ev_[i].step, ev_[i].at->id());
            }
        chosen_.push_back(c.fault);
        return c;
    }

    // No reading tells the two apart: each explains the same readings.
    bool same_readings(const Trial& a, const Trial& b) const {
        for (std::size_t i = 0; i < ev_.size(); ++i)
            if (explained(a.agree, i) != explained(b.agree, i))
                return false;
        return true;
    }

    // The slot in tied for a member's family (added when new).
    const Trial*& tied_family(std::vector<const Trial*>& tied, int member) {
        const int fam = h_.family_of(member);
        for (const Trial*& t : tied)
            if (t && h_.family_of(t->member) == fam)
                return t;
        tied.push_back(nullptr);
        return tied.back();
    }

    // A 3,3 V port: the lines the port drives high read about 3,2 V.
    std::vector<std::string> port_notes() const {
        std::vector<double> highs;
        for (const Evidence& e : ev_)
            if (e.at->node->stage == board::Stage::Connector && e.at->band == Band::High &&
                e.verdict == Verdict::Expected && e.value.kind == Value::Kind::Volts)
                highs.push_back(e.value.volts);
        if (highs.empty())
            return {};
        std::sort(highs.begin(), highs.end());
        const double median = highs[highs.size() / 2];
        if (median < 2.8 || median > 3.6)
            return {};
        return {"port — порт выдает 3,3 В (" + volts(median, 2) +
                " В на линиях): ТМ5 читают это как 1, это не неисправность"};
    }

    const SessionRecord& session_;
    std::vector<Evidence> ev_;
    std::shared_ptr<const Hypotheses> held_;
    const Hypotheses& h_;
    std::vector<bool> covered_;
    std::vector<Fault> chosen_;
};

} // namespace

std::vector<std::string> costless_first(std::vector<std::string> parts) {
    std::stable_partition(parts.begin(), parts.end(),
                          [](const std::string& p) { return p == "jog-tick"; });
    return parts;
}

std::string readings_count(int n) {
    return board::count(n, "показание", "показания", "показаний");
}

std::string Cause::why() const {
    return what + ": объясняет " + readings_count(explains);
}

std::string Cause::line() const {
    return joined(parts, ", ") + " — " + why();
}

bool Cause::accounts_for(int step, const std::string& point) const {
    for (const auto& [s, p] : readings)
        if (s == step && p == point)
            return true;
    return false;
}

Explanation explain(const SessionRecord& session) {
    return Explainer(session).run();
}

} // namespace qor::diagnosis
