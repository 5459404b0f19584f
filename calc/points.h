// Measured calibration points: the reader of a points file.
//
// A points file holds one point a line, temperature then resistance,
// separated by blanks, a tab or a comma; "#" starts a comment that runs to
// the end of the line; blank lines are skipped.  The first line that is not
// blank or a comment may name the columns instead of holding a point:
//
//     t_degC  R_ohm            temperature in degC, resistance in ohm
//     t_degF  R_kohm  u_R_ohm  with each point's standard uncertainty in R
//
// Temperature: t_degC, t_degF or t_K.  Resistance: R_ohm, R_kohm.  Optional
// uncertainty columns after those two, in any order: u_R_ohm, u_R_mohm,
// u_t_K, u_t_mK, u_t_degC, u_t_degF.  Names are matched without regard to
// case.  Without a header a line holds exactly the two values, in the units
// the caller names (degC and ohm by default).  Everything is converted to
// degC and ohm on reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace resitab {

enum class temp_unit { deg_c, deg_f, kelvin };
enum class res_unit { ohm, kohm };

struct cal_point {
    double t_c = 0;   // temperature, degC
    double r_ohm = 0; // resistance, ohm
    double u_r = 0;   // standard uncertainty of r_ohm in ohm (0 when not given)
    double u_t = 0;   // standard uncertainty of t_c in K (0 when not given)
    int line = 0;     // line number in the file, from 1
};

struct points_file {
    std::vector<cal_point> points;
    bool has_u_r = false; // a u_R column was given
    bool has_u_t = false; // a u_t column was given
    std::string error;    // empty when the file was read; otherwise why not,
                          // naming the line ("line 7: ...")
};

// Units that apply when the file has no header.  A header that names other
// units than an explicitly given option is an error (set explicit_* when
// the user chose the unit).
struct points_units {
    temp_unit t = temp_unit::deg_c;
    res_unit r = res_unit::ohm;
    bool explicit_t = false;
    bool explicit_r = false;
};

// Reads the text of a points file.  Fails (error set, no points) on the
// first bad line: a field that is not a finite number, a missing or extra
// field, a resistance not above 0, a negative uncertainty, an unknown column
// name, or a temperature below absolute zero.  A file without any point is
// an error too.
points_file read_points(std::string_view text, const points_units& units = {});

// Reads the points file at path as every file a user names is read
// (platform/files read_user_file: a regular file of at most 16 MiB); an
// unreadable one gives the reason ("cannot open: ..."), which the caller
// puts after the file's name.
points_file read_points_file(const std::string& path, const points_units& units = {});

// "degC", "degF", "K": the unit's name as the header writes it.
const char* temp_unit_name(temp_unit u);

} // namespace resitab
