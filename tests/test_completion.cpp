// The bash completion of data/resitab.bash-completion, run by bash: the file
// sourced, COMP_WORDS and COMP_CWORD set as bash splits the line (at blanks,
// "=" and ":"), _resitab called and COMPREPLY read back; and an interactive
// bash in tmux, where Tab is pressed and the line read off the pane (without
// tmux that test fails unless RESITAB_SKIP_TMUX=1).  The codes come from the
// built program (resitab list), as when a user presses Tab.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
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
    std::string out;
    for (const std::string& code : shipped_codes()) {
        if (lower(code).rfind(lower(prefix), 0) != 0) continue;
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
        // bash hands over "LPT1=" as LPT1 and "="; readline replaces what
        // follows the last "=" or ":".
        {{"resitab", "--port", "LPT1", "="}, "file:\nqueue:\nraw:\n/dev/\n"},
        {{"resitab", "--port", "LPT1", "=", "q"}, "queue:\n"},
        {{"resitab", "--port", "COM1", "=", "R"}, "raw:\n"},
        {{"resitab", "--port", "LPT1", "=", "queue", ":", "lab"}, "lab_raw\nlab_text\n"},
        {{"resitab", "--port", "LPT1", "=", "raw", ":"}, "lab_raw\nlab_text\noffice\n"},
        {{"resitab", "--port", "LPT2", "=", "file", ":", "log"}, "log1.txt\nlog2.txt\n"},
        // Not after another option, nor for a subcommand.
        {{"resitab", "--no-title", "LPT"}, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += "[" + w + "]";
        EXPECT_EQ(complete(c.words, dir.path, fake_lpstat), c.want) << line;
    }
    // With "=" and ":" taken out of COMP_WORDBREAKS the value is one word,
    // replaced whole.
    const std::string one_word = fake_lpstat + "; COMP_WORDBREAKS=${COMP_WORDBREAKS//[=:]/}";
    struct {
        std::vector<std::string> words;
        std::string want;
    } whole[] = {
        {{"resitab", "--port", "LPT1=f"}, "LPT1=file:\n"},
        {{"resitab", "--port", "LPT2=file:log"}, "LPT2=file:log1.txt\nLPT2=file:log2.txt\n"},
        {{"resitab", "--port", "LPT1=queue:o"}, "LPT1=queue:office\n"},
        {{"resitab", "--port", "com2="}, "com2=file:\ncom2=queue:\ncom2=raw:\ncom2=/dev/\n"},
    };
    for (const auto& c : whole) EXPECT_EQ(complete(c.words, dir.path, one_word), c.want) << c.words.back();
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
        {{"resitab", "firmware", "pe"}, "pe"},
        {{"resitab", "firmware", "--circuit", "ratio:rref=430,bits=15", "N"}, "N"},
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

// Where a curve goes, table files and model files are offered beside the
// codes, in any case of their extension; other files are not.
TEST(Completion, CurveFilesAreTableFilesAndModelFiles) {
    temp_dir dir(false);
    for (const char* name : {"zeta.TBL", "zeta.tbl", "zeta.json", "zeta.JSON", "zeta.txt", "zeta.png"}) dir.write(name, "");
    const std::string files = "zeta.JSON\nzeta.TBL\nzeta.json\nzeta.tbl\n"; // sorted
    const auto sorted = [](const std::string& lines) {
        std::istringstream in(lines);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        std::sort(v.begin(), v.end());
        std::string out;
        for (const auto& l : v) out += l + "\n";
        return out;
    };
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"resitab", "table", "z"}, {"resitab", "convert", "z"}, {"resitab", "plot", "P1", "z"},
          {"resitab", "firmware", "z"}}) {
        SCOPED_TRACE(words[1]);
        EXPECT_EQ(sorted(complete(words, dir.path)), files);
    }
    // The fit's own options take their values.
    EXPECT_EQ(complete({"resitab", "fit", "p.txt", "--low", ""}, dir.path), "1\n2\n3\n4\n5\n");
    EXPECT_EQ(complete({"resitab", "fit", "p.txt", "--t-unit", ""}, dir.path), "C\nF\nK\n");
}

TEST(Completion, FirmwareFormsAndOptions) {
    temp_dir empty(false);
    EXPECT_EQ(complete({"resitab", "firmware", "PE1", "--format", ""}, empty.path), "c\ncsv\njson\nmarlin\nklipper\n");
    EXPECT_EQ(complete({"resitab", "firmware", "PE1", "--wires", ""}, empty.path), "2\n3\n4\n");
    EXPECT_EQ(complete({"resitab", "firmware", "PE1", "--max"}, empty.path), "--max-error\n");
    EXPECT_EQ(complete({"resitab", "firmware", "PE1", "--circuit", ""}, empty.path), "");
    // The curve given, another word is no curve.
    EXPECT_EQ(complete({"resitab", "firmware", "PE1", "--circuit", "ratio:rref=430,bits=15", "p"}, empty.path), "");
}

// An interactive bash in a detached tmux session of its own server.
class TmuxBash {
public:
    explicit TmuxBash(const std::string& dir)
        : tmux_("tmux -L resitab-completion-" + std::to_string(getpid()) + " -f /dev/null ") {
        const std::string bin_dir = std::filesystem::path(RESITAB_BINARY).parent_path().string();
        const std::string shell = "env -i HOME=" + shell_quote(dir) + " TERM=screen PATH=" + shell_quote(bin_dir) +
                                  ":/usr/bin:/bin bash --norc --noprofile -i";
        started_ = run_script(tmux_ + "new-session -d -x 150 -y 30 -c " + shell_quote(dir) + " " +
                              shell_quote(shell)).status == 0;
        if (started_)
            keys("-l " + shell_quote("PS1='$ '; source " + shell_quote(std::string(RESITAB_SOURCE_DIR) +
                                                                        "/data/resitab.bash-completion")));
        if (started_) keys("Enter");
    }
    ~TmuxBash() { run_script(tmux_ + "kill-server"); }
    bool started() const { return started_; }
    void keys(const std::string& args) { run_script(tmux_ + "send-keys " + args); }
    // The pane's lines that are not empty, with the blanks bash wrote at
    // their ends (the space after a completed word).
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::istringstream in(run_script(tmux_ + "capture-pane -p -N").out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(line);
        return out;
    }
    // Waits up to 10 s for a last line of want; the pane's lines if it never comes.
    std::string wait_last(const std::string& want) {
        std::vector<std::string> got;
        for (int i = 0; i < 200; ++i) {
            got = lines();
            if (!got.empty() && got.back() == want) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string all;
        for (const auto& l : got) all += l + "\n";
        return all.empty() ? "(empty pane)" : all;
    }

private:
    std::string tmux_;
    bool started_ = false;
};

TEST(Completion, TabInARealBash) {
    if (const char* skip = std::getenv("RESITAB_SKIP_TMUX"); skip && std::string(skip) == "1")
        GTEST_SKIP() << "RESITAB_SKIP_TMUX=1";
    temp_dir dir(false);
    dir.write("log1.txt", "");
    TmuxBash bash(dir.path);
    ASSERT_TRUE(bash.started()) << "tmux could not start bash (install tmux, or set RESITAB_SKIP_TMUX=1)";
    ASSERT_EQ(bash.wait_last("$ "), "");
    ASSERT_EQ(codes_for("p10"), "p10\n") << "the catalogue has more codes starting with P10";
    struct {
        std::string typed;
        int tabs;
        std::string line; // the last line afterwards: a completed word ends in a blank
    } cases[] = {
        {"resitab --po", 1, "$ resitab --port "},
        {"resitab --port LPT1=q", 1, "$ resitab --port LPT1=queue:"},
        {"resitab --port LPT2=file:lo", 1, "$ resitab --port LPT2=file:log1.txt "},
        {"resitab --port c", 1, "$ resitab --port com"},
        {"resitab table p10", 1, "$ resitab table p10 "},
        {"resitab table P1 --deviation-from P10", 1, "$ resitab table P1 --deviation-from P10 "},
    };
    for (const auto& c : cases) {
        bash.keys("C-c");
        ASSERT_EQ(bash.wait_last("$ "), "") << c.typed;
        bash.keys("-l " + shell_quote(c.typed));
        for (int i = 0; i < c.tabs; ++i) bash.keys("Tab");
        EXPECT_EQ(bash.wait_last(c.line), "") << c.typed;
    }
    // Two Tabs list the choices, as readline shows them, under the line.
    bash.keys("C-c");
    ASSERT_EQ(bash.wait_last("$ "), "");
    bash.keys("-l " + shell_quote("resitab --port COM1="));
    bash.keys("Tab");
    bash.keys("Tab");
    EXPECT_EQ(bash.wait_last("$ resitab --port COM1="), "");
    const auto shown = bash.lines();
    ASSERT_GE(shown.size(), 2u);
    std::istringstream listed(shown[shown.size() - 2]);
    std::vector<std::string> choices;
    for (std::string w; listed >> w;) choices.push_back(w);
    std::sort(choices.begin(), choices.end());
    EXPECT_EQ(choices, (std::vector<std::string>{"/dev/", "file:", "queue:", "raw:"})) << shown[shown.size() - 2];
}

} // namespace
} // namespace resitab
