// File services on POSIX in the shape the program needs: finding a file by
// name in the current directory and then along PATH, as on DOS (names match
// case-insensitively), and reading a text file whose line ends may be CR LF.
#pragma once

#include <string>
#include <vector>

// Directories searched after the current directory and PATH: the program's
// own directory and the installed data directory.  Set by main; empty in tests.
extern std::vector<std::string> extra_search_dirs;

// The name of an entry of dir that equals name ignoring case ("" if none).
// An exact match wins over a case-folded one.
std::string find_in_dir(const std::string& dir, const char* name);

// Full path of the first match in the current directory, then each PATH
// directory in order, then extra_search_dirs; "" if none.
std::string search_path(const char* name);

// Reads a whole text file, CR LF pairs read as one line end.  False when it
// cannot be opened or read.
bool read_text_file(const std::string& path, std::string& text);
