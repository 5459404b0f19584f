#include "platform/numbers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

std::optional<double> read_decimal(std::string_view text) {
    text = trim_blanks(text);
    // The grammar is checked here, so that what from_chars would also take
    // ("inf", "nan", "infinity") never gets that far.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t whole = digits_at(text, i);
    i += whole;
    std::size_t fraction = 0;
    if (i < text.size() && text[i] == '.') {
        fraction = digits_at(text, i + 1);
        i += 1 + fraction;
    }
    if (whole + fraction == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponent = digits_at(text, i);
        if (exponent == 0) return std::nullopt;
        i += exponent;
    }
    if (i != text.size()) return std::nullopt;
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

std::size_t double_text(double v, char* buf) {
    std::size_t len = 0;
    if (std::signbit(v)) buf[len++] = '-';
    if (v == 0) {
        std::memcpy(buf + len, "0.0", 3);
        return len + 3;
    }
    std::string digits;
    const int exp10 = shortest_digits(std::fabs(v), digits, read_double);
    const int k = static_cast<int>(digits.size());
    const int n = exp10 + 1; // where the point goes, counted from the first digit
    std::string text;
    if (k <= n && n <= 15)
        text = digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
    else if (0 < n && n <= 15)
        text = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    else if (-4 < n && n <= 0)
        text = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    else {
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp10 < 0 ? '-' : '+', exp10 < 0 ? -exp10 : exp10);
        text = digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + e;
    }
    std::memcpy(buf + len, text.data(), text.size());
    return len + text.size();
}

std::string not_a_number(std::string_view name, std::string_view text) {
    return std::string(name) + ": '" + echoed(text) + "' is not a number";
}

std::string not_a_whole_number(std::string_view name, std::string_view text) {
    return std::string(name) + ": '" + echoed(text) + "' is not a whole number";
}

} // namespace resitab
