// Table files through their dialogs on the headless backend, on a real file
// system: saving (the name prompt, the warning window, failed writes),
// reading (restored state, narrowed range, replaced directories, damaged
// files, the unknown code) and the file named on the command line.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "state/current.h"
#include "dialog_fixture.h"
#include "app/resitab.h"
#include "files/paths.h"
#include "ui/tblfile.h"
#include "files/tblformat.h"
#include "state/record.h"
#include "platform/keys.h"
#include "app/resitab.h"

using namespace resitab;
using namespace resitab::dialog;

namespace {

namespace fs = std::filesystem;

// Copies the whole stream buffer, so the NUL bytes of a table file stay in the string. A file that
// cannot be opened gives an empty string, the same result as a file of no bytes.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The screen text is the rows joined by line breaks, so a text is found where it stands within one
// row, not where it wraps onto the next.
bool screen_shows(const std::string& text) { return headless_screen().find(text) != std::string::npos; }

std::string image_of(const tbl_record& r) {
    // The string is built from pointer and length because a record holds NUL bytes, which would
    // end a C string. Tests use the image both as the bytes a save must write and as a sound file
    // to read or to damage.
    const tbl_bytes b = encode_tbl(r);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Everything a read may change, as bytes, with t.
std::string whole_state() { return image_of(state_record()) + std::to_string(t) + last_code; }

// The files of a directory, by name.
std::string listing(const std::string& dir) {
    // The order of a directory iterator is unspecified, so comparing the result with a fixed text
    // works for a directory of at most one entry. Each name is followed by a space; an empty
    // directory gives an empty string.
    std::string names;
    for (const auto& e : fs::directory_iterator(dir)) names += e.path().filename().string() + " ";
    return names;
}

// Wraps the two calls as one function without arguments, the shape run() takes. The file name is
// made before save_table is entered.
void save() { save_table(make_filename()); }

// A fresh program in a directory of its own, P1 current and the default
// directories set from it.
struct TableFiles : ::testing::Test {
    // The directory belongs to the fixture and not to the program state: files written before a
    // restart() are still there after it. Tests rely on this to build a file in one state and read
    // it in another.
    temp_dir dir;
    void SetUp() override { restart(P1); }
    // Starts the program state afresh with the given table but leaves the directory's files alone.
    // A test that needs its own fileset.name, fileset.path or new_file sets it again after this
    // call.
    void restart(int16_t table) {
        start(table);
        log_path();
    }
    std::string at(const std::string& name) const { return dir.path + "/" + name; }
};

// A custom Callendar-Van Dusen table current, as the custom-table dialog
// leaves it, with a range and settings of its own.
void make_custom_current() {
    // The damaged-file test alters one thing in a record made from this state and expects the
    // message for that change, so the values set here must pass the other checks: R0 within 0.99
    // to 6000 ohm, increment within 0.001 to 1000, lowest temperature below the highest.
    table_type = family_custom_cvd;
    custompt[0] = 3.9083e-3;
    custompt[1] = -5.775e-7;
    custompt[2] = -4.183e-12;
    table_entry& s = table_list[static_cast<size_t>(cust)];
    std::strcpy(s.code, "PX");
    s.r0 = 100.0f;
    s.tcr = 0.0f;
    s.tmin_f = -328;
    s.tmax_f = 1562;
    t = cust;
    std::strcpy(last_code, "PX");
    curset.unit = 'F';
    curset.type = 1;
    curset.incr = 0.1f;
    curset.low_f = -100;
    curset.high_f = 500;
    printset = {3, 132, 72, 0};
    diskset.format = 1;
    std::strcpy(diskset.name, "RUN7");
    // Comes last, when t, table_type, the coefficients and the slot all hold the values of the
    // custom table.
    bind_current();
}

} // namespace

using TableFileSave = TableFiles;
using TableFileRead = TableFiles;
using TableFileStart = TableFiles;

// Most tests here run a dialog twice. Without keys it stops where it waits, ends as out_of_keys
// and leaves its window on the screen to be looked at; after a restart the same run gets its keys
// and the outcome is checked.
TEST_F(TableFileSave, DefaultNameAsksForANameFirst) {
    // Esc in the name prompt saves nothing.
    ASSERT_EQ(run(save), ended::out_of_keys);
    EXPECT_TRUE(screen_shows("Filename"));
    restart(P1);
    EXPECT_EQ(run(save, {K_ESC}), ended::returned);
    EXPECT_EQ(listing(dir.path), "");
    // The flag still marks the file as not yet saved, because the prompt was left before anything
    // was written.
    EXPECT_EQ(new_file, 1);

    // An invalid name is refused and the save goes on under the default one.
    restart(P1);
    headless_type("a.b\r");
    ASSERT_EQ(run(save), ended::out_of_keys);
    EXPECT_TRUE(screen_shows(" Invalid file name"));
    restart(P1);
    headless_type("a.b\r");
    // Keys queued by headless_type come before those passed to run: the typed name is refused
    // first, then Return dismisses the message, and the save carries on.
    EXPECT_EQ(run(save, {K_RETURN}), ended::returned);
    EXPECT_EQ(listing(dir.path), "NONAME.TBL ");
    const std::string bytes = contents(at("NONAME.TBL"));
    ASSERT_EQ(bytes.size(), 271u);
    // These two bytes are the signature. The damaged-file test changes the first of them and the
    // file is no longer taken for a table file.
    EXPECT_EQ(bytes.substr(0, 2), "\x70\x18");
    EXPECT_EQ(new_file, 0);

    // A valid name, typed in lower case, is stored upper case and used.
    restart(P1);
    headless_type("custom\r");
    EXPECT_EQ(run(save), ended::returned);
    EXPECT_STREQ(fileset.name, "CUSTOM");
    // The expected image is made after the save, so it contains the name CUSTOM. The bytes match
    // only if the prompt stored the name before the record was encoded.
    EXPECT_EQ(contents(at("CUSTOM.TBL")), image_of(state_record()));
    EXPECT_EQ(new_file, 0);
}

TEST_F(TableFileSave, AnExistingFileIsWrittenOverOnlyAfterW) {
    struct {
        std::initializer_list<int16_t> keys;
        bool written;
    } cases[] = {
        {{'w'}, true}, {{'W'}, true}, {{K_RETURN}, true}, {{'c'}, false}, {{K_ESC}, false}, {{K_DOWN, K_RETURN}, false},
    };
    // Each case runs twice on the same directory. The first pass, without keys, shows the warning
    // and must leave the file alone, since the second pass still expects to find "old" when the
    // answer is not to write.
    for (const auto& c : cases) {
        restart(P1);
        dir.write("CUSTOM.TBL", "old");
        std::strcpy(fileset.name, "CUSTOM");
        new_file = 1;
        ASSERT_EQ(run(save), ended::out_of_keys);
        EXPECT_TRUE(screen_shows("File exists:"));
        EXPECT_TRUE(screen_shows("Write over file"));
        restart(P1);
        std::strcpy(fileset.name, "CUSTOM");
        EXPECT_EQ(run(save, c.keys), ended::returned);
        // No key may be left over. For Down and Return this shows that the window took both, the
        // first to move to the other choice and the second to accept it.
        EXPECT_EQ(headless_keys_left(), 0u);
        EXPECT_EQ(contents(at("CUSTOM.TBL")), c.written ? image_of(state_record()) : "old");
        // A refused overwrite leaves the flag at 1, so the next save asks again; a completed one
        // clears it.
        EXPECT_EQ(new_file, c.written ? 0 : 1);
        EXPECT_EQ(listing(dir.path), "CUSTOM.TBL "); // no temporary file left behind
        EXPECT_EQ(nwind, 0);
    }
}

TEST_F(TableFileSave, TheSecondSaveOfAFileWritesWithoutAsking) {
    std::strcpy(fileset.name, "CUSTOM");
    ASSERT_EQ(run(save), ended::returned);
    ASSERT_EQ(new_file, 0);
    curset.unit = 'F';
    EXPECT_EQ(run(save), ended::returned); // no key: no window asked for one
    // Offset 2 of the record is the unit letter. Finding the changed unit there shows that the
    // second save did write, and was not just skipped in silence.
    EXPECT_EQ(contents(at("CUSTOM.TBL"))[2], 'F');
}

TEST_F(TableFileSave, ANewPathOrNameAsksAgain) {
    std::strcpy(fileset.name, "CUSTOM");
    ASSERT_EQ(run(save), ended::returned);
    // The same file name in a second directory: the earlier save to CUSTOM.TBL must not count as
    // consent to write over this one.
    dir.write("other dir/CUSTOM.TBL", "old");
    // The path dialog keeps the typed case and spaces.
    headless_type(dir.path + "/other dir\r");
    ASSERT_EQ(run(get_path), ended::returned);
    EXPECT_EQ(std::string(fileset.path), dir.path + "/other dir");
    // new_file was 0 after the save, so the 1 comes from the path dialog. It is what makes the
    // next save look for an existing file and ask.
    EXPECT_EQ(new_file, 1);
    ASSERT_EQ(run(save), ended::out_of_keys);
    EXPECT_TRUE(screen_shows("File exists:"));

    restart(P1);
    std::strcpy(fileset.name, "CUSTOM");
    new_file = 0;
    // The typed name becomes CUSTOM, the name already set. Entering it still sets new_file back to
    // 1, so confirming the same name also brings the question back.
    headless_type("custom\r");
    ASSERT_EQ(run([] { get_filename(); }), ended::returned);
    EXPECT_EQ(new_file, 1);

    // A refused path changes nothing.
    new_file = 0;
    const std::string before = fileset.path;
    headless_type("/no/such/dir\r");
    // Return dismisses the message about the missing directory. Both the old path and the cleared
    // flag must survive, or the next save would ask about a file it has already written.
    ASSERT_EQ(run(get_path, {K_RETURN}), ended::returned);
    EXPECT_EQ(std::string(fileset.path), before);
    EXPECT_EQ(new_file, 0);
}

TEST_F(TableFileSave, ANameThatDiffersOnlyInCaseIsTheFileWritten) {
    // Needs a file system that tells upper from lower case. The name made from fileset is
    // CUSTOM.TBL, and the save has to find custom.tbl for it, ask, and write into that file
    // without adding a second one beside it.
    dir.write("custom.tbl", "old");
    std::strcpy(fileset.name, "CUSTOM");
    EXPECT_EQ(run(save, {'w'}), ended::returned);
    EXPECT_EQ(headless_keys_left(), 0u); // the warning asked first
    EXPECT_EQ(listing(dir.path), "custom.tbl ");
    EXPECT_EQ(contents(at("custom.tbl")), image_of(state_record()));
}

TEST_F(TableFileSave, AFailedSaveSaysWhyAndKeepsTheOldFile) {
    // A directory where no file can be made.
    std::strcpy(fileset.path, "/proc");
    std::strcpy(fileset.name, "X");
    ASSERT_EQ(run(save), ended::out_of_keys);
    EXPECT_TRUE(screen_shows("Access to directory denied "));
    EXPECT_EQ(new_file, 1);

    // A write that fails (the file-size limit, as a full disk would).
    restart(P1);
    dir.write("CUSTOM.TBL", "old contents");
    std::strcpy(fileset.name, "CUSTOM");
    // With the flag at 0 the save goes straight to the write; the overwrite question would
    // otherwise stop the run before the limit is reached.
    new_file = 0;
    // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write fails with EFBIG instead, the "File too large" of the message. This
    // must be set before the limit is lowered.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // A record has 271 bytes, so a limit of 100 lets the file be created but not completed. Only
    // the soft limit is lowered; it can be raised again without privileges.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit and the signal are restored. Both apply to
    // the whole process, and a failing ASSERT returns at once, which would leave them in force for
    // the tests that follow.
    const ended how = run(save);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, SIG_DFL);
    ASSERT_EQ(how, ended::out_of_keys);
    EXPECT_TRUE(screen_shows(" Table file not saved: File too large"));
    // The old file is complete although the write broke off part way, and the listing shows no
    // partial file left beside it.
    EXPECT_EQ(contents(at("CUSTOM.TBL")), "old contents");
    EXPECT_EQ(listing(dir.path), "CUSTOM.TBL ");
    EXPECT_EQ(new_file, 0);
}

// A target the output rule refuses is named with what it is, as a failed
// write is; nothing is written.
TEST_F(TableFileSave, ARefusedTargetSaysWhatItIs) {
    // A plain open of a FIFO for writing waits until a reader appears, so a save that did not look
    // at the target first would hang here and not fail.
    ASSERT_EQ(mkfifo(at("FIFO.TBL").c_str(), 0644), 0);
    dir.write("RO.TBL", "old contents");
    ASSERT_EQ(chmod(at("RO.TBL").c_str(), 0444), 0);
    const struct {
        const char* name;
        const char* message;
    } cases[] = {{"FIFO", " Table file not saved: a FIFO with no reader"},
                 {"RO", " Table file not saved: read-only (mode 0444)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        restart(P1);
        std::strcpy(fileset.name, c.name);
        new_file = 0; // saved before: no question
        ASSERT_EQ(run(save), ended::out_of_keys);
        EXPECT_TRUE(screen_shows(c.message)) << headless_screen();
        EXPECT_EQ(new_file, 0);
    }
    EXPECT_EQ(contents(at("RO.TBL")), "old contents");
    struct stat st{};
    // Checks by file type that the FIFO is still a FIFO and was not replaced by a regular file.
    // Reading it with contents() would wait for a writer.
    EXPECT_TRUE(lstat(at("FIFO.TBL").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    // Counts the entries and does not compare names, since two files may be listed in either
    // order.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2) << listing(dir.path);
}

TEST_F(TableFileSave, TheFileMenuShowsNameAndPathAndLeadsToEachDialog) {
    std::strcpy(fileset.path, "/a/rather/long/directory");
    ASSERT_EQ(run(file_menu), ended::out_of_keys);
    EXPECT_EQ(cells(48, 3, 11), "Read table ");
    EXPECT_EQ(cells(48, 5, 24), "Filename (.TBL): NONAME ");
    // The path gets 14 columns. This one has 24 characters, so the arrow takes one column and the
    // last 13 characters follow it; "/tmp" below fits and is shown whole.
    EXPECT_EQ(cells(48, 6, 31), "Path:            ◄ong/directory");
    EXPECT_EQ(headless_row(25).substr(0, 43), "Save current table to disk or read back in.");
    std::strcpy(fileset.path, "/tmp");
    ASSERT_EQ(run(file_menu), ended::out_of_keys);
    EXPECT_EQ(cells(48, 6, 22), "Path:            /tmp ");
    close_all_windows();

    // Filename comes back to the menu showing the new name; Esc leaves.
    restart(P1);
    // The letter opens the filename dialog and the typed text that follows goes to its prompt. The
    // run then ends with the menu waiting again, which is how the return to the menu is seen.
    headless_keys({'f'});
    headless_type("run2\r");
    ASSERT_EQ(run(file_menu), ended::out_of_keys);
    EXPECT_EQ(cells(48, 5, 22), "Filename (.TBL): RUN2 ");
    // A run that ends for want of keys leaves its windows open. They are closed here so that the
    // window count checked after Esc belongs to the next run alone.
    close_all_windows();
    EXPECT_EQ(run(file_menu, {K_ESC}), ended::returned);
    EXPECT_EQ(nwind, 0);

    // Save and Read from the menu.
    headless_keys({'s'});
    EXPECT_EQ(run(file_menu), ended::returned);
    EXPECT_EQ(contents(at("RUN2.TBL")), image_of(state_record()));
    // Another table is made current between saving and reading; otherwise t would be P1 whether or
    // not the file was read.
    use_table(P10);
    EXPECT_EQ(run(file_menu, {'r'}), ended::returned);
    EXPECT_EQ(t, P1);
    EXPECT_EQ(nwind, 0);
}

TEST_F(TableFileRead, ACustomTableComesBackIntoTheCustomSlot) {
    make_custom_current();
    std::strcpy(fileset.name, "CUSTOM");
    ASSERT_EQ(run(save), ended::returned);
    const std::string saved = contents(at("CUSTOM.TBL"));

    // Starts from copper, with none of the custom values in place, so what is checked below has to
    // come from the file.
    restart(C1);
    ASSERT_EQ(run([] { read_table("CUSTOM.TBL", table_read::from_menu); }), ended::returned);
    EXPECT_EQ(t, cust);
    EXPECT_STREQ(last_code, "PX");
    EXPECT_EQ(table_type, family_custom_cvd);
    // An exact comparison is right here: the coefficients are stored as 8-byte doubles and go
    // through no decimal text.
    EXPECT_EQ(custompt[1], -5.775e-7);
    EXPECT_STREQ(current_curve().set, "custompt");
    EXPECT_EQ(current_curve().coef[1], -5.775e-7);
    EXPECT_EQ(current_curve().forward, &pt_resistance);
    EXPECT_EQ(current_curve().inverse, &pt_temperature);
    EXPECT_EQ(current_curve().family->code, family_custom_cvd);
    EXPECT_EQ(table_list[static_cast<size_t>(cust)].info, nullptr);
    // Every stored field is back: the state saves to the same bytes.
    EXPECT_EQ(image_of(state_record()), saved);
    EXPECT_EQ(cells(1, 24, 35), "R/T Table:  PX    Custom Platinum: ");
    EXPECT_EQ(new_file, 1); // reading does not change it
}

TEST_F(TableFileRead, TheStoredRangeIsNarrowedToTheTable) {
    struct {
        int16_t low_f, high_f, want_low, want_high;
    } cases[] = {
        {-400, 2000, -328, 1562}, // wider on both sides
        {-400, 100, -328, 100},
        {0, 100, 0, 100},
        {1600, 1700, -328, 1562}, // wholly outside: the whole table
        // At the table's ends, from both sides: one degree left inside is
        // kept; none left is the whole table.
        {1561, 1700, 1561, 1562},
        {1562, 1700, -328, 1562},
        {-400, -327, -328, -327},
        {-400, -328, -328, 1562},
        {-328, 1562, -328, 1562},
    };
    // The stored range is cut to P1's limits of -328 to 1562, and replaced by them if nothing is
    // left. From 1561..1700 the cut gives 1561..1562, which is kept; from 1562..1700 it gives
    // 1562..1562, and 1600..1700 ends up with its low above its high, so both become the whole
    // table.
    for (const auto& c : cases) {
        restart(C1);
        tbl_record r = state_record();
        std::strcpy(r.code, "P1");
        // The record was made with C1 current. Its family must change along with the code, because
        // a copper family with a platinum code is refused as damaged.
        r.table_type = family_pt_cvd;
        r.curset.low_f = c.low_f;
        r.curset.high_f = c.high_f;
        dir.write("R.TBL", image_of(r));
        ASSERT_EQ(run([] { read_table("R.TBL", table_read::from_menu); }), ended::returned);
        EXPECT_EQ(t, P1);
        EXPECT_EQ(curset.low_f, c.want_low) << c.low_f << ".." << c.high_f;
        EXPECT_EQ(curset.high_f, c.want_high) << c.low_f << ".." << c.high_f;
        EXPECT_EQ(current_curve().forward, &pt_resistance);
        EXPECT_STREQ(current_curve().set, "tcr385");
    }
}

TEST_F(TableFileRead, StoredDirectoriesThatNoLongerExistAreReplaced) {
    char cwd[path_field_size];
    // The expected values in the cases point into this buffer, so it is filled before they are
    // compared.
    store_current_directory(cwd);
    struct {
        const char *file_path, *disk_path, *want_file, *want_disk;
    } cases[] = {
        {"/no/such/dir", "/no/such/other", cwd, cwd},
        {"/", "/no/such/other", "/", cwd},
        {"", "/tmp", cwd, "/tmp"},
    };
    // The two directories are judged separately: in the second case "/" is kept for table files
    // while the missing disk directory is replaced. An empty path counts as one that does not
    // exist.
    for (const auto& c : cases) {
        restart(P1);
        tbl_record r = state_record();
        std::strcpy(r.fileset.path, c.file_path);
        std::strcpy(r.diskset.path, c.disk_path);
        dir.write("D.TBL", image_of(r));
        ASSERT_EQ(run([] { read_table("D.TBL", table_read::from_menu); }), ended::returned);
        EXPECT_STREQ(fileset.path, c.want_file);
        EXPECT_STREQ(diskset.path, c.want_disk);
    }
}

TEST_F(TableFileRead, ADamagedFileIsRefusedAndChangesNothing) {
    // A sound file of P10 (base 0) or of a current custom table (base 1),
    // then bytes changed at an offset, or the file cut or lengthened.
    struct {
        const char* what;
        // The slot's R0 and range are checked when the custom table is the current one, so the
        // cases that damage them need base 1.
        int base;
        size_t at;
        // Values with NUL bytes are built with an explicit length, as a bare literal would end at
        // the first NUL. The "unterminated" cases do the opposite and fill a field to its last
        // byte: nine letters for a name, 70 for a path, four for the code.
        std::string bytes;
        // The length decides between two messages. With no bytes there is no signature, so the
        // file is not a table file; with 200 the signature is there and the size is reported.
        long size; // -1: keep 271
        std::string message;
    } cases[] = {
        {"signature", 0, 0, "\x71", -1, "This file is not a table file "},
        {"empty", 0, 0, "", 0, "This file is not a table file "},
        {"short", 0, 0, "", 200, " Damaged table file: 200 bytes, not 271"},
        {"a family past the table", 0, 191, std::string{static_cast<char>(code_outside_families()), '\0'}, -1,
         " Damaged table file: equation family not " + family_codes_named()},
        {"increment 0", 0, 5, std::string(4, '\0'), -1, " Damaged table file: increment not a number from 0.001 to 1000"},
        {"increment NaN", 0, 5, std::string("\x00\x00\xc0\x7f", 4), -1,
         " Damaged table file: increment not a number from 0.001 to 1000"},
        {"unit K", 0, 2, "K", -1, " Damaged table file: unit not C or F"},
        {"type 2", 0, 3, std::string("\x02\x00", 2), -1, " Damaged table file: table type not 0 or 1"},
        {"low = high", 0, 9, std::string("\x1a\x06", 2), -1, " Damaged table file: lowest temperature not below the highest"},
        {"chars 19", 0, 25, std::string("\x13\x00", 2), -1, " Damaged table file: characters per line not 20 to 999"},
        {"lines 1000", 0, 27, std::string("\xe8\x03", 2), -1, " Damaged table file: lines per page not 15 to 999"},
        {"port 4", 0, 23, std::string("\x04\x00", 2), -1, " Damaged table file: printer port not 0 to 3"},
        {"paper 2", 0, 29, std::string("\x02\x00", 2), -1, " Damaged table file: paper type not 0 or 1"},
        {"format 2", 0, 110, std::string("\x02\x00", 2), -1, " Damaged table file: disk format not 0 or 1"},
        {"code unterminated", 0, 267, "P10X", -1, " Damaged table file: table code has no terminator"},
        {"disk name unterminated", 0, 31, "ABCDEFGHI", -1, " Damaged table file: disk file name has no terminator"},
        {"file path unterminated", 0, 121, std::string(70, 'a'), -1,
         " Damaged table file: table file path has no terminator"},
        {"empty code", 0, 267, std::string(1, '\0'), -1, " Damaged table file: no table code"},
        {"file name ../x", 0, 112, std::string("../x\0", 5), -1, " Damaged table file: invalid table file name"},
        {"disk name ../x", 0, 31, std::string("../x\0", 5), -1, " Damaged table file: invalid disk file name"},
        {"custom B 0", 1, 219, std::string(8, '\0'), -1, " Damaged table file: custom coefficients out of range"},
        // Family 3 with the custom table PIX (slot, coefficients, code).
        {"custom ITS-90 NaN", 1, 191, std::string("\x03\x00PIX", 6) + std::string(38, '\0') +
                                          std::string("\x00\x00\x00\x00\x00\x00\xf8\x7f", 8) +
                                          std::string(24, '\0') + std::string("PIX", 4),
         -1, " Damaged table file: custom ITS-90 coefficients out of range"},
        {"custom R0 NaN", 1, 197, std::string("\x00\x00\xc0\x7f", 4), -1,
         " Damaged table file: custom table R0 or TCR not a number"},
        {"custom R0 0", 1, 197, std::string(4, '\0'), -1, " Damaged table file: custom table R0 not 0.99 to 6000 ohm"},
        {"custom R0 -100", 1, 197, std::string("\x00\x00\xc8\xc2", 4), -1,
         " Damaged table file: custom table R0 not 0.99 to 6000 ohm"},
        {"custom range empty", 1, 205, std::string("\x1a\x06", 2), -1,
         " Damaged table file: custom table: lowest temperature not below highest"},
    };
    for (const auto& c : cases) {
        restart(P1);
        if (c.base == 1) make_custom_current(); else use_table(P10);
        std::string bytes = image_of(state_record());
        if (bytes.size() < c.at + c.bytes.size()) bytes.resize(c.at + c.bytes.size());
        // As many bytes go out as come in, so later fields keep their offsets. The custom ITS-90
        // case writes 6 + 38 + 8 + 24 + 4 = 80 bytes from offset 191 up to the end at 271, with
        // the NaN at 235. It also sets R0 to zero, so its message depends on the coefficients
        // being checked before R0.
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        if (c.size >= 0) bytes.resize(static_cast<size_t>(c.size));
        dir.write("BAD.TBL", bytes);

        // The file holds P10 or the custom table while the program is back on P1, so any field
        // taken over before the refusal would change whole_state().
        restart(P1);
        const std::string before = whole_state();
        ASSERT_EQ(run([] { read_table("BAD.TBL", table_read::from_menu); }), ended::out_of_keys) << c.what;
        EXPECT_TRUE(screen_shows(c.message)) << c.what << ": " << headless_screen();
        restart(P1);
        EXPECT_EQ(run([] { read_table("BAD.TBL", table_read::from_menu); }, {K_RETURN}), ended::returned) << c.what;
        EXPECT_EQ(whole_state(), before) << c.what;
        // The bound curve is not part of whole_state(), so it is checked separately.
        EXPECT_STREQ(current_curve().set, "tcr385") << c.what;
    }
}

// The custom slot of a file saved from a catalogue table is not in use:
// whatever it holds (a zero or negative R0, NaN) is taken as it stands.
TEST_F(TableFileRead, AnUnusedCustomSlotIsNotChecked) {
    // Zero, -100, 7000 and NaN would each be refused as the R0 of a current custom table, as would
    // the empty range set below. The record's code is P10, so the slot is not the table being
    // read.
    for (const float r0 : {0.0f, -100.0f, 7000.0f, std::numeric_limits<float>::quiet_NaN()}) {
        restart(C1);
        use_table(P10);
        tbl_record r = state_record();
        std::strcpy(r.slot.code, "PX");
        r.slot.r0 = r0;
        r.slot.tmin_f = r.slot.tmax_f = 0;
        dir.write("P.TBL", image_of(r));
        restart(C1);
        ASSERT_EQ(run([] { read_table("P.TBL", table_read::from_menu); }), ended::returned) << r0;
        EXPECT_EQ(t, P10) << r0;
        EXPECT_STREQ(current_curve().set, "tcr385") << r0;
    }
}

TEST_F(TableFileRead, FilesThatCannotBeOpenedChangeNothing) {
    // A plain open of a FIFO for reading waits for a writer, so the read has to turn it away
    // without waiting. A directory, in contrast, can be opened for reading on POSIX systems but
    // gives no data.
    mkfifo(at("FIFO.TBL").c_str(), 0600);
    fs::create_directory(at("DIR.TBL"));
    for (const char* name : {"MISSING.TBL", "FIFO.TBL", "DIR.TBL"}) {
        restart(P1);
        const std::string before = whole_state();
        const std::string file = name;
        ASSERT_EQ(run([&] { read_table(file, table_read::from_menu); }), ended::out_of_keys) << name;
        EXPECT_TRUE(screen_shows("Cannot open file ")) << name;
        restart(P1);
        EXPECT_EQ(run([&] { read_table(file, table_read::from_menu); }, {K_RETURN}), ended::returned);
        EXPECT_EQ(whole_state(), before);
    }
}

TEST_F(TableFileRead, TheExactNameWinsThenOneInAnotherCase) {
    // Each file holds a different table, so t tells which file was read. X.TBL and x.tbl must be
    // able to exist side by side, which needs a file system that distinguishes case.
    use_table(P10);
    dir.write("lower.tbl", image_of(state_record()));
    use_table(C1);
    dir.write("X.TBL", image_of(state_record()));
    use_table(N1);
    dir.write("x.tbl", image_of(state_record()));
    restart(P1);
    ASSERT_EQ(run([] { read_table("LOWER.TBL", table_read::from_menu); }), ended::returned);
    EXPECT_EQ(t, P10);
    // No restart is needed between the reads: t goes from P1 to P10, C1 and N1, so a read that did
    // nothing would show.
    ASSERT_EQ(run([] { read_table("X.TBL", table_read::from_menu); }), ended::returned);
    EXPECT_EQ(t, C1);
    ASSERT_EQ(run([] { read_table("x.tbl", table_read::from_menu); }), ended::returned);
    EXPECT_EQ(t, N1);
}

TEST_F(TableFileRead, ACodeNotInTheCatalogueEndsTheProgramOnlyAtStartUp) {
    tbl_record r = state_record();
    // The record is sound except that no catalogue table has this code and the custom slot was not
    // given it either.
    std::strcpy(r.code, "ZZ");
    dir.write("Z.TBL", image_of(r));
    ASSERT_EQ(run([] { read_table("Z.TBL", table_read::at_startup); }), ended::out_of_keys);
    EXPECT_TRUE(screen_shows("Error in file; aborting program "));
    // Return ends the program as a failure: the screen cleared, the message
    // again on standard error, exit status 1.
    restart(P1);
    headless_keys({K_RETURN});
    int code = -1;
    std::string err;
    // Standard error is captured because the screen is cleared on exit, and the message would
    // otherwise be lost to the user.
    EXPECT_EQ(run_catching_stderr([] { read_table("Z.TBL", table_read::at_startup); }, &err, &code),
              ended::program_exit);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "Error in file; aborting program \n");
    EXPECT_EQ(headless_row(12).find_first_not_of(' '), std::string::npos);

    // Through the File menu the session is kept: refused as damaged,
    // nothing changed.
    restart(P1);
    // The same file as above; the second argument of read_table alone decides between ending the
    // program and refusing the file.
    const std::string before = whole_state();
    ASSERT_EQ(run([] { read_table("Z.TBL", table_read::from_menu); }), ended::out_of_keys);
    EXPECT_TRUE(screen_shows(unknown_code_message)) << headless_screen();
    restart(P1);
    EXPECT_EQ(run([] { read_table("Z.TBL", table_read::from_menu); }, {K_RETURN}), ended::returned);
    EXPECT_EQ(whole_state(), before);
    EXPECT_EQ(t, P1);
}

// A save that wrote over a longer file without truncating it left a tail:
// the record is the first 271 bytes, whatever follows them.
TEST_F(TableFileRead, ATailAfterTheRecordIsIgnored) {
    use_table(P10);
    curset.unit = 'F';
    const std::string record = image_of(state_record());
    // The size check works in one direction: fewer than 271 bytes is damage, more is accepted. P10
    // and the unit F differ from the restarted state, so both must come from the record in front
    // of the tail.
    for (const std::string& tail : {std::string(1, '\0'), std::string(40, 'x'), std::string(100000, '\xff')}) {
        dir.write("LONG.TBL", record + tail);
        restart(P1);
        ASSERT_EQ(run([] { read_table("LONG.TBL", table_read::from_menu); }), ended::returned) << tail.size();
        EXPECT_EQ(t, P10) << tail.size();
        EXPECT_EQ(curset.unit, 'F') << tail.size();
    }
}

TEST_F(TableFileStart, AReadableFileSkipsTheSelection) {
    dir.write("RESITAB.DAT", catalogue);
    use_table(P10);
    curset.unit = 'F';
    dir.write("sub/Saved.TBL", image_of(state_record()));
    struct {
        const char* argument;
    } cases[] = {{"sub/Saved.TBL"}, {"sub/SAVED.TBL"}, {"./sub/saved.tbl"}};
    // The arguments are the exact name, the name in another case, and another case behind "./".
    // The directory part is spelled as it is on disk in all three.
    for (const auto& c : cases) {
        fresh_program();
        const std::string arg = c.argument;
        // Running out of keys is the good outcome: start-up went through and the main screen waits
        // for a command. The two checks of the screen and t tell it apart from a wait in the
        // selection window.
        ASSERT_EQ(run_until_end([&] { resitab_start(arg.c_str()); }), ended::out_of_keys) << c.argument;
        EXPECT_FALSE(screen_shows("Select Table")) << c.argument;
        EXPECT_EQ(t, P10) << c.argument;
        EXPECT_EQ(cells(1, 24, 17), "R/T Table:  P10  ");
        // The heading in °F shows that the unit saved in the file is in use, along with the table.
        EXPECT_EQ(cells(1, 2, 20), " T (°F)   R  (Ω)    ");
    }
}

TEST_F(TableFileStart, AnUnreadableFileSaysWhyAndTheSelectionOpens) {
    dir.write("RESITAB.DAT", catalogue);
    // Two signature bytes and five letters make the 7 bytes named in the message. The signature is
    // needed for the file to be called damaged and not simply something other than a table file.
    dir.write("BAD.TBL", std::string("\x70\x18", 2) + "short");
    struct {
        const char *argument, *message;
    } cases[] = {
        {"MISSING.TBL", "Cannot open file "},
        {"BAD.TBL", " Damaged table file: 7 bytes, not 271"},
        {"BAD", "Cannot open file "}, // used as typed: no extension added
    };
    for (const auto& c : cases) {
        fresh_program();
        const std::string arg = c.argument;
        ASSERT_EQ(run_until_end([&] { resitab_start(arg.c_str()); }), ended::out_of_keys);
        EXPECT_TRUE(screen_shows(c.message)) << c.argument;
        fresh_program();
        // Return dismisses the message, after which start-up falls back to the selection as if no
        // file had been named.
        headless_keys({K_RETURN});
        ASSERT_EQ(run_until_end([&] { resitab_start(arg.c_str()); }), ended::out_of_keys);
        EXPECT_TRUE(screen_shows("Select Table")) << c.argument;
        EXPECT_FALSE(screen_shows(c.message)) << c.argument;
    }
}

// A family that contradicts the table's code is a damaged file on the
// screen too, from the File menu and at start-up; a pair the program
// makes (C1 with a new R0 keeps copper) is read.
TEST_F(TableFileRead, AFamilyThatContradictsTheCodeIsDamaged) {
    // resitab_start reads the catalogue from the current directory; without it the start-up half
    // of this test would stop at the missing data file.
    dir.write("RESITAB.DAT", catalogue);
    auto file = [&](const char* name, const char* code, int16_t family, bool slot) {
        restart(P1);
        tbl_record r = state_record();
        std::strcpy(r.code, code);
        r.table_type = family;
        // A code outside the catalogue needs the custom slot to carry the same code. The slot's
        // R0, TCR and range are valid, so the family is the one thing left to refuse.
        if (slot) {
            std::strcpy(r.slot.code, code);
            r.slot.r0 = 12.5f;
            r.slot.tcr = 0.00427f;
            r.slot.tmin_f = -148;
            r.slot.tmax_f = 500;
        }
        dir.write(name, image_of(r));
    };
    // Platinum with the copper family, nickel with nickel-iron, and a custom copper code with the
    // nickel family: the first letter of the code and the family disagree in each.
    file("P1CU.TBL", "P1", family_copper, false);
    file("N1NIFE.TBL", "N1", family_nife, false);
    file("CXNI.TBL", "CX", family_nickel, true);
    for (const std::string name : {"P1CU.TBL", "N1NIFE.TBL", "CXNI.TBL"}) {
        SCOPED_TRACE(name);
        const std::string message = " Damaged table file: equation family ";
        restart(P1);
        const std::string before = whole_state();
        ASSERT_EQ(run([&] { read_table(name, table_read::from_menu); }), ended::out_of_keys);
        EXPECT_TRUE(screen_shows(message)) << headless_screen();
        restart(P1);
        EXPECT_EQ(run([&] { read_table(name, table_read::from_menu); }, {K_RETURN}), ended::returned);
        EXPECT_EQ(whole_state(), before);

        // At start-up: the message, then the selection.
        fresh_program();
        ASSERT_EQ(run_until_end([&] { resitab_start(name.c_str()); }), ended::out_of_keys);
        EXPECT_TRUE(screen_shows(message));
        fresh_program();
        headless_keys({K_RETURN});
        ASSERT_EQ(run_until_end([&] { resitab_start(name.c_str()); }), ended::out_of_keys);
        EXPECT_TRUE(screen_shows("Select Table"));
    }
    // The counterpart with the same slot values but the matching family. That it is read shows
    // that CXNI.TBL was refused for its family and not for its slot.
    file("CX.TBL", "CX", family_copper, true);
    restart(P1);
    ASSERT_EQ(run([] { read_table("CX.TBL", table_read::from_menu); }), ended::returned);
    EXPECT_EQ(t, cust);
    EXPECT_EQ(table_type, family_copper);
    EXPECT_EQ(current_curve().forward, &cu_resistance);
}
