// The built program in a real terminal: tmux runs it in a pane of its own
// server, and the tests read the pane and the terminal settings left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "app/resitab.h"

using namespace resitab;

namespace {

namespace fs = std::filesystem;

const std::string menu_bar = "   Select table   Print table   Quick calc   Custom table   File   Help   eXit";
const std::string command_hint = "Press the highlighted letter or PageUp/PageDown.";

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A terminal type tmux emulates and terminfo here describes.
std::string pane_term() {
    for (const char* t : {"tmux-256color", "screen-256color", "screen"})
        if (std::system(("infocmp " + std::string(t) + " >/dev/null 2>&1").c_str()) == 0) return t;
    return "screen";
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.pop_back();
    return s;
}

// Polls cond every 50 ms for up to 10 s.
bool eventually(const std::function<bool()>& cond) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

// The program running in a detached tmux session of the given size, from
// a wrapper script that records its pid and, after it ends, its exit status
// and the terminal settings; its standard error goes to a file.  setup is
// shell code run before the program starts (after TERM is set), redirect is
// added to the program's command line, after options (by default without the
// title screen).  The server goes when the object does.
struct tmux_run {
    std::string socket;
    fs::path dir;

    tmux_run(int cols, int rows, const std::string& setup = "", const std::string& redirect = "",
             const std::string& options = "--no-title") {
        static int counter = 0;
        socket = "resitab-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        std::string templ = (fs::temp_directory_path() / "resitab-tmux-XXXXXX").string();
        dir = mkdtemp(templ.data());
        fs::path binary = RESITAB_BINARY;
        std::string d = dir.string();
        std::ofstream script(dir / "run.sh");
        script << "cd '" << binary.parent_path().string() << "' || exit 1\n"
               << "TERM=" << pane_term() << "; export TERM\n"
               << setup << "\n"
               // Ctrl+C in the pane reaches the wrapper too: it carries on
               // to record the status (a handler, which exec resets, so the
               // program has SIGINT as usual).
               << "trap : INT\n"
               << "sh -c 'echo $$ > \"$0/pid\"; exec \"$1\" " << options << " 2> \"$0/stderr\" " << redirect << "' '" << d << "' '"
               << binary.string() << "'\n"
               << "status=$?\n"
               << "stty -a > '" << d << "/stty'\n"
               << "echo $status > '" << d << "/status.tmp'\n"
               << "mv '" << d << "/status.tmp' '" << d << "/status'\n"
               << "exec sleep 600\n";
        script.close();
        tmux("new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " 'sh " + d + "/run.sh'");
    }
    ~tmux_run() {
        tmux("kill-server");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    tmux_run(const tmux_run&) = delete;
    tmux_run& operator=(const tmux_run&) = delete;

    std::string tmux(const std::string& args) const {
        // A UTF-8 locale for the server and the program, so that the pane
        // holds the box-drawing, degree and ohm characters themselves.
        return command_output("env -u TMUX LC_ALL=C.UTF-8 tmux -u -L " + socket + " -f /dev/null " + args + " 2>&1");
    }
    std::string screen() const { return tmux("capture-pane -p"); }
    // Row 1..n of the pane, without trailing blanks.
    std::string row(int r) const {
        std::istringstream s(screen());
        std::string line;
        for (int i = 0; i < r && std::getline(s, line); ++i) {
        }
        return trim_right(line);
    }
    std::string pane(const char* format) const { return trim_right(tmux(std::string("display-message -p '") + format + "'")); }
    bool ended() const { return fs::exists(dir / "status"); }
    std::string status() const { return trim_right(read_file(dir / "status")); }
    std::string stty() const { return read_file(dir / "stty"); }
    std::string stderr_text() const { return read_file(dir / "stderr"); }
    pid_t pid() const { return static_cast<pid_t>(std::atoi(read_file(dir / "pid").c_str())); }

    // Waits for the main screen: the menu bar on row 1, and after Esc (which
    // leaves the table selection if it is open) the command hint on row 25.
    ::testing::AssertionResult reach_command_loop() const {
        if (!eventually([&] { return row(1) == menu_bar; }))
            return ::testing::AssertionFailure() << "no menu bar; the pane shows:\n" << screen();
        tmux("send-keys Escape");
        if (!eventually([&] { return row(25).rfind(command_hint, 0) == 0; }))
            return ::testing::AssertionFailure() << "no command hint; the pane shows:\n" << screen();
        return ::testing::AssertionSuccess();
    }
};

// The terminal is as the shell had it: line editing and echo on, the main
// screen back, the cursor shown.
void expect_terminal_restored(const tmux_run& run) {
    std::string s = " " + run.stty();
    EXPECT_NE(s.find(" icanon"), std::string::npos) << s;
    EXPECT_NE(s.find(" echo "), std::string::npos) << s;
    EXPECT_EQ(s.find("-icanon"), std::string::npos) << s;
    EXPECT_EQ(run.pane("#{alternate_on}"), "0");
    EXPECT_EQ(run.pane("#{cursor_flag}"), "1");
}

// Without tmux these runs fail, unless RESITAB_SKIP_TMUX=1 asks to skip them.
#define SKIP_WITHOUT_TMUX()                                                                     \
    do {                                                                                        \
        const char* skip = std::getenv("RESITAB_SKIP_TMUX");                                    \
        if (skip && std::string(skip) == "1") GTEST_SKIP() << "RESITAB_SKIP_TMUX=1";            \
        if (!have_tmux()) FAIL() << "tmux is not installed (scripts/dev installs it); set "     \
                                    "RESITAB_SKIP_TMUX=1 to skip the terminal runs";            \
    } while (false)

TEST(Terminal, MainScreenThenXRestoresTheTerminal) {
    SKIP_WITHOUT_TMUX();
    tmux_run run(80, 25);
    ASSERT_TRUE(run.reach_command_loop());
    EXPECT_EQ(run.pane("#{alternate_on}"), "1") << "the program should draw on the alternate screen";
    run.tmux("send-keys x");
    ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    EXPECT_EQ(run.status(), "0");
    expect_terminal_restored(run);
}

TEST(Terminal, SignalsRestoreTheTerminal) {
    SKIP_WITHOUT_TMUX();
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        tmux_run run(80, 25);
        ASSERT_TRUE(eventually([&] { return run.row(1) == menu_bar; })) << run.screen();
        ASSERT_GT(run.pid(), 0);
        ASSERT_EQ(kill(run.pid(), sig), 0);
        ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
        EXPECT_EQ(run.status(), std::to_string(128 + sig)) << "ended by the signal itself";
        expect_terminal_restored(run);
    }
}

TEST(Terminal, SmallWindowShowsTheSizeMessageUntilEnlarged) {
    SKIP_WITHOUT_TMUX();
    tmux_run run(70, 20);
    ASSERT_TRUE(eventually([&] { return run.screen().find("needs a terminal of at least 80x25") != std::string::npos; }))
        << run.screen();
    std::string small = run.screen();
    EXPECT_NE(small.find("(now 70x20)"), std::string::npos) << small;
    EXPECT_EQ(small.find("Select table"), std::string::npos) << "no broken main screen:\n" << small;

    run.tmux("resize-window -x 80 -y 25");
    ASSERT_TRUE(run.reach_command_loop());
    EXPECT_EQ(run.screen().find("needs a terminal"), std::string::npos);

    // Shrinking a running program shows the message again; growing it back,
    // even beyond 80x25, brings back the same screen.
    const std::string full = run.screen();
    run.tmux("resize-window -x 60 -y 30");
    ASSERT_TRUE(eventually([&] { return run.screen().find("(now 60x30)") != std::string::npos; })) << run.screen();
    run.tmux("resize-window -x 100 -y 30");
    ASSERT_TRUE(eventually([&] { return run.row(1) == menu_bar; })) << run.screen();
    std::istringstream want(full), got(run.screen());
    std::string a, b;
    for (int r = 1; r <= 25; ++r) {
        std::getline(want, a);
        std::getline(got, b);
        EXPECT_EQ(trim_right(b), trim_right(a)) << "row " << r;
    }
    run.tmux("send-keys x");
    ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    EXPECT_EQ(run.status(), "0");
}

// The size message says how to leave, and Ctrl+C does leave, the terminal
// restored, while no key is read.
TEST(Terminal, SmallWindowSaysCtrlCQuitsAndItDoes) {
    SKIP_WITHOUT_TMUX();
    tmux_run run(70, 20);
    ASSERT_TRUE(eventually([&] { return run.screen().find("Ctrl+C quits.") != std::string::npos; })) << run.screen();
    run.tmux("send-keys C-c");
    ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    EXPECT_EQ(run.status(), std::to_string(128 + SIGINT));
    expect_terminal_restored(run);
}

// A control character in a catalogue line reaches the screen as its code
// page 437 glyph, in the status line's table name and in the description
// under the table selection: ESC is an arrow, and the text after it is not
// taken for a terminal's sequence.
TEST(Terminal, StatusLineShowsAControlCharacterAsItsGlyph) {
    SKIP_WITHOUT_TMUX();
    const temp_dir dir(false);
    dir.write("RESITAB.DAT", "P\x1b" "1, 100, 0.00385, -328, 1562,Red \x1b[31mtext\nP2, 200, 0.00385, -328, 1562,Plain\n");
    tmux_run run(80, 25, "cd '" + dir.path + "'");
    ASSERT_TRUE(run.reach_command_loop());
    EXPECT_EQ(run.row(24).rfind("R/T Table:  P←1", 0), 0u) << run.screen();
    run.tmux("send-keys s");
    ASSERT_TRUE(eventually([&] { return run.row(24).find("Red ←[31mtext") != std::string::npos; })) << run.screen();
    run.tmux("send-keys Escape");
    ASSERT_TRUE(run.reach_command_loop());
    run.tmux("send-keys x");
    ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    EXPECT_EQ(run.status(), "0");
}

// The terminal shows exactly the cells the program drew: the same start-up
// and keys on the headless backend give the same 80x25 text.
TEST(Terminal, PaneShowsTheSameScreenAsTheHeadlessRun) {
    SKIP_WITHOUT_TMUX();
    const std::initializer_list<int16_t> keys = {K_RETURN, K_PGDN, 'p'};

    std::string expected;
    {
        temp_dir dir;
        const std::string catalogue = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT");
        ASSERT_NE(catalogue, "");
        dir.write("RESITAB.DAT", catalogue);
        fresh_program();
        headless_keys(keys);
        ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
        expected = headless_screen();
    }
    ASSERT_NE(expected.find("Print Table"), std::string::npos);
    ASSERT_NE(expected.find("-120.0"), std::string::npos); // the second page

    tmux_run run(80, 25);
    ASSERT_TRUE(eventually([&] { return run.row(1) == menu_bar; })) << run.screen();
    run.tmux("send-keys Enter");
    ASSERT_TRUE(eventually([&] { return run.row(25).rfind(command_hint, 0) == 0; })) << run.screen();
    run.tmux("send-keys PageDown");
    run.tmux("send-keys p");
    auto same = [&] {
        std::istringstream want(expected), got(run.screen());
        std::string a, b;
        for (int r = 1; r <= 25; ++r) {
            std::getline(want, a);
            if (!std::getline(got, b) || trim_right(a) != trim_right(b)) return false;
        }
        return true;
    };
    EXPECT_TRUE(eventually(same)) << "expected:\n" << expected << "\npane:\n" << run.screen();
}

// Without a usable terminal the program says why in one line on standard
// error, exits with 2 and leaves the terminal alone.
TEST(Terminal, RefusesToStartWithoutAUsableTerminal) {
    SKIP_WITHOUT_TMUX();
    struct refusal_case {
        const char* name;
        const char* setup;
        const char* redirect;
        const char* reason; // a word the message must have
    };
    const refusal_case cases[] = {
        {"TERM is dumb", "TERM=dumb", "", "dumb"},
        {"TERM is unset", "unset TERM", "", "TERM"},
        {"TERM is unknown", "TERM=no-such-terminal", "", "no-such-terminal"},
        {"standard output is a file", "", "> /dev/null", "standard output"},
        {"standard input is a file", "", "< /dev/null", "standard input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmux_run run(80, 25, c.setup, c.redirect);
        ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
        EXPECT_EQ(run.status(), "2");
        std::string err = run.stderr_text();
        EXPECT_EQ(err.rfind("resitab: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_NE((" " + run.stty()).find(" icanon"), std::string::npos);
        EXPECT_EQ(run.pane("#{alternate_on}"), "0");
    }
}

// The title in tmux, which answers the device-attribute query without
// sixel: coloured half blocks with the texts readable, until a key; then the
// program goes on to its first screen with nothing of the title left.
TEST(Terminal, TitleAsHalfBlocksThenTheProgramAfterAKey) {
    SKIP_WITHOUT_TMUX();
    tmux_run run(80, 25, "", "", "");
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    };
    ASSERT_TRUE(eventually([&] { return run.screen().find("Press a key . . .") != std::string::npos; }))
        << run.screen();
    const std::string title = run.screen();
    EXPECT_NE(title.find("Resitab"), std::string::npos) << title;
    EXPECT_NE(title.find("Vorna Sensor Works"), std::string::npos) << title;
    EXPECT_NE(title.find("Tel (555) 010-4270"), std::string::npos) << title;
    EXPECT_GT(count(title, "\u2580") + count(title, "\u2584"), 200u) << title;
    // In colour: the box outlines are red, the rays bright yellow.
    const std::string coloured = run.tmux("capture-pane -p -e");
    EXPECT_NE(coloured.find("\x1b[41m"), std::string::npos);
    EXPECT_NE(coloured.find("\x1b[93m"), std::string::npos);
    // Nothing the query brought back shows as typed text.
    EXPECT_EQ(title.find("[?"), std::string::npos) << title;
    EXPECT_EQ(title.find("63;"), std::string::npos) << title;

    run.tmux("send-keys k");
    ASSERT_TRUE(run.reach_command_loop());
    const std::string after = run.screen();
    EXPECT_EQ(count(after, "\u2580") + count(after, "\u2584"), 0u) << after;
    EXPECT_EQ(after.find("Press a key"), std::string::npos) << after;
    run.tmux("send-keys x");
    ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    EXPECT_EQ(run.status(), "0");
    expect_terminal_restored(run);
}

} // namespace

// A table file saved through the File menu of the real program, with a
// directory and a name typed in the dialogs, is loaded when the next run
// names it on the command line: the selection does not open and the saved
// unit is in force.
TEST(Terminal, TableFileSavedThroughTheMenuLoadsAtStartUp) {
    SKIP_WITHOUT_TMUX();
    temp_dir files(false);
    const std::string saved = files.path + "/E2E.TBL";
    {
        tmux_run run(80, 25);
        ASSERT_TRUE(run.reach_command_loop());
        run.tmux("send-keys p u f Escape");
        ASSERT_TRUE(eventually([&] { return run.row(2).find("T (°F)") != std::string::npos; })) << run.screen();
        run.tmux("send-keys f a");
        ASSERT_TRUE(eventually([&] { return run.screen().find("Path ") != std::string::npos; })) << run.screen();
        run.tmux("send-keys -l '" + files.path + "'");
        run.tmux("send-keys Enter f");
        ASSERT_TRUE(eventually([&] { return run.screen().find(" Filename ") != std::string::npos; })) << run.screen();
        run.tmux("send-keys -l e2e");
        run.tmux("send-keys Enter s");
        ASSERT_TRUE(eventually([&] { return fs::exists(saved) && fs::file_size(saved) == 271; })) << run.screen();
        run.tmux("send-keys x");
        ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    }
    tmux_run run(80, 25, "", "'" + saved + "'");
    ASSERT_TRUE(eventually([&] { return run.row(25).rfind(command_hint, 0) == 0; })) << run.screen();
    EXPECT_EQ(run.screen().find("Select Table"), std::string::npos) << run.screen();
    EXPECT_NE(run.row(2).find("T (°F)"), std::string::npos) << run.screen();
    EXPECT_EQ(run.row(24).rfind("R/T Table:  P1 ", 0), 0u) << run.screen();
    run.tmux("send-keys x");
    ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    EXPECT_EQ(run.status(), "0");
}

// The real program prints the current table on LPT1 mapped to a file with
// --port, then writes the same table as an .RTD file through the menus; both
// hold the printer's bytes.
TEST(Terminal, PrintsToAFileMappedPortAndWritesAnRtdFile) {
    SKIP_WITHOUT_TMUX();
    temp_dir files(false);
    const std::string printout = files.path + "/lpt1.prn";
    const std::string rtd = files.path + "/E2E.RTD";
    tmux_run run(80, 25, "", "--port LPT1=file:" + printout);
    ASSERT_TRUE(run.reach_command_loop());
    run.tmux("send-keys p p");
    ASSERT_TRUE(eventually([&] { return run.screen().find("Print to Printer") != std::string::npos; })) << run.screen();
    run.tmux("send-keys b");
    auto form_feeds = [](const std::string& s) { return std::count(s.begin(), s.end(), '\f'); };
    // The printout is whole once its window has gone: the port's file is
    // written page by page while "Press ESC" shows, and closed before the
    // window closes (a form feed alone may be the first page's).
    ASSERT_TRUE(eventually([&] {
        const std::string screen = run.screen();
        return screen.find("Press ESC to stop printing") == std::string::npos &&
               screen.find("Print Table") != std::string::npos && form_feeds(read_file(printout)) > 0;
    })) << run.screen();
    const std::string printed = read_file(printout);
    EXPECT_EQ(printed.rfind("VORNA RESISTANCE/TEMPERATURE TABLE\r\n", 0), 0u);
    EXPECT_EQ(printed.back(), '\f');

    run.tmux("send-keys d a");
    ASSERT_TRUE(eventually([&] { return run.screen().find(" Path ") != std::string::npos; })) << run.screen();
    run.tmux("send-keys -l '" + files.path + "'");
    run.tmux("send-keys Enter f");
    ASSERT_TRUE(eventually([&] { return run.screen().find(" Filename ") != std::string::npos; })) << run.screen();
    run.tmux("send-keys -l e2e");
    run.tmux("send-keys Enter p");
    ASSERT_TRUE(eventually([&] { return fs::exists(rtd) && read_file(rtd) == printed; }))
        << run.screen() << "\n" << (fs::exists(rtd) ? fs::file_size(rtd) : 0) << " bytes against " << printed.size();
    run.tmux("send-keys Escape"); // apart from the x, or the two read as Alt+X
    ASSERT_TRUE(eventually([&] { return run.row(25).rfind(command_hint, 0) == 0; })) << run.screen();
    run.tmux("send-keys x");
    ASSERT_TRUE(eventually([&] { return run.ended(); })) << run.screen();
    EXPECT_EQ(run.status(), "0");
    expect_terminal_restored(run);
}
