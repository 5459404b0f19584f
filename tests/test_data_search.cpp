// Where the program looks for its catalogue beyond the current directory and
// PATH: beside its executable, in share/resitab beside that bin/, and in the
// data directory it was configured for; the last alone when the executable's
// path cannot be known.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data_dirs.h"
#include "platform/data_search.h"

namespace resitab {
namespace {

using dirs = std::vector<std::string>;
const std::string installed = RESITAB_INSTALLED_DATA_DIR;

TEST(DataSearch, ExecutableUnknownLeavesTheConfiguredDataDirectory) {
    EXPECT_EQ(data_search_dirs(""), dirs{installed});
    // A name without a directory tells nothing either.
    EXPECT_EQ(data_search_dirs("resitab"), dirs{installed});
}

TEST(DataSearch, ExecutableDirectoryAndItsShareComeFirst) {
    struct {
        std::string exe;
        dirs want;
    } cases[] = {
        {"/opt/rt/bin/resitab", {"/opt/rt/bin", "/opt/rt/bin/../share/resitab", installed}},
        {"/home/lab/build/resitab", {"/home/lab/build", "/home/lab/build/../share/resitab", installed}},
        {"/resitab", {"/", "/../share/resitab", installed}},
    };
    for (const auto& c : cases) EXPECT_EQ(data_search_dirs(c.exe), c.want) << c.exe;
}

TEST(DataSearch, AnInstallAtItsOwnPrefixListsTheDataDirectoryOnce) {
    const std::string tail = "/share/resitab";
    ASSERT_GT(installed.size(), tail.size());
    ASSERT_EQ(installed.substr(installed.size() - tail.size()), tail) << installed;
    const std::string prefix = installed.substr(0, installed.size() - tail.size());
    EXPECT_EQ(data_search_dirs(prefix + "/bin/resitab"),
              (dirs{prefix + "/bin", prefix + "/bin/../share/resitab"}));
}

} // namespace
} // namespace resitab
