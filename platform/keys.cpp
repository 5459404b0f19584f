#include "platform/keys.h"

#include <cstdlib>

#include "platform/cp437.h"

namespace resitab {

namespace {

// Keys that terminals send as escape sequences, with the PC scan code of the
// key alone and with Shift, Ctrl and Alt.  The PC has no Shift variant of
// the cursor keys: Shift gives the plain code there.
enum named_key : uint8_t {
    nk_up, nk_down, nk_right, nk_left, nk_home, nk_end, nk_pgup, nk_pgdn, nk_ins, nk_del,
    nk_f1, nk_f2, nk_f3, nk_f4, nk_f5, nk_f6, nk_f7, nk_f8, nk_f9, nk_f10, nk_f11, nk_f12,
    nk_none,
};

struct scan_codes {
    uint8_t plain, shift, ctrl, alt;
};

constexpr scan_codes named_scans[] = {
    {0x48, 0x48, 0x8D, 0x98}, // up
    {0x50, 0x50, 0x91, 0xA0}, // down
    {0x4D, 0x4D, 0x74, 0x9D}, // right
    {0x4B, 0x4B, 0x73, 0x9B}, // left
    {0x47, 0x47, 0x77, 0x97}, // home
    {0x4F, 0x4F, 0x75, 0x9F}, // end
    {0x49, 0x49, 0x84, 0x99}, // page up
    {0x51, 0x51, 0x76, 0xA1}, // page down
    {0x52, 0x52, 0x92, 0xA2}, // insert
    {0x53, 0x53, 0x93, 0xA3}, // delete
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, // F1..F10
    {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C}, // F11, F12
};
static_assert(sizeof named_scans / sizeof named_scans[0] == nk_none);

// xterm modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
constexpr int mod_shift = 1, mod_alt = 2, mod_ctrl = 4, mod_meta = 8;

int modifier_bits(int32_t param) { return param >= 2 && param <= 16 ? param - 1 : 0; }

// Alt (or Meta) wins over Ctrl, Ctrl over Shift, as the PC keyboard does.
int16_t named_code(named_key k, int bits) {
    if (k == nk_none) return 0;
    const scan_codes& s = named_scans[k];
    if (bits & (mod_alt | mod_meta)) return scan_key(s.alt);
    if (bits & mod_ctrl) return scan_key(s.ctrl);
    if (bits & mod_shift) return scan_key(s.shift);
    return scan_key(s.plain);
}

// Number of a "CSI number ~" key (vt220 style).
named_key tilde_key(int32_t n) {
    switch (n) {
    case 1: case 7: return nk_home;
    case 2: return nk_ins;
    case 3: return nk_del;
    case 4: case 8: return nk_end;
    case 5: return nk_pgup;
    case 6: return nk_pgdn;
    case 11: case 12: case 13: case 14: case 15: return named_key(nk_f1 + (n - 11));
    case 17: case 18: case 19: case 20: case 21: return named_key(nk_f6 + (n - 17));
    case 23: return nk_f11;
    case 24: return nk_f12;
    default: return nk_none;
    }
}

// Final byte of CSI A..D, H, F (and SS3 the same), P..S.
named_key letter_key(uint8_t final) {
    switch (final) {
    case 'A': return nk_up;
    case 'B': return nk_down;
    case 'C': return nk_right;
    case 'D': return nk_left;
    case 'H': return nk_home;
    case 'F': return nk_end;
    case 'P': return nk_f1;
    case 'Q': return nk_f2;
    case 'R': return nk_f3;
    case 'S': return nk_f4;
    default: return nk_none;
    }
}

bool is_letter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A control byte or DEL on its own.  NUL gives nothing: 0 is no key code.
// Ctrl+S and Ctrl+Q give nothing either: they are the terminal's flow
// control keys, which the program turns off while it runs, and no command
// or field editor may act on them.
int16_t control_code(uint8_t b) {
    if (b == 0x13 || b == 0x11) return 0;
    if (b == 0x7F || b == 0x08) return K_BACKSPACE;
    if (b == '\r' || b == '\n') return K_RETURN;
    return b;
}

// Alt with a key: the PC's code for it where there is one, otherwise the
// key alone.
int16_t alt_code(uint32_t c) {
    if (is_letter(c)) return alt_key(static_cast<char>(c));
    if (c >= '1' && c <= '9') return scan_key(0x78 + static_cast<int>(c - '1'));
    switch (c) {
    case '0': return scan_key(0x81);
    case '-': return scan_key(0x82);
    case '=': return scan_key(0x83);
    case 0x7F: case 0x08: return scan_key(0x0E);    // Alt+Backspace
    case '\r': case '\n': return scan_key(0x1C); // Alt+Return
    case '\t': return scan_key(0xA5);
    case 0x1B: return K_ESC;
    default: return c < 0x80 ? control_code(static_cast<uint8_t>(c)) : 0;
    }
}

// A key given by its Unicode value and modifiers (xterm modifyOtherKeys
// "CSI 27 ; mod ; code ~" and "CSI code ; mod u").
int16_t other_key(int32_t code, int bits) {
    if (code <= 0) return 0;
    auto c = static_cast<uint32_t>(code);
    if (c == '\t' && (bits & mod_shift)) return K_SHIFT_TAB;
    if (bits & (mod_alt | mod_meta)) return alt_code(c);
    if (c < 0x80) {
        if ((bits & mod_ctrl) && is_letter(c)) return control_code(static_cast<uint8_t>(c & 0x1F));
        return c < 0x20 || c == 0x7F ? control_code(static_cast<uint8_t>(c)) : static_cast<int16_t>(c);
    }
    int b = cp437::from_unicode(static_cast<char32_t>(c));
    return b > 0 ? as_key(b) : 0;
}

// The keypad in application mode (SS3 j..y, M, X).
int16_t keypad_code(uint8_t final) {
    if (final >= 'p' && final <= 'y') return as_key('0' + (final - 'p'));
    switch (final) {
    case 'M': return K_RETURN;
    case 'X': return '=';
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    default: return 0;
    }
}

constexpr int max_params = 4;
constexpr int32_t max_param_value = 0x10FFFF; // largest value any known sequence uses

} // namespace

void key_decoder::start_sequence(decoder_state s) {
    state = s;
    nparams = 0;
    private_marker = false;
    in_subparam = false;
    overflow = false;
    for (auto& p : params) p = 0;
    marker = 0;
    current = 0;
    current_digits = false;
    saw_4 = false;
}

void key_decoder::end_parameter() {
    if (current_digits && current == 4) saw_4 = true;
    current = 0;
    current_digits = false;
}

// Device attributes and pixel sizes, the answers to the queries made before
// the title screen.  True when the sequence was one of them.
bool key_decoder::take_terminal_reply(uint8_t final) {
    end_parameter();
    if (marker == '?' && final == 'c') {
        last_reply = reply{reply::device_attributes, saw_4, 0, 0};
        return true;
    }
    if (!private_marker && !overflow && final == 't' && nparams == 3 && (params[0] == 4 || params[0] == 6)) {
        last_reply = reply{params[0] == 4 ? reply::window_pixels : reply::cell_pixels, false, params[1], params[2]};
        return true;
    }
    return false;
}

// A byte from 0x30 to 0x3F inside a sequence: digits, separators and the
// private markers "<=>?" (which make the sequence one we do not know).
void key_decoder::parameter_byte(uint8_t b) {
    if (b >= '0' && b <= '9') {
        if (in_subparam) return;
        if (current <= max_param_value) current = current * 10 + (b - '0');
        current_digits = true;
        if (nparams == 0) nparams = 1;
        int32_t& p = params[nparams - 1];
        p = p * 10 + (b - '0');
        if (p > max_param_value) {
            overflow = true;
            p = 0;
        }
    } else if (b == ';') {
        end_parameter();
        in_subparam = false;
        if (nparams == 0) nparams = 1;
        if (nparams == max_params) overflow = true;
        else ++nparams;
    } else if (b == ':') {
        in_subparam = true;
    } else {
        private_marker = true;
        if (marker == 0) marker = b;
    }
}

int16_t key_decoder::csi_end(uint8_t final) {
    state = st_ground;
    if (take_terminal_reply(final)) return 0;
    if (overflow || private_marker) return 0;
    int bits = nparams >= 2 ? modifier_bits(params[1]) : 0;
    switch (final) {
    case '~':
        if (params[0] == 27) return nparams >= 3 ? other_key(params[2], bits) : 0;
        return nparams >= 1 ? named_code(tilde_key(params[0]), bits) : 0;
    case '$': // rxvt: Shift, Ctrl, Ctrl+Shift
        return named_code(tilde_key(params[0]), mod_shift);
    case '^':
        return named_code(tilde_key(params[0]), mod_ctrl);
    case '@':
        return named_code(tilde_key(params[0]), mod_ctrl | mod_shift);
    case 'u':
        return other_key(params[0], bits);
    case 'Z':
        return K_SHIFT_TAB;
    case 'a': case 'b': case 'c': case 'd': // rxvt Shift+arrows
        return named_code(letter_key(static_cast<uint8_t>(final - 'a' + 'A')), mod_shift);
    case '[':
        if (nparams == 0) state = st_linux_fkey;
        return 0;
    default:
        return named_code(letter_key(final), bits);
    }
}

int16_t key_decoder::ss3_end(uint8_t final) {
    state = st_ground;
    if (overflow || private_marker) return 0;
    // Old xterms put the modifier alone before the final: ESC O 5 A.
    int bits = nparams >= 1 ? modifier_bits(params[nparams - 1]) : 0;
    if (final >= 'a' && final <= 'd') // rxvt Ctrl+arrows
        return named_code(letter_key(static_cast<uint8_t>(final - 'a' + 'A')), mod_ctrl);
    if (int16_t k = named_code(letter_key(final), bits)) return k;
    return keypad_code(final);
}

int16_t key_decoder::ground(uint8_t b) {
    state = st_ground;
    if (b == 0x1B) {
        state = st_esc;
        return 0;
    }
    if (b < 0x80) return b < 0x20 || b == 0x7F ? control_code(b) : b;
    // Lead byte of a UTF-8 sequence; C0, C1 and F5..FF never start one.
    if (b >= 0xC2 && b <= 0xDF) utf8_len = 2, utf8_cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF) utf8_len = 3, utf8_cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4) utf8_len = 4, utf8_cp = b & 0x07;
    else return 0;
    utf8_left = static_cast<uint8_t>(utf8_len - 1);
    state = st_utf8;
    return 0;
}

int16_t key_decoder::feed(uint8_t b) {
    switch (state) {
    case st_ground:
        return ground(b);

    case st_esc:
        if (b == 0x1B) return K_ESC; // Esc twice: the first is Esc, the second waits
        if (b == '[') {
            start_sequence(st_csi);
            return 0;
        }
        if (b == 'O') {
            start_sequence(st_ss3);
            return 0;
        }
        if (b >= 0x80) return ground(b); // Alt with a non-ASCII key: the key alone
        state = st_ground;
        return alt_code(b);

    case st_csi:
    case st_ss3:
        if (b >= 0x30 && b <= 0x3F) {
            parameter_byte(b);
            return 0;
        }
        if (state == st_csi && b == '$') return csi_end(b); // rxvt's Shift final
        if (b >= 0x20 && b <= 0x2F) { // intermediate bytes: no key we know has them
            overflow = true;
            return 0;
        }
        if (b >= 0x40 && b <= 0x7E) return state == st_csi ? csi_end(b) : ss3_end(b);
        return ground(b); // a control byte cuts the sequence short and counts alone

    case st_linux_fkey:
        if (b >= 'A' && b <= 'E') {
            state = st_ground;
            return named_code(named_key(nk_f1 + (b - 'A')), 0);
        }
        if (b >= 0x40 && b <= 0x7E) {
            state = st_ground;
            return 0;
        }
        return ground(b);

    case st_utf8:
        if ((b & 0xC0) != 0x80) return ground(b); // cut short: drop it, take b afresh
        utf8_cp = (utf8_cp << 6) | (b & 0x3F);
        if (--utf8_left > 0) return 0;
        state = st_ground;
        {
            // Reject overlong forms and surrogates.
            constexpr char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (utf8_cp < least[utf8_len] || utf8_cp > 0x10FFFF || (utf8_cp >= 0xD800 && utf8_cp <= 0xDFFF))
                return 0;
            int c = cp437::from_unicode(utf8_cp);
            return c >= 0x80 ? as_key(c) : 0;
        }
    }
    return 0;
}

int16_t key_decoder::flush_timeout() {
    decoder_state was = state;
    bool bare = nparams == 0 && !private_marker && !overflow;
    state = st_ground;
    switch (was) {
    case st_esc: return K_ESC;
    case st_ss3: return bare ? alt_key('O') : 0; // Alt+Shift+O sends ESC O
    case st_csi: return bare ? as_key('[') : 0; // Alt+[ has no code of its own
    default: return 0;
    }
}

int escape_delay_ms(const char* value) {
    constexpr int fallback = 25;
    if (!value || !*value) return fallback;
    char* end = nullptr;
    long v = std::strtol(value, &end, 10);
    if (*end != '\0' || v < 0 || v > 10000) return fallback;
    return static_cast<int>(v);
}

} // namespace resitab
