// What the fuzz targets check on each input, shared with the test that
// replays the seed corpus and the regression inputs in every test run.
// Each check returns normally or aborts (the fuzzer then keeps the input).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "files/tblformat.h"
#include "shell/globals.h"
#include "shell/tables.h"

namespace resitab::fuzz {

// The table-file decoder: any message fits the error window, and a record
// it accepts encodes to bytes that decode to the same record again.
inline void check_tbl(const uint8_t* data, size_t size) {
    tbl_record r;
    const std::string why = decode_tbl(std::string_view(reinterpret_cast<const char*>(data), size), r);
    if (!why.empty()) {
        if (why.size() > 75) std::abort();
        return;
    }
    if (check_custom_slot(r).size() > 75) std::abort();
    const tbl_bytes once = encode_tbl(r);
    tbl_record again;
    if (!decode_tbl(std::string_view(reinterpret_cast<const char*>(once.data()), once.size()), again).empty())
        std::abort();
    if (encode_tbl(again) != once) std::abort();
}

// The catalogue reader: a catalogue it accepts keeps what the rest of the
// program relies on: codes of at most 3 characters, a finite R0 above 0, a
// finite TCR, the lowest temperature below the highest, a description of at
// most 79 characters, and the custom slot right after the empty entry.
inline void check_catalogue(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!read_catalogue(text).empty()) return;
    if (ntables < 1 || ntables > max_tables || cust != ntables + 1) std::abort();
    for (int16_t i = 0; i < ntables; ++i) {
        const table_entry& e = table_list[static_cast<size_t>(i)];
        if (strnlen(e.code, sizeof e.code) >= sizeof e.code) std::abort();
        if (!std::isfinite(e.r0) || !(e.r0 > 0.0f) || !std::isfinite(e.tcr)) std::abort();
        if (e.tmin_f >= e.tmax_f) std::abort();
        if (!e.info || std::strlen(e.info) > 79) std::abort();
    }
}

} // namespace resitab::fuzz
