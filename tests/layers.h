// The layer rules, read from the one table (layers.txt at the tree's root)
// that the build reads too: every #include of the program's sources, quoted
// or in angle brackets and resolved as the compiler resolves it, must name
// the including file's own folder or a folder of lower rank.  Curses
// headers belong to the terminal backend alone.
// A second check reads the libraries' symbols: the layers that work on
// values name none of the session's globals.
#pragma once

#include <string>
#include <vector>

namespace resitab::layers {

struct layer {
    std::string folder; // "calc", "platform/terminal"
    int rank;
    std::string module; // the shared object's name for a module, else ""
};

// The table in root/layers.txt ('#' starts a comment).  Throws
// std::runtime_error naming the line when it does not parse.
std::vector<layer> read_table(const std::string& root);

// The layer a tree path ("calc/units.h") belongs to: the folder it sits in,
// when that folder is in the table; null otherwise (tests, benchmarks).
const layer* layer_of(const std::vector<layer>& table, const std::string& path);

// True when a file of layer from may include a file of layer to.
bool may_include(const layer& from, const layer& to);

// One refused include: file, line number, the included path.
struct violation {
    std::string file;
    int line;
    std::string included;
};

// Scans every .h and .cpp under root's layer folders against root's table.
std::vector<violation> check_tree(const std::string& root);

// Folders under root that hold .h or .cpp files but are not in the table,
// apart from those that are not part of the program (tests, bench, build
// trees, and anything below them).
std::vector<std::string> folders_outside_table(const std::string& root);

// The names in nm output (one "ADDRESS TYPE NAME" or "TYPE NAME" line each)
// whose type is one of types.  Member headers and blank lines are skipped.
std::vector<std::string> nm_names(const std::string& nm_output, const std::string& types);

} // namespace resitab::layers
