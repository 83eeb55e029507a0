// Report lines written under Fortran FORMAT layouts.
//
// A layout such as "(5X,'SETTING STATION',I4,' TO CRITICAL')" is applied to a
// list of values exactly as a Fortran runtime (gfortran) would apply it in a
// formatted WRITE, so every report line is byte-for-byte what that runtime
// prints.  Supported edit descriptors:
//   'text' "text"  literals ('' / "" for an embedded quote)
//   nX             n blanks (only written if something follows on the record)
//   /  n/          end of record
//   :              stop here if no values remain
//   kP             scale factor (E and F; ES ignores it, G uses it in E form)
//   Iw Iw.m        integers (w = 0: minimal width)
//   Fw.d           fixed point (w = 0: minimal width)
//   Ew.d ESw.d     exponent forms
//   Gw.d           F or E form chosen by magnitude, as gfortran chooses it
//   Aw A           text
// with repeat counts on descriptors and on (nested) parenthesised groups.
// Blanks outside literals are ignored, descriptors may be lower case, and a
// comma between items may be left out where the items cannot run together.
//
// Values are matched to descriptors in order; when values remain at the end
// of the layout a new line starts and the layout resumes at its last
// top-level group (or at its beginning).  Output stops at the first data
// descriptor (or ':') for which no value remains.
//
// Mismatched kinds do not fail: an integer under F/E/ES is written as a real,
// under G as under I; a real under I is rounded to the nearest integer; a
// number under A is written in the free-form style below; text under a
// numeric descriptor fills the field with '*'.
//
// A malformed layout, or values left over for a layout without data
// descriptors, throws std::logic_error: layouts are fixed in the program.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace torven {

// One value for a layout: an integer, a real or a text.
class LayoutArg {
public:
    LayoutArg(int v) : value_(static_cast<long long>(v)) {}
    LayoutArg(long v) : value_(static_cast<long long>(v)) {}
    LayoutArg(long long v) : value_(v) {}
    LayoutArg(unsigned v) : value_(static_cast<long long>(v)) {}
    LayoutArg(unsigned long v);
    LayoutArg(unsigned long long v);
    LayoutArg(double v) : value_(v) {}
    LayoutArg(float v) : value_(static_cast<double>(v)) {}
    LayoutArg(std::string_view v) : value_(std::string(v)) {}
    LayoutArg(const char* v) : value_(std::string(v)) {}
    LayoutArg(const std::string& v) : value_(v) {}

    bool is_integer() const { return std::holds_alternative<long long>(value_); }
    bool is_real() const { return std::holds_alternative<double>(value_); }
    bool is_text() const { return std::holds_alternative<std::string>(value_); }
    long long integer() const { return std::get<long long>(value_); }
    double real() const { return std::get<double>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }

private:
    std::variant<long long, double, std::string> value_;
};

// Formats `values` under `layout`; returns all lines, each ending in '\n'.
std::string format_layout(std::string_view layout, std::span<const LayoutArg> values);

template <class... T> std::string layout(std::string_view fmt, const T&... v)
{
    const std::array<LayoutArg, sizeof...(T)> args{LayoutArg(v)...};
    return format_layout(fmt, args);
}

namespace layout_detail {
class Items;
}

// A layout parsed once, for the rows of a table that all take it: row(v...) gives what
// layout(fmt, v...) gives. The layout text must outlive it.
class ParsedLayout {
public:
    explicit ParsedLayout(std::string_view layout);
    ~ParsedLayout();
    ParsedLayout(const ParsedLayout&) = delete;
    ParsedLayout& operator=(const ParsedLayout&) = delete;

    std::string format(std::span<const LayoutArg> values) const;
    template <class... T> std::string operator()(const T&... v) const
    {
        const std::array<LayoutArg, sizeof...(T)> args{LayoutArg(v)...};
        return format(args);
    }

private:
    std::string_view layout_;
    std::unique_ptr<layout_detail::Items> items_;
};

// One line of values in a plain style: a blank, then the values separated
// by single blanks.  Integers are written in their shortest form, reals as
// printf "%.6G" (up to six significant digits, trailing zeros dropped,
// e.g. 1.5, 0.001, 1.23457E+06), texts as they are.  Ends in '\n'.
std::string free_form(std::span<const LayoutArg> values);

template <class... T> std::string free_line(const T&... v)
{
    const std::array<LayoutArg, sizeof...(T)> args{LayoutArg(v)...};
    return free_form(args);
}

// Appends array values to a value list, e.g. for "(5F8.2)".
void append_values(std::vector<LayoutArg>& out, std::span<const double> values);
void append_values(std::vector<LayoutArg>& out, std::span<const int> values);

} // namespace torven
