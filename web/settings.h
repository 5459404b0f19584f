// The settings object: what the page gives rt_apply (web/engine.h), its
// table's fields in the command line's terms, as one JSON object whose
// members are listed here, once.  The engine reads it by this list and
// refuses an object that is not of it; the page's test holds the objects
// the page sends to the same list, which the engine gives the page in
// rt_start's answer.
#pragma once

#include <string>
#include <string_view>

namespace resitab::web {

// What a member holds: one text, or an array of texts.
enum class member_kind { text, texts };

struct settings_member {
    const char* key;
    member_kind kind;
    const char* holds; // what the page puts there
};

inline constexpr settings_member settings_schema[] = {
    {"code", member_kind::text, "a catalogue code"},
    {"form", member_kind::text,
     "\"\" (the catalogue's curve), \"cvd\" (A, B, C), \"adb\" (alpha, delta, beta), \"its\" (a4, b4, a8, b8), "
     "\"model\" (the model file rt_model read) or \"sub\" (the subranges rt_subranges read)"},
    {"coef", member_kind::texts, "the form's coefficients as typed, in its order; [] for the other forms"},
    {"r0", member_kind::text, "R0 as typed; \"\" keeps the table's"},
    {"unit", member_kind::text, "\"C\" or \"F\""},
    {"orientation", member_kind::text, "\"t-r\" or \"r-t\""},
    {"from", member_kind::text, "the range's lower end, whole degrees in the unit; \"\" keeps the table's"},
    {"to", member_kind::text, "the range's upper end; \"\" keeps the table's"},
    {"increment", member_kind::text, "the step between rows as typed; \"\" keeps the table's"},
};

// The settings as read: each member's text, coef's first four.
struct settings_text {
    std::string code, form;
    std::string coef[4];
    std::string r0, unit, orientation, from, to, increment;
};

// Reads a settings object (UTF-8 JSON text) into out.  "" when it is one:
// an object with every member of settings_schema, of its kind, and no
// other (coef at most four texts); otherwise why not ("not a JSON object",
// "member \"unit\" is missing", "member \"bogus\" is not a setting",
// "member \"coef\" must be an array of at most 4 texts").
std::string read_settings(std::string_view json, settings_text& out);

} // namespace resitab::web
