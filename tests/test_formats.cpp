// The registry of output formats (output/formats) as users meet it: every
// format of table written to a file as to standard output, the calibration
// columns where the registry takes them, and the completion, the manual
// page and the README's synopsis listing exactly the registry's formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "cli_run.h"
#include "harness.h"
#include "output/formats.h"
#include "platform/numbers.h"

namespace resitab {
namespace {

using cli_test::run_cli;
using cli_test::slurp;

// The subcommands the registry serves, in its order.
std::vector<std::string> served() {
    std::vector<std::string> out;
    for (const output_format& f : output_formats())
        if (std::find(out.begin(), out.end(), f.subcommand) == out.end()) out.emplace_back(f.subcommand);
    return out;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, sep);)
        if (!item.empty()) out.push_back(item);
    return out;
}

// A PDF's bytes without its creation date, which differs between runs.
std::string without_date(std::string bytes) {
    const std::string key = "/CreationDate (";
    const std::size_t at = bytes.find(key);
    if (at != std::string::npos) bytes.erase(at + key.size(), bytes.find(')', at) - at - key.size());
    return bytes;
}

// The word of letters at text[at...].
std::string word_at(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && std::islower(static_cast<unsigned char>(text[end]))) ++end;
    return text.substr(at, end - at);
}

// Every list "a|b|c" (two names at least) after marker in line, the blanks
// and quotes after the marker passed over.
std::vector<std::vector<std::string>> lists_after(const std::string& line, const std::string& marker) {
    std::vector<std::vector<std::string>> out;
    for (std::size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + 1)) {
        std::size_t from = at + marker.size();
        while (from < line.size() && (line[from] == ' ' || line[from] == '"')) ++from;
        std::size_t end = from;
        while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '|')) ++end;
        const std::string list = line.substr(from, end - from);
        if (list.find('|') != std::string::npos) out.push_back(split(list, '|'));
    }
    return out;
}

TEST(OutputFormats, EachSubcommandHasOneDefaultAndWritersOfItsKind) {
    for (const std::string& sub : served()) {
        SCOPED_TRACE(sub);
        int defaults = 0;
        std::set<std::string> seen;
        for (const output_format* f : formats_of(sub)) {
            SCOPED_TRACE(f->name);
            defaults += f->is_default;
            EXPECT_TRUE(seen.insert(f->name).second) << "twice";
            for (const char* a : f->aliases)
                EXPECT_TRUE(!a || seen.insert(a).second) << a << " twice";
            EXPECT_EQ(f->extension[0], '.');
            EXPECT_NE(std::string(f->mime).find('/'), std::string::npos);
            if (f->binary) {
                EXPECT_FALSE(f->may_go_to_terminal) << "a binary format never goes to a terminal";
            }
            // A subcommand's writers are all of one kind, which the page's
            // downloads (tables) share.
            EXPECT_EQ(f->writer.index(), formats_of(sub).front()->writer.index());
            if (f->in_page) {
                EXPECT_TRUE(std::holds_alternative<table_writer>(f->writer));
            }
        }
        EXPECT_EQ(defaults, 1);
    }
}

TEST(OutputFormats, TableWritesEveryFormatToAFileAsToStandardOutput) {
    temp_dir dir(false);
    for (const output_format* f : formats_of("table")) {
        SCOPED_TRACE(f->name);
        const std::string args = std::string("table PE1 --from 0 --to 20 --format ") + f->name;
        const std::string file = std::string("t") + f->extension;
        const auto to_stdout = run_cli(args, dir.path);
        const auto dash = run_cli(args + " -o -", dir.path);
        const auto named = run_cli(args + " -o " + file, dir.path);
        ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
        ASSERT_EQ(dash.status, 0) << dash.err;
        ASSERT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(named.out + named.err + to_stdout.err, "");
        EXPECT_GT(to_stdout.out.size(), 200u);
        EXPECT_TRUE(without_date(dash.out) == without_date(to_stdout.out)) << "-o - differs";
        EXPECT_TRUE(without_date(slurp(dir.path + "/" + file)) == without_date(to_stdout.out)) << file << " differs";
        // A file that cannot be made is a failed write, and nothing is left.
        const auto nowhere = run_cli(args + " -o no/such/" + file, dir.path);
        EXPECT_EQ(nowhere.status, 1);
        EXPECT_EQ(nowhere.err.rfind("resitab: no/such/" + file + ": cannot write: ", 0), 0u) << nowhere.err;
    }
}

TEST(OutputFormats, CalibrationColumnsWhereTheRegistryTakesThem) {
    temp_dir dir(false);
    std::vector<std::string> taking;
    for (const output_format* f : formats_of("table"))
        if (f->takes_calibration_columns) taking.emplace_back(f->name);
    ASSERT_FALSE(taking.empty());
    for (const output_format* f : formats_of("table")) {
        SCOPED_TRACE(f->name);
        const auto r = run_cli(std::string("table P1 --from 0 --to 10 --tolerance A -o t") + f->extension +
                                   " --format " + f->name,
                               dir.path);
        if (f->takes_calibration_columns) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(slurp(dir.path + "/t" + f->extension).find("tol"), std::string::npos);
        } else {
            EXPECT_EQ(r.status, 2);
            for (const std::string& name : taking) EXPECT_NE(r.err.find(" " + name + " "), std::string::npos) << r.err;
        }
    }
}

using format_lists = std::map<std::string, std::vector<std::vector<std::string>>>;

// The lists of formats the documents give for each subcommand's --format.
// The completion: "SUB) COMPREPLY=($(compgen -W 'a b c' ..." in the case
// of -f | --format.
format_lists completion_lists() {
    format_lists lists;
    std::ifstream in(std::string(RESITAB_SOURCE_DIR) + "/data/resitab.bash-completion");
    bool in_format = false;
    const std::string reply = ") COMPREPLY=($(compgen -W '";
    for (std::string line; std::getline(in, line);) {
        if (line.find("-f | --format)") != std::string::npos) in_format = true;
        else if (in_format && line.find("return ;;") != std::string::npos) in_format = false;
        const std::size_t at = line.find(reply);
        if (!in_format || at == std::string::npos) continue;
        const std::size_t from = at + reply.size();
        lists[std::string(trim_blanks(line.substr(0, at)))].push_back(
            split(line.substr(from, line.find('\'', from) - from), ' '));
    }
    return lists;
}

// The lists "MARKER a|b|c" in a document's lines, under the subcommand
// that section(line, current) says the line is about ("" for none; current
// is the last line's).
format_lists lists_in(const char* file, const std::string& marker,
                      std::string (*section)(const std::string& line, const std::string& current)) {
    format_lists lists;
    std::ifstream in(std::string(RESITAB_SOURCE_DIR) + "/" + file);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        current = section(line, current);
        if (current.empty()) continue;
        for (auto& list : lists_after(line, marker)) lists[current].push_back(list);
    }
    return lists;
}

// The manual page: under the subcommand's synopsis line or in its section.
format_lists man_lists() {
    return lists_in("data/resitab.1", "\\-\\-format", [](const std::string& line, const std::string& current) {
        for (const char* heading : {".SS resitab ", ".B resitab "})
            if (line.rfind(heading, 0) == 0) return word_at(line, std::strlen(heading));
        return line.rfind(".SH", 0) == 0 || line == ".B resitab" ? std::string() : current;
    });
}

// The README's synopsis blocks: indented lines from "    resitab SUB" on.
format_lists readme_lists() {
    return lists_in("README.md", "--format ", [](const std::string& line, const std::string& current) {
        if (line.rfind("    resitab ", 0) == 0) return word_at(line, 12);
        return line.rfind("    ", 0) == 0 ? current : std::string();
    });
}

TEST(OutputFormats, CompletionManPageAndReadmeListTheRegistrysFormats) {
    const std::pair<const char*, format_lists> documents[] = {
        {"data/resitab.bash-completion", completion_lists()},
        {"data/resitab.1", man_lists()},
        {"README.md", readme_lists()}};
    for (const auto& [name, lists] : documents) {
        SCOPED_TRACE(name);
        for (const std::string& sub : served()) {
            SCOPED_TRACE(sub);
            const auto found = lists.find(sub);
            ASSERT_NE(found, lists.end()) << "no --format list for " << sub;
            // The completion offers every spelling; the others name the formats.
            std::vector<std::string> want = format_spellings(sub);
            if (std::string(name) != "data/resitab.bash-completion") {
                want.clear();
                for (const output_format* f : formats_of(sub)) want.emplace_back(f->name);
            }
            for (const std::vector<std::string>& given : found->second) EXPECT_EQ(given, want);
        }
    }
}

} // namespace
} // namespace resitab
