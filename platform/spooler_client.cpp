// The program's side of the spooler module: platform/spooler/spooler.h over
// the table of resitab-cups.so, loaded on first use.
#include "platform/spooler/spooler.h"

#include "platform/module.h"
#include "platform/spooler/spooler_api.h"

namespace resitab::spooler {

// Wraps the module's C functions in the C++ interface, turning fixed text buffers into strings and
// int results into bool. Each call fetches the table through api; a job begins with start_job,
// which pairs this wrapper with the module's own handle, and ends with finish, which releases
// both.
struct job {
    resitab_spooler_job* handle;
};

namespace {

// Room for a name or reason including its terminator, so at most 1023 characters get through.
constexpr std::size_t text_size = 1024;

const resitab_spooler_api* api(std::string& why) {
    return static_cast<const resitab_spooler_api*>(
        load_module("resitab-cups.so", RESITAB_SPOOLER_ENTRY, resitab_spooler_version, why));
}

} // namespace

std::string default_queue() {
    std::string why;
    const resitab_spooler_api* a = api(why);
    // A module that fails to load looks the same to the caller as having no default queue; the
    // reason is dropped.
    if (!a) return "";
    char name[text_size] = "";
    a->default_queue(name, sizeof name);
    return name;
}

bool queue_ready(const std::string& name, std::string& why) {
    const resitab_spooler_api* a = api(why);
    // why already holds the loader's reason here.
    if (!a) return false;
    char text[text_size] = "";
    if (a->queue_ready(name.c_str(), text, sizeof text)) return true;
    why = text;
    return false;
}

job* start_job(const std::string& queue, bool raw, std::string& why) {
    const resitab_spooler_api* a = api(why);
    if (!a) return nullptr;
    char text[text_size] = "";
    resitab_spooler_job* handle = a->start_job(queue.c_str(), raw ? 1 : 0, text, sizeof text);
    if (!handle) {
        why = text;
        return nullptr;
    }
    return new job{handle};
}

bool send(job* j, const char* data, std::size_t size, std::string& why) {
    std::string unused;
    const resitab_spooler_api* a = api(unused); // loaded when the job started
    char text[text_size] = "";
    if (a->send(j->handle, data, size, text, sizeof text)) return true;
    why = text;
    return false;
}

bool finish(job* j, std::string& why) {
    std::string unused;
    const resitab_spooler_api* a = api(unused);
    char text[text_size] = "";
    // The module frees its handle even when it reports failure, so the wrapper goes too and j must
    // not be used again.
    const bool ok = a->finish(j->handle, text, sizeof text) != 0;
    delete j;
    if (!ok) why = text;
    return ok;
}

} // namespace resitab::spooler
