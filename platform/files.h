// File services on POSIX in the shape the program needs: finding a file by
// name in the current directory and then along PATH, as on DOS (names match
// case-insensitively), and reading a text file whose line ends may be CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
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
// ("" if none).  The exact name, then name in upper case (as a file from DOS
// is spelt), are asked for first; only without them is the directory listed
// for another spelling.  Directories and dangling links are passed over.
std::string find_in_dir(const std::string& dir, const char* name);

// Full path of the first match (as find_in_dir) in the current directory,
// then each PATH directory in order, then extra_search_dirs; "" if none.
// The places after the first match are not looked at.
std::string search_path(const char* name);

// Passes each match, in that order, to take until take returns true (then
// true; false when no match was taken).
bool search_path_each(const char* name, const std::function<bool(const std::string&)>& take);

// Every such match, in the same order, for callers that go on to the next
// place when a file found cannot be read.
std::vector<std::string> search_path_all(const char* name);

// Reads a whole text file, CR LF pairs read as one line end.  False when it
// cannot be opened or read.
bool read_text_file(const std::string& path, std::string& text);

// The file name refers to, as users of files copied from DOS expect: name
// itself when it exists, else an entry of its directory whose name differs
// from the last component only in case (a regular file), else name as it
// is.  The directories in name are taken as written.
std::string existing_name(const std::string& name);

// Reads a regular file whole into bytes, at most limit + 1 bytes of it (so a
// caller sees that a file is longer than limit).  Never waits on a FIFO or a
// device: those, and a file that cannot be opened or read, give false with
// errno set (a hardware error also reaches io_error_handler).
bool read_binary_file(const std::string& path, std::string& bytes, std::size_t limit);

// The most of a file that a user names (a table file, a model file, a
// points file) that is read: 16 MiB.  A longer one is refused.
constexpr std::size_t user_file_limit = std::size_t{16} << 20;

// Why read_binary_file failed with errno err, as a message puts it after
// the file's name: "not a regular file (...)", "cannot open: ...".
std::string read_failure(int err);

// Reads such a file whole with read_binary_file.  "" when read; otherwise
// why not, as a message puts it after the file's name: "cannot open: No
// such file or directory", "not a regular file (a FIFO, a device or a
// socket is never read)", "longer than 16 MiB".
std::string read_user_file(const std::string& path, std::string& bytes);

// A file written whole or not at all.  stage_file opens a stream on a new
// temporary file in target's directory (mode: target's when it exists,
// otherwise 0666 less the umask); finish_staged flushes, syncs and closes
// it; place_staged renames it to target.  Until it is placed, target is
// untouched, so a failed write never leaves a partial file under its name.
//     std::string temp;
//     FILE* f = stage_file(target, temp);
//     if (!f) report errno;
//     write to f ...;
//     if (int err = finish_staged(f, temp)) report err;      // temp removed
//     else if (int err = place_staged(temp, target, replace)) ...
//
// stage_file gives null with errno set when no file can be made there.
FILE* stage_file(const std::string& target, std::string& temp);

// 0 when every write to f reached the disk; otherwise the error, and the
// temporary file is removed.  f is closed either way.
int finish_staged(FILE* f, const std::string& temp);

// Renames temp to target: with replace, over a file of that name; without,
// only when no file of that name exists, EEXIST otherwise (also when one
// appeared after the caller looked).  0 or the error; on an error temp stays
// so the caller may place it again or discard it.
int place_staged(const std::string& temp, const std::string& target, bool replace);

// Removes a staged file that will not be placed.
void discard_staged(const std::string& temp);

// Removes every staged file not yet placed or discarded.  Async-signal-safe
// (only unlink): the handlers of signals that end the program call it, so
// no temporary file outlives the write it belonged to.
void remove_staged_files();

// For a program run without the terminal's signal handlers (the
// subcommands, --title-png): SIGXFSZ is ignored, so a write past the
// file-size limit fails with EFBIG and is reported like any failed write;
// SIGHUP, SIGINT, SIGTERM and SIGQUIT remove the staged files and then end
// the program as they do.  A signal ignored at start stays ignored.
void guard_staged_files();

} // namespace resitab
