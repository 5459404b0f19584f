// What Marlin defines around a thermistor table, for an ADC of
// HAL_ADC_RESOLUTION bits, then the table of TABLE (named TABLE_NAME) read
// as Marlin reads it: bisection over the rows' raw values, float
// interpolation between two rows, the end rows' temperatures outside.
// Reads "code exact" lines (a code of one sample, with its exact
// temperature) and prints "worst CODE ERROR", "rows N", and "ends OK" when
// raw values below and above the table give the end rows.
#include <cmath>
#include <cstdint>
#include <cstdio>

#define HAL_ADC_RANGE (1 << HAL_ADC_RESOLUTION)
#define _BV(n) (1 << (n))
#define THERMISTOR_TABLE_ADC_RESOLUTION 10
#define THERMISTOR_TABLE_SCALE (HAL_ADC_RANGE / _BV(THERMISTOR_TABLE_ADC_RESOLUTION))
#if HAL_ADC_RESOLUTION > 10
#define OVERSAMPLENR (20 - HAL_ADC_RESOLUTION)
#else
#define OVERSAMPLENR 16
#endif
#define MAX_RAW_THERMISTOR_VALUE (HAL_ADC_RANGE * (OVERSAMPLENR) - 1)
static_assert(MAX_RAW_THERMISTOR_VALUE <= 32767, "raw values fit int16_t");
#define OV_SCALE(N) (N)
#define OV(N) int16_t(OV_SCALE(N) * (OVERSAMPLENR) * (THERMISTOR_TABLE_SCALE))
#define PROGMEM
typedef int16_t celsius_t;
typedef float celsius_float_t;
typedef struct {
    int16_t value;
    celsius_t celsius;
} temp_entry_t;

#include TABLE

namespace {

constexpr int rows = sizeof(TABLE_NAME) / sizeof(TABLE_NAME[0]);
static_assert(rows < 255, "Marlin asserts fewer than 255 rows");

celsius_float_t scan(int raw) {
    uint8_t l = 0, r = rows, m;
    for (;;) {
        m = static_cast<uint8_t>((l + r) >> 1);
        if (!m) return TABLE_NAME[0].celsius;
        if (m == l || m == r) return TABLE_NAME[rows - 1].celsius;
        const int16_t v00 = TABLE_NAME[m - 1].value, v10 = TABLE_NAME[m].value;
        if (raw < v00)
            r = m;
        else if (raw > v10)
            l = m;
        else {
            const celsius_t v01 = TABLE_NAME[m - 1].celsius, v11 = TABLE_NAME[m].celsius;
            return static_cast<celsius_float_t>(v01 + (raw - v00) * float(v11 - v01) / float(v10 - v00));
        }
    }
}

} // namespace

int main() {
    unsigned long code;
    double exact, worst = -1;
    unsigned long worst_code = 0;
    bool ascending = true;
    for (int i = 1; i < rows; ++i) ascending = ascending && TABLE_NAME[i].value > TABLE_NAME[i - 1].value;
    while (std::scanf("%lu %lf", &code, &exact) == 2) {
        const double e = std::fabs(static_cast<double>(scan(static_cast<int>(code) * OVERSAMPLENR)) - exact);
        if (e > worst) {
            worst = e;
            worst_code = code;
        }
    }
    std::printf("worst %lu %.17g\nrows %d\n", worst_code, worst, rows);
    const bool ends = ascending && scan(TABLE_NAME[0].value - 1) == TABLE_NAME[0].celsius && scan(0) == TABLE_NAME[0].celsius &&
                      scan(TABLE_NAME[rows - 1].value + 1) == TABLE_NAME[rows - 1].celsius &&
                      scan(MAX_RAW_THERMISTOR_VALUE) == TABLE_NAME[rows - 1].celsius;
    std::printf("ends %s\n", ends ? "OK" : "WRONG");
    return 0;
}
