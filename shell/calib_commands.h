// The calibration subcommands: `resitab fit POINTS` fits a curve to
// measured points and reports it (and writes it as a table file or a model
// file), `resitab model IN OUT` converts a table file to a model file and
// back.  Same conventions as the other subcommands: results on standard
// output, one-line messages on standard error, exit 0 on success, 1 when
// the fit or a value was refused, 2 for a usage error or an unreadable or
// damaged input file.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace resitab {

struct fit_command {
    std::string points;    // the points file
    std::string kind = "cvd"; // cvd or its90
    std::string r0;        // cvd: R0 held fixed
    std::string r_tpw;     // its90: R at the triple point of water
    std::string from;      // model file or table file supplying R0 / R_TPW and settings
    std::string t_unit;    // points without a header: C, F or K
    std::string r_unit;    // points without a header: ohm or kohm
    std::string tbl;       // write a table file here
    std::string model;     // write a model file here
    std::string unit;      // unit of the table written: C or F
    std::string format = "text"; // report: text or json (the model file)
};

struct model_command {
    std::string in;  // .TBL or model file
    std::string out; // the other form; "-" for standard output
};

void setup_fit(CLI::App* app, fit_command& o);
int run_fit(const fit_command& o);

void setup_model(CLI::App* app, model_command& o);
int run_model(const model_command& o);

// The fit's text report: coefficients to 10 significant digits with their
// uncertainties, Callendar's alpha, delta, beta for a CVD fit, the
// correlation matrix, and every point's residual in mK and mohm with the
// largest.  points_name names the file in the heading.
struct fit_report;
std::string fit_report_text(const fit_report& r, const std::string& points_name);

} // namespace resitab
