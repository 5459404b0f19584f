// Unit conversion of whole-degF limits and the first-column bounds.

#include <cstring>

#include "state/current.h"
#include "calc/units.h"
#include "tests/test_calc_fixture.h"

using namespace resitab;

namespace {

using UnitsConvert = CalcState;
using UnitsMinMax = CalcState;

// Each case is (degF - 32) * 5 / 9 taken to the nearest whole degree. The negative ones tell
// rounding from its neighbours: 31 gives -0.56 and so -1, where truncation would give 0, and 30
// gives -1.11 and so -1, where rounding down would give -2.
TEST_F(UnitsConvert, WholeDegreesRoundedHalfAwayFromZero) {
    struct Case {
        int16_t deg_f;
        char unit;
        int16_t want;
    };
    // The 16-bit ends are here because -32768 - 32 is -32800, which no longer fits int16_t, so the
    // difference needs a wider type.
    const Case cases[] = {
        {32, 'C', 0},      {33, 'C', 1},     {31, 'C', -1},     {30, 'C', -1},
        {29, 'C', -2},     {-40, 'C', -40},  {-328, 'C', -200}, {1562, 'C', 850},
        {-309, 'C', -189}, {932, 'C', 500},  {0, 'C', -18},     {1, 'C', -17},
        {-459, 'C', -273}, {212, 'F', 212},  {-328, 'F', -328}, {32767, 'F', 32767},
        {212, 'c', 100},   {32767, 'C', 18186}, {-32768, 'C', -18222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.deg_f << " " << c.unit);
        EXPECT_EQ(tconvert(c.deg_f, c.unit), c.want);
    }
}

TEST_F(UnitsConvert, FirstColumnValue) {
    table_list[0] = table_entry{"P1", 100.0f, 0.00385f, -328, 1562, nullptr};
    t = 0;
    table_type = family_pt_cvd;
    // The curve is made from the entry, so the entry has to be filled first.
    bound_curve = entry_curve(table_list[0], family_pt_cvd);
    curset.type = 0;
    curset.unit = 'C';
    // 33 degF is 0.56 degC, so a temperature in the first column is already rounded to a whole
    // degree.
    EXPECT_EQ(convert_to_unit(33), 1.0);
    EXPECT_EQ(convert_to_unit(31), -1.0);
    curset.unit = 'F';
    EXPECT_EQ(convert_to_unit(33), 33.0);
    // Resistance first: the resistance at 5/9 degC, not rounded.
    curset.type = 1;
    // Rounding to 1 degC first would give about 100.39, far outside the tolerance.
    EXPECT_NEAR(convert_to_unit(33), 100.217093, 5e-7);
    EXPECT_EQ(convert_to_unit(32), 100.0);
    // An error result of the curve passes through.
    EXPECT_EQ(convert_to_unit(1600), -1.0);
}

// The limits are whole degF whatever the unit; the wanted bounds are in the first column's own
// quantity, degrees for type 0 and ohms for type 1. A minimum of 0 with a maximum of -1 means no
// rows.
struct MinMaxCase {
    const char* what;
    const char* code;
    int16_t family;
    float r0;
    float tcr;
    int16_t type;
    char unit;
    int16_t low_f, high_f;
    int16_t want_min, want_max;
};

const MinMaxCase min_max_cases[] = {
    {"temperature first, degC", "P1", 0, 100, 0.00385f, 0, 'C', -328, 1562, -200, 850},
    {"temperature first, degF", "P1", 0, 100, 0.00385f, 0, 'F', -328, 1562, -328, 1562},
    {"temperature first, degC, fractions", "P1", 0, 100, 0.00385f, 0, 'C', 31, 33, -1, 1},
    {"resistance first, alpha 0.00385", "P1", 0, 100, 0.00385f, 1, 'C', -328, 1562, 18, 391},
    {"resistance first ignores the unit", "P1", 0, 100, 0.00385f, 1, 'F', -328, 1562, 18, 391},
    {"resistance first, r0 1000", "P10", 0, 1000, 0.00385f, 1, 'C', 32, 212, 1000, 1385},
    {"resistance first, copper", "C1", 4, 10, 0.00427f, 1, 'C', -148, 500, 5, 22},
    // A curve's no-value answer is no bound: the end moves inward to the
    // first whole degF with a resistance (-328 degF is -200 degC, 18.49 ohm;
    // 1562 degF 850 degC; -112 degF -80 degC, 60.49 ohm for DIN nickel), and
    // a curve with none leaves no rows.
    {"copper TCR the curve rejects", "C1", 4, 10, 0.2f, 1, 'C', -148, 500, 0, -1},
    {"limits beyond the curve", "P1", 0, 100, 0.00385f, 1, 'C', -400, 1600, 18, 391},
    {"DIN nickel below -80 degC", "N1", 6, 100, 0.00618f, 1, 'C', -120, 356, 60, 224},
    {"resistance above the 16-bit range", "P1", 0, 10000, 0.00385f, 1, 'C', 32, 1562, 10000,
     32767},
};

TEST_F(UnitsMinMax, BoundsOfTheFirstColumn) {
    for (const MinMaxCase& c : min_max_cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves all rows, so without this a row would start from the state the last
        // one left.
        reset_globals();
        table_list[3] = table_entry{"", c.r0, c.tcr, c.low_f, c.high_f, nullptr};
        // The code is a char array, which a pointer cannot initialise, so it is copied in before
        // entry_curve gets the entry.
        std::strcpy(table_list[3].code, c.code);
        t = 3;
        table_type = c.family;
        bound_curve = entry_curve(table_list[3], c.family);
        curset.type = c.type;
        curset.unit = c.unit;
        curset.low_f = c.low_f;
        curset.high_f = c.high_f;
        set_min_max();
        EXPECT_EQ(curset.min, c.want_min);
        EXPECT_EQ(curset.max, c.want_max);
    }
}

TEST_F(UnitsMinMax, NoBoundCurveYet) {
    // Program start: no table, nothing bound.
    curset.type = 1;
    curset.low_f = 0;
    curset.high_f = 100;
    set_min_max();
    EXPECT_EQ(curset.min, 0); // no rows
    EXPECT_EQ(curset.max, -1);
    curset.type = 0;
    set_min_max();
    // Temperature first needs no curve: 0 degF is -17.8 and 100 degF is 37.8 degC. The test sets
    // no unit, so these values rely on the fixture starting in Celsius.
    EXPECT_EQ(curset.min, -18);
    EXPECT_EQ(curset.max, 38);
}

} // namespace
