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
        return user_file_too_long;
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

// The scratch folder and its file, by name, for the same handlers: the
// file's name is published before the folder's flag, and the flags are
// withdrawn before the names change.
char scratch_dir_name[PATH_MAX], scratch_file_name[PATH_MAX];
volatile sig_atomic_t scratch_dir_in_use, scratch_file_in_use;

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
    // A staged file may have been in the folder: the folder goes last.
    if (scratch_file_in_use) {
        unlink(scratch_file_name);
        scratch_file_in_use = 0;
    }
    if (scratch_dir_in_use) {
        rmdir(scratch_dir_name);
        scratch_dir_in_use = 0;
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

namespace {

// The signals that end the program (guard_staged_files, the terminal's
// handlers) held back while a file they must remove is made and
// registered, so that none can come between the two.
class ending_signals_held {
public:
    ending_signals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~ending_signals_held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;

private:
    sigset_t old_;
};

// The name a regular target is written under: name with every symbolic
// link of its last component followed (a dangling link's target is what
// gets made), in its directory's real path.  "" with errno set when a
// link cannot be read or a directory does not exist.
std::string resolved_target(const std::string& name) {
    std::string path = name;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return "";
            break; // nothing there: this is the name to make
        }
        if (!S_ISLNK(st.st_mode)) break;
        if (hops == 40) { // as the kernel's own limit
            errno = ELOOP;
            return "";
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return "";
        link.resize(static_cast<std::size_t>(n));
        std::string dir, base;
        split_name(path, dir, base);
        path = link[0] == '/' || dir.empty() ? link : (dir == "/" ? "/" : dir + "/") + link;
    }
    std::string dir, base;
    split_name(path, dir, base);
    char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
    if (!real) return "";
    std::string resolved = real;
    std::free(real);
    return (resolved == "/" ? "/" : resolved + "/") + base;
}

// 0 when a file of mode may be written by this process: a write bit for
// its owner, group or others must be set (the superuser, whom access()
// lets write anything, included: -1 otherwise), and the kernel's own check
// must pass (its errno otherwise).
int write_refusal(const std::string& name, mode_t mode) {
    if (!(mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return -1;
    return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::string mode_text(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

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

std::string output_file::open(const std::string& name) {
    discard();
    error_ = 0;
    struct stat st;
    if (stat(name.c_str(), &st) != 0) {
        // Nothing there (or a link to nothing): a new file.
        if (errno == ENOENT) return open_staged(name, nullptr);
        error_ = errno;
        return std::strerror(error_);
    }
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (const int err = write_refusal(name, st.st_mode)) {
        if (err < 0) return "read-only (mode " + mode_text(st.st_mode) + ")";
        error_ = err;
        return std::strerror(err);
    }
    if (S_ISREG(st.st_mode)) return open_staged(name, &st);
    return open_in_place(name, st);
}

std::string output_file::open_staged(const std::string& name, const struct stat* old) {
    target_ = resolved_target(name);
    if (target_.empty()) {
        error_ = errno;
        return std::strerror(error_);
    }
    std::string dir, base;
    split_name(target_, dir, base);
    // "." and ".XXXXXX" around the name, cut so that the whole stays within
    // a file name's limit: a legal target of 248 to 255 bytes still has a
    // staging name.
    const std::size_t room = NAME_MAX - std::strlen("..XXXXXX");
    std::string temp = (dir == "/" ? "/" : dir + "/") + "." + base.substr(0, room) + ".XXXXXX";
    int fd;
    {
        const ending_signals_held held;
        fd = mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0) register_staged(temp);
    }
    if (fd < 0) {
        error_ = errno;
        return std::strerror(error_);
    }
    temp_ = temp;
    // mkostemp makes the file private; give it the mode the file it
    // replaces had (but never its setuid or setgid bit), or else the mode
    // of an ordinary new file.
    mode_t mode;
    if (old) {
        mode = old->st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    stream_ = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!stream_) {
        error_ = errno;
        close(fd);
        discard();
        return std::strerror(error_);
    }
    sync_ = true;
    return "";
}

std::string output_file::open_in_place(const std::string& name, const struct stat& st) {
    // A FIFO is opened without waiting, which fails at once when no
    // process reads it; then its writes may wait for the reader as any
    // pipe's do.
    const bool fifo = S_ISFIFO(st.st_mode);
    const int fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0));
    if (fd < 0) {
        if (fifo && errno == ENXIO) return "a FIFO with no reader";
        error_ = errno;
        return std::strerror(error_);
    }
    // What was opened must be what was looked at: written in place, a
    // regular file put there meanwhile would keep a tail of its old bytes.
    struct stat now;
    if (fstat(fd, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
        close(fd);
        return "changed while it was opened";
    }
    if (fifo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        error_ = errno;
        close(fd);
        return std::strerror(error_);
    }
    target_ = name;
    sync_ = S_ISBLK(st.st_mode); // a disk's data must be on it; a FIFO or a terminal cannot sync
    return "";
}

int output_file::finish() {
    if (!stream_) return EBADF;
    int err = 0;
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) err = errno ? errno : EIO;
    // The data must be on the disk before the rename makes it the file.
    if (!err && sync_ && fsync(fileno(stream_)) != 0) err = errno;
    if (std::fclose(stream_) != 0 && !err) err = errno;
    stream_ = nullptr;
    if (err) {
        report_io_error(err);
        discard();
    }
    return err;
}

int output_file::place(bool replace) {
    if (temp_.empty()) return 0;
    const int err = rename_staged(temp_, target_, replace);
    if (err == 0) {
        forget_staged(temp_); // the name is the target's now
        temp_.clear();
    }
    return err;
}

int output_file::commit() {
    int err = finish();
    if (err == 0) err = place(true);
    if (err) discard();
    return err;
}

void output_file::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) {
        forget_staged(temp_);
        unlink(temp_.c_str());
        temp_.clear();
    }
}

scratch_folder::scratch_folder(const char* prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (dir.size() >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return;
    }
    const ending_signals_held held;
    if (scratch_dir_in_use || !mkdtemp(dir.data())) {
        if (scratch_dir_in_use) errno = EBUSY;
        return;
    }
    std::memcpy(scratch_dir_name, dir.c_str(), dir.size() + 1);
    scratch_dir_in_use = 1;
    path_ = dir;
}

std::string scratch_folder::file(const std::string& name) {
    const std::string path = path_ + "/" + name;
    if (path_.empty() || path.size() >= PATH_MAX) return path; // made nowhere: nothing to remove
    scratch_file_in_use = 0;
    std::memcpy(scratch_file_name, path.c_str(), path.size() + 1);
    scratch_file_in_use = 1;
    file_ = path;
    return path;
}

scratch_folder::~scratch_folder() {
    if (path_.empty()) return;
    const ending_signals_held held;
    if (!file_.empty()) unlink(file_.c_str());
    scratch_file_in_use = 0;
    rmdir(path_.c_str());
    scratch_dir_in_use = 0;
}

} // namespace resitab
