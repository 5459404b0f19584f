// Printing through the real CUPS scheduler: the private cupsd of the
// "cupsd" test fixture (tests/cups/cupsd-fixture), with a raw queue whose
// backend captures each job's bytes and a cups-pdf queue.  Without that
// fixture the tests fail, unless RESITAB_SKIP_CUPS=1 says to skip them.
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "dialog_fixture.h"
#include "golden.h"
#include "ui/printer.h"
#include "platform/port_output.h"
#include "platform/ports.h"

using namespace resitab;

namespace {

std::string cups_dir() {
    // An unset variable becomes an empty string, because a std::string cannot be built from a null
    // pointer. use_fixture() then fails to open the socket file and reports the missing scheduler.
    const char* d = std::getenv("RESITAB_CUPS_DIR");
    return d ? d : "";
}

// Points libcups at the fixture's scheduler; false (with the test failed or
// skipped) when there is none.
bool use_fixture() {
    // Only the exact value "1" skips. This path returns false without recording a failure, which
    // is how NEED_CUPS() tells a wanted skip from a missing scheduler.
    if (const char* skip = std::getenv("RESITAB_SKIP_CUPS"); skip && std::string(skip) == "1") return false;
    std::ifstream in(cups_dir() + "/socket");
    std::string socket;
    if (!std::getline(in, socket) || socket.empty()) {
        ADD_FAILURE() << "no private cupsd: run the spooler tests through ctest (fixture cupsd_start), "
                         "or set RESITAB_SKIP_CUPS=1 to skip them";
        return false;
    }
    // The environment variable reaches child processes started later, while cupsSetServer()
    // changes the setting for the calling thread even if libcups has already read its defaults.
    setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(socket.c_str());
    return true;
}

// This is a macro because both the return and GTEST_SKIP() have to leave the test body itself.
// From a helper function they would only end the helper, and the test would go on against whatever
// scheduler libcups finds.
#define NEED_CUPS()                                                                   \
    do {                                                                              \
        if (!use_fixture()) {                                                         \
            if (HasFailure()) return;                                                 \
            GTEST_SKIP() << "RESITAB_SKIP_CUPS=1: the spooler is not tested";         \
        }                                                                             \
    } while (0)

// The newest job of queue (any state), 0 if none.
int newest_job(const char* queue) {
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users. On an error the count is -1, so the loop does not run
    // and the result is 0, the same as for a queue without jobs.
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
    int id = 0;
    // The highest id is searched for, so the result does not depend on the order in which the
    // scheduler lists the jobs.
    for (int i = 0; i < n; ++i)
        if (jobs[i].id > id) id = jobs[i].id;
    cupsFreeJobs(n, jobs);
    return id;
}

// Waits until job is completed (true) or has failed or 60 s passed.
bool wait_completed(const char* queue, int id) {
    for (int tries = 0; tries < 600; ++tries) {
        cups_job_t* jobs = nullptr;
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
        // A job that is not in the list, or a request that failed, leaves the state at pending and
        // so counts as "not finished yet": the loop asks again instead of giving up.
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        for (int i = 0; i < n; ++i)
            if (jobs[i].id == id) state = jobs[i].state;
        cupsFreeJobs(n, jobs);
        if (state == IPP_JSTATE_COMPLETED) return true;
        if (state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_STOPPED) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Waits for a file to appear (jobs report completion a moment before).
bool wait_file(const std::string& path) {
    // 100 tries of 100 ms give the file 10 seconds.
    for (int tries = 0; tries < 100; ++tries) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Table P1 over 0..100 degC, printed on LPT1 mapped as mapping.
void print_table_on(const std::string& mapping) {
    // Failed assertions in here end only this helper, not the calling test. The caller notices
    // because no job newer than the one it noted beforehand turns up.
    dialog::start(dialog::P1);
    curset.unit = 'C';
    // The limits are kept in Fahrenheit whatever unit is displayed: 32 and 212 are 0 and 100 degC.
    curset.low_f = 32;
    curset.high_f = 212;
    set_min_max();
    reset_port_map();
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=" + mapping, why)) << why;
    // ended::returned also says that no key was wanted. A message window would have waited for one
    // and ended the run as out_of_keys.
    ASSERT_EQ(dialog::run([] { print_to_printer("LPT1"); }), ended::returned);
    EXPECT_EQ(nwind, 0) << "no error window: " << dialog::cells(1, 16, 80);
    reset_port_map();
}

} // namespace

TEST(Spooler, ARawQueueGetsThePrintersExactBytes) {
    NEED_CUPS();
    // Finished jobs stay in the list, so the newest id is noted first. Only a higher id afterwards
    // proves that this print made a job.
    const int before = newest_job("capture");
    print_table_on("raw:capture");
    const int id = newest_job("capture");
    ASSERT_GT(id, before) << "a job was made";
    ASSERT_TRUE(wait_completed("capture", id));
    const std::string captured = cups_dir() + "/capture/" + std::to_string(id);
    ASSERT_TRUE(wait_file(captured));
    expect_golden("print_pt100_0_100.prn", file_bytes(captured));
}

TEST(Spooler, ATextQueueGetsUtf8AndEachFormFeedStartsAPage) {
    NEED_CUPS();
    // On the raw capture queue first, to see what a text queue is sent.
    {
        dialog::start(dialog::P1);
        const int before = newest_job("capture");
        reset_port_map();
        std::string why;
        ASSERT_TRUE(set_port_option("LPT1=queue:capture", why));
        curset.low_f = 32;
        curset.high_f = 212;
        set_min_max();
        ASSERT_EQ(dialog::run([] { print_to_printer("LPT1"); }), ended::returned);
        reset_port_map();
        const int id = newest_job("capture");
        ASSERT_GT(id, before);
        ASSERT_TRUE(wait_completed("capture", id));
        ASSERT_TRUE(wait_file(cups_dir() + "/capture/" + std::to_string(id)));
        const std::string sent = file_bytes(cups_dir() + "/capture/" + std::to_string(id));
        const std::string golden = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/tests/golden/print_pt100_0_100.prn");
        std::string utf8; // control bytes stay as they are, the signs become UTF-8
        // The cast matters where char is signed: 0xF8 would be -8 there, pass as below 0x80 and be
        // copied unconverted. Conversion goes byte by byte, since each CP437 byte is one
        // character.
        for (char b : golden) utf8 += static_cast<unsigned char>(b) < 0x80 ? std::string(1, b) : cp437::to_utf8(std::string(1, b));
        EXPECT_EQ(sent, utf8) << "the printer's bytes, the CP437 signs as UTF-8";
    }

    // Pages of 21 lines (16 used) hold 40 values: 0..100 degC gives 3 pages.
    dialog::start(dialog::P1);
    // At one value per degree, 0..100 is 101 values: 40 on each of the first two pages and 21 on
    // the third.
    printset.lines = 21;
    curset.low_f = 32;
    curset.high_f = 212;
    set_min_max();
    reset_port_map();
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=queue:pdf", why));
    ASSERT_EQ(dialog::run([] { print_to_printer("LPT1"); }), ended::returned);
    reset_port_map();
    const int id = newest_job("pdf");
    ASSERT_GT(id, 0);
    ASSERT_TRUE(wait_completed("pdf", id)) << "see " << cups_dir() << "/log/error_log";

    // The home directory comes from the password database, not from $HOME, which the test
    // environment may have set differently.
    const passwd* pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    const std::string pdf_dir = std::string(pw->pw_dir) + "/PDF";
    std::string pdf;
    for (int tries = 0; tries < 100 && pdf.empty(); ++tries) {
        std::error_code ec;
        // With an error_code, a directory that does not exist yet gives an empty loop instead of
        // an exception, so the outer loop can wait for it to be made.
        for (const auto& e : std::filesystem::directory_iterator(pdf_dir, ec)) {
            const std::string name = e.path().filename();
            // The ".pdf" directly after the number keeps job 1 from matching the file of job 12.
            if (name.size() > 4 && name.find("job_" + std::to_string(id) + ".pdf") != std::string::npos)
                pdf = e.path();
        }
        if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pdf.empty()) << "no PDF of job " << id << " in " << pdf_dir;
    // Standard error is joined in so that a complaint from pdfinfo, or from the shell when pdfinfo
    // is not installed, shows up in the failure text below.
    FILE* info = popen(("pdfinfo '" + pdf + "' 2>&1").c_str(), "r");
    ASSERT_NE(info, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, info)) text += buf;
    pclose(info);
    // The PDF lies in the user's home directory, not in the fixture's, so the test takes it away
    // itself.
    std::filesystem::remove(pdf);
    // The newline after the 3 keeps a count such as 30 from matching.
    EXPECT_NE(text.find("Pages:           3\n"), std::string::npos) << text;
}

TEST(Spooler, AQueueIsReadyWhenItExistsAcceptsJobsAndIsNotStopped) {
    NEED_CUPS();
    struct {
        const char* mapping;
        bool ready;
        const char* why;
    } cases[] = {
        {"queue:capture", true, ""},
        {"raw:capture", true, ""},
        {"queue:stopped", false, "the queue is stopped"},
        {"raw:refusing", false, "the queue does not accept jobs"},
        {"queue:no-such-queue", false, "no such queue"},
    };
    for (const auto& c : cases) {
        int port = 0;
        port_mapping m;
        std::string why;
        ASSERT_TRUE(parse_port_mapping(std::string("LPT1=") + c.mapping, port, m, why));
        // Emptied so that the text compared below can only come from port_ready(). A ready queue
        // has to leave it empty.
        why.clear();
        EXPECT_EQ(port_ready(0, m, why), c.ready) << c.mapping;
        EXPECT_EQ(why, c.why) << c.mapping;
    }
}

TEST(Spooler, AJobTheSpoolerRefusesIsAClearMessage) {
    NEED_CUPS();
    port_mapping m;
    // The mapping is filled in by hand and opened without asking port_ready() first, so the
    // refusal is met while opening the port.
    m.kind = port_kind::raw_queue;
    m.target = "refusing";
    std::string why;
    EXPECT_EQ(port_open(0, m, nullptr, why), nullptr);
    EXPECT_FALSE(why.empty());
    const std::string text = port_message(" Cannot print to ", 0, m, why);
    EXPECT_LE(text.size(), 75u);
    // The first 35 characters are compared: 17 of the given prefix, 5 for "LPT1 " (port index 0)
    // and 13 for "(raw:refusing".
    EXPECT_EQ(text.substr(0, 35), " Cannot print to LPT1 (raw:refusing") << text;
}

TEST(Spooler, AnUnsetLpt1GoesToTheDefaultDestination) {
    NEED_CUPS();
    reset_port_map();
    {
        // The fixture's scheduler has no default of its own.
        unsetenv("PRINTER");
        unsetenv("LPDEST");
        EXPECT_EQ(describe_mapping(resolve_port(0)), "/dev/lp0");
    }
    setenv("PRINTER", "capture", 1);
    EXPECT_EQ(describe_mapping(resolve_port(0)), "queue:capture");
    EXPECT_EQ(describe_mapping(resolve_port(1)), "/dev/lp1") << "only LPT1 goes to the spooler";
    // The environment belongs to the whole process, so a value left here would redirect LPT1 in
    // tests that run later.
    unsetenv("PRINTER");
}
