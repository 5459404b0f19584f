/*
 * Turns the text options of a firmware table request into a lookup table from ADC codes to
 * temperatures, as bytes with a report. read_circuit parses the circuit, and make_firmware_table
 * checks the options, finds the codes whose resistances lie in the range, computes their exact
 * temperatures, picks breakpoints and checks the finished table against the error bound before
 * writing it. The first check that fails ends the work with a status and a message. The target g
 * is filled step by step, and later stages rely on what earlier ones put there.
 */
#include "values/firmware_request.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <variant>

#include "calc/converged.h"
#include "calc/family.h"
#include "calc/its90_sub.h"
#include "calc/units.h"
#include "output/formats.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

// One kind of circuit: its name and its keys, each with what it sets.
struct circuit_key {
    // whole sends the value through read_whole instead of read_decimal; required makes
    // read_circuit refuse a circuit that lacks the key.
    const char* name;
    bool whole;
    bool required;
};

// The position of a key in keys is also the position of its value in read_circuit's values.
struct circuit_row {
    const char* kind;
    std::vector<circuit_key> keys;
};

// Each row needs a required "bits", as read_circuit dereferences it without a test. The divider's
// two resistors are marked optional because exactly one must be given, which is checked
// separately.
const circuit_row circuit_rows[] = {
    {"ratio", {{"rref", false, true}, {"bits", true, true}}},
    {"divider", {{"pullup", false, false}, {"pulldown", false, false}, {"bits", true, true}, {"oversample", true, false}}},
    {"current", {{"ma", false, true}, {"gain", false, true}, {"vref", false, true}, {"bits", true, true}}},
};

// Joins the names for messages: the ratio row gives "rref, bits".
std::string key_names(const circuit_row& row) {
    std::string s;
    for (const circuit_key& k : row.keys) s += (s.empty() ? "" : ", ") + std::string(k.name);
    return s;
}

// Adding 0.0 turns -0.0 into 0, so no message shows a minus sign before zero.
std::string shown(double v) { return number_text(v + 0.0, -1); }

std::string unit_name(char unit) { return unit == 'F' ? "degF" : "degC"; }
// Names a temperature difference, not a reading: a step of one degC is 1 K, while a degF step
// keeps its name.
std::string step_name(char unit) { return unit == 'F' ? "degF" : "K"; }

// snprintf cuts text longer than the buffer, so a huge value is shortened and never written past
// the end.
std::string two_decimals(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

firmware_result refused(int status, std::string why) {
    firmware_result r;
    r.status = status;
    r.why = std::move(why);
    return r;
}

// to_c and from_c are inverses of each other; the curve works in degC, the request and the table
// in g.unit.
double to_c(double t, char unit) { return unit == 'F' ? f_to_c(t) : t; }
double from_c(double t, char unit) { return unit == 'F' ? c_to_f(t) : t; }

} // namespace

// Takes "kind:key=value,key=value", for example "ratio:rref=400,bits=15". Returns "" on success,
// otherwise the message; out is written only on success, so a refused text leaves it as it was.
std::string read_circuit(std::string_view text, circuit& out) {
    const std::string all(trim_blanks(text));
    const std::size_t colon = all.find(':');
    // Without a colon this is the whole text, so a bare "ratio" is still recognised and told which
    // keys it needs.
    const std::string kind = all.substr(0, colon);
    const circuit_row* row = nullptr;
    for (const circuit_row& r : circuit_rows)
        if (kind == r.kind) row = &r;
    if (!row) return "--circuit: '" + echoed(kind) + "' is no circuit (ratio, divider or current)";
    const std::string where = "--circuit " + kind;
    if (colon == std::string::npos) return where + ": no keys (" + key_names(*row) + ")";
    // Runs parallel to row->keys; an empty entry means not given yet, which serves both the
    // duplicate and the missing key tests.
    std::vector<std::optional<double>> values(row->keys.size());
    std::size_t at = colon + 1;
    // One item per pass, up to the next comma. An empty item, from "ratio:" or a trailing comma,
    // matches no key and is refused as such.
    for (;;) {
        const std::size_t comma = all.find(',', at);
        const std::string item = all.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const std::size_t eq = item.find('=');
        // With no '=' the whole item is taken as the key, so an unknown name is reported before a
        // missing value.
        const std::string given(trim_blanks(item.substr(0, eq)));
        std::size_t i = 0;
        while (i < row->keys.size() && given != row->keys[i].name) ++i;
        if (i == row->keys.size())
            return where + ": '" + echoed(given) + "' is no key of it (" + key_names(*row) + ")";
        if (eq == std::string::npos) return where + ": " + given + " has no value (" + given + "=NUMBER)";
        if (values[i]) return where + ": " + given + " is given twice";
        const std::string value = item.substr(eq + 1);
        const circuit_key& k = row->keys[i];
        if (k.whole) {
            const std::optional<long long> v = read_whole(value);
            if (!v) return where + ": " + not_a_whole_number(given, value);
            // Whole numbers share the array of doubles; bits and oversample are turned back into
            // integers after their range checks.
            values[i] = static_cast<double>(*v);
        } else {
            values[i] = read_decimal(value);
            if (!values[i]) return where + ": " + not_a_number(given, value);
        }
        // Zero and negative values are refused for every key, and the negated test would catch NaN
        // as well.
        if (!(*values[i] > 0)) return where + ": " + given + " '" + echoed(trim_blanks(value)) + "' must be above 0";
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // Looks a value up by name; a key that is absent from the row or was not given comes back
    // empty.
    auto value = [&](const char* name) {
        for (std::size_t i = 0; i < row->keys.size(); ++i)
            if (std::string_view(row->keys[i].name) == name) return values[i];
        return std::optional<double>();
    };
    for (std::size_t i = 0; i < row->keys.size(); ++i)
        if (row->keys[i].required && !values[i]) return where + ": " + row->keys[i].name + " is missing";
    circuit c;
    // Safe to dereference only after the loop above, which has refused a circuit without its
    // required keys.
    const double bits = *value("bits");
    if (bits < 8 || bits > 24) return where + ": bits " + shown(bits) + " is outside 8..24";
    c.bits = static_cast<int>(bits);
    if (kind == "ratio") {
        c.kind = circuit_kind::ratio;
        c.r_ohm = *value("rref");
    } else if (kind == "divider") {
        // Which of the two resistors was given decides the circuit kind, and its value becomes
        // r_ohm either way.
        const auto up = value("pullup"), down = value("pulldown");
        if (up && down) return where + ": pullup and pulldown exclude each other";
        if (!up && !down) return where + ": pullup or pulldown is missing";
        c.kind = up ? circuit_kind::divider_pullup : circuit_kind::divider_pulldown;
        c.r_ohm = up ? *up : *down;
        // The product is compared as doubles before the cast, so it cannot overflow an integer.
        // With 12 bits, 1048576 samples times 4096 is exactly the limit and passes; one sample
        // more is refused.
        if (const auto n = value("oversample")) {
            // Codes stay within 32 bits, as the C lookup takes them.
            if (*n * std::ldexp(1.0, c.bits) > 4294967296.0)
                return where + ": oversample " + shown(*n) + " of " + std::to_string(c.bits) +
                       "-bit samples passes 32-bit codes";
            c.oversample = static_cast<long long>(*n);
        }
    } else {
        c.kind = circuit_kind::current;
        c.current_ma = *value("ma");
        c.gain = *value("gain");
        c.vref = *value("vref");
    }
    out = c;
    return "";
}

// Builds one line of text naming the curve, its source, its reference resistance and its
// coefficients, so that a table made from it can be traced back.
std::string curve_description(const work_table& table, const std::string& source) {
    std::string s = table.code();
    if (!table.info.empty()) s += ", " + table.info;
    s += " (" + source + "): ";
    const curve c = table.table_curve();
    // Models of this kind are described by their subranges and deviation coefficients, and return
    // early because the family and set wording below does not suit them.
    if (table.model && table.model->kind == model_kind::its90_sub) {
        const curve_model& m = *table.model;
        for (int k = 0; k < m.sub.count; ++k) {
            const its90_deviation& d = m.sub.dev[static_cast<std::size_t>(k)];
            s += std::string(k ? ", " : "ITS-90 subrange ") + std::to_string(d.subrange);
        }
        s += ", R_TPW " + shown(m.r0) + " ohm";
        for (int k = 0; k < m.sub.count; ++k) {
            const its90_deviation& d = m.sub.dev[static_cast<std::size_t>(k)];
            // def may be null for a number without a definition; the loop condition then adds no
            // coefficients.
            const its90_subrange_def* def = its90_subrange(d.subrange);
            for (int i = 0; def && i < def->n_coef; ++i)
                s += std::string(", ") + def->names[i] + " " + shown(d.coef[static_cast<std::size_t>(i)]);
        }
        return s;
    }
    const family_row* f = c.family;
    // An exact R0 is shown as its double; otherwise the stored entry's value goes through
    // float_text, so its digits are those of the entry.
    s += std::string(f ? f->name : "") + " " + c.set + ", " + (f && f->code == family_pt_its ? "R_TPW " : "R0 ") +
         (table.exact_r0() ? shown(c.r0) : float_text(table.entry.r0)) + " ohm";
    if (f && c.has_coef)
        for (const coef_name& n : f->coef_names)
            if (n.name) s += std::string(", ") + n.name + " " + shown(c.coef[n.index]);
    return s;
}

firmware_result make_firmware_table(const work_table& table, const firmware_request& q) {
    // Looks the form up by name, then hands over to the overload below. An unknown name and a
    // known format of another sort get the same refusal, as get_if yields null for the latter.
    const output_format* row = find_format("firmware", q.format);
    const firmware_writer* form = row ? std::get_if<firmware_writer>(&row->writer) : nullptr;
    if (!form) return refused(2, "--format " + echoed(q.format) + " is no form of firmware table");
    return make_firmware_table(table, q, **form, row->name);
}

// Options are checked before the curve is touched, so the costly steps, one temperature per code
// and the breakpoint search, run only for a request that can still succeed.
firmware_result make_firmware_table(const work_table& table, const firmware_request& q, const firmware_form& form_row,
                                    const std::string& form_name) {
    const firmware_form* form = &form_row;
    firmware_target g;
    // Read first, because the checks on wires and leads depend on the circuit's kind.
    if (const std::string why = read_circuit(q.circuit, g.circ); !why.empty()) return refused(2, why);
    circuit& c = g.circ;
    const std::optional<long long> wires = read_whole(q.wires);
    if (!wires || *wires < 2 || *wires > 4) return refused(2, "--wires " + echoed(q.wires) + " is not 2, 3 or 4");
    c.wires = static_cast<int>(*wires);
    const bool divider = c.kind == circuit_kind::divider_pullup || c.kind == circuit_kind::divider_pulldown;
    if (divider && c.wires != 2)
        return refused(2, "--wires " + std::to_string(c.wires) +
                              ": a divider cannot compensate its leads (3 and 4 wires are for ratio and current)");
    if (!q.lead.empty()) {
        // A lead resistance counts only for two wires; with more it is refused instead of being
        // silently ignored.
        if (c.wires != 2)
            return refused(2, "--lead is for --wires 2: with " + std::to_string(c.wires) +
                                  " wires the leads are compensated");
        const std::optional<double> lead = read_decimal(q.lead);
        if (!lead) return refused(2, not_a_number("--lead", q.lead));
        // Zero is allowed, unlike the circuit's own values; the negated test refuses NaN too.
        if (!(*lead >= 0)) return refused(2, "--lead " + echoed(q.lead) + " is below 0 ohm");
        c.lead_ohm = *lead;
    }
    g.unit = q.unit == 'F' ? 'F' : 'C';
    // All three are read at once but refused in turn, so the message names the first bad one.
    const std::optional<double> from = read_decimal(q.from), to = read_decimal(q.to), bound = read_decimal(q.max_error);
    if (!from) return refused(2, not_a_number("--from", q.from));
    if (!to) return refused(2, not_a_number("--to", q.to));
    if (!bound) return refused(2, not_a_number("--max-error", q.max_error));
    if (!(*from < *to)) return refused(2, "--from " + echoed(q.from) + " must be below --to " + echoed(q.to));
    if (!(*bound > 0)) return refused(2, "--max-error " + echoed(q.max_error) + " must be above 0");
    g.bound = *bound;
    const std::string name = !q.name.empty() ? q.name : form->default_name;
    if (!is_c_identifier(name))
        return refused(2, "--name '" + echoed(name) + "' is not a C identifier (a letter or _, then letters, digits, _)");
    if (q.equal_spacing && !form->takes_equal_spacing)
        return refused(2, std::string("--equal-spacing is for the c, csv and json forms: ") + form_name +
                              " searches its rows itself");
    // The form sees the circuit, unit and bound here, but g.first and g.last are not set yet, so
    // its refusal cannot depend on the codes.
    if (const std::string why = form->refusal(g); !why.empty()) return refused(2, why);
    const std::string u = unit_name(g.unit), k = step_name(g.unit);
    const double step = 1.0 / static_cast<double>(form->scale);
    // Rounding to the form's step can alone cost half a step. A scale of 100 gives steps of 0.01
    // and refuses bounds below 0.005; a scale of 1 refuses those below 0.5.
    if (g.bound < step / 2)
        return refused(1, "--max-error " + echoed(q.max_error) + " " + k + " is below what the " + form_name +
                              " form's " + (form->scale == 1 ? "whole degrees" : "hundredths of a degree") +
                              " can meet (" + shown(step / 2) + " " + k + ")");

    // The range, on the curve.
    const auto [lo, hi] = table_limits(table, g.unit);
    // Compared in the unit of the request, so limits and typed values need no conversion before
    // the test.
    if (*from < lo || *to > hi)
        return refused(2, table.code() + ": the range " + shown(*from) + " to " + shown(*to) + " " + u +
                              " lies outside the curve's " + shown(lo) + " to " + shown(hi) + " " + u);
    const curve cv = table.table_curve();
    // The limits of the whole curve, not of the request: temperatures are searched for between
    // these, also for a code at the very edge of the range.
    const double lo_c = to_c(lo, g.unit), hi_c = to_c(hi, g.unit);
    const double r_from = cv.resistance(to_c(*from, g.unit)), r_to = cv.resistance(to_c(*to, g.unit));
    // Codes are found from the resistances at the two ends, so these must be positive and rising.
    if (!(r_from > 0) || !(r_to > r_from))
        return refused(1, table.code() + ": the curve gives no rising resistance over " + shown(*from) + " to " +
                              shown(*to) + " " + u);
    long long first, last;
    if (!codes_within(c, r_from, r_to, first, last))
        return refused(1, "no code of the circuit lies within " + shown(*from) + " to " + shown(*to) + " " + u);
    // The ADC's span must hold the whole range.
    const long long lowest = c.kind == circuit_kind::divider_pulldown ? 1 : 0, highest = highest_code(c);
    if (first < lowest || last > highest) {
        // When the range passes both ends of the ADC's span, the upper one is reported.
        const bool top = last > highest;
        const long long end = top ? highest : lowest;
        const double r = code_resistance(c, end);
        // NaN means the resistance at that code lies off the curve, which the message words as
        // "past the curve".
        const double t_end = from_c(converged_temperature(cv, r, lo_c, hi_c), g.unit);
        return refused(1, "the circuit's codes end at " + std::to_string(end) + " (" + shown(r) +
                              " ohm), which is " + (std::isnan(t_end) ? "past the curve" : two_decimals(t_end) + " " + u) +
                              ", inside the range " + shown(*from) + " to " + shown(*to) + " " + u);
    }
    // Tested before exact_temperatures, which works over every code from first to last.
    if (last - first + 1 > max_firmware_codes)
        return refused(1, std::to_string(last - first + 1) + " codes lie in the range, more than a table covers (" +
                              std::to_string(max_firmware_codes) + ", 2^24)");
    // At least two codes are needed: the resolutions below read the neighbours first + 1 and last
    // - 1.
    if (last == first)
        return refused(1, "a single code (" + std::to_string(first) + ") lies in the range: no table to make");
    // Must be set before form->rule(g) and the copy into made.target, which both take g as it
    // stands.
    g.first = first;
    g.last = last;

    const code_temperatures temps = exact_temperatures(cv, c, first, last, lo_c, hi_c, g.unit);
    for (long long x = first; x <= last; ++x)
        if (std::isnan(temps.at(x)))
            return refused(1, "code " + std::to_string(x) + " has no temperature on the curve");
    const lookup_rule rule = form->rule(g);

    firmware_table made;
    made.target = g;
    made.name = name;
    made.curve_text = curve_description(table, q.source);
    made.from = *from;
    made.to = *to;
    // Computed even when not asked for, so that made carries the equally spaced row count and
    // shift beside the chosen table. The count is 0 when no such table meets the bound.
    const equal_table equal = equal_breakpoints(rule, temps, g.bound);
    made.equal_count = equal.points.size();
    made.equal_shift = equal.shift;
    if (q.equal_spacing) {
        made.points = equal.points;
        made.equal = true;
        made.shift = equal.shift;
        if (made.points.empty())
            return refused(1, "no equally spaced table meets --max-error " + echoed(q.max_error) + " " + k);
    } else {
        long long missed = 0;
        // An empty result means that the search failed, and missed then holds the code named in
        // the message.
        made.points = greedy_breakpoints(rule, temps, g.bound, missed);
        if (made.points.empty())
            return refused(1, "--max-error " + echoed(q.max_error) + " " + k + " is missed at code " +
                                  std::to_string(missed) + " even by a breakpoint there");
    }
    // A max_rows of 0 means no limit.
    if (form->max_rows && made.points.size() > form->max_rows)
        return refused(1, std::to_string(made.points.size()) + " rows are more than the " + form_name +
                              " form holds (" + std::to_string(form->max_rows) +
                              "): a larger --max-error or a smaller range");
    // The chosen points are checked again with the form's own lookup rule, whichever way they were
    // found. The negated comparison below also refuses a NaN error.
    made.check = check_table(rule, temps, made.points);
    if (!(made.check.worst <= g.bound))
        return refused(1, "the " + form_name + " form's lookup misses the bound at code " +
                              std::to_string(made.check.worst_code) + " (" + shown(made.check.worst) + " " + k + ")");
    made.t_first = temps.at(first);
    made.t_last = temps.at(last);
    // The resolution is the temperature change between two neighbouring codes, taken at each end
    // of the range: codes at 20.00 and 20.03 give 0.03.
    made.resolution_first = std::fabs(temps.at(first + 1) - temps.at(first));
    made.resolution_last = std::fabs(temps.at(last) - temps.at(last - 1));
    // Captures by value, since the function object leaves with the table and outlives these
    // locals.
    made.temperature_of = [cv, lo_c, hi_c, unit = g.unit](double r) {
        return from_c(converged_temperature(cv, r, lo_c, hi_c), unit);
    };
    firmware_result out;
    out.bytes = form->write(made);
    out.report = firmware_report(*form, made);
    // Moved last, because both write and firmware_report still need made.
    out.table = std::move(made);
    return out;
}

} // namespace resitab
