// Files written whole through a staged temporary file: placing one over a
// file that appeared after the caller looked, and the mode the placed file
// gets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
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
