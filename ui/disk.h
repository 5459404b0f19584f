// Disk output: the Print to Disk menu (file name, directory, layout) and
// writing the current table to NAME.RTD, either as the printed document
// (the printer's exact bytes) or as a single column of cells (both in
// output/document.h).  The file is
// written beside its target under a temporary name and renamed into place
// once every byte is on disk, so a failed write never leaves a half file
// under the target's name and an older file of that name stays whole.
#pragma once

#include <cstdint>
#include <cstdio>

#include "calc/curve.h"
#include "state/globals.h"

namespace resitab {

// Runs the Print to Disk menu until Print to disk or ESC.
void print_to_disk_menu();

// Line callback of the menu: 1 for the separator (item 1), else 0.
int16_t show_disk_menu(int16_t item);

// Writes the file for the present diskset, or shows why it cannot:
// " Invalid path or file", " Cannot open file", or the reason a write
// failed.
void print_to_disk();


// The settings windows; each changes diskset or leaves it.  A directory is
// stored as typed (its case kept, "~" unexpanded).
void get_print_filename();
void get_print_path();
void get_disk_format();

} // namespace resitab
