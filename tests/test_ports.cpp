// Port mappings, the settings file, readiness by kind and writing to
// devices, files, pseudo-terminals and stalled pipes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"
#include "platform/port_output.h"
#include "platform/ports.h"

using namespace resitab;

namespace {

struct clean_ports {
    clean_ports() { reset_port_map(); }
    ~clean_ports() {
        reset_port_map();
        status_reads = saved;
    }
    port_status_reads saved = status_reads;
};

} // namespace

TEST(PortMapping, TheOneGrammarForOptionAndFile) {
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
        EXPECT_FALSE(set_port_option(c.text, why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << " gave: " << why;
    }
    for (const auto& m : port_map) EXPECT_EQ(m.kind, port_kind::unset);
}

TEST(PortMapping, DescribedAsTheUserWritesIt) {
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
        scoped_env xdg("XDG_CONFIG_HOME", "relative/is/ignored");
        scoped_env home("HOME", "/home/someone");
        EXPECT_EQ(port_settings_path(), "/home/someone/.config/resitab/ports");
    }
    const std::string file = dir.path + "/ports";
    std::string why;
    EXPECT_TRUE(read_port_settings(file, why)) << "a missing file is no error";
    std::ofstream(file) << "# printers at the bench\n"
                           "\n"
                           "LPT1=queue:bench\r\n"
                           "  COM1 = /dev/ttyUSB0,19200,8N1  \n"
                           "LPT2=file:/tmp/lpt2.prn\n";
    ASSERT_TRUE(read_port_settings(file, why)) << why;
    EXPECT_EQ(describe_mapping(port_map[0]), "queue:bench");
    EXPECT_EQ(describe_mapping(port_map[2]), "/dev/ttyUSB0,19200,8N1");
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

TEST(PortDefaults, UnsetPortsGoToTheirDevices) {
    clean_ports clean;
    // A spooler that is not there: LPT1 falls back to its device.
    scoped_env server("CUPS_SERVER", "/nonexistent/resitab/cups.sock");
    EXPECT_EQ(describe_mapping(resolve_port(0)), "/dev/lp0");
    EXPECT_EQ(describe_mapping(resolve_port(1)), "/dev/lp1");
    EXPECT_EQ(describe_mapping(resolve_port(2)), "/dev/ttyS0");
    EXPECT_EQ(describe_mapping(resolve_port(3)), "/dev/ttyS1");
    std::string why;
    ASSERT_TRUE(set_port_option("COM2=file:x", why));
    EXPECT_EQ(describe_mapping(resolve_port(3)), "file:x");
}

namespace {
int fake_status = 0;
int fake_errno = 0;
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
    status_reads = {fake_read, fake_read};
    port_mapping dev;
    dev.kind = port_kind::device;
    dev.target = "/dev/null";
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
    m.target = name;
    std::string why;
    EXPECT_TRUE(port_ready(2, m, why)) << why;
    EXPECT_TRUE(port_ready(0, m, why)) << why;
    close(slave);
    close(master);
}

TEST(PortWrite, AFileGetsEachPrintoutAppended) {
    clean_ports clean;
    temp_dir dir(false);
    std::string why;
    ASSERT_TRUE(set_port_option("LPT2=file:" + dir.path + "/lpt2.prn", why));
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
    ASSERT_EQ(tcgetattr(slave, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B19200);
    // A pseudo-terminal always keeps 8 bits without parity; speed and stop
    // bits show what was set.
    EXPECT_TRUE(tio.c_cflag & CSTOPB);
    EXPECT_TRUE(tio.c_cflag & CLOCAL) << "never waits for carrier";
    EXPECT_FALSE(tio.c_oflag & OPOST) << "bytes go out as written";

    const std::string bytes = "T\xf8\r\n\xea\f";
    ASSERT_TRUE(port_write(c, bytes.data(), bytes.size()));
    ASSERT_TRUE(port_close(c, why)) << why;
    std::string got;
    char buf[64];
    pollfd p{master, POLLIN, 0};
    while (got.size() < bytes.size() && poll(&p, 1, 2000) > 0) {
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, bytes);
    close(slave);
    close(master);
}

namespace {
int stop_calls = 0;
int stop_after = 0;
bool count_then_stop() { return ++stop_calls >= stop_after; }

// A FIFO that nobody reads, its pipe shrunk to one page.
struct stalled_fifo {
    temp_dir dir{false};
    std::string path = dir.path + "/stalled";
    int reader = -1;
    stalled_fifo() {
        if (mkfifo(path.c_str(), 0600) != 0) std::abort();
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        fcntl(reader, F_SETPIPE_SZ, 4096);
    }
    ~stalled_fifo() {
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
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_EQ(stop_calls, 3) << "asked while waiting, and given up when it said so";

    port_abandon(c);
    EXPECT_TRUE(port_write(c, "\n", 1)) << "dropped, not waited for";
    EXPECT_TRUE(port_write(c, page.data(), page.size()));
    EXPECT_TRUE(port_close(c, why)) << why;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(PortWrite, AReaderThatGoesAwayIsAnErrorNotASignal) {
    clean_ports clean;
    stalled_fifo fifo;
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=" + fifo.path, why));
    port_connection* c = port_open(0, resolve_port(0), nullptr, why);
    ASSERT_NE(c, nullptr) << why;
    close(fifo.reader);
    fifo.reader = -1;
    EXPECT_FALSE(port_write(c, "data", 4));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_EQ(port_last_error(), "Broken pipe");
    port_close(c, why);
}
