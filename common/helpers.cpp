/*
 * Small helpers for comparing doubles, searching stations by ZMIN, and measuring, padding or
 * capitalising text.
 */
#include <cmath>

#include "common/common.hpp"
#include "driver/model_state.hpp"

namespace torven {

bool EQUALS(double a, double b)
{
    // A relative tolerance would be zero here, so the smallest normal double serves as the limit.
    if (a == 0.0) return std::fabs(b) <= 2.2250738585072014e-308;
    // The tolerance scales with a alone; a NaN on either side compares false.
    return std::fabs(a - b) <= 2.220446049250313e-16 * std::fabs(a);
}

int FIRST(const ModelState& s, double x)
{
    const auto& geo = s.geometry;
    for (int i = s.dims.NSEC; i >= 1; --i)
        if (geo.ZMIN(i) >= x) return i;
    return 0;
}

int ISTLEN(std::string_view text)
{
    for (int i = static_cast<int>(text.size()); i >= 1; --i)
        if (text[static_cast<std::size_t>(i - 1)] != ' ') return i;
    return 0;
}

std::string fixed_text(std::string_view text, std::size_t n)
{
    std::string t(text.substr(0, n));
    t.resize(n, ' ');
    return t;
}

char TO_UPPER(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace torven
