/*
 * Ties the subcommands to the CLI11 parser, turns the shared curve options into the one table a
 * command works on, and looks after the standard streams. Parsing does no work itself: a
 * subcommand's callback only stores a function in chosen, and the caller runs that later. The
 * stored function goes through run_guarded, which turns a command_error into an exit status.
 * Commands that take a curve declare its options with add_curve_options and later pass the filled
 * struct to choose_curve.
 */
#include "cli/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "files/model_file.h"
#include "platform/files.h"
#include "platform/version.h"
#include "cli/calib_commands.h"
#include "cli/convert_command.h"
#include "cli/firmware_command.h"
#include "cli/list_command.h"
#include "cli/plot_command.h"
#include "cli/table_command.h"
#include "values/sources.h"
#include "values/work_table.h"

namespace resitab {

namespace {

// ---- the catalogue and the current table ----------------------------------

// A table file or model file on standard input makes the command's table,
// as reading a table file in the File menu does.
work_table read_standard_input_table(const work_catalogue& catalogue) {
    work_table table;
    const std::string bytes = read_table_or_model_input("-");
    // An empty reason means the table was filled in; any other text ends the command with status
    // 2.
    if (const std::string why = table_of_file(catalogue, bytes, table); !why.empty()) fail(2, "standard input: " + why);
    return table;
}

} // namespace

// CLI11 keeps references to the fields of o, so o must outlive the parse. setup_convert looks
// CURVE up by that name to make it optional, so the name has to match there.
void add_curve_options(CLI::App* app, curve_options& o) {
    // A positional's name says what it is: no type name beside it.
    app->add_option("CURVE", o.curve, "catalogue code (any case), a .TBL table file or a model file (.json)")
        ->required()
        ->type_name("");
    // Numbers are kept as text here and converted in choose_curve, so an empty string or list
    // means the option was not given.
    app->add_option("--r0", o.r0, "custom R0 in ohm (0.99..6000)")->type_name("OHM");
    add_number_list_option(app, "--cvd", o.cvd, "custom Callendar-Van Dusen coefficients")->type_name("A,B,C");
    add_number_list_option(app, "--its", o.its, "custom ITS-90 deviation coefficients")->type_name("A4,B4,A8,B8");
    add_adb_option(app, o.callendar);
}

// The curve is loaded first, so an unknown name is reported before any conflict between options.
// Custom coefficients and then R0 are applied to that loaded table, and each refusal ends the
// command through usage_error.
work_table choose_curve(const work_catalogue& catalogue, const curve_options& o) {
    work_table table;
    if (names_standard_stream(o.curve)) {
        table = read_standard_input_table(catalogue);
    } else if (const source_problem p = table_of_curve(catalogue, o.curve, table)) {
        // A file that cannot be read or is damaged is exit status 2, as an
        // unknown code is.
        usage_error(p.why);
    }
    if (!o.cvd.empty() && !o.its.empty()) usage_error("--cvd and --its exclude each other");
    if (!o.callendar.adb.empty() && (!o.cvd.empty() || !o.its.empty()))
        usage_error("--adb excludes --cvd and --its");
    double adb_abc[3];
    std::string adb_why;
    // Two results come back: from_adb says whether to use the three converted coefficients, and a
    // non-empty adb_why is a refusal, checked before they are used.
    const bool from_adb = adb_coefficients(o.callendar, adb_abc, adb_why);
    if (!adb_why.empty()) usage_error(adb_why);
    if (!o.cvd.empty() || from_adb) {
        // With --adb the list o.cvd is empty, so each conditional must leave its element unread.
        // Without it, the indexing relies on a non-empty list holding three entries, A, B and C in
        // order.
        const double a = from_adb ? adb_abc[0] : number_option("--cvd", o.cvd[0]),
                     b = from_adb ? adb_abc[1] : number_option("--cvd", o.cvd[1]),
                     c = from_adb ? adb_abc[2] : number_option("--cvd", o.cvd[2]);
        if (const std::optional<setting_refusal> r = take_checked_cvd(table, a, b, c)) usage_error(command_line_words(*r));
    }
    if (!o.its.empty()) {
        double v[4];
        for (size_t i = 0; i < 4; ++i) v[i] = number_option("--its", o.its[i]);
        if (const std::optional<setting_refusal> r = take_checked_its(table, v[0], v[1], v[2], v[3])) usage_error(command_line_words(*r));
    }
    // The original text goes along with the parsed number.
    if (!o.r0.empty()) {
        const double r0 = number_option("--r0", o.r0);
        if (const std::optional<setting_refusal> r = take_checked_r0(table, r0, o.r0)) usage_error(command_line_words(*r));
    }
    // Comes last because the coefficients and R0 applied above can change the curve that the
    // first-column bounds are computed from.
    set_bounds(table);
    return table;
}

namespace {

// Runs one subcommand: a closed pipe ends it as SIGPIPE does, whatever the
// caller set; a failure is reported on one line.
int run_guarded(const std::function<int()>& run) {
    // An ignored SIGPIPE is inherited across exec, and writes to a closed pipe would then fail
    // with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_DFL);
    // Only command_error becomes an exit status here; an exception of another type passes through
    // to the caller.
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
    // Shared ownership keeps the option fields at one address while the parser fills them, and
    // alive in the stored function after the parser is gone.
    auto options = std::make_shared<all_options>();
    auto add = [&](const char* name, const char* summary, auto setup, auto run) {
        CLI::App* sub = app.add_subcommand(name, summary);
        // What the parser leaves over is refused after it, in the program's
        // words (cli/cli).
        sub->allow_extras(true);
        sub->set_version_flag("--version", std::string("resitab ") + version, "Show the version and exit");
        setup(sub, *options);
        // CLI11 calls this once the subcommand has been parsed. chosen is held by reference, so it
        // must still exist then, while options and run are copied into the stored function, which
        // therefore does not depend on the parser's lifetime.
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
    // Set after the subcommands, which would take it as their own.
    app.footer("Subcommands answer without the screen; each has its own --help.\n"
               "A table file named like a subcommand is given as ./NAME.");
}

// Goes through run_guarded so that a failed write is reported and returned as a status, as it is
// for a subcommand.
int finish_standard_output() {
    return run_guarded([] {
        require_standard_output();
        finish_output(true);
        return 0;
    });
}

void reopen_closed_standard_fds() {
    // Ascending order matters because open returns the lowest free descriptor. If 0 and 1 are both
    // closed, the first pass fills 0 and the second then gets 1, so each lands in its own place
    // without dup2.
    for (int fd = 0; fd <= 2; ++fd) {
        // EBADF alone means the descriptor is closed; an open one is left untouched.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Once /dev/null is in place the descriptor looks open, so these flags are what still
        // records that it was closed at start-up.
        if (fd == STDOUT_FILENO) standard_output_closed = true;
        if (fd == STDIN_FILENO) standard_input_closed = true;
        const int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

} // namespace resitab
