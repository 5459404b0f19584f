/*
 * Renders a finished firmware_table, breakpoints of ADC code and stored temperature, as a C
 * header, CSV, JSON, a Marlin table or a Klipper section. Each format is a firmware_form constant
 * near the end that ties together a refusal check, a lookup rule, a byte count, notes and a
 * writer. The lookup rules repeat the arithmetic the target will do on the rows, so a rule and the
 * text its writer emits must change together. The C, Marlin and Klipper writers put
 * firmware_report at the top as comments, and the report in turn calls the form's byte count and
 * notes.
 */
#include "output/firmware_forms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/json_writer.h"
#include "platform/numbers.h"

namespace resitab {

namespace {

// ---- text ------------------------------------------------------------------

std::string shown(double v) { return number_text(v + 0.0, -1); }

// Four significant digits, for figures in running text: 0.031257 reads 0.03126. The longest such
// text is far shorter than the buffer.
std::string figure(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

std::string whole(long long v) { return std::to_string(v); }

std::string codes_text(long long n) { return whole(n) + (n == 1 ? " code" : " codes"); }

std::string unit_name(char unit) { return unit == 'F' ? "degF" : "degC"; }
// A difference of temperatures.
std::string step_name(char unit) { return unit == 'F' ? "degF" : "K"; }

// A stored temperature of scale steps a degree as its decimal: 2135 at
// scale 100 is "21.35".
std::string scaled_text(long long value, long long scale) {
    // scale must be a power of ten. Whole values at scale 1 get no decimal point.
    if (scale == 1) return whole(value);
    int places = 0;
    for (long long s = scale; s > 1; s /= 10) ++places;
    const long long mag = std::llabs(value);
    std::string frac = whole(mag % scale);
    // The remainder is below scale and so has at most places digits, which keeps the subtraction
    // from wrapping. 2105 at scale 100 leaves 5, padded to "05", for "21.05".
    frac.insert(0, static_cast<std::size_t>(places) - frac.size(), '0');
    // The sign is taken from value because the whole part can lose it: -5 at scale 100 has whole
    // part 0 and must read "-0.05".
    return (value < 0 ? "-" : "") + whole(mag / scale) + "." + frac;
}

// text broken into lines of at most width characters, each after prefix.
std::string wrapped(const std::string& text, const std::string& prefix, std::size_t width = 78) {
    // Breaks at blanks only, so a word longer than the width gets a line of its own, uncut. Empty
    // text gives no line at all.
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 stands for the blank that would join the word to the line. The test for an empty
        // line keeps a long first word from putting out a bare prefix.
        if (!line.empty() && prefix.size() + line.size() + 1 + word.size() > width) {
            out += prefix + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) out += prefix + line + "\n";
    return out;
}

// Changes only ASCII a to z, whatever the locale, and keeps digits and underscores, so a valid C
// name gives a valid macro name.
std::string upper_name(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// ---- the stored types ------------------------------------------------------

bool codes_fit_16(const firmware_table& t) { return t.target.last <= 0xFFFF; }

// In hundredths an int16_t reaches from -327.68 to 327.67 degrees. A single breakpoint outside
// that, such as 400 degrees stored as 40000, widens the whole array to int32_t.
bool temps_fit_16(const firmware_table& t) {
    return std::all_of(t.points.begin(), t.points.end(),
                       [](const breakpoint& p) { return p.value >= INT16_MIN && p.value <= INT16_MAX; });
}

// code_type, temp_type, array_bytes and c_lookup all ask the same two fit tests, so the declared
// arrays, the reported bytes and the casts in the generated function agree.
const char* code_type(const firmware_table& t) { return codes_fit_16(t) ? "uint16_t" : "uint32_t"; }
const char* temp_type(const firmware_table& t) { return temps_fit_16(t) ? "int16_t" : "int32_t"; }

std::size_t array_bytes(const firmware_table& t) {
    // Equally spaced tables store no codes, because a code's place follows from the first code and
    // the step. Twenty points with 16-bit codes and temperatures take 80 bytes, and 40 when
    // equally spaced.
    const std::size_t per = (t.equal ? 0u : codes_fit_16(t) ? 2u : 4u) + (temps_fit_16(t) ? 2u : 4u);
    return t.points.size() * per;
}

std::string scale_text(const firmware_table& t) {
    return std::string(temp_type(t)) + " hundredths of a " + (t.target.unit == 'F' ? "degF" : "degC");
}

// ---- the lookup rules --------------------------------------------------------

// The breakpoint segment holding code: the last breakpoint at or before it
// and the one after (the last two at or past the last breakpoint).
std::size_t segment_of(const std::vector<breakpoint>& table, long long code) {
    // Needs codes in ascending order and at least two breakpoints, since size() - 2 would wrap for
    // one; the caller handles a single point itself. With codes 0, 10, 20, code 10 gives segment
    // 1, code 25 also gives 1, and a code before the first gives 0.
    const auto after = std::upper_bound(table.begin(), table.end(), code,
                                        [](long long c, const breakpoint& p) { return c < p.code; });
    const std::size_t i = static_cast<std::size_t>(after - table.begin());
    return i == 0 ? 0 : std::min(i - 1, table.size() - 2);
}

// The C header's integer interpolation: the step's rounded share,
// (2 |dy| d + D) / (2 D), added or taken off.
long long c_between(const breakpoint& a, const breakpoint& b, long long x) {
    // Equal codes would divide by zero below. Past this line b.code must be above a.code and x not
    // below a.code, because both differences become unsigned.
    if (b.code == a.code || x == a.code) return a.value;
    const auto span = static_cast<unsigned long long>(b.code - a.code);
    const auto d = static_cast<unsigned long long>(x - a.code);
    const auto mag = static_cast<unsigned long long>(std::llabs(b.value - a.value));
    // Adding span before dividing by 2 * span rounds to the nearest, halves away from a. From 100
    // to 103 over 4 codes at d = 2: (2 * 3 * 2 + 4) / 8 = 2, so 102; falling from 103 to 100 the
    // same share gives 101.
    const auto share = static_cast<long long>((2 * mag * d + span) / (2 * span));
    return b.value >= a.value ? a.value + share : a.value - share;
}

// One builder for two rules that differ in between: whole hundredths as the generated C function
// gives them, or a straight line in doubles. rounds_to_scale tells which of the two applies.
lookup_rule code_rule(const firmware_target& t, bool integer) {
    lookup_rule r;
    r.scale = 100;
    r.rounds_to_scale = integer;
    r.key = [](long long code) { return static_cast<double>(code); };
    if (integer)
        r.between = [](const breakpoint& a, const breakpoint& b, long long x) {
            return static_cast<double>(c_between(a, b, x)) / 100.0;
        };
    else
        // What a program reading the rows does: the decimals as doubles,
        // a straight line between them.
        r.between = [](const breakpoint& a, const breakpoint& b, long long x) {
            const double ya = static_cast<double>(a.value) / 100.0, yb = static_cast<double>(b.value) / 100.0;
            if (b.code == a.code) return ya;
            return ya + (yb - ya) * static_cast<double>(x - a.code) / static_cast<double>(b.code - a.code);
        };
    // The lambda takes copies of the ends and of between, so the returned rule does not depend on
    // t or on r staying alive.
    const long long first = t.first, last = t.last;
    auto between = r.between;
    r.lookup = [first, last, between](const std::vector<breakpoint>& table, long long code) {
        // Codes outside the table take the nearer end's temperature, as the generated C function
        // does.
        code = std::clamp(code, first, last);
        if (table.size() == 1) return static_cast<double>(table[0].value) / 100.0;
        const std::size_t i = segment_of(table, code);
        // Inside the table segment_of would already have moved on to the next segment, so this
        // holds only at the last breakpoint, whose value is returned without interpolation.
        if (code >= table[i + 1].code) return static_cast<double>(table[i + 1].value) / 100.0;
        return between(table[i], table[i + 1], code);
    };
    return r;
}

lookup_rule c_rule(const firmware_target& t) { return code_rule(t, true); }
lookup_rule rows_rule(const firmware_target& t) { return code_rule(t, false); }

// Marlin: the ADC's OVERSAMPLENR samples summed (its rule for an unfiltered
// HAL: 16 up to 10 bits, 20 - bits above), compared with rows of OV(adc),
// adc in 10-bit units; float interpolation between rows, the end rows'
// temperatures outside them.
long long marlin_oversample(int bits) { return bits > 10 ? 20 - bits : 16; }

// The float arithmetic is the point: in double the result would lack the rounding this rule
// reproduces. Between rows (100, 20) and (104, 24) at 16 samples a sum, code 102 is raw 1632: 32 *
// 4 / 64 = 2, so 22. The two codes must differ.
double marlin_between(long long raw, const breakpoint& a, const breakpoint& b, long long osr) {
    const long long v00 = a.code * osr, v10 = b.code * osr;
    const long long v01 = a.value, v11 = b.value;
    const float part = static_cast<float>(raw - v00) * static_cast<float>(v11 - v01);
    return static_cast<double>(static_cast<float>(v01) + part / static_cast<float>(v10 - v00));
}

lookup_rule marlin_rule(const firmware_target& t) {
    lookup_rule r;
    // Marlin's rows hold whole degrees, so values are used without the division by 100 of the
    // other forms.
    r.scale = 1;
    const long long osr = marlin_oversample(t.circ.bits);
    r.key = [osr](long long code) { return static_cast<double>(code * osr); };
    r.between = [osr](const breakpoint& a, const breakpoint& b, long long x) {
        return marlin_between(x * osr, a, b, osr);
    };
    // Marlin's bisection over the rows, with its clamping at the ends.
    r.lookup = [osr](const std::vector<breakpoint>& table, long long code) {
        const long long raw = code * osr;
        const std::size_t len = table.size();
        // Row l - 1 and row h stand as the known bounds. A raw value below row 0 drives h down to
        // 1 and m to 0; one above the last row drives l up to len - 1, where m equals l. These two
        // cases end the loop with the end rows' temperatures, and a single row ends it at once.
        std::size_t l = 0, h = len;
        for (;;) {
            const std::size_t m = (l + h) >> 1;
            if (m == 0) return static_cast<double>(table[0].value);
            if (m == l || m == h) return static_cast<double>(table[len - 1].value);
            if (raw < table[m - 1].code * osr)
                h = m;
            else if (raw > table[m].code * osr)
                l = m;
            else
                return marlin_between(raw, table[m - 1], table[m], osr);
        }
    };
    return r;
}

// Klipper: pairs of temperature and resistance (or voltage) read as
// doubles, a line between each two in the key, the end lines continued
// past the ends.  Its key for a code: the circuit's resistance there, or
// the voltage over its adc_voltage.
double klipper_key(const circuit& c, long long code) {
    if (c.kind == circuit_kind::current) return (code_voltage(c, code) - 0.0) / c.vref;
    return measured_resistance(c, code);
}

// Interpolates in the key, not in the code: with a pull-up the resistance is not proportional to
// the code, so a straight line here is slightly curved when seen over codes.
lookup_rule klipper_rule(const firmware_target& t) {
    lookup_rule r;
    r.scale = 100;
    // A copy, since the lambdas below outlive the reference t.
    const circuit c = t.circ;
    r.key = [c](long long code) { return klipper_key(c, code); };
    r.between = [c](const breakpoint& a, const breakpoint& b, long long x) {
        const double ka = klipper_key(c, a.code), kb = klipper_key(c, b.code);
        const double va = static_cast<double>(a.value) / 100.0, vb = static_cast<double>(b.value) / 100.0;
        const double gain = (vb - va) / (kb - ka);
        const double offset = va - ka * gain;
        return klipper_key(c, x) * gain + offset;
    };
    // Its interpolation as it builds it: a segment's gain and offset from
    // the last pair kept, a pair whose line equals the last one's dropped
    // (the next line then starts from the pair before it), each segment
    // used up to its end key, the first and last beyond the ends.
    struct segments {
        // The segments are recognised by the table's address and row count alone, so rows must not
        // be changed in place while the same rule is used on them.
        const std::vector<breakpoint>* table = nullptr;
        std::size_t size = 0;
        std::vector<double> keys;
        std::vector<std::pair<double, double>> lines;
    };
    // Shared, so that copies of the lookup use one set of segments and the lambda can fill it
    // although its captures are const. The filling is not locked: one rule serves one thread at a
    // time.
    auto cache = std::make_shared<segments>();
    r.lookup = [c, cache](const std::vector<breakpoint>& table, long long code) {
        if (cache->table != &table || cache->size != table.size()) {
            cache->table = &table;
            cache->size = table.size();
            cache->keys.clear();
            cache->lines.clear();
            // Needs at least two rows: with one the loop adds no line, and lines.back() after it
            // would have nothing to return.
            double last_key = klipper_key(c, table[0].code), last_value = static_cast<double>(table[0].value) / 100.0;
            for (std::size_t i = 1; i < table.size(); ++i) {
                const double key = klipper_key(c, table[i].code), value = static_cast<double>(table[i].value) / 100.0;
                // From key 100 with value 0 to key 110 with value 25 the gain is 2.5 and the
                // offset 0 - 100 * 2.5 = -250; key 104 then gives 260 - 250 = 10.
                const double gain = (value - last_value) / (key - last_key);
                const double offset = last_value - last_key * gain;
                // An exact comparison of doubles. last_key and last_value stay where they are when
                // a pair is dropped, which is what makes the next line start from the earlier
                // pair.
                if (!cache->lines.empty() && cache->lines.back() == std::make_pair(gain, offset)) continue;
                last_key = key;
                last_value = value;
                cache->keys.push_back(key);
                cache->lines.emplace_back(gain, offset);
            }
            // An end key beyond any real one, with the last line repeated for it, so that keys and
            // lines keep the same length and a key past the table still finds a line.
            cache->keys.push_back(9999999999999.0);
            cache->lines.push_back(cache->lines.back());
        }
        const double key = klipper_key(c, code);
        const auto pos = static_cast<std::size_t>(
            std::upper_bound(cache->keys.begin(), cache->keys.end(), key) - cache->keys.begin());
        const auto& [gain, offset] = cache->lines[pos];
        return key * gain + offset;
    };
    return r;
}


// ---- what each form refuses --------------------------------------------------

std::string takes_any(const firmware_target&) { return ""; }

// An empty string means that the form accepts the target; otherwise the first reason that applies
// is returned and the later ones are not looked at.
std::string marlin_refusal(const firmware_target& t) {
    if (t.unit == 'F') return "Marlin's tables hold whole degC: --unit F is for the c, csv and json forms";
    if (t.circ.kind != circuit_kind::divider_pullup && t.circ.kind != circuit_kind::divider_pulldown)
        return "Marlin reads a ratio converter (a MAX31865) or an amplifier through its own drivers: the marlin "
               "form is for a divider";
    // At 12 bits 8 samples of at most 4095 sum to 32760, just within the 32767 of 15 bits; at 13
    // bits 7 samples of 8191 would give 57337.
    if (t.circ.bits < 10 || t.circ.bits > 12)
        return "Marlin's tables are for ADCs of 10 to 12 bits (OV() scales by the ADC's range over 1024, and its "
               "sums of OVERSAMPLENR samples must fit 15 bits): " +
               std::to_string(t.circ.bits) + " bits given";
    // marlin_rule multiplies a code by the number of samples itself, so a code that is already a
    // sum would be multiplied a second time.
    if (t.circ.oversample != 1)
        return "Marlin sums OVERSAMPLENR samples itself: give the divider without oversample";
    return "";
}

// What passes is a divider with a pull-up or a current circuit, the two cases klipper_rule relies
// on for keys that rise with the code.
std::string klipper_refusal(const firmware_target& t) {
    if (t.unit == 'F') return "Klipper's temperatures are degC: --unit F is for the c, csv and json forms";
    if (t.circ.kind == circuit_kind::ratio)
        return "Klipper's MAX31865 support computes the curve itself: the klipper form is for a divider with a "
               "pull-up or a current circuit";
    if (t.circ.kind == circuit_kind::divider_pulldown)
        return "Klipper computes a divider's resistance with a pull-up (pullup_resistor) only: the klipper form "
               "takes a divider with a pull-up";
    return "";
}

// ---- the bytes each takes ------------------------------------------------------

std::size_t c_bytes(const firmware_table& t) { return array_bytes(t); }
std::size_t marlin_bytes(const firmware_table& t) { return t.points.size() * 4; } // int16_t value, celsius_t

std::string klipper_section(const firmware_table& t) {
    std::string s = "[adc_temperature " + t.name + "]\n";
    // The same choice as in klipper_key: voltages for a current circuit, resistances otherwise.
    // The rows carry the plain voltage, while the key divides it by vref.
    const bool volts = t.target.circ.kind == circuit_kind::current;
    for (std::size_t i = 0; i < t.points.size(); ++i) {
        // The pairs are numbered from 1 without gaps.
        const std::string n = std::to_string(i + 1);
        const long long code = t.points[i].code;
        s += "temperature" + n + ": " + scaled_text(t.points[i].value, 100) + "\n";
        if (volts)
            s += "voltage" + n + ": " + shown(code_voltage(t.target.circ, code)) + "\n";
        else
            s += "resistance" + n + ": " + shown(measured_resistance(t.target.circ, code)) + "\n";
    }
    return s;
}

// Measured by building the section, without the comments above it. It must not go through
// write_klipper, whose comments come from firmware_report, which asks for this very number.
std::size_t klipper_bytes(const firmware_table& t) { return klipper_section(t).size(); }
// ---- the writers -----------------------------------------------------------------

std::string commented(const firmware_form& form, const firmware_table& t, const std::string& prefix) {
    std::string s;
    for (std::string line : firmware_report(form, t)) {
        // A file name in the report may hold "*/", which would end the
        // comment in the middle of it.
        for (std::size_t at = 0; (at = line.find("*/", at)) != std::string::npos; at += 3) line.insert(at + 1, "\\");
        // An empty line gets the prefix without its trailing blanks, so " * " leaves " *" and no
        // blank ends the line.
        s += line.empty() ? prefix.substr(0, prefix.find_last_not_of(' ') + 1) + "\n" : prefix + line + "\n";
    }
    return s;
}

// Builds the text of the C function in one of three shapes: a plain array access when each code
// has its own entry, a shift and a mask for equal spacing, a bisection for free spacing. Its
// arithmetic must match c_between, because the table's error figures are computed with that rule.
std::string c_lookup(const firmware_table& t) {
    const std::string& n = t.name;
    const std::string N = upper_name(n);
    // Read from the two end points alone. The generated subtraction relies on it for all segments,
    // so the temperatures must not turn back anywhere in the table.
    const bool rising = t.points.back().value >= t.points.front().value;
    const bool narrow = temps_fit_16(t);
    const char* tt = temp_type(t);
    // The sum before the division, on the step's magnitude: 32 bits where
    // every segment's largest product fits them, 64 otherwise.
    unsigned long long largest = 0;
    // d reaches at most span - 1 inside a segment, so this is the largest value the generated sum
    // can take. A span of 65536 codes with a step of 40000 gives about 5.2 * 10^9, above
    // 4294967295, and the function then uses 64 bits.
    for (std::size_t i = 0; i + 1 < t.points.size(); ++i) {
        const auto span = static_cast<unsigned long long>(t.points[i + 1].code - t.points[i].code);
        const auto mag = static_cast<unsigned long long>(std::llabs(t.points[i + 1].value - t.points[i].value));
        largest = std::max(largest, t.equal ? mag * (span - 1) + span / 2 : 2 * mag * (span - 1) + span);
    }
    const bool wide = largest > 0xFFFFFFFFull;
    const std::string sign = rising ? " + " : " - ";
    // The sum is formed in int32_t, so a table of int16_t needs the cast back to its own type; an
    // int32_t table returns the sum as it is.
    auto result = [&](const std::string& base, const std::string& share) {
        const std::string sum = base + sign + "(int32_t)(" + share + ")";
        return narrow ? "(" + std::string(tt) + ")(" + sum + ")" : sum;
    };
    // Puts the larger temperature first, so the difference is not negative when it becomes
    // unsigned. The 64-bit cast stands in front of it because the operand must be wide before it
    // is multiplied by d.
    auto magnitude = [&](const std::string& from, const std::string& to) {
        return (wide ? "(uint64_t)" : "") + std::string("(uint32_t)(") + (rising ? to + " - " + from : from + " - " + to) + ")";
    };
    std::string s = "static inline " + std::string(tt) + " " + n + "_temperature(uint32_t code, enum " + n +
                    "_status *status)\n{\n    enum " + n + "_status s = " + N + "_OK;\n";
    // Declares just the variables that the chosen shape uses; with a step of one code there are
    // none.
    if (t.equal)
        s += t.shift > 0 ? "    uint32_t i, d;\n" : "";
    else
        s += "    uint32_t lo = 0, hi = " + N + "_POINTS - 1u, mid, d, span;\n";
    // Clamping comes first, since code - CODE_FIRST would wrap for a code below the table and the
    // index would leave the array for one above it. The status is stored before any of the returns
    // below.
    s += "    if (code < " + N + "_CODE_FIRST) {\n        code = " + N + "_CODE_FIRST;\n        s = " + N +
         "_BELOW;\n    } else if (code > " + N + "_CODE_LAST) {\n        code = " + N + "_CODE_LAST;\n        s = " +
         N + "_ABOVE;\n    }\n    if (status != NULL)\n        *status = s;\n";
    if (t.equal && t.shift == 0) {
        s += "    return " + n + "_temp[code - " + N + "_CODE_FIRST];\n}\n";
        return s;
    }
    if (t.equal) {
        // With first code 100 and shift 4, code 137 is 37 codes in: i = 37 >> 4 = 2 and d = 37 &
        // 15 = 5.
        s += "    i = (code - " + N + "_CODE_FIRST) >> " + N + "_SHIFT;\n";
        s += "    d = (code - " + N + "_CODE_FIRST) & ((1u << " + N + "_SHIFT) - 1u);\n";
        // Not just a shortcut: at the last breakpoint there is no temp[i + 1] to read.
        s += "    if (d == 0)\n        return " + n + "_temp[i];\n";
        s += "    /* the step's rounded share, formed on its magnitude: a shift, no\n"
             "       division, and never a negative number shifted */\n";
        // The same rounding as c_between with a span of 2^shift, halved above and below: for a
        // step of 3 over 4 codes at d = 2, (3 * 2 + 2) >> 2 = 2. Half the span is 1u << (shift -
        // 1), which needs the shift above 0 that this branch has.
        const std::string share = "(" + magnitude(n + "_temp[i]", n + "_temp[i + 1]") + " * d + (1u << (" + N +
                                  "_SHIFT - 1))) >> " + N + "_SHIFT";
        s += "    return " + result(n + "_temp[i]", share) + ";\n}\n";
        return s;
    }
    // The search below assumes code < code[hi], which the last code would break, so it is answered
    // here.
    s += "    if (code == " + N + "_CODE_LAST)\n        return " + n + "_temp[" + N + "_POINTS - 1u];\n";
    s += "    /* the segment " + n + "_code[lo] <= code < " + n + "_code[hi] */\n";
    // Each pass keeps code[lo] <= code < code[hi] and shrinks the gap until the two are
    // neighbours; span is then above 0 and the division has a valid divisor.
    s += "    while (hi - lo > 1u) {\n        mid = lo + (hi - lo) / 2u;\n        if (code < " + n +
         "_code[mid])\n            hi = mid;\n        else\n            lo = mid;\n    }\n";
    s += "    d = code - (uint32_t)" + n + "_code[lo];\n";
    s += "    span = (uint32_t)" + n + "_code[hi] - (uint32_t)" + n + "_code[lo];\n";
    s += "    /* the step's rounded share, (2 |step| d + span) / (2 span), formed on\n"
         "       its magnitude so that the division never meets a negative number */\n";
    // The divisor is widened together with the product, so that 2 * span is formed in the same
    // width as the sum.
    const std::string share = "(2u * " + magnitude(n + "_temp[lo]", n + "_temp[hi]") + " * d + span) / (2u * " +
                              (wide ? "(uint64_t)" : "") + "span)";
    s += "    return " + result(n + "_temp[lo]", share) + ";\n}\n";
    return s;
}

// Ten values a line, with a comma after all but the last; the line break also follows a short last
// line.
std::string number_rows(const std::vector<long long>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) {
        s += (i % 10 == 0 ? "    " : " ") + whole(values[i]) + (i + 1 < values.size() ? "," : "");
        if (i % 10 == 9 || i + 1 == values.size()) s += "\n";
    }
    return s;
}

std::string write_c(const firmware_table& t) {
    const std::string& n = t.name;
    const std::string N = upper_name(n);
    const firmware_target& g = t.target;
    std::string s = "/* " + n + ".h: the temperature of an RTD from its ADC code, made by resitab firmware\n *\n";
    s += commented(firmware_c, t, " * ");
    s += " *\n";
    const std::string unit = g.unit == 'F' ? "Fahrenheit" : "Celsius";
    // The middle breakpoint serves as the example in the header's text, so the number shown is one
    // that stands in this table, such as 2135 for 21.35.
    const long long example = t.points[t.points.size() / 2].value;
    s += wrapped(n + "_temperature(code, &status) gives the temperature in hundredths of a degree " + unit + " (" +
                     whole(example) + " is " + scaled_text(example, 100) + " " + unit_name(g.unit) + ") as an " +
                     temp_type(t) + ", interpolated linearly between the breakpoints in integer arithmetic and " +
                     "rounded to the nearest hundredth. code is the converter's code, a uint32_t; codes " +
                     whole(g.first) + " to " + whole(g.last) + " lie in the table. Outside them it gives the " +
                     "temperature of the nearer end and sets status to " + N + "_BELOW (a code below " +
                     whole(g.first) + ") or " + N + "_ABOVE (above " + whole(g.last) + "); inside, to " + N +
                     "_OK. status may be NULL.",
                 " * ");
    // The fault flag sits below the code in that register: a register value of 16001 means code
    // 8000 with the flag set. Passed unshifted, the code would be about twice too large.
    if (g.circ.kind == circuit_kind::ratio && g.circ.bits == 15)
        s += wrapped("A MAX31865 gives the code in bits 15..1 of its RTD register: bit 0 is the fault flag, so "
                     "pass reg >> 1.",
                     " * ");
    s += " */\n#ifndef " + N + "_H\n#define " + N + "_H\n\n#include <stddef.h>\n#include <stdint.h>\n\n";
    // OK is 0 and the two others are not, so a caller can test the status as a truth value, and
    // its sign tells the side.
    s += "enum " + n + "_status { " + N + "_BELOW = -1, " + N + "_OK = 0, " + N + "_ABOVE = 1 };\n\n";
    s += "#define " + N + "_POINTS " + whole(static_cast<long long>(t.points.size())) + "u\n";
    s += "#define " + N + "_CODE_FIRST " + whole(g.first) + "u\n";
    s += "#define " + N + "_CODE_LAST " + whole(g.last) + "u\n";
    // Defined only for equal spacing, the one case in which c_lookup writes a use of it.
    if (t.equal) s += "#define " + N + "_SHIFT " + std::to_string(t.shift) + "\n";
    s += "\n";
    std::vector<long long> codes, temps;
    for (const breakpoint& p : t.points) {
        codes.push_back(p.code);
        temps.push_back(p.value);
    }
    // The codes are left out for equal spacing, in step with array_bytes, which counts none for
    // it.
    if (!t.equal)
        s += "static const " + std::string(code_type(t)) + " " + n + "_code[" + N + "_POINTS] = {\n" +
             number_rows(codes) + "};\n\n";
    // static lets several C files include the header without a clash of names at link time; each
    // of them may then hold its own copy of the arrays.
    s += "static const " + std::string(temp_type(t)) + " " + n + "_temp[" + N + "_POINTS] = {\n" +
         number_rows(temps) + "};\n\n";
    s += c_lookup(t);
    s += "\n#endif\n";
    return s;
}

// Temperatures carry two decimals even when whole, so 2100 is written 21.00. rows_rule computes
// the table's error from these decimals.
std::string write_csv(const firmware_table& t) {
    std::string s = "code,temperature_" + unit_name(t.target.unit) + "\n";
    for (const breakpoint& p : t.points) s += whole(p.code) + "," + scaled_text(p.value, 100) + "\n";
    return s;
}

// Carries the same facts as firmware_report as members, with numbers in place of sentences,
// followed by the rows.
std::string write_json(const firmware_table& t) {
    const firmware_form& form = firmware_json;
    const firmware_target& g = t.target;
    const circuit& c = g.circ;
    json_writer w;
    w.begin_object().key("format").string("resitab-firmware-table").key("version").integer(1);
    w.line_break().key("table").begin_object();
    w.key("name").string(t.name).key("curve").string(t.curve_text);
    w.key("circuit").begin_object();
    // The members depend on the kind of circuit. Dividers share the kind "divider", and the name
    // of the resistor, pullup_ohm or pulldown_ohm, tells them apart.
    switch (c.kind) {
    case circuit_kind::ratio: w.key("kind").string("ratio").key("rref_ohm").number(c.r_ohm); break;
    case circuit_kind::divider_pullup:
        w.key("kind").string("divider").key("pullup_ohm").number(c.r_ohm).key("oversample").integer(c.oversample);
        break;
    case circuit_kind::divider_pulldown:
        w.key("kind").string("divider").key("pulldown_ohm").number(c.r_ohm).key("oversample").integer(c.oversample);
        break;
    case circuit_kind::current:
        w.key("kind").string("current").key("ma").number(c.current_ma).key("gain").number(c.gain);
        w.key("vref_V").number(c.vref);
        break;
    }
    w.key("bits").integer(c.bits).key("wires").integer(c.wires).key("lead_ohm").number(c.lead_ohm);
    w.end_object();
    // scale states the resolution; the rows themselves hold decimal degrees, so a stored 2135
    // appears as 21.35 and needs no division by the reader.
    w.key("unit").string(unit_name(g.unit)).key("scale").integer(100);
    w.key("interpolation").string("linear in code");
    w.key("spacing").string(t.equal ? "equal" : "greedy");
    // Present only with equal spacing; a reader must not expect it in a "greedy" table.
    if (t.equal) w.key("step").integer(1LL << t.shift);
    w.key("max_error").number(g.bound);
    w.key("range").begin_object().key("from").number(t.from).key("to").number(t.to);
    w.key("unit").string(unit_name(g.unit)).key("code_first").integer(g.first).key("code_last").integer(g.last);
    // Both ends count: codes 100 to 199 are 100 codes.
    w.key("codes").integer(g.last - g.first + 1).end_object();
    w.key("breakpoints").integer(static_cast<long long>(t.points.size()));
    // What equal spacing would need, given for comparison whichever spacing the table uses. It is
    // written even with a count of 0, where firmware_report leaves the comparison out.
    w.key("equal_spacing").begin_object();
    w.key("breakpoints").integer(static_cast<long long>(t.equal_count)).key("step").integer(1LL << t.equal_shift);
    w.end_object();
    // The size of the rows as C arrays, not of this JSON text.
    w.key("bytes").integer(static_cast<long long>(form.bytes(t)));
    w.key("worst_error").number(t.check.worst).key("worst_code").integer(t.check.worst_code);
    w.key("resolution").begin_object();
    w.key("first").begin_object().key("code").integer(g.first).key("temperature").number(t.t_first);
    w.key("per_code").number(t.resolution_first).end_object();
    w.key("last").begin_object().key("code").integer(g.last).key("temperature").number(t.t_last);
    w.key("per_code").number(t.resolution_last).end_object();
    w.end_object();
    w.end_object();
    w.line_break().key("columns").begin_array();
    w.begin_object().key("key").string("code").key("label").string("code").end_object();
    w.begin_object().key("key").string("temperature_" + unit_name(g.unit));
    w.key("label").string("temperature (" + unit_name(g.unit) + ")").end_object();
    w.end_array().line_break().key("rows").begin_array();
    for (const breakpoint& p : t.points)
        w.line_break().begin_array().integer(p.code).raw(scaled_text(p.value, 100)).end_array();
    w.line_break().end_array().end_object().finish();
    return w.text();
}

// Marlin's rows in 10-bit units: a 12-bit code over 4 (exact in binary, so
// OV() multiplies back to the code's sum of OVERSAMPLENR samples exactly).
std::string marlin_adc(const firmware_table& t, long long code) {
    // Multiplies by 2^(10 - bits): the 12-bit code 1001 becomes 250.25, and a 10-bit code stays as
    // it is.
    return shown(std::ldexp(static_cast<double>(code), 10 - t.target.circ.bits));
}

// The number of a Marlin table named temptable_N, or "".
std::string marlin_number(const std::string& name) {
    // "temptable_998" gives "998"; "temptable_" and "temptable_9a" give "", as does a name with
    // another beginning.
    const std::string prefix = "temptable_";
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) return "";
    const std::string n = name.substr(prefix.size());
    return n.find_first_not_of("0123456789") == std::string::npos ? n : "";
}

std::string write_marlin(const firmware_table& t) {
    std::string s = "// " + t.name + ": the temperature of an RTD from Marlin's raw ADC value, made by resitab "
                                     "firmware\n//\n";
    s += commented(firmware_marlin, t, "// ");
    const int bits = t.target.circ.bits;
    const std::string units = bits == 10 ? "the code itself"
                                         : "the " + std::to_string(bits) + "-bit code over " +
                                               std::to_string(1 << (bits - 10));
    s += "//\n" +
         wrapped("Rows { OV(adc), degC } as Marlin reads its thermistor tables: adc in 10-bit units (" + units +
                     "), in ascending order; Marlin interpolates between them in float and holds the end rows' "
                     "temperatures outside them.",
                 "// ");
    s += "#pragma once\n\n";
    const std::string number = marlin_number(t.name);
    // The macro's name ends in the table's number, so it can be written only for a numbered table;
    // for other names marlin_notes still tells the user that the temperature rises.
    if (t.points.back().value > t.points.front().value && !number.empty())
        s += "#define REVERSE_TEMP_SENSOR_RANGE_" + number + " 1\n\n";
    s += "constexpr temp_entry_t " + t.name + "[] PROGMEM = {\n";
    // A first pass finds the longest adc text so that the columns line up. As it is the maximum,
    // width - adc.size() below cannot wrap.
    std::size_t width = 0;
    for (const breakpoint& p : t.points) width = std::max(width, marlin_adc(t, p.code).size());
    for (std::size_t i = 0; i < t.points.size(); ++i) {
        const std::string adc = marlin_adc(t, t.points[i].code);
        // Room for the longest long long, 20 characters with its sign, and the closing null.
        char temp[24];
        std::snprintf(temp, sizeof temp, "%4lld", t.points[i].value);
        s += "  { OV(" + std::string(width - adc.size(), ' ') + adc + "), " + temp + " }" +
             (i + 1 < t.points.size() ? "," : "") + "\n";
    }
    s += "};\n";
    return s;
}

std::string write_klipper(const firmware_table& t) {
    std::string s = "# " + t.name + ": the temperature of an RTD for Klipper, made by resitab firmware\n#\n";
    s += commented(firmware_klipper, t, "# ");
    s += klipper_section(t);
    return s;
}

// What Marlin needs told beside the rows.
std::vector<std::string> marlin_notes(const firmware_table& t) {
    const firmware_target& g = t.target;
    const long long osr = marlin_oversample(g.circ.bits);
    // The limit shown is the number of samples times the highest code, the largest sum Marlin can
    // compare with the rows.
    std::vector<std::string> lines{"Marlin sums OVERSAMPLENR " + whole(osr) + " samples of a " +
                                   std::to_string(g.circ.bits) + "-bit ADC: raw values up to " +
                                   whole(osr * highest_code(g.circ)) + "; a code here is one sample."};
    if (t.points.back().value > t.points.front().value)
        lines.push_back("The temperature rises with the raw value: Marlin needs REVERSE_TEMP_SENSOR_RANGE for "
                        "this table, as for its own PT1000 tables.");
    return lines;
}

// What the heater section needs, the ends Klipper's extrapolation needs
// kept, and what its own scaling of a code does to the reading.
std::vector<std::string> klipper_notes(const firmware_table& t) {
    // These lines reach the user twice, through firmware_report and through the comments of the
    // written section.
    const firmware_target& g = t.target;
    const circuit& c = g.circ;
    const bool volts = c.kind == circuit_kind::current;
    std::vector<std::string> lines;
    lines.push_back("In the heater section: sensor_type: " + t.name +
                    (volts ? ", adc_voltage: " + shown(c.vref) + " (the ADC's reference)"
                           : ", pullup_resistor: " + shown(c.r_ohm) + " (Klipper computes the resistance from it)") +
                    ".");
    char range[120];
    // Rounded outwards to whole degrees: a table from -12.5 to 150.2 gives -13 and 151. from may
    // be the higher end, hence min and max.
    std::snprintf(range, sizeof range, "min_temp: %g and max_temp: %g", std::floor(std::min(t.from, t.to)),
                  std::ceil(std::max(t.from, t.to)));
    lines.push_back(std::string("Klipper continues the end pairs' lines past them: set ") + range +
                    " there, so that it stops outside the table.");
    // Klipper takes a code as a share of 2^bits - 1 a sample (its
    // ADC_MAX): the resistance it then computes, and that one's
    // temperature against the code's own.
    const double full = std::ldexp(1.0, c.bits);
    // share / full equals code / (full - 1), which is Klipper's view of the code. At 12 bits code
    // 2048 acts as 2048 * 4096 / 4095, about 2048.5. The result is the temperature read that way
    // less the code's own, so a positive number means that Klipper reads higher.
    auto shift = [&](long long code) {
        const double share = static_cast<double>(code) * full / (full - 1);
        // The current is given in mA and divided by 1000 for ohms. Both branches give the
        // resistance with the leads in it, so twice lead_ohm comes off before the temperature is
        // taken.
        const double r_meas = volts ? share * c.vref / (full * (c.current_ma / 1000) * c.gain)
                                    : c.r_ohm * share / (static_cast<double>(c.oversample) * full - share);
        return t.temperature_of(r_meas - 2 * c.lead_ohm) - t.temperature_of(code_resistance(c, code));
    };
    char moved[200];
    // The plus flag prints the sign of a rise as well, so the direction of the shift can be read
    // from the text.
    std::snprintf(moved, sizeof moved,
                  "Klipper scales a code by %lld (its ADC_MAX), not %lld: its reading moves by %+.3g K at code "
                  "%lld and %+.3g K at code %lld beside the table's error.",
                  (1LL << c.bits) - 1, 1LL << c.bits, shift(g.first), g.first, shift(g.last), g.last);
    lines.push_back(moved);
    return lines;
}

std::string marlin_note(const firmware_table&) { return " (temp_entry_t rows of int16_t raw value and celsius_t)"; }
std::string klipper_note(const firmware_table&) { return " of configuration text"; }

// Names the type of the codes only when the table stores them, as write_c does.
std::string arrays_note(const firmware_table& t) {
    return " (" + std::string(t.equal ? "" : code_type(t) + std::string(" codes, ")) + scale_text(t) + ")";
}

std::string rows_note(const firmware_table& t) { return " as C arrays" + arrays_note(t); }

} // namespace

// The c, csv and json forms take any circuit and either unit, as takes_any gives no reason against
// them. They differ in the rule: c is checked with integer interpolation, the other two with
// doubles.
const firmware_form firmware_c{"rtd", 100, 0, true, takes_any, c_rule, c_bytes, arrays_note, nullptr, write_c};
// Both row forms report the size their rows would take as C arrays, which the words of rows_note
// make plain; the length of the CSV or JSON text is not counted.
const firmware_form firmware_csv{"rtd", 100, 0, true, takes_any, rows_rule, c_bytes, rows_note, nullptr, write_csv};
const firmware_form firmware_json{"rtd", 100, 0, true, takes_any, rows_rule, c_bytes, rows_note, nullptr, write_json};
// Marlin's first user table; Marlin asserts that a table has fewer than 255
// rows.
const firmware_form firmware_marlin{"temptable_998", 1,      254,          false,        marlin_refusal,
                                    marlin_rule,     marlin_bytes, marlin_note, marlin_notes, write_marlin};
// Klipper reads temperature1 .. temperature999.
const firmware_form firmware_klipper{"rtd",         100,           999,          false,         klipper_refusal,
                                     klipper_rule, klipper_bytes, klipper_note, klipper_notes, write_klipper};

// Writes the circuit together with the formula that turns a code into ohms, the numbers already
// filled in, so that a reader can check a row by hand.
std::string circuit_text(const circuit& c) {
    const std::string scale = std::to_string(1LL << c.bits);
    std::string s;
    switch (c.kind) {
    case circuit_kind::ratio:
        s = "ratio converter, rref " + shown(c.r_ohm) + " ohm, " + std::to_string(c.bits) + " bits: R = code x " +
            shown(c.r_ohm) + " / " + scale + " ohm";
        break;
    case circuit_kind::divider_pullup:
    case circuit_kind::divider_pulldown: {
        const bool up = c.kind == circuit_kind::divider_pullup;
        // With summed samples the code is their sum, so its full scale grows alike: 4 samples of
        // 12 bits give 4 << 12 = 16384.
        const std::string n = c.oversample == 1 ? scale : std::to_string(c.oversample << c.bits);
        // The two dividers have inverse fractions. With 1000 ohm, 12 bits and code 1024, a pull-up
        // gives 1000 x 1024 / 3072 = 333.3 ohm and a pull-down 1000 x 3072 / 1024 = 3000 ohm.
        s = "divider, " + shown(c.r_ohm) + " ohm " + (up ? "pull-up (RTD to ground), " : "pull-down (RTD to the supply), ") +
            std::to_string(c.bits) + " bits" +
            (c.oversample == 1 ? "" : ", " + std::to_string(c.oversample) + " samples summed") + ": R = " +
            shown(c.r_ohm) + (up ? " x code / (" + n + " - code)" : " x (" + n + " - code) / code") + " ohm";
        break;
    }
    case circuit_kind::current:
        // The current is shown in mA first and in A inside the formula, where the result must be
        // ohms. With 1 mA, gain 10, vref 2.5 V and 12 bits, code 2048 is 2048 x 2.5 / (4096 x
        // 0.001 x 10) = 125 ohm.
        s = "current " + shown(c.current_ma) + " mA, gain " + shown(c.gain) + ", vref " + shown(c.vref) + " V, " +
            std::to_string(c.bits) + " bits: R = code x " + shown(c.vref) + " / (" + scale + " x " +
            shown(c.current_ma / 1000) + " A x " + shown(c.gain) + ") ohm";
        break;
    }
    // Both leads lie in series with a 2-wire RTD, so 0.5 ohm each means 1 ohm taken off; with
    // leads of 0 that remark is dropped.
    if (c.wires == 2)
        s += "; 2-wire, leads " + shown(c.lead_ohm) + " ohm each" +
             (c.lead_ohm > 0 ? " (" + shown(2 * c.lead_ohm) + " ohm taken off)" : "");
    else
        s += "; " + std::to_string(c.wires) + "-wire (leads compensated)";
    return s;
}

// Returns lines without prefixes or line ends, so the same text can be shown as it is or passed
// through commented. It calls form.bytes, which therefore must not depend on this report.
std::vector<std::string> firmware_report(const firmware_form& form, const firmware_table& t) {
    const firmware_target& g = t.target;
    const std::string u = unit_name(g.unit), k = step_name(g.unit);
    std::vector<std::string> lines;
    lines.push_back("curve:       " + t.curve_text);
    lines.push_back("circuit:     " + circuit_text(g.circ));
    lines.push_back("range:       " + shown(t.from) + " to " + shown(t.to) + " " + u + ", codes " + whole(g.first) +
                    " to " + whole(g.last) + " (" + whole(g.last - g.first + 1) + " codes)");
    std::string bp = "breakpoints: " + whole(static_cast<long long>(t.points.size()));
    if (t.equal)
        bp += ", equally spaced, a step of " + codes_text(1LL << t.shift);
    else {
        bp += ", each segment as long as the bound allows";
        // A count of 0 means that there is nothing to compare with, so the remark is left out.
        if (t.equal_count > 0)
            bp += " (equally spaced, a step of " + codes_text(1LL << t.equal_shift) + ", needs " +
                  whole(static_cast<long long>(t.equal_count)) + ")";
    }
    lines.push_back(bp);
    lines.push_back("table:       " + whole(static_cast<long long>(form.bytes(t))) + " bytes" + form.bytes_note(t));
    char worst[40];
    // Ten significant digits, so that a worst error just below the bound does not read as equal to
    // it.
    std::snprintf(worst, sizeof worst, "%.10g", t.check.worst);
    lines.push_back("worst error: " + std::string(worst) + " " + k + " at code " + whole(t.check.worst_code) +
                    " (bound " + shown(g.bound) + " " + k + ", every code checked against the exact curve)");
    char ends[160];
    // Resolution is given at both ends of the table, each with its temperature and code. snprintf
    // cuts the text at the size of ends if it should not fit.
    std::snprintf(ends, sizeof ends, "%s %s per code at %.2f %s (code %lld), %s %s per code at %.2f %s (code %lld)",
                  figure(t.resolution_first).c_str(), k.c_str(), t.t_first, u.c_str(), g.first,
                  figure(t.resolution_last).c_str(), k.c_str(), t.t_last, u.c_str(), g.last);
    lines.push_back(std::string("resolution:  ") + ends);
    // The c, csv and json forms have null here. An empty line sets the notes apart, which
    // commented turns into a bare comment mark.
    if (form.notes) {
        lines.push_back("");
        for (const std::string& note : form.notes(t)) lines.push_back(note);
    }
    return lines;
}

bool is_c_identifier(std::string_view text) {
    // Comes first because text[0] needs at least one character.
    if (text.empty()) return false;
    // Plain ASCII ranges, independent of the locale. "rtd_2" passes, while "2nd" fails on its
    // first character and "rtd-2" on the hyphen.
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(text[0])) return false;
    return std::all_of(text.begin(), text.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

} // namespace resitab
