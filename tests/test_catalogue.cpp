// Reading the catalogue: the reading rules, damaged files, and where the
// file is found.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "platform/files.h"
#include "shell/globals.h"
#include "shell/tables.h"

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

TEST(Catalogue, PartlyReadLineCountsAndDoesNotSpillIntoTheNext) {
    fresh_program();
    ASSERT_EQ(read_catalogue("P1, 100, abc, 1, 2,never read\nP2, 200, 0.00385, -328, 1562,Second\n"), "");
    ASSERT_EQ(ntables, 2);
    expect_entry(0, {"P1", 100, 0, 0, 0, ""});
    expect_entry(1, {"P2", 200, 0.00385f, -328, 1562, "Second"});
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
    struct {
        std::string text;
        std::string message;
    } cases[] = {
        {lines(2) + "P9 100 0.00385 -328 1562 no commas at all\n" + lines(1),
         "RESITAB.DAT line 3: no comma after the table code."},
        {lines(1) + "P9 without commas, at the very end", // the code runs on to this comma
         "RESITAB.DAT line 2: table code longer than 3 characters."},
        {lines(1) + "last line without any comma",
         "RESITAB.DAT line 2: no comma after the table code."},
        {lines(3) + "PT10, 100, 0.00385, -328, 1562,Code of four\n",
         "RESITAB.DAT line 4: table code longer than 3 characters."},
        {"P1, 100, 0.00385, -328, 1562," + std::string(80, 'd') + "\n",
         "RESITAB.DAT line 1: description longer than 79 characters."},
        {"P1, 100, 0.00385, -328, 1562," + std::string(400, 'd') + "\n",
         "RESITAB.DAT line 1: description longer than 79 characters."},
        {"P1, 100, 0.00385, -328, 99999,Too hot\n", "RESITAB.DAT line 1: temperature out of range."},
        {"", "RESITAB.DAT holds no tables."},
        {"\n\n  \n", "RESITAB.DAT holds no tables."},
    };
    for (const auto& c : cases) {
        fresh_program();
        EXPECT_EQ(read_catalogue(c.text), c.message) << c.text.substr(0, 60);
    }
    // A description of exactly 79 characters is fine.
    fresh_program();
    EXPECT_EQ(read_catalogue("P1, 100, 0.00385, -328, 1562," + std::string(79, 'd') + "\n"), "");
}

TEST(Catalogue, DamagedFileEndsWithTheMessage) {
    fresh_program();
    temp_dir dir;
    dir.write("RESITAB.DAT", "PT100, 100, 0.00385, -328, 1562,Too long a code\n");
    scoped_env path("PATH", "");
    headless_keys({'k'});
    int code = -1;
    EXPECT_EQ(run_until_end(get_tables, &code), ended::program_exit);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(headless_keys_left(), 1u); // waited for the key without reading it
}

TEST(Catalogue, MissingFileMessageAndExit) {
    fresh_program();
    temp_dir dir;
    scoped_env path("PATH", dir.path.c_str());
    // Without a key the program is still waiting with its message shown.
    EXPECT_EQ(run_until_end(get_tables), ended::out_of_keys);
    EXPECT_EQ(headless_row(1).substr(0, 59), "Cannot open data file RESITAB.DAT.  Press a key to exit ...");
    // With a key it ends with code 0 and the screen cleared in the start-up
    // attribute; the key is left unread.
    fresh_program();
    headless_keys({'k'});
    int code = -1;
    EXPECT_EQ(run_until_end(get_tables, &code), ended::program_exit);
    EXPECT_EQ(code, 0);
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

TEST(Catalogue, ExactNameWinsOverCaseFoldedOne) {
    temp_dir dir;
    dir.write("resitab.dat", "x");
    dir.write("RESITAB.DAT", "y");
    EXPECT_EQ(find_in_dir(dir.path, "resitab.dat"), dir.path + "/resitab.dat");
    EXPECT_EQ(find_in_dir(dir.path, "Resitab.Dat").empty(), false);
    EXPECT_EQ(find_in_dir(dir.path, "other.dat"), "");
}
