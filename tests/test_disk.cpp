// Disk output: the Print to Disk menu and its windows, .RTD files in both
// layouts, the count rule of the single column, and failed writes that
// leave an older file of the same name whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "ui/disk.h"
#include "ui/printer.h"
#include "platform/keys.h"
#include "platform/ports.h"

using namespace resitab;

using dialog::cells;
using dialog::run;

namespace {

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the file ends with the CR LF of its last line";
    return lines;
}

// Table P1 over low_c..high_c degC, disk output into a directory of the
// test's own.
struct disk_output {
    temp_dir dir{false};
    std::string file = dir.path + "/NONAME.RTD";

    explicit disk_output(int16_t low_c = 0, int16_t high_c = 100) {
        dialog::start(dialog::P1);
        curset.unit = 'C';
        curset.low_f = static_cast<int16_t>(low_c * 9 / 5 + 32);
        curset.high_f = static_cast<int16_t>(high_c * 9 / 5 + 32);
        set_min_max();
        std::strcpy(diskset.path, dir.path.c_str());
        std::strcpy(diskset.name, "NONAME");
    }

    std::string write() {
        EXPECT_EQ(run(print_to_disk), ended::returned);
        EXPECT_EQ(nwind, 0);
        return file_bytes(file);
    }
    size_t files_in_dir() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++n;
        return n;
    }
};

} // namespace

TEST(DiskOutput, PrinterFormatIsThePrintersBytes) {
    for (int16_t paper : {int16_t{0}, int16_t{1}}) {
        disk_output d(-200, 850);
        printset.paper = paper; // disk output never pauses
        const std::string file = d.write();
        reset_port_map();
        std::string why;
        ASSERT_TRUE(set_port_option("LPT1=file:" + d.dir.path + "/lpt1.prn", why));
        printset.paper = 1;
        ASSERT_EQ(run([] { print_to_printer("LPT1"); }), ended::returned);
        reset_port_map();
        EXPECT_EQ(file, file_bytes(d.dir.path + "/lpt1.prn"));
        EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 6);
    }
}

TEST(DiskOutput, SingleColumnOverTheWholeRange) {
    disk_output d(-200, 850);
    diskset.format = 1;
    const std::vector<std::string> lines = crlf_lines(d.write());
    ASSERT_EQ(lines.size(), 2u + 1051u);
    EXPECT_EQ(lines[0], "Vorna Table P1");
    EXPECT_EQ(lines[1], " T (\xf8" "C)   R  (\xea)    ");
    EXPECT_EQ(lines[2], " -200.0   18.494");
    EXPECT_EQ(lines[202], "    0.0  100.000");
    EXPECT_EQ(lines.back(), "  850.0  390.261");
    for (size_t i = 2; i < lines.size(); ++i) ASSERT_EQ(lines[i].size(), 16u) << i;
}

// The stored increment 0.1f is a little above one tenth, so the quotient
// (max - min) / incr falls just short of the whole count: the last line is
// max - 0.1, and max itself is not written.
TEST(DiskOutput, SingleColumnTenthsStopOneShort) {
    disk_output d(0, 10);
    diskset.format = 1;
    curset.incr = 0.1f;
    const std::vector<std::string> lines = crlf_lines(d.write());
    ASSERT_EQ(lines.size(), 2u + 100u);
    EXPECT_EQ(lines[2].substr(0, 7), "    0.0");
    EXPECT_EQ(lines.back().substr(0, 7), "    9.9");
}

TEST(DiskOutput, SingleColumnResistanceFirst) {
    disk_output d(0, 100);
    diskset.format = 1;
    curset.type = 1;
    set_min_max();
    const std::vector<std::string> lines = crlf_lines(d.write());
    EXPECT_EQ(lines[1], " R  (\xea)   T (\xf8" "C)    ");
    EXPECT_EQ(lines[2], "  100.0    0.000");
    EXPECT_EQ(lines.size(), 2u + static_cast<size_t>(curset.max - curset.min) + 1u);
}

TEST(DiskOutput, AnExistingFileIsReplaced) {
    disk_output d;
    std::ofstream(d.file) << std::string(100000, 'o');
    chmod(d.file.c_str(), 0640);
    diskset.format = 1;
    const std::string text = d.write();
    EXPECT_EQ(text.substr(0, 14), "Vorna Table P1");
    EXPECT_EQ(d.files_in_dir(), 1u) << "no temporary file left";
    struct stat st{};
    ASSERT_EQ(stat(d.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file's mode is kept";
}

// A full disk: the file size limit stops the write (SIGXFSZ ignored, so the
// write fails with EFBIG), which must be reported and must leave the old
// file of that name as it was.
TEST(DiskOutput, AFailedWriteIsReportedAndTheOldFileStays) {
    disk_output d(-200, 850);
    const std::string old = "an older table\r\n";
    std::ofstream(d.file) << old;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ended how = run(print_to_disk);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    ASSERT_EQ(how, ended::out_of_keys) << "the error window waits";
    EXPECT_NE(cells(1, 16, 80).find(" Cannot write NONAME.RTD: File too large"), std::string::npos)
        << cells(1, 16, 80);
    EXPECT_EQ(run([] {}, {K_RETURN}), ended::returned);
    EXPECT_EQ(file_bytes(d.file), old);
    EXPECT_EQ(d.files_in_dir(), 1u) << "no temporary file left";
}

TEST(DiskOutput, PathAndOpenFailures) {
    {
        disk_output d;
        std::strcpy(diskset.path, (d.dir.path + "/missing").c_str());
        ASSERT_EQ(run(print_to_disk), ended::out_of_keys);
        EXPECT_NE(cells(1, 16, 80).find(" Invalid path or file "), std::string::npos);
    }
    {
        disk_output d;
        std::strcpy(diskset.path, "/proc"); // a directory where no file can be made
        ASSERT_EQ(run(print_to_disk), ended::out_of_keys);
        EXPECT_NE(cells(1, 16, 80).find(" Cannot open file "), std::string::npos);
    }
}

// A target the output rule refuses is named with what it is; nothing is
// written and it stays as it was.
TEST(DiskOutput, ARefusedTargetSaysWhatItIs) {
    const struct {
        bool fifo;
        const char* message;
    } cases[] = {{true, " Cannot write NONAME.RTD: a FIFO with no reader"},
                 {false, " Cannot write NONAME.RTD: read-only (mode 0444)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        disk_output d;
        if (c.fifo) {
            ASSERT_EQ(mkfifo(d.file.c_str(), 0644), 0);
        } else {
            std::ofstream(d.file) << "kept";
            ASSERT_EQ(chmod(d.file.c_str(), 0444), 0);
        }
        ASSERT_EQ(run(print_to_disk), ended::out_of_keys) << "the error window waits";
        EXPECT_NE(cells(1, 16, 80).find(c.message), std::string::npos) << cells(1, 16, 80);
        EXPECT_EQ(run([] {}, {K_RETURN}), ended::returned);
        struct stat st{};
        ASSERT_EQ(lstat(d.file.c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.fifo);
        if (!c.fifo) {
            EXPECT_EQ(file_bytes(d.file), "kept");
        }
        EXPECT_EQ(d.files_in_dir(), 1u);
    }
}

TEST(DiskMenu, ShowsItsValues) {
    disk_output d;
    std::strcpy(diskset.path, "/tmp");
    ASSERT_EQ(run(print_to_disk_menu), ended::out_of_keys);
    EXPECT_EQ(cells(18, 6, 34), "┌──────── Print to Disk ─────────┐");
    EXPECT_EQ(cells(19, 7, 32), "Print to disk                   ");
    EXPECT_EQ(cells(19, 9, 32), "Filename (*.RTD): NONAME        ");
    EXPECT_EQ(cells(19, 10, 32), "Path:             /tmp          ");
    EXPECT_EQ(cells(19, 11, 32), "Format:           Printer Format");
    EXPECT_EQ(cells(1, 25, 21), "Prints table to disk.");

    struct {
        const char* path;
        const char* shown; // 14 cells from column 37
    } cases[] = {
        {"/abcdefghijkl", "/abcdefghijkl "},         // 13 characters: whole
        {"/abcdefghijklm", "◄abcdefghijklm"},        // 14: the mark and the last 13
        {"/home/someone/tables/rtd", "◄ne/tables/rtd"}, //
    };
    for (const auto& c : cases) {
        close_all_windows();
        std::strcpy(diskset.path, c.path);
        ASSERT_EQ(run(print_to_disk_menu), ended::out_of_keys);
        EXPECT_EQ(cells(37, 10, 14), c.shown) << c.path;
    }
}

TEST(DiskMenu, FileNamePathAndFormatWindows) {
    disk_output d;
    std::filesystem::create_directory(d.dir.path + "/Tables");
    // A lower-case name is stored in upper case.
    ASSERT_EQ(run(print_to_disk_menu, {'f', 'r', 'u', 'n', '1', K_RETURN}), ended::out_of_keys);
    EXPECT_STREQ(diskset.name, "RUN1");
    for (const char* bad : {"my file", "name.rtd", "a+b"}) {
        close_all_windows();
        std::vector<int16_t> keys{'f'};
        for (const char* p = bad; *p; ++p) keys.push_back(*p);
        keys.push_back(K_RETURN);
        headless_keys(keys);
        ASSERT_EQ(run_until_end(print_to_disk_menu), ended::out_of_keys);
        EXPECT_NE(cells(1, 16, 80).find(" Invalid file name "), std::string::npos) << bad;
        EXPECT_STREQ(diskset.name, "RUN1");
    }

    // A directory keeps the case it was typed in; one that does not exist is
    // refused.
    const std::string typed = d.dir.path + "/Tables";
    for (const auto& [path, stored] : {std::pair{typed, typed}, std::pair{d.dir.path + "/tables", typed}}) {
        close_all_windows();
        std::vector<int16_t> keys{'a'};
        for (char ch : path) keys.push_back(ch);
        keys.push_back(K_RETURN);
        headless_keys(keys);
        ASSERT_EQ(run_until_end(print_to_disk_menu), ended::out_of_keys);
        EXPECT_EQ(std::string(diskset.path), stored);
    }
    EXPECT_NE(cells(1, 16, 80).find(" Invalid path "), std::string::npos);

    close_all_windows();
    ASSERT_EQ(run(print_to_disk_menu, {'o', 's'}), ended::out_of_keys);
    EXPECT_EQ(diskset.format, 1);
    EXPECT_EQ(cells(19, 11, 32), "Format:           Single Column ");
    close_all_windows();
    ASSERT_EQ(run(print_to_disk_menu, {'o', K_ESC, 'p'}), ended::returned);
    EXPECT_EQ(diskset.format, 1);
    EXPECT_EQ(nwind, 0);
    EXPECT_EQ(file_bytes(typed + "/RUN1.RTD").substr(0, 14), "Vorna Table P1");
}

// A stored directory of 66 to 69 bytes (a long current directory at
// start-up) comes back whole when Return keeps it.
TEST(DiskMenu, AFullLengthDirectoryIsNotCutByTheField) {
    disk_output d;
    std::string dir = d.dir.path + "/";
    dir += std::string(69 - dir.size(), 'd');
    std::filesystem::create_directory(dir);
    std::strcpy(diskset.path, dir.c_str());
    ASSERT_EQ(run(print_to_disk_menu, {'a', K_RETURN}), ended::out_of_keys);
    EXPECT_EQ(std::string(diskset.path), dir);
}

TEST(DiskOutput, EscDuringDiskOutputIsLeftForTheMenu) {
    disk_output d(-200, 850);
    headless_keys({K_ESC});
    EXPECT_EQ(run_until_end(print_to_disk), ended::returned);
    EXPECT_EQ(headless_keys_left(), 1u);
    const std::string file = file_bytes(d.file);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\f'), 6) << "the whole document";
}
