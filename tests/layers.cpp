#include "layers.h"

#include <filesystem>
#include <fstream>
#include <algorithm>

namespace resitab::layers {

namespace {

// Lowest first.  A pattern ending in "/" names a folder; "*" matches any
// rest of a file name.
struct rule {
    const char* pattern;
    int layer;
};
constexpr rule table[] = {
    {"platform/", 0},          // includes the terminal backend
    {"platform/spooler/", 0},  // the spooler module (libcups)
    {"platform/picture/", 0},  // the picture module (libsixel, libpng)
    {"calc/", 1},  {"tool/", 1}, // curve values, the family table, fits; the window toolkit
    {"shell/globals.*", 2},    // the state records
    {"shell/current.*", 2},    // the current table
    {"shell/messages.*", 3},   // screen services
    {"files/paths.*", 4},      // path and file-name checks
    {"files/", 5},             // stored files: table files and the like
    {"output/", 5},            // pages, printing
    {"output/cairo/", 5},      // the cairo module (plots, PDF)
    {"web/", 5},               // the web page's engine: below every screen folder
    {"calcwin/", 6}, {"help/", 6}, {"title/", 6},
    {"shell/", 7},             // command loop, start-up, command line
};

bool matches(const std::string& pattern, const std::string& path) {
    if (pattern.back() == '/') return path.rfind(pattern, 0) == 0 && path.find('/', pattern.size()) == std::string::npos;
    const size_t star = pattern.find('*');
    if (star == std::string::npos) return pattern == path;
    return path.size() >= star && path.compare(0, star, pattern, 0, star) == 0 &&
           path.find('/', star) == std::string::npos;
}

bool is_terminal_backend(const std::string& path) { return path.rfind("platform/terminal", 0) == 0; }

// The target of an #include line: the text between its quotes ('"') or
// angle brackets ('<'), with kind set to the opening character; "" when the
// line is no #include.
std::string include_target(const std::string& line, char& kind) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return "";
    kind = line[i];
    const size_t end = line.find(kind == '"' ? '"' : '>', i + 1);
    if (end == std::string::npos) return "";
    return line.substr(i + 1, end - i - 1);
}

bool is_curses_header(const std::string& name) {
    const std::string base = name.substr(name.rfind('/') + 1);
    return name.rfind("ncurses", 0) == 0 || name.rfind("curses", 0) == 0 || base == "curses.h" ||
           base == "ncurses.h" || base == "term.h";
}

// The tree path an include names, found as the compiler finds it: a quoted
// name first beside the including file ("page.h", "../shell/router.h"),
// then from the root, which is also where an angle-bracket name is looked
// up (the root is on the include path, so <shell/router.h> compiles too).
std::string resolved(const std::string& root, const std::string& file, const std::string& target, char kind) {
    namespace fs = std::filesystem;
    if (kind == '"') {
        const fs::path beside = (fs::path(file).parent_path() / target).lexically_normal();
        if (fs::exists(fs::path(root) / beside)) return beside.generic_string();
    }
    return fs::path(target).lexically_normal().generic_string();
}

} // namespace

int layer_of(const std::string& path) {
    for (const rule& r : table)
        if (matches(r.pattern, path)) return r.layer;
    return -1;
}

std::vector<violation> check_tree(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<violation> found;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        if (layer_of(rel) >= 0) files.push_back(rel);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& rel : files) {
        const int own = layer_of(rel);
        std::ifstream in(root + "/" + rel);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            char kind = 0;
            const std::string target = include_target(text, kind);
            if (target.empty()) continue;
            if (layer_of(resolved(root, rel, target, kind)) > own) found.push_back({rel, line, target});
            if (kind == '<' && is_curses_header(target) && !is_terminal_backend(rel))
                found.push_back({rel, line, target});
        }
    }
    return found;
}

} // namespace resitab::layers
