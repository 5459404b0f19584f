#include "cli/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <vector>

#include "platform/files.h"
#include "platform/ports.h"
#include "platform/version.h"
#include "cli/args.h"
#include "cli/commands.h"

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
    app.add_option("--port", cl.ports,
                   "Where a printer port goes; repeatable, one port each:\n"
                   "  LPT1=/dev/usb/lp0            a device\n"
                   "  COM1=/dev/ttyUSB0,9600,8N1   a serial line: speed, data bits,\n"
                   "                               parity N/E/O, stop bits (9600 8N1)\n"
                   "  LPT2=file:PATH               a file, each printout appended\n"
                   "  LPT1=queue:NAME              a CUPS queue, sent as UTF-8 text\n"
                   "  LPT1=raw:NAME                a CUPS queue, sent as raw bytes\n"
                   "Unset: LPT1 the spooler's default destination, else /dev/lp0;\n"
                   "LPT2 /dev/lp1, COM1 /dev/ttyS0, COM2 /dev/ttyS1.  The same lines\n"
                   "in ~/.config/resitab/ports (XDG_CONFIG_HOME) apply first.")
        ->type_name("PORT=WHERE")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check([](const std::string& text) {
            int port = 0;
            port_mapping mapping;
            std::string why;
            return parse_port_mapping(text, port, mapping, why) ? std::string() : text + ": " + why;
        });
    app.add_flag("--no-title", cl.no_title, "Start without the title screen");
    app.add_option("TABLEFILE.TBL", cl.table_file, "A table file to load at start-up")->type_name("");
    add_subcommands(app, cl.subcommand);

    // CLI11 takes the arguments last first.
    std::vector<std::string> args = joined_number_lists(argc, argv);
    std::reverse(args.begin() + 1, args.end());
    args.erase(args.begin());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        // The parser's own message may hold what was typed: one line, and
        // not the whole of a value of megabytes.
        std::string what = e.what();
        std::replace(what.begin(), what.end(), '\n', ' ');
        what = echoed(what, 400);
        const auto chosen = app.get_subcommands();
        err << "resitab: " << what << " (try resitab "
            << (chosen.empty() ? std::string() : chosen.front()->get_name() + " ") << "--help)\n";
        return 2;
    }
    if (cl.subcommand) return -1;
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
    // A bare word (a letter, then letters, digits, "-" and "_": no
    // directory, no extension) that names no file is a mistyped subcommand
    // rather than a table file: said here, before the screen starts.  Other
    // names keep the screen's own message.
    const std::string& name = cl.table_file;
    const bool bare = !name.empty() && std::isalpha(static_cast<unsigned char>(name[0])) &&
                      std::all_of(name.begin(), name.end(), [](char ch) {
                          return std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_';
                      });
    if (bare && access(existing_name(name).c_str(), F_OK) != 0) {
        std::string names;
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            names += (names.empty() ? "" : ", ") + sub->get_name();
        err << "resitab: " << echoed(name) << ": no such subcommand or file (subcommands: " << names << ")\n";
        return 2;
    }
    return -1;
}

int apply_port_settings(const command_line& cl, std::ostream& err) {
    std::string why;
    if (!read_port_settings(port_settings_path(), why)) {
        err << message_line(why);
        return 2;
    }
    for (const std::string& text : cl.ports)
        if (!set_port_option(text, why)) { // checked while parsing; kept for other callers
            err << message_line("--port " + echoed(text) + ": " + why);
            return 2;
        }
    return -1;
}

} // namespace resitab
