// Section properties kept between profile computations, and the stages where the wet
// outline of a section changes shape.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "geometry/geometry.hpp"
#include "steady/steady_internal.hpp"

namespace torven {

namespace {

constexpr double EMPTY = std::numeric_limits<double>::quiet_NaN();

// The kept entries of section I, emptied when its points have changed since they were made.
void check_kept(ModelState& s, int I)
{
    auto& pc = s.pcache;
    if (pc.KEEPZ.size1() != s.dims.NSEC) {
        pc.KEEPZ.resize(s.dims.NSEC, ProfileCache::NKEEP, EMPTY);
        pc.KEEPP.resize(s.dims.NSEC, ProfileCache::NKEEP);
        pc.KEEPVER.resize(s.dims.NSEC, -1);
        pc.KEEPNEXT.resize(s.dims.NSEC, 1);
    }
    if (pc.KEEPVER(I) != s.geometry.GEOVER(I)) {
        for (int k = 1; k <= ProfileCache::NKEEP; ++k) pc.KEEPZ(I, k) = EMPTY;
        pc.KEEPVER(I) = s.geometry.GEOVER(I);
        pc.KEEPNEXT(I) = 1;
    }
}

// A stage GEOMTRY takes as it is, not one replaced by the critical stage (which depends
// on the flow) or by the lowest point.
bool plain_stage(const ModelState& s, int I, double z)
{
    return z >= 0.001 && z <= s.geometry.YPT(I, 2) && z > s.geometry.ZMIN(I);
}

// A stage is kept in one of the WINDOW entries that follow its home entry, found from the
// bits of the stage.
constexpr int WINDOW = 6;
int home_entry(double z)
{
    std::uint64_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    bits *= 0x9E3779B97F4A7C15ull;
    return static_cast<int>((bits >> 40) % ProfileCache::NKEEP);
}

} // namespace

void keep_props(ModelState& s, int I, double z, const SectionProps& p)
{
    if (!plain_stage(s, I, z)) return;
    check_kept(s, I);
    auto& pc = s.pcache;
    const auto zk = pc.KEEPZ.row(I);
    const int home = home_entry(z);
    int k = 0;
    for (int w = 0; w < WINDOW && k == 0; ++w) {
        const int e = (home + w) % ProfileCache::NKEEP + 1;
        if (zk[e] == z) k = e;
    }
    for (int w = 0; w < WINDOW && k == 0; ++w) {
        const int e = (home + w) % ProfileCache::NKEEP + 1;
        if (std::isnan(zk[e])) k = e;
    }
    if (k == 0) {
        // A full window gives up its entries in turn.
        k = (home + pc.KEEPNEXT(I) % WINDOW) % ProfileCache::NKEEP + 1;
        pc.KEEPNEXT(I) = pc.KEEPNEXT(I) % WINDOW + 1;
    }
    zk[k] = z;
    pc.KEEPP(I, k) = p;
}

SectionProps kept_props(ModelState& s, int I, double z, bool alpha)
{
    auto& pc = s.pcache;
    check_kept(s, I);
    const auto zk = pc.KEEPZ.row(I);
    const int home = home_entry(z);
    for (int w = 0; w < WINDOW; ++w) {
        const int k = (home + w) % ProfileCache::NKEEP + 1;
        if (zk[k] != z) continue;
        SectionProps& p = pc.KEEPP(I, k);
        if (alpha && !p.HAS_ALPHA) p = SECPROPS(s, I, z, true);
        return p;
    }
    const SectionProps p = SECPROPS(s, I, z, alpha);
    keep_props(s, I, z, p);
    return p;
}

namespace {

void check_guesses(ModelState& s, int I)
{
    auto& pc = s.pcache;
    if (pc.GUESSVER.size() != s.dims.NSEC) {
        for (Array1<double>* a : {&pc.GUESSQC, &pc.GUESSZC, &pc.GUESSQN, &pc.GUESSZN}) a->resize(s.dims.NSEC, 0.0);
        pc.GUESSVER.resize(s.dims.NSEC, -1);
    }
    if (pc.GUESSVER(I) != s.geometry.GEOVER(I)) {
        pc.GUESSQC(I) = pc.GUESSQN(I) = 0.0;
        pc.GUESSVER(I) = s.geometry.GEOVER(I);
    }
}

} // namespace

double stage_guess(ModelState& s, int I, bool critical, double Q, double lo, double hi, double fallback)
{
    check_guesses(s, I);
    auto& pc = s.pcache;
    const double qlast = critical ? pc.GUESSQC(I) : pc.GUESSQN(I);
    if (!(qlast > 0.0 && Q > 0.0)) return fallback;
    const double thalweg = s.geometry.THALWEG(I);
    const double ylast = (critical ? pc.GUESSZC(I) : pc.GUESSZN(I)) - thalweg;
    const double z = thalweg + ylast * std::pow(Q / qlast, critical ? 2.0 / 3.0 : 0.6);
    return z > lo && z < hi ? z : fallback;
}

void remember_stage(ModelState& s, int I, bool critical, double Q, double Z)
{
    check_guesses(s, I);
    auto& pc = s.pcache;
    (critical ? pc.GUESSQC(I) : pc.GUESSQN(I)) = Q;
    (critical ? pc.GUESSZC(I) : pc.GUESSZN(I)) = Z;
}

bool outline_changes(ModelState& s, int I, double lo, double hi, double shift)
{
    auto& pc = s.pcache;
    auto& geo = s.geometry;
    if (pc.NBREAK.size() != s.dims.NSEC || pc.BREAKZ.size2() < s.dims.MAXPTS + 3) {
        pc.BREAKZ.resize(s.dims.NSEC, s.dims.MAXPTS + 3, 0.0);
        pc.NBREAK.resize(s.dims.NSEC, 0);
        pc.BREAKVER.resize(s.dims.NSEC, -1);
    }
    const int N = geo.NPOINTS(I);
    if (pc.BREAKVER(I) != geo.GEOVER(I)) {
        const auto y = geo.YPT.row(I);
        const auto z = pc.BREAKZ.row(I);
        for (int j = 1; j <= N; ++j) z[j] = y[j + 2];
        std::sort(&z[1], &z[1] + N);
        pc.NBREAK(I) = static_cast<int>(std::unique(&z[1], &z[1] + N) - &z[1]);
        pc.BREAKVER(I) = geo.GEOVER(I);
    }
    constexpr double GUARD = 1.0e-9;
    const auto z = pc.BREAKZ.row(I);
    const double* first = &z[1];
    const double* last = first + pc.NBREAK(I);
    const double* e = std::upper_bound(first, last, lo + shift + GUARD);
    return e != last && *e < hi + shift - GUARD;
}

} // namespace torven
