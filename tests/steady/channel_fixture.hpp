#pragma once
// Prismatic trapezoidal channels for the profile tests: the model's sections built from
// four surveyed points, and an independent closed-form description of the same shape.
#include <cmath>
#include <functional>
#include <vector>

#include "driver/driver.hpp"
#include "geometry/geometry.hpp"
#include "steady/steady.hpp"

namespace torven::test {

// Bottom width b, side slope m (horizontal per vertical; 0 is a rectangle), roughness r
// (n, C or f by the roughness equation) and bank height H.
struct Trapezoid {
    double b, m, r;
    double H = 40.0;
};

struct Props {
    double A, P, T, K, alpha, Fr2; // Fr2: Q^2 T alpha / (g A^3) with the critical-flow g
};

inline double conveyance(int irough, double a, double R, double r)
{
    if (irough == 2) return r * a * std::sqrt(R);
    if (irough == 3) return a * std::sqrt(8.0 * 32.175 * R / r);
    return 1.486 * a * std::pow(R, 2.0 / 3.0) / r;
}

// Hydraulics of depth y in the trapezoid. The kinetic-energy coefficient follows the
// lateral distribution of velocity between the two bank triangles and the bottom strip,
// each with its own hydraulic radius.
inline Props trapezoid(const Trapezoid& t, double y, double Q = 0.0, int irough = 1)
{
    const double at = t.m * y * y / 2.0, pt = y * std::sqrt(1.0 + t.m * t.m);
    const double ab = t.b * y, pb = t.b;
    const double A = ab + 2.0 * at;
    const double P = pb + 2.0 * pt;
    const double T = t.b + 2.0 * t.m * y;
    double KT = conveyance(irough, ab, ab / pb, t.r), E = std::pow(KT, 3) / (ab * ab);
    if (t.m > 0.0) {
        const double kt = conveyance(irough, at, at / pt, t.r);
        KT += 2.0 * kt;
        E += 2.0 * std::pow(kt, 3) / (at * at);
    }
    const double alpha = E / (std::pow(KT, 3) / (A * A));
    return {A, P, T, conveyance(irough, A, A / P, t.r), alpha, Q * Q * T * alpha / (32.175 * A * A * A)};
}

// Root of a function that changes sign once between lo and hi.
inline double bisect(const std::function<double(double)>& f, double lo, double hi)
{
    const double flo = f(lo);
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        if ((f(mid) > 0.0) == (flo > 0.0)) lo = mid;
        else hi = mid;
    }
    return 0.5 * (lo + hi);
}

inline double critical_depth(const Trapezoid& t, double Q)
{
    return bisect([&](double y) { return 1.0 - trapezoid(t, y, Q).Fr2; }, 1e-6, t.H);
}

// Uniform flow: friction slope (Q/K)^2 equal to the bed slope.
inline double normal_depth(const Trapezoid& t, double Q, double S0, int irough = 1)
{
    return bisect([&](double y) { return std::pow(Q / trapezoid(t, y, Q, irough).K, 2) - S0; }, 1e-6, t.H);
}

// A channel of sections 1..N (upstream to downstream) with thalweg elevations `bed`,
// spacing dx and discharge Q. Points sit at j = 3..6; the walls carry the channel
// roughness. The working geometry file holds the sections, as the run leaves it.
inline void load_channel(ModelState& s, const std::vector<Trapezoid>& shapes, const std::vector<double>& bed,
                         double dx, double Q, int irough = 1, int ioptfr = 1)
{
    auto& geo = s.geometry;
    s.dims.NSEC = static_cast<int>(bed.size());
    s.dims.MAXPTS = 4;
    s.opts.IROUGH = irough;
    s.opts.IOPTFR = ioptfr;
    s.run.IPRINT = -2;
    allocate_stations(s);
    allocate_results(s);
    const int N = s.dims.NSEC;
    for (int I = 1; I <= N; ++I) {
        const Trapezoid& t = shapes[shapes.size() == 1 ? 0 : static_cast<std::size_t>(I - 1)];
        const double z = bed[static_cast<std::size_t>(I - 1)];
        geo.STA(I) = (N - I) * dx;
        geo.NPOINTS(I) = 4;
        const double xs[4] = {0.0, t.m * t.H, t.m * t.H + t.b, 2.0 * t.m * t.H + t.b};
        const double ys[4] = {z + t.H, z, z, z + t.H};
        for (int k = 0; k < 4; ++k) {
            geo.XPT(I, k + 3) = xs[k];
            geo.YPT(I, k + 3) = ys[k];
        }
        for (int j = 1; j <= 7; ++j) geo.RPT(I, j) = t.r;
        geo.DXNEXT(I) = dx;
        s.hyd.QSEC(I) = Q;
    }
    UPDATE(s);
    CROSSEC(s);
    WSELIMT(s, N);
}

// A bed falling by S0 per foot toward section N, whose bed is at z0.
inline std::vector<double> sloping_bed(int N, double dx, double S0, double z0 = 100.0)
{
    std::vector<double> bed;
    for (int I = 1; I <= N; ++I) bed.push_back(z0 + (N - I) * dx * S0);
    return bed;
}

// Section I holds a given stage: a control the profile starts from.
inline void set_control(ModelState& s, int I, double stage)
{
    s.geometry.ISWITCH(I) = s.geometry.ISWITCH0(I) = 1;
    s.geometry.ITYP(I) = s.geometry.ITYP0(I) = 1;
    s.hyd.WSEL(I) = stage;
    UPDATE(s);
}

// Independent standard step between two trapezoidal sections: the depth at u whose energy
// equals the energy at k plus (upstream step) or minus (downstream step) the friction loss
// with the averaged friction slope and the eddy loss of the velocity-head change
// (contraction 0.1, expansion 0.3 along the flow). `threshold` is the relative area change
// below which the eddy loss is left out. The root is sought on the subcritical branch for
// an upstream step and on the supercritical branch for a downstream step.
struct StepCase {
    Trapezoid t;
    double Q;
    int irough = 1;
};
inline double energy_step(const StepCase& c, double zk, double yk, double zu, double DX, bool up,
                          double threshold = 0.001)
{
    const Props pk = trapezoid(c.t, yk, c.Q, c.irough);
    const double Vk = c.Q / pk.A;
    const double Ek = zk + yk + pk.alpha * Vk * Vk / 64.4;
    const auto residual = [&](double y) {
        const Props pu = trapezoid(c.t, y, c.Q, c.irough);
        const double Vu = c.Q / pu.A;
        const double HF = DX * (std::pow(c.Q / pu.K, 2) + std::pow(c.Q / pk.K, 2)) / 2.0;
        double CE = 0.0;
        if ((pk.A - pu.A) / pu.A > threshold) CE = up ? 0.3 : 0.1;
        else if ((pu.A - pk.A) / pk.A > threshold) CE = up ? 0.1 : 0.3;
        const double HE = CE * std::fabs(pu.alpha * Vu * Vu - pk.alpha * Vk * Vk) / 64.4;
        return zu + y + pu.alpha * Vu * Vu / 64.4 - (up ? Ek + HF + HE : Ek - HF - HE);
    };
    const double yc = critical_depth(c.t, c.Q);
    return up ? bisect(residual, yc, c.t.H) : bisect(residual, 1e-4, yc);
}

} // namespace torven::test
