// The terminal backend's input pump: waits on the terminal and the signal
// wake pipe together, decodes the bytes into key codes (the escape delay
// included) and keeps them in a queue until the program reads them, so
// that keys typed or pasted faster than they are read are not lost.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/picture.h"

namespace resitab {

// Keys the queue holds; a paste longer than this loses its end.
constexpr size_t input_queue_size = 4096;

// Starts reading keys from in_fd with a fresh decoder and an empty queue.
// on_wake is called from the pump when the wake pipe has news.
void input_begin(int in_fd, int escape_delay_ms, void (*on_wake)());

// Waits up to timeout_ms (-1: without limit) for input or a wake-up and
// handles what came.  A closed or failed terminal ends the program as a
// hang-up does.
void input_pump(int timeout_ms);

size_t input_count();  // keys waiting in the queue
int16_t input_pop();   // precondition: input_count() > 0
void input_clear();    // drops every waiting key

// What the terminal's answers to queries have told so far (device
// attributes, pixel sizes); they are taken from the input whenever they
// come and never become keys.  input_begin forgets them.
const display_caps& input_caps();
// Updates the text area's pixel size from another source (the kernel's
// window size).
void input_set_window_pixels(int width, int height);

// While set, decoded keys are dropped instead of queued (the window is too
// small to show what they would do).
void input_discard(bool discard);

} // namespace resitab
