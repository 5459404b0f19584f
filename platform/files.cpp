#include "platform/files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace resitab {

std::vector<std::string> extra_search_dirs;
io_error_fn io_error_handler = nullptr;

void report_io_error(int err) {
    if (io_error_handler && (err == EIO || err == ENXIO || err == ENODEV || err == ENOMEDIUM))
        io_error_handler(err, 0x0000);
}

namespace {

bool is_regular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string find_in_dir(const std::string& dir, const char* name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    auto full = [&](const char* entry) { return dir.empty() ? std::string(entry) : dir + "/" + entry; };
    // Only regular files count: a directory or a dangling link of that name
    // is passed over like a missing file, also for a case-folded match.
    std::string exact, folded;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, name) == 0) {
            if (is_regular(full(e->d_name))) exact = full(e->d_name);
        } else if (folded.empty() && strcasecmp(e->d_name, name) == 0 &&
                   is_regular(full(e->d_name))) {
            folded = full(e->d_name);
        }
    }
    closedir(d);
    return exact.empty() ? folded : exact;
}

std::vector<std::string> search_path_all(const char* name) {
    std::vector<std::string> dirs{""};
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        size_t start = 0;
        while (true) {
            size_t colon = p.find(':', start);
            std::string part = p.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            dirs.push_back(part); // an empty element means the current directory
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    dirs.insert(dirs.end(), extra_search_dirs.begin(), extra_search_dirs.end());
    std::vector<std::string> found;
    for (const auto& dir : dirs) {
        std::string full = find_in_dir(dir, name);
        if (!full.empty()) found.push_back(full);
    }
    return found;
}

std::string search_path(const char* name) {
    std::vector<std::string> found = search_path_all(name);
    return found.empty() ? "" : found.front();
}

bool read_text_file(const std::string& path, std::string& text) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    std::string raw;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) raw.append(buf, n);
    bool failed = std::ferror(in);
    int err = errno;
    std::fclose(in);
    if (failed) {
        report_io_error(err);
        return false;
    }
    text.clear();
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text += raw[i];
    return true;
}

} // namespace resitab
