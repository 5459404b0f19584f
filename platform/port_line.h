// Serial lines of the COM ports (and of any device port that is a
// terminal): the line settings a mapping carries, the speeds a line can run
// at, and setting a line to raw output.
#pragma once

#include <cstdint>
#include <string>

namespace resitab {

// Serial line settings; 9600 8N1 unless the mapping says otherwise.
struct line_settings {
    int32_t speed = 9600;
    int16_t data_bits = 8;
    char parity = 'N'; // 'N', 'E' or 'O'
    int16_t stop_bits = 1;
};

// The fastest speed a line can be set to; every known speed is at most this.
constexpr int32_t max_line_speed = 4000000;

// Whether speed (bits per second) is one the serial driver knows (50 ..
// max_line_speed, the standard steps only).
bool known_line_speed(int32_t speed);

// Sets the terminal fd to raw output at line: data bits, parity, stop bits
// and speed, carrier ignored so that nothing waits for it, no flow control.
// Nothing is done (true) when fd is not a terminal; false with why when the
// driver refuses the settings.
bool set_line(int fd, const line_settings& line, std::string& why);

} // namespace resitab
