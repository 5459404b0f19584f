// The engine's exp and log are one portable build everywhere, so a table
// does not depend on which variant of the C library's functions the
// processor selects.

#include <gtest/gtest.h>

#include <cmath>

#include "calc/elementary.h"
#include "cli_run.h"

using namespace resitab;
using namespace resitab::cli_test;

namespace {

// glibc picks its exp and log by the processor; this setting makes it take
// the portable ones, which round as musl's and WebAssembly's do.
constexpr const char* portable = "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA ";

TEST(EngineElementary, TablesAreTheSameWhicheverVariantTheCLibraryPicks) {
    const char* const commands[] = {
        "table PIS --from -200 --to 200 --increment 0.01 -f csv",
        "table PI1 --its -1.2e-4,-3.5e-5,-1.5e-4,2.2e-5 --from -189 --to 400 --increment 0.05 -f csv",
        "table PIS --orientation r-t --from -200 --to 400 --increment 0.01 -f csv",
        "table \"$M\" --from -259 --to 0 --increment 0.01 -f csv",
    };
    // A subrange-1 model, whose deviation is a polynomial in ln W.
    const std::string model =
        "M=$(mktemp) && trap 'rm -f \"$M\"' EXIT && cat >\"$M\" <<'EOF'\n"
        R"({"format": "resitab-model", "version": 2, "model": {"kind": "its90-subranges", "R_TPW_ohm": 25.5,)"
        R"( "subranges": [{"subrange": 1, "coefficients": {"a1": -2e-4, "b1": 1e-5, "c1": 1e-6, "c2": 5e-8,)"
        R"( "c3": 3e-9, "c4": 2e-10, "c5": 1e-11}}], "range": {"low": -259.3467, "high": 0.01, "unit": "degC"}}})"
        "\nEOF\n";
    for (const char* c : commands) {
        SCOPED_TRACE(c);
        const run_result native = run_script(model + "\"$B\" " + c);
        const run_result forced = run_script(model + portable + "\"$B\" " + c);
        ASSERT_EQ(native.status, 0) << native.err;
        ASSERT_EQ(forced.status, 0) << forced.err;
        EXPECT_GT(native.out.size(), 100000u);
        EXPECT_TRUE(native.out == forced.out);
    }
}

TEST(EngineElementary, DiffersFromTheCLibraryWhereItsFmaVariantRoundsOtherwise) {
    // Over the logarithms and exponentials of a fine ITS-90 table, count
    // where the C library's choice for this processor rounds otherwise
    // than the engine.  With FMA that is about one call in 2,500, which is
    // what the test above guards against; without FMA glibc's own are the
    // portable ones and the count is 0.
    int log_apart = 0, exp_apart = 0;
    for (int i = 0; i <= 40000; ++i) {
        const double t90 = -200 + i * 0.01 + 273.15;
        const double x = t90 / 273.16;
        log_apart += std::log(x) != engine_log(x);
        const double p = -2.1 + 2.1 * i / 40000;
        exp_apart += std::exp(p) != engine_exp(p);
    }
    RecordProperty("log_apart", log_apart);
    RecordProperty("exp_apart", exp_apart);
    if (__builtin_cpu_supports("fma")) {
        EXPECT_GT(log_apart + exp_apart, 0);
        EXPECT_LT(log_apart + exp_apart, 200);
    } else {
        EXPECT_EQ(log_apart + exp_apart, 0);
    }
}

TEST(EngineElementary, AccurateAgainstKnownValues) {
    // Values from a 40-digit evaluation, rounded to the nearest double.
    EXPECT_EQ(engine_log(2.0), 0.69314718055994530942);
    EXPECT_EQ(engine_log(10.0), 2.3025850929940456840);
    EXPECT_EQ(engine_exp(1.0), 2.7182818284590452354);
    EXPECT_EQ(engine_exp(-2.13534729), 0.11820353234277849);
    EXPECT_EQ(engine_log(1.0), 0.0);
    EXPECT_EQ(engine_exp(0.0), 1.0);
}

} // namespace
