#include "help/rthelp.h"

#include "help/help_pages.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "ui/messages.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/select.h"

namespace resitab {

int16_t help_topic = 0;

namespace {

// The page area inside the help window's frame (1-based, inclusive).
constexpr int page_left = 17, page_top = 3, page_right = 79, page_bottom = 22;

void clear_page() {
    for (int y = page_top; y <= page_bottom; ++y)
        for (int x = page_left; x <= page_right; ++x)
            video_at(x - 1, y - 1) = cell{' ', static_cast<uint8_t>(BOX)};
}

} // namespace

void rthelp() {
    // Return on a topic answers 0..12; the three keys after the fillers
    // come back as 13, 14 and 15.
    static const int16_t choice[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, K_PGUP, K_PGDN, K_ESC, 0};
    enum : int16_t { result_pgup = help_topics, result_pgdn, result_esc };

    putmsg("Choose topic at left or use PageUp/PageDown");
    openwindow(1, 2, 15, 16, " Topic ", "");
    putwindow(help_topic_list);
    openwindow(16, 2, 80, 23, " Help ", help_subtitle);
    for (;;) {
        clear_page();
        putwindow(help_pages[help_topic]);
        // The menu runs over the topic list in the window below the page;
        // select writes only at the coordinates it is given.
        const int16_t r = select(2, 3, help_topic, help_topics, help_topics, 13, ret0, choice, nullptr);
        if (r == result_pgup) {
            if (help_topic > 0) --help_topic;
        } else if (r == result_pgdn) {
            if (help_topic < help_topics - 1) ++help_topic;
        } else if (r == result_esc || r < 0) {
            closewindow();
            closewindow();
            return;
        } else if (r >= 0 && r < help_topics) {
            help_topic = r;
        }
    }
}

} // namespace resitab
