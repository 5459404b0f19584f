/*
 * Loads the table catalogue from a comma-separated text file into the global table_list, and stops
 * the program with a message on the cleared screen when that fails. get_tables finds the file and
 * reads it whole; read_catalogue then scans the text entry by entry and hands back an error text
 * instead of stopping, so the decision to quit stays with its caller.
 */
#include "shell/tables.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "shell/globals.h"
#include "shell/router.h"
#include "tool/box.h"

namespace resitab {

namespace {

int line_of(const std::string& text, long pos) {
    int line = 1;
    for (long i = 0; i < pos && i < static_cast<long>(text.size()); ++i)
        if (text[static_cast<size_t>(i)] == '\n') ++line;
    return line;
}

std::string damaged(int line, const char* what) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "RESITAB.DAT line %d: %s.", line, what);
    return buf;
}

// Tested while the value is still a long, because the cast to int16_t would change it: 32768 is
// refused, -32768 passes.
bool fits_int16(long v) { return v >= INT16_MIN && v <= INT16_MAX; }

// get_tables carries on after this call without a return, so it relies on quit() not coming back.
void fatal(const std::string& message) {
    con_window(1, 1, screen_cols, screen_rows);
    con_clrscr();
    con_puts(message.c_str());
    wait_key_available();
    quit();
}

} // namespace

std::string read_catalogue(const std::string& text) {
    for (auto& e : table_list) {
        // The descriptions are heap blocks owned by the entries, so they are freed before the
        // pointers are cleared; on a null pointer free does nothing.
        std::free(e.info);
        e = table_entry{};
    }
    ntables = 0;
    cust = 1;

    std::string buffer = text; // fmemopen needs a writable, stable buffer
    FILE* in = fmemopen(buffer.data(), buffer.size(), "r");
    std::string error;
    if (!in) return "RESITAB.DAT cannot be read.";
    // Blank lines before the first entry are skipped; the blanks in front of
    // its code on its own line stay part of the code.
    size_t first = buffer.find_first_not_of(" \t\n\v\f");
    // For "\n\n  P1," the first nonblank is at 4 and the newline before it at 1, so reading starts
    // at 2.
    size_t last_nl = buffer.rfind('\n', first == std::string::npos ? std::string::npos : first);
    if (last_nl != std::string::npos) std::fseek(in, static_cast<long>(last_nl + 1), SEEK_SET);

    while (ntables < max_tables) {
        // Taken before the scan, so that a message names the line where the entry begins.
        long start = std::ftell(in);
        // Wider buffers than the fields, so that a damaged line is noticed
        // instead of overrunning the entry.
        char code[64] = "", info[256] = "";
        float r0 = 0.0f, tcr = 0.0f;
        long tmin = 0, tmax = 0;
        // The closing \n in the format matches any run of white space, so blank lines between
        // entries are skipped too.
        int n = std::fscanf(in, "%63[^,], %f, %f, %li, %li,%255[^\n]\n", code, &r0, &tcr, &tmin,
                            &tmax, info);
        if (n <= 0) break;
        int line = line_of(buffer, start);
        // A newline inside code means the search for a comma ran on into the next line; one field
        // at the end of the text means no comma followed at all.
        if (std::strchr(code, '\n') || (n == 1 && std::feof(in))) {
            error = damaged(line, "no comma after the table code");
            break;
        }
        if (std::strlen(code) > 3) {
            error = damaged(line, "table code longer than 3 characters");
            break;
        }
        if (!fits_int16(tmin) || !fits_int16(tmax)) {
            error = damaged(line, "temperature out of range");
            break;
        }
        if (std::strlen(info) > 79) {
            error = damaged(line, "description longer than 79 characters");
            break;
        }
        // A short entry is still stored: "P1, 100, x" gives n = 2, with R0 100 and the other
        // fields zero or empty.
        if (n < 6) {
            // A partly read line ends here, so that its rest is not taken as
            // the start of the next entry.
            int c;
            while ((c = std::fgetc(in)) != EOF && c != '\n') {}
            std::fscanf(in, " ");
        }

        table_entry& e = table_list[static_cast<size_t>(ntables)];
        std::strcpy(e.code, code);
        e.r0 = r0;
        e.tcr = tcr;
        e.tmin_f = static_cast<int16_t>(tmin);
        e.tmax_f = static_cast<int16_t>(tmax);
        size_t len = std::strlen(info);
        e.info = static_cast<char*>(malloc1(len + 1));
        std::memcpy(e.info, info, len + 1);
        ++ntables;
    }
    std::fclose(in);
    // Index ntables stays empty for entry_or_empty: three tables fill 0 to 2, 3 is empty and the
    // custom slot is 4.
    cust = static_cast<int16_t>(ntables + 1);
    if (error.empty() && ntables == 0) error = "RESITAB.DAT holds no tables.";
    return error;
}

void get_tables() {
    std::string path = search_path(data_file_name);
    std::string text;
    if (path.empty() || !read_text_file(path, text))
        fatal("Cannot open data file RESITAB.DAT.  Press a key to exit ...");
    std::string error = read_catalogue(text);
    if (!error.empty()) fatal(error + "  Press a key to exit ...");
}

} // namespace resitab
