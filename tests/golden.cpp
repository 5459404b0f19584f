/*
 * Compares a test's output byte for byte with a stored file, or rewrites that file when the
 * environment asks for it. When the two differ, the first differing offset is found and the line
 * holding it is cut out of both texts for the failure message. Failures are recorded with
 * ADD_FAILURE, so the calling test carries on.
 */
#include "golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace resitab {

namespace {

std::string golden_path(const std::string& name) { return std::string(RESITAB_SOURCE_DIR) + "/tests/golden/" + name; }

bool updating() {
    const char* v = std::getenv("RESITAB_UPDATE_GOLDEN");
    return v && std::string(v) == "1";
}

// Line number (1-based) and text of the line holding byte offset pos.
std::string line_at(const std::string& s, size_t pos, size_t* number) {
    size_t start = s.rfind('\n', pos == 0 ? 0 : pos - 1);
    start = start == std::string::npos || pos == 0 ? 0 : start + 1;
    if (pos > 0 && s[pos - 1] == '\n') start = pos;
    *number = 1;
    for (size_t i = 0; i < start; ++i) *number += s[i] == '\n';
    size_t end = s.find('\n', start);
    return s.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

void expect_golden(const std::string& name, const std::string& bytes) {
    const std::string path = golden_path(name);
    if (updating()) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "no golden file " << path << " (write it with RESITAB_UPDATE_GOLDEN=1)";
        return;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string want = buf.str();
    if (want == bytes) return;
    size_t pos = 0;
    while (pos < want.size() && pos < bytes.size() && want[pos] == bytes[pos]) ++pos;
    size_t line = 0;
    const std::string want_line = line_at(want, pos, &line);
    // Sets line a second time to the same value, since both texts are equal before pos.
    const std::string got_line = line_at(bytes, pos, &line);
    ADD_FAILURE() << "output differs from " << path << " at byte " << pos << " (line " << line << "; "
                  << bytes.size() << " bytes, golden " << want.size() << ")\n  golden: \"" << want_line
                  << "\"\n  output: \"" << got_line << "\"\n(rewrite with RESITAB_UPDATE_GOLDEN=1 if intended)";
}

} // namespace resitab
