// The command line, parsed by CLI11.  Every option of the program is
// declared in parse_command_line and lands in command_line, so that new
// options (ports, the title, subcommands) extend this one parser.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace resitab {

// What the command line asked for.
struct command_line {
    std::string table_file; // table file to load at start-up; "" for none
    std::string title_png;  // --title-png FILE: write the title picture there and exit
    std::vector<std::string> ports; // --port PORT=WHERE, in order; each already parses
    std::function<int()> subcommand; // the subcommand chosen (cli/commands), or empty
    bool no_title = false;  // --no-title: start without the title screen
};

// Parses argv into cl.  Help (--help, -h) and the version (--version) are
// written to out; a subcommand's --help gives that subcommand's help.  Returns -1 when the program should go on, otherwise the
// exit status: 0 after help or the version, 2 after a usage error, which is
// reported on err as one line ("resitab: ... (try --help)").  "--" ends the
// options: every later argument is a file name, even one starting with "-".
// Arguments after the table file are ignored.
int parse_command_line(int argc, const char* const* argv, command_line& cl, std::ostream& out,
                       std::ostream& err);

// Sets the printer ports: first the settings file (port_settings_path),
// then each --port of cl, so an option wins over the file.  Returns -1 to go
// on, or 2 after reporting a settings line that does not parse on err.
int apply_port_settings(const command_line& cl, std::ostream& err);

} // namespace resitab
