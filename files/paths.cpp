/*
 * Turns directory text as typed into usable paths and checks names before they are stored. Tilde
 * expansion is the shared step: the directory test and the file-name builder both run it on the
 * stored text, so that text itself stays unexpanded. Failures come back as 0, the unchanged text
 * or ".", with no message.
 */
#include "files/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "state/table_types.h"

namespace resitab {

namespace {

// Home directory of the user running the program.
std::string own_home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing entry also returns 0, with found left null, so both are tested. The strings in
    // entry point into buffer and must be copied before it goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

// Home directory of user name; false when there is no such user.
bool user_home(const std::string& name, std::string& home) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return false;
    home = found->pw_dir;
    return true;
}

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // Only ERANGE means the buffer was too small; retrying after any other error would loop
        // forever.
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Copies text into a path field; the caller has checked that it fits.
void store_path(char (&field)[path_field_size], const std::string& text) {
    std::memcpy(field, text.c_str(), text.size() + 1);
}

} // namespace

std::string expand_path(const char* path) {
    if (path[0] != '~') return path;
    const char* slash = std::strchr(path, '/');
    // "~user/x" gives user "user" and rest "/x"; "~" alone leaves both empty.
    const std::string user = slash ? std::string(path + 1, slash) : std::string(path + 1);
    const std::string rest = slash ? slash : "";
    std::string home;
    if (user.empty()) {
        home = own_home();
        if (home.empty()) return path;
    } else if (!user_home(user, home)) {
        return path;
    }
    // "~/x" under a home of "/" must not become "//x".
    if (!rest.empty() && !home.empty() && home.back() == '/') home.pop_back();
    return home.empty() && rest.empty() ? "/" : home + rest;
}

int16_t check_path(char* path) {
    if (path[0] == '\0') return 0;
    const std::string dir = expand_path(path);
    // Entering a directory needs it to exist and to be searchable; testing
    // that directly leaves the process's current directory alone.
    struct stat st{};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    return access(dir.c_str(), X_OK) == 0 ? 1 : 0;
}

int16_t valid_file(char* name) {
    const std::size_t length = std::strlen(name);
    if (length < 1 || length > 8) return 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
        // The sign makes bytes from 128 up fail the lower bound. Code 0 cannot get here, which
        // matters because strchr would find the list's own terminator.
        const auto code = static_cast<signed char>(name[i]); // 128 and up are negative
        if (code < 33 || code > 126) return 0;
        if (std::strchr(forbidden_name_chars, name[i])) return 0;
    }
    return 1;
}

std::string shown_path(const char* path) {
    const std::size_t len = std::strlen(path);
    if (len < 14) return path;
    // The marker and 13 characters fill the 14 cells exactly.
    return std::string("\x11") + (path + len - 13);
}

void store_current_directory(char (&field)[path_field_size]) {
    std::string dir = current_directory();
    if (dir.size() >= path_field_size) {
        const std::string home = own_home();
        std::string shorter = ".";
        // The slash test keeps a home of /home/u from matching /home/u2. "~" replaces the home, so
        // with that 7-character home a 75-character directory shortens to 69 and fits, while 76
        // gives 70, leaves no room for the NUL and is stored as ".".
        if (home.size() > 1 && dir.compare(0, home.size(), home) == 0 && dir[home.size()] == '/' &&
            dir.size() - home.size() + 1 < path_field_size)
            shorter = "~" + dir.substr(home.size());
        dir = shorter;
    }
    store_path(field, dir);
}

std::string full_file_name(const char* dir, const char* name, const char* ext) {
    std::string file = expand_path(dir);
    // An empty directory gets no slash, which would otherwise point the name at the root.
    if (!file.empty() && file.back() != '/') file += '/';
    return file + name + ext;
}

} // namespace resitab
