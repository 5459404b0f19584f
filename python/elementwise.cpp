/*
 * Turns a call's arguments into flat runs of doubles and gives the results back in the form the
 * arguments had. The constructor takes one of two paths: plain Python numbers go to scalars_,
 * other input goes through NumPy into C-ordered copies in arrays_. The other methods tell the
 * paths apart by whether arrays_ is empty. Outputs are numbered in the order they are added, and
 * result(m) finds them through outputs_. Adding outputs and taking results need the GIL; the
 * pointers handed out in between can be used without it.
 */
#include "python/elementwise.h"

#include <stdexcept>
#include <type_traits>

namespace resitab::python {

namespace {

bool plain_number(py::handle h) { return PyFloat_Check(h.ptr()) || PyLong_Check(h.ptr()); }

} // namespace

elementwise::elementwise(const std::vector<py::handle>& inputs, const std::vector<const char*>& names) {
    for (std::size_t k = 0; k < inputs.size(); ++k)
        if (PyUnicode_Check(inputs[k].ptr()) || PyBytes_Check(inputs[k].ptr()))
            throw py::type_error(std::string(names[k]) + " must be a number or an array of numbers, not " +
                                 std::string(py::str(py::type::handle_of(inputs[k]).attr("__name__"))));
    bool plain = true;
    for (py::handle h : inputs) plain = plain && plain_number(h);
    if (plain) {
        scalars_.reserve(inputs.size()); // kept in place while pointers to them are out
        for (py::handle h : inputs) {
            const double v = PyFloat_AsDouble(h.ptr()); // an int too large for a double raises
            // -1.0 is both a legal value and the call's error mark, so the pending Python error
            // decides.
            if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
            scalars_.push_back(v);
        }
        for (const double& v : scalars_) inputs_.push_back(&v);
        return;
    }
    // Anything else is NumPy's to read, as numpy.asarray(x, float) reads it.
    py::module_ np = py::module_::import("numpy");
    py::list as_arrays;
    for (py::handle h : inputs) as_arrays.append(np.attr("asarray")(h, np.attr("float64")));
    py::object broadcast = np.attr("broadcast_arrays")(*as_arrays);
    for (py::handle view : broadcast) {
        // A copy in C order of what may be a view or a stride-0 broadcast.
        py::array copy = np.attr("array")(view, np.attr("float64"), py::arg("order") = "C", py::arg("copy") = true);
        arrays_.push_back(copy);
    }
    const py::array& first = arrays_.front();
    shape_.assign(first.shape(), first.shape() + first.ndim());
    size_ = static_cast<std::size_t>(first.size());
    scalar_ = first.ndim() == 0;
    for (const py::array& a : arrays_) inputs_.push_back(static_cast<const double*>(a.data()));
}

template <typename T>
T* elementwise::add(std::array<T, 4>& room) {
    constexpr bool is_bool = std::is_same_v<T, bool>;
    if (!arrays_.empty()) {
        // Growing arrays_ may move the handles but not the NumPy buffers behind them, so pointers
        // given out earlier stay good.
        arrays_.push_back(py::array_t<T>(shape_));
        outputs_.push_back({is_bool, arrays_.size() - 1});
        return static_cast<T*>(arrays_.back().mutable_data());
    }
    // Both kinds of output share one numbering: a double and then a bool take slots 0 and 1, so
    // four is the limit for both together.
    const std::size_t slot = outputs_.size();
    if (slot == room.size()) throw std::logic_error("elementwise: too many outputs");
    outputs_.push_back({is_bool, slot});
    return &room[slot];
}

double* elementwise::add_output() { return add(scalar_out_); }

bool* elementwise::add_bool_output() { return add(scalar_bool_); }

double* elementwise::add_output_in_place(std::size_t k) {
    if (arrays_.empty()) {
        double* out = add_output();
        *out = scalars_[k];
        return out;
    }
    outputs_.push_back({false, k});
    return static_cast<double*>(arrays_[k].mutable_data());
}

py::object elementwise::result(std::size_t m) const {
    const output& o = outputs_[m];
    if (arrays_.empty()) {
        if (o.is_bool) return py::bool_(scalar_bool_[o.slot]);
        return py::float_(scalar_out_[o.slot]);
    }
    const py::array& a = arrays_[o.slot];
    // NumPy scalars and 0-d arrays come by the array path yet give a Python number.
    if (!scalar_) return a;
    if (o.is_bool) return py::bool_(*static_cast<const bool*>(a.data()));
    return py::float_(*static_cast<const double*>(a.data()));
}

std::string elementwise::index_text(std::size_t i) const {
    if (shape_.size() <= 1) return std::to_string(i);
    std::vector<std::size_t> at(shape_.size());
    // The last axis runs fastest: in shape (2, 3), position 5 gives 5 % 3 = 2, then 5 / 3 = 1, so
    // "(1, 2)".
    for (std::size_t d = shape_.size(); d-- > 0;) {
        const auto n = static_cast<std::size_t>(shape_[d]);
        at[d] = i % n;
        i /= n;
    }
    std::string s = "(";
    for (std::size_t d = 0; d < at.size(); ++d) s += (d ? ", " : "") + std::to_string(at[d]);
    return s + ")";
}

} // namespace resitab::python
