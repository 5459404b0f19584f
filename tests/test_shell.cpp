// The main screen, the message line, the key map and the exits, driven
// through the whole start-up on the headless backend.
#include <gtest/gtest.h>


#include <string>

#include "harness.h"
#include "platform/fatal.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "app/resitab.h"
#include "app/router.h"
#include "tool/color.h"

using namespace resitab;

namespace {

std::string catalogue() {
    std::string s;
    for (int i = 0; i < 15; ++i)
        s += "P" + std::to_string(i) + ", 100, 0.00385, -328, 1562,Platinum test sensor " + std::to_string(i) + "\n";
    return s;
}

// Starts the program in a directory holding a small catalogue and feeds it
// keys; returns how it ended.
ended start_with_keys(std::initializer_list<int16_t> keys, int* code = nullptr) {
    fresh_program();
    headless_keys(keys);
    return run_until_end([] { resitab_start(nullptr); }, code);
}

// The text of a cleared screen.
std::string blank_screen() {
    std::string s;
    for (int r = 1; r <= 25; ++r) s += std::string(80, ' ') + (r < 25 ? "\n" : "");
    return s;
}

} // namespace

TEST(Shell, MainScreenLayout) {
    temp_dir dir;
    dir.write("RESITAB.DAT", catalogue());
    ASSERT_EQ(start_with_keys({K_ESC}), ended::out_of_keys);
    EXPECT_EQ(headless_row(1),
              "   Select table   Print table   Quick calc   Custom table   File   Help   eXit  ");
    // The hot letters are highlighted, their neighbours are not.
    EXPECT_EQ(headless_attr(4, 1), MAINHI);  // S
    EXPECT_EQ(headless_attr(5, 1), MAIN);
    EXPECT_EQ(headless_attr(19, 1), MAINHI); // P
    EXPECT_EQ(headless_attr(76, 1), MAINHI); // X of eXit
    EXPECT_EQ(headless_attr(75, 1), MAIN);
    EXPECT_EQ(headless_attr(70, 24), MAIN); // columns 1..10 hold the highlighted "R/T Table:"
    EXPECT_EQ(headless_attr(40, 12), NORMAL);
    EXPECT_EQ(headless_attr(1, 25), MESSAGE);
    std::string last = headless_row(25);
    EXPECT_EQ(last.substr(0, 50), "Press the highlighted letter or PageUp/PageDown.  ");
    EXPECT_EQ(last.substr(54, 24), credit_line);
}

TEST(Shell, ExitKeys) {
    temp_dir dir;
    dir.write("RESITAB.DAT", catalogue());
    for (int16_t k : {int16_t('x'), int16_t('X'), alt_key('x')}) {
        int code = -1;
        EXPECT_EQ(start_with_keys({K_ESC, K_UP, K_RETURN, int16_t('z'), k}, &code), ended::program_exit) << k;
        EXPECT_EQ(code, 0);
        // The screen is left cleared in the attribute found at start-up.
        EXPECT_EQ(headless_screen(), blank_screen());
        EXPECT_EQ(headless_attr(1, 1), 0x07);
        EXPECT_EQ(headless_attr(80, 25), 0x07);
    }
}

TEST(Shell, MessageLineIsCutAtFiftyCharacters) {
    fresh_program();
    main_screen();
    putmsg("A hint that is far longer than the fifty columns of the message area");
    std::string last = headless_row(25);
    EXPECT_EQ(last.substr(0, 54), "A hint that is far longer than the fifty columns o    ");
    EXPECT_EQ(last.substr(54, 24), credit_line);
    putmsg("{S}hort");
    EXPECT_EQ(headless_row(25).substr(0, 6), "Short ");
    EXPECT_EQ(headless_attr(1, 25), MESSAGEHI);
    EXPECT_EQ(headless_attr(2, 25), MESSAGE);
}

TEST(Shell, HardwareErrors) {
    // A disk error on the drive being probed marks it and returns.
    fresh_program();
    probe_drive = 2;
    EXPECT_EQ(run_until_end([] { hard_error_handler(0, 0x0002); }), ended::returned);
    EXPECT_EQ(probe_drive, -1);
    // Once marked, or on another drive, or not a disk error: fatal.
    for (uint16_t word : {uint16_t(0x0002), uint16_t(0x0000), uint16_t(0x8000)}) {
        fresh_program();
        probe_drive = word == 0x0002 ? -1 : (word == 0 ? 1 : 0);
        headless_keys({'k'});
        int code = -1;
        EXPECT_EQ(run_until_end([&] { hard_error_handler(0, word); }, &code), ended::program_exit) << word;
        EXPECT_EQ(code, 1);
    }
    // The message stays on the screen until a key is pressed.
    fresh_program();
    probe_drive = 0;
    EXPECT_EQ(run_until_end([] { hard_error_handler(0, 0x8001); }), ended::out_of_keys);
    EXPECT_EQ(headless_row(1).substr(0, 36), "Hardware error:  Program terminated.");
}

TEST(Shell, CommandLettersUpperLowerAndAlt) {
    temp_dir dir;
    dir.write("RESITAB.DAT", catalogue());
    struct {
        char letter;
        const char* title; // the window the command opens
    } commands[] = {{'s', " Select Table "}, {'p', " Print Table "}, {'q', " Calculate "}, {'c', " Custom Table "}, {'h', " Topic "}};
    for (const auto& c : commands) {
        const int16_t keys[] = {int16_t(c.letter), int16_t(c.letter - 'a' + 'A'), alt_key(c.letter)};
        for (int16_t k : keys) {
            SCOPED_TRACE(k);
            // Esc leaves the start-up selection; the command then waits for keys.
            EXPECT_EQ(start_with_keys({K_ESC, k}), ended::out_of_keys);
            EXPECT_NE(headless_screen().find(c.title), std::string::npos);
        }
    }
    // Keys outside the key map only redraw the page.
    fresh_program();
    headless_keys({K_ESC});
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
    const std::string before = headless_screen();
    for (int16_t k : {int16_t('z'), int16_t(K_RETURN), int16_t(K_UP), int16_t(K_F1), alt_key('z')}) {
        EXPECT_EQ(start_with_keys({K_ESC, k}), ended::out_of_keys) << k;
        EXPECT_EQ(headless_screen(), before) << k;
    }
}

TEST(Shell, StartWithoutDataFile) {
    temp_dir dir;
    scoped_env path("PATH", dir.path.c_str());
    EXPECT_EQ(start_with_keys({}), ended::out_of_keys);
    EXPECT_EQ(headless_row(1).substr(0, 59), "Cannot open data file RESITAB.DAT.  Press a key to exit ...");
    int code = -1;
    EXPECT_EQ(start_with_keys({'k'}, &code), ended::program_exit);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(headless_screen(), blank_screen());
    EXPECT_EQ(headless_attr(40, 13), 0x07);
}

// The one fatal path: the message within its row, a key, then the terminal
// restored, the whole message on standard error and exit status 1.
TEST(Shell, FatalMessageFitsItsRowAndIsRepeatedOnStandardError) {
    const std::string message = "A fatal message longer than the row it is shown on: " + std::string(40, 'x') + " END";
    fresh_program();
    EXPECT_EQ(run_until_end([&] { fatal(message.c_str()); }), ended::out_of_keys);
    EXPECT_EQ(headless_row(1), message.substr(0, 80));
    EXPECT_EQ(headless_row(2), std::string(80, ' '));

    fresh_program();
    headless_keys({'k'});
    int code = -1;
    std::string err;
    EXPECT_EQ(run_catching_stderr([&] { fatal(message.c_str()); }, &err, &code), ended::program_exit);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(headless_keys_left(), 1u); // waited for the key without reading it
    EXPECT_EQ(err, message + "\n");
}
