// Numbers typed by users outside the screen: command-line options, values on
// standard input, points files.  One rule everywhere: blanks (spaces and
// tabs) around the text are ignored; the rest is a plain decimal with an
// optional sign, decimal point and exponent ("-38.8344", "+1.5", ".5",
// "3.9083e-3"); "nan", "inf", hexadecimal, a locale's decimal comma and a
// value past a double's range are refused.  The screen's fields keep their
// own reader (tool/fltpt).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace resitab {

// text without the blanks (spaces and tabs) at either end.
std::string_view trim_blanks(std::string_view text);

// The finite double text reads as under the rule above, or nothing.
std::optional<double> read_decimal(std::string_view text);

// A whole number: blanks around it ignored, an optional sign, decimal
// digits only; nothing when it is no such number or past long long.
std::optional<long long> read_whole(std::string_view text);

// A value typed by the user as a message shows it: control characters as
// \xNN (so that one message stays one line), and a value longer than
// longest bytes cut there, with its length said ("...(50000000 bytes)").
std::string echoed(std::string_view text, std::size_t longest = 80);

} // namespace resitab
