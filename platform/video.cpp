#include "platform/video.h"

screen_grid video{};
