// The command line, parsed by CLI11.  Every option of the program is
// declared in parse_command_line and lands in command_line, so that new
// options (ports, the title, subcommands) extend this one parser.
#pragma once

#include <iosfwd>
#include <string>

namespace resitab {

// What the command line asked for.
struct command_line {
    std::string table_file; // table file to load at start-up; "" for none
    std::string title_png;  // --title-png FILE: write the title picture there and exit
};

// Parses argv into cl.  Help (--help, -h) and the version (--version) are
// written to out.  Returns -1 when the program should go on, otherwise the
// exit status: 0 after help or the version, 2 after a usage error, which is
// reported on err as one line ("resitab: ... (try --help)").  "--" ends the
// options: every later argument is a file name, even one starting with "-".
// Arguments after the table file are ignored.
int parse_command_line(int argc, const char* const* argv, command_line& cl, std::ostream& out,
                       std::ostream& err);

} // namespace resitab
