// Printer output: the Print to Printer menu with its four settings, the
// readiness test of the chosen port, and the printout itself: the printed
// document (output/document.h) with the single-sheet pause and the ESC
// abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "output/document.h"
#include "platform/ports.h"
#include "state/globals.h"

namespace resitab {

// Runs the Print to Printer menu until Begin printing or ESC.
void printer_menu();

// Line callback of the menu: 1 for the separator (item 1), else 0.
int16_t show_print_menu(int16_t item);

// Prints the current table on the port named port_name ("LPT1".."COM2"):
// readiness test, then the document with the ESC window up.  Any failure is
// shown in the error window, naming the port and where it goes.
void print_to_printer(const char* port_name);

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
