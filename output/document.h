// The table documents: the printed document, page by page (title, curve
// line, headings, a page body of the page writers, a form feed), which the
// printer, the printer format of disk files and the command line write; and
// the single-column layout of disk files and the command line.
#pragma once

#include <cstdint>
#include <cstdio>

#include "calc/curve.h"
#include "state/table_types.h"

namespace resitab {

// How a document ended.
enum class print_end { completed, quit_at_pause, esc_pressed, failed };

// What a printout on a printer adds to the document: stop is asked before
// every cell and line (true ends the document), pause between the sheets
// of single-sheet paper (false quits), escaped after each page and at the
// end (true: the document was stopped by the user).
struct print_hooks {
    bool (*stop)();
    bool (*pause)();
    bool (*escaped)();
};

// Writes the printed table document of the table settings, entry (its
// code, R0 and TCR head every page) and curve to stream, laid out by the
// printer settings.  settings.max may be lowered (see print_pair).  With
// hooks (a printer): stop is asked between output steps, and single sheets
// pause between pages, each page flushed to the port before its pause.
// Without (null: disk output, the command line): no polling, no pauses.
// Ends early, with failed, when the stream reports a write error.  Does not
// close stream.
print_end print_to_output(FILE* stream, const print_hooks* hooks, table_settings& settings, const table_entry& entry,
                          const curve& curve, const printer_settings& printer);

// Lines 15..20 leave no room for a 10-row block by the page rule; such a
// page still gets one block, so that every page moves the document on (its
// 16 lines are more than asked).  A page is also held to at most 32767
// values.
int16_t page_blocks(int16_t chars, int16_t lines);

// The fewest lines per page whose pages are no longer than asked: by the
// page rule, (lines - 10) / 11 blocks, at least one.
constexpr int16_t fewest_page_lines = 10 + 11;


// Writes the single-column layout of a table (its settings, entry and
// curve) to stream: "Vorna Table CODE", the heading, then one cell a line
// for settings.min + i x settings.incr, i = 0..n, with n = (max - min) / incr in double from the
// float increment (so 0.1 stops one short of max).  Stops at a write error
// (ferror on stream).  The command line writes the same layout.
void write_single_column(FILE* stream, table_settings& settings, const table_entry& entry, const curve& curve);

} // namespace resitab
