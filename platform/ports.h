// Where the printer ports LPT1, LPT2, COM1 and COM2 go.
//
// A port is mapped to a device (defaults /dev/lp0, /dev/lp1, /dev/ttyS0,
// /dev/ttyS1; a serial device with its line settings), a plain file (each
// printout appended), or a queue of the CUPS spooler, fed as UTF-8 text or,
// for a raw queue, as the exact bytes.  An LPT1 without a mapping goes to
// the spooler's default destination when one is set (looked up by
// resolve_port when printing starts), otherwise to /dev/lp0.
//
// Mappings come from the settings file (read_port_settings) and the --port
// option (set_port_option, which wins because it is applied later), in one
// grammar:
//     LPT1=/dev/usb/lp0            a device
//     COM1=/dev/ttyUSB0,9600,8N1   a serial device: speed, data bits,
//                                  parity (N, E, O), stop bits
//     LPT2=file:/home/me/print.txt a file, appended to
//     LPT1=queue:NAME              a spooler queue, sent as UTF-8 text
//     LPT1=raw:NAME                a spooler queue, sent as raw bytes
//
// Readiness and writing a printout to a port: platform/port_output.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/port_line.h"

namespace resitab {

enum class port_kind : uint8_t { unset, device, file, queue, raw_queue };

struct port_mapping {
    port_kind kind = port_kind::unset;
    std::string target; // device or file path, or queue name
    line_settings line;
};

constexpr int port_count = 4;

// The mapping of each port, indexed like printset.port (0 LPT1 .. 3 COM2).
extern std::array<port_mapping, port_count> port_map;

// Every port back to unset.
void reset_port_map();

// The index of port name ("LPT1", "com2", any case), or -1.
int port_index(std::string_view name);

// Parses one mapping "PORT=VALUE" (the grammar above; blanks around the
// parts are ignored).  On success sets port and mapping and returns true;
// otherwise returns false with why saying what is wrong.
bool parse_port_mapping(std::string_view text, int& port, port_mapping& mapping, std::string& why);

// Parses text and stores it in port_map; false with why when it does not
// parse (port_map is then unchanged).
bool set_port_option(std::string_view text, std::string& why);

// The settings file: $XDG_CONFIG_HOME/resitab/ports, with ~/.config when
// XDG_CONFIG_HOME is unset or not absolute.  "" when no home is known.
std::string port_settings_path();

// The settings file's size limit in bytes.
constexpr std::size_t port_settings_limit = 64 * 1024;

// Reads mappings from the settings file at path: one mapping a line, blank
// lines and lines starting with "#" ignored, a UTF-8 byte order mark at the
// start skipped.  A missing file is no error.  A file that exists but
// cannot be read (not a regular file, no permission, longer than
// port_settings_limit) gives false with why ("PATH: cannot be read (...)"),
// and so does a line that does not parse ("PATH line N: ..."); nothing from
// the file is stored then.  Never waits on a FIFO or a device.
bool read_port_settings(const std::string& path, std::string& why);

// The lines of a settings file read from path, as read_port_settings takes
// them: true with every mapping stored in port_map, or false with why
// ("PATH line N: ...") and port_map unchanged.
bool parse_port_settings(std::string_view text, const std::string& path, std::string& why);

// The mapping port uses now: its own, or the default for an unset port.
// For an unset LPT1 this asks the spooler for its default destination, so
// call it when printing starts, not before.
port_mapping resolve_port(int port);

// The mapping as a user would write it ("/dev/lp0", "file:PATH",
// "queue:NAME", "raw:NAME"); line settings follow a serial device.
std::string describe_mapping(const port_mapping& mapping);

} // namespace resitab
