// The main screen and the command loop.
#pragma once

#include <cstdint>

#include "ui/messages.h"

namespace resitab {

extern float page_first;     // lowest first-column value of the page shown
extern float page_last;      // first-column value of the page's last slot
extern int16_t direction;    // 0 lay the next page out forward, 1 backward
extern int16_t probe_drive;  // drive the path check is probing; -1 after a disk error there

extern const char menu_bar[];
extern const char credit_line[];

void main_screen();

// The command loop.  Never returns: the program ends through quit().
[[noreturn]] void router();

// Called by the file services when a device reports a hardware error.
// device_word bit 15 set means not a disk error; otherwise its low byte is
// the drive.  A disk error on the drive being probed marks it (probe_drive =
// -1) and returns so the failing call reports an error; anything else ends
// the program with "Hardware error:  Program terminated.".
void hard_error_handler(int error_code, uint16_t device_word);

// One command of the key map: its letter (Alt+letter acts the same) and the
// routine it runs.  Commands land here as their dialogs are built.
enum class after_command { view_reset, view_unchanged, bounds_then_view_reset };
struct command {
    char letter;
    void (*run)();
    after_command after;
};

} // namespace resitab
