// The page writers: a screen page drawn on the console grid, and a 100-page
// document written to a stream, each beside a plain loop that computes the
// same cells through the same binding and formats them with snprintf.  The
// ratio of the two is what to watch.

#include <benchmark/benchmark.h>

#include "bench_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "calc/calc.h"
#include "state/current.h"
#include "calc/units.h"
#include "output/page.h"
#include "platform/console.h"
#include "state/globals.h"
#include "app/resitab.h"

using namespace resitab;

namespace {

// One page as a plain loop: the cells in the page's order, each computed
// and formatted directly, with the page layout's blanking and alignment
// reduced to what this range needs (first is a multiple of ten increments).
template <typename Write>
float plain_page(float first, int ncols, int blocks, Write write) {
    const table_entry& e = table_list[0];
    const double tcr = e.tcr, r0 = e.r0, incr = curset.incr;
    const curve c0 = current_curve();
    const double* coef = c0.coefficients();
    const int n = ncols * blocks * 10;
    char buf[32];
    for (int b = 0; b < blocks; ++b) {
        for (int r = 0; r < 10; ++r) {
            for (int c = 0; c < ncols; ++c) {
                const float v = static_cast<float>((c * blocks * 10 + b * 10 + r) * incr + first);
                const double res = c0.forward(v, tcr, coef, r0);
                if (v > curset.max || res < 0)
                    write(blank_cell);
                else {
                    std::snprintf(buf, sizeof buf, "%7.1f %8.3f", static_cast<double>(v), res);
                    write(buf);
                }
                if (c < ncols - 1) write(cell_separator);
            }
            write("\n");
        }
        write("\n");
    }
    return static_cast<float>((n - 1) * incr + first);
}

// ---- A screen page: 80 cells at the cursor ------------------------------

void BM_screen_page(benchmark::State& state) {
    bind_pt100();
    for (auto _ : state) {
        float first = -200, last = 0;
        con_gotoxy(1, 3);
        print_page(console_stream(), curset, current_curve(), first, last, 0, 80, 2);
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * 80);
}

void BM_screen_page_plain(benchmark::State& state) {
    bind_pt100();
    for (auto _ : state) {
        con_gotoxy(1, 3);
        float last = plain_page(-200, 4, 2, [](const char* s) { con_puts(s); });
        benchmark::DoNotOptimize(last);
    }
    state.SetItemsProcessed(state.iterations() * 80);
}

// ---- A 100-page document on a stream -------------------------------------

// Printer pages of 80 characters and 66 lines: the heading line and five
// blocks (400 values) a page.  Where the range ends the next page starts
// again at its beginning, so that every page is a full one.
constexpr int doc_pages = 100, doc_blocks = 5;

void heading_line(FILE* f) {
    for (int c = 0; c < 4; ++c) std::fputs(header_string(curset), f);
    std::fputs("\n\n", f);
}

void BM_document(benchmark::State& state) {
    bind_pt100();
    FILE* f = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        float first = curset.min, last = 0;
        for (int p = 0; p < doc_pages; ++p) {
            heading_line(f);
            print_page(f, curset, current_curve(), first, last, 0, 80, doc_blocks);
            std::fputc('\f', f);
            first = last >= curset.max ? static_cast<float>(curset.min) : last + curset.incr;
        }
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations() * doc_pages * 400);
}

void BM_document_plain(benchmark::State& state) {
    bind_pt100();
    FILE* f = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        float first = curset.min;
        for (int p = 0; p < doc_pages; ++p) {
            heading_line(f);
            const float last = plain_page(first, 4, doc_blocks, [f](const char* s) { std::fputs(s, f); });
            std::fputc('\f', f);
            first = last >= curset.max ? static_cast<float>(curset.min) : last + curset.incr;
        }
    }
    std::fclose(f);
    state.SetItemsProcessed(state.iterations() * doc_pages * 400);
}

// The two loops must write the same text, or the ratio means nothing.
bool same_text() {
    bind_pt100();
    std::string a, b;
    for (std::string* s : {&a, &b}) {
        char* buf = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&buf, &size);
        float first = 840, last = 0; // the range ends on this page
        if (s == &a)
            print_page(f, curset, current_curve(), first, last, 0, 80, doc_blocks);
        else
            plain_page(first, 4, doc_blocks, [f](const char* piece) { std::fputs(piece, f); });
        std::fclose(f);
        s->assign(buf, size);
        std::free(buf);
    }
    return a == b;
}

void BM_check(benchmark::State& state) {
    if (!same_text()) state.SkipWithError("the plain loop writes other text than print_page");
    for (auto _ : state) {}
}

BENCHMARK(BM_check)->Iterations(1);
BENCHMARK(BM_screen_page);
BENCHMARK(BM_screen_page_plain);
BENCHMARK(BM_document)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_document_plain)->Unit(benchmark::kMillisecond);

} // namespace
