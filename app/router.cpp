/*
 * Paints the main screen and runs the command loop. Each pass refreshes the bounds, draws a page
 * from the shared view state and waits for a key, which either runs a command from the table or
 * moves the view one page. The command's after value decides whether the next page starts again at
 * the table's minimum.
 */
#include "app/router.h"

#include <cstring>

#include "calc/units.h"
#include "state/current.h"
#include "calcwin/custom.h"
#include "calcwin/quickcalc.h"
#include "ui/tblfile.h"
#include "help/rthelp.h"
#include "ui/print.h"
#include "ui/screen.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/version.h"
#include "state/globals.h"
#include "app/select_table.h"
#include "tool/color.h"
#include "tool/putxy.h"

namespace resitab {

float page_first = 0.0f;
float page_last = 0.0f;
int16_t direction = 0;
int16_t probe_drive = 0;

const char menu_bar[] =
    "{S}elect table   {P}rint table   {Q}uick calc   {C}ustom table   {F}ile   {H}elp   e{X}it";
const char credit_line[] = "Resitab RTD tables  v" RESITAB_VERSION_SHORT;
// 24 characters and the terminator: drawn from column 55, the text ends in column 78. A version
// text of another length stops the build.
static_assert(sizeof(credit_line) == 25);

void main_screen() {
    con_textattr(NORMAL);
    con_clrscr();
    // video_at counts rows from 0 and putxy from 1, so row 24 here is the credit line's row 25.
    for (int x = 0; x < screen_cols; ++x) {
        video_at(x, 0).attr = static_cast<uint8_t>(MAIN);
        video_at(x, 23).attr = static_cast<uint8_t>(MAIN);
        video_at(x, 24).attr = static_cast<uint8_t>(MESSAGE);
    }
    putxy(credit_line, 55, 25);
    putxy(menu_bar, 4, 1);
}

void hard_error_handler(int, uint16_t device_word) {
    if ((device_word & 0x8000) || (device_word & 0xFF) != probe_drive) {
        fatal("Hardware error:  Program terminated.");
    }
    // The low byte is 0 to 255 and cannot equal -1, so a further error ends the program until
    // another drive is being probed.
    probe_drive = -1;
}

namespace {

// The commands by letter; Alt+letter acts the same.
const command commands[] = {
    {'s', select_table, after_command::view_reset},
    {'p', print_table, after_command::view_reset},
    {'q', calculate, after_command::view_unchanged},
    {'c', custom_table, after_command::bounds_then_view_reset},
    {'f', file_menu, after_command::bounds_then_view_reset},
    {'h', rthelp, after_command::view_unchanged},
    {'x', quit, after_command::view_unchanged},
};

const command* find_command(int16_t code) {
    for (const auto& c : commands)
        if (code == c.letter || code == alt_key(c.letter)) return &c;
    return nullptr;
}

// The next page starts at the first value of the table.
void view_reset() {
    page_first = to_float_field(curset.min);
    direction = 0;
}

} // namespace

void router() {
    page_first = to_float_field(convert_to_unit(curset.low_f));
    direction = 0;
    for (;;) {
        putmsg(main_hint);
        set_min_max();
        print_screen(page_first, page_last, direction);
        const int16_t code = read_key_lower();
        if (const command* c = find_command(code)) {
            c->run();
            switch (c->after) {
            case after_command::view_reset: view_reset(); break;
            case after_command::bounds_then_view_reset:
                // view_reset reads curset.min, so the bounds come first.
                set_min_max();
                view_reset();
                break;
            case after_command::view_unchanged: break;
            }
            continue;
        }
        // Paging: at either end of the table the same page is drawn again.
        if (code == K_PGUP && page_first > curset.min + 0.0001) {
            // With a page of 100 to 149 at increment 1, Page Up makes 99 the last value and lays
            // out backward; Page Down makes 150 the first. The 0.0001 margin absorbs float
            // rounding at the table's ends.
            page_last = page_first - curset.incr;
            direction = 1;
        } else if (code == K_PGDN && page_last < curset.max - 0.0001) {
            page_first = page_last + curset.incr;
            direction = 0;
        }
    }
}

} // namespace resitab
