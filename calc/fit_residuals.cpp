/*
 * Works out each residual from its point and the fitted curve at every read, and tallies residuals
 * as running sums of squares and maxima, so that neither needs a stored list.
 */
#include "calc/fit.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace resitab {

double cvd_fit_temperature(double t_c) {
    if (std::fabs(t_c - 850.0) <= 1e-9) return 850.0;
    if (std::fabs(t_c + 200.0) <= 1e-9) return -200.0;
    return t_c;
}

void residual_tally::add(const fit_residual& r) {
    mk2_ += r.mk * r.mk;
    mohm2_ += r.mohm * r.mohm;
    sum_.largest_mk = std::max(sum_.largest_mk, std::fabs(r.mk));
    sum_.largest_mohm = std::max(sum_.largest_mohm, std::fabs(r.mohm));
    // Must run before count goes up: the first residual is taken even when its mk is 0.
    if (sum_.count == 0 || std::fabs(sum_.worst.mk) < std::fabs(r.mk)) sum_.worst = r;
    ++sum_.count;
}

std::optional<residual_summary> residual_tally::summary() const {
    if (sum_.count == 0) return std::nullopt;
    // The root mean squares go into a copy, so adding can continue afterwards.
    residual_summary s = sum_;
    s.rms_mk = std::sqrt(mk2_ / static_cast<double>(s.count));
    s.rms_mohm = std::sqrt(mohm2_ / static_cast<double>(s.count));
    return s;
}

fit_residuals::fit_residuals(point_list points, const curve_model& model)
    : points_(std::move(points)), model_(model) {}

fit_residual fit_residuals::operator[](std::size_t i) const {
    const cal_point p = points_[i];
    fit_residual f;
    f.line = p.line;
    // A Callendar-Van Dusen fit takes an end within 1e-9 degC as the end.
    f.t_c = model_.kind == model_kind::cvd ? cvd_fit_temperature(p.t_c) : p.t_c;
    f.r_ohm = p.r_ohm;
    f.r_fit = model_resistance(model_, f.t_c);
    f.mohm = (p.r_ohm - f.r_fit) * 1000;
    // Milliohm over ohm per kelvin leaves mK: 39 mohm at 0.39 ohm/K is 100 mK.
    f.mk = f.mohm / model_slope(model_, f.t_c);
    return f;
}

} // namespace resitab
