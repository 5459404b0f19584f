// A value at the end of a curve's range.  The inverse of a curve misses the
// curve's own end values by up to about a millikelvin, so a resistance
// copied from a table's last row would come back just outside the range.
// One rule, for quick calc and the command line's convert alike: an answer
// inside the range is never replaced, and an input just outside it is taken
// as the limit when its answer lies within 1 mK past the limit, or when the
// input as typed shows the same digits as the input at the limit.
#pragma once

#include <optional>
#include <string_view>

namespace resitab {

// The answer (a temperature in the unit of low and high) to a typed input:
// answer itself when low <= answer <= high; low or high when the answer
// lies past it by at most near (1 mK in the unit: 0.001 degC, 0.0018 degF)
// or when shows_as_typed(typed, the input at that limit: input_at_low,
// input_at_high);
// nothing otherwise (an answer that is not a number included).
std::optional<double> answer_within_range(double answer, double low, double high, double near,
                                          std::string_view typed, double input_at_low, double input_at_high);

// True when value, rounded to the decimals of typed ("380.3099": 4,
// "3.803099e2": 4), reads the same as typed so rounded.  False when typed
// has fewer than 3 decimals (the fewest the program shows a resistance
// with: the table pages) or is no number (platform/numbers' rule).
bool shows_as_typed(std::string_view typed, double value);

} // namespace resitab
