#include "shell/cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>
#include <vector>

#include "platform/version.h"

namespace resitab {

int parse_command_line(int argc, const char* const* argv, command_line& cl, std::ostream& out,
                       std::ostream& err) {
    CLI::App app{"Resistance-versus-temperature tables for RTD sensors.\n"
                 "Needs a terminal of at least 80x25 characters.",
                 "resitab"};
    app.set_version_flag("--version", std::string("resitab ") + version, "Show the version and exit");
    app.set_help_flag("-h,--help", "Show this help and exit");
    // Unknown options are collected and refused below with one line of our
    // own; extra file names are accepted and ignored.
    app.allow_extras();
    app.add_option("--title-png", cl.title_png, "Write the title picture to FILE as a PNG and exit")
        ->type_name("FILE");
    app.add_option("TABLEFILE.TBL", cl.table_file, "A table file to load at start-up")->type_name("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "resitab: " << e.what() << " (try --help)\n";
        return 2;
    }
    // An unknown option is an extra that looks like an option and stands
    // before "--" (after it, "-x" is a file name).
    std::vector<std::string> options;
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) options.emplace_back(argv[i]);
    for (const std::string& a : app.remaining()) {
        const bool dashed = a.size() > 1 && a[0] == '-';
        if (dashed && std::find(options.begin(), options.end(), a) != options.end()) {
            err << "resitab: unknown option '" << a << "' (try --help)\n";
            return 2;
        }
    }
    return -1;
}

} // namespace resitab
