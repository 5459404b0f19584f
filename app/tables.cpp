#include "app/tables.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/catalogue.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "state/current.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "tool/box.h"

namespace resitab {

namespace {

// The longest fatal text that still fits the 80-column row.
constexpr size_t max_fatal = 80;
constexpr const char exit_prompt[] = "  Press a key to exit ...";

// The fatal text for a damaged catalogue, kept within its row: a line number
// too long for the full reason gives the short form.
std::string fatal_text(const std::string& error) {
    std::string text = error + exit_prompt;
    if (text.size() <= max_fatal) return text;
    size_t colon = error.find(':');
    return error.substr(0, colon) + " is damaged." + exit_prompt;
}

} // namespace

std::string read_catalogue(std::FILE* in) {
    std::vector<catalogue_entry> entries;
    std::string error = parse_catalogue(in, entries);
    install_catalogue(entries);
    return error;
}

std::string read_catalogue(const std::string& text) {
    std::vector<catalogue_entry> entries;
    std::string error = parse_catalogue(text, entries);
    install_catalogue(entries);
    return error;
}

void get_tables() {
    // A copy that cannot be read where it is found (no permission, an
    // error while reading) is passed over for the next place; one past the
    // size limit of every file a user names ends the program, as a damaged
    // one does.
    const bool read = search_path_each(data_file_name, [](const std::string& path) {
        std::string text;
        const std::string why = read_user_file(path, text);
        if (why == user_file_too_long) fatal((std::string("RESITAB.DAT: ") + why + "." + exit_prompt).c_str());
        if (!why.empty()) return false;
        const std::string error = read_catalogue(text);
        if (!error.empty()) fatal(fatal_text(error).c_str());
        return true;
    });
    if (read) return;
    fatal("Cannot open data file RESITAB.DAT.  Press a key to exit ...");
}

} // namespace resitab
