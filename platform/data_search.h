// The directories searched for the program's data files after the current
// directory and PATH.
#pragma once

#include <string>
#include <vector>

namespace resitab {

// The path of the running executable, "" when it cannot be known (no /proc
// in a minimal chroot or a sandbox).
std::string own_executable();

// exe's own directory and share/resitab beside its bin/ (a build tree, and an
// install wherever it was staged or moved to), then the data directory the
// program was configured for.  Without exe only that last one; a directory
// that is lexically one already listed is not repeated.
std::vector<std::string> data_search_dirs(const std::string& exe);

} // namespace resitab
