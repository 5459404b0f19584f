// Model files: table files through JSON and back byte for byte, fitted
// models with covariance and source, and files refused with the field named.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "calc/calc.h"
#include "calc/propagate.h"
#include "files/model_file.h"
#include "harness.h"
#include "tbl_records.h"

namespace resitab {
namespace {

// Two records are compared through the bytes encode_tbl makes of them, so equality here means the
// same table file and says nothing of fields the encoder does not write.
std::string bytes_of(const tbl_record& r) {
    const tbl_bytes b = encode_tbl(r);
    return std::string(b.begin(), b.end());
}

// A record whose every meaningful field differs from the defaults, with
// CP437 text (a diaeresis, a box corner) in its paths and awkward floats.
tbl_record odd_record() {
    tbl_record r;
    r.curset.unit = 'C';
    r.curset.type = 0;
    // 0.3 has no exact float, so the decimal written to JSON must lead back to this very float and
    // not to a neighbour.
    r.curset.incr = 0.3f;
    // The low_f and high_f limits match min and max after conversion to degF: 500 degC is 932 degF
    // exactly, and -189 degC is -308.2 degF, held here as the whole number -309.
    r.curset.low_f = -309;
    r.curset.high_f = 932;
    r.curset.min = -189;
    r.curset.max = 500;
    r.printset = {3, 999, 15, 1};
    std::strcpy(r.diskset.name, "OUT1");
    // The literal is split after \x8E because a hex escape takes in every hex digit that follows,
    // and the B of BLES is one. Joined up, it would read as a single escape too large for a char.
    std::strcpy(r.diskset.path, "/tmp/T\x8E" "BLES\xC9");
    r.diskset.format = 0;
    std::strcpy(r.fileset.name, "SENSOR42");
    std::strcpy(r.fileset.path, "/home/lab/run 3");
    r.table_type = family_custom_its;
    std::strcpy(r.slot.code, "PIX");
    r.slot.r0 = 99.9968f;
    r.slot.tcr = 1.0e-7f;
    r.slot.tmin_f = -308;
    r.slot.tmax_f = 787;
    r.custompt[0] = 3.9083e-3;
    r.custompt[1] = -5.775e-7;
    r.custompt[2] = -4.183e-12;
    r.customits[0] = -1.951465e-2;
    r.customits[1] = -1.742478e-4;
    r.customits[2] = -1.949075e-2;
    // The sum is 0.30000000000000004 as a double, which takes 17 significant digits to write. A
    // writer that stopped at 15 or 16 would bring back 0.3 and change the last bits.
    r.customits[3] = 0.1 + 0.2; // not the shortest decimal of anything short
    std::strcpy(r.code, "PIX");
    return r;
}

// Each record goes record, JSON, record, and both ends are compared: the encoded bytes show that
// no value was lost, and the second JSON text shows that writing is stable.
TEST(ModelFile, TableFileThroughJsonIsByteIdentical) {
    const std::string golden = file_bytes(std::string(RESITAB_SOURCE_DIR) + "/tests/golden/known_state.tbl");
    tbl_record from_golden;
    ASSERT_EQ(decode_tbl(golden, from_golden), "");
    for (const tbl_record& r : {from_golden, odd_record()}) {
        model_document doc;
        doc.has_settings = true;
        doc.settings = r;
        const std::string text = model_to_json(doc);
        // An empty string means success, here as in decode_tbl. The assertion stops the test on a
        // refusal, since the checks below would then look at a document that was not filled.
        model_document back;
        ASSERT_EQ(model_from_json(text, back), "") << text;
        ASSERT_TRUE(back.has_settings);
        EXPECT_FALSE(back.has_model);
        EXPECT_EQ(bytes_of(back.settings), bytes_of(r));
        // And the JSON of what was read is the JSON written.
        EXPECT_EQ(model_to_json(back), text);
    }
    model_document doc;
    doc.has_settings = true;
    doc.settings = odd_record();
    const std::string text = model_to_json(doc);
    // The round trip alone would pass if writer and reader shared the same wrong character
    // mapping, so the text itself is checked: CP437 byte 0x8E must appear as Ä and 0xC9 as ╔.
    EXPECT_NE(text.find("\"/tmp/TÄBLES╔\""), std::string::npos) << "paths are UTF-8 in the file";
}

TEST(ModelFile, FittedModelKeepsEveryBit) {
    points_file pts;
    const double noise[] = {0.003, -0.002, 0.004, -0.001, 0.002, -0.003, 0.001};
    const double temps[] = {-150, -80, -20, 0, 100, 250, 400};
    for (int i = 0; i < 7; ++i)
        pts.points.push_back({temps[i], pt_resistance(temps[i], 0, tcr385, 100) + noise[i], 0, 0, i + 2});
    const fit_report rep = fit_cvd(pts);
    ASSERT_EQ(rep.error, "");

    model_document doc;
    doc.has_model = doc.has_source = true;
    doc.model = rep.model;
    doc.unit = 'F';
    doc.source = fit_source(rep, "bath-run.csv", "2026-12-22T16:40:00Z");
    model_document back;
    ASSERT_EQ(model_from_json(model_to_json(doc), back), "");
    ASSERT_TRUE(back.has_model && back.has_source);
    EXPECT_FALSE(back.has_settings);
    EXPECT_EQ(back.unit, 'F');
    const curve_model& m = back.model;
    EXPECT_EQ(m.kind, model_kind::cvd);
    EXPECT_EQ(m.r0, rep.model.r0);
    EXPECT_EQ(m.cvd, rep.model.cvd);
    EXPECT_EQ(m.params, rep.model.params);
    EXPECT_EQ(m.cov, rep.model.cov);
    // The range went through degF and back.
    EXPECT_NEAR(m.t_lo, -150, 1e-12);
    EXPECT_NEAR(m.t_hi, 400, 1e-12);
    EXPECT_EQ(back.source.points_file, "bath-run.csv");
    ASSERT_EQ(back.source.residuals.size(), 7u);
    EXPECT_EQ(back.source.residuals[3].line, 5);
    EXPECT_EQ(back.source.residuals[3].mk, rep.residuals[3].mk);
}

// Residuals past the listed number are written as their summary; a file
// that lists more (as older files do) still reads, and writes back as the
// summary, which reads back to the same text; a summary that is not one
// is refused with the field named.
TEST(ModelFile, ResidualsPastTheListedNumberBecomeASummary) {
    model_document doc;
    doc.has_model = doc.has_source = true;
    doc.model.kind = model_kind::cvd;
    doc.model.r0 = 100;
    doc.model.cvd = {3.9083e-3, -5.775e-7, -4.183e-12};
    doc.model.t_lo = -200;
    doc.model.t_hi = 850;
    const std::size_t n = 2 * listed_residuals;
    for (std::size_t i = 0; i < n; ++i) {
        const double mk = i == 12345 ? -9.5 : std::sin(static_cast<double>(i));
        doc.source.residuals.push_back({static_cast<int>(i) + 2, 0.0, 100.0, 100.0, mk * 0.39, mk});
    }
    // An older file: every point listed, however many.
    nlohmann::ordered_json old = nlohmann::ordered_json::parse(model_to_json(doc));
    ASSERT_FALSE(old["source"].contains("residuals"));
    old["source"].erase("residuals_summary");
    for (const fit_residual& r : doc.source.residuals)
        old["source"]["residuals"].push_back(
            {{"line", r.line}, {"t_degC", r.t_c}, {"R_ohm", r.r_ohm}, {"residual_mohm", r.mohm}, {"residual_mK", r.mk}});
    model_document read;
    ASSERT_EQ(model_from_json(old.dump(), read), "");
    ASSERT_EQ(read.source.residuals.size(), n);
    const std::string written = model_to_json(read);
    EXPECT_EQ(written, model_to_json(doc));
    const nlohmann::json sum = nlohmann::json::parse(written)["source"]["residuals_summary"];
    EXPECT_EQ(sum["count"], n);
    EXPECT_EQ(sum["largest_mK"], 9.5);
    EXPECT_EQ(sum["worst"]["line"], 12347);
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double mk = i == 12345 ? -9.5 : std::sin(static_cast<double>(i));
        squares += mk * mk;
    }
    EXPECT_NEAR(sum["rms_mK"].get<double>(), std::sqrt(squares / static_cast<double>(n)), 1e-12);
    model_document again;
    ASSERT_EQ(model_from_json(written, again), "");
    EXPECT_TRUE(again.source.residuals.empty());
    ASSERT_TRUE(again.source.summary.has_value());
    EXPECT_EQ(model_to_json(again), written);

    const auto damaged = [&](const std::string& from, const std::string& to) {
        std::string text = written;
        text.replace(text.find(from), from.size(), to);
        model_document out;
        return model_from_json(text, out);
    };
    EXPECT_EQ(damaged("\"count\": 20000", "\"count\": 1"), "");
    EXPECT_EQ(damaged("\"count\": 20000", "\"count\": 0"), "source.residuals_summary.count must be at least 1");
    EXPECT_EQ(damaged("\"rms_mK\"", "\"rms\""), "source.residuals_summary.rms_mK is missing");
    EXPECT_EQ(damaged("\"line\": 12347", "\"line\": 1.5"), "source.residuals_summary.worst.line must be a whole number");
}

// The text holds a model as well as settings, so that one base document can reach the error
// messages of both parts. The JSON layout matters too: the edits below search for exact spelling
// and spacing.
std::string valid_text() {
    model_document doc;
    doc.has_model = doc.has_settings = true;
    doc.model.kind = model_kind::cvd;
    doc.model.cvd = {3.9083e-3, -5.775e-7, -4.183e-12};
    doc.model.t_lo = -200;
    doc.model.t_hi = 850;
    doc.model.params = {model_param::a, model_param::b};
    // A two by two matrix in the order of params. The two off-diagonal numbers are equal, as the
    // symmetry check demands, so that changing one of them is enough to break it.
    doc.model.cov = {1e-14, -1e-17, -1e-17, 1e-19};
    doc.settings = odd_record();
    return model_to_json(doc);
}

// valid_text with the first occurrence of from replaced.
std::string edited(const std::string& from, const std::string& to) {
    std::string t = valid_text();
    const std::size_t at = t.find(from);
    // An ASSERT cannot stand in a function that returns a value, so a pattern that is not found is
    // recorded as a failure and the unchanged text is returned.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) t.replace(at, from.size(), to);
    return t;
}

// Model files are written by the program's JSON writer in the layout
// nlohmann's dump(2) gives: the same documents through dump(2) (read back
// with ordered keys) give the same bytes.  Edge numbers: whole doubles,
// tiny and huge exponents, -0.0, negative values; strings with UTF-8 and
// control characters.
TEST(ModelFile, WrittenAsNlohmannsDumpTwo) {
    std::vector<model_document> docs;
    {
        model_document d;
        d.has_model = d.has_source = true;
        d.model.kind = model_kind::cvd;
        d.model.r0 = 100.0;
        d.model.cvd = {3.9083e-3, -5.775e-7, -4.183e-12};
        d.model.t_lo = -196;
        d.model.t_hi = 660.323;
        d.model.params = {model_param::r0, model_param::a};
        d.model.cov = {1e-07, -0.0, -0.0, 7.2686910336625e-24};
        d.source = {"/tmp/b\xc3\xa4" "d \xe2\x84\xa6\n\t\x01\x1f.txt", "2026-12-25T05:50:00Z", 2, 0, true, 1e300,
                    {{3, -196.0, 20.2912, 0, -1.8078074046670167, -4.115271234308708},
                     {4, 0.0, 100.0, 0, 1e-320, -1e22}},
                    {}};
        docs.push_back(d);
    }
    {
        model_document d;
        d.has_model = d.has_settings = true;
        d.model.kind = model_kind::its90;
        d.model.r0 = 25.5;
        d.model.its = {-1.951465e-2, -1.742478e-4, 0.0, 1e15};
        d.model.t_lo = -189.3442;
        d.model.t_hi = 0.01;
        d.unit = 'F';
        d.settings = odd_record();
        docs.push_back(d);
    }
    {
        model_document d;
        d.has_model = true;
        d.model.kind = model_kind::its90_sub;
        its90_deviation dev[2];
        dev[0].subrange = 4;
        dev[0].coef = {-1.2e-4, 3.4e-5};
        dev[1].subrange = 7;
        dev[1].coef = {-2.1e-4, 1.0e-5, -1e-7};
        std::string problem;
        d.model.sub = its90_make_curve(dev, 2, &problem);
        ASSERT_EQ(problem, "");
        docs.push_back(d);
    }
    docs.push_back(model_document{}); // format and version only
    for (const model_document& d : docs) {
        const std::string text = model_to_json(d);
        EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(2) + "\n") << text;
    }
}

// Apart from the last few texts, each case changes one place in a document that is otherwise
// accepted, so the message must come from that change. A renamed key such as "b" for "B" is
// reported as the missing field. The -Infinity case moves the old value to an extra key "x", which
// keeps the rest well formed. The cut-off text is 11 bytes long, and the error is placed at byte
// 12, just past its end.
TEST(ModelFile, RefusalsNameTheField) {
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {edited("\"version\": 1", "\"version\": 3"), "version 3 is not supported; this program reads versions 1 and 2"},
        {edited("\"version\": 1", "\"version\": \"1\""), "version must be a whole number"},
        {edited("\"version\": 1,", ""), "version is missing"},
        {edited("\"resitab-model\"", "\"other\""), "format must be \"resitab-model\""},
        {edited("\"B\":", "\"b\":"), "model.coefficients.B is missing"},
        {edited("\"R0_ohm\"", "\"R_ohm\""), "model.R0_ohm is missing"},
        {edited("\"port\": 3", "\"prt\": 3"), "settings.printer.port is missing"},
        {edited("\"port\": 3", "\"port\": 3.5"), "settings.printer.port must be a whole number in -32768..32767"},
        {edited("\"low_f\": -309", "\"low_f\": 40000"), "settings.table.low_f must be a whole number in -32768..32767"},
        {edited("\"A\": 0.0039083", "\"A\": 1e999"), "field \"A\" is not a finite number"},
        {edited("\"A\": 0.0039083", "\"A\": NaN"), "field \"A\" is not a finite number"},
        {edited("\"incr\": ", "\"incr\": -Infinity, \"x\": "), "field \"incr\" is not a finite number"},
        {edited("\"A\": 0.0039083", "\"A\": \"0.0039\""), "model.coefficients.A must be a number"},
        {edited("\"kind\": \"callendar-van-dusen\"", "\"kind\": \"spline\""),
         "model.kind must be \"callendar-van-dusen\" or \"its90-deviation\""},
        {edited("\"name\": \"SENSOR42\"", "\"name\": \"SENSOR421\""), "settings.file.name is longer than 8 characters"},
        {edited("\"name\": \"SENSOR42\"", "\"name\": \"S€\""), "settings.file.name holds a character that code page 437 lacks"},
        {edited("\"low\": -200.0", "\"low\": -300.0"), "model.range lies outside the equation's own range"},
        {edited("\"low\": -200.0", "\"low\": 900.0"), "model.range must have low below high"},
        {edited("-1e-17,", "-2e-17,"), "model.covariance.matrix is not symmetric"},
        {edited("\"A\",", "\"a4\","), "model.covariance.parameters[0] names 'a4', which is not a parameter of this model"},
        {edited("\"customits\": [", "\"customits\": [1,"), "settings.customits must be a list of 4 numbers"},
        {"[1, 2]", "a JSON array, not a model file (a model file holds one JSON object with \"format\": "
                   "\"resitab-model\")"},
        {"\xEF\xBB\xBF [{\"format\": \"resitab-model\"}]",
         "a JSON array, not a model file (a model file holds one JSON object with \"format\": \"resitab-model\")"},
        {"\"text\"", "the file must hold one JSON object"},
        {"{\"format\": \"resitab-model\", \"version\": 1}", "model is missing (a file needs a model or settings)"},
        {"{\"format\": ", "not a valid JSON file (at byte 12)"},
    };
    // Whole messages are compared, not fragments, so rewording one in the reader means changing it
    // here. The document is new for each case, so nothing carries over from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        model_document out;
        EXPECT_EQ(model_from_json(c.text, out), c.error);
    }
    // The unedited text must be accepted; otherwise a refusal above could owe something to the
    // base document.
    model_document ok;
    EXPECT_EQ(model_from_json(valid_text(), ok), "");
}

// The reader's bounds: 64 levels of nesting are read, 65 are refused;
// thousands of values beside a model are read, past 10,000 the file is
// refused; residuals are read however many, and their list's elements are
// checked as any member is.
TEST(ModelFile, TheReaderStopsPastItsBounds) {
    const auto with = [](const std::string& member) {
        std::string text = valid_text();
        text.insert(text.find('{') + 1, member + ",");
        model_document out;
        return model_from_json(text, out);
    };
    EXPECT_EQ(with("\"x\": " + std::string(63, '[') + std::string(63, ']')), "");
    EXPECT_EQ(with("\"x\": " + std::string(64, '[') + std::string(64, ']')),
              "nests deeper than 64 levels, far deeper than a model file");
    const auto zeros = [](std::size_t n) {
        std::string list = "\"x\": [0";
        for (std::size_t i = 1; i < n; ++i) list += ",0";
        return list + "]";
    };
    EXPECT_EQ(with(zeros(9000)), "");
    EXPECT_EQ(with(zeros(10000)), "holds more than 10000 values besides its residuals, far more than a model file has");

    std::string many = "\"source\": {\"residuals\": [";
    for (int i = 0; i < 20000; ++i)
        many += std::string(i ? "," : "") + "{\"line\": " + std::to_string(i + 2) +
                ", \"t_degC\": 1, \"R_ohm\": 2, \"residual_mohm\": 3, \"residual_mK\": 4, \"note\": [1, {\"a\": 2}]}";
    std::string text = valid_text();
    text.insert(text.find('{') + 1, many + "]},");
    model_document out;
    ASSERT_EQ(model_from_json(text, out), "");
    ASSERT_EQ(out.source.residuals.size(), 20000u);
    EXPECT_EQ(out.source.residuals[19999].line, 20001);
    EXPECT_EQ(out.source.residuals[5].r_fit, 2 - 3.0 / 1000);
    EXPECT_EQ(with("\"source\": {\"residuals\": [{\"line\": 2, \"t_degC\": 1, \"R_ohm\": 2, \"residual_mohm\": 3, "
                   "\"residual_mK\": 4}, 7]}"),
              "source.residuals[1] must be an object");
    EXPECT_EQ(with("\"source\": {\"residuals\": [{\"line\": [2], \"t_degC\": 1}]}"),
              "source.residuals[0].line must be a whole number");
}

// A key given twice in one object would leave one of its values unread
// without a word: the file is refused, the key named where it stands.  The
// same key in other objects, or in the elements of a list, is no repeat.
TEST(ModelFile, AKeyGivenTwiceIsRefusedByName) {
    const subrange_form form{"25.5", 4, 7, {"-1.5e-4", "5e-6"}, {"-2.1e-4", "1.3e-5", "1e-6"}};
    const std::string subranges = model_text_of_form(form);
    model_document ok;
    ASSERT_EQ(model_from_json(subranges, ok), "") << "the subrange model names \"subrange\" in each element";
    ASSERT_EQ(model_from_json(valid_text(), ok), "") << "\"name\" and \"path\" stand in disk and in file";
    // text with member put before the first key named at.
    const auto once_more = [](std::string text, const std::string& at, const std::string& member) {
        const std::size_t pos = text.find("\"" + at + "\"");
        return pos == std::string::npos ? std::string() : text.insert(pos, member + ", ");
    };
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {once_more(valid_text(), "format", "\"format\": \"resitab-model\""), "format is given twice"},
        {once_more(valid_text(), "A", "\"A\": 0.0039"), "model.coefficients.A is given twice"},
        {once_more(valid_text(), "lines", "\"lines\": 66"), "settings.printer.lines is given twice"},
        {once_more(subranges, "b7", "\"b7\": 1"), "model.subranges[1].coefficients.b7 is given twice"},
        {once_more(valid_text(), "format", "\"source\": {\"residuals\": [{\"line\": 1}], \"residuals\": []}"),
         "source.residuals is given twice"},
        {once_more(valid_text(), "format",
                   "\"source\": {\"residuals\": [{\"line\": 1}, {\"line\": 2, \"R_ohm\": 1, \"line\": 3}]}"),
         "source.residuals[1].line is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ASSERT_FALSE(c.text.empty());
        model_document out;
        EXPECT_EQ(model_from_json(c.text, out), c.error);
    }
}

// The table record stores its limits as whole degF and R0 as a float, while the coefficients stay
// doubles. The checks therefore expect the coefficients back exactly, and R0 and the limits only
// in their stored form.
TEST(ModelFile, RecordFromModelIsOneTheReaderTakes) {
    curve_model m;
    m.kind = model_kind::its90;
    m.r0 = 99.9968;
    m.its = {-1.951465e-2, -1.742478e-4, -1.949075e-2, -2.148739e-4};
    m.t_lo = -189.3442;
    m.t_hi = 419.527;
    tbl_record r;
    ASSERT_EQ(record_from_model(m, tbl_record{}, r), "");
    EXPECT_STREQ(r.code, "PIX");
    EXPECT_EQ(r.table_type, family_custom_its);
    EXPECT_EQ(r.slot.tmin_f, -308); // -308.8 degF rounded inward
    EXPECT_EQ(r.slot.tmax_f, 787);  // 787.15 degF
    EXPECT_EQ(r.curset.low_f, -308);
    EXPECT_EQ(r.slot.r0, 99.9968f);
    tbl_record decoded;
    EXPECT_EQ(decode_tbl(bytes_of(r), decoded), "");
    curve_model back;
    ASSERT_TRUE(model_from_record(decoded, back));
    EXPECT_EQ(back.its, m.its);
    EXPECT_EQ(back.r0, static_cast<double>(99.9968f)); // R0 travels as a float

    // The message names the coefficient as b4, the second entry of its, and not by its index.
    m.its[1] = 1.5;
    EXPECT_EQ(record_from_model(m, tbl_record{}, r), "b4 = 1.5 is outside -1..1");
    curve_model c;
    c.cvd = {3.9083e-3, -5.775e-7, 0};
    // 0 and 420 degC are exactly 32 and 788 degF, so rounding inward must leave both alone. A
    // careless rounding of 788 computed slightly low would give 787.
    c.t_lo = 0;
    c.t_hi = 420;
    ASSERT_EQ(record_from_model(c, tbl_record{}, r), "");
    EXPECT_STREQ(r.code, "PX");
    EXPECT_EQ(r.slot.tmin_f, 32);
    EXPECT_EQ(r.slot.tmax_f, 788);
    // Only r0 changes here, so the refusal comes from the resistance limit: the same model was
    // converted a few lines above.
    c.r0 = 7000;
    EXPECT_EQ(record_from_model(c, tbl_record{}, r), "R0 = 7000 is outside 0.99..6000 ohm");
    EXPECT_FALSE(model_from_record(tbl_record{}, back)); // a catalogue table: no model of its own
}

TEST(ModelFile, TellsModelFilesFromTableFiles) {
    EXPECT_TRUE(looks_like_model_file(" \n{\"format\": 1}"));
    // A byte order mark and an array are JSON too: the reader says what
    // the file is instead of calling it a table file.
    EXPECT_TRUE(looks_like_model_file("\xEF\xBB\xBF{\"format\": 1}"));
    EXPECT_TRUE(looks_like_model_file("\xEF\xBB\xBF\r\n {}"));
    EXPECT_TRUE(looks_like_model_file("[1]"));
    // A mark with nothing after it does not count as JSON, and neither does a brace behind just
    // two of the mark's three bytes.
    EXPECT_FALSE(looks_like_model_file("\xEF\xBB\xBF"));
    EXPECT_FALSE(looks_like_model_file("\xEF\xBB{}"));
    EXPECT_FALSE(looks_like_model_file("\x70\x18..."));
    EXPECT_FALSE(looks_like_model_file(""));
}

// Editors may begin UTF-8 text with a byte order mark; the catalogue
// reader skips one, and so does the model-file reader.
TEST(ModelFile, AByteOrderMarkIsSkipped) {
    model_document plain, marked;
    ASSERT_EQ(model_from_json(valid_text(), plain), "");
    ASSERT_EQ(model_from_json("\xEF\xBB\xBF" + valid_text(), marked), "");
    // The documents are compared through their JSON text, which covers whatever the writer puts
    // out without listing the members here.
    EXPECT_EQ(model_to_json(marked), model_to_json(plain));
    // Only at the start: elsewhere it is a character JSON does not allow.
    EXPECT_NE(model_from_json(" \xEF\xBB\xBF" + valid_text(), marked), "");
}


TEST(ModelFile, EveryConvertedTableFileComesBackByteForByte) {
    // The fixed seed gives the same records on each run, so the index printed with a failure is
    // enough to find the record again.
    record_maker maker(20260321);
    // Each record that passes through the loop adds to exactly one of these counts.
    int converted = 0, refused_by_reader = 0, refused_by_conversion = 0;
    for (int i = 0; i < 6000; ++i) {
        const std::string bytes = maker.next();
        tbl_record r;
        if (!decode_tbl(bytes, r).empty()) {
            ++refused_by_reader;
            continue;
        }
        std::string text;
        const std::string why = model_file_of_record(r, text);
        if (!why.empty()) {
            // Refused with the field named, and no text.
            ++refused_by_conversion;
            EXPECT_TRUE(why.find("settings.") == 0 || why.find("model.") == 0 || why.find("Damaged table file") == 0)
                << why;
            // The caller's string must still be empty after a refusal, so that nobody can save
            // half a file.
            EXPECT_EQ(text, "");
            continue;
        }
        model_document doc;
        ASSERT_EQ(model_from_json(text, doc), "") << text;
        tbl_record back;
        ASSERT_EQ(record_of_model_file(doc, back), "") << text;
        // The expected side is meaningful_bytes of the input and not the raw input, so the promise
        // of identical bytes covers just the part that function keeps.
        ASSERT_EQ(bytes_of(back), meaningful_bytes(bytes)) << "record " << i << "\n" << text;
        ++converted;
    }
    // The generator must reach every outcome, mostly the conversion.
    EXPECT_GT(converted, 3000);
    EXPECT_GT(refused_by_reader, 300);
    EXPECT_GT(refused_by_conversion, 100);
}

// The subrange form's model file: the typed numbers exactly, every other
// text a string the reader refuses, and the reader's messages for the form.
TEST(ModelFile, SubrangeFormIsTheModelFileItStandsFor) {
    // The texts are as a user may type them. Blanks surround the resistance, and "+.5e-5" is not a
    // valid JSON number, with its plus sign and no digit before the point, so it must be rewritten
    // without changing its value.
    subrange_form form{" 25.5 ", 4, 8, {"-1.5e-4", "+.5e-5"}, {"-2.1e-4", "1.3e-5", "9"}};
    model_document doc;
    ASSERT_EQ(model_from_json(model_text_of_form(form), doc), "");
    const curve_model& m = doc.model;
    ASSERT_EQ(m.kind, model_kind::its90_sub);
    EXPECT_EQ(m.r0, 25.5);
    ASSERT_EQ(m.sub.count, 2);
    EXPECT_EQ(m.sub.dev[0].subrange, 4);
    EXPECT_EQ(m.sub.dev[0].coef[0], -1.5e-4);
    EXPECT_EQ(m.sub.dev[0].coef[1], 0.5e-5);
    EXPECT_EQ(m.sub.dev[1].subrange, 8);
    EXPECT_EQ(m.sub.dev[1].coef[0], -2.1e-4);
    EXPECT_EQ(m.sub.dev[1].coef[1], 1.3e-5); // a text past the subrange's coefficients is not written
    // The range follows from the pair: subrange 4 sets the lower end and subrange 8 the upper.
    EXPECT_EQ(m.t_lo, -189.3442);
    EXPECT_EQ(m.t_hi, 419.527);
    tbl_record r;
    std::optional<curve_model> model;
    EXPECT_EQ(record_from_model_file(model_text_of_form(form), r, model), "");

    // A subrange of 0 means none is chosen. With 0 and 6 the second choice becomes entry 0 of the
    // list, so its error reads subranges[0]. A missing sixth text fails as "x" does. "1e999"
    // overflows a double and is written as a string, hence "must be a number", while "-1" is a
    // number and fails the later check.
    struct Case {
        subrange_form form;
        const char* error;
    } cases[] = {
        {{"25.5", 5, 7, {"0", "0"}, {"0", "0", "0"}}, "model.subranges subrange 5 stands alone"},
        {{"25.5", 0, 0, {}, {}}, "model.subranges must be a list of one or two subranges"},
        {{"25.5", 1, 0, {"0", "0", "0", "0", "0", "x"}, {}}, "model.subranges[0].coefficients.c4 must be a number"},
        {{"25.5", 1, 0, {"0", "0", "0", "0", "0"}, {}}, "model.subranges[0].coefficients.c4 must be a number"},
        {{"25.5", 0, 6, {}, {"0", "0", "0", "1e999"}}, "model.subranges[0].coefficients.d must be a number"},
        {{"25.5", 2, 11, {"0", "0", "0", "0", "0"}, {"nan"}}, "model.subranges[1].coefficients.a11 must be a number"},
        {{"", 4, 0, {"0", "0"}, {}}, "model.R_TPW_ohm must be a number"},
        {{"-1", 4, 0, {"0", "0"}, {}}, "model.R_TPW_ohm must be above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        model_document out;
        EXPECT_EQ(model_from_json(model_text_of_form(c.form), out), c.error);
    }
    // The custom-table limits, refused past them and taken at them.
    const struct {
        subrange_form form;
        const char* error;
    } limits[] = {
        {{"0.98", 4, 0, {"0", "0"}, {}}, "R_TPW = 0.98 is outside 0.99..6000 ohm (the custom-table limits)"},
        {{"0.99", 4, 0, {"0", "0"}, {}}, ""},
        {{"6000", 4, 0, {"0", "0"}, {}}, ""},
        {{"6000.001", 4, 0, {"0", "0"}, {}}, "R_TPW = 6000.001 is outside 0.99..6000 ohm (the custom-table limits)"},
        {{"25.5", 0, 9, {}, {"1", "-1"}}, ""},
        {{"25.5", 0, 9, {}, {"1", "-1.000001"}}, "b9 = -1.000001 is outside -1..1 (the custom-table limits)"},
    };
    for (const auto& c : limits) {
        // Several cases expect an empty message, so the resistance text is added to tell them
        // apart in a failure.
        SCOPED_TRACE(c.form.r_tpw + " " + c.error);
        std::optional<curve_model> read;
        EXPECT_EQ(record_from_model_file(model_text_of_form(c.form), r, read), c.error);
    }
}

// A covariance is checked when read: symmetric, variances of 0 or more, and
// positive semidefinite by an LDL^T of its correlation matrix whose every
// pivot lies above -1e-12.  The pivots of [[1, r], [r, 1]] are 1 and
// 1 - r^2, so r = 1 + 4e-13 (pivot -8e-13) is taken and r = 1 + 6e-13
// (-1.2e-12) is not, at any scale of the variances.
TEST(ModelFile, ACovarianceMustBePositiveSemidefinite) {
    const double s1 = 3e-7, s2 = 2e-12; // standard uncertainties of two parameters
    auto two = [&](double r) { return std::vector<double>{s1 * s1, r * s1 * s2, r * s1 * s2, s2 * s2}; };
    const char* const not_psd = "is not positive semidefinite (a covariance matrix must be)";
    struct {
        const char* what;
        std::vector<double> cov;
        std::size_t n;
        const char* problem; // null: a covariance
    } cases[] = {
        {"uncorrelated", two(0), 2, nullptr},
        {"correlation -0.99", two(-0.99), 2, nullptr},
        {"correlation 1", two(1), 2, nullptr},
        {"correlation 1 + 4e-13", two(1 + 4e-13), 2, nullptr},
        {"correlation 1 + 6e-13", two(1 + 6e-13), 2, not_psd},
        {"correlation -1 - 6e-13", two(-1 - 6e-13), 2, not_psd},
        {"correlation 1.5", two(1.5), 2, not_psd},
        {"every entry 1e308 (rank 1)", std::vector<double>(9, 1e308), 3, nullptr},
        // Each pair correlated by +-1 but not all three together: the
        // second pivot is 0 and the third negative.
        {"1, 1, 0 / 1, 1, 1 / 0, 1, 1", {1, 1, 0, 1, 1, 1, 0, 1, 1}, 3, not_psd},
        {"three at 0.9, 0.9, -0.9", {1, 0.9, 0.9, 0.9, 1, -0.9, 0.9, -0.9, 1}, 3, not_psd},
        {"three at 0.5", {1, 0.5, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 1}, 3, nullptr},
        {"a variance of 0, uncorrelated", {0, 0, 0, 1}, 2, nullptr},
        {"a variance of 0 with a covariance", {0, 1e-30, 1e-30, 1}, 2, not_psd},
        {"a negative variance", {-1e-30, 0, 0, 1}, 2, "has a negative variance"},
        {"not symmetric", {1, 0.5, 0.5000001, 1}, 2, "is not symmetric"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* got = covariance_problem(c.cov, c.n);
        EXPECT_STREQ(got, c.problem);
    }
    // The reader applies it: R0 and A correlated beyond 1.
    std::string text = valid_text();
    for (std::size_t at; (at = text.find("-1e-17")) != std::string::npos;) text.replace(at, 6, "-1e-16");
    model_document out;
    EXPECT_EQ(model_from_json(text, out), std::string("model.covariance.matrix ") + not_psd);
}

} // namespace
} // namespace resitab
