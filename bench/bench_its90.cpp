// ITS-90 subrange curves: one call of the forward (T -> W, the deviation
// equation solved to convergence) and of the inverse (W -> T, the reference
// function's inverse refined by Newton's method), each beside one call of
// the engine's plain reference function over the same inputs.  The ratio to
// the reference is what to watch; the target is 4 or less.
// bench/its90_ratios.py prints the ratios, medians of repeated runs.
//
// Every subrange alone, with coefficients of the size a standard
// thermometer's certificate gives (a few 1e-4 down to 1e-8 and below), and
// a representative set of the two-subrange curves: an industrial
// thermometer's 4 and 8 (coefficients of 1e-2), and 3+7, 1+6, 2+9, 4+11.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "calc/calc.h"
#include "calc/its90_sub.h"

using namespace resitab;

namespace {

constexpr int n_inputs = 64;

// A standard thermometer's deviations, one per subrange (index n - 1).
const its90_deviation sprt[11] = {
    {1, {-2e-4, 1e-5, 1e-6, 5e-8, 3e-9, 2e-10, 1e-11}},
    {2, {-1.5e-4, 2e-5, 3e-6, -1e-6, 2e-7}},
    {3, {-1.8e-4, -3e-5, 4e-6}},
    {4, {-2.1e-4, -1.5e-5}},
    {5, {-2.8e-4, -3.2e-5}},
    {6, {-2.98e-4, -2.35e-5, 5.06e-6, 1.2e-5}},
    {7, {-2.98e-4, -2.35e-5, 5.06e-6}},
    {8, {-2.6e-4, -1.9e-5}},
    {9, {-1.6e-4, 1.1e-5}},
    {10, {-1.2e-4}},
    {11, {9e-5}},
};
// An industrial thermometer's 4 and 8.
const its90_deviation dev4{4, {-1.951465e-2, -1.742478e-4}};
const its90_deviation dev8{8, {-1.949075e-2, -2.148739e-4}};

void spread(double* x, double lo, double hi) {
    for (int i = 0; i < n_inputs; ++i) x[i] = lo + (hi - lo) * i / (n_inputs - 1);
}

// The reference function alone, as the engine's ITS-90 table evaluates it.
void reference_forward(benchmark::State& state, double lo, double hi) {
    double x[n_inputs];
    spread(x, lo, hi);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(its_pt_resistance(x[i++ & (n_inputs - 1)], 0, nullptr, 1.0));
}

void reference_inverse(benchmark::State& state, double lo, double hi) {
    double x[n_inputs];
    spread(x, lo, hi);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(its_pt_temperature(x[i++ & (n_inputs - 1)], 0, nullptr, 1.0));
}

void curve_forward(benchmark::State& state, const its90_curve& c, double lo, double hi) {
    double x[n_inputs];
    spread(x, lo, hi);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(its90_ratio(c, x[i++ & (n_inputs - 1)]));
}

void curve_inverse(benchmark::State& state, const its90_curve& c, double lo, double hi) {
    // The ratios of the same temperatures, so both sides are exercised.
    double x[n_inputs];
    spread(x, lo, hi);
    for (double& v : x) v = its90_ratio(c, v);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(its90_temperature(c, x[i++ & (n_inputs - 1)]));
}

// A curve of the set, made when its benchmark runs: the benchmarks are
// registered while the program's globals are initialised, before a curve
// may be made.
struct run {
    std::string name;
    std::vector<its90_deviation> devs;
    double lo, hi; // degC
    its90_curve curve() const {
        std::string problem;
        return its90_make_curve(devs.data(), static_cast<int>(devs.size()), &problem);
    }
};

std::vector<run> runs() {
    std::vector<run> r;
    r.push_back({"sub4+8", {dev4, dev8}, -189.3442, 419.527});
    for (const its90_deviation& d : sprt) {
        const its90_subrange_def& def = *its90_subrange(d.subrange);
        r.push_back({"sub" + std::to_string(d.subrange), {d}, def.t_lo, def.t_hi});
    }
    for (auto [low, high] : {std::pair{3, 7}, {1, 6}, {2, 9}, {4, 11}})
        r.push_back({"sub" + std::to_string(low) + "+" + std::to_string(high), {sprt[low - 1], sprt[high - 1]},
                     its90_subrange(low)->t_lo, its90_subrange(high)->t_hi});
    return r;
}

void register_its90() {
    static const std::vector<run> all = runs();
    for (const run& r : all) {
        const run* p = &r;
        const std::string& n = p->name;
        benchmark::RegisterBenchmark(("its90/forward_reference/" + n).c_str(),
                                     [p](benchmark::State& s) { reference_forward(s, p->lo, p->hi); });
        benchmark::RegisterBenchmark(("its90/forward/" + n).c_str(),
                                     [p](benchmark::State& s) { curve_forward(s, p->curve(), p->lo, p->hi); });
        // The reference inverse over the ratios of the same range.
        benchmark::RegisterBenchmark(("its90/inverse_reference/" + n).c_str(), [p](benchmark::State& s) {
            const its90_curve c = p->curve();
            reference_inverse(s, its90_ratio(c, p->lo), its90_ratio(c, p->hi));
        });
        benchmark::RegisterBenchmark(("its90/inverse/" + n).c_str(),
                                     [p](benchmark::State& s) { curve_inverse(s, p->curve(), p->lo, p->hi); });
    }
}

const int registered = (register_its90(), 0);

} // namespace
