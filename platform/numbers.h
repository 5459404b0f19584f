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

// Why the number reader does not take text: "is not a number", or for a
// plain decimal past a double's range "is beyond the largest double
// (1.8e308)" or "is nearer to 0 than the smallest double (4.9e-324)".
std::string number_refusal(std::string_view text);

// Whether text is a plain decimal by the rule that no double holds (its
// size past 1.8e308, or nearer to 0 than 4.9e-324 but not 0).
bool past_a_double(std::string_view text);

// The refusals of a value named (an option, a field) whose text the number
// reader does not take: "--r0: 'abc' is not a number", "--r0: '1e-400' is
// nearer to 0 than the smallest double ...", "--from: '1.5' is not a whole
// number".
std::string not_a_number(std::string_view name, std::string_view text);
std::string not_a_whole_number(std::string_view name, std::string_view text);

// A value typed by the user as a message shows it: control characters as
// \xNN (so that one message stays one line), and a value longer than
// longest bytes cut there, with its length said ("...(50000000 bytes)").
std::string echoed(std::string_view text, std::size_t longest = 80);

// Room for any text number_text or float_text writes.
constexpr std::size_t number_text_size = 352;

// Writes v into buf (number_text_size bytes) and returns its length:
// decimals < 0 gives the shortest text that reads back as v, decimals >= 0
// fixed notation with that many decimals.  A zero is written without sign.
// Precondition: v is finite.
std::size_t number_text(double v, int decimals, char* buf);
std::string number_text(double v, int decimals = -1);

// The shortest decimal digits that read back as a value: digits[0..count)
// without sign or point, the first not zero and the last not zero (one
// "0" for a zero), and the decimal exponent of the first (138.5 is "1385"
// and 2).
struct shortest_decimal {
    char digits[20] = {};
    int count = 0;
    int exp10 = 0;
};

// The shortest digits of |v| (v finite): std::to_chars's where the standard
// library has a floating-point to_chars (libstdc++), otherwise libfmt's
// (Emscripten's libc++, for the web page).  A float's are those that read
// back as that float.
shortest_decimal shortest_digits(double v);
shortest_decimal shortest_digits(float v);
// libfmt's shortest digits of |v| (Dragonbox) on every build, so that the
// two sources can be held to each other.
shortest_decimal shortest_digits_fmt(double v);
shortest_decimal shortest_digits_fmt(float v);

// The shortest text that reads back as v, laid out as std::to_chars(v)
// without a format lays it out ("1e+15", "1e-04", "0.001", a whole number
// with all its digits), from libfmt's digits: what number_text and
// float_text write where the standard library has no floating-point
// to_chars.  buf holds number_text_size bytes; v is finite.
std::size_t shortest_text_fmt(double v, char* buf);
std::size_t shortest_text_fmt(float v, char* buf);

// The shortest text that reads back as the float v (0.00385f gives
// "0.00385"), for the catalogue's 32-bit R0 and TCR.
std::string float_text(float v);

// v as a JSON reader that keeps integers and doubles apart needs it: the
// shortest digits that read back as v, always with a point or an exponent.
// Plain notation for a decimal point from 4 places before the first digit
// to 15 places after it ("-196.0", "0.0001", "660.323",
// "100000000000000.0"), otherwise one digit before the point and an
// exponent of at least two digits ("1e-05", "5.775e-07", "1e+15").  A zero
// keeps its sign ("-0.0").  buf holds number_text_size bytes; v is finite.
std::size_t double_text(double v, char* buf);

} // namespace resitab
