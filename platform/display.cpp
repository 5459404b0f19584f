#include "platform/display.h"

#include <cstdlib>

#include "platform/backend.h"

namespace resitab {

int display_adapter() {
    const char* no_color = std::getenv("NO_COLOR");
    bool colour = current_backend && current_backend->colour && !(no_color && *no_color);
    return colour ? 9 : -2;
}

} // namespace resitab
