// The command line's table outputs against what formatting alone costs:
// a 1,000,001-row CSV (Pt100, -200..850 degC at 0.00105) and the column file
// of -200..850 degC at 0.1 (10,500 value lines), each written to a null
// stream, beside plain loops that format the same doubles with
// std::to_chars and with snprintf and write them the same way.  The ratios
// of the pipeline to the plain loops are what to watch.

#include <benchmark/benchmark.h>

#include "bench_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "state/current.h"
#include "output/document.h"
#include "output/export.h"
#include "output/page.h"
#include "platform/textstream.h"
#include "state/globals.h"
#include "app/resitab.h"

using namespace resitab;

namespace {

FILE* null_stream() {
    FILE* f = std::fopen("/dev/null", "w");
    if (!f) std::abort();
    return f;
}

row_span csv_rows() { return rows_between(curset.min, curset.max, 0.00105, "0.00105"); }

// The doubles the CSV holds: first column and computed column.
std::vector<std::pair<double, double>> csv_values() {
    bind_pt100(0.00105f);
    const row_span rows = csv_rows();
    std::vector<std::pair<double, double>> v;
    v.reserve(static_cast<size_t>(rows.count));
    for (long long i = 0; i < rows.count; ++i) {
        const double x = row_at(rows, i);
        v.emplace_back(x, row_value(x, curset, current_curve()).value_or(0.0));
    }
    return v;
}

void BM_CsvTable(benchmark::State& state) {
    bind_pt100(0.00105f);
    const row_span rows = csv_rows();
    FILE* out = null_stream();
    for (auto _ : state) {
        if (!write_csv(out, rows, curset, current_curve(), -1)) state.SkipWithError("write failed");
    }
    std::fclose(out);
    state.SetItemsProcessed(state.iterations() * rows.count);
}
BENCHMARK(BM_CsvTable)->Unit(benchmark::kMillisecond);

// Writes gathered text to out in 64 KiB blocks, as the CSV writer does.
template <typename Format>
void plain_loop(FILE* out, const std::vector<std::pair<double, double>>& values, Format format) {
    static char buf[1 << 16];
    size_t used = 0;
    for (const auto& [x, r] : values) {
        if (used > sizeof buf - 128) {
            std::fwrite(buf, 1, used, out);
            used = 0;
        }
        used += format(buf + used, x, r);
    }
    std::fwrite(buf, 1, used, out);
    std::fflush(out);
}

void BM_CsvPlainToChars(benchmark::State& state) {
    const auto values = csv_values();
    FILE* out = null_stream();
    for (auto _ : state) {
        plain_loop(out, values, [](char* p, double x, double r) {
            char* end = p + 128;
            char* q = std::to_chars(p, end, x).ptr;
            *q++ = ',';
            q = std::to_chars(q, end, r).ptr;
            *q++ = '\n';
            return static_cast<size_t>(q - p);
        });
    }
    std::fclose(out);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_CsvPlainToChars)->Unit(benchmark::kMillisecond);

void BM_CsvPlainSnprintf(benchmark::State& state) {
    const auto values = csv_values();
    FILE* out = null_stream();
    for (auto _ : state) {
        plain_loop(out, values, [](char* p, double x, double r) {
            return static_cast<size_t>(std::snprintf(p, 128, "%.17g,%.17g\n", x, r));
        });
    }
    std::fclose(out);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_CsvPlainSnprintf)->Unit(benchmark::kMillisecond);

ssize_t fd_write(void* context, const char* data, size_t size) {
    return ::write(static_cast<int>(reinterpret_cast<intptr_t>(context)), data, size);
}

// The column file as the command line writes its file form: the disk
// output's single-column writer on a CR LF text stream.
void BM_ColumnFile(benchmark::State& state) {
    bind_pt100(0.1f);
    const int fd = ::open("/dev/null", O_WRONLY);
    for (auto _ : state) {
        FILE* out = open_text_stream(byte_sink{fd_write, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(fd))},
                                     text_crlf);
        write_single_column(out, curset, table_list[0], current_curve());
        std::fclose(out);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * 10500);
}
BENCHMARK(BM_ColumnFile)->Unit(benchmark::kMicrosecond);

std::vector<std::pair<double, double>> column_values() {
    bind_pt100(0.1f);
    std::vector<std::pair<double, double>> v;
    const double incr = curset.incr;
    const auto n = static_cast<long>((curset.max - curset.min) / incr);
    for (long i = 0; i <= n; ++i) {
        const double x = curset.min + static_cast<double>(i) * incr;
        v.emplace_back(x, compute_pair(x, curset, current_curve()).second);
    }
    return v;
}

void BM_ColumnPlainSnprintf(benchmark::State& state) {
    const auto values = column_values();
    FILE* out = null_stream();
    for (auto _ : state) {
        plain_loop(out, values, [](char* p, double x, double r) {
            return static_cast<size_t>(std::snprintf(p, 128, "%7.1f %8.3f\r\n", x, r));
        });
    }
    std::fclose(out);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ColumnPlainSnprintf)->Unit(benchmark::kMicrosecond);

void BM_ColumnPlainToChars(benchmark::State& state) {
    const auto values = column_values();
    FILE* out = null_stream();
    for (auto _ : state) {
        plain_loop(out, values, [](char* p, double x, double r) {
            // The same fields, right-aligned by hand.
            auto field = [](char* at, double v, int width, int decimals) {
                char tmp[64];
                char* e = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::fixed, decimals).ptr;
                const int len = static_cast<int>(e - tmp);
                int pad = width > len ? width - len : 0;
                for (int i = 0; i < pad; ++i) *at++ = ' ';
                for (int i = 0; i < len; ++i) *at++ = tmp[i];
                return at;
            };
            char* q = field(p, x, 7, 1);
            *q++ = ' ';
            q = field(q, r, 8, 3);
            *q++ = '\r';
            *q++ = '\n';
            return static_cast<size_t>(q - p);
        });
    }
    std::fclose(out);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ColumnPlainToChars)->Unit(benchmark::kMicrosecond);

} // namespace
