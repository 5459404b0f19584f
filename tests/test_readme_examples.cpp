// The README's examples, run against the built program.  They are read from
// README.md itself, so that the page and the program cannot drift apart:
//
//   ```sh resitab-example          a session: "$ COMMAND" lines, each
//   $ resitab convert P1 100C      followed by what it writes (standard
//   138.50550... ohm               output and error together, as a
//   ```                            terminal shows them)
//
//   ```text resitab-file NAME      a file the examples use, written into
//   ...                            the folder the sessions run in where
//   ```                            the README shows it (```python
//                                  resitab-file NAME for a script the
//                                  sessions run with python3, the
//                                  interpreter of this build's module)
//
//   ```sh resitab-install          a session run from the top of the tree
//   $ cmake --install build ...    (build/ is this build) with a home of
//   ```                            its own
//
//   ```sh resitab-bench            the benchmark commands, each run once
//   bench/processes.py build       with short settings (their figures are
//   ```                            not checked: tests are not timed)
//
// The sessions and files run in the README's order, in one folder that
// starts empty, as a reader trying them one after another would, with the
// built program first on PATH: a file is there for the sessions after it,
// and so is what earlier sessions made.  Each command must end with status
// 0 (a session that shows a failure shows its status with "; echo $?").  Every other
// code line of the README that starts a subcommand must read as a synopsis
// (a placeholder in capitals or an optional part in brackets), so that an
// example cannot be left out of the run by being written untagged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "harness.h"

namespace resitab {
namespace {

using cli_test::shell_quote;

struct example_command {
    int line;            // in README.md, from 1
    std::string command; // without the "$ "
    std::string output;  // expected, each line with its "\n"
};

struct readme_file {
    std::string name, content;
    std::size_t before_session; // written before sessions[before_session] runs
};

struct readme_examples {
    std::vector<std::vector<example_command>> sessions;
    std::vector<readme_file> files;
    std::vector<example_command> install; // the resitab-install session
    std::vector<std::pair<int, std::string>> other_code;    // line, text: untagged code
    std::vector<std::pair<int, std::string>> bench;         // line, command
};

std::vector<std::string> readme_lines() {
    std::ifstream in(std::string(RESITAB_SOURCE_DIR) + "/README.md");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

readme_examples parse_readme(const std::vector<std::string>& lines) {
    readme_examples r;
    const std::string example_tag = "```sh resitab-example", file_tag = "```text resitab-file ",
                      python_file_tag = "```python resitab-file ", bench_tag = "```sh resitab-bench",
                      install_tag = "```sh resitab-install";
    bool in_paragraph_gap = true; // an indented block starts after a blank line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("```", 0) == 0) {
            const std::string tag = l.rfind(python_file_tag, 0) == 0 ? python_file_tag : file_tag;
            const bool install = l == install_tag;
            const bool example = l == example_tag || install, file = l.rfind(tag, 0) == 0,
                       bench = l == bench_tag;
            std::vector<example_command> session;
            std::string content;
            for (++i; i < lines.size() && lines[i] != "```"; ++i) {
                const std::string& b = lines[i];
                if (example && b.rfind("$ ", 0) == 0)
                    session.push_back({static_cast<int>(i + 1), b.substr(2), ""});
                else if (example && !session.empty())
                    session.back().output += b + "\n";
                else if (file)
                    content += b + "\n";
                else if (bench)
                    r.bench.emplace_back(static_cast<int>(i + 1), b);
                else if (!example)
                    r.other_code.emplace_back(static_cast<int>(i + 1), b);
            }
            if (install)
                r.install = session;
            else if (example)
                r.sessions.push_back(session);
            if (file) r.files.push_back({l.substr(tag.size()), content, r.sessions.size()});
            in_paragraph_gap = false;
            continue;
        }
        if (l.rfind("    ", 0) == 0 && in_paragraph_gap) {
            for (; i < lines.size() && (lines[i].rfind("    ", 0) == 0 || lines[i].empty()); ++i)
                r.other_code.emplace_back(static_cast<int>(i + 1), lines[i].substr(std::min<std::size_t>(4, lines[i].size())));
            --i;
            in_paragraph_gap = false;
            continue;
        }
        in_paragraph_gap = l.empty();
    }
    return r;
}

TEST(ReadmeExamples, EveryExampleRunsAsShown) {
    const readme_examples r = parse_readme(readme_lines());
    // The README has examples of every subcommand; a broken tag must not
    // leave this test with nothing to run.
    for (const char* name : {"list", "table", "convert", "fit", "model", "plot"}) {
        bool shown = false;
        for (const auto& session : r.sessions)
            for (const example_command& c : session)
                shown = shown || c.command.find(std::string("resitab ") + name + " ") != std::string::npos;
        EXPECT_TRUE(shown) << "no example of resitab " << name;
    }
    ASSERT_FALSE(r.files.empty());
    const std::string bin_dir = std::filesystem::path(RESITAB_BINARY).parent_path().string();
    const temp_dir scratch(false);
    const std::string& dir = scratch.path;
    for (std::size_t n = 0; n < r.sessions.size(); ++n) {
        const auto& session = r.sessions[n];
        ASSERT_FALSE(session.empty()) << "an example block with no \"$ \" command";
        for (const readme_file& f : r.files)
            if (f.before_session == n) std::ofstream(dir + "/" + f.name, std::ios::binary) << f.content;
        for (const example_command& c : session) {
            SCOPED_TRACE("README.md:" + std::to_string(c.line) + ": $ " + c.command);
            // python3 is the interpreter the module is built for, with the
            // module of this build (in the sanitizer tree, with its runtime).
            const auto res = cli_test::run_script(
                "export PATH=" + shell_quote(bin_dir) + ":\"$PATH\" PYTHONPATH=" +
                    shell_quote(std::string(RESITAB_BUILD_DIR) + "/python") + "\npython3() { " + RESITAB_PYTHON_ENV +
                    shell_quote(RESITAB_PYTHON) + " \"$@\"; }\nexec 2>&1\n" + c.command,
                dir);
            EXPECT_EQ(res.status, 0) << res.out << res.err;
            EXPECT_EQ(res.out, c.output);
        }
    }
}

// The README's install for a user without root, from the top of a tree
// whose build/ is this build (configured for another prefix), into a home
// of its own.  The installed program then finds its catalogue and its
// modules under that home and nowhere else: without them it says so.
TEST(ReadmeExamples, InstallIntoTheHomeRunsAsShown) {
    const readme_examples r = parse_readme(readme_lines());
    ASSERT_FALSE(r.install.empty()) << "the ```sh resitab-install block is missing";
    const temp_dir scratch(false);
    const std::string& dir = scratch.path;
    std::filesystem::create_directory_symlink(RESITAB_BUILD_DIR, dir + "/build");
    std::filesystem::create_directory(dir + "/home");
    // PATH holds neither the build nor a catalogue.
    const std::string env = "export HOME=" + shell_quote(dir + "/home") + " PATH=/usr/bin:/bin\nunset MANWIDTH\nexec 2>&1\n";
    for (const example_command& c : r.install) {
        SCOPED_TRACE("README.md:" + std::to_string(c.line) + ": $ " + c.command);
        const auto res = cli_test::run_script(env + c.command, dir);
        EXPECT_EQ(res.status, 0) << res.out << res.err;
        EXPECT_EQ(res.out, c.output);
    }
    const std::string local = dir + "/home/.local";
    std::filesystem::remove(local + "/lib/resitab/resitab-cairo.so");
    const auto plot = cli_test::run_script(env + "~/.local/bin/resitab plot PE1 -o again.png", dir);
    EXPECT_EQ(plot.status, 1);
    EXPECT_NE(plot.out.find("resitab-cairo.so is not installed (looked in " + local + "/bin, " + local +
                            "/bin/../lib/resitab"),
              std::string::npos)
        << plot.out;
    std::filesystem::remove(local + "/share/resitab/RESITAB.DAT");
    const auto convert = cli_test::run_script(env + "~/.local/bin/resitab convert PE1 100C", dir);
    EXPECT_EQ(convert.status, 2);
    EXPECT_NE(convert.out.find("cannot open data file RESITAB.DAT"), std::string::npos) << convert.out;
}

// The benchmark commands run against this build, in a folder where build/
// is this build and bench/ the source's scripts; BASELINE_BUILD is this
// build as well.  The settings make each run short; only that it runs to
// the end and prints its figures is checked.
TEST(ReadmeExamples, BenchmarkCommandsRun) {
#ifndef RESITAB_BENCH_BUILT
    GTEST_SKIP() << "this tree is configured with -DRESITAB_BENCH=OFF: there are no benchmarks to run";
#else
    const readme_examples r = parse_readme(readme_lines());
    ASSERT_GE(r.bench.size(), 4u) << "the ```sh resitab-bench block is missing or short";
    const temp_dir scratch(false);
    const std::string& dir = scratch.path;
    std::filesystem::create_directory_symlink(RESITAB_BUILD_DIR, dir + "/build");
    std::filesystem::create_directory_symlink(std::string(RESITAB_SOURCE_DIR) + "/bench", dir + "/bench");
    const std::string settings = "export BENCHMARK_MIN_TIME=0.001 RUNS=5 REPS=5 LAYOUTS=2 ROUNDS=1 "
                                 "FILTER='^per_call/pt_resistance$|^BM_table_pt385_'\nexec 2>&1\n";
    for (const auto& [line, text] : r.bench) {
        SCOPED_TRACE("README.md:" + std::to_string(line) + ": " + text);
        std::string command = text;
        if (const auto at = command.find("BASELINE_BUILD"); at != std::string::npos) command.replace(at, 14, "build");
        const auto res = cli_test::run_script(settings + command, dir);
        EXPECT_EQ(res.status, 0) << res.out;
        // Every one names the machine it ran on beside its figures.
        EXPECT_TRUE(res.out.find("machine:") != std::string::npos || res.out.find("Run on (") != std::string::npos)
            << res.out;
    }
#endif
}

// The arguments of a line that starts a subcommand ("resitab table P1"),
// or "" for any other line.
std::string subcommand_arguments(const std::string& text) {
    std::size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return "";
    if (text.compare(at, 6, "build/") == 0) at += 6;
    for (const char* name : {"list", "table", "convert", "fit", "model", "plot"}) {
        const std::string start = std::string("resitab ") + name;
        if (text.compare(at, start.size(), start) == 0 &&
            (text.size() == at + start.size() || text[at + start.size()] == ' '))
            return text.substr(at + start.size(), text.find('#') - at - start.size());
    }
    return "";
}

// A placeholder (CURVE, POINTS, IN, OUT: capitals without digits, which
// catalogue codes such as P1 have) or an optional part in brackets.
bool reads_as_synopsis(const std::string& args) {
    if (args.find('[') != std::string::npos) return true;
    std::istringstream words(args);
    for (std::string w; words >> w;) {
        std::size_t n = 0;
        while (n < w.size() && w[n] >= 'A' && w[n] <= 'Z') ++n;
        const bool ends = n == w.size() || !((w[n] >= 'a' && w[n] <= 'z') || (w[n] >= '0' && w[n] <= '9'));
        if (ends && (n >= 4 || ((w.substr(0, n) == "IN" || w.substr(0, n) == "OUT")))) return true;
    }
    return false;
}

TEST(ReadmeExamples, EveryOtherSubcommandLineIsASynopsis) {
    const readme_examples r = parse_readme(readme_lines());
    int synopses = 0;
    for (const auto& [line, text] : r.other_code) {
        const std::string args = subcommand_arguments(text);
        if (args.empty()) continue;
        ++synopses;
        EXPECT_TRUE(reads_as_synopsis(args))
            << "README.md:" << line << ": \"" << text
            << "\" runs a subcommand: tag its block ```sh resitab-example and show its output";
    }
    EXPECT_GE(synopses, 6); // the synopses were found at all
}

TEST(ReadmeExamples, SynopsisOrExample) {
    struct c {
        const char* line;
        bool synopsis;
    } cases[] = {{"resitab list [--format text|csv|json]", true},
                 {"resitab table CURVE --format pdf -o FILE.pdf", true},
                 {"resitab model IN OUT                # a table file as a model file", true},
                 {"resitab fit POINTS", true},
                 {"resitab table P1 --format csv --increment 0.5 > pt100.csv", false},
                 {"resitab table PIS --format csv", false},
                 {"resitab model known.tbl k.json     # OUT stays in the comment", false},
                 {"build/resitab plot P1 -o p.svg", false}};
    for (const c& x : cases) {
        const std::string args = subcommand_arguments(x.line);
        ASSERT_FALSE(args.empty()) << x.line;
        EXPECT_EQ(reads_as_synopsis(args), x.synopsis) << x.line;
    }
    EXPECT_EQ(subcommand_arguments("resitab --port LPT1=raw:X"), "");
    EXPECT_EQ(subcommand_arguments("scripts/dev run"), "");
}

// The parser itself, on a small page: what counts as a session, its
// outputs, files, and the untagged code around them.
TEST(ReadmeExamples, ParserReadsSessionsFilesAndOtherCode) {
    const std::vector<std::string> page = {
        "Text", "", "    resitab list [--format F]", "", "```sh resitab-example", "$ resitab list | head -1",
        "CODE", "$ echo hi", "hi", "", "```", "```text resitab-file p.txt", "0 100", "```", "```", "resitab fit p.txt",
        "```", "```sh resitab-bench", "bench/processes.py build", "```", "```sh resitab-install",
        "$ cmake --install build", "```", "```sh resitab-example", "$ resitab fit p.txt", "```"};
    const readme_examples r = parse_readme(page);
    ASSERT_EQ(r.sessions.size(), 2u);
    ASSERT_EQ(r.sessions[0].size(), 2u);
    EXPECT_EQ(r.sessions[0][0].command, "resitab list | head -1");
    EXPECT_EQ(r.sessions[0][0].output, "CODE\n");
    EXPECT_EQ(r.sessions[0][0].line, 6);
    EXPECT_EQ(r.sessions[0][1].output, "hi\n\n");
    EXPECT_EQ(r.sessions[1][0].command, "resitab fit p.txt");
    // The file is there for the second session, not yet for the first.
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].name, "p.txt");
    EXPECT_EQ(r.files[0].content, "0 100\n");
    EXPECT_EQ(r.files[0].before_session, 1u);
    ASSERT_EQ(r.install.size(), 1u);
    EXPECT_EQ(r.install[0].command, "cmake --install build");
    ASSERT_EQ(r.other_code.size(), 3u);
    EXPECT_EQ(r.other_code[0].second, "resitab list [--format F]");
    EXPECT_EQ(r.other_code[2].second, "resitab fit p.txt");
    ASSERT_EQ(r.bench.size(), 1u);
    EXPECT_EQ(r.bench[0].first, 19);
    EXPECT_EQ(r.bench[0].second, "bench/processes.py build");
}

} // namespace
} // namespace resitab
