// libFuzzer target: the model-file reader on any bytes (checks.h says
// what counts as a failure besides crashes and sanitizer findings).
#include "checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resitab::fuzz::check_model(data, size);
    return 0;
}
