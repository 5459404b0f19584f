#include "ui/screen.h"

#include <cstdio>
#include <string>

#include "state/current.h"
#include "output/page.h"
#include "platform/console.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "tool/color.h"
#include "tool/putxy.h"

namespace resitab {

void print_screen(float& first, float& last, int16_t layout) {
    // The screen page always has four columns, so four headings, each in
    // the highlight form of the attribute under it.
    const std::string heading = std::string("{") + header_string(curset);
    for (int x = 1; x <= 61; x += 20) putxy(heading.c_str(), x, 2);

    con_gotoxy(1, 3);
    con_textattr(NORMAL);
    print_page(console_stream(), curset, current_curve(), first, last, layout, 80, 2);
    putmsg(main_hint);
}

} // namespace resitab
