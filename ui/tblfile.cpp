#include "ui/tblfile.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "calc/calc.h"
#include "state/current.h"
#include "files/paths.h"
#include "files/tblformat.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "state/record.h"
#include "ui/messages.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/getstrs.h"
#include "tool/select.h"

namespace resitab {

namespace {

constexpr const char table_ext[] = ".TBL";

// The warning window for a file that exists.  True for W (or Return on its
// line); C, Return on Cancel and Esc give false.
bool write_over() {
    static const int16_t choice[] = {'w', 'c', K_ESC, 0};
    openwindow(49, 5, 66, 9, " Warning ", "");
    putwindow("File exists:\n{W}rite over file\n{C}ancel");
    const int16_t result = select(50, 7, 0, 2, 2, 16, ret0, choice, nullptr);
    closewindow();
    return result == 0;
}

// The reason a save failed, cut so that the error window shows it.
void save_failed(const std::string& why) {
    std::string message = " Table file not saved: " + why;
    if (message.size() > 75) message.resize(75);
    error_msg(message.c_str());
}

bool file_exists(const std::string& name) {
    struct stat st;
    return lstat(name.c_str(), &st) == 0;
}

} // namespace

std::string make_filename() { return full_file_name(fileset.path, fileset.name, table_ext); }

void file_menu() {
    static const int16_t choice[] = {'r', 's', 'f', 'a', K_ESC, 0};
    putmsg("Save current table to disk or read back in.");
    for (;;) {
        openwindow(47, 2, 80, 7, " File ", "");
        const std::string path = shown_path(fileset.path);
        putwindow("{R}ead table\n{S}ave table\n{F}ilename (.TBL): @\nP{a}th:            @\n",
                  {fileset.name, path.c_str()});
        const int16_t result = select(48, 3, 0, 4, 4, 32, ret0, choice, nullptr);
        switch (result) {
        case 0:
            read_table(make_filename(), table_read::from_menu);
            closewindow();
            return;
        case 1:
            save_table(make_filename());
            closewindow();
            return;
        case 2:
            get_filename();
            closewindow();
            break;
        case 3:
            get_path();
            closewindow();
            break;
        case 4:
            closewindow();
            return;
        default:
            closewindow();
            break;
        }
    }
}

int get_filename() {
    char text[sizeof fileset.name];
    std::memcpy(text, fileset.name, sizeof text);
    openwindow(49, 6, 61, 8, " Filename ", "");
    if (getstring(51, 7, 8, text) == K_ESC) {
        closewindow();
        return 0;
    }
    if (valid_file(text)) {
        std::memcpy(fileset.name, text, sizeof fileset.name);
        new_file = 1;
    } else {
        error_msg(" Invalid file name");
    }
    closewindow();
    return 1;
}

void get_path() {
    char text[path_field_size];
    std::memcpy(text, fileset.path, sizeof text);
    openwindow(49, 7, 71, 9, " Path ", "");
    putattr(BOXREV, 50, 7, 67, 7);
    // The field takes as much as the stored directory holds, so that a long
    // directory shown and accepted unchanged is not cut into another one.
    if (getlongstring(51, 8, 18, to_int16(path_field_size - 1), text) == K_ESC) {
        closewindow();
        return;
    }
    // A directory keeps its case: on this system another case names
    // another directory.
    if (check_path(text)) {
        std::memcpy(fileset.path, text, sizeof fileset.path);
        new_file = 1;
    } else {
        error_msg(" Invalid path");
    }
    closewindow();
}

void save_table(const std::string& given) {
    std::string name = given;
    if (strcasecmp(fileset.name, "NONAME") == 0) {
        if (get_filename() == 0) return;
        name = make_filename();
    }
    if (!check_path(fileset.path)) {
        error_msg(" Invalid path or file");
        return;
    }
    // A file whose name differs only in case is this file: write that one
    // rather than a second one beside it.
    const std::string target = existing_name(name);
    bool replace = new_file == 0;
    if (!replace && file_exists(target)) {
        if (!write_over()) return;
        replace = true;
    }

    const tbl_bytes image = encode_tbl(state_record());
    // The staged file goes with out however the save ends (the program may
    // end inside the question below).
    output_file out;
    if (const std::string why = out.open(target); !why.empty()) {
        // A target the output rule refuses says what it is; the system's
        // refusal is the directory's.
        if (out.error()) error_msg("Access to directory denied ");
        else save_failed(why);
        return;
    }
    std::fwrite(image.data(), 1, image.size(), out.stream());
    if (const int err = out.finish()) {
        save_failed(std::strerror(err));
        return;
    }
    // A first save must not write over a file without asking, even one
    // that appeared after the question above: the no-replace rename says.
    int err = out.place(replace);
    if (err == EEXIST && !replace) {
        if (!write_over()) return;
        err = out.place(true);
    }
    if (err) {
        save_failed(std::strerror(err));
        return;
    }
    new_file = 0;
}

void read_table(const std::string& name, table_read when) {
    std::string bytes;
    if (!read_binary_file(existing_name(name), bytes, tbl_size)) {
        error_msg("Cannot open file ");
        return;
    }
    // The whole record is checked before anything changes.
    tbl_record r;
    std::string why = decode_tbl(bytes, r);
    if (!why.empty()) {
        error_msg(why.c_str());
        return;
    }
    const int16_t n = record_table(r);
    if (n < 0 && when == table_read::from_menu) {
        // The session has a table to keep: refused like a damaged file.
        error_msg(unknown_code_message);
        return;
    }
    if (n < 0) {
        // Fatal at start-up: the error window, then the terminal restored,
        // the message on standard error and exit status 1.
        constexpr const char* fatal_text = "Error in file; aborting program ";
        error_msg(fatal_text);
        fatal_end(fatal_text);
    }
    if (n == cust) why = check_custom_slot(r);
    if (!why.empty()) {
        error_msg(why.c_str());
        return;
    }
    take_record(r, n);

    show_current_table();
    con_textattr(NORMAL);

    if (!check_path(fileset.path)) store_current_directory(fileset.path);
    if (!check_path(diskset.path)) store_current_directory(diskset.path);
}

} // namespace resitab
