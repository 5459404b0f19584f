/*
 * Derives the adapter code from the current backend and the environment; while no backend is set
 * it is -2.
 */
#include "platform/display.h"

#include <cstdlib>

#include "platform/backend.h"

namespace resitab {

bool no_color_requested() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color && *no_color;
}

int display_adapter() {
    const bool colour = current_backend && current_backend->colour && !no_color_requested();
    return colour ? 9 : -2;
}

} // namespace resitab
