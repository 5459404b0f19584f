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
    VectorXd resid;      // y - Jx, unweighted
};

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

// Weighted linear least squares.  Rows are scaled by the root of their
// weight and columns by their norm, so that the rank test of the
// column-pivoting QR compares like with like; one step of refinement
// recovers the last digits the scaling may cost.
lsq solve(const MatrixXd& j, const VectorXd& y, const VectorXd& w, const std::vector<std::string>& names) {
    lsq out;
    const Eigen::Index n = j.rows(), p = j.cols();
    const VectorXd sw = w.size() ? VectorXd(w.cwiseSqrt()) : VectorXd::Ones(n);
    MatrixXd a = sw.asDiagonal() * j;
    const VectorXd yw = sw.asDiagonal() * y;
    VectorXd norm = a.colwise().norm();
    for (Eigen::Index k = 0; k < p; ++k)
        if (!(norm(k) > 0)) {
            out.error = "the points do not determine " + list_names(names);
            return out;
        }
    a = a * norm.cwiseInverse().asDiagonal();
    Eigen::ColPivHouseholderQR<MatrixXd> qr(a);
    qr.setThreshold(1e-11);
    if (qr.rank() < p) {
        out.error = too_few_temperatures(names);
        return out;
    }
    VectorXd z = qr.solve(yw);
    z += qr.solve(VectorXd(yw - a * z));
    out.x = norm.cwiseInverse().asDiagonal() * z;

    const MatrixXd r = qr.matrixQR().topLeftCorner(p, p).triangularView<Eigen::Upper>();
    const MatrixXd rinv = r.triangularView<Eigen::Upper>().solve(MatrixXd::Identity(p, p));
    const MatrixXd perm = qr.colsPermutation();
    const MatrixXd ata_inv = perm * rinv * rinv.transpose() * perm.transpose();
    out.inv_normal = norm.cwiseInverse().asDiagonal() * ata_inv * norm.cwiseInverse().asDiagonal();
    out.resid = y - j * out.x;
    return out;
}

// The message for a held R0, or an R_TPW given, with which the fit of
// points at enough different temperatures cannot be computed in doubles.
std::string too_far(const char* name, double value, const std::vector<const cal_point*>& used) {
    double lo = used.front()->r_ohm, hi = lo;
    for (const cal_point* pt : used) {
        lo = std::min(lo, pt->r_ohm);
        hi = std::max(hi, pt->r_ohm);
    }
    return std::string(name) + " = " + fmt(value) + " ohm is too far from the points' resistances (" +
           fmt(lo) + " to " + fmt(hi) + " ohm) for their fit to be computed";
}

fit_report refuse(std::string why) {
    fit_report r;
    r.error = std::move(why);
    return r;
}

std::string line_of(const cal_point& p) { return "line " + std::to_string(p.line) + ": "; }

bool at_tpw(const cal_point& p) { return std::fabs(p.t_c - its_branch) < 1e-6; }

// Temperatures closer than this count as one: points there add scatter but
// no shape.
constexpr double same_temperature = 1e-6;

// How many different temperatures the points lie at.
std::size_t distinct_temperatures(const std::vector<const cal_point*>& pts) {
    std::vector<double> t;
    for (const cal_point* p : pts) t.push_back(p->t_c);
    std::sort(t.begin(), t.end());
    std::size_t n = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (i == 0 || t[i] - t[i - 1] >= same_temperature) ++n;
    return n;
}

// A fit whose numbers are not all finite is no fit: "" when every
// coefficient, residual and covariance entry is finite, else what is not.
std::string not_finite(const fit_report& rep) {
    const curve_model& m = rep.model;
    bool coef = std::isfinite(m.r0);
    for (double v : m.cvd) coef = coef && std::isfinite(v);
    for (double v : m.its) coef = coef && std::isfinite(v);
    if (!coef) return "the fit gives coefficients that are not finite numbers";
    for (const fit_residual& f : rep.residuals)
        if (!std::isfinite(f.r_fit) || !std::isfinite(f.mohm) || !std::isfinite(f.mk))
            return "line " + std::to_string(f.line) +
                   ": the fitted curve has no finite value there (the points do not determine a usable curve)";
    for (double v : m.cov)
        if (!std::isfinite(v)) return "the fit gives a covariance that is not finite (the points do not determine the curve)";
    if (!std::isfinite(rep.chi2)) return "the fit gives a chi-squared that is not finite";
    return "";
}

// Fills residuals and their largest values from the finished model.
void residuals(fit_report& rep, const points_file& pts) {
    rep.residuals.clear();
    rep.max_mk = rep.max_mohm = 0;
    for (const cal_point& p : pts.points) {
        fit_residual f;
        f.line = p.line;
        f.t_c = p.t_c;
        f.r_ohm = p.r_ohm;
        f.r_fit = model_resistance(rep.model, p.t_c);
        f.mohm = (p.r_ohm - f.r_fit) * 1000;
        f.mk = f.mohm / model_slope(rep.model, p.t_c);
        rep.max_mohm = std::fmax(rep.max_mohm, std::fabs(f.mohm));
        rep.max_mk = std::fmax(rep.max_mk, std::fabs(f.mk));
        rep.residuals.push_back(f);
    }
}

// The points' combined standard uncertainties in the units of y: u_R and
// u_t through the slope dy/dT.  An error names a point whose uncertainty is
// zero, which would get an infinite weight.
std::string point_weights(const std::vector<const cal_point*>& used, const std::vector<double>& y_per_ohm,
                          const std::vector<double>& dy_dt, VectorXd& w) {
    w.resize(static_cast<Eigen::Index>(used.size()));
    for (std::size_t i = 0; i < used.size(); ++i) {
        const double ur = used[i]->u_r * y_per_ohm[i], ut = used[i]->u_t * dy_dt[i];
        const double u2 = ur * ur + ut * ut;
        if (!(u2 > 0)) return line_of(*used[i]) + "the point's uncertainty is 0; every point needs one above 0";
        w(static_cast<Eigen::Index>(i)) = 1 / u2;
    }
    return "";
}

// Covariance and the words about it, from a solve with dof degrees of
// freedom.
MatrixXd covariance(fit_report& rep, const lsq& s, const VectorXd& w) {
    rep.dof = static_cast<int>(s.resid.size() - s.x.size());
    if (rep.weighted) {
        rep.chi2 = (s.resid.array().square() * w.array()).sum();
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
    return s.inv_normal * (s.resid.squaredNorm() / rep.dof);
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
        if (at_tpw(pt)) {
            ++k;
            var_rt += pt.u_r * pt.u_r + (pt.u_t * slope_tpw) * (pt.u_t * slope_tpw);
        }
    if (rep.weighted) var_rt /= double(k) * k;
    else var_rt = s.resid.squaredNorm() / rep.dof * rt * rt / k;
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
                        double branch, lsq& s, Eigen::VectorXd& wt) {
    std::string why = run(rt, s, wt);
    for (int round = 0; rt_from_points && why.empty() && round < 3; ++round) {
        rt = r_at_tpw / (model_resistance(model, branch) / model.r0);
        why = run(rt, s, wt);
    }
    return why;
}

} // namespace

fit_report fit_cvd(const points_file& given, std::optional<double> r0_fixed) {
    if (!given.error.empty()) return refuse(given.error);
    if (r0_fixed && !(*r0_fixed > 0)) return refuse("R0 must be above 0 ohm");
    points_file pts = given;
    bool has_c = false;
    for (cal_point& p : pts.points) {
        // The ends compared within 1e-9 degC, as the ITS-90 checks are: an
        // end given in kelvin or degF (1123.15 K reads as 850.0000000000001
        // degC) is that end.
        if (std::fabs(p.t_c - 850.0) <= 1e-9) p.t_c = 850.0;
        if (std::fabs(p.t_c + 200.0) <= 1e-9) p.t_c = -200.0;
        if (p.t_c < -200.0 || p.t_c > 850.0)
            return refuse(line_of(p) + fmt(p.t_c) + " degC is outside -200..850 degC, the range of "
                                                    "the Callendar-Van Dusen equation");
        has_c |= p.t_c < 0;
    }
    std::vector<std::string> names;
    if (!r0_fixed) names.push_back("R0");
    names.insert(names.end(), {"A", "B"});
    if (has_c) names.push_back("C");
    const auto p = static_cast<Eigen::Index>(names.size());
    const auto n = static_cast<Eigen::Index>(pts.points.size());
    if (n < p)
        return refuse(std::to_string(p) + " unknowns (" + list_names(names) + ") need at least " +
                      std::to_string(p) + " points; the file gives " + std::to_string(n));

    // Columns: [1,] t, t^2[, (t - 100) t^3 below 0 degC]; with R0 held
    // fixed the unknowns are A, B, C themselves and y = R - R0.
    const double r0f = r0_fixed.value_or(1.0);
    MatrixXd j(n, p);
    VectorXd y(n);
    std::vector<const cal_point*> used;
    for (Eigen::Index i = 0; i < n; ++i) {
        const cal_point& pt = pts.points[static_cast<std::size_t>(i)];
        const double t = pt.t_c;
        Eigen::Index k = 0;
        if (!r0_fixed) j(i, k++) = 1.0;
        j(i, k++) = r0f * t;
        j(i, k++) = r0f * t * t;
        if (has_c) j(i, k++) = t < 0 ? r0f * (t - 100) * t * t * t : 0.0;
        y(i) = r0_fixed ? pt.r_ohm - *r0_fixed : pt.r_ohm;
        used.push_back(&pt);
    }

    // A held R0 far from the points' own scale makes its terms R0 t^k, or
    // their squares in the column norms, overflow or vanish in a double:
    // then R0 is to blame, not the points.
    if (r0_fixed) {
        bool lost = !j.allFinite() || !y.allFinite();
        for (Eigen::Index k = 0; k < p && !lost; ++k) {
            bool nonzero = false; // in exact arithmetic
            for (const cal_point* pt : used) nonzero = nonzero || (k < 2 ? pt->t_c != 0 : pt->t_c < 0);
            const double norm = j.col(k).norm();
            lost = !std::isfinite(norm) || (nonzero && !(norm > 0));
        }
        if (lost) return refuse(too_far("R0", *r0_fixed, used));
    }

    fit_report rep;
    rep.r0_fitted = !r0_fixed;
    rep.has_c = has_c;
    rep.n_used = static_cast<int>(n);
    rep.model.kind = model_kind::cvd;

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

    lsq s = solve(j, y, VectorXd(), names);
    if (!s.error.empty()) return refuse(s.error);
    // The rank test may pass on scatter between points at one temperature.
    if (distinct_temperatures(used) < names.size()) return refuse(too_few_temperatures(names));
    MatrixXd g;
    build(s, g);

    VectorXd w;
    if (pts.has_u_r || pts.has_u_t) {
        // The weights need the slope at each point; the unweighted curve
        // gives it closely enough.
        std::vector<double> per_ohm(used.size(), 1.0), slope;
        for (const cal_point* pt : used) slope.push_back(model_slope(rep.model, pt->t_c));
        std::string why = point_weights(used, per_ohm, slope, w);
        if (!why.empty()) return refuse(why);
        rep.weighted = true;
        s = solve(j, y, w, names);
        if (!s.error.empty()) return refuse(s.error);
        build(s, g);
    }

    rep.model.params.clear();
    if (!r0_fixed) rep.model.params.push_back(model_param::r0);
    rep.model.params.insert(rep.model.params.end(), {model_param::a, model_param::b});
    if (has_c) rep.model.params.push_back(model_param::c);
    MatrixXd cov = covariance(rep, s, w);
    if (cov.size()) cov = g * cov * g.transpose();
    store_covariance(rep.model, cov);

    double lo = 850, hi = -200;
    for (const cal_point& pt : pts.points) {
        lo = std::fmin(lo, pt.t_c);
        hi = std::fmax(hi, pt.t_c);
    }
    // Without C the curve is only defined from 0 degC up.
    rep.model.t_lo = has_c ? lo : 0.0;
    rep.model.t_hi = hi;
    residuals(rep, pts);
    if (std::string bad = not_finite(rep); !bad.empty()) return refuse(bad);
    return rep;
}

fit_report fit_its90(const points_file& pts, std::optional<double> r_tpw) {
    if (!pts.error.empty()) return refuse(pts.error);
    for (const cal_point& p : pts.points) {
        if (p.t_c < its_low_4 - 1e-9)
            return refuse(line_of(p) + fmt(p.t_c) + " degC is below -189.3442 degC, where deviation "
                                                    "function 4 begins");
        if (p.t_c > its_high_8 + 1e-9)
            return refuse(line_of(p) + fmt(p.t_c) + " degC is above 419.527 degC, where deviation "
                                                    "function 8 ends");
    }
    // R at the triple point of water: given, or from the points at 0.01 degC.
    bool rt_from_points = !r_tpw;
    double r_at_tpw = 0; // mean R of the points at 0.01 degC
    if (r_tpw) {
        if (!(*r_tpw > 0)) return refuse("R_TPW must be above 0 ohm");
    } else {
        int k = 0;
        for (const cal_point& p : pts.points)
            if (at_tpw(p)) {
                r_at_tpw += p.r_ohm;
                ++k;
            }
        if (k == 0)
            return refuse("the deviation functions need R at the triple point of water: give a point "
                          "at 0.01 degC, the R_TPW option or a model with R_TPW");
        r_at_tpw /= k;
    }

    // Points at 0.01 degC carry no information on a and b: both regressors
    // vanish there.
    std::vector<const cal_point*> f4, f8;
    for (const cal_point& p : pts.points) {
        if (at_tpw(p)) continue;
        (p.t_c < its_branch ? f4 : f8).push_back(&p);
    }
    if (f4.empty() && f8.empty())
        return refuse("no points besides the triple point of water: nothing to fit");
    if (f4.size() == 1)
        return refuse("deviation function 4 (a4, b4) needs at least 2 points below 0.01 degC besides the "
                      "triple point of water; the file gives 1");
    if (f8.size() == 1)
        return refuse("deviation function 8 (a8, b8) needs at least 2 points from 0.01 degC up besides the "
                      "triple point of water; the file gives 1");

    // Each function's two unknowns need two different temperatures.
    if (!f4.empty() && distinct_temperatures(f4) < 2)
        return refuse(too_few_temperatures({"a4", "b4"}));
    if (!f8.empty() && distinct_temperatures(f8) < 2)
        return refuse(too_few_temperatures({"a8", "b8"}));

    fit_report rep;
    rep.has_4 = !f4.empty();
    rep.has_8 = !f8.empty();
    std::vector<std::string> names;
    if (rep.has_4) names.insert(names.end(), {"a4", "b4"});
    if (rep.has_8) names.insert(names.end(), {"a8", "b8"});
    std::vector<const cal_point*> used = f4;
    used.insert(used.end(), f8.begin(), f8.end());
    const auto n = static_cast<Eigen::Index>(used.size());
    const auto p = static_cast<Eigen::Index>(names.size());
    rep.model.kind = model_kind::its90;

    // One solve over both functions: their columns do not overlap, so the
    // coefficients are those of two separate fits, with one pooled
    // residual variance.
    //
    // With stated uncertainties, a point's u_R enters the residual
    // W - Wr(T) - dW(W) through its whole derivative in W, 1 - dW'(W)
    // (1 - a - b g'(W)), which depends on the coefficients being fitted:
    // the weighted solve is repeated with the factor of the previous
    // solution until it no longer changes.
    bool solver_failed = false;
    auto run = [&](double rt, lsq& s, VectorXd& wt) -> std::string {
        MatrixXd j = MatrixXd::Zero(n, p);
        VectorXd y(n);
        std::vector<double> dy_dt, factor(static_cast<std::size_t>(n), 1.0);
        for (Eigen::Index i = 0; i < n; ++i) {
            const cal_point& pt = *used[static_cast<std::size_t>(i)];
            const double w = pt.r_ohm / rt;
            const bool is4 = pt.t_c < its_branch;
            const Eigen::Index k = is4 || !rep.has_4 ? 0 : 2;
            j(i, k) = w - 1;
            j(i, k + 1) = is4 ? (w - 1) * engine_log(w) : (w - 1) * (w - 1);
            y(i) = w - its_reference_ratio(pt.t_c);
            dy_dt.push_back(its_reference_slope(pt.t_c));
        }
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
        const bool weighted = pts.has_u_r || pts.has_u_t;
        for (int pass = 0; pass < 20; ++pass) {
            if (weighted) {
                std::vector<double> per_ohm;
                for (std::size_t i = 0; i < used.size(); ++i) per_ohm.push_back(factor[i] / rt);
                std::string why = point_weights(used, per_ohm, dy_dt, wt);
                if (!why.empty()) return why;
                rep.weighted = true;
            }
            s = solve(j, y, wt, names);
            solver_failed = !s.error.empty();
            if (solver_failed) return s.error;
            take();
            if (!weighted) return "";
            double change = 0;
            for (std::size_t i = 0; i < used.size(); ++i) {
                const cal_point& pt = *used[i];
                const bool is4 = pt.t_c < its_branch;
                const its90_deviation d{is4 ? 4 : 8, {m.its[is4 ? 0 : 2], m.its[is4 ? 1 : 3]}};
                double slope;
                its90_deviation_value(d, 0.0, pt.r_ohm / rt, &slope);
                change = std::fmax(change, std::fabs((1 - slope) - factor[i]));
                factor[i] = 1 - slope;
            }
            if (change < 1e-13) return "";
        }
        return "";
    };
    lsq s;
    VectorXd wt;
    double rt = r_tpw ? *r_tpw : r_at_tpw;
    const std::string why = fit_at_rtpw(run, rep.model, rt, rt_from_points, r_at_tpw, its_branch, s, wt);
    // Each function's points lie at two temperatures or more (above): a
    // solve that fails then fails on the R_TPW given.
    if (!why.empty()) return refuse(solver_failed && r_tpw ? too_far("R_TPW", *r_tpw, used) : why);
    rep.rtpw_from_points = rt_from_points;

    rep.n_used = static_cast<int>(n);
    curve_model& m = rep.model;
    MatrixXd cov = covariance(rep, s, wt);
    if (rt_from_points && cov.size() != 0) {
        std::string why_h;
        const double slope_tpw = thermometer_slope_at_tpw(rep.model, rep.has_8);
        cov = with_rtpw(pts, rep, s, cov, rt, slope_tpw, [&](double r, VectorXd& x) {
            const curve_model kept = rep.model;
            const bool kept_weighted = rep.weighted;
            lsq again;
            VectorXd w_again;
            const std::string why_again = run(r, again, w_again);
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
    residuals(rep, pts);
    if (std::string bad = not_finite(rep); !bad.empty()) return refuse(bad);
    return rep;
}

fit_report fit_its90_subranges(const points_file& pts, int low, int high, std::optional<double> r_tpw) {
    if (!pts.error.empty()) return refuse(pts.error);
    if (high != 0 && high < low) std::swap(low, high);
    if (std::string why = its90_combination_problem(low, high); !why.empty()) return refuse(why);
    const int n_sub = high == 0 ? 1 : 2;
    its90_deviation zero[2] = {{low, {}}, {high, {}}};
    curve_model shape; // the subranges' range rules, coefficients still 0
    if (std::string why = make_sub_model(1.0, zero, n_sub, shape); !why.empty()) return refuse(why);
    for (const cal_point& p : pts.points)
        if (its90_part_for_temperature(shape.sub, p.t_c) < 0)
            return refuse(line_of(p) + fmt(p.t_c) + " degC is outside " + fmt(shape.sub.t_lo) + ".." +
                          fmt(shape.sub.t_hi) + " degC, the range of the subranges fitted");

    bool rt_from_points = !r_tpw;
    double r_at_tpw = 0;
    if (r_tpw) {
        if (!(*r_tpw > 0)) return refuse("R_TPW must be above 0 ohm");
    } else {
        int k = 0;
        for (const cal_point& p : pts.points)
            if (at_tpw(p)) {
                r_at_tpw += p.r_ohm;
                ++k;
            }
        if (k == 0)
            return refuse("the deviation functions need R at the triple point of water: give a point "
                          "at 0.01 degC, the R_TPW option or a model with R_TPW");
        r_at_tpw /= k;
    }

    // Points by the subrange serving them; at 0.01 degC every basis
    // function vanishes.
    std::vector<const cal_point*> used;
    std::vector<int> part_of;
    int count[2] = {0, 0};
    for (const cal_point& p : pts.points) {
        if (at_tpw(p)) continue;
        const int part = its90_part_for_temperature(shape.sub, p.t_c);
        used.push_back(&p);
        part_of.push_back(part);
        ++count[part];
    }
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
    const auto n = static_cast<Eigen::Index>(used.size());
    const auto p = static_cast<Eigen::Index>(names.size());

    fit_report rep;
    rep.has_4 = low <= 5;
    rep.has_8 = high != 0 || low >= 6;
    const bool weighted = pts.has_u_r || pts.has_u_t;
    // One solve: W - Wr(T) = sum k_i basis_i(W), by the subrange serving
    // each point; repeated while the weights' factor 1 - dW'(W) and
    // subrange 6's W_Al move with the coefficients.
    auto run = [&](double rt, lsq& s, VectorXd& wt) -> std::string {
        its90_deviation devs[2] = {shape.sub.dev[0], shape.sub.dev[1]};
        // W_Al starts at the reference ratio of the aluminium point and then
        // follows the fitted a6, b6, c6.
        double w_al = its90_reference(660.323, false);
        std::vector<double> factor(used.size(), 1.0);
        double last_al = w_al;
        for (int pass = 0; pass < 30; ++pass) {
            MatrixXd j = MatrixXd::Zero(n, p);
            VectorXd y(n);
            std::vector<double> per_ohm, dy_dt;
            for (Eigen::Index i = 0; i < n; ++i) {
                const cal_point& pt = *used[static_cast<std::size_t>(i)];
                const int part = part_of[static_cast<std::size_t>(i)];
                const its90_deviation& d = devs[part];
                const double w = pt.r_ohm / rt;
                double basis[its90_max_coef];
                its90_deviation_basis(d, w_al, w, basis);
                for (Eigen::Index c = 0; c < p; ++c)
                    if (column[static_cast<std::size_t>(c)].first == part)
                        j(i, c) = basis[column[static_cast<std::size_t>(c)].second];
                const bool below = d.subrange <= 4 || (d.subrange == 5 && pt.t_c < its_branch);
                double slope;
                y(i) = w - its90_reference(pt.t_c, below, &slope);
                dy_dt.push_back(slope);
                per_ohm.push_back(factor[static_cast<std::size_t>(i)] / rt);
            }
            if (weighted) {
                std::string why = point_weights(used, per_ohm, dy_dt, wt);
                if (!why.empty()) return why;
                rep.weighted = true;
            }
            s = solve(j, y, wt, names);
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
            for (std::size_t i = 0; weighted && i < used.size(); ++i) {
                double ds;
                its90_deviation_value(devs[part_of[i]], w_al, used[i]->r_ohm / rt, &ds);
                change = std::fmax(change, std::fabs((1 - ds) - factor[i]));
                factor[i] = 1 - ds;
            }
            if (change < 1e-13) return "";
        }
        return "";
    };
    lsq s;
    VectorXd wt;
    double rt = r_tpw ? *r_tpw : r_at_tpw;
    const std::string why = fit_at_rtpw(run, rep.model, rt, rt_from_points, r_at_tpw, its_branch, s, wt);
    if (!why.empty()) return refuse(why);
    rep.rtpw_from_points = rt_from_points;
    rep.n_used = static_cast<int>(n);
    MatrixXd cov = covariance(rep, s, wt);
    curve_model& m = rep.model;
    if (rt_from_points && cov.size() != 0) {
        std::string why_h;
        const curve_model kept = rep.model;
        // At 0.01 degC the curve's upper subrange serves, or its only one.
        cov = with_rtpw(pts, rep, s, cov, rt, thermometer_slope_at_tpw(kept, true), [&](double r, VectorXd& x) {
            lsq again;
            VectorXd w_again;
            const std::string why_again = run(r, again, w_again);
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
    residuals(rep, pts);
    if (std::string bad = not_finite(rep); !bad.empty()) return refuse(bad);
    return rep;
}

} // namespace resitab
