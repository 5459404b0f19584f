/*
 * Computes resistance from temperature and back for a curve_model of one of three kinds: a
 * Callendar-Van Dusen polynomial, ITS-90 with deviation functions 4 and 8, or a curve of ITS-90
 * subranges. model_resistance is the forward that the rest leans on: model_temperature runs
 * Newton's method on it with model_slope, and model_gradient differentiates it by parameter.
 * model_curve packs a model into a curve's flat coefficient array, from which the adapters in the
 * anonymous namespace rebuild a model or subrange curve when called. Failure is NaN in the model
 * functions but -1000 in those adapters, so the two conventions meet there.
 */
#include "calc/model.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "calc/calc.h"
#include "calc/family.h"
#include "calc/its90_sub.h"
#include "calc/elementary.h"

namespace resitab {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

constexpr double its_lowest = -259.3467; // range of the reference functions, degC
constexpr double its_highest = 961.78;
constexpr double its_branch = 0.01;      // deviation function 4 below, 8 from here

// The ends count as inside. NaN fails both comparisons, so range checks built on this reject it
// too.
bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Deviation term dev(W) and its derivative in W for function 4 or 8.
void deviation(bool function4, double a, double b, double w, double& dev, double& ddev) {
    // w must be above 0 for the logarithm. Both forms are 0 at w = 1, so a and b leave the ratio
    // at the triple point alone and shape the curve away from it.
    if (function4) {
        const double lw = engine_log(w);
        dev = a * (w - 1) + b * (w - 1) * lw;
        // Product rule on (w - 1) ln w; at w = 1 the bracket is 0 and the derivative is just a.
        ddev = a + b * (lw + (w - 1) / w);
    } else {
        dev = a * (w - 1) + b * (w - 1) * (w - 1);
        ddev = a + 2 * b * (w - 1);
    }
}

// The inverse of the engine's reference functions gives a start within
// about 1e-4 K.
double its_start(double w) { return its_pt_temperature(w, 0.0, nullptr, 1.0); }

// The converged inverses in the curve function shape, for a model's curve:
// coef is the curve's own (A, B, C, or the ITS-90 layout of subranges 4
// and 8).
double no_temperature(double t) { return std::isnan(t) ? -1000.0 : t; }

// Rebuilds a model from the flat coefficients and solves it by Newton's method. kind is not set
// here, so curve_model must default to cvd for the solve to read these three coefficients.
double cvd_temperature_converged(double res, double, const double* coef, double r0) {
    curve_model m;
    m.r0 = r0;
    m.cvd = {coef[0], coef[1], coef[2]};
    // The fold's rule, as for the two-step inverse.
    const bool folds = coef[cvd_layout::c] > 0;
    // With C above 0 the curve folds at low temperature, and the layout carries the ratio and
    // temperature of the fold. A ratio below the fold's has no solution; the second test, after
    // the solve, drops a root on the cold side of it.
    if (folds && res / r0 < coef[cvd_layout::fold_ratio]) return -1000.0;
    const double t = model_temperature(m, res);
    if (folds && t < coef[cvd_layout::fold_t]) return -1000.0;
    return no_temperature(t);
}

double its_temperature_converged(double res, double, const double* coef, double r0) {
    curve_model m;
    m.kind = model_kind::its90;
    m.r0 = r0;
    // The element at low or high itself is the subrange number, so a and b sit one and two places
    // after it.
    m.its = {coef[its_layout::low + 1], coef[its_layout::low + 2], coef[its_layout::high + 1],
             coef[its_layout::high + 2]};
    return no_temperature(model_temperature(m, res));
}

// An its90_sub model's curve functions: coef holds the subranges in the
// ITS-90 layout (its_layout), with 0 for none.  The curve made from them is
// kept, so that a table's rows do not make it again for every value.
const its90_curve& layout_curve(const double* coef) {
    // One cached curve per thread, so no lock is needed. The returned reference stays bound to
    // this cache: a later call on the same thread with other coefficients overwrites what it
    // refers to, so use it at once and do not store it.
    thread_local std::array<double, curve_coef_count> key{};
    thread_local its90_curve made;
    thread_local bool valid = false;
    // Exact comparison over the whole array: a changed coefficient forces a new curve, and a NaN
    // one does so at each call because NaN differs from itself. valid keeps the initial key from
    // passing for a curve already made.
    if (valid && std::equal(key.begin(), key.end(), coef)) return made;
    std::copy(coef, coef + curve_coef_count, key.begin());
    its90_deviation devs[2];
    int n = 0;
    for (std::size_t slot : {its_layout::low, its_layout::high}) {
        const int number = static_cast<int>(coef[slot]);
        // 0 marks an empty slot; skipping it keeps devs packed, so a curve with just an upper
        // subrange arrives as devs[0] with n = 1.
        if (number == 0) continue;
        devs[n].subrange = number;
        for (std::size_t i = 0; i < its90_max_coef; ++i) devs[n].coef[i] = coef[slot + 1 + i];
        ++n;
    }
    made = its90_make_curve(devs, n, nullptr);
    valid = true;
    return made;
}

double sub_resistance(double t_c, double, const double* coef, double r_tpw) {
    const double w = its90_ratio(layout_curve(coef), t_c);
    return std::isnan(w) ? -1000.0 : w * r_tpw;
}

double sub_temperature(double r, double, const double* coef, double r_tpw) {
    // Written as a negation so that a NaN r_tpw is refused along with zero and negative ones,
    // before the division.
    if (!(r_tpw > 0)) return -1000.0;
    return no_temperature(its90_temperature(layout_curve(coef), r / r_tpw));
}

} // namespace

// Returns "" on success, otherwise the reason, with out left untouched. The curve is checked
// before r_tpw, so its problem is reported first when both are bad. params and cov are not set
// here; model_gradient and param_uncertainty need them filled by the caller.
std::string make_sub_model(double r_tpw, const its90_deviation* devs, int n, curve_model& out) {
    std::string why;
    const its90_curve c = its90_make_curve(devs, n, &why);
    if (!why.empty()) return why;
    if (!(r_tpw > 0)) return "R_TPW must be above 0 ohm";
    out.kind = model_kind::its90_sub;
    out.r0 = r_tpw;
    out.sub = c;
    out.t_lo = c.t_lo;
    out.t_hi = c.t_hi;
    return "";
}

const char* param_name(const curve_model& m, model_param p) {
    if (m.kind != model_kind::its90_sub || p < model_param::sub_first) return param_name(p, m.kind);
    // Parameters from sub_first on run in blocks of its90_max_coef (7) for each entry of dev. For
    // a curve of subranges 4 and 6, sub_first + 8 gives slot 1, i 1, which is "b6"; sub_first + 2
    // gives slot 0, i 2, beyond the two coefficients of subrange 4, so "?".
    const auto k = static_cast<std::size_t>(static_cast<int>(p) - static_cast<int>(model_param::sub_first));
    const std::size_t slot = k / its90_max_coef, i = k % its90_max_coef;
    if (slot >= static_cast<std::size_t>(m.sub.count)) return "?";
    const its90_subrange_def* def = its90_subrange(m.sub.dev[slot].subrange);
    return def && i < static_cast<std::size_t>(def->n_coef) ? def->names[i] : "?";
}

const char* param_name(model_param p, model_kind kind) {
    switch (p) {
    case model_param::r0: return kind == model_kind::cvd ? "R0" : "R_TPW";
    case model_param::a: return "A";
    case model_param::b: return "B";
    case model_param::c: return "C";
    case model_param::a4: return "a4";
    case model_param::b4: return "b4";
    case model_param::a8: return "a8";
    case model_param::b8: return "b8";
    case model_param::sub_first: break;
    }
    return "?";
}

double param_value(const curve_model& m, model_param p) {
    // Same block numbering as param_name, but a coefficient the subrange does not use reads as its
    // stored value, not NaN; NaN means the wrong kind of model or a slot beyond count.
    if (p >= model_param::sub_first) {
        const auto k = static_cast<std::size_t>(static_cast<int>(p) - static_cast<int>(model_param::sub_first));
        const std::size_t slot = k / its90_max_coef, i = k % its90_max_coef;
        if (m.kind != model_kind::its90_sub || slot >= static_cast<std::size_t>(m.sub.count)) return nan;
        return m.sub.dev[slot].coef[i];
    }
    switch (p) {
    case model_param::r0: return m.r0;
    case model_param::a: return m.cvd[0];
    case model_param::b: return m.cvd[1];
    case model_param::c: return m.cvd[2];
    case model_param::a4: return m.its[0];
    case model_param::b4: return m.its[1];
    case model_param::a8: return m.its[2];
    case model_param::b8: return m.its[3];
    case model_param::sub_first: break;
    }
    return nan;
}

// Wr and dWr/dT at t_c from the A function (below 0.01 degC) or the C
// function; false outside the reference functions' range.
static bool reference(double t_c, double& wr, double& slope) {
    wr = its90_reference(t_c, t_c < its_branch, &slope);
    return !std::isnan(wr);
}

double its_reference_ratio(double t_c) {
    double wr, slope;
    return reference(t_c, wr, slope) ? wr : nan;
}

double its_reference_slope(double t_c) {
    double wr, slope;
    return reference(t_c, wr, slope) ? slope : nan;
}

double its_deviation_solve(double wr, bool function4, double a, double b) {
    // The engine's own solution, so that a fit goes through the forward the
    // tables use, root rule included.
    const double w = function4 ? its_dev_4(wr, a, b) : its_dev_8(wr, a, b);
    // A ratio must be positive, so a zero, negative or NaN result of the solver becomes NaN.
    return w > 0 ? w : nan;
}

double model_resistance(const curve_model& m, double t_c) {
    if (m.kind == model_kind::its90_sub) return m.r0 * its90_ratio(m.sub, t_c);
    if (m.kind == model_kind::cvd) {
        if (!inside(t_c, -200.0, 850.0)) return nan;
        return pt_resistance(t_c, 0.0, m.cvd.data(), m.r0);
    }
    const double wr = its_reference_ratio(t_c);
    if (std::isnan(wr)) return nan;
    // This choice must use the same limit as the reference function, or Wr from one side would be
    // solved with the other side's coefficients. model_slope and model_gradient repeat it for the
    // same reason.
    const bool f4 = t_c < its_branch;
    return m.r0 * its_deviation_solve(wr, f4, f4 ? m.its[0] : m.its[2], f4 ? m.its[1] : m.its[3]);
}

double model_slope(const curve_model& m, double t_c) {
    if (m.kind == model_kind::its90_sub) return m.r0 * its90_ratio_slope(m.sub, t_c);
    if (m.kind == model_kind::cvd) {
        if (!inside(t_c, -200.0, 850.0)) return nan;
        const double a = m.cvd[0], b = m.cvd[1], c = m.cvd[2];
        double s = a + 2 * b * t_c;
        // Derivative of the C term (t - 100) t^3, which is 4t^3 - 300t^2; at -100 degC it adds
        // -7e6 * C. It is 0 at 0 degC, so the slope has no jump where the term drops out.
        if (t_c < 0) s += c * t_c * t_c * (4 * t_c - 300);
        return m.r0 * s;
    }
    const double wr = its_reference_ratio(t_c);
    if (std::isnan(wr)) return nan;
    const bool f4 = t_c < its_branch;
    const double a = f4 ? m.its[0] : m.its[2], b = f4 ? m.its[1] : m.its[3];
    // If the solve finds no ratio, its NaN carries through to the returned slope, which
    // model_temperature's test s > 0 then rejects.
    const double w = its_deviation_solve(wr, f4, a, b);
    double dev, ddev;
    deviation(f4, a, b, w, dev, ddev);
    // W - dev(W) = Wr, so dW/dT = (dWr/dT) / (1 - dev'(W)).
    return m.r0 * its_reference_slope(t_c) / (1 - ddev);
}

double model_temperature(const curve_model& m, double r) {
    if (!(r > 0) || !(m.r0 > 0)) return nan;
    if (m.kind == model_kind::its90_sub) return its90_temperature(m.sub, r / m.r0);
    double lo, hi, temp;
    if (m.kind == model_kind::cvd) {
        lo = -200.0;
        hi = 850.0;
        // alpha is the mean relative slope between 0 and 100 degC. With A = 3.9e-3 and B = -6e-7
        // it is 3.84e-3, so a ratio of 1.384 starts at 100 degC.
        const double alpha = m.cvd[0] + 100 * m.cvd[1];
        temp = alpha > 0 ? (r / m.r0 - 1) / alpha : 0.0;
    } else {
        lo = its_lowest;
        hi = its_highest;
        temp = its_start(r / m.r0);
        // A start outside the range, or NaN, is replaced by a straight line of 0.004 per K: ratio
        // 1.4 starts at 100 degC.
        if (!inside(temp, lo, hi)) temp = (r / m.r0 - 1) / 0.004;
    }
    for (int i = 0; i < 100; ++i) {
        // The forward is NaN outside lo..hi, so an overshooting step is pulled back to the end
        // before it is evaluated. For a resistance beyond the curve's end the steps keep pushing
        // outward and being pulled back, until the 100 rounds run out and the result is NaN.
        temp = std::fmin(std::fmax(temp, lo), hi);
        const double f = model_resistance(m, temp) - r;
        const double s = model_slope(m, temp);
        // A slope of 0 or less would send the step the wrong way or divide by zero, so the search
        // ends without a value.
        if (!std::isfinite(f) || !(s > 0)) return nan;
        double next = temp - f / s;
        // Near 850 degC neighbouring doubles are about 1.1e-13 apart, which leaves this limit
        // above rounding. The value returned is not clamped, so at an end of the range it may lie
        // outside by less than 1e-11.
        if (std::fabs(next - temp) < 1e-11) {
            if (!inside(next, lo - 1e-9, hi + 1e-9)) return nan;
            return next;
        }
        temp = next;
    }
    return nan;
}

// Derivatives of resistance at fixed t_c, one entry per element of m.params and in that order,
// which is also the order of m.cov. A parameter that plays no part at t_c gets 0, so the length
// still matches.
std::vector<double> model_gradient(const curve_model& m, double t_c) {
    std::vector<double> g;
    g.reserve(m.params.size());
    const double r = model_resistance(m, t_c);
    if (m.kind == model_kind::cvd) {
        for (model_param p : m.params) {
            switch (p) {
            // Resistance is proportional to r0, so the derivative is the ratio itself.
            case model_param::r0: g.push_back(r / m.r0); break;
            case model_param::a: g.push_back(m.r0 * t_c); break;
            case model_param::b: g.push_back(m.r0 * t_c * t_c); break;
            case model_param::c: g.push_back(t_c < 0 ? m.r0 * (t_c - 100) * t_c * t_c * t_c : 0.0); break;
            default: g.push_back(0.0); break;
            }
        }
        return g;
    }
    if (m.kind == model_kind::its90_sub) {
        // W - dW(W; k) = Wr: dW/dk_i = basis_i(W) / (1 - dW'(W)) for the
        // subrange serving t_c, 0 for the other's.
        const int part = its90_part_for_temperature(m.sub, t_c);
        const double w = r / m.r0;
        double basis[its90_max_coef] = {}, slope = 0;
        // Without a serving subrange or a finite ratio, basis and slope stay 0: the coefficient
        // entries come out 0 while the r0 entry is NaN.
        if (part >= 0 && std::isfinite(w)) {
            const its90_deviation& d = m.sub.dev[static_cast<std::size_t>(part)];
            its90_deviation_value(d, m.sub.w_al, w, &slope);
            its90_deviation_basis(d, m.sub.w_al, w, basis);
        }
        for (model_param p : m.params) {
            if (p == model_param::r0) {
                g.push_back(w);
                continue;
            }
            const auto k = static_cast<std::size_t>(static_cast<int>(p) - static_cast<int>(model_param::sub_first));
            // The comparison with sub_first must stay, since for a smaller p the subtraction is
            // negative and k wraps to a huge number.
            const bool mine = p >= model_param::sub_first && static_cast<int>(k / its90_max_coef) == part;
            g.push_back(mine ? m.r0 * basis[k % its90_max_coef] / (1 - slope) : 0.0);
        }
        return g;
    }
    const bool f4 = t_c < its_branch;
    const double a = f4 ? m.its[0] : m.its[2], b = f4 ? m.its[1] : m.its[3];
    const double w = r / m.r0;
    double dev, ddev;
    deviation(f4, a, b, w, dev, ddev);
    // Implicit differentiation of W - dev(W; a, b) = Wr.
    const double d = 1 - ddev;
    const double da = (w - 1) / d;
    // With a = b = 0, function 8 at W = 1.4 gives da = 0.4 and db = 0.16.
    const double db = (f4 ? (w - 1) * engine_log(w) : (w - 1) * (w - 1)) / d;
    for (model_param p : m.params) {
        switch (p) {
        case model_param::r0: g.push_back(w); break;
        case model_param::a4: g.push_back(f4 ? m.r0 * da : 0.0); break;
        case model_param::b4: g.push_back(f4 ? m.r0 * db : 0.0); break;
        case model_param::a8: g.push_back(f4 ? 0.0 : m.r0 * da); break;
        case model_param::b8: g.push_back(f4 ? 0.0 : m.r0 * db); break;
        default: g.push_back(0.0); break;
        }
    }
    return g;
}

// Standard uncertainty of the i-th entry of m.params, from the diagonal of the n by n covariance:
// for n = 3 and i = 1 that is element 4. An empty or wrongly sized cov gives NaN, and a variance
// slightly below 0 counts as 0.
double param_uncertainty(const curve_model& m, std::size_t i) {
    const std::size_t n = m.params.size();
    if (i >= n || m.cov.size() != n * n) return nan;
    return std::sqrt(std::fmax(m.cov[i * n + i], 0.0));
}

curve model_curve(const curve_model& m) {
    if (m.kind == model_kind::its90_sub) {
        // The custom ITS-90 family names it; the subranges travel in the
        // coefficients, and the functions are the subrange curve's own.
        curve c = bind_curve(*family_by_code(family_custom_its), 0.0, m.r0, {m.cvd.data(), m.its.data()});
        c.set = "its90-subranges";
        // Clears what bind_curve put there from m.cvd and m.its, so that a slot not written below
        // reads as "none" in layout_curve.
        c.coef.fill(0.0);
        for (int k = 0; k < m.sub.count; ++k) {
            const its90_deviation& d = m.sub.dev[static_cast<std::size_t>(k)];
            // Relies on dev being sorted lowest first. Subranges 4 and 8 go to low and high; 8
            // alone goes to high although k is 0. The number is stored ahead of its coefficients,
            // as layout_curve reads them.
            const std::size_t slot = d.subrange <= 5 && k == 0 ? its_layout::low : its_layout::high;
            c.coef[slot] = d.subrange;
            for (std::size_t i = 0; i < its90_max_coef; ++i) c.coef[slot + 1 + i] = d.coef[i];
        }
        c.has_coef = true;
        c.forward = sub_resistance;
        c.inverse = sub_temperature;
        c.low_c = m.sub.t_lo;
        c.high_c = m.sub.t_hi;
        return c;
    }
    const bool cvd = m.kind == model_kind::cvd;
    const family_row* f = family_by_code(cvd ? family_custom_cvd : family_custom_its);
    curve c = bind_curve(*f, 0.0, m.r0, {m.cvd.data(), m.its.data()});
    // The forward bound from the family stays; the inverse is replaced by the one that iterates to
    // convergence.
    c.inverse = cvd ? cvd_temperature_converged : its_temperature_converged;
    return c;
}

// Returns "" when the parameters are within limits, otherwise a message about the first one that
// is not. NaN is reported as outside.
std::string model_limits_problem(const curve_model& m) {
    auto outside = [](const char* name, double v, const char* range) {
        std::ostringstream s;
        // The default six digits would print 6000.001 as 6000, and the message would contradict
        // itself.
        s.precision(10);
        s << name << " = " << v << " is outside " << range;
        return s.str();
    };
    const char* r0_name = m.kind == model_kind::cvd ? "R0" : "R_TPW";
    if (!inside(m.r0, 0.99, 6000.0)) return outside(r0_name, m.r0, "0.99..6000 ohm");
    if (m.kind == model_kind::its90_sub) {
        for (int k = 0; k < m.sub.count; ++k) {
            const its90_deviation& d = m.sub.dev[static_cast<std::size_t>(k)];
            const its90_subrange_def* def = its90_subrange(d.subrange);
            // Stops at n_coef, so the unused places of the array are not judged.
            for (int i = 0; def && i < def->n_coef; ++i)
                if (!inside(d.coef[static_cast<std::size_t>(i)], -1.0, 1.0))
                    return outside(def->names[i], d.coef[static_cast<std::size_t>(i)], "-1..1");
        }
        return "";
    }
    if (m.kind == model_kind::cvd) {
        if (!inside(m.cvd[0], 3.8e-3, 4.9e-3)) return outside("A", m.cvd[0], "3.8e-3..4.9e-3");
        if (!inside(m.cvd[1], -1e-6, -1e-7)) return outside("B", m.cvd[1], "-1e-6..-1e-7");
        // C may be 0 or positive here; positive is the case in which cvd_temperature_converged
        // applies the fold.
        if (!inside(m.cvd[2], -1e-11, 0.1)) return outside("C", m.cvd[2], "-1e-11..0.1");
        return "";
    }
    // The order must match m.its, as param_value reads it.
    static const char* const names[4] = {"a4", "b4", "a8", "b8"};
    for (int i = 0; i < 4; ++i)
        if (!inside(m.its[static_cast<std::size_t>(i)], -1.0, 1.0))
            return outside(names[i], m.its[static_cast<std::size_t>(i)], "-1..1");
    return "";
}

} // namespace resitab
