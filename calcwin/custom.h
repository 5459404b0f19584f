// The custom table: a new R0 for the current table, or custom platinum
// coefficients (Callendar-Van Dusen A, B, C or the ITS-90 deviation
// coefficients a4, b4, a8, b8).  An accepted entry fills the catalogue's
// custom slot, which becomes the current table.
#pragma once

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

// The checks and state changes of the entries, without their windows, for
// callers that take the values from elsewhere (the command line).

// r0_acceptable (calc/calc.h) is the R0 prompt's check.

// An accepted R0: the custom slot becomes a copy of the current table with
// this R0 and a code ending in X, and the current table.  No rebinding.
void accept_r0(double r0);
// Accepted coefficients: stored in custompt (customits), the slot becomes the
// "PX" ("PIX") table with the current table's R0 and the curve's whole range,
// bound and current, with its bounds computed.
void accept_cvd(double a, double b, double c);
void accept_its(double a4, double b4, double a8, double b8);

} // namespace resitab
