// A value at the end of a curve's range.  The inverse of a curve misses the
// curve's own end values by up to about a millikelvin, so a resistance
// copied from a table's last row would come back just outside the range.
// One rule, for quick calc and the command line's convert alike: an answer
// inside the range is never replaced, and an input just outside it is taken
// as the limit when its answer lies within 1 mK past the limit, or when the
// input as typed shows the same digits as the input at the limit.
#pragma once

#include <cmath>
#include <concepts>
#include <optional>
#include <string_view>

namespace resitab {

// The answer (a temperature in the unit of low and high) to a typed input:
// answer itself when low <= answer <= high; low or high when the answer
// lies past it by at most near (1 mK in the unit: 0.001 degC, 0.0018 degF)
// or when shows_as_typed(typed, the input at that limit: input_at_low,
// input_at_high);
// nothing otherwise (an answer that is not a number included).  The test
// of the range is inline, as it decides nearly every call; what follows
// it, past the range, is answer_past_range (NaN for nothing).
double answer_past_range(double answer, double low, double high, double near, std::string_view typed,
                         double input_at_low, double input_at_high);
inline std::optional<double> answer_within_range(double answer, double low, double high, double near,
                                                 std::string_view typed, double input_at_low, double input_at_high) {
    if (answer >= low && answer <= high) return answer;
    const double past = answer_past_range(answer, low, high, near, typed, input_at_low, input_at_high);
    if (std::isnan(past)) return std::nullopt;
    return past;
}

// The same answer as a double, NaN for nothing, where the input's text is
// made only when it is looked at, past the range: typed() gives it (a
// std::string), for a caller that has the input as a number and calls this
// for every value of an array (a double comes back in a register; an
// optional, through memory).
namespace range_detail {

// Out of the caller's loop: the text and its string live only here.
template <typename Typed>
[[gnu::noinline]] double past_range(double answer, double low, double high, double near, Typed typed,
                                    double input_at_low, double input_at_high) {
    return answer_past_range(answer, low, high, near, typed(), input_at_low, input_at_high);
}

} // namespace range_detail

template <typename Typed>
    requires std::invocable<Typed>
inline double range_answer(double answer, double low, double high, double near, Typed typed, double input_at_low,
                           double input_at_high) {
    if (answer >= low && answer <= high) return answer;
    return range_detail::past_range(answer, low, high, near, typed, input_at_low, input_at_high);
}

// True when value, rounded to the decimals of typed ("380.3099": 4,
// "3.803099e2": 4), reads the same as typed so rounded.  False when typed
// has fewer than 3 decimals (the fewest the program shows a resistance
// with: the table pages) or is no number (platform/numbers' rule).
bool shows_as_typed(std::string_view typed, double value);

} // namespace resitab
