/*
 * Fills the shared screen attributes with one of two fixed schemes; until color() or set_scheme()
 * has run they are all zero.
 */
#include "tool/color.h"

#include "platform/display.h"

namespace resitab {

int16_t MAIN, MAINHI, BOX, BOXHI, BOXREV, BOXREVHI, MESSAGE, MESSAGEHI, NORMAL, NORMALHI;

void set_scheme(int driver) {
    if (driver == 1 || driver == 2 || driver == 3 || driver == 9) {
        MAIN = 0x71, MAINHI = 0x74;
        BOX = 0x71, BOXHI = 0x74;
        BOXREV = 0x47, BOXREVHI = 0x4B;
        MESSAGE = 0x31, MESSAGEHI = 0x3B;
        NORMAL = 0x17, NORMALHI = 0x1C;
    } else {
        MAIN = 0x12, MAINHI = 0x1A;
        BOX = 0x02, BOXHI = 0x0A;
        BOXREV = 0x78, BOXREVHI = 0x70;
        MESSAGE = 0x22, MESSAGEHI = 0x2A;
        // NORMAL equals NORMALHI here, and both equal BOXREV, so the value alone cannot tell them
        // apart.
        NORMAL = 0x78, NORMALHI = 0x78;
    }
}

void color() { set_scheme(display_adapter()); }

} // namespace resitab
