/*
 * Builds a firmware lookup table from a chosen curve and a described measuring circuit.
 * setup_firmware binds the options to a firmware_options, and run_firmware later loads the curve,
 * copies the options into a firmware_request and hands both to make_firmware_table. The finished
 * bytes go to the output file or standard output, and a readable report follows on standard error.
 * Failures leave as command_error, so the caller has to catch it.
 */
#include "cli/firmware_command.h"

#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/args.h"
#include "output/formats.h"
#include "values/firmware_request.h"
#include "values/work_table.h"

namespace resitab {

void setup_firmware(CLI::App* app, firmware_options& o) {
    add_curve_options(app, o.curve);
    // The circuit is stored as plain text, and run_firmware passes it on unparsed, as it does the
    // lead, the range and the error limit.
    app->add_option("--circuit", o.circuit,
                    "the measuring circuit: ratio:rref=OHM,bits=N; divider:pullup=OHM,bits=N[,oversample=N] "
                    "(or pulldown=OHM); current:ma=MA,gain=G,vref=V,bits=N")
        ->required()->type_name("KIND:KEY=VALUE,...");
    app->add_option("--wires", o.wires, "2 (default), 3 or 4; a divider takes 2")
        ->check(one_of({"2", "3", "4"}))->type_name("N");
    app->add_option("--lead", o.lead, "2 wires: the resistance of each lead (default 0)")->type_name("OHM");
    app->add_option("--from", o.from, "lowest temperature of the range, in the unit")->required()->type_name("NUMBER");
    app->add_option("--to", o.to, "highest temperature of the range, in the unit")->required()->type_name("NUMBER");
    app->add_option("--max-error", o.max_error, "the largest error the table may make at any code, in the unit")
        ->required()->type_name("NUMBER");
    app->add_option("-u,--unit", o.unit, "temperature unit, C (default) or F")
        ->check(one_of({"C", "F"}))->type_name("UNIT");
    add_format_option(app, "firmware", o.format);
    app->add_option("--name", o.name, "the table's name, a C identifier (default rtd; marlin: temptable_998)")
        ->type_name("NAME");
    app->add_flag("--equal-spacing", o.equal_spacing,
                  "c, csv, json: breakpoints a power-of-two step of codes apart (the C lookup then shifts, no division)");
    app->add_option("-o,--output", o.output, "the file to write, - for standard output (the default)")->type_name("FILE");
}

int run_firmware(const firmware_options& o) {
    const output_format& format = chosen_format("firmware", o.format);
    // Checked before the catalogue is read, so an unsuitable target is refused before any table is
    // computed.
    check_output_target(format, o.output);
    const work_catalogue catalogue = read_cli_catalogue();
    const work_table table = choose_curve(catalogue, o.curve);
    firmware_request q;
    // Records where the curve came from: a name found in the catalogue gives "catalogue", anything
    // else counts as a file. A catalogue code given with --r0 becomes "catalogue, custom".
    q.source = catalogue.find(o.curve.curve) >= 0 ? "catalogue" : "file " + stream_or_file_name(o.curve.curve, true);
    if (!o.curve.r0.empty() || !o.curve.cvd.empty() || !o.curve.its.empty() || !o.curve.callendar.adb.empty())
        q.source += ", custom";
    q.circuit = o.circuit;
    q.wires = o.wires;
    q.lead = o.lead;
    q.from = o.from;
    q.to = o.to;
    q.max_error = o.max_error;
    // Takes the first letter in upper case, so f gives F. This needs a non-empty unit, as there is
    // no fallback here.
    q.unit = upper(o.unit)[0];
    q.format = format.name;
    q.name = o.name;
    q.equal_spacing = o.equal_spacing;
    const firmware_result made = make_firmware_table(table, q);
    // Stops before write_output is reached, so a failed request writes no table.
    if (made.status) fail(made.status, made.why);
    write_output(o.output, [&](FILE* out) {
        std::fwrite(made.bytes.data(), 1, made.bytes.size(), out); // an error shows when it is finished
        return std::optional<output_problem>();
    });
    // An empty name and "-" both mean standard output, and the report then names no file.
    const bool to_stdout = o.output.empty() || names_standard_stream(o.output);
    std::string report = "resitab firmware, " + std::string(format.name) + " form" +
                         (to_stdout ? "" : " in " + o.output) + ":\n";
    // Report lines are indented by two spaces, while an empty one stays a bare newline without
    // trailing blanks.
    for (const std::string& line : made.report) report += line.empty() ? "\n" : "  " + line + "\n";
    // Standard error keeps the report out of the table when standard output is piped or
    // redirected.
    std::fwrite(report.data(), 1, report.size(), stderr);
    return 0;
}

} // namespace resitab
