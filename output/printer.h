// Printer output: the Print to Printer menu with its four settings, the
// readiness test of the chosen port, and the printed table document, page
// by page (title, curve line, headings, a page body of the page writers,
// a form feed), with the single-sheet pause and the ESC abort.  The same
// document writer makes the printer format of disk files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "calc/curve.h"
#include "platform/ports.h"
#include "shell/globals.h"

namespace resitab {

// Runs the Print to Printer menu until Begin printing or ESC.
void printer_menu();

// Line callback of the menu: 1 for the separator (item 1), else 0.
int16_t show_print_menu(int16_t item);

// Prints the current table on the port named port_name ("LPT1".."COM2"):
// readiness test, then the document with the ESC window up.  Any failure is
// shown in the error window, naming the port and where it goes.
void print_to_printer(const char* port_name);

// How a document ended.
enum class print_end { completed, quit_at_pause, esc_pressed, failed };

// Writes the printed table document of the table settings, entry (its
// code, R0 and TCR head every page) and curve to stream, laid out by the
// printer settings.  settings.max may be lowered (see print_pair).  to_printer 1: the keyboard is polled (ESC ends the document, see
// output/escape.h) and single sheets pause between pages, each page flushed
// to the port before its pause; the ESC window must be open, and it is
// closed when the user quits at a pause.  to_printer 0 (disk output): no
// polling, no pauses.  Ends early, with failed, when the
// stream reports a write error.  Does not close stream.
print_end print_to_output(FILE* stream, int16_t to_printer, table_settings& settings, const table_entry& entry,
                          const curve& curve, const printer_settings& printer);

// Lines 15..20 leave no room for a 10-row block by the page rule; such a
// page still gets one block, so that every page moves the document on.  A
// page is also held to at most 32767 values.
int16_t page_blocks(int16_t chars, int16_t lines);

// Tests the port until it is ready (1) or the user chooses Quit or ESC in
// the not-ready window (0).  While the window is up, the message line says
// why the port is not ready.
int16_t printer_ready(int port, const port_mapping& mapping);

// The settings windows; each changes printset or leaves it.
void get_chars();
void get_lines();
void get_paper_type();
void get_port();

// " LPT1 (/dev/lp0): reason" with lead before the port name, shortened to
// limit characters (75 fit the error window): the mapping loses its start
// first, then the reason its end.
std::string port_message(const char* lead, int port, const port_mapping& mapping, const std::string& reason,
                         std::size_t limit = 75);

} // namespace resitab
