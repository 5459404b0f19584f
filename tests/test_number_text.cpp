// The number texts of the CSV and JSON writers: the snprintf/strtod form
// that the web page's engine uses (its standard library has no
// floating-point to_chars) must give the texts std::to_chars gives here.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "output/export.h"
#include "tests/cli_run.h"

namespace resitab {
namespace {

template <typename T>
std::string reference(T v) {
    char buf[number_text_size];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

template <typename T>
std::string portable(T v) {
    char buf[number_text_size];
    return std::string(buf, shortest_text_portable(v, buf));
}

TEST(NumberTextPortable, EdgeValuesAsToChars) {
    const double cases[] = {
        0.0, 1.0, -1.0, 0.1, 0.3, 0.30000000000000004, 100.0, 138.50554, 390.48112499999996,
        1e21, 1e22, 1e23, 123456789012345680000.0, 1.5e-7, 1e-5, 0.0001, 0.001, 1234567.0,
        5e-324, 2.2250738585072014e-308, 2.225073858507201e-308,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        9007199254740992.0, 9007199254740993.0, 4503599627370496.5, 1e15, 1e16, 1e17,
        -273.15, -0.001, 9999.999999999998, 0.00385, 3.9083e-3, -5.775e-7, -4.183e-12,
    };
    for (double v : cases) EXPECT_EQ(portable(v), reference(v)) << v;
    // Every power of two: the interval that reads back is lopsided there.
    for (int e = -1074; e <= 1023; ++e) {
        const double v = std::ldexp(1.0, e);
        ASSERT_EQ(portable(v), reference(v)) << "2^" << e;
        ASSERT_EQ(portable(-v), reference(-v)) << "-2^" << e;
    }
    for (int e = -149; e <= 127; ++e) {
        const float v = std::ldexp(1.0f, e);
        ASSERT_EQ(portable(v), reference(v)) << "2^" << e;
    }
}

TEST(NumberTextPortable, RandomBitPatternsAndTableValuesAsToChars) {
    std::mt19937_64 gen(20261225);
    for (int i = 0; i < 40000; ++i) {
        const double v = std::bit_cast<double>(gen());
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(portable(v), reference(v)) << std::hexfloat << v;
        const float f = std::bit_cast<float>(static_cast<uint32_t>(gen()));
        if (!std::isfinite(f)) continue;
        ASSERT_EQ(portable(f), reference(f)) << std::hexfloat << f;
    }
    // Values of the size a table holds: resistances, temperatures, steps.
    std::uniform_real_distribution<double> span(-500.0, 10000.0);
    for (int i = 0; i < 40000; ++i) {
        const double v = span(gen);
        ASSERT_EQ(portable(v), reference(v)) << std::hexfloat << v;
        const double step = std::round(v * 1000.0) / 1000.0;
        ASSERT_EQ(portable(step), reference(step)) << std::hexfloat << step;
    }
}

// A value that rounds to zero at the decimals asked for loses its sign,
// and no other does: a negative value whose only non-zero digit is the
// last keeps it ("-1", "-0.001").  Against python3's "%.*f" with the sign
// dropped from an all-zero text.
TEST(NumberText, OnlyAValueThatRoundsToZeroLosesItsSign) {
    const struct {
        double v;
        int decimals;
    } cases[] = {
        {-1.024, 0}, {-0.6, 0}, {-0.4, 0}, {-0.0, 0}, {-10.2, 0}, {-100.0, 0}, {-0.0012, 3}, {-0.0009, 3},
        {-0.0004, 3}, {-1e-9, 4}, {-0.00005001, 4}, {-0.00004999, 4}, {-5.0, 1}, {-0.05000001, 1}, {-9.99, 1},
        {1.024, 0}, {0.0004, 3},
    };
    std::string script = "def text(v, d):\n    t = '%.*f' % (d, v)\n"
                         "    return t[1:] if t.startswith('-') and set(t[1:]) <= set('0.') else t\n";
    for (const auto& c : cases) {
        char v[40];
        std::snprintf(v, sizeof v, "%.17g", c.v);
        script += std::string("print(text(") + v + ", " + std::to_string(c.decimals) + "))\n";
    }
    const cli_test::run_result r = cli_test::run_script("python3 - <<'END'\n" + script + "END");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream want(r.out);
    for (const auto& c : cases) {
        std::string w;
        ASSERT_TRUE(std::getline(want, w));
        EXPECT_EQ(number_text(c.v, c.decimals), w) << c.v << " to " << c.decimals;
    }
}

} // namespace
} // namespace resitab
