#include "app/resitab.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "calc/calc.h"
#include "files/paths.h"
#include "ui/tblfile.h"
#include "help/rthelp.h"
#include "ui/print.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/files.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "app/router.h"
#include "app/select_table.h"
#include "app/tables.h"
#include "title/title.h"
#include "tool/box.h"
#include "tool/color.h"

namespace resitab {

void resitab_start(const char* table_file, bool show_title) {
    con_gettextinfo(&initial_info);
    get_tables();
    resitab::log_path();
    color();
    if (show_title && current_backend->title_default) {
        title();
        read_key_code(); // the key that ends the title is read and dropped
        leave_title();
    }
    con_window(1, 1, screen_cols, screen_rows);
    main_screen();
    io_error_handler = hard_error_handler;
    // A file that cannot be read says why and leaves t at no_table, so the
    // selection below opens.
    if (table_file) read_table(table_file, table_read::at_startup);
    // No table file gave a table: the user picks one before anything else.
    if (t == no_table) {
        t = 0;
        select_table();
    }
    router();
}

void reset_program_state() {
    close_all_windows();
    reset_globals();
    page_first = page_last = 0.0f;
    direction = 0;
    probe_drive = 0;
    initial_info = text_info{1, 1, screen_cols, screen_rows, 0x07, 0x07, 3, screen_rows, screen_cols, 1, 1};
    incr_choice = 1;
    help_topic = 0;
    reset_port_map();
    extra_search_dirs.clear();
}

void log_path() {
    store_current_directory(diskset.path);
    std::strcpy(diskset.name, "NONAME");
    store_current_directory(fileset.path);
    std::strcpy(fileset.name, "NONAME");
}

} // namespace resitab
