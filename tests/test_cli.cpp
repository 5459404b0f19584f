// The command line of the built program, run without a terminal.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/version.h"
#include "cli/cli.h"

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
        {"TERM=xterm", "--bogus", "unknown option --bogus (try resitab --help)"},
        {"TERM=xterm", "-q", "unknown option -q"},
        {"TERM=xterm", "--no-titel", "unknown option --no-titel (did you mean --no-title?)"},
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
        {{"-x", "T.TBL"}, 2, "", "unknown option -x"},
        {{"T.TBL", "--bogus"}, 2, "", "unknown option --bogus"},
        {{"--help", "--bogus"}, 0, "", ""},
        {{"--version"}, 0, "", ""},
        // A bare word that names no file is a mistyped subcommand; a name
        // with a directory or an extension stays a table file.
        {{"lsit"}, 2, "", "lsit: no such subcommand or file (did you mean list?)"},
        {{"no-such_table2"}, 2, "", "no-such_table2: no such subcommand or file (subcommands: list, table, convert, "
                                    "fit, model, plot, firmware)"},
        {{"lsit.tbl"}, -1, "lsit.tbl", ""},
        {{"./lsit"}, -1, "./lsit", ""},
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

// The title options: --no-title with or without a table file, --title-png
// with its file.
TEST(CommandLine, TitleOptions) {
    struct {
        std::vector<const char*> args;
        bool no_title;
        const char* file;
        const char* png;
    } cases[] = {
        {{}, false, "", ""},
        {{"--no-title"}, true, "", ""},
        {{"--no-title", "T.TBL"}, true, "T.TBL", ""},
        {{"T.TBL", "--no-title"}, true, "T.TBL", ""},
        {{"--title-png", "t.png"}, false, "", "t.png"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"resitab"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        resitab::command_line cl;
        ASSERT_EQ(resitab::parse_command_line(static_cast<int>(argv.size()), argv.data(), cl, out, err), -1)
            << err.str();
        EXPECT_EQ(cl.no_title, c.no_title);
        EXPECT_EQ(cl.table_file, c.file);
        EXPECT_EQ(cl.title_png, c.png);
    }
    // --title-png without its file is a usage error.
    std::vector<const char*> argv{"resitab", "--title-png"};
    std::ostringstream out, err;
    resitab::command_line cl;
    EXPECT_EQ(resitab::parse_command_line(2, argv.data(), cl, out, err), 2);
    EXPECT_EQ(lines(err.str()), 1);
    // The help names both.
    auto help = run("", "--help");
    EXPECT_NE(help.out.find("--no-title"), std::string::npos);
    EXPECT_NE(help.out.find("--title-png"), std::string::npos);
}

// --port: repeatable, one mapping each, refused at once when it does not
// parse; the settings file applies first and the option wins.
TEST(CommandLine, PortOptionsAndTheSettingsFile) {
    struct {
        std::vector<const char*> args;
        int status;
        std::vector<std::string> ports;
        const char* err;
    } cases[] = {
        {{"--port", "LPT1=/dev/usb/lp0"}, -1, {"LPT1=/dev/usb/lp0"}, ""},
        {{"--port=LPT2=file:/tmp/x", "--port", "COM1=/dev/ttyUSB0,9600,8N1", "T.TBL"},
         -1,
         {"LPT2=file:/tmp/x", "COM1=/dev/ttyUSB0,9600,8N1"},
         ""},
        {{"--port", "LPT1=queue:a", "--port", "LPT1=raw:b"}, -1, {"LPT1=queue:a", "LPT1=raw:b"}, ""},
        {{"--port", "LPT5=/dev/lp0"}, 2, {}, "unknown port 'LPT5'"},
        {{"--port", "COM1=/dev/ttyS0,12345"}, 2, {}, "unknown line speed '12345'"},
        {{"--port"}, 2, {}, "--port"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"resitab"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::ostringstream out, err;
        resitab::command_line cl;
        EXPECT_EQ(resitab::parse_command_line(static_cast<int>(argv.size()), argv.data(), cl, out, err), c.status)
            << err.str();
        if (c.status == -1) {
            EXPECT_EQ(cl.ports, c.ports);
        } else {
            EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
            EXPECT_EQ(lines(err.str()), 1);
        }
    }

    // The built program: a bad option or a bad settings line ends it with 2
    // before it looks for a terminal.
    char dir[] = "/tmp/resitab-cli-xdg-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string xdg = std::string("XDG_CONFIG_HOME=") + dir + " TERM=xterm";
    auto bad_option = run(xdg, "--port LPT1=nowhere");
    EXPECT_EQ(bad_option.status, 2);
    EXPECT_NE(bad_option.err.find("LPT1=nowhere: a device must be an absolute path"), std::string::npos)
        << bad_option.err;
    ASSERT_EQ(std::system((std::string("mkdir -p ") + dir + "/resitab && printf 'LPT1=file:/tmp/ok\\nCOM9=x\\n' >" +
                           dir + "/resitab/ports")
                              .c_str()),
              0);
    auto bad_file = run(xdg, "");
    EXPECT_EQ(bad_file.status, 2);
    EXPECT_NE(bad_file.err.find(std::string(dir) + "/resitab/ports line 2: unknown port 'COM9'"), std::string::npos)
        << bad_file.err;
    EXPECT_EQ(lines(bad_file.err), 1);
    std::system((std::string("rm -rf ") + dir).c_str());
}
