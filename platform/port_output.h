// Whether a printer port is ready, and writing a printout to it: devices
// and files through their descriptors, never blocking the program, spooler
// queues through platform/spooler.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/ports.h"

namespace resitab {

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
// - a file when it can be opened for appending (a FIFO only while
//   something reads it);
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
// appending (without blocking: a FIFO or device named as a file is written
// as a device is); a spooler job (title "Resitab table") whose document is sent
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

// After port_abandon, gives the next write one more try after a gap: what
// the device takes of it at once goes out, the rest is dropped, nothing
// waits.  For the newline that ends a printout stopped by ESC, even on a
// printer that had stopped taking data.
void port_last_try(port_connection* connection);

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
