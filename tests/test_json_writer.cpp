// The JSON writer: separators, escapes, numbers and the streamed form.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "output/json_writer.h"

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

} // namespace
} // namespace resitab
