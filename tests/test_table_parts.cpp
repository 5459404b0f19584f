// A long table made a block of rows at a time (the web page's downloads):
// the parts of the CSV and JSON writers, written in turn, are the whole
// table's bytes, wherever the blocks end, with calibration columns or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/calib_columns.h"
#include "output/formats.h"
#include "output/table_forms.h"
#include "tests/cli_run.h"
#include "values/work_table.h"

namespace resitab {
namespace {

std::string written(table_writer write, const table_output& t) {
    char* data = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&data, &size);
    EXPECT_FALSE(write(out, t).has_value());
    std::fclose(out);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

TEST(TablePart, PartsInTurnAreTheWholeTable) {
    work_catalogue catalogue;
    ASSERT_EQ(parse_catalogue(cli_test::slurp(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"), catalogue.entries), "");
    const struct {
        const char* code;
        const char* increment;
        bool deviation;
    } tables[] = {{"P1", "0.7", false}, {"PE1", "1", true}, {"N2", "0.3", false}};
    for (const auto& c : tables) {
        SCOPED_TRACE(c.code);
        work_table table = table_of_entry(catalogue, static_cast<std::size_t>(catalogue.find(c.code)));
        row_span rows;
        double incr = 1;
        ASSERT_FALSE(take_increment(table, c.increment, rows, incr));
        table_output t = table.output(rows, incr);
        if (c.deviation) {
            curve other;
            std::string label;
            ASSERT_EQ(catalogue_curve(catalogue, "P1", other, label), "");
            ASSERT_EQ(add_deviation_column(label, other, table.calib(), t.extra), "");
        }
        const long long n = rows.count;
        // Blocks that end at the first row, the last, either side of them and
        // in between; one block of all; a block past the end.
        const std::vector<std::vector<long long>> splits = {
            {}, {1}, {n - 1}, {1, 2, n - 2}, {n / 3, 2 * n / 3}, {7, 8, 9, 500}};
        for (const char* format : {"csv", "json"}) {
            SCOPED_TRACE(format);
            const table_writer write = std::get<table_writer>(find_format("table", format)->writer);
            const std::string whole = written(write, t);
            ASSERT_GT(whole.size(), 100u);
            for (const std::vector<long long>& ends : splits) {
                std::string joined;
                long long from = 0;
                std::vector<long long> all = ends;
                all.push_back(n + 5);
                for (const long long to : all) {
                    table_output part = t;
                    part.part = {from, to};
                    joined += written(write, part);
                    from = to;
                }
                ASSERT_EQ(joined, whole) << "blocks ending at " << testing::PrintToString(ends);
            }
        }
    }
}

} // namespace
} // namespace resitab
