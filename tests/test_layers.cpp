// Dependencies run one way: no program file includes a higher layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "harness.h"
#include "layers.h"

using namespace resitab;

namespace {

std::string describe(const std::vector<layers::violation>& v) {
    std::string s;
    for (const auto& x : v) s += x.file + ":" + std::to_string(x.line) + " includes " + x.included + "\n";
    return s;
}

} // namespace

TEST(Layers, TableClassesFilesNotOnlyFolders) {
    struct {
        const char* path;
        int layer;
    } cases[] = {
        {"platform/console.h", 0}, {"platform/terminal.cpp", 0}, {"platform/version.h", 0},
        {"platform/spooler/spooler.h", 0},
        {"calc/calc.h", 1},        {"calc/family.h", 1},         {"tool/box.h", 1},
        {"shell/globals.h", 2},    {"shell/globals.cpp", 2},     {"shell/current.h", 2},
        {"shell/messages.h", 3},   {"files/paths.h", 4},
        {"files/tblfile.cpp", 5},
        {"output/page.h", 5},      {"web/engine.cpp", 5},        {"calcwin/custom.h", 6},      {"title/title.h", 6},
        {"shell/router.h", 7},     {"shell/globalsx.h", 7},      {"tests/harness.h", -1},
        {"bench/bench_calc.cpp", -1}, {"calc/sub/deeper.h", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(layers::layer_of(c.path), c.layer) << c.path;
}

TEST(Layers, SourceTreeHasNoUpwardInclude) {
    const auto found = layers::check_tree(RESITAB_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(Layers, CheckerFindsUpwardIncludesInAFixtureTree) {
    temp_dir tree(false);
    tree.write("calc/ok.cpp", "#include \"calc/ok.h\"\n#include \"platform/narrow.h\"\n");
    tree.write("calc/up.cpp", "#include <cmath>\n\n  #  include \"shell/router.h\"\n");
    // The engine sits below the state records.
    tree.write("calc/state.cpp", "#include \"calc/calc.h\"\n#include \"shell/globals.h\"\n");
    tree.write("shell/current.cpp", "#include \"shell/globals.h\"\n#include \"calc/curve.h\"\n");
    // A declaration-only include is refused as well: nothing needs to link.
    tree.write("shell/globals.h", "#pragma once\n#include \"calc/calc.h\"\n#include \"shell/messages.h\"\n");
    tree.write("shell/messages.cpp", "#include \"output/page.h\"\n#include \"tool/putxy.h\"\n");
    tree.write("output/page.cpp", "#include <ncursesw/curses.h>\n#include \"shell/messages.h\"\n");
    tree.write("platform/terminal_draw.cpp", "#include <curses.h>\n");
    tree.write("tests/anything.cpp", "#include \"shell/resitab.h\"\n");
    // Neither angle brackets nor a path beside the file get past it.
    tree.write("tool/angle.cpp", "#include <shell/router.h>\n#include <vector>\n");
    tree.write("output/rel.cpp", "#include \"../calcwin/custom.h\"\n#include \"page.cpp\"\n");
    tree.write("calcwin/custom.h", "#pragma once\n");
    tree.write("shell/router.h", "#pragma once\n");
    tree.write("shell/globals.cpp", "#include \"router.h\"\n#include \"globals.h\"\n");
    const auto found = layers::check_tree(tree.path);
    EXPECT_EQ(describe(found), "calc/state.cpp:2 includes shell/globals.h\n"
                               "calc/up.cpp:3 includes shell/router.h\n"
                               "output/page.cpp:1 includes ncursesw/curses.h\n"
                               "output/rel.cpp:1 includes ../calcwin/custom.h\n"
                               "shell/globals.cpp:1 includes router.h\n"
                               "shell/globals.h:3 includes shell/messages.h\n"
                               "shell/messages.cpp:1 includes output/page.h\n"
                               "tool/angle.cpp:1 includes shell/router.h\n");
}

// Only the spooler's own library calls libcups (so that it alone need load
// it), read from the undefined symbols of the built libraries.
TEST(Layers, OnlyTheSpoolerLibraryCallsLibcups) {
    namespace fs = std::filesystem;
    int libraries = 0;
    for (const auto& entry : fs::directory_iterator(RESITAB_BUILD_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("libresitab_", 0) != 0 || entry.path().extension() != ".a") continue;
        ++libraries;
        FILE* nm = popen(("nm -u " + entry.path().string() + " 2>&1").c_str(), "r");
        ASSERT_NE(nm, nullptr);
        std::string cups;
        char line[512];
        while (std::fgets(line, sizeof line, nm)) {
            const std::string text(line);
            for (const char* prefix : {" U cups", " U http", " U ipp"})
                if (text.find(prefix) != std::string::npos) cups += text;
        }
        ASSERT_EQ(pclose(nm), 0) << name;
        if (name == "libresitab_spooler.a") {
            EXPECT_FALSE(cups.empty()) << "the spooler calls libcups";
        } else {
            EXPECT_TRUE(cups.empty()) << name << " calls libcups:\n" << cups;
        }
    }
    EXPECT_GT(libraries, 2) << "no libraries in " << RESITAB_BUILD_DIR;
}
