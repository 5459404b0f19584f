// First-order (GUM) propagation of uncertainty through a curve.  A
// resistance uncertainty becomes a temperature uncertainty through the
// curve's slope, and the other way round; a fitted model adds the
// contribution of its coefficients, g' V g with g the sensitivities of the
// result to the coefficients and V their covariance.
#pragma once

#include <cstddef>
#include <vector>

#include "calc/model.h"

namespace resitab {

enum class propagate_dir {
    t_from_r, // input a resistance, result a temperature
    r_from_t, // input a temperature, result a resistance
};

struct propagation {
    double u_input = 0;  // the input's uncertainty carried to the result
    double u_model = 0;  // the coefficients' contribution (0 without covariance)
    double u = 0;        // combined standard uncertainty, sqrt of the sum of squares
    double k = 2;        // coverage factor
    double expanded = 0; // k * u
};

// dir: which way; slope: dR/dT at the point (ohm/K); u_in: the input's
// standard uncertainty (ohm for t_from_r, K for r_from_t); grad: dR/dp for
// each parameter at the point; cov: their covariance, row-major (empty for
// none); k: coverage factor.
propagation propagate(propagate_dir dir, double slope, double u_in, const std::vector<double>& grad,
                      const std::vector<double>& cov, double k);

// Null when cov (n x n, row-major, finite) is a covariance matrix: its
// variances are 0 or more, it is symmetric (to 1e-9 of the larger of two
// mirrored entries) and positive semidefinite, judged by an LDL^T (with
// the largest diagonal as each pivot) of its correlation matrix, whose
// every pivot must lie above -1e-12.  A parameter of variance 0 must have
// no covariance with the others.  Otherwise what is wrong: "has a negative
// variance", "is not symmetric", "is not positive semidefinite (a
// covariance matrix must be)".
const char* covariance_problem(const std::vector<double>& cov, std::size_t n);

// The same for a model at temperature t_c: slope, gradient and covariance
// come from the model.
propagation propagate_model(const curve_model& m, propagate_dir dir, double t_c, double u_in, double k);

} // namespace resitab
