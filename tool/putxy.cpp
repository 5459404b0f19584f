/*
 * Writes straight into the video cells, replacing characters and leaving attributes alone except
 * between braces, where each cell's own attribute picks its highlight.
 */
#include "tool/putxy.h"

#include "platform/video.h"
#include "tool/color.h"

namespace resitab {

int16_t highlight_of(int16_t attr) {
    if (attr == MAIN) return MAINHI;
    if (attr == BOX) return BOXHI;
    // With the monochrome scheme BOXREV and NORMAL are both 0x78; this test comes first, so such
    // cells get 0x70.
    if (attr == BOXREV) return BOXREVHI;
    if (attr == MESSAGE) return MESSAGEHI;
    if (attr == NORMAL) return NORMALHI;
    return attr;
}

void putxy(const char* text, int x, int y) {
    int offset = (y - 1) * screen_cols + (x - 1);
    bool high = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '{') {
            high = true;
            continue;
        }
        if (*p == '}') {
            high = false;
            continue;
        }
        if (video_offset_ok(offset)) {
            cell& c = video_cell(offset);
            c.ch = static_cast<uint8_t>(*p);
            if (high) c.attr = static_cast<uint8_t>(highlight_of(c.attr));
        }
        ++offset;
    }
}

} // namespace resitab
