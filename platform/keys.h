// Key codes as the program sees them: an ordinary key is its character code,
// an extended key is its PC scan code times 256 (so its low byte is 0).
#pragma once

#include <cstdint>

namespace resitab {

// A key code from an int that holds one: its low 16 bits as the signed code
// (so scan codes from 0x80 up give negative codes).
constexpr int16_t as_key(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

enum key_code : int16_t {
    K_CTRL_A = 1,
    K_BACKSPACE = 8,
    K_TAB = 9,
    K_RETURN = 13,
    K_ESC = 27,
    K_F1 = 0x3B00,
    K_F2 = 0x3C00,
    K_F3 = 0x3D00,
    K_F4 = 0x3E00,
    K_F5 = 0x3F00,
    K_F6 = 0x4000,
    K_F7 = 0x4100,
    K_F8 = 0x4200,
    K_F9 = 0x4300,
    K_F10 = 0x4400,
    K_F11 = as_key(0x8500),
    K_F12 = as_key(0x8600),
    K_HOME = 0x4700,
    K_UP = 0x4800,
    K_PGUP = 0x4900,
    K_LEFT = 0x4B00,
    K_RIGHT = 0x4D00,
    K_END = 0x4F00,
    K_DOWN = 0x5000,
    K_PGDN = 0x5100,
    K_INS = 0x5200,
    K_DEL = 0x5300,
    K_SHIFT_TAB = 0x0F00,
};

// PC scan codes of the letter keys, a..z; Alt+letter is scan code * 256.
inline constexpr uint8_t letter_scan_codes[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

// Alt+letter key code.  Precondition: c is a..z or A..Z.
constexpr int16_t alt_key(char c) {
    int i = (c >= 'a' ? c - 'a' : c - 'A');
    return as_key(letter_scan_codes[i] << 8);
}

static_assert(alt_key('s') == 0x1F00 && alt_key('X') == 0x2D00 && alt_key('q') == 0x1000);

// Key code of an extended key from its scan code (scan * 256, as a 16-bit
// signed value: scan codes from 0x80 up give negative codes).
constexpr int16_t scan_key(int scan) { return as_key(scan << 8); }

// Decodes the bytes a terminal sends for key presses into key codes: UTF-8
// text (mapped to CP437; characters CP437 lacks are dropped), control bytes,
// CSI and SS3 sequences with xterm modifiers (also the rxvt, Linux console,
// modifyOtherKeys and CSI u forms), and ESC followed by a key as Alt+that key.
// Bytes that form nothing it knows are dropped, and so are Ctrl+S and Ctrl+Q
// (the flow control keys) in every form.  Pure: the caller reads the
// bytes and tells it when the escape delay has passed.  Never returns 0 as
// a key; 0 means "nothing complete yet".
struct key_decoder {
    // An answer of the terminal to a query, which is never a key: primary
    // device attributes (CSI ? ... c; sixel says whether 4, sixel graphics,
    // is among them) and the text area's size in pixels (CSI 4 ; h ; w t)
    // or a character cell's (CSI 6 ; h ; w t).
    struct reply {
        enum kind_t : uint8_t { none, device_attributes, window_pixels, cell_pixels } kind = none;
        bool sixel = false;
        int32_t height = 0, width = 0;
    };

    // Takes one byte; returns the key it completes, or 0.
    int16_t feed(uint8_t b);
    // The escape delay passed with no further byte: finishes what is
    // pending (a lone ESC is Esc, ESC O is Alt+O, a cut sequence is dropped)
    // and returns the key, or 0.
    int16_t flush_timeout();
    // Something is pending: the caller must call flush_timeout once the
    // escape delay has passed without another byte.
    bool pending() const { return state != st_ground; }
    // The reply the last byte completed, handed out once; kind none if the
    // byte completed none.  Replies are recognised whenever they arrive.
    reply take_reply() {
        reply r = last_reply;
        last_reply = reply{};
        return r;
    }

  private:
    enum decoder_state : uint8_t { st_ground, st_esc, st_csi, st_ss3, st_linux_fkey, st_utf8 };
    decoder_state state = st_ground;
    uint8_t nparams = 0;       // parameters seen so far, the current one included
    bool private_marker = false;
    bool in_subparam = false;  // after ':' until the next ';'
    bool overflow = false;     // too many parameters or digits: dropped at its end
    uint8_t utf8_left = 0;     // continuation bytes still expected
    uint8_t utf8_len = 0;
    char32_t utf8_cp = 0;
    int32_t params[4] = {};
    uint8_t marker = 0;        // the first private marker byte
    int32_t current = 0;       // the parameter being read, kept apart from the
    bool current_digits = false; // four stored ones, so long replies are seen whole
    bool saw_4 = false;        // a parameter equal to 4 has ended
    reply last_reply;

    int16_t ground(uint8_t b);
    void start_sequence(decoder_state s);
    void parameter_byte(uint8_t b);
    void end_parameter();
    bool take_terminal_reply(uint8_t final);
    int16_t csi_end(uint8_t final);
    int16_t ss3_end(uint8_t final);
};

// Escape delay in milliseconds from the value of ESCDELAY (may be null):
// a whole number from 0 to 10000, otherwise the default 25.
int escape_delay_ms(const char* value);

} // namespace resitab
