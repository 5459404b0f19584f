// The web page's engine: the C functions the page's script calls, compiled
// with em++ from the program's own calc/, files/ and output/ code.  Each
// returns text (JSON unless said otherwise) that stays valid until the next
// call.  The page is one session: a call to rt_apply sets the table every
// later call works on, as one run of the command line does.
#pragma once

extern "C" {

// Reads the catalogue carried in the page; {"ok":true, "catalogue" (the
// object `resitab list --format json` writes), "subranges":[{number, low,
// high (degC), names}...] (the ITS-90 subranges and their coefficients'
// names), "formats":[{name, extension, mime}...] (the table formats the
// page offers for download, from the registry of output/formats),
// "settings":[{key, kind}...] (the members of rt_apply's settings object,
// web/settings.h: kind "text" or "texts"), "firmware_forms":[{name,
// noun, default}...] (the forms of a table for firmware, by the
// registry), "file_limit":{bytes, message}
// (the longest file the page reads and what it says of a longer one)} or
// {"ok":false, "message"}.
const char* rt_start();

// Reads a model file's text (name is the file's name, for the messages) as
// the command line reads a model file named as CURVE; a later rt_apply with
// form "model" makes its table.  {"ok":true, unit, orientation, increment}
// (the file's own settings) or {"ok":false, field:"model-file", message}.
const char* rt_model(const char* name, const char* text);

// Reads the subrange form as the model file it stands for (files/model_file:
// model_text_of_form): R_TPW, the subrange below 0.01 degC (1..5) and the
// one from there (6..11), 0 for none, and each one's coefficient texts,
// one a line, in the order of its names.  A later rt_apply with form "sub"
// makes its table.  {"ok":true} or {"ok":false, field, message}: the model
// file reader's message, and the field it names ("sub-rtpw", "sub-low-I",
// "sub-high-I" for coefficient I, or "subranges" for the choice itself).
const char* rt_subranges(const char* r_tpw, int low, int high, const char* low_coef, const char* high_coef);

// Makes the table of these settings current: settings_json is the
// settings object of web/settings.h, one JSON object with the page's
// fields in the command line's terms.  {"ok":true, code, rows, min, max,
// from, to, r0, increment, heading, tolerance} or {"ok":false, field,
// message}: the field that holds the refused value ("code", "r0", "coef",
// "coef0".."coef3", "from", "to", "increment"; "settings" for an object
// that is not of the schema) and the command line's message.  After a
// refusal there is no table until the next accepted call.
const char* rt_apply(const char* settings_json);

// One page of the table as the screen lays it out (four columns of two
// 10-row blocks): layout 0 from first, layout 1 ending at last.  {first,
// last, previous, next, start, text}: previous and next are the values to
// page to (null at either end).  "" without a table.
const char* rt_page(double first, double last, int layout);

// The table as `resitab table --format FORMAT` writes it, for a format the
// registry offers in the page (decimals -1 for full precision): the rows
// from..to (to -1: to the end), with what comes before the rows when from
// is 0 and what comes after them when they reach the end, so that a long
// table is made a block at a time and the blocks in turn are the whole
// table's bytes.  "" without a table or for another format.
const char* rt_table(const char* format, int decimals, double from, double to);

// The table's printed document, as `resitab table -f printer` writes it
// and `-f pdf --paper PAPER` sets it: {"ok":true, paper, width, height
// (points), chars, lines (the printer settings a page is laid out for),
// details (the custom coefficients, which the document's curve line does
// not name; "" for other tables), pages:[text...] (UTF-8, each page
// without its form feed)} or {"ok":false, message}.  paper: "a4" or
// "letter".
const char* rt_document(const char* paper);

// One value converted as `resitab convert` converts it, with the tolerance
// of each class named in classes (comma-separated) and, when u is not
// empty, the propagated uncertainty with coverage factor k.  out_unit: "C"
// or "F".  {"ok":true,"text"} (the result line, then each calibration line after "\n  ") or {"ok":false,"message"}.
const char* rt_convert(const char* value, const char* out_unit, const char* classes, int film, const char* u,
                       const char* k, int decimals);

// Whether a sensor of the curve in use that reads measured (a resistance,
// "138.6ohm") at reference (a temperature, "100C") is within each class
// named in classes (comma-separated; film 1 for film elements):
// {"ok":true, measured_degC (the curve's temperature for measured),
// verdicts:[{class, within, off_K, allowed_K}]} or {"ok":false, message}.
const char* rt_within(const char* measured, const char* reference, const char* classes, int film);

// One value converted with every catalogue curve, as `resitab convert
// --all` converts it (out_unit "C", "F" or "" for C; decimals as -d, -1
// for full precision): {"ok":true, answers:[{code, text, description}]}
// for the curves whose range holds it, or {"ok":false, message}.
const char* rt_convert_all(const char* value, const char* out_unit, int decimals);

// A table for firmware of the curve in use (its coefficients and R0), as
// `resitab firmware CURVE --circuit ... --format FORMAT` makes it, each
// argument as the option's text (unit "C" or "F"; equal_spacing 0 or 1;
// source: where the curve came from, as the report names it):
// {"ok":true, file (its name and extension), mime, bytes (the file's),
// report:[lines]} or {"ok":false, message}.
const char* rt_firmware(const char* circuit, const char* wires, const char* lead, const char* from, const char* to,
                        const char* max_error, const char* unit, const char* format, const char* name,
                        int equal_spacing, const char* source);

// The data of a plot over the table's range: the curve (x temperature in
// the table's unit, y resistance), or with reference set its deviation from
// that catalogue curve in mohm, and with a class the class's band around
// zero.  {"ok":true, title, x_label, y_label, series:[{label,x,y}],
// bands:[{label,x,lo,hi}]} or {"ok":false,"message"}.
const char* rt_plot(const char* reference, const char* tolerance_class, int film, int points);

} // extern "C"
