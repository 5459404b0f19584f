#include "platform/ports.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/textstream.h"

namespace resitab {

std::array<port_mapping, port_count> port_map;

namespace {

constexpr std::array<const char*, port_count> names = {"LPT1", "LPT2", "COM1", "COM2"};
constexpr std::array<const char*, port_count> default_devices = {"/dev/lp0", "/dev/lp1", "/dev/ttyS0", "/dev/ttyS1"};

bool is_parallel(int port) { return port == 0 || port == 1; }

int read_lp_status(int fd, int* status) { return ioctl(fd, LPGETSTATUS, status); }
int read_modem_lines(int fd, int* lines) { return ioctl(fd, TIOCMGET, lines); }

struct speed_entry {
    int32_t speed;
    speed_t code;
};
constexpr speed_entry speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

const speed_entry* find_speed(int32_t speed) {
    for (const auto& s : speeds)
        if (s.speed == speed) return &s;
    return nullptr;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// A queue name as CUPS allows it: printable, no blank, "/", "#" or "\".
bool valid_queue_name(std::string_view name) {
    if (name.empty() || name.size() > 127) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || u == 127 || c == '/' || c == '#' || c == '\\') return false;
    }
    return true;
}

// "8N1" and the like.
bool parse_frame(std::string_view text, line_settings& line) {
    if (text.size() != 3) return false;
    if (text[0] < '5' || text[0] > '8') return false;
    const char parity = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    if (parity != 'N' && parity != 'E' && parity != 'O') return false;
    if (text[2] != '1' && text[2] != '2') return false;
    line.data_bits = static_cast<int16_t>(text[0] - '0');
    line.parity = parity;
    line.stop_bits = static_cast<int16_t>(text[2] - '0');
    return true;
}

bool parse_device(std::string_view value, port_mapping& mapping, std::string& why) {
    const size_t comma = value.find(',');
    const std::string_view path = trim(value.substr(0, comma));
    if (path.empty() || path.front() != '/') {
        why = "a device must be an absolute path such as /dev/lp0 (or use file:, queue:, raw:)";
        return false;
    }
    mapping.kind = port_kind::device;
    mapping.target = std::string(path);
    mapping.line = line_settings{};
    if (comma == std::string_view::npos) return true;
    std::string_view rest = value.substr(comma + 1);
    const size_t second = rest.find(',');
    const std::string_view speed_text = trim(rest.substr(0, second));
    int32_t speed = 0;
    bool digits = !speed_text.empty() && speed_text.size() <= 8;
    for (char c : speed_text) {
        if (c < '0' || c > '9') digits = false;
        else speed = speed * 10 + (c - '0');
    }
    if (!digits || !find_speed(speed)) {
        why = "unknown line speed '" + std::string(speed_text) + "' (for example 9600 or 115200)";
        return false;
    }
    mapping.line.speed = speed;
    if (second == std::string_view::npos) return true;
    const std::string_view frame = trim(rest.substr(second + 1));
    if (!parse_frame(frame, mapping.line)) {
        why = "line settings '" + std::string(frame) + "' are not data bits 5-8, parity N/E/O, stop bits 1-2 (such as 8N1)";
        return false;
    }
    return true;
}

std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

// Writes with SIGPIPE held back, so a reader that went away gives EPIPE
// instead of ending the program.
ssize_t write_nosignal(int fd, const char* data, size_t size) {
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    const ssize_t n = ::write(fd, data, size);
    const int saved = errno;
    if (n < 0 && errno == EPIPE) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    errno = saved;
    return n;
}

// Sets a serial line to raw output at the mapping's settings; carrier is
// ignored so that the line never waits for it.
bool set_line(int fd, const line_settings& line, std::string& why) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return true; // not a terminal: nothing to set
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[line.data_bits - 5] | CLOCAL | CREAD;
    if (line.parity != 'N') tio.c_cflag |= PARENB;
    if (line.parity == 'O') tio.c_cflag |= PARODD;
    if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;
    const speed_entry* speed = find_speed(line.speed);
    if (speed) {
        cfsetospeed(&tio, speed->code);
        cfsetispeed(&tio, speed->code);
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        why = std::string("cannot set the line: ") + std::strerror(errno);
        return false;
    }
    return true;
}

int open_device(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

int open_file(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Waits until fd can take data or the keyboard has a key, at most timeout_ms.
void wait_device_or_key(int fd, short events, int timeout_ms) {
    pollfd fds[2] = {{fd, events, 0}, {STDIN_FILENO, POLLIN, 0}};
    const nfds_t n = isatty(STDIN_FILENO) ? 2 : 1;
    poll(fds, n, timeout_ms);
}

bool unsupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

} // namespace

port_status_reads status_reads = {read_lp_status, read_modem_lines};

namespace {
std::string last_error;
} // namespace

struct port_connection {
    port_kind kind = port_kind::device;
    int fd = -1;
    bool tty = false;
    bool abandoned = false;
    bool dropping = false; // the device stopped taking data: drop the rest
    stop_fn stop = nullptr;
    std::string queue;
    int job = 0;
};

void reset_port_map() { port_map = {}; }

int port_index(std::string_view name) {
    const std::string_view n = trim(name);
    for (int i = 0; i < port_count; ++i) {
        const std::string_view want = names[static_cast<size_t>(i)];
        if (n.size() != want.size()) continue;
        bool same = true;
        for (size_t k = 0; k < n.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(n[k])) != want[k]) same = false;
        if (same) return i;
    }
    return -1;
}

bool parse_port_mapping(std::string_view text, int& port, port_mapping& mapping, std::string& why) {
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        why = "'" + std::string(text) + "' is not PORT=WHERE (such as LPT1=/dev/usb/lp0)";
        return false;
    }
    const int index = port_index(text.substr(0, eq));
    if (index < 0) {
        why = "unknown port '" + std::string(trim(text.substr(0, eq))) + "' (LPT1, LPT2, COM1 or COM2)";
        return false;
    }
    const std::string_view value = trim(text.substr(eq + 1));
    port_mapping m;
    if (value.empty()) {
        why = "nothing after '=' for " + std::string(names[static_cast<size_t>(index)]);
        return false;
    }
    if (starts_with_nocase(value, "file:")) {
        const std::string_view path = value.substr(5);
        if (path.empty()) {
            why = "file: needs a file name";
            return false;
        }
        m.kind = port_kind::file;
        m.target = std::string(path);
    } else if (starts_with_nocase(value, "queue:") || starts_with_nocase(value, "raw:")) {
        const bool raw = starts_with_nocase(value, "raw:");
        const std::string_view name = trim(value.substr(raw ? 4 : 6));
        if (!valid_queue_name(name)) {
            why = "'" + std::string(name) + "' is not a queue name (no blanks, '/', '#' or '\\')";
            return false;
        }
        m.kind = raw ? port_kind::raw_queue : port_kind::queue;
        m.target = std::string(name);
    } else if (!parse_device(value, m, why)) {
        return false;
    }
    port = index;
    mapping = m;
    return true;
}

bool set_port_option(std::string_view text, std::string& why) {
    int port = 0;
    port_mapping mapping;
    if (!parse_port_mapping(text, port, mapping, why)) return false;
    port_map[static_cast<size_t>(port)] = mapping;
    return true;
}

std::string port_settings_path() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/resitab/ports";
    const std::string home = home_directory();
    return home.empty() ? "" : home + "/.config/resitab/ports";
}

bool read_port_settings(const std::string& path, std::string& why) {
    if (path.empty()) return true;
    std::ifstream in(path);
    if (!in) return true;
    std::array<port_mapping, port_count> read = port_map;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string_view text = trim(line);
        if (text.empty() || text.front() == '#') continue;
        int port = 0;
        port_mapping mapping;
        std::string problem;
        if (!parse_port_mapping(text, port, mapping, problem)) {
            why = path + " line " + std::to_string(number) + ": " + problem;
            return false;
        }
        read[static_cast<size_t>(port)] = mapping;
    }
    port_map = read;
    return true;
}

port_mapping resolve_port(int port) {
    if (port < 0 || port >= port_count) return {};
    port_mapping mapping = port_map[static_cast<size_t>(port)];
    if (mapping.kind != port_kind::unset) return mapping;
    if (port == 0) {
        if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr)) {
            mapping.kind = port_kind::queue;
            mapping.target = dest->name;
            cupsFreeDests(1, dest);
            return mapping;
        }
    }
    mapping.kind = port_kind::device;
    mapping.target = default_devices[static_cast<size_t>(port)];
    return mapping;
}

std::string describe_mapping(const port_mapping& mapping) {
    switch (mapping.kind) {
    case port_kind::unset: return "(default)";
    case port_kind::file: return "file:" + mapping.target;
    case port_kind::queue: return "queue:" + mapping.target;
    case port_kind::raw_queue: return "raw:" + mapping.target;
    case port_kind::device: break;
    }
    const line_settings defaults;
    const line_settings& l = mapping.line;
    if (l.speed == defaults.speed && l.data_bits == defaults.data_bits && l.parity == defaults.parity &&
        l.stop_bits == defaults.stop_bits)
        return mapping.target;
    return mapping.target + "," + std::to_string(l.speed) + "," + std::to_string(l.data_bits) + l.parity +
           std::to_string(l.stop_bits);
}

bool port_ready(int port, const port_mapping& mapping, std::string& why) {
    switch (mapping.kind) {
    case port_kind::unset:
        why = "no mapping";
        return false;
    case port_kind::file: {
        const int fd = open_file(mapping.target);
        if (fd < 0) {
            why = std::strerror(errno);
            return false;
        }
        ::close(fd);
        return true;
    }
    case port_kind::queue:
    case port_kind::raw_queue: {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, mapping.target.c_str(), nullptr);
        if (!dest) {
            why = "no such queue";
            return false;
        }
        const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
        const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
        bool ready = true;
        if (state && std::strcmp(state, "5") == 0) {
            why = "the queue is stopped";
            ready = false;
        } else if (accepting && std::strcmp(accepting, "true") != 0) {
            why = "the queue does not accept jobs";
            ready = false;
        }
        cupsFreeDests(1, dest);
        return ready;
    }
    case port_kind::device: break;
    }
    const int fd = open_device(mapping.target);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ready = true;
    int value = 0;
    if (is_parallel(port)) {
        if (status_reads.lp_status(fd, &value) == 0) {
            ready = (value & lp_selected) != 0;
            if (!ready) why = "the printer is not selected";
        } else if (!unsupported(errno)) {
            why = std::strerror(errno);
            ready = false;
        }
    } else {
        if (status_reads.modem_lines(fd, &value) == 0) {
            ready = (value & TIOCM_DSR) != 0;
            if (!ready) why = "the device does not assert DSR";
        } else if (!unsupported(errno)) {
            why = std::strerror(errno);
            ready = false;
        }
    }
    ::close(fd);
    return ready;
}

port_connection* port_open(int port, const port_mapping& mapping, stop_fn stop, std::string& why) {
    (void)port;
    auto* c = new port_connection;
    c->kind = mapping.kind;
    c->stop = stop;
    switch (mapping.kind) {
    case port_kind::unset:
        why = "no mapping";
        delete c;
        return nullptr;
    case port_kind::queue:
    case port_kind::raw_queue: {
        c->queue = mapping.target;
        c->job = cupsCreateJob(CUPS_HTTP_DEFAULT, c->queue.c_str(), "Resitab table", 0, nullptr);
        if (c->job == 0) {
            why = cupsLastErrorString();
            delete c;
            return nullptr;
        }
        const char* format = mapping.kind == port_kind::raw_queue ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, c->queue.c_str(), c->job, "table", format, 1) !=
            HTTP_STATUS_CONTINUE) {
            why = cupsLastErrorString();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, c->queue.c_str(), c->job, 0);
            delete c;
            return nullptr;
        }
        return c;
    }
    case port_kind::file: c->fd = open_file(mapping.target); break;
    case port_kind::device: c->fd = open_device(mapping.target); break;
    }
    if (c->fd < 0) {
        why = std::strerror(errno);
        delete c;
        return nullptr;
    }
    c->tty = isatty(c->fd) != 0;
    if (c->tty && !set_line(c->fd, mapping.line, why)) {
        ::close(c->fd);
        delete c;
        return nullptr;
    }
    return c;
}

bool port_wants_utf8(const port_connection* connection) { return connection->kind == port_kind::queue; }

bool port_write(port_connection* c, const char* data, std::size_t size) {
    if (c->kind == port_kind::queue || c->kind == port_kind::raw_queue) {
        if (size == 0) return true;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, size) != HTTP_STATUS_CONTINUE) {
            last_error = cupsLastErrorString();
            errno = EIO;
            return false;
        }
        return true;
    }
    // Once a write was given up or dropped, nothing more may reach the device:
    // a later piece would leave a gap in what it prints.
    if (c->dropping) return true;
    while (size > 0) {
        const ssize_t n = write_nosignal(c->fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            last_error = std::strerror(errno);
            return false;
        }
        if (c->abandoned) {
            c->dropping = true;
            return true;
        }
        wait_device_or_key(c->fd, POLLOUT, 100);
        if (c->stop && c->stop()) {
            last_error = "stopped";
            c->dropping = true;
            errno = ECANCELED;
            return false;
        }
    }
    return true;
}

void port_abandon(port_connection* connection) { connection->abandoned = true; }

const std::string& port_last_error() { return last_error; }

bool port_close(port_connection* c, std::string& why) {
    bool ok = true;
    if (c->kind == port_kind::queue || c->kind == port_kind::raw_queue) {
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, c->queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
            why = cupsLastErrorString();
            last_error = why;
            ok = false;
        }
        delete c;
        return ok;
    }
    if (c->tty) {
        // Let the line send what it holds, unless the user gives up.
        int pending = 0;
        while (!c->abandoned && ioctl(c->fd, TIOCOUTQ, &pending) == 0 && pending > 0) {
            wait_device_or_key(c->fd, POLLOUT, 50);
            if (c->stop && c->stop()) c->abandoned = true;
        }
        if (c->abandoned) tcflush(c->fd, TCOFLUSH);
    }
    if (::close(c->fd) != 0 && errno != EINTR) {
        why = std::strerror(errno);
        last_error = why;
        ok = false;
    }
    delete c;
    return ok;
}

namespace {

ssize_t sink_write(void* context, const char* data, size_t size) {
    return port_write(static_cast<port_connection*>(context), data, size) ? static_cast<ssize_t>(size) : -1;
}

int sink_close(void* context) {
    std::string why;
    if (port_close(static_cast<port_connection*>(context), why)) return 0;
    errno = EIO;
    return -1;
}

} // namespace

FILE* open_port_stream(port_connection* connection) {
    const unsigned flags = text_crlf | (port_wants_utf8(connection) ? text_utf8 : 0u);
    return open_text_stream(byte_sink{sink_write, sink_close, connection}, flags);
}

} // namespace resitab
