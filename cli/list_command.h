// `resitab list`: the catalogue of standard curves, in one of list's
// forms of the registry of formats (output/catalogue_forms writes them),
// on standard output.
#pragma once

#include <string>
#include <vector>

#include "cli/args.h"

namespace CLI {
class App;
}

namespace resitab {

struct list_options {
    std::string format;
};

// Declares the subcommand's options on app.
void setup_list(CLI::App* app, list_options& o);

// Writes the catalogue; the exit status, or throws command_error.
int run_list(const list_options& o);

} // namespace resitab
