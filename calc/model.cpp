#include "calc/model.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "calc/calc.h"
#include "calc/its90_sub.h"

namespace resitab {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

constexpr double its_lowest = -259.3467; // range of the reference functions, degC
constexpr double its_highest = 961.78;
constexpr double its_branch = 0.01;      // deviation function 4 below, 8 from here

bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

// Deviation term dev(W) and its derivative in W for function 4 or 8.
void deviation(bool function4, double a, double b, double w, double& dev, double& ddev) {
    if (function4) {
        const double lw = std::log(w);
        dev = a * (w - 1) + b * (w - 1) * lw;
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

double cvd_temperature_converged(double res, double, const double* coef, double r0) {
    curve_model m;
    m.r0 = r0;
    m.cvd = {coef[0], coef[1], coef[2]};
    return no_temperature(model_temperature(m, res));
}

double its_temperature_converged(double res, double, const double* coef, double r0) {
    curve_model m;
    m.kind = model_kind::its90;
    m.r0 = r0;
    m.its = {coef[its_layout::low + 1], coef[its_layout::low + 2], coef[its_layout::high + 1],
             coef[its_layout::high + 2]};
    return no_temperature(model_temperature(m, res));
}

} // namespace

const char* param_name(model_param p, model_kind kind) {
    switch (p) {
    case model_param::r0: return kind == model_kind::its90 ? "R_TPW" : "R0";
    case model_param::a: return "A";
    case model_param::b: return "B";
    case model_param::c: return "C";
    case model_param::a4: return "a4";
    case model_param::b4: return "b4";
    case model_param::a8: return "a8";
    case model_param::b8: return "b8";
    }
    return "?";
}

double param_value(const curve_model& m, model_param p) {
    switch (p) {
    case model_param::r0: return m.r0;
    case model_param::a: return m.cvd[0];
    case model_param::b: return m.cvd[1];
    case model_param::c: return m.cvd[2];
    case model_param::a4: return m.its[0];
    case model_param::b4: return m.its[1];
    case model_param::a8: return m.its[2];
    case model_param::b8: return m.its[3];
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
    return w > 0 ? w : nan;
}

double model_resistance(const curve_model& m, double t_c) {
    if (m.kind == model_kind::cvd) {
        if (!inside(t_c, -200.0, 850.0)) return nan;
        return pt_resistance(t_c, 0.0, m.cvd.data(), m.r0);
    }
    const double wr = its_reference_ratio(t_c);
    if (std::isnan(wr)) return nan;
    const bool f4 = t_c < its_branch;
    return m.r0 * its_deviation_solve(wr, f4, f4 ? m.its[0] : m.its[2], f4 ? m.its[1] : m.its[3]);
}

double model_slope(const curve_model& m, double t_c) {
    if (m.kind == model_kind::cvd) {
        if (!inside(t_c, -200.0, 850.0)) return nan;
        const double a = m.cvd[0], b = m.cvd[1], c = m.cvd[2];
        double s = a + 2 * b * t_c;
        if (t_c < 0) s += c * t_c * t_c * (4 * t_c - 300);
        return m.r0 * s;
    }
    const double wr = its_reference_ratio(t_c);
    if (std::isnan(wr)) return nan;
    const bool f4 = t_c < its_branch;
    const double a = f4 ? m.its[0] : m.its[2], b = f4 ? m.its[1] : m.its[3];
    const double w = its_deviation_solve(wr, f4, a, b);
    double dev, ddev;
    deviation(f4, a, b, w, dev, ddev);
    // W - dev(W) = Wr, so dW/dT = (dWr/dT) / (1 - dev'(W)).
    return m.r0 * its_reference_slope(t_c) / (1 - ddev);
}

double model_temperature(const curve_model& m, double r) {
    if (!(r > 0) || !(m.r0 > 0)) return nan;
    double lo, hi, temp;
    if (m.kind == model_kind::cvd) {
        lo = -200.0;
        hi = 850.0;
        const double alpha = m.cvd[0] + 100 * m.cvd[1];
        temp = alpha > 0 ? (r / m.r0 - 1) / alpha : 0.0;
    } else {
        lo = its_lowest;
        hi = its_highest;
        temp = its_start(r / m.r0);
        if (!inside(temp, lo, hi)) temp = (r / m.r0 - 1) / 0.004;
    }
    for (int i = 0; i < 100; ++i) {
        temp = std::fmin(std::fmax(temp, lo), hi);
        const double f = model_resistance(m, temp) - r;
        const double s = model_slope(m, temp);
        if (!std::isfinite(f) || !(s > 0)) return nan;
        double next = temp - f / s;
        if (std::fabs(next - temp) < 1e-11) {
            if (!inside(next, lo - 1e-9, hi + 1e-9)) return nan;
            return next;
        }
        temp = next;
    }
    return nan;
}

std::vector<double> model_gradient(const curve_model& m, double t_c) {
    std::vector<double> g;
    g.reserve(m.params.size());
    const double r = model_resistance(m, t_c);
    if (m.kind == model_kind::cvd) {
        for (model_param p : m.params) {
            switch (p) {
            case model_param::r0: g.push_back(r / m.r0); break;
            case model_param::a: g.push_back(m.r0 * t_c); break;
            case model_param::b: g.push_back(m.r0 * t_c * t_c); break;
            case model_param::c: g.push_back(t_c < 0 ? m.r0 * (t_c - 100) * t_c * t_c * t_c : 0.0); break;
            default: g.push_back(0.0); break;
            }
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
    const double db = (f4 ? (w - 1) * std::log(w) : (w - 1) * (w - 1)) / d;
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

double param_uncertainty(const curve_model& m, std::size_t i) {
    const std::size_t n = m.params.size();
    if (i >= n || m.cov.size() != n * n) return nan;
    return std::sqrt(std::fmax(m.cov[i * n + i], 0.0));
}

curve model_curve(const curve_model& m) {
    const bool cvd = m.kind == model_kind::cvd;
    const family_row* f = family_by_code(cvd ? family_custom_cvd : family_custom_its);
    curve c = bind_curve(*f, 0.0, m.r0, {m.cvd.data(), m.its.data()});
    c.inverse = cvd ? cvd_temperature_converged : its_temperature_converged;
    return c;
}

std::string model_limits_problem(const curve_model& m) {
    auto outside = [](const char* name, double v, const char* range) {
        std::ostringstream s;
        s.precision(10);
        s << name << " = " << v << " is outside " << range;
        return s.str();
    };
    const char* r0_name = m.kind == model_kind::its90 ? "R_TPW" : "R0";
    if (!inside(m.r0, 0.99, 6000.0)) return outside(r0_name, m.r0, "0.99..6000 ohm");
    if (m.kind == model_kind::cvd) {
        if (!inside(m.cvd[0], 3.8e-3, 4.9e-3)) return outside("A", m.cvd[0], "3.8e-3..4.9e-3");
        if (!inside(m.cvd[1], -1e-6, -1e-7)) return outside("B", m.cvd[1], "-1e-6..-1e-7");
        if (!inside(m.cvd[2], -1e-11, 0.1)) return outside("C", m.cvd[2], "-1e-11..0.1");
        return "";
    }
    static const char* const names[4] = {"a4", "b4", "a8", "b8"};
    for (int i = 0; i < 4; ++i)
        if (!inside(m.its[static_cast<std::size_t>(i)], -1.0, 1.0))
            return outside(names[i], m.its[static_cast<std::size_t>(i)], "-1..1");
    return "";
}

} // namespace resitab
