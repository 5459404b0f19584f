/*
 * Looks up accuracy classes in one constant table and works out the permitted deviation at a
 * temperature. The band function takes its limits from tolerance_range and gives nothing outside
 * them; names are matched against the same table, with two aliases added by hand.
 */
#include "calc/tolerance.h"

#include <array>
#include <cmath>

namespace resitab {

namespace {

struct class_def {
    tol_class cls;
    const char* name;
    double k0, k1;          // band = k0 + k1*|t|, degC
    double wire_lo, wire_hi; // range for wire-wound elements (and ASTM)
    double film_lo, film_hi; // range for film elements
};

// def indexes this table by the enum's value, so the rows must keep the order of tol_class.
constexpr std::array<class_def, 6> classes = {{
    {tol_class::iec_aa, "AA", 0.1, 0.0017, -50, 250, 0, 150},
    {tol_class::iec_a, "A", 0.15, 0.002, -100, 450, -30, 300},
    {tol_class::iec_b, "B", 0.3, 0.005, -196, 600, -50, 500},
    {tol_class::iec_c, "C", 0.6, 0.01, -196, 600, -50, 600},
    {tol_class::astm_a, "ASTM-A", 0.13, 0.0017, -200, 650, -200, 650},
    {tol_class::astm_b, "ASTM-B", 0.25, 0.0042, -200, 650, -200, 650},
}};

const class_def& def(tol_class cls) { return classes[static_cast<std::size_t>(cls)]; }

// Upper-cases a alone, so b must already be in capitals.
bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != b[i]) return false;
    }
    return true;
}

} // namespace

void tolerance_range(tol_class cls, element_build build, double& lo, double& hi) {
    const class_def& d = def(cls);
    lo = build == element_build::film ? d.film_lo : d.wire_lo;
    hi = build == element_build::film ? d.film_hi : d.wire_hi;
}

std::optional<double> tolerance_band_c(tol_class cls, element_build build, double t_c) {
    double lo, hi;
    tolerance_range(cls, build, lo, hi);
    // Written as a negated test so that NaN is refused too.
    if (!(t_c >= lo && t_c <= hi)) return std::nullopt;
    const class_def& d = def(cls);
    // For iec_b at -100: 0.3 + 0.005 * 100 = 0.8.
    return d.k0 + d.k1 * std::fabs(t_c);
}

const char* tol_class_name(tol_class cls) { return def(cls).name; }

std::optional<tol_class> tol_class_from_name(std::string_view name) {
    for (const class_def& d : classes)
        if (same(name, d.name)) return d.cls;
    if (same(name, "E1137-A")) return tol_class::astm_a;
    if (same(name, "E1137-B")) return tol_class::astm_b;
    return std::nullopt;
}

bool tolerance_applies(const double* abc) {
    // A = 3.9083e-3 and B = -5.775e-7 give 0.00385055, which is 5.5e-7 off and passes; a null
    // pointer gives false.
    return abc && std::fabs(abc[0] + 100 * abc[1] - 0.00385) < 5e-6;
}

} // namespace resitab
