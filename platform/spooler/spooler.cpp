// The spooler module: the spooler's functions over libcups, built as
// resitab-cups.so and loaded when the program first prints to a queue.
#include "platform/spooler/spooler_api.h"

#include <cups/cups.h>

#include <cstdio>
#include <cstring>
#include <string>

// Carries one print job through libcups behind the plain C table that resitab_spooler_module hands
// out. start_job allocates this record, send streams the document and finish frees it. The
// document calls share the default CUPS connection, so send needs no job id: its bytes go to the
// document open there, and one job must be finished before the next starts. Failures come back as
// 0 or null, with the reason in the caller's buffer.
struct resitab_spooler_job {
    std::string queue;
    int id = 0;
};

namespace {

// Cuts text to size - 1 characters and terminates it: with size 4, "queue" becomes "que". The "%s"
// keeps a percent sign in a name or message literal.
void put(char* buf, std::size_t size, const std::string& text) {
    if (size == 0) return;
    std::snprintf(buf, size, "%s", text.c_str());
}

// Whether a scheduler answers at all: asking for a queue that is not there
// gives "not found" either way.
bool scheduler_reachable() {
    // Uses a connection of its own, given up after 3000 ms and closed at once, so the default one
    // is not touched.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 3000, nullptr);
    if (!http) return false;
    httpClose(http);
    return true;
}

std::string unreachable() { return std::string("the scheduler is not reachable (") + cupsServer() + ")"; }

void default_queue(char* name, std::size_t size) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    put(name, size, dest ? dest->name : "");
    // The name lives inside dest, so it is copied out before this.
    if (dest) cupsFreeDests(1, dest);
}

int queue_ready(const char* name, char* why, std::size_t why_size) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name, nullptr);
    if (!dest) {
        put(why, why_size, scheduler_reachable() ? "no such queue" : unreachable());
        return 0;
    }
    // Either option may be absent, which counts as no objection. A stopped queue is reported as
    // stopped even if it also refuses jobs.
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    int ready = 1;
    if (state && std::strcmp(state, "5") == 0) {
        put(why, why_size, "the queue is stopped");
        ready = 0;
    } else if (accepting && std::strcmp(accepting, "true") != 0) {
        put(why, why_size, "the queue does not accept jobs");
        ready = 0;
    }
    cupsFreeDests(1, dest);
    return ready;
}

resitab_spooler_job* start_job(const char* queue, int raw, char* why, std::size_t why_size) {
    auto* j = new resitab_spooler_job{queue, 0};
    j->id = cupsCreateJob(CUPS_HTTP_DEFAULT, j->queue.c_str(), "Resitab table", 0, nullptr);
    if (j->id == 0) {
        put(why, why_size, scheduler_reachable() ? cupsLastErrorString() : unreachable());
        delete j;
        return nullptr;
    }
    const char* format = raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT;
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, j->queue.c_str(), j->id, "table", format, 1) != HTTP_STATUS_CONTINUE) {
        put(why, why_size, cupsLastErrorString());
        // The job already exists at this point, so it is cancelled rather than left on the queue
        // without a document.
        cupsCancelJob2(CUPS_HTTP_DEFAULT, j->queue.c_str(), j->id, 0);
        delete j;
        return nullptr;
    }
    return j;
}

int send(resitab_spooler_job*, const char* data, std::size_t size, char* why, std::size_t why_size) {
    if (size == 0) return 1;
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, size) != HTTP_STATUS_CONTINUE) {
        put(why, why_size, cupsLastErrorString());
        return 0;
    }
    return 1;
}

int finish(resitab_spooler_job* j, char* why, std::size_t why_size) {
    int ok = 1;
    // Status codes up to this one are successes, some with warnings; only higher ones are
    // failures. j is freed either way.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, j->queue.c_str()) > IPP_STATUS_OK_CONFLICTING) {
        put(why, why_size, cupsLastErrorString());
        ok = 0;
    }
    delete j;
    return ok;
}

constexpr resitab_spooler_api table{resitab_spooler_version, default_queue, queue_ready, start_job, send, finish};

} // namespace

extern "C" __attribute__((visibility("default"))) const resitab_spooler_api* resitab_spooler_module(uint32_t version) {
    return version == resitab_spooler_version ? &table : nullptr;
}
