// The plain loop bench/python_module.py times resitab's Curve.temperature
// beside: the same engine call for each value of a NumPy array (the
// catalogue curve's inverse), into a new array, without the GIL, and
// nothing else: no range, no end-of-range rule, no input copied.
#include <stdexcept>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "values/sources.h"
#include "values/work_table.h"

namespace py = pybind11;

PYBIND11_MODULE(resitab_bench_reference, m) {
    m.doc() = "The plain C++ loop beside which bench/python_module.py times the resitab module.";
    m.def(
        "temperature_loop",
        [](const std::string& code, const py::array_t<double, py::array::c_style>& r) {
            resitab::work_catalogue catalogue;
            if (!resitab::read_bundled_catalogue(catalogue).empty()) throw std::runtime_error("no catalogue");
            const int n = catalogue.find(code);
            if (n < 0) throw std::runtime_error(code + ": no such curve");
            const resitab::curve c = resitab::table_of_entry(catalogue, static_cast<std::size_t>(n)).table_curve();
            py::array_t<double> out(r.size());
            const double* in = r.data();
            double* to = out.mutable_data();
            const auto size = static_cast<std::size_t>(r.size());
            {
                py::gil_scoped_release unlocked;
                for (std::size_t i = 0; i < size; ++i) to[i] = c.temperature(in[i]);
            }
            return out;
        },
        py::arg("code"), py::arg("r"));
}
