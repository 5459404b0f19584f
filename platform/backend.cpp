#include "platform/backend.h"

#include <cstdio>
#include <string>

namespace resitab {

const backend* current_backend = nullptr;

namespace {
std::string exit_message;
}

void set_exit_message(const char* text) { exit_message = text; }

void program_exit(int code) {
    if (current_backend) current_backend->shutdown();
    if (!exit_message.empty()) {
        std::printf("%s\n", exit_message.c_str());
        std::fflush(stdout);
        exit_message.clear();
    }
    throw program_ended{code};
}

} // namespace resitab
