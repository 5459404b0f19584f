// The reference beside `convert P1` reading values from a pipe: a plain
// C++ loop over the same lines ("100.5C") that prints each value's
// Callendar-Van Dusen resistance with its shortest digits, block-buffered.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main() {
    std::ios::sync_with_stdio(false);
    static char out[64 * 1024];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    const double r0 = 100, a = 3.9083e-3, b = -5.775e-7, c = -4.183e-12;
    std::string line;
    while (std::getline(std::cin, line)) {
        const double t = std::strtod(line.c_str(), nullptr);
        double r = r0 * (1 + a * t + b * t * t);
        if (t < 0) r += r0 * c * (t - 100) * t * t * t;
        char buf[64];
        char* end = std::to_chars(buf, buf + sizeof buf - 5, r).ptr;
        std::memcpy(end, " ohm\n", 5);
        std::fwrite(buf, 1, static_cast<std::size_t>(end + 5 - buf), stdout);
    }
    return 0;
}
