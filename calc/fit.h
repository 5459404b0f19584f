// Coefficients fitted to measured points by linear least squares.
//
// Callendar-Van Dusen: R = R0(1 + At + Bt^2 + C(t - 100)t^3) is linear in
// R0, R0A, R0B and R0C; C is fitted only when points below 0 degC are given
// (above 0 degC the C term is absent), and R0 can be held fixed.  ITS-90:
// with R at the triple point of water known, W - Wr = a(W - 1) + b g(W) is
// linear in a and b, with g = (W - 1) ln W for deviation function 4 (points
// from -189.3442 up to 0.01 degC) and g = (W - 1)^2 for function 8 (from
// 0.01 up to 419.527 degC).  Each solve is a column-pivoting QR on the
// column-scaled design matrix, so points that do not determine the unknowns
// are found by the rank and refused.  A fit holds its design a block of
// rows at a time (fit_block_rows) and its report keeps the points (shared
// with the caller's list), working each residual out when it is read, so
// that a fit of millions of points needs little more memory than they do.
//
// Uncertainty: without point uncertainties the covariance is (J'J)^-1 times
// the residual variance; with them (u_R, and u_t through the curve's slope)
// it is the unscaled (J'WJ)^-1, and chi^2/nu tells how well the stated
// uncertainties match the scatter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "calc/model.h"
#include "calc/points.h"

namespace resitab {

// Where each point lies against the fitted curve.
struct fit_residual {
    int line = 0;       // line of the points file
    double t_c = 0;     // measured temperature, degC
    double r_ohm = 0;   // measured resistance, ohm
    double r_fit = 0;   // fitted curve at t_c, ohm
    double mohm = 0;    // (r_ohm - r_fit) in milliohm
    double mk = 0;      // the same as a temperature: mohm / slope, in mK
};

// Residuals in short: how many, their root mean square and largest
// magnitude, in mK and in milliohm, and the first point of the largest
// |residual| in mK.
struct residual_summary {
    int count = 0;
    double rms_mk = 0, rms_mohm = 0;
    double largest_mk = 0, largest_mohm = 0;
    fit_residual worst;
};

// The summary of residuals given one at a time, in order.
class residual_tally {
public:
    void add(const fit_residual& r);
    // The summary of those added; none before the first.
    std::optional<residual_summary> summary() const;

private:
    residual_summary sum_;
    double mk2_ = 0, mohm2_ = 0;
};

// A points file's temperature as a Callendar-Van Dusen fit takes it: an
// end of the equation's range within 1e-9 degC is that end (1123.15 K
// reads as 850.0000000000001 degC), as the ITS-90 fits' range checks allow.
double cvd_fit_temperature(double t_c);

// The residuals of a fit, one a point of the file in order.  Each is worked
// out from its point and the fitted curve when it is read, so that a fit of
// millions of points holds no list of them: the points are those the fit
// was given (shared, not copied: point_list), the curve a copy of the
// fitted model.  A fit's residual at t_c is the same whether read here or
// worked out from report.model.
class fit_residuals {
public:
    fit_residuals() = default;
    fit_residuals(point_list points, const curve_model& model);

    std::size_t size() const { return points_.size(); }
    bool empty() const { return points_.empty(); }
    // The residual of point i, 0 <= i < size().
    fit_residual operator[](std::size_t i) const;

    // The residuals in order, each a fit_residual value.
    using iterator = index_iterator<fit_residuals, fit_residual>;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

private:
    point_list points_;
    curve_model model_;
};

struct fit_report {
    std::string error; // why the points were refused; the rest is then empty
    curve_model model; // the fitted curve; covariance over the fitted parameters

    bool r0_fitted = false;  // cvd: R0 was an unknown (not held fixed)
    bool has_c = false;      // cvd: C was fitted (points below 0 degC)
    bool has_4 = false;      // its90: deviation function 4 was fitted
    bool has_8 = false;      // its90: deviation function 8 was fitted
    bool rtpw_from_points = false; // its90: R_TPW came from the points at 0.01 degC

    int n_used = 0;          // points that entered the solve
    int dof = 0;             // degrees of freedom, n_used minus unknowns
    bool weighted = false;   // point uncertainties were given
    double chi2 = 0;         // weighted: sum of squared normalised residuals
    // False when no covariance could be estimated; uncertainty_note then
    // says why in plain words.
    bool uncertainty_known = false;
    std::string uncertainty_note;

    fit_residuals residuals;  // every point of the file, in order
    residual_summary summary; // of residuals
    double max_mk = 0;        // largest |residual| of the points
    double max_mohm = 0;
};

// A solve of at most this many rows (points besides the triple point of
// water) factorises its whole design at once; one of more takes them a
// block of this many at a time, each stacked beneath the triangular factor
// of the rows before it, which gives the whole factorisation's results to
// within rounding.
inline constexpr std::size_t fit_block_rows = 65536;

// Callendar-Van Dusen fit.  r0_fixed holds R0 instead of fitting it.
// Points must lie within -200..850 degC.
fit_report fit_cvd(const points_file& pts, std::optional<double> r0_fixed = std::nullopt);

// ITS-90 deviation-function fit.  r_tpw is R at 0.01 degC; without it the
// points must include one at 0.01 degC (several are averaged).  Every point
// must lie inside -189.3442..419.527 degC; functions with points in their
// subrange are fitted, each needing at least two points besides the triple
// point of water.
fit_report fit_its90(const points_file& pts, std::optional<double> r_tpw = std::nullopt);

// ITS-90 fit of the subranges low and high (high 0: low alone; otherwise
// one of 1..4 with one of 6..11, see its90_combination_problem), into an
// its90_sub model.  Every point must lie inside the subranges' union;
// each subrange needs at least as many points in its own part of the
// range (besides the triple point of water) as it has coefficients.
// R_TPW as for fit_its90.  Weights, when the points state uncertainties,
// take u_R through 1 - dW'(W) at the fitted coefficients; subrange 6's
// W_Al follows its fitted a, b, c.
fit_report fit_its90_subranges(const points_file& pts, int low, int high,
                               std::optional<double> r_tpw = std::nullopt);

} // namespace resitab
