// The CUPS spooler, as the printer ports use it: its default destination,
// whether a queue takes jobs, and one job fed as it is written.  Only the
// spooler module (resitab-cups.so, platform/spooler/spooler.cpp) sees
// libcups; these functions load it on first use
// (platform/spooler_client.cpp).  Without the module there is no default
// queue and every queue is refused with the module's message as the reason.
#pragma once

#include <cstddef>
#include <string>

namespace resitab::spooler {

// The name of the spooler's default destination, or "" when there is none
// or no scheduler answers.
std::string default_queue();

// Whether queue name exists, accepts jobs and is not stopped; why receives
// the reason when not: "no such queue", "the queue is stopped", "the queue
// does not accept jobs", or, when no scheduler answers at all, "the
// scheduler is not reachable (SERVER)".
bool queue_ready(const std::string& name, std::string& why);

// One job on a queue (title "Resitab table"), its one document sent as it
// is written: as text the spooler converts, or with raw as the exact bytes.
struct job;

// Creates the job and starts its document; null with why on failure (the
// scheduler's reason, or that it is not reachable).
job* start_job(const std::string& queue, bool raw, std::string& why);

// Sends size bytes of the document; false with why when the spooler
// refuses them.
bool send(job* j, const char* data, std::size_t size, std::string& why);

// Ends the document, which closes the job with what it got, and frees j.
// False with why when the spooler reports a failure.
bool finish(job* j, std::string& why);

} // namespace resitab::spooler
