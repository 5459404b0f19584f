#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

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

namespace {

std::string joined(const std::string& dir, const char* entry) {
    return dir.empty() ? std::string(entry) : dir + "/" + entry;
}

// A regular file in dir named exactly name, or name in upper case (the
// spelling of a file from DOS); "" if neither.  No listing is needed.
std::string exact_in_dir(const std::string& dir, const char* name) {
    if (std::string path = joined(dir, name); is_regular(path)) return path;
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == name) return "";
    if (std::string path = joined(dir, upper.c_str()); is_regular(path)) return path;
    return "";
}

// The first regular file in dir's listing whose name equals name ignoring case.
std::string folded_in_dir(const std::string& dir, const char* name) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    // Only regular files count: a directory or a dangling link of that name
    // is passed over like a missing file.
    std::string folded;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name) == 0 && is_regular(joined(dir, e->d_name))) {
            folded = joined(dir, e->d_name);
            break;
        }
    }
    closedir(d);
    return folded;
}

} // namespace

std::string find_in_dir(const std::string& dir, const char* name) {
    std::string found = exact_in_dir(dir, name);
    return found.empty() ? folded_in_dir(dir, name) : found;
}

bool search_path_each(const char* name, const std::function<bool(const std::string&)>& take) {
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
    for (const auto& dir : dirs) {
        const std::string full = find_in_dir(dir, name);
        if (!full.empty() && take(full)) return true;
    }
    return false;
}

std::vector<std::string> search_path_all(const char* name) {
    std::vector<std::string> found;
    search_path_each(name, [&found](const std::string& path) {
        found.push_back(path);
        return false;
    });
    return found;
}

std::string search_path(const char* name) {
    std::string found;
    search_path_each(name, [&found](const std::string& path) {
        found = path;
        return true;
    });
    return found;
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

namespace {

// Directory part and last component of a name ("" for the current directory).
void split_name(const std::string& name, std::string& dir, std::string& base) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        dir.clear();
        base = name;
    } else {
        dir = slash == 0 ? "/" : name.substr(0, slash);
        base = name.substr(slash + 1);
    }
}

} // namespace

std::string existing_name(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0) return name;
    std::string dir, base;
    split_name(name, dir, base);
    if (base.empty()) return name;
    std::string found = find_in_dir(dir, base.c_str());
    if (found.empty()) return name;
    // find_in_dir joins with "/"; keep a root directory's name single.
    if (dir == "/" && found.compare(0, 2, "//") == 0) found.erase(0, 1);
    return found;
}

bool read_binary_file(const std::string& path, std::string& bytes, std::size_t limit) {
    // Non-blocking, so that a FIFO or a terminal named by mistake cannot
    // stall the program; only regular files are read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    bytes.clear();
    char buf[4096];
    while (bytes.size() <= limit) {
        const ssize_t n = read(fd, buf, std::min(sizeof buf, limit + 1 - bytes.size()));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            close(fd);
            report_io_error(err);
            errno = err;
            return false;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

std::string read_failure(int err) {
    if (err == EINVAL) return "not a regular file (a FIFO, a device or a socket is never read)";
    if (err == EISDIR) return "is a directory";
    return std::string("cannot open: ") + std::strerror(err);
}

std::string read_user_file(const std::string& path, std::string& bytes) {
    if (!read_binary_file(path, bytes, user_file_limit)) {
        const int err = errno;
        bytes.clear();
        return read_failure(err);
    }
    if (bytes.size() > user_file_limit) {
        bytes.clear();
        return "longer than 16 MiB";
    }
    return "";
}

namespace {

// The staged files of writes in progress, by name, where a signal handler
// can unlink them: plain char buffers, each published by its flag after
// the name is complete and withdrawn before it changes.
constexpr std::size_t staged_slots = 4;
char staged_names[staged_slots][PATH_MAX];
volatile sig_atomic_t staged_in_use[staged_slots];

void register_staged(const std::string& temp) {
    if (temp.size() >= PATH_MAX) return; // mkostemp could not have made it either
    for (std::size_t i = 0; i < staged_slots; ++i)
        if (!staged_in_use[i]) {
            std::memcpy(staged_names[i], temp.c_str(), temp.size() + 1);
            staged_in_use[i] = 1;
            return;
        }
}

void forget_staged(const std::string& temp) {
    for (std::size_t i = 0; i < staged_slots; ++i)
        if (staged_in_use[i] && temp == staged_names[i]) staged_in_use[i] = 0;
}

void on_ending_signal(int sig) {
    remove_staged_files();
    signal(sig, SIG_DFL);
    raise(sig); // delivered when the handler returns, under the default action
}

} // namespace

void remove_staged_files() {
    const int saved = errno;
    for (std::size_t i = 0; i < staged_slots; ++i)
        if (staged_in_use[i]) {
            unlink(staged_names[i]);
            staged_in_use[i] = 0;
        }
    errno = saved;
}

void guard_staged_files() {
    // Ignored, a write past the file-size limit fails with EFBIG, which the
    // writer reports (and its staged file goes), instead of the signal
    // ending the program without a word.
    signal(SIGXFSZ, SIG_IGN);
    for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
        struct sigaction old{};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        // A signal ignored when we started (nohup) stays ignored.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa{};
        sa.sa_handler = on_ending_signal;
        sigfillset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

FILE* stage_file(const std::string& target, std::string& temp) {
    std::string dir, base;
    split_name(target, dir, base);
    // "." and ".XXXXXX" around the name, cut so that the whole stays within
    // a file name's limit: a legal target of 248 to 255 bytes still has a
    // staging name.
    const std::size_t room = NAME_MAX - std::strlen("..XXXXXX");
    temp = (dir.empty() ? "" : dir == "/" ? "/" : dir + "/") + "." + base.substr(0, room) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    register_staged(temp);
    // mkostemp makes the file private; give it the mode an ordinary new file
    // (or the file it replaces) would have.
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    FILE* f = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        const int err = errno;
        close(fd);
        discard_staged(temp);
        errno = err;
        return nullptr;
    }
    return f;
}

int finish_staged(FILE* f, const std::string& temp) {
    int err = 0;
    errno = 0;
    if (std::fflush(f) != 0 || std::ferror(f)) err = errno ? errno : EIO;
    // The data must be on the disk before the rename makes it the file.
    if (!err && fsync(fileno(f)) != 0) err = errno;
    if (std::fclose(f) != 0 && !err) err = errno;
    if (err) {
        report_io_error(err);
        forget_staged(temp);
        unlink(temp.c_str());
    }
    return err;
}

namespace {

int rename_staged(const std::string& temp, const std::string& target, bool replace) {
    if (replace) return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    // A file system without the no-replace rename: a hard link fails the
    // same way when the name exists.
    if (link(temp.c_str(), target.c_str()) != 0) return errno;
    unlink(temp.c_str());
    return 0;
}

} // namespace

int place_staged(const std::string& temp, const std::string& target, bool replace) {
    const int err = rename_staged(temp, target, replace);
    if (err == 0) forget_staged(temp); // the name is the target's now
    return err;
}

void discard_staged(const std::string& temp) {
    forget_staged(temp);
    unlink(temp.c_str());
}

} // namespace resitab
