// Tolerance classes of industrial platinum sensors of alpha = 0.00385: the
// IEC 60751 classes AA, A, B and C (wire-wound or film elements, each with
// its own range of validity) and the ASTM E1137 grades A and B.  A band is
// the permitted deviation from the standard curve, +-(k0 + k1*|t|) degC; it
// is only defined inside its class's range, never extrapolated.
#pragma once

#include <optional>
#include <string_view>

namespace resitab {

enum class tol_class { iec_aa, iec_a, iec_b, iec_c, astm_a, astm_b };
enum class element_build { wire_wound, film };

// Half-width of the band at t_c (degC), in degC; nullopt outside the
// class's range for that element build (ends included).  The ASTM grades
// do not depend on the build.
std::optional<double> tolerance_band_c(tol_class cls, element_build build, double t_c);

// The class's range of validity, degC.
void tolerance_range(tol_class cls, element_build build, double& lo, double& hi);

// Column-heading name of a class: "AA", "A", "B", "C", "ASTM-A", "ASTM-B".
const char* tol_class_name(tol_class cls);

// The class for a name as users type it (case ignored): AA, A, B, C for
// IEC 60751, ASTM-A and ASTM-B (or E1137-A, E1137-B) for ASTM E1137.
std::optional<tol_class> tol_class_from_name(std::string_view name);

// True for a platinum Callendar-Van Dusen curve whose alpha = A + 100*B
// lies within 5e-6 of 0.00385, the curves the classes are defined for.
bool tolerance_applies(const double* abc);

} // namespace resitab
