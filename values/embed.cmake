# Writes the file IN as a C++ header OUT holding its bytes as
# resitab::bundled_catalogue_text (values/bundled_catalogue.cpp).
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REGEX REPLACE "(\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f]\\\\x[0-9a-f][0-9a-f])" "\\1\"\n    \"" escaped "${escaped}")
file(WRITE ${OUT} "// Generated from RESITAB.DAT by values/embed.cmake.\n#pragma once\n\n#include <string_view>\n\nnamespace resitab {\n\ninline constexpr std::string_view bundled_catalogue_text =\n    \"${escaped}\";\n\n} // namespace resitab\n")
