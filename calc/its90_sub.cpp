#include "calc/its90_sub.h"

#include <cmath>
#include <limits>

#include "calc/calc.h"
#include "calc/elementary.h"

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

// c[0] + c[1] x + ... + c[N-1] x^(N-1) by Estrin's scheme: halves split
// at a power of two, so the chain of dependent operations grows with the
// logarithm of the degree rather than with the degree.  The inverse's
// Newton steps use it, where only the converged root matters, not the
// last bit of each value on the way.
template <int N>
inline double estrin(const double* c, double x) {
    if constexpr (N == 1) {
        return c[0];
    } else if constexpr (N == 2) {
        return c[0] + c[1] * x;
    } else {
        constexpr int m = N > 8 ? 8 : N > 4 ? 4 : 2; // the largest power of 2 below N
        static_assert(N <= 16);
        double xm = x * x;
        if constexpr (m >= 4) xm *= xm;
        if constexpr (m >= 8) xm *= xm;
        return estrin<m>(c, x) + xm * estrin<N - m>(c + m, x);
    }
}

// The derivative of c[0] + c[1] x + ... + c[N-1] x^(N-1) at x, by
// Estrin's scheme on the coefficients i c[i] (formed here, so that nothing
// depends on the order in which the program's constants are initialised).
template <int N>
inline double estrin_slope(const double* c, double x) {
    double d[static_cast<std::size_t>(N - 1)];
    for (int i = 1; i < N; ++i) d[i - 1] = i * c[i];
    return estrin<N - 1>(d, x);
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
    const double l = engine_log(w);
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
    const double span = down ? engine_log(outer) : outer - 1;
    double inner = 1.0;
    for (int i = 1; i <= steps; ++i) {
        const double f = span * i / steps;
        const double w = i == steps ? outer : (down ? engine_exp(f) : 1 + f);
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

// Wr at t_c of the side asked, dWr/dT in *slope, and ln Wr in ln_wr
// where (9a) gives it on the way (NaN otherwise).
[[gnu::always_inline]] inline double reference_of(double t_c, bool below_tpw, double* slope, double& ln_wr) {
    const double t90 = t_c + 273.15;
    double p, dp = 0;
    ln_wr = nan;
    if (below_tpw) {
        if (!inside(t_c, -259.3467, tpw_c)) return nan;
        const double x = (engine_log(t90 / 273.16) + 1.5) / 1.5;
        if (slope) poly(coef_a, 12, x, p, dp);
        else p = horner<13>(coef_a, x);
        const double wr = engine_exp(p);
        if (slope) *slope = wr * dp / (1.5 * t90);
        ln_wr = p;
        return wr;
    }
    if (!inside(t_c, 0.0, 961.78)) return nan;
    const double x = (t90 - 754.15) / 481;
    if (slope) poly(coef_c, 9, x, p, dp);
    else p = horner<10>(coef_c, x);
    if (slope) *slope = dp / 481;
    return p;
}

// The temperature of reference ratio wr on the side asked; ln_wr is
// ln wr where the caller has it (NaN otherwise).
[[gnu::always_inline]] inline double reference_inverse_of(double wr, bool below_tpw, double ln_wr) {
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
        const double target = std::isnan(ln_wr) ? engine_log(wr) : ln_wr;
        const double q = estrin<16>(coef_b, (engine_exp(target / 6) - 0.65) / 0.35);
        if (!(q > 0)) return nan;
        const double x0 = (engine_log(q) + 1.5) / 1.5;
        double moved = 0; // x0 - x
        for (int pass = 0; pass < 20; ++pass) {
            const double x = x0 - moved;
            const double p = estrin<13>(coef_a, x), dp = estrin_slope<13>(coef_a, x);
            if (!(dp > 0)) return nan;
            const double step = (p - target) / dp;
            moved += step;
            if (std::fabs(step) < step_done) {
                // T90 = 273.16 exp(1.5 x - 1.5) = 273.16 q exp(-1.5 moved),
                // the last factor by its series where it is close to 1.
                const double z = -1.5 * moved;
                const double t0 = 273.16 * q;
                const double t90 = std::fabs(z) <= 1e-3
                                       ? t0 + t0 * (z * (1 + z * (0.5 + z * (1.0 / 6 + z * (1.0 / 24)))))
                                       : 273.16 * engine_exp(1.5 * (x0 - moved) - 1.5);
                const double t_c = t90 - 273.15;
                return inside(t_c, -259.3467 - end_slack, tpw_c + end_slack) ? t_c : nan;
            }
        }
        return nan;
    }
    // (10b) within 0.13 mK of (10a), then Newton's method in
    // x = (T - 754.15)/481, where t = 481 (1 + x).
    const double t_start = estrin<10>(coef_d, (wr - 2.64) / 1.64);
    double x = t_start / 481 - 1;
    for (int pass = 0; pass < 20; ++pass) {
        const double p = estrin<10>(coef_c, x), dp = estrin_slope<10>(coef_c, x);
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

// The bracket of solve_ratio for wr: false where wr is past a fold of the
// branch (or NaN).
inline bool ratio_bracket(const its90_curve& c, double wr, double& lo, double& hi) {
    if (wr < 1) {
        lo = c.branch_lo;
        hi = 1;
        return c.branch_lo > w_lowest ? wr > c.wr_lo : wr >= c.wr_lo;
    }
    lo = 1;
    hi = c.branch_hi;
    return c.branch_hi < w_highest ? wr < c.wr_hi : wr <= c.wr_hi;
}

// W on the branch for the reference ratio wr: Newton's method from W = Wr
// (the first step already takes the deviation whole), kept inside the
// bracket between W = 1 and the branch end, where W - dW(W) - wr changes
// sign, and falling back to bisection where a step would leave it.
double solve_ratio(const its90_curve& c, const its90_deviation& d, double wr) {
    if (wr == 1) return 1.0;
    double lo, hi;
    if (!ratio_bracket(c, wr, lo, hi)) return nan;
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

// ---- The fast forward ----------------------------------------------------
//
// The deviations are small (|dW'| of 1e-4 for a standard thermometer, 1e-2
// for an industrial one), so the fixed-point start W0 = Wr + dW(Wr) is
// already close, and one Newton step from it nearly settles W.  How nearly
// is proven rather than guessed: with eta the step from W0, s0 the slope
// there and M a bound on |g''| over the ball of radius 2|eta| around W0,
// h = M|eta|/s0 <= 1/4 puts the root in that ball, alone, and within
// h|eta| of the step's end (Kantorovich).  Further steps keep the slope s0
// and shrink the error by M(|eta| + err)/s0 each.  A start the bound does
// not settle within a few steps, or a ball that leaves the bracket, goes
// to the bracketed solver above.

// Error bound at which a solve ends, relative to W: 2^-57 W, a sixteenth
// of a unit in the last place or less, below the rounding of the
// deviation's own evaluation.
constexpr double settled = 0x1p-57;
constexpr int chord_steps = 3;

// The end of a quick solve, as said above: eta is the Newton step from w0,
// 1 / inv_s the slope there, m the bound on |g''| over the ball, and
// deviation(w) dW at w.  out is W once its bound is below settled W; false
// where the test fails or the chord steps run out.
template <class Deviation>
inline bool settle(double w0, double wr, double eta, double m, double inv_s, double& out, Deviation deviation) {
    const double h = m * std::fabs(eta) * inv_s;
    if (!(h <= 0.25)) return false;
    double err = h * std::fabs(eta);
    double w = w0 - eta;
    const double shrink = m * (std::fabs(eta) + err) * inv_s;
    const double enough = settled * w0;
    for (int step = 0; !(err <= enough); ++step) {
        if (step == chord_steps) return false;
        w -= ((w - wr) - deviation(w)) * inv_s;
        err *= shrink;
    }
    out = w;
    return true;
}


// The c terms of log form N at l = ln W: q = sum ci l^m, with m the power
// each one takes, and dq = dq/dl.
template <int N>
inline void c_terms(const double* k, double l, double& q, double& dq) {
    constexpr int p = table[N - 1].c_power, n = table[N - 1].n_coef;
    q = 0;
    dq = 0;
    if constexpr (n > 2) {
        // q = l^p P(l), P = c1 + c2 l + ...
        double pv = k[n - 1], dpv = 0;
#pragma GCC unroll 8
        for (int i = n - 2; i >= 2; --i) {
            dpv = pv + l * dpv;
            pv = k[i] + l * pv;
        }
        double lp1 = 1; // l^(p-1)
#pragma GCC unroll 4
        for (int i = 1; i < p; ++i) lp1 *= l;
        q = lp1 * l * pv;
        dq = lp1 * (p * pv + l * dpv);
    }
}

// Bounds on |dq/dl| and |d2q/dl2| of log form N for |ln W| <= lb.
template <int N>
inline double c_curvature_bound(const double* k, double lb) {
    constexpr int p = table[N - 1].c_power, n = table[N - 1].n_coef;
    double sum = 0;
    if constexpr (n > 2) {
        double pw[its90_max_coef + 2];
        pw[0] = 1;
#pragma GCC unroll 8
        for (int j = 1; j < its90_max_coef + 2; ++j) pw[j] = pw[j - 1] * lb;
#pragma GCC unroll 8
        for (int i = 2; i < n; ++i) {
            const int m = p + i - 2;
            const double ci = std::fabs(k[i]);
            sum += ci * m * pw[m - 1];
            if (m >= 2) sum += ci * m * (m - 1) * pw[m - 2];
        }
    }
    return sum;
}

// Log form N (subranges 1..4): dW = a(W-1) + b(W-1) lnW + q(lnW), and
// d(dW)/dW, at w with l = ln w and iw = 1/w.
template <int N>
inline double log_deviation(const double* k, double w, double l, double iw, double* slope) {
    const double u = w - 1;
    double q, dq;
    c_terms<N>(k, l, q, dq);
    if (slope) *slope = k[0] + k[1] * (l + u * iw) + dq * iw;
    return u * (k[0] + k[1] * l) + q;
}

// W on the branch for wr, whose logarithm is lwr, by log form N; false
// where the bound does not settle it.
template <int N>
bool fast_log_ratio(const double* k, double wr, double lwr, double lo, double hi, double& out) {
    const double dwr = log_deviation<N>(k, wr, lwr, 0.0, nullptr);
    const double w0 = wr + dwr;
    const double r0 = dwr / wr;
    const double l0 = std::fabs(r0) <= short_log_r ? lwr + short_log1p(r0) : engine_log(w0);
    const double iw0 = 1 / w0;
    double ds;
    const double v = log_deviation<N>(k, w0, l0, iw0, &ds);
    const double s0 = 1 - ds;
    if (!(s0 > 0)) return false;
    const double inv_s = 1 / s0;
    const double eta = ((w0 - wr) - v) * inv_s;
    const double rho = 2 * std::fabs(eta);
    // The ball stays inside the bracket, and ln W over it within the
    // series' reach of l0.
    if (!(w0 - rho > lo && w0 + rho < hi && rho * iw0 <= short_log_r)) return false;
    const double iwm = iw0 / (1 - rho * iw0); // 1 / (w0 - rho)
    const double lb = std::fabs(l0) + rho * iwm;
    const double m = std::fabs(k[1]) * (iwm + iwm * iwm) + c_curvature_bound<N>(k, lb) * iwm * iwm;
    return settle(w0, wr, eta, m, inv_s, out, [&](double w) {
        return log_deviation<N>(k, w, l0 + short_log1p((w - w0) * iw0), 0.0, nullptr);
    });
}

// Polynomial form N (subranges 5..11): dW = a u + b u^2 + c u^3 (u = W - 1)
// and for subrange 6 d (W - W_Al)^2 above W_Al, and d(dW)/dW.
template <int N>
inline double poly_deviation(const double* k, double w_al, double w, double* slope) {
    constexpr int n = table[N - 1].n_coef;
    const double u = w - 1;
    double v;
    if constexpr (n == 1) {
        v = u * k[0];
        if (slope) *slope = k[0];
    } else if constexpr (n == 2) {
        v = u * (k[0] + u * k[1]);
        if (slope) *slope = k[0] + u * (2 * k[1]);
    } else {
        v = u * (k[0] + u * (k[1] + u * k[2]));
        if (slope) *slope = k[0] + u * (2 * k[1] + 3 * k[2] * u);
    }
    if constexpr (N == 6) {
        if (w > w_al) {
            const double e = w - w_al;
            v += k[3] * e * e;
            if (slope) *slope += 2 * k[3] * e;
        }
    }
    return v;
}

template <int N>
bool fast_poly_ratio(const double* k, double w_al, double wr, double lo, double hi, double& out,
                     double& out_inv_s) {
    constexpr int n = table[N - 1].n_coef;
    const double w0 = wr + poly_deviation<N>(k, w_al, wr, nullptr);
    double ds;
    const double v = poly_deviation<N>(k, w_al, w0, &ds);
    const double s0 = 1 - ds;
    if (!(s0 > 0)) return false;
    const double inv_s = 1 / s0;
    const double eta = ((w0 - wr) - v) * inv_s;
    const double rho = 2 * std::fabs(eta);
    if (!(w0 - rho > lo && w0 + rho < hi)) return false;
    // |g''| = |2b + 6c u (+ 2d)| over the ball.
    double m = 0;
    if constexpr (n > 1) m = 2 * std::fabs(k[1]);
    if constexpr (n > 2) m += 6 * std::fabs(k[2]) * (std::fabs(w0 - 1) + rho);
    if constexpr (N == 6) {
        if (w0 + rho > w_al) m += 2 * std::fabs(k[3]);
    }
    out_inv_s = inv_s;
    return settle(w0, wr, eta, m, inv_s, out,
                  [&](double w) { return poly_deviation<N>(k, w_al, w, nullptr); });
}

// Calls f.template operator()<N>() with N the subrange n, a compile-time
// constant there.  A curve holds only subranges 1..11.
template <class F>
inline decltype(auto) by_subrange(int n, F&& f) {
    switch (n) {
    case 1: return f.template operator()<1>();
    case 2: return f.template operator()<2>();
    case 3: return f.template operator()<3>();
    case 4: return f.template operator()<4>();
    case 5: return f.template operator()<5>();
    case 6: return f.template operator()<6>();
    case 7: return f.template operator()<7>();
    case 8: return f.template operator()<8>();
    case 9: return f.template operator()<9>();
    case 10: return f.template operator()<10>();
    default: return f.template operator()<11>();
    }
}

// W on the branch for the reference ratio wr by deviation d of subrange N
// (lwr the logarithm of wr, or NaN when not known), or NaN past a fold:
// the fast forward where its bound settles W, the bracketed solver
// otherwise.
template <int N>
inline double settle(const its90_curve& c, const its90_deviation& d, double wr, double lwr) {
    if (wr == 1) return 1.0;
    double lo, hi;
    if (!ratio_bracket(c, wr, lo, hi)) return nan;
    const double* k = d.coef.data();
    double w;
    bool done;
    if constexpr (N <= 4) {
        if (std::isnan(lwr)) lwr = engine_log(wr);
        done = fast_log_ratio<N>(k, wr, lwr, lo, hi, w);
    } else {
        double inv_s;
        done = fast_poly_ratio<N>(k, c.w_al, wr, lo, hi, w, inv_s);
    }
    return done ? w : solve_ratio(c, d, wr);
}


// Whether deviation N is evaluated against (9a) at t_c (see low_function).
template <int N>
inline bool low_side(double t_c) {
    if constexpr (N == 5) return t_c < tpw_c;
    else return N <= 4;
}

// W at t_c by deviation d of subrange N, as its90_ratio gives it.
template <int N>
inline double ratio_at(const its90_curve& c, const its90_deviation& d, double t_c) {
    double lwr;
    const double wr = reference_of(t_c, low_side<N>(t_c), nullptr, lwr);
    if constexpr (N >= 6) {
        // (10a) by Horner's rule is a long chain of dependent steps.  The
        // solve need not wait for it: it starts from the same polynomial by
        // Estrin's scheme, a few units in the last place away, and its last
        // step, with the slope it settled on, moves W to the exact Wr's;
        // what that leaves is of the order of (Wr - ahead)^2, nothing.
        const double wr_ahead = estrin<10>(coef_c, (t_c + 273.15 - 754.15) / 481);
        if (wr != 1 && (wr < 1) == (wr_ahead < 1) && std::fabs(wr - wr_ahead) <= 1e-14) {
            double lo, hi;
            if (!ratio_bracket(c, wr, lo, hi)) return nan;
            double w, inv_s;
            if (fast_poly_ratio<N>(d.coef.data(), c.w_al, wr_ahead, lo, hi, w, inv_s))
                return w + (wr - wr_ahead) * inv_s;
        }
    }
    return settle<N>(c, d, wr, lwr);
}

// Wr = W - dW(W) for a measured w, and in lwr ln Wr for the log forms
// (NaN for the others), from the ln W their deviation takes anyway.
template <int N>
double inverse_wr_of(const double* k, double w_al, double w, double& lwr) {
    if constexpr (N <= 4) {
        const double l = engine_log(w);
        const double dw = log_deviation<N>(k, w, l, 0.0, nullptr);
        const double wr = w - dw;
        const double r = -dw / w;
        lwr = std::fabs(r) <= short_log_r ? l + short_log1p(r) : engine_log(wr);
        return wr;
    } else {
        lwr = nan;
        return w - poly_deviation<N>(k, w_al, w, nullptr);
    }
}

// Wr of (10a) at 0.01 degC, 1 - 4.7e-9, computed on first use (a curve
// may be made while the program's globals are still being initialised).
inline double high_at_tpw() {
    static const double value = its90_reference(tpw_c, false);
    return value;
}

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
    double unused;
    return reference_of(t_c, below_tpw, slope, unused);
}

double its90_reference_inverse(double wr, bool below_tpw) {
    return reference_inverse_of(wr, below_tpw, nan);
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
        const double l = engine_log(w);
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
        const double w = by_subrange(upper.subrange, [&]<int N>() { return ratio_at<N>(c, upper, aluminium_c); });
        c.w_al = std::isnan(w) ? std::numeric_limits<double>::infinity() : w;
    }
    set_branch(c);
    // By the forward's own solver, so that the inverse takes the side the
    // forward used to the last bit.
    if (n == 2) c.w_split = by_subrange(upper.subrange, [&]<int N>() { return ratio_at<N>(c, upper, tpw_c); });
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
    return by_subrange(d.subrange, [&]<int N>() { return ratio_at<N>(c, d, t_c); });
}

double its90_ratio_slope(const its90_curve& c, double t_c) {
    const int part = its90_part_for_temperature(c, t_c);
    if (part < 0) return nan;
    const its90_deviation& d = c.dev[static_cast<std::size_t>(part)];
    const double w = its90_ratio(c, t_c);
    if (std::isnan(w)) return nan;
    double wr_s = nan;
    its90_reference(t_c, low_function(d.subrange, t_c < tpw_c), &wr_s);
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
    return by_subrange(d.subrange, [&]<int N>() {
        double lwr;
        const double wr = inverse_wr_of<N>(d.coef.data(), c.w_al, w, lwr);
        const double t_c = reference_inverse_of(wr, N <= 4 || (N == 5 && wr < high_at_tpw()), lwr);
        constexpr const its90_subrange_def& def = table[N - 1];
        return inside(t_c, def.t_lo - end_slack, def.t_hi + end_slack) ? t_c : nan;
    });
}

} // namespace resitab
