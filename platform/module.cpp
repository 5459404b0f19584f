#include "platform/module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>

#include "platform/data_dirs.h"
#include "platform/data_search.h"

namespace resitab {

std::vector<std::string> module_search_dirs(const std::string& exe) {
    std::vector<std::string> dirs;
    auto add = [&dirs](const std::string& dir) {
        // Paths are compared as text after normalising, so "/usr/bin/../lib" equals "/usr/lib" and
        // is listed once; symbolic links are not followed.
        const auto same = [&dir](const std::string& d) {
            return std::filesystem::path(d).lexically_normal() == std::filesystem::path(dir).lexically_normal();
        };
        if (std::none_of(dirs.begin(), dirs.end(), same)) dirs.push_back(dir);
    };
    // A name without a slash tells nothing about its directory, so it adds no entry.
    if (exe.rfind('/') != std::string::npos) {
        const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
        add(dir.string());
        add((dir / ".." / RESITAB_MODULE_DIR_IN_PREFIX).string());
    }
    add(RESITAB_INSTALLED_MODULE_DIR);
    return dirs;
}

namespace {

// The library each module is built with, and Debian's development package of
// it, for the message of a missing module installed from source.
struct module_library {
    const char* file;
    const char* library;
    const char* dev_package;
};
constexpr module_library module_libraries[] = {
    {"resitab-cairo.so", "cairo", "libcairo2-dev"},
    {"resitab-cups.so", "libcups", "libcups2-dev"},
    {"resitab-sixel.so", "libsixel and libpng", "libsixel-dev and libpng-dev"},
};

} // namespace

std::string missing_module_remedy(const char* file, const char* package) {
    if (*package) return std::string("the package ") + package + " installs it";
    for (const module_library& m : module_libraries)
        if (std::string_view(file) == m.file)
            return std::string("it is built with the program where ") + m.library + " is installed (" +
                   m.dev_package + ")";
    return "";
}

namespace {

struct loaded {
    const void* table = nullptr;
    std::string why;
};

loaded open_module(const char* file, const char* entry, uint32_t version) {
    const std::vector<std::string> dirs = module_search_dirs(own_executable());
    for (const std::string& dir : dirs) {
        const std::string path = dir + "/" + file;
        struct stat st{};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Local binding: a module's libraries serve only that module.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            return {nullptr, std::string("the module ") + file + " cannot be loaded: " + (e ? e : path)};
        }
        using entry_fn = const void* (*)(uint32_t);
        auto* fn = reinterpret_cast<entry_fn>(dlsym(handle, entry));
        const void* table = fn ? fn(version) : nullptr;
        if (!table) {
            dlclose(handle);
            return {nullptr, std::string("the module ") + file + " (" + path + ") is not one for this version of the program"};
        }
        return {table, ""}; // stays loaded for the rest of the run
    }
    std::string where;
    for (const std::string& dir : dirs) where += (where.empty() ? "" : ", ") + dir;
    std::string why = std::string("the module ") + file + " is not installed (looked in " + where + ")";
    if (const std::string remedy = missing_module_remedy(file, RESITAB_MODULES_PACKAGE); !remedy.empty())
        why += ": " + remedy;
    return {nullptr, why};
}

} // namespace

const void* load_module(const char* file, const char* entry, uint32_t version, std::string& why) {
    static std::map<std::pair<std::string, uint32_t>, loaded> modules;
    const std::pair<std::string, uint32_t> key{file, version};
    auto it = modules.find(key);
    // The entry name is not part of the key, so the first call for a file and version settles the
    // answer.
    if (it == modules.end()) it = modules.emplace(key, open_module(file, entry, version)).first;
    if (!it->second.table) why = it->second.why;
    return it->second.table;
}

} // namespace resitab
