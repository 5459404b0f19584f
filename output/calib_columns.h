// Calibration columns beside a table's two: tolerance bands of a class,
// the difference from another catalogue curve, and the propagated
// uncertainty of the computed value.  Each column is a heading and a
// function of the row's temperature and resistance; csv and json tables
// append them, and convert writes the same quantities as a line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calc/curve.h"
#include "calc/model.h"
#include "calc/propagate.h"
#include "calc/tolerance.h"
#include "state/table_types.h"

namespace resitab {

// A row of a table: its temperature in degC and its resistance in ohm (NaN
// when the row has no value).
struct row_point {
    double t_c;
    double r_ohm;
};

struct extra_column {
    std::string name; // heading, e.g. "tol B (degC)"
    std::string key;  // its name for programs (JSON), e.g. "tolerance_B_degC"
    std::function<std::optional<double>(const row_point&)> value;
};

// The row of first-column value first whose computed value is second (or
// none), for the settings' orientation and unit.
row_point row_point_of(double first, std::optional<double> second, const table_settings& s);

// The table the columns are made for: its curve, its settings (orientation
// and unit) and its code as messages name it.  A column keeps what it
// needs of it from the moment it is made.
struct calib_table {
    resitab::curve curve;
    table_settings settings;
    std::string code;
};

// Slope dR/dT (ohm/K) of curve c at t_c: exact for a platinum
// Callendar-Van Dusen curve, by a central difference otherwise.
double curve_slope(const curve& c, double t_c);

// "" when tolerance classes apply to the table, otherwise why not (it is
// no platinum Callendar-Van Dusen curve of alpha 0.00385).
std::string tolerance_unavailable(const calib_table& table);

// "" when the table's curve is the IEC 60751:2008 one (tcr385055,
// or a custom set of the same A, B, C), around which the classes are
// defined; otherwise, for a curve the classes apply to, a note that the
// band is drawn around that table's own curve, e.g. "P1: the band is drawn
// around this table's curve; IEC 60751:2008 defines the classes around its
// own (alpha 0.00385055)".
std::string tolerance_curve_note(const calib_table& table);

// Four columns for class cls: the band in the table's unit, the band in ohm
// through the slope, and the lowest and highest resistance allowed.  Empty
// outside the class's range.  "" when added; otherwise why not (the
// table is no platinum curve of alpha 0.00385).
std::string add_tolerance_columns(tol_class cls, element_build build, const calib_table& table,
                                  std::vector<extra_column>& out);

// One column: the table's curve minus the curve other (named label), in
// mohm at the row's temperature (temperature-first tables) or in mK at the
// row's resistance (resistance-first tables).  "" when added; otherwise
// why not (other cannot be computed).
std::string add_deviation_column(const std::string& label, const curve& other, const calib_table& table,
                                 std::vector<extra_column>& out);

// The propagated uncertainty of the row p's computed value, dir telling
// which way (the result a temperature, from u_in in ohm; or a resistance,
// from u_in in K), through the slope of c at p.t_c plus the coefficients'
// contribution when model (c as a model with a covariance) is given: what
// the uncertainty columns hold.  Nothing where the row has no value, the
// curve no slope, or the uncertainty is not a finite number.
std::optional<propagation> point_uncertainty(const curve& c, const curve_model* model, propagate_dir dir,
                                             const row_point& p, double u_in, double k);

// Two columns: the standard and the expanded (k) uncertainty of the
// computed value, from the first column's standard uncertainty u_in
// (ohm for resistance-first tables, K otherwise) through the slope, plus
// the coefficients' contribution when model (the table's curve as a model
// with a covariance) is given.
void add_uncertainty_columns(double u_in, double k, const curve_model* model, const calib_table& table,
                             std::vector<extra_column>& out);

// The tolerance of class cls at t_c on curve c as convert writes it:
// "class B (wire-wound): +-0.8 degC, +-0.3032 ohm, 138.197..138.803 ohm";
// outside the range "class B (wire-wound): none outside -196..600 degC".
std::string tolerance_line(tol_class cls, element_build build, const curve& c, double t_c, char unit);

// The propagated uncertainty as convert writes it: "u = 0.02638 K,
// U (k = 2) = 0.05276 K" (with the input's and the coefficients' parts when
// a model contributes); nothing when it is not a finite number (a curve
// whose slope vanishes, a covariance too large).
std::optional<std::string> uncertainty_line(bool result_is_temperature, const curve& c, double t_c, double u_in,
                                            double k, const curve_model* model);

// Options the table and convert subcommands take for calibration work.
struct calib_options {
    std::vector<std::string> tolerance; // class names: AA, A, B, C, ASTM-A, ASTM-B
    bool film = false;                  // IEC classes for film elements
    std::string deviation_from;         // catalogue code (table only)
    std::string u_r, u_t;               // standard uncertainty of a resistance (ohm) or temperature (K) input
    std::string coverage;               // coverage factor k, default 2
    std::vector<std::string> adb;       // alpha, delta, beta instead of --cvd A,B,C
};

// The classes the options name, checked: "" or the message naming the one
// that is no class.
std::string calib_classes(const calib_options& o, std::vector<tol_class>& out);

// The coverage factor and the input uncertainty the options give, checked:
// "" or the message naming the option at fault.
std::string calib_uncertainty_inputs(const calib_options& o, double& k, std::optional<double>& u_r,
                                     std::optional<double>& u_t);

// The lines convert writes after a result: the tolerance of each class and
// the propagated uncertainty.  input_was_resistance: the value converted
// was a resistance; t_c the temperature of the point.  "" in why when
// done, otherwise the usage error; not_finite true (and no uncertainty
// line) when the uncertainty asked for is not a finite number.
std::vector<std::string> calib_convert_lines(const calib_options& o, const calib_table& table,
                                             bool input_was_resistance, double t_c, char unit,
                                             const curve_model* model, std::string& why, bool& not_finite);

} // namespace resitab
