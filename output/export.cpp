/*
 * Turns a computed table into CSV or JSON text and describes its curve as a JSON object.
 * rows_between settles which first-column values a table has; the writers then walk the row
 * numbers, taking the value from row_at, the computed one from row_value and extra columns from a
 * row_point made of both. CSV passes through a local block buffer, JSON through json_writer, and a
 * failed write comes back as false. Parts of a table join up because the heading belongs to row 0
 * and the JSON closing to the last row. The text of table_json_meta is meant for write_json, which
 * inserts it unquoted.
 */
#include "output/export.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calc/family.h"
#include "calc/its90_sub.h"
#include "calc/units.h"

namespace resitab {

namespace {

// Rows are gathered in a block of this size and written in one call, which
// keeps the cost of the stream out of the per-row work.
constexpr std::size_t block_size = 1 << 16;

// Invariant: used never passes block_size. The buffer is a member, so an object takes more than 64
// KiB and write_csv keeps it on the heap.
struct block_writer {
    FILE* out;
    char buf[block_size];
    std::size_t used = 0;
    bool failed = false;
    int error = 0; // errno of the first failed write

    // Makes room for n more bytes (n < block_size).
    char* room(std::size_t n) {
        // The buffer may fill to the last byte: with used at 65530, 6 more bytes still fit, while
        // a seventh empties the block first and the text starts at buf again.
        if (used + n > block_size) flush();
        return buf + used;
    }
    void put(std::string_view s) {
        // Such a text does not go through room, whose n must stay below block_size. The gathered
        // bytes are flushed first, so that the output keeps its order.
        if (s.size() >= block_size) {
            flush();
            write(s.data(), s.size());
            return;
        }
        std::memcpy(room(s.size()), s.data(), s.size());
        used += s.size();
    }
    void put_number(double v, int decimals) {
        // The length is known once the text is written, so room is asked for the full
        // number_text_size. room may flush and reset used; += evaluates its right side first, so
        // the length is added to the value after that reset.
        used += number_text(v, decimals, room(number_text_size));
    }
    void put_char(char c) {
        *room(1) = c;
        ++used;
    }
    void write(const char* p, std::size_t n) {
        // After the first failure later bytes are dropped, so error keeps the errno of that first
        // failure and the output has no gap followed by more text.
        if (failed) return;
        // errno is cleared so that a value left by some earlier call is not taken for the cause of
        // this write's failure.
        errno = 0;
        if (std::fwrite(p, 1, n, out) != n) {
            failed = true;
            error = errno;
        }
    }
    void flush() {
        if (used) write(buf, used);
        // Reset even when the write failed: the buffer goes on accepting bytes without overflowing
        // until the caller notices failed.
        used = 0;
    }
    // False on a write error, with errno telling which.
    bool finish() {
        flush();
        if (!failed) {
            errno = 0;
            // fwrite may have left bytes in the stream's own buffer, so an error such as a full
            // disk can first show at fflush. ferror also catches an error the stream already
            // carried.
            if (std::fflush(out) == 0 && !std::ferror(out)) return true;
            error = errno;
        }
        errno = error;
        return false;
    }
};

} // namespace


// Example: a"b comes out as "a""b", and 2,5 as "2,5" in quotes. Empty text stays empty, without
// quotes.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// Type 0 goes from temperature to resistance, any other type the opposite way. The curve works in
// degC throughout, so a Fahrenheit value is converted before the forward call and after the
// inverse one.
std::optional<double> row_value(double value, const table_settings& settings, const curve& c) {
    if (settings.type == 0) {
        if (!c.forward) return std::nullopt;
        const double temp_c = settings.unit == 'C' ? value : f_to_c(value);
        const double r = c.resistance(temp_c);
        // The comparison is negated so that a NaN, which compares false with everything, also
        // counts as no value. A resistance of exactly 0 is kept.
        if (!(r >= 0.0) || !std::isfinite(r)) return std::nullopt;
        return r;
    }
    if (!c.inverse) return std::nullopt;
    double temp = c.temperature(value);
    // Tested before the conversion to degF, since the limit of -273 is in degC; -273 itself still
    // counts as a value.
    if (!(temp >= -273.0) || !std::isfinite(temp)) return std::nullopt;
    if (settings.unit == 'F') temp = c_to_f(temp);
    return temp + 0.0; // the platinum inverse gives -0.0 at R0
}

// Two results are possible. With scale left at 0, row_at multiplies the double increment; with
// scale set, it divides whole numbers. Each early return below leaves scale at 0, so an increment
// text that cannot be used falls back to the double path and is not an error.
row_span rows_between(int min, int max, double incr, std::string_view incr_text) {
    row_span rows{static_cast<double>(min), incr, 0, 0, 0, 0};
    if (max < min) return rows;
    // From 0 to 10 by 3 the quotient 3.33 gives 3 steps, and with the row at min 4 rows: 0, 3, 6,
    // 9. When min equals max there are 0 steps and one row.
    const double steps = std::floor((max - min) / incr);
    // The limit comes before the cast because converting a double that is out of range to long
    // long is undefined. A quotient over the limit leaves count at 0, as an empty range does.
    if (!(steps < 1e15)) return rows; // more rows than anyone may ask for
    long long n = static_cast<long long>(steps);
    // The quotient may fall a rounding error short of a whole number.
    if (min + static_cast<double>(n + 1) * incr <= max + 1e-9 * incr) ++n;
    rows.count = n + 1;

    // The typed decimal as a whole number of its last decimal's units; an
    // exponent ("11e-1", "5E2") moves the point.
    std::string_view text = incr_text;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // units / scale is the typed number: "0.25" gives units 25 and scale 100, "2.50" gives 250 and
    // 100.
    long long units = 0, scale = 1;
    bool point = false, digits = false;
    int exponent = 0;
    if (const std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view power = text.substr(e + 1);
        // std::from_chars takes a minus sign but no plus, so the plus is removed here.
        if (!power.empty() && power.front() == '+') power.remove_prefix(1);
        const auto r = std::from_chars(power.data(), power.data() + power.size(), exponent);
        // The power must be read to its last character: "1e" and "1e2x" both fall back to the
        // double path. The bound of 18 keeps the two loops below short.
        if (r.ec != std::errc{} || r.ptr != power.data() + power.size() || exponent < -18 || exponent > 18)
            return rows;
        text = text.substr(0, e);
    }
    // The limits are tested before a digit is taken in, so units stays below 10^12 and scale at or
    // below 10^9, which allows nine decimals. A second point, a minus sign or a blank ends the
    // exact path.
    for (char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9' && units < 100'000'000'000LL && scale < 1'000'000'000LL) {
            units = units * 10 + (c - '0');
            if (point) scale *= 10;
            digits = true;
        } else {
            return rows;
        }
    }
    // A negative exponent enlarges scale, a positive one enlarges units: "11e-1" becomes 11 / 10,
    // "5E2" becomes 500 / 1.
    for (; exponent < 0; ++exponent) {
        if (scale >= 1'000'000'000LL) return rows;
        scale *= 10;
    }
    for (; exponent > 0; --exponent) {
        if (units >= 100'000'000'000LL) return rows;
        units *= 10;
    }
    // The exact path stays within 2^53: |first_scaled| and the last step
    // are at most about 1e9 * 32768 and rows * step.
    if (!digits || units == 0 || static_cast<double>(units) * static_cast<double>(rows.count) > 1e15)
        return rows;
    // Counted exactly as well: every step that does not pass max.
    rows.count = static_cast<long long>(max - min) * scale / units + 1;
    // Setting scale switches row_at to the exact path, so it waits until all tests have passed.
    // From 0 to 1 by "0.1", units is 1 and scale 10: the count is 1 * 10 / 1 + 1 = 11, and row 3
    // is 3 / 10.
    rows.scale = scale;
    rows.first_scaled = static_cast<long long>(min) * scale;
    rows.step = units;
    return rows;
}

// The unit matters only when the column holds temperatures, and a unit other than 'F' counts as
// degC. The three functions after this one choose their cases the same way and must change
// together, since write_json pairs each key with its label.
std::string first_column_name(const table_settings& settings) {
    if (settings.type != 0) return "resistance (ohm)";
    return settings.unit == 'F' ? "temperature (degF)" : "temperature (degC)";
}

std::string first_column_key(const table_settings& settings) {
    if (settings.type != 0) return "resistance_ohm";
    return settings.unit == 'F' ? "temperature_degF" : "temperature_degC";
}

// The mirror of first_column_key: type 0 computes resistances, so the temperature key belongs to
// the other types here.
std::string second_column_key(const table_settings& settings) {
    if (settings.type == 0) return "resistance_ohm";
    return settings.unit == 'F' ? "temperature_degF" : "temperature_degC";
}

std::string second_column_name(const table_settings& settings) {
    if (settings.type == 0) return "resistance (ohm)";
    return settings.unit == 'F' ? "temperature (degF)" : "temperature (degC)";
}

namespace {

// The rows of part: [from, to) within the table's.
long long part_end(const row_span& rows, row_part part) {
    // With 100 rows, a to of -1 or 250 gives 100 and a to of 40 gives 40, so the writers' loops
    // cannot run past the table.
    return part.to < 0 || part.to > rows.count ? rows.count : part.to;
}

} // namespace

bool write_csv(FILE* out, const row_span& rows, const table_settings& settings, const curve& curve,
               int decimals, const std::vector<extra_column>& extra, row_part part) {
    auto w = std::make_unique<block_writer>();
    w->out = out;
    // Only the part that starts at row 0 brings the heading, so that parts written in turn do not
    // repeat it. An empty table still gets its heading.
    if (part.from == 0) {
        std::string heading = first_column_name(settings) + "," + second_column_name(settings);
        // Names of extra columns may hold commas or quotes and need csv_field; the two fixed names
        // hold neither.
        for (const extra_column& c : extra) heading += "," + csv_field(c.name);
        w->put(heading + "\n");
    }
    const long long end = part_end(rows, part);
    for (long long i = part.from; i < end; ++i) {
        const double v = row_at(rows, i);
        w->put_number(v, decimals);
        w->put_char(',');
        const std::optional<double> r = row_value(v, settings, curve);
        // Without a value the field stays empty; its comma is already out, so the number of fields
        // in a row does not change.
        if (r) w->put_number(*r, decimals);
        if (!extra.empty()) {
            const row_point p = row_point_of(v, r, settings);
            for (const extra_column& c : extra) {
                w->put_char(',');
                // A value that is not a finite number is none, as JSON's null.
                if (auto x = c.value(p); x && std::isfinite(*x)) w->put_number(*x, decimals);
            }
        }
        w->put_char('\n');
        // A failure shows up when a full block is written, so up to a block of rows may be
        // computed before the loop ends.
        if (w->failed) break;
    }
    return w->finish();
}

// meta is inserted as it stands and must itself be a complete JSON value. The rows carry null
// where there is no value, so they all have as many members as there are columns.
bool write_json(FILE* out, const std::string& meta, const row_span& rows,
                const table_settings& settings, const curve& curve, int decimals,
                const std::vector<extra_column>& extra, row_part part) {
    json_writer w(out);
    if (part.from == 0) {
        w.begin_object().key("format").string("resitab-table").key("version").integer(table_json_version);
        w.line_break().key("table").raw(meta);
        w.line_break().key("columns").begin_array();
        auto column = [&w](const std::string& name, const std::string& label) {
            w.begin_object().key("key").string(name).key("label").string(label).end_object();
        };
        column(first_column_key(settings), first_column_name(settings));
        column(second_column_key(settings), second_column_name(settings));
        for (const extra_column& c : extra) column(c.key, c.name);
        w.end_array().line_break().key("rows").begin_array();
    } else {
        // Inside the document's object and its rows, which hold rows already.
        w.carry_on(2, false);
    }
    const long long end = part_end(rows, part);
    for (long long i = part.from; i < end; ++i) {
        const double v = row_at(rows, i);
        w.line_break().begin_array().number(v, decimals);
        const std::optional<double> r = row_value(v, settings, curve);
        if (r)
            w.number(*r, decimals);
        else
            w.null();
        if (!extra.empty()) {
            const row_point p = row_point_of(v, r, settings);
            for (const extra_column& c : extra) {
                if (auto x = c.value(p))
                    w.number(*x, decimals);
                else
                    w.null();
            }
        }
        w.end_array();
        if (w.failed()) break;
    }
    // A part that stops short of the last row leaves the array and the object open; the next part
    // takes them up through carry_on.
    if (end < rows.count) return w.finish(false);
    w.line_break().end_array().end_object();
    return w.finish();
}

namespace {

// A catalogue code without the blanks around it.
std::string code_text(const table_entry& e) {
    // Trims blanks and tabs at both ends but keeps those inside; a code of blanks alone becomes
    // empty text.
    std::string_view v = e.code;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return std::string(v);
}

} // namespace

namespace {

// One ITS-90 deviation of a curve: its subrange and its coefficients, in
// the order of the subrange's names.
struct its_part {
    const its90_subrange_def* def;
    // Points into the coefficients of the curve given to its_parts, so that curve must outlive the
    // part.
    const double* coef;
};

// The deviations of an ITS-90 curve with coefficients in the ITS-90 layout
// (the custom table's 4 and 8, a model's subranges), lower first; none for
// any other curve.
std::vector<its_part> its_parts(const curve& c) {
    std::vector<its_part> parts;
    if (!c.family || c.family->callendar || !c.family->custom || !c.has_coef) return parts;
    // A slot holds the number of a subrange, and that subrange's coefficients start right after
    // it. A number for which its90_subrange returns null adds no part.
    for (std::size_t slot : {its_layout::low, its_layout::high})
        if (const its90_subrange_def* def = its90_subrange(static_cast<int>(c.coef[slot])))
            parts.push_back({def, c.coef.data() + slot + 1});
    return parts;
}

} // namespace

std::optional<std::vector<named_coefficient>> named_coefficients(const curve& c) {
    std::vector<named_coefficient> out;
    const std::vector<its_part> parts = its_parts(c);
    // Each subrange's coefficients under their own names, which no two
    // subranges of one curve share.
    for (const its_part& p : parts)
        for (int i = 0; i < p.def->n_coef; ++i) out.push_back({p.def->names[i], p.coef[i]});
    if (!parts.empty()) return out;
    // Reached when its_parts found nothing. A curve without a family or coefficients gives
    // nullopt, which the JSON shows as null, unlike an empty list, which becomes an empty object.
    if (!c.family || !c.has_coef) return std::nullopt;
    // index picks the coefficient's slot, so the order of the names need not be the order of
    // storage; entries without a name are skipped.
    for (const coef_name& n : c.family->coef_names)
        if (n.name) out.push_back({n.name, c.coef[n.index]});
    return out;
}

const char* element_of(const table_entry& e) {
    const family_row* f = family_by_letter(e.code[0]);
    return f ? f->element : "";
}

std::string table_json_meta(const table_entry& e, const table_settings& s, const curve& c,
                            bool exact_r0, const row_span& rows, double incr) {
    const family_row* f = c.family;
    const char* unit = s.unit == 'F' ? "degF" : "degC";
    json_writer w;
    w.begin_object().key("code").string(code_text(e)).key("element").string(element_of(e));
    w.key("r0_ohm");
    // The stored float goes to float_text as a float. Widened to double it would show its
    // rounding: 0.1f is 0.10000000149011612 as a double.
    if (exact_r0)
        w.number(c.r0);
    else
        w.raw(float_text(e.r0));
    w.key("tcr_per_degC");
    // At or below this limit the coefficient is given as null, the same limit at which the printed
    // page says "Custom TCR".
    if (e.tcr > 1e-5f)
        w.raw(float_text(e.tcr));
    else
        w.null();
    w.key("family").string(f ? f->name : "").key("curve").string(c.set).key("coefficients");
    const std::vector<its_part> parts = its_parts(c);
    if (const std::optional<std::vector<named_coefficient>> named = named_coefficients(c)) {
        w.begin_object();
        for (const named_coefficient& n : *named) w.key(n.name).number(n.value);
        w.end_object();
    } else {
        w.null();
    }
    w.key("subranges");
    // The same coefficients as above, now grouped by subrange; null, not an empty array, for a
    // curve without ITS-90 parts.
    if (!parts.empty()) {
        w.begin_array();
        for (const its_part& p : parts) {
            w.begin_object().key("subrange").integer(p.def->number).key("coefficients").begin_object();
            for (int i = 0; i < p.def->n_coef; ++i) w.key(p.def->names[i]).number(p.coef[i]);
            w.end_object().end_object();
        }
        w.end_array();
    } else {
        w.null();
    }
    w.key("unit").string(unit).key("orientation").string(s.type == 0 ? "t-r" : "r-t");
    // The range comes from the settings' limits, converted to the table's unit, whereas first,
    // increment and count describe the rows themselves.
    w.key("range").begin_object().key("from").integer(tconvert(s.low_f, s.unit));
    w.key("to").integer(tconvert(s.high_f, s.unit)).key("unit").string(unit).end_object();
    w.key("first").number(rows.first).key("increment").number(incr).key("count").integer(rows.count);
    w.end_object();
    return w.text();
}

} // namespace resitab
