// Code page 437, the character set of every string inside the program.
// Source files are UTF-8; the _cp437 literal converts a UTF-8 string to CP437
// bytes at compile time, so "°C"_cp437 is the two bytes 0xF8 'C'.  A
// character that CP437 lacks is a compile-time error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace resitab {

namespace cp437 {

// Unicode code point of each CP437 byte as the PC draws it (0x00 as space).
inline constexpr std::array<char32_t, 256> to_unicode = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

// CP437 byte for a code point, or -1.  Control characters below 0x20 keep
// their byte value (line feed stays a line feed), and the ohm sign U+2126
// maps to 0xEA like the capital omega.
constexpr int from_unicode(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c == U'\u2126') return 0xEA;
    for (int i = 0x80; i < 256; ++i)
        if (to_unicode[static_cast<std::size_t>(i)] == c) return i;
    return -1;
}

// UTF-8 text of CP437 bytes, as the screen shows them.
inline std::string to_utf8(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        char32_t c = to_unicode[static_cast<unsigned char>(ch)];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-8 of CP437 text that may hold several lines: as to_utf8, but a line
// feed stays a line feed (to_utf8 draws byte 10 as the screen does).
inline std::string text_to_utf8(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        out += to_utf8(text.substr(at, end - at));
        if (end < text.size()) out += '\n';
        at = end + 1;
    }
    return out;
}

// CP437 bytes of UTF-8 text, for text read from files saved as UTF-8.
// False (out untouched) when text is not well-formed UTF-8; a character
// that CP437 lacks becomes '?'.
inline bool utf8_to_cp437(std::string_view text, std::string& out) {
    std::string got;
    got.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
        if (len == 0 || i + len > text.size()) return false;
        char32_t c = len == 1 ? b : b & (0xFFu >> (len + 1));
        for (std::size_t k = 1; k < len; ++k) {
            const auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) return false;
            c = (c << 6) | (cb & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c <= 0xDFFF))
            return false;
        const int cp = from_unicode(c);
        got += cp < 0 ? '?' : static_cast<char>(cp);
        i += len;
    }
    out = std::move(got);
    return true;
}

template <std::size_t N>
struct utf8_literal {
    char bytes[N]{};
    constexpr utf8_literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) bytes[i] = s[i];
    }
};

template <std::size_t N>
struct text {
    char s[N]{};
    std::size_t len = 0;
    constexpr operator const char*() const { return s; }
    constexpr const char* c_str() const { return s; }
};

// Decodes one UTF-8 sequence at b[i]; advances i.
constexpr char32_t decode_utf8(const char* b, std::size_t& i) {
    auto u = static_cast<unsigned char>(b[i]);
    if (u < 0x80) { ++i; return u; }
    int extra = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : 1;
    char32_t c = u & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra; ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(b[i]) & 0x3F);
    return c;
}

template <utf8_literal L>
constexpr auto convert() {
    text<sizeof(L.bytes)> out{};
    std::size_t i = 0;
    while (i + 1 < sizeof(L.bytes)) {
        int b = from_unicode(decode_utf8(L.bytes, i));
        if (b < 0) throw "character not in code page 437"; // stops compilation
        out.s[out.len++] = static_cast<char>(b);
    }
    return out;
}

template <utf8_literal L>
inline constexpr auto literal_value = convert<L>();

} // namespace cp437

// "°C"_cp437: the CP437 bytes of a UTF-8 literal, as a NUL-terminated string
// with static storage.
template <cp437::utf8_literal L>
constexpr const char* operator""_cp437() {
    return cp437::literal_value<L>.s;
}

} // namespace resitab
