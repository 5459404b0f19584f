// The key decoder, from the bytes a terminal sends to key codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"

using namespace resitab;

namespace {

// One row of the decoder table, pairing the bytes that arrive with the keys they must give.
// DecodesByteStrings runs each row through decode() with a fresh decoder, so no state passes from
// one row to the next and rows can be added or reordered freely.
struct decode_case {
    const char* name;
    // Bytes as they arrive; the escape delay passes after each chunk.
    std::vector<std::string> chunks;
    // Keys from all chunks joined in order, with nothing to mark which chunk gave which. An empty
    // list means the bytes give no key. A 0 can't be expected here, since decode() takes 0 as "no
    // key" and drops it.
    std::vector<int16_t> keys;
};

// Chunk boundaries decide the result: "\x1b" and "x" as two chunks give K_ESC then 'x', because
// the flush between them ends the wait, while "\x1bx" in one chunk gives alt_key('x').
std::vector<int16_t> decode(const std::vector<std::string>& chunks) {
    key_decoder d;
    std::vector<int16_t> out;
    for (const auto& chunk : chunks) {
        // The loop follows the string's length, so a NUL byte is fed too. The cast keeps bytes
        // such as 0xc2 from going negative where char is signed.
        for (char c : chunk)
            if (int16_t k = d.feed(static_cast<uint8_t>(c))) out.push_back(k);
        // The flush runs after the last chunk as well, which is how a lone ESC comes out. It can
        // also return 0 and discard what was pending: after "\x1b[1;" the next "A" is a plain 'A',
        // not K_UP.
        if (int16_t k = d.flush_timeout()) out.push_back(k);
    }
    return out;
}

// Some literals are split, as in "\x13" "a", because a hex escape takes in every hex digit that
// follows it. The NUL row gives std::string a length, since a bare literal would end at the NUL.
const decode_case cases[] = {
    // Plain bytes.
    {"printable ASCII", {"aZ9 ~"}, {'a', 'Z', '9', ' ', '~'}},
    {"CR and LF are Return", {"\r\n"}, {K_RETURN, K_RETURN}},
    {"DEL and ^H are Backspace", {"\x7f\x08"}, {K_BACKSPACE, K_BACKSPACE}},
    {"Tab and other control bytes as themselves", {"\t\x01\x1a"}, {K_TAB, 1, 26}},
    {"NUL gives no key", {std::string("\0x", 2)}, {'x'}},
    // Ctrl+S and Ctrl+Q are flow control: dropped in every form they come in.
    {"Ctrl+S and Ctrl+Q dropped", {"\x13" "a\x11" "b"}, {'a', 'b'}},
    {"Alt+Ctrl+S and Alt+Ctrl+Q dropped", {"\x1b\x13\x1b\x11" "c"}, {'c'}},
    {"Ctrl+S and Ctrl+Q as CSI u and modifyOtherKeys", {"\x1b[115;5u\x1b[27;5;113~\x1b[19u" "d"}, {'d'}},
    {"Ctrl+R and Ctrl+T beside them still count", {"\x12\x1b[116;5u"}, {0x12, 0x14}},

    // UTF-8 input to CP437.
    {"degree sign", {"\xc2\xb0"}, {0xF8}},
    {"ohm sign and capital omega", {"\xe2\x84\xa6\xce\xa9"}, {0xEA, 0xEA}},
    {"accented letter and box drawing", {"\xc3\xa9\xe2\x95\x90"}, {0x82, 0xCD}},
    {"character outside CP437 dropped", {"\xe2\x82\xacx"}, {'x'}},
    {"stray and invalid bytes dropped", {"\xff\xaf\xc0\xaf" "a"}, {'a'}},
    {"overlong form dropped", {"\xe0\x80\xaf" "b"}, {'b'}},
    {"sequence cut short by ASCII", {"\xc3" "a"}, {'a'}},

    // CSI and SS3 keys.
    {"arrows, CSI and SS3", {"\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD"},
     {K_UP, K_DOWN, K_RIGHT, K_LEFT, K_UP, K_DOWN, K_RIGHT, K_LEFT}},
    {"Home and End in every form", {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
     {K_HOME, K_END, K_HOME, K_END, K_HOME, K_END, K_HOME, K_END}},
    {"PageUp, PageDown, Insert, Delete", {"\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}, {K_PGUP, K_PGDN, K_INS, K_DEL}},
    {"F1-F4 as SS3", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {K_F1, K_F2, K_F3, K_F4}},
    {"F1-F12 as CSI number ~",
     {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     {K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12}},
    {"Linux console F1 and F5", {"\x1b[[A\x1b[[E"}, {K_F1, K_F5}},
    {"Shift+Tab", {"\x1b[Z"}, {K_SHIFT_TAB}},
    {"keypad in application mode", {"\x1bOM\x1bOp\x1bOy\x1bOk"}, {K_RETURN, '0', '9', '+'}},

    // xterm modifiers: Alt over Ctrl over Shift; Shift adds nothing to cursor keys.
    {"Ctrl+Up and Ctrl+Left", {"\x1b[1;5A\x1b[1;5D"}, {scan_key(0x8D), scan_key(0x73)}},
    {"Alt+Left and Alt+Home", {"\x1b[1;3D\x1b[1;3H"}, {scan_key(0x9B), scan_key(0x97)}},
    {"Shift+Down is Down", {"\x1b[1;2B"}, {K_DOWN}},
    {"Ctrl+Alt+Right is Alt+Right", {"\x1b[1;7C"}, {scan_key(0x9D)}},
    {"Ctrl+PageUp and Alt+PageDown", {"\x1b[5;5~\x1b[6;3~"}, {scan_key(0x84), scan_key(0xA1)}},
    {"Ctrl+F1, Shift+F5, Alt+F12", {"\x1b[1;5P\x1b[15;2~\x1b[24;3~"}, {scan_key(0x5E), scan_key(0x58), scan_key(0x8C)}},
    {"old xterm SS3 modifier", {"\x1bO5D"}, {scan_key(0x73)}},
    {"rxvt Shift, Ctrl and arrow forms", {"\x1b[2$\x1b[5^\x1bOa\x1b[c"}, {K_INS, scan_key(0x84), scan_key(0x8D), K_RIGHT}},
    {"modifyOtherKeys and CSI u", {"\x1b[27;3;120~\x1b[120;3u\x1b[27;5;97~\x1b[9;2u"},
     {alt_key('x'), alt_key('x'), 1, K_SHIFT_TAB}},

    // ESC and Alt.
    {"ESC then a letter is Alt+letter", {"\x1bx\x1bS\x1bq"}, {alt_key('x'), alt_key('s'), alt_key('q')}},
    {"ESC then a digit or Backspace", {"\x1b" "1\x1b" "0\x1b\x7f"}, {scan_key(0x78), scan_key(0x81), scan_key(0x0E)}},
    {"Alt with a key that has no Alt code is the key", {"\x1b.\x1b\xc2\xb0"}, {'.', 0xF8}},
    {"lone ESC after the delay", {"\x1b"}, {K_ESC}},
    {"ESC, the delay, then a letter", {"\x1b", "x"}, {K_ESC, 'x'}},
    {"ESC twice", {"\x1b\x1b"}, {K_ESC, K_ESC}},
    {"ESC before a sequence", {"\x1b\x1b[A"}, {K_ESC, K_UP}},
    {"ESC O after the delay is Alt+O", {"\x1bO"}, {alt_key('o')}},
    {"ESC [ after the delay is [", {"\x1b["}, {'['}},

    // Sequences we do not know, or cut short, vanish and take nothing else with them.
    {"unknown number", {"\x1b[99~a"}, {'a'}},
    {"private marker: terminal reply, mouse report", {"\x1b[?1;2c\x1b[<0;10;5Mb"}, {'b'}},
    {"intermediate byte", {"\x1b[1 qz"}, {'z'}},
    {"unknown SS3 and Linux finals", {"\x1bOz\x1b[[Zq"}, {'q'}},
    {"too many parameters", {"\x1b[1;2;3;4;5;6Ay"}, {'y'}},
    {"huge parameter", {"\x1b[99999999999Az"}, {'z'}},
    {"code point CP437 lacks in CSI u", {"\x1b[57399u"}, {}},
    {"cut by ESC", {"\x1b[1;5\x1b[B"}, {K_DOWN}},
    {"cut by a control byte", {"\x1b[1\r"}, {K_RETURN}},
    {"cut by the delay", {"\x1b[1;", "A"}, {'A'}},
    {"UTF-8 cut by the delay", {"\xc2", "\xb0" "c"}, {'c'}},
};

TEST(KeyDecoder, DecodesByteStrings) {
    for (const auto& c : cases) {
        std::vector<int16_t> want(c.keys.begin(), c.keys.end());
        // Comparing whole vectors catches extra keys as well as missing or misplaced ones.
        EXPECT_EQ(decode(c.chunks), want) << c.name;
    }
}

// The terminal waits for the escape delay only while something is pending.
TEST(KeyDecoder, PendingUntilTheKeyIsComplete) {
    // One decoder serves all the steps below, so each sequence has to be complete before the next
    // begins.
    key_decoder d;
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(d.feed(0x1b), 0);
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(d.feed('['), 0);
    EXPECT_EQ(d.feed('6'), 0);
    EXPECT_TRUE(d.pending());
    // The final byte completes ESC [ 6 ~ and returns the key at once, without a flush.
    EXPECT_EQ(d.feed('~'), K_PGDN);
    EXPECT_FALSE(d.pending());
    // A UTF-8 lead byte is held like an escape; 0xb0 then completes the degree sign, 0xF8 in
    // CP437.
    EXPECT_EQ(d.feed(0xc2), 0);
    EXPECT_TRUE(d.pending());
    EXPECT_EQ(d.feed(0xb0), 0xF8);
    EXPECT_FALSE(d.pending());
    // With nothing pending the flush gives no key, so decode() can call it after every chunk.
    EXPECT_EQ(d.flush_timeout(), 0);
}

// The setting's text is passed as an argument, so the real environment plays no part. Unusable
// text gives the default of 25.
TEST(KeyDecoder, EscapeDelayFromEnvironment) {
    EXPECT_EQ(escape_delay_ms(nullptr), 25);
    EXPECT_EQ(escape_delay_ms(""), 25);
    EXPECT_EQ(escape_delay_ms("100"), 100);
    // Zero is a valid delay, distinct from an unset one.
    EXPECT_EQ(escape_delay_ms("0"), 0);
    // The whole text must be a number; the leading 10 is not used.
    EXPECT_EQ(escape_delay_ms("10ms"), 25);
    EXPECT_EQ(escape_delay_ms("-5"), 25);
    // A value too large gives the default and is not clamped to a limit.
    EXPECT_EQ(escape_delay_ms("99999"), 25);
}

} // namespace
