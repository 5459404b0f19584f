// File services on POSIX in the shape the program needs: finding a file by
// name in the current directory and then along PATH, as on DOS (names match
// case-insensitively), reading the files a user names within one limit,
// and writing every output by one rule (output_file).
#pragma once

#include <sys/stat.h>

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
// points file, the catalogue) that is read: 16 MiB.  A longer one is
// refused with one message, user_file_too_long, after its name.
constexpr std::size_t user_file_limit = std::size_t{16} << 20;
inline constexpr char user_file_too_long[] = "longer than 16 MiB";

// Why read_binary_file failed with errno err, as a message puts it after
// the file's name: "not a regular file (...)", "cannot open: ...".
std::string read_failure(int err);

// Reads such a file whole with read_binary_file.  "" when read; otherwise
// why not, as a message puts it after the file's name: "cannot open: No
// such file or directory", "not a regular file (a FIFO, a device or a
// socket is never read)", "longer than 16 MiB".
std::string read_user_file(const std::string& path, std::string& bytes);

// Where a writer's bytes go: one rule for every file the program writes
// under a name it is given (-o, --tbl, --model, --plot, model IN OUT,
// --title-png, the screen's .RTD and .TBL saves).  The named path is
// looked at with stat(), following links:
//  - a regular file, or nothing there: the bytes are staged in a new
//    temporary file beside the file the name resolves to (through every
//    link; a dangling link's target is created) and renamed over it once
//    whole, so a failed write leaves an older file whole, a symbolic link
//    stays a link to the replaced file, and a hard link to the old file
//    keeps the old bytes.  The new file takes the old one's mode, less a
//    setuid or setgid bit, or else 0666 less the umask;
//  - a FIFO or a device: the name itself is opened (O_WRONLY|O_NOCTTY) and
//    written in place, so /dev/null and /dev/stdout stay what they are; a
//    FIFO is opened without waiting first, and one with no reader is
//    refused;
//  - a socket or a directory is refused, and so is a target whose mode has
//    no write bit (even for root, whom access() would let write) or that
//    the caller may not write.
//     output_file out;
//     if (std::string why = out.open(name); !why.empty()) report why;
//     write to out.stream() ...;
//     if (int err = out.commit()) report err;      // nothing is left behind
// A staged file that is never placed is removed when the object goes, and
// by the ending signals (remove_staged_files).
class output_file {
public:
    output_file() = default;
    ~output_file() { discard(); }
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Opens name by the rule above.  "" when stream() takes the bytes;
    // otherwise why not, as a message puts it after the name ("a FIFO with
    // no reader", "a socket", "a directory", "read-only (mode 0444)", or
    // the system's text: "Permission denied"); error() then says whether
    // the system refused (its errno) or the rule did (0).
    std::string open(const std::string& name);
    FILE* stream() const { return stream_; }
    int error() const { return error_; }
    // True while the bytes go to a staged file, not to the target itself.
    bool staged() const { return !temp_.empty(); }

    // Flushes and closes the stream (a staged file, or a block device, is
    // synced first).  0 when every byte was written; otherwise the error,
    // and a staged file is removed.
    int finish();
    // Renames the finished staged file over its target: with replace over
    // whatever is there, without only when nothing is (EEXIST otherwise,
    // also when a file appeared since the caller looked; the staged file
    // stays to be placed again).  A target written in place needs no
    // placing: 0.  Otherwise 0 or the error, the staged file kept.
    int place(bool replace);
    // finish, then place with replace; 0 or the error, and on an error
    // nothing staged is left.
    int commit();
    // Closes without placing; a staged file is removed.
    void discard();

private:
    std::string open_staged(const std::string& name, const struct stat* old);
    std::string open_in_place(const std::string& name, const struct stat& st);
    FILE* stream_ = nullptr;
    std::string target_, temp_;
    bool sync_ = false;
    int error_ = 0;
};

// A private folder in $TMPDIR (else /tmp) for a file that a writer must
// make under a name before it is copied elsewhere (standard output).  The
// folder, and the one file named by file(), go when the object does, and
// also when an ending signal stops the program (remove_staged_files), so
// nothing of it outlives the run.  One at a time.
class scratch_folder {
public:
    // Makes PREFIX-XXXXXX; path() is "" and errno set when it cannot be made.
    explicit scratch_folder(const char* prefix);
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const std::string& path() const { return path_; }
    // The path of the file called name in the folder, removed with it.
    std::string file(const std::string& name);

private:
    std::string path_, file_;
};

// Removes every staged file not yet placed or discarded, and the scratch
// folder with its file.  Async-signal-safe (only unlink and rmdir): the
// handlers of signals that end the program call it, so no temporary file
// outlives the write it belonged to.
void remove_staged_files();

// For a program run without the terminal's signal handlers (the
// subcommands, --title-png): SIGXFSZ is ignored, so a write past the
// file-size limit fails with EFBIG and is reported like any failed write;
// SIGHUP, SIGINT, SIGTERM and SIGQUIT remove the staged files and then end
// the program as they do.  A signal ignored at start stays ignored.
void guard_staged_files();

} // namespace resitab
