// The table of functions the spooler module (resitab-cups.so, the one user
// of libcups) exports, in plain C terms so that the module holds no copy of
// the program's state.  A text a function gives back (a queue's name, a
// reason) is written to a buffer of the caller, cut to fit and always
// terminated.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

#define RESITAB_SPOOLER_ENTRY "resitab_spooler_module"
inline constexpr uint32_t resitab_spooler_version = 1;

struct resitab_spooler_job;

struct resitab_spooler_api {
    uint32_t version;
    // The default destination's name into name (empty when there is none).
    void (*default_queue)(char* name, std::size_t size);
    // 1 when queue exists, accepts jobs and is not stopped; else 0, why set.
    int (*queue_ready)(const char* queue, char* why, std::size_t why_size);
    // A job (title "Resitab table") with its one document started, raw for
    // the exact bytes, else text the spooler converts; null with why.
    resitab_spooler_job* (*start_job)(const char* queue, int raw, char* why, std::size_t why_size);
    // 1 when the spooler took the bytes; else 0, why set.
    int (*send)(resitab_spooler_job* job, const char* data, std::size_t size, char* why, std::size_t why_size);
    // Ends the document and frees job; 1, or 0 with why on a failure.
    int (*finish)(resitab_spooler_job* job, char* why, std::size_t why_size);
};

// The module's one export: its table for version, or null.
const resitab_spooler_api* resitab_spooler_module(uint32_t version);

} // extern "C"
