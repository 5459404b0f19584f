// scripts/dev run, the README's first command, on a copy of the tracked
// files with a build tree of its own: it builds the program and its modules
// and nothing else (no tests, no benchmarks, whose packages CMake would
// require when they are on), then starts the program with the arguments
// after "run".  Configuring that tree needs neither GoogleTest nor Google
// Benchmark.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "harness.h"
#include "platform/version.h"

namespace resitab {
namespace {

using cli_test::run_script;
using cli_test::shell_quote;

// The README's "scripts/dev run" line, without its comment.
std::string readme_run_command() {
    std::istringstream readme(file_bytes(std::string(RESITAB_SOURCE_DIR) + "/README.md"));
    for (std::string line; std::getline(readme, line);)
        if (line.rfind("    scripts/dev run ", 0) == 0) {
            std::string command = line.substr(4, line.find('#') - 4);
            command.erase(command.find_last_not_of(' ') + 1);
            return command;
        }
    return "";
}

TEST(DevScript, RunBuildsTheProgramAloneAndStartsIt) {
    const std::string command = readme_run_command();
    ASSERT_EQ(command, "scripts/dev run") << "the README shows no scripts/dev run line";
    const temp_dir dir(false);
    const std::string src = dir.path + "/src";
    const auto copy = cli_test::export_tracked_files(src);
    ASSERT_EQ(copy.status, 0) << copy.err;
    // Every package it installs is installed where the tests run, so it
    // installs nothing here.
    const auto run = run_script("CMAKE_BUILD_PARALLEL_LEVEL=4 " + command + " --version", src);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), std::string("resitab ") + RESITAB_VERSION + "\n")
        << run.out;
    EXPECT_EQ(run.out.find("Installing"), std::string::npos) << run.out;

    const std::string build = src + "/build";
    const std::string cache = file_bytes(build + "/CMakeCache.txt");
    EXPECT_NE(cache.find("RESITAB_TESTS:BOOL=OFF"), std::string::npos);
    EXPECT_NE(cache.find("RESITAB_BENCH:BOOL=OFF"), std::string::npos);
    for (const char* file : {"resitab", "resitab-cairo.so", "resitab-cups.so", "resitab-sixel.so", "RESITAB.DAT"})
        EXPECT_TRUE(std::filesystem::is_regular_file(build + "/" + file)) << file;
    // Nothing else: no tests, no benchmarks.
    for (const char* file : {"resitab_tests", "resitab_bench", "bench_ref_convert"})
        EXPECT_FALSE(std::filesystem::exists(build + "/" + file)) << file;

    const auto configure = run_script("cmake -S . -B build -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
                                      " -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null",
                                      src);
    EXPECT_EQ(configure.status, 0) << configure.err;
}

} // namespace
} // namespace resitab
