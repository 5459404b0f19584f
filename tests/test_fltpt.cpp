// Number text for fields: fltpt's worked results and the two cases kept
// within the width, a sweep that reads every text back, and the readers of
// typed text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tool/fltpt.h"

using namespace resitab;

namespace {

struct FltptCase {
    double x;
    int16_t len;
    float eqzero;
    float overflow;
    const char* want;
};

std::string fmt(double x, int16_t len, float eqzero, float overflow) {
    char s[128];
    std::memset(s, '#', sizeof s);
    fltpt(x, s, len, eqzero, overflow);
    return s;
}

// Significant digits shown in a number text (mantissa only).
int significant_digits(const std::string& s) {
    int n = 0;
    bool started = false;
    for (char c : s) {
        if (c == 'e' || c == 'E') break;
        if (c < '0' || c > '9') continue;
        if (c != '0') started = true;
        if (started) ++n;
    }
    return n;
}

} // namespace

TEST(Fltpt, WorkedResultsAndOpenCases) {
    const FltptCase cases[] = {
        {100, 8, 0.01f, 1e10f, "100"},
        {0.5, 8, 0.01f, 1e10f, "0.5"},
        {0.005, 8, 0.01f, 1e10f, "0"},
        {12.345678, 8, 0.01f, 1e10f, "12.34568"},
        {-12.345678, 8, 0.01f, 1e10f, "-12.3457"},
        {2.5e9, 8, 0.01f, 1e10f, "2.5E9"},
        {9.96e8, 8, 0.01f, 1e10f, "9.96E8"},
        {2e10, 8, 0.01f, 1e10f, "OVERFLOW"},
        {-0.00123, 12, 1e-15f, 1e10f, "-0.00123"},
        {1.5e-7, 12, 1e-15f, 1e10f, "1.5E-7"},
        {-5.775e-7, 12, 1e-15f, 1e10f, "-5.775E-7"},
        {9.97e-6, 12, 1e-15f, 1e10f, "9.97E-6"},
        {-4.183e-12, 8, 1e-15f, 1e10f, "-4E-12"},
        // Left open: a magnitude just below 1 loses the digit that does not
        // fit; a whole number of exactly len digits is written as it is.
        {0.9970307, 8, 0.01f, 1e10f, "0.997031"},
        {-0.9970307, 8, 0.01f, 1e10f, "-0.99703"},
        {31857072, 8, 0.01f, 1e10f, "31857072"},
        {-3185707.2, 8, 0.01f, 1e10f, "-3185707"},
        // The same sizes where "%g" already fits keep its text.
        {30000000, 8, 0.01f, 1e10f, "3e+07"},
        {9999999.7, 8, 0.01f, 1e10f, "1e+07"},
        // Width, thresholds, sign.
        {123.0, 7, 0.01f, 1e10f, ""},
        {0.01, 8, 0.01f, 1e10f, "0.01"},
        {1e10, 8, 0.01f, 1e10f, "1E10"},
        {-100, 8, 0.01f, 1e10f, "-100"},
        {0.0, 8, 0.0f, 1e10f, "0"},
        {std::nan(""), 8, 0.01f, 1e10f, "OVERFLOW"},
        {1e300, 8, 0.01f, 1e10f, "OVERFLOW"},
        {-HUGE_VAL, 8, 0.01f, HUGE_VALF, "OVERFLOW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " len " << c.len);
        EXPECT_EQ(fmt(c.x, c.len, c.eqzero, c.overflow), c.want);
    }
}

// Every text fits its width and reads back to the value within the digits
// it shows: never a power of ten off.
TEST(Fltpt, TextsFitAndReadBackToTheShownDigits) {
    int checked = 0;
    for (int16_t len : {int16_t{8}, int16_t{9}, int16_t{10}, int16_t{12}}) {
        for (double e = -14; e <= 9.9; e += 0.037) {
            for (double sign : {1.0, -1.0}) {
                for (double frac : {1.0, 0.9970307, 0.99951, 3.1857072}) {
                    const double x = sign * frac * std::pow(10.0, e);
                    const std::string s = fmt(x, len, 1e-15f, 1e10f);
                    SCOPED_TRACE(testing::Message() << x << " len " << len << " -> " << s);
                    ASSERT_LE(s.size(), static_cast<size_t>(len));
                    if (s == "OVERFLOW" || s == "0") continue;
                    const double back = std::strtod(s.c_str(), nullptr);
                    const int digits = significant_digits(s);
                    ASSERT_GE(digits, 1);
                    // Rounding to d digits errs by at most half a unit of the last one.
                    const double bound = 0.5 * std::pow(10.0, 1 - digits) * 1.0001 + 1e-12;
                    ASSERT_LE(std::fabs(back - x) / std::fabs(x), bound);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
}

TEST(FieldText, DecimalNumbers) {
    const struct {
        const char* text;
        double want;
    } cases[] = {
        {"", 0.0},        {"abc", 0.0},        {"  12.5e3x", 12500.0}, {"-.5", -0.5},
        {"+7", 7.0},      {"1e", 1.0},         {"1e+", 1.0},           {"3.9e-3", 3.9e-3},
        {".", 0.0},       {"-", 0.0},          {"1.", 1.0},            {"100.000", 100.0},
        {"inf", 0.0},     {"nan", 0.0},        {"0x10", 0.0},          {"1E-15", 1e-15},
        {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0},   {"0.000e999", 0.0},
        {"12{3", 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_to_double(c.text), c.want);
    }
}

TEST(FieldText, WholeNumbers) {
    const struct {
        const char* text;
        bool number;
        long want;
    } cases[] = {
        {"", false, 0},         {"abc", false, 0},       {"  -18", true, -18},   {"37abc", true, 37},
        {"12.7", true, 12},     {"+5", true, 5},         {"- 5", false, 0},      {"   ", false, 0},
        {"999999999999", true, 1000000000}, {"-999999999999", true, -1000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        long v = -4242;
        EXPECT_EQ(text_to_whole(c.text, &v), c.number);
        EXPECT_EQ(v, c.number ? c.want : -4242);
    }
}
