/*
 * Formats values into report text under Fortran-style layouts. Parser turns the layout into a tree
 * of items, and Writer walks the tree, taking one value per data descriptor and building the
 * current record until a slash or the end closes it. The number routines below Parser each return
 * a finished field, filled with asterisks when the value does not fit. format_layout joins the two
 * and repeats part of the layout while values remain; free_form bypasses layouts altogether.
 * Layout mistakes throw std::logic_error.
 */
#include "common/layout.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace torven {

// Values beyond the signed range stick at LLONG_MAX instead of turning negative.
LayoutArg::LayoutArg(unsigned long v)
    : value_(v > static_cast<unsigned long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v))
{
}
LayoutArg::LayoutArg(unsigned long long v)
    : value_(v > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v))
{
}

namespace {

// ---------------------------------------------------------------- parsing

enum class Op { Literal, Skip, Slash, Colon, Scale, I, F, E, ES, G, A, Group };

// w changes meaning with op: field width for data descriptors, number of blanks for Skip, and the
// signed scale factor for Scale. group is filled only for Group.
struct Item {
    Op op = Op::Literal;
    int repeat = 1;
    int w = -1; // -1: no width given (A)
    int d = -1;
    int m = -1; // Iw.m
    std::string text;
    std::vector<Item> group;
};

bool is_data(Op op)
{
    return op == Op::I || op == Op::F || op == Op::E || op == Op::ES || op == Op::G || op == Op::A;
}

// Looks into nested groups too. format_layout relies on this to know that repeating the items from
// a given position will use up values.
bool has_data(const std::vector<Item>& items, std::size_t from = 0)
{
    for (std::size_t i = from; i < items.size(); ++i)
        if (is_data(items[i].op) || (items[i].op == Op::Group && has_data(items[i].group))) return true;
    return false;
}

class Parser {
public:
    explicit Parser(std::string_view layout) : layout_(layout)
    {
        // Blanks outside literals carry no meaning; descriptors are case-blind.
        char quote = 0;
        for (char c : layout) {
            if (quote) {
                // In 'it''s' the second quote closes and the third reopens, so both reach s_
                // unchanged and literal() can merge them.
                if (c == quote) quote = 0; // a doubled quote reopens at once
                s_ += c;
            } else if (c == '\'' || c == '"') {
                quote = c;
                s_ += c;
            } else if (c != ' ' && c != '\t') {
                s_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        if (quote) fail("unterminated literal");
    }

    std::vector<Item> parse()
    {
        if (!eat('(')) fail("must start with '('");
        std::vector<Item> items = parse_list();
        if (pos_ != s_.size()) fail("text after the closing ')'");
        return items;
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::logic_error("layout \"" + std::string(layout_) + "\": " + why);
    }
    bool at_end() const { return pos_ >= s_.size(); }
    // Returns NUL at the end, so callers can compare characters without testing the position
    // first.
    char peek() const { return at_end() ? '\0' : s_[pos_]; }
    bool eat(char c)
    {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    bool digit() const { return std::isdigit(static_cast<unsigned char>(peek())) != 0; }
    int number()
    {
        long long n = 0;
        while (digit()) {
            n = n * 10 + (s_[pos_++] - '0');
            // Keeps the result well inside int however long the digit string is.
            if (n > 100000) fail("number too large");
        }
        return static_cast<int>(n);
    }

    // Items up to and including the matching ')'.
    std::vector<Item> parse_list()
    {
        std::vector<Item> items;
        for (;;) {
            if (at_end()) fail("missing ')'");
            if (eat(')')) return items;
            if (peek() == ',') fail("misplaced ','");
            items.push_back(parse_item());
            // The comma is optional, so "(I5/I5)" and "(1PE12.4)" parse. Two commas in a row fail
            // at the test above, while one just before ')' is accepted.
            eat(',');
        }
    }

    Item parse_item()
    {
        Item it;
        int sign = 0;
        if (eat('-'))
            sign = -1;
        else if (eat('+'))
            sign = 1;
        const bool counted = digit();
        const int count = counted ? number() : 1;
        // The sign was consumed before the item was known, so it is checked here, once the count
        // has been read.
        if (sign != 0 && (!counted || peek() != 'P')) fail("a sign belongs only to a scale factor");
        const char c = peek();
        if (c == 'P') {
            ++pos_;
            if (!counted) fail("P needs a scale factor");
            it.op = Op::Scale;
            it.w = sign < 0 ? -count : count;
            // Returning right after P leaves the descriptor behind it for the next item: 1PE12.4
            // becomes a Scale and an E.
            return it;
        }
        if (counted && count == 0) fail("repeat count must be positive");
        it.repeat = count;
        switch (c) {
            case '(':
                ++pos_;
                it.op = Op::Group;
                it.group = parse_list();
                return it;
            case '\'':
            case '"':
                if (counted) fail("a literal takes no repeat count");
                it.op = Op::Literal;
                it.text = literal();
                return it;
            case 'X':
                ++pos_;
                if (!counted) fail("X needs a count");
                it.op = Op::Skip;
                it.w = count;
                // The count now sits in w; leaving it in repeat as well would make 5X skip 25
                // columns.
                it.repeat = 1;
                return it;
            case '/':
                ++pos_;
                it.op = Op::Slash;
                return it;
            case ':':
                ++pos_;
                if (counted) fail("':' takes no count");
                it.op = Op::Colon;
                return it;
            case 'I':
                ++pos_;
                it.op = Op::I;
                if (!digit()) fail("I needs a width");
                it.w = number();
                if (eat('.')) {
                    if (!digit()) fail("I needs digits after '.'");
                    it.m = number();
                    // Width 0 means as wide as needed, so m has no limit to respect there.
                    if (it.w > 0 && it.m > it.w) fail("Iw.m with m > w");
                }
                return it;
            case 'F':
                ++pos_;
                it.op = Op::F;
                width_and_digits(it, "F", true);
                return it;
            case 'E':
                ++pos_;
                it.op = eat('S') ? Op::ES : Op::E;
                width_and_digits(it, it.op == Op::ES ? "ES" : "E", false);
                if (peek() == 'E') fail("exponent width (Ew.dEe) is not supported");
                return it;
            case 'G':
                ++pos_;
                it.op = Op::G;
                width_and_digits(it, "G", false);
                if (it.d == 0) fail("G needs at least one digit");
                if (peek() == 'E') fail("exponent width (Gw.dEe) is not supported");
                return it;
            case 'A':
                ++pos_;
                it.op = Op::A;
                if (digit()) {
                    it.w = number();
                    if (it.w == 0) fail("A width must be positive");
                }
                return it;
            default:
                fail(at_end() ? std::string("missing ')'")
                              : "unsupported or misplaced '" + std::string(1, c) + "'");
        }
    }

    // Reads the w.d shared by F, E, ES and G. Width 0, meaning as narrow as possible, is passed as
    // allowed for F alone.
    void width_and_digits(Item& it, const char* name, bool zero_width)
    {
        if (!digit()) fail(std::string(name) + " needs a width");
        it.w = number();
        if (it.w == 0 && !zero_width) fail(std::string(name) + " width must be positive");
        if (!eat('.') || !digit()) fail(std::string(name) + " needs w.d");
        it.d = number();
    }

    std::string literal()
    {
        const char q = s_[pos_++];
        std::string text;
        for (;;) {
            const char c = s_[pos_++]; // termination checked in the constructor
            if (c == q) {
                // A second quote straight after the first stands for one quote character in the
                // text; otherwise the literal ends.
                if (peek() != q) return text;
                ++pos_;
            }
            text += c;
        }
    }

    std::string_view layout_;
    std::string s_;
    std::size_t pos_ = 0;
};

// ------------------------------------------------------------- numbers

std::string stars(int w)
{
    // At least one asterisk is written, so an overflow under width 0 still shows.
    return std::string(static_cast<std::size_t>(w > 0 ? w : 1), '*');
}

std::string right(std::string s, int w)
{
    if (w > 0 && static_cast<int>(s.size()) < w) s.insert(0, static_cast<std::size_t>(w) - s.size(), ' ');
    return s;
}

// Width 0 gives the shortest text and a negative m means no minimum of digits. Example: -7 with w
// = 6 and m = 3 becomes -007, then two blanks are put in front.
std::string integer_field(long long v, int w, int m)
{
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest long long,
    // whose negative does not fit the signed type.
    const unsigned long long mag =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // Under Iw.0 a zero has no digits, so the field comes out blank.
    std::string digits = (m == 0 && mag == 0) ? std::string() : std::to_string(mag);
    if (m > 0 && static_cast<int>(digits.size()) < m)
        digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    if (v < 0) digits.insert(0, 1, '-');
    if (w > 0 && static_cast<int>(digits.size()) > w) return stars(w);
    return right(std::move(digits), w);
}

// Infinity and NaN as gfortran writes them under F, E, ES and G.
std::string inf_nan(double x, int w)
{
    const bool neg = std::signbit(x);
    if (std::isnan(x)) return w == 0 ? "NaN" : w < 3 ? stars(w) : right("NaN", w);
    if (w == 0) return neg ? "-Inf" : "Inf";
    // The sign needs a column of its own: -Inf takes four and Inf three. The long spelling appears
    // from nine and eight columns on.
    if (w < (neg ? 4 : 3)) return stars(w);
    if (neg) return right(w >= 9 ? "-Infinity" : "-Inf", w);
    return right(w >= 8 ? "Infinity" : "Inf", w);
}

// printf into a string; the callers keep precisions within sane bounds.
std::string print(const char* fmt, int prec, double x)
{
    char small[64];
    // snprintf returns the full length even when the text was cut, so one retry with a buffer of
    // that size is enough.
    const int n = std::snprintf(small, sizeof small, fmt, prec, x);
    if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt, prec, x);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

// Fw.d with scale factor k.  Rounding is printf's: correct rounding of the
// exact binary value, ties to even, as gfortran does it.
std::string fixed_field(double x, int w, int d, int k)
{
    if (!std::isfinite(x)) return inf_nan(x, w);
    // Multiplying by 10^k is done by moving the point in the digit string, so x is rounded only
    // once, at d + k decimals. For x = 0.1234, d = 2, k = 1 the digits are 0123 with the point
    // after two of them; stripping the leading zero gives 1.23.
    const int prec = d + k;
    if (prec < 0) throw std::logic_error("scale factor below -d under F is not supported");
    const bool neg = std::signbit(x);
    const std::string p = print("%.*f", prec, std::fabs(x));
    const std::size_t dot = prec > 0 ? p.find('.') : p.size();
    std::string all = p.substr(0, dot);
    const long point = static_cast<long>(all.size()) + k;
    if (prec > 0) all += p.substr(dot + 1);
    std::string int_part, frac;
    if (point <= 0) {
        // A negative k can move the point past the first digit. x = 1.5 with k = -2 and d = 3
        // gives digits 15 and point -1, hence the fraction 015.
        frac = std::string(static_cast<std::size_t>(-point), '0') + all;
    } else {
        int_part = all.substr(0, static_cast<std::size_t>(point));
        frac = all.substr(static_cast<std::size_t>(point));
    }
    const std::size_t nz = int_part.find_first_not_of('0');
    int_part.erase(0, nz == std::string::npos ? int_part.size() : nz);

    std::string s = neg ? "-" : "";
    if (int_part.empty()) {
        // The leading zero is kept when there is room (and always for d = 0),
        // but never under F0.d.
        const int bare = static_cast<int>(s.size()) + 1 + d;
        // 0.5 prints as 0.50 under F4.2 but as .50 under F3.2.
        if (d == 0 || (w > 0 && bare < w)) s += '0';
    } else {
        s += int_part;
    }
    // The point is written even for d = 0, so 3 under F5.0 ends in "3.".
    s += '.';
    s += frac;
    if (w > 0 && static_cast<int>(s.size()) > w) return stars(w);
    return right(std::move(s), w);
}

// Ew.d (es = false) or ESw.d with scale factor k. The digits are printf's (correct
// rounding of the exact binary value, ties to even), from std::to_chars.
std::string exponent_field(double x, int w, int d, int k, bool es)
{
    if (!std::isfinite(x)) return inf_nan(x, w);
    if (!es && (k <= -d || k >= d + 2)) throw std::logic_error("scale factor out of range for E");
    // Number of significant digits to print. For 1234 under E12.4 it is 4 and the field reads
    // 0.1234E+04; with scale factor 1 it is 5 and the field reads 1.2340E+03.
    const int sig = es ? d + 1 : (k > 0 ? d + 1 : d + k);
    const bool neg = std::signbit(x);
    const double ax = std::fabs(x);
    char p[512];
    const auto printed = std::to_chars(p, p + sizeof p, ax, std::chars_format::scientific, sig - 1);
    const char* epos = std::find(p, printed.ptr, 'e');
    char digits[512];
    int nd = 0;
    for (const char* c = p; c < epos; ++c)
        if (*c != '.') digits[nd++] = *c;
    int e = 0;
    // Skips the letter and the sign, which to_chars writes in both directions.
    for (const char* c = epos + 2; c < printed.ptr; ++c) e = 10 * e + (*c - '0');
    if (epos[1] == '-') e = -e;

    // Digits before the point: 1 for ES, k for E with k > 0, none otherwise.
    const int lead = es ? 1 : (k > 0 ? k : 0);
    char out[600];
    int n = 0;
    const bool optional_zero = !es && k <= 0;
    long expo = es ? e : e + 1 - k;
    // Without this a zero under plain E would show exponent 1, from the shift by one place.
    if (ax == 0) expo = 0;
    const unsigned long mag = static_cast<unsigned long>(expo < 0 ? -expo : expo);
    if (mag > 999) return stars(w);
    const int mant_len = nd + 1 + (!es && k < 0 ? -k : 0);
    // Both exponent forms take four columns: E+04 with the letter, +123 without it.
    const int exp_len = 4;
    const int bare = (neg ? 1 : 0) + mant_len + exp_len;
    if (neg) out[n++] = '-';
    if (optional_zero && bare < w) out[n++] = '0';
    for (int i = 0; i < lead && i < nd; ++i) out[n++] = digits[i];
    out[n++] = '.';
    // A negative scale factor puts zeros between the point and the digits.
    if (!es && k < 0)
        for (int i = 0; i < -k; ++i) out[n++] = '0';
    for (int i = lead; i < nd; ++i) out[n++] = digits[i];
    if (mag > 99) {
        // A three-digit exponent takes the letter's column: 1E-120 under E12.4 prints as
        // 0.1000-119.
        out[n++] = expo < 0 ? '-' : '+';
    } else {
        out[n++] = 'E';
        out[n++] = expo < 0 ? '-' : '+';
    }
    char ebuf[4];
    int ne = 0;
    // Digits come out lowest first, are padded with zeros to the needed width, and are then copied
    // in reverse. The ne == 0 test makes a zero exponent yield one digit.
    for (unsigned long m = mag; ne == 0 || m > 0; m /= 10) ebuf[ne++] = static_cast<char>('0' + m % 10);
    const int width = mag > 99 ? 3 : 2;
    for (int i = ne; i < width; ++i) ebuf[ne++] = '0';
    for (int i = ne - 1; i >= 0; --i) out[n++] = ebuf[i];
    if (n > w) return stars(w);
    std::string s(static_cast<std::size_t>(w - n), ' ');
    s.append(out, static_cast<std::size_t>(n));
    return s;
}

// Repeated multiplication stays exact up to 10^22; negative powers are taken as a reciprocal.
double power_of_ten(int n)
{
    double r = 1.0;
    for (int i = 0; i < (n >= 0 ? n : -n); ++i) r *= 10;
    return n >= 0 ? r : 1.0 / r;
}

// Gw.d.  gfortran picks F or E form by comparing the value with rounding
// thresholds computed in floating point, not by rounding the value first;
// this reproduces that choice (it differs from exact rounding at ties such
// as 0.95 under G12.1).
std::string general_field(double x, int w, int d, int k)
{
    if (!std::isfinite(x)) return inf_nan(x, w);
    const double m = std::fabs(x);
    const double exp_d = power_of_ten(d);
    const double r = 0.5;
    const double r_sc = 1 - r / exp_d;
    // Values outside roughly 0.1 to 10^d take the E form. With d = 4 that means below 0.099995, or
    // from 9999.5 up. Zero stays in the F form.
    if (m > 0.0 && (m < 0.1 * r_sc || r >= exp_d - m)) return exponent_field(x, w, d, k, false);

    int mid = 0;
    // Binary search for the power of ten that brackets m. For 123.4 with d = 4 the thresholds
    // tried are 9.9995, 999.95 and 99.995, which leaves mid = 4; one decimal then follows and
    // 123.4 keeps four significant digits.
    if (m > 0.0) {
        int low = 0, high = d + 1, lbound = 0, ubound = d + 1;
        while (low <= high) {
            mid = (low + high) / 2;
            const double t = power_of_ten(mid - 1) * r_sc;
            if (m < t) {
                ubound = mid;
                if (ubound == lbound + 1) break;
                high = mid - 1;
            } else if (m > t) {
                lbound = mid;
                if (ubound == lbound + 1) {
                    ++mid;
                    break;
                }
                low = mid + 1;
            } else {
                ++mid;
                break;
            }
        }
    }
    // Four blanks stand where an exponent would be, so F and E forms line up in a column. In a
    // field of four columns or fewer, one column is left for the number, since a width of 0 would
    // mean unlimited to fixed_field.
    const int pad = 4 >= w ? w - 1 : 4;
    const int fd = m == 0.0 ? d - 1 : d + 1 - mid;
    // The scale factor is passed as 0: it affects G only through the E form.
    const std::string f = fixed_field(x, w - pad, fd < 0 ? 0 : fd, 0);
    // Stars fill the whole field here, blanks included.
    if (f[0] == '*') return stars(w);
    return f + std::string(static_cast<std::size_t>(pad), ' ');
}

// Six significant digits, for reals printed without a numeric descriptor.
std::string real_text(double x)
{
    return print("%.*G", 6, x);
}

std::string text_of(const LayoutArg& v)
{
    if (v.is_text()) return v.text();
    if (v.is_integer()) return std::to_string(v.integer());
    return real_text(v.real());
}

// Text too long keeps its first w characters; shorter text is pushed to the right, so "ab" under
// A4 gets two blanks in front.
std::string text_field(const std::string& t, int w)
{
    if (w < 0) return t;
    if (static_cast<int>(t.size()) >= w) return t.substr(0, static_cast<std::size_t>(w));
    return right(t, w);
}

// ------------------------------------------------------------- writing

class Writer {
public:
    // The values are viewed, not copied, and must outlive the Writer. The position in them and the
    // scale factor carry over from one run to the next.
    explicit Writer(std::span<const LayoutArg> values) : values_(values) {}

    bool values_left() const { return next_ < values_.size(); }

    // Runs items[from..]; false when output stopped for want of values.
    bool run(const std::vector<Item>& items, std::size_t from)
    {
        // Items are carried out in order, groups by recursion. Output stops at the first data
        // descriptor that finds no value, so literals ahead of it are still printed; a colon stops
        // it sooner, before the literals that follow.
        for (std::size_t i = from; i < items.size(); ++i) {
            const Item& it = items[i];
            for (int r = 0; r < it.repeat; ++r) {
                switch (it.op) {
                    case Op::Group:
                        if (!run(it.group, 0)) return false;
                        break;
                    case Op::Literal: put(it.text); break;
                    case Op::Skip: pending_ += it.w; break;
                    case Op::Slash: end_record(); break;
                    case Op::Colon:
                        if (!values_left()) return false;
                        break;
                    // The new factor holds for all later descriptors, including those after the
                    // group that set it.
                    case Op::Scale: scale_ = it.w; break;
                    default:
                        if (!values_left()) return false;
                        put(edit(it, values_[next_++]));
                }
            }
        }
        return true;
    }

    void end_record()
    {
        out_ += line_;
        out_ += '\n';
        line_.clear();
        pending_ = 0;
    }

    // Empties the Writer. The record still being built is not included, so end_record has to come
    // first.
    std::string take() { return std::move(out_); }

private:
    // Blanks from X reach the record only when something follows them.
    void put(const std::string& s)
    {
        line_.append(static_cast<std::size_t>(pending_), ' ');
        pending_ = 0;
        line_ += s;
    }

    std::string edit(const Item& it, const LayoutArg& v) const
    {
        if (it.op == Op::A || (it.op == Op::G && v.is_text())) return text_field(text_of(v), it.w);
        // Text handed to a numeric descriptor shows as asterisks instead of stopping the run.
        if (v.is_text()) return stars(it.w);
        if (it.op == Op::I || (it.op == Op::G && v.is_integer())) {
            if (v.is_integer()) return integer_field(v.integer(), it.w, it.m);
            const double x = std::round(v.real());
            // Written as a negated comparison so that NaN is caught as well. The limit lies just
            // under the long long maximum, which keeps the cast below defined.
            if (!(std::fabs(x) < 9.2e18)) return stars(it.w);
            return integer_field(static_cast<long long>(x), it.w, it.m);
        }
        // Integers are accepted under F, E and ES by conversion to double.
        const double x = v.is_real() ? v.real() : static_cast<double>(v.integer());
        switch (it.op) {
            case Op::F: return fixed_field(x, it.w, it.d, scale_);
            case Op::E: return exponent_field(x, it.w, it.d, scale_, false);
            case Op::ES: return exponent_field(x, it.w, it.d, scale_, true);
            default: return general_field(x, it.w, it.d, scale_);
        }
    }

    std::span<const LayoutArg> values_;
    std::size_t next_ = 0;
    std::string out_;
    std::string line_;
    int pending_ = 0;
    int scale_ = 0;
};

} // namespace

std::string format_layout(std::string_view layout, std::span<const LayoutArg> values)
{
    const std::vector<Item> items = Parser(layout).parse();
    Writer w(values);
    // run returns true when the layout was used to its end, so both tests together mean that
    // values are left over.
    if (w.run(items, 0) && w.values_left()) {
        // Reversion: a new record, then on from the last top-level group.
        std::size_t from = 0;
        // Without a top-level group, from stays 0 and the whole layout repeats. With
        // "(I5,2(F8.2))" and five values, the first record takes three and the next takes two
        // through the group, whose repeat count applies again.
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].op == Op::Group) from = i;
        // Repeating items that take no value would never end, so this is refused beforehand.
        if (!has_data(items, from))
            throw std::logic_error("layout \"" + std::string(layout) +
                                   "\": values left but no data descriptor to take them");
        do {
            w.end_record();
        } while (w.run(items, from) && w.values_left());
    }
    // Closes the last record in either case, so the result ends in a line end even with no values.
    w.end_record();
    return w.take();
}

std::string free_form(std::span<const LayoutArg> values)
{
    std::string s;
    for (const LayoutArg& v : values) {
        s += ' ';
        s += text_of(v);
    }
    // An empty list still gives a line, holding one blank.
    if (values.empty()) s += ' ';
    s += '\n';
    return s;
}

// Entries already in out stay in front, so one value list can be put together from several pieces
// before formatting.
void append_values(std::vector<LayoutArg>& out, std::span<const double> values)
{
    out.reserve(out.size() + values.size());
    for (double v : values) out.emplace_back(v);
}

void append_values(std::vector<LayoutArg>& out, std::span<const int> values)
{
    out.reserve(out.size() + values.size());
    for (int v : values) out.emplace_back(v);
}

} // namespace torven
