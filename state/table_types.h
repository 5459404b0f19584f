// The records of a table and its settings as types alone: what a table
// file, the catalogue and every writer hold.  Nothing here is the session:
// the screen's globals of these types are declared in state/globals.h, and
// a file that includes only this header cannot name them.
#pragma once

#include <cstdint>
#include <string>

namespace resitab {

struct table_settings {
    char unit = 'C';          // 'C' or 'F'
    int16_t type = 0;         // 0 temperature -> resistance, 1 resistance -> temperature
    float incr = 1.0f;        // step between rows, in the first column's unit
    int16_t low_f = 0;        // range limits, whole degF
    int16_t high_f = 100;
    int16_t min = 0;          // first-column bounds, recomputed by set_min_max
    int16_t max = 0;
};

struct printer_settings {
    int16_t port = 0;   // 0 LPT1, 1 LPT2, 2 COM1, 3 COM2
    int16_t chars = 80; // characters per line, 20..999
    int16_t lines = 66; // lines per page, 15..999
    int16_t paper = 1;  // 0 single sheet, 1 continuous
};

struct disk_settings {
    char name[9] = "TEMP";
    char path[70] = "";
    int16_t format = 0; // 0 printer layout, 1 single column
};

struct file_settings {
    char name[9] = "NONAME";
    char path[70] = "";
};

// One catalogue entry.  info points at the entry's description, a heap block
// of its own (or null for an empty slot).
struct table_entry {
    char code[4] = "";
    float r0 = 0.0f;
    float tcr = 0.0f;
    int16_t tmin_f = 0;
    int16_t tmax_f = 0;
    char* info = nullptr;
};

// One line of the catalogue file as read, the description in CP437;
// installed as a table_entry.
struct catalogue_entry {
    char code[4] = "";
    float r0 = 0.0f;
    float tcr = 0.0f;
    int16_t tmin_f = 0;
    int16_t tmax_f = 0;
    std::string info;
};

constexpr int max_tables = 100;

// Everything a table file holds, decoded.  A file holds no binding (a
// reader binds the curve again) and slot.info is null (the custom slot has
// no description).
struct tbl_record {
    table_settings curset;
    printer_settings printset;
    disk_settings diskset;
    file_settings fileset;
    int16_t table_type = 0;
    table_entry slot;
    double custompt[3] = {0.0, 0.0, 0.0};
    double customits[4] = {0.0, 0.0, 0.0, 0.0};
    char code[4] = "";
};

} // namespace resitab
