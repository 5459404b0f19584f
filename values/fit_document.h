// A fit as the model file it is written as: `resitab fit --model` and the
// Python module's Fit.write_model write the same document.
#pragma once

#include <string>

#include "calc/fit.h"
#include "files/model_file.h"

namespace resitab {

// The model file of fit r: the fitted model, and as its source the points'
// name as the user gave it (points_name), the time of the fit (UTC, ISO
// 8601), the points used, the degrees of freedom, the weighting, chi-square
// and the points' residuals (each listed up to listed_residuals of them,
// their summary beyond).  unit ('C' or 'F') is the unit its range is
// written in.  Precondition: r.error is empty.
model_document fit_document(const fit_report& r, const std::string& points_name, char unit);

} // namespace resitab
