// Reading the catalogue: the reading rules, damaged files, and where the
// file is found.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "harness.h"
#include "platform/files.h"
#include "state/globals.h"
#include "app/tables.h"

using namespace resitab;

namespace {

struct entry_seen {
    const char* code;
    float r0, tcr;
    int tmin, tmax;
    const char* info;
};

void expect_entry(int i, const entry_seen& e) {
    const table_entry& got = table_list[static_cast<size_t>(i)];
    EXPECT_STREQ(got.code, e.code) << "entry " << i;
    EXPECT_FLOAT_EQ(got.r0, e.r0) << "entry " << i;
    EXPECT_FLOAT_EQ(got.tcr, e.tcr) << "entry " << i;
    EXPECT_EQ(got.tmin_f, e.tmin) << "entry " << i;
    EXPECT_EQ(got.tmax_f, e.tmax) << "entry " << i;
    ASSERT_NE(got.info, nullptr);
    EXPECT_STREQ(got.info, e.info) << "entry " << i;
}

std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "P" + std::to_string(i % 100) + ", 100, 0.00385, -328, 1562,Line " + std::to_string(i + 1) + "\n";
    return s;
}

} // namespace

TEST(Catalogue, ReadingRules) {
    fresh_program();
    const std::string text =
        "\n\n P1,100, 0.00385,-328,1562,Leading blank is part of the code\n"
        "\n"
        "   \n"
        "   C1 , 10.0,\t0.00427, 010, 0x10, Blanks: code keeps its own, description too\n"
        "N2, 120, 0.00672, -0x10, +500,Hex and signs\n"
        "PX, 200, 0, 32, 212,\n"
        "F1, 1000, 0.00518, -148, 401,Last line without line end";
    ASSERT_EQ(read_catalogue(text), "");
    ASSERT_EQ(ntables, 5);
    expect_entry(0, {" P1", 100, 0.00385f, -328, 1562, "Leading blank is part of the code"});
    expect_entry(1, {"C1 ", 10, 0.00427f, 8, 16, " Blanks: code keeps its own, description too"});
    expect_entry(2, {"N2", 120, 0.00672f, -16, 500, "Hex and signs"});
    expect_entry(3, {"PX", 200, 0, 32, 212, ""});
    expect_entry(4, {"F1", 1000, 0.00518f, -148, 401, "Last line without line end"});
    EXPECT_EQ(cust, 6);
    EXPECT_STREQ(table_list[5].code, "");  // the empty entry
    EXPECT_STREQ(table_list[6].code, "");  // the custom slot starts empty
}

TEST(Catalogue, BlanksAroundNumericFieldsAreTrimmed) {
    fresh_program();
    ASSERT_EQ(read_catalogue("P1, 100 , 0.00385 , -328 , 1562 , x\n"
                             "P2,\t100\t,0.00385\t,\t-0x10 ,010\t, x\n"),
              "");
    ASSERT_EQ(ntables, 2);
    expect_entry(0, {"P1", 100, 0.00385f, -328, 1562, " x"});
    expect_entry(1, {"P2", 100, 0.00385f, -16, 8, " x"});
}

TEST(Catalogue, ByteOrderMarkUtf8AndCrOnlyLineEnds) {
    // Saved as UTF-8, with or without a byte-order mark, the catalogue
    // shows the same CP437 text as one saved in CP437.
    const std::string cp437_line = "P1, 100, 0.00385, -328, 1562,0..100 \xF8" "C, 100 \xEA, \xE6\x41\n";
    const std::string utf8_line = "P1, 100, 0.00385, -328, 1562,0..100 °C, 100 Ω, µA\n";
    for (const std::string& text : {cp437_line, utf8_line, "\xEF\xBB\xBF" + utf8_line}) {
        fresh_program();
        ASSERT_EQ(read_catalogue(text), "");
        ASSERT_EQ(ntables, 1);
        expect_entry(0, {"P1", 100, 0.00385f, -328, 1562, "0..100 \xF8" "C, 100 \xEA, \xE6\x41"});
    }
    // A UTF-8 character CP437 lacks shows as '?', and counts as one.
    fresh_program();
    ASSERT_EQ(read_catalogue("P1, 100, 0.00385, -328, 1562,\xE2\x82\xAC " + std::string(77, 'd') + "\n"), "");
    EXPECT_EQ(std::string(table_list[0].info), "? " + std::string(77, 'd'));

    // CR alone ends a line, also mixed with CR LF and LF; line numbers
    // count every kind.
    fresh_program();
    ASSERT_EQ(read_catalogue("P1, 100, 0.00385, -328, 1562,One\rP2, 100, 0.00385, -328, 1562,Two\r\n"
                             "\r"
                             "P3, 100, 0.00385, -328, 1562,Three\n"),
              "");
    ASSERT_EQ(ntables, 3);
    EXPECT_STREQ(table_list[0].info, "One");
    EXPECT_STREQ(table_list[1].info, "Two");
    EXPECT_STREQ(table_list[2].info, "Three");
    fresh_program();
    EXPECT_EQ(read_catalogue("P1, 100, 0.00385, -328, 1562,One\r\rP2, 100\r"),
              "RESITAB.DAT line 3: TCR not a finite number.");
}

TEST(Catalogue, AtMostOneHundredEntries) {
    fresh_program();
    ASSERT_EQ(read_catalogue(lines(150)), "");
    EXPECT_EQ(ntables, 100);
    EXPECT_EQ(cust, 101);
    EXPECT_STREQ(table_list[99].info, "Line 100");
    EXPECT_STREQ(table_list[101].code, "");
}

TEST(Catalogue, DamagedLinesAreNamed) {
    const std::string ok = "P1, 100, 0.00385, -328, 1562,Fine\n";
    struct {
        std::string text;
        std::string message;
    } cases[] = {
        {lines(2) + "P9 100 0.00385 -328 1562 no commas at all\n" + lines(1),
         "RESITAB.DAT line 3: no comma after the code."},
        {lines(1) + "P9 without commas, at the very end",
         "RESITAB.DAT line 2: code over 3 characters."},
        {lines(1) + "last line without any comma", "RESITAB.DAT line 2: no comma after the code."},
        {lines(3) + "PT10, 100, 0.00385, -328, 1562,Code of four\n",
         "RESITAB.DAT line 4: code over 3 characters."},
        {"P1, 100, 0.00385, -328, 1562," + std::string(80, 'd') + "\n",
         "RESITAB.DAT line 1: description over 79 characters."},
        {"P1, 100, 0.00385, -328, 1562," + std::string(4000, 'd') + "\n" + ok,
         "RESITAB.DAT line 1: description over 79 characters."},
        {"P1, 100, 0.00385, -328, 99999,Too hot\n", "RESITAB.DAT line 1: temperature out of range."},
        {"P1, 100, 0.00385, -0x8001, 5,Too cold\n", "RESITAB.DAT line 1: temperature out of range."},
        // Numbers that are not finite, not positive, or only partly numbers.
        {ok + "P2, inf, 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not a finite number."},
        {ok + "P2, nan, 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not a finite number."},
        {ok + "P2, 1e39, 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not a finite number."},
        {ok + "P2, 100ohm, 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not a finite number."},
        {ok + "P2, , 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not a finite number."},
        {ok + "P2, 0, 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not above 0."},
        {ok + "P2, -100, 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not above 0."},
        {ok + "P2, 1e-50, 0.00385, -328, 1562,x\n", "RESITAB.DAT line 2: R0 not above 0."},
        {ok + "P2, 100, -inf, -328, 1562,x\n", "RESITAB.DAT line 2: TCR not a finite number."},
        {ok + "P2, 100, abc, 1, 2,x\n", "RESITAB.DAT line 2: TCR not a finite number."},
        {ok + "P2, 100\n", "RESITAB.DAT line 2: TCR not a finite number."},
        {ok + "P2, 100, 0.00385, -328.5, 1562,x\n",
         "RESITAB.DAT line 2: temperature not a whole number."},
        {ok + "P2, 100, 0.00385, -328, 1562F,x\n",
         "RESITAB.DAT line 2: temperature not a whole number."},
        {ok + "P2, 100, 0.00385, 08, 1562,x\n", "RESITAB.DAT line 2: temperature not a whole number."},
        {ok + "P2, 100, 0.00385, -328\n", "RESITAB.DAT line 2: temperature not a whole number."},
        {ok + "P2, 100, 0.00385, 212, 32,x\n", "RESITAB.DAT line 2: lowest not below highest."},
        {ok + "P2, 100, 0.00385, 32, 32,x\n", "RESITAB.DAT line 2: lowest not below highest."},
        // A code used twice is named at its second line.
        {ok + "P2, 100, 0.00385, -328, 1562,x\n\n P2, 200, 0.00385, -328, 1562,Again\n",
         "RESITAB.DAT line 4: code P2 already on line 2."},
        {"", "RESITAB.DAT holds no tables."},
        {"\n\n  \n", "RESITAB.DAT holds no tables."},
    };
    for (const auto& c : cases) {
        fresh_program();
        EXPECT_EQ(read_catalogue(c.text), c.message) << c.text.substr(0, 60);
    }
    // A description of exactly 79 characters is fine, and so is a missing one.
    fresh_program();
    EXPECT_EQ(read_catalogue("P1, 100, 0.00385, -328, 1562," + std::string(79, 'd') + "\n"), "");
    fresh_program();
    EXPECT_EQ(read_catalogue("P1, 100, 0.00385, -328, 1562\n"), "");
    EXPECT_STREQ(table_list[0].info, "");
    // A NUL byte ends a code as stored, so codes equal up to it are the same.
    fresh_program();
    const char nul_codes[] = "P\0A, 100, 0.00385, -328, 1562,a\nP\0B, 100, 0.00385, -328, 1562,b\n";
    EXPECT_EQ(read_catalogue(std::string(nul_codes, sizeof nul_codes - 1)),
              "RESITAB.DAT line 2: code P already on line 1.");
    // Codes differing only by a blank are different codes.
    fresh_program();
    EXPECT_EQ(read_catalogue(" P1, 100, 0.00385, -328, 1562,a\nP1 , 100, 0.00385, -328, 1562,b\n"
                             "P1, 100, 0.00385, -328, 1562,c\n"),
              "");
    EXPECT_EQ(ntables, 3);
}

TEST(Catalogue, ReadingStopsOnceTheCatalogueIsFull) {
    // Lines after the 100th entry are not read, however many and whatever
    // they hold.
    fresh_program();
    std::string text = lines(100);
    const long after_100 = static_cast<long>(text.size());
    text += "PT100 damaged\n" + std::string(1 << 20, '\n');
    FILE* in = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_catalogue(in), "");
    EXPECT_EQ(std::ftell(in), after_100);
    std::fclose(in);
    EXPECT_EQ(ntables, 100);
}

TEST(Catalogue, EveryFatalMessageFitsItsRow) {
    struct {
        std::string text;
        std::string row;
    } cases[] = {
        {"PT100, 100, 0.00385, -328, 1562,x\n",
         "RESITAB.DAT line 1: code over 3 characters.  Press a key to exit ..."},
        {std::string(99998, '\n') + "P1, 100, 0.00385, -328, 1562," + std::string(80, 'd'),
         "RESITAB.DAT line 99999: description over 79 characters.  Press a key to exit ..."},
        {"PAB, 100, 0.00385, -328, 1562,x\n" + std::string(99997, '\n') +
             "PAB, 100, 0.00385, -328, 1562,x\n",
         "RESITAB.DAT line 99999: code PAB already on line 1.  Press a key to exit ..."},
        {std::string(99998, '\n') + "P1, 100, 0.00385, -328.5, 1562,x\n",
         "RESITAB.DAT line 99999: temperature not a whole number.  Press a key to exit ..."},
        // A line number too long for the reason gives the short form.
        {std::string(1000000, '\n') + "P1, 100, 0.00385, -328.5, 1562,x\n",
         "RESITAB.DAT line 1000001 is damaged.  Press a key to exit ..."},
    };
    for (const auto& c : cases) {
        fresh_program();
        temp_dir dir;
        dir.write("RESITAB.DAT", c.text);
        scoped_env path("PATH", "");
        // Without a key the message stays on the screen.
        EXPECT_EQ(run_until_end(get_tables), ended::out_of_keys);
        EXPECT_LE(c.row.size(), 80u);
        EXPECT_EQ(headless_row(1).substr(0, c.row.size()), c.row);
        EXPECT_EQ(headless_row(2).find_first_not_of(' '), std::string::npos) << "wrapped: " << c.row;
    }
}

TEST(Catalogue, DamagedFileEndsWithTheMessage) {
    fresh_program();
    temp_dir dir;
    dir.write("RESITAB.DAT", "PT100, 100, 0.00385, -328, 1562,Too long a code\n");
    scoped_env path("PATH", "");
    headless_keys({'k'});
    int code = -1;
    EXPECT_EQ(run_until_end(get_tables, &code), ended::program_exit);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(headless_keys_left(), 1u); // waited for the key without reading it
}

TEST(Catalogue, MissingFileMessageAndExit) {
    fresh_program();
    temp_dir dir;
    scoped_env path("PATH", dir.path.c_str());
    // Without a key the program is still waiting with its message shown.
    EXPECT_EQ(run_until_end(get_tables), ended::out_of_keys);
    EXPECT_EQ(headless_row(1).substr(0, 59), "Cannot open data file RESITAB.DAT.  Press a key to exit ...");
    // With a key it ends with status 1 and the screen cleared in the start-up
    // attribute; the key is left unread.
    fresh_program();
    headless_keys({'k'});
    int code = -1;
    EXPECT_EQ(run_until_end(get_tables, &code), ended::program_exit);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(headless_keys_left(), 1u);
}

TEST(Catalogue, FoundInCurrentDirectoryThenPathInOrder) {
    temp_dir cwd;
    temp_dir first(false), second(false);
    first.write("resitab.dat", "PA, 100, 0.00385, -328, 1562,first on PATH\n" + lines(14));
    second.write("RESITAB.DAT", "PB, 100, 0.00385, -328, 1562,second on PATH\n" + lines(14));
    scoped_env path("PATH", ("/nonexistent:" + first.path + ":" + second.path).c_str());

    fresh_program();
    get_tables();
    EXPECT_STREQ(table_list[0].code, "PA");

    cwd.write("ReSiTaB.DaT", "PC, 100, 0.00385, -328, 1562,current directory\r\n" + lines(14));
    fresh_program();
    get_tables();
    EXPECT_STREQ(table_list[0].code, "PC");
    EXPECT_STREQ(table_list[0].info, "current directory"); // CR LF read as one line end
    EXPECT_EQ(ntables, 15);
}

TEST(Catalogue, ExtraDirectoriesComeAfterPath) {
    temp_dir cwd;
    temp_dir on_path(false), beside(false);
    beside.write("RESITAB.DAT", "PE, 100, 0.00385, -328, 1562,beside the program\n");
    scoped_env path("PATH", on_path.path.c_str());
    fresh_program();
    extra_search_dirs = {beside.path};
    get_tables();
    EXPECT_STREQ(table_list[0].code, "PE");
    on_path.write("resitab.DAT", "PF, 100, 0.00385, -328, 1562,on PATH\n");
    fresh_program();
    extra_search_dirs = {beside.path};
    get_tables();
    EXPECT_STREQ(table_list[0].code, "PF");
    extra_search_dirs.clear();
}

TEST(Catalogue, ACopyThatCannotBeReadIsPassedOver) {
    // Where the first copy found is a directory, a dangling link or a file
    // that cannot be opened, the next place is tried.  Tests run as root,
    // where permissions do not stop a read; a link to a write-only kernel
    // file stands in for a file without read permission.
    temp_dir cwd;
    temp_dir dangling(false), unreadable(false), good(false);
    std::filesystem::create_directory(cwd.path + "/RESITAB.DAT");
    std::filesystem::create_symlink(dangling.path + "/nowhere", dangling.path + "/resitab.dat");
    good.write("RESITAB.DAT", "PG, 100, 0.00385, -328, 1562,good copy\n");
    std::string no_read = unreadable.path + "/RESITAB.DAT";
    if (geteuid() == 0) {
        std::filesystem::create_symlink("/proc/sys/vm/drop_caches", no_read);
    } else {
        unreadable.write("RESITAB.DAT", "PU, 100, 0.00385, -328, 1562,unreadable\n");
        chmod(no_read.c_str(), 0);
    }
    FILE* probe = std::fopen(no_read.c_str(), "rb");
    const bool can_read = probe != nullptr;
    if (probe) std::fclose(probe);

    scoped_env path("PATH", (dangling.path + ":" + unreadable.path + ":" + good.path).c_str());
    fresh_program();
    get_tables();
    EXPECT_STREQ(table_list[0].code, "PG");
    EXPECT_EQ(ntables, 1);

    // With no readable copy at all the missing-file message is shown.
    const auto expect_missing = [](const std::string& dirs) {
        scoped_env only_bad("PATH", dirs.c_str());
        fresh_program();
        EXPECT_EQ(run_until_end(get_tables), ended::out_of_keys);
        EXPECT_EQ(headless_row(1).substr(0, 59),
                  "Cannot open data file RESITAB.DAT.  Press a key to exit ...");
    };
    expect_missing(dangling.path);
    if (can_read) GTEST_SKIP() << no_read << " is readable here; the no-permission case is untested";
    expect_missing(dangling.path + ":" + unreadable.path);
}

TEST(Catalogue, ExactNameWinsOverCaseFoldedOne) {
    temp_dir dir;
    dir.write("resitab.dat", "x");
    dir.write("RESITAB.DAT", "y");
    EXPECT_EQ(find_in_dir(dir.path, "resitab.dat"), dir.path + "/resitab.dat");
    EXPECT_EQ(find_in_dir(dir.path, "Resitab.Dat").empty(), false);
    EXPECT_EQ(find_in_dir(dir.path, "other.dat"), "");
    // Only regular files count, also among case-folded names.
    temp_dir both;
    std::filesystem::create_directory(both.path + "/resitab.dat");
    both.write("Resitab.Dat", "z");
    EXPECT_EQ(find_in_dir(both.path, "resitab.dat"), both.path + "/Resitab.Dat");
}
