// The tests' independent computations: python3 scripts of tests/ (40-digit
// mpmath evaluations written from the scale's text) fed a line per case.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"

namespace resitab {

// Runs tests/<script> with the lines given on its standard input; one
// number per line, NaN for "none".  Fails the test when python3 or mpmath
// cannot run it.
inline std::vector<double> reference_values(const std::string& script, const std::vector<std::string>& lines) {
    std::string input;
    for (const std::string& l : lines) input += l + "\n";
    const cli_test::run_result r = cli_test::run_script(
        "python3 '" + std::string(RESITAB_SOURCE_DIR) + "/tests/" + script + "' <<'END'\n" + input + "END");
    EXPECT_EQ(r.status, 0) << "python3 with mpmath (Debian python3-mpmath) must run " << script << ": " << r.err;
    std::vector<double> got;
    std::istringstream out(r.out);
    std::string word;
    while (out >> word) got.push_back(word == "none" ? NAN : std::strtod(word.c_str(), nullptr));
    EXPECT_EQ(got.size(), lines.size());
    got.resize(lines.size(), NAN);
    return got;
}

// A double as the scripts read it back exactly.
inline std::string g17(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

} // namespace resitab
