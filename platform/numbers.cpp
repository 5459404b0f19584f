#include "platform/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

// libfmt, header-only: its shortest round-trip digits (Dragonbox) where the
// standard library has no floating-point to_chars.
#ifndef FMT_HEADER_ONLY
#define FMT_HEADER_ONLY
#endif
#include <fmt/format.h>

// The floating-point std::to_chars, where the standard library has it
// (libstdc++); Emscripten's libc++ lacks it, and the same texts are then made
// with snprintf and strtod.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define RESITAB_FLOAT_TO_CHARS 1
#else
#define RESITAB_FLOAT_TO_CHARS 0
#endif

// The floating-point std::from_chars, where the standard library has it
// (libstdc++); Emscripten's libc++ lacks it, and strtod reads the checked
// text there (its locale is always "C").
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define RESITAB_FLOAT_FROM_CHARS 1
#else
#define RESITAB_FLOAT_FROM_CHARS 0
#endif

namespace resitab {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits at text[i...].
std::size_t digits_at(std::string_view text, std::size_t i) {
    std::size_t n = 0;
    while (i + n < text.size() && is_digit(text[i + n])) ++n;
    return n;
}

} // namespace

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

namespace {

// Whether text (without its blanks) is a plain decimal by the rule.
bool plain_decimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t whole = digits_at(text, i);
    i += whole;
    std::size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        fraction = digits_at(text, i + 1);
        i += 1 + fraction;
    }
    if (whole + fraction == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent = digits_at(text, i);
        if (exponent == 0) return false;
        i += exponent;
    }
    return i == text.size();
}

} // namespace

std::optional<double> read_decimal(std::string_view text) {
    text = trim_blanks(text);
    // The grammar is checked here, so that what from_chars would also take
    // ("inf", "nan", "infinity") never gets that far.
    if (!plain_decimal(text)) return std::nullopt;
    // from_chars takes no plus sign.
    if (text.front() == '+') text.remove_prefix(1);
    double v = 0.0;
#if RESITAB_FLOAT_FROM_CHARS
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
#else
    const std::string copy(text);
    errno = 0;
    v = std::strtod(copy.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(v)) return std::nullopt;
#endif
    return v;
}

std::optional<long long> read_whole(std::string_view text) {
    text = trim_blanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string echoed(std::string_view text, std::size_t longest) {
    std::string out;
    const std::string_view shown = text.substr(0, longest);
    for (char c : shown) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    if (text.size() > longest) out += "...(" + std::to_string(text.size()) + " bytes)";
    return out;
}

// ---- Number text ----------------------------------------------------------

namespace {

#if RESITAB_FLOAT_TO_CHARS
// Reads the digits and exponent out of the text std::to_chars wrote in
// scientific notation ("-1.2345e+02"): without sign, point, leading or
// trailing zeros, and the decimal exponent of the first.
shortest_decimal digits_of(const char* text, const char* end) {
    shortest_decimal d;
    const char* c = text;
    if (*c == '-') ++c;
    int before_point = 0; // digits ahead of the point, leading zeros included
    int leading = 0;      // zeros ahead of the first significant digit
    bool point = false;
    for (; c != end && *c != 'e'; ++c) {
        if (*c == '.') {
            point = true;
            continue;
        }
        if (!point) ++before_point;
        if (d.count == 0 && *c == '0') {
            ++leading;
            continue;
        }
        d.digits[d.count++] = *c;
    }
    int e = 0;
    if (c != end) {
        ++c;
        const bool negative = *c == '-';
        if (*c == '-' || *c == '+') ++c;
        for (; c != end; ++c) e = e * 10 + (*c - '0');
        if (negative) e = -e;
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    d.exp10 = before_point - 1 - leading + e;
    if (d.count == 0) {
        d.digits[d.count++] = '0';
        d.exp10 = 0;
    }
    return d;
}
#endif

// libfmt's Dragonbox itself, the step under its formatting of a float or
// double: the shortest significand and its exponent.  Its layout is not
// ours (it writes 1e15 plainly), and the formatting around it would add
// far more to the page's engine than the digits do.
template <typename T>
shortest_decimal fmt_digits(T v) {
    shortest_decimal d;
    if (v == 0) {
        d.digits[0] = '0';
        d.count = 1;
        return d;
    }
    const auto dec = fmt::detail::dragonbox::to_decimal(v);
    auto significand = dec.significand;
    int exponent = dec.exponent;
    while (significand % 10 == 0) {
        significand /= 10;
        ++exponent;
    }
    const auto r = std::to_chars(d.digits, d.digits + sizeof d.digits, significand);
    d.count = static_cast<int>(r.ptr - d.digits);
    d.exp10 = exponent + d.count - 1;
    return d;
}

template <typename T>
shortest_decimal library_digits(T v) {
#if RESITAB_FLOAT_TO_CHARS
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return digits_of(buf, r.ptr);
#else
    return fmt_digits(v);
#endif
}

// Appends text to buf at len.
void put(char* buf, std::size_t& len, const char* text, std::size_t n) {
    std::memcpy(buf + len, text, n);
    len += n;
}

void put_zeros(char* buf, std::size_t& len, int n) {
    for (int i = 0; i < n; ++i) buf[len++] = '0';
}

// d's digits with a point after the first and the exponent of at least two
// digits ("1.5e-07", "1e+22").
void put_scientific(const shortest_decimal& d, char* buf, std::size_t& len) {
    buf[len++] = d.digits[0];
    if (d.count > 1) {
        buf[len++] = '.';
        put(buf, len, d.digits + 1, static_cast<std::size_t>(d.count - 1));
    }
    char e[16];
    const int n = std::snprintf(e, sizeof e, "e%c%02d", d.exp10 < 0 ? '-' : '+', d.exp10 < 0 ? -d.exp10 : d.exp10);
    put(buf, len, e, static_cast<std::size_t>(n));
}

// Lays out the digits of v (not zero) as std::to_chars does without a
// format: plain notation where it is not longer than the scientific
// ("1e+22", "1.5e-07", "0.001"), otherwise the scientific.  Whole numbers
// below exact (2^53 for a double, 2^24 for a float) are their shortest
// digits.
std::size_t lay_out(double v, const shortest_decimal& d, double exact, char* buf) {
    std::size_t len = 0;
    if (std::signbit(v)) buf[len++] = '-';
    const int n = d.count;
    const int scientific = n + (n > 1 ? 1 : 0) + 2 + (std::abs(d.exp10) >= 100 ? 3 : 2);
    int fixed;
    if (d.exp10 >= n - 1)
        fixed = d.exp10 + 1;
    else if (d.exp10 >= 0)
        fixed = n + 1;
    else
        fixed = n + 1 - d.exp10;
    if (fixed > scientific) {
        put_scientific(d, buf, len);
    } else if (d.exp10 >= n - 1) {
        // A whole number in plain notation is written with all its digits
        // (2^69 as 590295810358705651712, not 590295810358705700000, and
        // the float 2^27 as 134217728, not 134217730).
        if (std::fabs(v) < exact) {
            put(buf, len, d.digits, static_cast<std::size_t>(n));
            put_zeros(buf, len, d.exp10 + 1 - n);
        } else {
            len += static_cast<std::size_t>(std::snprintf(buf + len, number_text_size - len, "%.0f", std::fabs(v)));
        }
    } else if (d.exp10 >= 0) {
        put(buf, len, d.digits, static_cast<std::size_t>(d.exp10 + 1));
        buf[len++] = '.';
        put(buf, len, d.digits + d.exp10 + 1, static_cast<std::size_t>(n - d.exp10 - 1));
    } else {
        put(buf, len, "0.", 2);
        put_zeros(buf, len, -d.exp10 - 1);
        put(buf, len, d.digits, static_cast<std::size_t>(n));
    }
    return len;
}

template <typename T>
std::size_t shortest_text(T v, char* buf, shortest_decimal (*digits)(T)) {
    if (v == 0) {
        buf[0] = '0';
        return 1;
    }
    const double exact = std::ldexp(1.0, std::numeric_limits<T>::digits);
    return lay_out(static_cast<double>(v), digits(v), exact, buf);
}

} // namespace

shortest_decimal shortest_digits(double v) { return library_digits(std::fabs(v)); }
shortest_decimal shortest_digits(float v) { return library_digits(std::fabs(v)); }
shortest_decimal shortest_digits_fmt(double v) { return fmt_digits(std::fabs(v)); }
shortest_decimal shortest_digits_fmt(float v) { return fmt_digits(std::fabs(v)); }

std::size_t shortest_text_fmt(double v, char* buf) { return shortest_text<double>(v, buf, shortest_digits_fmt); }

std::size_t shortest_text_fmt(float v, char* buf) { return shortest_text<float>(v, buf, shortest_digits_fmt); }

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
        n = shortest_text_fmt(v, buf);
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
    return std::string(buf, shortest_text_fmt(v, buf));
#endif
}

std::size_t double_text(double v, char* buf) {
    std::size_t len = 0;
    if (std::signbit(v)) buf[len++] = '-';
    if (v == 0) {
        put(buf, len, "0.0", 3);
        return len;
    }
    const shortest_decimal d = shortest_digits(v);
    const int k = d.count;
    const int n = d.exp10 + 1; // where the point goes, counted from the first digit
    if (k <= n && n <= 15) {
        put(buf, len, d.digits, static_cast<std::size_t>(k));
        put_zeros(buf, len, n - k);
        put(buf, len, ".0", 2);
    } else if (0 < n && n <= 15) {
        put(buf, len, d.digits, static_cast<std::size_t>(n));
        buf[len++] = '.';
        put(buf, len, d.digits + n, static_cast<std::size_t>(k - n));
    } else if (-4 < n && n <= 0) {
        put(buf, len, "0.", 2);
        put_zeros(buf, len, -n);
        put(buf, len, d.digits, static_cast<std::size_t>(k));
    } else {
        put_scientific(d, buf, len);
    }
    return len;
}

bool past_a_double(std::string_view text) {
    const std::string_view t = trim_blanks(text);
    return plain_decimal(t) && !read_decimal(t);
}

std::string number_refusal(std::string_view text) {
    const std::string_view t = trim_blanks(text);
    if (!past_a_double(t)) return "is not a number";
    // The text is a decimal that the double cannot hold: strtod tells which
    // way it went.
    const std::string copy(t);
    const double v = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(v)) return "is beyond the largest double (1.8e308)";
    return "is nearer to 0 than the smallest double (4.9e-324)";
}

std::string not_a_number(std::string_view name, std::string_view text) {
    return std::string(name) + ": '" + echoed(text) + "' " + number_refusal(text);
}

std::string not_a_whole_number(std::string_view name, std::string_view text) {
    return std::string(name) + ": '" + echoed(text) + "' is not a whole number";
}

} // namespace resitab
