/*
 * Answers display questions from the environment, the terminal driver and the current backend's
 * colour flag.
 */
#include "platform/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/backend.h"

namespace resitab {

bool no_color_requested() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color && *no_color;
}

int terminal_columns(int fd) {
    if (!isatty(fd)) return 0;
    winsize size{};
    // A successful call can still report zero columns, so that case also falls through to COLUMNS.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        // COLUMNS=abc gives 0 here and so ends at 80.
        const int n = std::atoi(columns);
        if (n > 0) return n;
    }
    return 80;
}

int display_adapter() {
    // With no backend set yet, the result is -2.
    const bool colour = current_backend && current_backend->colour && !no_color_requested();
    return colour ? 9 : -2;
}

} // namespace resitab
