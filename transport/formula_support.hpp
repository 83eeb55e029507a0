#pragma once
// Small pieces shared by the transport formulas.
#include <cmath>

#include "driver/model_state.hpp"

namespace torven {

// Tons/day per (ppm by weight x ft^3/s), the conversion of the Yang and Laursen formulas.
inline constexpr double PPM_CFS_TONS_PER_DAY = 0.0027;
// Seconds per day over pounds per ton: a load in lb/s becomes tons/day.
inline constexpr double LBS_TO_TONS_PER_DAY = 43.2;

// Shear velocity of the capacity hydraulics, ft/s; 0 when the flow exerts no shear.
inline double tube_shear_velocity(const Capacity& cap)
{
    const double rs = cap.CRH * cap.CSLOPE;
    return rs > 0.0 ? std::sqrt(GRAV_CRIT * rs) : 0.0;
}

inline void clear_capacity(Capacity& cap, int nf)
{
    for (int i = 1; i <= nf; ++i) cap.QSI(i) = 0.0;
}

// x when it is a positive number; 0 for negative results and for those the formula leaves
// undefined (NaN).
inline double positive_part(double x) { return x > 0.0 ? x : 0.0; }

} // namespace torven
