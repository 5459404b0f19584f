#include "output/export.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "calc/units.h"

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

std::size_t number_text(double v, int decimals, char* buf) {
    if (v == 0.0) v = 0.0; // no "-0"
    char* end = buf + number_text_size;
    std::to_chars_result r = decimals < 0 ? std::to_chars(buf, end, v)
                                          : std::to_chars(buf, end, v, std::chars_format::fixed,
                                                          decimals);
    if (r.ec != std::errc{}) r = std::to_chars(buf, end, v);
    std::size_t n = static_cast<std::size_t>(r.ptr - buf);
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
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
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

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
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
    auto w = std::make_unique<block_writer>();
    w->out = out;
    w->put("{");
    w->put(meta);
    std::string columns = "\"columns\":[" + json_string(first_column_name(settings)) + "," +
                          json_string(second_column_name(settings));
    for (const extra_column& c : extra) columns += "," + json_string(c.name);
    w->put(columns + "],\n\"rows\":[");
    for (long long i = 0; i < rows.count; ++i) {
        const double v = row_at(rows, i);
        w->put(i ? ",\n[" : "\n[");
        w->put_number(v, decimals);
        w->put_char(',');
        const std::optional<double> r = row_value(v, settings, curve);
        if (r)
            w->put_number(*r, decimals);
        else
            w->put("null");
        if (!extra.empty()) {
            const row_point p = row_point_of(v, r, settings);
            for (const extra_column& c : extra) {
                w->put_char(',');
                if (auto x = c.value(p))
                    w->put_number(*x, decimals);
                else
                    w->put("null");
            }
        }
        w->put_char(']');
        if (w->failed) break;
    }
    w->put("\n]}\n");
    return w->finish();
}

} // namespace resitab
