#include "output/document.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "calc/family.h"
#include "output/page.h"
#include "platform/cp437.h"
#include "platform/narrow.h"

namespace resitab {

namespace {

FILE* printing_stream = nullptr;           // the stream of the printout running now
const print_hooks* printing_hooks = nullptr; // and its hooks

// Asked before every cell and line of a printout: the hook's stop (ESC), or
// a stream that has failed, ends it.
bool stop_printing() {
    if (printing_hooks && printing_hooks->stop()) return true;
    return printing_stream && std::ferror(printing_stream);
}

// Title, curve line, empty line, headings, empty line; false when stopped.
bool write_page_head(FILE* stream, const table_settings& settings, const table_entry& entry, int16_t ncols,
                     bool (*stop)()) {
    if (stop && stop()) return false;
    std::fputs("VORNA RESISTANCE/TEMPERATURE TABLE\n", stream);
    if (stop && stop()) return false;
    // The element name as the status line pads it, with one blank after it.
    const std::string element = element_name(entry.code[0]);
    const std::size_t colon = element.find(':');
    const int shown = colon == std::string_view::npos ? 0 : static_cast<int>(colon + 2);
    std::fprintf(stream, " %s %.*s", entry.code, shown, element.data());
    const double r0 = entry.r0, tcr = entry.tcr;
    if (entry.tcr > 1e-05f)
        std::fprintf(stream, "%7g Ω at 0°C   %1.5f Ω/Ω/°C\n"_cp437, r0, tcr);
    else
        std::fprintf(stream, "%7g Ω at 0°C  Custom TCR\n"_cp437, r0);
    if (stop && stop()) return false;
    std::fputs("\n", stream);
    if (stop && stop()) return false;
    const char* heading = header_string(settings);
    for (int16_t c = 0; c < ncols; ++c) std::fprintf(stream, "%20s", heading);
    std::fputs("\n", stream);
    if (stop && stop()) return false;
    std::fputs("\n", stream);
    return true;
}

} // namespace

int16_t page_blocks(int16_t chars, int16_t lines) {
    const int ncols = (chars + 2) / 20;
    int blocks = (lines - 10) / 11;
    if (blocks < 1) blocks = 1;
    if (ncols > 0 && ncols * blocks * 10 > INT16_MAX) blocks = INT16_MAX / (ncols * 10);
    return to_int16(blocks);
}

print_end print_to_output(FILE* stream, const print_hooks* hooks, table_settings& settings, const table_entry& entry,
                          const curve& curve, const printer_settings& printer) {
    const auto ncols = to_int16((printer.chars + 2) / 20);
    const int16_t blocks = page_blocks(printer.chars, printer.lines);
    bool (*stop)() = nullptr;
    if (hooks) {
        printing_stream = stream;
        printing_hooks = hooks;
        stop = stop_printing;
    }
    struct forget {
        ~forget() {
            printing_stream = nullptr;
            printing_hooks = nullptr;
        }
    } forget_stream;
    const bool to_printer = hooks != nullptr;

    float first = settings.min, last = first;
    while (first - 0.0001f <= settings.max) {
        if (!write_page_head(stream, settings, entry, ncols, stop)) break;
        print_page(stream, settings, curve, first, last, 0, printer.chars, blocks, stop);
        if (stop && stop()) break;
        std::fputs("\f", stream);
        const bool pause = to_printer && printer.paper == 0 && settings.max > last;
        // The sheet is out of the printer before the next one is asked for.
        if (pause) std::fflush(stream);
        if (to_printer && hooks->escaped()) break;
        if (std::ferror(stream)) return print_end::failed;
        if (pause && !hooks->pause()) return print_end::quit_at_pause;
        first = last + settings.incr;
    }
    if (to_printer && hooks->escaped()) return print_end::esc_pressed;
    return std::ferror(stream) ? print_end::failed : print_end::completed;
}

// The single-column layout: a title, the heading, one cell a line from
// min, n + 1 of them with n counted in double from the float increment.
void write_single_column(FILE* stream, table_settings& settings, const table_entry& entry, const curve& curve) {
    std::fprintf(stream, "Vorna Table %s\n", entry.code);
    std::fprintf(stream, "%s\n", header_string(settings));
    const double incr = settings.incr;
    const auto n = static_cast<long>((settings.max - settings.min) / incr);
    for (long i = 0; i <= n && !std::ferror(stream); ++i) {
        print_pair(settings.min + static_cast<double>(i) * incr, stream, settings, curve);
        std::fputs("\n", stream);
    }
}

} // namespace resitab
