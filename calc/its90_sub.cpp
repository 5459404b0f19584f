#include "calc/its90_sub.h"

#include <cmath>
#include <limits>

#include "calc/calc.h"

namespace resitab {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Range tests are written so that a NaN is outside every range.
bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

constexpr double tpw_c = 0.01;        // the triple point of water, degC
constexpr double aluminium_c = 660.323;
constexpr double w_lowest = 0.001;    // the ratios a thermometer's W may take
constexpr double w_highest = 4.29;
// The two reference functions meet W = 1 only to their published digits:
// (9a) gives 1 - 1e-8 at 273.16 K and (10a) 1 - 4.7e-9, so a measured
// W = 1 lies a few microkelvin past 0.01 degC on either.  An inverse may
// pass a range end by this much.
constexpr double end_slack = 1e-5;

constexpr its90_subrange_def table[11] = {
    {1, -259.3467, 0.01, 7, true, 3, {"a1", "b1", "c1", "c2", "c3", "c4", "c5"}},
    {2, -248.5939, 0.01, 5, true, 1, {"a2", "b2", "c1", "c2", "c3", nullptr, nullptr}},
    {3, -218.7916, 0.01, 3, true, 2, {"a3", "b3", "c1", nullptr, nullptr, nullptr, nullptr}},
    {4, -189.3442, 0.01, 2, true, 0, {"a4", "b4", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {5, -38.8344, 29.7646, 2, false, 0, {"a5", "b5", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {6, 0.0, 961.78, 4, false, 0, {"a6", "b6", "c6", "d", nullptr, nullptr, nullptr}},
    {7, 0.0, 660.323, 3, false, 0, {"a7", "b7", "c7", nullptr, nullptr, nullptr, nullptr}},
    {8, 0.0, 419.527, 2, false, 0, {"a8", "b8", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {9, 0.0, 231.928, 2, false, 0, {"a9", "b9", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {10, 0.0, 156.5985, 1, false, 0, {"a10", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {11, 0.0, 29.7646, 1, false, 0, {"a11", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
};

const double* const coef_a = nomits;      // A0..A12 of (9a)
const double* const coef_b = nomits + 13; // B0..B15 of (9b)
const double* const coef_c = nomits + 29; // C0..C9 of (10a)
const double* const coef_d = nomits + 39; // D0..D9 of (10b)

// Horner's rule with the derivative carried along.
inline void poly(const double* c, int top, double x, double& p, double& dp) {
    p = c[top];
    dp = 0;
    for (int i = top - 1; i >= 0; --i) {
        dp = p + x * dp;
        p = c[i] + x * p;
    }
}

inline double poly(const double* c, int top, double x) {
    double p = c[top];
    for (int i = top - 1; i >= 0; --i) p = c[i] + x * p;
    return p;
}

// Whether a deviation is evaluated against (9a): subranges 1..4 always,
// subrange 5 below W = 1 (or below 0.01 degC), 6..11 never.
inline bool low_function(int subrange, bool below) { return subrange <= 4 || (subrange == 5 && below); }


// dW at w, and with_slope its derivative in w.  The coefficients past a
// subrange's own are 0 (the curve maker sees to it), so the polynomial form
// needs no case for its degree.
template <bool with_slope>
inline double deviation_at(const its90_deviation& d, double w_al, double w, double& s) {
    const its90_subrange_def& def = table[d.subrange - 1];
    const auto& k = d.coef;
    const double u = w - 1;
    if (!def.log_form) {
        double v = u * (k[0] + u * (k[1] + u * k[2]));
        if (with_slope) s = k[0] + u * (2 * k[1] + 3 * k[2] * u);
        if (def.number == 6 && w > w_al) {
            const double e = w - w_al;
            v += k[3] * e * e;
            if (with_slope) s += 2 * k[3] * e;
        }
        return v;
    }
    const double l = std::log(w);
    double v = k[0] * u + k[1] * u * l;
    const double inv_w = with_slope ? 1 / w : 0.0;
    if (with_slope) s = k[0] + k[1] * (l + u * inv_w);
    // sum ci l^(p+i-1), with its derivative sum ci (p+i-1) l^(p+i-2) / w
    double below = 1; // l^(p+i-2)
    for (int i = 1; i < def.c_power; ++i) below *= l;
    for (int i = 2; i < def.n_coef; ++i) {
        const double ci = k[static_cast<std::size_t>(i)];
        const double term = below * l;
        v += ci * term;
        if (with_slope) s += ci * (def.c_power + i - 2) * below * inv_w;
        below = term;
    }
    return v;
}

inline double deviation(const its90_deviation& d, double w_al, double w, double& s) {
    return deviation_at<true>(d, w_al, w, s);
}

inline double deviation(const its90_deviation& d, double w_al, double w) {
    double unused = 0;
    return deviation_at<false>(d, w_al, w, unused);
}

// 1 - d(dW)/dW, the slope of Wr against W.
inline double wr_slope(const its90_deviation& d, double w_al, double w) {
    double s;
    deviation(d, w_al, w, s);
    return 1 - s;
}

// Where the branch leaving W = 1 towards `outer` first stops rising, or
// `outer` when it rises all the way.  Returns 1 when it does not leave 1.
// The slope is sampled on a fine grid (in ln W below 1, in W above) and a
// sign change bisected; the deviation functions are polynomials of low
// degree in W - 1 or ln W, so no fold hides between two samples of
// coefficients a thermometer can have.
double branch_end(const its90_deviation& d, double w_al, double outer) {
    if (!(wr_slope(d, w_al, 1.0) >= 0)) return 1.0;
    constexpr int steps = 1024;
    const bool down = outer < 1;
    const double span = down ? std::log(outer) : outer - 1;
    double inner = 1.0;
    for (int i = 1; i <= steps; ++i) {
        const double f = span * i / steps;
        const double w = i == steps ? outer : (down ? std::exp(f) : 1 + f);
        if (wr_slope(d, w_al, w) > 0) {
            inner = w;
            continue;
        }
        double lo = inner, hi = w; // slope > 0 at lo (or lo == 1), <= 0 at hi
        for (int k = 0; k < 200 && lo != hi; ++k) {
            const double mid = 0.5 * (lo + hi);
            if (mid == lo || mid == hi) break;
            if (wr_slope(d, w_al, mid) > 0) lo = mid;
            else hi = mid;
        }
        return lo;
    }
    return outer;
}

// The branch of the curve's two sides, and Wr at its ends.
void set_branch(its90_curve& c) {
    const its90_deviation& lower = c.dev[0];
    const its90_deviation& upper = c.dev[static_cast<std::size_t>(c.count - 1)];
    c.branch_lo = branch_end(lower, c.w_al, w_lowest);
    c.branch_hi = branch_end(upper, c.w_al, w_highest);
    c.wr_lo = c.branch_lo - its90_deviation_value(lower, c.w_al, c.branch_lo);
    c.wr_hi = c.branch_hi - its90_deviation_value(upper, c.w_al, c.branch_hi);
}

// W on the branch for the reference ratio wr: Newton's method from W = Wr
// (the first step already takes the deviation whole), kept inside the
// bracket between W = 1 and the branch end, where W - dW(W) - wr changes
// sign, and falling back to bisection where a step would leave it.
double solve_ratio(const its90_curve& c, const its90_deviation& d, double wr) {
    double lo, hi;
    if (wr < 1) {
        lo = c.branch_lo;
        hi = 1;
        if (c.branch_lo > w_lowest ? !(wr > c.wr_lo) : !(wr >= c.wr_lo)) return nan;
    } else {
        if (wr == 1) return 1.0;
        lo = 1;
        hi = c.branch_hi;
        if (c.branch_hi < w_highest ? !(wr < c.wr_hi) : !(wr <= c.wr_hi)) return nan;
    }
    double w = wr > lo && wr < hi ? wr : 0.5 * (lo + hi);
    double last_step = 0; // none yet
    double inv_s = 0;     // 1 / slope of the step before; 0: none
    for (int pass = 0; pass < 100; ++pass) {
        // After a first step the slope is taken as it was: one division
        // and one derivative fewer, at an error of the order of
        // (slope change / slope) * step, which the test below bounds.
        const bool frozen = pass == 1 && inv_s > 0;
        double ds = 0;
        const double g = w - (frozen ? deviation(d, c.w_al, w) : deviation(d, c.w_al, w, ds)) - wr;
        if (g < 0) lo = w;
        else if (g > 0) hi = w;
        else return w;
        if (!frozen) {
            const double s = 1 - ds;
            inv_s = s > 0 ? 1 / s : 0.0;
        }
        double next = w - g * inv_s;
        if (!(inv_s > 0 && next > lo && next < hi)) next = 0.5 * (lo + hi);
        const double step = std::fabs(next - w);
        w = next;
        // Where the steps shrink quadratically (d_k+1 = K d_k^2), the error
        // left after step d is about K d^2 = d^3 / d_prev^2; with the slope
        // held, about 2 d^2 / d_prev.  A slow approach (a flat start,
        // bisection) goes on to the last digits.
        if (step < 1e-15 || hi - lo < 1e-15) return w;
        if (step < 1e-3 * last_step &&
            (frozen ? 2 * step * step < 1e-17 * last_step : step * step * step < 1e-17 * last_step * last_step))
            return w;
        last_step = step;
    }
    return w;
}

// Wr of (10a) at 0.01 degC, 1 - 4.7e-9 (the constants are initialised
// before any code runs, so this may be computed from them).
const double high_at_tpw_value = its90_reference(tpw_c, false);
inline double high_at_tpw() { return high_at_tpw_value; }

} // namespace

const its90_subrange_def* its90_subrange(int n) {
    if (n < 1 || n > 11) return nullptr;
    return &table[n - 1];
}

std::string its90_combination_problem(int low, int high) {
    if (!its90_subrange(low)) return "subrange " + std::to_string(low) + " is not one of 1 to 11";
    if (high == 0) return "";
    if (!its90_subrange(high)) return "subrange " + std::to_string(high) + " is not one of 1 to 11";
    if (low == 5 || high == 5) return "subrange 5 stands alone";
    if (low > 4 || high < 6)
        return "subranges " + std::to_string(low) + " and " + std::to_string(high) +
               " do not combine: a curve takes one of 1 to 4 with one of 6 to 11";
    return "";
}

double its90_reference(double t_c, bool below_tpw, double* slope) {
    const double t90 = t_c + 273.15;
    double p, dp = 0;
    if (below_tpw) {
        if (!inside(t_c, -259.3467, tpw_c)) return nan;
        const double x = (std::log(t90 / 273.16) + 1.5) / 1.5;
        if (slope) poly(coef_a, 12, x, p, dp);
        else p = poly(coef_a, 12, x);
        const double wr = std::exp(p);
        if (slope) *slope = wr * dp / (1.5 * t90);
        return wr;
    }
    if (!inside(t_c, 0.0, 961.78)) return nan;
    const double x = (t90 - 754.15) / 481;
    if (slope) poly(coef_c, 9, x, p, dp);
    else p = poly(coef_c, 9, x);
    if (slope) *slope = dp / 481;
    return p;
}

double its90_reference_inverse(double wr, bool below_tpw) {
    // The scale's inverse functions are within 0.13 mK of the reference
    // functions, a step of about 3e-7 in x, after which one Newton step
    // leaves an error of the order of its square.  Steps stop once one is
    // below 1e-6 in x (what is left is then below 1e-10 K); a start farther
    // off takes more.
    constexpr double step_done = 1e-6;
    if (!(wr > 0) || !std::isfinite(wr)) return nan;
    if (below_tpw) {
        // (9b) gives T within 0.1 mK of (9a); Newton's method on the
        // polynomial of (9a) in its own variable x = (ln(T/273.16) + 1.5)/1.5
        // then needs no logarithm per step.
        const double q = poly(coef_b, 15, (std::exp(std::log(wr) / 6) - 0.65) / 0.35);
        if (!(q > 0)) return nan;
        const double target = std::log(wr);
        double x = (std::log(q) + 1.5) / 1.5;
        for (int pass = 0; pass < 20; ++pass) {
            double p, dp;
            poly(coef_a, 12, x, p, dp);
            if (!(dp > 0)) return nan;
            const double step = (p - target) / dp;
            x -= step;
            if (std::fabs(step) < step_done) {
                const double t_c = 273.16 * std::exp(1.5 * x - 1.5) - 273.15;
                return inside(t_c, -259.3467 - end_slack, tpw_c + end_slack) ? t_c : nan;
            }
        }
        return nan;
    }
    // (10b) within 0.13 mK of (10a), then Newton's method in
    // x = (T - 754.15)/481, where t = 481 (1 + x).
    const double t_start = poly(coef_d, 9, (wr - 2.64) / 1.64);
    double x = t_start / 481 - 1;
    for (int pass = 0; pass < 20; ++pass) {
        double p, dp;
        poly(coef_c, 9, x, p, dp);
        if (!(dp > 0)) return nan;
        const double step = (p - wr) / dp;
        x -= step;
        if (std::fabs(step) < step_done) {
            const double t_c = 481 * (1 + x);
            return inside(t_c, -end_slack, 961.78 + end_slack) ? t_c : nan;
        }
    }
    return nan;
}

double its90_deviation_value(const its90_deviation& d, double w_al, double w, double* slope) {
    double s;
    const double v = deviation(d, w_al, w, s);
    if (slope) *slope = s;
    return v;
}

void its90_deviation_basis(const its90_deviation& d, double w_al, double w,
                           double out[its90_max_coef]) {
    const its90_subrange_def& def = table[d.subrange - 1];
    const double u = w - 1;
    for (int i = 0; i < its90_max_coef; ++i) out[i] = 0;
    if (def.log_form) {
        const double l = std::log(w);
        out[0] = u;
        out[1] = u * l;
        double lp = 1; // l^c_power
        for (int i = 0; i < def.c_power; ++i) lp *= l;
        for (int i = 2; i < def.n_coef; ++i) {
            out[i] = lp;
            lp *= l;
        }
        return;
    }
    double up = u;
    for (int i = 0; i < def.n_coef && i < 3; ++i) {
        out[i] = up;
        up *= u;
    }
    if (def.number == 6) out[3] = w > w_al ? (w - w_al) * (w - w_al) : 0.0;
}

its90_curve its90_make_curve(const its90_deviation* devs, int n, std::string* problem) {
    its90_curve c;
    auto refuse = [&](const std::string& why) {
        if (problem) *problem = why;
        return its90_curve{};
    };
    if (n < 1 || n > 2) return refuse("a curve takes one or two subranges");
    its90_deviation lo = devs[0], hi{};
    if (n == 2) {
        hi = devs[1];
        if (hi.subrange < lo.subrange) std::swap(lo, hi);
    }
    const std::string why = its90_combination_problem(lo.subrange, hi.subrange);
    if (!why.empty()) return refuse(why);
    for (const its90_deviation* d : {&lo, &hi}) {
        if (d->subrange == 0) continue;
        const its90_subrange_def& def = table[d->subrange - 1];
        for (int i = 0; i < its90_max_coef; ++i) {
            const double v = d->coef[static_cast<std::size_t>(i)];
            if (i < def.n_coef ? !std::isfinite(v) : v != 0)
                return refuse(std::string("subrange ") + std::to_string(def.number) +
                              (i < def.n_coef ? ": coefficient " + std::string(def.names[i]) +
                                                    " is not a number"
                                              : ": takes " + std::to_string(def.n_coef) +
                                                    " coefficients"));
        }
    }
    c.count = n;
    c.dev[0] = lo;
    c.dev[1] = hi;
    const its90_subrange_def& first = table[lo.subrange - 1];
    const its90_subrange_def& last = table[(n == 2 ? hi : lo).subrange - 1];
    c.t_lo = first.t_lo;
    c.t_hi = last.t_hi;
    const its90_deviation& upper = c.dev[static_cast<std::size_t>(n - 1)];
    c.w_al = std::numeric_limits<double>::infinity();
    if (upper.subrange == 6) {
        // W_Al is where the function without its d term meets Wr(Al).
        set_branch(c);
        const double w = solve_ratio(c, upper, its90_reference(aluminium_c, false));
        c.w_al = std::isnan(w) ? std::numeric_limits<double>::infinity() : w;
    }
    set_branch(c);
    if (n == 2) c.w_split = solve_ratio(c, upper, high_at_tpw());
    if (problem) problem->clear();
    return c;
}

int its90_part_for_temperature(const its90_curve& c, double t_c) {
    if (c.count == 0 || !inside(t_c, c.t_lo, c.t_hi)) return -1;
    if (c.count == 2) return t_c < tpw_c ? 0 : 1;
    return 0;
}

double its90_ratio(const its90_curve& c, double t_c) {
    const int part = its90_part_for_temperature(c, t_c);
    if (part < 0) return nan;
    const its90_deviation& d = c.dev[static_cast<std::size_t>(part)];
    const double wr = its90_reference(t_c, low_function(d.subrange, t_c < tpw_c));
    return solve_ratio(c, d, wr);
}

double its90_ratio_slope(const its90_curve& c, double t_c) {
    const int part = its90_part_for_temperature(c, t_c);
    if (part < 0) return nan;
    const its90_deviation& d = c.dev[static_cast<std::size_t>(part)];
    double wr_s;
    const double wr = its90_reference(t_c, low_function(d.subrange, t_c < tpw_c), &wr_s);
    const double w = solve_ratio(c, d, wr);
    if (std::isnan(w)) return nan;
    // W - dW(W) = Wr(T), so dW/dT = Wr'(T) / (1 - dW'(W)).
    return wr_s / wr_slope(d, c.w_al, w);
}

double its90_temperature(const its90_curve& c, double w) {
    if (c.count == 0 || !inside(w, w_lowest, w_highest)) return nan;
    // On the branch: strictly inside a fold, up to a limit of the ratios.
    if (w < 1 && !(w > c.branch_lo || (c.branch_lo == w_lowest && w == w_lowest))) return nan;
    if (w > 1 && !(w < c.branch_hi || (c.branch_hi == w_highest && w == w_highest))) return nan;
    // The side is the one whose function the forward used: (10a) from
    // 0.01 degC, where it gives Wr a little below 1.
    const int part = c.count == 2 && !(w < c.w_split) ? 1 : 0;
    const its90_deviation& d = c.dev[static_cast<std::size_t>(part)];
    const double wr = w - deviation(d, c.w_al, w);
    const double t_c = its90_reference_inverse(wr, low_function(d.subrange, wr < high_at_tpw()));
    const its90_subrange_def& def = table[d.subrange - 1];
    if (!inside(t_c, def.t_lo - end_slack, def.t_hi + end_slack)) return nan;
    return t_c;
}

} // namespace resitab
