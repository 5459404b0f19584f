#include "cli/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "calc/calc.h"
#include "calc/callendar.h"
#include "calc/range_limit.h"
#include "state/table_rules.h"
#include "calc/units.h"
#include "files/model_file.h"
#include "files/tblformat.h"
#include "output/export.h"
#include "output/page.h"
#include "output/pdf_document.h"
#include "output/document.h"
#include "files/catalogue.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/narrow.h"
#include "platform/numbers.h"
#include "platform/textstream.h"
#include "platform/version.h"
#include "cli/calib_commands.h"
#include "values/convert.h"
#include "values/work_table.h"
#include "cli/plot_command.h"

namespace resitab {

namespace {

// ---- the catalogue and the current table ----------------------------------

bool names_table_file(const std::string& curve) {
    if (curve.find('/') != std::string::npos) return true;
    if (curve.size() > 5 && upper(curve.substr(curve.size() - 5)) == ".JSON") return true;
    return curve.size() > 4 && upper(curve.substr(curve.size() - 4)) == ".TBL";
}

// A table file's settings make the command's table, as reading it in the
// File menu does: every stored setting, the custom slot and both
// coefficient sets; its range narrowed to the table's own limits.  A file
// that cannot be read, is no table file, or names a table that is in
// neither the catalogue nor its custom slot is refused.
work_table read_table_file(const work_catalogue& catalogue, const std::string& name) {
    const std::string label = stream_or_file_name(name, true);
    std::string bytes;
    // A name that differs only in case finds the file, as the screen's does;
    // "-" is standard input.
    if (names_standard_stream(name))
        bytes = read_standard_input(model_file_limit);
    else if (const std::string why = read_table_or_model_file(existing_name(name), bytes); !why.empty())
        fail(2, label + ": " + why);
    work_table table;
    if (const std::string why = table_of_file(catalogue, bytes, table); !why.empty()) fail(2, label + ": " + why);
    return table;
}

} // namespace

void add_curve_options(CLI::App* app, curve_options& o) {
    app->add_option("CURVE", o.curve, "catalogue code (any case), a .TBL table file or a model file (.json)")->required()->type_name("CURVE");
    app->add_option("--r0", o.r0, "custom R0 in ohm (0.99..6000)")->type_name("OHM");
    add_number_list_option(app, "--cvd", o.cvd, "custom Callendar-Van Dusen coefficients")->type_name("A,B,C");
    add_number_list_option(app, "--its", o.its, "custom ITS-90 deviation coefficients")->type_name("A4,B4,A8,B8");
    add_adb_option(app, o.callendar);
}

work_table choose_curve(const work_catalogue& catalogue, const curve_options& o) {
    work_table table;
    if (names_table_file(o.curve) || names_standard_stream(o.curve)) {
        table = read_table_file(catalogue, o.curve);
    } else {
        const int n = catalogue.find(o.curve);
        if (n >= 0)
            table = table_of_entry(catalogue, static_cast<std::size_t>(n));
        else if (access(existing_name(o.curve).c_str(), F_OK) == 0)
            table = read_table_file(catalogue, o.curve); // a table file named without .TBL
        else
            usage_error(no_such_table(o.curve));
    }
    if (!o.cvd.empty() && !o.its.empty()) usage_error("--cvd and --its exclude each other");
    if (!o.callendar.adb.empty() && (!o.cvd.empty() || !o.its.empty()))
        usage_error("--adb excludes --cvd and --its");
    double adb_abc[3];
    std::string adb_why;
    const bool from_adb = adb_coefficients(o.callendar, adb_abc, adb_why);
    if (!adb_why.empty()) usage_error(adb_why);
    if (!o.cvd.empty() || from_adb) {
        const double a = from_adb ? adb_abc[0] : number_option("--cvd", o.cvd[0]),
                     b = from_adb ? adb_abc[1] : number_option("--cvd", o.cvd[1]),
                     c = from_adb ? adb_abc[2] : number_option("--cvd", o.cvd[2]);
        if (const std::string why = take_checked_cvd(table, a, b, c); !why.empty()) usage_error(why);
    }
    if (!o.its.empty()) {
        double v[4];
        for (size_t i = 0; i < 4; ++i) v[i] = number_option("--its", o.its[i]);
        if (const std::string why = take_checked_its(table, v[0], v[1], v[2], v[3]); !why.empty()) usage_error(why);
    }
    if (!o.r0.empty()) {
        const double r0 = number_option("--r0", o.r0);
        if (const std::string why = take_checked_r0(table, r0, o.r0); !why.empty()) usage_error(why);
    }
    set_bounds(table);
    return table;
}

namespace {

// ---- what the catalogue binds ----------------------------------------------


// A catalogue entry's values as a table entry (no description).
table_entry entry_values(const catalogue_entry& c) {
    table_entry e;
    std::memcpy(e.code, c.code, sizeof e.code);
    e.r0 = c.r0;
    e.tcr = c.tcr;
    e.tmin_f = c.tmin_f;
    e.tmax_f = c.tmax_f;
    return e;
}

// The curve catalogue entry e binds to.
curve catalogue_entry_curve(const table_entry& e) {
    const family_row* f = family_by_table_code(e.code);
    return f ? bind_curve(*f, static_cast<double>(e.tcr), static_cast<double>(e.r0)) : curve{};
}

// The name of the coefficient set or function pair entry e binds to.
const char* bound_curve(const table_entry& e) { return catalogue_entry_curve(e).set; }

// Alpha, delta and beta of the Callendar-Van Dusen set entry e binds to;
// none for other curves.
std::optional<callendar_form> callendar_of(const table_entry& e) {
    const curve c = catalogue_entry_curve(e);
    if (!c.family || !c.family->callendar) return std::nullopt;
    return callendar_from_abc(c.coef.data());
}

std::string description(const catalogue_entry& e) { return cp437::to_utf8(e.info.c_str()); }

std::string tcr_text(const table_entry& e) { return e.tcr > 1e-5f ? float_text(e.tcr) : ""; }

// ---- output streams --------------------------------------------------------

// Standard output failed: a closed pipe ends the program as SIGPIPE would
// have (it may have been ignored or blocked by whoever started us); any
// other error is reported.
[[noreturn]] void write_failed(int err) {
    if (err == EPIPE) {
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(SIGPIPE);
    }
    fail(1, std::string("write error on standard output: ") + std::strerror(err ? err : EIO));
}

// ok false: a write already failed, errno telling why.  Otherwise what is
// still buffered is written and checked.
void finish_output(bool ok) {
    int err = errno;
    if (ok) {
        errno = 0;
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
        err = errno;
    }
    write_failed(err);
}

ssize_t stdout_write(void*, const char* data, size_t size) { return ::write(STDOUT_FILENO, data, size); }

// Writes the printed document or the single column through a text stream on
// standard output: the bytes of an .RTD file (CP437, CR LF) in the file
// form, otherwise UTF-8 with plain newlines.
void write_pages(work_table& table, bool printer, bool file_form) {
    std::fflush(stdout);
    FILE* out = open_text_stream(byte_sink{stdout_write, nullptr, nullptr}, file_form ? text_crlf : text_utf8);
    if (!out) fail(1, std::string("cannot open an output stream: ") + std::strerror(errno));
    const curve c = table.table_curve();
    if (printer)
        print_to_output(out, 0, table.settings, table.entry, c, table.printer);
    else
        write_single_column(out, table.settings, table.entry, c);
    int err = std::ferror(out) ? (errno ? errno : EIO) : 0;
    if (std::fclose(out) != 0 && err == 0) err = errno ? errno : EIO;
    if (err) write_failed(err);
}

// ---- list ------------------------------------------------------------------

// The version of list's JSON layout (format "resitab-catalogue").
constexpr int catalogue_json_version = 1;

struct list_options {
    std::string format = "text";
};

void setup_list(CLI::App* app, list_options& o) {
    app->add_option("-f,--format", o.format, "text, csv or json")
        ->check(CLI::IsMember({"text", "csv", "json"}, CLI::ignore_case))->type_name("FORMAT");
}

std::string range_text(const table_entry& e, char unit) {
    return std::to_string(tconvert(e.tmin_f, unit)) + ".." + std::to_string(tconvert(e.tmax_f, unit));
}

int run_list(const list_options& o) {
    require_standard_output();
    const work_catalogue catalogue = read_cli_catalogue();
    const int16_t count = to_int16(static_cast<long long>(catalogue.entries.size()));
    const std::string format = upper(o.format);
    std::string out;
    if (format == "CSV") {
        out = "code,element,r0 (ohm),tcr (1/degC),min (degC),max (degC),min (degF),max (degF),"
              "curve,description,alpha,delta,beta\n";
        for (int16_t i = 0; i < count; ++i) {
            const catalogue_entry& ce = catalogue.entries[static_cast<size_t>(i)];
            const table_entry e = entry_values(ce);
            out += csv_field(trimmed(e.code)) + "," + element_of(e) + "," + float_text(e.r0) + "," +
                   tcr_text(e) + "," + std::to_string(tconvert(e.tmin_f, 'C')) + "," +
                   std::to_string(tconvert(e.tmax_f, 'C')) + "," + std::to_string(e.tmin_f) + "," +
                   std::to_string(e.tmax_f) + "," + bound_curve(e) + "," + csv_field(description(ce));
            const std::optional<callendar_form> f = callendar_of(e);
            out += f ? "," + number_text(f->alpha) + "," + number_text(f->delta) + "," + number_text(f->beta) : ",,,";
            out += "\n";
        }
    } else if (format == "JSON") {
        // The catalogue for programs: a key and a display label for each
        // member, then one object a table.
        static const std::pair<const char*, const char*> columns[] = {
            {"code", "code"},
            {"element", "element"},
            {"r0_ohm", "R0 (ohm)"},
            {"tcr_per_degC", "TCR (1/degC)"},
            {"range_degC", "range (degC)"},
            {"range_degF", "range (degF)"},
            {"curve", "curve"},
            {"description", "description"},
            {"alpha_per_degC", "alpha (1/degC)"},
            {"delta", "delta"},
            {"beta", "beta"}};
        json_writer w;
        w.begin_object().key("format").string("resitab-catalogue").key("version").integer(catalogue_json_version);
        w.line_break().key("columns").begin_array();
        for (const auto& [name, label] : columns) w.begin_object().key("key").string(name).key("label").string(label).end_object();
        w.end_array().line_break().key("tables").begin_array();
        for (int16_t i = 0; i < count; ++i) {
            const catalogue_entry& ce = catalogue.entries[static_cast<size_t>(i)];
            const table_entry e = entry_values(ce);
            w.line_break().begin_object();
            w.key("code").string(trimmed(e.code)).key("element").string(element_of(e));
            w.key("r0_ohm").raw(float_text(e.r0)).key("tcr_per_degC");
            if (e.tcr > 1e-5f)
                w.raw(float_text(e.tcr));
            else
                w.null();
            w.key("range_degC").begin_array().integer(tconvert(e.tmin_f, 'C')).integer(tconvert(e.tmax_f, 'C')).end_array();
            w.key("range_degF").begin_array().integer(e.tmin_f).integer(e.tmax_f).end_array();
            w.key("curve").string(bound_curve(e)).key("description").string(description(ce));
            const std::optional<callendar_form> f = callendar_of(e);
            if (f)
                w.key("alpha_per_degC").number(f->alpha).key("delta").number(f->delta).key("beta").number(f->beta);
            else
                w.key("alpha_per_degC").null().key("delta").null().key("beta").null();
            w.end_object();
        }
        w.line_break().end_array().end_object().finish();
        out = w.text();
    } else {
        char line[512];
        std::snprintf(line, sizeof line, "%-4s  %-11s  %8s  %-10s  %-12s  %-12s  %-11s  %-8s  %-8s  %s\n", "CODE",
                      "ELEMENT", "R0 (ohm)", "TCR", "RANGE (degC)", "RANGE (degF)", "CURVE", "DELTA",
                      "BETA", "DESCRIPTION");
        out = line;
        for (int16_t i = 0; i < count; ++i) {
            const catalogue_entry& ce = catalogue.entries[static_cast<size_t>(i)];
            const table_entry e = entry_values(ce);
            const std::string tcr = e.tcr > 1e-5f ? float_text(e.tcr) : "custom";
            // Callendar's delta and beta beside the TCR, which is alpha.
            const std::optional<callendar_form> f = callendar_of(e);
            char delta[32] = "", beta[32] = "";
            if (f) {
                std::snprintf(delta, sizeof delta, "%.6g", f->delta);
                std::snprintf(beta, sizeof beta, "%.6g", f->beta);
            }
            std::snprintf(line, sizeof line, "%-4s  %-11s  %8s  %-10s  %-12s  %-12s  %-11s  %-8s  %-8s  %s\n",
                          trimmed(e.code).c_str(), element_of(e), float_text(e.r0).c_str(),
                          tcr.c_str(), range_text(e, 'C').c_str(), range_text(e, 'F').c_str(),
                          bound_curve(e), delta, beta, description(ce).c_str());
            out += line;
        }
    }
    // A failed write reports its own error (ENOSPC on a full disk), not one
    // of the flush after it.
    finish_output(std::fwrite(out.data(), 1, out.size(), stdout) == out.size());
    return 0;
}

// ---- table -----------------------------------------------------------------

struct table_options {
    curve_options curve;
    std::string format = "column";
    std::string unit, from, to, increment, orientation, chars, lines;
    std::string output, paper = "a4"; // pdf: the file and its paper
    int decimals = -1;
    bool file_form = false;
    calib_options calib;
};

void setup_table(CLI::App* app, table_options& o) {
    add_curve_options(app, o.curve);
    app->add_option("-f,--format", o.format, "printer, column (default), csv, json or pdf (the printed document)")
        ->check(CLI::IsMember({"printer", "column", "csv", "json", "pdf"}, CLI::ignore_case))->type_name("FORMAT");
    app->add_option("-o,--output", o.output, "pdf: the file to write, - for standard output (not a terminal)")
        ->type_name("FILE");
    app->add_option("--paper", o.paper, "pdf: a4 (default) or letter")
        ->check(CLI::IsMember({"a4", "letter"}, CLI::ignore_case))->type_name("PAPER");
    app->add_option("-u,--unit", o.unit, "temperature unit, C or F")
        ->check(CLI::IsMember({"C", "F"}, CLI::ignore_case))->type_name("UNIT");
    app->add_option("--from", o.from, "lowest temperature of the range (whole degrees in the unit)")->type_name("N");
    app->add_option("--to", o.to, "highest temperature of the range (whole degrees in the unit)")->type_name("N");
    app->add_option("-i,--increment", o.increment, "step between rows, 0.001 or more (default 1)")->type_name("NUMBER");
    app->add_option("--orientation", o.orientation,
                    "t-r (temperature to resistance, default) or r-t")
        ->check(CLI::IsMember({"t-r", "r-t", "tr", "rt"}, CLI::ignore_case))->type_name("ORIENTATION");
    app->add_option("--chars", o.chars, "printer: characters per line, 20..999 (default 80)")->type_name("N");
    app->add_option("--lines", o.lines, "printer: lines per page, 15..999 (default 66)")->type_name("N");
    add_whole_option(app, "-d,--decimals", o.decimals, 0, 17, "csv, json: decimals (default: full precision)");
    app->add_flag("--file-form", o.file_form,
                  "printer, column: the bytes of an .RTD file (CP437, CR LF) instead of UTF-8");
    add_calib_table_options(app, o.calib);
}

// The table settings the options give, checked as the dialogs check them.
void apply_table_options(const table_options& o, work_table& table) {
    if (!o.unit.empty()) take_unit(table, upper(o.unit)[0]);
    if (!o.orientation.empty()) take_orientation(table, upper(o.orientation)[0] == 'T' ? 0 : 1);
    if (!o.from.empty() || !o.to.empty()) {
        std::optional<long> from, to;
        if (!o.from.empty()) from = static_cast<long>(whole_option("--from", o.from));
        if (!o.to.empty()) to = static_cast<long>(whole_option("--to", o.to));
        if (const std::string why = take_range(table, from, to); !why.empty()) usage_error(why);
    }
    if (!o.chars.empty()) {
        const long v = whole_option("--chars", o.chars);
        if (v < 20 || v > 999) usage_error("--chars " + echoed(o.chars) + " is outside 20..999");
        table.printer.chars = to_int16(v);
    }
    if (!o.lines.empty()) {
        const long v = whole_option("--lines", o.lines);
        if (v < 15 || v > 999) usage_error("--lines " + echoed(o.lines) + " is outside 15..999");
        table.printer.lines = to_int16(v);
    }
}

// The printed document as a PDF file: the document writer's UTF-8 text,
// captured whole, set one PDF page per page.
void write_pdf_document(work_table& table, const std::string& path, const paper_size& paper) {
    std::string text;
    auto append = [](void* context, const char* data, size_t size) -> ssize_t {
        static_cast<std::string*>(context)->append(data, size);
        return static_cast<ssize_t>(size);
    };
    FILE* out = open_text_stream(byte_sink{append, nullptr, &text}, text_utf8);
    if (!out) fail(1, std::string("cannot open an output stream: ") + std::strerror(errno));
    const print_end end = print_to_output(out, 0, table.settings, table.entry, table.table_curve(), table.printer);
    const bool failed = std::fclose(out) != 0 || end != print_end::completed;
    if (failed) fail(1, path + ": the document could not be made");
    const std::string why = write_document_pdf(text, table.printer.chars, table.printer.lines, paper, path);
    if (!why.empty()) fail(why.find(": cannot write: ") != std::string::npos ? 1 : 2, why);
}

int run_table(const table_options& o) {
    const bool pdf = upper(o.format) == "PDF";
    if (pdf && o.output.empty()) usage_error("--format pdf needs --output FILE (- for standard output)");
    if (!pdf && !o.output.empty()) usage_error("--output is for --format pdf; the other formats go to standard output");
    if (!pdf || names_standard_stream(o.output)) require_standard_output();
    if (pdf && names_standard_stream(o.output)) refuse_binary_to_terminal("a PDF");
    const work_catalogue catalogue = read_cli_catalogue();
    work_table table = choose_curve(catalogue, o.curve);
    apply_table_options(o, table);
    const table_settings& settings = table.settings;

    // The increment as typed; without one, the stored float's shortest
    // decimal (0.1f counts as 0.1), so that CSV and JSON rows step by what
    // the menu showed and not by the float's binary value.
    row_span rows;
    double incr = 1;
    if (const std::string why = take_increment(table, o.increment, rows, incr); !why.empty()) usage_error(why);
    const std::string format = upper(o.format);

    std::vector<extra_column> extra;
    if (wants_calib_output(o.calib)) {
        // The printer and column forms stay byte for byte those of the files.
        if (format != "CSV" && format != "JSON")
            usage_error("--tolerance, --deviation-from and the uncertainty options are for the csv and json formats");
        const std::string why =
            calib_columns(o.calib, table.model ? &*table.model : nullptr, table.calib(), catalogue, extra);
        if (!why.empty()) usage_error(why);
    }
    if (format == "CSV" || format == "JSON") {
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        const curve c = table.table_curve();
        bool ok;
        if (format == "CSV") {
            ok = write_csv(stdout, rows, settings, c, o.decimals, extra);
        } else {
            const std::string meta =
                table_json_meta(table.entry, settings, c, table.exact_r0(), rows, incr);
            ok = write_json(stdout, meta, rows, settings, c, o.decimals, extra);
        }
        finish_output(ok);
        return 0;
    }

    if (pdf) {
        const paper_size& paper = upper(o.paper) == "LETTER" ? paper_letter : paper_a4;
        if (names_standard_stream(o.output))
            write_through_temporary(".pdf", [&](const std::string& path) {
                write_pdf_document(table, path, paper);
                return std::string();
            });
        else
            write_pdf_document(table, o.output, paper);
        return 0;
    }
    write_pages(table, format == "PRINTER", o.file_form);
    return 0;
}

// ---- convert ---------------------------------------------------------------

struct convert_options {
    curve_options curve;
    std::vector<std::string> values;
    std::string in, unit;
    int decimals = -1;
    calib_options calib;
};

void setup_convert(CLI::App* app, convert_options& o) {
    add_curve_options(app, o.curve);
    app->add_option("VALUE", o.values,
                    "values with a unit suffix: 100C, 212F, 138.5ohm (none, or -: one a line from "
                    "standard input)")->type_name("VALUE");
    app->add_option("--in", o.in, "unit of values without a suffix: C, F or ohm")
        ->check(CLI::IsMember({"C", "F", "ohm"}, CLI::ignore_case))->type_name("UNIT");
    app->add_option("-u,--unit", o.unit, "unit of computed temperatures, C or F (default: the table's, C for a catalogue code)")
        ->check(CLI::IsMember({"C", "F"}, CLI::ignore_case))->type_name("UNIT");
    add_whole_option(app, "-d,--decimals", o.decimals, 0, 17, "decimals of the results (default: full precision)");
    add_calib_convert_options(app, o.calib);
}

int run_convert(const convert_options& o) {
    require_standard_output();
    const work_catalogue catalogue = read_cli_catalogue();
    const bool values_from_input = o.values.empty() || (o.values.size() == 1 && names_standard_stream(o.values[0]));
    if (names_standard_stream(o.curve.curve) && values_from_input)
        usage_error("standard input holds the curve (-): give the values as arguments");
    const work_table table = choose_curve(catalogue, o.curve);
    if (const std::string why = check_convert_options(o.calib, table.calib()); !why.empty()) usage_error(why);
    const char default_unit = o.in.empty() ? '\0' : upper(o.in) == "OHM" ? 'R' : upper(o.in)[0];
    // Temperatures come in the table's unit unless asked otherwise (a table
    // file brings its own).
    const char out_unit = o.unit.empty() ? (table.settings.unit == 'F' ? 'F' : 'C') : upper(o.unit)[0];
    const convert_run run{table, table.code(), table.table_curve(), table.calib(), o.calib,
                          default_unit, out_unit, !o.unit.empty(), o.decimals};
    int status = 0;
    std::string line;
    auto one = [&](const std::string& text) {
        try {
            const conversion answer = convert_one(run, text);
            if (answer.status) fail(answer.status, answer.why);
            line = answer.text + '\n';
        } catch (const command_error& e) {
            status = report(e); // in step with the results before it
            return;
        }
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size()) finish_output(false);
    };
    if (!values_from_input) {
        for (const auto& v : o.values) {
            if (names_standard_stream(v)) usage_error("- (standard input) stands alone, without values beside it");
            one(v);
        }
    } else {
        // One value a line.  The answers are written in blocks, and all of
        // them are out before the program waits for more input, so that the
        // command works at either end of a pipe.
        static char out_buffer[64 * 1024];
        std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
        // Each line is answered and dropped: nothing accumulates, and a line
        // past input_line_limit ends the input.
        input_lines lines(0, [] { std::fflush(stdout); });
        std::string_view view;
        std::string text;
        long line_no = 0;
        while (lines.next(view, line_no)) {
            if (view.find_first_not_of(" \t") == std::string_view::npos) continue;
            text.assign(view);
            one(text);
        }
    }
    finish_output(true);
    return status;
}

// Runs one subcommand: a closed pipe ends it as SIGPIPE does, whatever the
// caller set; a failure is reported on one line.
int run_guarded(const std::function<int()>& run) {
    std::signal(SIGPIPE, SIG_DFL);
    try {
        return run();
    } catch (const command_error& e) {
        return report(e);
    }
}

// The options of every subcommand, alive from the parse to the run.
struct all_options {
    list_options list;
    table_options table;
    convert_options convert;
    fit_command fit;
    model_command model;
    plot_options plot;
};

} // namespace

void add_subcommands(CLI::App& app, std::function<int()>& chosen) {
    auto options = std::make_shared<all_options>();
    app.footer("Subcommands answer without the screen; each has its own --help.\n"
               "A table file named like a subcommand is given as ./NAME.");
    auto add = [&](const char* name, const char* summary, auto setup, auto run) {
        CLI::App* sub = app.add_subcommand(name, summary);
        sub->allow_extras(false);
        sub->set_version_flag("--version", std::string("resitab ") + version, "Show the version and exit");
        setup(sub, *options);
        sub->callback([options, run, &chosen] {
            chosen = [options, run] { return run_guarded([&] { return run(*options); }); };
        });
    };
    add("list", "The catalogue of standard curves, as text, CSV or JSON",
        [](CLI::App* sub, all_options& o) { setup_list(sub, o.list); },
        [](const all_options& o) { return run_list(o.list); });
    add("table", "A whole table: printed document, column file, CSV or JSON",
        [](CLI::App* sub, all_options& o) { setup_table(sub, o.table); },
        [](const all_options& o) { return run_table(o.table); });
    add("convert", "Single values either way: 100C, 212F, 138.5ohm",
        [](CLI::App* sub, all_options& o) { setup_convert(sub, o.convert); },
        [](const all_options& o) { return run_convert(o.convert); });
    add("fit", "Coefficients fitted to measured points: report, table file, model file",
        [](CLI::App* sub, all_options& o) { setup_fit(sub, o.fit); },
        [](const all_options& o) { return run_fit(o.fit); });
    add("model", "A table file as a model file (JSON) and back",
        [](CLI::App* sub, all_options& o) { setup_model(sub, o.model); },
        [](const all_options& o) { return run_model(o.model); });
    add("plot", "Curves, deviations and tolerance bands drawn to a PNG, SVG or PDF file",
        [](CLI::App* sub, all_options& o) { setup_plot(sub, o.plot); },
        [](const all_options& o) { return run_plot(o.plot); });
}

int finish_standard_output() {
    return run_guarded([] {
        require_standard_output();
        finish_output(true);
        return 0;
    });
}

void reopen_closed_standard_fds() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) standard_output_closed = true;
        const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

} // namespace resitab
