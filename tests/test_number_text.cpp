// The number texts of the CSV and JSON writers: the form made from libfmt's
// digits, which the web page's engine uses (its standard library has no
// floating-point to_chars), must give the texts std::to_chars gives here,
// and libfmt's shortest digits must be std::to_chars's.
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
#include <vector>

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
    return std::string(buf, shortest_text_fmt(v, buf));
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

std::string digits_text(const shortest_decimal& d) {
    return std::string(d.digits, static_cast<std::size_t>(d.count)) + "e" + std::to_string(d.exp10);
}

// The digits from libfmt against std::to_chars's, and both against what
// reads back: a digit string that reads back as v with one digit fewer
// would not be the shortest.
template <typename T>
void expect_same_digits(T v) {
    const shortest_decimal ours = shortest_digits(v), theirs = shortest_digits_fmt(v);
    ASSERT_EQ(digits_text(theirs), digits_text(ours)) << std::hexfloat << v;
}

TEST(ShortestDigits, LibfmtGivesToCharsDigits) {
    std::vector<double> doubles;
    std::vector<float> floats;
    // Powers of ten and their neighbours, across the whole range.
    for (int e = -323; e <= 308; ++e) {
        const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
        doubles.insert(doubles.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)});
        if (e >= -45 && e <= 38) {
            const float f = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
            floats.insert(floats.end(), {f, std::nextafter(f, 0.0f), std::nextafter(f, HUGE_VALF)});
        }
    }
    // 2^n, where the interval that reads back is lopsided, and either side.
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        doubles.insert(doubles.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL)});
    }
    for (int e = -149; e <= 127; ++e) {
        const float p = std::ldexp(1.0f, e);
        floats.insert(floats.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, HUGE_VALF)});
    }
    std::mt19937_64 gen(20270104);
    // Subnormals: the ends and random bit patterns below the normal range.
    doubles.insert(doubles.end(), {5e-324, 1e-323, std::nextafter(std::numeric_limits<double>::min(), 0.0)});
    for (int i = 0; i < 20000; ++i) {
        doubles.push_back(std::bit_cast<double>(gen() & ((1ULL << 52) - 1)));
        floats.push_back(std::bit_cast<float>(static_cast<uint32_t>(gen() & ((1U << 23) - 1))));
    }
    // The values tables are made of: float increments and R0s widened to
    // double, and the steps of a float increment from a whole start.
    const float increments[] = {0.001f, 0.01f, 0.1f, 0.2f, 0.25f, 0.5f, 0.7f, 1.0f, 1.8f, 2.5f, 10.0f};
    for (float inc : increments) {
        for (int i = 0; i < 2000; ++i) {
            const float v = -200.0f + static_cast<float>(i) * inc;
            floats.push_back(v);
            doubles.push_back(static_cast<double>(v));
            doubles.push_back(-200.0 + i * static_cast<double>(inc));
        }
    }
    std::uniform_real_distribution<float> r0(0.99f, 6000.0f);
    for (int i = 0; i < 5000; ++i) {
        const float f = r0(gen);
        floats.push_back(f);
        doubles.push_back(static_cast<double>(f));
    }
    // Random bit patterns over the whole range.
    for (int i = 0; i < 200000; ++i) {
        const double v = std::bit_cast<double>(gen());
        if (std::isfinite(v) && v != 0) doubles.push_back(v);
        const float f = std::bit_cast<float>(static_cast<uint32_t>(gen()));
        if (std::isfinite(f) && f != 0) floats.push_back(f);
    }
    for (double v : doubles) expect_same_digits(v);
    for (float v : floats) expect_same_digits(v);
}

// The digits themselves, for a few values worked out by hand, and the
// shortest: one digit fewer, correctly rounded, no longer reads back.
TEST(ShortestDigits, AreTheShortestThatReadBack) {
    const struct {
        double v;
        const char* digits;
    } cases[] = {{138.5, "1385e2"},       {0.1, "1e-1"},     {1e15, "1e15"},
                 {1e-4, "1e-4"},          {5e-324, "5e-324"}, {0.30000000000000004, "30000000000000004e-1"},
                 {-273.15, "27315e2"},    {1.7976931348623157e308, "17976931348623157e308"}};
    for (const auto& c : cases) EXPECT_EQ(digits_text(shortest_digits_fmt(c.v)), c.digits) << c.v;
    EXPECT_EQ(digits_text(shortest_digits_fmt(0.1f)), "1e-1");
    EXPECT_EQ(digits_text(shortest_digits_fmt(static_cast<double>(0.1f))), "10000000149011612e-1");
    std::mt19937_64 gen(7);
    for (int i = 0; i < 2000; ++i) {
        const double v = std::bit_cast<double>(gen());
        if (!std::isfinite(v) || v == 0) continue;
        const shortest_decimal d = shortest_digits_fmt(v);
        char text[64];
        std::snprintf(text, sizeof text, "%.*e", d.count - 1, std::fabs(v));
        ASSERT_EQ(std::strtod(text, nullptr), std::fabs(v)) << text;
        if (d.count > 1) {
            std::snprintf(text, sizeof text, "%.*e", d.count - 2, std::fabs(v));
            ASSERT_NE(std::strtod(text, nullptr), std::fabs(v)) << text;
        }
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
