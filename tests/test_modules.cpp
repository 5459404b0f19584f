// The modules: the program itself links none of cairo, libcups, libsixel
// and libpng, a command that needs none of them loads none, each module
// loads and offers its table, and a program without its modules says which
// one is missing (exit 1) while the rest of it works: no queue takes a job,
// the title has no sixel picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "cli_run.h"
#include "harness.h"
#include "output/canvas_file.h"
#include "output/cairo/canvas_api.h"
#include "output/plot.h"
#include "platform/data_dirs.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/picture.h"
#include "platform/picture/picture_api.h"
#include "platform/port_output.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/spooler_api.h"

using namespace resitab;
using cli_test::run_script;
using cli_test::shell_quote;

namespace {

const std::string build_dir = RESITAB_BUILD_DIR;

// The libraries an ELF file names as NEEDED.
std::set<std::string> needed(const std::string& file) {
    const auto r = run_script("readelf -d " + shell_quote(file) + " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> libs;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) libs.insert(line);
    EXPECT_FALSE(libs.empty()) << file << ": readelf found no NEEDED entry";
    return libs;
}

bool needs(const std::set<std::string>& libs, const std::string& prefix) {
    for (const std::string& l : libs)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

const char* const large[] = {"libcairo", "libcups", "libsixel", "libpng"};

// The shared objects the dynamic loader opened for a run of script ($B the
// program), from its LD_DEBUG trace.
std::string loaded_by(const std::string& script, const std::string& dir) {
    const auto r = run_script("export LD_DEBUG=files; " + script + " 2>&1 >/dev/null | "
                              "sed -n 's/.*file=\\([^ ]*\\).*generating link map.*/\\1/p'", dir);
    return r.out;
}

} // namespace

TEST(Modules, TheProgramLinksNoneOfTheLargeLibrariesAndEachModuleItsOwn) {
    const std::set<std::string> program = needed(RESITAB_BINARY);
    for (const char* lib : large) EXPECT_FALSE(needs(program, lib)) << lib << " is linked into the program";
    const struct {
        const char* module;
        std::set<std::string> own; // large libraries it needs; it needs no other
    } modules[] = {
        {"resitab-cairo.so", {"libcairo"}},
        {"resitab-cups.so", {"libcups"}},
        {"resitab-sixel.so", {"libsixel", "libpng"}},
    };
    for (const auto& m : modules) {
        const std::set<std::string> libs = needed(build_dir + "/" + m.module);
        for (const char* lib : large) EXPECT_EQ(needs(libs, lib), m.own.count(lib) == 1) << m.module << ": " << lib;
    }
}

TEST(Modules, ACommandLoadsOnlyWhatItNeeds) {
    temp_dir out(false);
    const struct {
        const char* script;
        const char* loads; // the module it loads, "" for none
    } runs[] = {
        {"\"$B\" --version", ""},
        {"\"$B\" list", ""},
        {"\"$B\" convert P1 100C", ""},
        {"echo 100 | \"$B\" convert P1", ""},
        {"\"$B\" plot P1 --output \"$T/p.svg\"", "resitab-cairo.so"},
        {"\"$B\" --title-png \"$T/t.png\"", "resitab-sixel.so"},
    };
    for (const auto& r : runs) {
        const std::string files = loaded_by("T=" + shell_quote(out.path) + "; " + r.script, build_dir);
        ASSERT_NE(files.find("libc.so"), std::string::npos) << r.script << ": no loader trace\n" << files;
        for (const char* module : {"resitab-cairo.so", "resitab-cups.so", "resitab-sixel.so"})
            EXPECT_EQ(files.find(module) != std::string::npos, std::string(r.loads) == module)
                << r.script << " and " << module << ":\n" << files;
        if (!*r.loads) {
            for (const char* lib : large) EXPECT_EQ(files.find(lib), std::string::npos) << r.script << ": " << lib;
        }
    }
}

// A module's sources include their own folder and system headers only, so
// that it holds nothing of the program.
TEST(Modules, IncludeNothingOfTheProgram) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const char* folder : {"output/cairo/", "platform/spooler/", "platform/picture/"}) {
        for (const auto& e : fs::directory_iterator(std::string(RESITAB_SOURCE_DIR) + "/" + folder)) {
            if (e.path().extension() != ".cpp") continue;
            ++files;
            std::istringstream in(file_bytes(e.path().string()));
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("#include \"", 0) != 0) continue;
                EXPECT_EQ(line.compare(10, std::string(folder).size(), folder), 0) << e.path() << ": " << line;
            }
        }
    }
    EXPECT_EQ(files, 3);
}

TEST(Modules, EachOffersItsTableForItsVersionOnly) {
    const struct {
        const char* file;
        const char* entry;
        uint32_t version;
    } modules[] = {
        {"resitab-cairo.so", RESITAB_CANVAS_ENTRY, resitab_canvas_version},
        {"resitab-cups.so", RESITAB_SPOOLER_ENTRY, resitab_spooler_version},
        {"resitab-sixel.so", RESITAB_PICTURE_ENTRY, resitab_picture_version},
    };
    for (const auto& m : modules) {
        std::string why;
        const void* table = load_module(m.file, m.entry, m.version, why);
        ASSERT_NE(table, nullptr) << m.file << ": " << why;
        EXPECT_EQ(*static_cast<const uint32_t*>(table), m.version) << m.file;
        EXPECT_EQ(load_module(m.file, m.entry, m.version, why), table) << m.file << ": loaded once";
        EXPECT_EQ(load_module(m.file, m.entry, m.version + 1, why), nullptr) << m.file;
        EXPECT_EQ(why, std::string("the module ") + m.file + " (" + build_dir + "/" + m.file +
                           ") is not one for this version of the program");
    }
    std::string why;
    EXPECT_EQ(load_module("resitab-none.so", "resitab_none_module", 1, why), nullptr);
    EXPECT_EQ(why.rfind("the module resitab-none.so is not installed (looked in " + build_dir + ", ", 0), 0u) << why;
    EXPECT_NE(why.find(RESITAB_INSTALLED_MODULE_DIR ")"), std::string::npos) << why;
}

// What a missing module's message tells to install: the modules' package
// where the program was configured with one, otherwise the library each
// module of the build is made with (a module more without a library named
// is caught here).
TEST(Modules, AMissingOneSaysWhatInstallsIt) {
    int built = 0;
    for (const auto& e : std::filesystem::directory_iterator(build_dir)) {
        const std::string file = e.path().filename().string();
        if (file.rfind("resitab-", 0) != 0 || e.path().extension() != ".so") continue;
        ++built;
        EXPECT_EQ(missing_module_remedy(file.c_str(), "resitab-modules"), "the package resitab-modules installs it");
        const std::string remedy = missing_module_remedy(file.c_str(), "");
        EXPECT_EQ(remedy.rfind("it is built with the program where ", 0), 0u) << file << ": " << remedy;
        EXPECT_EQ(remedy.back(), ')') << file << ": " << remedy;
    }
    EXPECT_EQ(built, 3);
    EXPECT_EQ(missing_module_remedy("resitab-cairo.so", ""),
              "it is built with the program where cairo is installed (libcairo2-dev)");
    EXPECT_EQ(missing_module_remedy("resitab-none.so", ""), "");
}

TEST(Modules, AreLookedForBesideTheProgramThenWhereTheyAreInstalled) {
    const std::string rel = RESITAB_MODULE_DIR_IN_PREFIX;
    EXPECT_EQ(module_search_dirs("/opt/r/bin/resitab"),
              (std::vector<std::string>{"/opt/r/bin", "/opt/r/bin/../" + rel, RESITAB_INSTALLED_MODULE_DIR}));
    EXPECT_EQ(module_search_dirs(""), std::vector<std::string>{RESITAB_INSTALLED_MODULE_DIR});
}

// The program copied alone to a directory of its own: its modules are
// nowhere it looks (the configured directory must not hold them either).
class ModulesMissing : public ::testing::Test {
protected:
    temp_dir dir{false};
    std::string copy(const char* binary) {
        if (std::filesystem::exists(RESITAB_INSTALLED_MODULE_DIR))
            ADD_FAILURE() << RESITAB_INSTALLED_MODULE_DIR << " exists: the program finds its modules there";
        const std::string to = dir.path + "/" + std::filesystem::path(binary).filename().string();
        std::filesystem::copy_file(binary, to);
        return to;
    }
};

TEST_F(ModulesMissing, ACommandNeedingOneSaysWhichAndFailsTheRestWorks) {
    const std::string exe = copy(RESITAB_BINARY);
    const std::string out = dir.path + "/out";
    const struct {
        std::string args;
        const char* module; // "" for a command that needs none
        std::string file;   // what it would write
    } cases[] = {
        {"plot P1 --output " + out + ".png", "resitab-cairo.so", out + ".png"},
        {"plot P1 --output " + out + ".svg", "resitab-cairo.so", out + ".svg"},
        {"table P1 --format pdf --output " + out + ".pdf", "resitab-cairo.so", out + ".pdf"},
        {"--title-png " + out + "-title.png", "resitab-sixel.so", out + "-title.png"},
        {"convert P1 100C", "", ""},
        {"table P1 --from 0 --to 10 --format csv", "", ""},
    };
    for (const auto& c : cases) {
        const auto r = run_script(shell_quote(exe) + " " + c.args, build_dir);
        if (!*c.module) {
            EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(std::string("the module ") + c.module + " is not installed (looked in " + dir.path),
                  std::string::npos)
            << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(RESITAB_INSTALLED_MODULE_DIR "): " + missing_module_remedy(c.module, RESITAB_MODULES_PACKAGE) +
                             "\n"),
                  std::string::npos)
            << c.args << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(c.file)) << c.file;
    }
}

// Runs this test binary, copied alone, for the suite ModulesAbsent (which
// only exists in such a run): the screen's uses of the modules, in process.
TEST_F(ModulesMissing, TheScreenProgramGoesOnWithoutThem) {
    const std::string tests = copy(std::filesystem::read_symlink("/proc/self/exe").c_str());
    const auto r = run_script("RESITAB_MODULES_ABSENT=1 " + shell_quote(tests) + " --gtest_filter='ModulesAbsent.*'",
                              build_dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

namespace {

class ModulesAbsent : public ::testing::Test {
public:
    void TestBody() override {
        // No default queue; a queue is refused, naming the module.
        EXPECT_EQ(spooler::default_queue(), "");
        port_mapping queue;
        queue.kind = port_kind::queue;
        queue.target = "office";
        std::string why;
        EXPECT_FALSE(port_ready(0, queue, why));
        EXPECT_EQ(why.rfind("the module resitab-cups.so is not installed", 0), 0u) << why;
        why.clear();
        EXPECT_EQ(port_open(0, queue, nullptr, why), nullptr);
        EXPECT_NE(why.find("resitab-cups.so"), std::string::npos) << why;
        // No sixel picture: the title falls back to text.
        EXPECT_FALSE(sixel_available());
        EXPECT_EQ(sixel_picture(64, 48), "");
        // A plot says which module it lacks.
        plot_figure fig;
        fig.series.push_back({"a", {0, 1}, {0, 1}, false});
        const std::string why_plot = write_plot(fig, "absent.png");
        EXPECT_EQ(why_plot.rfind("absent.png: cannot write: the module resitab-cairo.so is not installed", 0), 0u)
            << why_plot;
    }
};

// Registered only in the run above, so no other run lists it.
[[maybe_unused]] const bool absent_registered = std::getenv("RESITAB_MODULES_ABSENT") &&
    ::testing::RegisterTest("ModulesAbsent", "QueuesPicturesAndPlotsSayWhatIsMissing", nullptr, nullptr, __FILE__,
                            __LINE__, []() -> ::testing::Test* { return new ModulesAbsent; });

} // namespace

// The catalogue search asks each place for the exact name and lists a
// directory only when that fails (strace counts the listings); a
// case-folded name is still found, in the same order.
TEST(CatalogueSearch, ListsADirectoryOnlyWhenTheExactNameIsNotThere) {
    if (run_script("command -v strace").status != 0) {
        if (std::getenv("RESITAB_SKIP_STRACE")) GTEST_SKIP() << "strace is not installed";
        FAIL() << "strace is not installed (Debian package strace; RESITAB_SKIP_STRACE=1 skips)";
    }
    temp_dir lower(false), empty(false), alone(false);
    std::filesystem::copy_file(build_dir + "/RESITAB.DAT", lower.path + "/Resitab.Dat");
    const std::string exe = alone.path + "/resitab";
    std::filesystem::copy_file(RESITAB_BINARY, exe);
    const struct {
        std::string cwd, exe; // where it runs, what
        bool lists;           // some directory is listed
    } cases[] = {
        {build_dir, "\"$B\"", false},       // RESITAB.DAT in the current directory
        {lower.path, shell_quote(exe), true}, // only another spelling there
    };
    for (const auto& c : cases) {
        const std::string trace = empty.path + "/trace";
        // LeakSanitizer cannot run under ptrace; leaks are checked elsewhere.
        const auto r = run_script("PATH=/usr/bin:/bin ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -e trace=getdents64 -o " +
                                      shell_quote(trace) + " " + c.exe + " convert P1 100C",
                                  c.cwd);
        EXPECT_EQ(r.status, 0) << c.cwd << ": " << r.err;
        EXPECT_EQ(r.out, "138.49981 ohm\n") << c.cwd;
        const std::string calls = file_bytes(trace);
        std::remove(trace.c_str());
        EXPECT_EQ(calls.find("getdents64") != std::string::npos, c.lists) << c.cwd << ":\n" << calls;
    }
}

// In each place in turn the exact spelling (as asked, or upper case) is
// asked for, then the place is listed for another; the walk ends at the
// match taken.
TEST(CatalogueSearch, EachPlaceInTurnTheExactSpellingFirst) {
    temp_dir cwd, first(false), second(false);
    cwd.write("Resitab.Dat", "cwd");
    first.write("rEsItAb.dAt", "first");
    first.write("RESITAB.DAT", "first, upper case");
    second.write("resitab.dat", "second");
    const std::string dirs = first.path + ":" + second.path;
    scoped_env path("PATH", dirs.c_str());
    EXPECT_EQ(search_path("resitab.dat"), "Resitab.Dat");
    EXPECT_EQ(search_path_all("resitab.dat"),
              (std::vector<std::string>{"Resitab.Dat", first.path + "/RESITAB.DAT", second.path + "/resitab.dat"}));
    std::filesystem::remove("Resitab.Dat");
    EXPECT_EQ(search_path("resitab.dat"), first.path + "/RESITAB.DAT");
    int asked = 0;
    EXPECT_TRUE(search_path_each("resitab.dat", [&asked](const std::string&) { return ++asked == 1; }));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(search_path_each("none.dat", [&asked](const std::string&) { return ++asked > 0; }));
    EXPECT_EQ(asked, 1);
}
