// Start-up: everything from recording the screen state to the command loop.
#pragma once

namespace resitab {

// Runs the program on the current backend.  table_file names a table file to
// load (or is null).  The title screen is shown first when show_title is
// true and the backend shows it by default (the headless one does not
// unless a test asks).  Never returns: it ends by throwing program_ended.
[[noreturn]] void resitab_start(const char* table_file, bool show_title = true);

// Puts the whole program state back to its value at program start: the
// global records (the catalogue's texts freed), the engine's custom sets
// and binding, the window stack, the command loop's view, the dialogs'
// remembered choices, the port mappings and the search directories.  Tests
// start every scenario with it; a module that adds state adds it here.
void reset_program_state();

// Start-up defaults: diskset.path and fileset.path become the current
// directory, both names "NONAME".  A current directory longer than a path
// field holds is stored in a shorter form that names the same directory:
// "~/..." when it lies under the home directory and that fits, otherwise ".".
// The program never changes its current directory, so "." stays right.
void log_path();

} // namespace resitab
