// Where a table comes from, for the command line and the engines built on
// it (the web page, the Python module): a catalogue (the one carried inside
// the build, or a file's), and CURVE, the name that picks a table: a
// catalogue code, a table file or a model file.  Each refusal is a message
// that names the source, and says of what kind it is, so that a caller can
// tell an unknown code from a file that cannot be read and from one whose
// content is refused.
#pragma once

#include <string>

#include "values/work_table.h"

namespace resitab {

// The catalogue as data/RESITAB.DAT was when the program was built, so that
// a stray RESITAB.DAT beside a web page or in a notebook's folder changes
// nothing.  out.path is "".  "" when read, otherwise the reader's message.
std::string read_bundled_catalogue(work_catalogue& out);

// Catalogue text read from the file path into out (out.path = path).  ""
// when read; otherwise the reader's message with the file's name in place
// of "RESITAB.DAT" ("/tmp/my.dat line 3: R0 not above 0.").
std::string take_catalogue_text(const std::string& text, const std::string& path, work_catalogue& out);

enum class source_fault {
    none,
    unknown,    // the name is no catalogue code and no file
    unreadable, // a file that cannot be read: missing, not a regular file, too long
    damaged,    // a file read whose content is refused
};

struct source_problem {
    source_fault fault = source_fault::none;
    std::string why; // the message, naming the source; "" for none
    int error = 0;   // unreadable: the errno of the failure (EFBIG for a file too long)

    explicit operator bool() const { return fault != source_fault::none; }
};

// True when CURVE names a file by its form: a path with a directory, or a
// name ending in .TBL or .json (any case).
bool names_table_file(const std::string& curve);

// The table a table file or a model file at name makes (a name that differs
// only in case finds the file, as on the screen), as the File menu reads a
// table file.  Messages are "NAME: why".
source_problem table_of_curve_file(const work_catalogue& catalogue, const std::string& name, work_table& out);

// The table CURVE names, by the command line's rule: a name that
// names_table_file is read as a file; any other is a catalogue code (any
// case), and failing that the file of that name when there is one (a table
// file named without its .TBL).  Standard input ("-") is the caller's.
source_problem table_of_curve(const work_catalogue& catalogue, const std::string& curve, work_table& out);

// The same where the name as a catalogue code differs from its bytes as a
// file name: code is CURVE in CP437, as the catalogue holds its codes, and
// curve the file system's bytes (a caller whose text is UTF-8).
source_problem table_of_curve(const work_catalogue& catalogue, const std::string& curve, const std::string& code,
                              work_table& out);

} // namespace resitab
