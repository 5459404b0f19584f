// The equation engine: coefficient sets and the curve functions of every
// element (the families that bind them are in calc/family.h).
//
// Every curve function has the curve_fn shape (x, tcr, coef, r0) and takes
// everything it uses through those arguments.  Forward functions take a
// temperature in degC and give a resistance in ohm; inverse functions take a
// resistance and give a temperature in degC.  Failure is reported only
// through the result: a forward function returns a negative value (-1.0 or
// -1000.0), an inverse function returns -1000.0.
#pragma once

#include <cmath>
#include <cstdint>

#include "calc/curve.h"
#include "calc/family.h"

namespace resitab {

// Callendar-Van Dusen sets: A, B, C.
extern const double tcr3923[3];
extern const double tcr392[3];
extern const double tcr391[3];
extern const double tcr385[3];    // DIN 43760 / IEC 751 (1983), alpha 0.00385
extern const double tcr385055[3]; // IEC 60751:2008 and ASTM E1137, alpha 0.00385055
extern const double tcr375[3];

// Nickel-iron sets: c1, c2, c3 below 0 degC, then c1, c2, c3 from 0 degC.
extern const double tcr518[6];
extern const double tcr527[6];

// Copper segments: k, c1, c2 of R = k*R0*(1 + c1*u + c2*u^2).
extern const double t50[3];  // below -50 degC, u = T + 200
extern const double t0[3];   // -50..150 degC, u = T
extern const double t150[3]; // above 150 degC, u = T - 150

// ITS-90 reference-function coefficients: A0..A12, B0..B15, C0..C9, D0..D9.
extern const double nomits[49];

// US nickel forward fit: row i serves -90 + 30*i <= T < -60 + 30*i;
// R = R0*(e0 + e1*T + e2*T^2 + e3*T^3).
inline constexpr double us_ni_forward_table[12][4] = {
    {0.998038, 0.00577901, 4.51922e-06, 1.88301e-08},
    {0.999555, 0.00585481, 5.78261e-06, 2.58489e-08},
    {1.0, 0.00589936, 7.26759e-06, 4.23487e-08},
    {1.0, 0.00589936, 7.26759e-06, 1.15464e-08},
    {1.00012, 0.00588747, 7.66375e-06, 7.14468e-09},
    {1.00233, 0.00577696, 9.50564e-06, -3.08809e-09},
    {0.994032, 0.00605347, 6.43246e-06, 8.29409e-09},
    {1.00702, 0.00572876, 9.13899e-06, 7.75926e-10},
    {0.891859, 0.00803204, -6.21616e-06, 3.48985e-08},
    {0.906025, 0.00779594, -4.90454e-06, 3.24696e-08},
    {1.10347, 0.00497525, 8.52733e-06, 1.11491e-08},
    {1.43736, 0.000801716, 2.5917e-05, -1.30033e-08},
};
// (Visible here for the benchmarks' inline reference loops.)

// The TCR window of a nickel-iron or nickel curve: a table's TCR selects
// the curve when it lies strictly within half_width of nominal.
struct tcr_window {
    double nominal;
    double half_width;
    bool holds(double tcr) const { return std::fabs(tcr - nominal) < half_width; }
};
inline constexpr tcr_window nife518_window{0.00518, 7e-06}; // nickel-iron, tcr518 set
inline constexpr tcr_window nife527_window{0.00527, 7e-06}; // nickel-iron, tcr527 set
inline constexpr tcr_window din_ni_window{0.00618, 7e-06};  // DIN nickel
inline constexpr tcr_window us_ni_window{0.00672, 5e-06};   // US nickel
// Platinum of IEC 60751:2008 (tcr385055), tested before the 0.00385 window
// that contains it.
inline constexpr tcr_window iec60751_2008_window{0.00385055, 2e-07};

// Which of two curves a TCR takes: a's inside a's window, b's inside b's,
// otherwise the one with the nearer nominal TCR (a on a tie or a NaN).
inline bool takes_first(double tcr, const tcr_window& a, const tcr_window& b) {
    if (a.holds(tcr)) return true;
    if (b.holds(tcr)) return false;
    return !(std::fabs(tcr - b.nominal) < std::fabs(tcr - a.nominal));
}

double pt_resistance(double temp, double tcr, const double* coef, double r0);
double pt_temperature(double res, double tcr, const double* coef, double r0);
double its_pt_resistance(double temp, double tcr, const double* coef, double r0);
double its_pt_temperature(double res, double tcr, const double* coef, double r0);
double cu_resistance(double temp, double tcr, const double* coef, double r0);
double cu_temperature(double res, double tcr, const double* coef, double r0);
double nife_resistance(double temp, double tcr, const double* coef, double r0);
double nife_temperature(double res, double tcr, const double* coef, double r0);
double din_ni_resistance(double temp, double tcr, const double* coef, double r0);
double din_ni_temperature(double res, double tcr, const double* coef, double r0);
double us_ni_resistance(double temp, double tcr, const double* coef, double r0);
double us_ni_temperature(double res, double tcr, const double* coef, double r0);

// The ITS-90 pair takes its reference coefficients from nomits and the
// thermometer's deviation through coef, laid out as its_layout says (null:
// the reference function itself).  Subranges other than 4 and 8 give no
// value here.
//
// ITS-90 deviation functions 4 and 8 with coefficients a, b: the
// thermometer's ratio W whose deviation equation W - Wr = dW(W) holds for
// the reference ratio wr, solved to convergence.  The root taken is the one
// that joins W = 1 at wr = 1 continuously.  Where that branch does not
// reach wr inside 0.001 <= W <= 4.29 (no root, a fold, or a curve that
// falls as it should rise) the result is 0.0, which the forward rejects.
double its_dev_4(double wr, double a4, double b4);
double its_dev_8(double wr, double a8, double b8);

// Fills coef[cvd_layout::fold_t] and coef[cvd_layout::fold_ratio] from
// the A, B, C in coef[0..2] (coef has room for both): for C > 0 the
// temperature in -200..0 degC where dR/dT = A + 2BT + C T^2 (4T - 300)
// falls to 0 (below it the curve rises again as T falls) and R/R0 there,
// or -infinity and 0 where it stays positive over -200..0 degC.  For
// C <= 0 nothing is written.  pt_temperature reads them: with C > 0 a
// resistance below the fold's, or an answer below the fold, has no
// temperature (the curve never reaches the one, and the other lies on the
// stretch past the fold, which gives a second temperature for the same
// resistance).
void set_cvd_fold(double* coef);

// The Callendar-Van Dusen set a catalogue platinum TCR selects: tcr3923
// above 0.003922, tcr392 within 7e-6 of 0.00392, tcr391 within 5e-6 of
// 0.00391, tcr385055 within 2e-7 of 0.00385055, tcr385 within 5e-6 of
// 0.00385 (outside that), otherwise tcr375.  Never null; no state.
const double* pt_cvd_set(double tcr);

// True when a catalogue TCR selects one of the family's curves by its own
// window rather than by the fallback of the binding (a nickel-iron or
// nickel TCR in none of the windows, or a copper TCR that the copper
// functions reject).  For the catalogue loader and checks of the data file.
bool tcr_selects_curve(int16_t family, double tcr);

// The custom coefficients a platinum curve accepts (NaN never does):
// 3.8E-3 <= A <= 4.9E-3, -1E-6 <= B <= -1E-7, -1E-11 <= C <= 0.1 for
// Callendar-Van Dusen, and every ITS-90 deviation coefficient in -1..1.
// The custom-table dialog and the table-file reader both test with these.
bool cvd_coeff_in_range(double a, double b, double c);
bool its_coeff_in_range(double a4, double b4, double a8, double b8);

// Those limits, and R0's, as values, lowest and highest accepted: for a
// caller that says which limit a value broke.
struct accepted_span {
    double low, high;
    bool holds(double x) const { return x >= low && x <= high; } // NaN never
};
inline constexpr accepted_span cvd_coeff_spans[3] = {{3.8E-3, 4.9E-3}, {-1E-6, -1E-7}, {-1E-11, 0.1}};
inline constexpr accepted_span its_coeff_span = {-1.0, 1.0};
inline constexpr accepted_span r0_span = {0.99, 6000.0};

// True when r0 lies in 0.99..6000 ohm, the values the custom table's R0
// prompt accepts (NaN never does); the table-file reader tests a custom
// table in use with it too.
bool r0_acceptable(double r0);

} // namespace resitab
