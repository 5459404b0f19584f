#include "platform/fatal.h"

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/keyboard.h"

namespace resitab {

void fatal(const char* message) {
    text_info info;
    con_gettextinfo(&info);
    con_window(1, 1, screen_cols, screen_rows);
    con_textattr(info.normattr);
    con_clrscr();
    con_puts(message);
    wait_key_available();
    con_clrscr();
    set_exit_message(message);
    program_exit(0);
}

} // namespace resitab
