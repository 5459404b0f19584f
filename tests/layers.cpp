#include "layers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace resitab::layers {

namespace {

namespace fs = std::filesystem;

bool is_terminal_backend(const layer& l) { return l.folder == "platform/terminal"; }

// The target of an #include line: the text between its quotes ('"') or
// angle brackets ('<'), with kind set to the opening character; "" when the
// line is no #include.
std::string include_target(const std::string& line, char& kind) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return "";
    i = line.find_first_not_of(" \t", i + 1);
    // Only the seven letters are compared here; #include_next is turned away below, because an
    // underscore follows them instead of a quote or bracket.
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return "";
    kind = line[i];
    const size_t end = line.find(kind == '"' ? '"' : '>', i + 1);
    if (end == std::string::npos) return "";
    // For #include "a.h" the opening quote is at i = 9 and the closing one at end = 13, so three
    // characters from offset 10 are taken.
    return line.substr(i + 1, end - i - 1);
}

bool is_curses_header(const std::string& name) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so base is the whole name.
    const std::string base = name.substr(name.rfind('/') + 1);
    return name.rfind("ncurses", 0) == 0 || name.rfind("curses", 0) == 0 || base == "curses.h" ||
           base == "ncurses.h" || base == "term.h";
}

// The tree path an include names, found as the compiler finds it: a quoted
// name first beside the including file ("page.h", "../app/router.h"), then
// from the root, which is also where an angle-bracket name is looked up
// (the root is on the include path, so <app/router.h> compiles too).
std::string resolved(const std::string& root, const std::string& file, const std::string& target, char kind) {
    if (kind == '"') {
        // Normalizing removes the dots, so "../app/router.h" in ui/x.cpp becomes app/router.h,
        // whose folder can be matched with the table.
        const fs::path beside = (fs::path(file).parent_path() / target).lexically_normal();
        if (fs::exists(fs::path(root) / beside)) return beside.generic_string();
    }
    // Returned without checking that the file exists. A system header such as <vector> has no
    // folder part, so it matches no layer.
    return fs::path(target).lexically_normal().generic_string();
}

// Folders that are not part of the program: the tests, benchmarks, the
// build-time generator of the title's font tables, packaging, anything
// hidden, and build trees whatever their names (build/, debhelper's
// obj-ARCH/): a folder that holds a CMakeCache.txt.
bool outside_program(const std::string& root, const std::string& rel) {
    const std::string top = rel.substr(0, rel.find('/'));
    return top == "tests" || top == "bench" || top == "fontgen" || top == "debian" || top.rfind(".", 0) == 0 ||
           rel.find("node_modules") != std::string::npos || fs::exists(fs::path(root) / rel / "CMakeCache.txt");
}

} // namespace

std::vector<layer> read_table(const std::string& root) {
    std::ifstream in(root + "/layers.txt");
    if (!in) throw std::runtime_error(root + "/layers.txt: cannot open");
    std::vector<layer> table;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // With no '#', find gives npos and the whole line is kept. Blank and comment-only lines
        // then yield no folder and are skipped, but still count in the line number.
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        layer l;
        if (!(words >> l.folder)) continue;
        std::string kind, rest;
        const bool ranked = static_cast<bool>(words >> l.rank);
        if (words >> kind) {
            // A rank of -1 marks a malformed tail, so the check below rejects it along with
            // negative ranks: "app 5 module" without a name throws, as does any word after the
            // name.
            if (kind != "module" || !(words >> l.module) || (words >> rest)) l.rank = -1;
        }
        // A trailing slash is refused because layer_of compares with parent_path, which has none,
        // so such an entry would never match.
        if (!ranked || l.rank < 0 || l.folder.back() == '/')
            throw std::runtime_error("layers.txt:" + std::to_string(line) + ": want FOLDER RANK [module NAME]");
        table.push_back(l);
    }
    return table;
}

// The folder must match exactly: a subfolder does not inherit its parent's layer and needs its own
// entry. The result points into table, so it lasts only while table is unchanged.
const layer* layer_of(const std::vector<layer>& table, const std::string& path) {
    const std::string folder = fs::path(path).parent_path().generic_string();
    for (const layer& l : table)
        if (l.folder == folder) return &l;
    return nullptr;
}

// Two different folders of equal rank may not include each other: rank 3 reaches rank 2, but not
// another folder of rank 3.
bool may_include(const layer& from, const layer& to) { return from.folder == to.folder || to.rank < from.rank; }

std::vector<violation> check_tree(const std::string& root) {
    const std::vector<layer> table = read_table(root);
    std::vector<violation> found;
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        if (layer_of(table, rel)) files.push_back(rel);
    }
    // Directory iteration has no fixed order; sorting makes the violations come out the same on
    // every run.
    std::sort(files.begin(), files.end());
    for (const std::string& rel : files) {
        // Never null, since only files with a layer were collected above.
        const layer& own = *layer_of(table, rel);
        std::ifstream in(root + "/" + rel);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            char kind = 0;
            const std::string target = include_target(text, kind);
            if (target.empty()) continue;
            const layer* to = layer_of(table, resolved(root, rel, target, kind));
            // A null layer means the target lies in no listed folder, so the rank rule does not
            // apply. The curses rule is tried only if the rank rule found nothing, so one include
            // is reported at most once.
            if (to && !may_include(own, *to)) found.push_back({rel, line, target});
            else if (kind == '<' && is_curses_header(target) && !is_terminal_backend(own))
                found.push_back({rel, line, target});
        }
    }
    return found;
}

std::vector<std::string> folders_outside_table(const std::string& root) {
    const std::vector<layer> table = read_table(root);
    std::set<std::string> missing;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_directory() && outside_program(root, rel)) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        // The executable's entry point sits at the root, outside every layer.
        if (rel.find('/') == std::string::npos) continue;
        if (!layer_of(table, rel)) missing.insert(fs::path(rel).parent_path().generic_string());
    }
    return {missing.begin(), missing.end()};
}

std::vector<std::string> nm_names(const std::string& nm_output, const std::string& types) {
    std::vector<std::string> names;
    std::istringstream in(nm_output);
    std::string line;
    while (std::getline(in, line)) {
        // "0000000000000000 B resitab::curset" or "                 U resitab::curset"
        std::istringstream words(line);
        std::string first, second;
        if (!(words >> first)) continue;
        std::string type = first;
        // A first word longer than one character is taken as the address, with the type letter
        // after it. Undefined symbols have no address, so their first word is already the type. A
        // heading such as "x.o:" has no second word and is skipped.
        if (first.size() > 1) {
            if (!(words >> second) || second.size() != 1) continue;
            type = second;
        }
        if (type.size() != 1 || types.find(type[0]) == std::string::npos) continue;
        std::string name;
        // Takes the rest of the line, since demangled names can contain spaces, as in "f(int, char
        // const*)".
        std::getline(words >> std::ws, name);
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

} // namespace resitab::layers
