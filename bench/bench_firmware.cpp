// A table for firmware against writing the same range as a CSV table: the
// PT100 (PE1) on a 430 ohm, 15-bit ratio converter from 0 to 400 degC
// within 0.05 K, made whole (11,209 codes, each one's exact temperature,
// the greedy breakpoints, equal spacing for the note, every code checked,
// the C header written), beside the CSV table of 0..400 degC with as many
// rows (an increment of 0.0357, 11,205 rows) written to a null stream.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/export.h"
#include "values/firmware_request.h"
#include "values/work_table.h"

using namespace resitab;

namespace {

// PE1 as the catalogue holds it.
work_table pe1() {
    work_catalogue catalogue;
    catalogue.entries.push_back(catalogue_entry{"PE1", 100.0f, 0.00385055f, -328, 1562, "Platinum Pt100"});
    work_table table = table_of_entry(catalogue, 0);
    if (take_range(table, 0, 400)) std::abort();
    return table;
}

void BM_FirmwareTable(benchmark::State& state) {
    const work_table table = pe1();
    firmware_request q;
    q.source = "catalogue";
    q.circuit = "ratio:rref=430,bits=15";
    q.wires = "4";
    q.from = "0";
    q.to = "400";
    q.max_error = "0.05";
    for (auto _ : state) {
        const firmware_result r = make_firmware_table(table, q);
        if (r.status) state.SkipWithError(r.why.c_str());
        benchmark::DoNotOptimize(r.bytes.data());
    }
}
BENCHMARK(BM_FirmwareTable)->Unit(benchmark::kMillisecond);

void BM_CsvTableOfTheSameRange(benchmark::State& state) {
    work_table table = pe1();
    row_span rows;
    double incr = 0;
    if (take_increment(table, "0.0357", rows, incr)) std::abort();
    FILE* out = std::fopen("/dev/null", "w");
    if (!out) std::abort();
    const curve c = table.table_curve();
    for (auto _ : state)
        if (!write_csv(out, rows, table.settings, c, -1)) state.SkipWithError("write failed");
    std::fclose(out);
    state.counters["rows"] = static_cast<double>(rows.count);
}
BENCHMARK(BM_CsvTableOfTheSameRange)->Unit(benchmark::kMillisecond);

} // namespace
