// Text streams: the console and a file written by the same page writer, the
// CR LF and UTF-8 conversions, and write errors that must not pass silently.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "state/current.h"
#include "dialog_fixture.h"
#include "golden.h"
#include "harness.h"
#include "output/page.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/textstream.h"

using namespace resitab;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A sink that keeps what it gets, taking at most `chunk` bytes a call, with
// one EINTR before the first write and an optional failing close.
struct recording_sink {
    std::string bytes;
    size_t chunk = 1;
    bool interrupted = false;
    int close_errno = 0;
    int closes = 0;
    byte_sink sink() {
        return byte_sink{
            [](void* c, const char* data, size_t size) -> ssize_t {
                auto& r = *static_cast<recording_sink*>(c);
                if (!r.interrupted) {
                    r.interrupted = true;
                    errno = EINTR;
                    return -1;
                }
                const size_t n = size < r.chunk ? size : r.chunk;
                r.bytes.append(data, n);
                return static_cast<ssize_t>(n);
            },
            [](void* c) {
                auto& r = *static_cast<recording_sink*>(c);
                ++r.closes;
                if (r.close_errno == 0) return 0;
                errno = r.close_errno;
                return -1;
            },
            this};
    }
};

} // namespace

TEST(TextStream, ConsoleAndFileGetTheSamePageTextTheFileWithCrLf) {
    dialog::start(dialog::P1);
    curset.incr = 1.0f;
    set_min_max();
    // On the console, from the top left corner of the whole screen.
    con_window(1, 1, screen_cols, screen_rows);
    con_clrscr();
    float first = -7, last = 0;
    print_page(console_stream(), curset, current_curve(), first, last, 0, 80, 2);
    const float console_last = last;

    temp_dir dir;
    FILE* f = open_text_file("page.txt", text_crlf);
    ASSERT_NE(f, nullptr);
    first = -7;
    print_page(f, curset, current_curve(), first, last, 0, 80, 2);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(last, console_last);

    const std::string text = slurp("page.txt");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    ASSERT_EQ(lines.size(), 22u); // two blocks of ten rows, each with its empty line
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].find('\n'), std::string::npos);
        const std::string row = headless_row(static_cast<int>(i) + 1);
        EXPECT_EQ(row.substr(0, lines[i].size()), lines[i]);
        EXPECT_EQ(row.find_first_not_of(' ', lines[i].size()), std::string::npos);
    }
    // The page starts at -10; -10 .. -8 lie before first and are blank.
    EXPECT_EQ(lines[3].substr(0, 7), "   -7.0");
    expect_golden("page_pt100_crlf.txt", text);
}

TEST(TextStream, ConversionsAndShortWrites) {
    struct {
        unsigned flags;
        const char* in; // CP437
        std::string out;
    } cases[] = {
        {text_plain, "a\nb\xF8\n", "a\nb\xF8\n"},
        {text_crlf, "a\nb\n\n", "a\r\nb\r\n\r\n"},
        {text_crlf, "\r\n", "\r\r\n"}, // every LF, whatever stands before it
        {text_utf8, "25\xF8" "C \xEA\t\x7F\n", "25°C Ω\t\x7F\n"},
        {text_crlf | text_utf8, "\xC9\xCD\xBB\n", "╔═╗\r\n"},
        {text_crlf | text_unbuffered, "x\n", "x\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        recording_sink rec; // one byte a call, after an EINTR
        FILE* f = open_text_stream(rec.sink(), c.flags);
        ASSERT_NE(f, nullptr);
        std::fputs(c.in, f);
        EXPECT_FALSE(std::ferror(f));
        EXPECT_EQ(std::fclose(f), 0);
        EXPECT_EQ(rec.bytes, c.out);
        EXPECT_EQ(rec.closes, 1);
    }
    // A long text crosses the converter's pieces intact.
    std::string long_in, long_out;
    for (int i = 0; i < 3000; ++i) {
        long_in += "\xB0\n";
        long_out += "░\r\n";
    }
    recording_sink rec;
    rec.chunk = 777;
    FILE* f = open_text_stream(rec.sink(), text_crlf | text_utf8);
    ASSERT_NE(f, nullptr);
    std::fwrite(long_in.data(), 1, long_in.size(), f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_EQ(rec.bytes, long_out);
}

TEST(TextStream, FailedWritesAndClosesAreReported) {
    // A full device: buffered, the error shows at the latest on fclose.
    FILE* f = open_text_file("/dev/full", text_crlf);
    ASSERT_NE(f, nullptr);
    std::fputs("a table line\n", f);
    errno = 0;
    EXPECT_EQ(std::fflush(f), EOF);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(std::ferror(f));
    EXPECT_EQ(std::fclose(f), EOF);
    // Unbuffered, the write itself fails.
    f = open_text_file("/dev/full", text_unbuffered);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fputs("x", f), EOF);
    EXPECT_TRUE(std::ferror(f));
    std::fclose(f);
    // A page writer's output to a full device leaves the stream in error.
    f = open_text_file("/dev/full", text_crlf);
    ASSERT_NE(f, nullptr);
    print1(f, "%s\n", "row");
    EXPECT_NE(std::ferror(f) | (std::fclose(f) == EOF), 0);

    // A sink whose close fails: fclose says so with its errno.
    recording_sink rec;
    rec.chunk = 100;
    rec.close_errno = EIO;
    f = open_text_stream(rec.sink(), text_plain);
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    errno = 0;
    EXPECT_EQ(std::fclose(f), EOF);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(rec.bytes, "x");

    // A file that cannot be opened.
    errno = 0;
    EXPECT_EQ(open_text_file("/nonexistent-dir/x.txt", text_crlf), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(TextStream, FileTruncatedOrAppended) {
    temp_dir dir;
    dir.write("f.txt", "old text\n");
    FILE* f = open_text_file("f.txt", text_crlf);
    ASSERT_NE(f, nullptr);
    std::fputs("one\n", f);
    ASSERT_EQ(std::fclose(f), 0);
    f = open_text_file("f.txt", text_crlf, true);
    ASSERT_NE(f, nullptr);
    std::fputs("two\n", f);
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(slurp("f.txt"), "one\r\ntwo\r\n");
}

TEST(TextStream, ConsoleStreamIsUnbufferedAndDropsNul) {
    fresh_program();
    con_gotoxy(3, 2);
    std::fputs("ab", console_stream());
    // Already on the grid, with no flush: a direct cell write after it lands
    // after it.
    EXPECT_EQ(headless_row(2).substr(0, 5), "  ab ");
    std::fwrite("c\0d", 1, 3, console_stream());
    EXPECT_EQ(headless_row(2).substr(0, 6), "  abcd");
}
