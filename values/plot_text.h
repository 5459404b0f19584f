// The words of a curve's plot that the plot subcommand draws and the web
// page shows: its title, its axes, a tolerance band's legend and the
// refusal of a class it does not know.  Text is CP437, as in every figure.
#pragma once

#include <string>
#include <string_view>

#include "calc/tolerance.h"

namespace resitab {

struct plot_text {
    std::string title, x_label, y_label;
};

// The curve over temperature in unit ('C' or 'F'), or over resistance
// (by_resistance); with reference not empty, its deviation from that
// catalogue curve, in mohm at the same temperature or mK at the same
// resistance.
plot_text curve_plot_text(const std::string& reference, bool by_resistance, char unit);

// "Tolerance class A (wire-wound)", "Tolerance grade ASTM-B".
std::string tolerance_band_label(tol_class cls, element_build build);

// The class named, or the message when it names none.
std::string tolerance_class_of(std::string_view name, tol_class& out);

} // namespace resitab
