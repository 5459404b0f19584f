#include "ui/escape.h"

#include "platform/keyboard.h"
#include "platform/keys.h"
#include "tool/box.h"

namespace resitab {

int16_t escaped = 0;

void start_escape() {
    openwindow(25, 13, 55, 15, "", "");
    putwindow(" {Press ESC to stop printing.}");
}

void end_escape() { closewindow(); }

bool escape_pressed() {
    // Whole keys are read, so the second half of an extended key is never
    // taken for ESC.
    while (!escaped && key_waiting())
        if (read_key_code() == K_ESC) escaped = 1;
    return escaped != 0;
}

} // namespace resitab
