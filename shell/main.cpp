// Program entry: the command line, the terminal check, then start-up.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "shell/resitab.h"
#include "title/title.h"

using namespace resitab;

namespace {

void usage(FILE* out) {
    std::fputs("Usage: resitab [TABLEFILE.TBL]\n"
               "Resistance-versus-temperature tables for RTD sensors.\n"
               "\n"
               "  TABLEFILE.TBL  a table file to load at start-up\n"
               "  --title-png FILE  write the title picture to FILE as a PNG and exit\n"
               "  --help         show this help and exit\n"
               "  --version      show the version and exit\n"
               "\n"
               "Needs a terminal of at least 80x25 characters.\n",
               out);
}

// The program's own directory and the installed data directory, searched
// for RESITAB.DAT after the current directory and PATH.
void set_data_dirs() {
    // readlink writes no terminating null, so one byte is held back for the '\0' set below. A
    // failed call returns -1 and this directory is left out.
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        // Cutting at the last slash leaves the directory: "/opt/bin/resitab" becomes "/opt/bin".
        if (char* slash = std::strrchr(self, '/')) {
            *slash = '\0';
            extra_search_dirs.push_back(self);
        }
    }
    extra_search_dirs.push_back(RESITAB_DATADIR);
}

} // namespace

int main(int argc, char** argv) {
    const char* table_file = nullptr;
    // Arguments are handled from left to right, and the first one that ends the program wins:
    // "--version --bogus" prints the version and returns 0.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("resitab %s\n", RESITAB_VERSION);
            return 0;
        }
        if (a == "--title-png") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "resitab: --title-png needs a file name\n");
                return 2;
            }
            std::string error;
            // Runs before the terminal check, so writing the picture needs no usable terminal. A
            // failure here returns 1, while usage errors return 2.
            if (!title_png(argv[i + 1], error)) {
                std::fprintf(stderr, "resitab: %s\n", error.c_str());
                return 1;
            }
            return 0;
        }
        // A lone "-" is too short to count as an option and is taken as the table file.
        if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "resitab: unknown option '%s' (try --help)\n", argv[i]);
            return 2;
        }
        // Keeps the argv pointer, not a.c_str(), because a is destroyed at the end of each pass.
        if (!table_file) table_file = argv[i]; // further arguments are ignored
    }

    std::string why;
    if (!terminal_usable(why)) {
        std::fprintf(stderr, "resitab: %s\n", why.c_str());
        return 2;
    }
    // Must come before resitab_start, whose get_tables searches for the catalogue.
    set_data_dirs();
    terminal_start();
    try {
        // Does not return; the exit status arrives in the program_ended it throws.
        resitab_start(table_file);
    } catch (const program_ended& e) {
        return e.code;
    }
}
