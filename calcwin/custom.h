// The custom table: a new R0 for the current table, or custom platinum
// coefficients (Callendar-Van Dusen A, B, C or the ITS-90 deviation
// coefficients a4, b4, a8, b8).  An accepted entry fills the catalogue's
// custom slot, which becomes the current table (state/current.h:
// accept_r0, accept_cvd, accept_its).
#pragma once

#include "state/current.h"

namespace resitab {

// The Custom Table menu.  Esc restores the table that was current when the
// menu opened, with its family, code, range and binding.  The caller
// recomputes the range bounds and shows the view from its first value.
void custom_table();

// Each entry routine opens one window and returns with it still open; the
// caller closes it.

// R0 prompt.  1 when a value in 0.99..6000 ohm was accepted.
int enter_r0();

// Choice of coefficient form.  1 when coefficients were accepted.
int enter_pt_coeff();

// Callendar-Van Dusen form.  1 when A, B and C were accepted, 0 on Esc.
int enter_cvd_coeff();

// ITS-90 deviation form.  1 when a4, b4, a8 and b8 were accepted, 0 on Esc.
int enter_its_coeff();

// 1 when 3.8E-3 <= A <= 4.9E-3, -1E-6 <= B <= -1E-7 and -1E-11 <= C <= 0.1;
// otherwise shows the out-of-range window and gives 0.
int valid_cvd_coeff(double a, double b, double c);

// 1 when every value lies in -1..1; otherwise shows its window and gives 0.
int valid_its_coeff(double a4, double b4, double a8, double b8);

// The entries' state changes without their windows (accept_r0,
// accept_cvd, accept_its) are the current table's (state/current.h).

} // namespace resitab
