// libFuzzer target: the ports grammar on any bytes taken as a settings file
// (checks.h says what counts as a failure besides crashes and sanitizer
// findings).
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resitab::fuzz::check_ports(data, size);
    return 0;
}
