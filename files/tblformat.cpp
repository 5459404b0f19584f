#include "files/tblformat.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "calc/calc.h"
#include "state/table_rules.h"
#include "files/paths.h"

namespace resitab {

namespace {

// The bits of from as a To (std::bit_cast, which the web page's compiler
// lacks).
template <typename To, typename From>
To same_bits(From from) {
    // The copy below takes its length from the target, so a larger target type would read past the
    // source value.
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// Field offsets, each the previous field's offset plus its size, checked
// against the published layout so that a slip in either fails to compile.
namespace at {
constexpr std::size_t signature = 0;
// This single byte puts the fields after it at odd offsets, the increment at 5 for instance. That
// is why fields are assembled from bytes and not read through typed pointers.
constexpr std::size_t unit = signature + 2;
constexpr std::size_t type = unit + 1;
constexpr std::size_t incr = type + 2;
constexpr std::size_t low_f = incr + 4;
constexpr std::size_t high_f = low_f + 2;
constexpr std::size_t min = high_f + 2;
constexpr std::size_t max = min + 2;
constexpr std::size_t binding = max + 2; // three words of a binding, always 0 in a file
constexpr std::size_t port = binding + 3 * 2;
constexpr std::size_t chars = port + 2;
constexpr std::size_t lines = chars + 2;
constexpr std::size_t paper = lines + 2;
constexpr std::size_t disk_name = paper + 2;
// The text sizes come from the in-memory arrays: 9 bytes here, a name of 8 characters and its NUL.
// Changing such an array would move the fields behind it, which the assertions below turn into a
// compile error.
constexpr std::size_t disk_path = disk_name + sizeof disk_settings::name;
constexpr std::size_t disk_format = disk_path + sizeof disk_settings::path;
constexpr std::size_t file_name = disk_format + 2;
constexpr std::size_t file_path = file_name + sizeof file_settings::name;
constexpr std::size_t table_type = file_path + sizeof file_settings::path;
constexpr std::size_t slot_code = table_type + 2;
constexpr std::size_t slot_r0 = slot_code + sizeof table_entry::code;
constexpr std::size_t slot_tcr = slot_r0 + 4;
constexpr std::size_t slot_tmin_f = slot_tcr + 4;
constexpr std::size_t slot_tmax_f = slot_tmin_f + 2;
constexpr std::size_t slot_info = slot_tmax_f + 2;
constexpr std::size_t custompt = slot_info + 2;
constexpr std::size_t customits = custompt + 3 * 8;
constexpr std::size_t code = customits + 4 * 8;
constexpr std::size_t end = code + 4;
} // namespace at

static_assert(at::unit == 2 && at::type == 3 && at::incr == 5 && at::low_f == 9 && at::high_f == 11 &&
              at::min == 13 && at::max == 15 && at::binding == 17);
static_assert(at::port == 23 && at::chars == 25 && at::lines == 27 && at::paper == 29);
static_assert(at::disk_name == 31 && at::disk_path == 40 && at::disk_format == 110);
static_assert(at::file_name == 112 && at::file_path == 121 && at::table_type == 191);
static_assert(at::slot_code == 193 && at::slot_r0 == 197 && at::slot_tcr == 201 && at::slot_tmin_f == 205 &&
              at::slot_tmax_f == 207 && at::slot_info == 209);
static_assert(at::custompt == 211 && at::customits == 235 && at::code == 267 && at::end == tbl_size);
// Floating-point values go to the file as their raw bits, which match the file's format only where
// float and double are the 4- and 8-byte IEC 559 types.
static_assert(sizeof(float) == 4 && sizeof(double) == 8 && std::numeric_limits<float>::is_iec559 &&
              std::numeric_limits<double>::is_iec559);

// Little-endian puts into the image.
struct writer {
    tbl_bytes& b;
    void u16(std::size_t at, uint16_t v) const {
        b[at] = static_cast<uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // The conversion wraps modulo 65536, so negative values keep their two's complement bits: -40
    // becomes 0xFFD8, stored as D8 FF, and the reader's i16 turns it back into -40.
    void i16(std::size_t at, int16_t v) const { u16(at, static_cast<uint16_t>(v)); }
    void u32(std::size_t at, uint32_t v) const {
        for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void u64(std::size_t at, uint64_t v) const {
        for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void f32(std::size_t at, float v) const { u32(at, same_bits<uint32_t>(v)); }
    void f64(std::size_t at, double v) const { u64(at, same_bits<uint64_t>(v)); }
    // The text up to its terminator (or the field's last byte), then zeros.
    template <std::size_t N>
    void text(std::size_t at, const char (&s)[N]) const {
        // Stopping at N - 1 leaves room for at least one zero even when the array has no
        // terminator. "PX" in a 4-byte code field is written as P, X, 0, 0, so stale characters
        // behind the NUL in memory never reach the file.
        const std::size_t len = strnlen(s, N - 1);
        std::memcpy(&b[at], s, len);
        std::memset(&b[at + len], 0, N - len);
    }
};

// Little-endian gets from a whole file image.
struct reader {
    // Not owned and carries no length: the caller must know that the bytes at an offset exist
    // before asking for them.
    const uint8_t* b;
    uint16_t u16(std::size_t at) const { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
    int16_t i16(std::size_t at) const { return static_cast<int16_t>(u16(at)); }
    uint32_t u32(std::size_t at) const {
        uint32_t v = 0;
        // Each byte is widened before the shift. Left as a promoted int, a top byte of 128 or more
        // would be shifted into the sign bit, and in u64 the shifts from 32 up would exceed the
        // width of int.
        for (std::size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + i]) << (8 * i);
        return v;
    }
    uint64_t u64(std::size_t at) const {
        uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
        return v;
    }
    float f32(std::size_t at) const { return same_bits<float>(u32(at)); }
    double f64(std::size_t at) const { return same_bits<double>(u64(at)); }
    // False when the field holds no terminator; otherwise s is the text,
    // zero-filled after it.
    template <std::size_t N>
    bool text(std::size_t at, char (&s)[N]) const {
        // The search stays within the field's N bytes, so a missing NUL is reported instead of
        // running on into the next field. In that case s is not written.
        const void* nul = std::memchr(b + at, 0, N);
        if (!nul) return false;
        const std::size_t len = static_cast<std::size_t>(static_cast<const uint8_t*>(nul) - (b + at));
        std::memcpy(s, b + at, len);
        std::memset(s + len, 0, N - len);
        return true;
    }
};

bool in_range(int16_t v, int low, int high) { return v >= low && v <= high; }

std::string damaged(const char* what) { return std::string(" Damaged table file: ") + what; }

} // namespace

// Writes the values as they stand. An increment of 0, for example, is encoded without complaint,
// and decode_tbl then refuses the image.
tbl_bytes encode_tbl(const tbl_record& r) {
    // Starting from all zeros is what gives the binding words and the slot's description word
    // their 0, as nothing below writes them.
    tbl_bytes b{};
    const writer w{b};
    w.u16(at::signature, tbl_signature);
    b[at::unit] = static_cast<uint8_t>(r.curset.unit);
    w.i16(at::type, r.curset.type);
    w.f32(at::incr, r.curset.incr);
    w.i16(at::low_f, r.curset.low_f);
    w.i16(at::high_f, r.curset.high_f);
    w.i16(at::min, r.curset.min);
    w.i16(at::max, r.curset.max);
    // The binding words stay 0: references have no meaning in a file.
    w.i16(at::port, r.printset.port);
    w.i16(at::chars, r.printset.chars);
    w.i16(at::lines, r.printset.lines);
    w.i16(at::paper, r.printset.paper);
    w.text(at::disk_name, r.diskset.name);
    w.text(at::disk_path, r.diskset.path);
    w.i16(at::disk_format, r.diskset.format);
    w.text(at::file_name, r.fileset.name);
    w.text(at::file_path, r.fileset.path);
    w.i16(at::table_type, r.table_type);
    w.text(at::slot_code, r.slot.code);
    w.f32(at::slot_r0, r.slot.r0);
    w.f32(at::slot_tcr, r.slot.tcr);
    w.i16(at::slot_tmin_f, r.slot.tmin_f);
    w.i16(at::slot_tmax_f, r.slot.tmax_f);
    // The slot's description word stays 0: the custom slot has none.
    for (std::size_t i = 0; i < 3; ++i) w.f64(at::custompt + 8 * i, r.custompt[i]);
    for (std::size_t i = 0; i < 4; ++i) w.f64(at::customits + 8 * i, r.customits[i]);
    w.text(at::code, r.code);
    return b;
}

std::string decode_tbl(std::string_view bytes, tbl_record& out) {
    const reader in{reinterpret_cast<const uint8_t*>(bytes.data())};
    if (bytes.size() < 2 || in.u16(at::signature) != tbl_signature) return not_table_file_message;
    // A save that did not truncate the file replaced only its first 271
    // bytes, so whatever follows the record is left over and ignored.
    if (bytes.size() > tbl_size) bytes = bytes.substr(0, tbl_size);
    if (bytes.size() < tbl_size) {
        char what[64];
        std::snprintf(what, sizeof what, "%zu bytes, not %zu", bytes.size(), tbl_size);
        return damaged(what);
    }

    tbl_record r;
    r.curset.unit = static_cast<char>(bytes[at::unit]);
    r.curset.type = in.i16(at::type);
    r.curset.incr = in.f32(at::incr);
    r.curset.low_f = in.i16(at::low_f);
    r.curset.high_f = in.i16(at::high_f);
    r.curset.min = in.i16(at::min);
    r.curset.max = in.i16(at::max);
    r.printset.port = in.i16(at::port);
    r.printset.chars = in.i16(at::chars);
    r.printset.lines = in.i16(at::lines);
    r.printset.paper = in.i16(at::paper);
    r.diskset.format = in.i16(at::disk_format);
    r.table_type = in.i16(at::table_type);
    r.slot.r0 = in.f32(at::slot_r0);
    r.slot.tcr = in.f32(at::slot_tcr);
    r.slot.tmin_f = in.i16(at::slot_tmin_f);
    r.slot.tmax_f = in.i16(at::slot_tmax_f);
    for (std::size_t i = 0; i < 3; ++i) r.custompt[i] = in.f64(at::custompt + 8 * i);
    for (std::size_t i = 0; i < 4; ++i) r.customits[i] = in.f64(at::customits + 8 * i);

    if (!in.text(at::code, r.code)) return damaged("table code has no terminator");
    if (!in.text(at::slot_code, r.slot.code)) return damaged("custom table code has no terminator");
    if (!in.text(at::disk_name, r.diskset.name)) return damaged("disk file name has no terminator");
    if (!in.text(at::disk_path, r.diskset.path)) return damaged("disk path has no terminator");
    if (!in.text(at::file_name, r.fileset.name)) return damaged("table file name has no terminator");
    if (!in.text(at::file_path, r.fileset.path)) return damaged("table file path has no terminator");
    if (r.code[0] == '\0') return damaged("no table code");

    const family_row* family = family_by_code(r.table_type);
    if (!family) return damaged(("equation family not " + family_codes_text()).c_str());
    // A code the custom slot holds too is read as the slot's (unless the
    // catalogue has it as well, which takes what either may pair with it).
    if (!family_fits_code(r.code, r.table_type, std::strcmp(r.code, r.slot.code) == 0)) {
        char what[64];
        std::snprintf(what, sizeof what, "equation family %d does not fit the table code", r.table_type);
        return damaged(what);
    }
    const double incr = static_cast<double>(r.curset.incr);
    if (!(std::isfinite(incr) && incr >= 0.001 && incr <= 1000.0))
        return damaged("increment not a number from 0.001 to 1000");
    if (r.curset.unit != 'C' && r.curset.unit != 'F') return damaged("unit not C or F");
    if (!in_range(r.curset.type, 0, 1)) return damaged("table type not 0 or 1");
    if (r.curset.low_f >= r.curset.high_f) return damaged("lowest temperature not below the highest");
    if (!in_range(r.printset.chars, 20, 999)) return damaged("characters per line not 20 to 999");
    if (!in_range(r.printset.lines, 15, 999)) return damaged("lines per page not 15 to 999");
    if (!in_range(r.printset.port, 0, 3)) return damaged("printer port not 0 to 3");
    if (!in_range(r.printset.paper, 0, 1)) return damaged("paper type not 0 or 1");
    if (!in_range(r.diskset.format, 0, 1)) return damaged("disk format not 0 or 1");
    if (!valid_file(r.diskset.name)) return damaged("invalid disk file name");
    if (!valid_file(r.fileset.name)) return damaged("invalid table file name");
    // Only the family in use says which custom set matters: files saved
    // before any custom entry carry zeros in the other one.
    if (family->custom_problem)
        if (const char* why = family->custom_problem({r.custompt, r.customits})) return damaged(why);

    out = r;
    return "";
}

// decode_tbl tests only the terminator of the slot's code, so a file with unusable numbers in its
// slot still decodes. Run this on a decoded record before using the slot as the table. TCR need
// only be finite, while R0 and the temperature limits must also lie in range.
std::string check_custom_slot(const tbl_record& r) {
    if (!std::isfinite(r.slot.r0) || !std::isfinite(r.slot.tcr))
        return damaged("custom table R0 or TCR not a number");
    // The R0 prompt's range: a file cannot give the custom table an R0 that
    // the dialog would have refused (0 or below gives no table at all).
    if (!r0_acceptable(static_cast<double>(r.slot.r0))) return damaged("custom table R0 not 0.99 to 6000 ohm");
    if (r.slot.tmin_f >= r.slot.tmax_f) return damaged("custom table: lowest temperature not below highest");
    return "";
}

} // namespace resitab
