// Files written whole through a staged temporary file: placing one over a
// file that appeared after the caller looked, and the mode the placed file
// gets.
#include <gtest/gtest.h>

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

// Stages content for target; the temporary file's name in temp.
bool stage(const std::string& target, const std::string& content, std::string& temp) {
    FILE* f = stage_file(target, temp);
    if (!f) return false;
    std::fputs(content.c_str(), f);
    return finish_staged(f, temp) == 0;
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

} // namespace

// A create-only placement never replaces a file, even one made after the
// staged file was: it says EEXIST and keeps both, so the caller can ask and
// place again with replace.
TEST(StagedFile, CreateOnlyNeverReplacesAFileThatAppeared) {
    temp_dir dir(false);
    const std::string target = dir.path + "/T.TBL";
    std::string temp;
    ASSERT_TRUE(stage(target, "new", temp));
    EXPECT_EQ(temp.rfind(dir.path + "/", 0), 0u) << "staged beside its target: " << temp;
    dir.write("T.TBL", "appeared");
    chmod(target.c_str(), 0640);

    EXPECT_EQ(place_staged(temp, target, false), EEXIST);
    EXPECT_EQ(file_bytes(target), "appeared");
    EXPECT_EQ(file_bytes(temp), "new");

    EXPECT_EQ(place_staged(temp, target, true), 0);
    EXPECT_EQ(file_bytes(target), "new");
    EXPECT_EQ(files_in(dir.path), 1u);
}

TEST(StagedFile, ANewFileGetsTheUmaskModeAReplacedOneKeepsItsMode) {
    temp_dir dir(false);
    const std::string target = dir.path + "/T.RTD";
    const mode_t mask = umask(022);
    std::string temp;
    ASSERT_TRUE(stage(target, "first", temp));
    ASSERT_EQ(place_staged(temp, target, false), 0);
    EXPECT_EQ(mode_of(target), 0644u);

    chmod(target.c_str(), 0600);
    ASSERT_TRUE(stage(target, "second", temp));
    ASSERT_EQ(place_staged(temp, target, true), 0);
    umask(mask);
    EXPECT_EQ(file_bytes(target), "second");
    EXPECT_EQ(mode_of(target), 0600u);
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
        std::string temp;
        FILE* f = stage_file(target, temp);
        if (!f) _exit(98);
        std::fputs("part of a table", f);
        std::fflush(f);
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
    std::string temp;
    ASSERT_TRUE(stage(target, "placed", temp));
    ASSERT_EQ(place_staged(temp, target, true), 0);
    std::string gone;
    ASSERT_TRUE(stage(target, "dropped", gone));
    discard_staged(gone);
    dir.write(std::filesystem::path(gone).filename().string(), "someone else's");
    remove_staged_files();
    EXPECT_EQ(file_bytes(target), "placed");
    EXPECT_EQ(file_bytes(gone), "someone else's");
    // One still staged is removed.
    std::string pending;
    FILE* f = stage_file(target, pending);
    ASSERT_NE(f, nullptr);
    remove_staged_files();
    EXPECT_FALSE(std::filesystem::exists(pending));
    std::fclose(f);
}
