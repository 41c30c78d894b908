#pragma once

// When a stream of meter samples becomes a reading. Plain C++.
//
// A value is steady when the samples of the last half second or more, at least three of
// them, all lie within 1 % of the newest or 0,02 (volts or ohms) of it, whichever is wider:
// a handheld meter's last digit may flicker, a probe still sliding moves more than that.
// The newest sample of such a run is the value taken, with the meter's own digits.
//
// Once a value is taken, the next one is taken only after the samples left it by more than
// 0,1 and settled again: probes held on the same point read the same value for as long as
// they stay, and that must not become the next row's reading too. A value within 0,1 V of
// zero is never taken by itself: probes in the air read a steady 0 В as well, so moving the
// probes from one point to the next would give every row that expects 0 В its reading
// without a probe on it. Such a value, and a value equal to the last one taken, is taken
// only on request (take_steady), after the window has said so.

#include "meter/sample.h"

#include <chrono>
#include <deque>
#include <optional>

namespace qor::meter {

struct SteadyRule {
    int samples = 3;
    double relative = 0.01;
    double absolute = 0.02;
    std::chrono::milliseconds span{500};
    double move_away = 0.1;
    // Values this close to zero are taken only on request; 0 takes them like any other.
    double ambiguous_zero = 0.1;

    static SteadyRule volts() { return {}; }
    // Ohms: probes in the air read an overload, not a steady zero, so a short reads as
    // itself.
    static SteadyRule ohms() {
        SteadyRule r;
        r.ambiguous_zero = 0;
        return r;
    }
};

class SteadyReading {
public:
    explicit SteadyReading(SteadyRule rule = {}) : rule_(rule) {}

    // A new sample. Returns the value taken when this sample completes a steady value that
    // may be taken by itself.
    std::optional<double> feed(double value, Clock::time_point at);
    // The value steady now, whether or not it may be taken by itself.
    std::optional<double> steady() const;
    // Takes the steady value now (the window's Space); nothing when none is steady.
    std::optional<double> take_steady();
    // True while the samples have not yet left the last value taken.
    bool waiting_for_move() const { return last_taken_.has_value() && !moved_; }
    std::optional<double> last_taken() const { return last_taken_; }
    // Forgets the samples and the last value taken: another quantity, another meter.
    void reset();
    // Forgets the samples only; the last value taken still has to be left.
    void restart_samples() { run_.clear(); }

    const SteadyRule& rule() const { return rule_; }

private:
    struct Point {
        double value;
        Clock::time_point at;
    };
    double tolerance(double value) const;
    bool within(double value) const;

    SteadyRule rule_;
    std::deque<Point> run_; // the newest samples that agree with the newest, oldest first
    std::optional<double> last_taken_;
    bool moved_ = false;
};

} // namespace qor::meter
