/*
 * Finds the table a name stands for and loads the catalogue it may come from. A name shaped like a
 * file goes straight to the file reader; another is looked up in the catalogue first and tried as
 * a file second. Failures to find a table come back as a fault kind with its message, to be tested
 * before out is used.
 */
#include "values/sources.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "files/catalogue.h"
#include "files/model_file.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "values/catalogue_text.h"

namespace resitab {

namespace {

// True when name ends in suffix, longer than it, in any case.
bool ends_with_any_case(const std::string& name, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    // The strict size test keeps the subtraction from going below zero and turns away a bare
    // ".tbl".
    return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

bool exists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

} // namespace

std::string read_bundled_catalogue(work_catalogue& out) {
    return take_catalogue_text(std::string(bundled_catalogue_text), "", out);
}

std::string take_catalogue_text(const std::string& text, const std::string& path, work_catalogue& out) {
    // Cleared first, so a failed read leaves no entries of an earlier catalogue behind.
    out = work_catalogue{};
    out.path = path;
    std::string error = parse_catalogue(text, out.entries);
    // The reader names the file RESITAB.DAT; say which one it was.
    const std::string name = "RESITAB.DAT";
    // Only a name at the very start of the message is replaced; the bundled text has no path and
    // keeps it.
    if (!path.empty() && error.compare(0, name.size(), name) == 0) error.replace(0, name.size(), path);
    return error;
}

bool names_table_file(const std::string& curve) {
    return curve.find('/') != std::string::npos || ends_with_any_case(curve, ".json") ||
           ends_with_any_case(curve, ".tbl");
}

source_problem table_of_curve_file(const work_catalogue& catalogue, const std::string& name, work_table& out) {
    const std::string label = echoed(name);
    std::string bytes;
    // Cleared so that an errno left by an earlier call is not reported as this read's cause; EIO
    // stands in where the read sets none.
    errno = 0;
    if (const std::string why = read_table_or_model_file(existing_name(name), bytes); !why.empty()) {
        // Read, but with nothing in it: no table file, as damaged ones are not.
        if (why == empty_table_or_model_file) return {source_fault::damaged, label + ": " + why, 0};
        const int err = why == user_file_too_long ? EFBIG : errno ? errno : EIO;
        return {source_fault::unreadable, label + ": " + why, err};
    }
    if (const std::string why = table_of_file(catalogue, bytes, out); !why.empty())
        return {source_fault::damaged, label + ": " + why, 0};
    return {};
}

source_problem table_of_curve(const work_catalogue& catalogue, const std::string& curve, work_table& out) {
    return table_of_curve(catalogue, curve, curve, out);
}

source_problem table_of_curve(const work_catalogue& catalogue, const std::string& curve, const std::string& code,
                              work_table& out) {
    if (names_table_file(curve)) return table_of_curve_file(catalogue, curve, out);
    if (const int n = catalogue.find(code); n >= 0) {
        out = table_of_entry(catalogue, static_cast<std::size_t>(n));
        return {};
    }
    // Tested first so that a name found nowhere is reported as an unknown code, not as an
    // unreadable file.
    if (exists(existing_name(curve))) return table_of_curve_file(catalogue, curve, out);
    return {source_fault::unknown, no_such_table(code), 0};
}

} // namespace resitab
