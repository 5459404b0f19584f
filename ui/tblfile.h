// Table files (.TBL): the File menu, the name and directory dialogs, saving
// the whole state and reading it back.  A file holds the current table's
// settings, the printer, disk and table-file settings, the equation family,
// the custom table with its coefficients and the current table's code
// (files/tblformat.h has the record).  The full name is fileset.path, "/",
// fileset.name and ".TBL".
#pragma once

#include <cstdint>
#include <string>

#include "files/tblformat.h"

namespace resitab {

// The File menu: Read table, Save table, Filename, Path.  Read and Save end
// the menu; the name and path dialogs come back to it.  The caller
// recomputes the range bounds and shows the table from its first value.
void file_menu();

// The full file name built from fileset: the directory ("~" expanded), "/"
// unless it ends in one, the name and ".TBL".
std::string make_filename();

// Saves the state under name.  Under the default name NONAME it first asks
// for a name (Esc there saves nothing).  While new_file is 1 an existing
// file of that name (in any case of its letters) is written over only after
// the warning window's W; a file that differs from name only in case is the
// one written.  The bytes go to a temporary file renamed into place, so a
// save that fails (reported with its reason) leaves the old file whole.
// new_file becomes 0 only after a save that reached the disk.
void save_table(const std::string& name);

// Where a table file is read: named on the command line at start-up, or
// through the File menu during a session.
enum class table_read { at_startup, from_menu };

// The File menu's refusal of a file whose table code is in neither the
// catalogue nor its custom slot.
inline constexpr const char unknown_code_message[] = " Damaged table file: table code not in the catalogue";

// Reads the table file name (as typed; a file whose name differs only in
// case is found too).  A file that cannot be opened, that is not a table
// file, or whose record is damaged is refused with its message, and nothing
// changes.  Otherwise every stored setting, the custom table and its
// coefficients replace the present ones, the stored table becomes current
// (bound again, its range narrowed to the table's limits), the status line
// shows it, and a stored directory that no longer exists is replaced by the
// current directory.  A table code that is in neither the catalogue nor the
// stored custom slot is refused from the menu with unknown_code_message (the
// session goes on unchanged); at start-up it ends the program with "Error in
// file; aborting program " in the error window, then again on standard
// error, and exit status 1.
void read_table(const std::string& name, table_read when);


// The name dialog.  0 when left with Esc, otherwise 1 (also after an
// invalid name, which shows " Invalid file name" and changes nothing).  An
// accepted name is stored upper case and sets new_file to 1.
int get_filename();

// The directory dialog.  An accepted directory is stored as typed and sets
// new_file to 1; one that check_path refuses shows " Invalid path".
void get_path();

} // namespace resitab
