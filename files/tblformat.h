// The table-file (.TBL) record: 271 bytes, little-endian, packed, in which
// the current table's settings, the printer, disk and table-file settings,
// the equation family, the custom table with both custom coefficient sets
// and the code of the current table are stored.  Every field is put and got
// one by one at its own offset, so the in-memory records (which hold
// pointers and padding) never reach a file.  Strings are NUL-terminated in
// their fields and the bytes after the terminator are written as 0; the
// three equation words and the custom slot's description word are written
// as 0 and ignored when read.
//
// Typical use:
//     tbl_bytes image = encode_tbl(state_record());       // saving
//     tbl_record r;
//     std::string why = decode_tbl(bytes, r);              // reading
//     if (!why.empty()) show why, change nothing
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/table_types.h"

namespace resitab {

inline constexpr std::size_t tbl_size = 271;
inline constexpr uint16_t tbl_signature = 0x1870;

using tbl_bytes = std::array<uint8_t, tbl_size>;


// The 271-byte image of r.  Text after a string's terminator, the equation
// references and the slot's description are not written (zeros instead).
tbl_bytes encode_tbl(const tbl_record& r);

// The message the reader shows for a file whose signature is wrong.
inline constexpr const char not_table_file_message[] = "This file is not a table file ";

// Decodes bytes (a whole file, or at least its first 272 bytes) into out
// and checks everything that can be checked without the catalogue.  Bytes
// after the first 271 are left over from a longer file that a save wrote
// over without truncating it, and are ignored.  Returns "" when the record
// is sound; otherwise the message to show (not_table_file_message for a
// file too short for a signature or with another one, else " Damaged table
// file: " and what is wrong), and out is then unspecified.  Refused: fewer
// than 271 bytes; a family the family table lacks, or one that does not
// fit the table code (family_fits_code; the code counts as the custom
// slot's when the slot holds it); an increment that is not a finite number
// in 0.001..1000; a unit other than 'C' or 'F'; a type other than 0 or 1; a
// lowest temperature not below the highest; characters per line outside
// 20..999, lines per page outside 15..999, a port outside 0..3, a paper
// type or a disk format outside 0..1; a string without its terminator
// inside its field; an empty table code; a disk or table-file name that
// valid_file refuses (an accepted name comes back upper case); custom
// Callendar-Van Dusen coefficients out of range when the family is 2, or
// ITS-90 deviation coefficients when it is 3.  Stored paths are not checked
// here: the reader replaces one that no longer names a directory.
std::string decode_tbl(std::string_view bytes, tbl_record& out);

// Checks the custom slot of a record whose table is the custom slot: R0 and
// TCR finite, R0 one the custom table's R0 prompt accepts (0.99..6000 ohm)
// and the lowest temperature below the highest.  "" when sound, else the
// message to show.  A slot that is not in use is not checked: files saved
// from catalogue tables carry whatever the slot held.
std::string check_custom_slot(const tbl_record& r);

} // namespace resitab
