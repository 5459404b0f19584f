#include "platform/spooler/spooler.h"

#include <cups/cups.h>

#include <cstring>

namespace resitab::spooler {

struct job {
    std::string queue;
    int id = 0;
};

namespace {

// Whether a scheduler answers at all: asking for a queue that is not there
// gives "not found" either way.
bool scheduler_reachable() {
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 3000, nullptr);
    if (!http) return false;
    httpClose(http);
    return true;
}

std::string unreachable() { return std::string("the scheduler is not reachable (") + cupsServer() + ")"; }

} // namespace

std::string default_queue() {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest) return "";
    std::string name = dest->name;
    cupsFreeDests(1, dest);
    return name;
}

bool queue_ready(const std::string& name, std::string& why) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) {
        why = scheduler_reachable() ? "no such queue" : unreachable();
        return false;
    }
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    bool ready = true;
    if (state && std::strcmp(state, "5") == 0) {
        why = "the queue is stopped";
        ready = false;
    } else if (accepting && std::strcmp(accepting, "true") != 0) {
        why = "the queue does not accept jobs";
        ready = false;
    }
    cupsFreeDests(1, dest);
    return ready;
}

job* start_job(const std::string& queue, bool raw, std::string& why) {
    auto* j = new job{queue, 0};
    j->id = cupsCreateJob(CUPS_HTTP_DEFAULT, j->queue.c_str(), "Resitab table", 0, nullptr);
    if (j->id == 0) {
        why = scheduler_reachable() ? cupsLastErrorString() : unreachable();
        delete j;
        return nullptr;
    }
    const char* format = raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, j->queue.c_str(), j->id, "table", format, 1) != HTTP_STATUS_CONTINUE) {
        why = cupsLastErrorString();
        cupsCancelJob2(CUPS_HTTP_DEFAULT, j->queue.c_str(), j->id, 0);
        delete j;
        return nullptr;
    }
    return j;
}

bool send(job*, const char* data, std::size_t size, std::string& why) {
    if (size == 0) return true;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, size) != HTTP_STATUS_CONTINUE) {
        why = cupsLastErrorString();
        return false;
    }
    return true;
}

bool finish(job* j, std::string& why) {
    bool ok = true;
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, j->queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
        why = cupsLastErrorString();
        ok = false;
    }
    delete j;
    return ok;
}

} // namespace resitab::spooler
