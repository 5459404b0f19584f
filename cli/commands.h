// The subcommands: the catalogue, whole tables, single conversions, fits,
// model files, plots and firmware tables from the command line, without
// the screen.  They use the same catalogue, the same equation engine and
// the same writers as the interactive program, and they never touch the
// terminal.
//
// Conventions: results on standard output, one-line messages on standard
// error that name the input, exit 0 on success, 1 when a value could not be
// computed or a write failed, 2 for a usage error, an unknown curve or a
// damaged catalogue or table file.  A closed pipe on standard output ends
// the program as SIGPIPE does.
//
// Each subcommand is a CLI11 subcommand of the program's one parser
// (cli/cli), with its options and its run function in a file of its own
// (cli/list_command, table_command, convert_command, calib_commands,
// plot_command, firmware_command); a new one is declared in
// add_subcommands beside the others.  The curve options that table,
// convert, plot and firmware share are here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/calib_commands.h"
#include "values/work_table.h"

namespace CLI {
class App;
}

namespace resitab {

// Declares the subcommands on the program's parser.  A table file whose
// name is a subcommand's is reached as ./NAME.  When the parse chooses one,
// chosen is set to the function that runs it and returns the exit status;
// it searches the catalogue as the screen does (extra_search_dirs set by
// the caller first).
void add_subcommands(CLI::App& app, std::function<int()>& chosen);

// The options that choose and adapt the curve, shared by the subcommands
// that draw or compute a curve.
struct curve_options {
    std::string curve;
    std::string r0;
    std::vector<std::string> cvd; // A, B, C
    std::vector<std::string> its; // a4, b4, a8, b8
    calib_options callendar;      // --adb alpha, delta, beta
};

// Declares CURVE (required), --r0, --cvd, --its and --adb on app.
void add_curve_options(CLI::App* app, curve_options& o);

// The table of the named curve (a catalogue code in any case, or a table
// file) with the custom options applied with the checks of the
// custom-table dialogs: coefficients first, then R0, as a user entering
// both would.  Throws command_error (status 2) for an unknown curve, a
// damaged table file, or a value the dialogs refuse.
work_table choose_curve(const work_catalogue& catalogue, const curve_options& o);

// Writes what is still buffered on standard output (help, the version):
// 0 when all of it went out; otherwise the write error on standard error
// and 1.  A closed pipe ends the program as SIGPIPE does.
int finish_standard_output();

// Reopens standard input, output and error on /dev/null when they are
// closed, so that no file the program opens takes their place.
void reopen_closed_standard_fds();

} // namespace resitab
