// The table catalogue, read once at start-up from RESITAB.DAT.
#pragma once

#include <string>

namespace resitab {

constexpr const char data_file_name[] = "resitab.dat";

// Finds and reads the catalogue into table_list, ntables and cust.  Ends the
// program with a message when the file cannot be opened or is damaged.
void get_tables();

// Reads catalogue text (line ends already LF) into table_list, ntables and
// cust.  Returns "" on success, otherwise a message naming the damaged line;
// table_list then holds what was read before that line.
std::string read_catalogue(const std::string& text);

} // namespace resitab
