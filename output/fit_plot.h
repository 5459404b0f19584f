// The picture of a fit: each point's residual (measured minus fitted, in
// mK) over its temperature, and, when the fit estimated a covariance, the
// fitted curve's expanded uncertainty (k = 2) as a band around zero over
// the range fitted.
#pragma once

#include <string>

#include "calc/fit.h"
#include "output/plot.h"

namespace resitab {

// Coverage factor of the band.
inline constexpr double fit_band_k = 2.0;

// The figure for report r of the points file named points_name (CP437).
plot_figure fit_figure(const fit_report& r, const std::string& points_name);

} // namespace resitab
