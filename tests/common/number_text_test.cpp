// The texts of doubles for the reports and result files, against the library's own
// (std::to_chars), character for character.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/number_text.hpp"

namespace torven {
namespace {

std::string ours(double x)
{
    char buf[48];
    return std::string(buf, shortest_text(buf, x));
}

std::string library(double x)
{
    char buf[48];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

// Families of numbers where a shortest form goes wrong if it goes wrong anywhere: random
// bits over the exact path's range and beyond it, decimals of few digits (which must come
// out as written), decimals of 15 to 17 digits and their neighbours (near the ends of the
// interval of decimals that read back), the smallest and largest significands of each
// binade (whose lower neighbour is nearer), powers of ten and their neighbours, integers,
// both signs and zero; densely, the binades on either side of 2^-11, where the exact path
// changes the way it scales (units in the last place of 2^-63 and below).
TEST(ShortestText, SameAsTheLibraryCharacterForCharacter)
{
    std::mt19937_64 g(20270103);
    std::vector<double> x = {0.0, -0.0, 1.0, 0.1, 0.3, 2.0 / 3.0, 1e-7, 4.7e-7, 5e-7, 4503599627370495.5,
                             4503599627370496.0, 9007199254740993.0, 1e300, 5e-324, 2.2250738585072014e-308};
    for (int k = 0; k < 300000; ++k) {
        std::uint64_t bits = g();
        const int e = 1023 + static_cast<int>(g() % 140) - 80;
        bits = (bits & 0x800FFFFFFFFFFFFFull) | (static_cast<std::uint64_t>(e) << 52);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    for (int k = 0; k < 100000; ++k) {
        const double few = std::round(std::ldexp(static_cast<double>(g() >> 11), -53) * std::pow(10.0, g() % 9));
        x.push_back(few / std::pow(10.0, g() % 12));
        const double many = (1e14 + static_cast<double>(g() % 90000000000000000ull)) * std::pow(10.0, static_cast<int>(g() % 30) - 22);
        for (const double v : {many, std::nextafter(many, 0.0), std::nextafter(many, 1e300)}) x.push_back(v);
    }
    for (int e = -90; e <= 60; ++e) {
        const double p = std::ldexp(1.0, e);
        for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 3 * p}) x.push_back(v);
    }
    for (int k = -25; k <= 25; ++k) {
        const double p = std::pow(10.0, k);
        for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), 0.5 * p, 7 * p}) x.push_back(v);
    }
    for (int k = 0; k < 20000; ++k) x.push_back(k);
    for (int e = 1023 - 16; e <= 1023 - 6; ++e)
        for (int k = 0; k < 5000; ++k) {
            const std::uint64_t bits = (g() & 0x000FFFFFFFFFFFFFull) | (static_cast<std::uint64_t>(e) << 52);
            double v;
            std::memcpy(&v, &bits, sizeof v);
            for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) x.push_back(w);
        }
    int wrong = 0;
    for (const double v : x) {
        for (const double w : {v, -v}) {
            const std::string a = ours(w), b = library(w);
            if (a != b && ++wrong <= 10) ADD_FAILURE() << a << " against " << b;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The scientific text to every precision from 0 to 16, against the library's: random bits
// over and beyond the exact path's range, decimals of few digits and their neighbours, values
// half way between two texts (which round to even), and values that round up to the next
// power of ten.
TEST(ScientificText, SameAsTheLibraryCharacterForCharacter)
{
    std::mt19937_64 g(3205);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int wrong = 0;
    const auto check = [&](double x, int p) {
        char a[64], b[64];
        const std::string ours(a, scientific_text(a, x, p));
        const std::string lib(b, std::to_chars(b, b + sizeof b, x, std::chars_format::scientific, p).ptr);
        if (ours != lib && ++wrong <= 10) ADD_FAILURE() << ours << " against " << lib << " at precision " << p;
    };
    for (int k = 0; k < 200000; ++k) {
        std::uint64_t bits = g();
        const int e = 1023 + static_cast<int>(g() % 160) - 90;
        bits = (bits & 0x000FFFFFFFFFFFFFull) | (static_cast<std::uint64_t>(e) << 52);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        check(v, static_cast<int>(g() % 17));
    }
    for (int k = 0; k < 100000; ++k) {
        const int p = static_cast<int>(g() % 8);
        const double few = std::round(1e6 * u(g)) / std::pow(10.0, g() % 12);
        for (const double v : {few, std::nextafter(few, 0.0), std::nextafter(few, 1e300)}) check(v, p);
        check((std::round(2000.0 * u(g)) + 0.5) / std::ldexp(1.0, static_cast<int>(g() % 8)), p);
    }
    for (int p = 0; p <= 16; ++p)
        for (int k = -30; k <= 30; ++k) {
            const double v = std::pow(10.0, k);
            for (const double w : {v, 9.9999999 * v, 9.5 * v, std::nextafter(v, 0.0)}) check(w, p);
        }
    for (const double v : {0.0, -1.5, -1e-3, 1e300, 5e-324, 2.5, 0.125})
        for (int p = 0; p <= 4; ++p) check(v, p);
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace torven
