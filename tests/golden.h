// Golden files: byte-exact outputs (pages, printed documents, stored files)
// compared with small files under tests/golden/.  With RESITAB_UPDATE_GOLDEN=1
// in the environment the files are written instead, so an intended change of
// output is one run and a reviewed diff.
#pragma once

#include <string>

namespace resitab {

// Compares bytes with tests/golden/<name> and reports a GoogleTest failure
// naming the first differing line; a missing file fails too.  With
// RESITAB_UPDATE_GOLDEN=1 it (re)writes the file and passes.
void expect_golden(const std::string& name, const std::string& bytes);

} // namespace resitab
