#include "meter/steady.h"

#include <algorithm>
#include <cmath>

namespace qor::meter {

double SteadyReading::tolerance(double value) const {
    return std::max(rule_.relative * std::abs(value), rule_.absolute);
}

// Whether value and every sample of the run lie within the tolerance of value.
bool SteadyReading::within(double value) const {
    const double tol = tolerance(value);
    return std::all_of(run_.begin(), run_.end(),
                       [&](const Point& p) { return std::abs(p.value - value) <= tol; });
}

std::optional<double> SteadyReading::feed(double value, Clock::time_point at) {
    if (!std::isfinite(value))
        return std::nullopt;
    if (last_taken_ && !moved_ && std::abs(value - *last_taken_) > rule_.move_away) {
        moved_ = true;
        run_.clear(); // the run that counts starts after the value left
    }
    // Older samples that disagree with the newest end the run; so do samples older than
    // the shortest window that still spans the rule's time with enough samples.
    while (!run_.empty() && !within(value))
        run_.pop_front();
    run_.push_back({value, at});
    while (run_.size() > static_cast<std::size_t>(rule_.samples) && at - run_[1].at >= rule_.span)
        run_.pop_front();

    const std::optional<double> now = steady();
    if (!now)
        return std::nullopt;
    if (last_taken_ && !moved_)
        return std::nullopt;
    if (std::abs(*now) < rule_.ambiguous_zero)
        return std::nullopt;
    return take_steady();
}

std::optional<double> SteadyReading::steady() const {
    if (run_.size() < static_cast<std::size_t>(rule_.samples) ||
        run_.back().at - run_.front().at < rule_.span)
        return std::nullopt;
    return run_.back().value;
}

std::optional<double> SteadyReading::take_steady() {
    const std::optional<double> now = steady();
    if (!now)
        return std::nullopt;
    last_taken_ = now;
    moved_ = false;
    return now;
}

void SteadyReading::reset() {
    run_.clear();
    last_taken_.reset();
    moved_ = false;
}

} // namespace qor::meter
