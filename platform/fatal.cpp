#include "platform/fatal.h"

#include <string>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace resitab {

namespace {

// The whole screen cleared in the normal attribute, the window reset to it.
void clear_whole_screen() {
    text_info info;
    con_gettextinfo(&info);
    con_window(1, 1, screen_cols, screen_rows);
    con_textattr(info.normattr);
    con_clrscr();
}

} // namespace

void fatal(const char* message) {
    clear_whole_screen();
    // The row holds the text; a longer one would run on into the next row.
    const std::string row = std::string(message).substr(0, screen_cols);
    con_puts(row.c_str());
    wait_key_available();
    fatal_end(message);
}

void fatal_end(const char* message) {
    clear_whole_screen();
    set_exit_message(message);
    program_exit(1);
}

} // namespace resitab
