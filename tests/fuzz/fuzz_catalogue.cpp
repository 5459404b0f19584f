// libFuzzer target: the catalogue reader on any text (checks.h says what
// counts as a failure besides crashes and sanitizer findings).
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resitab::fuzz::check_catalogue(data, size);
    return 0;
}
