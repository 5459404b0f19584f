// The help viewer's texts: the topic list and the thirteen pages, in CP437
// with "{" and "}" around highlighted words.  Each page is its lines ended
// by line feeds; every line starts with a space and fits the help window's
// page area (63 columns by 20 rows), so the last line of a page is empty.
#pragma once

#include <cstdint>

namespace resitab {

constexpr int16_t help_topics = 13;
constexpr int help_page_columns = 63;
constexpr int help_page_rows = 20;

// One topic a line, in topic order, each ended by a line feed.
extern const char* const help_topic_list;

// The page of each topic, 0..12.
extern const char* const help_pages[help_topics];

// The maker's name and telephone number, the help window's subtitle
// (37 characters).
extern const char* const help_subtitle;

} // namespace resitab
