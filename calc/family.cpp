/*
 * A fixed table of rows drives the code: lookups find a row by code, prefix or letter, and
 * bind_curve starts a curve from a row, then lets the row's bind rule choose its coefficients, its
 * functions and in one case a narrower range. Coefficients are copied into the curve, but its
 * family pointer refers back to the row. The checks on typed and stored codes use the same prefix
 * lookup as the catalogue, so a changed prefix changes them too.
 */
#include "calc/family.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "calc/calc.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

// Copies the values, so the curve does not depend on the set's storage. Entries past n keep the
// zeros they were created with, and n must not exceed curve_coef_count.
void take_set(curve& c, const char* name, const double* set, std::size_t n) {
    c.set = name;
    std::copy(set, set + n, c.coef.begin());
    c.has_coef = true;
}

// A Callendar-Van Dusen set with its fold, if it has one.
void take_cvd_set(curve& c, const char* name, const double* set) {
    take_set(c, name, set, 3);
    // Runs after the copy because it works on the curve's own array, where A, B and C must already
    // stand and the fold has its two places behind them.
    set_cvd_fold(c.coef.data());
}

// ---- binding rules, one a family -------------------------------------------

void bind_pt_cvd(curve& c, const custom_coefficients&) {
    static const std::pair<const double*, const char*> names[] = {
        {tcr3923, "tcr3923"}, {tcr392, "tcr392"},     {tcr391, "tcr391"},
        {tcr385055, "tcr385055"}, {tcr385, "tcr385"}, {tcr375, "tcr375"}};
    const double* set = pt_cvd_set(c.tcr);
    // The set is recognised by its address, not its values: pt_cvd_set has to return one of the
    // arrays listed above. A new set needs an entry there too, or the curve is left without
    // coefficients.
    for (const auto& [values, name] : names)
        if (values == set) take_cvd_set(c, name, set);
    c.forward = pt_resistance;
    c.inverse = pt_temperature;
}

void bind_pt_its(curve& c, const custom_coefficients&) {
    // has_coef stays false, so the functions get a null coef, which means the plain reference
    // function.
    c.set = "its90";
    c.forward = its_pt_resistance;
    c.inverse = its_pt_temperature;
}

void bind_custom_cvd(curve& c, const custom_coefficients& custom) {
    constexpr double none[3] = {0.0, 0.0, 0.0};
    // Absent coefficients bind as zeros, which avoids reading through null; whether a set is
    // acceptable is decided separately by custom_cvd_problem.
    take_cvd_set(c, "custompt", custom.cvd ? custom.cvd : none);
    c.forward = pt_resistance;
    c.inverse = pt_temperature;
}

void bind_custom_its(curve& c, const custom_coefficients& custom) {
    constexpr double none[4] = {0.0, 0.0, 0.0, 0.0};
    const double* k = custom.its ? custom.its : none;
    c.set = "its90+customits";
    // Each subrange number is followed by its coefficients, so a4 and b4 land in places 1 and 2,
    // and a8 and b8 in 9 and 10. The remaining places stay 0.
    c.coef[its_layout::low] = 4;
    c.coef[its_layout::low + 1] = k[0];
    c.coef[its_layout::low + 2] = k[1];
    c.coef[its_layout::high] = 8;
    c.coef[its_layout::high + 1] = k[2];
    c.coef[its_layout::high + 2] = k[3];
    c.has_coef = true;
    c.forward = its_pt_resistance;
    c.inverse = its_pt_temperature;
}

void bind_copper(curve& c, const custom_coefficients&) {
    c.set = "copper";
    c.forward = cu_resistance;
    c.inverse = cu_temperature;
}

void bind_nife(curve& c, const custom_coefficients&) {
    // A TCR in neither window takes the nearer curve, so that the table
    // never lacks a set.
    if (takes_first(c.tcr, nife518_window, nife527_window)) take_set(c, "tcr518", tcr518, 6);
    else take_set(c, "tcr527", tcr527, 6);
    c.forward = nife_resistance;
    c.inverse = nife_temperature;
}

void bind_nickel(curve& c, const custom_coefficients&) {
    // Likewise a nickel TCR in neither window takes the nearer curve.
    const bool din = takes_first(c.tcr, din_ni_window, us_ni_window);
    c.set = din ? "din_nickel" : "us_nickel";
    c.forward = din ? din_ni_resistance : us_ni_resistance;
    c.inverse = din ? din_ni_temperature : us_ni_temperature;
    // Narrows the row's 260 degC, which bind_curve has already put into the curve; US nickel keeps
    // it.
    if (din) c.high_c = 180;
}

bool any_tcr(double) { return true; }
bool copper_tcr(double tcr) { return tcr - 0.00427 <= 0.1; }
// Tests the windows alone, so a TCR that bind_nife takes only as the nearer curve gives false.
bool nife_tcr(double tcr) { return nife518_window.holds(tcr) || nife527_window.holds(tcr); }
bool nickel_tcr(double tcr) { return din_ni_window.holds(tcr) || us_ni_window.holds(tcr); }

const char* custom_cvd_problem(const custom_coefficients& k) {
    // The null test comes first, so a missing set is reported with the same message as one out of
    // range.
    if (k.cvd && cvd_coeff_in_range(k.cvd[0], k.cvd[1], k.cvd[2])) return nullptr;
    return "custom coefficients out of range";
}
const char* custom_its_problem(const custom_coefficients& k) {
    if (k.its && its_coeff_in_range(k.its[0], k.its[1], k.its[2], k.its[3])) return nullptr;
    return "custom ITS-90 coefficients out of range";
}

// Three names are given; the other entries keep a null name, which marks them unused.
constexpr std::array<coef_name, 6> cvd_names{{{"A", 0}, {"B", 1}, {"C", 2}}};
constexpr std::array<coef_name, 6> its_names{{{"a4", its_layout::low + 1},
                                              {"b4", its_layout::low + 2},
                                              {"a8", its_layout::high + 1},
                                              {"b8", its_layout::high + 2}}};
constexpr std::array<coef_name, 6> nife_names{{{"c1_below_0", 0},
                                               {"c2_below_0", 1},
                                               {"c3_below_0", 2},
                                               {"c1_from_0", 3},
                                               {"c2_from_0", 4},
                                               {"c3_from_0", 5}}};

// Among rows sharing a letter the first wins in family_by_letter, so 'P' yields the catalogue
// Callendar-Van Dusen row. The custom ranges are in degF: 1562 is 850 degC, the full reach of that
// equation, while the 932 of the custom ITS-90 row is 500 degC, short of its 961.78.
const family_row rows[] = {
    // code, prefix, custom code, letter, element, name, custom, callendar, coefficient names, binding, TCR windows,
    // custom check, range, custom table's range (degF)
    {family_pt_cvd, "P", nullptr, 'P', "Platinum", "Callendar-Van Dusen", false, true, cvd_names, bind_pt_cvd, any_tcr,
     nullptr, -200, 850},
    {family_pt_its, "PI", nullptr, 'P', "Platinum", "ITS-90", false, false, {}, bind_pt_its, any_tcr, nullptr, -259.3467,
     961.78},
    {family_custom_cvd, nullptr, "PX", 'P', "Platinum", "custom Callendar-Van Dusen", true, true, cvd_names,
     bind_custom_cvd, any_tcr, custom_cvd_problem, -200, 850, -328, 1562},
    {family_custom_its, nullptr, "PIX", 'P', "Platinum", "custom ITS-90", true, false, its_names, bind_custom_its, any_tcr,
     custom_its_problem, -259.3467, 961.78, -309, 932},
    {family_copper, "C", nullptr, 'C', "Copper", "copper", false, false, {}, bind_copper, copper_tcr, nullptr, -100, 260},
    {family_nife, "F", nullptr, 'F', "Nickel-Iron", "nickel-iron", false, false, nife_names, bind_nife, nife_tcr, nullptr,
     -100, 205},
    {family_nickel, "N", nullptr, 'N', "Nickel", "nickel", false, false, {}, bind_nickel, nickel_tcr, nullptr, -80, 260},
};

} // namespace

std::span<const family_row> family_table() { return rows; }

std::string family_codes_text() {
    bool contiguous = true;
    // A gap or a change of order in the codes switches the text from a range to a list.
    for (std::size_t i = 1; i < std::size(rows); ++i) contiguous = contiguous && rows[i].code == rows[i - 1].code + 1;
    if (contiguous) return std::to_string(rows[0].code) + " to " + std::to_string(std::end(rows)[-1].code);
    std::string out;
    for (std::size_t i = 0; i < std::size(rows); ++i)
        out += (i == 0 ? "" : i + 1 == std::size(rows) ? " and " : ", ") + std::to_string(rows[i].code);
    return out;
}

const family_row* family_by_code(int16_t code) {
    for (const family_row& f : rows)
        if (f.code == code) return &f;
    return nullptr;
}

const family_row* family_by_table_code(const char* code) {
    // The longest prefix that matches wins ("PI..." before "P...").
    const family_row* best = nullptr;
    std::size_t best_len = 0;
    for (const family_row& f : rows) {
        // Custom families have no prefix, and strlen must not be given their null.
        if (!f.prefix) continue;
        const std::size_t len = std::strlen(f.prefix);
        if (std::strncmp(code, f.prefix, len) == 0 && len > best_len) {
            best = &f;
            best_len = len;
        }
    }
    return best;
}

bool family_fits_code(std::string_view code, int16_t family, bool in_slot) {
    const family_row* f = family_by_code(family);
    if (!f) return false;
    auto as_catalogue_code = [family](const std::string& c) {
        const family_row* by_letters = family_by_table_code(c.c_str());
        return !by_letters || by_letters->code == family;
    };
    // The copy supplies the terminating NUL that the prefix lookup needs and a string_view may
    // lack.
    const std::string typed(code);
    // Accepts a code without a known prefix for every family that has a row, and "PX" for family
    // 0, since it begins with "P".
    if (as_catalogue_code(typed)) return true;
    if (!in_slot) return false;
    if (f->custom_code && typed == f->custom_code) return true;
    // The letter the X replaced matters only where it is the I of "PI".
    if (typed.empty() || typed.back() != 'X') return false;
    for (char was : {'I', 'A'}) {
        std::string before = typed;
        before.back() = was;
        if (as_catalogue_code(before)) return true;
    }
    return false;
}

const family_row* family_by_letter(char letter) {
    for (const family_row& f : rows)
        if (f.letter == letter) return &f;
    return nullptr;
}

bool code_matches(std::string_view typed, std::string_view code) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    typed = trim_blanks(typed);
    code = trim_blanks(code);
    // An empty code matches nothing, not even blank input, and equal sizes keep the loop's index
    // valid for both texts.
    if (code.empty() || typed.size() != code.size()) return false;
    for (std::size_t k = 0; k < code.size(); ++k)
        if (fold(typed[k]) != fold(code[k])) return false;
    return true;
}

curve bind_curve(const family_row& f, double tcr, double r0, const custom_coefficients& custom) {
    curve c;
    c.family = &f;
    c.tcr = tcr;
    c.r0 = r0;
    c.low_c = f.low_c;
    c.high_c = f.high_c;
    // Must come last: the rule reads c.tcr and may overwrite the range set above.
    f.bind(c, custom);
    return c;
}

bool tcr_selects_curve(int16_t family, double tcr) {
    const family_row* f = family_by_code(family);
    return f && f->tcr_selects(tcr);
}

std::string element_name(char letter) {
    const family_row* f = family_by_letter(letter);
    if (!f) return "";
    // The name and its colon, padded to the 13 the status line gives it.
    std::string name = std::string(f->element) + ":";
    // "Platinum:" grows from 9 characters to 13. A name of 13 or more with its colon would still
    // get one blank after it, instead of being cut.
    name.resize(std::max<std::size_t>(name.size() + 1, 13), ' ');
    return name;
}

} // namespace resitab
