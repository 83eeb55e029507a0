#pragma once
// Model states for the transport tests: size classes, particle parameters at a temperature
// and the capacity hydraulics of one tube.
#include <cmath>
#include <utility>
#include <vector>

#include "transport/transport.hpp"

namespace torven::test {

struct SizeClass {
    double dl, du; // mm
    double share;  // of the bed, PB = PACT
};

// Fractions of the given classes, particle parameters by FALLVEL at tempf (deg F) under ised.
inline void set_classes(ModelState& s, const std::vector<SizeClass>& classes, int ised, double tempf = 68.0)
{
    const int nf = static_cast<int>(classes.size());
    s.dims.NF = s.sedin.NF = nf;
    s.sedin.ISED = ised;
    s.sedin.DRL.resize(nf);
    s.sedin.DRU.resize(nf);
    for (int k = 1; k <= nf; ++k) {
        s.sedin.DRL(k) = classes[static_cast<std::size_t>(k - 1)].dl;
        s.sedin.DRU(k) = classes[static_cast<std::size_t>(k - 1)].du;
    }
    s.run.TEMPF = tempf;
    s.run.IPRINT = -2;
    FALLVEL(s);
    for (int k = 1; k <= nf; ++k) {
        s.cap.PB(k) = s.cap.PACT(k) = classes[static_cast<std::size_t>(k - 1)].share;
        s.cap.GAMD(k) = 93.0;
    }
}

// One class of uniform diameter d mm.
inline SizeClass uniform(double d, double share = 1.0) { return {d, d, share}; }

// Capacity hydraulics of a wide tube: hydraulic radius (ft), slope, velocity (ft/s), area (ft^2).
inline void set_flow(ModelState& s, double R, double S, double V, double A)
{
    auto& cap = s.cap;
    cap.CRH = R;
    cap.CSLOPE = S;
    cap.CVEL = V;
    cap.CAREA = A;
    cap.CWIDTH = A / R;
    cap.CQ = V * A;
}

inline double total(const ModelState& s)
{
    double t = 0.0;
    for (double q : s.cap.QSI) t += q;
    return t;
}

} // namespace torven::test
