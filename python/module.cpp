// The Python module: the program's engine as `import resitab`, for lab
// scripts and notebooks.  Every number comes from the code the command line
// runs (values/, output/, calc/), so a curve's resistance and temperature
// are those of `resitab convert` and `resitab table -f csv` bit for bit.
// Text crosses into Python as UTF-8 (the program's strings are CP437), and
// every refusal is a Python exception with the command line's message.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "calc/family.h"
#include "calc/fit.h"
#include "calc/its90_sub.h"
#include "calc/model.h"
#include "calc/points.h"
#include "calc/propagate.h"
#include "calc/tolerance.h"
#include "calc/units.h"
#include "files/model_file.h"
#include "output/calib_columns.h"
#include "output/export.h"
#include "output/formats.h"
#include "output/table_forms.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/numbers.h"
#include "platform/version.h"
#include "python/elementwise.h"
#include "values/convert.h"
#include "values/fit_document.h"
#include "values/sources.h"
#include "values/work_table.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace resitab::python {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- text and errors at the boundary ----------------------------------------

// A Python str of UTF-8 bytes; bytes of a file name that are no UTF-8 come
// back as os.fsdecode gives them.
py::str utf8_str(const std::string& utf8) {
    // The length is passed, so a zero byte does not end the text. With surrogateescape a stray
    // byte such as 0xFF becomes the lone surrogate U+DCFF instead of raising, and os.fsencode can
    // turn it back into the same byte where the file system's encoding is UTF-8.
    PyObject* s = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "surrogateescape");
    if (!s) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(s);
}

// CP437 text of the program as a Python str.
py::str text(const std::string& cp437_text) { return utf8_str(cp437::text_to_utf8(cp437_text)); }

// A message of the program, CP437 but for prefix (a file's name as the
// caller gave it, already the file system's bytes), as a Python str.
py::str message(const std::string& why, const std::string& prefix = "") {
    // Only what follows the prefix is converted from CP437. Converting the file name as well would
    // spoil it: the two UTF-8 bytes of an accented letter would come out as two unrelated
    // characters. A message that does not begin with the prefix is converted whole.
    if (!prefix.empty() && why.compare(0, prefix.size(), prefix) == 0)
        return utf8_str(prefix + cp437::text_to_utf8(why.substr(prefix.size())));
    return text(why);
}

[[noreturn]] void throw_python(PyObject* type, const py::str& what) {
    // The order matters: error_already_set picks up the Python error that is pending when it is
    // constructed, so the error has to be set first. The GIL must be held here, which is why the
    // array loops below note a refusal and raise it after they end.
    PyErr_SetObject(type, what.ptr());
    throw py::error_already_set();
}

[[noreturn]] void value_error(const std::string& why, const std::string& prefix = "") {
    throw_python(PyExc_ValueError, message(why, prefix));
}

// OSError(errno, message): Python makes it the subclass the errno names
// (FileNotFoundError, PermissionError, ...); without an errno (a refusal of
// the program's own rules) OSError(message).
[[noreturn]] void os_error(int err, const py::str& what) {
    // The exception is made by calling OSError as Python code would, because that call is what
    // picks the subclass: with ENOENT it returns a FileNotFoundError. The error is then set with
    // the type of the object that came back, not with OSError itself, so that an except clause for
    // the subclass matches.
    const py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
    py::object e = err ? type(err, what) : type(what);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(e.ptr())), e.ptr());
    throw py::error_already_set();
}

// A path argument (str, bytes or os.PathLike) as the file system's bytes.
std::string fs_bytes(py::handle path) {
    // os.fsencode takes str, bytes and os.PathLike alike and raises a TypeError for anything else,
    // so the callers need no type check of their own. For a str it undoes the surrogate escapes
    // that utf8_str makes.
    return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// A number argument that the engine writes or reads as text: finite, or
// refused as the command line refuses "nan" typed for it.
double finite(double v, const char* name) {
    // The sign test is reached only for an infinity, since NaN is sorted out before it: -inf gives
    // the text "-inf". The message then names the argument and the value as if they had been
    // typed.
    if (!std::isfinite(v)) value_error(not_a_number(name, std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf"));
    return v;
}

// A number as Python writes it (repr), the text a message echoes as the
// command line echoes what was typed.
std::string typed(double v) { return py::repr(py::float_(v)).cast<std::string>(); }

// Accepts either case but returns a capital, so the code below compares with 'C', 'F' and 'K'
// alone. Other text, the empty string included, raises a ValueError.
char temperature_unit(const std::string& unit) {
    if (unit == "C" || unit == "c") return 'C';
    if (unit == "F" || unit == "f") return 'F';
    if (unit == "K" || unit == "k") return 'K';
    throw_python(PyExc_ValueError, utf8_str("unit '" + echoed(unit) + "': use 'C', 'F' or 'K'"));
}

// Runs the work on the values of e: without the GIL unless every input was
// a scalar (where releasing it would cost more than the work).
template <typename Work>
void run(const elementwise& e, Work&& work) {
    // The work passed in may run without the GIL, so it must not touch Python objects or raise
    // Python exceptions. It reads and writes plain doubles through pointers fetched beforehand and
    // leaves a refusal in a local variable. The lock is taken again when the block ends, also when
    // a C++ exception leaves it.
    if (e.scalar()) {
        work();
        return;
    }
    py::gil_scoped_release unlocked;
    work();
}

// The first value a strict call refuses: its position and the message.
struct refusal {
    // The largest size_t marks "none found"; 0 could not, because the first value is a position
    // like the others.
    std::size_t at = std::size_t(-1);
    std::string why;
    bool found() const { return at != std::size_t(-1); }
};

[[noreturn]] void refused(const elementwise& e, const refusal& r) {
    // A scalar has no position worth naming, so its message stands alone. For an array the flat
    // position is turned into an index of the broadcast shape: position 5 of a (2, 3) array adds "
    // (at index (1, 2))".
    value_error(e.scalar() ? r.why : r.why + " (at index " + e.index_text(r.at) + ")");
}

// ---- the catalogue ------------------------------------------------------------

struct py_catalogue {
    // Shared and const: the built-in catalogue and the Catalogue objects that show it point to one
    // set of entries. Curves get a table of their own from it, so they do not change it.
    std::shared_ptr<const work_catalogue> entries;
    std::optional<std::string> path; // the file's name as given; none for the bundled one
};

std::shared_ptr<const work_catalogue> bundled_catalogue;

struct py_curve;
std::shared_ptr<py_curve> catalogue_curve(const py_catalogue& c, const std::string& code);

std::shared_ptr<const work_catalogue> bundled() {
    // Read at the first use and kept for the life of the process. The static is filled only after
    // the read has succeeded, so a failed read raises and the next call tries again instead of
    // finding a half-filled catalogue. The callers hold the GIL, which keeps two threads from
    // filling it at once.
    if (!bundled_catalogue) {
        auto c = std::make_shared<work_catalogue>();
        if (const std::string why = read_bundled_catalogue(*c); !why.empty()) value_error(why);
        bundled_catalogue = c;
    }
    return bundled_catalogue;
}

// ---- curves -------------------------------------------------------------------

struct py_curve {
    // The constructor copies the table and binds the curve from the same source, so the table must
    // be final before a py_curve is made. The functions below finish all changes to settings,
    // coefficients and R0 first and come here through make_curve. Afterwards the methods take the
    // curve as const, which is what lets threads share it during array work.
    work_table table;
    curve c;          // the table's curve, bound once
    std::string name; // the table's code, as messages name it (CP437)

    explicit py_curve(const work_table& from) : table(from), c(from.table_curve()), name(from.code()) {}

    // Null when the table carries no fitted or file model. The pointer leads into this object and
    // is good only while the curve lives.
    const curve_model* model() const { return table.model ? &*table.model : nullptr; }
};

using curve_ptr = std::shared_ptr<py_curve>;

// The one place that makes curves. The table comes by value, so set_bounds changes a private copy,
// and it runs before the constructor so that the bound curve and the stored table both have the
// bounds.
curve_ptr make_curve(work_table table) {
    set_bounds(table);
    return std::make_shared<py_curve>(table);
}

// What f gives of each entry's table of catalogue c, in order, as a list.
template <typename F>
py::list each_entry(const py_catalogue& c, F f) {
    py::list out;
    // The table is built afresh for each entry and handed to f, so the codes, curves and pairs of
    // a Catalogue all come out in the order of the entries.
    for (std::size_t i = 0; i < c.entries->entries.size(); ++i) out.append(f(table_of_entry(*c.entries, i)));
    return out;
}

// The curve of code (UTF-8, any case) in catalogue c, or null.
curve_ptr catalogue_curve(const py_catalogue& c, const std::string& code) {
    std::string cp;
    // A code with a character that CP437 lacks cannot equal one in the catalogue, so it counts as
    // not found and is no error. The caller decides what that means: a KeyError, False or the
    // default value.
    if (!cp437::utf8_to_cp437(code, cp)) return nullptr;
    const int n = c.entries->find(cp);
    if (n < 0) return nullptr;
    // A new object is made at each lookup. Two lookups of one code give curves with equal numbers
    // that are not the same Python object.
    return make_curve(table_of_entry(*c.entries, static_cast<std::size_t>(n)));
}

// A custom R0 as the command line's --r0 takes it.
void take_r0(work_table& table, std::optional<double> r0) {
    // Without an r0 the table keeps the R0 it came with. A given one is first tested for being
    // finite, then checked against the program's limits; the repr text goes along so that a
    // refusal can echo the number as the caller wrote it.
    if (!r0) return;
    const double v = finite(*r0, "r0");
    if (const std::optional<setting_refusal> r = take_checked_r0(table, v, typed(v))) value_error(command_line_words(*r));
}

[[noreturn]] void source_refused(const source_problem& p, const std::string& label) {
    // The kind of fault picks the exception: a file that could not be read becomes an OSError
    // built from its errno, and other faults a ValueError about the content. Both pass the label,
    // so that the file's name at the start of the message keeps its own bytes.
    if (p.fault == source_fault::unreadable) os_error(p.error, message(p.why, label));
    value_error(p.why, label);
}

curve_ptr curve_of(const path_arg& source, std::optional<double> r0,
                   const std::optional<std::shared_ptr<py_catalogue>>& catalogue) {
    // A Catalogue passed by the caller replaces the built-in one for the whole call. With None the
    // built-in one is used, and is read now if this is its first use.
    const std::shared_ptr<const work_catalogue> entries = catalogue ? (*catalogue)->entries : bundled();
    work_table table;
    const std::string path = fs_bytes(source.value);
    const std::string label = echoed(path);
    // The argument's type chooses the rule. A str may be a code or a file, so both forms of it are
    // handed over; bytes and os.PathLike objects can mean only a file. This way
    // pathlib.Path("PE1") opens a file of that name although "PE1" as a str is looked up as a
    // code.
    if (py::isinstance<py::str>(source.value)) {
        // A code is looked for as the catalogue holds it, in CP437.
        std::string code;
        // Text that CP437 cannot hold may still be the name of a file, so the lookup goes on with
        // the path's bytes in place of a code instead of failing here.
        if (!cp437::utf8_to_cp437(source.value.cast<std::string>(), code)) code = path;
        if (const source_problem p = table_of_curve(*entries, path, code, table)) {
            // For a name that is neither code nor file the message is converted from CP437 as a
            // whole, without a label to be left as it is.
            if (p.fault == source_fault::unknown) value_error(p.why);
            source_refused(p, label);
        }
    } else if (const source_problem p = table_of_curve_file(*entries, path, table)) {
        source_refused(p, label);
    }
    // R0 is changed after the source has filled the table and before the curve is bound, because
    // the bounds and the curve are worked out from the final table.
    take_r0(table, r0);
    return make_curve(table);
}

curve_ptr cvd_curve(double a, double b, double c, double r0) {
    work_table table;
    std::strcpy(table.entry.code, "PX");
    // finite looks at each coefficient before the limits do, so a NaN or an infinity is refused
    // under its own name, "a", "b" or "c". R0 follows once the set has been accepted, and the
    // curve is bound last.
    if (const std::optional<setting_refusal> r = take_checked_cvd(table, finite(a, "a"), finite(b, "b"), finite(c, "c"))) value_error(command_line_words(*r));
    take_r0(table, r0);
    return make_curve(table);
}

// Fills a form with the coefficients as text, makes the model file's text from it and has that
// read by the same reader as a file on disk. The checks made here are those a caller of the Python
// function needs explained: number of subranges, names and number of coefficients. The limits on
// the values are left to the reader.
curve_ptr its90_of(double r_tpw, const py::dict& subranges) {
    subrange_form form;
    form.r_tpw = number_text(finite(r_tpw, "r_tpw"));
    // The count is tested before the loop so that an empty dict and one of three or more get a
    // message of their own. Two that do not go together are caught inside the loop, when the
    // second finds its side taken.
    if (subranges.empty() || subranges.size() > 2)
        value_error("give one subrange, or one of 1 to 4 with one of 6 to 11 (" +
                    std::to_string(subranges.size()) + " given)");
    for (const auto& [key, value] : subranges) {
        const int n = key.cast<int>();
        const its90_subrange_def* def = its90_subrange(n);
        if (!def) value_error("subrange " + std::to_string(n) + ": the ITS-90 subranges are 1 to 11");
        std::string names;
        // The names joined for the messages, with the separator before each name but the first,
        // for example "a7, b7, c7".
        for (int i = 0; i < def->n_coef; ++i) names += std::string(i ? ", " : "") + def->names[i];
        std::vector<std::string> texts;
        if (py::isinstance<py::dict>(value)) {
            const py::dict given = py::reinterpret_borrow<py::dict>(value);
            for (const auto& item : given) {
                const std::string s = item.first.cast<std::string>();
                // Unknown names are looked for before missing ones. With a7, b7 and a mistyped c8
                // for subrange 7, the caller reads that there is no coefficient c8, not that c7 is
                // missing. Without this test a superfluous name would go unnoticed, since the loop
                // that collects the values asks only for the names it knows.
                bool known = false;
                for (int i = 0; i < def->n_coef; ++i) known = known || s == def->names[i];
                if (!known)
                    value_error("subrange " + std::to_string(n) + " has no coefficient " + echoed(s) + " (it has " +
                                names + ")");
            }
            // The values are collected in the definition's order, whatever order the dict has,
            // because the form holds them by position.
            for (int i = 0; i < def->n_coef; ++i) {
                if (!given.contains(def->names[i]))
                    value_error("subrange " + std::to_string(n) + " needs " + def->names[i] + " (it has " + names + ")");
                texts.push_back(number_text(finite(given[def->names[i]].cast<double>(), def->names[i])));
            }
        } else {
            // A plain sequence carries no names, so its length is all that can be checked; the
            // values are taken to be in the subrange's own order.
            const std::vector<double> values = value.cast<std::vector<double>>();
            if (values.size() != static_cast<std::size_t>(def->n_coef))
                value_error("subrange " + std::to_string(n) + " takes " + std::to_string(def->n_coef) +
                            " coefficients (" + names + "), not " + std::to_string(values.size()));
            for (int i = 0; i < def->n_coef; ++i)
                texts.push_back(number_text(finite(values[static_cast<std::size_t>(i)], def->names[i])));
        }
        // The two sides of 0.01 degC have one place each, 0 while it is free. {4: ..., 7: ...}
        // fills low with 4 and high with 7; {1: ..., 4: ...} finds low already holding 1 and is
        // refused. Being a reference, slot sets the form's own member.
        int& slot = n <= 5 ? form.low : form.high;
        if (slot)
            value_error("subranges " + std::to_string(slot) + " and " + std::to_string(n) + " are on one side of " +
                        "0.01 degC: a curve takes one below it (1 to 5) and one from it (6 to 11)");
        slot = n;
        (n <= 5 ? form.low_coef : form.high_coef) = texts;
    }
    // The form stands for the model file of those values, read as the
    // command line reads one.
    work_table table;
    if (const std::string why = table_of_file(*bundled(), model_text_of_form(form), table); !why.empty())
        value_error(why);
    return make_curve(table);
}

// The coefficients by name, as the table JSON's "coefficients" names them.
py::dict coefficients(const py_curve& pc) {
    py::dict out;
    // A curve without named coefficients gives an empty dict, not None, so callers can loop over
    // the result without a test.
    if (const std::optional<std::vector<named_coefficient>> named = named_coefficients(pc.c))
        for (const named_coefficient& n : *named) out[n.name] = n.value;
    return out;
}

py::object covariance_of(const curve_model* m) {
    // None covers two cases: a curve without a model, and a model whose covariance is not known.
    if (!m || m->cov.empty()) return py::none();
    const std::size_t n = m->params.size();
    py::tuple names(n);
    for (std::size_t i = 0; i < n; ++i) names[i] = param_name(*m, m->params[i]);
    py::array_t<double> matrix({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
    // Copies the whole matrix at once. That needs cov to hold n * n doubles in one block, in the
    // order of params; the new array is contiguous, so the two layouts agree. Since it is a copy,
    // a script may change the matrix or outlive the curve with it.
    std::memcpy(matrix.mutable_data(), m->cov.data(), n * n * sizeof(double));
    return py::make_tuple(names, matrix);
}

// Each value of x (named name) through convert(conv, value, refused), in
// its place; with strict the first value refused (a NaN given is none)
// raises a ValueError with refusal_text(conv, value).
template <typename Convert, typename Text>
py::object each_value(const py_curve& pc, const values_arg& x, const char* name, const std::string& unit, bool strict,
                      Convert convert, Text refusal_text) {
    // Built before the values are read, so a wrong unit is reported first, whatever the values
    // are.
    const value_converter conv(pc.table, pc.c, temperature_unit(unit));
    elementwise e({x.value}, {name});
    // One array serves as input and output: values[i] is read into v and then overwritten. The
    // caller's own array is untouched, because elementwise works on a copy.
    double* values = e.add_output_in_place(0);
    refusal first;
    double refused_value = 0;
    run(e, [&] {
        for (std::size_t i = 0; i < e.size(); ++i) {
            const double v = values[i];
            bool refused_here = false;
            values[i] = convert(conv, v, refused_here);
            // A NaN passed in is no refusal and comes out as the conversion gives it. Given [50,
            // nan, x] with x out of range, strict reports x at index 2. Without strict a refused
            // value keeps what the converter returned, and the loop goes on.
            if (strict && refused_here && !std::isnan(v)) {
                first.at = i;
                // The input has to be saved here, because its place in the array already holds the
                // result and the message is written later. Breaking off leaves the rest
                // unconverted, which does not matter: the exception discards the array.
                refused_value = v;
                break;
            }
        }
    });
    // Raised only now, after run has returned, since building the message and the exception needs
    // the GIL.
    if (first.found()) {
        first.why = refusal_text(conv, refused_value);
        refused(e, first);
    }
    return e.result(0);
}

py::object resistance(const py_curve& pc, const values_arg& temps, const std::string& unit, bool strict) {
    // Shared by the two lambdas: the conversion stores the fault here and the message reads it.
    // This works because a strict loop stops at the first refusal, so the fault still belongs to
    // that value when the text is made. Going on past it would overwrite the reason.
    value_converter::fault why = value_converter::fault::none;
    return each_value(
        pc, temps, "t", unit, strict,
        [&why](const value_converter& conv, double temp, bool& refused_here) {
            // The fault, not a NaN result, tells whether the value was refused, because the
            // message needs the reason as well.
            const double r = conv.resistance(temp, why);
            refused_here = why != value_converter::fault::none;
            return r;
        },
        [&](const value_converter& conv, double temp) { return conv.refused(pc.name, temp, why); });
}

py::object temperature(const py_curve& pc, const values_arg& resistances, const std::string& unit, bool strict) {
    return each_value(
        pc, resistances, "r", unit, strict,
        [](const value_converter& conv, double r, bool& refused_here) {
            const double temp = conv.temperature(r);
            // In this direction the converter reports no reason; a NaN result is the sign that the
            // resistance has no temperature in the range. A NaN given also ends here, and
            // each_value then leaves it out of the refusals.
            refused_here = std::isnan(temp);
            return temp;
        },
        [&](const value_converter& conv, double r) { return conv.no_temperature(pc.name, r); });
}

// ---- tolerance classes and uncertainty -----------------------------------------

// The named tuples results come in, kept alive by the module's attributes.
PyObject* tolerance_type = nullptr;
PyObject* uncertainty_type = nullptr;

// The four tolerance columns of class cls on the curve, in the band unit of
// unit ('F' gives degF; 'C' and 'K' give K, which is degC).
std::vector<extra_column> tolerance_columns(const py_curve& pc, const std::string& cls, char unit, bool film) {
    calib_options o;
    // One class is asked for, so the list that calib_classes fills is read at its first place
    // below. An unknown class name raises here, before the temperatures are looked at.
    o.tolerance = {cls};
    std::vector<tol_class> classes;
    if (const std::string why = calib_classes(o, classes); !why.empty()) value_error(why);
    calib_table on{pc.c, pc.table.settings, pc.name};
    // A band is a width, not a position on a scale, so kelvin and degC share one setting: 0.3 degC
    // is 0.3 K but 0.54 degF. The change is made in the table built here; the curve's own settings
    // stay as they are.
    on.settings.unit = unit == 'F' ? 'F' : 'C';
    std::vector<extra_column> columns;
    const std::string why = add_tolerance_columns(classes[0], film ? element_build::film : element_build::wire_wound,
                                                  on, columns);
    if (!why.empty()) value_error(why);
    return columns;
}

// The equations and the columns work in degC, so temperatures pass through here first: 212 with
// 'F' and 373.15 with 'K' both become 100.
double to_c(double temp, char unit) { return unit == 'F' ? f_to_c(temp) : unit == 'K' ? k_to_c(temp) : temp; }

py::object tolerance(const py_curve& pc, const values_arg& temps, const std::string& cls, const std::string& unit,
                     bool film) {
    const char u = temperature_unit(unit);
    const std::vector<extra_column> columns = tolerance_columns(pc, cls, u, film);
    const value_converter conv(pc.table, pc.c, u);
    elementwise e({temps.value}, {"t"});
    // All four outputs are made before run, because making an array needs the GIL. Four is also
    // the most that elementwise can hold for scalar input. Their order is that of the columns and
    // of the tuple's fields: band, band_ohm, r_min, r_max.
    double* out[4] = {e.add_output(), e.add_output(), e.add_output(), e.add_output()};
    const double* in = e.input(0);
    run(e, [&] {
        for (std::size_t i = 0; i < e.size(); ++i) {
            value_converter::fault why;
            // The converter gets the temperature in the caller's unit, since it was built with
            // that unit, while the row point holds it in degC. Giving both the same number would
            // be wrong for 'F' and 'K'.
            const row_point p{to_c(in[i], u), conv.resistance(in[i], why)};
            for (std::size_t k = 0; k < 4; ++k) {
                // Two cases give NaN: the curve has no finite resistance at this temperature, or
                // the class has no band there. The columns are not asked in the first case, so
                // they never see a NaN resistance.
                const std::optional<double> v = std::isfinite(p.r_ohm) ? columns[k].value(p) : std::nullopt;
                out[k][i] = v ? *v : nan;
            }
        }
    });
    return py::handle(tolerance_type)(e.result(0), e.result(1), e.result(2), e.result(3));
}

py::object within_tolerance(const py_curve& pc, const values_arg& temps, const values_arg& measured,
                            const std::string& cls, const std::string& unit, bool film) {
    const char u = temperature_unit(unit);
    const std::vector<extra_column> columns = tolerance_columns(pc, cls, u, film);
    const value_converter conv(pc.table, pc.c, u);
    // t and r are broadcast together, so a column of 3 temperatures and a row of 4 readings give a
    // 3 by 4 array of answers. Single numbers for both give one Python bool.
    elementwise e({temps.value, measured.value}, {"t", "r"});
    bool* out = e.add_bool_output();
    const double *in_t = e.input(0), *in_r = e.input(1);
    run(e, [&] {
        for (std::size_t i = 0; i < e.size(); ++i) {
            value_converter::fault why;
            const row_point p{to_c(in_t[i], u), conv.resistance(in_t[i], why)};
            // Set first, so that the early continue leaves a definite False: the array's memory
            // comes with no values of its own.
            out[i] = false;
            if (why != value_converter::fault::none) continue;
            // Places 2 and 3 are r_min and r_max in the order of tolerance_columns. Both ends
            // count as within. A measured NaN fails both comparisons and so gives False, as does a
            // missing limit.
            const std::optional<double> lo = columns[2].value(p), hi = columns[3].value(p);
            out[i] = lo && hi && in_r[i] >= *lo && in_r[i] <= *hi;
        }
    });
    return e.result(0);
}

double coverage(double k) {
    // Written as not above 0 instead of as 0 or below, so that NaN, which fails every comparison,
    // is refused too. Infinity needs the second test.
    if (!(k > 0) || !std::isfinite(k))
        value_error("k: '" + (std::isnan(k) ? std::string("nan") : number_text(std::isfinite(k) ? k : 0)) +
                    "' is not a number above 0");
    return k;
}

// The four parts of a propagated uncertainty, for values of e whose points
// point(i) gives (none: no value there), with the input uncertainty in
// input 1 of e.
template <typename Point>
py::object uncertainty(const py_curve& pc, elementwise& e, propagate_dir dir, double k, const char* u_name,
                       Point point) {
    // Four new outputs beside the two inputs, in the order of the tuple's fields. None is written
    // over an input, because the message for a negative uncertainty reads input 1 again after the
    // loop.
    double* out[4] = {e.add_output(), e.add_output(), e.add_output(), e.add_output()};
    const double* u_in = e.input(1);
    refusal negative;
    run(e, [&] {
        for (std::size_t i = 0; i < e.size(); ++i) {
            // A negative uncertainty ends the whole call, unlike a point without a value, which
            // gives NaN in its own place. NaN is not below 0 and so passes this test; it ends as
            // NaN results further down.
            if (u_in[i] < 0) {
                negative.at = i;
                // Leaves the lambda only. The outputs are then partly unwritten, but the error
                // raised after run keeps them from being returned.
                return;
            }
            // point is called without the GIL for array input, so it may use just the converter
            // and the input pointers. An empty result means that the curve has no value there, and
            // point_uncertainty is then not called.
            const std::optional<row_point> p = point(i);
            const std::optional<propagation> r =
                p ? point_uncertainty(pc.c, pc.model(), dir, *p, u_in[i], k) : std::nullopt;
            // The four parts are NaN together: when there is no point, when the propagation gives
            // nothing, or when the input uncertainty is NaN or infinite. A result is therefore
            // complete or absent, never mixed.
            out[0][i] = r && std::isfinite(u_in[i]) ? r->u : nan;
            out[1][i] = r && std::isfinite(u_in[i]) ? r->expanded : nan;
            out[2][i] = r && std::isfinite(u_in[i]) ? r->u_input : nan;
            out[3][i] = r && std::isfinite(u_in[i]) ? r->u_model : nan;
        }
    });
    if (negative.found()) {
        negative.why = std::string(u_name) + ": '" + number_text(u_in[negative.at]) +
                       "' is not an uncertainty (a number of 0 or more)";
        refused(e, negative);
    }
    return py::handle(uncertainty_type)(e.result(0), e.result(1), e.result(2), e.result(3));
}

py::object resistance_uncertainty(const py_curve& pc, const values_arg& temps, const values_arg& u_t, double k,
                                  const std::string& unit) {
    const char u = temperature_unit(unit);
    const value_converter conv(pc.table, pc.c, u);
    elementwise e({temps.value, u_t.value}, {"t", "u_t"});
    const double* in = e.input(0);
    return uncertainty(pc, e, propagate_dir::r_from_t, coverage(k), "u_t", [&](std::size_t i) -> std::optional<row_point> {
        value_converter::fault why;
        const double r = conv.resistance(in[i], why);
        // Outside the curve's range there is no point, so the four parts become NaN; this method
        // has no strict form. Otherwise the point holds degC and ohm, whatever unit the caller
        // uses, which is why u_t is in kelvin for 'F' as well.
        if (why != value_converter::fault::none) return std::nullopt;
        return row_point{to_c(in[i], u), r};
    });
}

py::object temperature_uncertainty(const py_curve& pc, const values_arg& resistances, const values_arg& u_r, double k) {
    // Fixed to degC, because the temperature found goes straight into the row point. There is no
    // unit argument, since the result is a difference in kelvin.
    const value_converter conv(pc.table, pc.c, 'C');
    elementwise e({resistances.value, u_r.value}, {"r", "u_r"});
    const double* in = e.input(0);
    return uncertainty(pc, e, propagate_dir::t_from_r, coverage(k), "u_r", [&](std::size_t i) -> std::optional<row_point> {
        // The curve is inverted first: the slope is needed at the temperature that belongs to the
        // given resistance. The point then pairs that temperature with the resistance as given,
        // not with one computed back from it.
        const double temp = conv.temperature(in[i]);
        if (std::isnan(temp)) return std::nullopt;
        return row_point{temp, in[i]};
    });
}

// ---- tables ----------------------------------------------------------------------

// The table the options make of the curve's, as `resitab table` makes it:
// settings in out, its rows and its increment.
struct table_request {
    work_table table;
    row_span rows;
    double increment = 1;
};

using optional_text = std::optional<std::string>;

table_request table_of(const py_curve& pc, std::optional<long> low, std::optional<long> high,
                       std::optional<double> increment, const optional_text& unit, const optional_text& orientation) {
    // Works on a copy of the curve's table, so options given for one table do not stay with the
    // curve. Options left at None keep the settings in that copy.
    table_request q{pc.table, {}, 1};
    work_table& table = q.table;
    if (unit) {
        const char u = temperature_unit(*unit);
        // temperature_unit accepts kelvin because the conversions do, but a table has no such
        // setting, so it is refused here before take_unit could see it.
        if (u == 'K') value_error("unit 'K': a table is in 'C' or 'F'");
        take_unit(table, u);
    }
    if (orientation) {
        const std::string& o = *orientation;
        if (o == "t-r" || o == "tr")
            take_orientation(table, 0);
        else if (o == "r-t" || o == "rt")
            take_orientation(table, 1);
        else
            throw_python(PyExc_ValueError, utf8_str("orientation '" + echoed(o) + "': use 't-r' or 'r-t'"));
    }
    // The range comes after the unit and the orientation because low and high are counted in the
    // unit chosen above. One end alone is enough to enter; the other is passed on as not given.
    if (low || high)
        if (const std::optional<setting_refusal> r = take_range(table, low, high)) value_error(command_line_words(*r));
    // The increment comes last and is taken even when none is given, as the empty text: this step
    // is what fills the rows and the increment in q. It needs the final range, so it cannot move
    // up.
    const std::string step = increment ? typed(finite(*increment, "increment")) : "";
    if (const std::optional<setting_refusal> r = take_increment(table, step, q.rows, q.increment)) value_error(command_line_words(*r));
    return q;
}

py::object table_array(const py_curve& pc, std::optional<long> low, std::optional<long> high,
                       std::optional<double> increment, const optional_text& unit, const optional_text& orientation) {
    const table_request q = table_of(pc, low, high, increment, unit, orientation);
    const table_settings& s = q.table.settings;
    py::module_ np = py::module_::import("numpy");
    py::list fields;
    // The column names depend on the unit and the orientation, so they are taken from the table's
    // settings after the options were applied. Swapping the orientation swaps which quantity the
    // first field holds.
    fields.append(py::make_tuple(first_column_key(s), "<f8"));
    fields.append(py::make_tuple(second_column_key(s), "<f8"));
    // numpy.empty leaves the memory unset, so the loop below has to write both cells of all rows,
    // with NaN where there is no value.
    py::array rows = np.attr("empty")(q.rows.count, np.attr("dtype")(fields));
    // Two 8-byte fields without padding make a row of 16 bytes, so the array can be filled as one
    // run of doubles: row 3 is cells 6 and 7. Another field, or one of another size, would need
    // this arithmetic changed.
    double* cell = static_cast<double*>(rows.mutable_data());
    {
        py::gil_scoped_release unlocked;
        for (long long i = 0; i < q.rows.count; ++i) {
            // The first column is computed from the row's number, not by adding up the increment,
            // so row i does not depend on the rows before it. row_value reads the orientation from
            // the settings to know which way to convert.
            const double v = row_at(q.rows, i);
            const std::optional<double> second = row_value(v, s, pc.c);
            cell[2 * i] = v;
            cell[2 * i + 1] = second ? *second : nan;
        }
    }
    return rows;
}

// Bytes a writer puts on a stream, gathered in memory.
template <typename Write>
std::string captured(Write write) {
    char* data = nullptr;
    std::size_t size = 0;
    // The stream grows a buffer from malloc. data and size are sure to be up to date only after a
    // flush or a close, so the stream is closed before they are read, and the buffer is freed here
    // once its bytes are copied.
    FILE* out = open_memstream(&data, &size);
    if (!out) throw std::bad_alloc();
    const bool ok = write(out);
    std::fclose(out);
    std::string bytes = ok ? std::string(data, size) : std::string();
    std::free(data);
    // A failed write to memory is reported as a lack of memory, which Python sees as a
    // MemoryError. The test stands after the free so that the buffer is released on this way out
    // too.
    if (!ok) throw std::bad_alloc();
    return bytes;
}

// The table formats whose bytes are text: what table_text writes.
bool text_format(const output_format& f) { return !f.binary; }

py::str table_text(const py_curve& pc, const std::string& format, std::optional<long> low, std::optional<long> high,
                   std::optional<double> increment, const optional_text& unit, const optional_text& orientation,
                   std::optional<long> decimals) {
    // An unknown name and a binary format get the same message. The list in it is filtered by the
    // same text_format test, so it offers just the names this function accepts.
    const output_format* f = find_format("table", format);
    if (!f || !text_format(*f))
        throw_python(PyExc_ValueError,
                     utf8_str("format '" + echoed(format) + "': use " +
                              format_list("table", "or", [](const output_format& g) { return "'" + std::string(g.name) + "'"; },
                                          text_format)));
    int places = -1;
    if (decimals) {
        // The limits are tested on the long before it is narrowed to int; a huge number would
        // otherwise be cut down and might pass. Without decimals, places stays -1, which cannot be
        // confused with a wish for 0 decimals.
        const long d = *decimals;
        if (d < 0 || d > 17) value_error("decimals: '" + std::to_string(d) + "' is not a whole number in 0..17");
        places = static_cast<int>(d);
    }
    const table_request q = table_of(pc, low, high, increment, unit, orientation);
    table_output t = q.table.output(q.rows, q.increment);
    t.decimals = places;
    const table_writer write = std::get<table_writer>(f->writer);
    // Both results are declared outside the block because they are filled without the GIL and
    // looked at once it is held again. A writer can fail in two ways: it returns a problem, raised
    // below as a RuntimeError, or the memory stream sets its error flag, which captured turns into
    // bad_alloc.
    std::string bytes;
    std::optional<output_problem> problem;
    {
        py::gil_scoped_release unlocked;
        bytes = captured([&](FILE* out) {
            problem = write(out, t);
            return !std::ferror(out);
        });
    }
    if (problem) throw_python(PyExc_RuntimeError, message(problem->message));
    // The writers' bytes are UTF-8 already, as the command line writes them.
    return utf8_str(bytes);
}

std::string curve_repr(const py_curve& pc) {
    const value_converter conv(pc.table, pc.c, 'C');
    // A custom curve has no description, so the name of its equation's family stands in for it, or
    // nothing when there is no family either.
    std::string what = pc.table.info.empty() ? std::string(pc.c.family ? pc.c.family->name : "") : pc.table.info;
    return "<resitab.Curve " + cp437::to_utf8(pc.name) + ": " + cp437::to_utf8(what) + ", " +
           number_text(conv.low()) + ".." + number_text(conv.high()) + " degC>";
}

// ---- fits ------------------------------------------------------------------------------

struct py_fit {
    // fit_of fills exactly one of fitted and curve_problem. A fit whose values the table limits
    // refuse is still a result: its parameters, residuals and model text can be read, and only
    // asking for the curve raises.
    fit_report report;
    std::string model_text;    // the model file fit --model writes
    curve_ptr fitted;          // the model file's curve, or null
    std::string curve_problem; // why there is none (the custom-table limits refuse it)
};

// Measured points from arrays, checked as the points file reader checks
// each line's values.
using optional_values = std::optional<values_arg>;

points_file points_of(const values_arg& temps, const values_arg& resistances, const optional_values& u_r,
                      const optional_values& u_t) {
    // inputs and names grow in step, since names[k] is what a message calls input k. The order is
    // t, r, then u_r and u_t as far as they are given.
    std::vector<py::handle> inputs = {temps.value, resistances.value};
    std::vector<const char*> names = {"t", "r"};
    if (u_r) {
        inputs.push_back(u_r->value);
        names.push_back("u_r");
    }
    if (u_t) {
        inputs.push_back(u_t->value);
        names.push_back("u_t");
    }
    // Broadcasting lets one number stand for all points: five temperatures with u_r=0.001 give
    // each point that uncertainty. The copies also mean that the fit does not depend on arrays the
    // caller may change later.
    elementwise e(inputs, names);
    points_file pts;
    pts.has_u_r = u_r.has_value();
    pts.has_u_t = u_t.has_value();
    for (std::size_t i = 0; i < e.size(); ++i) {
        // The position is the flat one, from 0 as Python counts: the third temperature is "t[2]".
        // Single numbers get no index. This loop runs with the GIL held, so it may raise at once.
        const std::string at = e.scalar() ? "" : "[" + std::to_string(i) + "]";
        for (std::size_t k = 0; k < inputs.size(); ++k)
            if (!std::isfinite(e.input(k)[i]))
                value_error(std::string(names[k]) + at + " is not a finite number");
        cal_point p;
        p.t_c = e.input(0)[i];
        p.r_ohm = e.input(1)[i];
        // The points count from 1 here, like the lines of a points file, while the messages of
        // this function count from 0.
        p.line = static_cast<int>(i + 1);
        // All inputs of the point were found finite above, so these comparisons need not allow for
        // NaN.
        if (p.t_c < -273.15) value_error("t" + at + " = " + number_text(p.t_c) + " is below absolute zero");
        if (!(p.r_ohm > 0)) value_error("r" + at + " = " + number_text(p.r_ohm) + " is not above 0");
        // The place of the optional inputs depends on which were given. With both, u_r is input 2
        // and u_t input 3; with u_t alone, u_t is input 2, because k has not moved.
        std::size_t k = 2;
        if (pts.has_u_r) p.u_r = e.input(k++)[i];
        if (pts.has_u_t) p.u_t = e.input(k)[i];
        if (p.u_r < 0) value_error("u_r" + at + " = " + number_text(p.u_r) + " is negative");
        if (p.u_t < 0) value_error("u_t" + at + " = " + number_text(p.u_t) + " is negative");
        pts.points.push_back(p);
    }
    return pts;
}

std::optional<double> optional_ohm(std::optional<double> v, const char* name) {
    // No value stays no value, which tells the fit to find R0 or R at the triple point itself. A
    // given one must be finite and above 0; the negated comparison refuses NaN as well.
    if (!v) return std::nullopt;
    const double x = *v;
    if (!(x > 0) || !std::isfinite(x))
        value_error(std::string(name) + ": '" + (std::isfinite(x) ? number_text(x) : "nan") + "' is not a resistance above 0");
    return x;
}

std::shared_ptr<py_fit> fit_of(const fit_report& report) {
    // The fit reports points it cannot use as a text, not as an exception, because it runs without
    // the GIL. Here the lock is held again and the text becomes a ValueError.
    if (!report.error.empty()) value_error(report.error);
    auto f = std::make_shared<py_fit>();
    f->report = report;
    f->model_text = model_to_json(fit_document(report, "", 'C'));
    work_table table;
    // The curve is not taken from the report but read back from the model text, so Fit.curve is
    // the curve a user gets from the written file, with the same checks. A refusal is kept as text
    // and does not lose the fit.
    if (const std::string why = table_of_file(*bundled(), f->model_text, table); why.empty())
        f->fitted = make_curve(table);
    else
        f->curve_problem = why;
    return f;
}

std::shared_ptr<py_fit> fit_cvd_of(const values_arg& temps, const values_arg& resistances, const optional_values& u_r,
                                   const optional_values& u_t, std::optional<double> r0) {
    // The arguments are checked and copied into plain structures while the GIL is held. The fit
    // then works on those alone, so other Python threads can run during it, and its report is
    // turned into Python objects after the block.
    const points_file pts = points_of(temps, resistances, u_r, u_t);
    const std::optional<double> held = optional_ohm(r0, "r0");
    fit_report report;
    {
        py::gil_scoped_release unlocked;
        report = fit_cvd(pts, held);
    }
    return fit_of(report);
}

std::shared_ptr<py_fit> fit_its90_of(const values_arg& temps, const values_arg& resistances, std::optional<int> low,
                                     std::optional<int> high, const optional_values& u_r, const optional_values& u_t,
                                     std::optional<double> r_tpw) {
    // 0 stands for "no subrange" from here on. The range tests still ask whether an argument was
    // given, so that low=0 is refused and not taken for None.
    const int lo = low.value_or(0), hi = high.value_or(0);
    if (low && (lo < 1 || lo > 5)) value_error("low: '" + std::to_string(lo) + "' is not a subrange of 1..5");
    if (high && (hi < 6 || hi > 11))
        value_error("high: '" + std::to_string(hi) + "' is not a subrange of 6..11");
    if (!lo && !hi) value_error("give the subrange below 0.01 degC (low, 1 to 5), the one from it (high, 6 to 11), or both");
    if (lo == 5 && hi) value_error("low 5 stands alone: subrange 5 spans both sides of 0.01 degC");
    const points_file pts = points_of(temps, resistances, u_r, u_t);
    const std::optional<double> given = optional_ohm(r_tpw, "r_tpw");
    fit_report report;
    {
        py::gil_scoped_release unlocked;
        // The first place must hold a subrange and the second may be 0. low 4 and high 7 give (4,
        // 7), low 4 alone gives (4, 0), and high 7 alone moves up to (7, 0).
        report = fit_its90_subranges(pts, lo ? lo : hi, lo ? hi : 0, given);
    }
    return fit_of(report);
}

void write_model(const py_fit& f, const path_arg& path) {
    const std::string name = fs_bytes(path.value);
    // By the rule of every file the command line writes: whole or not at all.
    output_file out;
    if (const std::string why = out.open(name); !why.empty())
        os_error(out.error(), utf8_str(echoed(name) + ": cannot write: " + why));
    std::fwrite(f.model_text.data(), 1, f.model_text.size(), out.stream()); // an error shows when it is finished
    // The result must be looked at: commit is what reports an earlier failed write as well as its
    // own. It returns an errno, from which the OSError subclass and the message's text are both
    // made.
    if (const int err = out.commit()) os_error(err, utf8_str(echoed(name) + ": cannot write: " + std::strerror(err)));
}

py::object residuals(const fit_report& r) {
    py::module_ np = py::module_::import("numpy");
    py::list fields;
    for (const char* name : {"t_degC", "R_ohm", "fit_ohm", "residual_mohm", "residual_mK"})
        fields.append(py::make_tuple(name, "<f8"));
    // One row for each point of the report, its memory unset until the loop below fills it. A row
    // is five doubles without padding, and the loop writes them one after another, so its order
    // must stay that of the field names above.
    py::array rows = np.attr("empty")(r.residuals.size(), np.attr("dtype")(fields));
    double* cell = static_cast<double*>(rows.mutable_data());
    for (const fit_residual& f : r.residuals) {
        *cell++ = f.t_c;
        *cell++ = f.r_ohm;
        *cell++ = f.r_fit;
        *cell++ = f.mohm;
        *cell++ = f.mk;
    }
    return rows;
}

// ---- the docstrings ----------------------------------------------------------------------

const char* const module_doc = R"(Resistance thermometers (RTDs) by the engine of the resitab program.

The curves of the program's catalogue (platinum Callendar-Van Dusen and
ITS-90, copper, nickel-iron, nickel), custom Callendar-Van Dusen sets,
ITS-90 subrange deviation functions, table and model files, fits of
measured points, tolerance classes and propagated uncertainty.  The numbers
are the command line's bit for bit: resitab.curve("PE1").temperature(r)
equals `resitab convert PE1 ROHM`.

    >>> import resitab
    >>> pt100 = resitab.curve("PE1")
    >>> pt100.resistance(100.0)
    138.50549999999998
    >>> pt100.resistance([0, 100, 200]).tolist()
    [100.0, 138.50549999999998, 175.85600000000002]
    >>> pt100.temperature(100.0)
    0.0

Values: a Python number gives a float, anything else (lists, NumPy arrays
of any shape, NumPy scalars, float32) an array of float64 of its shape.
Temperatures are in 'C' (the default), 'F' or 'K'; resistances in ohm.  A
value outside a curve's range (Curve.range) gives NaN, or with strict=True
a ValueError naming the first such value and its index; NaN in gives NaN
out.  Array work runs without the GIL, so threads may share a curve.

Refusals are exceptions with the command line's messages: ValueError for a
value (an unknown code, coefficients out of their limits, a damaged file's
content), OSError for a file that cannot be read or written.

The catalogue is the one built into the module (a RESITAB.DAT in the
current folder changes nothing); resitab.catalogue(path) reads another.
)";

} // namespace

} // namespace resitab::python

using namespace resitab;
using namespace resitab::python;

PYBIND11_MODULE(_engine, m) {
    m.doc() = module_doc;
    // The classes and tuples are the package's (resitab.Curve), in their
    // reprs and in the signatures help() shows, wherever they are defined.
    const py::object own_name = m.attr("__name__");
    // pybind11 reads the module's name each time a class or function is defined on it and stores
    // it as their __module__. The name is therefore changed before the first definition and put
    // back after the last.
    m.attr("__name__") = "resitab";
    m.attr("__version__") = version;

    py::module_ collections = py::module_::import("collections");
    // The field order matters here: tolerance() passes its four results by position, so a field
    // moved in this list would carry another's numbers.
    py::object tolerance_tuple = collections.attr("namedtuple")(
        "Tolerance", py::make_tuple("band", "band_ohm", "r_min", "r_max"), "module"_a = "resitab");
    tolerance_tuple.attr("__doc__") =
        "A tolerance class's band at a temperature: band, its half-width in the unit's degrees (K for 'C' and "
        "'K'); band_ohm, the same in ohm through the curve's slope; r_min and r_max, the resistances it allows.  "
        "NaN outside the class's range.";
    py::object uncertainty_tuple = collections.attr("namedtuple")(
        "Uncertainty", py::make_tuple("u", "expanded", "u_input", "u_model"), "module"_a = "resitab");
    uncertainty_tuple.attr("__doc__") =
        "A propagated uncertainty: u, the combined standard uncertainty; expanded, k times u; u_input, the part "
        "of the input's uncertainty; u_model, the part of the curve's coefficients (0 without a covariance).";
    m.attr("Tolerance") = tolerance_tuple;
    m.attr("Uncertainty") = uncertainty_tuple;
    tolerance_type = tolerance_tuple.ptr();
    uncertainty_type = uncertainty_tuple.ptr();

    // The classes first, so that every signature names them.
    py::class_<py_curve, std::shared_ptr<py_curve>> curve_class(m, "Curve", R"(One sensor curve: its equation, coefficients, R0 and range.

Made by resitab.curve(), resitab.cvd(), resitab.its90(), a Catalogue, or a
fit (Fit.curve).  Immutable, and safe to share between threads.)");
    py::class_<py_catalogue, std::shared_ptr<py_catalogue>> catalogue_class(m, "Catalogue", R"(The curves of a catalogue, by code.

A read-only mapping from code to Curve: catalogue["PE1"] (any case), in,
len, iteration over the codes, keys(), values(), items(), get().  Made by
resitab.catalogue().)");
    py::class_<py_fit, std::shared_ptr<py_fit>> fit_class(m, "Fit", R"(A fit of measured points: the curve, its covariance, residuals and chi-square.

Made by resitab.fit_cvd() and resitab.fit_its90().)");

    catalogue_class
        .def_property_readonly(
            "path", [](const py_catalogue& c) -> py::object { return c.path ? py::object(utf8_str(*c.path)) : py::none(); },
            "The file the catalogue was read from, or None for the one built into the module.")
        .def(
            "__getitem__",
            [](const py_catalogue& c, const std::string& code) {
                // A code that is not found comes back as null and becomes a KeyError, the error
                // Python expects of a mapping, where resitab.curve() raises a ValueError for the
                // same code.
                if (curve_ptr found = catalogue_curve(c, code)) return found;
                throw_python(PyExc_KeyError, utf8_str(code + ": no such table in the catalogue"));
            },
            "code"_a, "The curve of a code (any case, blanks around it ignored); KeyError when there is none.")
        .def(
            "__contains__",
            [](const py_catalogue& c, const py::object& code) {
                // An object that is no str is answered with False, as a dict does for a key it
                // lacks, and is not cast, which would raise. Finding the code builds its curve,
                // which is then dropped.
                return py::isinstance<py::str>(code) && catalogue_curve(c, code.cast<std::string>()) != nullptr;
            },
            "code"_a)
        .def("__len__", [](const py_catalogue& c) { return c.entries->entries.size(); })
        .def(
            "keys", [](const py_catalogue& c) { return each_entry(c, [](const work_table& entry) { return text(entry.code()); }); },
            "The codes, in the catalogue's order.")
        .def(
            "values", [](const py_catalogue& c) { return each_entry(c, [](const work_table& entry) { return make_curve(entry); }); },
            "The curves, in the catalogue's order.")
        .def(
            "items",
            [](const py_catalogue& c) {
                return each_entry(c, [](const work_table& entry) { return py::make_tuple(text(entry.code()), make_curve(entry)); });
            },
            "(code, curve) pairs, in the catalogue's order.")
        .def(
            "get",
            [](const py_catalogue& c, const std::string& code, const py::object& fallback) -> py::object {
                // Returns the caller's default as the very object given, which is why both ways
                // out have the type of a general Python object.
                if (curve_ptr found = catalogue_curve(c, code)) return py::cast(found);
                return fallback;
            },
            "code"_a, "default"_a = py::none(), "The curve of a code, or default when there is none.")
        .def("__iter__", [](const py::object& self) { return self.attr("keys")().attr("__iter__")(); })
        .def("__repr__", [](const py_catalogue& c) {
            return "<resitab.Catalogue of " + std::to_string(c.entries->entries.size()) + " curves" +
                   (c.path ? " from " + *c.path : std::string(" (built in)")) + ">";
        });
    // Registering makes isinstance(c, Mapping) true but adds no methods, unlike inheriting from
    // Mapping. That is why keys, values, items, get and the rest are all defined by hand above.
    py::module_::import("collections.abc").attr("Mapping").attr("register")(catalogue_class);

    curve_class
        .def_property_readonly("code", [](const py_curve& pc) { return text(pc.name); },
                               "The table's code: a catalogue code, PX for a custom Callendar-Van Dusen set, PIX for an "
                               "ITS-90 deviation, a code with its last letter X for a custom R0.")
        .def_property_readonly("description", [](const py_curve& pc) { return text(pc.table.info); },
                               "The catalogue's description ('' for a custom curve).")
        .def_property_readonly("element", [](const py_curve& pc) { return std::string(element_of(pc.table.entry)); },
                               "'Platinum', 'Copper', 'Nickel-Iron' or 'Nickel'.")
        .def_property_readonly("family",
                               [](const py_curve& pc) { return std::string(pc.c.family ? pc.c.family->name : ""); },
                               "The equation's family, e.g. 'Callendar-Van Dusen'.")
        .def_property_readonly("coefficient_set", [](const py_curve& pc) { return std::string(pc.c.set); },
                               "The coefficient set or function pair bound, as `resitab list` names it "
                               "('tcr385055', 'its90', 'copper', ...).")
        .def_property_readonly("r0", [](const py_curve& pc) { return pc.c.r0; },
                               "R0 in ohm (R at the triple point of water for an ITS-90 curve).")
        .def_property_readonly(
            "tcr",
            [](const py_curve& pc) -> py::object {
                // The stored number is compared with a small threshold, not with 0: a TCR such as
                // 0.00385 lies far above 1e-5, and anything at or below it counts as having none.
                return pc.table.entry.tcr > 1e-5f ? py::object(py::float_(pc.table.entry.tcr)) : py::none();
            },
            "The catalogue's TCR (alpha) per degC, or None for a custom curve.")
        .def_property_readonly(
            "range",
            [](const py_curve& pc) {
                // Taken from the converter that resistance() and temperature() use, so the two
                // ends are the limits those methods apply. equation_range below comes from the
                // curve itself and may differ.
                const value_converter conv(pc.table, pc.c, 'C');
                return py::make_tuple(conv.low(), conv.high());
            },
            "(lowest, highest) in degC: the entry's range as `resitab list` shows it (a model file's fitted range). "
            "Values outside it have no result.")
        .def_property_readonly("equation_range", [](const py_curve& pc) { return py::make_tuple(pc.c.low_c, pc.c.high_c); },
                               "(lowest, highest) in degC where the curve's equation holds.")
        .def_property_readonly("coefficients", &coefficients,
                               "The coefficients by name: A, B, C; a4, b4, a8, b8; a subrange's own (a7, b7, c7...). "
                               "Empty for a curve without any (copper, nickel, the ITS-90 reference function).")
        .def_property_readonly("covariance", [](const py_curve& pc) { return covariance_of(pc.model()); },
                               "(names, matrix) of the coefficients' covariance a fit or a model file gives, or "
                               "None.")
        .def("resistance", &resistance, "t"_a, "unit"_a = "C", "strict"_a = false,
             R"(The resistance in ohm at temperature t (a number or an array-like).

unit: 'C', 'F' or 'K'.  Outside Curve.range, or where the curve has no
value, the result is NaN; with strict=True that is a ValueError naming the
first such value (and its index).  The same numbers as `resitab convert
CODE 100C`.)")
        .def("temperature", &temperature, "r"_a, "unit"_a = "C", "strict"_a = false,
             R"(The temperature at resistance r in ohm (a number or an array-like).

unit: 'C', 'F' or 'K' for the result.  A resistance whose temperature lies
outside Curve.range gives NaN (or with strict=True a ValueError naming the
first such value and its index).  A resistance at an end of the range
comes back as the end, as `resitab convert CODE 138.5ohm` gives it.)")
        .def("tolerance", &tolerance, "t"_a, "cls"_a, "unit"_a = "C", "film"_a = false,
             R"(The band of tolerance class cls at temperature t: a Tolerance (band, band_ohm, r_min, r_max).

cls: 'AA', 'A', 'B', 'C' (IEC 60751; film=True for film elements, default
wire-wound) or 'ASTM-A', 'ASTM-B' (ASTM E1137).  band is in the unit's
degrees (degF for 'F', K otherwise).  NaN outside the class's range or the
curve's.  ValueError for a curve the classes do not apply to (they are
defined for platinum Callendar-Van Dusen curves of alpha 0.00385).)")
        .def("within_tolerance", &within_tolerance, "t"_a, "r"_a, "cls"_a, "unit"_a = "C", "film"_a = false,
             R"(Whether resistance r measured at temperature t lies within class cls (r_min <= r <= r_max).

t and r broadcast against each other.  False where the class has no band
at t or the curve no value.)")
        .def("resistance_uncertainty", &resistance_uncertainty, "t"_a, "u_t"_a, "k"_a = 2.0, "unit"_a = "C",
             R"(The uncertainty in ohm of the resistance at t from the standard uncertainty u_t (K) of t: an Uncertainty.

First order (GUM) through the curve's slope, plus the coefficients' part
when the curve has a covariance (a fit, a model file); expanded is k times
u.  As `resitab convert CODE 100C --u-t U` computes it.)")
        .def("temperature_uncertainty", &temperature_uncertainty, "r"_a, "u_r"_a, "k"_a = 2.0,
             R"(The uncertainty in K of the temperature at r from the standard uncertainty u_r (ohm) of r: an Uncertainty.

As `resitab convert CODE 138.5ohm --u-r U` computes it.)")
        .def("table", &table_array, "low"_a = py::none(), "high"_a = py::none(), "increment"_a = py::none(),
             "unit"_a = py::none(), "orientation"_a = py::none(),
             R"(The table as a NumPy structured array, the rows `resitab table` makes.

low, high: the range in whole degrees of the unit; increment: the step of
the first column; unit: 'C' or 'F'; orientation: 't-r' (temperature first)
or 'r-t'.  None keeps the curve's own setting (a table file's, or the
defaults).  The fields are the JSON column keys, e.g. temperature_degC and
resistance_ohm; NaN where a row has no value.)")
        .def("table_text", &table_text, "format"_a = "csv", "low"_a = py::none(), "high"_a = py::none(),
             "increment"_a = py::none(), "unit"_a = py::none(), "orientation"_a = py::none(),
             "decimals"_a = py::none(),
             R"(The table as the text `resitab table -f FORMAT` writes, for each of its
text formats: 'printer', 'column', 'csv' or 'json'.

The other arguments as for table(); decimals (csv, json): 0 to 17 fixed
decimals instead of the shortest text that reads back to each double.)")
        .def("__repr__", &curve_repr);

    fit_class
        .def_property_readonly(
            "curve",
            [](const py_fit& f) {
                // The reason was stored when the fit was made and is raised at each access, so a
                // script meets it only if it asks for the curve.
                if (!f.fitted) value_error(f.curve_problem);
                return f.fitted;
            },
            "The fitted curve, as the model file write_model writes makes it; ValueError when the custom-table limits "
            "refuse the fitted values.")
        .def_property_readonly(
            "parameters",
            [](const py_fit& f) {
                const curve_model& model = f.report.model;
                py::tuple names(model.params.size());
                // In the order of params, which is also the order of the rows and columns of the
                // covariance; the three must stay in step.
                for (std::size_t i = 0; i < model.params.size(); ++i) names[i] = param_name(model, model.params[i]);
                return names;
            },
            "The names of the fitted parameters, in the covariance's order ('R0', 'A', 'B', 'C'; 'R_TPW', 'a4', ...).")
        .def_property_readonly(
            "values",
            [](const py_fit& f) {
                const curve_model& model = f.report.model;
                py::dict out;
                for (model_param p : model.params) out[param_name(model, p)] = param_value(model, p);
                return out;
            },
            "The fitted parameters' values by name.")
        .def_property_readonly(
            "uncertainties",
            [](const py_fit& f) -> py::object {
                const curve_model& model = f.report.model;
                if (!f.report.uncertainty_known) return py::none();
                py::dict out;
                // The uncertainty is asked for by position, not by parameter as the value is, so
                // the loop needs the index.
                for (std::size_t i = 0; i < model.params.size(); ++i) out[param_name(model, model.params[i])] = param_uncertainty(model, i);
                return out;
            },
            "The standard uncertainties of the parameters by name, or None when the fit could not estimate them "
            "(see note).")
        .def_property_readonly(
            "covariance",
            [](const py_fit& f) -> py::object {
                // The covariance is withheld when the report says the uncertainties are unknown,
                // even if the model holds a matrix. covariance_of gives a pair of names and
                // matrix; the names are dropped, since the parameters property gives them in the
                // same order.
                const py::object c = f.report.uncertainty_known ? covariance_of(&f.report.model) : py::none();
                if (c.is_none()) return c;
                return py::reinterpret_borrow<py::tuple>(c)[1];
            },
            "The parameters' covariance matrix (in the order of parameters), or None when unknown.")
        .def_property_readonly("residuals", [](const py_fit& f) { return residuals(f.report); },
                               "Every point against the fitted curve: a structured array of t_degC, R_ohm, fit_ohm, "
                               "residual_mohm and residual_mK (measured minus fitted).")
        .def_property_readonly(
            "chi2", [](const py_fit& f) -> py::object { return f.report.weighted ? py::object(py::float_(f.report.chi2)) : py::none(); },
            "Chi-square of a fit weighted by the points' uncertainties (u_r, u_t), or None.")
        .def_property_readonly("dof", [](const py_fit& f) { return f.report.dof; },
                               "Degrees of freedom: the points fitted less the parameters.")
        .def_property_readonly("points", [](const py_fit& f) { return f.report.n_used; },
                               "The number of points that entered the fit.")
        .def_property_readonly("weighted", [](const py_fit& f) { return f.report.weighted; },
                               "True when the points' uncertainties weighted the fit.")
        .def_property_readonly(
            "note",
            [](const py_fit& f) -> py::object {
                return f.report.uncertainty_note.empty() ? py::none() : py::object(text(f.report.uncertainty_note));
            },
            "Why the fit gives no uncertainties, or None.")
        .def("model_text", [](const py_fit& f) { return text(f.model_text); },
             "The model file (JSON) of the fit, as `resitab fit --model` writes it.")
        .def("write_model", &write_model, "path"_a,
             R"(Writes the model file of the fit to path, whole or not at all.

`resitab convert PATH ...`, `resitab table PATH` and resitab.curve(PATH)
then use the fitted curve.  OSError when it cannot be written.)")
        .def("__repr__", [](const py_fit& f) {
            const curve_model& model = f.report.model;
            std::string s = "<resitab.Fit of " + std::to_string(f.report.n_used) + " points:";
            // Each parameter is added as " name=value", so the text reads like "<resitab.Fit of 5
            // points: R0=100 A=...>" with the names the model has.
            for (model_param p : model.params) s += std::string(" ") + param_name(model, p) + "=" + number_text(param_value(model, p));
            return s + ">";
        });

    // py::kw_only makes the arguments after it keyword-only, so a catalogue cannot be taken for r0
    // by its position. The names and defaults are listed in the order of curve_of's parameters,
    // which is how pybind11 matches them.
    m.def("curve", &curve_of, "source"_a, "r0"_a = py::none(), py::kw_only(), "catalogue"_a = py::none(),
          R"(The curve source names, by the command line's rule for CURVE.

source: a catalogue code (any case), or a table file (.TBL) or model file
(JSON) by its path (a str with a directory or ending in .TBL or .json, or
any os.PathLike); a name that is no code is tried as a file.  A table
file's settings become the defaults of Curve.table().  r0: a custom R0 in
ohm (0.99 to 6000), as --r0.  catalogue: a Catalogue to look codes up in
(default: the built-in one).  ValueError for an unknown code or a refused
file, OSError for a file that cannot be read.)");
    m.def("cvd", &cvd_curve, "a"_a, "b"_a, "c"_a, "r0"_a = 100.0,
          R"(A custom Callendar-Van Dusen curve R = R0(1 + At + Bt^2 + C(t - 100)t^3).

The limits --cvd applies: A in 3.8e-3..4.9e-3, B in -1e-6..-1e-7, C in
-1e-11..0.1, R0 in 0.99..6000 ohm; ValueError otherwise.  The curve is
`resitab table PE1 --cvd A,B,C --r0 R0`'s.)");
    m.def("its90", &its90_of, "r_tpw"_a, "subranges"_a,
          R"(An ITS-90 curve of a thermometer's deviation functions, as a calibration certificate gives them.

r_tpw: R at the triple point of water, ohm.  subranges: {number: coefficients}
for one subrange, or one of 1 to 4 with one of 6 to 11; coefficients in the
subrange's order or by name, e.g. {4: (a4, b4), 7: {'a7': ..., 'b7': ...,
'c7': ...}}.  The curve of the version-2 model file of those values over
the union of the subranges, checked by the model-file reader (ValueError
with its message).)");
    m.def(
        "catalogue",
        [](const std::optional<path_arg>& path) {
            auto c = std::make_shared<py_catalogue>();
            // Without a path the new object points at the shared built-in entries and its own path
            // stays empty, which the path property shows as None and the repr as "(built in)".
            if (!path) {
                c->entries = bundled();
                return c;
            }
            const std::string name = fs_bytes(path->value);
            std::string bytes;
            // The reader returns only a text, so the cause is taken from errno. It is cleared
            // first, or a value left by some earlier call would be taken for this one's.
            errno = 0;
            if (const std::string why = read_user_file(name, bytes); !why.empty()) {
                // A file that is too long fails by the program's own rule, so it is given EFBIG
                // whatever errno holds. Other failures use errno, or EIO when none was set, so
                // that the OSError always has a number.
                const int err = why == user_file_too_long ? EFBIG : errno ? errno : EIO;
                os_error(err, message(echoed(name) + ": " + why, echoed(name)));
            }
            auto entries = std::make_shared<work_catalogue>();
            // The text is read into a new catalogue that joins the result only once all of it was
            // accepted. A damaged line raises, and no partly filled Catalogue reaches the script.
            if (const std::string why = take_catalogue_text(bytes, name, *entries); !why.empty()) value_error(why, name);
            c->entries = entries;
            c->path = name;
            return c;
        },
        "path"_a = py::none(),
        R"(A Catalogue: the one built into the module, or with path the catalogue file there (RESITAB.DAT's form).

ValueError for a damaged line (the message names it), OSError for a file
that cannot be read.)");
    // u_r may be given by position as the third argument, but u_t and r0 by name only, so that an
    // uncertainty in kelvin or a resistance to hold is not passed by a slip of order.
    m.def("fit_cvd", &fit_cvd_of, "t"_a, "r"_a, "u_r"_a = py::none(), py::kw_only(), "u_t"_a = py::none(),
          "r0"_a = py::none(),
          R"(Fits the Callendar-Van Dusen equation to points (t in degC, r in ohm): a Fit.

As `resitab fit POINTS`: R0, A and B from the points, C too when points below
0 degC are given; r0 holds R0 instead of fitting it.  u_r (ohm) and u_t (K),
the points' standard uncertainties (numbers or arrays), weight the fit.
ValueError for points the fit refuses, with the command line's message.)");
    // low and high have no default on purpose of the call's form: both must be written, with None
    // for a side that is not fitted, and fit_its90_of refuses None for both.
    m.def("fit_its90", &fit_its90_of, "t"_a, "r"_a, "low"_a, "high"_a, "u_r"_a = py::none(), py::kw_only(),
          "u_t"_a = py::none(), "r_tpw"_a = py::none(),
          R"(Fits ITS-90 deviation functions of subranges low (1 to 5, or None) and high (6 to 11, or None): a Fit.

As `resitab fit POINTS --kind its90 --low LOW --high HIGH`.  R at the triple
point of water from r_tpw, or from the points at 0.01 degC.  u_r and u_t as
for fit_cvd.)");
    // Put back only here, because a class or function defined after this line would carry the
    // extension's own name in its repr and help text.
    m.attr("__name__") = own_name;
}
