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

#include "calc/points.h"
#include "files/model_file.h"
#include "files/tblformat.h"
#include "platform/ports.h"
#include "state/globals.h"
#include "app/tables.h"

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


// The points-file reader: a refusal names its line (or says the file holds
// no points) and gives no points; an accepted file gives at least one
// point, each finite, at or above absolute zero, with a resistance above 0,
// uncertainties of 0 or more, and line numbers rising.  The same holds with
// every header-less unit.
inline void check_points(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (int units = 0; units < 3; ++units) {
        points_units u;
        u.t = units == 0 ? temp_unit::deg_c : units == 1 ? temp_unit::deg_f : temp_unit::kelvin;
        u.r = units == 2 ? res_unit::kohm : res_unit::ohm;
        const points_file f = read_points(text, u);
        if (!f.error.empty()) {
            if (!f.points.empty()) std::abort();
            if (f.error.rfind("line ", 0) != 0 && f.error.find("no points") == std::string::npos) std::abort();
            continue;
        }
        if (f.points.empty()) std::abort();
        int last_line = 0;
        for (const cal_point& p : f.points) {
            if (!std::isfinite(p.t_c) || !std::isfinite(p.r_ohm) || !std::isfinite(p.u_r) || !std::isfinite(p.u_t))
                std::abort();
            if (p.t_c < -273.15 - 1e-9 || !(p.r_ohm > 0) || p.u_r < 0 || p.u_t < 0) std::abort();
            if (p.line <= last_line) std::abort();
            last_line = p.line;
        }
    }
}

// The model-file reader: an accepted file holds a model or settings; its
// model is finite, with R0 above 0, a range with low below high, and a
// covariance of one row and column per parameter; its settings' strings
// are terminated inside their fields.  Written again, it reads back to the
// same text (nothing is lost or invented on the way).
inline void check_model(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)looks_like_model_file(text);
    model_document doc;
    const std::string why = model_from_json(text, doc);
    if (!why.empty()) {
        if (why.size() > 4096) std::abort(); // a message, not an echo of the file
        return;
    }
    if (!doc.has_model && !doc.has_settings) std::abort();
    if (doc.has_model) {
        const curve_model& m = doc.model;
        if (!std::isfinite(m.r0) || !(m.r0 > 0) || !(m.t_lo < m.t_hi)) std::abort();
        for (double v : m.cvd)
            if (!std::isfinite(v)) std::abort();
        for (double v : m.its)
            if (!std::isfinite(v)) std::abort();
        if (m.cov.size() != m.params.size() * m.params.size()) std::abort();
        for (double v : m.cov)
            if (!std::isfinite(v)) std::abort();
    }
    if (doc.has_settings) {
        const tbl_record& r = doc.settings;
        if (strnlen(r.code, sizeof r.code) >= sizeof r.code || strnlen(r.slot.code, sizeof r.slot.code) >= sizeof r.slot.code ||
            strnlen(r.diskset.path, sizeof r.diskset.path) >= sizeof r.diskset.path ||
            strnlen(r.fileset.path, sizeof r.fileset.path) >= sizeof r.fileset.path ||
            strnlen(r.diskset.name, sizeof r.diskset.name) >= sizeof r.diskset.name ||
            strnlen(r.fileset.name, sizeof r.fileset.name) >= sizeof r.fileset.name)
            std::abort();
    }
    const std::string once = model_to_json(doc);
    model_document again;
    if (!model_from_json(once, again).empty()) std::abort();
    if (model_to_json(again) != once) std::abort();
}

// The ports grammar on a settings file of any bytes: a refusal names the
// file and line and changes no mapping; every mapping it stores reads back
// the same from the form describe_mapping shows it in.
inline void check_ports(const uint8_t* data, size_t size) {
    static const char* const names[port_count] = {"LPT1", "LPT2", "COM1", "COM2"};
    reset_port_map();
    std::string why;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!parse_port_settings(text, "ports", why)) {
        if (why.rfind("ports line ", 0) != 0) std::abort();
        for (const port_mapping& m : port_map)
            if (m.kind != port_kind::unset) std::abort();
        return;
    }
    for (int i = 0; i < port_count; ++i) {
        const port_mapping& m = port_map[static_cast<size_t>(i)];
        if (m.kind == port_kind::unset) continue;
        int port = -1;
        port_mapping again;
        if (!parse_port_mapping(std::string(names[i]) + "=" + describe_mapping(m), port, again, why)) std::abort();
        if (port != i || again.kind != m.kind || again.target != m.target || again.line.speed != m.line.speed ||
            again.line.data_bits != m.line.data_bits || again.line.parity != m.line.parity ||
            again.line.stop_bits != m.line.stop_bits)
            std::abort();
        if (!known_line_speed(m.line.speed)) std::abort();
    }
    reset_port_map();
}

} // namespace resitab::fuzz
