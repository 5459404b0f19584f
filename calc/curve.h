// A bound curve: one element's equation with its coefficients, R0 and TCR,
// its forward and inverse functions and the range the equation is valid
// over, as one value.  The screen's current table, a model file and every
// other curve the program evaluates are such values; the functions get
// everything they use through their arguments.
#pragma once

#include <array>
#include <cstddef>

namespace resitab {

// One curve function: forward (x = temperature in degC, result ohm) or
// inverse (x = resistance in ohm, result degC).  coef may be null.
// Failure is reported only through the result: a forward function returns
// a negative value (-1.0 or -1000.0), an inverse function -1000.0.
using curve_fn = double (*)(double x, double tcr, const double* coef, double r0);

struct family_row;

// Room for the largest coefficient list a family binds.
constexpr std::size_t curve_coef_count = 16;

// The layout of an ITS-90 curve's coefficients: a thermometer deviation as
// a list of up to two subranges, one below 0.01 degC and one from there.
// Each is its subrange number (0: none, the reference function as it
// stands) followed by that subrange's coefficients.  The custom deviation
// functions of the custom table are subranges 4 (a4, b4) and 8 (a8, b8).
// A curve bound without coefficients is the reference function itself.
namespace its_layout {
constexpr std::size_t low = 0;       // subrange number below 0.01 degC (1..5, or 0)
constexpr std::size_t high = 8;      // subrange number from 0.01 degC (6..11, or 0)
constexpr std::size_t per_sub = 7;   // coefficients after each number
} // namespace its_layout

// The layout of a Callendar-Van Dusen curve's coefficients: A, B and C,
// and for a set with C > 0 (a custom one; no catalogue set has it) the fold
// its curve may have below 0 degC, found once when the set is bound
// (set_cvd_fold, calc/calc.h).  A set with C <= 0 (and A > 0 > B, as every
// accepted set has) rises all the way and carries only A, B, C.
namespace cvd_layout {
constexpr std::size_t a = 0, b = 1, c = 2;
constexpr std::size_t fold_t = 3;     // where dR/dT = 0 within -200..0 degC; -infinity for none
constexpr std::size_t fold_ratio = 4; // R/R0 there, the lowest the curve reaches; 0 for none
} // namespace cvd_layout

struct curve {
    const family_row* family = nullptr; // null: nothing bound
    const char* set = "";               // the coefficient set or function pair bound ("tcr385", "copper")
    double r0 = 0.0;                    // R0, or R at the triple point of water for ITS-90, ohm
    double tcr = 0.0;                   // the table's TCR (0 for the custom tables)
    std::array<double, curve_coef_count> coef{};
    bool has_coef = false;              // false: the functions are called with a null coef
    curve_fn forward = nullptr;
    curve_fn inverse = nullptr;
    double low_c = 0.0;                 // range the equation is valid over, degC
    double high_c = 0.0;

    bool bound() const { return forward != nullptr && inverse != nullptr; }
    const double* coefficients() const { return has_coef ? coef.data() : nullptr; }
    // Resistance at t_c (degC) and temperature at res (ohm), with the
    // functions' own failure values; -1.0 and -1000.0 when nothing is bound.
    double resistance(double t_c) const { return forward ? forward(t_c, tcr, coefficients(), r0) : -1.0; }
    double temperature(double res) const {
        return inverse ? inverse(res, tcr, coefficients(), r0) : -1000.0;
    }
};

} // namespace resitab
