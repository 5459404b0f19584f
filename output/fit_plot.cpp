/*
 * Turns a finished fit into a figure description: an optional uncertainty band sampled over the
 * fitted range, then the residuals as markers read through a callback.
 */
#include "output/fit_plot.h"

#include <cmath>

#include "calc/propagate.h"
#include "platform/cp437.h"

namespace resitab {

plot_figure fit_figure(const fit_report& r, const std::string& points_name) {
    const curve_model& m = r.model;
    plot_figure fig;
    fig.title = std::string(m.kind == model_kind::cvd ? "Callendar-Van Dusen" : "ITS-90 deviation function") +
                " fit of " + points_name + ": residuals";
    fig.x_label = "Temperature (°C)"_cp437;
    fig.y_label = "Measured minus fitted (mK)";

    if (r.uncertainty_known && !m.cov.empty() && m.t_hi > m.t_lo) {
        plot_band band;
        band.label = "Fitted curve, expanded uncertainty (k = 2)";
        constexpr int steps = 400;
        // Both ends are included, so 400 steps give 401 samples: over 0 to 100 °C, i = 200 lands
        // on 50 °C.
        for (int i = 0; i <= steps; ++i) {
            const double t = m.t_lo + (m.t_hi - m.t_lo) * i / steps;
            const propagation p = propagate_model(m, propagate_dir::t_from_r, t, 0.0, fit_band_k);
            // A non-finite uncertainty becomes NaN on both edges of the band; finite ones are
            // scaled by 1000 to match the axis in mK.
            const double u = std::isfinite(p.expanded) ? p.expanded * 1000 : NAN;
            band.x.push_back(t);
            band.lo.push_back(-u);
            band.hi.push_back(u);
        }
        fig.bands.push_back(std::move(band));
    }
    plot_series points;
    points.label = "Residuals of " + points_name;
    points.markers = true;
    // Each residual worked out as it is drawn: a fit of millions of points
    // is not held again.
    points.count = r.residuals.size();
    // Captured by value, so the callback does not reach through r after this function returns.
    points.point = [residuals = r.residuals](std::size_t i, double& x, double& y) {
        const fit_residual f = residuals[i];
        x = f.t_c;
        y = f.mk;
    };
    fig.series.push_back(std::move(points));
    return fig;
}

} // namespace resitab
