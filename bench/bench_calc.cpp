// Curve functions: the cost of one call of each, and of a whole table
// computed through the curset binding beside a plain loop that evaluates
// the same equation inline.  The ratio of the two is what to watch.

#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>
#include <string>

#include "calc/calc.h"
#include "state/current.h"
#include "state/globals.h"

using namespace resitab;

namespace {

// ---- One call of each function -------------------------------------------

constexpr int n_inputs = 64;

// One benchmark case: a curve function with the arguments that stay fixed while its input varies.
// The record only points at its coefficients, so they must outlive the run.
struct PerCall {
    curve_fn fn;
    // In degC for the resistance functions, in ohms for the temperature functions.
    double lo, hi; // inputs spread over this interval
    double tcr;
    const double* coef;
    double r0;
};

void run_per_call(benchmark::State& state, const PerCall& c) {
    double x[n_inputs];
    // Both ends are included: for -200 to 850 the inputs lie 1050/63, about 16.7 degC, apart. They
    // are computed before the timed loop so that their cost stays out of the result. The loop
    // wraps its index with a mask, which works only while n_inputs is a power of two.
    for (int i = 0; i < n_inputs; ++i) x[i] = c.lo + (c.hi - c.lo) * i / (n_inputs - 1);
    int i = 0;
    for (auto _ : state) {
        // The functions live in another translation unit, so each call is
        // a real call; only its result must be kept.
        benchmark::DoNotOptimize(c.fn(x[i++ & (n_inputs - 1)], c.tcr, c.coef, c.r0));
    }
}

void register_per_call() {
    // Static because the registered lambdas keep pointers into this array and run after the
    // function has returned.
    static const PerCall cases[] = {
        {pt_resistance, -200, 850, 0.00385, tcr385, 100},
        {pt_temperature, 18.6, 390, 0.00385, tcr385, 100},
        {its_pt_resistance, -259, 960, 0, nullptr, 100},
        {its_pt_temperature, 0.2, 428, 0, nullptr, 100},
        {cu_resistance, -100, 260, 0.00427, nullptr, 10},
        {cu_temperature, 5.7, 21.1, 0.00427, nullptr, 10},
        {nife_resistance, -100, 205, 0.00527, tcr527, 1000},
        {nife_temperature, 624, 2190, 0.00527, tcr527, 1000},
        {din_ni_resistance, -80, 180, 0.00618, nullptr, 100},
        {din_ni_temperature, 69.6, 223, 0.00618, nullptr, 100},
        {us_ni_resistance, -80, 260, 0.00672, nullptr, 120},
        {us_ni_temperature, 66.7, 380, 0.00672, nullptr, 120},
    };
    // Matched to cases by position: a case added, removed or moved there needs the same change
    // here, or results appear under the wrong name.
    static const char* const names[] = {
        "pt_resistance",      "pt_temperature",     "its_pt_resistance", "its_pt_temperature",
        "cu_resistance",      "cu_temperature",     "nife_resistance",   "nife_temperature",
        "din_ni_resistance",  "din_ni_temperature", "us_ni_resistance",  "us_ni_temperature",
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const PerCall* c = &cases[k];
        benchmark::RegisterBenchmark((std::string("per_call/") + names[k]).c_str(),
                                     [c](benchmark::State& s) { run_per_call(s, *c); });
    }
    // Custom deviation functions of a calibrated industrial thermometer,
    // solved to convergence on each call.
    static const double deviation[4] = {-1.951465e-2, -1.742478e-4, -1.949075e-2, -2.148739e-4};
    // Static for the same reason as the arrays: the cases below hold the address of its
    // coefficients. The first pair in deviation serves the inputs below 0 degC, the second pair
    // those above.
    static const curve custom = bind_curve(*family_by_code(family_custom_its), 0, 100, {nullptr, deviation});
    static const PerCall custom_its[] = {
        // The reference function alone over the inputs of the line below,
        // which is what the function-4 solve adds to.
        {its_pt_resistance, -189, 0, 0, nullptr, 100},
        {its_pt_resistance, -189, 0, 0, custom.coef.data(), 100},
        {its_pt_resistance, 0.01, 500, 0, custom.coef.data(), 100},
        {its_pt_temperature, 23, 281, 0, custom.coef.data(), 100},
    };
    static const char* const custom_names[] = {"its_pt_resistance_dev4_reference", "its_pt_resistance_dev4",
                                               "its_pt_resistance_dev8",
                                               "its_pt_temperature_dev"};
    for (std::size_t k = 0; k < std::size(custom_its); ++k) {
        const PerCall* c = &custom_its[k];
        benchmark::RegisterBenchmark((std::string("per_call/") + custom_names[k]).c_str(),
                                     [c](benchmark::State& s) { run_per_call(s, *c); });
    }
}

// ---- A whole table -------------------------------------------------------

constexpr int table_rows = 10501; // -200..850 degC at 0.1 degC

// Makes entry 0 of the global catalogue the current table. The entry, t and table_type are set
// before bind_current, which builds the binding from the current state. Each bound benchmark calls
// this itself, so a filtered or reordered run does not inherit another one's curve.
void bind(int16_t family, float tcr, float r0) {
    table_list[0].tcr = tcr;
    table_list[0].r0 = r0;
    t = 0;
    table_type = family;
    bind_current();
}

// Every cell through the binding, as the page layout computes it.
void table_through_binding(benchmark::State& state, double first, double step) {
    // Fetched once, outside the timed loop, so the rows measure evaluation and not the binding.
    const curve c = current_curve();
    for (auto _ : state) {
        for (int i = 0; i < table_rows; ++i) {
            // Multiplying by the row number keeps rounding from adding up over the rows. The last
            // one, i = 10500, gives -200 + 1050 = 850, still inside the curve's range.
            double v = c.resistance(first + i * step);
            benchmark::DoNotOptimize(v);
        }
    }
    // One iteration is a whole table, so the items reported are rows.
    state.SetItemsProcessed(state.iterations() * table_rows);
}

void BM_table_pt385_bound(benchmark::State& state) {
    bind(family_pt_cvd, 0.00385f, 100);
    table_through_binding(state, -200, 0.1);
}

void BM_table_pt385_inline(benchmark::State& state) {
    // The platinum equation written out. At 100 degC the quadratic branch gives 100 * (1 + 0.3908
    // - 0.0058), about 138.50 ohms; below 0 degC the c term joins in.
    const double a = 0.003908, b = -5.8019e-07, c = -4.2735e-12, r0 = 100;
    for (auto _ : state) {
        for (int i = 0; i < table_rows; ++i) {
            const double temp = -200 + i * 0.1;
            double v;
            if (temp < -200 || temp > 850) v = -1.0;
            else if (temp >= 0) v = r0 * (1 + temp * (a + b * temp));
            else v = r0 * (1 + temp * (a + temp * (b + c * temp * (temp - 100))));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * table_rows);
}

void BM_table_pt385_inverse_bound(benchmark::State& state) {
    // A resistance-first table over the same curve: Newton steps below r0.
    bind(family_pt_cvd, 0.00385f, 100);
    const curve c = current_curve();
    // The step is 0.0354 ohm. Rows 0 to 2302 lie below r0 = 100 and take the slower iterative
    // path; the others are solved directly.
    const double first = 18.5, step = (390.2 - 18.5) / (table_rows - 1);
    for (auto _ : state) {
        for (int i = 0; i < table_rows; ++i) {
            double v = c.temperature(first + i * step);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * table_rows);
}

void BM_table_pt385_inverse_inline(benchmark::State& state) {
    const double a = 0.003908, b = -5.8019e-07, c = -4.2735e-12, r0 = 100, tcr = 0.00385f;
    const double first = 18.5, step = (390.2 - 18.5) / (table_rows - 1);
    for (auto _ : state) {
        for (int i = 0; i < table_rows; ++i) {
            const double res = first + i * step;
            // Runs from 0.185 to 3.902, inside the limits tested below, so no row takes the short
            // way out. From q = 1 upward the quadratic has a closed solution; as b is negative,
            // the root chosen is the one that gives 0 degC at q = 1.
            const double q = res / r0;
            double v;
            if (q < 0.169 || q > 3.91) v = -1000.0;
            else if (res >= r0) v = (std::sqrt(a * a - 4 * b * (1 - q)) - a) / (2 * b);
            else {
                // A straight line through 0 degC gives the starting value. For 18.5 ohms it is
                // -0.815 / 0.00385, about -211.7, and the first Newton step already brings it to
                // about -200.05.
                v = (q - 1) / tcr;
                // A fixed two steps with no convergence test, so every row below r0 costs the
                // same.
                for (int k = 0; k < 2; ++k) {
                    const double f = (1 - q) + v * (a + v * (b + c * v * (v - 100)));
                    // The derivative of f with respect to v; a change to the polynomial above must
                    // be carried over here.
                    const double df = a + v * (2 * b + c * v * (4 * v - 300));
                    v -= f / df;
                }
            }
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * table_rows);
}

void BM_table_its90_bound(benchmark::State& state) {
    bind(family_pt_its, 0.003925f, 100);
    table_through_binding(state, -200, 0.1);
}

void BM_table_its90_inline(benchmark::State& state) {
    const double r0 = 100;
    for (auto _ : state) {
        for (int i = 0; i < table_rows; ++i) {
            const double temp = -200 + i * 0.1;
            // The reference functions take kelvin.
            const double t90 = temp + 273.15;
            double w;
            if (temp < 0.01) {
                // Rows 0 to 2000, up to 0 degC, come this way and pay for a logarithm and an
                // exponential; the other 8500 need only a polynomial. At 273.16 K the logarithm is
                // 0 and x is 1.
                const double x = (std::log(t90 / 273.16) + 1.5) / 1.5;
                // Horner's scheme from the highest coefficient down, over entries 0 to 12 of
                // nomits.
                double p = nomits[12];
                for (int k = 11; k >= 0; --k) p = nomits[k] + x * p;
                // The polynomial yields the logarithm of the ratio, hence the exponential.
                w = std::exp(p);
            } else {
                const double x = (t90 - 754.15) / 481;
                // The warm range has its own ten coefficients, entries 29 to 38, and yields the
                // ratio itself.
                double p = nomits[29 + 9];
                for (int k = 8; k >= 0; --k) p = nomits[29 + k] + x * p;
                w = p;
            }
            double v = (w < 0.001 || w > 4.29) ? -1000.0 : w * r0;
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * table_rows);
}


// Shared by both US nickel inline benchmarks, which differ only in how their rows are spread.
void us_nickel_inline(benchmark::State& state, double first, double step) {
    const double r0 = 120;
    for (auto _ : state) {
        for (int i = 0; i < table_rows; ++i) {
            const double temp = first + i * step;
            double v;
            if (temp < -80 || temp > 260) v = -1.0;
            else {
                // Each row of the table covers 30 degC: -80 selects row 0, -60 row 1, 0 row 3 and
                // 260 row 11. The range check above has to come first, as it keeps the index
                // within 0 to 11.
                const double* e = us_ni_forward_table[static_cast<int>((temp + 90) / 30)];
                v = r0 * (e[0] + temp * (e[1] + temp * (e[2] + e[3] * temp)));
            }
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * table_rows);
}

// -200..850 degC like the other curves: the US nickel fit ends at -80 and
// 260 degC, so two thirds of these rows stop at the range check.
void BM_table_us_nickel_bound(benchmark::State& state) {
    bind(family_nickel, 0.00672f, 120);
    table_through_binding(state, -200, 0.1);
}

void BM_table_us_nickel_inline(benchmark::State& state) { us_nickel_inline(state, -200, 0.1); }

// The same number of rows spread over the fit's own range, so that every
// row evaluates a polynomial.
constexpr double us_first = -80, us_step = 340.0 / (table_rows - 1);

void BM_table_us_nickel_in_range_bound(benchmark::State& state) {
    bind(family_nickel, 0.00672f, 120);
    table_through_binding(state, us_first, us_step);
}

void BM_table_us_nickel_in_range_inline(benchmark::State& state) {
    us_nickel_inline(state, us_first, us_step);
}

// Each bound benchmark is followed by its inline partner, so the two times to compare stand
// together in the report.
BENCHMARK(BM_table_pt385_bound);
BENCHMARK(BM_table_pt385_inline);
BENCHMARK(BM_table_pt385_inverse_bound);
BENCHMARK(BM_table_pt385_inverse_inline);
BENCHMARK(BM_table_its90_bound);
BENCHMARK(BM_table_its90_inline);
BENCHMARK(BM_table_us_nickel_bound);
BENCHMARK(BM_table_us_nickel_inline);
BENCHMARK(BM_table_us_nickel_in_range_bound);
BENCHMARK(BM_table_us_nickel_in_range_inline);

// Initialising this constant is what registers the per-call cases, before main runs. The comma
// operator drops the void result and leaves 0 to store.
const int registered = (register_per_call(), 0);

} // namespace
