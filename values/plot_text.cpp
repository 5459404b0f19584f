/*
 * Builds the wording for a curve plot and its tolerance bands. An empty reference means the plain
 * curve; otherwise the labels describe a deviation from that reference.
 */
#include "values/plot_text.h"

#include <optional>

#include "platform/cp437.h"
#include "platform/numbers.h"

namespace resitab {

plot_text curve_plot_text(const std::string& reference, bool by_resistance, char unit) {
    plot_text t;
    const std::string t_axis = unit == 'F' ? "Temperature (°F)"_cp437 : "Temperature (°C)"_cp437;
    const std::string r_axis = "Resistance (Ω)"_cp437;
    const bool deviation = !reference.empty();
    t.x_label = by_resistance ? r_axis : t_axis;
    // A deviation is measured in the quantity that is not on the x axis: mK over resistance,
    // milliohms over temperature. \xEA is the CP437 omega. The unit argument therefore shows
    // nowhere in a deviation over resistance.
    if (deviation)
        t.y_label = "Deviation from " + reference + (by_resistance ? " (mK)" : " (m\xEA)");
    else
        t.y_label = by_resistance ? t_axis : r_axis;
    t.title = deviation        ? "Deviation from " + reference +
                                     (by_resistance ? " at the same resistance" : " at the same temperature")
              : by_resistance ? "Temperature over resistance"
                              : "Resistance over temperature";
    return t;
}

// ASTM grades carry no build. For the other classes, a build other than film is labelled
// wire-wound.
std::string tolerance_band_label(tol_class cls, element_build build) {
    const bool astm = cls == tol_class::astm_a || cls == tol_class::astm_b;
    return std::string("Tolerance ") + (astm ? "grade " : "class ") + tol_class_name(cls) +
           (astm ? "" : build == element_build::film ? " (film)" : " (wire-wound)");
}

// out is written only when the name is known.
std::string tolerance_class_of(std::string_view name, tol_class& out) {
    const std::optional<tol_class> cls = tol_class_from_name(name);
    if (!cls) return "--tolerance " + echoed(name) + ": no such class (AA, A, B, C, ASTM-A, ASTM-B)";
    out = *cls;
    return "";
}

} // namespace resitab
