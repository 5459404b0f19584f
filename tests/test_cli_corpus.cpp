// The command line's outputs as golden files: every subcommand and format,
// the custom and calibration options, and the usual refusals.  Each case
// records the exit status, standard output and standard error of one run,
// so that moving code around can be checked byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "cli_run.h"
#include "harness.h"
#include "golden.h"

namespace resitab {
namespace {

using cli_test::run_script;

// Runs each row of a table as its own bash script and compares the whole result with a stored text
// file. A row flows through the parameterised test below: the script runs in a scratch folder, its
// exit status, output and error text are joined into one string, the checkout's own path is
// masked, and that string goes to the golden comparison. Rows share no state, so one that needs a
// file from an earlier step, such as a fit followed by a table, has to do both steps in its own
// script.
struct corpus_case {
    // Serves twice, as the golden file's name and as the test's name suffix. googletest accepts
    // only letters, digits and underscores there and wants each suffix unique, so a dash or a
    // repeated name stops the test program. Renaming a row means renaming its golden file too.
    const char* name;   // golden file tests/golden/cli/<name>.txt
    // The status of a command list is that of its last command. Rows about refusals therefore end
    // in an echo of $?, which puts the program's own status into the recorded output; without it,
    // a later command in the same script would hide it.
    const char* script; // bash, $B the program, $F the fixtures folder
};

// Rules for the scripts. Anything that changes from run to run must be masked in the row itself,
// as the sed steps do with the date in fit's JSON. Steps joined by && stop at the first failure,
// so a later step never reads a file that was not made. In the loops $a and $args stay unquoted on
// purpose: '--from=10 --to=10' has to split into two arguments. The loop in error_parser_words
// ends in 2>&1 so that each refusal stands under the command line echoed before it, not in the
// separate error section.
const corpus_case corpus[] = {
    {"list_text", "\"$B\" list"},
    {"list_csv", "\"$B\" list --format csv"},
    {"list_json", "\"$B\" list --format json"},
    {"table_p1_column", "\"$B\" table P1 --from 0 --to 30"},
    {"table_p1_printer", "\"$B\" table P1 --format printer --from -20 --to 60"},
    {"table_p1_csv_half", "\"$B\" table P1 --format csv --increment 0.5 --from -10 --to 10"},
    {"table_p1_json", "\"$B\" table p1 --format json --from 0 --to 5"},
    {"table_p1_file_form", "\"$B\" table P1 --file-form --from 0 --to 12 | od -c | head -40"},
    {"table_c1_rt_f", "\"$B\" table C1 --unit F --orientation r-t --format csv --from 8 --to 14 --increment 0.5"},
    {"table_n1_csv", "\"$B\" table N1 --format csv --from -60 --to 180 --increment 20"},
    {"table_n2_json", "\"$B\" table N2 --format json --from -80 --to 260 --increment 40"},
    {"table_f6_printer", "\"$B\" table F6 --format printer --chars 132 --lines 30 --from -100 --to 200 --increment 10"},
    {"table_pis_csv", "\"$B\" table PIS --format csv --from -259 --to 962 --increment 61"},
    {"table_p75_decimals", "\"$B\" table P75 --format column --decimals 5 --from -50 --to 250 --increment 25"},
    {"table_r0_1000", "\"$B\" table P1 --r0 1000 --format csv --from 0 --to 10"},
    {"table_cvd_custom", "\"$B\" table P1 --cvd 3.9083e-3,-5.775e-7,-4.183e-12 --format csv --from -200 --to 850 --increment 50"},
    {"table_adb_custom", "\"$B\" table P1 --adb 0.00385055,1.49979,0.108634 --format csv --from -200 --to 850 --increment 105"},
    {"table_its_custom", "\"$B\" table PI1 --its -1.2e-4,-3.5e-5,-1.5e-4,2.2e-5 --format csv --from -180 --to 400 --increment 20"},
    {"table_tolerance", "\"$B\" table P1 --format csv --tolerance AA --tolerance B --tolerance ASTM-A --from -200 --to 850 --increment 50"},
    {"table_tolerance_film", "\"$B\" table P10 --format json --tolerance A --film --from -100 --to 300 --increment 50"},
    {"table_deviation", "\"$B\" table P92 --format csv --deviation-from P1 --from 0 --to 400 --increment 50"},
    {"table_deviation_rt", "\"$B\" table P92 --format csv --orientation r-t --deviation-from P1 --from 0 --to 400 --increment 50"},
    {"table_uncertainty", "\"$B\" table P1 --format csv --u-t 0.01 --coverage 3 --from 0 --to 100 --increment 25"},
    {"table_u_r", "\"$B\" table P1 --format csv --orientation r-t --u-r 0.002 --from 0 --to 100 --increment 25"},
    {"convert_values", "\"$B\" convert P1 100C 212F 138.5ohm -40C"},
    {"convert_stdin", "\"$B\" convert P1 --in C --decimals 3 < \"$F/values.txt\""},
    {"convert_unit_f", "\"$B\" convert N1 --unit F 150ohm 0C"},
    {"convert_tolerance", "\"$B\" convert P1 100C --tolerance B --u-t 0.05; \"$B\" convert P1 120ohm --tolerance A --u-r 0.01"},
    {"convert_limit_n2", "\"$B\" convert N2 380.3099ohm 260C -d 6"},
    {"convert_outside", "\"$B\" convert P1 900C 10ohm; echo \"status $?\""},
    {"fit_cvd", "\"$B\" fit \"$F/sensor_cvd.txt\""},
    {"fit_cvd_r0", "\"$B\" fit \"$F/sensor_cvd.txt\" --r0 100"},
    {"fit_its", "\"$B\" fit \"$F/sprt_its.txt\" --kind its90"},
    {"fit_json", "\"$B\" fit \"$F/sensor_cvd.txt\" --format json | sed -E 's/\"date\": \"[^\"]*\"/\"date\": \"DATE\"/'"},
    {"fit_cvd_weighted", "\"$B\" fit \"$F/sensor_cvd_u.txt\""},
    {"fit_cvd_kelvin_ends", "\"$B\" fit \"$F/sensor_k.txt\""},
    {"fit_its_weighted_json",
     "\"$B\" fit \"$F/sprt_its_u.txt\" --kind its90 --format json | sed -E 's/\"date\": \"[^\"]*\"/\"date\": \"DATE\"/'"},
    {"fit_subranges", "\"$B\" fit \"$F/sprt_its.txt\" --kind its90 --low 4 --high 7"},
    {"fit_subranges_weighted_json", "\"$B\" fit \"$F/sprt_its_u.txt\" --kind its90 --low 4 --high 7 --format json | "
                                    "sed -E 's/\"date\": \"[^\"]*\"/\"date\": \"DATE\"/'"},
    {"fit_subranges_weighted", "\"$B\" fit \"$F/sprt_its_u.txt\" --kind its90 --low 4 --high 8"},
    {"fit_tbl_then_table",
     "\"$B\" fit \"$F/sensor_cvd.txt\" --tbl fit.tbl >/dev/null && \"$B\" table fit.tbl --format csv --from 0 --to 100 --increment 10"},
    {"fit_model_then_convert",
     "\"$B\" fit \"$F/sprt_its.txt\" --kind its90 --model m.json >/dev/null && \"$B\" convert m.json 0.01C 419.5C 150ohm -d 6 "
     "&& \"$B\" table m.json --format csv --from -180 --to 400 --increment 58"},
    {"model_tbl_to_json", "\"$B\" model \"$F/../golden/known_state.tbl\" -"},
    {"model_round_trip",
     "\"$B\" model \"$F/../golden/known_state.tbl\" k.json && \"$B\" model k.json k.tbl && cmp k.tbl \"$F/../golden/known_state.tbl\" && echo same"},
    {"table_tbl_file", "\"$B\" table \"$F/../golden/known_state.tbl\" --format csv"},
    {"plot_svg", "\"$B\" plot P1 N1 -o p.svg --size 400x300 && wc -c < p.svg && head -c 300 p.svg"},
    {"plot_deviation_svg", "\"$B\" plot P92 P93 --deviation-from P1 --tolerance B -o d.svg && grep -c '<path' d.svg"},
    {"error_unknown_code", "\"$B\" table XX; echo \"status $?\""},
    {"error_range", "\"$B\" table P1 --from 900 --to 1000; echo \"status $?\""},
    // Each kind of refused table setting, as the command line words it.
    {"error_settings",
     "for a in '-i 0.0009' '-i 1e39' '-i abc' '--from=1.5' '--from=-201' '--to=851' '--from=10 --to=10' "
     "'-u F --from=-329' '--r0 0.98' '--r0 x' '--cvd 3.7e-3,-5.775e-7,0' '--its 0,0,1.5,0' "
     "'--r0 6000 --orientation r-t -i 0.002'; do \"$B\" table P1 $a -f csv; echo \"status $?\"; done"},
    {"error_bad_number", "\"$B\" convert P1 abcC; echo \"status $?\"; \"$B\" table P1 --increment x; echo \"status $?\""},
    {"error_missing_file", "\"$B\" fit no-such-file.txt; echo \"status $?\"; \"$B\" table no-such.tbl; echo \"status $?\""},
    {"error_bad_option", "\"$B\" table P1 --frobnicate; echo \"status $?\"; \"$B\" convert; echo \"status $?\""},
    {"error_format_options",
     "\"$B\" table P1 --format bogus; echo \"status $?\"; \"$B\" table P1 --tolerance A; echo \"status $?\"; "
     "\"$B\" table P1 --format printer --u-t 0.1; echo \"status $?\"; \"$B\" list --format pdf; echo \"status $?\"; "
     "\"$B\" plot P1 -o - --format csv; echo \"status $?\""},
    {"error_parser_words",
     "for args in tabel 'table P1 --formt csv' 'table P1 csv' table 'table P1 --unit X' 'table P1 --format csvv' "
     "'table P1 --unit C --unit F' 'table P1 -u' 'fit p.txt --low 7' 'model a' 'list --format=' 'plot P1' "
     "'--no-titel' 'table P1 -- P2' 'table P1 --lines 20 -f printer'; do "
     "echo \"\\$ resitab $args\"; \"$B\" $args; echo \"status $?\"; done 2>&1"},
    {"convert_after_dashes", "\"$B\" convert PE1 100C -- -200C 0C; \"$B\" convert PE1 -- -40C"},
    {"error_standard_input",
     "\"$B\" convert P1 <&-; echo \"status $?\"; \"$B\" convert - 100C </dev/null; echo \"status $?\"; "
     "\"$B\" fit - <&-; echo \"status $?\"; \"$B\" convert P1 1e-400C; echo \"status $?\""},
    {"help_top", "\"$B\" --help"},
    {"help_list", "\"$B\" list --help"},
    {"help_table", "\"$B\" table --help"},
    {"help_convert", "\"$B\" convert --help"},
    {"help_fit", "\"$B\" fit --help"},
    {"help_model", "\"$B\" model --help"},
    {"help_plot", "\"$B\" plot --help"},
    {"help_firmware", "\"$B\" firmware --help"},
    {"firmware_ratio_c", "\"$B\" firmware PE1 --circuit ratio:rref=430,bits=15 --wires 4 --from 0 --to 100 --max-error 0.05"},
    {"firmware_divider_json", "\"$B\" firmware N10 --circuit divider:pulldown=1000,bits=12 --unit F --from -40 --to 300 "
                              "--max-error 0.5 --format json"},
    {"firmware_current_equal_csv", "\"$B\" firmware PE1 --circuit current:ma=1,gain=10,vref=2.5,bits=16 --wires 4 "
                                   "--from -50 --to 250 --max-error 0.05 --format csv --equal-spacing"},
    {"firmware_refusal", "\"$B\" firmware PE1 --circuit ratio:rref=300,bits=15 --from 0 --to 600 --max-error 0.05; "
                         "echo \"status $?\""},
    {"table_pdf_pipe", "\"$B\" table P1 --format pdf -o - --from 0 --to 10 | head -c 8; echo"},
};

// Has no set-up or members, so nothing carries over between rows. The parameter is copied from the
// table, but its two pointers refer to string literals, which last as long as the program.
class CliCorpus : public ::testing::TestWithParam<corpus_case> {};

// A non-zero exit is not a failure in itself: the status is part of the compared text, so refusals
// and successes take the same path and the golden comparison is the one check.
TEST_P(CliCorpus, OutputMatchesGolden) {
    const corpus_case& c = GetParam();
    // Has to live until the script has finished, because files named without a folder, such as
    // fit.tbl, m.json or k.tbl, are written here and read back by later steps of the same script.
    const temp_dir scratch(false);
    const std::string& dir = scratch.path;
    // This one string is both the value of $F and the text searched for in the output below. The
    // two must stay identical, or paths the program repeats from its arguments would keep the
    // checkout's location and the golden files would match on one machine only.
    const std::string fixtures = std::string(RESITAB_SOURCE_DIR) + "/tests/fixtures";
    // The assignment needs its own line. Written as a prefix to the command, F would be set only
    // after the shell had expanded "$F" in that command's arguments, and it would not hold for the
    // later commands of a script. Quoting keeps a folder name with blanks in one piece.
    const auto r = run_script("F=" + cli_test::shell_quote(fixtures) + "\n" + c.script, dir);
    // The program's own path appears in no output; the fixtures' folder may.
    std::string out = r.out + "--- stderr\n" + r.err;
    // The search resumes at + 2, just past the two characters of "$F". With fixtures as
    // /src/tests/fixtures, "/src/tests/fixtures/a.txt" at 0 becomes "$F/a.txt" and the next search
    // starts at the slash. Both output and error text are covered, since they are already joined.
    for (size_t at = out.find(fixtures); at != std::string::npos; at = out.find(fixtures, at + 2))
        out.replace(at, fixtures.size(), "$F");
    // The first line is the script's status, not always the program's. For convert_outside the
    // file starts with "status 0", from the closing echo, and the program's "status 1" follows in
    // the output part. Output without a final newline, as head -c can leave it, runs straight into
    // the stderr marker.
    expect_golden(std::string("cli/") + c.name + ".txt", "status " + std::to_string(r.status) + "\n" + out);
}

// The name function replaces googletest's default suffixes, which are row indexes and would shift
// whenever a row is inserted. A single case can then be picked as
// Commands/CliCorpus.OutputMatchesGolden/list_text.
INSTANTIATE_TEST_SUITE_P(Commands, CliCorpus, ::testing::ValuesIn(corpus),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace resitab
