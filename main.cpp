// Program entry: the command line, the terminal check, then start-up.
#include <cstdio>
#include <iostream>
#include <string>

#include "platform/backend.h"
#include "platform/data_search.h"
#include "platform/files.h"
#include "platform/terminal/terminal.h"
#include "platform/version.h"
#include "cli/args.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "app/resitab.h"
#include "title/title.h"

namespace resitab {
namespace {

// Where RESITAB.DAT is searched after the current directory and PATH.
void set_data_dirs() { extra_search_dirs = data_search_dirs(own_executable()); }

// A status of 0 or more from the parser or the port settings ends the run with that exit code; a
// negative one means carry on.
int run(int argc, char** argv) {
    // An open takes the lowest free descriptor, so with 0, 1 or 2 closed a data file could receive
    // what is meant for a standard stream. This therefore comes before any other work.
    reopen_closed_standard_fds();
    command_line cl;
    if (int status = parse_command_line(argc, argv, cl, std::cout, std::cerr); status >= 0) {
        // Help and the version: a failed write is an error too.
        return status == 0 ? finish_standard_output() : status;
    }
    // Subcommands and the title picture return before the terminal check, so they also run with no
    // terminal. A subcommand wins if both are set.
    if (cl.subcommand) {
        guard_staged_files();
        set_data_dirs();
        return cl.subcommand();
    }
    if (!cl.title_png.empty()) {
        guard_staged_files();
        std::string error;
        if (!title_png(cl.title_png, error)) {
            std::fputs(message_line(error).c_str(), stderr);
            return 1;
        }
        return 0;
    }

    if (int status = apply_port_settings(cl, std::cerr); status >= 0) return status;

    std::string why;
    // Checked before terminal_start, while stderr still takes a plain line.
    if (!terminal_usable(why)) {
        std::fputs(message_line(why).c_str(), stderr);
        return 2;
    }
    set_data_dirs();
    terminal_start();
    // The exit code of an interactive run arrives as the exception program_ended.
    try {
        resitab_start(cl.table_file.empty() ? nullptr : cl.table_file.c_str(), !cl.no_title);
    } catch (const program_ended& e) {
        return e.code;
    } catch (const no_backend&) {
        std::fputs("resitab: internal error: a key was read with no terminal to read it from\n", stderr);
        return 70;
    }
}

} // namespace
} // namespace resitab

int main(int argc, char** argv) { return resitab::run(argc, argv); }
