// Every place where the program repeats a user's text to a terminal shows
// its control characters as \xNN, as a message shows a --port value: an
// ESC, a CR or a NUL in a file name, a settings line, TERM, a model file or
// a catalogue line never reaches the terminal as itself, so it can neither
// move the cursor, clear the screen or retitle the window, nor break the
// message's one line.  The program runs as users run it (a pseudo-terminal
// from script(1) where it needs one); each case gives it a text holding
// ESC [ 2 J (clear the screen) and looks at what it wrote.
//
// A catalogue description is code page 437 text: its control bytes are that
// code page's glyphs, in list's lines as on the screen.  The screen's own
// cells are drawn through those glyphs, never as control characters: the status line's table name and the catalogue
// description under the table selection are held to that in test_tmux.cpp
// (Terminal.StatusLineShowsAControlCharacterAsItsGlyph).
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
#include "harness.h"

namespace resitab {
namespace {

using cli_test::run_script;

// The text's bytes below 0x20 (or DEL) other than the line ends: a line end
// is LF, or CR LF from a pseudo-terminal.
std::string raw_controls(const std::string& text) {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool line_end = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((c < 0x20 || c == 0x7F) && !line_end) found += "\\x" + std::to_string(c) + " ";
    }
    return found;
}

// A model file; extra is put into its model object.
std::string model_file(const std::string& extra = "") {
    return R"({"format": "resitab-model", "version": 1, "model": {"kind": "callendar-van-dusen", "R0_ohm": 100,
 "coefficients": {"A": 0.0039083, "B": -5.775e-7, "C": 0}, "range": {"low": 0, "high": 100, "unit": "degC"})" +
           extra + "}}";
}

TEST(EchoPoints, UserTextReachesTheTerminalEscaped) {
    const temp_dir dir(false);
    dir.write("points.txt", "0 100\n100 138.5\n200 175.86\n300 212.05\n400 247.09\n");
    dir.write("model.json", model_file());
    dir.write("cov.json", model_file(R"(, "covariance": {"parameters": ["\u001b[2J"], "matrix": [[1e-12]]})"));
    // In a pseudo-terminal of 80x25, standard error apart; a key typed
    // ahead ends the screen's message.
    // script(1) runs its command with $SHELL: /bin/sh here, as for a user
    // whose shell is dash, so the commands hold no bash forms.
    const std::string on_a_terminal = "export B; printf x | SHELL=/bin/sh script -qec 'stty rows 25 cols 80; \"$B\" --no-title 2>err' /dev/null"
                                      " >/dev/null; s=$?; cat err; exit $s";
    struct echo_point {
        const char* where;
        std::string script;
        int status;
        const char* shown; // how the message shows the text
    } points[] = {
        {"a line of the ports settings file",
         "mkdir -p cfg/resitab; printf 'LPT\\033[2J\\r\\000X=/dev/null\\n' > cfg/resitab/ports;"
         " XDG_CONFIG_HOME=\"$PWD/cfg\" \"$B\" </dev/null",
         2, "line 1: unknown port 'LPT\\x1B[2J\\x0D\\x00X'"},
        {"the same text through --port", "\"$B\" --port $'LPT\\e[2J\\rX=/dev/null' </dev/null", 2,
         "'LPT\\x1B[2J\\x0DX'"},
        {"TERM, cut after 80 bytes",
         "export B; T=$(printf '\\033[2J%0300d' 0); export T; SHELL=/bin/sh script -qec 'env TERM=\"$T\" \"$B\"' /dev/null"
         " </dev/null",
         2,
         "terminal type '\\x1B[2J00000"},
        {"a file name in a message", "\"$B\" table $'no\\e[2Jsuch.tbl'", 2, "no\\x1B[2Jsuch.tbl: "},
        {"the file name of --title-png", "\"$B\" --title-png $'nowhere\\e[2J/t.png'", 1, "nowhere\\x1B[2J/t.png"},
        {"a file name in the fit report", "cp points.txt $'p\\e[2J.txt'; \"$B\" fit $'p\\e[2J.txt'", 0,
         "fit of p\\x1B[2J.txt: 5 points"},
        {"a file name in the firmware report",
         "cp model.json $'m\\e[2J.json'; \"$B\" firmware $'m\\e[2J.json' --circuit ratio:rref=430,bits=15 --from 0"
         " --to 100 --max-error 0.5 -o t.h",
         0, "(file m\\x1B[2J.json)"},
        {"a string of a model file", "\"$B\" convert cov.json 100C", 2, "names '\\x1B[2J'"},
        {"a catalogue line, on the command line",
         "printf 'P\\033,100,0.00385,-328,1562,a\\nP\\033,100,0.00385,-328,1562,b\\n' > RESITAB.DAT; \"$B\" list", 2,
         "code P\\x1B already on line 1"},
        {"a catalogue line, at the screen's end", "cd screen && " + on_a_terminal, 1,
         "code P\\x1B already on line 1"},
        {"a catalogue description in list's lines on a terminal",
         "mkdir listing && printf 'P1,100,0.00385,-328,1562,a\\033[2Jb\\n' > listing/RESITAB.DAT && cd listing &&"
         " export B && script -qec 'stty cols 100 rows 25; \"$B\" list' /dev/null </dev/null",
         0, "a\u2190[2Jb"}, // a code page 437 glyph, as on the screen
    };
    run_script("mkdir screen && printf 'P\\033,100,0.00385,-328,1562,a\\nP\\033,100,0.00385,-328,1562,b\\n'"
               " > screen/RESITAB.DAT",
               dir.path);
    for (const echo_point& p : points) {
        SCOPED_TRACE(p.where);
        const auto res = run_script(p.script, dir.path);
        const std::string said = res.out + res.err;
        EXPECT_EQ(raw_controls(said), "") << said;
        EXPECT_NE(said.find(p.shown), std::string::npos) << said;
        EXPECT_EQ(res.status, p.status) << said;
    }
    // TERM's text is cut where a message cuts a value, its length said.
    EXPECT_NE(run_script(points[2].script, dir.path).out.find("...(304 bytes)' is not known to terminfo"),
              std::string::npos);
}

// A "*/" in a file name the firmware report names would end the C header's
// comment in the middle: it is written "*\/" there, and the header
// compiles.
TEST(EchoPoints, AFileNameInTheFirmwareHeaderLeavesItsCommentWhole) {
    const temp_dir dir(false);
    run_script("mkdir 'a*'", dir.path);
    dir.write("a*/m.json", model_file());
    const auto made = run_script("\"$B\" firmware 'a*/m.json' --circuit ratio:rref=430,bits=15 --from 0 --to 100"
                                 " --max-error 0.5 -o t.h 2>/dev/null && grep -c 'file a\\*\\\\/m.json' t.h &&"
                                 " printf '#include \"t.h\"\\nint main(void) { return 0; }\\n' > m.c &&"
                                 " cc -std=c99 -Wall -Wextra -Werror -c m.c -o m.o",
                                 dir.path);
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    EXPECT_EQ(made.out, "1\n");
}

} // namespace
} // namespace resitab
