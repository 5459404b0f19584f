// The writers of a whole table, one for each of table's formats (their
// rows are in output/formats): the single-column layout, the printed
// document, CSV, JSON and the printed document as a PDF.  Each takes the
// table as values (table_output) and writes to a stream it neither flushes
// nor closes, so the command line, the web page and the Python module
// write the same bytes wherever they go.
#pragma once

#include <cstdio>
#include <optional>
#include <vector>

#include "calc/curve.h"
#include "output/calib_columns.h"
#include "output/export.h"
#include "output/formats.h"
#include "output/pdf_document.h"
#include "state/table_types.h"

namespace resitab {

// Everything a table writer may use; each uses what its format carries.
// The formats the web page offers (in_page) write a part of the rows at a
// time as well (part), so that a long table is made a block at a time.
struct table_output {
    table_entry entry;         // code, R0, TCR (info unused)
    table_settings settings;   // unit, orientation, increment, range, first-column bounds
    printer_settings printer;  // the printed document's characters and lines
    curve table_curve;
    bool exact_r0 = false;     // R0 is the curve's double (a model file's), not the entry's float
    row_span rows;             // csv, json: the rows, stepped by the increment as typed
    double increment = 1.0;    // json: the increment as a double
    int decimals = -1;         // csv, json: decimals, -1 for full precision
    std::vector<extra_column> extra; // csv, json: the calibration columns
    bool file_form = false;    // printer, column: CP437 and CR LF, the bytes of an .RTD file
    paper_size paper = paper_a4; // pdf
    row_part part;             // csv, json: the rows written (all of them unless set)
};

std::optional<output_problem> write_column_table(FILE* out, const table_output& t);
std::optional<output_problem> write_printer_table(FILE* out, const table_output& t);
std::optional<output_problem> write_csv_table(FILE* out, const table_output& t);
std::optional<output_problem> write_json_table(FILE* out, const table_output& t);
// The printed document (UTF-8) set one PDF page per page (beside the PDF
// setter, in output/pdf_document.cpp).
std::optional<output_problem> write_pdf_table(FILE* out, const table_output& t);

} // namespace resitab
