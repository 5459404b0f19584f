#include "ui/disk.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "state/current.h"
#include "files/paths.h"
#include "output/document.h"
#include "ui/print.h"
#include "ui/printer.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/textstream.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/getstrs.h"
#include "tool/select.h"

namespace resitab {

namespace {

// The @ marks are filled in order from the list given to putwindow: name, path, format. A line
// added here also needs its place in menu_item and in the choice keys.
constexpr const char* menu_text =
    "{P}rint to disk\n"
    "────────────────────────────────\n"
    "{F}ilename (*.RTD): @\nP{a}th:             @\nF{o}rmat:           @\n"_cp437;

enum menu_item : int16_t { item_print, item_separator, item_name, item_path, item_format, item_esc };

// error_msg shows nothing at all for a longer text, so a long reason is cut here rather than lost.
constexpr std::size_t message_limit = 75;

// The text stream's bytes go straight to the output file's descriptor;
// its commit then syncs and closes it.
ssize_t fd_write(void* context, const char* data, size_t size) {
    return ::write(fileno(static_cast<FILE*>(context)), data, size);
}

std::string write_failed(const std::string& target, const std::string& why) {
    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string text = " Cannot write " + base + ": " + why;
    if (text.size() > message_limit) text.resize(message_limit);
    return text;
}

} // namespace

int16_t show_disk_menu(int16_t item) { return item == item_separator ? 1 : 0; }

void print_to_disk_menu() {
    // The keys stand in the order of menu_item: 'f' at index 2 matches item_name, and the 1 holds
    // the separator's place.
    static const int16_t choice[] = {'p', 1, 'f', 'a', 'o', K_ESC, 0};
    for (;;) {
        const int16_t depth = nwind;
        openwindow(18, 6, 51, 12, " Print to Disk ", "");
        putmsg("Prints table to disk.");
        const std::string path = shown_path(diskset.path);
        // Any format but 0 is written as a single column, so it is named so.
        const char* format = diskset.format == 0 ? "Printer Format" : "Single Column";
        putwindow(menu_text, {diskset.name, path.c_str(), format});

        const int16_t result = select(19, 7, 0, 5, 5, 32, show_disk_menu, choice, nullptr);
        bool leave = false;
        switch (result) {
        case item_print:
            print_to_disk();
            leave = true;
            break;
        case item_name: get_print_filename(); break;
        case item_path: get_print_path(); break;
        case item_format: get_disk_format(); break;
        case item_separator: break;
        default: leave = true; break;
        }
        while (nwind > depth) closewindow();
        if (leave) return;
    }
}

void print_to_disk() {
    if (!check_path(diskset.path)) {
        error_msg(" Invalid path or file");
        return;
    }
    const std::string target = full_file_name(diskset.path, diskset.name, ".RTD");
    output_file out;
    if (const std::string why = out.open(target); !why.empty()) {
        // The system's refusal is the file that cannot be created; a
        // target the output rule refuses (a FIFO with no reader, a
        // read-only file) says what it is.
        error_msg(out.error() ? " Cannot open file" : write_failed(target, why).c_str());
        return;
    }
    FILE* stream = open_text_stream(byte_sink{fd_write, nullptr, out.stream()}, text_crlf);
    if (!stream) {
        error_msg(" Cannot open file");
        return;
    }
    if (diskset.format == 0)
        print_to_output(stream, 0, curset, current_entry(), current_curve(), printset);
    else
        write_single_column(stream, curset, current_entry(), current_curve());
    int err = std::ferror(stream) ? (errno ? errno : EIO) : 0;
    if (std::fclose(stream) != 0 && err == 0) err = errno ? errno : EIO;
    if (err == 0) err = out.commit(); // nothing staged is left when it fails
    if (err != 0) error_msg(write_failed(target, std::strerror(err)).c_str());
}

void get_print_filename() {
    // Eight characters and the terminator; the zero fill ends the text even when all eight are
    // copied.
    char field[9] = {};
    std::memcpy(field, diskset.name, strnlen(diskset.name, 8));
    openwindow(20, 10, 32, 12, " Filename ", "");
    // putattr counts cells from 0 and getstring from 1, so columns 21 to 28 here are the eight
    // cells of the field starting at 22.
    putattr(BOXREV, 21, 10, 28, 10);
    if (getstring(22, 11, 8, field) != K_ESC) {
        if (valid_file(field))
            std::strcpy(diskset.name, field);
        else
            error_msg(" Invalid file name");
    }
    closewindow();
}

void get_print_path() {
    char field[path_field_size] = {};
    std::memcpy(field, diskset.path, strnlen(diskset.path, sizeof field - 1));
    openwindow(20, 11, 42, 13, " Path ", "");
    // Eighteen cells are visible, the same width getlongstring is given; the text itself may be
    // longer.
    putattr(BOXREV, 21, 11, 38, 11);
    // The field takes as much as the stored directory holds, so a directory
    // of 66 to 69 bytes is never cut when Return keeps it.
    if (getlongstring(22, 12, 18, to_int16(path_field_size - 1), field) != K_ESC) {
        if (check_path(field))
            std::strcpy(diskset.path, field); // as typed: the case names the directory
        else
            error_msg(" Invalid path");
    }
    closewindow();
}

void get_disk_format() {
    static const int16_t choice[] = {'p', 's', K_ESC, 0};
    openwindow(20, 12, 44, 15, " Format ", "");
    putwindow("Format same as {p}rinter\nOutput in {s}ingle column");
    const int16_t start = diskset.format == 0 ? 0 : 1;
    const int16_t result = select(21, 13, start, 2, 2, 23, ret0, choice, nullptr);
    closewindow();
    // Any other result, as after ESC, leaves the format alone.
    if (result == 0 || result == 1) diskset.format = result;
}

} // namespace resitab
