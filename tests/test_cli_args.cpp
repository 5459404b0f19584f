// The command line's argument module: the one number reader, the echo of
// typed values in messages, the line reader of standard input, and the
// built program's handling of option lists, named files and standard
// streams.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "calc/points.h"
#include "calc/range_limit.h"
#include "cli_run.h"
#include "harness.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "cli/args.h"

namespace resitab {
namespace {

using cli_test::run_cli;
using cli_test::run_script;

// Exercises the argument module at two levels. Tables of typed texts go straight to functions such
// as read_decimal, echoed and answer_within_range, while run_cli and run_script start the built
// program and its exit status, standard output and error text are compared, often byte for byte.
// Most program tests first set up a temporary folder holding the shipped catalogue and run the
// program there, so the files they write stay with that test. Statuses 1 and 2 are told apart
// throughout, so a change that moves a refusal from one to the other fails here.
std::string shipped_catalogue() { return cli_test::slurp(RESITAB_SOURCE_DIR "/data/RESITAB.DAT"); }

// Blanks and tabs around a number are dropped, but a leading newline is not. Forms that the C
// library's strtod would take, such as nan, inf and 0x10, must come back empty, and so must a
// number with anything left after it, such as 12ohm.
TEST(NumberReader, OneRuleForEveryTypedNumber) {
    struct Case {
        const char* text;
        // An empty optional marks a text that must be refused.
        std::optional<double> value;
    } cases[] = {
        {"3.9083e-3", 3.9083e-3},   {" 3.9e-3", 3.9e-3},     {"0.00385\t", 0.00385},
        {"+1.5", 1.5},              {"-38.8344", -38.8344},  {".5", 0.5},
        {"5.", 5.0},                {"1E2", 100.0},          {"-0", -0.0},
        {"1.7976931348623157e308", 1.7976931348623157e308},  // the largest double
        {"1.8e308", std::nullopt},  // past it
        {"nan", std::nullopt},      {"inf", std::nullopt},   {"-infinity", std::nullopt},
        {"0x10", std::nullopt},     {"0x1p-8", std::nullopt}, {"1,5", std::nullopt},
        {"", std::nullopt},         {"  ", std::nullopt},    {"1e", std::nullopt},
        {"e5", std::nullopt},       {".", std::nullopt},     {"+-1", std::nullopt},
        {"--1", std::nullopt},      {"1.2.3", std::nullopt}, {"1 2", std::nullopt},
        {"12ohm", std::nullopt},    {"\n1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const std::optional<double> v = read_decimal(c.text);
        // ASSERT ends the test on a mismatch, so the comparisons below never read an empty
        // expected value.
        ASSERT_EQ(v.has_value(), c.value.has_value());
        if (v) {
            EXPECT_EQ(*v, *c.value);
            // -0.0 == 0.0 holds, so the comparison above would pass if the sign of "-0" were lost.
            // Comparing the sign bits catches that.
            EXPECT_EQ(std::signbit(*v), std::signbit(*c.value));
        }
    }
}

// A plain decimal that no double holds is refused saying which way it
// went; the smallest and the largest double themselves are read.  (Python's
// float() agrees: 2.5e-324 rounds to the smallest, 2.4e-324 to 0.)
TEST(NumberReader, ADecimalPastADoubleIsSaidSo) {
    // Both texts are used for the direct calls and again for the program's messages below, so the
    // two levels cannot drift apart in wording.
    const std::string small = "is nearer to 0 than the smallest double (4.9e-324)",
                      large = "is beyond the largest double (1.8e308)";
    struct Case {
        const char* text;
        bool read;
        // Holds one of three texts when the number is refused. "is not a number" marks a malformed
        // text, and the other two mark a well-formed decimal outside the range of a double.
        std::string refusal;
    } cases[] = {
        {"1e-400", false, small},   {"-1e-400", false, small},  {"2.4e-324", false, small},
        {"2.5e-324", true, ""},     {"4.9e-324", true, ""},     {"0e-999", true, ""},
        {"1.8e308", false, large},  {"-1e400", false, large},   {"1.7976931348623157e308", true, ""},
        {"1e-400x", false, "is not a number"}, {"nan", false, "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read_decimal(c.text).has_value(), c.read);
        // past_a_double must hold only for a well-formed decimal that was refused for its size.
        // 1e-400 qualifies; 1e-400x does not, because the trailing x makes it no number at all;
        // 0e-999 does not, because it is exactly zero and is read.
        EXPECT_EQ(past_a_double(c.text), !c.read && c.refusal != "is not a number");
        if (!c.read) {
            EXPECT_EQ(number_refusal(c.text), c.refusal);
        }
    }
    // Half of the smallest double is about 2.47e-324. 2.5e-324 lies above that and rounds up to
    // denorm_min, while 2.4e-324 lies below and would become 0, which is why the table has it
    // refused.
    EXPECT_EQ(*read_decimal("2.5e-324"), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(not_a_number("--r0", "1e-400"), "--r0: '1e-400' " + small);
    // A value that cannot be read does not stop the ones after it. 0C is still answered with 100
    // ohm, the two others get a message each in the order typed, and the status is 1 because of
    // them.
    const auto r = run_cli("convert PE1 1e-400C 1e999ohm 0C");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "100 ohm\n");
    EXPECT_EQ(r.err, "resitab: PE1: '1e-400C': the number " + small + "\nresitab: PE1: '1e999ohm': the number " +
                         large + "\n");
}

// The "did you mean" of a mistyped word: a letter more, fewer, another or
// two swapped, within a third of the word, or the start of one candidate
// alone; nothing for a word far from them all or equally near to two.
TEST(ArgumentModule, NearestWordForADidYouMean) {
    const std::vector<std::string> subs = {"list", "table", "convert", "fit", "model", "plot", "firmware"};
    const std::vector<std::string> opts = {"--format", "--from", "--to", "--increment", "--in", "--its", "--unit"};
    struct Case {
        const char* word;
        // A reference, so the vectors above must outlive the table of cases.
        const std::vector<std::string>& candidates;
        // Empty when no suggestion may be made, which includes a word that is already a candidate,
        // such as table.
        const char* nearest;
    } cases[] = {
        {"tabel", subs, "table"},    {"lsit", subs, "list"},       {"lis", subs, "list"},
        {"conver", subs, "convert"}, {"Table", subs, "table"},     {"plott", subs, "plot"},
        {"xyzzy", subs, ""},         {"tbl", subs, ""},            {"table", subs, ""},
        {"--formt", opts, "--format"}, {"--incremnt", opts, "--increment"}, {"--incr", opts, "--increment"},
        {"--fro", opts, "--from"},   {"--i", opts, ""},           {"--frobnicate", opts, ""},
        {"--uint", opts, "--unit"},  {"--t", opts, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Some rows traced: tabel has two letters swapped, Table has one letter changed since case
        // counts, and --incr is the start of --increment alone. --i starts --increment, --in and
        // --its alike, so it gets no suggestion.
        EXPECT_EQ(nearest_word(c.word, c.candidates), c.nearest);
    }
    // The suggestion brings its own leading space and parentheses, so a caller can append it to a
    // message as it is; with no near word nothing is appended.
    EXPECT_EQ(did_you_mean("tabel", subs), " (did you mean table?)");
    EXPECT_EQ(did_you_mean("xyzzy", subs), "");
    EXPECT_EQ(nearest_word(std::string(100000, 'a'), subs), "") << "a megabyte word costs nothing";
}

// The largest accepted value is 2^63 - 1, and one more is refused rather than wrapped or clamped.
// 1.0 and 1e3 are refused too: the form typed counts, not whether the value happens to be whole.
TEST(NumberReader, WholeNumbersAndTheirLimits) {
    struct Case {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"900", 900},
        {" -259 ", -259},
        {"+7", 7},
        {"9223372036854775807", 9223372036854775807LL},
        {"9223372036854775808", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"+-1", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing the optionals checks presence and value together, so a refused text needs no
        // branch of its own.
        EXPECT_EQ(read_whole(c.text), c.value);
    }
}

TEST(ArgumentModule, TypedValuesAreEchoedOnOneLineAndCut) {
    EXPECT_EQ(echoed("P1"), "P1");
    // The length 8 counts P, newline, 1, escape, [, 2, J and delete. Each control byte turns into
    // \x and two upper-case hex digits, while printable characters such as [2J pass unchanged, so
    // a typed value can neither break a message into lines nor steer the terminal.
    EXPECT_EQ(echoed(std::string("P\n1\x1b[2J\x7f", 8)), "P\\x0A1\\x1B[2J\\x7F");
    const std::string at_limit(80, 'x');
    EXPECT_EQ(echoed(at_limit), at_limit);
    // 80 bytes are shown whole. From 81 on, the first 80 are kept and the full length is given, so
    // the reader can tell that something was cut and how much.
    EXPECT_EQ(echoed(at_limit + "y"), at_limit + "...(81 bytes)");
    EXPECT_EQ(echoed(std::string(50'000'000, '7')), std::string(80, '7') + "...(50000000 bytes)");
}

// Reads the lines of text until they end or one is refused.
struct lines_read {
    // Keeps the lines delivered before a refusal, so a test can check both.
    std::vector<std::string> lines;
    std::string refusal;
    int status = 0;
};

// The reader takes a file descriptor, so the text goes through a temporary file. rewind writes out
// what stdio still buffers and moves the shared file position back to the start; without it the
// reader would begin at the end of the text or see only part of it.
lines_read read_all(const std::string& text) {
    FILE* in = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), in);
    std::rewind(in);
    lines_read out;
    input_lines lines(fileno(in));
    // Only a view; emplace_back below makes an owned copy of each line, so the result does not
    // depend on the reader's storage after this function returns.
    std::string_view line;
    long line_no = 0;
    try {
        while (lines.next(line, line_no)) out.lines.emplace_back(line);
    } catch (const command_error& e) {
        // A refusal arrives as an exception out of next. Its text and exit status are recorded
        // here, and the lines already gathered stay in the result.
        out.refusal = e.message;
        out.status = e.status;
    }
    std::fclose(in);
    return out;
}

TEST(ArgumentModule, StandardInputLinesUpToTheLimit) {
    const std::string longest(input_line_limit, '1');
    // The limit counts the line without its end: the third line is as long as the second although
    // CR LF follows it, and both are accepted. The last line has no line end and is still
    // delivered.
    lines_read r = read_all("100C\r\n" + longest + "\n" + longest + "\r\nlast");
    EXPECT_EQ(r.refusal, "");
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0], "100C");
    EXPECT_EQ(r.lines[1], longest);
    EXPECT_EQ(r.lines[2], longest);
    EXPECT_EQ(r.lines[3], "last");

    // The line one byte too long is tried with LF, with CR LF and with no end of its own. In the
    // last case 100C joins on to it, which makes a single line of 4101 bytes.
    for (const std::string& tail : {std::string("\n"), std::string("\r\n"), std::string()}) {
        r = read_all("0C\n\n" + longest + "1" + tail + "100C\n");
        EXPECT_EQ(r.lines.size(), 2u);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.refusal, "standard input, line 3: longer than 4096 bytes; the input is not read further");
    }
}

struct cli_dir {
    // With false the test process does not enter the folder; its path is passed to run_cli and
    // run_script instead.
    temp_dir dir{false};
    cli_dir() { dir.write("RESITAB.DAT", shipped_catalogue()); }
    const std::string& path() const { return dir.path; }
};

// A list may be one argument with commas or several arguments, and may hold blanks. Separate
// arguments are taken up to the option's count: --adb 0.00385 1.5 0 100C 0C takes three numbers
// and leaves two values to convert. -5.775e-7 must count as a number although it starts like an
// option, and with only two numbers given, 100C is not swallowed as the third.
TEST(CommandLineOptions, NumberListsTakeTheirCountAndNoMore) {
    cli_dir dir;
    struct Case {
        const char* args;
        int status;
        const char* out; // standard output, or the message's text
    } cases[] = {
        {"convert P1 --cvd 3.9083e-3,-5.775e-7,-4.183e-12 100C", 0, "138.50549999999998 ohm\n"},
        {"convert P1 --cvd 3.9083e-3 -5.775e-7 -4.183e-12 100C", 0, "138.50549999999998 ohm\n"},
        {"convert P1 --cvd=3.9083e-3,-5.775e-7,-4.183e-12 100C", 0, "138.50549999999998 ohm\n"},
        {"convert P1 100C --cvd ' 3.9083e-3, -5.775e-7 ,-4.183e-12'", 0, "138.50549999999998 ohm\n"},
        {"convert P1 --adb ' 0.00385,1.5,0' 100C", 0, "138.5 ohm\n"},
        {"convert P1 --adb 0.00385 1.5 0 100C 0C", 0, "138.5 ohm\n100 ohm\n"},
        {"convert P1 --cvd 3.9083e-3 -5.775e-7 100C", 2, "--cvd takes 3 numbers, one comma list or separate arguments: 2 given"},
        {"convert P1 --cvd 3.9083e-3,-5.775e-7,-4.183e-12,1 100C", 2, "--cvd takes 3 numbers, one comma list or separate arguments: 4 given"},
        {"convert P1 --its 0,0,0 0C", 2, "--its takes 4 numbers, one comma list or separate arguments: 3 given"},
        {"convert P1 --adb 0.00385,1.5 0C", 2, "--adb takes 3 numbers, one comma list or separate arguments: 2 given"},
        {"convert P1 --cvd nan,-5.775e-7,-4.183e-12 0C", 2, "--cvd: 'nan' is not a number"},
        {"convert P1 --cvd 0x1p-8,-5.775e-7,-4.183e-12 0C", 2, "--cvd: '0x1p-8' is not a number"},
        {"convert P1 --adb inf,1.5,0 0C", 2, "--adb: 'inf' is not a number"},
        {"convert P1 --r0 ' 1000' 0C", 0, "1000 ohm\n"},
        {"convert P1 --r0 1e3x 0C", 2, "--r0: '1e3x' is not a number"},
        {"table P1 --chars 0x50", 2, "--chars: '0x50' is not a whole number"},
        // A repeatable option takes one value per use.
        {"convert P1 --tolerance D 0C", 2, "--tolerance: 'D' is no class (AA, A, B, C, ASTM-A or ASTM-B)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        // A wrong count is followed by a pointer to the help, whereas a bad number or class is
        // not. The word "takes" tells the two apart, and each row that has it runs convert, so the
        // hint can name that subcommand.
        if (c.status == 0)
            EXPECT_EQ(r.out, c.out);
        else
            EXPECT_EQ(r.err, std::string("resitab: ") + c.out + (std::string(c.out).find("takes") != std::string::npos
                                                                     ? " (try resitab convert --help)\n"
                                                                     : "\n"));
    }
}

TEST(CommandLineOptions, TheValueAfterAListIsAValue) {
    cli_dir dir;
    // Blanks around a number are the same number, in every option.
    auto plain = run_cli("table P1 -f csv --from 0 --to 2", dir.path());
    auto blanks = run_cli("table P1 -f csv --from ' 0' --to '2 '", dir.path());
    EXPECT_EQ(plain.status, 0);
    // The header and the rows for 0, 1 and 2 degC. The count shows that the table is not empty
    // before the other output is compared with it.
    EXPECT_EQ(cli_test::count_lines(plain.out), 4);
    EXPECT_EQ(blanks.out, plain.out);
    // The value after a repeatable option is a value, not its second class.
    // (On PE1, the curve the classes are defined around, no note follows.)
    auto one = run_cli("convert PE1 --tolerance AA 100C", dir.path());
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(cli_test::count_lines(one.out), 2) << one.out;
    // The class line must start right after the first newline, that is, be the second line of
    // output, below the converted value. Had 100C been taken as another class, there would be no
    // such line.
    EXPECT_EQ(one.out.rfind("  class AA (wire-wound): ", std::string::npos), one.out.find('\n') + 1) << one.out;
    // Both forms of a list give the same curve.
    auto commas = run_cli("convert P1 --its 1e-4,0,2e-4,0 0C 100C", dir.path());
    auto separate = run_cli("convert P1 --its 1e-4 0 2e-4 0 0C 100C", dir.path());
    EXPECT_EQ(commas.status, 0) << commas.err;
    EXPECT_EQ(cli_test::count_lines(commas.out), 2);
    EXPECT_EQ(separate.out, commas.out);
    auto three = run_cli("convert PE1 --tolerance A --tolerance AA,B 0C", dir.path());
    // One converted value and a line each for A, AA and B: repeated options and comma lists add up
    // rather than replace one another.
    EXPECT_EQ(cli_test::count_lines(three.out), 4) << three.out;
}

TEST(CommandLineOptions, ABadClassIsRefusedBeforeAnyInputIsRead) {
    cli_dir dir;
    // Standard input that never ends: the refusal must come first.
    for (const char* args : {"convert P1 --tolerance D", "convert C1 --tolerance A", "convert P1 --u-t x"}) {
        SCOPED_TRACE(args);
        // timeout would end a hanging program with status 124, so the status 2 expected below also
        // proves that the program stopped by itself.
        auto r = run_script(std::string("timeout 10 \"$B\" ") + args + " </dev/zero", dir.path());
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(cli_test::count_lines(r.err), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(CommandLineInput, StandardInputWithoutLimitEnds) {
    cli_dir dir;
    // /dev/zero never gives a line end, so the reader has to give up by length instead of
    // gathering the line without bound.
    auto r = run_script("timeout 20 \"$B\" convert P1 </dev/zero", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "resitab: standard input, line 1: longer than 4096 bytes; the input is not read further\n");
    // The lines before a long one are answered; the limit itself is accepted.
    const std::string longest = std::string(input_line_limit - 1, ' ') + "0";
    r = run_cli("convert P1 --in C", dir.path(), "0\n" + longest + "\n" + longest + "0\n0\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "100 ohm\n100 ohm\n");
    EXPECT_EQ(r.err, "resitab: standard input, line 3: longer than 4096 bytes; the input is not read further\n");
}

TEST(CommandLineInput, NamedFilesAreRegularAndBounded) {
    cli_dir dir;
    // Nothing writes to this FIFO, so a plain open for reading would wait forever. The refusal has
    // to come from looking at the file's type first.
    ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
    const std::string regular = "not a regular file (a FIFO, a device or a socket is never read)";
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"model /dev/zero x.json", "/dev/zero: "},
        {"fit /dev/zero", "/dev/zero: "},
        {"model fifo x.json", "fifo: "},
        {"fit fifo", "fifo: "},
        {"convert fifo 0C", "fifo: "},
        {"table ./fifo", "./fifo: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = run_script(std::string("timeout 20 \"$B\" ") + c.args + " </dev/null", dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("resitab: ") + c.message + regular + "\n");
        // The output of model must not be created when its input is refused.
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.json"));
    }
    // A points file of exactly the limit is read (and refused for what it
    // holds); one byte more is refused for its length.
    auto sized = [&](const char* name, off_t size) {
        // The file is made empty and then stretched by truncate, which fills it with zero bytes.
        // That gives the 16 MiB length without building such a text in memory.
        dir.dir.write(name, "");
        ASSERT_EQ(truncate((dir.path() + "/" + name).c_str(), size), 0);
    };
    sized("at.txt", static_cast<off_t>(user_file_limit));
    sized("past.txt", static_cast<off_t>(user_file_limit) + 1);
    auto at = run_cli("fit at.txt", dir.path());
    EXPECT_EQ(at.status, 2);
    EXPECT_EQ(at.err.find("longer than"), std::string::npos) << at.err;
    // The zero bytes are no points, so the file at the limit fails on its first line. That message
    // proves its content was looked at, where the longer file is turned away for its length alone.
    EXPECT_NE(at.err.find("at.txt: line 1: "), std::string::npos) << at.err;
    auto past = run_cli("fit past.txt", dir.path());
    EXPECT_EQ(past.status, 2);
    EXPECT_EQ(past.err, "resitab: past.txt: longer than 16 MiB\n");
}

TEST(CommandLineMessages, TypedValuesAreEscapedAndCut) {
    cli_dir dir;
    // The shell's $'...' quoting turns \n and \e into real control bytes, so the shell behind
    // run_script must know it, as bash does.
    auto r = run_script("\"$B\" convert $'P\\n1\\e[2J' 0C", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(cli_test::count_lines(r.err), 1) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("P\\x0A1\\x1B[2J: no such table"), std::string::npos) << r.err;

    // The longest argument the kernel passes whole (128 KiB) is not echoed whole.
    r = run_script("\"$B\" convert P1 \"$(head -c 131000 /dev/zero | tr '\\0' 7)C\"", dir.path());
    EXPECT_EQ(r.status, 1);
    // Room for the 80 echoed bytes and the words around them, but far below the 131001 bytes
    // typed.
    EXPECT_LT(r.err.size(), 300u);
    EXPECT_NE(r.err.find("...(131001 bytes)"), std::string::npos) << r.err.substr(0, 300);
    r = run_script("\"$B\" table P1 --from \"$(head -c 131000 /dev/zero | tr '\\0' 7)\"", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_LT(r.err.size(), 300u) << r.err.substr(0, 300);
}

} // namespace
} // namespace resitab

namespace resitab {
namespace {

// Two rules can pull an answer to a limit: it lies at most near past it, or the typed digits are
// the limit's own input as shown with 3 or 4 decimals. With 390.26132 at the top, 390.261 and
// 390.2613 match and even an answer of 850.5 becomes 850, but 390.26 does not match. Rows that
// type "1" leave only the distance rule to act.
TEST(RangeLimit, AnAnswerInsideIsKeptOneJustOutsideIsTheLimit) {
    const double low = -200, high = 850, near = 0.001;
    struct Case {
        // NaN stands for an input that gave no answer; the digits alone can still settle on a
        // limit.
        double answer;
        const char* typed;
        std::optional<double> want;
    } cases[] = {
        {849.9999999, "390.2613", 849.9999999}, // inside: never replaced
        {-199.9995, "18.5201", -199.9995},
        {850.0, "1", 850.0},
        {850.001, "1", 850.0},                   // 1 mK past: the limit
        {850.00100001, "1", std::nullopt},       // a little more: outside
        {-200.001, "1", -200.0},
        {-200.0010001, "1", std::nullopt},
        {850.5, "390.261", 850.0},               // the page's digits of the limit's input
        {850.5, "390.2613", 850.0},              // the field's
        {850.5, "3.902613e2", 850.0},            // the same digits in exponent form
        {850.5, "390.26", std::nullopt},         // fewer decimals than any form shows
        {850.5, "390.262", std::nullopt},        // other digits
        {850.5, "390.2613x", std::nullopt},      // no number
        {std::nan(""), "18.520", -200.0},        // no answer, but the limit's digits
        {std::nan(""), "18.53", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answer << " " << c.typed);
        // The inputs at the limits: the resistances 18.52008 and 390.26132.
        const std::optional<double> got = answer_within_range(c.answer, low, high, near, c.typed, 18.52008, 390.26132);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.want);
        }
    }
}

TEST(RangeLimit, QuickCalcAndConvertAgreeAtTheNickelsHotEnd) {
    temp_dir dir(false);
    dir.write("RESITAB.DAT", shipped_catalogue());
    // 380.3099 ohm is what both show for N2 at 260 degC; its answer lies
    // inside the range and is kept by both.
    auto r = run_cli("convert N2 380.3099ohm -d 6", dir.path);
    EXPECT_EQ(r.status, 0);
    // This is 0.001049 K short of the limit. Six decimals make the difference visible: an answer
    // moved to the limit would print as 260.000000.
    EXPECT_EQ(r.out, "259.998951 degC\n");
}

} // namespace
} // namespace resitab

namespace resitab {
namespace {

TEST(CommandLineOptions, ToleranceBandInTheUnitAsked) {
    temp_dir dir(false);
    dir.write("RESITAB.DAT", shipped_catalogue());
    // Class A at 100 degC: 0.15 + 0.002 * 100 = 0.35 K, which is 0.63 degF.
    auto f = run_cli("convert P1 --unit F 100C --tolerance A", dir.path);
    EXPECT_EQ(f.status, 0) << f.err;
    EXPECT_NE(f.out.find("class A (wire-wound): +-0.63 degF, "), std::string::npos) << f.out;
    auto c = run_cli("convert P1 100C --tolerance A", dir.path);
    EXPECT_NE(c.out.find("class A (wire-wound): +-0.35 degC, "), std::string::npos) << c.out;
}

} // namespace
} // namespace resitab

#include <nlohmann/json.hpp>

namespace resitab {
namespace {

// Gives each test below its own folder with the catalogue in it, to which the test adds its points
// files.
struct fit_dir {
    temp_dir dir{false};
    fit_dir() { dir.write("RESITAB.DAT", shipped_catalogue()); }
    const std::string& path() const { return dir.path; }
};

TEST(CommandLineEdges, ACvdFitTakesItsOwnEndsInKelvin) {
    fit_dir dir;
    // IEC 60751 values at -200, 0, 100 and 850 degC; 1123.15 K reads as
    // 850.0000000000001 degC.
    dir.dir.write("k.txt", "t_K R_ohm\n73.15 18.52008\n273.15 100\n373.15 138.5055\n1123.15 390.48\n");
    auto r = run_cli("fit k.txt", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // The tiny excess left by subtracting 273.15 must neither refuse the point nor show up in the
    // report.
    EXPECT_NE(r.out.find("Range fitted: -200 to 850 degC"), std::string::npos) << r.out;
    // 1e-7 K further is outside.
    dir.dir.write("past.txt", "t_K R_ohm\n73.15 18.52008\n273.15 100\n373.15 138.5055\n1123.1500001 390.48\n");
    r = run_cli("fit past.txt", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("line 5: 850.0000001 degC is outside -200..850 degC"), std::string::npos) << r.err;
}

TEST(CommandLineEdges, ConvertTakesAModelsFittedEnds) {
    fit_dir dir;
    // IEC 60751 resistances at the fixed points, each a few tenths of a
    // milliohm off.
    dir.dir.write("pts.txt", "-189.3442 23.10690\n-38.8344 84.73166\n0.01 100.00401\n156.5985 159.78708\n"
                             "231.928 187.53821\n");
    auto fit = run_cli("fit pts.txt --model m.json", dir.path());
    // The conversions below need m.json, so there is no use going on without it.
    ASSERT_EQ(fit.status, 0) << fit.err;
    for (const char* end : {"-189.3442C", "231.928C"}) {
        SCOPED_TRACE(end);
        auto r = run_cli(std::string("convert m.json ") + end, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // One ten-thousandth of a degree past either end is refused: what is accepted at the ends does
    // not widen the fitted range noticeably.
    for (const char* past : {"-189.3443C", "231.9281C"}) {
        SCOPED_TRACE(past);
        EXPECT_EQ(run_cli(std::string("convert m.json ") + past, dir.path()).status, 1);
    }
}

// -434 and 1763 degF are -258.89 and 961.67 degC, shown rounded as -259 and 962. The rounded
// numbers are the ones applied in degC, so both are accepted although they lie slightly outside,
// and -260 and 963 are refused. Asked in degF, the table's own limits apply.
TEST(CommandLineEdges, RangeMessageNamesTheLimitItApplies) {
    fit_dir dir;
    // PIS's range is -434..1763 degF, which list shows as -259..962 degC;
    // 962 degC is 1763.6 degF, but it is the top as the table shows it.
    auto r = run_cli("table PIS --from 900 --to 963", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "resitab: PIS: range 900..963 degC: top of range too high (the table takes -259..962 degC)\n");
    r = run_cli("table PIS --from 961 --to 962 --format csv", dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Two rows, each with a resistance.
    EXPECT_EQ(cli_test::count_lines(r.out), 3) << r.out;
    EXPECT_NE(r.out.find("\n961,109."), std::string::npos) << r.out;
    // 962 degC is a third of a degree above the exact top, so this row shows that an accepted
    // limit also gets a value and not an empty cell.
    EXPECT_NE(r.out.find("\n962,109."), std::string::npos) << r.out;
    EXPECT_EQ(run_cli("table PIS --from -259 --to 962", dir.path()).status, 0);
    EXPECT_EQ(run_cli("table PIS --from -260 --to 962", dir.path()).status, 2);
    r = run_cli("table PIS --from 900 --to 1764 -u F", dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("(the table takes -434..1763 degF)"), std::string::npos) << r.err;
    EXPECT_EQ(run_cli("table PIS --from -434 --to 1763 -u F", dir.path()).status, 0);
}

TEST(CommandLineEdges, AnIncrementInExponentFormStepsExactly) {
    fit_dir dir;
    auto plain = run_cli("table P1 -f csv --from 0 --to 40 --increment 1.1", dir.path());
    ASSERT_EQ(plain.status, 0);
    // 31.9 is the 29th step of 1.1. Adding or multiplying in binary can leave stray digits such as
    // 31.900000000000002, and the comma right after 31.9 rules them out.
    EXPECT_NE(plain.out.find("\n31.9,"), std::string::npos);
    for (const char* typed : {"11e-1", "0.11E1", "+110e-2", "1.1e0"}) {
        SCOPED_TRACE(typed);
        auto r = run_cli(std::string("table P1 -f csv --from 0 --to 40 --increment ") + typed, dir.path());
        // The whole output is compared, so each spelling of 1.1 must give the same rows and the
        // same number of decimals.
        EXPECT_EQ(r.out, plain.out);
    }
}

TEST(CommandLineEdges, FitReportAndCovariance) {
    fit_dir dir;
    // No point below 0 degC: C is 0, and so is beta, without a sign.
    dir.dir.write("warm.txt", "0 100\n50 119.4\n100 138.5\n150 157.3\n200 175.86\n250 194.1\n");
    auto r = run_cli("fit warm.txt", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  beta   = 0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("-0\n"), std::string::npos) << r.out;

    // The covariance written is symmetric to the last bit.
    dir.dir.write("cold.txt", "-195.8 20.41\n-100.1 60.23\n-38.83 84.73\n0.01 100.0031\n100.2 138.59\n"
                              "231.93 187.62\n419.53 253.41\n660.32 333.79\n");
    dir.dir.write("its.txt", "-189.3442 20.28\n-38.8344 84.73\n0.01 100.0021\n156.5985 161.41\n231.928 190.01\n"
                             "419.527 256.21\n");
    for (const char* args : {"fit warm.txt -f json", "fit cold.txt -f json", "fit its.txt -k its90 -f json"}) {
        SCOPED_TRACE(args);
        auto j = run_cli(args, dir.path());
        ASSERT_EQ(j.status, 0) << j.err;
        const nlohmann::json doc = nlohmann::json::parse(j.out);
        const nlohmann::json& m = doc["model"]["covariance"]["matrix"];
        ASSERT_TRUE(m.is_array());
        // Without a least size an empty matrix would pass the loops below unexamined.
        ASSERT_GE(m.size(), 3u);
        // Each element is compared with its mirror image for exact equality, without a tolerance,
        // so computing the two halves separately with different rounding would fail.
        for (std::size_t i = 0; i < m.size(); ++i)
            for (std::size_t k = 0; k < m.size(); ++k)
                EXPECT_EQ(m[i][k].get<double>(), m[k][i].get<double>()) << i << "," << k;
    }
}

TEST(CommandLineEdges, PointsWithCarriageReturnsAloneAreNamed) {
    const points_file f = read_points("t_degC R_ohm\r0 100\r100 138.5\r");
    EXPECT_EQ(f.error, "line 1: a carriage return inside the line: the file's lines end in CR alone; save it "
                       "with LF or CR LF line ends");
    // CR LF is fine.
    EXPECT_EQ(read_points("t_degC R_ohm\r\n0 100\r\n100 138.5\r\n").error, "");
}

} // namespace
} // namespace resitab

namespace resitab {
namespace {

TEST(CommandLineEdges, OutputNamesUpToTheFileNameLimit) {
    fit_dir dir;
    dir.dir.write("warm.txt", "0 100\n50 119.4\n100 138.5\n150 157.3\n200 175.86\n250 194.1\n");
    // Names of 248 to 255 bytes are legal; the staging name must fit too.
    for (std::size_t length : {247u, 248u, 250u, 255u}) {
        SCOPED_TRACE(length);
        // The ending .json takes 5 bytes, so the whole name has exactly the given length.
        const std::string name = std::string(length - 5, 'm') + ".json";
        auto r = run_cli("fit warm.txt --model " + name, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir.path() + "/" + name));
        // Each model is removed again so that the count of files at the end of the test sees only
        // what the failed write left.
        std::filesystem::remove(dir.path() + "/" + name);
    }
    // 251 and 5 make 256 bytes, one more than a Linux file system usually allows in a name.
    const std::string too_long = std::string(251, 'm') + ".json";
    auto r = run_cli("fit warm.txt --model " + too_long, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": cannot write: File name too long"), std::string::npos) << r.err;
    // Nothing is left behind: no staging file.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u); // RESITAB.DAT and warm.txt
}

} // namespace
} // namespace resitab

namespace resitab {
namespace {

// -d follows read_whole: blanks around the number are fine, while 0x3 and 1e1 are refused. On top
// of that comes the range 0 to 17, with both ends accepted. -1 must reach this check as the
// option's value instead of being taken for an unknown option, and the message uses the long name
// --decimals although -d was typed.
TEST(CommandLineOptions, DecimalsAreAWholeNumberByTheSameRule) {
    fit_dir dir;
    struct Case {
        const char* args;
        int status;
        const char* out;
    } cases[] = {
        {"convert P1 0C -d 17", 0, "100.00000000000000000 ohm\n"},
        {"convert P1 0C -d ' 3'", 0, "100.000 ohm\n"},
        {"convert P1 0C -d 0", 0, "100 ohm\n"},
        {"convert P1 0C -d 18", 2, "resitab: --decimals: '18' is not a whole number in 0..17 (try resitab convert --help)\n"},
        {"convert P1 0C -d -1", 2, "resitab: --decimals: '-1' is not a whole number in 0..17 (try resitab convert --help)\n"},
        {"convert P1 0C -d 0x3", 2, "resitab: --decimals: '0x3' is not a whole number in 0..17 (try resitab convert --help)\n"},
        {"table P1 -f csv --from 0 --to 1 -d 2", 0, "temperature (degC),resistance (ohm)\n0.00,100.00\n1.00,100.39\n"},
        {"table P1 -f csv -d 1e1", 2, "resitab: --decimals: '1e1' is not a whole number in 0..17 (try resitab table --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        // The whole of one stream is compared, including its last newline: the answer on success,
        // the message on a refusal.
        EXPECT_EQ(c.status == 0 ? r.out : r.err, c.out);
    }
}

} // namespace
} // namespace resitab
