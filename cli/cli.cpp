#include "cli/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/ports.h"
#include "platform/version.h"
#include "cli/args.h"
#include "cli/commands.h"

namespace resitab {

namespace {

// The top level's usage: the screen program with its table file, and
// apart from it the subcommands (CLI11 would put "[SUBCOMMAND]" after the
// table file, as though the two went together).  A subcommand's usage is
// CLI11's own.
class usage_formatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        if (app->get_parent() != nullptr) return CLI::Formatter::make_usage(app, std::move(name));
        return "Usage: " + name + " [OPTIONS] [TABLEFILE.TBL]\n       " + name +
               " SUBCOMMAND ARGUMENTS... [OPTIONS]   (resitab SUBCOMMAND --help)\n";
    }
};

// The name of an option word: "--format" of "--format=csv".
std::string option_name(const std::string& word) {
    const std::size_t eq = word.find('=');
    return echoed(eq == std::string::npos ? word : word.substr(0, eq));
}

// The long options of app, as typed ("--format"), for a "did you mean".
std::vector<std::string> long_names(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options())
        for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    return names;
}

// Gives word to the first positional of app that takes more, as though it
// had been parsed there; false when none does.
bool give_to_positional(CLI::App& app, const std::string& word) {
    for (CLI::Option* o : app.get_options([](const CLI::Option* opt) { return opt->get_positional(); })) {
        if (static_cast<int>(o->count()) >= o->get_items_expected_max()) continue;
        o->add_result(word);
        o->run_callback();
        return true;
    }
    return false;
}

// What the parser refused, as the program's other messages say it: CLI11's
// own texts ("At Most 1 required but received 2", "1 required N missing",
// "CURVE is required") named in the program's words; the validators'
// texts (the program's) as they are.
std::string parse_failure(const CLI::ParseError& e, const CLI::App& app) {
    std::string what = e.what();
    std::replace(what.begin(), what.end(), '\n', ' ');
    // The message may hold what was typed: not the whole of a value of
    // megabytes.
    what = echoed(what, 400);
    const std::size_t colon = what.find(": ");
    const std::string name = colon == std::string::npos ? "" : what.substr(0, colon);
    const std::string rest = colon == std::string::npos ? what : what.substr(colon + 2);
    const CLI::Option* option = name.empty() ? nullptr : app.get_option_no_throw(name);
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && option) {
        if (rest.rfind("At Most ", 0) == 0) return name + " is given more than once (it takes one value)";
        if (rest.find(" missing") != std::string::npos)
            return name + " needs a value: " + option->get_description();
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        const std::string tail = " is required";
        if (what.size() > tail.size() && what.compare(what.size() - tail.size(), tail.size(), tail) == 0) {
            const std::string missing = what.substr(0, what.size() - tail.size());
            const CLI::Option* o = app.get_option_no_throw(missing);
            return missing + " is missing" + (o ? ": " + o->get_description() : std::string());
        }
    }
    return what;
}

} // namespace

int parse_command_line(int argc, const char* const* argv, command_line& cl, std::ostream& out,
                       std::ostream& err) {
    CLI::App app{"Resistance-versus-temperature tables for RTD sensors.\n"
                 "Needs a terminal of at least 80x25 characters.",
                 "resitab"};
    app.formatter(std::make_shared<usage_formatter>());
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
    CLI::App* sub = nullptr;
    // A message ends by pointing at the help, unless it offers a word.
    const auto said = [&sub](const std::string& message) {
        if (message.find("(did you mean ") != std::string::npos) return message_line(message);
        return message_line(message + " (try resitab " + (sub ? sub->get_name() + " " : std::string()) + "--help)");
    };
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        out << app.version() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        const auto chosen = app.get_subcommands();
        sub = chosen.empty() ? nullptr : chosen.front();
        err << said(parse_failure(e, sub ? *sub : app));
        return 2;
    }
    {
        const auto chosen = app.get_subcommands();
        sub = chosen.empty() ? nullptr : chosen.front();
    }
    // Words before "--" that start with "-" are options; after it, every
    // word is a value, such as a negative temperature or a file name
    // beginning with "-".
    std::vector<std::string> options;
    for (int i = 1; i < argc && std::string(argv[i]) != "--"; ++i) options.emplace_back(argv[i]);
    const auto is_option = [&options](const std::string& a) {
        return a.size() > 1 && a[0] == '-' && std::find(options.begin(), options.end(), a) != options.end();
    };
    if (sub) {
        // Past "--", once a subcommand's positionals have their fill, CLI11
        // hands the words back to the top level, which would take them for
        // a table file and extras: they are the subcommand's values.
        std::vector<std::string> returned = app.remaining();
        if (!cl.table_file.empty()) returned.insert(returned.begin(), cl.table_file);
        cl.table_file.clear();
        std::vector<std::string> extra = sub->remaining();
        // The parser keeps the "--" it took among them.
        if (const auto dashes = std::find(extra.begin(), extra.end(), "--"); dashes != extra.end()) extra.erase(dashes);
        for (const std::string& word : returned) {
            if (!give_to_positional(*sub, word)) extra.push_back(word);
        }
        for (const std::string& word : extra) {
            if (is_option(word)) {
                err << said(sub->get_name() + ": unknown option " + option_name(word) +
                            did_you_mean(option_name(word), long_names(*sub)));
                return 2;
            }
        }
        if (!extra.empty()) {
            err << said(sub->get_name() + ": '" + echoed(extra.front()) + "' is one argument too many");
            return 2;
        }
        return -1;
    }
    for (const std::string& a : app.remaining()) {
        if (is_option(a)) {
            err << said("unknown option " + option_name(a) + did_you_mean(option_name(a), long_names(app)));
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
        std::vector<std::string> names;
        for (const CLI::App* s : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(s->get_name());
        std::string listed;
        for (const std::string& n : names) listed += (listed.empty() ? "" : ", ") + n;
        const std::string near = did_you_mean(name, names);
        err << message_line(echoed(name) + ": no such subcommand or file" +
                            (near.empty() ? " (subcommands: " + listed + ")" : near));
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
