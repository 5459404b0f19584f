/*
 * Carries an input's uncertainty and that of a model's coefficients to the result, and tests
 * whether a matrix can be a covariance. propagate_model takes slope, gradient and covariance from
 * a model at one temperature and passes them to propagate, which does the arithmetic.
 * covariance_problem stands apart: propagate does not call it and looks at the matrix's size
 * alone.
 */
#include "calc/propagate.h"

#include <cmath>
#include <utility>

namespace resitab {

propagation propagate(propagate_dir dir, double slope, double u_in, const std::vector<double>& grad,
                      const std::vector<double>& cov, double k) {
    propagation out;
    out.k = k;
    const double s = std::fabs(slope);
    // With a slope of 0.4 ohm/K, 0.04 ohm becomes 0.1 K, and 0.1 K becomes 0.04 ohm. The sign of
    // the slope does not matter.
    out.u_input = dir == propagate_dir::t_from_r ? u_in / s : u_in * s;
    const std::size_t n = grad.size();
    // Without a gradient, or with a matrix of another size, u_model stays 0 and u is the input's
    // share alone.
    if (n && cov.size() == n * n) {
        double var = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) var += grad[i] * cov[i * n + j] * grad[j];
        // At fixed resistance the temperature moves by -dR/dp / slope.
        out.u_model = std::sqrt(std::fmax(var, 0.0));
        if (dir == propagate_dir::t_from_r) out.u_model /= s;
    }
    // Shares of 0.03 and 0.04 combine to 0.05, which k = 2 expands to 0.1.
    out.u = std::hypot(out.u_input, out.u_model);
    out.expanded = k * out.u;
    return out;
}

const char* covariance_problem(const std::vector<double>& cov, std::size_t n) {
    if (cov.size() != n * n) return "is not square";
    auto at = [&](std::size_t i, std::size_t k) { return cov[i * n + k]; };
    for (std::size_t i = 0; i < n; ++i) {
        // Written as a negation so that a NaN variance is refused too.
        if (!(at(i, i) >= 0)) return "has a negative variance";
        for (std::size_t k = 0; k < i; ++k) {
            const double a = at(i, k), b = at(k, i);
            // Two zeros pass, since 0 > 0 is false.
            if (std::fabs(a - b) > 1e-9 * std::fmax(std::fabs(a), std::fabs(b))) return "is not symmetric";
        }
    }
    constexpr const char* not_psd = "is not positive semidefinite (a covariance matrix must be)";
    // The correlation matrix of the parameters with a variance; one
    // without must be uncorrelated with every other.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < n; ++i) {
        if (at(i, i) > 0) {
            kept.push_back(i);
            continue;
        }
        for (std::size_t k = 0; k < n; ++k)
            if (at(i, k) != 0 || at(k, i) != 0) return not_psd;
    }
    const std::size_t m = kept.size();
    // Scaled to a diagonal of 1, so that tiny means the same whatever the parameters' units:
    // variances 4 and 9 with covariance 3 give 3 / 6 = 0.5.
    std::vector<double> r(m * m);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < m; ++k)
            r[i * m + k] = at(kept[i], kept[k]) / std::sqrt(at(kept[i], kept[i]) * at(kept[k], kept[k]));
    // LDL^T, taking the largest diagonal left as the next pivot, so that a
    // pivot of about 0 comes only when everything left is about 0.
    constexpr double tiny = 1e-12;
    for (std::size_t j = 0; j < m; ++j) {
        std::size_t p = j;
        for (std::size_t i = j + 1; i < m; ++i)
            if (r[i * m + i] > r[p * m + p]) p = i;
        // Rows and columns are both swapped, which keeps r symmetric.
        if (p != j) {
            for (std::size_t k = 0; k < m; ++k) std::swap(r[j * m + k], r[p * m + k]);
            for (std::size_t k = 0; k < m; ++k) std::swap(r[k * m + j], r[k * m + p]);
        }
        const double d = r[j * m + j];
        if (!(d > -tiny)) return not_psd;
        if (!(d > 0)) {
            // What is left has no positive diagonal: it must be all but 0.
            for (std::size_t i = j; i < m; ++i)
                for (std::size_t k = j; k < m; ++k)
                    if (!(std::fabs(r[i * m + k]) <= tiny)) return not_psd;
            break;
        }
        // Takes the pivot's part out of the rest: a correlation of 0.5 leaves 1 - 0.5 * 0.5 =
        // 0.75, while 2 leaves -3, refused as the next pivot.
        for (std::size_t i = j + 1; i < m; ++i) {
            const double l = r[i * m + j] / d;
            for (std::size_t k = j + 1; k < m; ++k) r[i * m + k] -= l * r[j * m + k];
        }
    }
    return nullptr;
}

propagation propagate_model(const curve_model& m, propagate_dir dir, double t_c, double u_in, double k) {
    return propagate(dir, model_slope(m, t_c), u_in, model_gradient(m, t_c), m.cov, k);
}

} // namespace resitab
