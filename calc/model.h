// A platinum curve as a self-contained model: Callendar-Van Dusen with its
// own R0, A, B, C, or the ITS-90 reference function with deviation functions
// 4 and 8 and its own R at the triple point of water.  Fits produce one,
// model files store one, and uncertainty propagation and deviation columns
// evaluate one without touching the current table's binding.
//
// The ITS-90 forward here solves the deviation equation to convergence
// (Newton's method on the measured ratio W), so a model reproduces exactly
// the points a fit was made from.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "calc/curve.h"
#include "calc/its90_sub.h"

namespace resitab {

// cvd and its90 (deviation functions 4 and 8, the engine's own solver) are
// the curves of model files of version 1; its90_sub is a curve of one or
// two ITS-90 subranges of any number (calc/its90_sub.h), version 2.
enum class model_kind { cvd, its90, its90_sub };

// Parameters a model can carry uncertainty for.  sub_first + 7 k + i is
// coefficient i of subrange k (0: the lower-numbered) of an its90_sub model.
enum class model_param { r0, a, b, c, a4, b4, a8, b8, sub_first };

// The parameter for coefficient i of an its90_sub model's subrange k.
inline model_param sub_param(std::size_t k, std::size_t i) {
    return static_cast<model_param>(static_cast<int>(model_param::sub_first) +
                                    static_cast<int>(k * its90_max_coef + i));
}

// "R0", "A", ... ; for an ITS-90 model r0 reads "R_TPW".  An its90_sub
// model's coefficients need the model: see the overload below.
const char* param_name(model_param p, model_kind kind);

struct curve_model {
    model_kind kind = model_kind::cvd;
    double r0 = 100.0;           // R0 at 0 degC (cvd) or R at 0.01 degC (its90), ohm
    std::array<double, 3> cvd{}; // A, B, C
    std::array<double, 4> its{}; // a4, b4, a8, b8
    its90_curve sub;             // its90_sub: its subranges (made by its90_make_curve)
    double t_lo = 0.0;           // range the curve was fitted over, degC
    double t_hi = 0.0;
    // Covariance of the parameters in params (row-major, params.size()
    // squared), or both empty when no uncertainty is known.
    std::vector<model_param> params;
    std::vector<double> cov;
};

// The name of parameter p of m: as above, or for an its90_sub model the
// subrange's own coefficient name ("a7", "c6", "d").
const char* param_name(const curve_model& m, model_param p);

// Value of one parameter of the model.
double param_value(const curve_model& m, model_param p);

// An its90_sub model of R_TPW r_tpw and the deviations given (one or two),
// over their subranges' union.  "" when made; otherwise why not (see
// its90_make_curve) and out unchanged.
std::string make_sub_model(double r_tpw, const its90_deviation* devs, int n, curve_model& out);

// ITS-90 reference ratio Wr at t_c (degC): the A function below 0.01 degC,
// the C function from there.  Valid over -259.3467..961.78 degC.
double its_reference_ratio(double t_c);
// dWr/dT of the same function, per kelvin.
double its_reference_slope(double t_c);

// The thermometer's ratio W from the reference ratio wr by deviation
// function 4 (below 0.01 degC, with a = a4, b = b4) or 8 (with a8, b8),
// solved to convergence by the engine (its_dev_4, its_dev_8) on the root
// through W = 1.  Returns NaN where that branch has no W within 0.001..4.29.
double its_deviation_solve(double wr, bool function4, double a, double b);

// Resistance at t_c, ohm.  NaN outside the equation's own range
// (-200..850 degC for cvd, -259.3467..961.78 degC for its90).
double model_resistance(const curve_model& m, double t_c);
// dR/dT at t_c, ohm per K.
double model_slope(const curve_model& m, double t_c);
// Temperature at resistance r, degC, by Newton's method on the forward
// curve to 1e-10 K.  NaN when r has no temperature in the equation's range.
double model_temperature(const curve_model& m, double r);
// dR/dp at t_c for each parameter in m.params, in that order.
std::vector<double> model_gradient(const curve_model& m, double t_c);

// The model as a bound curve at full double precision: the custom family of
// its kind with its own R0 (or R_TPW) and coefficients, the engine's
// forward, and for the inverse model_temperature (converged, not the
// two-step inverse of the custom tables).
curve model_curve(const curve_model& m);

// Standard uncertainty of parameter i of m.params (the root of the diagonal).
double param_uncertainty(const curve_model& m, std::size_t i);

// "" when the custom-table limits accept the model (R0 or R_TPW in
// 0.99..6000 ohm; A in 3.8e-3..4.9e-3, B in -1e-6..-1e-7, C in -1e-11..0.1;
// a4, b4, a8, b8 in -1..1); otherwise a message naming the first value
// outside, e.g. "A = 0.0051 is outside 3.8e-3..4.9e-3".
std::string model_limits_problem(const curve_model& m);

} // namespace resitab
