// The ten screen attributes.  They are variables: color() fills them with
// the colour scheme or the scheme for monochrome displays, and the toolkit
// compares cell attributes with them by value.
#pragma once

#include <cstdint>

namespace resitab {

extern int16_t MAIN, MAINHI, BOX, BOXHI, BOXREV, BOXREVHI, MESSAGE, MESSAGEHI, NORMAL, NORMALHI;

// Chooses the scheme from the display adapter.
void color();

// Fills the attributes for an adapter driver code: 1 CGA, 2 MCGA, 3 EGA and
// 9 VGA get the colour scheme, every other code (failed detection included)
// the other one.
void set_scheme(int driver);

} // namespace resitab
