/*
 * Tests whether a printer port can take a printout and carries its bytes there, through a
 * non-blocking descriptor or a spooler job. A connection from port_open goes through port_write
 * calls to port_close, which frees it; open_port_stream wraps the same path in a FILE. Waits are
 * brief polls with the stop callback asked between them, and the flags abandoned and dropping
 * decide whether a stalled device is waited for or skipped. Reasons for failed writes and closes
 * are kept in one last_error shared by all connections.
 */
#include "platform/port_output.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/port_line.h"
#include "platform/spooler/spooler.h"
#include "platform/textstream.h"

namespace resitab {

namespace {

bool is_parallel(int port) { return port == 0 || port == 1; }

bool is_queue(port_kind kind) { return kind == port_kind::queue || kind == port_kind::raw_queue; }

int read_lp_status(int fd, int* status) { return ioctl(fd, LPGETSTATUS, status); }
int read_modem_lines(int fd, int* lines) { return ioctl(fd, TIOCMGET, lines); }

// Writes with SIGPIPE held back, so a reader that went away gives EPIPE
// instead of ending the program.
ssize_t write_nosignal(int fd, const char* data, size_t size) {
    // A SIGPIPE raised by write goes to the writing thread, so blocking it in this thread is
    // enough to keep it pending.
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    const ssize_t n = ::write(fd, data, size);
    // sigtimedwait and pthread_sigmask come between the write and the return, and sigtimedwait
    // sets errno when no signal is pending.
    const int saved = errno;
    if (n < 0 && errno == EPIPE) {
        const timespec zero{0, 0};
        // The pending signal must be consumed before the old mask returns, or it would be
        // delivered at that moment. The zero timeout makes this a poll, not a wait.
        while (sigtimedwait(&pipe_set, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    errno = saved;
    return n;
}

int open_device(const std::string& path) {
    // O_NONBLOCK lets the open return without carrier and makes a full device answer EAGAIN, which
    // port_write's waiting relies on. O_NOCTTY keeps a serial line from becoming the controlling
    // terminal.
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

// Non-blocking as a device is: a file: port may name a FIFO, a socket or a
// character device, which must never stall the program (a FIFO without a
// reader does not open at all).  A regular file ignores the flag.
int open_file(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
}

// Waits until fd can take data or the keyboard has a key, at most timeout_ms.
void wait_device_or_key(int fd, short events, int timeout_ms) {
    pollfd fds[2] = {{fd, events, 0}, {STDIN_FILENO, POLLIN, 0}};
    // Standard input counts only when it is a terminal: a redirected one at its end would be
    // readable at once and turn each wait into a spin. The key itself is not read here.
    const nfds_t n = isatty(STDIN_FILENO) ? 2 : 1;
    poll(fds, n, timeout_ms);
}

// These errors mean that the device has no such status, not that it is unready; port_ready then
// lets the successful open decide.
bool unsupported(int err) { return err == ENOTTY || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

std::string last_error;

} // namespace

port_status_reads status_reads = {read_lp_status, read_modem_lines};

// Queue kinds use job and leave fd at -1; devices and files use fd and leave job null. Functions
// must therefore look at kind before touching either.
struct port_connection {
    port_kind kind = port_kind::device;
    int fd = -1;
    bool tty = false;
    // Set by port_abandon, or by port_close once stop says yes; it is not cleared again.
    bool abandoned = false;
    bool dropping = false; // the device stopped taking data: drop the rest
    stop_fn stop = nullptr;
    spooler::job* job = nullptr;
};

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
    case port_kind::raw_queue: return spooler::queue_ready(mapping.target, why);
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
            // Only the 0x10 bit counts: a status of 0x18 is ready, 0x08 is not.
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
    if (mapping.kind == port_kind::unset) {
        why = "no mapping";
        return nullptr;
    }
    auto* c = new port_connection;
    c->kind = mapping.kind;
    c->stop = stop;
    if (is_queue(mapping.kind)) {
        c->job = spooler::start_job(mapping.target, mapping.kind == port_kind::raw_queue, why);
        if (!c->job) {
            delete c;
            return nullptr;
        }
        return c;
    }
    c->fd = mapping.kind == port_kind::file ? open_file(mapping.target) : open_device(mapping.target);
    if (c->fd < 0) {
        why = std::strerror(errno);
        delete c;
        return nullptr;
    }
    c->tty = isatty(c->fd) != 0;
    // Line settings must be in place before the first byte goes out. On refusal the descriptor and
    // the connection are both released, so a null result leaves the caller nothing to clean up.
    if (c->tty && !set_line(c->fd, mapping.line, why)) {
        ::close(c->fd);
        delete c;
        return nullptr;
    }
    return c;
}

bool port_wants_utf8(const port_connection* connection) { return connection->kind == port_kind::queue; }

bool port_write(port_connection* c, const char* data, std::size_t size) {
    if (is_queue(c->kind)) {
        if (!spooler::send(c->job, data, size, last_error)) {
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
            // A non-blocking write may take only a part: if 60 of 100 bytes go out, data moves on
            // by 60 and the remaining 40 are tried again.
            data += n;
            size -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            last_error = std::strerror(errno);
            return false;
        }
        // Only a device that is full gets here. After port_abandon the rest is dropped and
        // reported as written, so ending a printout early raises no write error.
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

void port_last_try(port_connection* connection) {
    // Clearing dropping is limited to abandoned connections because their next write cannot wait:
    // if the device is still full, port_write sets dropping again.
    if (connection->abandoned) connection->dropping = false;
}

const std::string& port_last_error() { return last_error; }

bool port_close(port_connection* c, std::string& why) {
    bool ok = true;
    if (is_queue(c->kind)) {
        if (!spooler::finish(c->job, why)) {
            last_error = why;
            ok = false;
        }
        // The connection is freed even when finish fails, so it must not be used after a false
        // result.
        delete c;
        return ok;
    }
    if (c->tty) {
        // Let the line send what it holds, unless the user gives up.
        int pending = 0;
        // TIOCOUTQ gives the bytes still queued in the driver; the loop also ends when the device
        // does not support the request.
        while (!c->abandoned && ioctl(c->fd, TIOCOUTQ, &pending) == 0 && pending > 0) {
            wait_device_or_key(c->fd, POLLOUT, 50);
            if (c->stop && c->stop()) c->abandoned = true;
        }
        if (c->abandoned) tcflush(c->fd, TCOFLUSH);
    }
    // On Linux the descriptor is already released when close reports EINTR, so that is no failure
    // and close must not be repeated.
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
    // port_write gives no partial count, so success claims the full size, dropped bytes included.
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
