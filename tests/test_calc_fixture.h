// Shared fixture of the equation-engine tests: every test starts from the
// program-start state of the global records and of the engine's own state.
#pragma once

#include <gtest/gtest.h>

#include "calc/calc.h"
#include "state/globals.h"
#include "app/resitab.h"

namespace resitab {

inline void reset_calc_state() { reset_program_state(); }

// The coefficients of a custom ITS-90 curve with customits as they are
// now, in the engine's layout (valid until the next call).
inline const double* custom_its_coef() {
    static curve c;
    c = bind_curve(*family_by_code(family_custom_its), 0, 100, {nullptr, customits});
    return c.coef.data();
}

class CalcState : public ::testing::Test {
protected:
    void SetUp() override { reset_calc_state(); }
    void TearDown() override { reset_calc_state(); }
};

// One call of a curve function and its expected result.  A tolerance of 0
// asks for the exact double (error results, exact branch points).
struct CurveCase {
    const char* what;
    curve_fn fn;
    double x;
    double tcr;
    const double* coef;
    double r0;
    double want;
    double tol;
};

inline void check_cases(const CurveCase* begin, const CurveCase* end) {
    for (const CurveCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        const double got = c->fn(c->x, c->tcr, c->coef, c->r0);
        if (c->tol == 0) EXPECT_EQ(got, c->want);
        else EXPECT_NEAR(got, c->want, c->tol);
    }
}

template <std::size_t N> void check_cases(const CurveCase (&cases)[N]) {
    check_cases(cases, cases + N);
}

} // namespace resitab
