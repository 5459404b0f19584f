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

#include "state/table_rules.h"
#include "files/model_file.h"
#include "output/formats.h"
#include "output/table_forms.h"
#include "files/catalogue.h"
#include "platform/files.h"
#include "platform/narrow.h"
#include "platform/numbers.h"
#include "platform/version.h"
#include "cli/calib_commands.h"
#include "values/convert.h"
#include "values/work_table.h"
#include "cli/firmware_command.h"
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

// ---- list ------------------------------------------------------------------

struct list_options {
    std::string format;
};

void setup_list(CLI::App* app, list_options& o) { add_format_option(app, "list", o.format); }

int run_list(const list_options& o) {
    const output_format& format = chosen_format("list", o.format);
    check_output_target(format, "");
    const work_catalogue catalogue = read_cli_catalogue();
    const catalogue_writer write = std::get<catalogue_writer>(format.writer);
    write_output("", [&](FILE* out) { return write(out, catalogue.entries); });
    return 0;
}

// ---- table -----------------------------------------------------------------

struct table_options {
    curve_options curve;
    std::string format;
    std::string unit, from, to, increment, orientation, chars, lines;
    std::string output;       // the file; "" or - for standard output
    std::string paper = "a4"; // pdf
    int decimals = -1;
    bool file_form = false;
    calib_options calib;
};

void setup_table(CLI::App* app, table_options& o) {
    add_curve_options(app, o.curve);
    add_format_option(app, "table", o.format);
    app->add_option("-o,--output", o.output, "the file to write, in any format (default, or -: standard output)")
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

int run_table(const table_options& o) {
    const output_format& format = chosen_format("table", o.format);
    check_output_target(format, o.output);
    const work_catalogue catalogue = read_cli_catalogue();
    work_table table = choose_curve(catalogue, o.curve);
    apply_table_options(o, table);

    // The increment as typed; without one, the stored float's shortest
    // decimal (0.1f counts as 0.1), so that CSV and JSON rows step by what
    // the menu showed and not by the float's binary value.
    row_span rows;
    double increment = 1;
    if (const std::string why = take_increment(table, o.increment, rows, increment); !why.empty())
        usage_error(why);
    table_output t = table.output(rows, increment);
    if (wants_calib_output(o.calib)) {
        // The other formats stay byte for byte those of the files.
        if (!format.takes_calibration_columns)
            usage_error("--tolerance, --deviation-from and the uncertainty options are for the " +
                        format_list("table", "and", [](const output_format& f) { return std::string(f.name); },
                                    [](const output_format& f) { return f.takes_calibration_columns; }) +
                        " formats");
        const std::string why =
            calib_columns(o.calib, table.model ? &*table.model : nullptr, table.calib(), catalogue, t.extra);
        if (!why.empty()) usage_error(why);
    }
    t.decimals = o.decimals;
    t.file_form = o.file_form;
    t.paper = upper(o.paper) == "LETTER" ? paper_letter : paper_a4;
    const table_writer write = std::get<table_writer>(format.writer);
    write_output(o.output, [&](FILE* out) { return write(out, t); });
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
    firmware_options firmware;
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
    add("firmware", "A lookup table from ADC codes to temperature, for firmware, within a stated error",
        [](CLI::App* sub, all_options& o) { setup_firmware(sub, o.firmware); },
        [](const all_options& o) { return run_firmware(o.firmware); });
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
