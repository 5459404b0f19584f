// Dependencies run one way: no program file includes a higher layer, every
// program folder is a layer of the one table, and the layers that work on
// values name none of the session's globals.
#include <gtest/gtest.h>

#include <algorithm>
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

const char* const fixture_table =
    "# a small table\n"
    "platform 0\nplatform/terminal 1   # the backend\ncalc 2\ntool 2\nstate 3\noutput 4\ncalcwin 7\napp 8\n";

} // namespace

TEST(Layers, TableNamesFoldersAndRanks) {
    temp_dir tree(false);
    tree.write("layers.txt", fixture_table);
    const auto table = layers::read_table(tree.path);
    struct {
        const char* path;
        const char* folder; // "" for none
    } cases[] = {
        {"platform/console.h", "platform"}, {"platform/terminal/draw.cpp", "platform/terminal"},
        {"calc/calc.h", "calc"},            {"app/router.h", "app"},
        {"tests/harness.h", ""},            {"calc/sub/deeper.h", ""},
        {"main.cpp", ""},                   {"shell/globals.h", ""},
    };
    for (const auto& c : cases) {
        const layers::layer* l = layers::layer_of(table, c.path);
        EXPECT_EQ(l ? l->folder : "", c.folder) << c.path;
    }
    tree.write("layers.txt", "calc 1 extra\n");
    EXPECT_THROW(layers::read_table(tree.path), std::runtime_error);
    tree.write("layers.txt", "output/cairo 0 module\n");
    EXPECT_THROW(layers::read_table(tree.path), std::runtime_error);
    tree.write("layers.txt", "output/cairo 0 module resitab-cairo\n");
    ASSERT_EQ(layers::read_table(tree.path).size(), 1u);
    EXPECT_EQ(layers::read_table(tree.path)[0].module, "resitab-cairo");
    tree.write("layers.txt", "calc/\t1\n");
    EXPECT_THROW(layers::read_table(tree.path), std::runtime_error);
}

TEST(Layers, SourceTreeHasNoUpwardInclude) {
    const auto found = layers::check_tree(RESITAB_SOURCE_DIR);
    EXPECT_TRUE(found.empty()) << describe(found);
}

TEST(Layers, EveryProgramFolderIsALayer) {
    std::string s;
    for (const auto& f : layers::folders_outside_table(RESITAB_SOURCE_DIR)) s += f + "\n";
    EXPECT_EQ(s, "");
}

TEST(Layers, CheckerFindsUpwardIncludesInAFixtureTree) {
    temp_dir tree(false);
    tree.write("layers.txt", fixture_table);
    tree.write("calc/ok.cpp", "#include \"calc/ok.h\"\n#include \"platform/narrow.h\"\n#include <vector>\n");
    tree.write("calc/up.cpp", "#include <cmath>\n\n  #  include \"app/router.h\"\n#include \"state/globals.h\"\n");
    // A declaration-only include is refused as well: nothing needs to link.
    tree.write("state/globals.h", "#pragma once\n#include \"calc/calc.h\"\n#include \"output/page.h\"\n");
    tree.write("output/page.cpp", "#include <ncursesw/curses.h>\n#include \"state/globals.h\"\n");
    tree.write("platform/terminal/draw.cpp", "#include <curses.h>\n#include \"platform/narrow.h\"\n");
    // A folder does not build on a sub-folder of higher rank.
    tree.write("platform/backend.cpp", "#include \"platform/terminal/draw.h\"\n");
    tree.write("tests/anything.cpp", "#include \"app/resitab.h\"\n");
    // Neither angle brackets nor a path beside the file get past it.
    tree.write("tool/angle.cpp", "#include <app/router.h>\n#include <vector>\n");
    tree.write("output/rel.cpp", "#include \"../calcwin/custom.h\"\n#include \"page.cpp\"\n");
    tree.write("calcwin/custom.h", "#pragma once\n");
    tree.write("app/router.h", "#pragma once\n");
    tree.write("state/globals.cpp", "#include \"../app/router.h\"\n#include \"globals.h\"\n");
    // Folders of one rank keep to themselves.
    tree.write("tool/box.h", "#pragma once\n#include \"calc/calc.h\"\n");
    const auto found = layers::check_tree(tree.path);
    EXPECT_EQ(describe(found), "calc/up.cpp:3 includes app/router.h\n"
                               "calc/up.cpp:4 includes state/globals.h\n"
                               "output/page.cpp:1 includes ncursesw/curses.h\n"
                               "output/rel.cpp:1 includes ../calcwin/custom.h\n"
                               "platform/backend.cpp:1 includes platform/terminal/draw.h\n"
                               "state/globals.cpp:1 includes ../app/router.h\n"
                               "state/globals.h:3 includes output/page.h\n"
                               "tool/angle.cpp:1 includes app/router.h\n"
                               "tool/box.h:2 includes calc/calc.h\n");
    tree.write("shell/stray.cpp", "int x;\n");
    tree.write("bench/b.cpp", "int y;\n");
    // A build tree is known by its CMakeCache.txt, not by its name: the
    // package build's obj-ARCH/ and a build/ are skipped, and a folder that
    // only looks like one is not.
    for (const char* dir : {"obj-x86_64-linux-gnu", "build"}) {
        tree.write(std::string(dir) + "/CMakeCache.txt", "");
        tree.write(std::string(dir) + "/generated/font.cpp", "int z;\n");
    }
    tree.write("builder/made.cpp", "int w;\n");
    tree.write("obj-gen/made.h", "#pragma once\n");
    EXPECT_EQ(layers::folders_outside_table(tree.path), (std::vector<std::string>{"builder", "obj-gen", "shell"}));
}

TEST(Layers, NmNamesReadsTypesAndNames) {
    const std::string out = "\nglobals.cpp.o:\n"
                            "0000000000000010 B resitab::curset\n"
                            "0000000000000000 D resitab::t\n"
                            "0000000000000000 R resitab::header_trc\n"
                            "0000000000000040 b (anonymous namespace)::scratch\n"
                            "                 U resitab::table_list\n"
                            "                 U std::ostream::flush()\n";
    EXPECT_EQ(layers::nm_names(out, "BD"), (std::vector<std::string>{"resitab::curset", "resitab::t"}));
    EXPECT_EQ(layers::nm_names(out, "U"), (std::vector<std::string>{"resitab::table_list", "std::ostream::flush()"}));
}

// The session's globals are the writable data that the state library
// defines; the engine, the toolkit, the codecs, the writers, the values
// the command line and the web page work on, the command line and the web
// page's engine (built here as well) must not name one (a local called t is not the global t: the symbols
// tell them apart where a text search cannot).
TEST(Layers, ValueLayersNameNoSessionGlobal) {
    const std::string dir = RESITAB_BUILD_DIR;
    const std::string state = command_output("nm -C --defined-only " + dir + "/libresitab_state.a 2>&1");
    std::vector<std::string> globals;
    for (const auto& n : layers::nm_names(state, "BDGSVu"))
        if (n.rfind("resitab::", 0) == 0) globals.push_back(n);
    ASSERT_FALSE(globals.empty()) << "no session globals found in libresitab_state.a:\n" << state;
    std::string named;
    for (const char* lib : {"calc", "tool", "files", "output", "values", "cli", "web", "python"}) {
        const std::string path = dir + "/libresitab_" + std::string(lib) + ".a";
        const std::string out = command_output("nm -C --undefined-only " + path + " 2>&1");
        ASSERT_NE(out.find(".o:"), std::string::npos) << "cannot read " << path << ":\n" << out;
        for (const auto& n : layers::nm_names(out, "U"))
            if (std::find(globals.begin(), globals.end(), n) != globals.end()) named += std::string(lib) + ": " + n + "\n";
    }
    EXPECT_EQ(named, "");
}

// Only the spooler's module calls libcups (so that it alone loads it), read
// from the undefined symbols of the built libraries and modules.
TEST(Layers, OnlyTheSpoolerModuleCallsLibcups) {
    int libraries = 0;
    for (const auto& l : layers::read_table(RESITAB_SOURCE_DIR)) {
        std::string name = l.module.empty() ? "libresitab_" + l.folder + ".a" : l.module + ".so";
        std::replace(name.begin(), name.end(), '/', '_');
        const std::string path = std::string(RESITAB_BUILD_DIR) + "/" + name;
        if (!std::filesystem::exists(path)) continue; // a layer with a build of its own
        ++libraries;
        std::string cups;
        const std::string nm = l.module.empty() ? "nm -u " : "nm -D -u ";
        for (const auto& n : layers::nm_names(command_output(nm + path + " 2>&1"), "U"))
            for (const char* prefix : {"cups", "http", "ipp"})
                if (n.rfind(prefix, 0) == 0) cups += n + "\n";
        if (l.folder == "platform/spooler")
            EXPECT_FALSE(cups.empty()) << "the spooler calls libcups";
        else
            EXPECT_TRUE(cups.empty()) << name << " calls libcups:\n" << cups;
    }
    EXPECT_GT(libraries, 10) << "no layer libraries in " << RESITAB_BUILD_DIR;
}
