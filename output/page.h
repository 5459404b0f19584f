// Table page layout: the column heading, the 16-character cell and the page
// body of 10-row blocks.  These are the only producers of table text; the
// screen, the printer and disk files all write through them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "calc/curve.h"
#include "state/table_types.h"

namespace resitab {

// Column headings, 20 characters each, CP437.
extern const char* const header_trf;
extern const char* const header_trc;
extern const char* const header_rtf;
extern const char* const header_rtc;

constexpr const char blank_cell[] = "                "; // 16 spaces
constexpr const char cell_separator[] = "    ";           // 4 spaces
constexpr int cell_width = 16;

// The 20-character heading of one column pair for settings' type and unit.
const char* header_string(const table_settings& settings);

// Formats into a 26-character buffer (longer text is cut) and writes the
// result to sink: the console stream (console_stream()), a file, a port or
// standard output alike.
void print1(FILE* sink, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One cell's values, apart from any text form, so that every output format
// computes its cells the same way.
struct pair_value {
    bool has_value; // false: the curve gives no value here; the cell is blank
    double first;   // the first-column value
    double second;  // the computed second column (ohm, or degrees in settings.unit)
};

// The cell of first-column value value: for a temperature-first table the
// resistance at that temperature, for a resistance-first one the
// temperature in settings.unit (never -0.0).  No value when the curve gives
// none, when no curve is bound, or past 9999 ohm; a resistance above 9999
// ohm also lowers settings.max to value (truncated), which blanks the rest
// of a page.  c is the table's curve.
pair_value compute_pair(double value, table_settings& settings, const curve& c);

// Writes the cell of first-column value value as text: "%7.1f %8.3f" with
// the value and the computed second column, or 16 spaces when there is no
// value (see compute_pair).
void print_pair(double value, FILE* sink, table_settings& settings, const curve& c);

// Where a page lies, as print_page lays it out: the value of its first
// slot (base), its first and last values (first rewritten for layout 1),
// and how many slots it has.
struct page_span {
    float base = 0, first = 0, last = 0;
    int16_t values = 0;
};
page_span page_span_of(const table_settings& settings, float first, float last, int16_t layout, int16_t width,
                        int16_t blocks);
// The value of slot k of page (k from 0, down each column in turn).
float page_slot(const table_settings& settings, const page_span& page, int k);
// Whether print_page writes a cell for slot value v of page rather than a
// blank one by place (within the page's first..last and settings.min..max;
// the curve may still give no value there).
bool slot_shown(const table_settings& settings, const page_span& page, float v);
// The first value of the last page that paging forward from settings.min
// reaches: each page laid out from its first (layout 0), the next from
// one increment past its last, until a page reaches settings.max.
float last_page_first(const table_settings& settings, int16_t width, int16_t blocks);

// Writes one page body: (width + 2) / 20 columns of blocks 10-row blocks,
// values running down each column, each block followed by an empty line.
// layout 0 lays the page out from first, layout 1 so that it ends at
// last (first is then rewritten).  On return last holds the value of the
// page's last slot.  Values outside first..last or settings.min..max are
// blank cells; settings.max may be lowered (see print_pair).
// stop, when not null, is asked before every cell and every line end; when
// it says yes the page ends there (last is already set).
// Precondition: settings.incr > 0.
void print_page(FILE* sink, table_settings& settings, const curve& cv, float& first,
                float& last, int16_t layout, int16_t width, int16_t blocks, bool (*stop)() = nullptr);

} // namespace resitab
