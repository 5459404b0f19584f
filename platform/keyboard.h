// Keyboard services.  read_key gives one code per read as the PC BIOS did:
// an ordinary key is its character (1..255); an extended key is 0 and then,
// at the next read, its scan code.
#pragma once

#include <cstdint>

namespace resitab {

int read_key();
bool key_waiting();       // a key (or the second half of one) is waiting
void wait_key_available(); // blocks until key_waiting() would be true

// One whole key: its character code, or scan code * 256 for an extended
// key.  Not lower-cased.
int16_t read_key_code();

// Drops a pending second half (used when a backend is replaced).
void keyboard_reset();

// One whole key as the command loop and the menus read it: ordinary keys
// lower-cased, extended keys as scan code * 256.
int16_t read_key_lower();

} // namespace resitab
