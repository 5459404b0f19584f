// File services on POSIX in the shape the program needs: finding a file by
// name in the current directory and then along PATH, as on DOS (names match
// case-insensitively), and reading a text file whose line ends may be CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resitab {

// Called when a file operation meets a hardware error (EIO and the like),
// as a critical-error handler would be: device_word bit 15 clear marks a disk
// error, its low byte the drive.  POSIX has no drive letters, so every file
// is on drive 0.  The handler either returns (the operation then reports its
// failure) or ends the program.
using io_error_fn = void (*)(int error_code, uint16_t device_word);
extern io_error_fn io_error_handler;

// Passes err to io_error_handler when it is a hardware error.
void report_io_error(int err);

// Directories searched after the current directory and PATH: the program's
// own directory and the installed data directory.  Set by main; empty in tests.
extern std::vector<std::string> extra_search_dirs;

// The path of a regular file in dir whose name equals name ignoring case
// ("" if none).  An exact match wins over a case-folded one; directories and
// dangling links are passed over.
std::string find_in_dir(const std::string& dir, const char* name);

// Full path of the first match in the current directory, then each PATH
// directory in order, then extra_search_dirs; "" if none.
std::string search_path(const char* name);

// Every such match, in the same order, for callers that go on to the next
// place when a file found cannot be read.
std::vector<std::string> search_path_all(const char* name);

// Reads a whole text file, CR LF pairs read as one line end.  False when it
// cannot be opened or read.
bool read_text_file(const std::string& path, std::string& text);

} // namespace resitab
