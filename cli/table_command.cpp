/*
 * Builds one table from the command-line options and hands it to the writer of the chosen format.
 * The curve comes from the catalogue or a file with its stored settings; the options given then
 * overwrite those settings, and the rows are worked out from the result. Calibration columns are
 * added only when asked for, and only for formats that take them. Each refusal comes before
 * write_output is called, so a usage error writes nothing.
 */
#include "cli/table_command.h"

#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>

#include "output/document.h"
#include "output/formats.h"
#include "output/table_forms.h"
#include "platform/narrow.h"
#include "platform/numbers.h"
#include "values/work_table.h"

namespace resitab {

void setup_table(CLI::App* app, table_options& o) {
    add_curve_options(app, o.curve);
    add_format_option(app, "table", o.format);
    app->add_option("-o,--output", o.output, "the file to write, in any format (default, or -: standard output)")
        ->type_name("FILE");
    app->add_option("--paper", o.paper, "pdf: a4 (default) or letter")
        ->check(one_of({"a4", "letter"}))->type_name("PAPER");
    app->add_option("-u,--unit", o.unit, "temperature unit, C or F")
        ->check(one_of({"C", "F"}))->type_name("UNIT");
    // The limits are kept as text, so that an empty string means the option was not given and
    // apply_table_options can tell that from 0.
    app->add_option("--from", o.from, "lowest temperature of the range (whole degrees in the unit)")->type_name("N");
    app->add_option("--to", o.to, "highest temperature of the range (whole degrees in the unit)")->type_name("N");
    app->add_option("-i,--increment", o.increment, "step between rows, 0.001 or more (default 1)")->type_name("NUMBER");
    app->add_option("--orientation", o.orientation,
                    "t-r (temperature to resistance, default) or r-t")
        ->check(one_of({"t-r", "r-t", "tr", "rt"}))->type_name("ORIENTATION");
    app->add_option("--chars", o.chars, "printer: characters per line, 20..999 (default 80)")->type_name("N");
    app->add_option("--lines", o.lines, "printer: lines per page, " + std::to_string(fewest_page_lines) + "..999 (default 66)")
        ->type_name("N");
    // The default of -1 in table_options lies outside the 0..17 accepted here, which is how full
    // precision is told from a chosen number of decimals.
    add_whole_option(app, "-d,--decimals", o.decimals, 0, 17, "csv, json: decimals (default: full precision)");
    app->add_flag("--file-form", o.file_form,
                  "printer, column: the bytes of an .RTD file (CP437, CR LF) instead of UTF-8");
    add_calib_table_options(app, o.calib);
}

namespace {

// The table settings the options give, checked as the dialogs check them,
// but for --lines.
void apply_table_options(const table_options& o, work_table& table) {
    // The unit goes first: --from and --to are bare numbers of degrees in it, and take_range sees
    // no unit but the table's.
    if (!o.unit.empty()) take_unit(table, upper(o.unit)[0]);
    // The first letter decides: "t-r" and "tr" give 0, "r-t" and "rt" give 1.
    if (!o.orientation.empty()) take_orientation(table, upper(o.orientation)[0] == 'T' ? 0 : 1);
    // One limit may come alone; the other is then passed as nullopt, not as 0.
    if (!o.from.empty() || !o.to.empty()) {
        std::optional<long> from, to;
        if (!o.from.empty()) from = static_cast<long>(whole_option("--from", o.from));
        if (!o.to.empty()) to = static_cast<long>(whole_option("--to", o.to));
        if (const std::optional<setting_refusal> r = take_range(table, from, to)) usage_error(command_line_words(*r));
    }
    // The range check comes before to_int16, so the narrowed value is at most 999.
    if (!o.chars.empty()) {
        const long v = whole_option("--chars", o.chars);
        if (v < 20 || v > 999) usage_error("--chars " + echoed(o.chars) + " is outside 20..999");
        table.printer.chars = to_int16(v);
    }
    if (!o.lines.empty()) {
        const long v = whole_option("--lines", o.lines);
        if (v < fewest_page_lines || v > 999)
            usage_error("--lines " + echoed(o.lines) + " is outside " + std::to_string(fewest_page_lines) + "..999");
        table.printer.lines = to_int16(v);
    }
}

} // namespace

int run_table(const table_options& o) {
    // The format and the output target are checked before the catalogue is read or any row
    // computed.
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
    // Must follow apply_table_options, since the table passed in has to carry its final unit,
    // range and orientation. It fills both rows and increment, which output then takes together.
    if (const std::optional<setting_refusal> r = take_increment(table, o.increment, rows, increment)) usage_error(command_line_words(*r));
    table_output t = table.output(rows, increment);
    if (wants_calib_output(o.calib)) {
        // The other formats stay byte for byte those of the files.
        if (!format.takes_calibration_columns)
            usage_error("--tolerance, --deviation-from and the uncertainty options are for the " +
                        format_list("table", "and", [](const output_format& f) { return std::string(f.name); },
                                    [](const output_format& f) { return f.takes_calibration_columns; }) +
                        " formats");
        // A curve without a model passes null. The columns land in t.extra, and a reason returned
        // is treated as a usage error.
        const std::string why =
            calib_columns(o.calib, table.model ? &*table.model : nullptr, table.calib(), catalogue, t.extra);
        if (!why.empty()) usage_error(why);
    }
    t.decimals = o.decimals;
    t.file_form = o.file_form;
    t.paper = upper(o.paper) == "LETTER" ? paper_letter : paper_a4;
    // The registry holds writers of several types in one variant; std::get throws if a format
    // listed for table held another type than table_writer.
    const table_writer write = std::get<table_writer>(format.writer);
    write_output(o.output, [&](FILE* out) { return write(out, t); });
    return 0;
}

} // namespace resitab
