/*
 * Packs a finished fit into the model document to be written, its source stamped with the current
 * UTC time, so two calls on one fit can differ there.
 */
#include "values/fit_document.h"

#include <ctime>

namespace resitab {

namespace {

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

} // namespace

model_document fit_document(const fit_report& r, const std::string& points_name, char unit) {
    model_document doc;
    doc.has_model = doc.has_source = true;
    doc.model = r.model;
    doc.unit = unit;
    doc.source = fit_source(r, points_name, utc_now());
    return doc;
}

} // namespace resitab
