// `resitab plot`: curves drawn to a PNG, SVG or PDF file (the extension
// chooses): resistance over temperature or temperature over resistance,
// or, with --deviation-from CODE, each curve minus CODE's in mohm at the
// same temperature (or in mK at the same resistance), with a tolerance
// class's band around zero.  The curve and its custom options are chosen
// as for table and convert; further curves may follow the first.
//
// Exit status: 0 when the file is written, 1 when a curve has no value over
// the range asked or the file cannot be written, 2 for a usage error (an
// unknown picture type among them) or an unknown or damaged curve.  A
// failure never leaves a file behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace resitab {

struct plot_options {
    curve_options curve;           // the first curve and its custom options
    std::vector<std::string> more; // further curves, drawn as catalogued or stored
    std::string output;            // the picture file; - for standard output
    std::string format;            // with -o -: png (default), svg or pdf
    std::string unit;              // C or F; default the first curve's
    std::string from, to;          // temperature range in the unit
    std::string orientation;       // t-r (default) or r-t
    std::string deviation_from;    // catalogue code
    std::vector<std::string> tolerance; // class names, with deviation_from: a band each
    bool film = false;             // IEC classes of film elements
    std::string size = "1200x800"; // WIDTHxHEIGHT of a PNG (the aspect of SVG and PDF)
    std::string title;             // instead of the title made from the options
};

void setup_plot(CLI::App* app, plot_options& o);

// Draws and writes the picture; throws command_error.
int run_plot(const plot_options& o);

// Throws command_error (status 2) when path's extension names no picture
// type; option names the option in the message.
// The picture written to path, or for "-" to standard output as a file of
// format ("png" when empty; a PNG or PDF never to a terminal) with
// write(path) writing the file.  Throws command_error: status 1 for a
// failed write.
void write_picture(const std::string& path, const std::string& format,
                   const std::function<std::string(const std::string& path)>& write);
// The refusals of write_picture, made before the picture is drawn: a
// closed standard output, a PNG or PDF to a terminal.
void check_picture_destination(const std::string& path, const std::string& format);

void check_picture_name(const std::string& option, const std::string& path);

} // namespace resitab
