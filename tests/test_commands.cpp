// The subcommands of the built program: list, table and convert run as a
// subprocess, their outputs read back by independent parsers (Python's csv
// module for CSV, nlohmann-json for JSON) and compared with the engine's own
// values, their messages and exit statuses, closed pipes and full disks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/calc.h"
#include "state/current.h"
#include "state/record.h"
#include "calc/units.h"
#include "calcwin/custom.h"
#include "ui/disk.h"
#include "ui/print.h"
#include "app/tables.h"
#include "calcwin/quickcalc.h"
#include "cli_run.h"
#include "dialog_fixture.h"
#include "files/tblformat.h"
#include "golden.h"
#include "harness.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "tool/fltpt.h"

namespace resitab {

using cli_test::count_lines;
using cli_test::run_cli;
using cli_test::run_script;

namespace {

// Runs the built program in temporary directories and checks what it prints against values worked
// out in this process by the same curve functions. A work_dir supplies the catalogue, and run_cli
// or run_script runs a command line there and gives back status, standard output and standard
// error. CSV goes through parse_csv_independently, and expected rows come from the closures that
// forward and inverse build. Two tests also drive the interactive program's code on shared global
// settings, so they start it afresh for each case and choose the table before changing unit, range
// or layout.
std::string shipped_catalogue() { return cli_test::slurp(RESITAB_SOURCE_DIR "/data/RESITAB.DAT"); }

// The catalogue file the shipped program carries, in a directory of its own,
// so that each test can also put a catalogue of its choice there.
struct work_dir {
    temp_dir dir{false};
    explicit work_dir(const std::string& catalogue = shipped_catalogue()) {
        // An empty text writes no file at all, which differs from a catalogue of one blank line:
        // that one is written and later refused as holding no tables.
        if (!catalogue.empty()) dir.write("RESITAB.DAT", catalogue);
    }
    const std::string& path() const { return dir.path; }
};

// CSV parsed by Python's csv module (strict RFC 4180 quoting): each row's
// fields, numbers given back as the exact double they read as.
struct parsed_csv {
    // The column labels, cut at the '|' the Python script joins them with, so a label must not
    // itself contain that sign.
    std::vector<std::string> header;
    // An empty CSV field is nullopt, which keeps "no value" apart from every number, zero
    // included.
    std::vector<std::vector<std::optional<double>>> rows;
};

// The script prints the labels on one line and then each row as hexadecimal floats, which strtod
// reads back without rounding, so callers may compare with ==. Empty fields are printed as '-'
// because the rows are split at white space here and a blank field would otherwise vanish. With
// strict=True malformed quoting raises an error, which shows as a non-zero status.
parsed_csv parse_csv_independently(const std::string& csv) {
    temp_dir dir(false);
    dir.write("t.csv", csv);
    dir.write("read.py",
              "import csv, sys\n"
              "with open(sys.argv[1], newline='') as f:\n"
              "    rows = list(csv.reader(f, strict=True))\n"
              "print('|'.join(rows[0]))\n"
              "for r in rows[1:]:\n"
              "    print(' '.join(float(x).hex() if x != '' else '-' for x in r))\n");
    auto r = run_script("python3 read.py t.csv", dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    parsed_csv out;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    // For "a|b" the first pass takes "a" and sets start to 2; the second finds no bar and takes
    // the rest, "b". The last label is thus stored before the loop ends.
    for (size_t start = 0;;) {
        size_t bar = line.find('|', start);
        out.header.push_back(line.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::optional<double>> row;
        // Only a field that is exactly "-" means empty; a negative number such as -0x1.9p+7 is
        // longer and goes to strtod.
        std::string f;
        while (fields >> f) row.push_back(f == "-" ? std::nullopt : std::optional(std::strtod(f.c_str(), nullptr)));
        out.rows.push_back(row);
    }
    return out;
}

// What the engine gives for a row, called directly (not through the
// program's binding), with the no-value answers as nullopt.
using engine_fn = std::function<std::optional<double>(double)>;

// The closure copies the pointer coef, not the numbers behind it, so the array must outlive the
// closure; the callers pass the engine's global sets, or nullptr for curves called without
// coefficients. A unit other than 'C' is read as Fahrenheit and converted first, since the curves
// take degrees Celsius.
engine_fn forward(curve_fn f, const double* coef, float tcr, float r0, char unit = 'C') {
    return [=](double v) -> std::optional<double> {
        const double c = unit == 'C' ? v : f_to_c(v);
        const double r = f(c, tcr, coef, r0);
        // A negative answer means no value. The comparison is also false for NaN, so that becomes
        // nullopt too.
        return r >= 0 ? std::optional(r) : std::nullopt;
    };
}

// The mirror of forward: v is a resistance, and the unit applies to the answer instead of the
// argument.
engine_fn inverse(curve_fn f, const double* coef, float tcr, float r0, char unit = 'C') {
    return [=](double v) -> std::optional<double> {
        double temp = f(v, tcr, coef, r0);
        // Tested in degC before any conversion, because a real Fahrenheit answer may lie below
        // -273: -300 degF is about -184.4 degC. The negated form also catches NaN.
        if (!(temp >= -273.0)) return std::nullopt;
        if (unit == 'F') temp = c_to_f(temp);
        // Adding 0.0 turns a negative zero into a plain zero and changes no other number.
        return temp + 0.0;
    };
}

// CP437 text with CR LF as UTF-8 with LF: the signs converted, control
// characters (line feeds, form feeds) kept as they are.
std::string utf8_lf(const std::string& cp437_crlf) {
    std::string out;
    for (size_t i = 0; i < cp437_crlf.size(); ++i) {
        const char c = cp437_crlf[i];
        // Only a CR directly before an LF is dropped; a lone CR stays in the text and would show
        // up as a difference.
        if (c == '\r' && i + 1 < cp437_crlf.size() && cp437_crlf[i + 1] == '\n') continue;
        // Plain char may be signed, and then a byte such as 0xF8, the degree sign in CP437, would
        // compare as negative and pass for ASCII; hence the cast. Each high byte is converted by
        // itself, as CP437 has one byte a character.
        out += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : cp437::to_utf8(std::string(1, c));
    }
    return out;
}

} // namespace

// --- list ----------------------------------------------------------------

// A catalogue code as its data line gives it may carry blanks before the
// comma (they belong to the code as read); every output names the code
// without them, and a typed code finds it.
TEST(CommandList, ACodePaddedInTheDataFileIsWrittenWithoutItsBlanks) {
    std::string catalogue = shipped_catalogue();
    catalogue.insert(0, "P7 ,100,0.00385,-328,1562,Padded before its comma\nC8 , 10, 0.00427, -148, 500,Padded, blanks after the comma too\n");
    work_dir dir(catalogue);
    const auto json = run_cli("list --format json", dir.path());
    ASSERT_EQ(json.status, 0) << json.err;
    const auto tables = nlohmann::json::parse(json.out)["tables"];
    EXPECT_EQ(tables[0]["code"], "P7");
    EXPECT_EQ(tables[1]["code"], "C8");
    const auto csv = run_cli("list --format csv", dir.path());
    EXPECT_NE(csv.out.find("\nP7,Platinum,100,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\nC8,Copper,10,"), std::string::npos) << csv.out;
    const auto table = run_cli("table p7 -f json --from 0 --to 1", dir.path());
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(nlohmann::json::parse(table.out)["table"]["code"], "P7");
}

TEST(CommandList, TextCsvAndJsonDescribeTheSameCatalogue) {
    work_dir dir;
    auto text = run_cli("list", dir.path());
    auto csv = run_cli("list --format csv", dir.path());
    auto json = run_cli("list -f JSON", dir.path());
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(csv.status, 0) << csv.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(text.err + csv.err + json.err, "");

    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["format"], "resitab-catalogue");
    EXPECT_EQ(doc["version"], 1);
    // Every member of an entry is a column, with its label, in order.
    const auto& j = doc["tables"];
    ASSERT_EQ(j.size(), shipped_codes().size());
    std::vector<std::string> keys;
    for (const auto& c : doc["columns"]) {
        keys.push_back(c["key"]);
        EXPECT_FALSE(c["label"].get<std::string>().empty());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "element", "r0_ohm", "tcr_per_degC", "range_degC", "range_degF",
                                              "curve", "description", "alpha_per_degC", "delta", "beta"}));
    const auto ordered = nlohmann::ordered_json::parse(json.out); // outlives the loop over its tables
    for (const auto& e : ordered["tables"]) {
        std::vector<std::string> members;
        for (const auto& [k, v] : e.items()) members.push_back(k);
        EXPECT_EQ(members, keys) << e["code"];
    }
    const int entries = static_cast<int>(shipped_codes().size());
    EXPECT_EQ(count_lines(text.out), 1 + entries); // a heading and one line an entry
    EXPECT_EQ(j[0]["code"], "P1");
    EXPECT_EQ(j[0]["element"], "Platinum");
    EXPECT_EQ(j[0]["r0_ohm"], 100);
    EXPECT_EQ(j[0]["range_degC"], nlohmann::json::parse("[-200,850]"));
    EXPECT_EQ(j[0]["range_degF"], nlohmann::json::parse("[-328,1562]"));
    // R0 and TCR are the shortest text of their float, not of its double.
    EXPECT_NE(json.out.find("\"r0_ohm\":100,\"tcr_per_degC\":0.00385,"), std::string::npos);
    EXPECT_NE(csv.out.find("\nP1,Platinum,100,0.00385,-200,850,-328,1562,tcr385,"), std::string::npos);

    // The curve each entry binds to, one per kind of binding.
    std::map<std::string, std::string> curve;
    for (const auto& e : j) curve[e["code"]] = e["curve"];
    EXPECT_EQ(curve["P1"], "tcr385");
    EXPECT_EQ(curve["PE1"], "tcr385055");
    EXPECT_EQ(curve["PEK"], "tcr385055");
    EXPECT_EQ(curve["P93"], "tcr3923");
    EXPECT_EQ(curve["P75"], "tcr375");
    EXPECT_EQ(curve["PIS"], "its90");
    EXPECT_EQ(curve["C1"], "copper");
    EXPECT_EQ(curve["F6"], "tcr518");
    EXPECT_EQ(curve["F1"], "tcr527");
    EXPECT_EQ(curve["N1"], "din_nickel");
    EXPECT_EQ(curve["N2"], "us_nickel");

    // Callendar's alpha, delta and beta of the platinum CVD curves, from
    // the bound set (tcr385: A 3.908e-3, B -5.8019e-7, C -4.2735e-12).
    const double alpha = 3.908e-3 - 100 * 5.8019e-7;
    EXPECT_NEAR(j[0]["alpha_per_degC"].get<double>(), alpha, 1e-15);
    EXPECT_NEAR(j[0]["delta"].get<double>(), 1e4 * 5.8019e-7 / alpha, 1e-12);
    EXPECT_NEAR(j[0]["beta"].get<double>(), 1e8 * 4.2735e-12 / alpha, 1e-12);
    for (const auto& e : j)
        EXPECT_EQ(e["alpha_per_degC"].is_null(), e["curve"] == "its90" || e["element"] != "Platinum") << e["code"];
    // The IEC 60751:2008 set (A 3.9083e-3, B -5.775e-7, C -4.183e-12):
    // alpha 0.00385055, delta 1.49979, beta 0.108634; the text list shows
    // them to six digits.
    ASSERT_EQ(j[4]["code"], "PE1");
    EXPECT_NEAR(j[4]["alpha_per_degC"].get<double>(), 0.00385055, 1e-15);
    EXPECT_NEAR(j[4]["delta"].get<double>(), 1e4 * 5.775e-7 / 0.00385055, 1e-12);
    EXPECT_NEAR(j[4]["beta"].get<double>(), 1e8 * 4.183e-12 / 0.00385055, 1e-12);
    EXPECT_NE(text.out.find("\nPE1   Platinum          100  0.00385055  -200..850     -328..1562    tcr385055    "
                            "1.49979   0.108634  Platinum Pt100, IEC 60751:2008"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\nP1    Platinum          100  0.00385     -200..850     -328..1562    tcr385       "
                            "1.50699   0.111001  Platinum Pt100, DIN 43760 / IEC 751 (1983)"),
              std::string::npos);

    // Descriptions hold commas: the CSV quotes them, and every record reads
    // back with all ten fields.
    temp_dir tmp(false);
    tmp.write("l.csv", csv.out);
    tmp.write("n.py", "import csv\nrows = list(csv.reader(open('l.csv', newline=''), strict=True))\n"
                      "print(len(rows), set(len(r) for r in rows), rows[1][9])\n");
    auto check = run_script("python3 n.py", tmp.path);
    EXPECT_EQ(check.out, std::to_string(1 + entries) +
                             " {13} Platinum Pt100, DIN 43760 / IEC 751 (1983), alpha 0.00385, industrial\n");
}

// --- table: CSV and JSON ------------------------------------------------------

// On a terminal (a pseudo-terminal of the width asked, from script(1)) the
// text form fits the width: the columns of least use go first, then the
// description is cut with "…"; a terminal wide enough, a pipe and a file
// get the whole lines.
TEST(CommandList, OnATerminalTheLinesFitItsWidth) {
    work_dir dir;
    const std::string whole = run_cli("list", dir.path()).out;
    ASSERT_NE(whole.find("DELTA"), std::string::npos);
    const auto on_terminal = [&](std::size_t columns) {
        auto r = run_script("export B; script -qec \"stty cols " + std::to_string(columns) +
                                " rows 30; \\\"$B\\\" list\" /dev/null </dev/null",
                            dir.path());
        std::string out;
        for (char c : r.out)
            if (c != '\r') out += c;
        return out;
    };
    const auto widest = [](const std::string& text) {
        std::size_t most = 0, n = 0;
        for (char c : text) {
            if (c == '\n') {
                most = std::max(most, n);
                n = 0;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++n;
            }
        }
        return most;
    };
    for (const std::size_t columns : {40u, 80u, 120u}) {
        SCOPED_TRACE(columns);
        const std::string shown = on_terminal(columns);
        EXPECT_EQ(count_lines(shown), count_lines(whole));
        EXPECT_LE(widest(shown), columns) << shown;
        EXPECT_EQ(shown.rfind("CODE  ELEMENT      R0 (ohm)  TCR", 0), 0u) << shown;
        EXPECT_NE(shown.find("\u2026\n"), std::string::npos) << "a line cut where it was too long";
        EXPECT_EQ(shown.find("DELTA"), std::string::npos) << "delta and beta go first";
    }
    const std::string at_80 = on_terminal(80);
    EXPECT_EQ(at_80.substr(0, at_80.find('\n')), "CODE  ELEMENT      R0 (ohm)  TCR         RANGE (degC)  DESCRIPTION");
    EXPECT_EQ(widest(at_80), 80u) << "the description fills the line";
    EXPECT_EQ(on_terminal(widest(whole)), whole) << "wide enough: the whole lines";
    EXPECT_NE(on_terminal(widest(whole) - 1), whole);
}

TEST(CommandTable, CsvReadsBackToTheEnginesValuesInEveryRow) {
    // The row count is (last - first) / increment + 1: P1 from -200 to 850 by 0.5 gives 1050 / 0.5
    // + 1 = 2101. The steps are powers of two, so first + i * incr has no rounding error and the
    // first column can be compared exactly. Resistance-first tables begin on a whole ohm, such as
    // 69 for N1. The lower-case "p93" and "-u f" also check that case does not matter there.
    const struct {
        const char* args;
        const char* header;
        double first, incr;
        size_t rows;
        engine_fn value;
    } cases[] = {
        {"P1 -f csv -i 0.5", "temperature (degC)|resistance (ohm)", -200, 0.5, 2101,
         forward(pt_resistance, tcr385, 0.00385f, 100)},
        {"p93 -f csv -u F -i 2", "temperature (degF)|resistance (ohm)", -328, 2, 901,
         forward(pt_resistance, tcr3923, 0.003923f, 100, 'F')},
        {"PI1 -f csv -i 0.25", "temperature (degC)|resistance (ohm)", -200, 0.25, 3441,
         forward(its_pt_resistance, nullptr, 0.003925f, 100)},
        {"C1 -f csv --orientation r-t -i 0.125", "resistance (ohm)|temperature (degC)", 5, 0.125, 137,
         inverse(cu_temperature, nullptr, 0.00427f, 10)},
        {"F6 -f csv", "temperature (degC)|resistance (ohm)", -100, 1, 306,
         forward(nife_resistance, tcr518, 0.00518f, 604)},
        {"N1 -f csv --orientation r-t -u f", "resistance (ohm)|temperature (degF)", 69, 1, 156,
         inverse(din_ni_temperature, nullptr, 0.00618f, 100, 'F')},
        {"N2 -f csv --from 0 --to 100", "temperature (degC)|resistance (ohm)", 0, 1, 101,
         forward(us_ni_resistance, nullptr, 0.00672f, 120)},
    };
    work_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = run_cli(std::string("table ") + c.args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.find('\r'), std::string::npos); // LF line ends
        const parsed_csv csv = parse_csv_independently(r.out);
        EXPECT_EQ(csv.header[0] + "|" + csv.header[1], c.header);
        ASSERT_EQ(csv.rows.size(), c.rows);
        size_t empty = 0;
        for (size_t i = 0; i < csv.rows.size(); ++i) {
            const auto& row = csv.rows[i];
            const double v = c.first + static_cast<double>(i) * c.incr; // exact for these steps
            // A first field read as empty fails here too, because nullopt never equals a number.
            ASSERT_EQ(row[0], v) << "row " << i;
            const auto want = c.value(v);
            // A row without a value keeps both fields, the second one empty, so the column count
            // does not depend on the curve.
            if (!want) {
                ++empty;
                ASSERT_EQ(row.size(), 2u) << "row " << i;
                ASSERT_FALSE(row[1]) << "row " << i; // an empty field
            } else {
                ASSERT_EQ(row.size(), 2u) << "row " << i;
                ASSERT_EQ(*row[1], *want) << "row " << i; // to the bit
            }
        }
        // Only a resistance-first table's whole-ohm ends fall outside.
        if (std::string(c.args).find("r-t") == std::string::npos) {
            EXPECT_EQ(empty, 0u);
        }
    }
}

// The increment has to be taken as the decimal number typed. Going through a float, or letting
// binary residue through to the text, would change both the row count and the printed values.
TEST(CommandTable, FirstColumnStepsByTheIncrementAsTyped) {
    work_dir dir;
    // 0.1 as typed: 850 is the last row (the float 0.1 would give
    // 849.9999625608325), and 3 steps from 0 read 0.3.
    auto r = run_cli("table P1 -f csv -i 0.1", dir.path());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(count_lines(r.out), 1 + 10501);
    EXPECT_NE(r.out.find("\n-199.7,"), std::string::npos);
    EXPECT_NE(r.out.find("\n850,390.2612725\n"), std::string::npos);
    // As doubles, 3 * 0.1 is 0.30000000000000004, so a plain product printed in full would fail
    // here.
    auto from0 = run_cli("table P1 -f csv -i 0.1 --from 0 --to 1", dir.path());
    EXPECT_NE(from0.out.find("\n0.3,"), std::string::npos) << from0.out;
    // 1,000,001 rows at 0.00105.
    auto fine = run_cli("table P1 -f csv -i 0.00105", dir.path());
    ASSERT_EQ(fine.status, 0);
    // 1050 / 0.00105 is 1,000,000 steps, plus the starting row and the heading. The row looked for
    // next is the last but one, 850 - 0.00105.
    EXPECT_EQ(count_lines(fine.out), 1 + 1000001);
    EXPECT_NE(fine.out.find("\n849.99895,"), std::string::npos);
    // Fewer decimals when asked.
    auto three = run_cli("table P1 -f csv --from 0 --to 1 -d 3", dir.path());
    // The option -d fixes the decimals of both columns and keeps trailing zeros; at 1 degC the
    // resistance, about 100.39074, rounds to 100.391.
    EXPECT_EQ(three.out, "temperature (degC),resistance (ohm)\n0.000,100.000\n1.000,100.391\n");
}

TEST(CommandTable, JsonCarriesTheCurveAndNullsOutsideIt) {
    work_dir dir;
    auto r = run_cli("table N1 -f json --orientation r-t", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["format"], "resitab-table");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["columns"], nlohmann::json::parse(R"j([{"key":"resistance_ohm","label":"resistance (ohm)"},
        {"key":"temperature_degC","label":"temperature (degC)"}])j"));
    const auto& j = doc["table"];
    EXPECT_EQ(j["code"], "N1");
    EXPECT_EQ(j["element"], "Nickel");
    EXPECT_EQ(j["r0_ohm"], 100);
    EXPECT_EQ(j["family"], "nickel");
    EXPECT_EQ(j["curve"], "din_nickel");
    // The nickel curve is called without a coefficient set, so the member is present but null.
    EXPECT_TRUE(j["coefficients"].is_null());
    EXPECT_EQ(j["unit"], "degC");
    EXPECT_EQ(j["orientation"], "r-t");
    // The range stays in temperature even when resistance leads; the rows below run from 69 to 224
    // ohm.
    EXPECT_EQ(j["range"]["from"], -60);
    EXPECT_EQ(j["range"]["to"], 180);
    // Searched as text to check the digits themselves: 0.00618 has no exact float, and the float
    // widened to double would print with more digits.
    EXPECT_NE(r.out.find("\"tcr_per_degC\":0.00618,"), std::string::npos);
    const auto& rows = doc["rows"];
    ASSERT_EQ(rows.size(), 156u);
    EXPECT_EQ(j["count"], 156);
    const engine_fn temp = inverse(din_ni_temperature, nullptr, 0.00618f, 100);
    for (size_t i = 0; i < rows.size(); ++i) {
        const double ohm = 69.0 + static_cast<double>(i);
        ASSERT_EQ(rows[i][0].get<double>(), ohm);
        const auto want = temp(ohm);
        if (want)
            ASSERT_EQ(rows[i][1].get<double>(), *want) << i;
        else
            ASSERT_TRUE(rows[i][1].is_null()) << i; // never -1 or -1000
    }
    // The first and last whole ohms, 69 and 224, lie just beyond the curve's ends, so both null
    // cases really occur in the loop above.
    EXPECT_TRUE(rows.front()[1].is_null());
    EXPECT_TRUE(rows.back()[1].is_null());

    auto pt = nlohmann::json::parse(run_cli("table P1 -f json --from 0 --to 1", dir.path()).out)["table"];
    EXPECT_EQ(pt["family"], "Callendar-Van Dusen");
    // Compared without a tolerance: the JSON must carry enough digits to read back as the very
    // same double.
    EXPECT_EQ(pt["coefficients"]["A"].get<double>(), tcr385[0]);
    EXPECT_EQ(pt["coefficients"]["B"].get<double>(), tcr385[1]);
    EXPECT_EQ(pt["coefficients"]["C"].get<double>(), tcr385[2]);

    // A custom curve: the coefficients as accepted, R0 applied after them.
    auto custom = run_cli("table P1 -f json --cvd 0.0039,-6e-7,-4e-12 --r0 500 --from 0 --to 2", dir.path());
    ASSERT_EQ(custom.status, 0) << custom.err;
    const auto custom_doc = nlohmann::json::parse(custom.out);
    const auto& c = custom_doc["table"];
    EXPECT_EQ(c["code"], "PX");
    EXPECT_EQ(c["family"], "custom Callendar-Van Dusen");
    EXPECT_EQ(c["r0_ohm"], 500);
    EXPECT_TRUE(c["tcr_per_degC"].is_null()); // "Custom TCR"
    EXPECT_EQ(c["coefficients"]["A"].get<double>(), 0.0039);
    const double coef[3] = {0.0039, -6e-7, -4e-12};
    // Row 2 is 2 degC, the rows starting at 0 and stepping by 1. The custom table has no TCR, so
    // the direct call passes 0 for it and hands the typed coefficients over as doubles.
    EXPECT_EQ(custom_doc["rows"][2][1].get<double>(), pt_resistance(2.0, 0.0, coef, 500.0));

    // Custom ITS-90 deviation coefficients: the slot PIX over -189..500 degC.
    auto its = run_cli("table PI1 -f json --its 1.5e-4,-2e-5,3e-5,-4e-6 --r0 25.5", dir.path());
    ASSERT_EQ(its.status, 0) << its.err;
    const auto its_doc = nlohmann::json::parse(its.out);
    const auto& i = its_doc["table"];
    EXPECT_EQ(i["code"], "PIX");
    EXPECT_EQ(i["family"], "custom ITS-90");
    EXPECT_EQ(i["r0_ohm"], 25.5);
    // The four numbers after --its fill a4, b4, a8 and b8 in the order typed.
    EXPECT_EQ(i["coefficients"], nlohmann::json::parse(R"({"a4":1.5e-4,"b4":-2e-5,"a8":3e-5,"b8":-4e-6})"));
    EXPECT_EQ(i["range"]["from"], -189);
    EXPECT_EQ(i["range"]["to"], 500);
    // One row a degree from -189 to 500, both ends included: 500 + 189 + 1.
    EXPECT_EQ(its_doc["rows"].size(), 690u);
}

// --- table: printer and column -------------------------------------------------

TEST(CommandTable, ColumnAndPrinterFileFormsAreByteExact) {
    work_dir dir;
    // Every entry must end in --file-form, because the loop cuts the command line off from that
    // option to get the terminal form.
    const struct {
        const char* golden;
        const char* args;
    } cases[] = {
        {"cli_column_p1.rtd", "table P1 --from 0 --to 10 --file-form"},
        {"cli_column_n1_rt_f.rtd", "table n1 --orientation r-t -u F --file-form"},
        {"cli_printer_p1_21.rtd", "table P1 -f printer --from 0 --to 30 --lines 21 --file-form"},
        {"cli_printer_c1_132.rtd", "table C1 -f printer --chars 132 --lines 32 -i 10 --file-form"},
        {"cli_printer_pis_f.rtd", "table PIS -f printer -u F -i 10 --file-form"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto file_form = run_cli(c.args, dir.path());
        ASSERT_EQ(file_form.status, 0) << file_form.err;
        expect_golden(c.golden, file_form.out);
        // The terminal form is the same text in UTF-8 with plain newlines.
        std::string args = c.args;
        args.erase(args.find(" --file-form"));
        auto terminal = run_cli(args, dir.path());
        // Only the character set and the line ends may differ; the conversion keeps form feeds, so
        // page breaks are compared as well.
        EXPECT_EQ(terminal.out, utf8_lf(file_form.out));
    }
}

// --lines takes what gives pages as long as asked or shorter: 5 heading
// lines and (lines - 10) / 11 blocks of 11, the printed document's page
// rule; 21 is the fewest with a block (20 is refused, see Commands).
TEST(CommandTable, PrinterPagesAreNoLongerThanAsked) {
    work_dir dir;
    for (const int lines : {21, 31, 32, 66, 999}) {
        SCOPED_TRACE(lines);
        auto r = run_cli("table P1 -f printer --lines " + std::to_string(lines), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string first_page = r.out.substr(0, r.out.find('\f'));
        EXPECT_EQ(count_lines(first_page), 5 + 11 * ((lines - 10) / 11));
    }
}

// The file form is byte for byte the .RTD file the interactive program's
// disk output writes for the same settings, in both layouts (the printer
// layout being the printed document).
TEST(CommandTable, FileFormIsTheDiskOutputsFile) {
    const struct {
        const char* code;
        char unit;
        int16_t type;
        float incr;
        int from, to; // in unit
        int16_t format, chars, lines;
        double r0; // a custom R0, 0 for none
        const char* args;
        int16_t custom = 0; // custom coefficients: family_custom_cvd (A, B, C) or family_custom_its
        std::array<double, 4> k{};
    } cases[] = {
        {"P1", 'C', 0, 1.0f, -200, 850, 1, 80, 66, 0, "P1"},
        {"P1", 'C', 0, 1.0f, -200, 850, 0, 80, 66, 0, "p1 -f printer"},
        {"PI1", 'F', 1, 10.0f, -328, 1220, 0, 132, 40, 0, "PI1 -f printer -u F --orientation r-t -i 10 --chars 132 --lines 40"},
        {"C1", 'C', 1, 0.1f, -100, 260, 1, 80, 66, 0, "C1 --orientation r-t -i 0.1"},
        {"F6", 'C', 0, 10.0f, -50, 150, 0, 20, 21, 0, "F6 -f printer -i 10 --from -50 --to 150 --chars 20 --lines 21"},
        {"N2", 'F', 0, 1.0f, -100, 400, 1, 80, 66, 0, "N2 -u F --from -100 --to 400"},
        {"P10", 'C', 0, 10.0f, -200, 850, 0, 80, 66, 6000, "P10 --r0 6000 -f printer -i 10"},
        {"P10", 'C', 0, 10.0f, -200, 850, 1, 80, 66, 6000, "P10 --r0 6000 -i 10"},
        {"P1", 'C', 0, 10.0f, -200, 850, 0, 80, 66, 0, "P1 --cvd 0.0039,-6e-7,-4e-12 -f printer -i 10",
         family_custom_cvd, {0.0039, -6e-7, -4e-12}},
        {"P1", 'C', 1, 1.0f, -200, 850, 1, 80, 66, 250, "P1 --cvd 0.0039,-6e-7,-4e-12 --r0 250 --orientation r-t",
         family_custom_cvd, {0.0039, -6e-7, -4e-12}},
        {"PI1", 'F', 0, 1.0f, -309, 932, 1, 80, 66, 0, "PI1 --its 1.5e-4,-2e-5,3e-5,-4e-6 -u F",
         family_custom_its, {1.5e-4, -2e-5, 3e-5, -4e-6}},
        {"PIS", 'C', 1, 1.0f, -189, 500, 0, 132, 66, 0, "PIS --its 1.5e-4,-2e-5,3e-5,-4e-6 --orientation r-t -f printer --chars 132",
         family_custom_its, {1.5e-4, -2e-5, 3e-5, -4e-6}},
    };
    work_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        fresh_program();
        ASSERT_EQ(read_catalogue(shipped_catalogue()), "");
        int16_t n = 0;
        while (n < ntables && std::strcmp(table_list[static_cast<size_t>(n)].code, c.code) != 0) ++n;
        ASSERT_LT(n, ntables);
        make_current(n);
        // As the custom-table dialogs take them: coefficients first, then R0.
        if (c.custom == family_custom_cvd) accept_cvd(c.k[0], c.k[1], c.k[2]);
        if (c.custom == family_custom_its) accept_its(c.k[0], c.k[1], c.k[2], c.k[3]);
        if (c.r0 > 0) accept_r0(c.r0);
        curset.unit = c.unit;
        curset.type = c.type;
        curset.incr = c.incr;
        ASSERT_EQ(check_range(c.from, c.to, c.unit, current_entry(), curset.low_f, curset.high_f), nullptr);
        set_min_max();
        printset.chars = c.chars;
        printset.lines = c.lines;
        temp_dir out(false);
        std::snprintf(diskset.path, sizeof diskset.path, "%s", out.path.c_str());
        std::strcpy(diskset.name, "T");
        diskset.format = c.format;
        ASSERT_EQ(run_until_end(print_to_disk), ended::returned);
        const std::string rtd = cli_test::slurp(out.path + "/T.RTD");
        ASSERT_GT(rtd.size(), 100u);

        auto r = run_cli(std::string("table ") + c.args + " --file-form", dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == rtd) << "the command line's bytes differ from the .RTD file (" << r.out.size()
                                  << " against " << rtd.size() << " bytes)";
    }
}

TEST(CommandTable, ColumnCountRuleAndTenMillionRows) {
    work_dir dir;
    // With the float 0.1 the quotient falls just short: 10,500 value lines,
    // the last one 849.9.
    auto r = run_cli("table P1 -i 0.1", dir.path());
    ASSERT_EQ(r.status, 0);
    // Two heading lines come before the values. The float nearest 0.1 is about 0.1000000015, so
    // 1050 divided by it is just under 10500; the whole part, 10499, plus the first row makes
    // 10500. The CSV form of the same table has 10501 rows, so the two forms count differently and
    // neither rule may be put in place of the other.
    EXPECT_EQ(count_lines(r.out), 2 + 10500);
    EXPECT_NE(r.out.find("\n  849.9  390.232\n"), std::string::npos);
    EXPECT_EQ(r.out.find("  850.0 "), std::string::npos);
    // Any increment from 0.001 up.
    EXPECT_EQ(count_lines(run_cli("table P1 -i 0.001 --from 0 --to 1", dir.path()).out), 2 + 1000);
    // 7.5 is exact as a float, so 30 / 7.5 is exactly 4 and the end is kept: 0, 7.5, 15, 22.5 and
    // 30. The float for 0.001 is slightly too large, so the case above stops one row short of 1
    // degC.
    EXPECT_EQ(count_lines(run_cli("table P1 -i 7.5 --from 0 --to 30", dir.path()).out), 2 + 5);
}

TEST(CommandTable, TableFileSettingsAreTheDefaults) {
    // A table file saved with F, 10 degrees, 32..212 degF, resistance first
    // and 132 characters per line; the options override what they name.
    dialog::start(dialog::P1);
    // All of these settings have to be in place before state_record() is called below, since the
    // saved image is built from its result.
    curset.unit = 'F';
    curset.incr = 10.0f;
    curset.low_f = 32;
    curset.high_f = 212;
    curset.type = 0;
    printset.chars = 132;
    printset.lines = 40;
    const tbl_bytes image = encode_tbl(state_record());
    work_dir dir(dialog::catalogue);
    dir.dir.write("SAVED.TBL", std::string(image.begin(), image.end()));
    // The same image under the name of a subcommand; it is opened below as ./table, where the path
    // keeps it from being taken for the command.
    dir.dir.write("table", std::string(image.begin(), image.end()));

    auto csv = run_cli("table SAVED.TBL -f csv", dir.path());
    ASSERT_EQ(csv.status, 0) << csv.err;
    // 32 to 212 by 10 is 19 rows, plus the heading. The command gives no range, step or unit, so
    // this count depends on the file's settings being used.
    EXPECT_EQ(count_lines(csv.out), 1 + 19);
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')), "temperature (degF),resistance (ohm)");
    EXPECT_NE(csv.out.find("\n212,"), std::string::npos);
    auto overridden = run_cli("table ./SAVED.TBL -f csv -u C -i 50 --from 0 --to 100", dir.path());
    EXPECT_EQ(count_lines(overridden.out), 4);
    EXPECT_NE(overridden.out.find("\n0,100\n50,"), std::string::npos) << overridden.out;
    // With P1's coefficients this is 100 * (1 + 0.3908 - 0.0058019) = 138.49981, printed without
    // trailing digits.
    EXPECT_NE(overridden.out.find("\n100,138.49981\n"), std::string::npos) << overridden.out;
    // The printer settings come with it: 6 columns of 2 blocks.
    auto printer = run_cli("table ./table -f printer", dir.path());
    ASSERT_EQ(printer.status, 0) << printer.err;
    // The first form feed is also the last character, so the output holds exactly one page and
    // ends with it.
    EXPECT_EQ(printer.out.find('\f'), printer.out.size() - 1); // one page
    // The heading is everything before the blank line that leads to the first value, 32.0.
    // Counting the temperature label inside it gives the number of columns, without depending on
    // their spacing.
    const std::string heading = printer.out.substr(0, printer.out.find("\n\n    32.0"));
    size_t columns = 0;
    for (size_t at = heading.find("T (°F)"); at != std::string::npos; at = heading.find("T (°F)", at + 1))
        ++columns;
    EXPECT_EQ(columns, 6u) << heading;
    EXPECT_EQ(count_lines(printer.out.substr(0, printer.out.find('\f'))), 5 + 22);
    // No -u is given: 100 ohm is 0 degC on this curve, and the answer comes as 32 degF because the
    // file's unit applies to convert as well.
    auto convert = run_cli("convert SAVED.TBL 100ohm", dir.path());
    EXPECT_EQ(convert.out, "32 degF\n");

    // A damaged or foreign file is a status-2 refusal naming the file.
    dir.dir.write("BAD.TBL", "not a table file at all");
    auto bad = run_cli("table BAD.TBL", dir.path());
    EXPECT_EQ(bad.status, 2);
    // Calling rfind with position 0 can match only at the start, so this tests for a prefix; the
    // same form is used for the other messages.
    EXPECT_EQ(bad.err.rfind("resitab: BAD.TBL: ", 0), 0u) << bad.err;
    auto missing = run_cli("table NONE.TBL", dir.path());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("NONE.TBL: cannot open"), std::string::npos) << missing.err;
}

// A table file whose family contradicts its table's code would show one
// curve under another's name (a P93 file of family 4 gave copper values):
// refused as damaged, while the pairs the program makes are read.
TEST(CommandTable, AFamilyThatContradictsTheCodeIsADamagedFile) {
    dialog::start(dialog::P1);
    work_dir dir;
    auto file = [&](const char* name, const char* code, int16_t family, const char* slot_code = "PX") {
        tbl_record r = state_record();
        std::strcpy(r.code, code);
        r.table_type = family;
        std::strcpy(r.slot.code, slot_code);
        r.slot.r0 = 10.0f;
        r.slot.tcr = 0.00427f;
        r.slot.tmin_f = -148;
        r.slot.tmax_f = 500;
        const tbl_bytes image = encode_tbl(r);
        dir.dir.write(name, std::string(image.begin(), image.end()));
    };
    file("P93C.TBL", "P93", family_copper);
    file("P1CUSTOM.TBL", "P1", family_custom_cvd);
    file("N1NIFE.TBL", "N1", family_nife);
    file("CXNICKEL.TBL", "CX", family_nickel, "CX"); // C1 with a new R0, bound as nickel
    for (const char* name : {"P93C.TBL", "P1CUSTOM.TBL", "N1NIFE.TBL", "CXNICKEL.TBL"}) {
        const auto r = run_cli(std::string("convert ") + name + " -100F", dir.path());
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find(std::string(name) + ": Damaged table file: equation family "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(" does not fit the table code"), std::string::npos) << r.err;
    }
    // The same tables with their own families read, and give the catalogue's
    // (and a 10 ohm copper curve's) values.
    file("P93.TBL", "P93", family_pt_cvd);
    file("P1.TBL", "P1", family_pt_cvd);
    file("N1.TBL", "N1", family_nickel);
    file("CX.TBL", "CX", family_copper, "CX");
    for (const auto& [name, same] : {std::pair{"P93.TBL", "P93"}, {"P1.TBL", "P1"}, {"N1.TBL", "N1"}}) {
        const auto r = run_cli(std::string("convert ") + name + " 0F 100C", dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, run_cli(std::string("convert ") + same + " 0F 100C", dir.path()).out) << name;
    }
    const auto cx = run_cli("convert CX.TBL -100F", dir.path());
    EXPECT_EQ(cx.status, 0) << cx.err;
    EXPECT_EQ(cx.out, run_cli("convert C1 --r0 10 -100F", dir.path()).out);
}

// A resistance-first table's rows are resistances: the curve's no-value
// answer at an end of the range (-1000) is never one.  The end moves inward
// to the first whole degF with a resistance; a curve with none has no rows.
TEST(CommandTable, AResistanceFirstTableNeverStartsAtANoValue) {
    work_dir dir;
    // This deviation has no value at the cold end of the range (-309 degF).
    const std::string its = "table PI1 --its 0.5,-1,0,0 -f csv ";
    const auto tr = run_cli(its + "--unit F --increment 1", dir.path());
    ASSERT_EQ(tr.status, 0) << tr.err;
    std::istringstream lines(tr.out);
    std::string line, first_value;
    std::getline(lines, line);
    while (std::getline(lines, line) && first_value.empty()) first_value = line.substr(line.find(',') + 1);
    ASSERT_FALSE(first_value.empty());
    ASSERT_NE(tr.out.find("\n-309,\n"), std::string::npos) << "the cold end has no value";
    const auto rt = run_cli(its + "--orientation r-t", dir.path());
    ASSERT_EQ(rt.status, 0) << rt.err;
    const long first_row = std::strtol(rt.out.c_str() + rt.out.find('\n') + 1, nullptr, 10);
    EXPECT_EQ(first_row, static_cast<long>(std::floor(std::strtod(first_value.c_str(), nullptr)))) << rt.out;

    // No resistance anywhere: no rows, nothing but the header.
    dir.dir.write("flat.json", R"({"format": "resitab-model", "version": 2, "model": {"kind": "its90-subranges",
 "R_TPW_ohm": 100, "subranges": [{"subrange": 10, "coefficients": {"a10": 0.999999}}],
 "range": {"low": 0.01, "high": 156.5985, "unit": "degC"}}})");
    const auto none = run_cli("table flat.json --orientation r-t -f csv", dir.path());
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out, "resistance (ohm),temperature (degC)\n");
    const auto json = run_cli("table flat.json --orientation r-t -f json", dir.path());
    EXPECT_NE(json.out.find("\"count\":0}"), std::string::npos) << json.out;
    EXPECT_EQ(json.out.find("-1000"), std::string::npos) << json.out;
}

// --- convert -----------------------------------------------------------------

// convert gives what quick calc shows for the same table and value: the
// same acceptance, and the same number at quick calc's precision.
// A negative answer keeps its sign however few decimals show it; one that
// rounds to zero shows none (P1: 99.6 ohm is -1.024 degC, 99.99 ohm
// -0.0256 degC).
TEST(CommandConvert, TheSignOfANegativeAnswerAtFewDecimals) {
    work_dir dir;
    const auto r = run_cli("convert P1 99.6ohm -d 0; \"$B\" convert P1 99.99ohm -d 1; \"$B\" convert P1 99.9ohm -d 1",
                           dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-1 degC\n0.0 degC\n-0.3 degC\n");
}

// convert gives what quick calc shows for the same table and value: the
// same acceptance, and the same number at quick calc's precision.
TEST(CommandConvert, AgreesWithQuickCalc) {
    // The cases carry no expected answers. Whether a value is accepted, and the number shown for
    // it, are read from the quick calc screen, and convert has to agree. The last four sit close
    // to P1's ends: 18.49 and 390.27 ohm lie just beyond the resistances printed for -200 and 850
    // degC, while 18.4936 and 390.2613 are those resistances rounded.
    const struct {
        int16_t table;
        char unit;       // the table's unit in quick calc
        bool resistance; // the value is typed in the resistance field
        const char* typed;
        const char* arg; // the same value for convert
    } cases[] = {
        {dialog::P1, 'C', false, "100", "100C"},      {dialog::P1, 'C', false, "-200", "-200C"},
        {dialog::P1, 'C', false, "850.5", "850.5C"},  {dialog::P1, 'F', false, "212", "212F"},
        {dialog::P1, 'F', false, "1563", "1563F"},    {dialog::P1, 'C', true, "138.5", "138.5ohm"},
        {dialog::P1, 'F', true, "138.5", "138.5ohm"}, {dialog::P1, 'C', true, "500", "500ohm"},
        {dialog::C1, 'C', false, "25", "25C"},        {dialog::C1, 'C', true, "12", "12ohm"},
        {dialog::N1, 'F', false, "-76", "-76F"},      {dialog::N1, 'C', true, "150", "150ohm"},
        {dialog::PI1, 'C', true, "30", "30ohm"},      {dialog::P10, 'C', false, "0.01", "0.01C"},
        // The resistances at the ends give the end temperatures, although
        // their inverses land just outside.
        {dialog::P1, 'C', true, "18.4936", "18.4936ohm"}, {dialog::P1, 'F', true, "390.2613", "390.2613ohm"},
        {dialog::P1, 'C', true, "18.49", "18.49ohm"},     {dialog::P1, 'C', true, "390.27", "390.27ohm"},
    };
    work_dir dir(dialog::catalogue);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.arg << " as " << c.unit);
        dialog::start(c.table);
        curset.unit = c.unit;
        std::vector<int16_t> keys;
        // The cursor starts in the resistance field, so a temperature needs one step down before
        // it is typed.
        if (!c.resistance) keys.push_back(K_DOWN);
        for (const char* p = c.typed; *p; ++p) keys.push_back(*p);
        keys.push_back(K_RETURN);
        headless_keys(keys);
        // The dialog keeps asking for keys, so it ends when the prepared ones are used up. The
        // screen and window count stay as the last key left them, which is what the next lines
        // read.
        ASSERT_EQ(run_until_end(calculate), ended::out_of_keys);
        // A single open window is taken as acceptance, any other number as a refusal. This has to
        // be read before the next dialog::start.
        const bool accepted = nwind == 1;
        const std::string shown = dialog::cells(49, c.resistance ? 4 : 3, 10);

        const std::string code = table_list[static_cast<size_t>(c.table)].code;
        auto r = run_cli("convert " + code + " " + c.arg + " -u " + c.unit, dir.path());
        ASSERT_EQ(r.status == 0, accepted) << r.out << r.err;
        // A refused value leaves standard output empty and gives one error line naming the table,
        // so a script never reads a number that quick calc would not show.
        if (!accepted) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(count_lines(r.err), 1);
            EXPECT_EQ(r.err.rfind("resitab: " + code + ": ", 0), 0u) << r.err;
            continue;
        }
        const std::string unit = c.resistance ? (c.unit == 'F' ? " degF\n" : " degC\n") : " ohm\n";
        ASSERT_GT(r.out.size(), unit.size());
        ASSERT_EQ(r.out.substr(r.out.size() - unit.size()), unit);
        // The parse stops at the blank before the unit, which was checked separately above.
        const double value = std::strtod(r.out.c_str(), nullptr);
        char quick[16];
        // The command prints full precision and the dialog a short field, so the number goes
        // through fltpt and is padded to the ten cells read from the screen. The comparison is
        // then between texts, and rounding has to agree as well.
        fltpt(value, quick, 8, 0.001f, 10000.0f);
        EXPECT_EQ(std::string(quick) + std::string(10 - std::strlen(quick), ' '), shown);
    }
}

TEST(CommandConvert, FullPrecisionBothWaysAndFromStandardInput) {
    work_dir dir;
    auto r = run_cli("convert P1 100C 212F 138.50554ohm -40degC", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const double r100 = pt_resistance(100.0, 0.00385f, tcr385, 100.0);
    const double t138 = pt_temperature(138.50554, 0.00385f, tcr385, 100.0);
    char want[256];
    std::snprintf(want, sizeof want, "%.17g ohm\n%.17g ohm\n", r100, r100);
    std::istringstream lines(r.out);
    std::string a, b, c, d;
    std::getline(lines, a);
    std::getline(lines, b);
    std::getline(lines, c);
    std::getline(lines, d);
    EXPECT_EQ(std::strtod(a.c_str(), nullptr), r100);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::strtod(c.c_str(), nullptr), t138);
    EXPECT_EQ(c.substr(c.find(' ')), " degC");
    EXPECT_EQ(std::strtod(d.c_str(), nullptr), pt_resistance(-40.0, 0.00385f, tcr385, 100.0));

    // Each end's resistance, as printed, gives that end back when the
    // inverse lands just outside it, and the inverse's own answer (never
    // replaced) when it lands inside (platinum, both nickels, both units).
    int at_limit = 0;
    for (const char* end : {"P1 -200C", "P1 850C", "P1 1562F", "N1 -60C", "N1 180C", "N2 -112F", "N2 260C"}) {
        SCOPED_TRACE(end);
        const std::string code(end, std::strchr(end, ' '));
        const std::string unit = std::string(" -u ") + end[std::strlen(end) - 1];
        auto ohm = run_cli(std::string("convert ") + end, dir.path());
        ASSERT_EQ(ohm.status, 0) << ohm.err;
        const std::string printed = ohm.out.substr(0, ohm.out.find(' '));
        auto back = run_cli("convert " + code + " " + printed + "ohm" + unit, dir.path());
        ASSERT_EQ(back.status, 0) << back.err;
        const std::string limit(std::strchr(end, ' ') + 1, std::strlen(end) - code.size() - 2);
        const bool f = end[std::strlen(end) - 1] == 'F';
        EXPECT_EQ(back.out.substr(back.out.find(' ')), f ? " degF\n" : " degC\n");
        const double got = std::strtod(back.out.c_str(), nullptr), end_value = std::strtod(limit.c_str(), nullptr);
        EXPECT_LE(std::fabs(got - end_value), f ? 0.0011 * 1.8 : 0.0011) << back.out;
        EXPECT_TRUE(end_value > 0 ? got <= end_value : got >= end_value) << back.out;
        at_limit += back.out == limit + (f ? " degF\n" : " degC\n");
    }
    EXPECT_GT(at_limit, 0);

    // No values: one a line from standard input, bad lines reported in
    // their place and the status 1 at the end.
    auto piped = run_cli("convert P1 -d 3 --in C", dir.path(), "0\n100\r\n\n900\n138.5ohm\nabc\n32F\n");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "100.000 ohm\n138.500 ohm\n100.001 degC\n100.000 ohm\n");
    EXPECT_EQ(piped.err, "resitab: P1: 900 degC is outside -200..850 degC\n"
                         "resitab: P1: 'abc' is not a value (write 100C, 212F or 138.5ohm)\n");
    // Kelvin: the value less 273.15 in degC (python3's 373.15 - 273.15,
    // 73.15 - 273.15 and 73.149 - 273.15), on either side of the range's
    // bottom.
    EXPECT_EQ(run_cli("convert P1 373.15K 73.15k", dir.path()).out,
              run_cli("convert P1 100.0C -199.99999999999997C", dir.path()).out);
    const auto below = run_cli("convert P1 73.149K", dir.path());
    EXPECT_EQ(below.status, 1);
    EXPECT_EQ(below.err, "resitab: P1: -200.00099999999998 degC is outside -200..850 degC\n");
    auto out_f = run_cli("convert P1 138.5ohm -u F -d 2", dir.path());
    EXPECT_EQ(out_f.out, "212.00 degF\n");
    auto no_unit = run_cli("convert P1 100", dir.path());
    EXPECT_EQ(no_unit.status, 1);
    EXPECT_NE(no_unit.err.find("no unit"), std::string::npos);
}

// convert --all answers each value with every catalogue curve: exactly the
// curves that convert CODE VALUE answers, in the catalogue's order, each
// with that answer.  850 degC is the top of P1's range and in it; 850.001
// is past it (PIS still holds it).
TEST(CommandConvert, AllGivesEveryCurvesOwnAnswer) {
    work_dir dir;
    const char* values[] = {"108ohm", "850C", "850.001C", "-60F", "1000.5ohm"};
    std::string expected, words;
    // Each catalogue code from the shipped catalogue, one convert each.
    std::string script = "codes=$(cut -d, -f1 '" + std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT')\n";
    bool first = true;
    for (const char* v : values) {
        script += std::string(first ? "" : "echo\n") + "for c in $codes; do out=$(\"$B\" convert $c " + v +
                  " -d 4 2>/dev/null) && echo \"$c $out\"; done\n";
        words += std::string(" ") + v;
        first = false;
    }
    const auto want = run_script(script + "true", dir.path());
    ASSERT_EQ(want.status, 0) << want.err;
    const auto all = run_cli("convert --all" + words + " -d 4", dir.path());
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out, want.out);
    EXPECT_NE(all.out.find("P1 390.2613 ohm\n"), std::string::npos) << all.out;
    const std::string past = all.out.substr(all.out.find("\n\n", all.out.find("P1 390.2613")) + 2);
    EXPECT_EQ(past.substr(0, past.find("\n\n")).find("P1 "), std::string::npos) << past;

    // Values one a line from standard input, -u and a value no curve answers
    // (status 1, the others answered in their place).
    auto piped = run_cli("convert --all --in ohm -u F -d 1", dir.path(), "100\n\n1e6\n100.5C\n");
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.out.find("P1 32.0 degF\n"), std::string::npos) << piped.out;
    EXPECT_NE(piped.out.find("\n\n\nP1 "), std::string::npos) << piped.out; // 1e6's block is empty
    EXPECT_EQ(piped.err, "resitab: 1e+06 ohm: no catalogue curve gives a temperature for it within its range\n");

    const struct {
        const char* args;
        int status;
        const char* says;
    } refusals[] = {
        {"convert --all 12x", 1, "resitab: '12x' is not a value (write 100C, 212F or 138.5ohm)\n"},
        {"convert --all 5000C", 1, "resitab: 5000 degC: outside the range of every catalogue curve\n"},
        {"convert --all --r0 200 100C", 2, "give no --r0, --cvd, --its or --adb"},
        {"convert --all --tolerance A 100C", 2, "give no --tolerance, --film, --u-r, --u-t or --coverage"},
        {"convert", 2, "CURVE is missing, or --all"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.args);
        auto r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
    }
}

// --- errors and exit statuses ---------------------------------------------------

TEST(Commands, RefusalsNameTheInputOnOneLine) {
    const struct {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"table XYZ", 2, "XYZ: no such table"},
        {"convert XYZ 100C", 2, "XYZ: no such table"},
        {"table P1 -i abc", 2, "--increment: 'abc' is not a number"},
        {"table P1 -i 0.0009", 2, "below 0.001"},
        {"table P1 -i inf", 2, "not a number"},
        {"table P1 --from 1.5", 2, "not a whole number"},
        {"table P1 --from -300", 2, "P1: range -300..850 degC: bottom of range too low"},
        {"table P1 --to 900", 2, "P1: range -200..900 degC: top of range too high"},
        {"table P1 --from 10 --to 10", 2, "to must be greater than from"},
        {"table P1 -u F --to 1563", 2, "-328..1563 degF: top of range too high"},
        {"table P1 --cvd 0,0,0", 2, "Callendar-Van Dusen coefficients out of range"},
        {"table P1 --cvd 0.0039,0,0", 2, "Callendar-Van Dusen coefficients out of range"},
        {"table P1 --cvd 0.0039,-6e-7", 2, "--cvd"},
        {"table P1 --its 1.5,0,0,0", 2, "ITS-90 coefficients out of range"},
        {"table P1 --cvd 0.0039,-6e-7,0 --its 0,0,0,0", 2, "exclude each other"},
        {"table P1 --r0 6000.5", 2, "R0 6000.5 ohm is outside 0.99..6000 ohm"},
        {"table P1 --r0 0.98", 2, "outside 0.99..6000"},
        {"table P1 --r0 6000 --orientation r-t -i 0.001", 2, "rows are more than a table may have"},
        {"table P1 -f xml", 2, "--format"},
        {"table P1 --lines 20 -f printer", 2, "--lines 20 is outside 21..999"},
        {"table P1 --lines 1000 -f printer", 2, "--lines 1000 is outside 21..999"},
        {"table P1 --chars 19", 2, "--chars 19 is outside 20..999"},
        {"table P1 --chars 1000", 2, "--chars 1000 is outside 20..999"},
        {"table", 2, "CURVE is missing: catalogue code (any case), a .TBL table file or a model file (.json)"},
        {"table P1 --bogus", 2, "--bogus"},
        {"convert P1 5000C", 1, "P1: 5000 degC is outside -200..850 degC"},
        {"convert P1 1000ohm", 1, "P1: 1000 ohm gives no temperature within -200..850 degC"},
        {"convert P1 12x", 1, "'12x' is not a value"},
        {"list -f yaml", 2, "--format"},
    };
    work_dir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_EQ(r.err.rfind("resitab: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Accepted at their limits, as the dialogs accept them.
    for (const char* ok : {"table P1 --r0 0.99", "table P1 --r0 6000", "table P1 --cvd 4.9e-3,-1e-7,0",
                           "table P1 -f printer --lines 21 --chars 20", "table P1 -f printer --chars 999 --lines 999",
                           "table P1 --its 1,-1,0,0", "table P1 --from -200 --to 850 -u C"}) {
        SCOPED_TRACE(ok);
        auto r = run_cli(ok, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST(Commands, CatalogueMissingOrDamagedIsStatusTwo) {
    const struct {
        const char* catalogue;
        const char* says;
    } cases[] = {
        {"P1, 100, 0.00385, -328, 1562,Platinum\nP1234, 100, 0.00385, -328, 1562,Long code\n",
         "RESITAB.DAT line 2: code over 3 characters"},
        {"P1, 100, 0.00385, -328, 99999,Platinum\n", "line 1: temperature out of range"},
        {"\n", "holds no tables"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catalogue);
        work_dir dir(c.catalogue);
        // Every subcommand has to refuse the catalogue as a whole. In the first case the line for
        // P1 is valid and only the second line is bad, yet "table P1" must fail as well.
        for (const char* args : {"list", "table P1", "convert P1 0C"}) {
            auto r = run_cli(args, dir.path());
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(count_lines(r.err), 1);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        }
    }
    // No catalogue anywhere: a copy of the binary alone in a directory.
    temp_dir alone(false);
    // The binary is copied away from its usual place because the program looks for the catalogue
    // in more places than the current directory.
    std::filesystem::copy_file(RESITAB_BINARY, alone.path + "/resitab");
    auto r = run_script("PATH=/usr/bin:/bin ./resitab list", alone.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot open data file RESITAB.DAT"), std::string::npos) << r.err;
}

TEST(Commands, ClosedPipeEndsQuietlyAndFullDiskIsAnError) {
    work_dir dir;
    // head closes the pipe: the program ends as SIGPIPE ends it (status
    // 128 + 13 in the shell), with nothing on standard error; also when the
    // shell ignores SIGPIPE for its children.
    for (const char* prefix : {"", "trap '' PIPE; "}) {
        // The fine increments make the output far longer than a pipe holds, so the program is
        // still writing when head has gone. A short table could fit into the pipe whole and end
        // normally.
        for (const char* args : {"table P1 -i 0.001 -f csv", "table P1 -i 0.001", "table P1 -f json -i 0.01",
                                 "table P1 -f printer -i 0.01"}) {
            SCOPED_TRACE(std::string(prefix) + args);
            // PIPESTATUS gives the program's own status, where the pipeline's would be that of
            // head. Standard error goes to a file printed after the status, so an output of just
            // "141" also proves that the file is empty.
            auto r = run_script(std::string(prefix) + "\"$B\" " + args +
                                    " 2>err | head -3 >/dev/null; echo ${PIPESTATUS[0]}; cat err",
                                dir.path());
            EXPECT_EQ(r.out, "141\n");
        }
    }
    // Each write to /dev/full fails for lack of space. Output as short as that of --version can
    // sit in a buffer until the end, so the program also has to check the final flush and not only
    // the writes before it.
    for (const char* args : {"list", "list --format json", "list --format csv", "table P1", "table P1 -f csv",
                             "table P1 -f json", "table P1 -f printer",
                             "convert P1 100C", "--help", "table --help", "--version"}) {
        SCOPED_TRACE(args);
        auto r = run_script(std::string("\"$B\" ") + args + " >/dev/full", dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "resitab: write error on standard output: No space left on device\n");
    }
}

TEST(Commands, ClosedStandardDescriptorsAndNoTerminalNeeded) {
    work_dir dir;
    // Closed descriptors are reopened on /dev/null; a command whose results
    // go to standard output then fails, before reading anything.
    for (const char* args : {"list", "table P1", "convert P1 0C", "convert P1", "model P1.TBL -", "fit points.txt", "--version"}) {
        SCOPED_TRACE(args);
        auto closed = run_script(std::string("\"$B\" ") + args + " </dev/zero >&-", dir.path());
        EXPECT_EQ(closed.status, 1);
        EXPECT_EQ(closed.err, "resitab: standard output is closed\n");
    }
    // A closed standard input holds no values: said, and status 2.
    auto no_input = run_script("\"$B\" convert P1 <&-", dir.path());
    EXPECT_EQ(no_input.status, 2);
    EXPECT_EQ(no_input.err, "resitab: standard input is closed: no values to read\n");
    EXPECT_EQ(run_script("\"$B\" convert P1 <&- 2>&-", dir.path()).status, 2);
    auto r = run_script("\"$B\" table P1 --from 0 --to 1 -f csv 2>&- <&-", dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(count_lines(r.out), 3);
    // Without TERM and without a terminal, the subcommands run; the screen
    // still refuses.
    auto plain = run_script("env -u TERM \"$B\" convert P1 0C </dev/null", dir.path());
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "100 ohm\n");
    EXPECT_EQ(run_script("env TERM=xterm \"$B\" </dev/null", dir.path()).status, 2);
    // A table file called like a subcommand is reached as ./NAME.
    EXPECT_EQ(run_script("env TERM=xterm \"$B\" ./list </dev/null", dir.path()).status, 2);
}

// On a terminal the subcommands leave its modes as they were: no raw mode,
// no alternate screen, nothing written but their results.
TEST(Commands, TerminalModesAreLeftAlone) {
    work_dir dir;
    // A pseudo-terminal stands in for the user's terminal: the command runs on the slave side, and
    // the test reads what was written from the master side. O_NOCTTY keeps it from becoming the
    // controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave_name = ptsname(master);
    // The test holds its own descriptor on the slave until the end, so the terminal and its modes
    // outlast the command and can be read again afterwards.
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // All three standard descriptors are on the terminal, so the command has every chance to treat
    // it as a screen and change its modes.
    auto r = run_script("TERM=xterm \"$B\" convert P1 0C <" + slave_name + " >" + slave_name + " 2>&1",
                        dir.path());
    EXPECT_EQ(r.status, 0);
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    // The local flags hold canonical mode and echo, which raw mode would switch off; the input and
    // output flags cover its other usual changes.
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    char buf[256];
    // One read is enough for a single short line, already written by the time the command has
    // ended. An escape sequence sent to the screen would appear here as extra bytes and fail the
    // exact comparison.
    const ssize_t n = read(master, buf, sizeof buf);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "100 ohm\r\n"); // the pty's own ONLCR
    close(slave);
    close(master);
}

TEST(Commands, EachSubcommandHasItsHelp) {
    for (const char* sub : {"list", "table", "convert"}) {
        SCOPED_TRACE(sub);
        auto r = run_cli(std::string(sub) + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(std::string("resitab ") + sub), std::string::npos) << r.out;
    }
    // Only the option names are looked for, so the help text can be reworded freely, while an
    // option dropped from it is noticed.
    auto table = run_cli("table --help");
    for (const char* option : {"--unit", "--from", "--to", "--increment", "--orientation", "--r0", "--cvd",
                               "--its", "--chars", "--lines", "--decimals", "--file-form"})
        EXPECT_NE(table.out.find(option), std::string::npos) << option;
    auto main_help = run_cli("--help");
    for (const char* sub : {"list", "table", "convert", "./NAME"})
        EXPECT_NE(main_help.out.find(sub), std::string::npos) << sub;
}

} // namespace resitab
