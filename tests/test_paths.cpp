// Directory and base-name checks, home-directory expansion and the start-up
// defaults, on a real file system.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/resitab.h"
#include "files/paths.h"
#include "harness.h"
#include "state/globals.h"

using namespace resitab;

namespace {

// Gives an empty string when getcwd fails, so callers can compare results as plain strings.
std::string cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// check_path on a copy, so the test also sees that it leaves the text alone.
int16_t check(const std::string& path, std::string* after = nullptr) {
    // The zero fill and the copy of at most size - 1 bytes keep the field terminated. A longer
    // path would be cut here, and a caller comparing the text afterwards would then see a
    // difference.
    char field[path_field_size] = {};
    std::strncpy(field, path.c_str(), sizeof field - 1);
    const int16_t r = check_path(field);
    if (after) *after = field;
    return r;
}

} // namespace

// A null stored marks a refused name: only the result is checked then, not what the field holds
// afterwards.
TEST(ValidFile, NamesByTheEightCharacterRules) {
    struct {
        const char* name;
        int16_t valid;
        const char* stored;
    } cases[] = {
        {"A", 1, "A"},
        {"ABCDEFGH", 1, "ABCDEFGH"},
        {"table1", 1, "TABLE1"},
        {"MiXeD_9", 1, "MIXED_9"},
        {"~#$%&'()", 1, "~#$%&'()"},
        {"ABCDEFGHI", 0, nullptr},
        {"", 0, nullptr},
        {"MY FILE", 0, nullptr},
        {"NAME.RTD", 0, nullptr},
        {"A+B", 0, nullptr},
        {"caf\x82", 0, nullptr}, // CP437 e-acute
        {"TAB\tX", 0, nullptr},
        {"DEL\x7f", 0, nullptr},
    };
    for (const auto& c : cases) {
        // valid_file upper-cases an accepted name in place, so it needs a writable copy. The
        // longest case is nine characters and its terminator, which 16 bytes hold.
        char field[16];
        std::strcpy(field, c.name);
        EXPECT_EQ(valid_file(field), c.valid) << c.name;
        if (c.stored) {
            EXPECT_STREQ(field, c.stored);
        }
    }
}

TEST(ValidFile, EachForbiddenCharacterAnywhereInTheName) {
    // Pins the size of the set, so that a character added or dropped is noticed; the loop below
    // only tests what the set still contains.
    ASSERT_EQ(std::strlen(forbidden_name_chars), 16u);
    for (const char* p = forbidden_name_chars; *p; ++p) {
        for (int at = 0; at < 3; ++at) {
            // Built afresh for each position, so just one letter is replaced at a time: a
            // character c gives cBC, then AcC, then ABc.
            char field[8] = "ABC";
            field[at] = *p;
            EXPECT_EQ(valid_file(field), 0) << "'" << *p << "' at " << at;
        }
    }
}

TEST(CheckPath, ExistingDirectoriesKeepTheirCaseAndTheCurrentDirectory) {
    // The relative cases resolve only while this directory is the current one. Nothing in this
    // test calls chdir, so they rest on temp_dir's default argument.
    temp_dir dir;
    std::filesystem::create_directories(dir.path + "/Data/Sub");
    // Differs from Data only in case, so the test needs a file system that tells the two apart;
    // DATA then matches neither.
    std::filesystem::create_directories(dir.path + "/data");
    {
        std::ofstream(dir.path + "/plain.txt") << "x";
        std::ofstream(dir.path + "/run.sh") << "#!/bin/sh\n";
    }
    // The execute bit is also what lets a directory be entered, so a check of permission alone
    // would accept this file.
    std::filesystem::permissions(dir.path + "/run.sh", std::filesystem::perms::owner_all);
    const std::string before = cwd();
    struct {
        std::string path;
        int16_t ok;
    } cases[] = {
        {dir.path, 1},
        {dir.path + "/", 1},
        {dir.path + "/Data", 1},
        {dir.path + "/Data/Sub", 1},
        {"Data", 1},     // relative to the current directory
        {"Data/Sub", 1}, //
        {".", 1},
        {"/", 1},
        {"DATA", 0}, // another name on POSIX, and no such directory
        {dir.path + "/missing", 0},
        {dir.path + "/plain.txt", 0},
        {dir.path + "/run.sh", 0}, // executable, but a file: no directory to enter
        {"", 0},
    };
    for (const auto& c : cases) {
        std::string after;
        EXPECT_EQ(check(c.path, &after), c.ok) << c.path;
        EXPECT_EQ(after, c.path) << "stored as typed";
        // Checked after refused paths as well: a check that entered a directory and stayed there
        // would change what the later relative cases mean.
        EXPECT_EQ(cwd(), before);
    }
}

TEST(CheckPath, TildeMeansTheHomeDirectory) {
    temp_dir home(false);
    std::filesystem::create_directory(home.path + "/Tables");
    scoped_env env("HOME", home.path.c_str());
    std::string after;
    EXPECT_EQ(check("~", &after), 1);
    EXPECT_EQ(after, "~");
    EXPECT_EQ(check("~/Tables", &after), 1);
    EXPECT_EQ(after, "~/Tables");
    // Only Tables exists, so the part after the tilde is matched with its case.
    EXPECT_EQ(check("~/tables"), 0);
    EXPECT_EQ(check("~/Missing"), 0);
    EXPECT_EQ(check("~no-such-user-here"), 0);
    // Another user's home: base-passwd's bin, whose home /bin any user may
    // enter (root's is closed to the package build's user).
    EXPECT_EQ(check("~bin"), 1);
    EXPECT_EQ(check("~bin/no-such-folder"), 0);
}

TEST(ExpandPath, OnlyALeadingTildeIsExpanded) {
    scoped_env env("HOME", "/home/someone");
    struct {
        const char* typed;
        std::string used;
    } cases[] = {
        {"~", "/home/someone"},
        {"~/", "/home/someone/"},
        {"~/a/b", "/home/someone/a/b"},
        {"a/~/b", "a/~/b"},
        {"/abs", "/abs"},
        {"~no-such-user-here/x", "~no-such-user-here/x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_path(c.typed), c.used) << c.typed;
    // Joining a home of "/" to "/x" as it stands would give "//x"; one separator is expected.
    scoped_env root_home("HOME", "/");
    EXPECT_EQ(expand_path("~/x"), "/x");
}

TEST(FullFileName, OneSeparatorBetweenDirectoryAndName) {
    scoped_env env("HOME", "/home/someone");
    EXPECT_EQ(full_file_name("/", "NONAME", ".RTD"), "/NONAME.RTD");
    EXPECT_EQ(full_file_name("/data", "NONAME", ".RTD"), "/data/NONAME.RTD");
    EXPECT_EQ(full_file_name("/data/", "T1", ".TBL"), "/data/T1.TBL");
    EXPECT_EQ(full_file_name("~", "T1", ".TBL"), "/home/someone/T1.TBL");
    EXPECT_EQ(full_file_name("Rel/Dir", "A", ".RTD"), "Rel/Dir/A.RTD");
    // An empty directory adds no separator, since "/A.RTD" would name a file in the root directory
    // instead of the current one.
    EXPECT_EQ(full_file_name("", "A", ".RTD"), "A.RTD");
}

TEST(LogPath, DefaultsAreTheCurrentDirectoryAndNoname) {
    temp_dir dir;
    // Clears what earlier tests left in the path and name fields, so the values checked are the
    // ones log_path sets.
    reset_globals();
    log_path();
    EXPECT_EQ(std::string(diskset.path), cwd());
    EXPECT_EQ(std::string(fileset.path), cwd());
    EXPECT_STREQ(diskset.name, "NONAME");
    EXPECT_STREQ(fileset.name, "NONAME");
}

// A current directory that does not fit the 69 bytes of a path field is
// never cut: it is stored as "~/..." when that fits, else as ".", and the
// stored form must name the same directory.
TEST(LogPath, ALongCurrentDirectoryIsStoredInAFormThatNamesIt) {
    temp_dir home(false);
    // 61 bytes with the slash, so 62 with the tilde in front, which fits. The second path is 122
    // bytes, or 123 with the tilde, and does not fit even then.
    const std::string fits_under_home = "/" + std::string(60, 'h');
    const std::string too_long_even_so = fits_under_home + "/" + std::string(60, 'i');
    std::filesystem::create_directories(home.path + too_long_even_so);
    scoped_env env("HOME", home.path.c_str());

    struct {
        std::string dir;
        std::string stored;
    } cases[] = {
        {home.path + fits_under_home, "~" + fits_under_home},
        {home.path + too_long_even_so, "."},
    };
    const std::string before = cwd();
    for (const auto& c : cases) {
        // Without this, a short temporary path could be stored whole and the case would not reach
        // the shortened forms.
        ASSERT_GE(c.dir.size(), path_field_size);
        ASSERT_EQ(chdir(c.dir.c_str()), 0);
        reset_globals();
        log_path();
        EXPECT_EQ(std::string(diskset.path), c.stored);
        EXPECT_EQ(std::string(fileset.path), c.stored);
        EXPECT_LT(std::strlen(diskset.path), path_field_size);
        EXPECT_EQ(check_path(diskset.path), 1);
        // "." names the right directory only while the process is still in it, so this runs before
        // the chdir back. Comparing canonical paths lets different spellings of one directory
        // match.
        EXPECT_EQ(std::filesystem::canonical(expand_path(diskset.path)), std::filesystem::canonical(c.dir));
    }
    ASSERT_EQ(chdir(before.c_str()), 0);
}

// One byte more than fits: a directory of exactly the field's 70 bytes is
// stored in the short form, never cut to 69.
TEST(LogPath, ExactlyTheFieldsSizeIsStoredInTheShortForm) {
    temp_dir home(false);
    std::string dir = home.path + "/";
    // Guards the subtraction below, which is unsigned and would wrap to a huge count if the prefix
    // were longer than the field. A prefix of 20 bytes gets 50 letters, 70 in all.
    ASSERT_LT(dir.size(), path_field_size);
    dir += std::string(path_field_size - dir.size(), 'y');
    ASSERT_EQ(dir.size(), path_field_size);
    std::filesystem::create_directory(dir);
    const std::string before = cwd();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    {
        scoped_env env("HOME", home.path.c_str());
        reset_globals();
        log_path();
        // The text cut from dir starts with the slash after the home path, so the tilde needs none
        // added.
        EXPECT_EQ(std::string(diskset.path), "~" + dir.substr(home.path.size()));
        EXPECT_EQ(std::filesystem::canonical(expand_path(diskset.path)), std::filesystem::canonical(dir));
    }
    {
        // This home is no prefix of the current directory, so the tilde form is ruled out and "."
        // is left.
        scoped_env env("HOME", "/nonexistent-home");
        reset_globals();
        log_path();
        EXPECT_EQ(std::string(diskset.path), ".");
        EXPECT_EQ(std::string(fileset.path), ".");
    }
    ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(LogPath, ExactlySixtyNineBytesStillFitsWhole) {
    temp_dir base(false);
    std::string dir = base.path + "/";
    // The longest path that fits, as the 70th byte of the field holds the terminator: a prefix of
    // 20 bytes gets 49 letters.
    dir += std::string(69 - dir.size(), 'x');
    ASSERT_EQ(dir.size(), 69u);
    std::filesystem::create_directory(dir);
    const std::string before = cwd();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    log_path();
    EXPECT_EQ(std::string(diskset.path), dir);
    ASSERT_EQ(chdir(before.c_str()), 0);
}
