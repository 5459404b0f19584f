#include "platform/textstream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/cp437.h"

namespace resitab {

namespace {

struct cookie {
    byte_sink sink;
    unsigned flags;
    bool failed; // a write failed: fclose reports it even after a flush did
};

// Sends all of data to the sink, retrying short writes and EINTR.
bool write_all(const byte_sink& sink, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = sink.write(sink.context, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO; // a sink that takes nothing would loop forever
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Appends the UTF-8 form of one CP437 byte of 0x80 or above.
size_t put_utf8(unsigned char b, char* out) {
    const char32_t c = cp437::to_unicode[b];
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

// fopencookie's write: the number of bytes taken from buf, or 0 on error
// (the stream then sets its error flag; errno stays the sink's).
ssize_t stream_write(void* c, const char* buf, size_t size) {
    cookie& k = *static_cast<cookie*>(c);
    if ((k.flags & (text_crlf | text_utf8)) == 0) {
        if (write_all(k.sink, buf, size)) return static_cast<ssize_t>(size);
        k.failed = true;
        return 0;
    }
    // Converted in pieces: each input byte gives at most 3 output bytes.
    char out[3 * 512];
    size_t done = 0;
    while (done < size) {
        size_t n = 0;
        const size_t end = done + 512 < size ? done + 512 : size;
        for (size_t i = done; i < end; ++i) {
            const unsigned char b = static_cast<unsigned char>(buf[i]);
            if (b == '\n' && (k.flags & text_crlf)) {
                out[n++] = '\r';
                out[n++] = '\n';
            } else if (b >= 0x80 && (k.flags & text_utf8)) {
                n += put_utf8(b, out + n);
            } else {
                out[n++] = static_cast<char>(b);
            }
        }
        if (!write_all(k.sink, out, n)) {
            k.failed = true;
            return 0;
        }
        done = end;
    }
    return static_cast<ssize_t>(size);
}

int stream_close(void* c) {
    cookie* k = static_cast<cookie*>(c);
    const int result = k->sink.close ? k->sink.close(k->sink.context) : 0;
    const int saved = errno;
    const bool failed = k->failed;
    delete k;
    errno = saved;
    return result == 0 && !failed ? 0 : EOF;
}

ssize_t fd_write(void* context, const char* data, size_t size) {
    return ::write(static_cast<int>(reinterpret_cast<intptr_t>(context)), data, size);
}

int fd_close(void* context) { return ::close(static_cast<int>(reinterpret_cast<intptr_t>(context))); }

} // namespace

FILE* open_text_stream(byte_sink sink, unsigned flags) {
    cookie* k = new (std::nothrow) cookie{sink, flags, false};
    FILE* f = k ? fopencookie(k, "w", cookie_io_functions_t{nullptr, stream_write, nullptr, stream_close}) : nullptr;
    if (!f) {
        const int saved = k ? errno : ENOMEM;
        delete k;
        if (sink.close) sink.close(sink.context);
        errno = saved;
        return nullptr;
    }
    if (flags & text_unbuffered) std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

FILE* open_text_file(const char* path, unsigned flags, bool append) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0) return nullptr;
    return open_text_stream(byte_sink{fd_write, fd_close, reinterpret_cast<void*>(static_cast<intptr_t>(fd))}, flags);
}

} // namespace resitab
