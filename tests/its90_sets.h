// Deviation coefficients for the tests of the ITS-90 subranges, one set per
// subrange (index n - 1 for subrange n).
#pragma once

#include "calc/its90_sub.h"

namespace resitab {

// Coefficients of the size calibration certificates give (an industrial
// thermometer for 4 and 8, standard thermometers for the rest), with every
// term large enough to matter at the subrange's ends.
inline const its90_deviation its90_sets[11] = {
    {1, {-2e-4, 1e-5, 1e-6, 5e-8, 3e-9, 2e-10, 1e-11}},
    {2, {-1.5e-4, 2e-5, 3e-6, -1e-6, 2e-7}},
    {3, {-1.8e-4, -3e-5, 4e-6}},
    {4, {-1.951465e-2, -1.742478e-4}},
    {5, {-2.8e-4, -3.2e-5}},
    {6, {-2.98e-4, -2.35e-5, 5.06e-6, 1.2e-5}},
    {7, {-2.98e-4, -2.35e-5, 5.06e-6}},
    {8, {-1.949075e-2, -2.148739e-4}},
    {9, {-1.6e-4, 1.1e-5}},
    {10, {-1.2e-4}},
    {11, {9e-5}},
};

} // namespace resitab
