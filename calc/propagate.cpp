/*
 * Turns an input uncertainty into a result uncertainty through the slope, adds the coefficients'
 * share from gradient and covariance, and joins both as a root of squares.
 */
#include "calc/propagate.h"

#include <cmath>

namespace resitab {

propagation propagate(propagate_dir dir, double slope, double u_in, const std::vector<double>& grad,
                      const std::vector<double>& cov, double k) {
    propagation out;
    out.k = k;
    // The sign is dropped because a falling curve spreads an uncertainty as much as a rising one.
    const double s = std::fabs(slope);
    out.u_input = dir == propagate_dir::t_from_r ? u_in / s : u_in * s;
    const std::size_t n = grad.size();
    // A covariance that is not n by n is skipped silently, leaving u_model at 0.
    if (n && cov.size() == n * n) {
        double var = 0;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) var += grad[i] * cov[i * n + j] * grad[j];
        // At fixed resistance the temperature moves by -dR/dp / slope.
        out.u_model = std::sqrt(std::fmax(var, 0.0));
        if (dir == propagate_dir::t_from_r) out.u_model /= s;
    }
    out.u = std::hypot(out.u_input, out.u_model);
    out.expanded = k * out.u;
    return out;
}

propagation propagate_model(const curve_model& m, propagate_dir dir, double t_c, double u_in, double k) {
    return propagate(dir, model_slope(m, t_c), u_in, model_gradient(m, t_c), m.cov, k);
}

} // namespace resitab
