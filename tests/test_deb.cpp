// The Debian packages as debian/ builds them (resitab, resitab-modules for
// the modules it recommends, and python3-resitab for the Python module): the
// README's dpkg-buildpackage command on a copy
// of the tracked files in a temporary directory, with the package's own
// tests (ctest -L unit in its build tree), then lintian on the binary
// packages and on the source package that dpkg-source makes of the cleaned
// tree, the packages' contents and fields, the hardening of the binary, and
// the unpacked program and module run (dpkg -x), the program also in a root
// without /proc and without its modules, and the README's apt command, simulated.  The packages are built once for the whole suite.  Without
// dpkg-buildpackage, debhelper or lintian the tests fail with the reason,
// unless RESITAB_SKIP_DEB=1.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "chroot_run.h"
#include "cli_run.h"
#include "harness.h"
#include "platform/version.h"

namespace resitab {
namespace {

using cli_test::run_script;
using cli_test::shell_quote;

struct built_package {
    temp_dir dir{false};
    std::string problem; // why there is no package; "" when it was built
    std::string deb, dbgsym, changes, dsc, unpacked;
    std::string modules_deb, with_modules; // resitab-modules; a root with it and resitab unpacked
    std::string python_deb, python_unpacked; // python3-resitab
    std::string test_summary;     // the lines of the package build's ctest run that sum it up
    std::string left_after_clean; // files debian/rules clean leaves beyond the export
    std::string not_ignored;      // what the build leaves that .gitignore does not cover
    std::string source_problem;   // why dpkg-source made no source package; "" when it did
};

class Deb : public ::testing::Test {
protected:
    static std::unique_ptr<built_package> pkg;

    static void SetUpTestSuite() {
        pkg = std::make_unique<built_package>();
        auto tools = run_script("for t in dpkg-buildpackage dh lintian dpkg-deb git; do"
                                " command -v $t >/dev/null || echo \"$t\"; done");
        if (!tools.out.empty()) {
            pkg->problem = "missing tools: " + tools.out +
                           "(scripts/dev installs debhelper, dpkg-dev and lintian; RESITAB_SKIP_DEB=1 skips)";
            return;
        }
        // The README's command, as it stands there.
        std::string command;
        {
            std::istringstream readme(file_bytes(std::string(RESITAB_SOURCE_DIR) + "/README.md"));
            for (std::string line; std::getline(readme, line);)
                if (line.rfind("    dpkg-buildpackage ", 0) == 0) {
                    command = line.substr(4, line.find('#') - 4);
                    command.erase(command.find_last_not_of(' ') + 1);
                    break;
                }
        }
        if (command.empty()) {
            pkg->problem = "the README shows no dpkg-buildpackage command";
            return;
        }
        const std::string src = pkg->dir.path + "/resitab-" + RESITAB_VERSION;
        // The tracked files as they are in the working tree; nothing of a
        // build directory or other untracked file gets in.
        auto copy = cli_test::export_tracked_files(src);
        if (copy.status != 0) {
            pkg->problem = "exporting the tracked files failed: " + copy.err;
            return;
        }
        // The export as a repository of its own (kept beside it), so that
        // git tells what the build leaves that .gitignore does not cover.
        const std::string git = "git --git-dir=../export.git --work-tree=. ";
        auto repo = run_script(git + "init -q && " + git + "add -A && " + git +
                                   "-c user.name=test -c user.email=test@localhost commit -q -m export",
                               src);
        if (repo.status != 0) {
            pkg->problem = "making a repository of the export failed: " + repo.err;
            return;
        }
        auto build = run_script("DEB_BUILD_OPTIONS=parallel=4 " + command + " >../build.log 2>&1"
                                " || { tail -60 ../build.log; exit 1; }",
                                src);
        if (build.status != 0) {
            pkg->problem = command + " failed:\n" + build.out + build.err;
            return;
        }
        pkg->test_summary =
            run_script("grep -E '^(Label Time Summary|unit +=|[0-9]+% tests passed)|Test +#[0-9]+: python_unit ' ../build.log",
                       src).out;
        auto status = run_script(git + "status --porcelain", src);
        pkg->not_ignored = status.status == 0 ? status.out : "git status failed: " + status.err;
        // Whether clean gives the exported tree back; then the source package
        // of that tree.
        auto clean = run_script("debian/rules clean >/dev/null 2>&1 && find . -type f | sort >../after &&"
                                " git -C " + shell_quote(RESITAB_SOURCE_DIR) +
                                    " ls-files | sed 's|^|./|' | sort >../before && comm -13 ../before ../after",
                                src);
        pkg->left_after_clean = clean.status == 0 ? clean.out : "debian/rules clean failed: " + clean.err;
        auto source = run_script("dpkg-source -b " + shell_quote(src) + " 2>&1", pkg->dir.path);
        if (source.status != 0) pkg->source_problem = "dpkg-source -b failed:\n" + source.out;
        const std::string stem = pkg->dir.path + "/resitab_" + RESITAB_VERSION + "_";
        auto arch = run_script("dpkg --print-architecture");
        const std::string a = arch.out.substr(0, arch.out.find('\n'));
        pkg->deb = stem + a + ".deb";
        pkg->changes = stem + a + ".changes";
        pkg->dbgsym = pkg->dir.path + "/resitab-dbgsym_" + RESITAB_VERSION + "_" + a + ".deb";
        pkg->dsc = stem.substr(0, stem.size() - 1) + ".dsc";
        pkg->unpacked = pkg->dir.path + "/root";
        pkg->python_deb = pkg->dir.path + "/python3-resitab_" + RESITAB_VERSION + "_" + a + ".deb";
        pkg->python_unpacked = pkg->dir.path + "/python-root";
        pkg->modules_deb = pkg->dir.path + "/resitab-modules_" + RESITAB_VERSION + "_" + a + ".deb";
        pkg->with_modules = pkg->dir.path + "/full-root";
        auto unpack = run_script("dpkg -x " + shell_quote(pkg->deb) + " " + shell_quote(pkg->unpacked) + " && dpkg -x " +
                                 shell_quote(pkg->python_deb) + " " + shell_quote(pkg->python_unpacked) + " && dpkg -x " +
                                 shell_quote(pkg->deb) + " " + shell_quote(pkg->with_modules) + " && dpkg -x " +
                                 shell_quote(pkg->modules_deb) + " " + shell_quote(pkg->with_modules));
        if (unpack.status != 0) pkg->problem = "dpkg -x failed: " + unpack.err;
    }

    static void TearDownTestSuite() { pkg.reset(); }

    void SetUp() override {
        if (const char* skip = std::getenv("RESITAB_SKIP_DEB"); skip && std::string(skip) == "1")
            GTEST_SKIP() << "RESITAB_SKIP_DEB=1";
        if (!pkg->problem.empty()) FAIL() << pkg->problem;
    }

    static std::string field(const std::string& deb, const std::string& name) {
        return run_script("dpkg-deb -f " + shell_quote(deb) + " " + name).out;
    }
};

std::unique_ptr<built_package> Deb::pkg;

// lintian finds no error and no warning in the binary packages or the
// source package; a warning is allowed only where debian/ overrides it, and
// then the README names the tag.
TEST_F(Deb, LintianFindsNoErrorAndNoWarningLeftUnexplained) {
    ASSERT_EQ(pkg->source_problem, "");
    for (const std::string& what : {pkg->changes, pkg->dsc}) {
        SCOPED_TRACE(what);
        auto lint = run_script("lintian --pedantic --display-info " + shell_quote(what) + " 2>&1");
        std::istringstream lines(lint.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_FALSE(line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) << line;
        EXPECT_EQ(lint.status, 0) << lint.out;
    }

    // An override line: "[package[ arch][ type]: ]tag [context]".
    const std::string readme = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/README.md");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(RESITAB_SOURCE_DIR) + "/debian")) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 18 || name.substr(name.size() - 18) != "lintian-overrides") continue;
        std::istringstream text(file_bytes(entry.path().string()));
        for (std::string line; std::getline(text, line);) {
            if (line.empty() || line[0] == '#') continue;
            if (const size_t colon = line.find(": "); colon != std::string::npos) line.erase(0, colon + 2);
            const std::string tag = line.substr(0, line.find(' '));
            EXPECT_NE(readme.find(tag), std::string::npos) << "the README does not name the override " << tag;
        }
    }
}

// The package build ran the unit tests (the Python module's with them),
// every one passing (a test that cannot run there, such as the strace test
// where ptrace is denied, says so as a skip); what the build leaves in the
// tree is all in .gitignore, and debian/rules clean leaves nothing behind.
TEST_F(Deb, BuildRunsTheUnitTestsAndCleanLeavesTheTreeAsExported) {
    EXPECT_NE(pkg->test_summary.find("100% tests passed, 0 tests failed out of "), std::string::npos)
        << pkg->test_summary;
    EXPECT_NE(pkg->test_summary.find("\nunit "), std::string::npos) << pkg->test_summary;
    // The Python module's own tests among them.
    const std::size_t python = pkg->test_summary.find(": python_unit ");
    EXPECT_NE(python, std::string::npos) << pkg->test_summary;
    EXPECT_NE(pkg->test_summary.find("   Passed ", python), std::string::npos) << pkg->test_summary;
    EXPECT_EQ(pkg->not_ignored, "");
    EXPECT_EQ(pkg->left_after_clean, "");
}

TEST_F(Deb, HoldsTheProgramItsDataAndItsDocumentation) {
    auto list = run_script("dpkg-deb -c " + shell_quote(pkg->deb) + " | awk '{print $6}'");
    for (const char* file :
         {"./usr/bin/resitab", "./usr/share/resitab/RESITAB.DAT", "./usr/share/man/man1/resitab.1.gz",
          "./usr/share/bash-completion/completions/resitab", "./usr/share/doc/resitab/copyright",
          "./usr/share/doc/resitab/changelog.gz"})
        EXPECT_NE(list.out.find(std::string(file) + "\n"), std::string::npos) << file << "\n" << list.out;

    const std::string root = pkg->unpacked;
    EXPECT_EQ(file_bytes(root + "/usr/share/resitab/RESITAB.DAT"),
              file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"));
    auto man = run_script("zcat " + shell_quote(root + "/usr/share/man/man1/resitab.1.gz"));
    EXPECT_EQ(man.out, file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/resitab.1"));

    // The machine-readable copyright names the program's licence and
    // carries the acknowledgements that go with the title's font data.
    const std::string copyright = file_bytes(root + "/usr/share/doc/resitab/copyright");
    for (const char* text : {"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                             "License: Expat", "the Resitab authors", "A. V. Hershey",
                             "National Bureau of Standards", "James Hurt", "Cognition, Inc."})
        EXPECT_NE(copyright.find(text), std::string::npos) << text;
}

// The package names of "name (>= version), name, ...".
std::set<std::string> package_names(const std::string& field) {
    std::set<std::string> names;
    std::istringstream items(field);
    for (std::string item; std::getline(items, item, ',');) {
        std::istringstream words(item);
        std::string name;
        words >> name;
        names.insert(name);
    }
    return names;
}

// The program's package depends on what the program links, and only
// recommends the modules; their package depends on their libraries, the
// fonts they draw with and the program of its very version.
TEST_F(Deb, DeclaresTheLibrariesAndTheFontsAsDependencies) {
    const std::string depends = field(pkg->deb, "Depends");
    const std::set<std::string> names = package_names(depends);
    for (const char* p : {"libc6", "libstdc++6", "libncursesw6"})
        EXPECT_EQ(names.count(p), 1u) << p << " in " << depends;
    for (const char* p : {"libcups2", "libcairo2", "libpng16-16", "libsixel1", "fonts-dejavu-core", "resitab-modules"})
        EXPECT_EQ(names.count(p), 0u) << p << " in " << depends;
    EXPECT_EQ(field(pkg->deb, "Recommends"), "resitab-modules\n");

    const std::string modules = field(pkg->modules_deb, "Depends");
    const std::set<std::string> module_names = package_names(modules);
    for (const char* p : {"libc6", "libcups2", "libcairo2", "libpng16-16", "libsixel1", "fonts-dejavu-core"})
        EXPECT_EQ(module_names.count(p), 1u) << p << " in " << modules;
    EXPECT_NE(modules.find("resitab (= " + std::string(RESITAB_VERSION) + ")"), std::string::npos) << modules;
    EXPECT_EQ(field(pkg->modules_deb, "Package"), "resitab-modules\n");
    EXPECT_EQ(field(pkg->deb, "Package"), "resitab\n");
    EXPECT_EQ(field(pkg->deb, "Version"), std::string(RESITAB_VERSION) + "\n");
    // The description: a synopsis, then paragraphs whose lines start with
    // one blank (" ." between them), never with ";".
    const std::string description = field(pkg->deb, "Description");
    EXPECT_EQ(description.substr(0, description.find('\n')), "resistance-versus-temperature tables for RTD sensors");
    std::istringstream body(description.substr(description.find('\n') + 1));
    int count = 0;
    for (std::string line; std::getline(body, line); ++count) {
        ASSERT_GE(line.size(), 2u) << count;
        EXPECT_EQ(line[0], ' ') << line;
        EXPECT_NE(line[1], ';') << line;
    }
    EXPECT_GE(count, 4);
}

// dpkg-buildflags' hardening: immediate binding (BIND_NOW), a
// position-independent executable, the checked string and memory functions
// of FORTIFY, stripped with the debugging symbols in resitab-dbgsym.
TEST_F(Deb, BinaryIsHardenedAndStrippedWithItsSymbolsApart) {
    const std::string exe = shell_quote(pkg->unpacked + "/usr/bin/resitab");
    auto dynamic = run_script("readelf -d " + exe);
    EXPECT_NE(dynamic.out.find("BIND_NOW"), std::string::npos) << dynamic.out;
    EXPECT_NE(dynamic.out.find("Flags: NOW PIE"), std::string::npos) << dynamic.out;
    auto relro = run_script("readelf -l " + exe + " | grep -c GNU_RELRO");
    EXPECT_EQ(relro.out, "1\n");
    auto fortified = run_script("nm -D " + exe + " | grep -c '__[a-z_]*_chk@'");
    EXPECT_GT(std::stoi("0" + fortified.out), 0) << "no _chk function: built without FORTIFY";
    auto sections = run_script("readelf -S " + exe + " | grep -cE '\\.(symtab|debug_info)'");
    EXPECT_EQ(sections.out, "0\n") << "not stripped";

    ASSERT_TRUE(std::filesystem::is_regular_file(pkg->dbgsym)) << pkg->dbgsym;
    const std::string modules_dbgsym = pkg->dir.path + "/resitab-modules-dbgsym" +
                                       pkg->dbgsym.substr(pkg->dbgsym.rfind('_', pkg->dbgsym.rfind('_') - 1));
    EXPECT_TRUE(std::filesystem::is_regular_file(modules_dbgsym)) << modules_dbgsym;
    auto id = run_script("readelf -n " + exe + " | awk '/Build ID/ {print $3}'");
    ASSERT_GT(id.out.size(), 3u);
    const std::string build_id = id.out.substr(0, id.out.size() - 1);
    auto symbols = run_script("dpkg-deb -c " + shell_quote(pkg->dbgsym) + " | awk '{print $6}'");
    EXPECT_NE(symbols.out.find("./usr/lib/debug/.build-id/" + build_id.substr(0, 2) + "/" + build_id.substr(2) +
                               ".debug\n"),
              std::string::npos)
        << build_id << "\n" << symbols.out;
}

// The modules are in resitab-modules, in the private library directory of
// the architecture, and none in resitab; the program unpacked with them
// loads them from there (beside its bin/): a plot, a PDF document and the
// title picture are written.  Unpacked alone, it says which package
// installs what a command lacks, and the rest works.
TEST_F(Deb, CarriesTheModulesTheUnpackedProgramLoads) {
    auto multiarch = run_script("dpkg-architecture -qDEB_HOST_MULTIARCH");
    ASSERT_EQ(multiarch.status, 0) << multiarch.err;
    const std::string dir = "/usr/lib/" + multiarch.out.substr(0, multiarch.out.size() - 1) + "/resitab";
    auto modules = run_script("dpkg-deb -c " + shell_quote(pkg->modules_deb) + " | awk '{print $6}'");
    auto program = run_script("dpkg-deb -c " + shell_quote(pkg->deb) + " | awk '{print $6}'");
    for (const char* module : {"resitab-cairo.so", "resitab-cups.so", "resitab-sixel.so"}) {
        EXPECT_NE(modules.out.find("." + dir + "/" + module + "\n"), std::string::npos) << module << "\n" << modules.out;
        EXPECT_EQ(program.out.find(module), std::string::npos) << module << "\n" << program.out;
    }
    EXPECT_NE(modules.out.find("./usr/share/doc/resitab-modules/copyright\n"), std::string::npos) << modules.out;

    const struct {
        std::string args, file;
        const char* module;
    } uses[] = {
        {"plot P1 -o plot.svg", "plot.svg", "resitab-cairo.so"},
        {"table P1 --format pdf --output table.pdf", "table.pdf", "resitab-cairo.so"},
        {"--title-png title.png", "title.png", "resitab-sixel.so"},
    };
    temp_dir elsewhere(false), without(false);
    const std::string exe = shell_quote(pkg->with_modules + "/usr/bin/resitab");
    const std::string alone = shell_quote(pkg->unpacked + "/usr/bin/resitab");
    for (const auto& u : uses) {
        auto r = run_script("PATH=/usr/bin:/bin " + exe + " " + u.args, elsewhere.path);
        EXPECT_EQ(r.status, 0) << u.args << ": " << r.err;
        EXPECT_GT(file_bytes(elsewhere.path + "/" + u.file).size(), 100u) << u.file;
        auto missing = run_script("PATH=/usr/bin:/bin " + alone + " " + u.args, without.path);
        EXPECT_EQ(missing.status, 1) << u.args;
        EXPECT_NE(missing.err.find(std::string("the module ") + u.module + " is not installed (looked in "),
                  std::string::npos)
            << missing.err;
        EXPECT_NE(missing.err.find(dir + "): the package resitab-modules installs it\n"), std::string::npos)
            << missing.err;
        EXPECT_FALSE(std::filesystem::exists(without.path + "/" + u.file)) << u.file;
    }
    auto table = run_script("PATH=/usr/bin:/bin " + alone + " table P1 --format csv", without.path);
    EXPECT_EQ(table.status, 0) << table.err;
}

// The README's apt command installs the three packages together: simulated
// (apt-get -s) in the directory the packages were built in, their
// dependencies are all met.
TEST_F(Deb, TheReadmesAptCommandInstallsThePackages) {
    std::string command;
    std::istringstream readme(file_bytes(std::string(RESITAB_SOURCE_DIR) + "/README.md"));
    for (std::string line; std::getline(readme, line);)
        if (line.rfind("    sudo apt install ", 0) == 0)
            command = line.substr(std::string("    sudo apt install ").size(), line.find('#') - std::string("    sudo apt install ").size());
    ASSERT_NE(command, "") << "the README shows no apt command";
    const std::string src = pkg->dir.path + "/resitab-" + RESITAB_VERSION;
    auto apt = run_script("apt-get install -s --no-install-recommends " + command + " 2>&1", src);
    EXPECT_EQ(apt.status, 0) << apt.out;
    for (const char* p : {"resitab", "resitab-modules", "python3-resitab"})
        EXPECT_TRUE(apt.out.find(std::string("Inst ") + p + " ") != std::string::npos ||
                    apt.out.find(std::string(p) + " is already the newest version") != std::string::npos)
            << p << ":\n" << apt.out;
}

// The unpacked program: its version, the catalogue it finds beside bin/ and
// a table equal to the one the program of this build tree writes.
TEST_F(Deb, UnpackedProgramRuns) {
    temp_dir elsewhere(false);
    const std::string exe = shell_quote(pkg->unpacked + "/usr/bin/resitab");
    auto version = run_script("PATH=/usr/bin:/bin " + exe + " --version", elsewhere.path);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_NE(version.out.find(RESITAB_VERSION), std::string::npos) << version.out;
    auto list = run_script("PATH=/usr/bin:/bin " + exe + " list -f csv", elsewhere.path);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(cli_test::count_lines(list.out), 1 + static_cast<int>(shipped_codes().size())) << list.out;
    const std::string args = " table P1 --from -50 --to 150 --increment 2.5 --format csv";
    auto table = run_script("PATH=/usr/bin:/bin " + exe + args, elsewhere.path);
    auto here = run_script("\"$B\"" + args);
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(cli_test::count_lines(table.out), 82);
    EXPECT_EQ(table.out, here.out);
}

// The Python module is a package of its own, python3-resitab, installed
// where Debian's python3 finds packages, with the dependencies dh_python3
// and dh_numpy3 name; stripped, exporting its init function alone; the
// unpacked module gives the numbers of the module of this build tree.  The
// program's package holds none of it.
TEST_F(Deb, PythonModuleIsAPackageOfItsOwn) {
    const std::string dist = "/usr/lib/python3/dist-packages/resitab";
    auto list = run_script("dpkg-deb -c " + shell_quote(pkg->python_deb) + " | awk '{print $6}'");
    ASSERT_EQ(list.status, 0) << list.err;
    for (const std::string file : {"/__init__.py", "/__init__.pyi", "/py.typed"})
        EXPECT_NE(list.out.find("." + dist + file + "\n"), std::string::npos) << file << "\n" << list.out;
    EXPECT_NE(list.out.find("./usr/share/doc/python3-resitab/copyright\n"), std::string::npos) << list.out;
    auto program = run_script("dpkg-deb -c " + shell_quote(pkg->deb) + " | grep -c python3");
    EXPECT_EQ(program.out, "0\n") << "the program's package holds the module";

    const std::string depends = field(pkg->python_deb, "Depends");
    for (const char* p : {"python3 (>= 3.", "python3-numpy (>= ", "python3-numpy-abi", "libstdc++6"})
        EXPECT_NE(depends.find(p), std::string::npos) << p << " in " << depends;
    EXPECT_EQ(field(pkg->python_deb, "Section"), "python\n");

    const std::string engine = pkg->python_unpacked + dist + "/_engine" + std::string(RESITAB_PYTHON_EXTENSION);
    ASSERT_TRUE(std::filesystem::is_regular_file(engine)) << engine << "\n" << list.out;
    auto exported = run_script("nm -D --defined-only " + shell_quote(engine) + " | awk '{print $3}'");
    EXPECT_EQ(exported.out, "PyInit__engine\n");
    auto sections = run_script("readelf -S " + shell_quote(engine) + " | grep -cE '\\.(symtab|debug_info)'");
    EXPECT_EQ(sections.out, "0\n") << "not stripped";

    const std::string script = "import resitab; c = resitab.curve('PIS');"
                               " print(resitab.__file__, repr(c.temperature(30.0)), c.table_text(low=0, high=3))";
    temp_dir elsewhere(false);
    auto unpacked = run_script("PYTHONPATH=" + shell_quote(pkg->python_unpacked + "/usr/lib/python3/dist-packages") +
                                   " " + shell_quote(RESITAB_PYTHON) + " -c " + shell_quote(script),
                               elsewhere.path);
    auto built = run_script("PYTHONPATH=" + shell_quote(std::string(RESITAB_BUILD_DIR) + "/python") + " " +
                                shell_quote(RESITAB_PYTHON) + " -c " + shell_quote(script),
                            elsewhere.path);
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    ASSERT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(unpacked.out.substr(0, unpacked.out.find(' ')), pkg->python_unpacked + dist + "/__init__.py");
    EXPECT_EQ(unpacked.out.substr(unpacked.out.find(' ')), built.out.substr(built.out.find(' ')));
}

// Installed at its place in a root with nothing but the package and the
// libraries: no /proc, so only the configured /usr/share/resitab is left.
TEST_F(Deb, ProgramInAMinimalRootFindsItsCatalogue) {
    temp_dir root(false);
    auto copy = run_script("cp -a " + shell_quote(pkg->unpacked) + "/. " + shell_quote(root.path));
    ASSERT_EQ(copy.status, 0) << copy.err;
    ASSERT_EQ(cli_test::copy_libraries_into(root.path, "/usr/bin/resitab"), "");
    std::string why;
    if (!cli_test::can_chroot(root.path, "/usr/bin/resitab", why)) {
        if (cli_test::skip_chroot()) GTEST_SKIP() << why;
        FAIL() << why;
    }
    auto convert = run_script(cli_test::in_root(root.path, "/usr/bin/resitab convert P10 0C"));
    EXPECT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(convert.out, run_script("\"$B\" convert P10 0C").out);
    auto list = run_script(cli_test::in_root(root.path, "/usr/bin/resitab list -f csv"));
    EXPECT_EQ(cli_test::count_lines(list.out), 1 + static_cast<int>(shipped_codes().size())) << list.err;
}

} // namespace
} // namespace resitab
