// The web page's settings object (web/settings.h) as the engine reads it:
// the schema's members, each of its kind, and nothing else; and the
// engine's answer to an object that is not of it.  The page's own objects
// are held to the same schema in Chromium (tests/web/page_test.js).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "web/engine.h"
#include "web/settings.h"

namespace resitab::web {
namespace {

const std::string whole =
    R"({"code":"P1","form":"cvd","coef":["3.9083e-3","-5.775e-7","-4.183e-12"],"r0":"99.98","unit":"F",)"
    R"("orientation":"r-t","from":"-100","to":"300","increment":"0.5"})";

// whole with its member key's value replaced by value (JSON text), or
// without the member when value is empty.
std::string with(const std::string& key, const std::string& value) {
    nlohmann::json j = nlohmann::json::parse(whole);
    if (value.empty())
        j.erase(key);
    else
        j[key] = nlohmann::json::parse(value);
    return j.dump();
}

TEST(WebSettings, EveryMemberOfItsKindAndNoOther) {
    settings_text s;
    ASSERT_EQ(read_settings(whole, s), "");
    EXPECT_EQ(s.code, "P1");
    EXPECT_EQ(s.form, "cvd");
    EXPECT_EQ(s.coef[1], "-5.775e-7");
    EXPECT_EQ(s.coef[3], "");
    EXPECT_EQ(s.r0, "99.98");
    EXPECT_EQ(s.unit, "F");
    EXPECT_EQ(s.orientation, "r-t");
    EXPECT_EQ(s.from, "-100");
    EXPECT_EQ(s.to, "300");
    EXPECT_EQ(s.increment, "0.5");
    // Four coefficients are the most, and none the least.
    EXPECT_EQ(read_settings(with("coef", R"(["1","2","3","4"])"), s), "");
    EXPECT_EQ(s.coef[3], "4");
    EXPECT_EQ(read_settings(with("coef", "[]"), s), "");

    const struct {
        std::string json, why;
    } refused[] = {
        {"", "not a JSON object"},
        {"[1]", "not a JSON object"},
        {"{\"code\":", "not a JSON object"},
        {with("coef", R"(["1","2","3","4","5"])"), "member \"coef\" must be an array of at most 4 texts"},
        {with("coef", R"(["1",2])"), "member \"coef\" must be an array of at most 4 texts"},
        {with("coef", R"("1,2,3")"), "member \"coef\" must be an array of at most 4 texts"},
        {with("unit", "67"), "member \"unit\" must be a text"},
        {with("increment", "null"), "member \"increment\" must be a text"},
        {with("to", ""), "member \"to\" is missing"},
        {with("bogus", "\"x\""), "member \"bogus\" is not a setting"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.json);
        EXPECT_EQ(read_settings(r.json, s), r.why);
    }
    // Every member of the schema is read: without any one the object is
    // refused.
    for (const settings_member& m : settings_schema)
        EXPECT_EQ(read_settings(with(m.key, ""), s), "member \"" + std::string(m.key) + "\" is missing");
}

TEST(WebSettings, TheEngineRefusesAnObjectNotOfTheSchemaAndHasNoTable) {
    ASSERT_TRUE(nlohmann::json::parse(rt_start())["ok"].get<bool>());
    ASSERT_TRUE(nlohmann::json::parse(rt_apply(whole.c_str()))["ok"].get<bool>());
    EXPECT_NE(std::string(rt_table("csv", -1, 0, -1)), "");
    const nlohmann::json refused = nlohmann::json::parse(rt_apply(with("bogus", "\"x\"").c_str()));
    EXPECT_FALSE(refused["ok"].get<bool>());
    EXPECT_EQ(refused["field"], "settings");
    EXPECT_EQ(refused["message"], "settings: member \"bogus\" is not a setting");
    EXPECT_EQ(std::string(rt_table("csv", -1, 0, -1)), "");
}

} // namespace
} // namespace resitab::web
