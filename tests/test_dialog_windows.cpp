// Where every dialog's window lies: each one opened on the headless
// backend and left waiting for a key, its frame rectangle read from the
// window stack and from the screen (corners where the frame is, nothing of
// the frame one row below or one column right of it).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calcwin/custom.h"
#include "calcwin/quickcalc.h"
#include "dialog_fixture.h"
#include "help/rthelp.h"
#include "ui/disk.h"
#include "ui/messages.h"
#include "ui/print.h"
#include "ui/printer.h"
#include "ui/tblfile.h"

using namespace resitab;
using dialog::cells;

namespace {

// Both ends are inclusive and count from 1 on the 80 by 25 screen: {16, 2, 45, 11} is a frame 30
// columns wide and 10 rows high, borders included.
struct rect {
    int x1, y1, x2, y2;
};

// EXPECT_EQ on two rects needs this, and it compares all four edges, so a window of the right size
// in the wrong place still fails.
bool operator==(const rect& a, const rect& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

// GoogleTest prints a rect through this when a comparison fails.
std::ostream& operator<<(std::ostream& o, const rect& r) {
    return o << "columns " << r.x1 << ".." << r.x2 << ", rows " << r.y1 << ".." << r.y2;
}

// True for a corner of a single-line or a double-line frame. Other line-drawing characters, such
// as edges and junctions, give false.
bool corner(int x, int y) {
    const std::string c = cells(x, y, 1);
    return c == "┌" || c == "┐" || c == "└" || c == "┘" || c == "╔" || c == "╗" || c == "╚" || c == "╝";
}

} // namespace

TEST(DialogWindows, EachOpensWhereItBelongs) {
    using dialog::start;
    // Each entry calls its dialog directly, without going through the menus, with arguments that
    // make it open its window: the zero coefficients, for instance, bring up the out-of-range
    // messages.
    const struct {
        const char* what;
        std::function<void()> open;
        rect window; // the topmost window's frame
    } dialogs[] = {
        {"Print Table", [] { print_table(); }, {16, 2, 45, 11}},
        {"unit", [] { get_units('C'); }, {14, 8, 47, 11}},
        {"increment", [] { get_incr(); }, {14, 9, 46, 13}},
        {"orientation", [] { get_type(0); }, {14, 11, 47, 14}},
        {"range", [] {
             int16_t lo = 32, hi = 212;
             get_range(lo, hi, 'C');
         }, {14, 10, 47, 13}},
        {"Print to Printer", [] { printer_menu(); }, {18, 5, 47, 12}},
        {"characters per line", [] { get_chars(); }, {20, 9, 51, 11}},
        {"lines per page", [] { get_lines(); }, {20, 10, 51, 12}},
        {"paper type", [] { get_paper_type(); }, {20, 11, 50, 14}},
        {"printer port", [] { get_port(); }, {20, 12, 40, 17}},
        {"Print to Disk", [] { print_to_disk_menu(); }, {18, 6, 51, 12}},
        {"disk file name", [] { get_print_filename(); }, {20, 10, 32, 12}},
        {"disk path", [] { get_print_path(); }, {20, 11, 42, 13}},
        {"disk format", [] { get_disk_format(); }, {20, 12, 44, 15}},
        {"Calculate", [] { calculate(); }, {30, 2, 60, 5}},
        {"Custom Table", [] { custom_table(); }, {40, 2, 70, 6}},
        {"Base resistance", [] { enter_r0(); }, {42, 5, 80, 7}},
        {"Platinum Coefficients", [] { enter_pt_coeff(); }, {42, 6, 72, 9}},
        {"Callendar-Van Dusen coefficients", [] { enter_cvd_coeff(); }, {44, 8, 61, 13}},
        {"ITS-90 coefficients", [] { enter_its_coeff(); }, {43, 9, 61, 15}},
        {"CVD out of range", [] { valid_cvd_coeff(0, 0, 0); }, {28, 13, 53, 19}},
        {"ITS-90 out of range", [] { valid_its_coeff(2, 0, 0, 0); }, {28, 13, 53, 17}},
        {"File", [] { file_menu(); }, {47, 2, 80, 7}},
        {"table file name", [] { get_filename(); }, {49, 6, 61, 8}},
        {"table file path", [] { get_path(); }, {49, 7, 71, 9}},
        {"error", [] { error_msg(" Value out of range"); }, {30, 15, 51, 17}},
        {"Help", [] { rthelp(); }, {16, 2, 80, 23}},
    };
    // A failed ASSERT leaves the whole test, so the dialogs after it go unchecked; a failed EXPECT
    // lets the loop go on.
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.what);
        start();
        // With no key queued the dialog stops at its first wait, its window still open. Any other
        // ending means it did not wait there, and the stack would not show what is to be measured.
        ASSERT_EQ(run_until_end(d.open), ended::out_of_keys);
        // With no window open the index below would be -1.
        ASSERT_GE(nwind, 1);
        const window& w = windlist[nwind - 1];
        const rect got{w.x1, w.y1, w.x2, w.y2};
        EXPECT_EQ(got, d.window);
        const rect& r = d.window;
        // The screen is read at the expected rectangle, not at the recorded one, so a frame drawn
        // elsewhere than its window entry says fails here.
        EXPECT_TRUE(corner(r.x1, r.y1) && corner(r.x2, r.y1) && corner(r.x1, r.y2) && corner(r.x2, r.y2))
            << headless_screen();
        if (nwind == 1) {
            // Nothing of this frame beyond it (a window under it may have
            // its own there).
            if (r.y2 < 25) {
                EXPECT_FALSE(corner(r.x1, r.y2 + 1)) << headless_screen();
            }
            // A frame ending at column 80, as Help does, has no column to its right to look at.
            // Print Table, ending at column 45 and row 11, is probed at column 46 of that row.
            if (r.x2 < 80) {
                EXPECT_FALSE(corner(r.x2 + 1, r.y2)) << headless_screen();
            }
        }
    }
}
