// The command line's arguments: what every subcommand uses to read the
// values it is given and to report what it refuses.  One error type carries
// the exit status; one number reader (platform/numbers) reads every number;
// one bounded reader reads every file a user names; one reader takes
// standard input a line at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "output/formats.h"
#include "platform/numbers.h"
#include "values/work_table.h"

namespace CLI {
class App;
class Option;
class Validator;
} // namespace CLI

namespace resitab {

// A failure that ends a subcommand, or an answer that ends it early: the
// message (without the "resitab: " in front) and the exit status: 0 for
// an answer given, 1 when a value could not be computed or a write failed,
// 2 for a usage error or an unreadable or damaged input.  Each subcommand's
// run reports it on one line.
struct command_error : std::runtime_error {
    int status;
    std::string message;
    command_error(int exit_status, std::string text)
        : std::runtime_error(text), status(exit_status), message(std::move(text)) {}
};

// A message as the program says it on standard error: "resitab: MESSAGE"
// and a line end, the message's control characters shown as \xNN
// (platform/numbers: echoed), so that a user's text in it (a file name, a
// line of a settings file, TERM) cannot act on the terminal and the
// message stays one line.
std::string message_line(std::string_view message);

// Reports e on standard error with message_line, after what standard output
// still holds, and gives its status.
int report(const command_error& e);

[[noreturn]] void fail(int status, std::string message);
[[noreturn]] void usage_error(std::string message); // status 2

std::string upper(std::string s);
std::string lower(std::string s);
// Without the blanks (spaces and tabs) at either end.
std::string trimmed(std::string_view s);

// echoed (platform/numbers.h) shows a typed value in a message.

// The candidate nearest to a mistyped word, for a message's "did you mean":
// one that differs from it in case alone or by a letter or two (a letter
// more, fewer or another, or two neighbours swapped: "tabel", "--formt"),
// at most a third of its letters (an option's dashes aside); else the one
// candidate it begins, when it has three letters or more ("--incr"), which
// goes before one two letters off; "" when none is near, or two are
// equally near.
std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates);

// " (did you mean WORD?)" for nearest_word's answer, "" without one.
std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates);

// A validator for an option that takes one of choices, in any case (the
// value becomes the choice's own spelling); its help shows them as
// "{A,B,C}".  Another value is refused: "'X' is not A, B or C", with the
// nearest choice offered.
CLI::Validator one_of(std::vector<std::string> choices);

// Options that take a fixed count of numbers: their names and counts.
struct number_list {
    const char* option;
    std::size_t count;
};
inline constexpr number_list number_lists[] = {{"--cvd", 3}, {"--its", 4}, {"--adb", 3}};

// argv with each number list given as separate arguments ("--cvd 3.9e-3
// -5.8e-7 -4.2e-12") joined into one comma list ("--cvd
// 3.9e-3,-5.8e-7,-4.2e-12"), so that the parser takes exactly one value
// after such an option and never a value that follows the list.  Only the
// arguments that read as numbers right after the option are joined, at
// most its count; arguments after "--" are left alone.
std::vector<std::string> joined_number_lists(int argc, const char* const* argv);

// Declares a number list option (one of number_lists) on app: one value
// per use, a comma list of exactly its count, split into values.  Another
// count is a usage error ("--cvd takes 3 numbers, A,B,C: 4 given").
CLI::Option* add_number_list_option(CLI::App* app, const char* option, std::vector<std::string>& values,
                                    const char* help);

// Declares an option taking one whole number from low to high, read by
// platform/numbers' rule (no hexadecimal, no octal), into value; another
// text is a usage error naming the option.
CLI::Option* add_whole_option(CLI::App* app, const std::string& names, int& value, int low, int high,
                              const char* help);

// The number an option's text gives (platform/numbers' rule); a usage error
// naming the option otherwise.
double number_option(const std::string& option, const std::string& text);
// Finds and reads the catalogue (the current directory, PATH, the installed
// share/resitab).  Throws command_error (status 2) when there is none or it
// is damaged.
work_catalogue read_cli_catalogue();
long long whole_option(const std::string& option, const std::string& text);

// Reads a file the user named, whole: a regular file only, never waiting on
// a FIFO or a device, at most user_file_limit bytes (platform/files).
// Throws command_error (status 2) naming the file and what was wrong.
std::string read_named_file(const std::string& path);

// "-" names standard input where a file is read, and standard output
// where one is written.
inline bool names_standard_stream(const std::string& path) { return path == "-"; }

// The name a message gives a file: "standard input" or "standard output"
// for "-" (reading: whether it is read or written), else the path.
std::string stream_or_file_name(const std::string& path, bool reading);

// Standard input read whole, at most limit bytes (a user file's limit):
// a longer input is refused (status 2) and not read further.  A standard
// input that was closed is refused (require_standard_input) with what.
std::string read_standard_input(std::size_t limit, const std::string& what);

// A table file or a model file the user names, whole: "-" standard input,
// otherwise the file of that name, or one whose name differs only in case
// (as the screen finds them).  Throws command_error (status 2) naming it
// and what is wrong: it cannot be read, is too long, or is empty.
std::string read_table_or_model_input(const std::string& name);

// Standard input was closed when the program started (reopened on
// /dev/null, so that no file takes its place).
extern bool standard_input_closed;

// Throws (status 2, "standard input is closed: no WHAT to read") when a
// command must read what from standard input and it is closed.
void require_standard_input(const std::string& what);

// A binary format (a PDF, a PNG, a table file) never goes to a terminal:
// throws a usage error naming what when standard output is one; to a pipe
// or a file it is written.
void refuse_binary_to_terminal(const std::string& what);

// Writes bytes to standard output, checked (status 1 for a failed write).
void write_standard_output(const std::string& bytes);

// A writer that only writes named files writes to standard output through
// this: write(path) writes a file at a temporary path (with the extension
// given), whose bytes then go to standard output; the file is removed.
// write returns "" or why it failed, which is thrown (status 1).
void write_through_temporary(const std::string& extension,
                             const std::function<std::string(const std::string& path)>& write);

// ---- formats and where they go (the registry: output/formats) -----------

// Declares -f,--format on app: one of subcommand's formats, any spelling
// in any case, into value.  Its help lists them, each with what is said of
// it: "(default)", its note, "not to a terminal"; after prefix.
CLI::Option* add_format_option(CLI::App* app, const char* subcommand, std::string& value,
                               const std::string& prefix = "");

// The row of subcommand that value names (add_format_option took it), or
// the default row when value is empty.
const output_format& chosen_format(const char* subcommand, const std::string& value);

// The refusals made before any work, when target ("" or "-") is standard
// output: a closed standard output (status 1), and a format that may not go
// to a terminal when standard output is one (status 2).
void check_output_target(const output_format& format, const std::string& target);

// Writes through write to target: "" or "-" standard output, otherwise the
// file of that name by the output-target rule (platform/files:
// output_file).  Throws command_error: a writer's problem with its status,
// "NAME: message" (NAME the file, or "standard output"); a failed write
// status 1 ("write error on standard output: reason", "FILE: cannot write:
// reason"), and nothing new left at FILE.  A closed pipe ends the program
// as SIGPIPE does.
void write_output(const std::string& target, const std::function<std::optional<output_problem>(FILE*)>& write);

// Standard output failed with err: a closed pipe ends the program as
// SIGPIPE would have (it may have been ignored or blocked by whoever
// started us); any other error is reported (status 1).
[[noreturn]] void write_failed(int err);

// ok false: a write to standard output already failed, errno telling why.
// Otherwise what is still buffered is written and checked.  Throws or
// ends the program as write_failed does.
void finish_output(bool ok);

// The longest line standard input may hold, line end excluded.
constexpr std::size_t input_line_limit = 4096;

// Lines of an input (standard input: descriptor 0), read in blocks with
// read(2).  Before a read that would wait for more input, before_wait is
// called (convert flushes its answers there, so that it works at either end
// of a pipe while writing in blocks).
class input_lines {
public:
    explicit input_lines(int fd, void (*before_wait)() = nullptr);
    // The next line without its line end (LF or CR LF), counted in line_no
    // from 1; valid until the next call.  False at the end of the input
    // (or a read error).  A line longer than input_line_limit is not kept:
    // it ends the input with a status-1 error naming its line number
    // ("standard input, line 7: ...").
    bool next(std::string_view& line, long& line_no);

private:
    bool fill(); // reads more after the kept bytes; false at the end
    int fd_;
    void (*before_wait_)();
    std::vector<char> buf_;
    std::size_t start_ = 0, end_ = 0;
    bool ended_ = false;
};

// Standard output was closed when the program started (it was reopened on
// /dev/null, so that no file takes its place).
extern bool standard_output_closed;

// Throws (status 1, "standard output is closed") when a command that writes
// its results to standard output has nowhere to write them.
void require_standard_output();

} // namespace resitab
