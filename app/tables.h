// The table catalogue, read once at start-up from RESITAB.DAT.
#pragma once

#include <cstdio>
#include <string>

#include "files/catalogue.h"

namespace resitab {

// Finds and reads the catalogue into table_list, ntables and cust: the
// current directory, then PATH; a copy that cannot be opened or read is
// passed over for the next.  Ends the program with a message of at most 80
// columns when no copy can be read or the one read is damaged.
void get_tables();

// Reads the catalogue from in (files/catalogue.h: parse_catalogue) and makes
// its entries table_list, ntables and cust; on a damaged line table_list
// holds the entries before it.  Returns parse_catalogue's message.
std::string read_catalogue(std::FILE* in);

// The same for catalogue text held in memory.
std::string read_catalogue(const std::string& text);

} // namespace resitab
