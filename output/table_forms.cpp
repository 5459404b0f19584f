#include "output/table_forms.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "output/document.h"
#include "platform/textstream.h"

namespace resitab {

namespace {

// The stream a text stream writes to, and the first error of its writes.
struct onto {
    FILE* out;
    int err;
};

ssize_t stream_write(void* context, const char* data, size_t size) {
    onto* to = static_cast<onto*>(context);
    errno = 0;
    const size_t n = std::fwrite(data, 1, size, to->out);
    if (n < size && to->err == 0) to->err = errno ? errno : EIO;
    if (n == 0) {
        errno = to->err;
        return -1;
    }
    return static_cast<ssize_t>(n);
}

// A text stream onto out: the page writers' CP437 as UTF-8 with plain
// newlines, or in the file form as it stands with CR LF.  write gives
// false when the document ended early.
template <typename Write>
std::optional<output_problem> through_text_stream(FILE* out, bool file_form, Write write) {
    onto to{out, 0};
    FILE* text = open_text_stream(byte_sink{stream_write, nullptr, &to}, file_form ? text_crlf : text_utf8);
    if (!text) return output_problem{1, std::string("cannot open an output stream: ") + std::strerror(errno)};
    const bool completed = write(text);
    const bool failed = std::fclose(text) != 0;
    // A failed write shows on out, where the caller finds it, with its
    // errno.
    if (to.err) {
        errno = to.err;
        return std::nullopt;
    }
    if (failed || !completed) return output_problem{1, "the document could not be made"};
    return std::nullopt;
}

} // namespace

std::optional<output_problem> write_column_table(FILE* out, const table_output& t) {
    return through_text_stream(out, t.file_form, [&](FILE* text) {
        table_settings settings = t.settings;
        write_single_column(text, settings, t.entry, t.table_curve);
        return true;
    });
}

std::optional<output_problem> write_printer_table(FILE* out, const table_output& t) {
    return through_text_stream(out, t.file_form, [&](FILE* text) {
        table_settings settings = t.settings;
        return print_to_output(text, nullptr, settings, t.entry, t.table_curve, t.printer) != print_end::failed;
    });
}

std::optional<output_problem> write_csv_table(FILE* out, const table_output& t) {
    write_csv(out, t.rows, t.settings, t.table_curve, t.decimals, t.extra, t.part);
    return std::nullopt;
}

std::optional<output_problem> write_json_table(FILE* out, const table_output& t) {
    // The description heads the document: only its first part needs it.
    const std::string meta =
        t.part.from == 0 ? table_json_meta(t.entry, t.settings, t.table_curve, t.exact_r0, t.rows, t.increment) : "";
    write_json(out, meta, t.rows, t.settings, t.table_curve, t.decimals, t.extra, t.part);
    return std::nullopt;
}

} // namespace resitab
