#include "output/export.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "calc/family.h"
#include "calc/units.h"

// The floating-point std::to_chars, where the standard library has it
// (libstdc++); Emscripten's libc++ lacks it, and the same texts are then made
// with snprintf and strtod.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define RESITAB_FLOAT_TO_CHARS 1
#else
#define RESITAB_FLOAT_TO_CHARS 0
#endif

namespace resitab {

namespace {

// Rows are gathered in a block of this size and written in one call, which
// keeps the cost of the stream out of the per-row work.
constexpr std::size_t block_size = 1 << 16;

struct block_writer {
    FILE* out;
    char buf[block_size];
    std::size_t used = 0;
    bool failed = false;
    int error = 0; // errno of the first failed write

    // Makes room for n more bytes (n < block_size).
    char* room(std::size_t n) {
        if (used + n > block_size) flush();
        return buf + used;
    }
    void put(std::string_view s) {
        if (s.size() >= block_size) {
            flush();
            write(s.data(), s.size());
            return;
        }
        std::memcpy(room(s.size()), s.data(), s.size());
        used += s.size();
    }
    void put_number(double v, int decimals) {
        used += number_text(v, decimals, room(number_text_size));
    }
    void put_char(char c) {
        *room(1) = c;
        ++used;
    }
    void write(const char* p, std::size_t n) {
        if (failed) return;
        errno = 0;
        if (std::fwrite(p, 1, n, out) != n) {
            failed = true;
            error = errno;
        }
    }
    void flush() {
        if (used) write(buf, used);
        used = 0;
    }
    // False on a write error, with errno telling which.
    bool finish() {
        flush();
        if (!failed) {
            errno = 0;
            if (std::fflush(out) == 0 && !std::ferror(out)) return true;
            error = errno;
        }
        errno = error;
        return false;
    }
};

} // namespace

namespace {

// The p significant digits that read back as v (v finite, not zero), if
// any: the correctly rounded ones, or beside them the neighbours one unit
// in the last place away, which can be the only ones inside the interval
// that reads back as v where that interval is lopsided (v a power of two).
// digits receives them without sign, point or trailing zeros, exp10 the
// decimal exponent of the first.
template <typename T>
bool digits_at(T v, int p, std::string& digits, int& exp10, T (*read)(const char*, char**)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, static_cast<double>(v));
    // buf is "-d.ddde+XX": the digits as a whole number and the exponent.
    const char* s = buf[0] == '-' ? buf + 1 : buf;
    unsigned long long m = 0;
    const char* c = s;
    for (; *c && *c != 'e'; ++c)
        if (*c != '.') m = m * 10 + static_cast<unsigned long long>(*c - '0');
    const int e10 = std::atoi(c + 1);
    unsigned long long top = 1;
    for (int i = 1; i < p; ++i) top *= 10;
    for (const long long delta : {0LL, 1LL, -1LL}) {
        const unsigned long long cand = m + static_cast<unsigned long long>(delta);
        int e = e10;
        std::string d = std::to_string(cand);
        if (cand < top) {
            if (cand == 0) continue; // no significant digit left
            d += '0';                // 99 for 100: one place lower
            e = e10 - 1;
        } else if (d.size() > static_cast<std::size_t>(p)) {
            e = e10 + 1;
        }
        char text[64];
        std::snprintf(text, sizeof text, "%s%c.%se%d", buf[0] == '-' ? "-" : "", d[0],
                      d.size() > 1 ? d.c_str() + 1 : "0", e);
        if (read(text, nullptr) == v) {
            while (d.size() > 1 && d.back() == '0') d.pop_back();
            digits = d;
            exp10 = e;
            return true;
        }
    }
    return false;
}

// The shortest digits that read back as v: the fewest significant digits
// that do, found by bisection (a count that reads back stays so with one
// digit more); 17 (9 for a float) always do.
template <typename T>
int shortest_digits(T v, std::string& digits, T (*read)(const char*, char**)) {
    int lo = 1, hi = sizeof(T) == sizeof(float) ? 9 : 17;
    std::string best;
    int best_exp = 0;
    digits_at(v, hi, best, best_exp, read);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        std::string d;
        int e = 0;
        if (digits_at(v, mid, d, e, read)) {
            hi = mid;
            best = d;
            best_exp = e;
        } else {
            lo = mid + 1;
        }
    }
    digits = best;
    return best_exp;
}

// Lays out digits with decimal exponent exp10 as std::to_chars does without
// a format: plain notation where it is not longer than the scientific
// ("1e+22", "1.5e-07"), otherwise the scientific.
std::size_t lay_out(double v, const std::string& digits, int exp10, char* buf) {
    std::string fixed;
    const int n = static_cast<int>(digits.size());
    if (exp10 >= n - 1) {
        // A whole number in plain notation is written with all its digits
        // (2^69 as 590295810358705651712, not 590295810358705700000).
        char whole[number_text_size];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
        fixed = whole;
    } else if (exp10 >= 0) {
        fixed = digits.substr(0, static_cast<std::size_t>(exp10 + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exp10 + 1));
    } else {
        fixed = "0." + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
    }
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
    const std::string scientific = digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + e;
    const std::string& text = fixed.size() <= scientific.size() ? fixed : scientific;
    std::size_t len = 0;
    if (std::signbit(v)) buf[len++] = '-';
    std::memcpy(buf + len, text.data(), text.size());
    return len + text.size();
}

double read_double(const char* s, char** end) { return std::strtod(s, end); }
float read_float(const char* s, char** end) { return std::strtof(s, end); }

template <typename T>
std::size_t portable_shortest(T v, char* buf, T (*read)(const char*, char**)) {
    if (v == 0) {
        buf[0] = '0';
        return 1;
    }
    std::string digits;
    const int exp10 = shortest_digits(v, digits, read);
    return lay_out(static_cast<double>(v), digits, exp10, buf);
}

} // namespace

std::size_t shortest_text_portable(double v, char* buf) { return portable_shortest(v, buf, read_double); }

std::size_t shortest_text_portable(float v, char* buf) { return portable_shortest(v, buf, read_float); }

std::size_t number_text(double v, int decimals, char* buf) {
    if (v == 0.0) v = 0.0; // no "-0"
    std::size_t n;
#if RESITAB_FLOAT_TO_CHARS
    char* end = buf + number_text_size;
    std::to_chars_result r = decimals < 0 ? std::to_chars(buf, end, v)
                                          : std::to_chars(buf, end, v, std::chars_format::fixed,
                                                          decimals);
    if (r.ec != std::errc{}) r = std::to_chars(buf, end, v);
    n = static_cast<std::size_t>(r.ptr - buf);
#else
    // Fixed notation is exact in printf as in to_chars.
    if (decimals >= 0)
        n = static_cast<std::size_t>(std::snprintf(buf, number_text_size, "%.*f", decimals, v));
    else
        n = shortest_text_portable(v, buf);
#endif
    // A value that rounds to zero at the decimals asked for is written
    // without its sign as well ("-0.000" reads as 0).
    auto all_zero = [&] {
        for (std::size_t i = 1; i < n; ++i)
            if (buf[i] != '0' && buf[i] != '.') return false;
        return true;
    };
    if (decimals >= 0 && buf[0] == '-' && all_zero()) {
        std::memmove(buf, buf + 1, n - 1);
        --n;
    }
    return n;
}

std::string number_text(double v, int decimals) {
    char buf[number_text_size];
    return std::string(buf, number_text(v, decimals, buf));
}

std::string float_text(float v) {
    if (v == 0.0f) v = 0.0f;
    char buf[64];
#if RESITAB_FLOAT_TO_CHARS
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
#else
    return std::string(buf, shortest_text_portable(v, buf));
#endif
}

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

std::optional<double> row_value(double value, const table_settings& settings, const curve& c) {
    if (settings.type == 0) {
        if (!c.forward) return std::nullopt;
        const double temp_c = settings.unit == 'C' ? value : f_to_c(value);
        const double r = c.resistance(temp_c);
        if (!(r >= 0.0) || !std::isfinite(r)) return std::nullopt;
        return r;
    }
    if (!c.inverse) return std::nullopt;
    double temp = c.temperature(value);
    if (!(temp >= -273.0) || !std::isfinite(temp)) return std::nullopt;
    if (settings.unit == 'F') temp = c_to_f(temp);
    return temp + 0.0; // the platinum inverse gives -0.0 at R0
}

row_span rows_between(int min, int max, double incr, std::string_view incr_text) {
    row_span rows{static_cast<double>(min), incr, 0, 0, 0, 0};
    if (max < min) return rows;
    const double steps = std::floor((max - min) / incr);
    if (!(steps < 1e15)) return rows; // more rows than anyone may ask for
    long long n = static_cast<long long>(steps);
    // The quotient may fall a rounding error short of a whole number.
    if (min + static_cast<double>(n + 1) * incr <= max + 1e-9 * incr) ++n;
    rows.count = n + 1;

    // The typed decimal as a whole number of its last decimal's units; an
    // exponent ("11e-1", "5E2") moves the point.
    std::string_view text = incr_text;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long units = 0, scale = 1;
    bool point = false, digits = false;
    int exponent = 0;
    if (const std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view power = text.substr(e + 1);
        if (!power.empty() && power.front() == '+') power.remove_prefix(1);
        const auto r = std::from_chars(power.data(), power.data() + power.size(), exponent);
        if (r.ec != std::errc{} || r.ptr != power.data() + power.size() || exponent < -18 || exponent > 18)
            return rows;
        text = text.substr(0, e);
    }
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && units < 100'000'000'000LL && scale < 1'000'000'000LL) {
            units = units * 10 + (c - '0');
            if (point) scale *= 10;
            digits = true;
        } else {
            return rows;
        }
    }
    for (; exponent < 0; ++exponent) {
        if (scale >= 1'000'000'000LL) return rows;
        scale *= 10;
    }
    for (; exponent > 0; --exponent) {
        if (units >= 100'000'000'000LL) return rows;
        units *= 10;
    }
    // The exact path stays within 2^53: |first_scaled| and the last step
    // are at most about 1e9 * 32768 and rows * step.
    if (!digits || units == 0 || static_cast<double>(units) * static_cast<double>(rows.count) > 1e15)
        return rows;
    // Counted exactly as well: every step that does not pass max.
    rows.count = static_cast<long long>(max - min) * scale / units + 1;
    rows.scale = scale;
    rows.first_scaled = static_cast<long long>(min) * scale;
    rows.step = units;
    return rows;
}

std::string first_column_name(const table_settings& settings) {
    if (settings.type != 0) return "resistance (ohm)";
    return settings.unit == 'F' ? "temperature (degF)" : "temperature (degC)";
}

std::string first_column_key(const table_settings& settings) {
    if (settings.type != 0) return "resistance_ohm";
    return settings.unit == 'F' ? "temperature_degF" : "temperature_degC";
}

std::string second_column_key(const table_settings& settings) {
    if (settings.type == 0) return "resistance_ohm";
    return settings.unit == 'F' ? "temperature_degF" : "temperature_degC";
}

std::string second_column_name(const table_settings& settings) {
    if (settings.type == 0) return "resistance (ohm)";
    return settings.unit == 'F' ? "temperature (degF)" : "temperature (degC)";
}

bool write_csv(FILE* out, const row_span& rows, const table_settings& settings, const curve& curve,
               int decimals, const std::vector<extra_column>& extra) {
    auto w = std::make_unique<block_writer>();
    w->out = out;
    std::string heading = first_column_name(settings) + "," + second_column_name(settings);
    for (const extra_column& c : extra) heading += "," + csv_field(c.name);
    w->put(heading + "\n");
    for (long long i = 0; i < rows.count; ++i) {
        const double v = row_at(rows, i);
        w->put_number(v, decimals);
        w->put_char(',');
        const std::optional<double> r = row_value(v, settings, curve);
        if (r) w->put_number(*r, decimals);
        if (!extra.empty()) {
            const row_point p = row_point_of(v, r, settings);
            for (const extra_column& c : extra) {
                w->put_char(',');
                if (auto x = c.value(p)) w->put_number(*x, decimals);
            }
        }
        w->put_char('\n');
        if (w->failed) break;
    }
    return w->finish();
}

bool write_json(FILE* out, const std::string& meta, const row_span& rows,
                const table_settings& settings, const curve& curve, int decimals,
                const std::vector<extra_column>& extra) {
    json_writer w(out);
    w.begin_object().key("format").string("resitab-table").key("version").integer(table_json_version);
    w.line_break().key("table").raw(meta);
    w.line_break().key("columns").begin_array();
    auto column = [&w](const std::string& name, const std::string& label) {
        w.begin_object().key("key").string(name).key("label").string(label).end_object();
    };
    column(first_column_key(settings), first_column_name(settings));
    column(second_column_key(settings), second_column_name(settings));
    for (const extra_column& c : extra) column(c.key, c.name);
    w.end_array().line_break().key("rows").begin_array();
    for (long long i = 0; i < rows.count; ++i) {
        const double v = row_at(rows, i);
        w.line_break().begin_array().number(v, decimals);
        const std::optional<double> r = row_value(v, settings, curve);
        if (r)
            w.number(*r, decimals);
        else
            w.null();
        if (!extra.empty()) {
            const row_point p = row_point_of(v, r, settings);
            for (const extra_column& c : extra) {
                if (auto x = c.value(p))
                    w.number(*x, decimals);
                else
                    w.null();
            }
        }
        w.end_array();
        if (w.failed()) break;
    }
    w.line_break().end_array().end_object();
    return w.finish();
}

namespace {

// A catalogue code without the blanks around it.
std::string code_text(const table_entry& e) {
    std::string_view v = e.code;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return std::string(v);
}

} // namespace

const char* element_of(const table_entry& e) {
    const family_row* f = family_by_letter(e.code[0]);
    return f ? f->element : "";
}

std::string table_json_meta(const table_entry& e, const table_settings& s, const curve& c,
                            bool exact_r0, const row_span& rows, double incr) {
    const family_row* f = c.family;
    const char* unit = s.unit == 'F' ? "degF" : "degC";
    json_writer w;
    w.begin_object().key("code").string(code_text(e)).key("element").string(element_of(e));
    w.key("r0_ohm");
    if (exact_r0)
        w.number(c.r0);
    else
        w.raw(float_text(e.r0));
    w.key("tcr_per_degC");
    if (e.tcr > 1e-5f)
        w.raw(float_text(e.tcr));
    else
        w.null();
    w.key("family").string(f ? f->name : "").key("curve").string(c.set).key("coefficients");
    if (f && c.has_coef) {
        w.begin_object();
        for (const coef_name& n : f->coef_names)
            if (n.name) w.key(n.name).number(c.coef[n.index]);
        w.end_object();
    } else {
        w.null();
    }
    w.key("unit").string(unit).key("orientation").string(s.type == 0 ? "t-r" : "r-t");
    w.key("range").begin_object().key("from").integer(tconvert(s.low_f, s.unit));
    w.key("to").integer(tconvert(s.high_f, s.unit)).key("unit").string(unit).end_object();
    w.key("first").number(rows.first).key("increment").number(incr).key("count").integer(rows.count);
    w.end_object();
    return w.text();
}

} // namespace resitab
