// Values in, values out, as a scientist who works with NumPy expects: Python
// numbers give Python floats, anything else is read as an array of doubles
// (lists, NumPy scalars, float32 or integer arrays, non-contiguous views)
// and gives arrays of the inputs' broadcast shape.  The inputs are copied
// before the work, so that the work may run without the GIL while other
// threads run, even ones that change the arrays given.  NumPy is imported
// only when something other than plain numbers comes in.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace resitab::python {

namespace py = pybind11;

// The arguments the module's functions take, by the names their
// signatures give them in help(): a number or an array-like (values_arg,
// "ArrayLike"), and a file's name (path_arg: a str, bytes or an
// os.PathLike).
struct values_arg {
    py::object value;
    static constexpr auto signature_name = py::detail::const_name("ArrayLike");
};
struct path_arg {
    py::object value;
    static constexpr auto signature_name = py::detail::const_name("Union[str, os.PathLike]");
};

class elementwise {
public:
    // The inputs, each a number or an array-like; names[k] names input k in
    // a TypeError (a str is refused: "100" is no temperature).  Arrays are
    // broadcast against each other as NumPy does.
    elementwise(const std::vector<py::handle>& inputs, const std::vector<const char*>& names);

    // The number of values and whether every input was a scalar (a Python
    // number, a NumPy scalar or a 0-d array).
    std::size_t size() const { return size_; }
    bool scalar() const { return scalar_; }

    // Input k, size() values of the common shape, in C order.
    const double* input(std::size_t k) const { return inputs_[k]; }

    // A new output of the common shape: its size() values, to be written.
    // Outputs are made before the GIL is released.
    double* add_output();
    bool* add_bool_output();
    // Input k's copy taken as the next output, to be written in its place
    // (each value read before it is written): a result without another
    // array of its size.
    double* add_output_in_place(std::size_t k);

    // Output m as Python gives it: a float (a bool) for scalars, otherwise
    // an array of float64 (bool) of the common shape.
    py::object result(std::size_t m) const;

    // Where flat position i lies, as NumPy writes an index: "3", "(1, 2)".
    std::string index_text(std::size_t i) const;

private:
    // A new output of T, in room on the scalar path.
    template <typename T>
    T* add(std::array<T, 4>& room);

    bool scalar_ = true;
    std::size_t size_ = 1;
    std::vector<py::ssize_t> shape_;
    std::vector<double> scalars_;          // the scalar path: the inputs,
    std::array<double, 4> scalar_out_{};   // its outputs
    std::array<bool, 4> scalar_bool_{};
    std::vector<py::array> arrays_;        // the array path: the copies, then the outputs
    std::vector<const double*> inputs_;
    struct output {
        bool is_bool;
        std::size_t slot; // into scalars_ or arrays_
    };
    std::vector<output> outputs_;
};

} // namespace resitab::python

namespace pybind11::detail {

// An argument taken as the object it is, under the name its type gives
// signatures.
template <typename Arg>
struct object_arg_caster {
    PYBIND11_TYPE_CASTER(Arg, Arg::signature_name);
    bool load(handle src, bool) {
        if (!src || src.is_none()) return false;
        value.value = reinterpret_borrow<object>(src);
        return true;
    }
    static handle cast(const Arg& v, return_value_policy, handle) { return v.value.inc_ref(); }
};

template <>
struct type_caster<resitab::python::values_arg> : object_arg_caster<resitab::python::values_arg> {};
template <>
struct type_caster<resitab::python::path_arg> : object_arg_caster<resitab::python::path_arg> {};

} // namespace pybind11::detail
