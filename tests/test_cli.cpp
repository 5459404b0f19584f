// The command line of the built program, run without a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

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
    EXPECT_NE(help.out.find("Usage: resitab [TABLEFILE.TBL]"), std::string::npos);
    auto version = run("", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "resitab " RESITAB_VERSION_TEXT "\n");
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
