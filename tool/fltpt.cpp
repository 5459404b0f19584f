#include "tool/fltpt.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace resitab {

namespace {

// Longest field the editors handle; a double has no more digits to show.
constexpr int max_len = 79;

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

void copy_out(char* s, const char* text) { std::strcpy(s, text); }

// The exponential form: mantissa of "%.*G", then "E" and that text's own
// exponent, so that mantissa and exponent always belong together.
void exponential(double x, char* s, int len, int exp, int minus) {
    char exptext[16];
    std::snprintf(exptext, sizeof exptext, "%d", exp);
    const int explen = static_cast<int>(std::strlen(exptext));
    const int precision = len - explen - 3 - minus;
    char g[128];
    std::snprintf(g, sizeof g, "%.*G", precision, x);
    const char* e = std::strchr(g, 'E');
    if (!e) {
        // "%G" chose plain notation; "%E" with the same digits always has one.
        std::snprintf(g, sizeof g, "%.*E", std::max(precision - 1, 0), x);
        e = std::strchr(g, 'E');
    }
    const int mantissa = std::min(static_cast<int>(e - g), len - explen - 1);
    char out[128];
    std::snprintf(out, sizeof out, "%.*sE%d", mantissa, g, std::atoi(e + 1));
    copy_out(s, out);
}

} // namespace

void fltpt(double x, char* s, int16_t len_arg, float eqzero, float overflow) {
    if (len_arg < 8) {
        s[0] = '\0';
        return;
    }
    const int len = std::min<int>(len_arg, max_len);
    // An infinity is too large whatever the limit: with an infinite limit
    // it would otherwise reach "%.1e", whose "inf" has no exponent to read.
    if (std::isnan(x) || std::isinf(x)) {
        copy_out(s, "OVERFLOW");
        return;
    }
    // |x| as a float; beyond float range it is an infinity rather than an
    // undefined conversion.
    const double mag = std::fabs(x);
    const float absx = mag > FLT_MAX ? HUGE_VALF : static_cast<float>(mag);
    if (absx < eqzero) {
        copy_out(s, "0");
        return;
    }
    if (absx > overflow) {
        copy_out(s, "OVERFLOW");
        return;
    }

    // Decimal exponent of x written with two significant digits.
    char e2[32];
    std::snprintf(e2, sizeof e2, "%.1e", x);
    const int exp = std::atoi(std::strchr(e2, 'e') + 1);
    const int minus = e2[0] == '-' ? 1 : 0;

    if (exp > -5 && len - minus > exp) {
        int precision = len - minus - 1;
        if (exp < 0) precision = precision + exp - 1;
        char plain[128];
        std::snprintf(plain, sizeof plain, "%.*g", precision, x);
        if (static_cast<int>(std::strlen(plain)) <= len) {
            copy_out(s, plain);
            return;
        }
        // Two cases come out too long: a magnitude just below 1 that "%.1e"
        // rounded up to 1 (0.9970307 needs one digit less), and a whole
        // number of exactly len - minus digits, which "%g" writes in its own
        // exponential form (31857072 fits as it stands).  Take the most
        // digits that fit; the text is never cut, so it reads back right.
        for (int q = std::max(precision, exp + 1); q >= 1; --q) {
            std::snprintf(plain, sizeof plain, "%.*g", q, x);
            if (static_cast<int>(std::strlen(plain)) <= len) {
                copy_out(s, plain);
                return;
            }
        }
    }
    exponential(x, s, len, exp, minus);
}

double text_to_double(const char* s) {
    const char* p = s;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';

    // Mantissa: digits, an optional point, digits; at least one digit.
    const char* start = p;
    int digits = 0;
    int magnitude = 0; // decimal position of the first significant digit
    bool significant = false;
    bool after_point = false;
    for (;; ++p) {
        if (is_digit(*p)) {
            ++digits;
            if (*p != '0') significant = true;
            if (!significant && after_point) --magnitude;
            if (significant && !after_point) ++magnitude;
        } else if (*p == '.' && !after_point) {
            after_point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return 0.0;
    const char* end = p;

    long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool exp_negative = false;
        if (*q == '+' || *q == '-') exp_negative = *q++ == '-';
        if (is_digit(*q)) {
            for (; is_digit(*q); ++q)
                if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
            if (exp_negative) exponent = -exponent;
            end = q;
        }
    }

    double value = 0.0;
    const std::errc ec = std::from_chars(start, end, value, std::chars_format::general).ec;
    if (ec == std::errc::result_out_of_range)
        value = significant && magnitude + exponent > 0 ? HUGE_VAL : 0.0;
    else if (ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

bool text_to_whole(const char* s, long* value) {
    const char* p = s;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!is_digit(*p)) return false;
    constexpr long limit = 1000000000L;
    long v = 0;
    for (; is_digit(*p); ++p) v = std::min(limit, v * 10 + (*p - '0'));
    *value = negative ? -v : v;
    return true;
}

} // namespace resitab
