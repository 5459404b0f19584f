// The include check: every #include of the program's sources, quoted or in
// angle brackets and resolved as the compiler resolves it, is compared with
// the layer table, and an include of a higher layer is reported.  The table maps files (not only folders) to layers, first match
// wins; it is the same order the CMake layer libraries follow.
#pragma once

#include <string>
#include <vector>

namespace resitab::layers {

// Layer rank of a source path relative to the tree root ("calc/units.h"),
// or -1 for a path outside the program's folders (tests, benchmarks).
int layer_of(const std::string& path);

// One upward include: file, line number, the included path.
struct violation {
    std::string file;
    int line;
    std::string included;
};

// Scans every .h and .cpp under root's program folders.  Also reports a
// curses header included outside the terminal backend.
std::vector<violation> check_tree(const std::string& root);

} // namespace resitab::layers
