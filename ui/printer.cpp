/*
 * Edits the printer settings and prints the current table on the chosen port. The menu reopens its
 * window after each settings dialog, so it shows the values just stored in printset, and Begin
 * printing passes the port's name on. The printout then resolves the port's mapping, waits until
 * the port is ready, wraps the connection in a text stream and lets print_to_output write the
 * document, calling back through hooks for ESC and the sheet pause. The global escaped links those
 * hooks with the port's own polling, so it has to be cleared before the port is opened.
 */
#include "ui/printer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "state/current.h"
#include "ui/escape.h"
#include "output/document.h"
#include "ui/print.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/port_output.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "tool/box.h"
#include "tool/fltpt.h"
#include "tool/getstrs.h"
#include "tool/select.h"

namespace resitab {

namespace {

constexpr const char* menu_text =
    "{B}egin printing\n"
    "────────────────────────────\n"
    "{C}haracters per line:     @\n{L}ines per page:          @\nPaper {t}ype:     @\n{P}ort:                  @\n"_cp437;

// The values are positions in printer_menu's choice array as well as line numbers in menu_text, so
// a new item has to be added at the same place in all three.
enum menu_item : int16_t { item_begin, item_separator, item_chars, item_lines, item_paper, item_port, item_esc };

constexpr std::size_t message_limit = 75;      // error_msg shows nothing longer
constexpr std::size_t message_line_limit = 50; // the hints' part of the message line

// Asked before every cell and line of a printout: ESC ends it.
bool stop_printing() { return escape_pressed(); }

// Looks at the flag without reading the keyboard, unlike stop_printing, which consumes waiting
// keys.
bool printout_escaped() { return escaped != 0; }

// The single-sheet pause; true to go on.
bool paper_pause() {
    static const int16_t choice[] = {'c', 'q', K_ESC, 0};
    // The ESC window is on top here and has to go first. Only Continue puts it back, so after Quit
    // or ESC the caller must not close it again.
    end_escape();
    openwindow(28, 13, 45, 17, "", "");
    putwindow("  Insert paper\n    {C}ontinue\n      {Q}uit");
    const int16_t result = select(33, 15, 0, 2, 2, 8, ret0, choice, nullptr);
    closewindow();
    if (result != 0) return false;
    start_escape();
    return true;
}

// One number window: value stored when it lies in lo..hi.
void get_number(int16_t row, const char* label, int16_t& setting, long lo, long hi) {
    char field[8];
    std::snprintf(field, sizeof field, "%3d", setting);
    // A value of four digits is cut, not refused: 1234 is offered as "123".
    field[3] = '\0'; // the field holds 3 characters
    openwindow(20, row - 1, 51, row + 1, "", "");
    putwindow(label);
    const int16_t end = getstring(46, row, 3, field);
    closewindow();
    if (end == K_ESC) return;
    long value = 0;
    // Text that is no whole number counts as 0, which lies below both callers' lower limits (20
    // and 15) and so ends in the range message.
    if (!text_to_whole(field, &value)) value = 0;
    if (value > hi || value < lo)
        error_msg(" Value out of range");
    else
        setting = to_int16(value);
}

} // namespace

int16_t show_print_menu(int16_t item) { return item == item_separator ? 1 : 0; }

void printer_menu() {
    static const int16_t choice[] = {'b', 1, 'c', 'l', 't', 'p', K_ESC, 0};
    for (;;) {
        const int16_t depth = nwind;
        openwindow(18, 5, 47, 12, " Print to Printer ", "");
        putmsg("Prints table to printer.");
        char chars[8], lines[8];
        std::snprintf(chars, sizeof chars, "%3d", printset.chars);
        std::snprintf(lines, sizeof lines, "%3d", printset.lines);
        // A value outside its list can only come from a damaged table file.
        const char* paper = printset.paper == 0 ? "Single Sheet" : printset.paper == 1 ? "  Continuous" : "     Unknown";
        // Tested before port_names is indexed, both for the text shown and for Begin printing.
        const bool port_known = printset.port >= 0 && printset.port < port_count;
        const char* port = port_known ? port_names[printset.port] : "None";
        putwindow(menu_text, {chars, lines, paper, port});

        const int16_t result = select(19, 6, 0, 6, 6, 28, show_print_menu, choice, nullptr);
        bool leave = false;
        switch (result) {
        case item_begin:
            if (port_known)
                print_to_printer(port_names[printset.port]);
            else
                error_msg(" No printer port chosen");
            leave = true;
            break;
        case item_chars: get_chars(); break;
        case item_lines: get_lines(); break;
        case item_paper: get_paper_type(); break;
        case item_port: get_port(); break;
        case item_separator: break;
        default: leave = true; break;
        }
        while (nwind > depth) closewindow();
        if (leave) return;
    }
}

void get_chars() { get_number(10, "Characters per line:", printset.chars, 20, 999); }

void get_lines() { get_number(11, "Lines per page:", printset.lines, 15, 999); }

void get_paper_type() {
    static const int16_t choice[] = {'s', 'c', K_ESC, 0};
    openwindow(20, 11, 50, 14, " Paper type ", "");
    putwindow("{S}ingle sheet\n{C}ontinuous");
    // An unknown paper value opens the window on Continuous; ESC still leaves that value in
    // printset, since only results 0 and 1 are stored.
    const int16_t start = printset.paper == 0 || printset.paper == 1 ? printset.paper : 1;
    const int16_t result = select(21, 12, start, 2, 2, 29, ret0, choice, nullptr);
    closewindow();
    if (result == 0 || result == 1) printset.paper = result;
}

void get_port() {
    static const int16_t choice[] = {'1', '2', 'c', 'o', K_ESC, 0};
    openwindow(20, 12, 40, 17, " Printer port ", "");
    putwindow("LPT {1}\nLPT {2}\n{C}OM 1\nC{O}M 2");
    const int16_t start = printset.port >= 0 && printset.port < port_count ? printset.port : 0;
    const int16_t result = select(21, 13, start, 4, 4, 19, ret0, choice, nullptr);
    closewindow();
    // The line number is stored as the port number, so the window's lines must keep the order of
    // port_names.
    if (result >= 0 && result < port_count) printset.port = result;
}

int16_t printer_ready(int port, const port_mapping& mapping) {
    static const int16_t choice[] = {'q', 'c', 0};
    for (;;) {
        std::string why;
        if (port_ready(port, mapping, why)) return 1;
        std::string hint = port_message("", port, mapping, why, message_line_limit);
        std::erase_if(hint, [](char c) { return c == '{' || c == '}'; }); // no markup from a file name
        putmsg(hint.c_str());
        openwindow(28, 13, 48, 17, " Error ", "");
        putwindow(" Printer not ready\n       {Q}uit\n     {C}ontinue");
        const int16_t result = select(34, 15, 0, 2, 2, 8, ret0, choice, nullptr);
        closewindow();
        // Only Continue (1) goes round to test the port again; any other result gives up.
        if (result != 1) return 0;
    }
}

std::string port_message(const char* lead, int port, const port_mapping& mapping, const std::string& reason,
                         std::size_t limit) {
    const std::string name = port >= 0 && port < port_count ? port_names[port] : "?";
    std::string where = describe_mapping(mapping);
    std::string why = reason;
    auto whole = [&] { return std::string(lead) + name + " (" + where + "): " + why; };
    // The mapping gives way first, keeping its end (the file or device name)
    // and at least 12 characters of it, then the reason.
    if (whole().size() > limit) {
        // With limit 75, lead " Cannot print to ", LPT1 and a reason of 17 characters, fixed is
        // 43. A mapping of 40 makes 83, so keep is 75 - 43 - 3 = 29, and the dots plus 29
        // characters bring the text to exactly 75.
        const std::size_t fixed = whole().size() - where.size();
        const std::size_t keep = fixed + 15 <= limit ? limit - fixed - 3 : 12;
        if (keep < where.size()) where = "..." + where.substr(where.size() - keep);
    }
    if (whole().size() > limit) {
        const std::size_t over = whole().size() - limit;
        // The three dots take room too, so over + 3 characters are dropped: 5 too many costs the
        // reason its last 8. A reason no longer than that vanishes altogether.
        why = why.size() > over + 3 ? why.substr(0, why.size() - over - 3) + "..." : "";
    }
    std::string text = whole();
    if (text.size() > limit) text.resize(limit);
    return text;
}

void print_to_printer(const char* port_name) {
    const int port = port_index(port_name);
    if (port < 0) {
        error_msg(" No printer port chosen");
        return;
    }
    // The spooler's default destination is asked for here, not at start-up.
    const port_mapping mapping = resolve_port(port);
    if (!printer_ready(port, mapping)) return;

    // A 1 left by an earlier printout would make escape_pressed report ESC at once, and port_open
    // is already given that function.
    escaped = 0;
    std::string why;
    port_connection* connection = port_open(port, mapping, escape_pressed, why);
    FILE* stream = connection ? open_port_stream(connection) : nullptr;
    if (!stream) {
        // With a connection but no stream, the reason is in errno; otherwise port_open has left it
        // in why.
        if (connection) why = std::strerror(errno);
        error_msg(port_message(" Cannot print to ", port, mapping, why).c_str());
        return;
    }

    // When the program ends in the middle (a fatal error in a dialog), the
    // port is still given back, without waiting on it.
    struct close_on_unwind {
        FILE* stream;
        port_connection* connection;
        ~close_on_unwind() {
            if (!stream) return;
            // Abandoning comes before fclose because fclose flushes what is still buffered and
            // could otherwise wait on a stalled port.
            port_abandon(connection);
            std::fclose(stream);
        }
    } guard{stream, connection};

    start_escape();
    static const print_hooks printer_hooks{stop_printing, paper_pause, printout_escaped};
    const print_end end = print_to_output(stream, &printer_hooks, curset, current_entry(), current_curve(), printset);
    // Disarms the guard, as the stream is closed below and must not be closed twice.
    guard.stream = nullptr;
    const bool failed = end == print_end::failed;
    if (end == print_end::esc_pressed || failed) port_abandon(connection); // nothing may block now
    if (end == print_end::esc_pressed) {
        // What the stream holds goes out now or is dropped; then the closing
        // newline has its own try, also after a stalled write gave up.
        std::clearerr(stream);
        std::fflush(stream);
        std::clearerr(stream);
        port_last_try(connection);
        std::fputc('\n', stream);
    }
    // Buffered text may reach the port only now, so a failed close counts as a failed printout
    // even when print_to_output reported none.
    const bool closed = std::fclose(stream) == 0;
    if (end != print_end::quit_at_pause) end_escape();
    // A printout ended by ESC shows no error, whatever the close returned. The port's last error
    // is read after fclose so that it covers the final flush.
    if (end != print_end::esc_pressed && (failed || !closed))
        error_msg(port_message(" Printing stopped, ", port, mapping, port_last_error()).c_str());
}

} // namespace resitab
