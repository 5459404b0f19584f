#include "calcwin/custom.h"

#include <algorithm>
#include <cstring>

#include "calc/calc.h"
#include "state/current.h"
#include "calc/units.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "state/globals.h"
#include "ui/messages.h"
#include "tool/box.h"
#include "tool/color.h"
#include "tool/fltpt.h"
#include "tool/getstrs.h"
#include "tool/putxy.h"
#include "tool/select.h"

namespace resitab {

namespace {

table_entry& current() { return current_entry(); }
table_entry& slot() { return table_list[static_cast<size_t>(cust)]; }

void format_r0(char* s) { fltpt(current().r0, s, 8, 0.01f, 1E10f); }

// A coefficient field's text: 12 characters and the NUL.
struct coeff_text {
    char s[13];
};

// Everything an accepted entry may change, as it was when the menu opened.
struct table_state {
    int16_t t, table_type;
    char last_code[4];
    int16_t low_f, high_f;
    table_entry slot; // its info is never written here, so not restored
    double custompt[3], customits[4];
};

table_state remember() {
    table_state s{};
    s.t = t;
    s.table_type = table_type;
    std::memcpy(s.last_code, last_code, sizeof s.last_code);
    s.low_f = curset.low_f;
    s.high_f = curset.high_f;
    s.slot = slot();
    std::copy(std::begin(custompt), std::end(custompt), s.custompt);
    std::copy(std::begin(customits), std::end(customits), s.customits);
    return s;
}

// Makes the remembered table current again with its family, code, range and
// binding.  When that table was the custom slot itself, the slot and the
// coefficient sets it depends on come back too, so that the table in use is
// the one the status line still shows.
void restore(const table_state& s) {
    t = s.t;
    table_type = s.table_type;
    std::memcpy(last_code, s.last_code, sizeof last_code);
    curset.low_f = s.low_f;
    curset.high_f = s.high_f;
    if (s.t == cust) {
        copy_entry_values(slot(), s.slot);
        std::copy(std::begin(s.custompt), std::end(s.custompt), custompt);
        std::copy(std::begin(s.customits), std::end(s.customits), customits);
    }
    bind_current();
}

// Runs a coefficient form until the values are valid or the user presses
// Esc.  The fields keep what was typed when the form comes back.
template <size_t N>
bool run_coeff_form(int16_t row, coeff_text (&text)[N], double (&value)[N], bool (*valid)(const double*)) {
    char* fields[N];
    int16_t maxlen[N];
    for (size_t i = 0; i < N; ++i) {
        fields[i] = text[i].s;
        maxlen[i] = 12;
    }
    for (;;) {
        if (getstrs(48, row, to_int16(N), fields, maxlen) == K_ESC) return false;
        for (size_t i = 0; i < N; ++i) value[i] = text_to_double(text[i].s);
        if (valid(value)) return true;
    }
}

bool cvd_valid(const double* v) { return valid_cvd_coeff(v[0], v[1], v[2]) == 1; }
bool its_valid(const double* v) { return valid_its_coeff(v[0], v[1], v[2], v[3]) == 1; }

// The out-of-range window: shown until any key, which is consumed whole.
void out_of_range(int y2, const char* text) {
    openwindow(28, 13, 53, y2, " Error ", " Press Return ");
    putwindow(text);
    read_key_code();
    closewindow();
}

void rewrite_status_line() {
    show_status_row("{R/T Table:}  Custom table", cust);
    con_textattr(NORMAL);
}

} // namespace

void custom_table() {
    static const int16_t choice[] = {'p', 'r', 'c', K_ESC, 0};
    const table_state before = remember();
    bool changed = false;
    openwindow(40, 2, 70, 6, " Custom Table ", "");
    for (;;) {
        putmsg("Change R0°C or enter platinum coefficients"_cp437);
        for (int y = 3; y <= 5; ++y)
            for (int x = 41; x <= 69; ++x) video_at(x - 1, y - 1) = cell{' ', static_cast<uint8_t>(BOX)};
        char r0_text[9];
        format_r0(r0_text);
        putwindow("{P}rint Screen\n{R}0°C:  @ Ω\n{C}ustom platinum coefficients\n"_cp437, {r0_text});

        const int16_t result = select(41, 3, 0, 3, 3, 29, ret0, choice, nullptr);
        if (result == 1) {
            if (enter_r0()) changed = true;
            closewindow();
        } else if (result == 2) {
            if (enter_pt_coeff()) changed = true;
            closewindow();
        } else if (result == 0) {
            if (changed) rewrite_status_line();
            closewindow();
            return;
        } else { // Esc
            if (changed) restore(before);
            closewindow();
            return;
        }
    }
}

int enter_r0() {
    char text[9];
    format_r0(text);
    openwindow(42, 5, 80, 7, " Base resistance ", "");
    putwindow("Enter R0°C from 1 to 1000 Ω: "_cp437);
    if (getstring(71, 6, 8, text) == K_ESC) return 0;
    // The prompt names 1 to 1000; the accepted range is wider.
    const double r0 = text_to_double(text);
    if (!r0_acceptable(r0)) return 0;
    accept_r0(r0);
    return 1;
}

int enter_pt_coeff() {
    static const int16_t choice[] = {'c', 'i', K_ESC, 0};
    openwindow(42, 6, 72, 9, " Platinum Coefficients ", "");
    putwindow("{C}allendar Van-Dusen equation\n{I}TS-90 equation\n");
    const int16_t result = select(43, 7, 0, 2, 2, 29, ret0, choice, nullptr);
    int accepted = 0;
    if (result == 0) {
        accepted = enter_cvd_coeff();
        closewindow();
    } else if (result == 1) {
        accepted = enter_its_coeff();
        closewindow();
    }
    return accepted;
}

int enter_cvd_coeff() {
    putmsg("Press Return after entering C.  ESC cancels.");
    coeff_text text[3];
    for (int i = 0; i < 3; ++i) fltpt(custompt[i], text[i].s, 12, 1E-15f, 1E10f);
    openwindow(44, 8, 61, 13, " Coefficients ", "");
    putwindow("A:\nB\nC:\n(Ex: '3.9e-3')");
    double value[3];
    if (!run_coeff_form(9, text, value, cvd_valid)) return 0;
    accept_cvd(value[0], value[1], value[2]);
    return 1;
}

int enter_its_coeff() {
    putmsg("Press Return after entering.  ESC cancels.");
    coeff_text text[4];
    for (int i = 0; i < 4; ++i) fltpt(customits[i], text[i].s, 12, 1E-15f, 1E10f);
    openwindow(43, 9, 61, 15, " Coefficients ", "");
    putwindow("A4:\nB4\nA8:\nB8:\n(Ex: '1.5e-4')");
    double value[4];
    if (!run_coeff_form(10, text, value, its_valid)) return 0;
    accept_its(value[0], value[1], value[2], value[3]);
    return 1;
}

int valid_cvd_coeff(double a, double b, double c) {
    if (cvd_coeff_in_range(a, b, c)) return 1;
    out_of_range(19, "Values are out of range.\nAllowable values are:\nA:  3.8E-3  to  4.9E-3\n"
                     "B: -1E-6    to  -1E-7\nC: -1E-11   to   0.1");
    return 0;
}

int valid_its_coeff(double a4, double b4, double a8, double b8) {
    if (its_coeff_in_range(a4, b4, a8, b8)) return 1;
    out_of_range(17, "Values are out of range.\nCoefficients must be\nbetween -1 and 1.");
    return 0;
}

} // namespace resitab
