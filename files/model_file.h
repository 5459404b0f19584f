// Portable model files: a fitted or custom platinum curve as JSON, with its
// covariance when it has one, where it came from, and (in a settings
// section) everything else a table file holds.  The README describes the
// schema; in short:
//
//   { "format": "resitab-model", "version": 1,
//     "model":    { "kind": "callendar-van-dusen" | "its90-deviation",
//                   "R0_ohm" | "R_TPW_ohm": number,
//                   "coefficients": { "A", "B", "C" } | { "a4", "b4", "a8", "b8" },
//                   "range": { "low", "high", "unit": "degC" | "degF" },
//                   "covariance": { "parameters": [names], "matrix": [[...]] } },
//     "source":   { "points_file", "date", "points", "dof", "weighted",
//                   "chi2", "residuals": [{ "line", "t_degC", "R_ohm",
//                   "residual_mohm", "residual_mK" }],
//                   "residuals_summary": { "count", "rms_mK", "rms_mohm",
//                   "largest_mK", "largest_mohm", "worst": { as a residual } } },
//     "settings": { "table", "printer", "disk", "file", "family",
//                   "custom_slot", "custompt", "customits", "code" } }
//
// "model" or "settings" may be left out, not both; "covariance" and
// "source" are optional.  Strings are UTF-8 in the file and CP437 inside.
// Every number a table file stores as a float or double is written so that
// it reads back to the same bits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/fit.h"
#include "calc/model.h"
#include "files/tblformat.h"
#include "platform/files.h"

namespace resitab {

// Version 1 holds a Callendar-Van Dusen or a 4-and-8 ITS-90 curve; version
// 2 adds "its90-subranges" (model_kind::its90_sub).  A file is written as
// version 1 unless its model needs 2, so version-1 curves come out exactly
// as before; both are read.
inline constexpr int model_file_version = 1;
inline constexpr int model_file_version_subranges = 2;

// A model file lists each point's residual up to this many points; a fit
// of more points gets a summary instead, so that its file stays far below
// the size the reader takes.
inline constexpr std::size_t listed_residuals = 10000;

// The summary of residuals (none for an empty list), as the fit's
// report gives it (calc/fit.h: residual_tally).
std::optional<residual_summary> summarise_residuals(const std::vector<fit_residual>& residuals);

struct model_source {
    std::string points_file; // as the user named it
    std::string date;        // ISO 8601, UTC
    int points = 0;          // points that entered the fit
    int dof = 0;
    bool weighted = false;
    double chi2 = 0;
    // Written as "residuals" when there are at most listed_residuals of
    // them; more are written as their summary.  A file read may hold a
    // list of any length (older files list every point) and a summary.
    std::vector<fit_residual> residuals;
    std::optional<residual_summary> summary; // as read; written when set
};

struct model_document {
    bool has_model = false;
    curve_model model;
    char unit = 'C'; // unit the range is written in: 'C' or 'F'
    bool has_source = false;
    model_source source;
    bool has_settings = false;
    tbl_record settings;
};

// The source section of fit r (its error empty) of the points file named
// points_file at date: its points, degrees of freedom, weighting and
// chi-squared, and each point's residual when there are at most
// listed_residuals of them, else their summary.
model_source fit_source(const fit_report& r, const std::string& points_file, const std::string& date);

// The JSON text of doc (two-space indents, a final newline).
std::string model_to_json(const model_document& doc);

// Reads a model file's text into out.  "" when it was read; otherwise a
// message naming the field at fault ("model.coefficients.B is missing",
// "settings.printer.port must be a whole number in -32768..32767", "version
// 3 is not supported; this program reads versions 1 and 2"), and out is then
// unspecified.  Numbers must be finite, strings must fit their table-file
// fields and hold only characters of code page 437.
std::string model_from_json(std::string_view text, model_document& out);

// True when text looks like a model file rather than a table file: its
// first character other than white space (after a UTF-8 byte order mark,
// which the reader skips) is "{" or "[" (JSON that the reader then names).
bool looks_like_model_file(std::string_view text);

// The model file of a table file's record (its settings, and its model
// when the current table is the custom one), checked as strictly as reading
// it would be: "" and text set when the model file reads back to a record
// with the same bytes; otherwise the message naming the field that would
// be refused ("model.range lies outside the equation's own range",
// "settings.custompt[1] is not a finite number") and text untouched.
std::string model_file_of_record(const tbl_record& r, std::string& text);

// The table-file record of a read model file: its settings, or without
// them its model's custom table.  "" when the record is one the table-file
// reader takes (also its custom slot when that is current); otherwise why
// not, and out is unspecified.
std::string record_of_model_file(const model_document& doc, tbl_record& out);

// The longest model file or table file read, as every file a user names
// (platform/files: user_file_limit).  A table file is its first 271 bytes,
// whatever follows them within that.
inline constexpr std::size_t model_file_limit = user_file_limit;

// Reads a user-named table file or model file into bytes, never waiting on
// a FIFO or a device (read_user_file).  "" when read; otherwise why not
// ("cannot open: No such file or directory", "not a regular file (...)",
// "longer than 16 MiB", or, for an empty file, empty_table_or_model_file).
std::string read_table_or_model_file(const std::string& path, std::string& bytes);
inline constexpr const char* empty_table_or_model_file = "empty, where a table file or a model file was expected";

// The curve of a table-file record whose current table is its custom slot
// with a custom family (2 or 3): the slot's R0, the custom coefficients and
// the slot's range.  False for any other record.
bool model_from_record(const tbl_record& r, curve_model& out);

// For an its90_sub model: "" when its subranges are 4 and/or 8, which a
// table file can hold (as the custom ITS-90 table, with the screen's own
// inverse), otherwise why not.
std::string subranges_table_problem(const curve_model& m);

// A table-file record whose custom slot holds model m and is current: code
// "PX" (family 2) or "PIX" (family 3), TCR 0, the range the model covers in
// whole degF rounded inward, and the other settings taken from base.  An
// its90_sub model of subranges 4 and/or 8 becomes the custom ITS-90 table;
// any other subrange is refused (subranges_table_problem).  "" when done; otherwise the message naming a value the custom-table dialog
// would refuse (see model_limits_problem), and no record.
std::string record_from_model(const curve_model& m, const tbl_record& base, tbl_record& out);

// What a table file made from m (record_from_model) keeps of its R0 (or
// R_TPW), which it stores as a 32-bit float: "" when that float is m.r0
// itself, otherwise the note that says so and which value it holds, e.g.
// "a table file stores R0 as a 32-bit float: it holds 100.00509643554688
// ohm, not 100.0051" (the float as the double it reads back as).
std::string stored_r0_note(const curve_model& m);

// A model file's text as a table's source (a model file named where a
// table file may be: the command line's CURVE, the web page's file field):
// the table-file record it stands for (its settings, or the custom table
// its model makes) and its model, if any.  "" when read, otherwise the
// message.
std::string record_from_model_file(const std::string& text, tbl_record& rec, std::optional<curve_model>& model);

// The model file that a form of ITS-90 subrange coefficients stands for (the
// web page's custom subranges): version 2, kind "its90-subranges", R_TPW and
// the subranges chosen (low one of 1..5, high one of 6..11, 0 for none;
// those chosen, low first), each with the coefficients its subrange names,
// in their order, over the union of the subranges' ranges in degC.  A text
// the number reader takes is written as its number; any other as a JSON
// string, which the reader refuses as it refuses one in a file.  Reading
// the text back (record_from_model_file) checks the form by the model
// file's own rules, with its messages.
struct subrange_form {
    std::string r_tpw;
    int low = 0, high = 0;
    std::vector<std::string> low_coef, high_coef;
};
std::string model_text_of_form(const subrange_form& form);

// Whether a model file's model is the curve of the table its record made:
// only where the table is the record's custom slot (custom_slot) bound under
// the model's own custom family (family); elsewhere the record's settings
// name another table, which keeps its own curve.
bool model_is_table_curve(const curve_model& m, bool custom_slot, int16_t family);

} // namespace resitab
