#include "platform/terminal/terminal_input.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/keys.h"
#include "platform/terminal/terminal_signals.h"

namespace resitab {

namespace {

int tty_in = -1;
void (*wake_handler)() = nullptr;
key_decoder decoder;
display_caps caps;
int escape_delay = 25;
int64_t last_byte_ms = 0;
bool discarding = false;

std::array<int16_t, input_queue_size> queue;
size_t queue_head = 0, queue_count = 0;

int64_t now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void push_key(int16_t k) {
    if (k == 0 || discarding || queue_count == queue.size()) return;
    queue[(queue_head + queue_count) % queue.size()] = k;
    ++queue_count;
}

void flush_if_due() {
    if (decoder.pending() && now_ms() - last_byte_ms >= escape_delay) push_key(decoder.flush_timeout());
}

// The terminal has gone away: end as a hang-up does.
[[noreturn]] void terminal_lost() {
    raise(SIGHUP);
    program_exit(1); // SIGHUP was ignored
}

void read_input() {
    unsigned char buf[256];
    ssize_t n = read(tty_in, buf, sizeof buf);
    if (n > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            push_key(decoder.feed(buf[i]));
            note_reply(caps, decoder.take_reply());
        }
        last_byte_ms = now_ms();
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        terminal_lost();
    }
}

} // namespace

void input_begin(int in_fd, int escape_delay_ms, void (*on_wake)()) {
    tty_in = in_fd;
    escape_delay = escape_delay_ms;
    wake_handler = on_wake;
    decoder = key_decoder{};
    caps = display_caps{};
    discarding = false;
    input_clear();
}

// While the decoder has something pending the wait ends with the escape
// delay; bytes already waiting are read before the delay is judged, so a
// sequence the program was slow to read stays whole.
void input_pump(int timeout_ms) {
    if (decoder.pending()) {
        auto left = static_cast<int>(std::max<int64_t>(0, last_byte_ms + escape_delay - now_ms()));
        if (timeout_ms < 0 || left < timeout_ms) timeout_ms = left;
    }
    pollfd fds[2] = {{tty_in, POLLIN, 0}, {signals_wake_fd(), POLLIN, 0}};
    int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, timeout_ms);
    if (n < 0) return; // EINTR: the wake pipe has the news
    if ((fds[1].revents & POLLIN) && wake_handler) wake_handler();
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) read_input();
    if (fds[0].revents & POLLNVAL) terminal_lost();
    flush_if_due();
}

const display_caps& input_caps() { return caps; }

void input_set_window_pixels(int width, int height) {
    caps.window_w = width;
    caps.window_h = height;
}

size_t input_count() { return queue_count; }

int16_t input_pop() {
    int16_t k = queue[queue_head];
    queue_head = (queue_head + 1) % queue.size();
    --queue_count;
    return k;
}

void input_clear() { queue_head = queue_count = 0; }

void input_discard(bool discard) { discarding = discard; }

} // namespace resitab
