/*
 * Reads fixed-column fields from an input line in two stages. The layout text becomes a flat list
 * of descriptors, then a column counter walks that list, cuts each field out of the line and hands
 * it to the parser for its kind. Bad data gives a false return, while a bad layout or column range
 * throws. No state is kept between calls, so read_fields parses its layout anew each time.
 */
#include "common/fields.hpp"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace torven {
namespace {

constexpr int record_columns = 80;

// One field or one skipped run of columns; repeat counts are already expanded when this is built.
struct Descriptor {
    FieldValue::Kind kind = FieldValue::Kind::Real;
    bool skip = false; // nX
    int width = 0;
    int decimals = 0; // d of Fw.d
};

[[noreturn]] void bad_layout(std::string_view layout, const std::string& why)
{
    throw std::logic_error("field layout \"" + std::string(layout) + "\": " + why);
}

// Expands the layout into one entry per field: "(A2,F6.0,9F8.0)" gives 11 entries. Blanks are
// dropped and letters raised first, so the scan below sees neither blanks nor lower case.
std::vector<Descriptor> parse_layout(std::string_view layout)
{
    std::string s;
    for (char c : layout)
        if (c != ' ') s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::size_t pos = 0;
    auto digit = [&] { return pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])); };
    auto number = [&] {
        int n = 0;
        while (digit()) {
            n = n * 10 + (s[pos++] - '0');
            // Stopping here also keeps n far from int overflow, however many digits follow.
            if (n > 10000) bad_layout(layout, "number too large");
        }
        return n;
    };

    if (s.empty() || s[0] != '(' || s.back() != ')') bad_layout(layout, "must be enclosed in parentheses");
    // With the closing parenthesis gone, reaching the end of s means the end of the list.
    s.pop_back();
    pos = 1;
    std::vector<Descriptor> fields;
    while (pos < s.size()) {
        const bool counted = digit();
        const int count = counted ? number() : 1;
        if (count == 0) bad_layout(layout, "count must be positive");
        if (pos >= s.size()) bad_layout(layout, "count without a descriptor");
        Descriptor f;
        const char c = s[pos++];
        if (c == 'X') {
            if (!counted) bad_layout(layout, "X needs a count");
            f.skip = true;
            // For X the leading number is a width, not a repeat: 6X is one skip of six columns.
            f.width = count;
            fields.push_back(f);
        } else {
            if (c == 'A')
                f.kind = FieldValue::Kind::Text;
            else if (c == 'I')
                f.kind = FieldValue::Kind::Integer;
            else if (c != 'F')
                bad_layout(layout, "unsupported descriptor '" + std::string(1, c) + "'");
            if (!digit()) bad_layout(layout, std::string(1, c) + " needs a width");
            f.width = number();
            if (f.width == 0) bad_layout(layout, "width must be positive");
            if (c == 'F') {
                if (pos >= s.size() || s[pos++] != '.' || !digit()) bad_layout(layout, "F needs w.d");
                f.decimals = number();
            }
            fields.insert(fields.end(), static_cast<std::size_t>(count), f);
        }
        if (pos < s.size()) {
            if (s[pos] != ',') bad_layout(layout, "',' expected");
            if (++pos == s.size()) bad_layout(layout, "',' before ')'");
        }
    }
    return fields;
}

// Columns [first, last] of the record; outside the line and past column 80
// they are blanks.
std::string columns(std::string_view line, int first, int last)
{
    std::string text;
    for (int c = first; c <= last; ++c)
        text += (c <= record_columns && c <= static_cast<int>(line.size()))
                    ? line[static_cast<std::size_t>(c - 1)]
                    : ' ';
    return text;
}

std::string without_blanks(std::string_view field)
{
    std::string s;
    for (char c : field)
        if (c != ' ') s += c;
    return s;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Collects the mantissa digits without the point and corrects the exponent afterwards. "12345"
// with two decimals becomes 12345e-2 = 123.45; "1.5+2" gives digits 15, one fraction digit and
// exponent 2, so 15e1 = 150.
bool parse_real(std::string_view field, int decimals, double& value)
{
    const std::string s = without_blanks(field);
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';

    std::string digits;
    bool point = false;
    int fraction = 0;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            digits += s[i];
            if (point) ++fraction;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }

    long exponent = 0;
    if (i < s.size()) {
        const char c = s[i];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd')
            ++i;
        else if (c != '+' && c != '-')
            return false;
        bool exp_neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_neg = s[i++] == '-';
        // An exponent letter or sign must be followed by digits.
        if (i == s.size()) return false;
        for (; i < s.size(); ++i) {
            if (!is_digit(s[i])) return false;
            // The exponent stops growing at a million, far beyond double range, so a long run of
            // digits cannot overflow it. The loop still goes on to check the remaining characters.
            if (exponent < 1000000) exponent = exponent * 10 + (s[i] - '0');
        }
        if (exp_neg) exponent = -exponent;
        if (digits.empty()) return false;
    }

    if (digits.empty()) {
        // The sign survives only beside a point: "-." gives negative zero, "-" plain zero.
        value = neg && point ? -0.0 : 0.0;
        return true;
    }
    // A written point overrides the decimals of the layout.
    const long scale = exponent - (point ? fraction : decimals);
    const std::string text = digits + 'e' + std::to_string(scale);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is an error.
        const std::size_t lead = digits.find_first_not_of('0');
        // from_chars reports both directions with one code, so the decimal position of the first
        // non-zero digit tells them apart. Digit 1 with scale 400 gives 401 and fails; with scale
        // -400 it gives -399 and reads as zero.
        if (lead != std::string::npos && static_cast<long>(digits.size() - lead) + scale > 0) return false;
        v = 0;
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
        return false;
    }
    value = neg ? -v : v;
    return true;
}

bool parse_integer(std::string_view field, long long& value)
{
    const std::string s = without_blanks(field);
    if (s.empty()) {
        value = 0;
        return true;
    }
    std::size_t i = 0;
    const bool neg = s[0] == '-';
    if (s[0] == '+' || s[0] == '-') ++i;
    if (i == s.size()) return false;
    for (std::size_t j = i; j < s.size(); ++j)
        if (!is_digit(s[j])) return false;
    // from_chars takes a leading minus but no plus, so a plus is left out. Parsing the minus
    // together with the digits lets the smallest long long through.
    std::string text = neg ? "-" : "";
    text.append(s, i);
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc()) return false;
    value = v;
    return true;
}

} // namespace

bool read_fields(std::string_view line, std::string_view layout, std::vector<FieldValue>& out,
                 FieldError& err)
{
    const std::vector<Descriptor> descriptors = parse_layout(layout);
    out.clear();
    int col = 1;
    for (const Descriptor& f : descriptors) {
        const int first = col;
        const int last = col + f.width - 1;
        // The counter moves on before the skip test, so skipped columns still shift the fields
        // after them.
        col += f.width;
        if (f.skip) continue;
        FieldValue v;
        v.kind = f.kind;
        v.first_col = first;
        v.last_col = last;
        std::string text = columns(line, first, last);
        bool ok = true;
        switch (f.kind) {
            case FieldValue::Kind::Text: v.text = std::move(text); break;
            case FieldValue::Kind::Integer: ok = parse_integer(text, v.integer); break;
            case FieldValue::Kind::Real: ok = parse_real(text, f.decimals, v.real); break;
        }
        if (!ok) {
            // text is still intact here: it is moved away only for Text fields, which cannot fail.
            err = {first, last, std::move(text)};
            return false;
        }
        out.push_back(std::move(v));
    }
    return true;
}

bool read_real_field(std::string_view line, int first_col, int last_col, double& value)
{
    if (first_col < 1 || last_col < first_col)
        throw std::logic_error("read_real_field: bad columns " + std::to_string(first_col) + "-" +
                               std::to_string(last_col));
    // Zero decimals means that a number without a point is taken as a whole number.
    return parse_real(columns(line, first_col, last_col), 0, value);
}

} // namespace torven
