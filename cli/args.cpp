/*
 * Holds what the subcommands share: option parsing with spelling hints, reading of input, writing
 * of output, and errors. Arguments go through joined_number_lists before the parser sees them, so
 * that a list option always gets a single text. Helpers do not return error codes to their
 * callers: they throw a command_error through fail or usage_error, and report turns it into a
 * message and an exit status. Output goes to standard output or to a staged file, and a failed
 * write or flush is an error in both cases. Two flags say whether a standard stream is closed, and
 * the helpers that need the stream test them first.
 */
#include "cli/args.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "files/catalogue.h"
#include "files/model_file.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "values/sources.h"

namespace resitab {

// Tested by require_standard_output and require_standard_input; nothing here sets them, so they
// must be set before a helper is called.
bool standard_output_closed = false;
bool standard_input_closed = false;

// A closed input counts as a usage error, status 2, while a closed output gives status 1.
void require_standard_input(const std::string& what) {
    if (standard_input_closed) usage_error("standard input is closed: no " + what + " to read");
}

// Does not return, so callers go on without an else. Here status 2 goes with usage errors and with
// input files that cannot be read, 1 with failed output and an overlong input line.
void fail(int status, std::string message) { throw command_error(status, std::move(message)); }

void usage_error(std::string message) { fail(2, std::move(message)); }

std::string upper(std::string s) {
    // toupper is undefined for a negative char other than EOF, hence the cast to unsigned char;
    // the same holds for tolower below.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(std::string_view s) { return std::string(trim_blanks(s)); }

namespace {

// The optimal string alignment distance: insertions, deletions,
// substitutions and swaps of neighbours, each 1, compared without regard
// to case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size(), m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b, so row and
    // column 0 are plain deletions and insertions.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    };
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i)
        for (std::size_t j = 1; j <= m; ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // Two swapped neighbours cost 1 on top of the distance before both: "tabel" is 1 from
            // "table", where two substitutions would make it 2.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// A list as a message says it: "A", "A or B", "A, B or C".
std::string either(const std::vector<std::string>& words) {
    // The first word is tested for before the last, so that a single word, which is both, gets no
    // separator.
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return out;
}

} // namespace

// Gives one candidate or "". It looks for the closest spelling and, beside it, for candidates that
// begin with the word; in both, a choice between several equally good ones is no answer.
std::string nearest_word(std::string_view word, const std::vector<std::string>& candidates) {
    // A word of megabytes is no typing mistake, and would cost its square.
    if (word.empty() || word.size() > 64) return "";
    // Its letters, without an option's dashes, set how far it may be off.
    const std::size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    std::string best;
    // One more than the distance allowed, as a candidate must come in below it: 2 letters allow 0
    // (a difference of case only), 5 allow 1 and 6 allow 2. The test for d > 2 caps longer words.
    std::size_t best_distance = letters / 3 + 1, ties = 0;
    std::vector<std::string> begun;
    for (const std::string& c : candidates) {
        // Suggesting the very word that was typed would help nobody.
        if (c == word) continue;
        if (c.size() > word.size() && letters >= 3 && lower(c.substr(0, word.size())) == lower(std::string(word)))
            begun.push_back(c);
        const std::size_t d = edit_distance(word, c);
        if (d > 2) continue;
        if (d < best_distance) {
            best = c;
            best_distance = d;
            // A closer candidate makes earlier ties meaningless. A candidate listed twice is no
            // tie with itself.
            ties = 0;
        } else if (d == best_distance && !best.empty() && c != best) {
            ++ties;
        }
    }
    // A letter off beats a start, which beats two letters off.
    if (!best.empty() && ties == 0 && best_distance <= 1) return best;
    // "--form" is 2 away from "--format", too far for its 4 letters, but is found here as its
    // start.
    if (begun.size() == 1) return begun.front();
    if (!best.empty() && ties == 0) return best;
    return "";
}

std::string did_you_mean(std::string_view word, const std::vector<std::string>& candidates) {
    const std::string near = nearest_word(word, candidates);
    return near.empty() ? "" : " (did you mean " + near + "?)";
}

CLI::Validator one_of(std::vector<std::string> choices) {
    std::string shown;
    for (const std::string& c : choices) shown += (shown.empty() ? "" : ",") + c;
    return CLI::Validator(
        [choices](std::string& value) -> std::string {
            for (const std::string& c : choices)
                if (lower(c) == lower(value)) {
                    // The value takes the spelling of the list, so that later code need not ignore
                    // case.
                    value = c;
                    return "";
                }
            return "'" + echoed(value) + "' is not " + either(choices) + did_you_mean(value, choices);
        },
        "{" + shown + "}");
}

// Makes one comma list of numbers given as separate arguments, as the parser's option takes one
// text: "--cvd 1 2 3" becomes "--cvd" "1,2,3", and "--cvd=1 2 3" becomes "--cvd=1,2,3".
std::vector<std::string> joined_number_lists(int argc, const char* const* argv) {
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        // What follows "--" is no option, so it is copied unchanged.
        if (i > 0 && arg == "--") {
            for (; i < argc; ++i) out.emplace_back(argv[i]);
            break;
        }
        std::size_t count = 0;
        for (const number_list& l : number_lists) {
            const std::string name = l.option;
            if (arg == name || (arg.compare(0, name.size() + 1, name + "=") == 0 &&
                                arg.find(',') == std::string::npos))
                count = l.count;
        }
        const bool with_value = arg.find('=') != std::string::npos;
        out.push_back(arg);
        if (count == 0 || i == 0) continue;
        // "--cvd A,B,C" and "--cvd=A,B,C" are one value already.
        if (!with_value && i + 1 < argc && std::string_view(argv[i + 1]).find(',') != std::string_view::npos) continue;
        std::string list = with_value ? arg.substr(arg.find('=') + 1) : "";
        std::size_t taken = with_value ? 1 : 0;
        // Stops at the first argument that is no number, which may be the next option. A list left
        // short is refused by the callback of add_number_list_option, which counts it.
        while (taken < count && i + 1 < argc && read_decimal(argv[i + 1])) {
            list += (list.empty() && taken == 0 ? "" : ",") + std::string(argv[++i]);
            ++taken;
        }
        // Without a number after the option, the parser gets the arguments as they were.
        if (taken == 0) continue;
        if (with_value)
            out.back() = arg.substr(0, arg.find('=') + 1) + list;
        else
            out.push_back(list);
    }
    return out;
}

// The callback keeps a reference to values, which must therefore outlive the parsing. It splits
// and counts the texts but does not check that they are numbers.
CLI::Option* add_number_list_option(CLI::App* app, const char* option, std::vector<std::string>& values,
                                    const char* help) {
    // An option missing from number_lists would keep a count of 0 and refuse every text, as even
    // an empty one splits into one value.
    std::size_t count = 0;
    for (const number_list& l : number_lists)
        if (std::string_view(l.option) == option) count = l.count;
    const std::string name = option;
    return app->add_option_function<std::string>(
        name,
        [&values, count, name](const std::string& text) {
            values.clear();
            std::size_t start = 0;
            // Empty pieces count as values: "1,,3" gives "1", "" and "3".
            for (;;) {
                const std::size_t comma = text.find(',', start);
                values.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (values.size() != count)
                throw CLI::ValidationError(name + " takes " + std::to_string(count) + " numbers, one comma list or " +
                                           "separate arguments: " + std::to_string(values.size()) + " given");
        },
        help);
}

std::string message_line(std::string_view message) { return "resitab: " + echoed(message, 4096) + "\n"; }

int report(const command_error& e) {
    std::fflush(stdout); // keep the messages in step with the results
    const std::string line = message_line(e.message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return e.status;
}

CLI::Option* add_whole_option(CLI::App* app, const std::string& names, int& value, int low, int high,
                              const char* help) {
    // The last of the names is the one for messages: "-n,--rows" gives "--rows". Without a comma,
    // rfind gives npos, and npos + 1 wraps to 0, the whole text.
    const std::string shown = names.substr(names.rfind(',') + 1);
    CLI::Option* option = app->add_option_function<std::string>(
        names,
        [&value, low, high, shown](const std::string& text) {
            const std::optional<long long> v = read_whole(text);
            // The range is tested on the long long, so the cast to int below cannot cut the
            // number. value is untouched when the text is refused.
            if (!v || *v < low || *v > high)
                throw CLI::ValidationError(shown + ": '" + echoed(text) + "' is not a whole number in " + std::to_string(low) +
                                           ".." + std::to_string(high));
            value = static_cast<int>(*v);
        },
        help);
    return option->type_name("N");
}

double number_option(const std::string& option, const std::string& text) {
    const std::optional<double> v = read_decimal(text);
    if (!v) usage_error(not_a_number(option, text));
    return *v;
}

long long whole_option(const std::string& option, const std::string& text) {
    const std::optional<long long> v = read_whole(text);
    if (!v) usage_error(not_a_whole_number(option, text));
    return *v;
}

work_catalogue read_cli_catalogue() {
    work_catalogue c;
    c.path = search_path(data_file_name);
    if (c.path.empty())
        fail(2, "cannot open data file RESITAB.DAT (searched the current directory, PATH and "
                "the installed share/resitab)");
    std::string text;
    if (const std::string why = read_user_file(c.path, text); !why.empty()) fail(2, echoed(c.path) + ": " + why);
    // A copy, so that the name stays the same whatever the call does to c, which it is given to
    // fill.
    const std::string path = c.path;
    if (const std::string error = take_catalogue_text(text, path, c); !error.empty()) fail(2, error);
    return c;
}


std::string read_named_file(const std::string& path) {
    std::string bytes;
    const std::string why = read_user_file(path, bytes);
    if (!why.empty()) fail(2, echoed(path) + ": " + why);
    return bytes;
}

// The buffer is not enlarged later, so it must hold at least input_line_limit + 2 bytes. With a
// full buffer, read would be asked for 0 bytes, and its 0 taken for the end of the input.
input_lines::input_lines(int fd, void (*before_wait)()) : fd_(fd), before_wait_(before_wait), buf_(64 * 1024) {}

bool input_lines::fill() {
    if (ended_) return false;
    if (start_ > 0) { // keep the unfinished line at the front
        std::memmove(buf_.data(), buf_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    // A poll that does not wait: before_wait_ runs only when no input is ready and the read would
    // block, not before every read.
    if (before_wait_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) == 0) before_wait_();
    }
    while (true) {
        const ssize_t n = read(fd_, buf_.data() + end_, buf_.size() - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return true;
        }
        // A read interrupted by a signal is tried again; it is not the end of the input.
        if (n < 0 && errno == EINTR) continue;
        // Remembered, so that a terminal is not read again after its end of file.
        ended_ = true;
        return false;
    }
}

// The view given in line points into the buffer and holds only until the next call, which may move
// or overwrite the bytes. line_no counts up by one for each line, an overlong one included, so
// that the message names the right line.
bool input_lines::next(std::string_view& line, long& line_no) {
    auto too_long = [&line_no] {
        fail(1, "standard input, line " + std::to_string(line_no) + ": longer than " +
                    std::to_string(input_line_limit) + " bytes; the input is not read further");
    };
    std::size_t scanned = start_; // where the line end is looked for from
    const char* nl = nullptr;
    while (!(nl = static_cast<const char*>(std::memchr(buf_.data() + scanned, '\n', end_ - scanned)))) {
        // One byte past the limit may be the CR of a CR LF.
        if (end_ - start_ > input_line_limit + 1) {
            ++line_no;
            too_long();
        }
        const std::size_t kept = end_ - start_; // the line so far, moved to the front by fill
        if (!fill()) break;
        // Only new bytes are searched. With start_ 100 and end_ 150, kept is 50; fill moves the
        // line to 0 and the search goes on at 50.
        scanned = start_ + kept;
    }
    const std::size_t stop = nl ? static_cast<std::size_t>(nl - buf_.data()) : end_;
    // A last line without a line end still counts: "a\nb" gives two lines, "a\n" only one.
    if (!nl && stop == start_) return false; // nothing after the last line end
    ++line_no;
    line = std::string_view(buf_.data() + start_, stop - start_);
    start_ = nl ? stop + 1 : end_;
    // Needed besides the test in the loop, as a long line may arrive together with its line end.
    // The extra byte allowed here must prove to be a CR, or the test after its removal refuses the
    // line.
    if (line.size() > input_line_limit + 1) too_long();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > input_line_limit) too_long();
    return true;
}

std::string read_table_or_model_input(const std::string& name) {
    const std::string label = stream_or_file_name(name, true);
    std::string bytes;
    if (names_standard_stream(name))
        bytes = read_standard_input(model_file_limit, "table file or model file");
    else if (const std::string why = read_table_or_model_file(existing_name(name), bytes); !why.empty())
        fail(2, label + ": " + why);
    // An empty input is refused here for both sources, so the caller always gets at least one
    // byte.
    if (bytes.empty()) fail(2, label + ": " + empty_table_or_model_file);
    return bytes;
}

std::string stream_or_file_name(const std::string& path, bool reading) {
    if (names_standard_stream(path)) return reading ? "standard input" : "standard output";
    return echoed(path);
}

std::string read_standard_input(std::size_t limit, const std::string& what) {
    require_standard_input(what);
    std::string bytes;
    char block[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, stdin);
        bytes.append(block, n);
        // Tested after each block, so an endless input is given up at most one block past the
        // limit.
        if (bytes.size() > limit)
            fail(2, std::string("standard input: ") + user_file_too_long + "; not read further");
        // fread returns less than a full block only at the end or on an error; ferror below tells
        // which.
        if (n < sizeof block) break;
    }
    if (std::ferror(stdin)) fail(2, std::string("standard input: cannot read: ") + std::strerror(errno));
    // Grown by doubling, the text may hold twice its size: give the rest
    // back before the caller builds on it.
    bytes.shrink_to_fit();
    return bytes;
}

void refuse_binary_to_terminal(const std::string& what) {
    if (isatty(STDOUT_FILENO))
        usage_error(what + " is not written to a terminal: redirect standard output to a file or a pipe");
}

void write_standard_output(const std::string& bytes) {
    require_standard_output();
    // Cleared so that an old error is not reported as this one; EIO stands in when the failed call
    // sets none.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::fflush(stdout) != 0)
        fail(1, std::string("write error on standard output: ") + std::strerror(errno ? errno : EIO));
}

// For writers that need a file name rather than a stream: write fills a temporary file and returns
// "" or what went wrong, and the file is then copied to standard output.
void write_through_temporary(const std::string& extension,
                             const std::function<std::string(const std::string& path)>& write) {
    require_standard_output();
    // Declared outside the block, as it must outlive the folder.
    std::FILE* in = nullptr;
    {
        // The folder and its file go however this ends: a failed write, an
        // exception, or a signal that ends the program while it draws.
        scratch_folder dir("resitab-out");
        if (dir.path().empty()) fail(1, std::string("cannot make a temporary folder: ") + std::strerror(errno));
        const std::string path = dir.file("out" + extension);
        const std::string why = write(path);
        if (!why.empty()) fail(1, why);
        // Removed (with the folder) before it is copied, so that a closed
        // pipe, which ends the program, leaves nothing behind; the open
        // stream still reads it.
        in = std::fopen(path.c_str(), "rb");
        if (!in) fail(1, std::string("standard output: the output could not be read back: ") + std::strerror(errno));
    }
    // Copied as it is read: a document may be larger than any input the
    // program takes.
    char block[1 << 16];
    int err = 0;
    for (std::size_t n; !err && (n = std::fread(block, 1, sizeof block, in)) > 0;) {
        errno = 0;
        if (std::fwrite(block, 1, n, stdout) != n) err = errno ? errno : EIO;
    }
    // Closed before the error is reported, since fail throws and nothing else would close it.
    std::fclose(in);
    if (!err && std::fflush(stdout) != 0) err = errno ? errno : EIO;
    if (err) fail(1, std::string("write error on standard output: ") + std::strerror(err));
}

CLI::Option* add_format_option(CLI::App* app, const char* subcommand, std::string& value, const std::string& prefix) {
    const std::string choices = format_list(subcommand, "or", [](const output_format& f) {
        std::string said;
        // Null notes are skipped and the others joined, as in "(default; not to a terminal)".
        for (const char* note : {f.is_default ? "default" : nullptr, f.note,
                                 f.may_go_to_terminal ? nullptr : "not to a terminal"})
            if (note) said += (said.empty() ? "" : "; ") + std::string(note);
        return std::string(f.name) + (said.empty() ? "" : " (" + said + ")");
    });
    return app->add_option("-f,--format", value, prefix + choices)
        ->check(one_of(format_spellings(subcommand)))
        ->type_name("FORMAT");
}

const output_format& chosen_format(const char* subcommand, const std::string& value) {
    const output_format* f = value.empty() ? default_format(subcommand) : find_format(subcommand, value);
    // The parser took only the registry's spellings.
    if (!f) usage_error("--format " + echoed(value) + ": no such format of " + subcommand);
    return *f;
}

// Meant to be called before the output is made, so that a refusal costs no work. A target that is
// a file needs neither test.
void check_output_target(const output_format& format, const std::string& target) {
    if (!target.empty() && !names_standard_stream(target)) return;
    require_standard_output();
    if (!format.may_go_to_terminal) refuse_binary_to_terminal(format.noun);
}

void write_failed(int err) {
    if (err == EPIPE) {
        // On a closed pipe the program ends by SIGPIPE, as a filter usually does, without a
        // message. The signal may be ignored or blocked, so both are undone before it is raised;
        // fail is reached only if it did not end the program.
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(SIGPIPE);
    }
    fail(1, std::string("write error on standard output: ") + std::strerror(err ? err : EIO));
}

void finish_output(bool ok) {
    // Read before any other call can change it: when ok is false, it is the writer's reason.
    int err = errno;
    if (ok) {
        errno = 0;
        // Small outputs may reach the system only in this flush, so a full disk can show up here
        // first.
        if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
        err = errno;
    }
    write_failed(err);
}

// Runs write on standard output or on a staged file. A problem the writer reports ends with the
// writer's own status; a failed write ends with 1.
void write_output(const std::string& target, const std::function<std::optional<output_problem>(FILE*)>& write) {
    if (target.empty() || names_standard_stream(target)) {
        require_standard_output();
        // setvbuf is defined only before any other operation on the stream, so nothing may be
        // printed to standard output earlier.
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        errno = 0;
        if (const std::optional<output_problem> p = write(stdout)) {
            // What the writer did write goes out before the message.
            std::fflush(stdout);
            fail(p->status, "standard output: " + p->message);
        }
        // A writer leaves errno telling why a write failed.
        finish_output(!std::ferror(stdout));
        return;
    }
    output_file out;
    if (const std::string why = out.open(target); !why.empty()) fail(1, target + ": cannot write: " + why);
    errno = 0;
    // out discards the staged file on the way out.
    if (const std::optional<output_problem> p = write(out.stream())) fail(p->status, target + ": " + p->message);
    // Tested before commit, so that a file with lost writes does not take the target's place.
    if (std::ferror(out.stream())) fail(1, target + ": cannot write: " + std::strerror(errno ? errno : EIO));
    if (const int err = out.commit()) fail(1, target + ": cannot write: " + std::strerror(err));
}

void require_standard_output() {
    if (standard_output_closed) fail(1, "standard output is closed");
}

} // namespace resitab
