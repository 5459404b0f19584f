// The engine under tables for firmware: the converged inverse of every
// catalogue curve, and the codes of a range settled on the integer codes
// from both sides, for each kind of circuit.  (The tables themselves are
// checked code by code in test_firmware.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calc/circuit.h"
#include "calc/converged.h"
#include "calc/firmware.h"
#include "files/catalogue.h"
#include "harness.h"
#include "values/firmware_request.h"
#include "values/work_table.h"

namespace resitab {
namespace {

TEST(FirmwareEngine, ConvergedInverseOfEveryCatalogueCurve) {
    work_catalogue catalogue;
    ASSERT_EQ(parse_catalogue(file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"), catalogue.entries), "");
    for (std::size_t i = 0; i < catalogue.entries.size(); ++i) {
        const work_table table = table_of_entry(catalogue, i);
        SCOPED_TRACE(table.code());
        const curve c = table.table_curve();
        const auto [lo, hi] = table_limits(table, 'C');
        double family_worst = 0;
        for (int k = 0; k <= 40; ++k) {
            const double t = lo + (hi - lo) * k / 40;
            const double r = c.resistance(t);
            const double back = converged_temperature(c, r, lo, hi);
            // Back to the temperature the resistance came from, to the
            // forward's own rounding (its slope times a few ulps of r).
            EXPECT_NEAR(back, t, 1e-9) << t;
            family_worst = std::max(family_worst, std::fabs(c.temperature(r) - t));
        }
        RecordProperty("family_inverse_worst_" + table.code(), std::to_string(family_worst));
        // Past the curve's ends there is no temperature.
        EXPECT_TRUE(std::isnan(converged_temperature(c, c.resistance(hi) * 1.01, lo, hi)));
        EXPECT_TRUE(std::isnan(converged_temperature(c, c.resistance(lo) * 0.99, lo, hi)));
    }
}

TEST(FirmwareEngine, CodesOfARangeAreSettledOnTheIntegerCodes) {
    const char* circuits[] = {"ratio:rref=430,bits=15", "divider:pullup=4700,bits=12,oversample=16",
                              "divider:pulldown=1000,bits=12", "current:ma=1,gain=10,vref=2.5,bits=16"};
    for (const char* text : circuits) {
        SCOPED_TRACE(text);
        circuit c;
        ASSERT_EQ(read_circuit(text, c), "");
        for (int wires : {2, 4}) {
            c.wires = wires;
            c.lead_ohm = 0.3;
            // Ends that fall on a code's own resistance and between two.
            for (const double r_lo : {code_resistance(c, code_rises(c) ? 2000 : 3000), 100.0}) {
                const double r_hi = r_lo * 1.5;
                long long first, last;
                ASSERT_TRUE(codes_within(c, r_lo, r_hi, first, last));
                for (long long code : {first, last}) {
                    EXPECT_GE(code_resistance(c, code), r_lo);
                    EXPECT_LE(code_resistance(c, code), r_hi);
                }
                // The codes beside the ends lie outside.
                for (long long code : {first - 1, last + 1}) {
                    const double r = code_resistance(c, code);
                    EXPECT_TRUE(r < r_lo || r > r_hi || std::isnan(r)) << code;
                }
            }
        }
    }
}

} // namespace
} // namespace resitab
