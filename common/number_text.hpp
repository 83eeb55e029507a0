#pragma once
// Texts of doubles as std::to_chars writes them, by exact integer arithmetic for the figures
// of the reports and result files, in a fraction of its time: the shortest text that reads
// back as the value, and the scientific text to a given precision.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace torven {

namespace shortest_detail {

using u128 = unsigned __int128;

constexpr u128 power_of_ten(int n)
{
    u128 p = 1;
    for (int k = 0; k < n; ++k) p *= 10;
    return p;
}

struct PowersOfTen {
    u128 p[23];
    constexpr PowersOfTen() : p{}
    {
        for (int n = 0; n <= 22; ++n) p[n] = power_of_ten(n);
    }
};
inline constexpr PowersOfTen POW10{};

// For the binary exponents e2 from 1 to 63 of the unit in the last place: the power of ten
// 10^n that brings 2^-e2 to between 1 and 10, shifted so that the scaled values of the
// shortest text, in units of 2^-(e2+1), have their point at bit 64.
struct ScaledTens {
    u128 t[64];
    constexpr ScaledTens() : t{}
    {
        for (int e2 = 1; e2 <= 63; ++e2) t[e2] = POW10.p[((e2 * 78913) >> 18) + 1] << (63 - e2);
    }
};
inline constexpr ScaledTens SCALED_TENS{};

// "00" to "99".
struct DigitPairs {
    char d[200];
    constexpr DigitPairs() : d{}
    {
        for (int k = 0; k < 100; ++k) {
            d[2 * k] = static_cast<char>('0' + k / 10);
            d[2 * k + 1] = static_cast<char>('0' + k % 10);
        }
    }
};
inline constexpr DigitPairs PAIRS{};

// Number of decimal digits of n > 0.
inline int digit_count(std::uint64_t n)
{
    // floor(log10(n)) from the bit width, one too low at most.
    const int w = 64 - __builtin_clzll(n);
    const int d = ((w - 1) * 1233) >> 12;
    return d + 1 + (n >= static_cast<std::uint64_t>(POW10.p[d + 1]) ? 1 : 0);
}

// The eight decimal digits of v < 10^8 (leading zeros included) as eight characters in
// one word, the first digit in the lowest byte: v is split into two halves of four digits,
// four of two and eight of one, each split in all lanes at once by a multiplication that
// divides exactly within its range (n / 100 as (n * 10486) >> 20 for n < 10^4, n / 10 as
// (n * 103) >> 10 for n < 100).
inline std::uint64_t eight_digits(std::uint32_t v)
{
    std::uint64_t y = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
    const std::uint64_t q = ((y * 10486) >> 20) & 0x0000007F0000007Full;
    y = q | ((y - q * 100) << 16);
    const std::uint64_t d = ((y * 103) >> 10) & 0x000F000F000F000Full;
    y = d | ((y - d * 10) << 8);
    return y + 0x3030303030303030ull;
}

// The L decimal digits of n (n < 10^L, L at most 19) ending at `end`: blocks of eight from
// the right, the leading block from its last L mod 8 characters.
inline void write_digits(std::uint64_t n, char* end, int L)
{
    static_assert(std::endian::native == std::endian::little);
    char* p = end;
    while (L >= 8) {
        const std::uint64_t q = n / 100000000;
        const std::uint64_t w = eight_digits(static_cast<std::uint32_t>(n - q * 100000000));
        p -= 8;
        std::memcpy(p, &w, 8);
        n = q;
        L -= 8;
    }
    if (L > 0) {
        const std::uint64_t w = eight_digits(static_cast<std::uint32_t>(n)) >> (8 * (8 - L));
        char b[8];
        std::memcpy(b, &w, 8);
        std::memcpy(p - L, b, static_cast<std::size_t>(L));
    }
}

// The value N x 10^-n_dec (N > 0, at most 17 digits, no trailing zero) in the layout
// std::to_chars chooses: fixed where it is not longer than scientific. The digits are made
// once, right-aligned in 24 characters, and moved into place by copies of a fixed size,
// which write up to 33 characters. Returns the end.
inline char* layout_number(char* out, std::uint64_t N, int n_dec)
{
    const int L = digit_count(N);
    const int X = L - 1 - n_dec; // exponent of the leading digit
    const int exp_digits = (X >= 100 || X <= -100) ? 3 : 2;
    const int sci = L + (L > 1 ? 1 : 0) + 2 + exp_digits;
    const int fixed = X >= 0 ? (L <= X + 1 ? X + 1 : L + 1) : L + 1 - X;
    char D[48];
    // Below 10^17, the digits above the lowest sixteen are one; the characters before the
    // first digit are never read.
    const std::uint64_t high = N / 100000000;
    const std::uint64_t top = high / 100000000;
    const std::uint64_t w1 = eight_digits(static_cast<std::uint32_t>(high - top * 100000000));
    const std::uint64_t w2 = eight_digits(static_cast<std::uint32_t>(N - high * 100000000));
    D[7] = static_cast<char>('0' + top);
    std::memcpy(D + 8, &w1, 8);
    std::memcpy(D + 16, &w2, 8);
    std::memset(D + 24, '0', 24); // read by the copies, never shown
    const char* d = D + 24 - L;   // the L digits
    if (fixed <= sci) {
        if (X >= L - 1) {
            std::memcpy(out, d, 24);
            for (int k = L; k <= X; ++k) out[k] = '0';
            return out + X + 1;
        }
        if (X >= 0) {
            // X + 1 integer digits and L - X - 1 decimals, each at most 16.
            std::memcpy(out, d, 16);
            out[X + 1] = '.';
            std::memcpy(out + X + 2, d + X + 1, 16);
            return out + L + 1;
        }
        out[0] = '0';
        out[1] = '.';
        for (int k = 2; k < 1 - X; ++k) out[k] = '0';
        std::memcpy(out + 1 - X, d, 24);
        return out + L + 1 - X;
    }
    out[0] = d[0];
    char* e = out + 1;
    if (L > 1) {
        out[1] = '.';
        std::memcpy(out + 2, d + 1, 16);
        e = out + L + 1;
    }
    int x = X;
    *e++ = 'e';
    *e++ = x < 0 ? '-' : '+';
    if (x < 0) x = -x;
    if (exp_digits == 3) {
        *e++ = static_cast<char>('0' + x / 100);
        x %= 100;
    }
    std::memcpy(e, &PAIRS.d[2 * x], 2);
    return e + 2;
}

} // namespace shortest_detail

// Writes the shortest text of x that reads back as x, exactly as std::to_chars(out, end, x)
// does, at `out` (room for 40 characters); returns the end of the text. Numbers from about
// 5e-7 to 4.5e15 in magnitude take an exact integer path: scaled by the power of ten that
// brings one unit in the last place to between 1 and 10, the interval of the decimals that
// read back as x holds at most one multiple of ten, which is then the shortest text, and
// otherwise the integer nearest to the scaled value (ties to even). Others go to the library.
inline char* shortest_text(char* out, double x)
{
    using namespace shortest_detail;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    // Binary exponent e2 of the unit in the last place, 2^-e2, for a normal number.
    const int e2 = 1075 - field;
    if (field == 0 || e2 <= 0 || e2 > 73) return std::to_chars(out, out + 32, x).ptr;
    if (bits >> 63) *out++ = '-';
    const std::uint64_t c = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    // 10^n 2^-e2 lies between 1 and 10.
    const int n = ((e2 * 78913) >> 18) + 1;
    // The lower neighbour is nearer where c is the smallest significand of its binade, and a
    // half-way point reads back as x when c is even.
    const bool near_below = c == 0x0010000000000000ull && field > 1;
    const bool ends_in = (c & 1) == 0;
    // The integers of the interval of decimals that read back as x, scaled, and the integer
    // nearest to the scaled value (ties to even).
    std::uint64_t lo_int, hi_int, nearest;
    if (e2 <= 63) {
        // The scaled values with their point at bit 64: the integer part is the upper word,
        // the fraction the lower, with no shift of a variable width.
        const u128 t = SCALED_TENS.t[e2];
        const u128 X = static_cast<u128>(2 * c) * t;
        const u128 lo = X - (near_below ? t / 2 : t), hi = X + t;
        const auto low_word = [](u128 v) { return static_cast<std::uint64_t>(v); };
        lo_int = static_cast<std::uint64_t>(lo >> 64) + ((low_word(lo) != 0 || !ends_in) ? 1 : 0);
        hi_int = static_cast<std::uint64_t>(hi >> 64) - ((low_word(hi) == 0 && !ends_in) ? 1 : 0);
        nearest = static_cast<std::uint64_t>(X >> 64);
        const std::uint64_t frac = low_word(X), half = 1ull << 63;
        if (frac > half || (frac == half && (nearest & 1))) ++nearest;
    } else {
        const u128 ten_n = POW10.p[n];
        // In units of 2^-(e2+1) of the scaled value: the value, and the half-ways to its
        // neighbours.
        const u128 X = static_cast<u128>(2 * c) * ten_n;
        const int shift = e2 + 1;
        const u128 mask = (static_cast<u128>(1) << shift) - 1;
        const u128 lo = X - (near_below ? ten_n / 2 : ten_n), hi = X + ten_n;
        lo_int = static_cast<std::uint64_t>(lo >> shift);
        if ((lo & mask) != 0 || !ends_in) ++lo_int;
        hi_int = static_cast<std::uint64_t>(hi >> shift);
        if ((hi & mask) == 0 && !ends_in) --hi_int;
        nearest = static_cast<std::uint64_t>(X >> shift);
        const u128 frac = X & mask, half = static_cast<u128>(1) << (shift - 1);
        if (frac > half || (frac == half && (nearest & 1))) ++nearest;
    }
    std::uint64_t N;
    int n_dec = n; // N x 10^-n_dec
    const std::uint64_t m10 = (lo_int + 9) / 10 * 10;
    if (m10 <= hi_int) {
        N = m10 / 10;
        --n_dec;
        while (N % 10 == 0) {
            N /= 10;
            --n_dec;
        }
    } else {
        N = nearest;
        if (N < lo_int) N = lo_int;
        if (N > hi_int) N = hi_int; // no multiple of ten: nothing to strip
    }
    return layout_number(out, N, n_dec);
}

// Writes x in scientific form with `precision` digits after the point, exactly as
// std::to_chars(out, end, x, std::chars_format::scientific, precision) does (rounded to
// nearest, ties to even), at `out` (room for precision + 8 characters); returns the end.
// Positive numbers whose unit in the last place is at least 2^-126 and that scale to
// precision + 1 digits by a power of ten up to 10^22 take an exact integer path: the digits
// are the integer part of the scaled value and the rounding is decided by its fraction.
// Others go to the library.
inline char* scientific_text(char* out, double x, int precision)
{
    using namespace shortest_detail;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const int field = static_cast<int>((bits >> 52) & 0x7FF);
    const int e2 = 1075 - field; // x = c 2^-e2
    const auto library = [&] { return std::to_chars(out, out + precision + 8, x, std::chars_format::scientific, precision).ptr; };
    if ((bits >> 63) || field == 0 || e2 < 1 || e2 > 126 || precision < 0 || precision > 16) return library();
    const std::uint64_t c = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    // The decimal exponent, from the binary one: one too low at most.
    int E = ((field - 1023) * 78913) >> 18;
    const u128 mask = (static_cast<u128>(1) << e2) - 1;
    const u128 top = POW10.p[precision + 1];
    u128 N = 0;
    u128 whole = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const int scale = precision - E;
        if (scale < 0 || scale > 22) return library();
        N = static_cast<u128>(c) * POW10.p[scale];
        whole = N >> e2;
        if (whole < top) break;
        ++E; // the value has one digit more before its point
        if (pass == 1) return library();
    }
    const u128 frac = N & mask, half = static_cast<u128>(1) << (e2 - 1);
    auto m = static_cast<std::uint64_t>(whole);
    if (frac > half || (frac == half && (m & 1))) ++m;
    if (m == static_cast<std::uint64_t>(top)) {
        // Rounded up to the next power of ten.
        m = static_cast<std::uint64_t>(POW10.p[precision]);
        ++E;
    }
    const int L = precision + 1;
    write_digits(m, out + L + 1, L);
    out[0] = out[1];
    char* e = out + 1;
    if (L > 1) {
        out[1] = '.';
        e = out + L + 1;
    }
    *e++ = 'e';
    *e++ = E < 0 ? '-' : '+';
    int a = E < 0 ? -E : E;
    if (a >= 100) {
        *e++ = static_cast<char>('0' + a / 100);
        a %= 100;
    }
    std::memcpy(e, &PAIRS.d[2 * a], 2);
    return e + 2;
}

} // namespace torven
