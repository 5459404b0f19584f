// Where the printer ports LPT1, LPT2, COM1 and COM2 go, whether a port is
// ready, and writing a printout to it.
//
// A port is mapped to a device (defaults /dev/lp0, /dev/lp1, /dev/ttyS0,
// /dev/ttyS1; a serial device with its line settings), a plain file (each
// printout appended), or a queue of the CUPS spooler, fed through libcups as
// UTF-8 text or, for a raw queue, as the exact bytes.  An LPT1 without a
// mapping goes to the spooler's default destination when one is set (looked
// up by resolve_port when printing starts), otherwise to /dev/lp0.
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
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace resitab {

enum class port_kind : uint8_t { unset, device, file, queue, raw_queue };

// Serial line settings; 9600 8N1 unless the mapping says otherwise.
struct line_settings {
    int32_t speed = 9600;
    int16_t data_bits = 8;
    char parity = 'N'; // 'N', 'E' or 'O'
    int16_t stop_bits = 1;
};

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

// Reads mappings from the settings file at path: one mapping a line, blank
// lines and lines starting with "#" ignored.  A missing file is no error.
// On a line that does not parse returns false with why ("PATH line N: ...")
// and stores nothing from the file.
bool read_port_settings(const std::string& path, std::string& why);

// The mapping port uses now: its own, or the default for an unset port.
// For an unset LPT1 this asks the spooler for its default destination, so
// call it when printing starts, not before.
port_mapping resolve_port(int port);

// The mapping as a user would write it ("/dev/lp0", "file:PATH",
// "queue:NAME", "raw:NAME"); line settings follow a serial device.
std::string describe_mapping(const port_mapping& mapping);

// Status reads of devices, replaceable so tests can give any answer.  Each
// returns 0 and fills its result, or -1 with errno set (ENOTTY or EINVAL
// when the device has no such status).
struct port_status_reads {
    int (*lp_status)(int fd, int* status);  // parallel status byte (LPGETSTATUS)
    int (*modem_lines)(int fd, int* lines); // modem lines, TIOCM_* bits (TIOCMGET)
};
extern port_status_reads status_reads;
constexpr int lp_selected = 0x10;

// Whether port, mapped as mapping, can take a printout now:
// - a parallel port's device when the status says "selected" (nothing else
//   counts), a serial port's device when DSR is asserted; a device without
//   that status when it can be opened for writing;
// - a file when it can be opened for appending;
// - a queue when it exists, accepts jobs and is not stopped.
// why receives the reason when it is not ready.
bool port_ready(int port, const port_mapping& mapping, std::string& why);

// Called while a write waits on a device that takes no data (and now and
// then meanwhile); returning true gives the write up.
using stop_fn = bool (*)();

// An open printout on a port.
struct port_connection;

// Opens port for one printout: a device without waiting for carrier, a
// serial line set to raw output at its line settings; a file for
// appending; a spooler job (title "Resitab table") whose document is sent
// as it is written.  Null with why on failure.
port_connection* port_open(int port, const port_mapping& mapping, stop_fn stop, std::string& why);

// True when the bytes must be converted from CP437 to UTF-8 on their way
// (a text queue); every other kind takes the bytes as they are.
bool port_wants_utf8(const port_connection* connection);

// Writes all of data.  While the device takes nothing, waits on it and on
// the keyboard together and asks stop between waits; stop saying yes ends
// the write with false and errno ECANCELED.  Other failures: false with
// errno and port_last_error telling why.  After port_abandon nothing waits:
// what the device does not take at once is dropped, and the write succeeds.
// Once anything was given up or dropped, every later write is dropped too,
// so the device never prints a piece after a gap.
bool port_write(port_connection* connection, const char* data, std::size_t size);

// From now on nothing may wait: used after ESC.
void port_abandon(port_connection* connection);

// The reason of the last failure of a write or close on any port.
const std::string& port_last_error();

// Ends the printout and frees connection.  Normally waits (asking stop) for
// a serial line to send what it holds, and closes the spooler job; after
// port_abandon drops what a serial line holds and closes without waiting (a
// spooler job is closed with what it got).  False with why when the device
// or the spooler reports a failure.
bool port_close(port_connection* connection, std::string& why);

// connection as a text stream: "\n" written as CR LF, and CP437 written as
// UTF-8 when port_wants_utf8.  fclose ends the printout (port_close); a
// failed write or close shows as ferror or EOF from fclose, the reason in
// port_last_error.  Null when no stream can be made (connection is then
// closed).  connection stays valid until fclose, for port_abandon.
FILE* open_port_stream(port_connection* connection);

} // namespace resitab
