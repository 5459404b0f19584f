#include "calc/range_limit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/numbers.h"

namespace resitab {

namespace {

// The decimals a number was typed with: digits after its point, less its
// exponent; never below 0.
int typed_decimals(std::string_view text) {
    text = trim_blanks(text);
    const std::size_t e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find('.');
    long decimals = point == std::string_view::npos ? 0 : static_cast<long>(mantissa.size() - point - 1);
    if (e != std::string_view::npos) {
        const std::optional<long long> exponent = read_whole(text.substr(e + 1));
        if (!exponent || *exponent > 400 || *exponent < -400) return 0;
        decimals -= static_cast<long>(*exponent);
    }
    if (decimals < 0) return 0;
    return decimals > 40 ? 40 : static_cast<int>(decimals);
}

} // namespace

bool shows_as_typed(std::string_view typed, double value) {
    const std::optional<double> v = read_decimal(typed);
    if (!v || !std::isfinite(value)) return false;
    // The program shows a resistance with 3 decimals at the fewest (the
    // table pages); fewer typed is a value of its own, not a limit's.
    const int decimals = typed_decimals(typed);
    if (decimals < 3) return false;
    char a[400], b[400];
    std::snprintf(a, sizeof a, "%.*f", decimals, *v);
    std::snprintf(b, sizeof b, "%.*f", decimals, value);
    // "-0.000" and "0.000" are the same digits.
    const char* pa = std::strspn(a, "-0.") == std::strlen(a) && a[0] == '-' ? a + 1 : a;
    const char* pb = std::strspn(b, "-0.") == std::strlen(b) && b[0] == '-' ? b + 1 : b;
    return std::strcmp(pa, pb) == 0;
}

double answer_past_range(double answer, double low, double high, double near, std::string_view typed,
                         double input_at_low, double input_at_high) {
    // 1 mK as typed: the difference of two values near the limit carries
    // their rounding, so a hair more than near still counts.
    const double within = near * (1 + 1e-9);
    if (answer < low && low - answer <= within) return low;
    if (answer > high && answer - high <= within) return high;
    if (shows_as_typed(typed, input_at_low)) return low;
    if (shows_as_typed(typed, input_at_high)) return high;
    return std::nan("");
}

} // namespace resitab
