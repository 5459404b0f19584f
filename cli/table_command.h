// `resitab table CURVE`: a whole table in one of table's formats of the
// registry (output/formats): the printed document, the column file, CSV,
// JSON or a PDF, to standard output or to -o FILE by the output-target
// rule.  The curve and its custom options are chosen as for convert and
// plot; the table's settings are checked as the dialogs check them.
#pragma once

#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"

namespace CLI {
class App;
}

namespace resitab {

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

// Declares the subcommand's options on app.
void setup_table(CLI::App* app, table_options& o);

// Writes the table; the exit status, or throws command_error.
int run_table(const table_options& o);

} // namespace resitab
