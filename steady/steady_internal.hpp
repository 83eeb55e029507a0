#pragma once
// Pieces shared by the profile solvers: section properties kept between profile
// computations, the stages where a section's wet outline changes shape, and a bracketed
// root search.
#include <algorithm>
#include <cmath>
#include <limits>

#include "driver/model_state.hpp"

namespace torven {

constexpr double NO_NORMAL_STAGE = 99999.0; // ft, WSEN of a section without normal depth
constexpr double NO_NORMAL_DEPTH = 999.9;   // ft, YN of a section without normal depth

// Properties of section I at stage z as GEOMTRY computes them, with the kinetic-energy
// coefficient: those kept for the section when its last kept stage is z (where the last
// standard step to it ended), else made and kept in their place. Writes no section result.
SectionProps kept_props(ModelState& s, int I, double z);

// Keeps properties of section I at stage z computed elsewhere (with ALPHA).
void keep_props(ModelState& s, int I, double z, const SectionProps& p);

// Rung k of the critical-depth search of section I (bound n at rung n, halving m at rung
// 3 + m) at stage z: the one kept when it holds z, else made from the section's properties
// (and kept, for a rung within the store and a stage the properties take as it is).
CriticalRung critical_rung(ModelState& s, int I, int k, double z);
// The same made afresh, not kept.
CriticalRung critical_props(ModelState& s, int I, double z);

// Rung k of the normal-depth search of section I at stage z, with the upstream neighbour at
// the parallel stage z2 when `paired`, and the kinetic-energy coefficients when `alpha`.
NormalRung normal_rung(ModelState& s, int I, int k, double z, bool paired, double z2, bool alpha);
// The same made afresh, not kept.
NormalRung normal_props(ModelState& s, int I, double z, bool paired, double z2, bool alpha);
// Rung k of the normal-depth search of section I as kept at stage z (with the neighbour's
// properties when `paired`), or null.
NormalRung* kept_normal_rung(ModelState& s, int I, int k, double z, bool paired, double z2);

// Brings the kept properties, the first guesses and the point elevations of every section
// up to date with its points. After it the critical-depth search of a section and the
// normal-depth search of another (once the bounds are found) share nothing they write,
// and may run side by side.
void prepare_searches(ModelState& s);

// The two halves of CRITCLD and NORMALD: the search of every section, then the table of
// the results in the diagnostic file (at printout level 1 and above). Under the trace
// (printout level 4) the search itself writes, and the routines run whole.
void critical_stages(ModelState& s, double TOL);
void critical_table(ModelState& s);
void normal_stages(ModelState& s);
void normal_table(ModelState& s);
// normal_stages in shares that may run side by side. The search of a section depends on
// whether the section upstream found a normal depth; each share presumes it did wherever
// that section's bed falls, and correct_normal_stages, once every share has run, searches
// again in order the few sections where the presumption failed, so that the results are
// those of normal_stages. prepare_normal_stages comes first.
void prepare_normal_stages(ModelState& s);
void normal_stages_presumed(ModelState& s, int first, int last);
void correct_normal_stages(ModelState& s);

// Sections of one share of the normal-depth searches handed to a thread.
constexpr int NORMAL_SHARE = 8;

// First guess of the critical (CRITICAL true) or normal stage search of section I for
// discharge Q, from the root the section's last search found and the slope and curvature of
// its residual's logarithmic form there (which moves by 2 ln(Q / Qlast) with the discharge):
// NaN without one, or where the guess lies outside (lo, hi). `curve` returns the curvature
// when it is of use, NaN otherwise. Any guess gives the same result; a good one saves
// evaluations.
double predicted_stage(ModelState& s, int I, bool critical, double Q, double lo, double hi, double& curve);
// Records the root Z a search of section I found for discharge Q, with the slope and
// curvature of its residual's logarithmic form there.
void remember_root(ModelState& s, int I, bool critical, double Q, double Z, double slope, double curve);

// True where the profile under way may stop its depth searches at their roots within their
// tolerance (set by STEPMTD). Elsewhere they end where the halving ends, to the last bit:
// where the bed moves, every stage feeds the transport of the steps that follow; and a
// profile that is kept for a later step, or may be taken from an earlier one, must be what
// a computation afresh gives (as a restarted run, which starts with no kept profiles,
// computes it).
inline bool roots_to_tolerance(const ModelState& s) { return s.pcache.ROOTS; }

// True when a surveyed point of section I lies strictly between the stages lo + shift and
// hi + shift (within a billionth of a foot counts as between): there the wet outline of
// the section changes shape and its properties may jump or turn. Writes nothing: the
// point elevations sorted by prepare_searches serve it, and the points themselves where
// they have changed since.
bool outline_changes(const ModelState& s, int I, double lo, double hi, double shift);

// The stage z0 + dz + dz + ... (j additions of dz > 0, each rounded), as a march adds it up,
// to the last bit: where every partial sum stays in the binade of z0 and dz is not exactly
// half way between two of its units there, each addition adds the same multiple of the unit,
// and the sum comes in one step from the bits of z0; elsewhere by adding.
double march_stage(double z0, double dz, int j);

// ln(1 + x), by its series where x is small enough for four terms to give it to the last
// few units (the bands of the searches' tolerances), by the library elsewhere.
inline double log_one_plus(double x)
{
    if (std::fabs(x) < 1e-3) return x * (1.0 - x * (0.5 - x * (1.0 / 3.0 - 0.25 * x)));
    return std::log1p(x);
}

// A root of a residual's smooth form t, found by Newton steps.
struct SmoothRoot {
    double z = 0.0;      // ft, the root
    double slope = 0.0;  // 1/ft, slope of t there
    double curve = 0.0;  // 1/ft^2, its curvature (an estimate; NaN: none)
    double error = 0.0;  // ft, bound on the distance to the exact root
};

// The root of t between lo and hi, where t rises through zero, by Newton steps from `guess`
// held inside the bracket (halving where a step leaves it). f(z, t, dt) evaluates t and its
// slope, and returns false where the slope cannot be had. The curvature comes from the slopes
// of successive evaluations (`curve`: the one known before, NaN for none) and is taken as at
// least a quarter of the slope's square. Ends when the next Newton step, by the curvature,
// lands within `ttol` / slope of the root: the root is that step, not evaluated. False after
// 12 evaluations, or where f fails.
template <class F>
bool newton_root(F&& f, double lo, double hi, double guess, double curve, double ttol, SmoothRoot& out)
{
    double z = (guess > lo && guess < hi) ? guess : 0.5 * (lo + hi);
    double zp = 0.0, dp = 0.0;
    bool have_prev = false;
    for (int k = 0; k < 12; ++k) {
        double t = 0.0, dt = 0.0;
        if (!f(z, t, dt) || !(dt > 0.0) || !std::isfinite(t)) return false;
        if (t == 0.0) {
            out.z = z;
            out.slope = dt;
            out.curve = curve;
            out.error = 0.0;
            return true;
        }
        if (t < 0.0) lo = z;
        else hi = z;
        if (have_prev && z != zp) curve = (dt - dp) / (z - zp);
        double zn = z - t / dt;
        const bool newton = zn > lo && zn < hi;
        if (!newton) zn = 0.5 * (lo + hi);
        const double step = zn - z;
        if (newton && !std::isnan(curve)) {
            const double c = std::max(std::fabs(curve), 0.25 * dt * dt);
            const double error = c / dt * step * step;
            if (error * dt <= ttol) {
                out.z = zn;
                out.slope = dt + curve * step;
                out.curve = curve;
                out.error = error;
                return out.slope > 0.0;
            }
        }
        zp = z;
        dp = dt;
        have_prev = true;
        z = zn;
    }
    return false;
}

// What a smooth root tells of its residual's form t at a stage, against the band [tlo, thi]
// (tlo < 0 < thi) within which the residual counts as zero: -1 or 1 where t certainly lies
// below or above the band, 0 where certainly within it, 2 where it cannot tell. Far from the
// root t takes the sign of the distance to it (one root in a smooth bracket); near it, t is
// taken as the quadratic of the root's slope and curvature, uncertain by twice the
// curvature's share and by the root's own error.
class Verdicts {
public:
    Verdicts(const SmoothRoot& r, double tlo, double thi)
        : r_(r), tlo_(tlo), thi_(thi), c_(std::max(std::fabs(r.curve), 0.25 * r.slope * r.slope)),
          band_(std::isfinite(thi) ? std::max(-tlo, thi) : -tlo),
          far_(c_ <= 10.0 * r.slope * r.slope ? 100.0 * band_ / r.slope : std::numeric_limits<double>::infinity())
    {
    }
    // 1 or -1 where z lies far above or below the root, the side t takes there; 0 nearer.
    int far_side(double z) const
    {
        const double d = z - r_.z;
        return std::fabs(d) > far_ ? (d > 0.0 ? 1 : -1) : 0;
    }
    int operator()(double z) const
    {
        const double d = z - r_.z;
        if (std::fabs(d) > far_) return d > 0.0 ? 1 : -1;
        const double t = r_.slope * d + 0.5 * r_.curve * d * d;
        const double u = 2.0 * (0.5 * c_ * d * d + (r_.slope + c_ * std::fabs(d)) * r_.error) + 1e-12 * band_;
        if (t - u > thi_) return 1;
        if (t + u < tlo_) return -1;
        if (t - u >= tlo_ && t + u <= thi_) return 0;
        return 2;
    }

private:
    SmoothRoot r_;
    double tlo_, thi_;
    double c_;    // the curvature taken: at least a quarter of the slope's square
    double band_; // the larger half of the band
    double far_;  // ft, beyond this distance from the root t is far outside the band
};

} // namespace torven
