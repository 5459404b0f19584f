/*
 * Finds the running program's path through /proc and turns such a path into an ordered list of
 * data directories.
 */
#include "platform/data_search.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "platform/data_dirs.h"

namespace resitab {

std::string own_executable() {
    char self[PATH_MAX];
    // readlink writes no terminating NUL, so the count it returns sets the string's length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    return std::string(self, static_cast<size_t>(n));
}

std::vector<std::string> data_search_dirs(const std::string& exe) {
    std::vector<std::string> dirs;
    auto add = [&dirs](const std::string& dir) {
        // Compared in normal form, /usr/bin/../share/resitab equals /usr/share/resitab; the
        // spelling added first stays, and symbolic links are not resolved.
        const auto same = [&dir](const std::string& d) {
            return std::filesystem::path(d).lexically_normal() == std::filesystem::path(dir).lexically_normal();
        };
        if (std::none_of(dirs.begin(), dirs.end(), same)) dirs.push_back(dir);
    };
    if (const size_t slash = exe.rfind('/'); slash != std::string::npos) {
        const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
        add(dir.string());
        add((dir / "../share/resitab").string());
    }
    add(RESITAB_INSTALLED_DATA_DIR);
    return dirs;
}

} // namespace resitab
