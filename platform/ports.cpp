/*
 * Turns PORT=WHERE texts into entries of port_map and works out where a port goes when printing
 * starts. Options and settings lines share parse_port_mapping, which picks the kind from the
 * value's prefix and hands a value without one to parse_device. Results are built in local copies
 * and stored only once the whole text has parsed, so a bad option or file leaves port_map as it
 * was. A later mapping replaces an earlier one, which is why options have to be applied after the
 * settings file. resolve_port supplies defaults in its result without storing them.
 */
#include "platform/ports.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/spooler/spooler.h"

namespace resitab {

std::array<port_mapping, port_count> port_map;

namespace {

// The position is the port number, shared with default_devices and port_map. The names must stay
// in upper case, because port_index raises only the text it is given.
constexpr std::array<const char*, port_count> names = {"LPT1", "LPT2", "COM1", "COM2"};
constexpr std::array<const char*, port_count> default_devices = {"/dev/lp0", "/dev/lp1", "/dev/ttyS0", "/dev/ttyS1"};

// The result is a view into the caller's text and lives no longer than it. A carriage return is
// removed at the end only, which lets settings files with CR LF lines parse.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// prefix must be in lower case, since only s is lowered: "FILE:/x" matches "file:".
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
        // As a signed char, a byte of 128 or more would be negative and fail the blank test;
        // unsigned, the bytes of UTF-8 names pass.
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
    // Nothing is stored until all three characters have passed, so a refused text leaves line
    // alone. "7e2" gives 7 data bits, parity E and 2 stop bits.
    line.data_bits = static_cast<int16_t>(text[0] - '0');
    line.parity = parity;
    line.stop_bits = static_cast<int16_t>(text[2] - '0');
    return true;
}

// Splits at the first two commas: "/dev/ttyS0,9600,8N1" gives path, speed and frame, so a device
// path cannot contain a comma. On failure mapping may already be partly filled; parse_port_mapping
// passes a local one for that reason.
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
    // Digits only, and read no further than the fastest speed, so that no
    // number of digits can overflow.
    int32_t speed = 0;
    bool known = !speed_text.empty();
    for (char c : speed_text) {
        // Another digit is refused once speed exceeds 400000. The largest value that can result is
        // 400000 * 10 + 9 = 4000009, well within int32_t; known_line_speed then judges the number
        // itself.
        if (c < '0' || c > '9' || speed > max_line_speed / 10) {
            known = false;
            break;
        }
        speed = speed * 10 + (c - '0');
    }
    if (!known || !known_line_speed(speed)) {
        why = "unknown line speed '" + echoed(speed_text) + "' (for example 9600 or 115200)";
        return false;
    }
    mapping.line.speed = speed;
    // A speed without a frame keeps the default 8N1.
    if (second == std::string_view::npos) return true;
    const std::string_view frame = trim(rest.substr(second + 1));
    if (!parse_frame(frame, mapping.line)) {
        why = "line settings '" + echoed(frame) + "' are not data bits 5-8, parity N/E/O, stop bits 1-2 (such as 8N1)";
        return false;
    }
    return true;
}

std::string home_directory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The password database is asked only when HOME is unset or empty. The directory is copied
    // into the returned string because a later getpwuid call may overwrite the record.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

} // namespace

void reset_port_map() { port_map = {}; }

int port_index(std::string_view name) {
    const std::string_view n = trim(name);
    for (int i = 0; i < port_count; ++i) {
        const std::string_view want = names[static_cast<size_t>(i)];
        // Equal lengths keep "LPT10" from matching "LPT1" and both indexes below in range.
        if (n.size() != want.size()) continue;
        bool same = true;
        for (size_t k = 0; k < n.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(n[k])) != want[k]) same = false;
        if (same) return i;
    }
    return -1;
}

bool parse_port_mapping(std::string_view text, int& port, port_mapping& mapping, std::string& why) {
    // Only the first '=' separates, so a file name may contain more: "LPT2=file:/tmp/a=b" goes to
    // /tmp/a=b.
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        why = "'" + echoed(text) + "' is not PORT=WHERE (such as LPT1=/dev/usb/lp0)";
        return false;
    }
    const int index = port_index(text.substr(0, eq));
    if (index < 0) {
        why = "unknown port '" + echoed(trim(text.substr(0, eq))) + "' (LPT1, LPT2, COM1 or COM2)";
        return false;
    }
    const std::string_view value = trim(text.substr(eq + 1));
    port_mapping m;
    if (value.empty()) {
        why = "nothing after '=' for " + std::string(names[static_cast<size_t>(index)]);
        return false;
    }
    if (starts_with_nocase(value, "file:")) {
        // Blanks right after "file:" stay part of the name, unlike those after "queue:" or "raw:".
        // A relative path is accepted too.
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
            why = "'" + echoed(name) + "' is not a queue name (no blanks, '/', '#' or '\\')";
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
    // The whole entry is replaced, line settings included: "COM1=/dev/ttyUSB0" after a mapping
    // with 19200 puts the port back to 9600 8N1.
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
    // port_settings_path returns an empty path when no home is known; that counts as having no
    // settings.
    if (path.empty()) return true;
    std::string bytes;
    if (!read_binary_file(path, bytes, port_settings_limit)) {
        // ENOTDIR means that a parent in the path is not a directory, so the settings file cannot
        // exist either.
        if (errno == ENOENT || errno == ENOTDIR) return true; // no settings
        why = echoed(path) + ": cannot be read (" +
              (errno == EINVAL ? std::string("not a regular file") : std::string(std::strerror(errno))) + ")";
        return false;
    }
    if (bytes.size() > port_settings_limit) {
        why = echoed(path) + ": longer than " + std::to_string(port_settings_limit) + " bytes";
        return false;
    }
    return parse_port_settings(bytes, path, why);
}

bool parse_port_settings(std::string_view text, const std::string& path, std::string& why) {
    std::string_view rest = text;
    if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3); // a UTF-8 byte order mark
    // Starting from the current map keeps the ports that the text does not mention. When a port
    // appears twice, the last line wins.
    std::array<port_mapping, port_count> read = port_map;
    int number = 0;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // The last line may lack a newline. Without the npos case, end + 1 would wrap to 0,
        // nothing would be removed and the loop would never end.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // Blank and comment lines are counted too, so that the number in a message matches the
        // line in the file.
        ++number;
        const std::string_view mapping_text = trim(line);
        // A '#' starts a comment only at the beginning of a line; later in the line it belongs to
        // the value.
        if (mapping_text.empty() || mapping_text.front() == '#') continue;
        int port = 0;
        port_mapping mapping;
        std::string problem;
        if (!parse_port_mapping(mapping_text, port, mapping, problem)) {
            why = echoed(path) + " line " + std::to_string(number) + ": " + problem;
            return false;
        }
        read[static_cast<size_t>(port)] = mapping;
    }
    // Reached only when every line has parsed.
    port_map = read;
    return true;
}

port_mapping resolve_port(int port) {
    if (port < 0 || port >= port_count) return {};
    // This is a copy, so a default chosen below is not remembered and the next call asks the
    // spooler again.
    port_mapping mapping = port_map[static_cast<size_t>(port)];
    if (mapping.kind != port_kind::unset) return mapping;
    if (port == 0) {
        if (std::string queue = spooler::default_queue(); !queue.empty()) {
            mapping.kind = port_kind::queue;
            mapping.target = std::move(queue);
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
    // Default settings are left out, and the shorter text parses back to the same mapping. If any
    // one differs, all are written: speed 19200 alone gives "/dev/ttyS0,19200,8N1".
    if (l.speed == defaults.speed && l.data_bits == defaults.data_bits && l.parity == defaults.parity &&
        l.stop_bits == defaults.stop_bits)
        return mapping.target;
    return mapping.target + "," + std::to_string(l.speed) + "," + std::to_string(l.data_bits) + l.parity +
           std::to_string(l.stop_bits);
}

} // namespace resitab
