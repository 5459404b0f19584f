// Measured calibration points: the reader of a points file.
//
// A points file holds one point a line, temperature then resistance,
// separated by blanks, a tab or a comma; "#" starts a comment that runs to
// the end of the line; blank lines are skipped.  The first line that is not
// blank or a comment may name the columns instead of holding a point:
//
//     t_degC  R_ohm            temperature in degC, resistance in ohm
//     t_degF  R_kohm  u_R_ohm  with each point's standard uncertainty in R
//
// Temperature: t_degC, t_degF or t_K.  Resistance: R_ohm, R_kohm.  Optional
// uncertainty columns after those two, in any order: u_R_ohm, u_R_mohm,
// u_t_K, u_t_mK, u_t_degC, u_t_degF.  Names are matched without regard to
// case.  Without a header a line holds exactly the two values, in the units
// the caller names (degC and ohm by default).  Everything is converted to
// degC and ohm on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace resitab {

enum class temp_unit { deg_c, deg_f, kelvin };
enum class res_unit { ohm, kohm };

struct cal_point {
    double t_c = 0;   // temperature, degC
    double r_ohm = 0; // resistance, ohm
    double u_r = 0;   // standard uncertainty of r_ohm in ohm (0 when not given)
    double u_t = 0;   // standard uncertainty of t_c in K (0 when not given)
    int line = 0;     // line number in the file, from 1
};

// The iterator of a list whose element i is worked out by its operator[]
// (a Value, not a reference): a forward iterator over 0 .. size() - 1.
template <class List, class Value>
class index_iterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;
    index_iterator() = default;
    index_iterator(const List* list, std::size_t i) : list_(list), i_(i) {}
    Value operator*() const { return (*list_)[i_]; }
    index_iterator& operator++() {
        ++i_;
        return *this;
    }
    index_iterator operator++(int) {
        index_iterator was = *this;
        ++i_;
        return was;
    }
    bool operator==(const index_iterator& o) const { return i_ == o.i_; }
    bool operator!=(const index_iterator& o) const { return i_ != o.i_; }

private:
    const List* list_ = nullptr;
    std::size_t i_ = 0;
};

// The points of a file, kept column by column so that a file of millions
// of short lines costs 20 bytes a point: temperature, resistance and line,
// with a column for u_r or u_t only once some point has one that is not 0.
// Point i reads back as the cal_point that was added.  Copies share their
// columns until one of them is changed, so a fit's report can keep the
// points it was given without a second copy; changing a copy (push_back,
// set, reserve, clear) gives it columns of its own.  Like the standard
// containers, one list may be read from several threads while none
// changes it.
class point_list {
public:
    point_list() = default;
    point_list(std::initializer_list<cal_point> points);

    std::size_t size() const { return c_ ? c_->t.size() : 0; }
    bool empty() const { return size() == 0; }
    // Point i, 0 <= i < size().
    cal_point operator[](std::size_t i) const;
    double t_c(std::size_t i) const { return c_->t[i]; }
    double r_ohm(std::size_t i) const { return c_->r[i]; }

    void push_back(const cal_point& p);
    // Point i becomes p.
    void set(std::size_t i, const cal_point& p);
    // Each point in order is passed to change, and becomes what it leaves.
    void change_each(const std::function<void(cal_point&)>& change);
    // Room for n points at once (and for each uncertainty column once made).
    void reserve(std::size_t n);
    void clear() { c_.reset(); }

    // The points in order, each a cal_point value.
    using iterator = index_iterator<point_list, cal_point>;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

private:
    struct columns {
        std::vector<double> t, r;
        std::vector<std::int32_t> line;
        std::vector<double> u_r, u_t; // empty until a point has one that is not 0
    };
    columns& own();
    std::shared_ptr<columns> c_;
};

struct points_file {
    point_list points;
    bool has_u_r = false; // a u_R column was given
    bool has_u_t = false; // a u_t column was given
    std::string error;    // empty when the file was read; otherwise why not,
                          // naming the line ("line 7: ...")
};

// Units that apply when the file has no header.  A header that names other
// units than an explicitly given option is an error (set explicit_* when
// the user chose the unit).
struct points_units {
    temp_unit t = temp_unit::deg_c;
    res_unit r = res_unit::ohm;
    bool explicit_t = false;
    bool explicit_r = false;
};

// Reads the text of a points file.  Fails (error set, no points) on the
// first bad line: a field that is not a finite number, a missing or extra
// field, a resistance not above 0, a negative uncertainty, an unknown column
// name, or a temperature below absolute zero.  A file without any point is
// an error too.
points_file read_points(std::string_view text, const points_units& units = {});

// Reads the points file at path as every file a user names is read
// (platform/files read_user_file: a regular file of at most 16 MiB); an
// unreadable one gives the reason ("cannot open: ..."), which the caller
// puts after the file's name.
points_file read_points_file(const std::string& path, const points_units& units = {});

// "degC", "degF", "K": the unit's name as the header writes it.
const char* temp_unit_name(temp_unit u);

} // namespace resitab
