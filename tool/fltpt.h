// Number text for edit fields: the most precise text of a value that fits a
// field, and the reading of what the user typed back into a number.
#pragma once

#include <cstdint>

namespace resitab {

// Writes x into s as the most precise text of at most len characters: plain
// notation while it fits, otherwise a mantissa, "E" and an exponent without
// "+" or leading zeros (1.5E-7).  Magnitudes below eqzero give "0", above
// overflow "OVERFLOW" (a NaN or an infinity too).  len below 8 gives "".
// Precondition: s holds len + 1 characters.
void fltpt(double x, char* s, int16_t len, float eqzero, float overflow);

// Field text read as a decimal floating-point number: leading blanks, an
// optional sign, digits with an optional point, an optional exponent; the
// rest of the text is ignored.  Text that does not begin with a number reads
// as 0 (so do "inf", "nan" and hex forms, which no field means).  A
// magnitude beyond double range reads as an infinity, one below it as 0.
// Independent of the C locale.
double text_to_double(const char* s);

// Field text read as a whole number the way "%d" reads it: leading blanks,
// an optional sign, then digits up to the first other character.  Returns
// false, and leaves *value alone, when the text does not begin with a
// number.  Values beyond +-1e9 are held at +-1e9, so the caller's range
// tests refuse them without any arithmetic overflow.
bool text_to_whole(const char* s, long* value);

} // namespace resitab
