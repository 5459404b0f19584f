// The bash completion of data/resitab.bash-completion, run by bash: the file
// sourced, COMP_WORDS and COMP_CWORD set as bash splits the line (at blanks,
// "=" and ":"), _resitab called and COMPREPLY read back.  The codes come from
// the built program (resitab list), as when a user presses Tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "harness.h"

namespace resitab {
namespace {

using cli_test::run_script;
using cli_test::shell_quote;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The replies for the words of a command line, the last being the one the
// cursor is in, one a line; extra is run first (in dir).
std::string complete(const std::vector<std::string>& words, const std::string& dir = "",
                     const std::string& extra = "") {
    std::string array;
    for (const auto& w : words) array += " " + shell_quote(w);
    const std::string bin_dir = std::filesystem::path(RESITAB_BINARY).parent_path().string();
    auto r = run_script("PATH=" + shell_quote(bin_dir) + ":$PATH; " + extra + "\nsource " +
                            shell_quote(std::string(RESITAB_SOURCE_DIR) + "/data/resitab.bash-completion") +
                            "\nCOMP_WORDS=(" + array + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                            "_resitab\n((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"",
                        dir);
    EXPECT_EQ(r.err, "");
    return r.status == 0 ? r.out : "exit " + std::to_string(r.status);
}

// The catalogue's codes starting with prefix in any case, one a line,
// lowered when prefix is typed in small letters: what the completion should
// offer, found from data/RESITAB.DAT itself.
std::string codes_for(const std::string& prefix) {
    std::istringstream in(file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"));
    std::string out;
    for (std::string line; std::getline(in, line);) {
        std::string code = line.substr(0, line.find(','));
        code.erase(std::remove_if(code.begin(), code.end(), [](unsigned char c) { return std::isspace(c); }),
                   code.end());
        if (code.empty() || lower(code).rfind(lower(prefix), 0) != 0) continue;
        out += (!prefix.empty() && prefix == lower(prefix) ? lower(code) : code) + "\n";
    }
    return out;
}

TEST(Completion, PortOptionAndItsValues) {
    temp_dir dir(false);
    dir.write("log1.txt", "");
    dir.write("log2.txt", "");
    // A stand-in lpstat names the spooler's queues.
    const std::string fake_lpstat = "lpstat() { printf 'lab_raw\\nlab_text\\noffice\\n'; }";
    struct {
        std::vector<std::string> words;
        std::string want;
    } cases[] = {
        {{"resitab", "--po"}, "--port\n"},
        {{"resitab", "--port", ""}, "LPT1=\nLPT2=\nCOM1=\nCOM2=\n"},
        {{"resitab", "--port", "C"}, "COM1=\nCOM2=\n"},
        {{"resitab", "--port", "lpt"}, "lpt1=\nlpt2=\n"},
        {{"resitab", "--no-title", "--port", "LPT2"}, "LPT2=\n"},
        // bash hands over "LPT1=" as LPT1 and "="; the reply replaces the "=".
        {{"resitab", "--port", "LPT1", "="}, "=file:\n=queue:\n=raw:\n=/dev/\n"},
        {{"resitab", "--port", "LPT1", "=", "q"}, "queue:\n"},
        {{"resitab", "--port", "COM1", "=", "R"}, "raw:\n"},
        {{"resitab", "--port", "LPT1", "=", "queue", ":", "lab"}, "lab_raw\nlab_text\n"},
        {{"resitab", "--port", "LPT1", "=", "raw", ":"}, ":lab_raw\n:lab_text\n:office\n"},
        {{"resitab", "--port", "LPT2", "=", "file", ":", "log"}, "log1.txt\nlog2.txt\n"},
        // With "=" and ":" taken out of COMP_WORDBREAKS the value is one word.
        {{"resitab", "--port", "LPT1=f"}, "LPT1=file:\n"},
        {{"resitab", "--port", "LPT2=file:log"}, "LPT2=file:log1.txt\nLPT2=file:log2.txt\n"},
        {{"resitab", "--port", "LPT1=queue:o"}, "LPT1=queue:office\n"},
        // Not after another option, nor for a subcommand.
        {{"resitab", "--no-title", "LPT"}, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += "[" + w + "]";
        EXPECT_EQ(complete(c.words, dir.path, fake_lpstat), c.want) << line;
    }
}

TEST(Completion, CodesInAnyCase) {
    struct {
        std::vector<std::string> words;
        std::string prefix;
    } cases[] = {
        {{"resitab", "table", "P"}, "P"},
        {{"resitab", "table", "p"}, "p"},
        {{"resitab", "table", "pi"}, "pi"},
        {{"resitab", "table", "pI"}, "pI"},
        {{"resitab", "convert", "--unit", "F", "n"}, "n"},
        {{"resitab", "table", ""}, ""},
        {{"resitab", "table", "P1", "--deviation-from", "c"}, "c"},
        {{"resitab", "plot", "P1", "f"}, "f"},
        {{"resitab", "table", "x"}, "x"},
    };
    temp_dir empty(false); // no .TBL file to add to the replies
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += "[" + w + "]";
        EXPECT_EQ(complete(c.words, empty.path), codes_for(c.prefix)) << line;
    }
    // Sanity of the expectation itself: small letters give small letters.
    EXPECT_NE(codes_for("p").find("p1\n"), std::string::npos);
    EXPECT_EQ(codes_for("x"), "");
    // Only the first word after table is the curve.
    EXPECT_EQ(complete({"resitab", "table", "P1", "p"}, empty.path), "");
}

} // namespace
} // namespace resitab
