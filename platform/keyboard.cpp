/*
 * Splits the backend's 16-bit key codes into single reads and joins them again for callers that
 * want whole keys. pending_scan carries the second half between calls; while it is set, the
 * backend is not asked.
 */
#include "platform/keyboard.h"

#include "platform/backend.h"
#include "platform/keys.h"

namespace resitab {

namespace {
int pending_scan = -1; // second half of an extended key already read
}

void keyboard_reset() { pending_scan = -1; }

int read_key() {
    if (pending_scan >= 0) {
        int s = pending_scan;
        pending_scan = -1;
        return s;
    }
    current_backend->present();
    int16_t code = current_backend->next_key();
    if ((code & 0xFF) == 0 && code != 0) {
        // The mask undoes sign extension: K_F11 (0x8500) is negative, and without it the stored
        // half would be too, and would look like none pending.
        pending_scan = (code >> 8) & 0xFF;
        return 0;
    }
    return code & 0xFF;
}

bool key_waiting() {
    if (pending_scan >= 0) return true;
    current_backend->present();
    return current_backend->key_ready();
}

void wait_key_available() {
    if (pending_scan >= 0) return;
    current_backend->present();
    current_backend->wait_key();
}

int16_t read_key_code() {
    int c = read_key();
    if (c != 0) return as_key(c);
    return as_key(read_key() << 8);
}

int16_t read_key_lower() {
    int c = read_key();
    if (c != 0) return as_key(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return as_key(read_key() << 8);
}

} // namespace resitab
