// Files written whole through a staged temporary file: placing one over a
// file that appeared after the caller looked, the mode the placed file
// gets, signals during a write; and the output-target rule: links, FIFOs,
// and the targets refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>

#include "harness.h"
#include "platform/files.h"

using namespace resitab;

namespace {

// Opens target and writes content, finished but not placed.
bool stage(output_file& out, const std::string& target, const std::string& content) {
    if (!out.open(target).empty() || !out.staged()) return false;
    std::fputs(content.c_str(), out.stream());
    return out.finish() == 0;
}

mode_t mode_of(const std::string& path) {
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

size_t files_in(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

// The one staged file in dir (a name starting with "."), "" if none.
std::string staged_in(const std::string& dir) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') return e.path().string();
    return "";
}

} // namespace

// A create-only placement never replaces a file, even one made after the
// staged file was: it says EEXIST and keeps both, so the caller can ask and
// place again with replace.
TEST(StagedFile, CreateOnlyNeverReplacesAFileThatAppeared) {
    temp_dir dir(false);
    const std::string target = dir.path + "/T.TBL";
    output_file out;
    ASSERT_TRUE(stage(out, target, "new"));
    const std::string temp = staged_in(dir.path);
    ASSERT_NE(temp, "") << "staged beside its target";
    dir.write("T.TBL", "appeared");
    chmod(target.c_str(), 0640);

    EXPECT_EQ(out.place(false), EEXIST);
    EXPECT_EQ(file_bytes(target), "appeared");
    EXPECT_EQ(file_bytes(temp), "new");

    EXPECT_EQ(out.place(true), 0);
    EXPECT_EQ(file_bytes(target), "new");
    EXPECT_EQ(files_in(dir.path), 1u);
}

// A new file has the mode the umask gives; a replaced one keeps its mode,
// but never a setuid or setgid bit.
TEST(StagedFile, ANewFileGetsTheUmaskModeAReplacedOneKeepsItsMode) {
    temp_dir dir(false);
    const std::string target = dir.path + "/T.RTD";
    const mode_t mask = umask(022);
    {
        output_file out;
        ASSERT_TRUE(stage(out, target, "first"));
        ASSERT_EQ(out.place(false), 0);
    }
    EXPECT_EQ(mode_of(target), 0644u);

    for (const mode_t mode : {mode_t{0600}, mode_t{06755}, mode_t{02640}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        const mode_t had = mode_of(target); // the kernel may have cleared setgid already
        output_file out;
        ASSERT_TRUE(stage(out, target, "again"));
        ASSERT_EQ(out.place(true), 0);
        EXPECT_EQ(file_bytes(target), "again");
        EXPECT_EQ(mode_of(target), had & 01777u);
    }
    umask(mask);
    EXPECT_EQ(files_in(dir.path), 1u);
}

namespace {

// A child that stages target with guard_staged_files in force (as the
// subcommands run), writes part of it, tells the parent through a pipe and
// waits for a signal.  Returns its pid once the staged file exists.
pid_t staging_child(const std::string& target, int& ready_fd) {
    int p[2];
    if (pipe(p) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGXFSZ}) signal(sig, SIG_DFL);
        guard_staged_files();
        output_file out;
        if (!out.open(target).empty()) _exit(98);
        std::fputs("part of a table", out.stream());
        std::fflush(out.stream());
        if (write(p[1], "r", 1) != 1) _exit(97);
        for (;;) pause();
    }
    close(p[1]);
    ready_fd = p[0];
    return pid;
}

} // namespace

// A signal that ends the program during a write takes the staged file with
// it; the target is untouched.
TEST(StagedFile, EndingSignalsRemoveTheStagedFile) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        temp_dir dir(false);
        const std::string target = dir.path + "/TABLE.RTD";
        dir.write("TABLE.RTD", "old");
        int ready = -1;
        const pid_t pid = staging_child(target, ready);
        ASSERT_GT(pid, 0);
        char c = 0;
        ASSERT_EQ(read(ready, &c, 1), 1) << "the child staged its file";
        close(ready);
        EXPECT_EQ(files_in(dir.path), 2u) << "the staged file exists while the write runs";
        ASSERT_EQ(kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "ended by the signal itself: " << status;
        EXPECT_EQ(files_in(dir.path), 1u) << "the staged file is gone";
        EXPECT_EQ(file_bytes(target), "old");
    }
}

// Files placed or discarded are forgotten: a later signal removes nothing
// that is now the target's (or another file that took the name).
TEST(StagedFile, PlacedFilesAreNotRemovedBySignals) {
    temp_dir dir(false);
    const std::string target = dir.path + "/OUT.TXT";
    {
        output_file out;
        ASSERT_TRUE(stage(out, target, "placed"));
        ASSERT_EQ(out.place(true), 0);
    }
    std::string gone;
    {
        output_file out;
        ASSERT_TRUE(stage(out, target, "dropped"));
        gone = staged_in(dir.path);
    } // discarded
    ASSERT_NE(gone, "");
    dir.write(std::filesystem::path(gone).filename().string(), "someone else's");
    remove_staged_files();
    EXPECT_EQ(file_bytes(target), "placed");
    EXPECT_EQ(file_bytes(gone), "someone else's");
    std::filesystem::remove(gone);
    // One still staged is removed.
    output_file pending;
    ASSERT_EQ(pending.open(target), "");
    const std::string temp = staged_in(dir.path);
    ASSERT_NE(temp, "");
    remove_staged_files();
    EXPECT_FALSE(std::filesystem::exists(temp));
}

// The output-target rule: what a named path is decides where the bytes go.

// Links are followed: the file at the end of them is replaced and each
// link stays a link (a dangling one gets its target made); a hard link to
// the old file keeps the old bytes, as staging makes a new file.
TEST(OutputTarget, LinksAreFollowedAndHardLinksKeepTheOldBytes) {
    temp_dir dir(false);
    namespace fs = std::filesystem;
    dir.write("sub/target", "old");
    fs::create_symlink("sub/target", dir.path + "/link");
    fs::create_symlink("link", dir.path + "/link2");
    fs::create_symlink("sub/new", dir.path + "/dangling");
    fs::create_hard_link(dir.path + "/sub/target", dir.path + "/hard");
    const struct {
        const char* name;
        const char* written; // the file that gets the bytes
    } cases[] = {{"link", "sub/target"}, {"link2", "sub/target"}, {"dangling", "sub/new"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output_file out;
        ASSERT_EQ(out.open(dir.path + "/" + c.name), "");
        EXPECT_TRUE(out.staged());
        std::fputs(c.name, out.stream());
        ASSERT_EQ(out.commit(), 0);
        EXPECT_EQ(file_bytes(dir.path + "/" + c.written), c.name);
        EXPECT_TRUE(fs::is_symlink(dir.path + "/" + c.name));
    }
    EXPECT_EQ(fs::read_symlink(dir.path + "/link"), "sub/target");
    EXPECT_EQ(fs::read_symlink(dir.path + "/dangling"), "sub/new");
    EXPECT_EQ(file_bytes(dir.path + "/hard"), "old") << "the hard link is broken, its bytes kept";
    EXPECT_EQ(files_in(dir.path + "/sub"), 2u) << "nothing staged is left";

    fs::create_symlink("nowhere/x", dir.path + "/lost");
    output_file out;
    EXPECT_EQ(out.open(dir.path + "/lost"), std::strerror(ENOENT));
    EXPECT_EQ(out.error(), ENOENT);
}

// A FIFO is written in place while a process reads it; with no reader it
// is refused at once rather than waited on, and stays a FIFO either way.
TEST(OutputTarget, AFifoIsWrittenInPlaceOrRefusedWithoutAReader) {
    temp_dir dir(false);
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    {
        output_file out;
        EXPECT_EQ(out.open(fifo), "a FIFO with no reader");
        EXPECT_EQ(out.error(), 0) << "the rule refused it, not the system";
    }
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        output_file out;
        ASSERT_EQ(out.open(fifo), "");
        EXPECT_FALSE(out.staged());
        std::fputs("through the pipe", out.stream());
        EXPECT_EQ(out.commit(), 0);
    }
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got - 1), 16);
    EXPECT_STREQ(got, "through the pipe");
    close(reader);
    struct stat st{};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(files_in(dir.path), 1u);
}

// Targets refused before a byte is written, each left as it was; a write
// bit of any kind is enough (tested by the mode bits, which the superuser's
// access() would not heed).
TEST(OutputTarget, SocketsDirectoriesAndReadOnlyFilesAreRefused) {
    temp_dir dir(false);
    ASSERT_TRUE(make_socket_file(dir.path + "/sock"));
    std::filesystem::create_directory(dir.path + "/dir");
    const struct {
        const char* name;
        mode_t mode; // of a regular file made for the case; 0 for the others
        const char* refusal;
    } cases[] = {
        {"sock", 0, "a socket"},
        {"dir", 0, "a directory"},
        {"r.txt", 0444, "read-only (mode 0444)"},
        {"none.txt", 07000, "read-only (mode 7000)"},
        {"w.txt", 0200, ""},
        {"sgid.txt", 02220, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path + "/" + c.name;
        if (c.mode) {
            dir.write(c.name, "kept");
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        const size_t before = files_in(dir.path);
        output_file out;
        EXPECT_EQ(out.open(path), c.refusal);
        EXPECT_EQ(out.error(), 0);
        if (*c.refusal) {
            EXPECT_EQ(files_in(dir.path), before) << "nothing staged";
            if (c.mode) {
                EXPECT_EQ(file_bytes(path), "kept");
            }
        } else {
            std::fputs("new", out.stream());
            ASSERT_EQ(out.commit(), 0);
            EXPECT_EQ(mode_of(path), c.mode & 01777u);
        }
    }
}
