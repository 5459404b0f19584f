#include "platform/video.h"

namespace resitab {

screen_grid video{};

} // namespace resitab
