/*
 * Turns line settings into termios flags and applies them to an open descriptor. One table pairs
 * each speed in bits per second with its termios code. Both the speed check and the setting of a
 * line search that table, so a speed that passed the check has a code when the line is set.
 */
#include "platform/port_line.h"

#include <termios.h>

#include <cerrno>
#include <cstring>

namespace resitab {

namespace {

struct speed_entry {
    int32_t speed;
    speed_t code;
};
constexpr speed_entry speeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {max_line_speed, B4000000},
};

const speed_entry* find_speed(int32_t speed) {
    for (const auto& s : speeds)
        if (s.speed == speed) return &s;
    return nullptr;
}

} // namespace

bool known_line_speed(int32_t speed) { return find_speed(speed) != nullptr; }

bool set_line(int fd, const line_settings& line, std::string& why) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return true; // not a terminal: nothing to set
    cfmakeraw(&tio);
    // cfmakeraw does not touch stop bits or hardware flow control, so what an earlier user of the
    // line left there is cleared before the wanted bits are added.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // data_bits must be 5 to 8, since it is not checked here; 7 picks sizes[2], CS7.
    tio.c_cflag |= sizes[line.data_bits - 5] | CLOCAL | CREAD;
    if (line.parity != 'N') tio.c_cflag |= PARENB;
    if (line.parity == 'O') tio.c_cflag |= PARODD;
    if (line.stop_bits == 2) tio.c_cflag |= CSTOPB;
    // A speed that is not in the table leaves the line at the speed it had.
    if (const speed_entry* speed = find_speed(line.speed)) {
        cfsetospeed(&tio, speed->code);
        cfsetispeed(&tio, speed->code);
    }
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        why = std::string("cannot set the line: ") + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace resitab
