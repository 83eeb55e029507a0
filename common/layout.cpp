/*
 * Turns a Fortran-style layout such as "(I5,2X,F8.2)" and a list of values into report text. The
 * parser flattens the layout into one array of items, in which a group is followed by its own
 * contents. A writer then walks that array, hands the next value to each data descriptor and
 * starts new records while values remain. Blanks from X, the scale factor and the position in the
 * value list live in the writer, so parsed items are only read and can serve many calls. A
 * malformed layout throws std::logic_error; a number too wide for its field becomes asterisks.
 */
#include "common/layout.hpp"
#include "common/number_text.hpp"

#include <algorithm>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace torven {

// Values are kept as signed long long, so anything above LLONG_MAX is held at LLONG_MAX instead of
// wrapping to a negative number.
LayoutArg::LayoutArg(unsigned long v)
    : value_(v > static_cast<unsigned long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v))
{
}
LayoutArg::LayoutArg(unsigned long long v)
    : value_(v > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(v))
{
}

// The parsed form of a layout, named so that a layout parsed once can be kept.
namespace layout_detail {

// ---------------------------------------------------------------- parsing

enum class Op { Literal, Skip, Slash, Colon, Scale, I, F, E, ES, G, A, Group };

// One descriptor of a parsed layout. A group is followed by its items; `end` is the index
// just past the last of them.
struct Item {
    // The numeric fields change meaning with op: w is the column width of a data descriptor, the
    // blank count of Skip and the signed factor of Scale.
    Op op = Op::Literal;
    int repeat = 1;
    int w = -1; // -1: no width given (A)
    int d = -1;
    int m = -1; // Iw.m
    int end = 0;
    // A view into the characters of the layout, not a copy: they must stay in place for as long as
    // the item is used.
    std::string_view text; // literal, between its quotes, doubled quotes still doubled
    char quote = 0;
};

// The descriptors that take a value from the list; the others act without one.
bool is_data(Op op)
{
    return op == Op::I || op == Op::F || op == Op::E || op == Op::ES || op == Op::G || op == Op::A;
}

// The items of a layout, held without allocating for the layouts of the program (a few
// dozen items at most); longer ones spill into the heap.
class Items {
public:
    int size() const { return n_; }
    // Indexes below INLINE lie in the array, the rest in the vector, so index 48 is spill_[0]. A
    // push may move the vector's items: keep an index across pushes, not a reference.
    Item& operator[](int i) { return i < INLINE ? inline_[i] : spill_[static_cast<std::size_t>(i - INLINE)]; }
    const Item& operator[](int i) const
    {
        return i < INLINE ? inline_[i] : spill_[static_cast<std::size_t>(i - INLINE)];
    }
    int push(const Item& it)
    {
        if (n_ < INLINE) inline_[n_] = it;
        else spill_.push_back(it);
        return n_++;
    }

private:
    static constexpr int INLINE = 48;
    Item inline_[INLINE];
    std::vector<Item> spill_;
    int n_ = 0;
};

// A plain scan is enough for nested groups too, since their contents lie in the same range right
// behind the group item.
bool has_data(const Items& items, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (is_data(items[i].op)) return true;
    return false;
}

// Reads the layout in place: blanks outside literals carry no meaning, descriptors are
// case-blind.
class Parser {
public:
    Parser(std::string_view layout, Items& items) : s_(layout), items_(items) {}

    void parse()
    {
        if (!eat('(')) fail("must start with '('");
        parse_list();
        // Only blanks may follow the closing parenthesis; '\0' from peek() stands for the end of
        // the text.
        if (peek() != '\0') fail("text after the closing ')'");
    }

private:
    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::logic_error("layout \"" + std::string(s_) + "\": " + why);
    }
    void skip_blanks()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    // Moves pos_ past blanks as a side effect, so the callers that then read s_[pos_] directly
    // stand on the character just seen.
    char peek()
    {
        skip_blanks();
        if (pos_ >= s_.size()) return '\0';
        const char c = s_[pos_];
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; // descriptors are ASCII
    }
    bool eat(char c)
    {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    bool digit()
    {
        const char c = peek();
        return c >= '0' && c <= '9';
    }
    // Callers check digit() first, since no digits at all would give 0. Blanks between digits are
    // skipped, so "F1 2.4" reads as F12.4. The limit is tested after each digit, which keeps n far
    // from overflow and the result within int.
    int number()
    {
        long long n = 0;
        while (digit()) {
            n = n * 10 + (s_[pos_++] - '0');
            if (n > 100000) fail("number too large");
        }
        return static_cast<int>(n);
    }

    // Items up to and including the matching ')'.
    void parse_list()
    {
        for (;;) {
            const char c = peek();
            if (c == '\0') fail("missing ')'");
            if (eat(')')) return;
            // The comma after an item is optional and eaten below, so one met here is leading or
            // doubled. Leaving it out lets "1PE12.4" read as a scale factor followed by E12.4.
            if (c == ',') fail("misplaced ','");
            parse_item();
            eat(',');
        }
    }

    // Reads an optional sign and count before the descriptor letter, because only the letter tells
    // what the number means: a factor for P, blanks for X, a repeat for the others that accept
    // one.
    void parse_item()
    {
        Item it;
        int sign = 0;
        if (eat('-'))
            sign = -1;
        else if (eat('+'))
            sign = 1;
        const bool counted = digit();
        const int count = counted ? number() : 1;
        if (sign != 0 && (!counted || peek() != 'P')) fail("a sign belongs only to a scale factor");
        const char c = peek();
        // P is handled before the check for a zero count, since 0P is valid and sets the scale
        // factor back to none.
        if (c == 'P') {
            ++pos_;
            if (!counted) fail("P needs a scale factor");
            it.op = Op::Scale;
            it.w = sign < 0 ? -count : count;
            items_.push(it);
            return;
        }
        if (counted && count == 0) fail("repeat count must be positive");
        it.repeat = count;
        switch (c) {
            case '(': {
                ++pos_;
                it.op = Op::Group;
                // The group goes in before its contents, and its end is known only once they are
                // parsed. It is reached again by index because the pushes in between may have
                // moved it.
                const int at = items_.push(it);
                parse_list();
                items_[at].end = items_.size();
                return;
            }
            case '\'':
            case '"':
                if (counted) fail("a literal takes no repeat count");
                it.op = Op::Literal;
                literal(it);
                break;
            case 'X':
                ++pos_;
                if (!counted) fail("X needs a count");
                it.op = Op::Skip;
                // The count becomes the width and the repeat stays 1, so 5X adds five blanks in
                // one step.
                it.w = count;
                it.repeat = 1;
                break;
            case '/':
                ++pos_;
                // The count stays a repeat: "3/" ends three records.
                it.op = Op::Slash;
                break;
            case ':':
                ++pos_;
                if (counted) fail("':' takes no count");
                it.op = Op::Colon;
                break;
            case 'I':
                ++pos_;
                it.op = Op::I;
                // A width of 0 is allowed and means as wide as the number needs, so m is held
                // against w only when w is positive.
                if (!digit()) fail("I needs a width");
                it.w = number();
                if (eat('.')) {
                    if (!digit()) fail("I needs digits after '.'");
                    it.m = number();
                    if (it.w > 0 && it.m > it.w) fail("Iw.m with m > w");
                }
                break;
            case 'F':
                ++pos_;
                it.op = Op::F;
                width_and_digits(it, "F", true);
                break;
            case 'E':
                ++pos_;
                it.op = eat('S') ? Op::ES : Op::E;
                width_and_digits(it, it.op == Op::ES ? "ES" : "E", false);
                // A comma is needed between two E fields: in "E12.4E12.4" the second E is taken
                // for an exponent width and refused.
                if (peek() == 'E') fail("exponent width (Ew.dEe) is not supported");
                break;
            case 'G':
                ++pos_;
                it.op = Op::G;
                width_and_digits(it, "G", false);
                if (it.d == 0) fail("G needs at least one digit");
                if (peek() == 'E') fail("exponent width (Gw.dEe) is not supported");
                break;
            case 'A':
                ++pos_;
                it.op = Op::A;
                // Without a width w stays -1, which makes the writer put out the whole text.
                if (digit()) {
                    it.w = number();
                    if (it.w == 0) fail("A width must be positive");
                }
                break;
            default:
                fail(c == '\0' ? std::string("missing ')'") : "unsupported or misplaced '" + std::string(1, c) + "'");
        }
        items_.push(it);
    }

    // Only F passes zero_width, for F0.d; the digits after the point are required under each
    // descriptor read here.
    void width_and_digits(Item& it, const char* name, bool zero_width)
    {
        if (!digit()) fail(std::string(name) + " needs a width");
        it.w = number();
        if (it.w == 0 && !zero_width) fail(std::string(name) + " width must be positive");
        if (!eat('.') || !digit()) fail(std::string(name) + " needs w.d");
        it.d = number();
    }

    // The literal at pos_, its quotes as they stand; a doubled quote stays in the text.
    void literal(Item& it)
    {
        // Reads s_ directly instead of through peek(), because blanks and lower case count inside
        // a literal.
        const char q = s_[pos_++];
        const std::size_t from = pos_;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated literal");
            if (s_[pos_] == q) {
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == q) {
                    // Two quotes in a row belong to the text, so both are stepped over; a single
                    // one closes the literal. 'it''s' is kept as it''s and the writer drops the
                    // second quote.
                    pos_ += 2;
                    continue;
                }
                break;
            }
            ++pos_;
        }
        it.text = s_.substr(from, pos_ - from);
        it.quote = q;
        ++pos_;
    }

    std::string_view s_;
    Items& items_;
    std::size_t pos_ = 0;
};

} // namespace layout_detail

namespace {

using namespace layout_detail;

// ------------------------------------------------------------- numbers

// Room for the digits of a field: on the stack for any field of a report, on the heap for
// an outsize one.
class Scratch {
public:
    // The buffer is shared by all fields of a writer: the pointer is good only until the next
    // call, and old characters are not cleared.
    char* get(std::size_t n)
    {
        if (n <= sizeof small_) return small_;
        big_.resize(n);
        return big_.data();
    }

private:
    char small_[400];
    std::string big_;
};

// Multiplies step by step and takes the reciprocal for negative n. general_field() compares values
// with these results, so another way of computing them could turn a tie the other way.
double power_of_ten(int n)
{
    double r = 1.0;
    for (int i = 0; i < (n >= 0 ? n : -n); ++i) r *= 10;
    return n >= 0 ? r : 1.0 / r;
}

// Six significant digits, trailing zeros dropped: 0.1 gives "0.1" and 1234567 gives "1.23457E+06".
std::string real_text(double x)
{
    char small[64];
    const int n = std::snprintf(small, sizeof small, "%.*G", 6, x);
    return std::string(small, static_cast<std::size_t>(n));
}

std::string text_of(const LayoutArg& v)
{
    if (v.is_text()) return v.text();
    if (v.is_integer()) return std::to_string(v.integer());
    return real_text(v.real());
}

// ------------------------------------------------------------- writing

// Writes the records of a layout into one text. Every field is appended in place, after
// the blanks of X descriptors still pending.
class Writer {
public:
    // Room for a report line of any width in one allocation.
    explicit Writer(std::span<const LayoutArg> values) : values_(values) { out_.reserve(160); }

    bool values_left() const { return next_ < values_.size(); }

    // Runs items[from..to); false when output stopped for want of values.
    bool run(const Items& items, int from, int to)
    {
        for (int i = from; i < to;) {
            const Item& it = items[i];
            // A group's contents are run by the recursive call below, so the loop must jump past
            // them or they would be written once more.
            const int next = it.op == Op::Group ? it.end : i + 1;
            for (int r = 0; r < it.repeat; ++r) {
                switch (it.op) {
                    case Op::Group:
                        // False passes up through every enclosing group, so that nothing after the
                        // stopping point is written.
                        if (!run(items, i + 1, it.end)) return false;
                        break;
                    case Op::Literal: literal(it); break;
                    // Only counted here; the blanks are written by the next literal or field, or
                    // dropped at the end of the record.
                    case Op::Skip: pending_ += it.w; break;
                    case Op::Slash: end_record(); break;
                    case Op::Colon:
                        // Stops before the literals that follow when no value is left. In "(I3,:,'
                        // km',I3)" a single value ends the output after the number; without the
                        // colon " km" would still be written.
                        if (!values_left()) return false;
                        break;
                    // Stays in force for later F, E and G fields, also after the group that set it
                    // and in the records of a reversion.
                    case Op::Scale: scale_ = it.w; break;
                    default:
                        if (!values_left()) return false;
                        edit(it, values_[next_++]);
                }
            }
            i = next;
        }
        return true;
    }

    // Pending blanks are dropped, so an X at the end of a record leaves no trailing blanks.
    void end_record()
    {
        out_ += '\n';
        pending_ = 0;
    }

    std::string take() { return std::move(out_); }

private:
    // Blanks from X reach the record only when something follows them.
    void flush_pending()
    {
        out_.append(static_cast<std::size_t>(pending_), ' ');
        pending_ = 0;
    }

    void literal(const Item& it)
    {
        flush_pending();
        const std::string_view t = it.text;
        for (std::size_t k = 0; k < t.size(); ++k) {
            out_ += t[k];
            // The parser leaves quotes of this kind in the text only as pairs, so the one skipped
            // is there.
            if (t[k] == it.quote) ++k; // a doubled quote stands for one
        }
    }

    void stars(int w) { out_.append(static_cast<std::size_t>(w > 0 ? w : 1), '*'); }

    // Text right-aligned in w columns (w <= 0: as it is).
    void right(const char* s, std::size_t n, int w)
    {
        // Longer text is written in full, not cut: callers that must keep to w check the length
        // first.
        if (w > 0 && n < static_cast<std::size_t>(w)) out_.append(static_cast<std::size_t>(w) - n, ' ');
        out_.append(s, n);
    }

    void integer_field(long long v, int w, int m)
    {
        // Negated as unsigned, since -v would overflow for the smallest long long.
        const unsigned long long mag =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        char digits[24];
        // Iw.0 writes zero as a blank field. Otherwise zeros fill up to m digits: -7 under I5.3
        // has one digit and two zeros, four characters with the sign, giving " -007".
        const int nd = (m == 0 && mag == 0) ? 0 : static_cast<int>(std::to_chars(digits, digits + 24, mag).ptr - digits);
        const int zeros = m > nd ? m - nd : 0;
        const int n = (v < 0 ? 1 : 0) + zeros + nd;
        if (w > 0 && n > w) return stars(w);
        if (w > n) out_.append(static_cast<std::size_t>(w - n), ' ');
        if (v < 0) out_ += '-';
        out_.append(static_cast<std::size_t>(zeros), '0');
        out_.append(digits, static_cast<std::size_t>(nd));
    }

    // Infinity and NaN as gfortran writes them under F, E, ES and G.
    void inf_nan(double x, int w)
    {
        // The long form is used when it fits: minus infinity is "-Infinity" from nine columns,
        // "-Inf" from four to eight, and asterisks below that.
        const bool neg = std::signbit(x);
        const auto put = [&](const char* s) { right(s, std::char_traits<char>::length(s), w); };
        if (std::isnan(x)) return w == 0 ? put("NaN") : w < 3 ? stars(w) : put("NaN");
        if (w == 0) return put(neg ? "-Inf" : "Inf");
        if (w < (neg ? 4 : 3)) return stars(w);
        if (neg) return put(w >= 9 ? "-Infinity" : "-Inf");
        put(w >= 8 ? "Infinity" : "Inf");
    }

    // Fw.d with scale factor k. The digits are those of the exact binary value correctly
    // rounded, ties to even, as gfortran gives them (std::to_chars, as printf would).
    void fixed_field(double x, int w, int d, int k)
    {
        if (!std::isfinite(x)) return inf_nan(x, w);
        // The field shows x times 10^k with d decimals, so x itself is rounded to d + k decimals
        // and the point is then moved in the digit string, with no multiplication to add an error.
        // For 0.1234 under 2PF8.1 that is three decimals, "0.123", and the point moved two places
        // gives 12.3.
        const int prec = d + k;
        if (prec < 0) throw std::logic_error("scale factor below -d under F is not supported");
        const bool neg = std::signbit(x);
        // The 320 extra characters hold the integer part of the largest double, 309 digits, and
        // the point.
        char* p = digits_.get(static_cast<std::size_t>(prec) + 320);
        const char* last = std::to_chars(p, p + prec + 320, std::fabs(x), std::chars_format::fixed, prec).ptr;
        // The digits without the point: nint before it, prec after.
        const long nint = (last - p) - (prec > 0 ? prec + 1 : 0);
        // Steps over the point in the buffer, so the digits can be counted as one run.
        const auto digit_at = [&](long i) { return i < nint ? p[i] : p[i + 1]; };
        const long ndig = nint + prec;
        const long point = nint + k; // digits before the point once scaled
        // The integer part without its leading zeros; the fraction is always d digits.
        long lead = 0;
        while (lead < point && lead < ndig && digit_at(lead) == '0') ++lead;
        const long int_len = point > lead ? point - lead : 0;
        const long frac_zeros = point < 0 ? -point : 0;
        // The zero before the point is written only if a column is free for it: 0.5 is "0.500"
        // under F5.3 but ".500" under F4.3 and F0.3. With d = 0 it is required, or no digit would
        // be left.
        const bool zero = int_len == 0 && (d == 0 || (w > 0 && (neg ? 1 : 0) + 1 + d < w));
        const long n = (neg ? 1 : 0) + (int_len > 0 ? int_len : (zero ? 1 : 0)) + 1 + d;
        if (w > 0 && n > w) return stars(w);
        if (w > n) out_.append(static_cast<std::size_t>(w - n), ' ');
        if (neg) out_ += '-';
        if (int_len > 0)
            for (long i = lead; i < point; ++i) out_ += digit_at(i);
        else if (zero)
            out_ += '0';
        out_ += '.';
        out_.append(static_cast<std::size_t>(std::min<long>(frac_zeros, d)), '0');
        for (long i = std::max(point, 0L); i < ndig; ++i) out_ += digit_at(i);
    }

    // Ew.d (es = false) or ESw.d with scale factor k, from the correctly rounded digits.
    void exponent_field(double x, int w, int d, int k, bool es)
    {
        if (!std::isfinite(x)) return inf_nan(x, w);
        if (!es && (k <= -d || k >= d + 2)) throw std::logic_error("scale factor out of range for E");
        // With k > 0 there are k digits before the point and d + 1 in all; with k <= 0 the -k
        // zeros after the point use up part of d. So 1250 is 0.1250E+04 under E12.4 and 1.2500E+03
        // under 1PE12.4.
        const int sig = es ? d + 1 : (k > 0 ? d + 1 : d + k);
        const bool neg = std::signbit(x);
        const double ax = std::fabs(x);
        char* p = digits_.get(static_cast<std::size_t>(sig) + 16);
        const char* last = scientific_text(p, ax, sig - 1);
        // Mantissa digits d0[.d1...]e[+-]xx
        const char* epos = p + (sig > 1 ? sig + 1 : 1);
        const auto mant = [&](int i) { return i == 0 ? p[0] : p[i + 1]; };
        int e = 0;
        for (const char* c = epos + 2; c < last; ++c) e = 10 * e + (*c - '0');
        if (epos[1] == '-') e = -e;

        // Digits before the point: 1 for ES, k for E with k > 0, none otherwise.
        const int lead = es ? 1 : (k > 0 ? k : 0);
        const bool optional_zero = !es && k <= 0;
        // e belongs to a mantissa with one digit before the point. Having none raises the exponent
        // by one, and each digit that k moves in front lowers it by one.
        long expo = es ? e : e + 1 - k;
        // Zero has no magnitude to shift; without this it would show an exponent of +01 under
        // plain E.
        if (ax == 0) expo = 0;
        const unsigned long mag = static_cast<unsigned long>(expo < 0 ? -expo : expo);
        if (mag > 999) return stars(w);
        const int mant_len = sig + 1 + (!es && k < 0 ? -k : 0);
        // Four characters in both forms: "E+04", or "-119" where a three-digit exponent takes the
        // place of the letter.
        const int exp_len = 4;
        const int bare = (neg ? 1 : 0) + mant_len + exp_len;
        const int n = bare + (optional_zero && bare < w ? 1 : 0);
        if (n > w) return stars(w);
        out_.append(static_cast<std::size_t>(w - n), ' ');
        if (neg) out_ += '-';
        if (optional_zero && bare < w) out_ += '0';
        for (int i = 0; i < lead && i < sig; ++i) out_ += mant(i);
        out_ += '.';
        if (!es && k < 0) out_.append(static_cast<std::size_t>(-k), '0');
        for (int i = lead; i < sig; ++i) out_ += mant(i);
        if (mag > 99) {
            out_ += expo < 0 ? '-' : '+';
            out_ += static_cast<char>('0' + mag / 100);
        } else {
            out_ += 'E';
            out_ += expo < 0 ? '-' : '+';
        }
        out_ += static_cast<char>('0' + mag / 10 % 10);
        out_ += static_cast<char>('0' + mag % 10);
    }

    // Gw.d. gfortran picks F or E form by comparing the value with rounding thresholds
    // computed in floating point, not by rounding the value first; this reproduces that
    // choice (it differs from exact rounding at ties such as 0.95 under G12.1).
    void general_field(double x, int w, int d, int k)
    {
        if (!std::isfinite(x)) return inf_nan(x, w);
        const double m = std::fabs(x);
        const double exp_d = power_of_ten(d);
        const double r = 0.5;
        const double r_sc = 1 - r / exp_d;
        // E form below 0.1 * r_sc and from 10^d - 0.5 on: for G12.4 these limits are 0.099995 and
        // 9999.5. Zero stays in F form.
        if (m > 0.0 && (m < 0.1 * r_sc || r >= exp_d - m)) return exponent_field(x, w, d, k, false);

        // Bisects for the mid with 10^(mid-2) * r_sc <= m < 10^(mid-1) * r_sc, so that mid - 1
        // digits stand before the point. For 123.4 with d = 4 it tries 2, 4 and 3 and ends with
        // mid = 4, which leaves 4 + 1 - 4 = 1 decimal.
        int mid = 0;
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
        // Blanks stand where an exponent would, so both forms line up in a column: 123.4 under
        // G12.4 is F8.1 and four blanks. A field of four columns or fewer keeps one for the
        // number, as width 0 would mean free width.
        const int pad = 4 >= w ? w - 1 : 4;
        const int fd = m == 0.0 ? d - 1 : d + 1 - mid;
        const std::size_t at = out_.size();
        // The scale factor is passed as 0: it acts on G only in E form.
        fixed_field(x, w - pad, fd < 0 ? 0 : fd, 0);
        // The asterisks fill just the narrowed width, so they are taken back and written over the
        // full field.
        if (out_[at] == '*') {
            out_.resize(at);
            return stars(w);
        }
        out_.append(static_cast<std::size_t>(pad), ' ');
    }

    void text_field(const std::string& t, int w)
    {
        // Text too long keeps its first w characters, shorter text is right-aligned: "ABCDEF"
        // under A3 is "ABC", "ABC" under A6 is "   ABC".
        if (w < 0) return out_.append(t), void();
        if (static_cast<int>(t.size()) >= w) return out_.append(t, 0, static_cast<std::size_t>(w)), void();
        right(t.data(), t.size(), w);
    }

    void edit(const Item& it, const LayoutArg& v)
    {
        flush_pending();
        if (it.op == Op::A || (it.op == Op::G && v.is_text())) return text_field(text_of(v), it.w);
        // Text under a numeric descriptor fills the field with asterisks. The test must precede
        // the branches below, which read the value as a number.
        if (v.is_text()) return stars(it.w);
        if (it.op == Op::I || (it.op == Op::G && v.is_integer())) {
            if (v.is_integer()) return integer_field(v.integer(), it.w, it.m);
            const double x = std::round(v.real());
            // Written as a negated comparison so that NaN fails it too; the bound keeps the
            // conversion to long long in range.
            if (!(std::fabs(x) < 9.2e18)) return stars(it.w);
            return integer_field(static_cast<long long>(x), it.w, it.m);
        }
        const double x = v.is_real() ? v.real() : static_cast<double>(v.integer());
        switch (it.op) {
            case Op::F: return fixed_field(x, it.w, it.d, scale_);
            case Op::E: return exponent_field(x, it.w, it.d, scale_, false);
            case Op::ES: return exponent_field(x, it.w, it.d, scale_, true);
            default: return general_field(x, it.w, it.d, scale_);
        }
    }

    // Not owned: the caller's values must outlive the writer.
    std::span<const LayoutArg> values_;
    std::size_t next_ = 0;
    std::string out_;
    int pending_ = 0;
    int scale_ = 0;
    Scratch digits_;
};

} // namespace

namespace {

std::string apply(std::string_view layout, const Items& items, std::span<const LayoutArg> values)
{
    Writer w(values);
    const int n = items.size();
    // run() returns true only when it reached the end of the items, so values still left then call
    // for another pass.
    if (w.run(items, 0, n) && w.values_left()) {
        // Reversion: a new record, then on from the last top-level group.
        int from = 0;
        // Hops from one top-level item to the next, so nested groups are not considered. from
        // lands on the group item itself, which makes its repeat count apply again; without a
        // group the whole layout is repeated.
        for (int i = 0; i < n; i = items[i].op == Op::Group ? items[i].end : i + 1)
            if (items[i].op == Op::Group) from = i;
        // Without a data descriptor no pass would use up a value and the loop below would not end.
        if (!has_data(items, from, n))
            throw std::logic_error("layout \"" + std::string(layout) +
                                   "\": values left but no data descriptor to take them");
        do {
            w.end_record();
        } while (w.run(items, from, n) && w.values_left());
    }
    // Closes the last record, so even a layout that writes nothing gives one newline.
    w.end_record();
    return w.take();
}

} // namespace

// Parses on every call; a layout used often is better kept as a ParsedLayout.
std::string format_layout(std::string_view layout, std::span<const LayoutArg> values)
{
    Items items;
    Parser(layout, items).parse();
    return apply(layout, items, values);
}

// A malformed layout throws here, before any values are formatted.
ParsedLayout::ParsedLayout(std::string_view layout)
    : layout_(layout), items_(std::make_unique<layout_detail::Items>())
{
    Parser(layout, *items_).parse();
}

// Defined here because deleting the items needs the full definition of Items.
ParsedLayout::~ParsedLayout() = default;

// Each call gets a new writer, so no scale factor or pending blank carries over from the call
// before.
std::string ParsedLayout::format(std::span<const LayoutArg> values) const { return apply(layout_, *items_, values); }

// One record with a blank before each value and no column widths; an empty list gives a single
// blank and the newline.
std::string free_form(std::span<const LayoutArg> values)
{
    std::string s;
    for (const LayoutArg& v : values) {
        s += ' ';
        s += text_of(v);
    }
    if (values.empty()) s += ' ';
    s += '\n';
    return s;
}

// Adds behind what out already holds, so one argument list can be put together from several arrays
// in the order the layout takes them.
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
