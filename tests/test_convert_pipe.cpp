// convert at either end of a pipe: each answer is out before the program
// waits for the next value, though it writes in blocks; and the lines of a
// long input are read whole across the reader's blocks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/args.h"

using namespace resitab;

namespace {

// Reads from fd until text ends with a line end or timeout_ms passes.
std::string read_line_from(int fd, int timeout_ms) {
    std::string got;
    while (got.empty() || got.back() != '\n') {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) break;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

} // namespace

TEST(ConvertInAPipe, AnswersEachValueBeforeWaitingForTheNext) {
    int to_child[2], from_child[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(from_child), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) close(fd);
        if (chdir(RESITAB_BUILD_DIR) != 0) _exit(127);
        execl(RESITAB_BINARY, RESITAB_BINARY, "convert", "P1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    // Each value while the input stays open: the answer comes without the
    // end of the input (or 64 KiB of others) pushing it out.
    const struct {
        const char* value;
        const char* answer;
    } values[] = {{"100C\n", "138.49981 ohm\n"}, {"0C\n", "100 ohm\n"}, {"100ohm\n", "0 degC\n"}};
    for (const auto& v : values) {
        const std::string in = v.value;
        ASSERT_EQ(write(to_child[1], in.data(), in.size()), static_cast<ssize_t>(in.size()));
        EXPECT_EQ(read_line_from(from_child[0], 10000), v.answer) << v.value;
    }
    close(to_child[1]);
    EXPECT_EQ(read_line_from(from_child[0], 10000), "");
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(from_child[0]);
}

// Lines across the reader's 64 KiB blocks, the longest allowed among them,
// come out whole and in order.
TEST(ConvertInAPipe, LongInputsAreReadWholeAcrossBlocks) {
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 30000; ++i) {
        std::string line = std::to_string(i) + ".5C";
        if (i % 997 == 0) line = std::string(input_line_limit, static_cast<char>('0' + i % 10));
        expected.push_back(line);
        text += line + (i % 3 == 0 ? "\r\n" : "\n");
    }
    FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    std::fwrite(text.data(), 1, text.size(), in);
    std::fflush(in);
    ASSERT_EQ(lseek(fileno(in), 0, SEEK_SET), 0);
    int waits = 0;
    static int* counter = nullptr;
    counter = &waits;
    input_lines lines(fileno(in), [] { ++*counter; });
    std::string_view line;
    long line_no = 0;
    std::size_t i = 0;
    while (lines.next(line, line_no)) {
        ASSERT_LT(i, expected.size());
        ASSERT_EQ(line, expected[i]) << "line " << line_no;
        ++i;
    }
    EXPECT_EQ(i, expected.size());
    EXPECT_EQ(line_no, static_cast<long>(expected.size()));
    // A file never makes the reader wait.
    EXPECT_EQ(waits, 0);
    std::fclose(in);
}
