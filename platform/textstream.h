// Text streams on any byte sink.  A sink is a small record of function
// references (write, close) and a context; open_text_stream wraps it in a
// write-only FILE*, so that every writer of text (the page writers, the
// printer, serial lines, the spooler, files, standard output) is given a
// FILE* and never needs to know where its bytes go.  On the way the stream
// can write "\n" as CR LF and CP437 bytes as UTF-8.  A failed write of the
// sink shows as ferror() on the stream and as EOF from fflush/fclose, with
// the sink's errno.
//
// Typical use:
//     FILE* f = open_text_file(path, text_crlf);
//     if (!f) report strerror(errno);
//     ... fputs/fprintf to f ...
//     if (std::ferror(f) | std::fclose(f)) report the write error
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace resitab {

// Where a stream's bytes go.
struct byte_sink {
    // Writes up to size bytes of data (size > 0).  Returns how many were
    // written (at least 1), or -1 with errno set.  Called again for the rest
    // after a short write; EINTR is retried by the stream.
    ssize_t (*write)(void* context, const char* data, size_t size);
    // Releases the sink when the stream is closed: 0, or -1 with errno set.
    // May be null.
    int (*close)(void* context);
    void* context;
};

// Options of a text stream, or-ed together.
enum text_flags : unsigned {
    text_plain = 0,
    text_crlf = 1u << 0,       // every "\n" is written as CR LF
    text_utf8 = 1u << 1,       // bytes 0x80..0xFF are CP437 and written as UTF-8
    text_unbuffered = 1u << 2, // each write goes to the sink at once
};

// A write-only stream on sink.  fclose flushes, then closes the sink; if any
// write failed (even one already reported by fflush) or the close fails,
// fclose returns EOF, with errno from the sink when the failure is its last.
// Returns null with errno set when no stream can be made; the sink is then
// closed.
FILE* open_text_stream(byte_sink sink, unsigned flags);

// The named file as a text stream: created if missing, truncated (or, with
// append, written at its end).  Null with errno set when it cannot be opened.
FILE* open_text_file(const char* path, unsigned flags, bool append = false);

} // namespace resitab
