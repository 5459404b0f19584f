// The catalogue file, RESITAB.DAT: one curve a line, "CODE, R0, TCR,
// LOWEST_F, HIGHEST_F,Description", read into plain entries.  The screen
// program installs them as its table list; the command line keeps its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "state/table_types.h"

namespace resitab {

constexpr const char data_file_name[] = "resitab.dat";

// Entries beyond the room of the table list are never read.
constexpr std::size_t catalogue_capacity = max_tables;


// Reads the catalogue from in into entries, line by line (LF, CR LF or CR
// ends a line; a UTF-8 byte-order mark is skipped and UTF-8 text is turned
// into CP437), and stops once catalogue_capacity entries are read.  Returns
// "" on success, otherwise a message naming the damaged line: a line
// without a comma, a code over 3 characters or used before, an R0 or TCR
// that is not a finite number, an R0 not above 0, a temperature that is not
// a whole number or does not fit 16 bits, a lowest temperature not below the
// highest, a description over 79 characters; "RESITAB.DAT holds no tables."
// for a file without entries.  Blanks around numeric fields are ignored.
// entries then holds the entries before that line.  Read errors are left
// for the caller to see with ferror.
std::string parse_catalogue(std::FILE* in, std::vector<catalogue_entry>& entries);

// The same for catalogue text held in memory.
std::string parse_catalogue(const std::string& text, std::vector<catalogue_entry>& entries);

} // namespace resitab
