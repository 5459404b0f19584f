#include "calc/fit.h"

#include "calc/its90_sub.h"
#include "calc/elementary.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

namespace resitab {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double its_low_4 = -189.3442; // lowest point of deviation function 4, degC
constexpr double its_high_8 = 419.527;  // highest point of deviation function 8, degC
constexpr double its_branch = 0.01;

struct lsq {
    std::string error;
    VectorXd x;          // the unknowns
    MatrixXd inv_normal; // (J'WJ)^-1
    Eigen::Index rows = 0; // of the design
    double rss = 0;      // sum of w (y - Jx)^2, w 1 when unweighted
};

// Rows first .. first + j.rows() - 1 of a solve's design: the matrix j
// (all 0 when given), the right-hand side y and, in a weighted solve, the
// weights w (sized to match; empty otherwise).  A solve asks for its rows
// in order from 0.  "" or why a point is refused.
using fill_rows = std::function<std::string(Eigen::Index first, Eigen::Ref<MatrixXd> j, Eigen::Ref<VectorXd> y,
                                            Eigen::Ref<VectorXd> w)>;

std::string fmt(double v) {
    std::ostringstream s;
    s.precision(10);
    s << v;
    return s.str();
}

std::string list_names(const std::vector<std::string>& names) {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) s += i + 1 == names.size() ? " and " : ", ";
        s += names[i];
    }
    return s;
}

std::string too_few_temperatures(const std::vector<std::string>& names) {
    return "the points do not determine " + list_names(names) + " (they lie at too few different temperatures)";
}

// The unknowns, covariance and residual sum from the column-pivoting QR of
// the column-scaled design a (norm the scales): shared by both solves.
std::string solve_scaled(const MatrixXd& a, const VectorXd& norm, const std::vector<std::string>& names,
                         Eigen::ColPivHouseholderQR<MatrixXd>& qr, lsq& out) {
    const Eigen::Index p = a.cols();
    qr.setThreshold(1e-11);
    qr.compute(a);
    if (qr.rank() < p) return too_few_temperatures(names);
    const MatrixXd r = qr.matrixQR().topLeftCorner(p, p).triangularView<Eigen::Upper>();
    const MatrixXd rinv = r.triangularView<Eigen::Upper>().solve(MatrixXd::Identity(p, p));
    const MatrixXd perm = qr.colsPermutation();
    const MatrixXd ata_inv = perm * rinv * rinv.transpose() * perm.transpose();
    out.inv_normal = norm.cwiseInverse().asDiagonal() * ata_inv * norm.cwiseInverse().asDiagonal();
    return "";
}

std::string zero_column(const VectorXd& norm, const std::vector<std::string>& names) {
    for (Eigen::Index k = 0; k < norm.size(); ++k)
        if (!(norm(k) > 0)) return "the points do not determine " + list_names(names);
    return "";
}

// Weighted linear least squares over the whole design at once.  Rows are
// scaled by the root of their weight and columns by their norm, so that
// the rank test of the column-pivoting QR compares like with like; one
// step of refinement recovers the last digits the scaling may cost.
lsq solve_whole(const MatrixXd& j, const VectorXd& y, const VectorXd& w, const std::vector<std::string>& names) {
    lsq out;
    const Eigen::Index n = j.rows();
    out.rows = n;
    const VectorXd sw = w.size() ? VectorXd(w.cwiseSqrt()) : VectorXd::Ones(n);
    MatrixXd a = sw.asDiagonal() * j;
    const VectorXd yw = sw.asDiagonal() * y;
    VectorXd norm = a.colwise().norm();
    if (std::string why = zero_column(norm, names); !why.empty()) {
        out.error = why;
        return out;
    }
    a = a * norm.cwiseInverse().asDiagonal();
    Eigen::ColPivHouseholderQR<MatrixXd> qr;
    if (std::string why = solve_scaled(a, norm, names, qr, out); !why.empty()) {
        out.error = why;
        return out;
    }
    VectorXd z = qr.solve(yw);
    z += qr.solve(VectorXd(yw - a * z));
    out.x = norm.cwiseInverse().asDiagonal() * z;
    const VectorXd resid = y - j * out.x;
    out.rss = w.size() ? (resid.array().square() * w.array()).sum() : resid.squaredNorm();
    return out;
}

// The message for a held R0, or an R_TPW given, with which the fit of
// points at enough different temperatures cannot be computed in doubles:
// used(i) says whether point i makes a row.
std::string too_far(const char* name, double value, const point_list& pts,
                    const std::function<bool(std::size_t)>& used) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (used(i)) {
            lo = std::min(lo, pts.r_ohm(i));
            hi = std::max(hi, pts.r_ohm(i));
        }
    return std::string(name) + " = " + fmt(value) + " ohm is too far from the points' resistances (" +
           fmt(lo) + " to " + fmt(hi) + " ohm) for their fit to be computed";
}

// The blocks' part of a solve of more than one block: each block, its rows
// scaled by the root of their weights, goes beneath the triangular factor
// r of the rows before it, and the QR of that stack gives the factor of all
// the rows so far; the right-hand side (the rows' y, or with x given their
// residual y - Jx) goes through the same reflections into c, and what falls
// below the factor's rows adds to rss.  "" or fill's refusal.
std::string add_blocks(Eigen::Index n, Eigen::Index p, bool weighted, const fill_rows& fill, const VectorXd* x,
                       MatrixXd& r, VectorXd& c, double& rss) {
    const auto block = static_cast<Eigen::Index>(fit_block_rows);
    r.setZero(p, p);
    c.setZero(p);
    rss = 0;
    MatrixXd stack;
    VectorXd rhs, w;
    for (Eigen::Index first = 0; first < n; first += block) {
        const Eigen::Index m = std::min(block, n - first);
        stack.setZero(p + m, p);
        rhs.resize(p + m);
        w.resize(weighted ? m : 0);
        if (std::string why = fill(first, stack.bottomRows(m), rhs.tail(m), w); !why.empty()) return why;
        if (x) rhs.tail(m) -= stack.bottomRows(m) * *x;
        if (weighted) {
            const VectorXd sw = w.cwiseSqrt();
            stack.bottomRows(m).array().colwise() *= sw.array();
            rhs.tail(m).array() *= sw.array();
        }
        stack.topRows(p) = r;
        rhs.head(p) = c;
        Eigen::HouseholderQR<Eigen::Ref<MatrixXd>> qr(stack);
        rhs.applyOnTheLeft(qr.householderQ().adjoint());
        r = stack.topRows(p).triangularView<Eigen::Upper>();
        c = rhs.head(p);
        rss += rhs.tail(m).squaredNorm();
    }
    return "";
}

// Least squares a block of rows at a time (add_blocks).  The columns'
// norms are those of the factor's columns, so the scaled column-pivoting
// QR that tests the rank and solves is that of the p x p factor; the step
// of refinement takes the residuals through the blocks again.
lsq solve_blocks(Eigen::Index n, Eigen::Index p, bool weighted, const fill_rows& fill,
                 const std::vector<std::string>& names) {
    lsq out;
    out.rows = n;
    MatrixXd r;
    VectorXd c;
    if (std::string why = add_blocks(n, p, weighted, fill, nullptr, r, c, out.rss); !why.empty()) {
        out.error = why;
        return out;
    }
    const VectorXd norm = r.colwise().norm();
    if (std::string why = zero_column(norm, names); !why.empty()) {
        out.error = why;
        return out;
    }
    const MatrixXd a = r * norm.cwiseInverse().asDiagonal();
    Eigen::ColPivHouseholderQR<MatrixXd> qr;
    if (std::string why = solve_scaled(a, norm, names, qr, out); !why.empty()) {
        out.error = why;
        return out;
    }
    out.x = norm.cwiseInverse().asDiagonal() * qr.solve(c);
    if (std::string why = add_blocks(n, p, weighted, fill, &out.x, r, c, out.rss); !why.empty()) {
        out.error = why;
        return out;
    }
    const VectorXd dz = qr.solve(c);
    out.x += norm.cwiseInverse().asDiagonal() * dz;
    out.rss += (c - a * dz).squaredNorm();
    return out;
}

// Weighted linear least squares of n rows and p unknowns (named by names)
// whose design fill gives: at most fit_block_rows rows at once, more block
// by block.
lsq solve(Eigen::Index n, Eigen::Index p, bool weighted, const fill_rows& fill, const std::vector<std::string>& names) {
    if (n > static_cast<Eigen::Index>(fit_block_rows)) return solve_blocks(n, p, weighted, fill, names);
    MatrixXd j = MatrixXd::Zero(n, p);
    VectorXd y(n), w(weighted ? n : 0);
    if (std::string why = fill(0, j, y, w); !why.empty()) {
        lsq out;
        out.error = why;
        return out;
    }
    return solve_whole(j, y, w, names);
}

fit_report refuse(std::string why) {
    fit_report r;
    r.error = std::move(why);
    return r;
}

std::string line_of(int line) { return "line " + std::to_string(line) + ": "; }

bool at_tpw(double t_c) { return std::fabs(t_c - its_branch) < 1e-6; }

// Temperatures closer than this count as one: points there add scatter but
// no shape.
constexpr double same_temperature = 1e-6;

// Whether the temperatures t(i) of the points i < n that have one (t gives
// NaN for the others) lie at fewer than k different temperatures, points
// closer than same_temperature counting as one (a chain of such steps
// too).  m points chain over less than m steps, so values that far apart
// are different ones: a few passes find k such values in any set of points
// spread as calibrations are, and only points bunched closer than that are
// sorted.
bool fewer_temperatures(std::size_t n, const std::function<double(std::size_t)>& t, std::size_t k) {
    std::size_t m = 0;
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i)
        if (const double v = t(i); !std::isnan(v)) {
            ++m;
            lowest = std::fmin(lowest, v);
        }
    if (m == 0) return k > 0;
    const double apart = static_cast<double>(m + 1) * same_temperature;
    std::size_t found = 1;
    for (double at = lowest; found < k; ++found) {
        double next = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n; ++i)
            if (const double v = t(i); v >= at + apart) next = std::fmin(next, v);
        if (std::isinf(next)) break;
        at = next;
    }
    if (found >= k) return false;
    std::vector<double> all;
    all.reserve(m);
    for (std::size_t i = 0; i < n; ++i)
        if (const double v = t(i); !std::isnan(v)) all.push_back(v);
    std::sort(all.begin(), all.end());
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i == 0 || all[i] - all[i - 1] >= same_temperature) ++distinct;
    return distinct < k;
}

// The points that make a solve's rows, in row order: those of group 0 in
// the file's order, then those of group 1 ...; group gives -1 for a point
// that makes no row.  point(r) is the point of row r, asked for in order
// from row 0 (which starts the walk again).
class row_walk {
public:
    row_walk(std::size_t n_points, std::function<int(std::size_t)> group)
        : n_(n_points), group_(std::move(group)) {}
    std::size_t point(Eigen::Index row) {
        if (row == 0) at_ = 0, g_ = 0;
        for (;; ++at_) {
            if (at_ == n_) at_ = 0, ++g_;
            if (group_(at_) == g_) return at_++;
        }
    }

private:
    std::size_t n_;
    std::function<int(std::size_t)> group_;
    std::size_t at_ = 0;
    int g_ = 0;
};

// A point's weight, 1 / u^2 with u its combined standard uncertainty in
// the units of y: u_R through y_per_ohm, u_t through the slope dy/dT.  An
// error names a point whose uncertainty is zero, which would get an
// infinite weight.
std::string point_weight(const cal_point& p, double y_per_ohm, double dy_dt, double& w) {
    const double ur = p.u_r * y_per_ohm, ut = p.u_t * dy_dt;
    const double u2 = ur * ur + ut * ut;
    if (!(u2 > 0)) return line_of(p.line) + "the point's uncertainty is 0; every point needs one above 0";
    w = 1 / u2;
    return "";
}

// Row i of an ITS-90 fit's right-hand side, W - Wr(T), for point at of
// pts, whose W is wt (Wr's branch below 0.01 degC or from it up), and in a
// weighted solve (w not empty) its weight w(i), u_R entering through
// per_ohm.  "" or why the point gets no weight.
std::string its90_row(const point_list& pts, std::size_t at, double wt, bool below, double per_ohm, Eigen::Index i,
                      Eigen::Ref<VectorXd> y, Eigen::Ref<VectorXd> w) {
    // Wr and its slope at once (its_reference_ratio and _slope each
    // evaluate both).
    double slope;
    y(i) = wt - its90_reference(pts.t_c(at), below, &slope);
    return w.size() ? point_weight(pts[at], per_ohm, slope, w(i)) : "";
}

// Covariance and the words about it, from a solve with dof degrees of
// freedom.
MatrixXd covariance(fit_report& rep, const lsq& s) {
    rep.dof = static_cast<int>(s.rows - s.x.size());
    if (rep.weighted) {
        rep.chi2 = s.rss;
        rep.uncertainty_known = true;
        if (rep.dof == 0)
            rep.uncertainty_note = "no degrees of freedom left, so chi^2/nu cannot show whether the "
                                   "stated uncertainties fit the scatter";
        return s.inv_normal;
    }
    if (rep.dof == 0) {
        rep.uncertainty_known = false;
        rep.uncertainty_note = "no degrees of freedom left (as many points as unknowns): the scatter "
                               "gives no estimate of the uncertainties; give point uncertainties or more points";
        return MatrixXd();
    }
    rep.uncertainty_known = true;
    return s.inv_normal * (s.rss / rep.dof);
}

void store_covariance(curve_model& m, const MatrixXd& cov) {
    m.cov.clear();
    if (cov.size() == 0) return;
    // Symmetric to the last bit: the products that make it round the two
    // halves apart, and a reader may check the matrix it is given.
    for (Eigen::Index i = 0; i < cov.rows(); ++i)
        for (Eigen::Index k = 0; k < cov.cols(); ++k)
            m.cov.push_back(i == k ? cov(i, k) : 0.5 * (cov(i, k) + cov(k, i)));
}

// The report's residuals, their summary and largest values, in one pass
// over the points; then the check that every number of the fit is finite:
// "" or what is not, in order the coefficients, the residuals (the first
// point without a finite one), the covariance and chi^2.
std::string finish(fit_report& rep, const point_list& pts) {
    const curve_model& m = rep.model;
    bool coef = std::isfinite(m.r0);
    for (double v : m.cvd) coef = coef && std::isfinite(v);
    for (double v : m.its) coef = coef && std::isfinite(v);
    if (!coef) return "the fit gives coefficients that are not finite numbers";
    rep.residuals = fit_residuals(pts, m);
    rep.max_mk = rep.max_mohm = 0;
    residual_tally tally;
    for (const fit_residual& f : rep.residuals) {
        if (!std::isfinite(f.r_fit) || !std::isfinite(f.mohm) || !std::isfinite(f.mk))
            return line_of(f.line) + "the fitted curve has no finite value there (the points do not determine a usable curve)";
        rep.max_mohm = std::fmax(rep.max_mohm, std::fabs(f.mohm));
        rep.max_mk = std::fmax(rep.max_mk, std::fabs(f.mk));
        tally.add(f);
    }
    if (const std::optional<residual_summary> s = tally.summary()) rep.summary = *s;
    for (double v : m.cov)
        if (!std::isfinite(v)) return "the fit gives a covariance that is not finite (the points do not determine the curve)";
    if (!std::isfinite(rep.chi2)) return "the fit gives a chi-squared that is not finite";
    return "";
}

// dR/dT of the fitted thermometer at 0.01 degC (ohm/K), on the side of
// the deviation fitted there: from above when the curve has one, else from
// below.
double thermometer_slope_at_tpw(const curve_model& m, bool above) {
    return model_slope(m, above ? its_branch : std::nextafter(its_branch, 0.0));
}

// The covariance with R_TPW leading it, when R_TPW is the mean of the
// points at 0.01 degC: its variance is their stated uncertainties' (u_t
// through the thermometer's dR/dT there, slope_tpw) over k^2, or without
// them the fit's residual variance in W, times R_TPW^2, over k.  The
// coefficients follow R_TPW with the sensitivity dx/dR_TPW, found by
// solving again at R_TPW -+ h (solve_at); cov is the covariance with R_TPW
// held.
MatrixXd with_rtpw(const points_file& pts, const fit_report& rep, const lsq& s, const MatrixXd& cov, double rt,
                   double slope_tpw, const std::function<std::string(double, VectorXd&)>& solve_at,
                   std::string& why) {
    int k = 0;
    double var_rt = 0;
    for (const cal_point& pt : pts.points)
        if (at_tpw(pt.t_c)) {
            ++k;
            var_rt += pt.u_r * pt.u_r + (pt.u_t * slope_tpw) * (pt.u_t * slope_tpw);
        }
    if (rep.weighted) var_rt /= double(k) * k;
    else var_rt = s.rss / rep.dof * rt * rt / k;
    const double h = 1e-6 * rt;
    VectorXd up, down;
    why = solve_at(rt + h, up);
    if (why.empty()) why = solve_at(rt - h, down);
    if (!why.empty()) return MatrixXd();
    const Eigen::Index p = cov.rows();
    const VectorXd dx = (up - down) / (2 * h);
    MatrixXd full(p + 1, p + 1);
    full(0, 0) = var_rt;
    full.block(1, 0, p, 1) = dx * var_rt;
    full.block(0, 1, 1, p) = dx.transpose() * var_rt;
    full.block(1, 1, p, p) = cov + dx * dx.transpose() * var_rt;
    return full;
}

// Runs an ITS-90 fit (run) with R_TPW given, or taken from the measured
// point at 0.01 degC.  The reference function gives Wr(0.01 degC) within
// about 5e-9 of 1, not exactly 1; in the second case R_TPW is chosen again
// so that the fitted curve (model, which run fills) passes through that
// point.  Two rounds settle it to the last digit.  rt holds the R_TPW the
// fit ends with.  "" or run's refusal.
template <typename Run>
std::string fit_at_rtpw(Run& run, const curve_model& model, double& rt, bool rt_from_points, double r_at_tpw,
                        double branch, lsq& s) {
    std::string why = run(rt, s);
    for (int round = 0; rt_from_points && why.empty() && round < 3; ++round) {
        rt = r_at_tpw / (model_resistance(model, branch) / model.r0);
        why = run(rt, s);
    }
    return why;
}

// R at the triple point of water as the points give it: the mean of those
// at 0.01 degC, none without them.
std::optional<double> mean_r_at_tpw(const point_list& pts) {
    double r = 0;
    int k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (at_tpw(pts.t_c(i))) {
            r += pts.r_ohm(i);
            ++k;
        }
    if (k == 0) return std::nullopt;
    return r / k;
}

const char* const no_tpw = "the deviation functions need R at the triple point of water: give a point "
                           "at 0.01 degC, the R_TPW option or a model with R_TPW";

} // namespace

fit_report fit_cvd(const points_file& given, std::optional<double> r0_fixed) {
    if (!given.error.empty()) return refuse(given.error);
    if (r0_fixed && !(*r0_fixed > 0)) return refuse("R0 must be above 0 ohm");
    const point_list& pts = given.points;
    bool has_c = false;
    double lo = 850, hi = -200;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double t = cvd_fit_temperature(pts.t_c(i));
        if (t < -200.0 || t > 850.0)
            return refuse(line_of(pts[i].line) + fmt(t) + " degC is outside -200..850 degC, the range of "
                                                          "the Callendar-Van Dusen equation");
        has_c |= t < 0;
        lo = std::fmin(lo, t);
        hi = std::fmax(hi, t);
    }
    std::vector<std::string> names;
    if (!r0_fixed) names.push_back("R0");
    names.insert(names.end(), {"A", "B"});
    if (has_c) names.push_back("C");
    const auto p = static_cast<Eigen::Index>(names.size());
    const auto n = static_cast<Eigen::Index>(pts.size());
    if (n < p)
        return refuse(std::to_string(p) + " unknowns (" + list_names(names) + ") need at least " +
                      std::to_string(p) + " points; the file gives " + std::to_string(n));

    fit_report rep;
    rep.r0_fitted = !r0_fixed;
    rep.has_c = has_c;
    rep.n_used = static_cast<int>(n);
    rep.model.kind = model_kind::cvd;

    // Columns: [1,] t, t^2[, (t - 100) t^3 below 0 degC]; with R0 held
    // fixed the unknowns are A, B, C themselves and y = R - R0.  A weighted
    // solve's weights need the slope at each point; the unweighted curve
    // (rep.model then) gives it closely enough.
    const double r0f = r0_fixed.value_or(1.0);
    auto fill = [&](Eigen::Index first, Eigen::Ref<MatrixXd> j, Eigen::Ref<VectorXd> y,
                    Eigen::Ref<VectorXd> w) -> std::string {
        for (Eigen::Index i = 0; i < j.rows(); ++i) {
            const auto at = static_cast<std::size_t>(first + i);
            const double t = cvd_fit_temperature(pts.t_c(at));
            Eigen::Index k = 0;
            if (!r0_fixed) j(i, k++) = 1.0;
            j(i, k++) = r0f * t;
            j(i, k++) = r0f * t * t;
            if (has_c) j(i, k++) = t < 0 ? r0f * (t - 100) * t * t * t : 0.0;
            y(i) = r0_fixed ? pts.r_ohm(at) - *r0_fixed : pts.r_ohm(at);
            if (w.size())
                if (std::string why = point_weight(pts[at], 1.0, model_slope(rep.model, t), w(i)); !why.empty())
                    return why;
        }
        return "";
    };

    // From the unknowns to R0, A, B, C, with the Jacobian g of that step.
    auto build = [&](const lsq& s, MatrixXd& g) {
        curve_model& m = rep.model;
        g = MatrixXd::Identity(p, p);
        if (r0_fixed) {
            m.r0 = *r0_fixed;
            m.cvd = {s.x(0), s.x(1), has_c ? s.x(2) : 0.0};
        } else {
            const double r0 = s.x(0);
            m.r0 = r0;
            m.cvd = {s.x(1) / r0, s.x(2) / r0, has_c ? s.x(3) / r0 : 0.0};
            for (Eigen::Index k = 1; k < p; ++k) {
                g(k, 0) = -s.x(k) / (r0 * r0);
                g(k, k) = 1 / r0;
            }
        }
    };

    // A held R0 far from the points' own scale makes its terms R0 t^k, or
    // their squares in the column norms, overflow or vanish in a double:
    // then R0 is to blame, not the points.
    if (r0_fixed) {
        const auto block = static_cast<Eigen::Index>(fit_block_rows);
        MatrixXd j;
        VectorXd y, no_weights;
        VectorXd squares = VectorXd::Zero(p);
        bool lost = false;
        for (Eigen::Index first = 0; first < n && !lost; first += block) {
            j.setZero(std::min(block, n - first), p);
            y.resize(j.rows());
            fill(first, j, y, no_weights);
            lost = !j.allFinite() || !y.allFinite();
            squares += j.colwise().squaredNorm().transpose();
        }
        for (Eigen::Index k = 0; k < p && !lost; ++k) {
            bool nonzero = false; // in exact arithmetic
            for (std::size_t i = 0; i < pts.size() && !nonzero; ++i) {
                const double t = cvd_fit_temperature(pts.t_c(i));
                nonzero = k < 2 ? t != 0 : t < 0;
            }
            const double norm = std::sqrt(squares(k));
            lost = !std::isfinite(norm) || (nonzero && !(norm > 0));
        }
        if (lost) return refuse(too_far("R0", *r0_fixed, pts, [](std::size_t) { return true; }));
    }

    lsq s = solve(n, p, false, fill, names);
    if (!s.error.empty()) return refuse(s.error);
    // The rank test may pass on scatter between points at one temperature.
    if (fewer_temperatures(pts.size(), [&](std::size_t i) { return cvd_fit_temperature(pts.t_c(i)); }, names.size()))
        return refuse(too_few_temperatures(names));
    MatrixXd g;
    build(s, g);

    if (given.has_u_r || given.has_u_t) {
        rep.weighted = true;
        s = solve(n, p, true, fill, names);
        if (!s.error.empty()) return refuse(s.error);
        build(s, g);
    }

    rep.model.params.clear();
    if (!r0_fixed) rep.model.params.push_back(model_param::r0);
    rep.model.params.insert(rep.model.params.end(), {model_param::a, model_param::b});
    if (has_c) rep.model.params.push_back(model_param::c);
    MatrixXd cov = covariance(rep, s);
    if (cov.size()) cov = g * cov * g.transpose();
    store_covariance(rep.model, cov);

    // Without C the curve is only defined from 0 degC up.
    rep.model.t_lo = has_c ? lo : 0.0;
    rep.model.t_hi = hi;
    if (std::string bad = finish(rep, pts); !bad.empty()) return refuse(bad);
    return rep;
}

fit_report fit_its90(const points_file& given, std::optional<double> r_tpw) {
    if (!given.error.empty()) return refuse(given.error);
    const point_list& pts = given.points;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double t = pts.t_c(i);
        if (t < its_low_4 - 1e-9)
            return refuse(line_of(pts[i].line) + fmt(t) + " degC is below -189.3442 degC, where deviation "
                                                          "function 4 begins");
        if (t > its_high_8 + 1e-9)
            return refuse(line_of(pts[i].line) + fmt(t) + " degC is above 419.527 degC, where deviation "
                                                          "function 8 ends");
    }
    // R at the triple point of water: given, or from the points at 0.01 degC.
    bool rt_from_points = !r_tpw;
    const std::optional<double> measured = mean_r_at_tpw(pts);
    if (r_tpw) {
        if (!(*r_tpw > 0)) return refuse("R_TPW must be above 0 ohm");
    } else if (!measured) {
        return refuse(no_tpw);
    }
    const double r_at_tpw = r_tpw ? 0.0 : *measured; // mean R of the points at 0.01 degC

    // Points at 0.01 degC carry no information on a and b: both regressors
    // vanish there.  Function 4's points make the first rows, function 8's
    // the rest.
    auto group = [&](std::size_t i) {
        const double t = pts.t_c(i);
        return at_tpw(t) ? -1 : t < its_branch ? 0 : 1;
    };
    std::size_t n4 = 0, n8 = 0;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (const int g = group(i); g >= 0) ++(g == 0 ? n4 : n8);
    if (n4 == 0 && n8 == 0)
        return refuse("no points besides the triple point of water: nothing to fit");
    if (n4 == 1)
        return refuse("deviation function 4 (a4, b4) needs at least 2 points below 0.01 degC besides the "
                      "triple point of water; the file gives 1");
    if (n8 == 1)
        return refuse("deviation function 8 (a8, b8) needs at least 2 points from 0.01 degC up besides the "
                      "triple point of water; the file gives 1");

    // Each function's two unknowns need two different temperatures.
    auto of_group = [&](int g) {
        return [&, g](std::size_t i) { return group(i) == g ? pts.t_c(i) : NAN; };
    };
    if (n4 && fewer_temperatures(pts.size(), of_group(0), 2)) return refuse(too_few_temperatures({"a4", "b4"}));
    if (n8 && fewer_temperatures(pts.size(), of_group(1), 2)) return refuse(too_few_temperatures({"a8", "b8"}));

    fit_report rep;
    rep.has_4 = n4 != 0;
    rep.has_8 = n8 != 0;
    std::vector<std::string> names;
    if (rep.has_4) names.insert(names.end(), {"a4", "b4"});
    if (rep.has_8) names.insert(names.end(), {"a8", "b8"});
    const auto n = static_cast<Eigen::Index>(n4 + n8);
    const auto p = static_cast<Eigen::Index>(names.size());
    rep.model.kind = model_kind::its90;
    const bool weighted = given.has_u_r || given.has_u_t;

    // One solve over both functions: their columns do not overlap, so the
    // coefficients are those of two separate fits, with one pooled
    // residual variance.
    //
    // With stated uncertainties, a point's u_R enters the residual
    // W - Wr(T) - dW(W) through its whole derivative in W, 1 - dW'(W)
    // (1 - a - b g'(W)), which depends on the coefficients being fitted:
    // the weighted solve is repeated with the factor of the previous
    // solution (factor, by row) until it no longer changes.
    row_walk rows(pts.size(), group);
    std::vector<double> factor;
    double rt = 0;
    bool solver_failed = false;
    auto fill = [&](Eigen::Index first, Eigen::Ref<MatrixXd> j, Eigen::Ref<VectorXd> y,
                    Eigen::Ref<VectorXd> w) -> std::string {
        for (Eigen::Index i = 0; i < j.rows(); ++i) {
            const std::size_t at = rows.point(first + i);
            const double t = pts.t_c(at);
            const double wt = pts.r_ohm(at) / rt;
            const bool is4 = t < its_branch;
            const Eigen::Index k = is4 || !rep.has_4 ? 0 : 2;
            j(i, k) = wt - 1;
            j(i, k + 1) = is4 ? (wt - 1) * engine_log(wt) : (wt - 1) * (wt - 1);
            const double per_ohm = w.size() ? factor[static_cast<std::size_t>(first + i)] / rt : 0.0;
            if (std::string why = its90_row(pts, at, wt, is4, per_ohm, i, y, w); !why.empty()) return why;
        }
        return "";
    };
    auto run = [&](double r, lsq& s) -> std::string {
        rt = r;
        factor.assign(weighted ? static_cast<std::size_t>(n) : 0, 1.0);
        curve_model& m = rep.model;
        auto take = [&] {
            m.r0 = rt;
            Eigen::Index k = 0;
            if (rep.has_4) {
                m.its[0] = s.x(k++);
                m.its[1] = s.x(k++);
            }
            if (rep.has_8) {
                m.its[2] = s.x(k++);
                m.its[3] = s.x(k++);
            }
        };
        for (int pass = 0; pass < 20; ++pass) {
            if (weighted) rep.weighted = true;
            s = solve(n, p, weighted, fill, names);
            solver_failed = !s.error.empty();
            if (solver_failed) return s.error;
            take();
            if (!weighted) return "";
            double change = 0;
            for (Eigen::Index i = 0; i < n; ++i) {
                const std::size_t at = rows.point(i);
                const bool is4 = pts.t_c(at) < its_branch;
                const its90_deviation d{is4 ? 4 : 8, {m.its[is4 ? 0 : 2], m.its[is4 ? 1 : 3]}};
                double slope;
                its90_deviation_value(d, 0.0, pts.r_ohm(at) / rt, &slope);
                double& f = factor[static_cast<std::size_t>(i)];
                change = std::fmax(change, std::fabs((1 - slope) - f));
                f = 1 - slope;
            }
            if (change < 1e-13) return "";
        }
        return "";
    };
    lsq s;
    double r_end = r_tpw ? *r_tpw : r_at_tpw;
    const std::string why = fit_at_rtpw(run, rep.model, r_end, rt_from_points, r_at_tpw, its_branch, s);
    // Each function's points lie at two temperatures or more (above): a
    // solve that fails then fails on the R_TPW given.
    if (!why.empty())
        return refuse(solver_failed && r_tpw ? too_far("R_TPW", *r_tpw, pts, [&](std::size_t i) { return group(i) >= 0; })
                                             : why);
    rep.rtpw_from_points = rt_from_points;

    rep.n_used = static_cast<int>(n);
    curve_model& m = rep.model;
    MatrixXd cov = covariance(rep, s);
    if (rt_from_points && cov.size() != 0) {
        std::string why_h;
        const double slope_tpw = thermometer_slope_at_tpw(rep.model, rep.has_8);
        cov = with_rtpw(given, rep, s, cov, r_end, slope_tpw, [&](double r, VectorXd& x) {
            const curve_model kept = rep.model;
            const bool kept_weighted = rep.weighted;
            lsq again;
            const std::string why_again = run(r, again);
            rep.model = kept;
            rep.weighted = kept_weighted;
            x = again.x;
            return why_again;
        }, why_h);
        if (!why_h.empty()) return refuse(why_h);
        m.params.push_back(model_param::r0);
    }
    if (rep.has_4) m.params.insert(m.params.end(), {model_param::a4, model_param::b4});
    if (rep.has_8) m.params.insert(m.params.end(), {model_param::a8, model_param::b8});
    store_covariance(m, cov);
    m.t_lo = rep.has_4 ? its_low_4 : 0.0;
    m.t_hi = rep.has_8 ? its_high_8 : its_branch;
    if (std::string bad = finish(rep, pts); !bad.empty()) return refuse(bad);
    return rep;
}

fit_report fit_its90_subranges(const points_file& given, int low, int high, std::optional<double> r_tpw) {
    if (!given.error.empty()) return refuse(given.error);
    const point_list& pts = given.points;
    if (high != 0 && high < low) std::swap(low, high);
    if (std::string why = its90_combination_problem(low, high); !why.empty()) return refuse(why);
    const int n_sub = high == 0 ? 1 : 2;
    its90_deviation zero[2] = {{low, {}}, {high, {}}};
    curve_model shape; // the subranges' range rules, coefficients still 0
    if (std::string why = make_sub_model(1.0, zero, n_sub, shape); !why.empty()) return refuse(why);
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (its90_part_for_temperature(shape.sub, pts.t_c(i)) < 0)
            return refuse(line_of(pts[i].line) + fmt(pts.t_c(i)) + " degC is outside " + fmt(shape.sub.t_lo) + ".." +
                          fmt(shape.sub.t_hi) + " degC, the range of the subranges fitted");

    bool rt_from_points = !r_tpw;
    const std::optional<double> measured = mean_r_at_tpw(pts);
    if (r_tpw) {
        if (!(*r_tpw > 0)) return refuse("R_TPW must be above 0 ohm");
    } else if (!measured) {
        return refuse(no_tpw);
    }
    const double r_at_tpw = r_tpw ? 0.0 : *measured; // mean R of the points at 0.01 degC

    // Points by the subrange serving them; at 0.01 degC every basis
    // function vanishes.
    auto part_of = [&](std::size_t i) { return its90_part_for_temperature(shape.sub, pts.t_c(i)); };
    int count[2] = {0, 0};
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (!at_tpw(pts.t_c(i))) ++count[part_of(i)];
    std::vector<std::string> names;
    std::vector<std::pair<int, int>> column; // (part, coefficient) of each column
    for (int k = 0; k < n_sub; ++k) {
        const its90_subrange_def& def = *its90_subrange(shape.sub.dev[static_cast<std::size_t>(k)].subrange);
        std::vector<std::string> own;
        for (int i = 0; i < def.n_coef; ++i) {
            own.push_back(def.names[i]);
            column.push_back({k, i});
        }
        if (count[k] < def.n_coef)
            return refuse("subrange " + std::to_string(def.number) + " (" + list_names(own) + ") needs at least " +
                          std::to_string(def.n_coef) + " point" + (def.n_coef == 1 ? "" : "s") +
                          " in its range besides the triple point of water; the file gives " +
                          std::to_string(count[k]));
        names.insert(names.end(), own.begin(), own.end());
    }
    const auto n = static_cast<Eigen::Index>(count[0] + count[1]);
    const auto p = static_cast<Eigen::Index>(names.size());

    fit_report rep;
    rep.has_4 = low <= 5;
    rep.has_8 = high != 0 || low >= 6;
    const bool weighted = given.has_u_r || given.has_u_t;
    // One solve: W - Wr(T) = sum k_i basis_i(W), by the subrange serving
    // each point; repeated while the weights' factor 1 - dW'(W) (factor,
    // by row) and subrange 6's W_Al move with the coefficients.
    row_walk rows(pts.size(), [&](std::size_t i) { return at_tpw(pts.t_c(i)) ? -1 : 0; });
    std::vector<double> factor;
    double rt = 0, w_al = 0;
    its90_deviation devs[2];
    auto fill = [&](Eigen::Index first, Eigen::Ref<MatrixXd> j, Eigen::Ref<VectorXd> y,
                    Eigen::Ref<VectorXd> w) -> std::string {
        for (Eigen::Index i = 0; i < j.rows(); ++i) {
            const std::size_t at = rows.point(first + i);
            const double t = pts.t_c(at);
            const int part = part_of(at);
            const its90_deviation& d = devs[part];
            const double wt = pts.r_ohm(at) / rt;
            double basis[its90_max_coef];
            its90_deviation_basis(d, w_al, wt, basis);
            for (Eigen::Index c = 0; c < p; ++c)
                if (column[static_cast<std::size_t>(c)].first == part)
                    j(i, c) = basis[column[static_cast<std::size_t>(c)].second];
            const bool below = d.subrange <= 4 || (d.subrange == 5 && t < its_branch);
            const double per_ohm = w.size() ? factor[static_cast<std::size_t>(first + i)] / rt : 0.0;
            if (std::string why = its90_row(pts, at, wt, below, per_ohm, i, y, w); !why.empty()) return why;
        }
        return "";
    };
    auto run = [&](double r, lsq& s) -> std::string {
        rt = r;
        devs[0] = shape.sub.dev[0];
        devs[1] = shape.sub.dev[1];
        // W_Al starts at the reference ratio of the aluminium point and then
        // follows the fitted a6, b6, c6.
        w_al = its90_reference(660.323, false);
        factor.assign(weighted ? static_cast<std::size_t>(n) : 0, 1.0);
        double last_al = w_al;
        for (int pass = 0; pass < 30; ++pass) {
            if (weighted) rep.weighted = true;
            s = solve(n, p, weighted, fill, names);
            if (!s.error.empty()) return s.error;
            for (Eigen::Index c = 0; c < p; ++c) {
                const auto [part, i] = column[static_cast<std::size_t>(c)];
                devs[part].coef[static_cast<std::size_t>(i)] = s.x(c);
            }
            std::string why = make_sub_model(rt, devs, n_sub, rep.model);
            if (!why.empty()) return why;
            w_al = rep.model.sub.w_al;
            double change = std::fabs(w_al - last_al);
            if (std::isnan(change)) change = 0;
            if (!std::isfinite(last_al) && std::isfinite(w_al)) change = 1;
            last_al = w_al;
            for (Eigen::Index i = 0; weighted && i < n; ++i) {
                const std::size_t at = rows.point(i);
                double ds;
                its90_deviation_value(devs[part_of(at)], w_al, pts.r_ohm(at) / rt, &ds);
                double& f = factor[static_cast<std::size_t>(i)];
                change = std::fmax(change, std::fabs((1 - ds) - f));
                f = 1 - ds;
            }
            if (change < 1e-13) return "";
        }
        return "";
    };
    lsq s;
    double r_end = r_tpw ? *r_tpw : r_at_tpw;
    const std::string why = fit_at_rtpw(run, rep.model, r_end, rt_from_points, r_at_tpw, its_branch, s);
    if (!why.empty()) return refuse(why);
    rep.rtpw_from_points = rt_from_points;
    rep.n_used = static_cast<int>(n);
    MatrixXd cov = covariance(rep, s);
    curve_model& m = rep.model;
    if (rt_from_points && cov.size() != 0) {
        std::string why_h;
        const curve_model kept = rep.model;
        // At 0.01 degC the curve's upper subrange serves, or its only one.
        cov = with_rtpw(given, rep, s, cov, r_end, thermometer_slope_at_tpw(kept, true), [&](double r, VectorXd& x) {
            lsq again;
            const std::string why_again = run(r, again);
            x = again.x;
            return why_again;
        }, why_h);
        rep.model = kept;
        if (!why_h.empty()) return refuse(why_h);
        m.params.push_back(model_param::r0);
    }
    for (const auto& [part, i] : column)
        m.params.push_back(sub_param(static_cast<std::size_t>(part), static_cast<std::size_t>(i)));
    store_covariance(m, cov);
    if (std::string bad = finish(rep, pts); !bad.empty()) return refuse(bad);
    return rep;
}

} // namespace resitab
