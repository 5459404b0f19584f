#include "shell/resitab.h"

#include "files/paths.h"
#include "files/tblfile.h"
#include "platform/console.h"
#include "platform/files.h"
#include "shell/globals.h"
#include "shell/router.h"
#include "shell/select_table.h"
#include "shell/tables.h"
#include "tool/color.h"

namespace resitab {

void resitab_start(const char* table_file) {
    con_gettextinfo(&initial_info);
    get_tables();
    resitab::log_path();
    color();
    con_window(1, 1, screen_cols, screen_rows);
    main_screen();
    io_error_handler = hard_error_handler;
    // A file that cannot be read says why and leaves t at no_table, so the
    // selection below opens.
    if (table_file) read_table(table_file);
    // No table file gave a table: the user picks one before anything else.
    if (t == no_table) {
        t = 0;
        select_table();
    }
    router();
}

} // namespace resitab
