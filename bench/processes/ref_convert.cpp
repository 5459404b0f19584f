// The reference beside `resitab convert P1 100C`: a C++ program that reads
// the same catalogue (RESITAB.DAT in the current directory), finds the code
// and prints its Callendar-Van Dusen resistance at one temperature.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* code = argc > 1 ? argv[1] : "P1";
    const double t = argc > 2 ? std::atof(argv[2]) : 100.0;
    std::FILE* in = std::fopen("RESITAB.DAT", "rb");
    if (!in) return 2;
    char line[512];
    const std::size_t n = std::strlen(code);
    while (std::fgets(line, sizeof line, in)) {
        if (std::strncmp(line, code, n) != 0 || line[n] != ',') continue;
        const double r0 = std::atof(line + n + 1);
        const double a = 3.9083e-3, b = -5.775e-7;
        std::printf("%.8g ohm\n", r0 * (1 + a * t + b * t * t));
        std::fclose(in);
        return 0;
    }
    std::fclose(in);
    return 1;
}
