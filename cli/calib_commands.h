// The calibration subcommands: `resitab fit POINTS` fits a curve to
// measured points and reports it (and writes it as a table file or a model
// file), `resitab model IN OUT` converts a table file to a model file and
// back.  Same conventions as the other subcommands: results on standard
// output, one-line messages on standard error, exit 0 on success, 1 when
// the fit or a value was refused, 2 for a usage error or an unreadable or
// damaged input file.
#pragma once

#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "calc/model.h"
#include "files/tblformat.h"
#include "output/calib_columns.h"
#include "values/work_table.h"

namespace CLI {
class App;
}

namespace resitab {

struct fit_command {
    std::string points;    // the points file
    std::string kind = "cvd"; // cvd or its90
    std::string r0;        // cvd: R0 held fixed
    std::string r_tpw;     // its90: R at the triple point of water
    int low = 0, high = 0; // its90: the subranges to fit (0: not given; neither: 4 and 8 as points require)
    std::string from;      // model file or table file supplying R0 / R_TPW and settings
    std::string t_unit;    // points without a header: C, F or K
    std::string r_unit;    // points without a header: ohm or kohm
    std::string tbl;       // write a table file here
    std::string model;     // write a model file here
    std::string plot;      // draw the residuals (and the uncertainty band) here: .png, .svg or .pdf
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


// table: --tolerance, --film, --deviation-from, --u-r, --u-t, --coverage.
void add_calib_table_options(CLI::App* app, calib_options& o);
// convert: --tolerance, --film, --u-r, --u-t, --coverage.
void add_calib_convert_options(CLI::App* app, calib_options& o);
// --adb ALPHA,DELTA,BETA beside --cvd.
void add_adb_option(CLI::App* app, calib_options& o);

// A, B, C from --adb; false when it was not given.  Throws (status 2, as
// the other subcommands' usage errors) through the message in why.
bool adb_coefficients(const calib_options& o, double abc[3], std::string& why);

// The extra columns the options ask for, for table (csv and json); each
// keeps the table's curve as it is now.  model: the table's curve as a
// model with covariance, or null.
// "" when done, otherwise the usage error to report.
std::string calib_columns(const calib_options& o, const curve_model* model, const calib_table& table,
                          const work_catalogue& catalogue, std::vector<extra_column>& out);

// True when the options ask for extra columns or lines.
bool wants_calib_output(const calib_options& o);


// The fit's text report: coefficients to 10 significant digits with their
// uncertainties, Callendar's alpha, delta, beta for a CVD fit, the
// correlation matrix, and every point's residual in mK and mohm with the
// largest.  points_name names the file in the heading.  write_fit_report
// writes it to out a line at a time (a fit of millions of points has a
// report of hundreds of megabytes); fit_report_text gives it as one text.
struct fit_report;
void write_fit_report(FILE* out, const fit_report& r, const std::string& points_name);
std::string fit_report_text(const fit_report& r, const std::string& points_name);

} // namespace resitab
