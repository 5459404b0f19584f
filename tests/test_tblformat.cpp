// The table-file record: the exact bytes of a known state, a round trip of
// every field, an independent decoder agreeing with the program, and the
// damaged records the decoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "state/current.h"
#include "calc/calc.h"
#include "files/tblformat.h"
#include "state/record.h"
#include "golden.h"
#include "harness.h"

using namespace resitab;

namespace {

// A state that gives every field a value of its own; the strings carry
// bytes after their terminators and the binding holds real references, none
// of which may reach the file.
// r with family and a current table's code that goes with it, from the
// family table: the custom slot's code for a custom family ("PX", "PIX"),
// the family's first letters and a 1 ("P1", "PI1", "C1") for the others.
void give_family(tbl_record& r, int16_t family) {
    // The pointer is used unchecked, so the family must be one that stands in the family table. To
    // store a code outside it, a test writes table_type itself.
    const family_row& f = *family_by_code(family);
    r.table_type = family;
    // The longest code made here has three letters, which with the terminator fills the four bytes
    // of the code field.
    const std::string code = f.custom_code ? f.custom_code : std::string(f.prefix) + "1";
    std::strcpy(r.code, code.c_str());
    // A custom table is in use only when the slot holds the same code as the record, so both are
    // set. For another family the slot keeps its old code: known_state() given the copper family
    // has C1 as its code beside PX in the slot, and so counts as a catalogue table.
    if (f.custom_code) std::strcpy(r.slot.code, f.custom_code);
}

// The state must pass every check of decode_tbl, because the refusal tests change one thing in it
// and expect the message for that thing alone. Changing a value here also changes the golden file
// and the numbers IndependentDecoderAgrees spells out.
tbl_record known_state() {
    tbl_record r;
    r.curset.unit = 'F';
    r.curset.type = 1;
    // A step with no exact binary form, so a conversion that loses or adds precision shows up in
    // the comparisons.
    r.curset.incr = 0.1f;
    r.curset.low_f = -100;
    r.curset.high_f = 500;
    r.curset.min = 60;
    r.curset.max = -2;
    r.printset = {2, 132, 72, 0};
    // Copied with memcpy, as strcpy would stop at the inner zero. The nine bytes fill the whole
    // field: RUN7, its terminator and four bytes of leftover.
    std::memcpy(r.diskset.name, "RUN7\0XYZW", 9);
    std::strcpy(r.diskset.path, "/tmp/out");
    // The path ends at index 8, so this byte lies well behind its terminator.
    r.diskset.path[20] = 'q';
    r.diskset.format = 1;
    std::strcpy(r.fileset.name, "CUSTOM");
    r.fileset.name[8] = '!';
    std::strcpy(r.fileset.path, "~/tables");
    r.table_type = family_custom_cvd;
    // The slot holds the same PX as the record's code, which makes the custom slot the table in
    // use; the Z behind the terminator is another leftover byte.
    std::memcpy(r.slot.code, "PX\0Z", 4);
    r.slot.r0 = 100.5f;
    r.slot.tcr = 0.0f;
    r.slot.tmin_f = -328;
    r.slot.tmax_f = 1562;
    // A, B and C each lie inside the reader's limits: A from 3.8e-3 to 4.9e-3, B from -1e-6 to
    // -1e-7, C from -1e-11 to 0.1. They are checked because the family is the custom CVD one.
    r.custompt[0] = 3.9083e-3;
    r.custompt[1] = -5.775e-7;
    r.custompt[2] = -4.183e-12;
    r.customits[0] = 1.5e-4;
    r.customits[1] = -2e-5;
    r.customits[2] = 3e-5;
    r.customits[3] = -4e-6;
    std::strcpy(r.code, "PX");
    return r;
}

// The size is passed along because the record is full of zero bytes, at the first of which a plain
// C string would end.
std::string bytes_of(const tbl_record& r) {
    const tbl_bytes b = encode_tbl(r);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Every field of two records compared, the binding and description aside.
void expect_same_fields(const tbl_record& a, const tbl_record& b) {
    EXPECT_EQ(a.curset.unit, b.curset.unit);
    EXPECT_EQ(a.curset.type, b.curset.type);
    // Floats are compared by their bits: 0.0 and -0.0 then count as different, and a NaN equals
    // itself, which EXPECT_EQ on the values would get the other way round.
    EXPECT_EQ(std::bit_cast<uint32_t>(a.curset.incr), std::bit_cast<uint32_t>(b.curset.incr));
    EXPECT_EQ(a.curset.low_f, b.curset.low_f);
    EXPECT_EQ(a.curset.high_f, b.curset.high_f);
    EXPECT_EQ(a.curset.min, b.curset.min);
    EXPECT_EQ(a.curset.max, b.curset.max);
    EXPECT_EQ(a.printset.port, b.printset.port);
    EXPECT_EQ(a.printset.chars, b.printset.chars);
    EXPECT_EQ(a.printset.lines, b.printset.lines);
    EXPECT_EQ(a.printset.paper, b.printset.paper);
    // Strings are compared up to the terminator only, so the leftover bytes of known_state() do
    // not count as a difference from a decoded, zero-filled field.
    EXPECT_STREQ(a.diskset.name, b.diskset.name);
    EXPECT_STREQ(a.diskset.path, b.diskset.path);
    EXPECT_EQ(a.diskset.format, b.diskset.format);
    EXPECT_STREQ(a.fileset.name, b.fileset.name);
    EXPECT_STREQ(a.fileset.path, b.fileset.path);
    EXPECT_EQ(a.table_type, b.table_type);
    EXPECT_STREQ(a.slot.code, b.slot.code);
    EXPECT_EQ(std::bit_cast<uint32_t>(a.slot.r0), std::bit_cast<uint32_t>(b.slot.r0));
    EXPECT_EQ(std::bit_cast<uint32_t>(a.slot.tcr), std::bit_cast<uint32_t>(b.slot.tcr));
    EXPECT_EQ(a.slot.tmin_f, b.slot.tmin_f);
    EXPECT_EQ(a.slot.tmax_f, b.slot.tmax_f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::bit_cast<uint64_t>(a.custompt[i]), std::bit_cast<uint64_t>(b.custompt[i]));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<uint64_t>(a.customits[i]), std::bit_cast<uint64_t>(b.customits[i]));
    EXPECT_STREQ(a.code, b.code);
}

// Runs the independent decoder on bytes; its "name value" lines by name.
std::map<std::string, std::string> python_reading(const std::string& bytes) {
    // The directory object must live until the decoder has finished, since the file it reads
    // stands in there.
    temp_dir dir(false);
    const std::string file = dir.path + "/T.TBL";
    dir.write("T.TBL", bytes);
    // RESITAB_SOURCE_DIR has to be a string literal, as it is joined to its neighbours by the
    // compiler. The single quotes keep a path with blanks in one argument for the shell.
    const std::string cmd = "python3 '" RESITAB_SOURCE_DIR "/tests/tbl_decode.py' '" + file + "'";
    std::map<std::string, std::string> fields;
    FILE* p = popen(cmd.c_str(), "r");
    // An empty map tells the caller that nothing was read. The same comes back when the shell
    // starts but finds no python3, as then no line arrives.
    if (!p) return fields;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string s = line;
        // fgets keeps the line feed, which would otherwise become part of the value.
        if (!s.empty() && s.back() == '\n') s.pop_back();
        const size_t space = s.find(' ');
        // The split is at the first blank, so a value may hold blanks itself. A line without one
        // is taken whole as the name, with an empty value.
        fields[s.substr(0, space)] = space == std::string::npos ? "" : s.substr(space + 1);
    }
    // pclose waits for the decoder and gives its exit status; a failure is reported with the
    // command, and the fields read so far are still returned.
    EXPECT_EQ(pclose(p), 0) << cmd;
    return fields;
}

} // namespace

TEST(TableFileRecord, KnownStateHasItsExactBytes) {
    const std::string bytes = bytes_of(known_state());
    ASSERT_EQ(bytes.size(), 271u);
    // The signature is stored low byte first: 0x70 + 0x18 * 256 = 6256, the number the independent
    // decoder prints for it.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x70);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0x18);
    expect_golden("known_state.tbl", bytes);
}

TEST(TableFileRecord, RoundTripRestoresEveryField) {
    const tbl_record known = known_state();
    tbl_record back;
    // An empty string from decode_tbl means the record was taken, anything else is the reason for
    // refusal. The test stops here on a refusal, as the fields of back would then tell nothing.
    ASSERT_EQ(decode_tbl(bytes_of(known), back), "");
    expect_same_fields(known, back);
    // The description is a pointer and has no meaning in a file, so it comes back null and has to
    // be bound again by whoever loads the record.
    EXPECT_EQ(back.slot.info, nullptr);
    // Nothing after a terminator survives: the fields read back zero-filled.
    EXPECT_EQ(back.diskset.name[5], '\0');
    // known_state() put a q at this index and a Z at index 3 of the slot code; zeros here show
    // that neither made the trip.
    EXPECT_EQ(back.diskset.path[20], '\0');
    EXPECT_EQ(back.slot.code[3], '\0');
}

TEST(TableFileRecord, StateRecordTakesTheProgramsState) {
    // The program's state is global, so it is reset before the fields of the known state are laid
    // over it.
    fresh_program();
    tbl_record known = known_state();
    curset = known.curset;
    printset = known.printset;
    diskset = known.diskset;
    fileset = known.fileset;
    table_type = known.table_type;
    // Slot 5 is made the custom slot and, through t below, the current table as well. The known
    // record's own code is copied to no global, so state_record() has to find PX by way of the
    // table list.
    cust = 5;
    table_list[5] = known.slot;
    // The sizes are those of the global arrays; the record's arrays must be at least as long.
    std::memcpy(custompt, known.custompt, sizeof custompt);
    std::memcpy(customits, known.customits, sizeof customits);
    t = 5;
    const tbl_record r = state_record();
    expect_same_fields(known, r);
    // The encoded bytes cover more than the field comparison does: they would also differ if a
    // leftover byte or a reference got into the file.
    EXPECT_EQ(bytes_of(r), bytes_of(known));
    // The coefficient sets are cleared so that a later test in the same process does not start
    // with custom values.
    std::fill(std::begin(custompt), std::end(custompt), 0.0);
    std::fill(std::begin(customits), std::end(customits), 0.0);
}

TEST(TableFileRecord, IndependentDecoderAgrees) {
    const tbl_record k = known_state();
    auto f = python_reading(bytes_of(k));
    ASSERT_FALSE(f.empty()) << "python3 decoder gave nothing";
    // Numbers are compared as values, so the decoder may print them in whatever form it likes as
    // long as no digit that matters is lost. A name that is absent gives an empty string, which
    // strtod reads as 0.
    auto num = [&](const char* name) { return std::strtod(f[name].c_str(), nullptr); };
    EXPECT_EQ(f["signature"], "6256");
    EXPECT_EQ(f["unit"], "F");
    EXPECT_EQ(f["type"], "1");
    // The expected value is the float widened to double, about 0.1000000015, and not the double
    // 0.1, which would not compare equal.
    EXPECT_EQ(num("incr"), static_cast<double>(k.curset.incr));
    EXPECT_EQ(f["low_f"], "-100");
    EXPECT_EQ(f["high_f"], "500");
    EXPECT_EQ(f["min"], "60");
    EXPECT_EQ(f["max"], "-2");
    EXPECT_EQ(f["port"], "2");
    EXPECT_EQ(f["chars"], "132");
    EXPECT_EQ(f["lines"], "72");
    EXPECT_EQ(f["paper"], "0");
    EXPECT_EQ(f["disk_name"], "RUN7");
    EXPECT_EQ(f["disk_path"], "/tmp/out");
    EXPECT_EQ(f["format"], "1");
    EXPECT_EQ(f["file_name"], "CUSTOM");
    EXPECT_EQ(f["file_path"], "~/tables");
    EXPECT_EQ(f["table_type"], "2");
    EXPECT_EQ(f["slot_code"], "PX");
    // 100.5 is exact as a float, so the plain double can be expected here.
    EXPECT_EQ(num("slot_r0"), 100.5);
    EXPECT_EQ(num("slot_tcr"), 0.0);
    EXPECT_EQ(f["slot_tmin_f"], "-328");
    EXPECT_EQ(f["slot_tmax_f"], "1562");
    EXPECT_EQ(num("a"), k.custompt[0]);
    EXPECT_EQ(num("b"), k.custompt[1]);
    EXPECT_EQ(num("c"), k.custompt[2]);
    EXPECT_EQ(num("a4"), k.customits[0]);
    EXPECT_EQ(num("b4"), k.customits[1]);
    EXPECT_EQ(num("a8"), k.customits[2]);
    EXPECT_EQ(num("b8"), k.customits[3]);
    EXPECT_EQ(f["code"], "PX");
    // The binding is written as six zero bytes and the description as two, shown here in hex with
    // two digits a byte.
    EXPECT_EQ(f["binding"], "000000000000");
    EXPECT_EQ(f["slot_info"], "0000");
    // Four fields of the known state have bytes after their terminators: the disk name, the disk
    // path, the file name and the slot code. The encoder must have replaced them all with zeros.
    EXPECT_EQ(f["dirty_tails"], "none");
}

TEST(TableFileRecord, DamagedRecordsAreRefusedWithTheirReason) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    // Each case changes the known state (a custom CVD table) or its bytes.
    struct change {
        const char* what;
        // Changes the record before it is encoded, for wrong values that the encoder writes as
        // they are.
        std::function<void(tbl_record&)> edit;
        // Changes the bytes after encoding, for damage no record can express: a wrong length, a
        // wrong signature or a string with no terminator. Either function may be null and is then
        // skipped.
        std::function<void(std::string&)> poke;
        // The text without the damaged-file prefix, except where it begins with a blank or a
        // capital T; the loop below adds the prefix to the others.
        std::string message;
    };
    // The pokes rely on fixed offsets. The disk name has 9 bytes from 31 and the disk path 70 from
    // 40; the table file name has 9 from 112 and its path 70 from 121. The slot code has 4 bytes
    // from 193 and the table code the last 4, from 267 to 270. Filling a field to its full length
    // removes the terminator.
    const change cases[] = {
        {"empty file", nullptr, [](std::string& b) { b.clear(); }, "This file is not a table file "},
        {"one byte", nullptr, [](std::string& b) { b.resize(1); }, "This file is not a table file "},
        {"wrong signature", nullptr, [](std::string& b) { b[1] = 0x19; }, "This file is not a table file "},
        {"signature only", nullptr, [](std::string& b) { b.resize(2); }, " Damaged table file: 2 bytes, not 271"},
        {"short", nullptr, [](std::string& b) { b.pop_back(); }, " Damaged table file: 270 bytes, not 271"},
        {"long, the record damaged", nullptr,
         [](std::string& b) {
             // Extra length alone is no reason for refusal, so the record inside is damaged too
             // and must be reported for that.
             b += std::string(50, 'x');
             // The family is a 16-bit number at 191, right after the file path (121 + 70), low
             // byte first. Its high byte is already 0 in the known state, so one byte is enough to
             // change it.
             b[191] = static_cast<char>(code_outside_families());
         },
         "equation family not " + family_codes_named()},
        {"a family past the table", [](tbl_record& r) { r.table_type = code_outside_families(); }, nullptr,
         "equation family not " + family_codes_named()},
        {"family -1", [](tbl_record& r) { r.table_type = -1; }, nullptr, "equation family not " + family_codes_named()},
        {"increment 0", [](tbl_record& r) { r.curset.incr = 0.0f; }, nullptr, "increment not a number from 0.001 to 1000"},
        {"increment tiny", [](tbl_record& r) { r.curset.incr = 0.0009f; }, nullptr, "increment not a number from 0.001 to 1000"},
        {"increment huge", [](tbl_record& r) { r.curset.incr = 1000.5f; }, nullptr, "increment not a number from 0.001 to 1000"},
        {"increment negative", [](tbl_record& r) { r.curset.incr = -1.0f; }, nullptr, "increment not a number from 0.001 to 1000"},
        {"increment NaN", [=](tbl_record& r) { r.curset.incr = nanf; }, nullptr, "increment not a number from 0.001 to 1000"},
        {"increment infinite", [](tbl_record& r) { r.curset.incr = std::numeric_limits<float>::infinity(); }, nullptr,
         "increment not a number from 0.001 to 1000"},
        {"unit c", [](tbl_record& r) { r.curset.unit = 'c'; }, nullptr, "unit not C or F"},
        {"unit K", [](tbl_record& r) { r.curset.unit = 'K'; }, nullptr, "unit not C or F"},
        {"type 2", [](tbl_record& r) { r.curset.type = 2; }, nullptr, "table type not 0 or 1"},
        {"range equal", [](tbl_record& r) { r.curset.low_f = r.curset.high_f; }, nullptr,
         "lowest temperature not below the highest"},
        {"range reversed", [](tbl_record& r) { r.curset.low_f = 600; }, nullptr, "lowest temperature not below the highest"},
        {"chars 19", [](tbl_record& r) { r.printset.chars = 19; }, nullptr, "characters per line not 20 to 999"},
        {"chars 1000", [](tbl_record& r) { r.printset.chars = 1000; }, nullptr, "characters per line not 20 to 999"},
        {"lines 14", [](tbl_record& r) { r.printset.lines = 14; }, nullptr, "lines per page not 15 to 999"},
        {"lines 1000", [](tbl_record& r) { r.printset.lines = 1000; }, nullptr, "lines per page not 15 to 999"},
        {"port 4", [](tbl_record& r) { r.printset.port = 4; }, nullptr, "printer port not 0 to 3"},
        {"port -1", [](tbl_record& r) { r.printset.port = -1; }, nullptr, "printer port not 0 to 3"},
        {"paper 2", [](tbl_record& r) { r.printset.paper = 2; }, nullptr, "paper type not 0 or 1"},
        {"format 2", [](tbl_record& r) { r.diskset.format = 2; }, nullptr, "disk format not 0 or 1"},
        {"code unterminated", nullptr, [](std::string& b) { std::memset(&b[267], 'P', 4); },
         "table code has no terminator"},
        {"slot code unterminated", nullptr, [](std::string& b) { std::memset(&b[193], 'P', 4); },
         "custom table code has no terminator"},
        {"disk name unterminated", nullptr, [](std::string& b) { std::memset(&b[31], 'A', 9); },
         "disk file name has no terminator"},
        {"disk path unterminated", nullptr, [](std::string& b) { std::memset(&b[40], 'a', 70); },
         "disk path has no terminator"},
        {"file name unterminated", nullptr, [](std::string& b) { std::memset(&b[112], 'A', 9); },
         "table file name has no terminator"},
        {"file path unterminated", nullptr, [](std::string& b) { std::memset(&b[121], 'a', 70); },
         "table file path has no terminator"},
        {"empty code", [](tbl_record& r) { r.code[0] = '\0'; }, nullptr, "no table code"},
        {"disk name ../x", [](tbl_record& r) { std::strcpy(r.diskset.name, "../x"); }, nullptr, "invalid disk file name"},
        {"disk name empty", [](tbl_record& r) { r.diskset.name[0] = '\0'; }, nullptr, "invalid disk file name"},
        {"file name ../x", [](tbl_record& r) { std::strcpy(r.fileset.name, "../x"); }, nullptr, "invalid table file name"},
        {"file name with a slash", [](tbl_record& r) { std::strcpy(r.fileset.name, "a/b"); }, nullptr,
         "invalid table file name"},
        {"file name of 8 and a space", nullptr, [](std::string& b) { std::memcpy(&b[112], "ABCD EFG", 9); },
         "invalid table file name"},
        {"custom B zero", [](tbl_record& r) { r.custompt[1] = 0.0; }, nullptr, "custom coefficients out of range"},
        {"custom A NaN", [=](tbl_record& r) { r.custompt[0] = nan; }, nullptr, "custom coefficients out of range"},
        {"custom C too big", [](tbl_record& r) { r.custompt[2] = 0.2; }, nullptr, "custom coefficients out of range"},
        {"ITS coefficient 2", [](tbl_record& r) { give_family(r, family_custom_its); r.customits[2] = 2.0; }, nullptr,
         "custom ITS-90 coefficients out of range"},
        {"ITS coefficient NaN",
         [=](tbl_record& r) {
             // The ITS-90 set is checked only while its own family is in use. Left with the known
             // state's CVD family, the NaN below would be accepted.
             give_family(r, family_custom_its);
             r.customits[0] = nan;
         },
         nullptr, "custom ITS-90 coefficients out of range"},
    };
    for (const auto& c : cases) {
        // Each case starts from a new known state, so no damage is carried into the next one.
        tbl_record r = known_state();
        if (c.edit) c.edit(r);
        // The order matters: edit has to come before the encoding and poke after it, or neither
        // would reach the decoder.
        std::string bytes = bytes_of(r);
        if (c.poke) c.poke(bytes);
        tbl_record out;
        const std::string why = decode_tbl(bytes, out);
        // Messages given whole begin with a capital or a space; the rest
        // follow the damaged-file prefix.
        const std::string message = c.message;
        // For example "no table code" becomes " Damaged table file: no table code", while "This
        // file is not a table file " is expected as it stands.
        const std::string want = message[0] == ' ' || message[0] == 'T' ? message : " Damaged table file: " + message;
        EXPECT_EQ(why, want) << c.what;
        EXPECT_LE(why.size(), 75u) << c.what; // the error window shows nothing longer
    }
}

// A save that did not truncate a longer file replaced its first 271 bytes:
// what follows is a left-over tail, not part of the record.
TEST(TableFileRecord, ATailAfterTheRecordIsIgnored) {
    const tbl_record k = known_state();
    const std::string bytes = bytes_of(k);
    // The one-byte strings are built by count, as a literal holding only a zero byte would give an
    // empty tail.
    for (const std::string& tail : {std::string(1, '\0'), std::string(1, '\xff'), std::string(4096, 'x')}) {
        tbl_record out;
        ASSERT_EQ(decode_tbl(bytes + tail, out), "") << tail.size();
        // Encoding the result again must give the first 271 bytes, which shows that nothing of the
        // tail got into a field.
        EXPECT_EQ(bytes_of(out), bytes) << tail.size();
    }
}

TEST(TableFileRecord, OnlyTheFamilyInUseHasItsCustomSetChecked) {
    // Files saved before any custom entry carry zeros in both sets.
    for (int16_t family : {family_pt_cvd, family_pt_its, family_copper, family_nife, family_nickel}) {
        tbl_record r = known_state();
        // The code changes with the family, because a family that does not fit its code is
        // refused. The slot still holds PX, which no longer matches, so the custom slot is not in
        // use.
        give_family(r, family);
        // Both sets are filled with values that would be refused in their own family: zero is
        // outside the limits of A and B, and NaN is within no limits at all.
        std::fill(std::begin(r.custompt), std::end(r.custompt), 0.0);
        std::fill(std::begin(r.customits), std::end(r.customits), std::numeric_limits<double>::quiet_NaN());
        tbl_record out;
        EXPECT_EQ(decode_tbl(bytes_of(r), out), "") << family;
    }
    tbl_record cvd = known_state(); // family 2 with garbage in the ITS-90 set
    // The ITS-90 coefficients must lie from -1 to 1, so 5.0 would be refused in family 3.
    cvd.customits[0] = 5.0;
    tbl_record its = known_state(); // family 3 with zeros in the CVD set
    // The known ITS-90 values are within their limits and stay as they are; only the CVD set is
    // spoiled.
    give_family(its, family_custom_its);
    std::fill(std::begin(its.custompt), std::end(its.custompt), 0.0);
    tbl_record out;
    EXPECT_EQ(decode_tbl(bytes_of(cvd), out), "");
    EXPECT_EQ(decode_tbl(bytes_of(its), out), "");
}

TEST(TableFileRecord, LowerCaseStoredNamesComeBackUpperCase) {
    tbl_record r = known_state();
    std::strcpy(r.fileset.name, "custom");
    std::strcpy(r.diskset.name, "run7");
    tbl_record out;
    // A lower-case name is accepted, not refused, but the text changes on the way: what comes back
    // does not compare equal to what was encoded.
    ASSERT_EQ(decode_tbl(bytes_of(r), out), "");
    EXPECT_STREQ(out.fileset.name, "CUSTOM");
    EXPECT_STREQ(out.diskset.name, "RUN7");
}

// Every bound of the reader's checks from both sides: the value at the
// limit is taken, the next one outside is refused (integers by one, floats
// and doubles by one step of their own precision).
TEST(TableFileRecord, EveryBoundTakesItsLimitAndRefusesTheNextValue) {
    using edit = std::function<void(tbl_record&)>;
    const auto below = [](double v) { return std::nextafter(v, -INFINITY); };
    const auto above = [](double v) { return std::nextafter(v, INFINITY); };
    // The float steps need functions of their own. A step of double precision would be lost on
    // storing the result in a float field, and the outside value would equal the limit.
    const auto belowf = [](float v) { return std::nextafter(v, -INFINITY); };
    const auto abovef = [](float v) { return std::nextafter(v, INFINITY); };
    // 0.001 as a float lies just above 0.001; the float below it, under.
    const float incr_lo = 0.001f, incr_hi = 1000.0f;
    struct bound {
        const char* what;
        // The first edit must be accepted; the second is applied on top of the first and must be
        // refused, so it may rely on what the first has set.
        edit at_limit, outside;
        std::string message;
    };
    // The index and value are captured by copy, since the returned function runs long after this
    // call has ended.
    const auto cvd = [](int k, double v) { return [=](tbl_record& r) { r.custompt[k] = v; }; };
    const auto its = [](int k, double v) {
        return [=](tbl_record& r) {
            // Both the limit and the outside value need the custom ITS-90 family, as the set is
            // not looked at in any other.
            give_family(r, family_custom_its);
            r.customits[k] = v;
        };
    };
    // The entries lean on the rest of the known state. With high_f at 500, a low_f of 499 is taken
    // and 500 refused. The first family needs no new code, as PX in the slot fits it, while the
    // last brings its own. The range from -32768 to 32767 is 65535 wide, more than a signed 16-bit
    // difference could hold, and must still be taken.
    const bound bounds[] = {
        {"the first family", [](tbl_record& r) { r.table_type = family_table().front().code; },
         [](tbl_record& r) { r.table_type = static_cast<int16_t>(family_table().front().code - 1); },
         "equation family not " + family_codes_named()},
        {"the last family", [](tbl_record& r) { give_family(r, family_table().back().code); },
         [](tbl_record& r) { r.table_type = code_outside_families(); }, "equation family not " + family_codes_named()},
        {"increment 0.001", [=](tbl_record& r) { r.curset.incr = incr_lo; },
         [=](tbl_record& r) { r.curset.incr = belowf(incr_lo); }, "increment not a number from 0.001 to 1000"},
        {"increment 1000", [=](tbl_record& r) { r.curset.incr = incr_hi; },
         [=](tbl_record& r) { r.curset.incr = abovef(incr_hi); }, "increment not a number from 0.001 to 1000"},
        {"type 0", [](tbl_record& r) { r.curset.type = 0; }, [](tbl_record& r) { r.curset.type = -1; },
         "table type not 0 or 1"},
        {"type 1", [](tbl_record& r) { r.curset.type = 1; }, [](tbl_record& r) { r.curset.type = 2; },
         "table type not 0 or 1"},
        {"range of one degree", [](tbl_record& r) { r.curset.low_f = 499; },
         [](tbl_record& r) { r.curset.low_f = 500; }, "lowest temperature not below the highest"},
        {"range of the whole field", [](tbl_record& r) { r.curset.low_f = -32768, r.curset.high_f = 32767; },
         [](tbl_record& r) { r.curset.low_f = 32767, r.curset.high_f = 32767; },
         "lowest temperature not below the highest"},
        {"chars 20", [](tbl_record& r) { r.printset.chars = 20; }, [](tbl_record& r) { r.printset.chars = 19; },
         "characters per line not 20 to 999"},
        {"chars 999", [](tbl_record& r) { r.printset.chars = 999; }, [](tbl_record& r) { r.printset.chars = 1000; },
         "characters per line not 20 to 999"},
        {"lines 15", [](tbl_record& r) { r.printset.lines = 15; }, [](tbl_record& r) { r.printset.lines = 14; },
         "lines per page not 15 to 999"},
        {"lines 999", [](tbl_record& r) { r.printset.lines = 999; }, [](tbl_record& r) { r.printset.lines = 1000; },
         "lines per page not 15 to 999"},
        {"port 0", [](tbl_record& r) { r.printset.port = 0; }, [](tbl_record& r) { r.printset.port = -1; },
         "printer port not 0 to 3"},
        {"port 3", [](tbl_record& r) { r.printset.port = 3; }, [](tbl_record& r) { r.printset.port = 4; },
         "printer port not 0 to 3"},
        {"paper 0", [](tbl_record& r) { r.printset.paper = 0; }, [](tbl_record& r) { r.printset.paper = -1; },
         "paper type not 0 or 1"},
        {"paper 1", [](tbl_record& r) { r.printset.paper = 1; }, [](tbl_record& r) { r.printset.paper = 2; },
         "paper type not 0 or 1"},
        {"format 0", [](tbl_record& r) { r.diskset.format = 0; }, [](tbl_record& r) { r.diskset.format = -1; },
         "disk format not 0 or 1"},
        {"format 1", [](tbl_record& r) { r.diskset.format = 1; }, [](tbl_record& r) { r.diskset.format = 2; },
         "disk format not 0 or 1"},
        {"disk name of 8", [](tbl_record& r) { std::strcpy(r.diskset.name, "ABCDEFGH"); },
         [](tbl_record& r) { r.diskset.name[0] = '\0'; }, "invalid disk file name"},
        {"table file name of 1", [](tbl_record& r) { std::strcpy(r.fileset.name, "A"); },
         [](tbl_record& r) { r.fileset.name[0] = '\0'; }, "invalid table file name"},
        {"name of ! and ~", [](tbl_record& r) { std::strcpy(r.fileset.name, "!~"); },
         [](tbl_record& r) { std::strcpy(r.fileset.name, "!\x7f"); }, "invalid table file name"},
        {"code of 3", [](tbl_record& r) { std::strcpy(r.code, "PXY"); r.table_type = 0; }, [](tbl_record& r) { r.code[0] = '\0'; },
         "no table code"},
        {"A 3.8e-3", cvd(0, 3.8e-3), cvd(0, below(3.8e-3)), "custom coefficients out of range"},
        {"A 4.9e-3", cvd(0, 4.9e-3), cvd(0, above(4.9e-3)), "custom coefficients out of range"},
        {"B -1e-6", cvd(1, -1e-6), cvd(1, below(-1e-6)), "custom coefficients out of range"},
        {"B -1e-7", cvd(1, -1e-7), cvd(1, above(-1e-7)), "custom coefficients out of range"},
        {"C -1e-11", cvd(2, -1e-11), cvd(2, below(-1e-11)), "custom coefficients out of range"},
        {"C 0.1", cvd(2, 0.1), cvd(2, above(0.1)), "custom coefficients out of range"},
        {"a4 -1", its(0, -1.0), its(0, below(-1.0)), "custom ITS-90 coefficients out of range"},
        {"b4 1", its(1, 1.0), its(1, above(1.0)), "custom ITS-90 coefficients out of range"},
        {"a8 1", its(2, 1.0), its(2, above(1.0)), "custom ITS-90 coefficients out of range"},
        {"b8 -1", its(3, -1.0), its(3, below(-1.0)), "custom ITS-90 coefficients out of range"},
    };
    for (const bound& b : bounds) {
        SCOPED_TRACE(b.what);
        tbl_record r = known_state(), out;
        b.at_limit(r);
        EXPECT_EQ(decode_tbl(bytes_of(r), out), "") << "the limit is taken";
        // The record is built anew, so the refusal comes from the outside value and not from
        // anything left by the first half.
        r = known_state();
        b.at_limit(r);
        b.outside(r);
        EXPECT_EQ(decode_tbl(bytes_of(r), out), std::string(" Damaged table file: ") + b.message);
    }
    // A string that fills its field up to the terminator in the last byte.
    std::string bytes = bytes_of(known_state());
    // 69 letters from 40 reach up to 108; the byte at 109, the last of the field, keeps the zero
    // the encoder wrote. One more letter is the unterminated case refused above.
    std::memset(&bytes[40], 'a', 69);
    // Likewise from 121 up to 189, with the terminator at 190 just before the family at 191.
    std::memset(&bytes[121], 'b', 69);
    tbl_record out;
    ASSERT_EQ(decode_tbl(bytes, out), "");
    EXPECT_EQ(std::strlen(out.diskset.path), 69u);
    EXPECT_EQ(std::strlen(out.fileset.path), 69u);

    // The custom slot's checks, likewise.
    struct slot_bound {
        const char* what;
        // 0.99 as a float lies just above 0.99 and the float before it just below, near
        // 0.98999995, so the pair falls on the two sides of the limit in either precision.
        float r0;
        int16_t tmin_f, tmax_f;
        bool taken;
    } slot_bounds[] = {
        {"R0 0.99", 0.99f, -328, 1562, true},
        {"R0 below 0.99", belowf(0.99f), -328, 1562, false},
        {"R0 6000", 6000.0f, -328, 1562, true},
        {"R0 above 6000", abovef(6000.0f), -328, 1562, false},
        {"a range of one degree", 100.0f, 1561, 1562, true},
        {"an empty range", 100.0f, 1562, 1562, false},
    };
    for (const slot_bound& b : slot_bounds) {
        tbl_record r = known_state();
        r.slot.r0 = b.r0;
        r.slot.tmin_f = b.tmin_f;
        r.slot.tmax_f = b.tmax_f;
        // Only taken or refused matters here; the wording of the refusals is compared in
        // CustomSlotInUseNeedsFiniteValuesAndARange.
        EXPECT_EQ(check_custom_slot(r).empty(), b.taken) << b.what;
    }
}

TEST(TableFileRecord, CustomSlotInUseNeedsFiniteValuesAndARange) {
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    struct {
        float r0, tcr;
        int16_t tmin_f, tmax_f;
        // The whole message with its prefix, as check_custom_slot returns it; empty when the slot
        // is good. An infinite R0 is expected to be called not a number rather than out of range,
        // so the test for finite values has to come before the one for the limits.
        const char* message;
    } cases[] = {
        {100.0f, 0.0f, -328, 1562, ""},
        {nanf, 0.0f, -328, 1562, " Damaged table file: custom table R0 or TCR not a number"},
        {100.0f, nanf, -328, 1562, " Damaged table file: custom table R0 or TCR not a number"},
        {std::numeric_limits<float>::infinity(), 0.0f, -328, 1562,
         " Damaged table file: custom table R0 or TCR not a number"},
        // R0 as the custom table's R0 prompt takes it: 0.99..6000 ohm.
        {0.99f, 0.0f, -328, 1562, ""},
        {6000.0f, 0.0f, -328, 1562, ""},
        {0.0f, 0.0f, -328, 1562, " Damaged table file: custom table R0 not 0.99 to 6000 ohm"},
        {-100.0f, 0.0f, -328, 1562, " Damaged table file: custom table R0 not 0.99 to 6000 ohm"},
        {0.98f, 0.0f, -328, 1562, " Damaged table file: custom table R0 not 0.99 to 6000 ohm"},
        {6000.5f, 0.0f, -328, 1562, " Damaged table file: custom table R0 not 0.99 to 6000 ohm"},
        {100.0f, 0.0f, 1562, 1562, " Damaged table file: custom table: lowest temperature not below highest"},
        {100.0f, 0.0f, 1562, -328, " Damaged table file: custom table: lowest temperature not below highest"},
    };
    for (const auto& c : cases) {
        // The known state has the slot's PX as its current code, so the slot is in use and its
        // values count.
        tbl_record r = known_state();
        r.slot.r0 = c.r0;
        r.slot.tcr = c.tcr;
        r.slot.tmin_f = c.tmin_f;
        r.slot.tmax_f = c.tmax_f;
        const std::string why = check_custom_slot(r);
        EXPECT_EQ(why, c.message) << c.r0 << " " << c.tmin_f;
        EXPECT_LE(why.size(), 75u);
    }
}

// The current table's code and the stored family must go together as the
// program pairs them: by the code's letters for a catalogue table, and for
// the custom slot by its custom coefficients or by the R0 change that made
// it (which kept the family of the table whose code it took).
TEST(TableFileRecord, TheFamilyMustFitTheTableCode) {
    struct {
        const char* code;
        // Whether the code is that of the custom slot. It changes the answer for the same text: PX
        // from the catalogue fits family 0 only, PX in the slot fits 0, 1 and 2.
        bool in_slot;
        // The longer prefix wins: PIS is family 1 and not family 0, although it begins with a P
        // too.
        std::vector<int16_t> fits; // the others are refused
        bool every = false;        // or every family of the table
    } cases[] = {
        {"P1", false, {0}},
        {"P93", false, {0}},
        {"PIS", false, {1}},
        {"C1", false, {4}},
        {"F6", false, {5}},
        {"N1", false, {6}},
        {"Q1", false, {}, true},              // no element letter: any
        {" P1", false, {}, true},             // a blank first, as a catalogue line may give
        {"PX", false, {0}},                   // a catalogue code with an X is still a P code
        {"PX", true, {0, 1, 2}},              // P1 or PI with a new R0, or custom CVD
        {"PIX", true, {1, 3}},                // PIS with a new R0, or custom ITS-90
        {"PEX", true, {0}},
        {"CX", true, {4}},
        {"FX", true, {5}},
        {"NX", true, {6}},
        {"X", true, {}, true},                // a one-letter code with a new R0: every family
        {"C1", true, {4}},                    // a slot code without the X: its letters
    };
    for (const auto& c : cases) {
        // Each code is tried with every row of the family table, so the refusals are tested along
        // with the matches.
        for (const family_row& row : family_table()) {
            const int16_t family = row.code;
            SCOPED_TRACE(testing::Message() << c.code << (c.in_slot ? " (slot)" : "") << " family " << family);
            const bool fits = c.every || std::find(c.fits.begin(), c.fits.end(), family) != c.fits.end();
            EXPECT_EQ(family_fits_code(c.code, family, c.in_slot), fits);
            // The reader: the code is the slot's when the slot holds it.
            tbl_record r = known_state();
            // The family is set directly, because give_family() would bring a code that fits and
            // leave nothing to test.
            r.table_type = family;
            std::strcpy(r.code, c.code);
            // ZZ is none of the codes tried, so the reader finds no match in the slot and judges
            // the code as a catalogue one.
            std::strcpy(r.slot.code, c.in_slot ? c.code : "ZZ");
            // Zero lies within the -1 to 1 allowed for ITS-90, so in family 3 a refusal can only
            // come from the code. The known CVD set does the same for family 2.
            if (family == family_custom_its) std::fill(std::begin(r.customits), std::end(r.customits), 0.0);
            tbl_record out;
            // P1 with family 4, for example, must give " Damaged table file: equation family 4
            // does not fit the table code".
            EXPECT_EQ(decode_tbl(bytes_of(r), out),
                      fits ? "" : " Damaged table file: equation family " + std::to_string(family) +
                                      " does not fit the table code");
        }
    }
    // A family outside the table fits nothing, not even the one-letter slot code X, which goes
    // with every family in it.
    EXPECT_FALSE(family_fits_code("P1", code_outside_families(), false));
    EXPECT_FALSE(family_fits_code("X", code_outside_families(), true));
}
