#include "output/page.h"

#include "platform/cp437.h"

#include <cmath>
#include <cstdarg>

#include "calc/units.h"
#include "platform/narrow.h"
#include "state/table_types.h"

namespace resitab {

const char* const header_trf = " T (°F)   R  (Ω)    "_cp437;
const char* const header_trc = " T (°C)   R  (Ω)    "_cp437;
const char* const header_rtf = " R  (Ω)   T (°F)    "_cp437;
const char* const header_rtc = " R  (Ω)   T (°C)    "_cp437;

namespace {

constexpr double no_value_limit = 9999.0; // keeps every value cell 16 wide

} // namespace

const char* header_string(const table_settings& settings) {
    if (settings.type == 0) return settings.unit == 'F' ? header_trf : header_trc;
    return settings.unit == 'F' ? header_rtf : header_rtc;
}

void print1(FILE* sink, const char* format, ...) {
    char buf[26];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::fputs(buf, sink);
}

pair_value compute_pair(double value, table_settings& settings, const curve& c) {
    const pair_value none{false, value, 0.0};
    if (settings.type == 0) {
        // Any unit letter other than 'C' counts as degF here.
        const double temp_c = settings.unit == 'C' ? value : f_to_c(value);
        const double r = c.resistance(temp_c);
        if (!(r >= 0.0 && r <= no_value_limit)) { // a NaN is no value as well
            if (r > no_value_limit) settings.max = to_int16_field(value);
            return none;
        }
        return {true, value, r};
    }
    double temp = c.temperature(value);
    if (!(temp >= -273.0) || value > no_value_limit) {
        if (value > no_value_limit) settings.max = to_int16_field(value);
        return none;
    }
    if (settings.unit == 'F') temp = c_to_f(temp);
    // Adding zero turns a negative zero (the platinum inverse gives one at
    // R0) into 0, so that the cell reads 0.000 and not -0.000.
    return {true, value, temp + 0.0};
}

void print_pair(double value, FILE* sink, table_settings& settings, const curve& c) {
    const pair_value p = compute_pair(value, settings, c);
    if (p.has_value)
        print1(sink, "%7.1f %8.3f", p.first, p.second);
    else
        print1(sink, "%s", blank_cell);
}

page_span page_span_of(const table_settings& settings, float first, float last, int16_t layout, int16_t width,
                        int16_t blocks) {
    const int16_t ncols = to_int16((width + 2) / 20);
    page_span p;
    p.values = to_int16(ncols * blocks * 10);
    const double incr = settings.incr;

    if (layout == 1) first = to_float_field(last - (p.values - 1) * incr);

    // The page starts at the largest multiple of ten increments at or below
    // first (first rounded to whole increments, a half going away from zero).
    const double q = first / incr;
    const long n = static_cast<long>(q > 0 ? q + 0.5 : q - 0.5);
    const long m = ((n % 10) + 10) % 10;
    p.base = to_float_field(incr * static_cast<double>(n - m));
    p.first = first;
    p.last = to_float_field((p.values - 1) * incr + p.base);
    return p;
}

float page_slot(const table_settings& settings, const page_span& page, int k) {
    return to_float_field(k * static_cast<double>(settings.incr) + page.base);
}

bool slot_shown(const table_settings& settings, const page_span& page, float v) {
    return !(v < page.first - 0.001 || v > page.last + 0.001 || v < settings.min || v > settings.max);
}

float last_page_first(const table_settings& settings, int16_t width, int16_t blocks) {
    float first = static_cast<float>(settings.min);
    for (;;) {
        const page_span p = page_span_of(settings, first, first, 0, width, blocks);
        if (!(p.last < settings.max - 0.0001)) return first;
        first = to_float_field(p.last + static_cast<double>(settings.incr));
    }
}

void print_page(FILE* sink, table_settings& settings, const curve& cv, float& first,
                float& last, int16_t layout, int16_t width, int16_t blocks, bool (*stop)()) {
    const int16_t ncols = to_int16((width + 2) / 20);
    const page_span page = page_span_of(settings, first, last, layout, width, blocks);
    first = page.first;
    last = page.last;

    for (int16_t b = 0; b < blocks; ++b) {
        for (int16_t r = 0; r < 10; ++r) {
            for (int16_t c = 0; c < ncols; ++c) {
                if (stop && stop()) return;
                const int16_t k = to_int16(c * blocks * 10 + b * 10 + r);
                const float v = page_slot(settings, page, k);
                // min and max are read for every cell: a cell past 9999 ohm
                // lowers max and so blanks the rest of the page.
                if (!slot_shown(settings, page, v))
                    print1(sink, "%s", blank_cell);
                else
                    print_pair(v, sink, settings, cv);
                if (c < ncols - 1) print1(sink, "%s", cell_separator);
            }
            if (stop && stop()) return;
            print1(sink, "\n");
        }
        if (stop && stop()) return;
        print1(sink, "\n");
    }
}

} // namespace resitab
