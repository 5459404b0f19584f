// The fuzz targets' seed corpus and every input a fuzz run found failing
// (tests/fuzz/regress), replayed through the same checks in each test run,
// so a reader mended once stays mended in the plain and sanitizer builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/checks.h"
#include "harness.h"

namespace {

namespace fs = std::filesystem;

// Runs check on every file of the corpus and regression folders of target;
// returns how many there were.
int replay(const std::string& target, void (*check)(const uint8_t*, size_t)) {
    int n = 0;
    for (const char* kind : {"corpus", "regress"}) {
        const fs::path dir = fs::path(RESITAB_SOURCE_DIR) / "tests/fuzz" / kind / target;
        if (!fs::exists(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file() || e.path().filename() == ".keep") continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            const std::string bytes = s.str();
            SCOPED_TRACE(e.path().string());
            check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++n;
        }
    }
    return n;
}

} // namespace

TEST(FuzzInputs, TableFilesReplayCleanly) {
    resitab::fresh_program();
    EXPECT_GT(replay("tbl", resitab::fuzz::check_tbl), 0);
}

TEST(FuzzInputs, CataloguesReplayCleanly) {
    resitab::fresh_program();
    EXPECT_GT(replay("catalogue", resitab::fuzz::check_catalogue), 0);
    resitab::reset_globals();
}

TEST(FuzzInputs, PointsFilesReplayCleanly) {
    EXPECT_GT(replay("points", resitab::fuzz::check_points), 0);
}

TEST(FuzzInputs, ModelFilesReplayCleanly) {
    EXPECT_GT(replay("model", resitab::fuzz::check_model), 0);
}

TEST(FuzzInputs, PortSettingsReplayCleanly) {
    EXPECT_GT(replay("ports", resitab::fuzz::check_ports), 0);
}
