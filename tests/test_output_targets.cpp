// Output targets that are not plain files, through the writers users meet:
// device nodes of the test's own (a null device and a full one, made with
// mknod), FIFOs with and without a reader, links, a socket and a read-only
// file, named to the subcommands, to --title-png and to the screen's disk
// and table-file saves.  mknod needs root: without it the device cases
// fail unless RESITAB_SKIP_DEVICES=1 is set.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli_run.h"
#include "dialog_fixture.h"
#include "platform/keys.h"
#include "ui/disk.h"
#include "ui/tblfile.h"

namespace resitab {
namespace {

namespace fs = std::filesystem;
using cli_test::run_script;
using cli_test::slurp;

// "" when path is the character device major:minor.
std::string device_problem(const std::string& path, unsigned major_no, unsigned minor_no) {
    struct stat st{};
    if (lstat(path.c_str(), &st) != 0) return path + " is gone";
    if (!S_ISCHR(st.st_mode)) return path + " is no longer a character device";
    if (major(st.st_rdev) != major_no || minor(st.st_rdev) != minor_no) return path + " is another device";
    return "";
}

bool is_fifo(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class OutputTargets : public ::testing::Test {
protected:
    temp_dir dir{false};

    void SetUp() override {
        fs::copy_file(fs::path(RESITAB_SOURCE_DIR) / "data/RESITAB.DAT", dir.path + "/RESITAB.DAT");
        fs::copy_file(fs::path(RESITAB_SOURCE_DIR) / "tests/golden/known_state.tbl", dir.path + "/KNOWN.TBL");
        fs::copy_file(fs::path(RESITAB_SOURCE_DIR) / "tests/fixtures/sensor_cvd.txt", dir.path + "/pts.txt");
    }

    std::string at(const std::string& name) const { return dir.path + "/" + name; }

    // Makes a null device (1:3) and a full one (1:7) under each name given.
    // "" when they can be written; otherwise why not.
    std::string make_devices(std::initializer_list<const char*> nulls, std::initializer_list<const char*> fulls) {
        for (auto [names, minor_no] : {std::pair{nulls, 3u}, std::pair{fulls, 7u}})
            for (const char* name : names)
                if (mknod(at(name).c_str(), S_IFCHR | 0666, makedev(1, minor_no)) != 0)
                    return std::string("mknod ") + name + ": " + std::strerror(errno) + " (device nodes need root)";
        const int fd = ::open(at(*nulls.begin()).c_str(), O_WRONLY);
        if (fd < 0) return std::string("a device node cannot be opened here (a nodev mount?): ") + std::strerror(errno);
        close(fd);
        return "";
    }
};

#define REQUIRE_DEVICES(...)                                                                           \
    do {                                                                                              \
        const std::string why_not = make_devices(__VA_ARGS__);                                        \
        if (!why_not.empty()) {                                                                       \
            if (std::getenv("RESITAB_SKIP_DEVICES")) GTEST_SKIP() << why_not;                         \
            FAIL() << why_not << "; RESITAB_SKIP_DEVICES=1 skips this test";                          \
        }                                                                                             \
    } while (false)

// Every writer of the command line writes a device in place: the null
// device takes the bytes and stays the null device, and the full one's
// error is reported (exit 1) and it stays what it is.
TEST_F(OutputTargets, EveryWriterWritesADeviceInPlace) {
    REQUIRE_DEVICES({"null", "null.png", "null.json", "null.svg"}, {"full", "full.json"});
    const struct {
        const char* command;
        const char* node;
        int status;
        const char* message;
    } cases[] = {
        {"fit pts.txt --r0 100 --tbl null", "null", 0, ""}, // an R0 a table file stores whole
        {"fit pts.txt --model null.json", "null.json", 0, ""},
        {"fit pts.txt --plot null.png", "null.png", 0, ""},
        {"table P1 --format pdf -o null", "null", 0, ""},
        {"plot P1 -o null.svg", "null.svg", 0, ""},
        {"model KNOWN.TBL null.json", "null.json", 0, ""},
        {"--title-png null.png", "null.png", 0, ""},
        {"--title-png full", "full", 1, "resitab: full: No space left on device\n"},
        {"model KNOWN.TBL full.json", "full.json", 1, "resitab: full.json: cannot write: No space left on device\n"},
        {"table P1 --format pdf -o full", "full", 1, "resitab: full: cannot write: No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const cli_test::run_result r = run_script(std::string("\"$B\" ") + c.command + " </dev/null >/dev/null", dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(device_problem(at(c.node), 1, c.status ? 7 : 3), "");
    }
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << "nothing staged is left: " << e.path();
}

// The screen's .RTD and .TBL saves write a device in place too, and say
// why when the device refuses the bytes.
TEST_F(OutputTargets, TheScreensSavesWriteADeviceInPlace) {
    REQUIRE_DEVICES({"NULL.RTD", "NULL.TBL"}, {"FULL.RTD"});
    dialog::start(dialog::P1);
    std::strcpy(diskset.path, dir.path.c_str());
    std::strcpy(diskset.name, "NULL");
    EXPECT_EQ(dialog::run(print_to_disk), ended::returned) << "no error window";
    EXPECT_EQ(device_problem(at("NULL.RTD"), 1, 3), "");

    std::strcpy(diskset.name, "FULL");
    EXPECT_EQ(dialog::run(print_to_disk), ended::out_of_keys);
    EXPECT_NE(dialog::cells(1, 16, 80).find(" Cannot write FULL.RTD: No space left on device"), std::string::npos)
        << dialog::cells(1, 16, 80);
    EXPECT_EQ(device_problem(at("FULL.RTD"), 1, 7), "");

    dialog::start(dialog::P1);
    std::strcpy(fileset.path, dir.path.c_str());
    std::strcpy(fileset.name, "NULL");
    new_file = 1;
    EXPECT_EQ(dialog::run([] { save_table(make_filename()); }, {'w'}), ended::returned);
    EXPECT_EQ(new_file, 0) << "saved, after the question a file that exists gets";
    EXPECT_EQ(device_problem(at("NULL.TBL"), 1, 3), "");
}

// FIFOs, links, sockets and read-only files named to the command line.
TEST_F(OutputTargets, FifosLinksSocketsAndReadOnlyFiles) {
    ASSERT_EQ(mkfifo(at("fifo.json").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(at("open.json").c_str(), 0644), 0);
    fs::create_directory(at("dir.json"));
    dir.write("ro.json", "kept");
    ASSERT_EQ(chmod(at("ro.json").c_str(), 0444), 0);
    dir.write("sub/target.json", "old");
    fs::create_symlink("sub/target.json", at("link.json"));
    fs::create_symlink("/proc/self/fd/1", at("stdout.pdf"));
    ASSERT_TRUE(make_socket_file(at("sock.json")));

    const cli_test::run_result json = run_script("\"$B\" model KNOWN.TBL - </dev/null", dir.path);
    ASSERT_EQ(json.status, 0) << json.err;

    const struct {
        const char* script;
        int status;
        const char* err;
    } refused[] = {
        {"\"$B\" model KNOWN.TBL fifo.json", 1, "resitab: fifo.json: cannot write: a FIFO with no reader\n"},
        {"\"$B\" model KNOWN.TBL sock.json", 1, "resitab: sock.json: cannot write: a socket\n"},
        {"\"$B\" model KNOWN.TBL ro.json", 1, "resitab: ro.json: cannot write: read-only (mode 0444)\n"},
        {"\"$B\" model KNOWN.TBL dir.json", 1, "resitab: dir.json: cannot write: a directory\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.script);
        const cli_test::run_result r = run_script(std::string(c.script) + " </dev/null", dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_TRUE(is_fifo(at("fifo.json")));
    EXPECT_EQ(slurp(at("ro.json")), "kept");

    // A FIFO with a reader gets the bytes; a link's file is replaced and
    // the link stays; a link to standard output writes there.
    // The reader is this test, holding the FIFO open without waiting; the
    // file is smaller than a pipe holds.
    const int reader = ::open(at("open.json").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    cli_test::run_result r = run_script("\"$B\" model KNOWN.TBL open.json </dev/null", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string got(json.out.size() + 1, '\0');
    const ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(got, json.out);
    EXPECT_TRUE(is_fifo(at("open.json")));

    r = run_script("\"$B\" model KNOWN.TBL link.json </dev/null", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(at("link.json")));
    EXPECT_EQ(slurp(at("sub/target.json")), json.out);

    r = run_script("\"$B\" table P1 --format pdf -o stdout.pdf </dev/null | head -c 5", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "%PDF-");
    EXPECT_TRUE(fs::is_symlink(at("stdout.pdf")));
    for (const auto& e : fs::recursive_directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << "nothing staged is left: " << e.path();
}

} // namespace
} // namespace resitab
