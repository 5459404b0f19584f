#include "platform/backend.h"

#include <cstdio>
#include <string>

#include "platform/numbers.h"
#include "platform/raster.h"

namespace resitab {

namespace {

void null_present() {}
int16_t null_next_key() { throw no_backend{}; }
bool null_key_ready() { return false; }
void null_wait_key() { throw no_backend{}; }
void null_shutdown() {}
picture_kind null_picture_support() { return picture_kind::none; }
void null_sixel_frame_size(int& width, int& height) {
    width = raster_default_width;
    height = raster_default_height;
}
void null_show_sixel() {}
void null_leave_picture() {}

std::string exit_message;

} // namespace

const backend null_backend{null_present,          null_next_key,   null_key_ready,     null_wait_key,
                           null_shutdown,         false,           null_picture_support,
                           null_sixel_frame_size, null_show_sixel, null_leave_picture, false};
const backend* current_backend = &null_backend;

// Copies the text, so the caller's buffer may go afterwards; text must not be null, and a later
// call replaces the message.
void set_exit_message(const char* text) { exit_message = text; }

void program_exit(int code) {
    current_backend->shutdown();
    if (!exit_message.empty()) {
        // It may name what the user gave (a catalogue line, a file name).
        const std::string line = echoed(exit_message, exit_message.size()) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        // Cleared before the throw, so that a caller that catches program_ended and carries on
        // does not see the message again at the next exit.
        exit_message.clear();
    }
    throw program_ended{code};
}

} // namespace resitab
