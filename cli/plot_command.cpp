/*
 * Turns the command-line options of a plot into a picture. The options are declared on the CLI app
 * first; a run then checks those that need no data, reads the catalogue once, chooses the curves,
 * has plot_of compute the figure and passes it to a writer. Temperature limits become Celsius and
 * typed text becomes CP437 on the way, so the request is in the program's own terms. Refusals
 * leave through fail, with status 2 for usage and 1 for a failed write. The picture helpers take
 * just a path, a format and a writing function, and hold nothing between calls.
 */
#include "cli/plot_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <CLI/CLI.hpp>

#include "values/plot_data.h"
#include "values/plot_text.h"
#include "values/work_table.h"
#include "state/table_rules.h"
#include "calc/tolerance.h"
#include "calc/units.h"
#include "output/calib_columns.h"
#include "output/formats.h"
#include "output/plot.h"
#include "platform/cp437.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

// Text from the command line (UTF-8) as the program's CP437.
std::string from_argument(const std::string& text) {
    // When the conversion reports failure, the text is passed on byte for byte instead of being
    // refused.
    std::string out;
    return cp437::utf8_to_cp437(text, out) ? out : text;
}

// A curve by name alone, without custom options.
curve_options named(const std::string& curve) {
    curve_options o;
    o.curve = curve;
    return o;
}

// Splits at the first x of either case and reads each side alone. "1200x800" gives 1200 and 800;
// in "1200x50" the height is below 100, so part returns -1 and the whole option is refused.
void parse_size(const std::string& text, int& w, int& h) {
    const std::size_t x = text.find_first_of("xX");
    const auto part = [&](std::string_view s) -> int {
        const std::optional<long long> v = read_whole(s);
        if (!v || *v < 100 || *v > 10000) return -1;
        return static_cast<int>(*v);
    };
    if (x != std::string::npos) {
        w = part(std::string_view(text).substr(0, x));
        h = part(std::string_view(text).substr(x + 1));
    }
    if (x == std::string::npos || w < 0 || h < 0)
        fail(2, "--size " + echoed(text) + ": give WIDTHxHEIGHT in pixels, each 100..10000");
}

} // namespace

// Only a standard stream has anything to check; for a real path this returns at once without
// looking at format.
void check_picture_destination(const std::string& path, const std::string& format) {
    if (names_standard_stream(path)) check_output_target(chosen_format("plot", format), path);
}

void write_picture(const std::string& path, const std::string& format,
                   const std::function<std::string(const std::string& path)>& write) {
    // write returns "" on success, otherwise the reason, which becomes the message of a status 1
    // failure.
    if (!names_standard_stream(path)) {
        if (const std::string why = write(path); !why.empty()) fail(1, why);
        return;
    }
    // Repeated here so that the refusals hold even for a caller that did not make them before
    // drawing.
    check_picture_destination(path, format);
    // The writer can only write to a path, so the picture goes through a temporary file. Its
    // extension comes from the chosen format, since write is told nothing of the type but the
    // path.
    write_through_temporary(chosen_format("plot", format).extension, write);
}

void check_picture_name(const std::string& option, const std::string& path) {
    if (names_standard_stream(path)) return; // the type is --format's
    if (!format_of_file("plot", path)) fail(2, option + " " + echoed(path) + ": " + unknown_picture_type());
}

void setup_plot(CLI::App* app, plot_options& o) {
    add_curve_options(app, o.curve);
    app->add_option("MORE", o.more,
                    "further curves drawn beside the first, each a catalogue code, a .TBL table file or a model "
                    "file (.json)")
        ->type_name("CURVE");
    app->add_option("-o,--output", o.output,
                    "the picture: " +
                        format_list("plot", "or", [](const output_format& f) { return "FILE" + std::string(f.extension); }) +
                        "; - for standard output")
        ->required()
        ->type_name("FILE");
    add_format_option(app, "plot", o.format, "with -o -: ");
    app->add_option("-u,--unit", o.unit, "temperature unit, C or F")->check(one_of({"C", "F"}))->type_name("UNIT");
    app->add_option("--from", o.from, "lowest temperature drawn (in the unit)")->type_name("NUMBER");
    app->add_option("--to", o.to, "highest temperature drawn (in the unit)")->type_name("NUMBER");
    app->add_option("--orientation", o.orientation,
                    "t-r (resistance over temperature, default) or r-t (temperature over resistance)")
        ->check(one_of({"t-r", "r-t", "tr", "rt"}))->type_name("ORIENTATION");
    app->add_option("--deviation-from", o.deviation_from,
                    "draw each curve minus this catalogue curve: mohm at the same temperature (t-r) "
                    "or mK at the same resistance (r-t)")
        ->type_name("CODE");
    // The comma delimiter makes "A,B" two classes. Without allow_extra_args(false) a vector option
    // would also swallow the arguments after it, such as a further curve.
    app->add_option("--tolerance", o.tolerance,
                    "with --deviation-from: the band of a class around zero: AA, A, B, C (IEC 60751), "
                    "ASTM-A, ASTM-B (repeatable)")
        ->delimiter(',')
        ->allow_extra_args(false) // one value (or one comma list) per use
        ->type_name("CLASS");
    app->add_flag("--film", o.film, "IEC classes of film elements (default wire-wound)");
    app->add_option("--size", o.size, "PNG size in pixels (default 1200x800; SVG and PDF keep its aspect)")
        ->type_name("WxH");
    app->add_option("--title", o.title, "the picture's title (default: what is drawn)")->type_name("TEXT");
}

int run_plot(const plot_options& o) {
    // These checks need only the options, so a bad path, format or size is reported before the
    // catalogue is read.
    check_picture_name("--output", o.output);
    if (!o.format.empty() && !names_standard_stream(o.output))
        fail(2, "--format is for -o - (a file's type is its extension)");
    check_picture_destination(o.output, o.format);
    int width = 0, height = 0;
    parse_size(o.size, width, height);
    std::vector<tol_class> classes;
    if (!o.tolerance.empty() && o.deviation_from.empty())
        fail(2, "--tolerance draws a band around the deviation: give --deviation-from");
    for (const std::string& name : o.tolerance) {
        tol_class cls;
        if (const std::string why = tolerance_class_of(name, cls); !why.empty()) fail(2, why);
        classes.push_back(cls);
    }
    const element_build build = o.film ? element_build::film : element_build::wire_wound;

    // The catalogue is read once for every curve the plot names.
    const work_catalogue catalogue = read_cli_catalogue();
    std::vector<work_table> tables{choose_curve(catalogue, o.curve)};
    // A reference into the vector: the push_back of further curves below can move the elements, so
    // table must not be used after that loop.
    const work_table& table = tables.front();
    plot_request q;
    // A unit given wins over the first curve's stored one, where anything but 'F' counts as C.
    q.unit = o.unit.empty() ? (table.settings.unit == 'F' ? 'F' : 'C') : static_cast<char>(std::toupper(o.unit[0]));
    q.by_resistance = !o.orientation.empty() && std::tolower(o.orientation[0]) == 'r';
    // Reads q.unit, which must therefore be set before the first call. With unit F, --from 32
    // becomes 0 degC.
    auto temperature_option = [&](const char* option, const std::string& text) -> std::optional<double> {
        if (text.empty()) return std::nullopt;
        const std::optional<double> v = read_decimal(text);
        if (!v) fail(2, not_a_number(option, text));
        return q.unit == 'F' ? f_to_c(*v) : *v;
    };
    q.from_c = temperature_option("--from", o.from);
    q.to_c = temperature_option("--to", o.to);
    if (q.from_c && q.to_c && !(*q.from_c < *q.to_c)) fail(2, "--from " + echoed(o.from) + " must lie below --to " + echoed(o.to));
    q.deviation_from = from_argument(o.deviation_from);
    q.classes = classes;
    q.build = build;
    for (const std::string& name : o.more) tables.push_back(choose_curve(catalogue, named(name)));

    plot_data d = plot_of(catalogue, tables, q);
    // A status other than 0 is the exit status itself, with why as its message.
    if (d.status) fail(d.status, d.why);
    if (!o.title.empty()) d.fig.title = from_argument(o.title);
    // Goes to standard error, so that with -o - standard output carries the picture alone.
    if (!d.note.empty()) std::fprintf(stderr, "resitab: note: %s\n", d.note.c_str());
    const plot_figure& fig = d.fig;

    write_picture(o.output, o.format,
                  [&](const std::string& path) { return write_plot(fig, path, width, height); });
    return 0;
}

} // namespace resitab
