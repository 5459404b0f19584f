// Port mappings, the settings file, readiness by kind and writing to
// devices, files, pseudo-terminals and stalled pipes.
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "harness.h"
#include "platform/port_output.h"
#include "platform/ports.h"

using namespace resitab;

namespace {

// Tests how port mappings are parsed, stored, described and resolved, and then how the ports they
// name are tested for readiness, opened, written and closed. A text such as "LPT1=/dev/lp0"
// becomes a port_mapping, directly or through the global port_map, and port_open turns a mapping
// into a connection. Because port_map and status_reads are global, tests that change them first
// create a clean_ports. Calls that could hang run in a forked child through run_bounded, which
// reports back over a pipe. Pseudo-terminals and FIFOs take the place of serial lines and stalled
// printers.
struct clean_ports {
    clean_ports() { reset_port_map(); }
    // Being a destructor, this also runs when a failed ASSERT returns early from the test, so no
    // mapping or fake read reaches the next one.
    ~clean_ports() {
        reset_port_map();
        status_reads = saved;
    }
    // Copied when the object is constructed, so a test must create clean_ports before it replaces
    // status_reads; otherwise the fakes would be what is saved and put back.
    port_status_reads saved = status_reads;
};

// What a call that might block or run away did, run in a child process so
// that the test fails (instead of hanging) when it does not end in time.
struct bounded_outcome {
    // Stays false on a timeout, and also when the child dies from a signal, exits with a non-zero
    // status or sends nothing. Check it before trusting result or why.
    bool finished = false; // within the time
    bool result = false;
    std::string why;
};
// Forks, runs the call in the child and polls for its end until the time is up. The child works on
// a copy of memory: it sees the port_map set up before the call, but what it changes there is lost
// to the parent, and so is a gtest failure recorded inside it. Only the returned bool and the
// reason come back.
bounded_outcome run_bounded(const std::function<bool(std::string&)>& call, int seconds = 5) {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::string why;
        const bool result = call(why);
        // The leading digit carries the result and keeps the message non-empty even without a
        // reason: "0Broken pipe" is read back as false with why "Broken pipe", and "1" as true
        // with an empty why.
        const std::string message = (result ? "1" : "0") + why;
        // The parent reads only after the child has ended, so the message must fit into the pipe's
        // buffer; a longer one would block here until the time ran out.
        if (write(fds[1], message.data(), message.size()) < 0) _exit(3);
        // Ends the child at once. Returning would run the rest of the test a second time in the
        // child, and a plain exit would run the exit handlers inherited from the parent.
        _exit(0);
    }
    // The parent must drop its copy of the write end, or the read loop below would never see the
    // end of the data.
    close(fds[1]);
    bounded_outcome out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, and its pid once it has ended and
    // been reaped.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            // SIGKILL cannot be caught or ignored, so the second waitpid is sure to collect the
            // child and leaves no zombie. The outcome goes back with finished still false.
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            close(fds[0]);
            return out;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string message;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    out.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !message.empty();
    out.result = !message.empty() && message[0] == '1';
    out.why = message.empty() ? "" : message.substr(1);
    return out;
}

} // namespace

// Ports are numbered LPT1 = 0, LPT2 = 1, COM1 = 2, COM2 = 3, and the tests below use the same
// indexes into port_map. Port names, the parity letter and the queue: prefix may be in either
// case, but targets keep theirs. Commas split off line settings for a COM device, whereas after
// file: they belong to the name.
TEST(PortMapping, TheOneGrammarForOptionAndFile) {
    // An empty line member means the default line_settings, so these rows also check that the
    // parser leaves the defaults alone. A speed without a frame, as in "COM2=/dev/ttyS1,115200",
    // gives 8N1.
    struct {
        const char* text;
        int port;
        port_kind kind;
        const char* target;
        line_settings line;
    } cases[] = {
        {"LPT1=/dev/usb/lp0", 0, port_kind::device, "/dev/usb/lp0", {}},
        {"lpt2 = /dev/lp1", 1, port_kind::device, "/dev/lp1", {}},
        {"COM1=/dev/ttyUSB0,9600,8N1", 2, port_kind::device, "/dev/ttyUSB0", {9600, 8, 'N', 1}},
        {"COM2=/dev/ttyS1,115200", 3, port_kind::device, "/dev/ttyS1", {115200, 8, 'N', 1}},
        {"COM2=/dev/ttyS1,1200,7e2", 3, port_kind::device, "/dev/ttyS1", {1200, 7, 'E', 2}},
        {"COM1=/dev/ttyS0, 300 , 5O1", 2, port_kind::device, "/dev/ttyS0", {300, 5, 'O', 1}},
        {"LPT2=file:/tmp/out,with comma.txt", 1, port_kind::file, "/tmp/out,with comma.txt", {}},
        {"LPT1=file:relative.prn", 0, port_kind::file, "relative.prn", {}},
        {"LPT1=queue:Office_Laser", 0, port_kind::queue, "Office_Laser", {}},
        {"LPT1=QUEUE:office", 0, port_kind::queue, "office", {}},
        {"LPT1=raw:lineprinter", 0, port_kind::raw_queue, "lineprinter", {}},
    };
    for (const auto& c : cases) {
        int port = -1;
        port_mapping m;
        std::string why;
        ASSERT_TRUE(parse_port_mapping(c.text, port, m, why)) << c.text << ": " << why;
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(m.kind, c.kind) << c.text;
        EXPECT_EQ(m.target, c.target) << c.text;
        EXPECT_EQ(m.line.speed, c.line.speed) << c.text;
        EXPECT_EQ(m.line.data_bits, c.line.data_bits) << c.text;
        EXPECT_EQ(m.line.parity, c.line.parity) << c.text;
        EXPECT_EQ(m.line.stop_bits, c.line.stop_bits) << c.text;
    }
}

TEST(PortMapping, WhatDoesNotParseIsRefusedWithAReason) {
    struct {
        const char* text;
        // Only a part of the message, looked up with find, so the wording around it may change.
        const char* says;
    } cases[] = {
        {"LPT1", "PORT=WHERE"},
        {"LPT3=/dev/lp2", "unknown port 'LPT3'"},
        {"=/dev/lp0", "unknown port"},
        {"LPT1=", "nothing after"},
        {"LPT1=lp0", "absolute path"},
        {"LPT1=file:", "needs a file name"},
        {"LPT1=queue:", "not a queue name"},
        {"LPT1=queue:two words", "not a queue name"},
        {"LPT1=raw:a/b", "not a queue name"},
        {"COM1=/dev/ttyS0,9601", "unknown line speed '9601'"},
        {"COM1=/dev/ttyS0,fast", "unknown line speed"},
        {"COM1=/dev/ttyS0,9600,9N1", "such as 8N1"},
        {"COM1=/dev/ttyS0,9600,8X1", "such as 8N1"},
        {"COM1=/dev/ttyS0,9600,8N3", "such as 8N1"},
        {"COM1=/dev/ttyS0,9600,8N1,extra", "such as 8N1"},
    };
    clean_ports clean;
    for (const auto& c : cases) {
        std::string why;
        // Goes through set_port_option rather than the parser alone, so that the loop at the end
        // can show that no refused text changed port_map.
        EXPECT_FALSE(set_port_option(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << " gave: " << why;
    }
    for (const auto& m : port_map) EXPECT_EQ(m.kind, port_kind::unset);
}

// Speeds are read without overflow however many digits there are: the
// fastest and slowest known speeds pass, the next ones out are refused.
TEST(PortMapping, LineSpeedsFromTheSlowestToTheFastestAndNoFurther) {
    // The value decides, not the number of digits: "04000000" has eight and passes as 4000000,
    // while "40000000" also has eight and is refused.
    struct {
        const char* speed;
        bool accepted;
    } cases[] = {
        {"50", true},
        {"49", false},
        {"4000000", true},
        {"4000001", false},
        {"04000000", true},
        {"40000000", false},
        {"2147483647", false},
        {"2147483648", false},
        {"99999999999999999999", false},
        {"4294976896", false}, // 9600 + 2^32: wraps to a known speed in 32 bits
    };
    for (const auto& c : cases) {
        const std::string text = std::string("COM1=/dev/ttyS0,") + c.speed + ",8N1";
        int port = -1;
        port_mapping m;
        std::string why;
        EXPECT_EQ(parse_port_mapping(text, port, m, why), c.accepted) << text;
        if (c.accepted) {
            // atoi is enough here, since each accepted speed fits into an int; the huge ones take
            // the other branch.
            EXPECT_EQ(m.line.speed, std::atoi(c.speed)) << text;
        } else {
            EXPECT_EQ(why, std::string("unknown line speed '") + c.speed + "' (for example 9600 or 115200)");
        }
    }
}

TEST(PortMapping, DescribedAsTheUserWritesIt) {
    // Line settings are left out when they equal the default 9600,8N1. Once they differ, speed and
    // frame are both written, as in "/dev/ttyS0,19200,7E2".
    struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"LPT1=/dev/lp0", "/dev/lp0"},
        {"COM1=/dev/ttyS0,9600,8N1", "/dev/ttyS0"},
        {"COM1=/dev/ttyS0,19200,7E2", "/dev/ttyS0,19200,7E2"},
        {"LPT2=file:/tmp/x", "file:/tmp/x"},
        {"LPT1=queue:q", "queue:q"},
        {"LPT1=raw:q", "raw:q"},
    };
    for (const auto& c : cases) {
        int port = 0;
        port_mapping m;
        std::string why;
        ASSERT_TRUE(parse_port_mapping(c.text, port, m, why));
        EXPECT_EQ(describe_mapping(m), c.shown);
    }
}

TEST(PortSettings, TheFileInTheXdgDirectoryAndTheOptionWins) {
    clean_ports clean;
    temp_dir dir(false);
    {
        scoped_env xdg("XDG_CONFIG_HOME", dir.path.c_str());
        EXPECT_EQ(port_settings_path(), dir.path + "/resitab/ports");
    }
    {
        // A relative XDG_CONFIG_HOME does not count, so the path falls back to .config below HOME.
        scoped_env xdg("XDG_CONFIG_HOME", "relative/is/ignored");
        scoped_env home("HOME", "/home/someone");
        EXPECT_EQ(port_settings_path(), "/home/someone/.config/resitab/ports");
    }
    const std::string file = dir.path + "/ports";
    std::string why;
    EXPECT_TRUE(read_port_settings(file, why)) << "a missing file is no error";
    // The stream is a temporary, closed and flushed at the end of this statement, so the whole
    // text is on disk before it is read. Its lines mix a comment, a blank line, a CRLF ending and
    // spaces around name and value.
    std::ofstream(file) << "# printers at the bench\n"
                           "\n"
                           "LPT1=queue:bench\r\n"
                           "  COM1 = /dev/ttyUSB0,19200,8N1  \n"
                           "LPT2=file:/tmp/lpt2.prn\n";
    ASSERT_TRUE(read_port_settings(file, why)) << why;
    EXPECT_EQ(describe_mapping(port_map[0]), "queue:bench");
    EXPECT_EQ(describe_mapping(port_map[2]), "/dev/ttyUSB0,19200,8N1");
    // Set after the file was read, the option replaces the file's mapping for LPT1 only; LPT2
    // keeps the one from the file.
    ASSERT_TRUE(set_port_option("LPT1=/dev/usb/lp0", why));
    EXPECT_EQ(describe_mapping(port_map[0]), "/dev/usb/lp0");
    EXPECT_EQ(describe_mapping(port_map[1]), "file:/tmp/lpt2.prn");
}

TEST(PortSettings, ADamagedLineNamesFileAndLineAndSetsNothing) {
    clean_ports clean;
    temp_dir dir(false);
    const std::string file = dir.path + "/ports";
    std::ofstream(file) << "LPT2=file:/tmp/a\n# fine so far\nCOM1=/dev/ttyS0,96OO\n";
    std::string why;
    EXPECT_FALSE(read_port_settings(file, why));
    EXPECT_EQ(why, file + " line 3: unknown line speed '96OO' (for example 9600 or 115200)");
    EXPECT_EQ(port_map[1].kind, port_kind::unset);
}

TEST(PortSettings, AByteOrderMarkIsSkipped) {
    clean_ports clean;
    temp_dir dir(false);
    const std::string file = dir.path + "/ports";
    // A mark left in place would become part of the first port name, and "LPT1" would not be
    // recognised.
    std::ofstream(file) << "\xEF\xBB\xBFLPT1=queue:bench\r\nCOM2=/dev/ttyUSB1\r\n";
    std::string why;
    ASSERT_TRUE(read_port_settings(file, why)) << why;
    EXPECT_EQ(describe_mapping(port_map[0]), "queue:bench");
    EXPECT_EQ(describe_mapping(port_map[3]), "/dev/ttyUSB1");
}

// The settings file is read as every file a user names is: regular files
// only, without waiting, at most port_settings_limit bytes.  Anything else
// that is there is refused, naming the file, and sets nothing; none of them
// may hang or grow without bound (each read runs in a child process).
TEST(PortSettings, AFileThatIsThereButCannotBeReadIsRefusedWithoutWaiting) {
    clean_ports clean;
    temp_dir dir(false);
    const std::string lines = "LPT2=file:/tmp/lpt2.prn\n";
    std::string at_limit = lines;
    // Fills up to the limit with one long comment line: the mapping takes 24 bytes, so 65536 - 24
    // - 1 = 65511 '#' and a newline make exactly 65536. One more newline then gives the file that
    // is over the limit.
    at_limit += std::string(port_settings_limit - at_limit.size() - 1, '#') + "\n";
    ASSERT_EQ(at_limit.size(), port_settings_limit);
    dir.write("at_limit", at_limit);
    dir.write("over_limit", at_limit + "\n");
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait forever. The
    // link to /dev/zero is the opposite case, as its data never ends.
    ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir.path + "/zero").c_str()), 0);
    ASSERT_EQ(mkdir((dir.path + "/directory").c_str(), 0700), 0);
    // The link points to itself, so opening it fails with ELOOP.
    ASSERT_EQ(symlink("loop", (dir.path + "/loop").c_str()), 0);
    dir.write("private", lines);
    ASSERT_EQ(chmod((dir.path + "/private").c_str(), 0), 0);
    struct {
        const char* name;
        bool read;
        const char* says;
    } cases[] = {
        {"at_limit", true, ""},
        {"missing", true, ""},
        {"over_limit", false, ": longer than 65536 bytes"},
        {"fifo", false, ": cannot be read (not a regular file)"},
        {"zero", false, ": cannot be read (not a regular file)"},
        {"directory", false, ": cannot be read (Is a directory)"},
        {"loop", false, ": cannot be read (Too many levels of symbolic links)"},
        {"private", geteuid() == 0, ": cannot be read (Permission denied)"}, // root reads it anyway
    };
    for (const auto& c : cases) {
        const std::string file = dir.path + "/" + c.name;
        // file and why are used inside the child; the reason comes back through got.why.
        const bounded_outcome got = run_bounded([&](std::string& why) { return read_port_settings(file, why); });
        ASSERT_TRUE(got.finished) << c.name << ": the read did not end";
        EXPECT_EQ(got.result, c.read) << c.name << ": " << got.why;
        if (!c.read) {
            EXPECT_EQ(got.why, file + c.says);
        }
    }
    std::string why;
    // Read again in this process, because the mapping stored by the child was lost with it.
    ASSERT_TRUE(read_port_settings(dir.path + "/at_limit", why)) << why;
    EXPECT_EQ(describe_mapping(port_map[1]), "file:/tmp/lpt2.prn");
    // Clears the LPT2 mapping just read; otherwise the check below could not tell a refused file
    // from one that set something.
    reset_port_map();
    EXPECT_FALSE(read_port_settings(dir.path + "/over_limit", why));
    EXPECT_EQ(port_map[1].kind, port_kind::unset) << "nothing of a refused file is kept";
}

TEST(PortDefaults, UnsetPortsGoToTheirDevices) {
    clean_ports clean;
    // A spooler that is not there: LPT1 falls back to its device.
    scoped_env server("CUPS_SERVER", "/nonexistent/resitab/cups.sock");
    EXPECT_EQ(describe_mapping(resolve_port(0)), "/dev/lp0");
    EXPECT_EQ(describe_mapping(resolve_port(1)), "/dev/lp1");
    EXPECT_EQ(describe_mapping(resolve_port(2)), "/dev/ttyS0");
    EXPECT_EQ(describe_mapping(resolve_port(3)), "/dev/ttyS1");
    std::string why;
    // An explicit mapping takes the place of the default device: COM2 no longer resolves to
    // /dev/ttyS1.
    ASSERT_TRUE(set_port_option("COM2=file:x", why));
    EXPECT_EQ(describe_mapping(resolve_port(3)), "file:x");
}

namespace {
int fake_status = 0;
int fake_errno = 0;
// Behaves like a status ioctl: with fake_errno set it fails with -1 and that errno, otherwise it
// stores fake_status and gives 0. The descriptor is ignored, so one function can serve for both
// the parallel and the serial read.
int fake_read(int, int* value) {
    if (fake_errno) {
        errno = fake_errno;
        return -1;
    }
    *value = fake_status;
    return 0;
}
} // namespace

// The status lines cannot be set on a test machine, so the reads are
// replaced; the device itself is real (/dev/null opens for writing).
TEST(PortReadiness, ParallelBySelectedSerialByDsrOnlyThoseBits) {
    clean_ports clean;
    // clean has already saved the real reads and puts them back at the end of the test.
    status_reads = {fake_read, fake_read};
    port_mapping dev;
    dev.kind = port_kind::device;
    dev.target = "/dev/null";
    // Ports 0 and 1 are judged by the selected bit 0x10, ports 2 and 3 by TIOCM_DSR. 0xFF & ~0x10
    // = 0xEF sets every other bit of the byte and is still not ready. ENOTTY and EINVAL mean the
    // device has no such call, so opening it is enough; EIO is a real failure and makes the port
    // not ready.
    struct {
        int port;
        int status;
        int err;
        bool ready;
    } cases[] = {
        {0, 0x10, 0, true},            // selected
        {0, 0x10 | 0x20 | 0x08, 0, true}, // selected, out of paper, error: still ready
        {1, 0xFF & ~0x10, 0, false},   // everything but selected
        {0, 0, 0, false},
        {0, 0, ENOTTY, true},          // no status call: it opens, so it is ready
        {1, 0, EINVAL, true},
        {0, 0, EIO, false},
        {2, TIOCM_DSR, 0, true},
        {3, TIOCM_DSR | TIOCM_CTS, 0, true},
        {2, TIOCM_CTS | TIOCM_CAR | TIOCM_RTS | TIOCM_DTR, 0, false},
        {3, 0, ENOTTY, true},
        {2, 0, EIO, false},
    };
    for (const auto& c : cases) {
        fake_status = c.status;
        fake_errno = c.err;
        std::string why;
        EXPECT_EQ(port_ready(c.port, dev, why), c.ready)
            << "port " << c.port << " status " << c.status << " errno " << c.err << " " << why;
    }
}

TEST(PortReadiness, DevicesAndFilesThatCannotBeOpened) {
    clean_ports clean;
    temp_dir dir(false);
    std::string why;
    port_mapping m;
    m.kind = port_kind::device;
    m.target = dir.path + "/no-such-device";
    EXPECT_FALSE(port_ready(0, m, why));
    EXPECT_EQ(why, "No such file or directory");
    m.kind = port_kind::file;
    // The directory is missing, so the file could not be created. The next target does not exist
    // either, but its directory does, and that is enough to be ready.
    m.target = dir.path + "/missing-dir/out.prn";
    EXPECT_FALSE(port_ready(0, m, why));
    m.target = dir.path + "/out.prn";
    EXPECT_TRUE(port_ready(0, m, why)) << why;
}

// A pseudo-terminal has neither status call: it is ready when it opens.
TEST(PortReadiness, APseudoTerminalIsReadyWhenItOpens) {
    clean_ports clean;
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    port_mapping m;
    m.kind = port_kind::device;
    // The mapping names the slave side, which the port code opens by itself; the test holds the
    // master.
    m.target = name;
    std::string why;
    EXPECT_TRUE(port_ready(2, m, why)) << why;
    // Port 0 takes the parallel status call where port 2 takes the serial one, so both ways of
    // doing without a status are covered.
    EXPECT_TRUE(port_ready(0, m, why)) << why;
    close(slave);
    close(master);
}

// A queue whose scheduler does not answer says so, rather than that the
// queue does not exist (the spooler tests see "no such queue" from a
// scheduler that answers).
TEST(PortReadiness, AQueueWithoutASchedulerSaysTheSchedulerIsNotReachable) {
    clean_ports clean;
    const std::string server = "/nonexistent/resitab/cups.sock";
    {
        scoped_env env("CUPS_SERVER", server.c_str());
        cupsSetServer(nullptr); // read CUPS_SERVER again
        for (const char* text : {"LPT1=queue:office", "LPT1=raw:office"}) {
            int port = 0;
            port_mapping m;
            std::string why;
            ASSERT_TRUE(parse_port_mapping(text, port, m, why));
            EXPECT_FALSE(port_ready(0, m, why)) << text;
            EXPECT_EQ(why, "the scheduler is not reachable (" + server + ")") << text;
            // Cleared so that the message checked next must come from port_open and not from
            // port_ready.
            why.clear();
            EXPECT_EQ(port_open(0, m, nullptr, why), nullptr) << text;
            EXPECT_EQ(why, "the scheduler is not reachable (" + server + ")") << text;
        }
    }
    // Must follow the inner block: scoped_env has restored CUPS_SERVER by then, so CUPS goes back
    // to the usual server for later tests.
    cupsSetServer(nullptr);
}

// A file: port may name a FIFO (or a socket or device): it is then a
// device in all but name.  Without a reader it is not ready (at once); a
// reader that stops reading makes the write wait only until stop says so.
TEST(PortReadiness, AFifoNamedAsAFileIsReadyOnlyWithAReader) {
    clean_ports clean;
    temp_dir dir(false);
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    port_mapping m;
    m.kind = port_kind::file;
    m.target = fifo;
    // Opening a FIFO for writing blocks until a reader comes, unless O_NONBLOCK is given; then it
    // fails at once with ENXIO, the reason expected below.
    const bounded_outcome lonely = run_bounded([&](std::string& why) { return port_ready(0, m, why); });
    ASSERT_TRUE(lonely.finished) << "the readiness test waited for a reader";
    EXPECT_FALSE(lonely.result);
    EXPECT_EQ(lonely.why, std::strerror(ENXIO));
    // A connection pointer would mean nothing in the parent, so the child reports only whether it
    // got one.
    const bounded_outcome opened = run_bounded([&](std::string& why) { return port_open(0, m, nullptr, why) != nullptr; });
    ASSERT_TRUE(opened.finished) << "opening waited for a reader";
    EXPECT_FALSE(opened.result);

    // With O_NONBLOCK the reading side opens at once without a writer. It must stay open during
    // port_ready, which can then run in this process without waiting.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string why;
    EXPECT_TRUE(port_ready(0, m, why)) << why;
    close(reader);
}

TEST(PortWrite, AFileGetsEachPrintoutAppended) {
    clean_ports clean;
    temp_dir dir(false);
    std::string why;
    ASSERT_TRUE(set_port_option("LPT2=file:" + dir.path + "/lpt2.prn", why));
    // Each pass opens, writes and closes its own connection, so the second must add to the file
    // and not truncate it.
    for (const char* text : {"first\r\n\f", "second\r\n\f"}) {
        port_connection* c = port_open(1, resolve_port(1), nullptr, why);
        ASSERT_NE(c, nullptr) << why;
        EXPECT_FALSE(port_wants_utf8(c));
        ASSERT_TRUE(port_write(c, text, std::strlen(text)));
        ASSERT_TRUE(port_close(c, why)) << why;
    }
    EXPECT_EQ(file_bytes(dir.path + "/lpt2.prn"), "first\r\n\fsecond\r\n\f");
}

TEST(PortWrite, ASerialLineIsRawAtItsSettings) {
    clean_ports clean;
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    std::string why;
    ASSERT_TRUE(set_port_option(std::string("COM1=") + name + ",19200,7E2", why));
    port_connection* c = port_open(2, resolve_port(2), nullptr, why);
    ASSERT_NE(c, nullptr) << why;

    termios tio{};
    // The settings belong to the terminal and not to a descriptor, so the test's own slave shows
    // what port_open set through another one.
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    // A pseudo-terminal always keeps 8 bits without parity; speed and stop
    // bits show what was set.
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_TRUE(tio.c_cflag & CLOCAL) << "never waits for carrier";
    EXPECT_FALSE(tio.c_oflag & OPOST) << "bytes go out as written";

    // Six bytes, including two above 0x7F and a CR LF pair. With output processing on, the newline
    // could go out as CR LF and the comparison would fail.
    const std::string bytes = "T\xf8\r\n\xea\f";
    ASSERT_TRUE(port_write(c, bytes.data(), bytes.size()));
    ASSERT_TRUE(port_close(c, why)) << why;
    std::string got;
    char buf[64];
    pollfd p{master, POLLIN, 0};
    // Reads until all bytes have arrived or nothing comes for 2 seconds, so lost output ends in a
    // failed comparison instead of a hang. The test's own slave is still open, which keeps the
    // master readable after port_close.
    while (got.size() < bytes.size() && poll(&p, 1, 2000) > 0) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, bytes);
    close(slave);
    close(master);
}

// Parity as the line was set: a pseudo-terminal keeps PARODD (it always
// reports 8 data bits and clears PARENB), and stop bits in CSTOPB.
TEST(PortWrite, ParityAndStopBitsReadBackFromAPseudoTerminal) {
    clean_ports clean;
    struct {
        const char* frame;
        bool odd, two_stop;
    } cases[] = {
        {"8N1", false, false}, {"7E1", false, false}, {"7O1", true, false},
        {"8O2", true, true},   {"5E2", false, true},  {"6N2", false, true},
    };
    for (const auto& c : cases) {
        int master = -1, slave = -1;
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        // Start from the opposite of what is wanted, so that each bit must be set or cleared.
        termios tio{};
        ASSERT_EQ(tcgetattr(slave, &tio), 0);
        // For "7O1", which wants odd parity and one stop bit, the line starts with PARODD cleared
        // and CSTOPB set, so port_open has to change both.
        tio.c_cflag = c.odd ? tio.c_cflag & ~static_cast<tcflag_t>(PARODD) : tio.c_cflag | PARODD;
        tio.c_cflag = c.two_stop ? tio.c_cflag & ~static_cast<tcflag_t>(CSTOPB) : tio.c_cflag | CSTOPB;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &tio), 0);
        std::string why;
        // Each round maps COM2 again, to a new terminal; the later option replaces the earlier
        // one.
        ASSERT_TRUE(set_port_option(std::string("COM2=") + name + ",1200," + c.frame, why)) << why;
        port_connection* conn = port_open(3, resolve_port(3), nullptr, why);
        ASSERT_NE(conn, nullptr) << why;
        ASSERT_EQ(tcgetattr(slave, &tio), 0);
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.odd) << c.frame;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop) << c.frame;
        EXPECT_EQ(cfgetospeed(&tio), B1200) << c.frame;
        EXPECT_TRUE(port_close(conn, why)) << why;
        close(slave);
        close(master);
    }
}

namespace {
int stop_calls = 0;
int stop_after = 0;
// With stop_after at 3 the answers are false, false, true. Both counters are global because the
// callback takes no argument, so each test sets them before it opens the port.
bool count_then_stop() { return ++stop_calls >= stop_after; }

// A FIFO that nobody reads, its pipe shrunk to one page.
struct stalled_fifo {
    temp_dir dir{false};
    // Built from dir.path, so dir must stay declared before it.
    std::string path = dir.path + "/stalled";
    int reader = -1;
    stalled_fifo() {
        if (mkfifo(path.c_str(), 0600) != 0) std::abort();
        // This open reader is what lets the port be opened for writing at all; since it takes
        // nothing out, the pipe then fills up.
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // A Linux pipe holds 65536 bytes by default, as much as the page the tests write, so
        // without shrinking it the write could succeed and never wait.
        fcntl(reader, F_SETPIPE_SZ, 4096);
    }
    ~stalled_fifo() {
        // The test that closes the reader itself sets it to -1, so the descriptor is not closed
        // twice.
        if (reader >= 0) close(reader);
    }
};
} // namespace

TEST(PortWrite, AStalledDeviceWaitsUntilStopAndThenNothingBlocks) {
    clean_ports clean;
    stalled_fifo fifo;
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=" + fifo.path, why));
    stop_calls = 0;
    stop_after = 3;
    port_connection* c = port_open(0, resolve_port(0), count_then_stop, why);
    ASSERT_NE(c, nullptr) << why;
    const std::string page(64 * 1024, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port_write(c, page.data(), page.size()));
    // errno has to be read before any other call can change it; ECANCELED tells a stop on request
    // from a device error.
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_EQ(stop_calls, 3) << "asked while waiting, and given up when it said so";

    // From here on writes report success and drop their data, even though the pipe is still full,
    // so what is left of a printout can run to its end without waiting.
    port_abandon(c);
    EXPECT_TRUE(port_write(c, "\n", 1)) << "dropped, not waited for";
    EXPECT_TRUE(port_write(c, page.data(), page.size()));
    EXPECT_TRUE(port_close(c, why)) << why;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The same through a file: port on the FIFO: the write waits (never
// blocks) until stop says yes, and after port_abandon nothing waits.  In a
// child process, so that a blocking write fails the test.
TEST(PortWrite, AStalledFifoNamedAsAFileStopsWhenAsked) {
    clean_ports clean;
    stalled_fifo fifo;
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=file:" + fifo.path, why));
    // The mapping is set before the fork, so the child inherits it. The counters are set inside
    // the child, because there they are separate copies.
    const bounded_outcome got = run_bounded([](std::string& reason) {
        stop_calls = 0;
        stop_after = 3;
        port_connection* c = port_open(0, resolve_port(0), count_then_stop, reason);
        if (!c) return false;
        const std::string page(64 * 1024, 'x');
        // The order of the conditions matters: errno and stop_calls are looked at only once the
        // write has returned false.
        const bool stopped = !port_write(c, page.data(), page.size()) && errno == ECANCELED && stop_calls == 3;
        port_abandon(c);
        const bool dropped = port_write(c, page.data(), page.size());
        reason = "stopped " + std::to_string(stopped) + " dropped " + std::to_string(dropped);
        // port_close comes first, so the connection is closed whatever the two flags say.
        return port_close(c, reason) && stopped && dropped;
    });
    ASSERT_TRUE(got.finished) << "the write blocked on the FIFO";
    EXPECT_TRUE(got.result) << got.why;
}

TEST(PortWrite, AReaderThatGoesAwayIsAnErrorNotASignal) {
    clean_ports clean;
    stalled_fifo fifo;
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=" + fifo.path, why));
    port_connection* c = port_open(0, resolve_port(0), nullptr, why);
    ASSERT_NE(c, nullptr) << why;
    // Closed only after port_open, which needs a reader. Writing to a pipe without one raises
    // SIGPIPE, and its default action would end the whole test program, so reaching the next lines
    // already shows that the signal did no harm.
    close(fifo.reader);
    fifo.reader = -1;
    EXPECT_FALSE(port_write(c, "data", 4));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(port_last_error(), "Broken pipe");
    // Ends the connection; its result is not checked, since the write has already failed.
    port_close(c, why);
}
