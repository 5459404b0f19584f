/*
 * Fits a platinum curve to measured points, converts between table files and model files, and
 * declares and computes the extra calibration columns (tolerance, deviation, uncertainty). The
 * setup functions bind options to a command struct as text or small numbers, and run_fit and
 * run_model read and cross-check them later. Both run functions throw command_error through fail
 * and turn it into an exit status in one catch. The column helpers instead return their problem as
 * text, "" meaning success. run_fit builds and checks its table and model bytes in memory before
 * it writes the first output, an order that has to be kept.
 */
#include "cli/calib_commands.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
#include <string_view>

#include <sys/stat.h>

#include <CLI/CLI.hpp>

#include "calc/callendar.h"
#include "state/table_rules.h"
#include "calc/fit.h"
#include "calc/points.h"
#include "files/model_file.h"
#include "files/tblformat.h"
#include "output/fit_plot.h"
#include "output/plot.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "values/work_table.h"
#include "cli/args.h"
#include "cli/plot_command.h"
#include "values/fit_document.h"

namespace resitab {

namespace {

// The comparison is written as !(v > 0) so that a NaN is refused along with zero and negative
// values. Text that is no number gets the same message and status 2.
double ohm_option(const char* option, const std::string& text) {
    const std::optional<double> v = read_decimal(text);
    if (!v || !(*v > 0)) fail(2, std::string(option) + ": '" + echoed(text) + "' is not a resistance above 0");
    return *v;
}

// Writes bytes to path by the output-target rule (platform/files.h: staged
// and renamed into place, so a failed write leaves an existing file whole;
// a FIFO or a device written in place); "-" is standard output.
void write_file(const std::string& path, const std::string& bytes) {
    // The flush belongs to the check: stdout is buffered, so a full disk may show only when the
    // buffer is written out, after fwrite has reported success.
    if (path == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
            fail(1, std::string("write error on standard output: ") + std::strerror(errno));
        return;
    }
    // open gives its problem as text, while commit gives an errno value or 0; both end the run
    // with status 1. The new content counts as written only once commit has returned 0.
    output_file out;
    if (const std::string why = out.open(path); !why.empty()) fail(1, path + ": cannot write: " + why);
    std::fwrite(bytes.data(), 1, bytes.size(), out.stream()); // an error shows when it is finished
    if (const int err = out.commit()) fail(1, path + ": cannot write: " + std::strerror(err));
}

// The document a model file or a table file's bytes give (a table file
// becomes a document with settings, and a model when its table is the
// custom one).
model_document read_model_or_table(const std::string& path, const std::string& bytes) {
    // The content decides which reader is used, not the file's extension. In both branches a
    // refusal is status 2, since the input is at fault, and path serves only as the name in the
    // message.
    model_document doc;
    if (looks_like_model_file(bytes)) {
        const std::string why = model_from_json(bytes, doc);
        if (!why.empty()) fail(2, path + ": " + why);
        return doc;
    }
    std::string why = decode_tbl(bytes, doc.settings);
    if (!why.empty()) {
        // The reader's text goes straight after "NAME: ", so blanks at its ends are removed first.
        why = trimmed(why);
        fail(2, path + ": " + why);
    }
    doc.has_settings = true;
    // A unit byte other than 'F' counts as Celsius, so doc.unit ends up as one of just two values.
    doc.unit = doc.settings.curset.unit == 'F' ? 'F' : 'C';
    doc.has_model = model_from_record(doc.settings, doc.model);
    return doc;
}

// Reads and decodes in one step, for a caller that needs nothing but the document. run_model uses
// the other overload, because it has to look at the bytes before it decodes them.
model_document read_model_or_table(const std::string& path) {
    return read_model_or_table(stream_or_file_name(path, true), read_table_or_model_input(path));
}

// Ten significant digits with trailing zeros dropped: 100.0 gives "100" and 0.0039083 stays
// "0.0039083". The longest result for a finite value has 17 characters (as "-1.234567891e-300"),
// which fits the 18-wide column of the coefficient rows.
std::string sig10(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v + 0.0); // a zero shows no sign
    return buf;
}

// Fixed decimals, a value that rounds to zero without its sign (the one
// rule of number_text).
std::string fixed(double v, int decimals) { return number_text(v, decimals); }

} // namespace

namespace {

// The report's text, given to put a piece at a time.
void put_fit_report(const fit_report& r, const std::string& points_name, const std::function<void(std::string_view)>& put) {
    // The heading, coefficients and correlations are gathered in out and handed over as one piece,
    // then the residuals go line by line, then the closing notes. One body thus serves both the
    // file writer and the in-memory text, and the two cannot drift apart.
    const curve_model& m = r.model;
    const bool cvd = m.kind == model_kind::cvd;
    std::ostringstream out;
    char line[256];
    std::string kind = cvd ? "Callendar-Van Dusen" : "ITS-90 deviation function";
    // A subrange fit names the subranges it used: with count 2 and subranges 4 and 8 the heading
    // starts "ITS-90 subrange 4 and 8 fit of".
    if (m.kind == model_kind::its90_sub) {
        kind = "ITS-90 subrange " + std::to_string(m.sub.dev[0].subrange);
        if (m.sub.count == 2) kind += " and " + std::to_string(m.sub.dev[1].subrange);
    }
    out << kind << " fit of " << points_name << ": "
        << r.n_used << " points, " << r.dof << (r.dof == 1 ? " degree" : " degrees") << " of freedom"
        << (r.weighted ? ", weighted by the points' uncertainties" : "") << "\n\n";

    // The coefficients, then those the fit held or left alone.
    auto u_of = [&](model_param p) -> std::string {
        // The position of p in m.params is also the index param_uncertainty takes. A parameter
        // that is not in the list, such as one the fit did not determine, gives "", as does a fit
        // whose uncertainties are unknown; row then leaves out the "u =" part.
        for (std::size_t i = 0; i < m.params.size(); ++i)
            if (m.params[i] == p) {
                if (!r.uncertainty_known) return "";
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.3g", param_uncertainty(m, i));
                return buf;
            }
        return "";
    };
    // Prints one coefficient, its uncertainty if known, and a remark: "u = 0.0012  (given)" with
    // both, either part alone otherwise. what may be "" but not null, since its first character is
    // read.
    auto row = [&](model_param p, const char* what) {
        const std::string u = u_of(p);
        const std::string note = u.empty() ? what : *what ? "u = " + u + "  " + what : "u = " + u;
        std::snprintf(line, sizeof line, "  %-6s = %-18s%s\n", param_name(m, p), sig10(param_value(m, p)).c_str(),
                      note.c_str());
        out << line;
    };
    if (cvd) {
        row(model_param::r0, r.r0_fitted ? "" : "(held)");
        row(model_param::a, "");
        row(model_param::b, "");
        row(model_param::c, r.has_c ? "" : "(no points below 0 degC)");
        // Restates the fitted coefficients as alpha, delta and beta; they are derived from m.cvd
        // here and are not results of the fit itself, so they carry no uncertainty.
        const callendar_form f = callendar_from_abc(m.cvd.data());
        out << "  alpha  = " << sig10(f.alpha) << "\n  delta  = " << sig10(f.delta) << "\n  beta   = " << sig10(f.beta)
            << "\n";
    } else if (m.kind == model_kind::its90_sub) {
        // R0 is printed first with its origin, whether or not it is among the fitted parameters;
        // the loop then skips it so that it does not appear twice.
        row(model_param::r0, r.rtpw_from_points ? "(from the points at 0.01 degC)" : "(given)");
        for (model_param p : m.params)
            if (p != model_param::r0) row(p, "");
    } else {
        row(model_param::r0, r.rtpw_from_points ? "(from the points at 0.01 degC)" : "(given)");
        // These four rows are printed even when one side of 0.01 degC had no points; the remark
        // then says why the coefficient was not fitted.
        row(model_param::a4, r.has_4 ? "" : "(no points below 0.01 degC)");
        row(model_param::b4, r.has_4 ? "" : "(no points below 0.01 degC)");
        row(model_param::a8, r.has_8 ? "" : "(no points from 0.01 degC up)");
        row(model_param::b8, r.has_8 ? "" : "(no points from 0.01 degC up)");
    }
    // The dof > 0 test guards the division: a fit with as many unknowns as points has no degrees
    // of freedom. With chi^2 6 and 4 degrees the line reads "chi^2/nu = 1.5 (chi^2 6, nu 4)".
    if (r.weighted && r.dof > 0) out << "  chi^2/nu = " << sig10(r.chi2 / r.dof) << " (chi^2 " << sig10(r.chi2) << ", nu " << r.dof << ")\n";
    if (!r.uncertainty_note.empty()) out << "  Note: " << r.uncertainty_note << ".\n";

    const std::size_t n = m.params.size();
    // A single parameter has nothing to correlate with. The size test keeps the indexing i * n + k
    // inside m.cov, which is read as n rows of n values in the order of m.params.
    if (r.uncertainty_known && n > 1 && m.cov.size() == n * n) {
        out << "\nCorrelation\n        ";
        for (model_param p : m.params) {
            std::snprintf(line, sizeof line, "%9s", param_name(m, p));
            out << line;
        }
        out << "\n";
        for (std::size_t i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "  %-6s", param_name(m, m.params[i]));
            out << line;
            for (std::size_t k = 0; k < n; ++k) {
                // Correlation is the covariance over the product of the two standard deviations:
                // variances 4 and 9 with covariance 2 give d = 6 and 0.3333. The diagonal gives
                // 1.0000. A zero variance makes d zero, and the cell is left blank instead of
                // dividing by it.
                const double d = std::sqrt(m.cov[i * n + i] * m.cov[k * n + k]);
                std::snprintf(line, sizeof line, "%9s", d > 0 ? fixed(m.cov[i * n + k] / d, 4).c_str() : "");
                out << line;
            }
            out << "\n";
        }
    }

    out << "\nResiduals (measured minus fitted)\n";
    // The widths (5, 12, 14, 14, 12, 12) are those of the residual lines below; change both
    // formats together or the headings no longer stand over their columns.
    std::snprintf(line, sizeof line, "  %5s  %12s  %14s  %14s  %12s  %12s\n", "line", "t (degC)", "R (ohm)", "fit (ohm)",
                  "(mK)", "(mohm)");
    out << line;
    put(out.str());
    // Emptying the stream matters: out is used again for the closing lines, and without this the
    // whole heading would be put a second time.
    out.str("");
    for (const fit_residual& f : r.residuals) {
        std::snprintf(line, sizeof line, "  %5d  %12s  %14s  %14s  %12s  %12s\n", f.line, sig10(f.t_c).c_str(),
                      sig10(f.r_ohm).c_str(), sig10(f.r_fit).c_str(), fixed(f.mk, 4).c_str(), fixed(f.mohm, 4).c_str());
        put(line);
    }
    out << "  largest: " << fixed(r.max_mk, 4) << " mK, " << fixed(r.max_mohm, 4) << " mohm\n";
    out << "\nRange fitted: " << sig10(m.t_lo) << " to " << sig10(m.t_hi) << " degC\n";
    const std::string limits = model_limits_problem(m);
    if (!limits.empty()) out << "Note: " << limits << ": the custom-table dialog refuses it, so no table file can hold this curve.\n";
    put(out.str());
}

} // namespace

// The result of fwrite is not looked at here. run_fit calls this from inside write_output, which
// reports a failed write on the stream.
void write_fit_report(FILE* out, const fit_report& r, const std::string& points_name) {
    put_fit_report(r, points_name, [&](std::string_view s) { std::fwrite(s.data(), 1, s.size(), out); });
}

// The same report as write_fit_report gives, collected in a string for a caller that has no
// stream.
std::string fit_report_text(const fit_report& r, const std::string& points_name) {
    std::string text;
    put_fit_report(r, points_name, [&](std::string_view s) { text += s; });
    return text;
}

// The options keep references to o's members, so o must outlive the parse. Numbers are stored as
// typed and read later, which lets an empty string mean "not given". Without
// allow_extra_args(false) the list option --tolerance would also take the plain words after it,
// such as a positional argument.
void add_calib_convert_options(CLI::App* app, calib_options& o) {
    app->add_option("--tolerance", o.tolerance, "tolerance class: AA, A, B, C (IEC 60751), ASTM-A, ASTM-B (repeatable)")
        ->delimiter(',')
        ->allow_extra_args(false)->type_name("CLASS"); // one value (or one comma list) per use
    app->add_flag("--film", o.film, "IEC 60751 classes for film elements (default wire-wound)");
    app->add_option("--u-r", o.u_r, "standard uncertainty of a resistance input, ohm")->type_name("OHM");
    app->add_option("--u-t", o.u_t, "standard uncertainty of a temperature input, K")->type_name("KELVIN");
    app->add_option("--coverage", o.coverage, "coverage factor k of the expanded uncertainty (default 2)")->type_name("NUMBER");
}

// Includes the convert options, so an app takes this function or add_calib_convert_options, not
// both: CLI11 refuses an option name that is declared twice.
void add_calib_table_options(CLI::App* app, calib_options& o) {
    add_calib_convert_options(app, o);
    app->add_option("--deviation-from", o.deviation_from,
                    "csv, json: a column of this curve minus CODE's (mohm at a temperature, mK at a resistance)")->type_name("CODE");
}

// The list option accepts exactly three values per use, which adb_coefficients counts on when it
// reads o.adb[0] to o.adb[2].
void add_adb_option(CLI::App* app, calib_options& o) {
    add_number_list_option(app, "--adb", o.adb, "custom platinum curve in Callendar's form (instead of --cvd)")
        ->type_name("ALPHA,DELTA,BETA");
}

// False has two meanings, told apart by why: "" when --adb was not given, a message when one of
// its values is not a number. abc is set only when the answer is true.
bool adb_coefficients(const calib_options& o, double abc[3], std::string& why) {
    why.clear();
    if (o.adb.empty()) return false;
    double v[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<double> x = read_decimal(o.adb[i]);
        if (!x) {
            why = not_a_number("--adb", o.adb[i]);
            return false;
        }
        v[i] = *x;
    }
    // Reached only when all three values were read, so a bad third value cannot leave abc half
    // filled.
    abc_from_callendar({v[0], v[1], v[2]}, abc);
    return true;
}

// --film is left out on purpose of the test: it only selects which element type the tolerance
// classes apply to, and without --tolerance it adds no column.
bool wants_calib_output(const calib_options& o) {
    return !o.tolerance.empty() || !o.deviation_from.empty() || !o.u_r.empty() || !o.u_t.empty() ||
           !o.coverage.empty();
}


// Appends to out in a fixed order: tolerance classes as given, then the deviation, then the
// uncertainty. The answer is "" or the first problem met; out may by then hold columns from
// earlier steps, so a caller should use it only after "".
std::string calib_columns(const calib_options& o, const curve_model* model, const calib_table& table,
                          const work_catalogue& catalogue, std::vector<extra_column>& out) {
    std::vector<tol_class> cls;
    std::string why = calib_classes(o, cls);
    if (!why.empty()) return why;
    const element_build build = o.film ? element_build::film : element_build::wire_wound;
    for (tol_class c : cls) {
        why = add_tolerance_columns(c, build, table, out);
        if (!why.empty()) return why;
    }
    // The remark on the curve concerns the table and not a class, so it is printed once however
    // many classes were asked for. It goes to standard error and does not stop the columns.
    if (!cls.empty())
        if (const std::string note = tolerance_curve_note(table); !note.empty())
            std::fprintf(stderr, "resitab: note: %s\n", note.c_str());
    if (!o.deviation_from.empty()) {
        curve other;
        std::string label;
        why = catalogue_curve(catalogue, o.deviation_from, other, label);
        if (!why.empty()) return why;
        why = add_deviation_column(label, other, table, out);
        if (!why.empty()) return why;
    }
    double k;
    std::optional<double> u_r, u_t;
    why = calib_uncertainty_inputs(o, k, u_r, u_t);
    if (!why.empty()) return why;
    // Type 0 is a temperature-first table, whose input is a temperature; an uncertainty of the
    // other quantity is refused. After the two tests at most one of u_r and u_t is set.
    const bool t_first = table.settings.type == 0;
    if (t_first && u_r) return "--u-r is for resistance-first tables (--orientation r-t); a temperature-first table takes --u-t";
    if (!t_first && u_t) return "--u-t is for temperature-first tables; a resistance-first table takes --u-r";
    // --coverage alone also asks for these columns; the input's uncertainty is then taken as 0.
    // With --u-r 0.002 on a resistance-first table the value passed is 0.002.
    if (u_r || u_t || !o.coverage.empty()) add_uncertainty_columns(u_r ? *u_r : u_t.value_or(0.0), k, model, table, out);
    return "";
}


// Checks here concern one option at a time. Rules between options, such as --r0 with an its90 fit,
// are left to run_fit, which sees them all after the parse.
void setup_fit(CLI::App* app, fit_command& o) {
    app->add_option("POINTS", o.points, "points file: temperature and resistance a line")->required()->type_name("FILE");
    app->add_option("-k,--kind", o.kind, "cvd (Callendar-Van Dusen, default) or its90 (deviation functions 4 and 8)")
        ->check(one_of({"cvd", "its90"}))->type_name("KIND");
    app->add_option("--r0", o.r0, "cvd: hold R0 at this value (ohm) instead of fitting it")->type_name("OHM");
    app->add_option("--rtpw", o.r_tpw, "its90: R at the triple point of water (ohm)")->type_name("OHM");
    // Both ranges leave out 0, which run_fit takes as "not given" for o.low and o.high.
    add_whole_option(app, "--low", o.low, 1, 5, "its90: the subrange below 0.01 degC to fit, 1 to 5 (5 alone)");
    add_whole_option(app, "--high", o.high, 6, 11, "its90: the subrange from 0.01 degC to fit, 6 to 11");
    app->add_option("--from", o.from, "a model file or table file: its R0 or R_TPW where the points do not fix it, "
                                      "and its settings for --tbl")->type_name("FILE");
    app->add_option("--t-unit", o.t_unit, "temperature unit of a points file without header: C, F or K")
        ->check(one_of({"C", "F", "K"}))->type_name("UNIT");
    app->add_option("--r-unit", o.r_unit, "resistance unit of a points file without header: ohm or kohm")
        ->check(one_of({"ohm", "kohm"}))->type_name("UNIT");
    app->add_option("--tbl", o.tbl, "write a table file whose custom table is the fitted curve")->type_name("FILE");
    app->add_option("--model", o.model, "write the fit as a model file (JSON)")->type_name("FILE");
    app->add_option("--plot", o.plot, "draw the residuals, with the fitted curve's uncertainty band, to FILE.png, "
                                      "FILE.svg or FILE.pdf")->type_name("FILE");
    app->add_option("-u,--unit", o.unit, "unit of the table written, C or F")
        ->check(one_of({"C", "F"}))->type_name("UNIT");
    app->add_option("-f,--format", o.format, "report as text (default) or json (the model file)")
        ->check(one_of({"text", "json"}))->type_name("FORMAT");
}

// Works in stages: refuse bad option combinations and output targets, read the points and the
// --from file, fit, build and verify the outputs in memory, then write them. Usage and input
// problems give status 2; a fit that fails or a result that cannot be written gives 1.
int run_fit(const fit_command& o) {
    try {
        require_standard_output(); // the report goes there
        // One output may go to standard output ("-") instead of the report.
        const int to_stdout = names_standard_stream(o.tbl) + names_standard_stream(o.model) + names_standard_stream(o.plot);
        if (to_stdout > 1) fail(2, "only one of --tbl, --model and --plot can be - (standard output)");
        if (names_standard_stream(o.tbl)) refuse_binary_to_terminal("a table file");
        check_picture_destination(o.plot, ""); // a PNG
        if (!o.plot.empty() && !names_standard_stream(o.plot)) check_picture_name("--plot", o.plot);
        // The explicit flags record that the user named a unit, which the unit value alone could
        // not show: --t-unit C and no option at all might otherwise look the same to the points
        // reader.
        points_units units;
        if (!o.t_unit.empty()) {
            const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(o.t_unit[0])));
            units.t = u == 'F' ? temp_unit::deg_f : u == 'K' ? temp_unit::kelvin : temp_unit::deg_c;
            units.explicit_t = true;
        }
        if (!o.r_unit.empty()) {
            units.r = lower(o.r_unit) == "kohm" ? res_unit::kohm : res_unit::ohm;
            units.explicit_r = true;
        }
        // Standard input can be read only once, so it cannot supply both the points and the --from
        // file.
        if (names_standard_stream(o.points) && names_standard_stream(o.from))
            usage_error("standard input holds the points (-): --from must name a file");
        const points_file pts = names_standard_stream(o.points)
                                    ? read_points(read_standard_input(user_file_limit, "points"), units)
                                    : read_points_file(o.points, units);
        if (!pts.error.empty()) fail(2, stream_or_file_name(o.points, true) + ": " + pts.error);

        std::optional<model_document> from;
        if (!o.from.empty()) from = read_model_or_table(o.from);
        // An empty kind means cvd. The three tests after it keep each resistance and subrange
        // option to its own kind of fit, so at most one of --r0 and --rtpw is left to fill
        // r_known.
        const bool cvd = lower(o.kind) != "its90";
        if (!o.r0.empty() && !cvd) fail(2, "--r0 is for a cvd fit; an its90 fit takes --rtpw");
        if (!o.r_tpw.empty() && cvd) fail(2, "--rtpw is for an its90 fit; a cvd fit takes --r0");
        if ((o.low || o.high) && cvd) fail(2, "--low and --high name ITS-90 subranges: give --kind its90");
        std::optional<double> r_known;
        if (!o.r0.empty()) r_known = ohm_option("--r0", o.r0);
        if (!o.r_tpw.empty()) r_known = ohm_option("--rtpw", o.r_tpw);
        // Gives the --from model's R0, or nothing when there is no such file or it holds settings
        // alone. The kind is compared only when this is called, so a --from file of the other kind
        // is accepted as long as its resistance is not needed, for instance when it only supplies
        // settings for --tbl.
        auto from_r0 = [&]() -> std::optional<double> {
            if (!from || !from->has_model) return std::nullopt;
            if ((from->model.kind == model_kind::cvd) != cvd)
                fail(2, stream_or_file_name(o.from, true) + ": holds a " + (cvd ? "ITS-90" : "Callendar-Van Dusen") + " model, not the kind fitted here");
            return from->model.r0;
        };

        fit_report rep;
        if (cvd) {
            // The first attempt fits R0 unless --r0 held it. The fallback is recognised by the
            // words "unknowns (R0" in fit_cvd's error, so rewording that message would silently
            // turn it off. If --from offers no R0, the first error stands and is reported below.
            rep = fit_cvd(pts, r_known);
            // Too few points to fit R0 as well: the model's R0 is held.
            if (!rep.error.empty() && !r_known && rep.error.find("unknowns (R0") != std::string::npos)
                if (std::optional<double> r0 = from_r0()) rep = fit_cvd(pts, r0);
        } else {
            if (!r_known) {
                bool has_tpw = false;
                // A point within 1e-6 degC of 0.01 counts as a triple point measurement: 0.0100005
                // does, 0.011 does not. Such a point takes precedence over the --from model's
                // resistance, which is then not looked up.
                for (const cal_point& p : pts.points) has_tpw |= std::fabs(p.t_c - 0.01) < 1e-6;
                if (!has_tpw) r_known = from_r0();
            }
            if (o.low || o.high) {
                if (o.low == 5 && o.high) fail(2, "--low 5 stands alone: subrange 5 spans both sides of 0.01 degC");
                // The first subrange is the low one if given, else the high one; the second is 0
                // when there is just one. --low 4 --high 8 passes 4 and 8, --high 8 alone passes 8
                // and 0.
                rep = fit_its90_subranges(pts, o.low ? o.low : o.high, o.low ? o.high : 0, r_known);
            } else {
                rep = fit_its90(pts, r_known);
            }
        }
        if (!rep.error.empty()) fail(1, stream_or_file_name(o.points, true) + ": " + rep.error);

        // The unit comes from -u first, then from the settings of --from, then Celsius. The first
        // letter is raised to upper case, so "f" gives 'F'.
        const char unit = !o.unit.empty() ? static_cast<char>(std::toupper(static_cast<unsigned char>(o.unit[0])))
                          : from && from->has_settings ? (from->settings.curset.unit == 'F' ? 'F' : 'C')
                                                       : 'C';
        model_document doc = fit_document(rep, o.points, unit);

        std::string tbl_text;
        if (!o.tbl.empty()) {
            // Settings from --from are the base when there are any, with the chosen unit put over
            // theirs; otherwise the record's defaults are. record_from_model then combines this
            // base with the fitted curve into rec.
            tbl_record base;
            if (from && from->has_settings) base = from->settings;
            base.curset.unit = unit;
            tbl_record rec;
            if (rep.model.kind == model_kind::its90_sub)
                if (const std::string why = subranges_table_problem(rep.model); !why.empty())
                    fail(1, o.tbl + ": not written: " + why);
            const std::string why = record_from_model(rep.model, base, rec);
            if (!why.empty()) fail(1, o.tbl + ": not written: " + why + " (the custom-table limits)");
            const tbl_bytes bytes = encode_tbl(rec);
            // What is written must be what the reader takes.
            tbl_record check;
            const std::string refused = decode_tbl(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), check);
            if (!refused.empty()) fail(1, o.tbl + ": not written:" + refused);
            tbl_text.assign(bytes.begin(), bytes.end());
            // The document takes over the record just encoded, and this has to happen before
            // model_to_json below, so that a model file from the same run is made from the
            // settings that go into the table file.
            doc.has_settings = true;
            doc.settings = rec;
        }
        // A model file, to a file or as the JSON report, is one that table,
        // convert and plot read: one they would refuse is not written, and
        // neither is anything else.
        const bool json_report = lower(o.format) == "json";
        std::string model_text;
        if (!o.model.empty() || json_report) {
            model_text = model_to_json(doc);
            // The JSON text is read back through table_of_file with an empty catalogue, as proof
            // that it can be used. When only the JSON report was asked for, the message names
            // standard output instead of a file.
            work_table back;
            if (const std::string why = table_of_file(work_catalogue{}, model_text, back); !why.empty())
                fail(1, stream_or_file_name(o.model.empty() ? "-" : o.model, false) + ": not written: " + why);
        }
        if (!o.tbl.empty()) {
            write_file(o.tbl, tbl_text);
            // The remark goes to standard error, so it cannot mix with the table's bytes when
            // those go to standard output.
            if (const std::string note = stored_r0_note(rep.model); !note.empty())
                std::fprintf(stderr, "resitab: %s: %s\n", stream_or_file_name(o.tbl, false).c_str(), note.c_str());
        }
        if (!o.model.empty()) write_file(o.model, model_text);
        if (!o.plot.empty()) {
            std::string name;
            // The figure's name is wanted in code page 437; a path that cannot be converted is
            // used as it was typed.
            if (!cp437::utf8_to_cp437(o.points, name)) name = o.points;
            const plot_figure figure = fit_figure(rep, name);
            write_picture(o.plot, "", [&](const std::string& path) { return write_plot(figure, path); });
        }
        if (to_stdout) return 0; // the output took the report's place

        if (json_report) {
            write_file("-", model_text);
        } else {
            const std::string name = stream_or_file_name(o.points, true);
            // write_fit_report has no problem of its own to return, hence nullopt; write errors
            // are found by write_output.
            write_output("-", [&](FILE* out) -> std::optional<output_problem> {
                write_fit_report(out, rep, name);
                return std::nullopt;
            });
        }
        return 0;
    } catch (const command_error& e) {
        return report(e);
    }
}

// Two plain names and no direction option: run_model finds the direction from what IN contains.
void setup_model(CLI::App* app, model_command& o) {
    app->add_option("IN", o.in, "a table file (.TBL) or a model file (JSON)")->required()->type_name("FILE");
    app->add_option("OUT", o.out, "the other form: JSON for a table file, a table file for JSON; - for standard output")
        ->required()
        ->type_name("FILE");
}

namespace {

// suffix must be given in lower case, because only s is lowered. The name has to be longer than
// the suffix: "X.TBL" matches ".tbl", a file called just ".tbl" does not.
bool ends_with_ci(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() > n && lower(s.substr(s.size() - n)) == suffix;
}

} // namespace

// Reads IN before it judges OUT, because the required ending of OUT depends on IN's content. The
// refusals that concern OUT's name come before anything is decoded or written.
int run_model(const model_command& o) {
    try {
        if (o.out == "-") require_standard_output();
        // IN may be standard input, and a table file is found in any case.
        const bool from_stdin = names_standard_stream(o.in);
        const std::string in_name = stream_or_file_name(o.in, true), in_path = from_stdin ? o.in : existing_name(o.in);
        const std::string bytes = read_table_or_model_input(o.in);
        // IN's form is its content; OUT names the other one.
        const bool to_json = !looks_like_model_file(bytes);
        if (to_json && o.out != "-" && !ends_with_ci(o.out, ".json"))
            fail(2, o.out + ": a table file converts to a model file: name one ending in .json, or - for standard output");
        if (!to_json && o.out != "-" && !ends_with_ci(o.out, ".tbl"))
            fail(2, o.out + ": a model file converts to a table file: name one ending in .TBL, or - for standard output");
        if (!to_json && o.out == "-") refuse_binary_to_terminal("a table file");
        struct stat in_st{}, out_st{};
        // Device and inode together identify a file, so a link or another spelling of the path is
        // caught as well as an equal name. An OUT that does not exist yet makes stat fail, and the
        // test is passed over. Standard input and standard output have no path to compare.
        if (!from_stdin && o.out != "-" && stat(in_path.c_str(), &in_st) == 0 && stat(o.out.c_str(), &out_st) == 0 &&
            in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino)
            fail(2, o.out + ": is " + o.in + " itself; the conversion would replace the file it reads");

        // Decodes the bytes already in hand; reading IN again would find standard input at its
        // end.
        const model_document doc = read_model_or_table(in_name, bytes);
        if (to_json) {
            // The model file is made from the table's whole settings, not from doc.model, so a
            // table file that has no custom curve goes through here too.
            std::string text;
            if (const std::string why = model_file_of_record(doc.settings, text); !why.empty())
                fail(1, in_name + ": not converted: " + why);
            write_file(o.out, text);
            return 0;
        }
        tbl_record rec;
        if (const std::string why = record_of_model_file(doc, rec); !why.empty()) fail(1, in_name + ": not converted: " + why);
        const tbl_bytes image = encode_tbl(rec);
        write_file(o.out, std::string(image.begin(), image.end()));
        // Settings carry their R0 as the float already; a model alone loses digits here.
        if (!doc.has_settings)
            if (const std::string note = stored_r0_note(doc.model); !note.empty())
                std::fprintf(stderr, "resitab: %s: %s\n", stream_or_file_name(o.out, false).c_str(), note.c_str());
        return 0;
    } catch (const command_error& e) {
        return report(e);
    }
}

} // namespace resitab
