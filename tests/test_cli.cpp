// The command line of the built program, run without a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "shell/cli.h"

namespace {

struct run_result {
    int status;
    std::string out, err;
};

// Runs the program with args, standard input from /dev/null and both
// outputs captured, and extra environment settings in front.
run_result run(const std::string& env, const std::string& args) {
    char out_name[] = "/tmp/resitab-cli-out-XXXXXX", err_name[] = "/tmp/resitab-cli-err-XXXXXX";
    close(mkstemp(out_name));
    close(mkstemp(err_name));
    std::string cmd = env + " '" RESITAB_BINARY "' " + args + " </dev/null >" + out_name + " 2>" + err_name;
    int st = std::system(cmd.c_str());
    auto slurp = [](const char* name) {
        std::string s;
        if (FILE* f = std::fopen(name, "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
            std::fclose(f);
        }
        std::remove(name);
        return s;
    };
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out_name), slurp(err_name)};
}

int lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

} // namespace

TEST(CommandLine, HelpAndVersion) {
    auto help = run("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: resitab [OPTIONS] [TABLEFILE.TBL]"), std::string::npos);
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    auto version = run("", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("resitab ") + resitab::version + "\n");
}

TEST(CommandLine, RefusalsSayWhyOnOneLineAndExitTwo) {
    struct {
        const char* env;
        const char* args;
        const char* says;
    } cases[] = {
        {"TERM=xterm", "--bogus", "unknown option '--bogus'"},
        {"TERM=xterm", "-q", "unknown option '-q'"},
        {"TERM=xterm", "", "terminal"},
        {"TERM=dumb", "", "terminal"},
        {"env -u TERM", "", "TERM"},
    };
    for (const auto& c : cases) {
        auto r = run(c.env, c.args);
        EXPECT_EQ(r.status, 2) << c.env << " " << c.args;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The parser itself, in-process: where the table file comes from and what
// ends the run before the terminal is touched.
TEST(CommandLine, ParserTableFileAndOptionsEnd) {
    struct {
        std::vector<const char*> args;
        int status;       // -1: the program goes on
        const char* file; // the table file then
        const char* err;  // part of the one error line, or "" for none
    } cases[] = {
        {{}, -1, "", ""},
        {{"T.TBL"}, -1, "T.TBL", ""},
        {{"T.TBL", "more", "args"}, -1, "T.TBL", ""},
        {{"-"}, -1, "-", ""},
        {{"--", "-odd.tbl"}, -1, "-odd.tbl", ""},
        {{"--", "--help"}, -1, "--help", ""},
        {{"T.TBL", "--", "-x"}, -1, "T.TBL", ""},
        {{"-x", "T.TBL"}, 2, "", "unknown option '-x'"},
        {{"T.TBL", "--bogus"}, 2, "", "unknown option '--bogus'"},
        {{"--help", "--bogus"}, 0, "", ""},
        {{"--version"}, 0, "", ""},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"resitab"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        resitab::command_line cl;
        std::string what;
        for (const char* a : c.args) what += std::string(a) + " ";
        SCOPED_TRACE(what);
        EXPECT_EQ(resitab::parse_command_line(static_cast<int>(argv.size()), argv.data(), cl, out, err), c.status);
        if (c.status == -1) {
            EXPECT_EQ(cl.table_file, c.file);
        }
        if (*c.err) {
            EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
            EXPECT_EQ(lines(err.str()), 1);
        } else {
            EXPECT_EQ(err.str(), "");
        }
        EXPECT_EQ(out.str().empty(), c.status != 0);
    }
}
