// Path and file-name checks for everything the user names: a directory must
// exist and be searchable, a base file name must follow the 8-character rules
// of the stored records, and at start-up the default directories are set.
//
// On POSIX there are no drive letters: a directory is an ordinary path with
// "/" as separator.  A directory keeps the case it was typed in (upper-casing
// it would name another directory), and a leading "~" ("~" alone, "~/..." or
// "~user/...") stands for a home directory.  Directories are stored as typed
// and expanded only when used: callers test with check_path, store the text
// unchanged, and build file names with full_file_name.
//
// Typical use by a dialog that stores a directory and a name:
//     if (check_path(typed)) copy typed into settings.path; else " Invalid path"
//     if (valid_file(typed)) copy typed (now upper case) into settings.name
//     std::string file = full_file_name(settings.path, settings.name, ".RTD");
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace resitab {

// Size of a stored directory field (diskset.path, fileset.path), the NUL
// included: at most 69 bytes of text.
constexpr std::size_t path_field_size = 70;

// The 16 characters a base file name must not contain, in their stored order.
inline constexpr char forbidden_name_chars[] = "*.,/:;<>=?[]\\|+\"";

// 1 when path (after "~" expansion; see expand_path) names an existing
// directory that can be entered, 0 otherwise (missing, not a directory, no
// search permission, empty, an unknown "~user").  path is left as it is and
// the current directory is not changed.
int16_t check_path(char* path);

// 1 when name is a valid base file name: 1 to 8 characters, each in 33..126
// and none of forbidden_name_chars.  Letters are converted to upper case in
// place as they are checked (so an accepted name is upper case; a refused one
// may be partly converted).
int16_t valid_file(char* name);


// A directory as a menu shows it in 14 cells: as it is when shorter,
// otherwise a left-pointing triangle (0x11) and its last 13 characters.
std::string shown_path(const char* path);

// Stores the current directory in field, in the shorter form log_path (app/resitab.h)
// describes when it is too long for the field.
void store_current_directory(char (&field)[path_field_size]);

// path with a leading "~" or "~/" replaced by $HOME (the password entry's
// home when HOME is unset or empty) and "~user" by that user's home.  Any
// other text, and a "~user" with no such user, comes back unchanged.
std::string expand_path(const char* path);

// The file name for directory dir (stored form), base name name and
// extension ext (".RTD", ".TBL"): the expanded directory, "/" unless it
// already ends in one, name and ext.  An empty dir gives a name in the
// current directory.
std::string full_file_name(const char* dir, const char* name, const char* ext);

} // namespace resitab
