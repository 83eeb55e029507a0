// Fixed-column fields of 80-column input records.
//
// A record is read as exactly 80 columns: a shorter line is taken as padded
// with blanks, a longer one is cut.  Its fields are laid out in Fortran input
// notation, from column 1:
//   Aw    w columns of text, as written (blanks kept)
//   Fw.d  a real number in w columns
//   Iw    an integer in w columns
//   nX    n columns skipped
// with repeat counts, e.g. "(A2,F6.0,9F8.0)" or "(A2,6X,4A10)".
//
// Numbers are read as a Fortran runtime reads them from a formatted file:
//   - blanks anywhere in the field are ignored ("1 2" reads 12), and an
//     all-blank field reads 0;
//   - a leading sign, digits, an optional decimal point, and an optional
//     exponent: E, e, D or d followed by an optionally signed integer, or a
//     sign followed by an integer without the letter ("1.5+2" is 150);
//   - without a decimal point the last d digits of the mantissa are the
//     fraction of Fw.d (none for Fw.0, so "150" reads 150);
//   - a lone sign, a lone point, or a sign with a point ("-", ".", "-.")
//     reads 0, as gfortran reads them;
//   - an I field takes a sign and digits only.
// Anything else is an error rather than a guess: letters other than an
// exponent letter, a comma, a tab, a second point or sign, an exponent
// without digits or without mantissa digits ("E5"), Inf and NaN, a real
// beyond the double range and an integer beyond the long long range.
// (gfortran reads "E5" as 0 and accepts Inf, NaN and a Q exponent; these are
// refused here on purpose.)  A real too small for a double reads 0.
//
// A malformed layout throws std::logic_error: layouts are fixed in the
// program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torven {

struct FieldValue {
    enum class Kind { Real, Integer, Text } kind = Kind::Real;
    double real = 0;
    long long integer = 0;
    std::string text;                // Text fields only
    int first_col = 0, last_col = 0; // 1-based, inclusive
};

struct FieldError {
    int first_col = 0; // 1-based columns of the bad field
    int last_col = 0;
    std::string field_text; // the columns as written
};

// Reads the fields of `line` under `layout` into `out` (cleared first; one
// entry per data descriptor, X skipped).  On a field that is not a number
// returns false with `err` set; `out` then holds the fields before it.
bool read_fields(std::string_view line, std::string_view layout, std::vector<FieldValue>& out,
                 FieldError& err);

// Reads one real from columns [first_col, last_col] (1-based, inclusive) by
// the rules of F w.0; false on garbage.  An invalid column range throws
// std::logic_error.
bool read_real_field(std::string_view line, int first_col, int last_col, double& value);

} // namespace torven
