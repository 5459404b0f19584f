/* Reads "code exact" lines on standard input (every code of a table's
 * range with its exact temperature) and looks each code up in the header
 * named by TABLE, a table called rtd.  Prints "worst CODE ERROR" (the first
 * code of the largest |answer - exact|), then "ends OK" when the codes
 * just outside the range, 0 and the largest uint32_t give the end values
 * with RTD_BELOW or RTD_ABOVE, and a NULL status is taken. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include TABLE

static int end_holds(uint32_t code, int32_t want, enum rtd_status want_status)
{
    enum rtd_status s = RTD_OK;
    const int32_t v = rtd_temperature(code, &s);
    return v == want && s == want_status && rtd_temperature(code, NULL) == want;
}

int main(void)
{
    unsigned long code;
    double exact, worst = -1.0;
    unsigned long worst_code = 0;
    int inside_ok = 1, ends_ok;
    int32_t first_value = 0, last_value = 0;
    unsigned long n = 0;
    while (scanf("%lu %lf", &code, &exact) == 2) {
        enum rtd_status s = RTD_BELOW;
        const int32_t v = rtd_temperature((uint32_t)code, &s);
        const double e = fabs((double)v / 100.0 - exact);
        if (s != RTD_OK)
            inside_ok = 0;
        if (code == RTD_CODE_FIRST)
            first_value = v;
        if (code == RTD_CODE_LAST)
            last_value = v;
        if (e > worst) {
            worst = e;
            worst_code = code;
        }
        ++n;
    }
    printf("worst %lu %.17g\n", worst_code, worst);
    ends_ok = inside_ok && n == RTD_CODE_LAST - RTD_CODE_FIRST + 1u &&
              end_holds(RTD_CODE_FIRST - 1u, first_value, RTD_BELOW) &&
              end_holds(RTD_CODE_LAST + 1u, last_value, RTD_ABOVE) &&
              end_holds(UINT32_MAX, last_value, RTD_ABOVE) &&
              (RTD_CODE_FIRST == 0u || end_holds(0u, first_value, RTD_BELOW));
    printf("ends %s\n", ends_ok ? "OK" : "WRONG");
    return 0;
}
