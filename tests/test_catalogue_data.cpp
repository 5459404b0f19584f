// The bundled catalogue: read as the program reads it, and every entry
// checked against what the rest of the program needs of it.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "state/current.h"
#include "calc/units.h"
#include "app/tables.h"
#include "tests/test_calc_fixture.h"
#include "tests/cli_run.h"
#include "tests/harness.h"
#include "tests/oracle.h"

using namespace resitab;

namespace {

struct DataEntry {
    std::string code;
    float r0 = 0;
    float tcr = 0;
    int tmin_f = 0;
    int tmax_f = 0;
    std::string info;
};

std::string data_path() { return std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"; }

// The bundled file read by the program's own reader; error receives its
// message ("" when the whole file was read).
std::vector<DataEntry> load_bundled(std::string* error) {
    std::vector<DataEntry> entries;
    std::FILE* f = std::fopen(data_path().c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open " + data_path();
        return entries;
    }
    *error = read_catalogue(f);
    if (std::ferror(f)) *error += " (read error)";
    std::fclose(f);
    for (int16_t i = 0; i < ntables; ++i) {
        const table_entry& entry = table_list[static_cast<size_t>(i)];
        entries.push_back({entry.code, entry.r0, entry.tcr, entry.tmin_f, entry.tmax_f, entry.info ? entry.info : ""});
    }
    return entries;
}

using CatalogueData = CalcState;

TEST_F(CatalogueData, FileReadsAsTheLoaderReadsIt) {
    std::string error;
    const std::vector<DataEntry> entries = load_bundled(&error);
    EXPECT_EQ(error, "");
    ASSERT_GE(entries.size(), 15u) << data_path();
    EXPECT_LE(entries.size(), 100u);

    // One line per entry, no blank lines, plain decimal temperatures (a
    // leading zero would read as octal), no carriage returns or trailing
    // blanks that the status line would show.
    std::ifstream in(data_path());
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        ASSERT_LT(lines, entries.size());
        const DataEntry& e = entries[lines++];
        EXPECT_EQ(line.find('\r'), std::string::npos);
        ASSERT_FALSE(line.empty());
        EXPECT_NE(line.back(), ' ');
        std::vector<std::string> field;
        std::size_t start = 0;
        for (int i = 0; i < 5; ++i) {
            const std::size_t comma = line.find(',', start);
            ASSERT_NE(comma, std::string::npos);
            field.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
        for (size_t i : {3u, 4u}) {
            const std::string& s = field[i];
            const std::size_t digits = s.find_first_of("0123456789");
            ASSERT_NE(digits, std::string::npos);
            EXPECT_FALSE(s[digits] == '0' && digits + 1 < s.size()) << "leading zero: " << s;
            EXPECT_EQ(std::strtol(s.c_str(), nullptr, 10), i == 3 ? e.tmin_f : e.tmax_f);
        }
    }
    EXPECT_EQ(lines, entries.size());
}

TEST_F(CatalogueData, EveryEntryIsAUsableStandardCurve) {
    std::string error;
    const std::vector<DataEntry> entries = load_bundled(&error);
    EXPECT_EQ(error, "");
    ASSERT_GE(entries.size(), 15u);
    std::set<std::string> codes;
    std::set<curve_fn> curves;
    for (const DataEntry& e : entries) {
        SCOPED_TRACE(e.code);
        // Code: 1 to 3 characters, element letter first, unique, no custom
        // mark, no blanks.
        ASSERT_GE(e.code.size(), 1u);
        EXPECT_LE(e.code.size(), 3u);
        EXPECT_TRUE(codes.insert(e.code).second) << "duplicate code";
        EXPECT_EQ(e.code.find('X'), std::string::npos);
        EXPECT_EQ(e.code.find(' '), std::string::npos);
        const int16_t family = family_of_code(e.code.c_str());
        ASSERT_GE(family, 0) << "no element letter";
        EXPECT_TRUE(e.code.size() < 2 || e.code[1] != 'I' || e.code[0] == 'P')
            << "second letter I outside platinum";

        // Description: shown from column 1 of the 80-column status line by
        // the markup-aware writer.
        EXPECT_FALSE(e.info.empty());
        EXPECT_LE(e.info.size(), 79u);
        EXPECT_EQ(e.info.find_first_of("{}@"), std::string::npos);
        for (char ch : e.info) EXPECT_TRUE(ch >= ' ' && ch <= '~') << "non-ASCII description";

        EXPECT_GT(e.r0, 0.0f);
        ASSERT_LT(e.tmin_f, e.tmax_f);
        // Within the family's curve, as the oracle states it.
        const oracle::family* o = oracle::family_of(family);
        ASSERT_NE(o, nullptr) << family;
        const double lo = o->low_c, hi = o->high_c;
        const double tmin_c = f_to_c(e.tmin_f);
        const double tmax_c = f_to_c(e.tmax_f);
        EXPECT_GE(tmin_c, lo);
        EXPECT_LE(tmax_c, hi);

        // The TCR selects the curve: it lies in the family's window, and
        // the bound curve's mean slope from 0 to 100 degC is that TCR.
        const double tcr = static_cast<double>(e.tcr);
        const double r0 = static_cast<double>(e.r0);
        EXPECT_TRUE(tcr_selects_curve(family, tcr));
        EXPECT_GT(tcr, 1e-5);
        const curve c = bind_curve(*family_by_code(family), tcr, r0);
        ASSERT_NE(c.forward, nullptr);
        ASSERT_NE(c.inverse, nullptr);
        curves.insert(c.forward);
        // Sets of coefficients belong to Callendar-Van Dusen and nickel-iron
        // curves; the ITS-90 reference function takes none of its own.
        const bool has_set = family == family_pt_cvd || family == family_nife;
        EXPECT_EQ(c.has_coef, has_set);
        const double r100 = c.resistance(100);
        const double r_0 = c.resistance(0);
        EXPECT_NEAR((r100 / r_0 - 1) / 100, tcr, 1e-5);

        // Both table orientations compute every whole degree of the range,
        // the limits included: a real resistance, and a temperature back
        // from it within the curve's accuracy.
        double worst = 0;
        for (int deg_f = e.tmin_f; deg_f <= e.tmax_f; ++deg_f) {
            const double temp = f_to_c(deg_f);
            const double res = c.resistance(temp);
            ASSERT_GE(res, 0) << deg_f << " degF";
            ASSERT_LE(res, 9999) << deg_f << " degF";
            const double back = c.temperature(res);
            ASSERT_GT(back, -273) << deg_f << " degF";
            worst = std::fmax(worst, std::fabs(back - temp));
        }
        EXPECT_LT(worst, 0.05);
    }
    // Every curve the catalogue can offer is offered: each curve a family of
    // catalogue codes binds for some TCR (both nickel curves among them).
    std::set<curve_fn> offerable;
    for (const family_row& f : family_table())
        if (f.prefix)
            for (int tcr_e6 = 3000; tcr_e6 <= 8000; ++tcr_e6)
                offerable.insert(bind_curve(f, tcr_e6 * 1e-6, 100).forward);
    EXPECT_EQ(curves, offerable);
}

} // namespace

// P92 carries the TCR 0.00392, which selects the tcr392 set; its
// description states the alpha that set gives.  Its values through the
// program, against the equation evaluated by python3 from the set's
// coefficients.
TEST_F(CatalogueData, P92IsTheTcr392CurveAndSaysItsAlpha) {
    temp_dir dir(false);
    dir.write("RESITAB.DAT", cli_test::slurp(data_path()));
    const char* temps[] = {"-200", "-100", "-38.8344", "0", "0.01", "100", "419.527", "800"};
    std::string args = "convert P92";
    for (const char* t : temps) args += std::string(" ") + t + "C";
    args += " 50ohm 138.5ohm 370ohm";
    const cli_test::run_result r = cli_test::run_cli(args, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string script = "from mpmath import mp, mpf, findroot\nmp.dps = 40\n"
                         "A, B, C = mpf('0.0039848'), mpf('-5.87e-07'), mpf('-4e-12')\n"
                         "def R(t):\n    return 100 * (1 + A*t + B*t*t + (C*t**3*(t - 100) if t < 0 else 0))\n"
                         "print(mp.nstr((R(100) - R(0)) / (100 * R(0)), 8))\n";
    for (const char* t : temps) script += std::string("print(mp.nstr(R(mpf('") + t + "')), 17))\n";
    for (const char* ohm : {"50", "138.5", "370"})
        script += std::string("print(mp.nstr(findroot(lambda t: R(t) - ") + ohm + ", " +
                  (std::string(ohm) == "50" ? "-120" : "100") + "), 17))\n";
    const cli_test::run_result ref = cli_test::run_script("python3 - <<'END'\n" + script + "END");
    ASSERT_EQ(ref.status, 0) << "python3 with mpmath (Debian python3-mpmath): " << ref.err;
    std::istringstream want(ref.out), got(r.out);
    std::string alpha;
    want >> alpha;
    EXPECT_EQ(alpha, "0.0039261");
    std::string line;
    int i = 0;
    while (std::getline(got, line)) {
        SCOPED_TRACE(line);
        double w = 0;
        ASSERT_TRUE(want >> w);
        const double v = std::strtod(line.c_str(), nullptr);
        // Resistances to the last digits; temperatures as the two-step
        // inverse gives them below 0 degC.
        EXPECT_NEAR(v, w, i < 8 ? 1e-12 * std::fabs(w) : 1e-7);
        ++i;
    }
    EXPECT_EQ(i, 11);

    std::string error;
    for (const DataEntry& e : load_bundled(&error))
        if (e.code == "P92") {
            EXPECT_NE(e.info.find("alpha " + alpha + " "), std::string::npos) << e.info;
        }
}
