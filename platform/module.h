// Parts of the program that need a large library stack (cairo, libcups,
// libsixel, libpng) are shared objects loaded the first time they are used,
// so that a command needing none of them starts without those libraries.
// A module exports one C function, ENTRY(version), returning its function
// table for that table version or null; the table takes plain parameters
// and the module holds none of the program's state.
//
// A module is looked for where the catalogue is looked for beside the
// program: the executable's own directory, lib/resitab beside its bin/, then
// the library directory the program was configured for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resitab {

// The directories a module is looked for in, for the executable exe ("" when
// it cannot be known: then only the configured one).
std::vector<std::string> module_search_dirs(const std::string& exe);

// What installs the module file when it is missing: "the package PACKAGE
// installs it" where the modules come in a package of their own (package
// not ""), otherwise the library it is built with ("it is built with the
// program where cairo is installed (libcairo2-dev)"); "" for a file that is
// no module of the program's.
std::string missing_module_remedy(const char* file, const char* package);

// The function table of module file (as "resitab-cairo.so") for version,
// loaded on the first call and kept for the rest of the run; null with why
// set to a message naming the module when it is not installed (with what
// installs it, for the package the program was configured with:
// missing_module_remedy), cannot be loaded or does not offer that version.  Later calls repeat the answer.
const void* load_module(const char* file, const char* entry, uint32_t version, std::string& why);

} // namespace resitab
