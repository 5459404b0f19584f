// The deviation functions of every ITS-90 subrange of the platinum
// resistance thermometer, and curves made of one or two of them.
//
// Subranges are numbered 1 to 11 as calibration certificates number them
// (not by the scale's section numbers):
//
//   1  13.8033 K .. 273.16 K   a(W-1) + b(W-1)lnW + sum i=1..5 ci (lnW)^(i+2)
//   2  24.5561 K .. 273.16 K   a(W-1) + b(W-1)lnW + sum i=1..3 ci (lnW)^i
//   3  54.3584 K .. 273.16 K   a(W-1) + b(W-1)lnW + c1 (lnW)^2
//   4  83.8058 K .. 273.16 K   a(W-1) + b(W-1)lnW
//   5  234.3156 K .. 302.9146 K  a(W-1) + b(W-1)^2
//   6  273.15 K .. 1234.93 K   a(W-1) + b(W-1)^2 + c(W-1)^3 + d(W - W_Al)^2,
//                              the d term above 660.323 degC only
//   7  273.15 K .. 933.473 K   a(W-1) + b(W-1)^2 + c(W-1)^3
//   8  273.15 K .. 692.677 K   a(W-1) + b(W-1)^2
//   9  273.15 K .. 505.078 K   a(W-1) + b(W-1)^2
//  10  273.15 K .. 429.7485 K  a(W-1)
//  11  273.15 K .. 302.9146 K  a(W-1)
//
// W = R(T90)/R(273.16 K) is the thermometer's ratio and the deviation is
// W - Wr(T90), with Wr the reference function of the side of the triple
// point of water the temperature lies on (subrange 5 spans both sides).
// W_Al is the thermometer's own ratio at the aluminium point, which the a,
// b and c of subrange 6 fix (the d term is zero there).
//
// A curve holds one subrange of 1..11, or one of 1..4 (below the triple
// point) with one of 6..11 (above it); subrange 5 stands alone.  Its range
// is the union of its subranges; below 0.01 degC the lower subrange serves,
// from there the upper one (which also reaches down to 0 degC when it is
// alone).
//
// Root rule: the forward solves W - dW(W) = Wr(T) for W on the branch that
// passes through W = 1, the stretch around 1 over which W - dW(W) keeps
// rising (within the ratios 0.001..4.29).  Beyond a fold of that branch
// there is no value, in either direction.  The inverse takes Wr = W - dW(W)
// and the reference function's inverse (of the side the forward used: the
// upper one from the W it gives at 0.01 degC), refined by Newton's method on the
// reference function itself until the step is below 1e-12 in its variable
// (a few 1e-10 K), so forward and inverse agree to about 1e-10 K.
//
// Failures are NaN.  Temperatures are degC; ratios are W, not ohm.
#pragma once

#include <array>
#include <string>

namespace resitab {

constexpr int its90_max_coef = 7; // subrange 1: a, b, c1..c5

// What the scale fixes about one subrange.
struct its90_subrange_def {
    int number;        // 1..11
    double t_lo, t_hi; // range, degC, ends included
    int n_coef;        // coefficients in the order below
    bool log_form;     // 1..4: a(W-1) + b(W-1)lnW + sum ci (lnW)^(p+i-1)
    int c_power;       // log form: the power of ln W that c1 multiplies
    const char* names[its90_max_coef]; // "a4", "b4"; "a6", "b6", "c6", "d"; "a1", "b1", "c1".."c5"
};

// The row of subrange n, or nullptr outside 1..11.
const its90_subrange_def* its90_subrange(int n);

// One subrange's deviation function: the subrange number and its
// coefficients in the order of its90_subrange_def::names (unused ones 0).
struct its90_deviation {
    int subrange = 0;
    std::array<double, its90_max_coef> coef{};
};

// "" when the subranges form an allowed curve (high 0 means none): one of
// 1..11, or one of 1..4 with one of 6..11.  Otherwise the reason, e.g.
// "subrange 5 stands alone".  low must be the lower-numbered one.
std::string its90_combination_problem(int low, int high);

// A curve ready for evaluation: made only by its90_make_curve, which also
// finds the branch and W_Al once.
struct its90_curve {
    int count = 0;                      // 1 or 2
    std::array<its90_deviation, 2> dev; // by subrange number, lowest first
    double t_lo = 0, t_hi = 0;          // union of the subranges, degC
    double w_al = 0;                    // subrange 6: W at 660.323 degC
    double branch_lo = 1, branch_hi = 1; // the branch through W = 1: (lo, hi)
    double wr_lo = 1, wr_hi = 1;         // Wr at the branch's ends
    double w_split = 1;                  // two subranges: W of the upper one at 0.01 degC
};

// A curve of the deviations given (one or two, in any order).  On refusal
// *problem says why and the curve has count 0.  A curve whose branch does
// not leave W = 1 is made (it has no values away from W = 1).
its90_curve its90_make_curve(const its90_deviation* devs, int n, std::string* problem);

// Reference ratio Wr at t_c and dWr/dT (per K), from the function of the
// side of the triple point: below 0.01 degC equation (9a) of the scale,
// from there (10a).  below_tpw chooses (9a) for 0 <= t_c < 0.01 as well,
// (10a) otherwise for t_c >= 0.  NaN outside -259.3467..961.78 degC.
double its90_reference(double t_c, bool below_tpw, double* slope = nullptr);
// The temperature whose reference ratio is wr on the side asked
// (below_tpw: (9a) over 13.8033..273.16 K, otherwise (10a) over
// 273.15..1234.93 K), converged from the scale's inverse functions (9b),
// (10b).  NaN where the side has no such temperature.
double its90_reference_inverse(double wr, bool below_tpw);

// dW of the deviation at w, and d(dW)/dW in *slope.  w_al serves
// subrange 6.
double its90_deviation_value(const its90_deviation& d, double w_al, double w,
                             double* slope = nullptr);
// The partial derivatives of dW in each coefficient at w (n_coef values;
// for subrange 6 the d term's with W_Al held).
void its90_deviation_basis(const its90_deviation& d, double w_al, double w,
                           double out[its90_max_coef]);

// Index in dev of the deviation serving t_c (or -1 outside the curve).
int its90_part_for_temperature(const its90_curve& c, double t_c);

// W at t_c, or NaN outside the range or past a fold.
double its90_ratio(const its90_curve& c, double t_c);
// dW/dT at t_c, per K; NaN where there is no value.
double its90_ratio_slope(const its90_curve& c, double t_c);
// t_c for a measured ratio w, or NaN when w is off the branch or its
// temperature is outside the range.
double its90_temperature(const its90_curve& c, double w);

} // namespace resitab
