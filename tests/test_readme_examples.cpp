// The README's examples, run against the built program.  They are read from
// README.md itself, so that the page and the program cannot drift apart:
//
//   ```sh resitab-example          a session: "$ COMMAND" lines, each
//   $ resitab convert P1 100C      followed by what it writes (standard
//   138.50550... ohm               output and error together, as a
//   ```                            terminal shows them)
//
//   ```text resitab-file NAME      a file the examples use, written into
//   ...                            the folder every session runs in
//   ```
//
//   ```sh resitab-bench            the benchmark commands, each run once
//   bench/processes.py build       with short settings (their figures are
//   ```                            not checked: tests are not timed)
//
// Each session runs in a fresh folder holding every file, with the built
// program first on PATH; each command must end with status 0 (a session
// that shows a failure shows its status with "; echo $?").  Every other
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

struct readme_examples {
    std::vector<std::vector<example_command>> sessions;
    std::vector<std::pair<std::string, std::string>> files; // name, content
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
                      bench_tag = "```sh resitab-bench";
    bool in_paragraph_gap = true; // an indented block starts after a blank line
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("```", 0) == 0) {
            const bool example = l == example_tag, file = l.rfind(file_tag, 0) == 0, bench = l == bench_tag;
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
            if (example) r.sessions.push_back(session);
            if (file) r.files.emplace_back(l.substr(file_tag.size()), content);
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
    for (const auto& session : r.sessions) {
        ASSERT_FALSE(session.empty()) << "an example block with no \"$ \" command";
        const temp_dir scratch(false);
        const std::string& dir = scratch.path;
        for (const auto& [name, content] : r.files) std::ofstream(dir + "/" + name, std::ios::binary) << content;
        for (const example_command& c : session) {
            SCOPED_TRACE("README.md:" + std::to_string(c.line) + ": $ " + c.command);
            const auto res = cli_test::run_script(
                "export PATH=" + shell_quote(bin_dir) + ":\"$PATH\"\nexec 2>&1\n" + c.command, dir);
            EXPECT_EQ(res.status, 0) << res.out << res.err;
            EXPECT_EQ(res.out, c.output);
        }
    }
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
        "```", "```sh resitab-bench", "bench/processes.py build", "```"};
    const readme_examples r = parse_readme(page);
    ASSERT_EQ(r.sessions.size(), 1u);
    ASSERT_EQ(r.sessions[0].size(), 2u);
    EXPECT_EQ(r.sessions[0][0].command, "resitab list | head -1");
    EXPECT_EQ(r.sessions[0][0].output, "CODE\n");
    EXPECT_EQ(r.sessions[0][0].line, 6);
    EXPECT_EQ(r.sessions[0][1].output, "hi\n\n");
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files[0].first, "p.txt");
    EXPECT_EQ(r.files[0].second, "0 100\n");
    ASSERT_EQ(r.other_code.size(), 3u);
    EXPECT_EQ(r.other_code[0].second, "resitab list [--format F]");
    EXPECT_EQ(r.other_code[2].second, "resitab fit p.txt");
    ASSERT_EQ(r.bench.size(), 1u);
    EXPECT_EQ(r.bench[0].first, 19);
    EXPECT_EQ(r.bench[0].second, "bench/processes.py build");
}

} // namespace
} // namespace resitab
