#include "calc/calc.h"

#include <cmath>
#include <initializer_list>

#include "calc/elementary.h"

namespace resitab {

// Every constant below is the shortest decimal that reads back as the
// stored double.

const double tcr3923[3] = {0.003981531, -5.853116e-07, -4.35453e-12};
const double tcr392[3] = {0.0039848, -5.87e-07, -4e-12};
const double tcr391[3] = {0.0039692, -5.8495e-07, -4.2325e-12};
const double tcr385[3] = {0.003908, -5.8019e-07, -4.2735e-12};
const double tcr385055[3] = {0.0039083, -5.775e-07, -4.183e-12};
const double tcr375[3] = {0.0038102, -6.01888e-07, -6e-12};

const double tcr518[6] = {0.00468699, 8.58992e-06, 0.0, 0.00459818, 5.89404e-06, 0.0};
const double tcr527[6] = {0.00463189, 6.96196e-06, -1.72771e-08,
                          0.00463189, 6.96196e-06, -5.71203e-09};

const double t50[3] = {0.117058, 0.0392313, -7.45044e-06};
const double t0[3] = {1.0, 0.0042743, 0.0};
const double t150[3] = {1.641145, 0.00262628, 2.43732e-08};

const double nomits[49] = {
    // A0..A12
    -2.13534729, 3.18324720, -1.80143597, 0.71727204, 0.50344027, -0.61899395,
    -0.05332322, 0.28021362, 0.10715224, -0.29302865, 0.04459872, 0.11868632,
    -0.05248134,
    // B0..B15
    0.183324722, 0.240975303, 0.209108771, 0.190439972, 0.142648498, 0.077993465,
    0.012475611, -0.032267127, -0.075291522, -0.056470670, 0.076201285, 0.123893204,
    -0.029201193, -0.091173542, 0.001317696, 0.026025526,
    // C0..C9
    2.78157254, 1.64650916, -0.13714390, -0.00649767, -0.00234444, 0.00511868,
    0.00187982, -0.00204472, -0.00046122, 0.00045724,
    // D0..D9
    439.932854, 472.418020, 37.684494, 7.472018, 2.920828, 0.005184, -0.963864,
    -0.188732, 0.191203, 0.049025};

namespace {

constexpr int its_a = 0;  // first A coefficient in nomits
constexpr int its_b = 13; // first B coefficient
constexpr int its_c = 29; // first C coefficient
constexpr int its_d = 39; // first D coefficient

// Range tests are written as "not inside" so that a NaN argument is
// rejected like any other value outside the range.
bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A TCR up to this value marks a table without a catalogue TCR (the custom
// tables store 0).  It cannot serve as the slope of a linear start value.
constexpr double no_tcr = 1e-05;

// DIN nickel: R = R0*(1 + a*T + b*T^2 + d*T^4).
constexpr double din_a = 0.005485;
constexpr double din_b = 6.65e-06;
constexpr double din_d = 2.805e-11;


// US nickel inverse fit: with q = R/R0, row i serves
// 0.5 + i/6 <= q < 0.5 + (i + 1)/6; T = g0 + g1*q + g2*q^2 + g3*q^3.
constexpr double us_ni_inverse_table[16][4] = {
    {-178.625, 163.867, 37.3917, -22.4575},
    {-177.281, 157.822, 46.4596, -26.9914},
    {-176.171, 153.826, 51.2549, -28.9095},
    {-209.427, 253.594, -48.5127, 4.34632},
    {-221.409, 284.403, -74.9206, 11.8914},
    {-204.11, 245.481, -45.729, 4.59354},
    {-226.501, 290.263, -75.5841, 11.228},
    {-177.027, 201.21, -22.1522, 0.54163},
    {-220.525, 272.389, -60.9769, 7.60067},
    {-152.012, 169.619, -9.59181, -0.963518},
    {-146.333, 161.756, -5.96297, -1.5218},
    {-189.38, 217.102, -29.6826, 1.86672},
    {-173.971, 198.611, -22.2861, 0.880522},
    {-220.154, 250.567, -41.7699, 3.31599},
    {-250.44, 282.635, -53.0878, 4.64751},
    {-141.772, 173.966, -16.865, 0.622755},
};

// Positive root u of k*r0*(1 + c1*u + c2*u^2) = res for a copper segment.
double cu_segment_root(const double* seg, double res, double r0) {
    const double k = seg[0], c1 = seg[1], c2 = seg[2];
    return (std::sqrt(c1 * c1 - 4 * c2 * (1 - res / (k * r0))) - c1) / (2 * c2);
}

} // namespace

// ---- Platinum, Callendar-Van Dusen ---------------------------------------

double pt_resistance(double temp, double, const double* coef, double r0) {
    if (!inside(temp, -200, 850)) return -1.0;
    const double a = coef[0], b = coef[1], c = coef[2];
    if (temp >= 0) return r0 * (1 + temp * (a + b * temp));
    return r0 * (1 + temp * (a + temp * (b + c * temp * (temp - 100))));
}

void set_cvd_fold(double* coef) {
    const double a = coef[cvd_layout::a], b = coef[cvd_layout::b], c = coef[cvd_layout::c];
    if (!(c > 0)) return;
    // With A > 0 > B and C > 0 the slope is concave in -T, so it has one
    // zero below 0 degC; within the range when it is negative at -200.
    auto slope = [=](double t) { return a + t * (2 * b + c * t * (4 * t - 300)); };
    coef[cvd_layout::fold_t] = -HUGE_VAL;
    coef[cvd_layout::fold_ratio] = 0.0;
    double lo = -200, hi = 0;
    if (!(slope(lo) < 0) || !(slope(hi) > 0)) return;
    for (int pass = 0; pass < 200; ++pass) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        (slope(mid) < 0 ? lo : hi) = mid;
    }
    coef[cvd_layout::fold_t] = hi;
    coef[cvd_layout::fold_ratio] = 1 + hi * (a + hi * (b + c * hi * (hi - 100)));
}

double pt_temperature(double res, double tcr, const double* coef, double r0) {
    const double q = res / r0;
    if (!inside(q, 0.169, 3.91)) return -1000.0;
    const double a = coef[0], b = coef[1], c = coef[2];
    if (res >= r0) return (std::sqrt(a * a - 4 * b * (1 - res / r0)) - a) / (2 * b);
    // Below the fold's resistance the curve has no temperature.
    if (c > 0 && q < coef[cvd_layout::fold_ratio]) return -1000.0;

    // Linear start, then exactly two Newton steps.  A table without a
    // catalogue TCR (the custom table stores 0) takes the set's own mean
    // slope from 0 to 100 degC, A + 100*B, which is what a TCR means for a
    // Callendar-Van Dusen curve, so the start is as close as a catalogue
    // curve's.
    const double slope = tcr > no_tcr ? tcr : a + 100 * b;
    double temp = (q - 1) / slope;
    for (int step = 0; step < 2; ++step) {
        const double f = (1 - res / r0) + temp * (a + temp * (b + c * temp * (temp - 100)));
        const double df = a + temp * (2 * b + c * temp * (4 * temp - 300));
        temp = temp - f / df;
    }
    if (c > 0 && temp < coef[cvd_layout::fold_t]) return -1000.0;
    return temp;
}

// ---- Platinum, ITS-90 ----------------------------------------------------

namespace {

// Deviation function 4 as a map from the thermometer's ratio W to the
// reference ratio: Wr = W - a4*(W - 1) - b4*(W - 1)*ln W, with its slope;
// the _l forms take ln W from a caller that has it already.
double dev4_wr_l(double w, double ln_w, double a4, double b4) { return w - a4 * (w - 1) - b4 * (w - 1) * ln_w; }
double dev4_slope_l(double w, double ln_w, double a4, double b4) { return 1 - a4 - b4 * (ln_w + 1 - 1 / w); }
double dev4_wr(double w, double a4, double b4) { return dev4_wr_l(w, engine_log(w), a4, b4); }
double dev4_slope(double w, double a4, double b4) { return dev4_slope_l(w, engine_log(w), a4, b4); }

// The ratios a thermometer's W may take; outside them the curve has no
// value anyway, so the solver never looks further.
constexpr double w_lowest = 0.001;
constexpr double w_highest = 4.29;

// The point in [lo, hi] where the slope of deviation function 4 changes
// sign.  The slope is monotonic in W (ln W + 1 - 1/W only grows), so
// bisection finds it; it is needed only for coefficients whose curve folds
// back inside the accepted ratios.
double dev4_fold(double lo, double hi, double a4, double b4) {
    const bool rising = dev4_slope(hi, a4, b4) > dev4_slope(lo, a4, b4);
    for (int pass = 0; pass < 200 && hi - lo > 1e-16; ++pass) {
        const double mid = 0.5 * (lo + hi);
        if ((dev4_slope(mid, a4, b4) > 0) == rising) hi = mid;
        else lo = mid;
    }
    return 0.5 * (lo + hi);
}

// The deviation subranges of an ITS-90 curve's coefficients (see
// its_layout): the number below 0.01 degC and from there, 0 for none, and
// where each one's coefficients start.
int its_sub(const double* coef, std::size_t at) { return coef ? static_cast<int>(coef[at]) : 0; }
const double* its_sub_coef(const double* coef, std::size_t at) { return coef + at + 1; }

// True when a measured ratio lies on the branch the forward follows: the
// stretch from W = 1 over which the deviation's Wr keeps rising with W.
// Below W = 1 for function 4 (ln_w is ln W; ln 1 is 0):
bool dev4_on_curve(double w, double ln_w, double a4, double b4) {
    return w == 1 || (dev4_slope_l(1, 0.0, a4, b4) >= 0 && dev4_slope_l(w, ln_w, a4, b4) > 0);
}
// Above W = 1 for function 8:
bool dev8_on_curve(double w, double a8, double b8) {
    const double q = 1 - a8;
    return w == 1 || (q >= 0 && q - 2 * b8 * (w - 1) > 0);
}

} // namespace

namespace {

// The bracketed solve of deviation function 4: Newton's method kept inside
// the stretch of the branch through W = 1 that lies within the accepted
// ratios, falling back to bisection where a step would leave it.  It finds
// the bracket first, which costs a few logarithms, so it serves where the
// quick solve below cannot vouch for its answer.
double dev4_bracketed(double wr, double a4, double b4) {
    // The curve is the branch of solutions that passes through W = 1 at
    // Wr = 1.  Along it Wr grows with W, so it is the stretch around 1
    // where the slope is positive; beyond a fold there is no value.
    if (!(dev4_slope(1, a4, b4) >= 0)) return 0.0;
    double lo = w_lowest, hi = w_highest;
    if (!(dev4_slope(lo, a4, b4) > 0)) lo = dev4_fold(lo, 1, a4, b4);
    if (!(dev4_slope(hi, a4, b4) > 0)) hi = dev4_fold(1, hi, a4, b4);
    if (!(dev4_wr(lo, a4, b4) <= wr && wr <= dev4_wr(hi, a4, b4))) return 0.0;

    const double start_slope = 1 - a4;
    double w = start_slope > 0 ? 1 + (wr - 1) / start_slope : 0.5 * (lo + hi);
    if (!(w > lo && w < hi)) w = 0.5 * (lo + hi);
    for (int pass = 0; pass < 200; ++pass) {
        const double f = dev4_wr(w, a4, b4) - wr;
        if (f == 0) break;
        if (f < 0) lo = w;
        else hi = w;
        const double slope = dev4_slope(w, a4, b4);
        double next = w - f / slope;
        // A step too small to change W is convergence: W is a bracket end
        // now, and the test below would take it for a step outside.
        if (slope > 0 && next == w) break;
        if (!(slope > 0 && next > lo && next < hi)) next = 0.5 * (lo + hi);
        const double step = std::fabs(next - w);
        w = next;
        if (step < 1e-15 || hi - lo < 1e-15) break;
    }
    return w;
}


// Deviation function 4 solved from the reference ratio wr and its
// logarithm ln_wr, at the cost of one logarithm.  The first step is
// Halley's from W = Wr, where ln W is ln_wr and the function's curvature
// -b4 (W + 1) / W^2 is known; the next are Newton's, carrying ln W along by
// the logarithm of each step's ratio once that is small.  The slope is
// used multiplied by W, which spares its 1/W.  After a Newton step of
// relative size r the relative error left is about
// |b4| (W + 1) r^2 / (2 W slope), so the solve ends as soon as that is far
// below the last digit.  The answer is taken only where the slope is
// positive: the slope of Wr against W is monotonic in W, so a positive
// slope there and at W = 1 puts the root on the branch through W = 1, which
// is the root the bracketed solve finds.  Anything else goes to the
// bracketed solve.
double dev4_solve(double wr, double ln_wr, double a4, double b4) {
    const double slope_at_1 = 1 - a4; // ln 1 + 1 - 1/1 = 0
    if (!(slope_at_1 >= 0)) return 0.0;
    // W times the slope 1 - a4 - b4*(ln W + 1 - 1/W): positive where the
    // slope is, since W is.
    const auto w_slope = [a4, b4](double w, double l) { return w * (1 - a4 - b4 * (l + 1)) + b4; };
    const auto answer = [&](double w, double l) {
        return w_slope(w, l) > 0 && inside(w, w_lowest, w_highest) ? w : dev4_bracketed(wr, a4, b4);
    };

    double w = wr, l = ln_wr;
    {
        const double u = w - 1;
        const double f = -a4 * u - b4 * u * l; // W - Wr is 0 here
        const double ws = w_slope(w, l);
        if (!(ws > 0)) return dev4_bracketed(wr, a4, b4);
        const double inv_ws = 1 / ws;
        const double g = f * inv_ws; // Newton's step over W, with its sign turned
        if (g == 0) return answer(w, l);
        // Halley's correction factor 1 / (1 + b4 g (W + 1) / (2 W slope)),
        // to first order: the term is of the order of the deviation's
        // curvature times the step, and what it leaves the next step takes.
        const double r = -g * (1 - 0.5 * b4 * g * (w + 1) * inv_ws);
        w += r * w;
        l = std::fabs(r) <= short_log_r ? l + short_log1p(r) : engine_log(w);
    }
    for (int pass = 1; pass < 8; ++pass) {
        // W - Wr first: it is exact, so the rounding left is that of the
        // deviation's terms, far below the last digit of W.
        const double u = w - 1;
        const double f = (w - wr) - a4 * u - b4 * u * l;
        const double ws = w_slope(w, l);
        if (!(ws > 0)) break;
        const double inv_ws = 1 / ws;
        const double r = -f * inv_ws; // the step over W
        const double next = w + r * w;
        if (f == 0 || next == w) return answer(w, l);
        l = std::fabs(r) <= short_log_r ? l + short_log1p(r) : engine_log(next);
        w = next;
        if (0.5 * std::fabs(b4) * (w + 1) * r * r * inv_ws < 1e-18) return answer(w, l);
    }
    return dev4_bracketed(wr, a4, b4);
}

} // namespace

double its_dev_4(double wr, double a4, double b4) {
    if (!(wr > 0)) return dev4_bracketed(wr, a4, b4);
    return dev4_solve(wr, engine_log(wr), a4, b4);
}

double its_dev_8(double wr, double a8, double b8) {
    // With u = W - 1 and d = Wr - 1 the function reads b8*u^2 - q*u + d = 0,
    // q = 1 - a8.  The root that is 0 at d = 0 is 2d/(q + sqrt(q^2 - 4*b8*d)),
    // written so that it loses no digits when b8 is small; along it the slope
    // dWr/dW = q - 2*b8*u equals the square root and stays positive.  No real
    // root, or a branch that falls as W rises (q < 0), is outside the curve.
    const double q = 1 - a8, d = wr - 1;
    if (d == 0) return 1.0;
    if (!(q >= 0)) return 0.0;
    const double disc = q * q - 4 * b8 * d;
    if (!(disc >= 0)) return 0.0;
    const double den = q + std::sqrt(disc);
    if (!(den > 0)) return 0.0;
    return 1 + 2 * d / den;
}


namespace {

// The thermometer's ratio from the reference ratio w (ln_w its logarithm)
// by the deviation below 0.01 degC, and from 0.01 degC; 0 where this
// function has no value for it (a subrange evaluated elsewhere, or one that
// belongs to the other side).  Kept out of line so that the reference
// function, which has no deviation, keeps W in a register.
[[gnu::noinline]] double its_deviate_low(const double* coef, double w, double ln_w) {
    const double* k = its_sub_coef(coef, its_layout::low);
    switch (its_sub(coef, its_layout::low)) {
    case 0: return w;
    case 4: return dev4_solve(w, ln_w, k[0], k[1]);
    default: return 0.0;
    }
}

[[gnu::noinline]] double its_deviate_high(const double* coef, double w) {
    const double* k = its_sub_coef(coef, its_layout::high);
    switch (its_sub(coef, its_layout::high)) {
    case 0: return w;
    case 8: return its_dev_8(w, k[0], k[1]);
    default: return 0.0;
    }
}

} // namespace

double its_pt_resistance(double temp, double, const double* coef, double r0) {
    if (!inside(temp, -261, 965)) return -1.0;
    const double t90 = temp + 273.15;
    double w;
    if (temp < 0.01) {
        const double x = (engine_log(t90 / 273.16) + 1.5) / 1.5;
        const double p = horner<13>(nomits + its_a, x);
        w = engine_exp(p);
        if (coef) w = its_deviate_low(coef, w, p);
    } else {
        const double x = (t90 - 754.15) / 481;
        w = horner<10>(nomits + its_c, x);
        if (coef) w = its_deviate_high(coef, w);
    }
    if (!inside(w, 0.001, 4.29)) return -1000.0;
    return w * r0;
}

double its_pt_temperature(double res, double, const double* coef, double r0) {
    const double w = res / r0;
    if (!inside(w, 0.001, 4.29)) return -1000.0;
    // The deviation is a function of the measured ratio, so it is removed in
    // one evaluation.  A ratio the forward cannot reach (past the fold of a
    // strongly curved deviation) has no temperature on this curve.
    if (res < r0) {
        double wr = w;
        if (coef) switch (its_sub(coef, its_layout::low)) {
        case 0: break;
        case 4: {
            const double* k = its_sub_coef(coef, its_layout::low);
            const double l = engine_log(w);
            if (!dev4_on_curve(w, l, k[0], k[1])) return -1000.0;
            wr = dev4_wr_l(w, l, k[0], k[1]);
            break;
        }
        default: return -1000.0;
        }
        if (!inside(wr, 0.001, 4.29)) return -1000.0;
        const double x = (engine_exp(engine_log(wr) / 6) - 0.65) / 0.35;
        return 273.16 * horner<16>(nomits + its_b, x) - 273.15;
    }
    double wr = w;
    if (coef) switch (its_sub(coef, its_layout::high)) {
    case 0: break;
    case 8: {
        const double* k = its_sub_coef(coef, its_layout::high);
        if (!dev8_on_curve(w, k[0], k[1])) return -1000.0;
        wr = w - (k[0] * (w - 1) + k[1] * ((w - 1) * (w - 1)));
        break;
    }
    default: return -1000.0;
    }
    if (!inside(wr, 0.001, 4.29)) return -1000.0;
    const double x = (wr - 2.64) / 1.64;
    return horner<10>(nomits + its_d, x);
}

// ---- Copper --------------------------------------------------------------

double cu_resistance(double temp, double tcr, const double* coef, double r0) {
    if (!(tcr - 0.00427 <= 0.1)) return -1.0;
    if (!inside(temp, -100, 260)) return -1.0;
    if (coef != nullptr) return -1.0;
    const double* seg = t0;
    double u = temp;
    if (temp < -50) {
        seg = t50;
        u = temp + 200;
    } else if (temp > 150) {
        seg = t150;
        u = temp - 150;
    }
    return seg[0] * r0 * (1 + u * (seg[1] + seg[2] * u));
}

double cu_temperature(double res, double tcr, const double* coef, double r0) {
    const double q = res / r0;
    if (!inside(q, 0.11, 2.2)) return -1000.0;
    if (!(tcr - 0.00427 <= 0.1)) return -1000.0;
    if (coef != nullptr) return -1000.0;
    const double linear = (q - 1) / t0[1];
    if (linear < -50) return cu_segment_root(t50, res, r0) - 200;
    if (linear > 150) return cu_segment_root(t150, res, r0) + 150;
    return linear;
}

// ---- Nickel-iron ---------------------------------------------------------

double nife_resistance(double temp, double, const double* coef, double r0) {
    if (!inside(temp, -100, 205)) return -1.0;
    const double* c = temp >= 0 ? coef + 3 : coef;
    return r0 * (1 + temp * (c[0] + temp * (c[1] + c[2] * temp)));
}

double nife_temperature(double res, double tcr, const double* coef, double r0) {
    const double q = res / r0;
    if (!inside(q, 0.6, 2.2)) return -1000.0;
    const double* c = res >= r0 ? coef + 3 : coef;
    if (nife518_window.holds(tcr))
        return (std::sqrt(c[0] * c[0] - 4 * c[1] * (1 - res / r0)) - c[0]) / (2 * c[1]);

    // As for platinum, a table without a catalogue TCR starts from the
    // set's mean slope from 0 to 100 degC.
    const double slope = tcr > no_tcr ? tcr : coef[3] + 100 * (coef[4] + 100 * coef[5]);
    double temp = (q - 1) / slope;
    for (int step = 0; step < 2; ++step) {
        const double f = (1 - res / r0) + temp * (c[0] + temp * (c[1] + c[2] * temp));
        const double df = c[0] + temp * (2 * c[1] + 3 * c[2] * temp);
        temp = temp - f / df;
    }
    return temp;
}

// ---- DIN nickel ----------------------------------------------------------

double din_ni_resistance(double temp, double, const double* coef, double r0) {
    if (coef != nullptr) return -1000.0;
    if (!(temp >= -80)) return -1000.0;
    if (!(temp <= 180)) return -1000.0;
    return r0 * (1 + temp * (din_a + temp * (din_b + din_d * (temp * temp))));
}

double din_ni_temperature(double res, double, const double* coef, double r0) {
    if (coef != nullptr) return -1000.0;
    const double q = res / r0;
    if (!inside(q, 0.694, 2.233)) return -1000.0;
    // Fixed slope for the start, whatever the table's TCR.
    double temp = (q - 1) / 0.00618;
    for (int step = 0; step < 2; ++step) {
        const double f = (1 - q) + temp * (din_a + temp * (din_b + din_d * (temp * temp)));
        const double df = din_a + temp * (2 * din_b + 4 * din_d * (temp * temp));
        temp = temp - f / df;
    }
    return temp;
}

// ---- US nickel -----------------------------------------------------------

double us_ni_resistance(double temp, double, const double* coef, double r0) {
    if (coef != nullptr) return -1000.0;
    if (!inside(temp, -80, 260)) return -1.0;
    const double* e = us_ni_forward_table[static_cast<int>((temp + 90) / 30)];
    return r0 * (e[0] + temp * (e[1] + temp * (e[2] + e[3] * temp)));
}

double us_ni_temperature(double res, double, const double* coef, double r0) {
    if (coef != nullptr) return -1000.0;
    if (!(res > 0)) return -1000.0;
    const double q = res / r0;
    if (!inside(q, 0.54, 3.17)) return -1000.0;
    int row = static_cast<int>((q - 0.5) * 6);
    if (row > 15) row = 15;
    const double* g = us_ni_inverse_table[row];
    return g[0] + q * (g[1] + q * (g[2] + g[3] * q));
}

// ---- Coefficient sets by TCR ---------------------------------------------

const double* pt_cvd_set(double tcr) {
    if (tcr > 0.003922) return tcr3923;
    if (std::fabs(tcr - 0.00392) < 7e-06) return tcr392;
    if (std::fabs(tcr - 0.00391) < 5e-06) return tcr391;
    if (iec60751_2008_window.holds(tcr)) return tcr385055;
    if (std::fabs(tcr - 0.00385) < 5e-06) return tcr385;
    return tcr375;
}

bool cvd_coeff_in_range(double a, double b, double c) {
    return cvd_coeff_spans[0].holds(a) && cvd_coeff_spans[1].holds(b) && cvd_coeff_spans[2].holds(c);
}

bool its_coeff_in_range(double a4, double b4, double a8, double b8) {
    for (double v : {a4, b4, a8, b8})
        if (!its_coeff_span.holds(v)) return false;
    return true;
}

bool r0_acceptable(double r0) { return r0_span.holds(r0); }

} // namespace resitab
