/*
 * Builds the table a request works on, from a catalogue entry, a table file's record or a model
 * file's text, and then applies the user's changes to it. Each source fills the entry, the
 * settings and the family and finishes with set_bounds, because the first-column bounds are
 * derived from the range and the curve. The take_custom functions change coefficients or R0
 * without refreshing those bounds, so set_bounds has to follow them, while take_unit,
 * take_orientation and take_range refresh the bounds themselves. take_increment belongs at the
 * end, since it counts rows between the bounds. The take_checked functions test the values first
 * and pass them on only when they are accepted.
 */
#include "values/work_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "calc/calc.h"
#include "calc/family.h"
#include "calc/its90_sub.h"
#include "calc/range_limit.h"
#include "calc/units.h"
#include "files/model_file.h"
#include "platform/files.h"
#include "platform/narrow.h"
#include "platform/numbers.h"
#include "state/table_rules.h"

namespace resitab {

namespace {

// The length is capped at the array's size, so a code that fills all four bytes is not read past
// its end. The view points into the caller's array and must not outlive it.
std::string_view code_of(const char (&code)[4]) { return std::string_view(code, strnlen(code, sizeof code)); }

// The custom slot's rule applied to the table: after custom coefficients
// of family coefficients its full range, after an R0 change (null) the
// range kept.  A model and the catalogue's description go either way.
void take_slot_change(work_table& table, const family_row* coefficients) {
    // The slot is built from the entry as it stands now, so a caller that changes the entry's R0
    // has to store it before calling.
    const slot_table s = custom_slot_after(slot_of(table.entry, table.family), coefficients);
    put_slot(table.entry, s);
    table.family = s.family;
    if (coefficients) {
        table.settings.low_f = s.tmin_f;
        table.settings.high_f = s.tmax_f;
    }
    // The description belongs to the catalogue table, and table_curve prefers a model to
    // everything else, so a model left here would hide the new coefficients or R0.
    table.info.clear();
    table.model.reset();
}

} // namespace

int work_catalogue::find(std::string_view code) const {
    // Entries are tried in order, so the first match wins if two codes compare equal.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (code_matches(code, code_of(entries[i].code))) return static_cast<int>(i);
    return -1;
}

std::string work_table::code() const {
    std::string s(code_of(entry.code));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A model takes precedence over the family, and a family code that is not known gives an empty
// curve instead of a failure.
curve work_table::table_curve() const {
    if (model) return model_curve(*model);
    const family_row* f = family_by_code(family);
    if (!f) return curve{};
    // typed_r0 matters because the entry holds a float: 100.1 stored there widens to about
    // 100.0999985, while typed_r0 still holds the double 100.1.
    return bind_curve(*f, static_cast<double>(entry.tcr), typed_r0.value_or(static_cast<double>(entry.r0)),
                      {custompt.data(), customits.data()});
}

calib_table work_table::calib() const { return {table_curve(), settings, code()}; }

// Takes the rows and increment from the caller, normally those take_increment produced. The
// increment is passed beside settings.incr because the latter is a float.
table_output work_table::output(const row_span& rows, double increment) const {
    table_output t;
    t.entry = entry;
    t.entry.info = nullptr;
    t.settings = settings;
    t.printer = printer;
    t.table_curve = table_curve();
    t.exact_r0 = exact_r0();
    t.rows = rows;
    t.increment = increment;
    return t;
}

// The index is not checked, so it must come from a successful find or a loop over the entries.
work_table table_of_entry(const work_catalogue& catalogue, std::size_t i) {
    work_table table;
    const catalogue_entry& e = catalogue.entries[i];
    copy_entry_values(table.entry, e);
    table.info = e.info;
    table.family = family_of_code(e.code);
    table.settings.low_f = e.tmin_f;
    table.settings.high_f = e.tmax_f;
    // Comes last because the bounds depend on the entry, family and range set above.
    set_bounds(table);
    return table;
}

// Works on a local table and assigns out at the very end, so a refused record leaves the caller's
// table as it was.
std::string table_of_record(const work_catalogue& catalogue, const tbl_record& r, work_table& out) {
    work_table table;
    // The table the record names: a catalogue entry by its exact code, or
    // the record's own custom slot.
    const auto named = std::find_if(catalogue.entries.begin(), catalogue.entries.end(),
                                    [&](const catalogue_entry& e) { return std::strcmp(e.code, r.code) == 0; });
    // The catalogue is asked first: a record whose custom slot shares a catalogue code gets the
    // catalogue's values, and its slot is not checked.
    if (named != catalogue.entries.end()) {
        copy_entry_values(table.entry, *named);
        table.info = named->info;
    } else if (std::strcmp(r.slot.code, r.code) == 0) {
        if (const std::string why = check_custom_slot(r); !why.empty()) return why;
        table.entry = r.slot;
        // A pointer that came with a record has no meaning in this process; the description is
        // held in table.info.
        table.entry.info = nullptr;
    } else {
        return std::string("names the table ") + r.code + ", which is not in the catalogue";
    }
    table.settings = r.curset;
    table.printer = r.printset;
    // The family comes from the record, not from the code as in table_of_entry, since a custom
    // slot's code need not tell its family.
    table.family = r.table_type;
    std::copy(std::begin(r.custompt), std::end(r.custompt), table.custompt.begin());
    std::copy(std::begin(r.customits), std::end(r.customits), table.customits.begin());
    // The stored range, narrowed to the table's limits.  A range that lies
    // wholly outside them (the catalogue changed since the save) becomes
    // the table's full range, so the table always has one.
    table.settings.low_f = std::max(table.settings.low_f, table.entry.tmin_f);
    table.settings.high_f = std::min(table.settings.high_f, table.entry.tmax_f);
    // With limits -200 to 850, a stored 900 to 1000 narrows to 900 to 850, which is reversed, so
    // the full range is used. A stored 850 to 900 narrows to 850 to 850, and the equal ends count
    // as no range too.
    if (table.settings.low_f >= table.settings.high_f) {
        table.settings.low_f = table.entry.tmin_f;
        table.settings.high_f = table.entry.tmax_f;
    }
    // Recomputed even though the record brought its own settings, because the range may just have
    // changed.
    set_bounds(table);
    out = table;
    return "";
}

// typed_r0 is left alone, so coefficients given after a custom R0 still compute with that R0 in
// full.
void take_custom_cvd(work_table& table, double a, double b, double c) {
    table.custompt = {a, b, c};
    take_slot_change(table, family_by_code(family_custom_cvd));
}

void take_custom_its(work_table& table, double a4, double b4, double a8, double b8) {
    table.customits = {a4, b4, a8, b8};
    take_slot_change(table, family_by_code(family_custom_its));
}

void take_custom_r0(work_table& table, double r0) {
    // R0 is stored twice: as a float in the entry, from which the slot is built, and in full in
    // typed_r0, which the curve uses.
    table.entry.r0 = to_float_field(r0);
    table.typed_r0 = r0;
    take_slot_change(table, nullptr);
}

// Must run again after a change of range, unit, orientation, family, coefficients, R0 or model;
// otherwise rows are counted between old bounds.
void set_bounds(work_table& table) { set_first_column_bounds(table.settings, table.table_curve()); }

// As in table_of_record, out is assigned only on success.
std::string table_of_file(const work_catalogue& catalogue, std::string bytes, work_table& out) {
    tbl_record r;
    std::optional<curve_model> model;
    if (looks_like_model_file(bytes)) {
        if (std::string why = record_from_model_file(bytes, r, model); !why.empty()) return why;
        // The model file's record is encoded and then decoded below like a table file's bytes, so
        // both kinds of input pass through the same checks.
        const tbl_bytes image = encode_tbl(r);
        bytes.assign(image.begin(), image.end());
    }
    if (const std::string why = decode_tbl(bytes, r); !why.empty()) return std::string(trim_blanks(why));
    work_table table;
    if (const std::string why = table_of_record(catalogue, r, table); !why.empty()) return std::string(trim_blanks(why));
    // True when the table came from the record's own slot. The catalogue test repeats the
    // precedence in table_of_record, where a catalogue entry of that code wins.
    const bool slot = std::strcmp(r.code, r.slot.code) == 0 &&
                      std::none_of(catalogue.entries.begin(), catalogue.entries.end(),
                                   [&](const catalogue_entry& e) { return std::strcmp(e.code, r.code) == 0; });
    // The model is attached only when it describes this table's curve; otherwise the curve stays
    // the one bound from the family.
    if (model && model_is_table_curve(*model, slot, table.family)) {
        table.model = model;
        // table_curve now answers with the model, so bounds computed from the family's curve are
        // out of date.
        set_bounds(table);
    }
    out = table;
    return "";
}

// Neither out nor label is touched when the code is not found.
std::string catalogue_curve(const work_catalogue& catalogue, const std::string& code, curve& out, std::string& label) {
    const int found = catalogue.find(code);
    if (found < 0) return code + ": no such table in the catalogue (resitab list shows them)";
    const work_table other = table_of_entry(catalogue, static_cast<std::size_t>(found));
    out = other.table_curve();
    label = other.code();
    return "";
}

std::string no_such_table(std::string_view code) {
    return echoed(code) + ": no such table in the catalogue (resitab list shows them) and no such table file";
}

namespace {

// Value v, the index-th of setting, outside span.
setting_refusal coefficient_outside(const work_table& table, const char* setting, accepted_span span, double v,
                                    int index) {
    setting_refusal r = refusal_of(setting, refusal_kind::outside);
    r.table = table.code();
    r.low = span.low;
    r.high = span.high;
    r.value = v;
    r.index = index;
    return r;
}

} // namespace

// All three values are tested, each against its own span, before the table is touched, so a
// refusal cannot leave it half changed.
std::optional<setting_refusal> take_checked_cvd(work_table& table, double a, double b, double c) {
    const double v[3] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        if (!cvd_coeff_spans[i].holds(v[i]))
            return coefficient_outside(table, "cvd", cvd_coeff_spans[i], v[i], i);
    take_custom_cvd(table, a, b, c);
    return std::nullopt;
}

std::optional<setting_refusal> subrange_form_refusal(const subrange_form& form) {
    // Zero means no subrange on that side. With low 0 and high 7, chosen is 1 and first is 7, so
    // the pair check is skipped and only the existence of subrange 7 is tested.
    const int chosen = (form.low != 0) + (form.high != 0);
    const int first = form.low != 0 ? form.low : form.high;
    if (chosen == 0 || (chosen == 2 && !its90_combination_problem(form.low, form.high).empty()) ||
        !its90_subrange(first)) {
        setting_refusal r = refusal_of("subranges", refusal_kind::not_combined);
        r.from = form.low;
        r.to = form.high;
        return r;
    }
    const std::optional<double> r_tpw = read_decimal(form.r_tpw);
    // Text that is no number is not this function's refusal; rt_subranges has form_not_a_number
    // report it beforehand.
    if (!r_tpw) return std::nullopt;
    if (!r0_span.holds(*r_tpw)) {
        setting_refusal r = refusal_of("R_TPW", refusal_kind::outside, form.r_tpw);
        r.low = r0_span.low;
        r.high = r0_span.high;
        r.value = *r_tpw;
        return r;
    }
    for (const auto& [n, texts] : {std::pair{form.low, &form.low_coef}, std::pair{form.high, &form.high_coef}}) {
        const its90_subrange_def* def = its90_subrange(n);
        // A side with no subrange chosen has no coefficients to check.
        if (!def) continue;
        for (int i = 0; i < def->n_coef; ++i) {
            const auto at = static_cast<std::size_t>(i);
            // A list shorter than the subrange's coefficient count yields an empty text for the
            // missing place instead of an index past its end.
            const std::optional<double> v = read_decimal(at < texts->size() ? (*texts)[at] : std::string());
            if (!v) return std::nullopt;
            if (!its_coeff_span.holds(*v)) {
                setting_refusal r = refusal_of(def->names[i], refusal_kind::outside, (*texts)[at]);
                r.low = its_coeff_span.low;
                r.high = its_coeff_span.high;
                r.value = *v;
                r.index = i;
                return r;
            }
        }
    }
    return std::nullopt;
}

std::optional<setting_refusal> take_checked_its(work_table& table, double a4, double b4, double a8, double b8) {
    const double v[4] = {a4, b4, a8, b8};
    // Unlike the cvd coefficients, all four share one span.
    for (int i = 0; i < 4; ++i)
        if (!its_coeff_span.holds(v[i]))
            return coefficient_outside(table, "its", its_coeff_span, v[i], i);
    take_custom_its(table, a4, b4, a8, b8);
    return std::nullopt;
}

std::optional<setting_refusal> take_checked_r0(work_table& table, double r0, std::string_view typed) {
    if (!r0_acceptable(r0)) {
        // The index -1 marks a value that is not one of a list; the page's writer leaves such an
        // index out.
        setting_refusal r = coefficient_outside(table, "r0", r0_span, r0, -1);
        r.typed = typed;
        return r;
    }
    take_custom_r0(table, r0);
    return std::nullopt;
}

// A model's ends are held in degrees Celsius and the entry's limits in Fahrenheit, hence the
// different conversions.
std::pair<double, double> table_limits(const work_table& table, char unit) {
    if (table.model) {
        const double lo = table.model->t_lo, hi = table.model->t_hi;
        return unit == 'F' ? std::pair<double, double>(c_to_f(lo), c_to_f(hi)) : std::pair<double, double>(lo, hi);
    }
    return {tconvert(table.entry.tmin_f, unit), tconvert(table.entry.tmax_f, unit)};
}

void take_unit(work_table& table, char unit) {
    // The range stays in Fahrenheit in low_f and high_f whatever the unit, so switching units does
    // not alter it.
    table.settings.unit = unit;
    set_bounds(table);
}

void take_orientation(work_table& table, int16_t type) {
    table.settings.type = type;
    set_bounds(table);
}

std::optional<setting_refusal> take_range(work_table& table, std::optional<long> from, std::optional<long> to) {
    table_settings& settings = table.settings;
    const char unit = settings.unit;
    // An end left out keeps that end of the range, as the form shows it.
    const long lo = from ? *from : unit == 'F' ? settings.low_f : tconvert(settings.low_f, unit);
    const long hi = to ? *to : unit == 'F' ? settings.high_f : tconvert(settings.high_f, unit);
    // An accepted range reaches the settings through the last two arguments; nothing else here
    // stores it, so set_bounds has to wait until after this call.
    const range_fault fault = range_fault_of(static_cast<double>(lo), static_cast<double>(hi), unit, table.entry,
                                             settings.low_f, settings.high_f);
    if (fault != range_fault::none) {
        // Used for the message alone: the limits are given in the table's unit, like the ends
        // beside them.
        const auto [low, high] = accepted_range(table.entry, unit);
        const refusal_kind kind = fault == range_fault::reversed ? refusal_kind::reversed
                                  : fault == range_fault::too_low ? refusal_kind::too_low
                                                                  : refusal_kind::too_high;
        setting_refusal r = refusal_of("range", kind);
        r.table = table.code();
        r.low = static_cast<double>(low);
        r.high = static_cast<double>(high);
        r.unit = unit;
        r.from = lo;
        r.to = hi;
        return r;
    }
    set_bounds(table);
    return std::nullopt;
}

std::optional<setting_refusal> take_increment(work_table& table, const std::string& typed, row_span& rows,
                                              double& increment) {
    table_settings& settings = table.settings;
    // Going through the float's text keeps the steps decimal: a stored 0.1 is read back as the
    // double 0.1, not as the widened float, about 0.1000000015.
    const std::string text = typed.empty() ? float_text(settings.incr) : typed;
    const std::optional<double> incr = read_decimal(text);
    auto refused = [&](refusal_kind kind) {
        setting_refusal r = refusal_of("increment", kind, text);
        r.table = table.code();
        r.low = min_increment;
        r.unit = settings.unit;
        return r;
    };
    if (!incr) return refused(refusal_kind::not_a_number);
    // Written as a negated comparison so that a NaN, which compares false, is refused as well.
    if (!(*incr >= min_increment)) return refused(refusal_kind::below);
    // The page writers step in float: an increment past its range has no
    // float form.
    if (!std::isfinite(to_float_field(*incr))) return refused(refusal_kind::too_large);
    // Counts from settings.min to settings.max, so the bounds must already match the range, unit
    // and orientation.
    const row_span span = rows_between(settings.min, settings.max, *incr, text);
    // Exactly max_table_rows rows are still accepted.
    if (span.count > max_table_rows) {
        setting_refusal r = refused(refusal_kind::too_many_rows);
        r.count = span.count;
        r.high = static_cast<double>(max_table_rows);
        return r;
    }
    // The settings, rows and increment are written together after the last check, so a refusal
    // changes none of them.
    settings.incr = to_float_field(*incr);
    rows = span;
    increment = *incr;
    return std::nullopt;
}

} // namespace resitab
