// Byte-exact outputs compared with small files under tests/golden/.  With
// RESITAB_UPDATE_GOLDEN=1 in the environment the file is rewritten from the
// bytes instead (and the test says so), so a deliberate change of format is
// one run away from its new golden file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Compares bytes with tests/golden/<name>, or rewrites that file when
// RESITAB_UPDATE_GOLDEN=1.  On a difference the first differing offset is
// reported.
inline void expect_golden(const std::string& name, const std::string& bytes) {
    const std::string path = std::string(RESITAB_SOURCE_DIR) + "/tests/golden/" + name;
    const char* update = std::getenv("RESITAB_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << bytes;
        ADD_FAILURE() << "rewrote golden file " << path;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden file " << path << " (run with RESITAB_UPDATE_GOLDEN=1 to create it)";
    std::stringstream s;
    s << in.rdbuf();
    const std::string want = s.str();
    if (want == bytes) return;
    std::size_t at = 0;
    while (at < want.size() && at < bytes.size() && want[at] == bytes[at]) ++at;
    ADD_FAILURE() << "output differs from golden file " << path << " at byte " << at << " (golden "
                  << want.size() << " bytes, output " << bytes.size() << ")";
}
