// resitab firmware, run as users run it: the five reference cases with
// every figure of the report checked by tests/firmware_reference.py
// (mpmath, not the program); the C header compiled by gcc and clang, as C99
// and as C++, under UBSan, and looked up at every code against the
// engine's exact temperatures; Marlin's rows in a harness that defines what
// Marlin defines; the Klipper section read with configparser and evaluated
// by Klipper's rule; the greedy count against the fewest breakpoints
// possible; equal spacing; the refusals; the bytes of each form.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "calc/firmware.h"
#include "output/firmware_forms.h"
#include "cli_run.h"
#include "files/catalogue.h"
#include "golden.h"
#include "harness.h"
#include "values/firmware_request.h"
#include "values/work_table.h"

namespace resitab {
namespace {

using cli_test::run_cli;
using cli_test::run_script;
using cli_test::shell_quote;

const std::string source_dir = RESITAB_SOURCE_DIR;
const std::string cvd100 = "cvd:100,3.9083e-3,-5.775e-7,-4.183e-12";
const std::string cvd1000 = "cvd:1000,3.9083e-3,-5.775e-7,-4.183e-12";

// A table asked for: the program's arguments and the curve as the
// reference script writes it.
struct firmware_case {
    std::string curve;     // CURVE: a code, or a file of tests/firmware
    std::string circuit;
    std::string wires, lead;
    std::string unit, from, to, bound;
    std::string reference; // the script's CURVE
    std::string more = ""; // further options
};

const firmware_case reference_cases[] = {
    {"PE1", "ratio:rref=430,bits=15", "4", "0", "C", "0", "400", "0.05", cvd100},
    {"PEK", "divider:pullup=4700,bits=12", "2", "0.2", "C", "0", "300", "0.5", cvd1000},
    {"PE1", "current:ma=1,gain=10,vref=2.5,bits=16", "4", "0", "C", "-50", "250", "0.02", cvd100},
    {"sub7.json", "ratio:rref=400,bits=16", "4", "0", "C", "0", "420", "0.01", "its7:100,-2.98e-4,-2.35e-5,5.06e-6"},
    {"N10", "divider:pullup=1000,bits=12", "2", "0", "F", "-40", "300", "0.5", "din:1000"},
};

std::string label(const firmware_case& c) { return c.curve + " " + c.circuit + " " + c.from + ".." + c.to; }

std::string program_args(const firmware_case& c) {
    std::string a = "firmware " + c.curve + " --circuit " + c.circuit + " --wires " + c.wires + " --from " + c.from +
                    " --to " + c.to + " --max-error " + c.bound + " --unit " + c.unit;
    if (c.wires == "2") a += " --lead " + c.lead;
    return a + (c.more.empty() ? "" : " " + c.more);
}

std::string reference_args(const firmware_case& c) {
    return c.reference + " " + c.circuit + " " + c.wires + " " + c.lead + " " + c.unit + " " + c.from + " " + c.to;
}

// A folder with the model file of the cases.
struct case_dir {
    temp_dir dir{false};
    case_dir() { dir.write("sub7.json", file_bytes(source_dir + "/tests/firmware/sub7.json")); }
    std::string path(const std::string& name) const { return dir.path + "/" + name; }
};

// Runs the program for c in form, the table to out; its status, and the
// report on standard error.
cli_test::run_result make(const case_dir& d, const firmware_case& c, const std::string& form, const std::string& out) {
    return run_cli(program_args(c) + " --format " + form + " -o " + out, d.dir.path);
}

// The figures the report gives.
struct report_figures {
    long long first = -1, last = -1, codes = -1, breakpoints = -1, bytes = -1, worst_code = -1;
    double worst = NAN, resolution_first = NAN, resolution_last = NAN;
};

// The text after the first "label" in err, "" when there is none.
std::string after(const std::string& err, const std::string& label) {
    const std::size_t at = err.find(label);
    return at == std::string::npos ? "" : err.substr(at + label.size());
}

report_figures read_report(const std::string& err) {
    report_figures f;
    char unit[16];
    std::sscanf(after(err, "codes ").c_str(), "%lld to %lld (%lld codes)", &f.first, &f.last, &f.codes);
    std::sscanf(after(err, "breakpoints: ").c_str(), "%lld", &f.breakpoints);
    std::sscanf(after(err, "table: ").c_str(), " %lld bytes", &f.bytes);
    std::sscanf(after(err, "worst error: ").c_str(), "%lf %15s at code %lld", &f.worst, unit, &f.worst_code);
    const std::string resolution = after(err, "resolution: ");
    std::sscanf(resolution.c_str(), " %lf", &f.resolution_first);
    std::sscanf(after(resolution, "), ").c_str(), "%lf", &f.resolution_last);
    return f;
}

nlohmann::json reference(const std::string& command) {
    const auto r = run_script("python3 " + shell_quote(source_dir + "/tests/firmware_reference.py") + " " + command);
    EXPECT_EQ(r.status, 0) << "python3 with mpmath (Debian python3-mpmath) must run firmware_reference.py: " << r.err;
    return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json::object();
}

// The figures agree with the independent evaluation's: the codes, the
// count, the bytes exactly, the worst error within 1e-9 at the same code,
// the resolution to the report's 4 digits; and the worst is within bound.
void expect_figures(const report_figures& got, const nlohmann::json& ref, double bound, bool bytes) {
    EXPECT_EQ(got.first, ref["code_first"].get<long long>());
    EXPECT_EQ(got.last, ref["code_last"].get<long long>());
    EXPECT_EQ(got.codes, ref["codes"].get<long long>());
    EXPECT_EQ(got.breakpoints, ref["breakpoints"].get<long long>());
    if (bytes) {
        EXPECT_EQ(got.bytes, ref["bytes"].get<long long>());
    }
    EXPECT_NEAR(got.worst, ref["worst_error"].get<double>(), 1e-9);
    EXPECT_EQ(got.worst_code, ref["worst_code"].get<long long>());
    EXPECT_LE(ref["worst_error"].get<double>(), bound);
    EXPECT_NEAR(got.resolution_first, ref["resolution_first"].get<double>(), 5e-4 * got.resolution_first);
    EXPECT_NEAR(got.resolution_last, ref["resolution_last"].get<double>(), 5e-4 * got.resolution_last);
}

TEST(Firmware, ReferenceCasesAgreeWithAnIndependentEvaluation) {
    case_dir d;
    for (const firmware_case& c : reference_cases) {
        SCOPED_TRACE(label(c));
        const auto header = make(d, c, "c", "rtd.h");
        ASSERT_EQ(header.status, 0) << header.err;
        expect_figures(read_report(header.err), reference("figures " + reference_args(c) + " c " + d.path("rtd.h")),
                       std::stod(c.bound), true);
        const auto json = make(d, c, "json", "rtd.json");
        ASSERT_EQ(json.status, 0) << json.err;
        const nlohmann::json ref = reference("figures " + reference_args(c) + " rows " + d.path("rtd.json"));
        expect_figures(read_report(json.err), ref, std::stod(c.bound), false);
        // The JSON's own members carry the same figures at full precision.
        const nlohmann::json table = nlohmann::json::parse(file_bytes(d.path("rtd.json")))["table"];
        EXPECT_EQ(table["range"]["code_first"], ref["code_first"]);
        EXPECT_EQ(table["worst_code"], ref["worst_code"]);
        EXPECT_NEAR(table["worst_error"].get<double>(), ref["worst_error"].get<double>(), 1e-9);
        EXPECT_NEAR(table["resolution"]["first"]["per_code"].get<double>(), ref["resolution_first"].get<double>(), 1e-9);
        EXPECT_NEAR(table["resolution"]["last"]["per_code"].get<double>(), ref["resolution_last"].get<double>(), 1e-9);
        EXPECT_NEAR(table["resolution"]["last"]["temperature"].get<double>(), ref["t_last"].get<double>(), 1e-9);
    }
}

// ---- the C header ------------------------------------------------------------

// The engine's exact temperature of every code of c's range, a line each:
// what the header is held to.
std::string engine_temperatures(const case_dir& d, const firmware_case& c, long long first, long long last) {
    work_catalogue catalogue;
    EXPECT_EQ(parse_catalogue(file_bytes(source_dir + "/data/RESITAB.DAT"), catalogue.entries), "");
    work_table table;
    const int n = catalogue.find(c.curve);
    if (n >= 0)
        table = table_of_entry(catalogue, static_cast<std::size_t>(n));
    else
        EXPECT_EQ(table_of_file(catalogue, file_bytes(d.path(c.curve)), table), "");
    circuit circ;
    EXPECT_EQ(read_circuit(c.circuit, circ), "");
    circ.wires = std::stoi(c.wires);
    circ.lead_ohm = std::stod(c.lead);
    const char unit = c.unit[0];
    auto [lo, hi] = table_limits(table, unit);
    if (unit == 'F') {
        lo = (lo - 32) * 5 / 9;
        hi = (hi - 32) * 5 / 9;
    }
    const code_temperatures temps = exact_temperatures(table.table_curve(), circ, first, last, lo, hi, unit);
    std::string lines;
    char buf[64];
    for (long long code = first; code <= last; ++code) {
        std::snprintf(buf, sizeof buf, "%lld %.17g\n", code, temps.at(code));
        lines += buf;
    }
    return lines;
}

struct compiler {
    const char* command;
    const char* language;
};
const compiler compilers[] = {
    {"gcc", "-std=c99"}, {"clang", "-std=c99"}, {"g++", "-x c++ -std=c++17"}, {"clang++", "-x c++ -std=c++17"}};
const std::string strict = " -Wall -Wextra -Wpedantic -Werror -Wconversion -Wsign-conversion";

// Compiles the harness with header (a table named rtd) by each compiler
// under UBSan, runs it on every code of the range, and holds the worst
// error to the bound and to the report.
void expect_header_holds(const case_dir& d, const firmware_case& c, const std::string& header,
                         const report_figures& report) {
    ASSERT_GT(report.first, -1);
    const std::string exact = d.path("exact.txt");
    std::FILE* f = std::fopen(exact.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const std::string lines = engine_temperatures(d, c, report.first, report.last);
    std::fwrite(lines.data(), 1, lines.size(), f);
    std::fclose(f);
    for (const compiler& cc : compilers) {
        SCOPED_TRACE(cc.command);
        const std::string exe = d.path("harness");
        const auto build = run_script(std::string(cc.command) + " " + cc.language + strict +
                                      " -fsanitize=undefined -fno-sanitize-recover -O1 -DTABLE=" +
                                      shell_quote("\"" + header + "\"") + " " +
                                      shell_quote(source_dir + "/tests/firmware/harness.c") + " -o " + exe + " -lm");
        ASSERT_EQ(build.status, 0) << cc.command << " (Debian gcc, clang) must compile the header: " << build.err;
        // A file that includes the header and calls nothing warns of nothing.
        d.dir.write("only.c", "#include \"" + header + "\"\nint only(void);\nint only(void) { return 0; }\n");
        const auto only = run_script(std::string(cc.command) + " " + cc.language + strict + " -c " +
                                     shell_quote(d.path("only.c")) + " -o /dev/null");
        EXPECT_EQ(only.status, 0) << only.err;
        const auto run = run_script(exe + " < " + exact);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "") << "UBSan";
        unsigned long long code = 0;
        double worst = NAN;
        char ends[16] = "";
        ASSERT_EQ(std::sscanf(run.out.c_str(), "worst %llu %lf\nends %15s", &code, &worst, ends), 3) << run.out;
        EXPECT_LE(worst, std::stod(c.bound));
        EXPECT_NEAR(worst, report.worst, 1e-9);
        EXPECT_EQ(static_cast<long long>(code), report.worst_code);
        EXPECT_STREQ(ends, "OK");
    }
}

TEST(Firmware, HeaderCompilesAndHoldsItsBoundAtEveryCode) {
    case_dir d;
    std::vector<firmware_case> cases(std::begin(reference_cases), std::end(reference_cases));
    // Temperatures falling with the code (a pull-down), the equally spaced
    // lookup (a shift, no division), one of every code (a step of 1), and
    // a table of 32-bit codes whose products need 64 bits.
    cases.push_back({"PE1", "divider:pulldown=1000,bits=12", "2", "0", "C", "-100", "300", "0.1", cvd100});
    cases.push_back({"PE1", "ratio:rref=430,bits=15", "4", "0", "C", "0", "400", "0.05", cvd100, "--equal-spacing"});
    cases.push_back({"PE1", "ratio:rref=430,bits=12", "4", "0", "C", "0", "100", "0.005", cvd100, "--equal-spacing"});
    cases.push_back({"PE1", "ratio:rref=430,bits=17", "4", "0", "F", "-200", "850", "10", cvd100});
    for (const firmware_case& c : cases) {
        SCOPED_TRACE(label(c) + " " + c.more);
        const auto made = make(d, c, "c", "rtd.h");
        ASSERT_EQ(made.status, 0) << made.err;
        expect_header_holds(d, c, d.path("rtd.h"), read_report(made.err));
    }
}

TEST(Firmware, HeaderStatesItsTypesAndTheFaultBit) {
    case_dir d;
    const auto r = run_cli("firmware PE1 --circuit ratio:rref=430,bits=17 --wires 4 --unit F --from -200 --to 850 "
                           "--max-error 10 --name pt100",
                           d.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Codes past 65535 in uint32_t, hundredths up to 156200 in int32_t,
    // the products in 64 bits; the name given on every identifier.
    for (const char* text : {"static const uint32_t pt100_code[PT100_POINTS]", "static const int32_t pt100_temp",
                             "(uint64_t)", "enum pt100_status { PT100_BELOW = -1, PT100_OK = 0, PT100_ABOVE = 1 }",
                             "static inline int32_t pt100_temperature(uint32_t code, enum pt100_status *status)"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
    // The MAX31865's register is named for a 15-bit ratio converter only.
    EXPECT_EQ(r.out.find("MAX31865"), std::string::npos);
    const auto max = run_cli("firmware PE1 --circuit ratio:rref=430,bits=15 --from 0 --to 100 --max-error 0.05", d.dir.path);
    EXPECT_NE(max.out.find("RTD register: bit 0 is the\n * fault flag, so pass reg >> 1."), std::string::npos) << max.out;
    EXPECT_NE(max.out.find("static const int16_t rtd_temp"), std::string::npos);
    EXPECT_EQ(max.out.find("uint64_t"), std::string::npos);
}

// ---- Marlin and Klipper --------------------------------------------------------

TEST(Firmware, MarlinRowsReadAsMarlinReadsThem) {
    case_dir d;
    const firmware_case cases[] = {
        reference_cases[1],
        {"PEK", "divider:pullup=4700,bits=10", "2", "0", "C", "0", "300", "1", cvd1000},
        {"PE1", "divider:pulldown=1000,bits=11", "2", "0", "C", "-100", "400", "0.5", cvd100},
    };
    for (const firmware_case& c : cases) {
        SCOPED_TRACE(label(c));
        const auto made = make(d, c, "marlin", "thermistor_998.h");
        ASSERT_EQ(made.status, 0) << made.err;
        const report_figures report = read_report(made.err);
        const std::string bits = c.circuit.substr(c.circuit.find("bits=") + 5, 2);
        const auto build = run_script("g++ -std=c++17 -Wall -Wextra -Werror -fsanitize=undefined -fno-sanitize-recover "
                                      "-DHAL_ADC_RESOLUTION=" + bits + " -DTABLE_NAME=temptable_998 -DTABLE=" +
                                      shell_quote("\"" + d.path("thermistor_998.h") + "\"") + " " +
                                      shell_quote(source_dir + "/tests/firmware/marlin_harness.cpp") + " -o " +
                                      d.path("marlin"));
        ASSERT_EQ(build.status, 0) << build.err;
        std::FILE* f = std::fopen(d.path("exact.txt").c_str(), "w");
        const std::string lines = engine_temperatures(d, c, report.first, report.last);
        std::fwrite(lines.data(), 1, lines.size(), f);
        std::fclose(f);
        const auto run = run_script(d.path("marlin") + " < " + d.path("exact.txt"));
        ASSERT_EQ(run.status, 0) << run.err;
        unsigned long long code = 0;
        double worst = NAN;
        int rows = 0;
        char ends[16] = "";
        ASSERT_EQ(std::sscanf(run.out.c_str(), "worst %llu %lf\nrows %d\nends %15s", &code, &worst, &rows, ends), 4)
            << run.out;
        EXPECT_LE(worst, std::stod(c.bound));
        EXPECT_NEAR(worst, report.worst, 1e-9);
        EXPECT_EQ(static_cast<long long>(code), report.worst_code);
        EXPECT_EQ(rows, report.breakpoints);
        EXPECT_STREQ(ends, "OK");
        expect_figures(report, reference("figures " + reference_args(c) + " marlin " + d.path("thermistor_998.h")),
                       std::stod(c.bound), true);
        // A temperature that rises with the raw value needs Marlin told so.
        const std::string text = file_bytes(d.path("thermistor_998.h"));
        EXPECT_EQ(text.find("#define REVERSE_TEMP_SENSOR_RANGE_998 1") != std::string::npos,
                  c.circuit.find("pullup") != std::string::npos);
    }
}

TEST(Firmware, KlipperSectionReadByKlippersRule) {
    case_dir d;
    const firmware_case cases[] = {reference_cases[1], reference_cases[2],
                                   {"N10", "divider:pullup=1000,bits=12,oversample=16", "2", "0", "C", "-60", "180",
                                    "0.05", "din:1000"}};
    for (const firmware_case& c : cases) {
        SCOPED_TRACE(label(c));
        const auto made = make(d, c, "klipper", "rtd.cfg");
        ASSERT_EQ(made.status, 0) << made.err;
        expect_figures(read_report(made.err), reference("figures " + reference_args(c) + " klipper " + d.path("rtd.cfg")),
                       std::stod(c.bound), false);
        // What the heater section needs, and the end of the table.
        const bool volts = c.circuit.rfind("current", 0) == 0;
        EXPECT_NE(made.err.find(volts ? "adc_voltage: 2.5" : "pullup_resistor: "), std::string::npos) << made.err;
        EXPECT_NE(made.err.find("set min_temp: " + c.from + " and max_temp: " + c.to), std::string::npos) << made.err;
    }
}

// ---- the choice of breakpoints ---------------------------------------------------

TEST(Firmware, GreedyCountIsTheFewestPossible) {
    // A 10-bit ratio converter over the whole platinum range: the dynamic
    // programme over every pair of codes finds the fewest on-curve
    // breakpoints that the header's lookup can meet each bound with.
    case_dir d;
    for (const char* bound : {"0.05", "0.2", "0.5"}) {
        const firmware_case c{"PE1", "ratio:rref=400,bits=10", "4", "0", "C", "-200", "850", bound, cvd100};
        SCOPED_TRACE(bound);
        const auto made = make(d, c, "c", "rtd.h");
        ASSERT_EQ(made.status, 0) << made.err;
        const auto fewest = run_script("python3 " + shell_quote(source_dir + "/tests/firmware_reference.py") +
                                       " fewest " + reference_args(c) + " " + bound);
        ASSERT_EQ(fewest.status, 0) << fewest.err;
        const long long greedy = read_report(made.err).breakpoints;
        EXPECT_EQ(greedy, std::stoll(fewest.out)) << "greedy " << greedy << ", fewest " << fewest.out;
        RecordProperty(std::string("greedy_") + bound, std::to_string(greedy));
    }
}

TEST(Firmware, EqualSpacingTakesTheLargestStepThatHolds) {
    case_dir d;
    const firmware_case c{"PE1", "ratio:rref=430,bits=15", "4", "0", "C", "0", "400", "0.05", cvd100, "--equal-spacing"};
    const auto made = make(d, c, "c", "rtd.h");
    ASSERT_EQ(made.status, 0) << made.err;
    long long step = 0;
    ASSERT_EQ(std::sscanf(after(made.err, "equally spaced, a step of ").c_str(), "%lld", &step), 1) << made.err;
    auto worst = [&](long long s) {
        const auto r = run_script("python3 " + shell_quote(source_dir + "/tests/firmware_reference.py") + " equal " +
                                  reference_args(c) + " " + std::to_string(s));
        EXPECT_EQ(r.status, 0) << r.err;
        return std::stod(r.out);
    };
    EXPECT_LE(worst(step), 0.05);
    EXPECT_GT(worst(2 * step), 0.05);
    EXPECT_NE(file_bytes(d.path("rtd.h")).find("#define RTD_SHIFT " + std::to_string(std::countr_zero(
                                                   static_cast<unsigned long long>(step)))),
              std::string::npos);
    // The greedy table of the same bound names that count in its note.
    const firmware_case greedy{"PE1", "ratio:rref=430,bits=15", "4", "0", "C", "0", "400", "0.05", cvd100};
    const auto g = make(d, greedy, "c", "greedy.h");
    const long long equal_count = read_report(made.err).breakpoints;
    EXPECT_NE(g.err.find("equally spaced, a step of " + std::to_string(step) + " codes, needs " +
                         std::to_string(equal_count)),
              std::string::npos)
        << g.err;
}

// ---- refusals ---------------------------------------------------------------------

TEST(Firmware, Refusals) {
    case_dir d;
    const std::string pt = "firmware PE1 --from 0 --to 400 --max-error 0.05 --circuit ";
    const std::string mar = "firmware PEK --from 0 --to 300 --max-error 0.5 --circuit divider:pullup=4700,bits=";
    const struct {
        std::string args;
        int status;
        std::string message; // "" for a table made
    } cases[] = {
        // The circuit's keys: unknown, missing, given twice, negative, zero,
        // not a number; bits from both sides of 8..24.
        {pt + "ratio:ref=430,bits=15", 2, "--circuit ratio: 'ref' is no key of it (rref, bits)"},
        {pt + "ratio:bits=15", 2, "--circuit ratio: rref is missing"},
        {pt + "ratio:rref=430,rref=400,bits=15", 2, "--circuit ratio: rref is given twice"},
        {pt + "ratio:rref=-430,bits=15", 2, "--circuit ratio: rref '-430' must be above 0"},
        {pt + "current:ma=0,gain=10,vref=2.5,bits=16", 2, "--circuit current: ma '0' must be above 0"},
        {pt + "ratio:rref=43O,bits=15", 2, "--circuit ratio: rref: '43O' is not a number"},
        {pt + "ratio:rref=430,bits=15.5", 2, "--circuit ratio: bits: '15.5' is not a whole number"},
        {pt + "ratio:rref=430,bits", 2, "--circuit ratio: bits has no value"},
        {pt + "bridge:r=100", 2, "--circuit: 'bridge' is no circuit (ratio, divider or current)"},
        {pt + "divider:pullup=4700,pulldown=4700,bits=12", 2, "pullup and pulldown exclude each other"},
        {pt + "divider:bits=12", 2, "--circuit divider: pullup or pulldown is missing"},
        {pt + "ratio:rref=430,bits=7", 2, "--circuit ratio: bits 7 is outside 8..24"},
        {pt + "ratio:rref=430,bits=8", 0, ""},
        {pt + "ratio:rref=430,bits=24", 0, ""},
        {pt + "ratio:rref=430,bits=25", 2, "--circuit ratio: bits 25 is outside 8..24"},
        // Wiring: a divider cannot compensate its leads; a lead is for 2 wires.
        {pt + "divider:pullup=4700,bits=12 --wires 3", 2, "a divider cannot compensate its leads"},
        {pt + "ratio:rref=430,bits=15 --wires 3 --lead 0.1", 2, "--lead is for --wires 2"},
        {pt + "ratio:rref=430,bits=15 --lead -0.1", 2, "--lead -0.1 is below 0 ohm"},
        {pt + "ratio:rref=430,bits=15 --wires 5", 2, "--wires"},
        // The range on the curve (PE1: -200..850 degC), from both sides.
        {"firmware PE1 --circuit ratio:rref=430,bits=15 --from -200 --to 850 --max-error 0.05", 0, ""},
        {"firmware PE1 --circuit ratio:rref=430,bits=15 --from 0 --to 851 --max-error 0.05", 2,
         "PE1: the range 0 to 851 degC lies outside the curve's -200 to 850 degC"},
        {"firmware PE1 --circuit ratio:rref=430,bits=15 --from -201 --to 0 --max-error 0.05", 2, "lies outside"},
        {"firmware PE1 --circuit ratio:rref=430,bits=15 --from 10 --to 10 --max-error 0.05", 2,
         "--from 10 must be below --to 10"},
        // The ADC's span ends inside the range: 32767 x 300 / 32768 ohm is
        // 557.66 degC (the reference script's figure below).
        {"firmware PE1 --circuit ratio:rref=300,bits=15 --from 0 --to 600 --max-error 0.05", 1,
         "the circuit's codes end at 32767 (299.9908447265625 ohm), which is 557.66 degC, inside the range 0 to 600 "
         "degC"},
        {"firmware PE1 --circuit ratio:rref=300,bits=15 --from 0 --to 557 --max-error 0.05", 0, ""},
        // A bound the scale's steps cannot meet, from both sides.
        {pt.substr(0, pt.find("0.05")) + "0.005 --circuit ratio:rref=430,bits=12", 0, ""},
        {pt.substr(0, pt.find("0.05")) + "0.0049 --circuit ratio:rref=430,bits=12", 1,
         "--max-error 0.0049 K is below what the c form's hundredths of a degree can meet (0.005 K)"},
        {"firmware PEK --circuit divider:pullup=4700,bits=12 --from 0 --to 300 --max-error 0.5 -f marlin", 0, ""},
        {"firmware PEK --circuit divider:pullup=4700,bits=12 --from 0 --to 300 --max-error 0.49 -f marlin", 1,
         "--max-error 0.49 K is below what the marlin form's whole degrees can meet (0.5 K)"},
        {pt.substr(0, pt.find("0.05")) + "0 --circuit ratio:rref=430,bits=15", 2, "--max-error 0 must be above 0"},
        {pt.substr(0, pt.find("0.05")) + "x --circuit ratio:rref=430,bits=15", 2, "--max-error: 'x' is not a number"},
        // What each form refuses.
        {pt + "ratio:rref=430,bits=15 -f marlin", 2, "the marlin form is for a divider"},
        {pt + "ratio:rref=430,bits=15 -f klipper", 2, "Klipper's MAX31865 support computes the curve itself"},
        {pt + "divider:pulldown=4700,bits=12 -f klipper", 2, "a divider with a pull-up"},
        {pt + "divider:pullup=4700,bits=12 -f marlin --unit F", 2, "Marlin's tables hold whole degC"},
        {pt + "divider:pullup=4700,bits=12 -f klipper --unit F", 2, "Klipper's temperatures are degC"},
        {mar + "9 -f marlin", 2, "Marlin's tables are for ADCs of 10 to 12 bits"},
        {mar + "10 -f marlin", 0, ""},
        {mar + "13 -f marlin", 2, "Marlin's tables are for ADCs of 10 to 12 bits"},
        {pt + "divider:pullup=4700,bits=12,oversample=4 -f marlin", 2, "Marlin sums OVERSAMPLENR samples itself"},
        {pt + "ratio:rref=430,bits=15 -f marlin --equal-spacing", 2, "--equal-spacing is for the c, csv and json forms"},
        {pt + "ratio:rref=430,bits=15 --name 2fast", 2, "--name '2fast' is not a C identifier"},
        {pt + "ratio:rref=430,bits=15 --name my_rtd", 0, ""},
        {pt + "ratio:rref=430,bits=15 -f xml", 2, "--format"},
        // More codes than a table covers (2^24), and 14.5 million.
        {"firmware PE1 --circuit ratio:rref=430,bits=24 --from -200 --to 850 --max-error 0.5", 0, ""},
        {"firmware PE1 --circuit divider:pullup=1,bits=24,oversample=255 --from -200 --to 850 --max-error 0.5", 1,
         "codes lie in the range, more than a table covers (16777216, 2^24)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = run_cli(c.args + " -o " + d.path("out"), d.dir.path);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) continue;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
    // The limit from both sides: a --to at which exactly 2^24 codes lie in
    // the range, and one at which a code more does, found independently.
    for (const long long count : {max_firmware_codes, max_firmware_codes + 1}) {
        const auto to = run_script("python3 " + shell_quote(source_dir + "/tests/firmware_reference.py") + " upto " +
                                   cvd100 + " divider:pullup=1,bits=24,oversample=255 2 0 0 " + std::to_string(count));
        ASSERT_EQ(to.status, 0) << to.err;
        const auto r = run_cli("firmware PE1 --circuit divider:pullup=1,bits=24,oversample=255 --from 0 --to " +
                                   to.out.substr(0, to.out.find('\n')) + " --max-error 0.5 -o " + d.path("out"),
                               d.dir.path);
        SCOPED_TRACE(count);
        if (count == max_firmware_codes) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(r.err.find("(16777216 codes)"), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("16777217 codes lie in the range"), std::string::npos) << r.err;
        }
    }
    // The temperature the span refusal names, independently.
    const auto t = run_script("python3 " + shell_quote(source_dir + "/tests/firmware_reference.py") + " at " + cvd100 +
                              " ratio:rref=300,bits=15 2 0 32767");
    ASSERT_EQ(t.status, 0) << t.err;
    EXPECT_NEAR(std::stod(t.out), 557.66, 0.005);
}

TEST(Firmware, MoreRowsThanTheFormHoldsAreRefused) {
    // Marlin's 254 and Klipper's 999 rows are far from any catalogue curve
    // (the greedy choice needs 36 rows at most for Marlin's whole degrees
    // on a 12-bit divider); the limit is held the same at any count.
    work_catalogue catalogue;
    ASSERT_EQ(parse_catalogue(file_bytes(source_dir + "/data/RESITAB.DAT"), catalogue.entries), "");
    const work_table pek = table_of_entry(catalogue, static_cast<std::size_t>(catalogue.find("PEK")));
    firmware_request q;
    q.source = "catalogue";
    q.circuit = "divider:pullup=4700,bits=12";
    q.from = "0";
    q.to = "300";
    q.max_error = "0.5";
    const std::pair<const char*, const firmware_form*> forms[] = {{"marlin", &firmware_marlin},
                                                                  {"klipper", &firmware_klipper}};
    for (const auto& [name, row] : forms) {
        firmware_form form = *row;
        const firmware_result full = make_firmware_table(pek, q, form, name);
        ASSERT_EQ(full.status, 0) << full.why;
        const std::size_t rows = full.table.points.size();
        form.max_rows = rows;
        EXPECT_EQ(make_firmware_table(pek, q, form, name).status, 0);
        form.max_rows = rows - 1;
        const firmware_result over = make_firmware_table(pek, q, form, name);
        EXPECT_EQ(over.status, 1);
        EXPECT_EQ(over.why, std::to_string(rows) + " rows are more than the " + name + " form holds (" +
                                std::to_string(rows - 1) + "): a larger --max-error or a smaller range");
    }
    EXPECT_EQ(firmware_marlin.max_rows, 254u);
    EXPECT_EQ(firmware_klipper.max_rows, 999u);
}

// ---- the bytes of each form ------------------------------------------------------

TEST(Firmware, EachFormsBytes) {
    case_dir d;
    const firmware_case c = reference_cases[1];
    for (const char* form : {"c", "csv", "json", "marlin", "klipper"}) {
        SCOPED_TRACE(form);
        const auto r = run_cli(program_args(c) + " --format " + form, d.dir.path);
        ASSERT_EQ(r.status, 0) << r.err;
        expect_golden(std::string("firmware_pt1000.") + form, r.out);
        expect_golden(std::string("firmware_pt1000.") + form + ".report", r.err);
    }
}

TEST(Firmware, WritesAFileWholeOrNotAtAll) {
    case_dir d;
    const std::string start = "firmware PE1 --circuit ratio:rref=430,bits=15 --from 0 --to 400 --max-error ";
    const std::string args = start + "0.05";
    const auto out = run_cli(args, d.dir.path);
    ASSERT_EQ(out.status, 0) << out.err;
    const auto file = run_cli(args + " -o table.h", d.dir.path);
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(file_bytes(d.path("table.h")), out.out);
    EXPECT_NE(file.err.find("c form in table.h:"), std::string::npos) << file.err;
    // Into a folder that is not there: refused, nothing left behind.
    const auto none = run_cli(args + " -o missing/table.h", d.dir.path);
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("missing/table.h: cannot write:"), std::string::npos) << none.err;
    // A table that cannot be made leaves an older file as it was.
    const auto refused = run_cli(start + "0.001 -o table.h", d.dir.path);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(file_bytes(d.path("table.h")), out.out);
}

} // namespace
} // namespace resitab
