// Table-file images for tests of whole-file round trips: random records
// that mostly pass the reader, and the bytes of an image that carry
// meaning, worked out from the layout alone.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace resitab {

// The bytes of a table file that carry meaning, worked out from the layout
// alone: the first 271 bytes, the three binding words (offset 17) and the
// custom slot's description word (209) as 0, each string zero-filled after
// its terminator, and the two stored names in upper case (the reader
// stores them so; DOS names have no case).
inline std::string meaningful_bytes(std::string b) {
    b.resize(271);
    std::memset(&b[17], 0, 6);
    std::memset(&b[209], 0, 2);
    const struct {
        std::size_t at, size;
        bool name;
    } strings[] = {{31, 9, true}, {40, 70, false}, {112, 9, true}, {121, 70, false}, {193, 4, false}, {267, 4, false}};
    for (const auto& f : strings) {
        const std::size_t len = std::string_view(&b[f.at], f.size).find('\0');
        std::memset(&b[f.at + len], 0, f.size - len);
        if (f.name)
            for (std::size_t i = 0; i < len; ++i)
                if (b[f.at + i] >= 'a' && b[f.at + i] <= 'z') b[f.at + i] = static_cast<char>(b[f.at + i] - 32);
    }
    return b;
}

// Random records that mostly pass the reader: each field within its
// bounds most of the time (bounds included), the rest random bytes, text
// of any code page 437 character, garbage after terminators, in the
// binding words and past byte 271.
class record_maker {
public:
    explicit record_maker(unsigned seed) : gen_(seed) {}

    std::string next() {
        std::string b(271 + static_cast<std::size_t>(coin(0.2) ? pick(1, 300) : 0), '\0');
        for (char& c : b) c = static_cast<char>(pick(0, 255));
        put16(b, 0, 0x1870);
        const bool sane = coin(0.9);
        if (sane) {
            b[2] = coin(0.5) ? 'C' : 'F';
            put16(b, 3, pick(0, 1));
            putf(b, 5, coin(0.2) ? (coin(0.5) ? 0.001f : 1000.0f) : static_cast<float>(real(0.001, 1000.0)));
            const int lo = pick(-32768, 32766);
            put16(b, 9, lo);
            put16(b, 11, pick(lo + 1, coin(0.3) ? lo + 1 : 32767));
            put16(b, 23, pick(0, 3));
            put16(b, 25, pick(0, 2) == 0 ? (coin(0.5) ? 20 : 999) : pick(20, 999));
            put16(b, 27, pick(0, 2) == 0 ? (coin(0.5) ? 15 : 999) : pick(15, 999));
            put16(b, 29, pick(0, 1));
            name(b, 31);
            text(b, 40, 70);
            put16(b, 110, pick(0, 1));
            name(b, 112);
            text(b, 121, 70);
            const int family = pick(0, 6);
            put16(b, 191, family);
            text(b, 193, 4);
            b[193] = coin(0.5) ? 'P' : b[193];
            // Mostly a slot code that goes with the family (an R0 change
            // of a catalogue table, or the custom coefficients' own).
            static const char* const slot_codes[] = {"PX", "PIX", "PX", "PIX", "CX", "FX", "NX"};
            if (coin(0.8)) std::memcpy(&b[193], slot_codes[family], std::strlen(slot_codes[family]) + 1);
            putf(b, 197, coin(0.1) ? (coin(0.5) ? 0.99f : 6000.0f) : static_cast<float>(real(0.99, 6000.0)));
            putf(b, 201, static_cast<float>(real(-1e-2, 1e-2)));
            const int tlo = coin(0.5) ? pick(-328, 1000) : pick(-32768, 32766);
            put16(b, 205, tlo);
            put16(b, 207, pick(tlo + 1, std::min(32767, tlo + 3000)));
            const double cvd[3] = {real(3.8e-3, 4.9e-3), real(-1e-6, -1e-7), real(-1e-11, 0.1)};
            for (int i = 0; i < 3; ++i) putd(b, 211 + 8 * static_cast<std::size_t>(i), coin(0.05) ? bits() : cvd[i]);
            for (int i = 0; i < 4; ++i) putd(b, 235 + 8 * static_cast<std::size_t>(i), coin(0.05) ? bits() : real(-1, 1));
            // The current table: the custom slot (whose code is copied) or
            // another code.
            if (coin(0.6))
                std::memcpy(&b[267], &b[193], 4), b[270] = '\0';
            else
                text(b, 267, 4);
            if (b[267] == '\0') b[267] = 'P';
        }
        return b;
    }

private:
    std::mt19937 gen_;
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen_); }
    bool coin(double p) { return std::bernoulli_distribution(p)(gen_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(gen_); }
    double bits() {
        const uint64_t v = (static_cast<uint64_t>(gen_()) << 32) | gen_();
        return std::bit_cast<double>(v);
    }
    static void put16(std::string& b, std::size_t at, int v) {
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    static void putf(std::string& b, std::size_t at, float v) {
        const uint32_t u = std::bit_cast<uint32_t>(v);
        for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(u >> (8 * i));
    }
    static void putd(std::string& b, std::size_t at, double v) {
        const uint64_t u = std::bit_cast<uint64_t>(v);
        for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<char>(u >> (8 * i));
    }
    // Any non-NUL byte, then the terminator (garbage stays after it).
    void text(std::string& b, std::size_t at, std::size_t size) {
        const std::size_t len = static_cast<std::size_t>(pick(0, static_cast<int>(size) - 1));
        for (std::size_t i = 0; i < len; ++i) b[at + i] = static_cast<char>(pick(1, 255));
        b[at + len] = '\0';
    }
    // 1 to 8 characters a DOS file name may hold, in either case.
    void name(std::string& b, std::size_t at) {
        static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-!#$%&'()@^`{}~";
        const std::size_t len = static_cast<std::size_t>(pick(1, 8));
        for (std::size_t i = 0; i < len; ++i) b[at + i] = chars[pick(0, static_cast<int>(sizeof chars) - 2)];
        b[at + len] = '\0';
    }
};

} // namespace resitab
