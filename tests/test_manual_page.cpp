// The manual page and the bash completion against the program itself:
// every long option that a subcommand's --help lists is described in the
// manual page's section of that subcommand (or of a group of subcommands
// that names it, "Calibration options of table and convert") and offered by
// the completion after that subcommand; the page's .TH names the version
// that --version says; and the page says where the README is.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "harness.h"
#include "platform/version.h"

namespace resitab {
namespace {

using cli_test::run_cli;

const char* const subcommands[] = {"list", "table", "convert", "fit", "model", "plot", "firmware"};

// (std::regex is not used: g++ 12 warns about its inlined code in the
// sanitizer build, which takes warnings for errors.)

bool option_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The long options a text names ("--from", "--u-r"), --help and --version
// aside, which every subcommand takes.
std::set<std::string> long_options(const std::string& text) {
    std::set<std::string> found;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        if (at > 0 && option_char(text[at - 1])) continue;
        std::size_t end = at + 2;
        while (end < text.size() && option_char(text[end])) ++end;
        if (end > at + 2 && text[at + 2] != '-') found.insert(text.substr(at, end - at));
    }
    found.erase("--help");
    found.erase("--version");
    return found;
}

// text with every from replaced by to.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// The manual page's source with "\-" as "-" and font changes removed, cut
// into its .SS and .SH sections: heading, text.
std::vector<std::pair<std::string, std::string>> manual_sections() {
    std::string page = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/resitab.1");
    page = replaced(page, "\\-", "-");
    for (const char* font : {"\\fR", "\\fP", "\\fB", "\\fI"}) page = replaced(page, font, "");
    std::vector<std::pair<std::string, std::string>> sections;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SS ", 0) == 0 || line.rfind(".SH ", 0) == 0)
            sections.emplace_back(line.substr(4), line.substr(4) + "\n");
        else if (!sections.empty())
            sections.back().second += line + "\n";
    }
    return sections;
}

// What the page says of sub: the sections headed "resitab SUB ...", and
// those of other headings that name it as a word.
std::string manual_of(const std::string& sub) {
    std::string text;
    for (const auto& [heading, body] : manual_sections()) {
        const bool own = heading.rfind("resitab " + sub + " ", 0) == 0 || heading == "resitab " + sub;
        bool named = false;
        std::istringstream words(replaced(heading, ",", " "));
        for (std::string w; words >> w;) named = named || w == sub;
        const bool group = heading.rfind("resitab ", 0) != 0 && named;
        if (own || group) text += body;
    }
    return text;
}

// The options the completion offers after sub: its opts line for it.
std::string completion_of(const std::string& sub) {
    const std::string script = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/resitab.bash-completion");
    const std::size_t at = script.find("    " + sub + ") opts='");
    if (at == std::string::npos) return "";
    const std::size_t open = script.find('\'', at), close = script.find('\'', open + 1);
    return script.substr(open, close - open + 1);
}

TEST(ManualPage, EveryLongOptionOfEverySubcommandIsDescribedAndCompleted) {
    for (const std::string sub : subcommands) {
        SCOPED_TRACE(sub);
        const auto help = run_cli(sub + " --help");
        ASSERT_EQ(help.status, 0) << help.err;
        const std::set<std::string> options = long_options(help.out);
        if (sub != "model") {
            EXPECT_FALSE(options.empty()) << help.out;
        }
        const std::set<std::string> described = long_options(manual_of(sub));
        const std::set<std::string> completed = long_options(completion_of(sub));
        for (const std::string& o : options) {
            EXPECT_TRUE(described.count(o)) << o << " is not in the manual page's section of " << sub;
            EXPECT_TRUE(completed.count(o)) << o << " is not offered by the completion after " << sub;
        }
    }
}

TEST(ManualPage, NamesTheVersionAndTheReadme) {
    const std::string page = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/resitab.1");
    const std::string th = page.substr(0, page.find('\n'));
    EXPECT_NE(th.find(std::string("\"resitab ") + RESITAB_VERSION + "\""), std::string::npos) << th;
    const auto version = run_cli("--version");
    EXPECT_EQ(version.out, std::string("resitab ") + RESITAB_VERSION + "\n");
    EXPECT_NE(page.find("/usr/share/doc/resitab/README.md.gz"), std::string::npos);
}

} // namespace
} // namespace resitab
