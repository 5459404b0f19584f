// The JSON writer: separators, escapes, numbers and the streamed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/json_writer.h"
#include "platform/numbers.h"

namespace resitab {
namespace {

TEST(JsonWriter, SeparatorsLineBreaksAndValues) {
    json_writer w;
    w.begin_object().key("a").integer(-3).key("b").begin_array().number(0.1).number(100).null().boolean(true).end_array();
    w.line_break().key("c").begin_object().end_object().key("d").begin_array().end_array();
    w.key("e").raw("0.00385").line_break().end_object();
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.text(), "{\"a\":-3,\"b\":[0.1,100,null,true],\n\"c\":{},\"d\":[],\"e\":0.00385\n}\n");
    EXPECT_EQ(nlohmann::json::parse(w.text())["b"][0].get<double>(), 0.1);
}

TEST(JsonWriter, NumbersReadBackAndNonFiniteIsNull) {
    const double cases[] = {0.0, -0.0, 1e-300, 5e-324, 1.7976931348623157e308, 100.39074198099999, -4.2735e-12};
    for (double v : cases) {
        json_writer w;
        w.begin_array().number(v).end_array().finish();
        EXPECT_EQ(nlohmann::json::parse(w.text())[0].get<double>(), v) << w.text();
    }
    json_writer w;
    w.begin_array().number(std::numeric_limits<double>::quiet_NaN()).number(INFINITY).number(-INFINITY);
    w.number(2.5, 3).end_array().finish();
    EXPECT_EQ(w.text(), "[null,null,null,2.500]\n");
}

TEST(JsonWriter, StringsAreEscaped) {
    json_writer w;
    w.begin_object().key("k\"\\").string("a\"b\\c\n\t\x01 \xc2\xb0" "C").end_object().finish();
    EXPECT_EQ(w.text(), "{\"k\\\"\\\\\":\"a\\\"b\\\\c\\u000a\\u0009\\u0001 \xc2\xb0" "C\"}\n");
    EXPECT_EQ(nlohmann::json::parse(w.text())["k\"\\"], "a\"b\\c\n\t\x01 \xc2\xb0" "C");
}

// Through a stream the text is written in blocks as it grows: a long
// array arrives whole, and a stream that refuses writes is reported.
TEST(JsonWriter, StreamsInBlocksAndReportsAFailedWrite) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        json_writer w(f);
        w.begin_array();
        for (int i = 0; i < 100000; ++i) w.line_break().integer(i);
        EXPECT_LT(w.text().size(), 70000u); // not all of it held
        w.end_array();
        ASSERT_TRUE(w.finish());
    }
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    std::fclose(f);
    const auto j = nlohmann::json::parse(text);
    ASSERT_EQ(j.size(), 100000u);
    EXPECT_EQ(j[99999], 99999);

    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr) << "/dev/full";
    json_writer w(full);
    w.begin_array();
    for (int i = 0; i < 100000; ++i) w.integer(i);
    w.end_array();
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(w.finish());
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
}

// Doubles where a reader that keeps integers apart needs them: the layout
// nlohmann's dump() gives (its output is the independent reference here),
// on both sides of each switch between plain and exponent notation.
const double edge_doubles[] = {
    0.0, -0.0, 1.0, -196.0, 100.0, 0.1, 0.1 + 0.2, 660.323, -5.345658128890604e-07, 1e-07, 5.775e-07,
    0.0001, 0.00012, 1e-05, 9.9999e-05, 100000000000000.0, 123456789012345.6, 999999999999999.0,
    1e15, 1234567890123456.0, 9007199254740992.0, 1e16, 1e22, 1e100, -1.5e300, 1e-100, 2.2250738585072014e-308,
    5e-324, 1.7976931348623157e308, -4.183e-12, 3.9083e-3, 1.0e-7f, 99.9968f};

TEST(JsonWriter, DoubleTextIsLaidOutAsNlohmannDumps) {
    for (double v : edge_doubles) {
        char buf[number_text_size];
        EXPECT_EQ(std::string(buf, double_text(v, buf)), nlohmann::json(v).dump()) << v;
    }
}

// nlohmann's digits come from Grisu2, which now and then gives one digit
// more than the shortest text that reads back: ours is then the shorter
// (-8.48162069870304e+18 where it writes -8.481620698703041e+18); at the
// same length the texts are the same.
TEST(JsonWriter, DoubleTextIsNeverLongerThanNlohmannsAndReadsBack) {
    std::mt19937_64 bits(22);
    int shorter = 0; // or otherwise different
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t b = bits();
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        char buf[number_text_size];
        const std::string ours(buf, double_text(v, buf));
        const std::string theirs = nlohmann::json(v).dump();
        ASSERT_EQ(std::strtod(ours.c_str(), nullptr), v) << ours;
        ASSERT_LE(ours.size(), theirs.size()) << ours << " " << theirs;
        if (ours.size() < theirs.size()) {
            ++shorter;
        } else if (ours != theirs) {
            ++shorter;
            const std::size_t last = std::min(ours.find('e'), ours.size()) - 1;
            ASSERT_EQ(ours.substr(0, last), theirs.substr(0, last)) << theirs;
            ASSERT_EQ(ours.substr(last + 1), theirs.substr(last + 1)) << theirs;
            ASSERT_EQ(std::strtod(theirs.c_str(), nullptr), v) << theirs;
        }
    }
    EXPECT_LT(shorter, 2000); // a rare case, not a different layout
    char buf[number_text_size];
    EXPECT_EQ(std::string(buf, double_text(-8.481620698703041e+18, buf)), "-8.48162069870304e+18");
}

// The pretty layout against nlohmann's dump(2) of the same document:
// nesting, empty containers, whole numbers and doubles, and strings with
// UTF-8 and every kind of control character.
TEST(JsonWriter, PrettyLayoutIsNlohmannsDumpTwo) {
    const std::string texts[] = {"", "degC", "\xc2\xb0" "C \xce\xa9 \xe2\x80\x94 \xf0\x9f\x8c\xa1", "a\"b\\c/d",
                                 "\n\t\b\f\r", std::string("\x01\x1f\x7f", 3) + std::string(1, '\0')};
    nlohmann::ordered_json ref;
    json_writer w(pretty_json);
    w.begin_object();
    ref["format"] = "resitab-model";
    w.key("format").string("resitab-model");
    ref["version"] = 2;
    w.key("version").integer(2);
    ref["empty_object"] = nlohmann::ordered_json::object();
    w.key("empty_object").begin_object().end_object();
    ref["empty_array"] = nlohmann::ordered_json::array();
    w.key("empty_array").begin_array().end_array();
    nlohmann::ordered_json numbers = nlohmann::ordered_json::array();
    w.key("numbers").begin_array();
    for (double v : edge_doubles) {
        numbers.push_back(v);
        w.number(v);
    }
    numbers.push_back(std::numeric_limits<double>::quiet_NaN());
    w.number(std::numeric_limits<double>::quiet_NaN());
    numbers.push_back(-32768);
    w.integer(-32768);
    numbers.push_back(false);
    w.boolean(false);
    numbers.push_back(nullptr);
    w.null();
    w.line_break(); // no effect in this layout
    w.end_array();
    ref["numbers"] = numbers;
    nlohmann::ordered_json strings = nlohmann::ordered_json::object();
    w.key("strings").begin_object();
    for (const std::string& t : texts) {
        strings[t] = nlohmann::ordered_json::array({t, nlohmann::ordered_json::object({{"t", t}})});
        w.key(t).begin_array().string(t).begin_object().key("t").string(t).end_object().end_array();
    }
    w.end_object();
    ref["strings"] = strings;
    ref["matrix"] = {{1.5, -2.0}, {3e-20, 4}};
    w.key("matrix").begin_array();
    w.begin_array().number(1.5).number(-2.0).end_array();
    w.begin_array().number(3e-20).integer(4).end_array();
    w.end_array();
    w.end_object();
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(w.text(), ref.dump(2) + "\n");
}

} // namespace
} // namespace resitab
