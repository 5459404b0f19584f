// The exponential and the natural logarithm the engine computes with.
//
// A C library may choose among builds of these by the processor: glibc
// takes one with fused multiply-adds where the CPU has them, and that one
// rounds the last bit otherwise in about one call in 2,500.  A table would
// then depend on the machine, and the web page (whose C library is musl,
// compiled to WebAssembly, which has no fused multiply-add) could not give
// the command line's bytes.  So the engine calls one portable build of
// one implementation everywhere: natively musl's exp and log, taken from
// its static library (Debian's musl-dev) with their symbols renamed by the
// build; in the web page the C library's own, which are the same code.
#pragma once

#ifdef __EMSCRIPTEN__
#include <cmath>
#else
extern "C" double resitab_musl_exp(double) noexcept;
extern "C" double resitab_musl_log(double) noexcept;
#endif

namespace resitab {

#ifdef __EMSCRIPTEN__
inline double engine_exp(double x) { return std::exp(x); }
inline double engine_log(double x) { return std::log(x); }
#else
inline double engine_exp(double x) { return resitab_musl_exp(x); }
inline double engine_log(double x) { return resitab_musl_log(x); }
#endif

// c[0] + c[1] x + ... + c[N-1] x^(N-1) by Horner's rule, written out: the
// same operations in the same order as the loop, without its counter and
// its exit branch.
template <int N> inline double horner(const double* c, double x) {
    double p = c[N - 1];
#pragma GCC unroll 16
    for (int i = N - 2; i >= 0; --i) p = c[i] + x * p;
    return p;
}

// ln(1 + r) by its series, for |r| <= short_log_r, where the terms left
// out sum to less than 2e-20: how a solve carries ln W along a small step
// without a call of engine_log.
constexpr double short_log_r = 2e-3;
inline double short_log1p(double r) {
    return r * (1 + r * (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * (0.2 - r * (1.0 / 6))))));
}

} // namespace resitab
