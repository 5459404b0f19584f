// `resitab convert CURVE [VALUE...]`: single values either way, from the
// arguments or one a line from standard input, each answered as quick
// calc answers it, with the calibration lines asked for; `convert --all
// [VALUE...]` answers each with every catalogue curve.
#pragma once

#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands.h"

namespace CLI {
class App;
}

namespace resitab {

struct convert_options {
    curve_options curve;
    std::vector<std::string> values;
    std::string in, unit;
    int decimals = -1;
    calib_options calib;
    bool all = false; // every catalogue curve, no CURVE
};

// Declares the subcommand's options on app.
void setup_convert(CLI::App* app, convert_options& o);

// Writes the conversions; the exit status, or throws command_error.
int run_convert(const convert_options& o);

} // namespace resitab
