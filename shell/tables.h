// The table catalogue, read once at start-up from RESITAB.DAT.
#pragma once

#include <cstdio>
#include <string>

namespace resitab {

constexpr const char data_file_name[] = "resitab.dat";

// Finds and reads the catalogue into table_list, ntables and cust: the
// current directory, then PATH; a copy that cannot be opened or read is
// passed over for the next.  Ends the program with a message of at most 80
// columns when no copy can be read or the one read is damaged.
void get_tables();

// Reads the catalogue from in into table_list, ntables and cust, line by
// line (LF, CR LF or CR ends a line; a UTF-8 byte-order mark is skipped and
// UTF-8 text is turned into CP437), and stops once the catalogue is full.
// Returns "" on success, otherwise a message naming the damaged line:
// a line without a comma, a code over 3 characters or used before, an R0
// or TCR that is not a finite number, an R0 not above 0, a temperature
// that is not a whole number or does not fit 16 bits, a lowest temperature
// not below the highest, a description over 79 characters.  Blanks around
// numeric fields are ignored.  table_list then holds the entries before
// that line.  Read errors are left for the caller to see with ferror.
std::string read_catalogue(std::FILE* in);

// The same for catalogue text held in memory.
std::string read_catalogue(const std::string& text);

} // namespace resitab
