/*
 * Parses the settings JSON and checks it against settings_schema in two passes: the first refuses
 * unknown members and wrong kinds while it copies the texts, the second looks for absent members.
 * Values gather in a local settings_text, so a refusal leaves the caller's out untouched. Just the
 * shape is checked: a unit of "X" passes.
 */
#include "web/settings.h"

#include <nlohmann/json.hpp>

namespace resitab::web {

namespace {

// A text member added to settings_schema needs its line here too, because read_settings
// dereferences the result without a null test.
std::string* text_of(settings_text& s, std::string_view key) {
    if (key == "code") return &s.code;
    if (key == "form") return &s.form;
    if (key == "r0") return &s.r0;
    if (key == "unit") return &s.unit;
    if (key == "orientation") return &s.orientation;
    if (key == "from") return &s.from;
    if (key == "to") return &s.to;
    if (key == "increment") return &s.increment;
    return nullptr;
}

const settings_member* member_of(std::string_view key) {
    for (const settings_member& m : settings_schema)
        if (key == m.key) return &m;
    return nullptr;
}

} // namespace

std::string read_settings(std::string_view json, settings_text& out) {
    // Without exceptions: the page's engine is built without them.
    const nlohmann::ordered_json j = nlohmann::ordered_json::parse(json.begin(), json.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return "not a JSON object";
    settings_text s;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const settings_member* m = member_of(it.key());
        if (!m) return "member \"" + it.key() + "\" is not a setting";
        const nlohmann::ordered_json& v = it.value();
        if (m->kind == member_kind::text) {
            if (!v.is_string()) return "member \"" + it.key() + "\" must be a text";
            *text_of(s, m->key) = v.get<std::string>();
            continue;
        }
        // The size test precedes the copy below, so five texts never reach s.coef[4]; [] passes
        // and leaves all four empty.
        bool texts = v.is_array() && v.size() <= std::size(s.coef);
        for (std::size_t i = 0; texts && i < v.size(); ++i) texts = v[i].is_string();
        if (!texts) return "member \"" + it.key() + "\" must be an array of at most " + std::to_string(std::size(s.coef)) + " texts";
        for (std::size_t i = 0; i < v.size(); ++i) s.coef[i] = v[i].get<std::string>();
    }
    // An empty text counts as present.
    for (const settings_member& m : settings_schema)
        if (!j.contains(m.key)) return "member \"" + std::string(m.key) + "\" is missing";
    out = s;
    return "";
}

} // namespace resitab::web
