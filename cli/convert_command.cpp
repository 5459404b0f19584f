#include "cli/convert_command.h"

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "values/convert.h"
#include "values/work_table.h"

namespace resitab {

void setup_convert(CLI::App* app, convert_options& o) {
    add_curve_options(app, o.curve);
    // With --all there is no curve: every word is a value.
    app->get_option("CURVE")->required(false)->description(
        "catalogue code (any case), a .TBL table file or a model file (.json); none with --all");
    app->add_flag("--all", o.all, "convert each value with every catalogue curve (no CURVE): which curve a sensor follows");
    app->add_option("VALUE", o.values,
                    "values with a unit suffix: 100C, 212F, 138.5ohm (none, or -: one a line from "
                    "standard input)")->type_name("");
    app->add_option("--in", o.in, "unit of values without a suffix: C, F or ohm")
        ->check(one_of({"C", "F", "ohm"}))->type_name("UNIT");
    app->add_option("-u,--unit", o.unit, "unit of computed temperatures, C or F (default: the table's, C for a catalogue code)")
        ->check(one_of({"C", "F"}))->type_name("UNIT");
    add_whole_option(app, "-d,--decimals", o.decimals, 0, 17, "decimals of the results (default: full precision)");
    add_calib_convert_options(app, o.calib);
}

namespace {

// The values of a run, given as words, or one a line from standard input
// (none, or "-" alone), each handed to one.
void each_value(const std::vector<std::string>& values, const std::function<void(const std::string&)>& one) {
    const bool values_from_input = values.empty() || (values.size() == 1 && names_standard_stream(values[0]));
    if (!values_from_input) {
        for (const auto& v : values) {
            if (names_standard_stream(v)) usage_error("- (standard input) stands alone, without values beside it");
            one(v);
        }
        return;
    }
    require_standard_input("values");
    // A terminal would otherwise wait in silence.
    if (isatty(STDIN_FILENO)) {
        const std::string said =
            message_line("reading values from the terminal, one a line (100C, 212F, 138.5ohm); Ctrl+D ends");
        std::fwrite(said.data(), 1, said.size(), stderr);
    }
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

// convert --all: each value with every catalogue curve, a line "CODE
// RESULT" for each curve that answers it, a blank line between values.
int run_convert_all(const convert_options& o, char default_unit) {
    const curve_options& c = o.curve;
    if (!c.r0.empty() || !c.cvd.empty() || !c.its.empty() || !c.callendar.adb.empty())
        usage_error("--all converts with the catalogue's curves as they stand: give no --r0, --cvd, --its or --adb");
    const calib_options& k = o.calib;
    if (!k.tolerance.empty() || k.film || !k.u_r.empty() || !k.u_t.empty() || !k.coverage.empty())
        usage_error("--all gives no tolerance or uncertainty: give no --tolerance, --film, --u-r, --u-t or --coverage");
    const work_catalogue catalogue = read_cli_catalogue();
    const char out_unit = o.unit.empty() ? 'C' : upper(o.unit)[0];
    const every_curve every(catalogue, default_unit, out_unit, !o.unit.empty(), o.decimals);
    // No CURVE is taken with --all: the first word is a value.
    std::vector<std::string> values = o.values;
    if (!c.curve.empty()) values.insert(values.begin(), c.curve);
    int status = 0;
    bool first = true;
    std::string block, why;
    each_value(values, [&](const std::string& text) {
        const std::vector<every_curve::answer> answers = every.convert(text, why);
        block = first ? "" : "\n";
        first = false;
        for (const every_curve::answer& a : answers) block += a.code + " " + a.text + "\n";
        if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size()) finish_output(false);
        if (!why.empty()) status = report(command_error(1, why));
    });
    finish_output(true);
    return status;
}

} // namespace

int run_convert(const convert_options& o) {
    require_standard_output();
    const char default_unit = o.in.empty() ? '\0' : upper(o.in) == "OHM" ? 'R' : upper(o.in)[0];
    if (o.all) return run_convert_all(o, default_unit);
    if (o.curve.curve.empty()) usage_error("CURVE is missing, or --all (try resitab convert --help)");
    const work_catalogue catalogue = read_cli_catalogue();
    const bool values_from_input = o.values.empty() || (o.values.size() == 1 && names_standard_stream(o.values[0]));
    if (names_standard_stream(o.curve.curve) && values_from_input)
        usage_error("standard input holds the curve (-): give the values as arguments");
    const work_table table = choose_curve(catalogue, o.curve);
    if (const std::string why = check_convert_options(o.calib, table.calib()); !why.empty()) usage_error(why);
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
    each_value(o.values, one);
    finish_output(true);
    return status;
}

} // namespace resitab
