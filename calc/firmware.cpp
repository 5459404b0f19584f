#include "calc/firmware.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calc/converged.h"
#include "calc/units.h"

namespace resitab {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Past any ADC this program makes tables for (24 bits, oversampled).
constexpr double code_limit = 1099511627776.0; // 2^40

bool within(const circuit& c, long long code, double r_lo, double r_hi) {
    const double r = code_resistance(c, code);
    return r >= r_lo && r <= r_hi;
}

// The answer at code x between a and b stays within bound of the exact
// temperature at every code of the segment.
bool fits(const lookup_rule& rule, const code_temperatures& temps, double bound, const breakpoint& a,
          const breakpoint& b) {
    if (a.code == b.code)
        return std::fabs(static_cast<double>(a.value) / static_cast<double>(rule.scale) - temps.at(a.code)) <= bound;
    const long long end = std::min(b.code, temps.last);
    for (long long x = a.code; x <= end; ++x)
        if (!(std::fabs(rule.between(a, b, x) - temps.at(x)) <= bound)) return false;
    return true;
}

// The answers at a code that the bound admits, as the line before the
// lookup's last step must give them: the exact temperature within bound,
// and for a lookup that rounds to the scale every value that rounds to a
// step within bound.
void admitted(const lookup_rule& rule, double t, double bound, double& lo, double& hi) {
    if (!rule.rounds_to_scale) {
        lo = t - bound;
        hi = t + bound;
        return;
    }
    const double s = static_cast<double>(rule.scale);
    lo = (std::ceil((t - bound) * s) - 0.5) / s;
    hi = (std::floor((t + bound) * s) + 0.5) / s;
}

} // namespace

bool codes_within(const circuit& c, double r_lo, double r_hi, long long& first, long long& last) {
    const double k1 = resistance_code(c, r_lo), k2 = resistance_code(c, r_hi);
    const double lo = std::min(k1, k2), hi = std::max(k1, k2);
    first = 1;
    last = 0;
    if (!(lo < code_limit && hi > -code_limit)) return false;
    first = static_cast<long long>(std::ceil(std::max(lo, -1.0)));
    last = static_cast<long long>(std::floor(std::min(hi, code_limit)));
    // The transfer's rounding may leave a code at either end on the wrong
    // side: settle both ends on the integer codes themselves.
    while (first <= last && !within(c, first, r_lo, r_hi)) ++first;
    while (first > 0 && within(c, first - 1, r_lo, r_hi)) --first;
    while (last >= first && !within(c, last, r_lo, r_hi)) --last;
    while (last >= first && within(c, last + 1, r_lo, r_hi)) ++last;
    return first <= last;
}

code_temperatures exact_temperatures(const curve& cv, const circuit& c, long long first, long long last,
                                     double lo_c, double hi_c, char unit) {
    code_temperatures out;
    out.first = first;
    out.last = last;
    auto exact = [cv, c, unit](long long code, double lo, double hi) {
        const double t = converged_temperature(cv, code_resistance(c, code), lo, hi);
        return unit == 'F' ? c_to_f(t) : t;
    };
    out.t.resize(static_cast<std::size_t>(last - first + 1));
    for (long long code = first; code <= last; ++code)
        out.t[static_cast<std::size_t>(code - first)] = exact(code, lo_c, hi_c);
    // Past the last code: the curve's equation where it reaches (past the
    // table's limits if need be), else the line of the last two codes
    // continued.
    const double end = out.t.back(), slope = last > first ? end - out.t[out.t.size() - 2] : 0.0;
    out.beyond = [exact, cv, last, end, slope](long long code) {
        const double t = exact(code, cv.low_c, cv.high_c);
        return std::isnan(t) ? end + slope * static_cast<double>(code - last) : t;
    };
    return out;
}

breakpoint on_curve(const lookup_rule& rule, long long code, double t) {
    return {code, std::llround(t * static_cast<double>(rule.scale))};
}

std::vector<breakpoint> greedy_breakpoints(const lookup_rule& rule, const code_temperatures& temps, double bound,
                                           long long& missed_at) {
    const double s = static_cast<double>(rule.scale);
    breakpoint a = on_curve(rule, temps.first, temps.at(temps.first));
    if (!fits(rule, temps, bound, a, a)) {
        missed_at = a.code;
        return {};
    }
    std::vector<breakpoint> out{a};
    // The last candidates of a scan, so many at most: the farthest is
    // nearly always confirmed, and memory stays small for any range.
    constexpr std::size_t kept = 64;
    std::vector<breakpoint> candidates;
    while (a.code < temps.last) {
        // Each code inside the segment admits the lines from a whose slope
        // (in the rule's key) lies in a window; the windows of the codes
        // passed narrow it, and once it is empty no farther end can do.  A
        // code whose own slope lies in the window of the codes before it is
        // a candidate end; the farthest that the rule itself confirms ends
        // the segment (the window, in floating point, only screens).  When
        // none of the candidates kept is confirmed, the scan runs again up
        // to the nearest of them.
        const double ka = rule.key(a.code), ya = static_cast<double>(a.value) / s;
        long long limit = temps.last;
        bool found = false;
        while (!found && limit > a.code) {
            double lo = -infinity, hi = infinity;
            candidates.clear();
            std::size_t oldest = 0;
            for (long long x = a.code + 1; x <= limit; ++x) {
                const breakpoint b = on_curve(rule, x, temps.at(x));
                const double dk = rule.key(x) - ka;
                const double slope = (static_cast<double>(b.value) / s - ya) / dk;
                if (slope >= lo && slope <= hi) {
                    if (candidates.size() < kept)
                        candidates.push_back(b);
                    else
                        candidates[oldest++ % kept] = b;
                }
                double t_lo, t_hi;
                admitted(rule, temps.at(x), bound, t_lo, t_hi);
                lo = std::max(lo, (t_lo - ya) / dk);
                hi = std::min(hi, (t_hi - ya) / dk);
                if (lo > hi) break;
            }
            std::sort(candidates.begin(), candidates.end(),
                      [](const breakpoint& p, const breakpoint& q) { return p.code > q.code; });
            for (const breakpoint& b : candidates)
                if (fits(rule, temps, bound, a, b)) {
                    a = b;
                    found = true;
                    break;
                }
            if (!found) limit = candidates.empty() ? a.code : candidates.back().code - 1;
        }
        if (!found) {
            missed_at = a.code + 1;
            return {};
        }
        out.push_back(a);
    }
    return out;
}

equal_table equal_breakpoints(const lookup_rule& rule, const code_temperatures& temps, double bound) {
    const long long span = temps.last - temps.first;
    int top = 0;
    while ((1LL << top) < span) ++top;
    for (int k = top; k >= 0; --k) {
        const long long step = 1LL << k;
        equal_table table;
        table.shift = k;
        bool ok = true;
        for (long long code = temps.first;; code += step) {
            const double t = code <= temps.last ? temps.at(code) : temps.beyond(code);
            const breakpoint b = on_curve(rule, code, t);
            if (!table.points.empty() && !fits(rule, temps, bound, table.points.back(), b)) {
                ok = false;
                break;
            }
            if (table.points.empty() && !fits(rule, temps, bound, b, b)) {
                ok = false;
                break;
            }
            table.points.push_back(b);
            if (code >= temps.last) break;
        }
        if (ok) return table;
    }
    return {};
}

table_check check_table(const lookup_rule& rule, const code_temperatures& temps, const std::vector<breakpoint>& table) {
    table_check out{-1, temps.first};
    for (long long x = temps.first; x <= temps.last; ++x) {
        const double e = std::fabs(rule.lookup(table, x) - temps.at(x));
        if (e > out.worst || std::isnan(e)) {
            out.worst = std::isnan(e) ? infinity : e;
            out.worst_code = x;
            if (std::isnan(e)) break;
        }
    }
    return out;
}

} // namespace resitab
