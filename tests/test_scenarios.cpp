// Whole-program scenarios: start-up on a small catalogue, then commands
// through the command loop as a user types them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "harness.h"
#include "ui/print.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "app/resitab.h"

using namespace resitab;

using dialog::cells;

namespace {

const char catalogue[] =
    "P1, 100, 0.00385, -328, 1562,Platinum 100\n"
    "C1, 10, 0.00427, -148, 500,Copper 10\n";

std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int16_t> typed(const std::string& text) { return {text.begin(), text.end()}; }

// Starts the program and feeds it keys until they run out; the screen is
// then as the user would see it waiting for the next key.
void run_program(const std::vector<int16_t>& keys) {
    fresh_program();
    incr_choice = 1;
    headless_keys(keys);
    ASSERT_EQ(run_until_end([] { resitab_start(nullptr); }), ended::out_of_keys);
    EXPECT_EQ(headless_keys_left(), 0u);
}

} // namespace

// Esc at the start-up selection takes the first table; the unit set in the
// Print Table menu reaches the headings; quick calc converts in that unit
// and leaves the view as it was; a new R0 makes a custom table that the
// status line names.
TEST(Scenario, UnitQuickCalcAndNewR0) {
    temp_dir dir;
    dir.write("RESITAB.DAT", catalogue);

    const std::vector<int16_t> to_f = {K_ESC, 'p', 'u', 'f', K_ESC};
    run_program(to_f);
    const std::string heading = " T (°F)   R  (Ω)    ";
    EXPECT_EQ(headless_row(2), heading + heading + heading + heading);
    EXPECT_EQ(cells(1, 5, 16), " -328.0   18.494");
    EXPECT_EQ(cells(1, 24, 57), "R/T Table:  P1    Platinum:        100 Ω at 0°C   0.00385");
    const std::string view = headless_screen();

    // Quick calc in degF: 212 F is 100 C on the curve.
    const std::vector<int16_t> calc = {'q', K_DOWN};
    run_program(to_f + calc + typed("212\r"));
    EXPECT_EQ(cells(31, 3, 29), "Resistance (Ω):   138.4998   ");
    EXPECT_EQ(cells(31, 4, 29), "Temperature (°F): 212        ");
    run_program(to_f + calc + typed("212\r") + std::vector<int16_t>{K_ESC});
    EXPECT_EQ(headless_screen(), view);

    // A new R0: the custom slot, named on the status line, in use by the view.
    const std::vector<int16_t> r0 = {'c', 'r', K_BACKSPACE, K_BACKSPACE, K_BACKSPACE, '5', '0', '0', K_RETURN, 'p'};
    run_program(to_f + r0);
    EXPECT_EQ(t, cust);
    EXPECT_EQ(cells(1, 24, 64), "R/T Table:  PX    Custom Platinum:        500 Ω at 0°C   0.00385");
    EXPECT_EQ(headless_row(2), heading + heading + heading + heading);
    EXPECT_EQ(cells(1, 5, 16), " -328.0   92.468");
}
