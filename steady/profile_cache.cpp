// Section properties kept between profile computations, what the depth searches keep of the
// stages they visit for every flow, their first guesses, and the stages where the wet
// outline of a section changes shape.
#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry/geometry.hpp"
#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"

namespace torven {

namespace {

constexpr double EMPTY = std::numeric_limits<double>::quiet_NaN();

// A stage GEOMTRY takes as it is, not one replaced by the critical stage (which depends
// on the flow) or by the lowest point.
bool plain_stage(const ModelState& s, int I, double z)
{
    return z >= 0.001 && z <= s.geometry.YPT(I, 2) && z > s.geometry.ZMIN(I);
}

// The kept entry of section I, emptied when its points have changed since it was made.
void check_last(ModelState& s, int I)
{
    auto& pc = s.pcache;
    if (pc.LASTVER(I) == s.geometry.GEOVER(I)) return;
    pc.LASTZ(I) = EMPTY;
    pc.LASTVER(I) = s.geometry.GEOVER(I);
}

} // namespace

void keep_props(ModelState& s, int I, double z, const SectionProps& p)
{
    if (!plain_stage(s, I, z) || !p.HAS_ALPHA) return;
    auto& pc = s.pcache;
    check_last(s, I);
    pc.LASTZ(I) = z;
    pc.LASTP(I) = p;
}

SectionProps kept_props(ModelState& s, int I, double z)
{
    auto& pc = s.pcache;
    check_last(s, I);
    if (pc.LASTZ(I) == z) return pc.LASTP(I);
    const SectionProps p = stage_props(s, I, z, true);
    keep_props(s, I, z, p);
    return p;
}

namespace {

// The rungs of section I's searches, dropped when the points they were made for have
// changed. Each search clears its own row only.
void check_critical_rungs(ModelState& s, int I)
{
    auto& pc = s.pcache;
    if (pc.RUNGVERC(I) == s.geometry.GEOVER(I)) return;
    for (int k = 1; k <= ProfileCache::NRUNG; ++k) pc.RUNGC(I, k).SET = false;
    pc.RUNGVERC(I) = s.geometry.GEOVER(I);
}

void check_normal_rungs(ModelState& s, int I)
{
    auto& pc = s.pcache;
    const long up = I > 1 ? s.geometry.GEOVER(I - 1) : -1;
    if (pc.RUNGVERN(I) == s.geometry.GEOVER(I) && pc.RUNGVERU(I) == up) return;
    for (int k = 1; k <= ProfileCache::NRUNG; ++k) pc.RUNGN(I, k).SET = false;
    pc.RUNGVERN(I) = s.geometry.GEOVER(I);
    pc.RUNGVERU(I) = up;
}

CriticalRung critical_rung_of(const SectionProps& p, double z)
{
    CriticalRung c;
    c.SET = true;
    c.Z = z;
    c.AREA = p.AREA;
    c.TWIDTH = p.AREA / p.HDEPTH;
    c.ALPHA = p.ALPHA;
    c.CONV = p.CONV;
    return c;
}

} // namespace

CriticalRung critical_props(ModelState& s, int I, double z)
{
    return critical_rung_of(stage_props(s, I, z, true), z);
}

CriticalRung critical_rung(ModelState& s, int I, int k, double z)
{
    // A stage the properties replace depends on the flow: not kept.
    if (k < 1 || k > ProfileCache::NRUNG || !plain_stage(s, I, z)) return critical_props(s, I, z);
    check_critical_rungs(s, I);
    CriticalRung& c = s.pcache.RUNGC(I, k);
    if (!(c.SET && c.Z == z)) c = critical_props(s, I, z);
    return c;
}

namespace {

// The upstream neighbour of section I at the parallel stage z2, in rung p.
void add_partner(ModelState& s, int I, double z2, bool alpha, NormalRung& p)
{
    const SectionProps p2 = stage_props(s, I - 1, z2, alpha);
    p.A2 = p2.AREA;
    p.K2 = p2.CONV;
    p.ALPHA2 = p2.ALPHA;
    p.HAS_PARTNER = true;
    p.HAS_ALPHA2 = alpha;
}

} // namespace

NormalRung normal_props(ModelState& s, int I, double z, bool paired, double z2, bool alpha)
{
    NormalRung p;
    p.SET = true;
    p.Z = z;
    const SectionProps p1 = stage_props(s, I, z, alpha);
    p.A1 = p1.AREA;
    p.K1 = p1.CONV;
    p.ALPHA1 = p1.ALPHA;
    p.HAS_ALPHA1 = alpha;
    if (paired) add_partner(s, I, z2, alpha, p);
    return p;
}

NormalRung* kept_normal_rung(ModelState& s, int I, int k, double z, bool paired, double z2)
{
    if (k < 1 || k > ProfileCache::NRUNG) return nullptr;
    if (!plain_stage(s, I, z) || (paired && !plain_stage(s, I - 1, z2))) return nullptr;
    check_normal_rungs(s, I);
    NormalRung& p = s.pcache.RUNGN(I, k);
    return p.SET && p.Z == z && (!paired || p.HAS_PARTNER) ? &p : nullptr;
}

NormalRung normal_rung(ModelState& s, int I, int k, double z, bool paired, double z2, bool alpha)
{
    const bool plain = plain_stage(s, I, z) && (!paired || plain_stage(s, I - 1, z2));
    if (k < 1 || k > ProfileCache::NRUNG || !plain) return normal_props(s, I, z, paired, z2, alpha);
    check_normal_rungs(s, I);
    NormalRung& p = s.pcache.RUNGN(I, k);
    if (!(p.SET && p.Z == z)) p = normal_props(s, I, z, false, z2, alpha);
    if (alpha && !p.HAS_ALPHA1) {
        const SectionProps p1 = stage_props(s, I, z, true);
        p.ALPHA1 = p1.ALPHA;
        p.HAS_ALPHA1 = true;
    }
    if (paired && (!p.HAS_PARTNER || (alpha && !p.HAS_ALPHA2))) add_partner(s, I, z2, alpha, p);
    return p;
}

namespace {

// The first guesses of section I's critical (CRITICAL true) or normal searches, dropped
// when its points have changed. Each kind has its own stamp, so that the critical search
// of a section and its normal search, which may run side by side, write apart.
void check_guesses(ModelState& s, int I, bool critical)
{
    auto& pc = s.pcache;
    (critical ? pc.GUESSVERC(I) : pc.GUESSVERN(I)) = s.geometry.GEOVER(I);
}

} // namespace

double predicted_stage(ModelState& s, int I, bool critical, double Q, double lo, double hi, double& curve)
{
    constexpr double fallback = std::numeric_limits<double>::quiet_NaN();
    check_guesses(s, I, critical);
    auto& pc = s.pcache;
    curve = std::numeric_limits<double>::quiet_NaN();
    const double qlast = critical ? pc.GUESSQC(I) : pc.GUESSQN(I);
    if (!(qlast > 0.0 && Q > 0.0)) return fallback;
    // The depth of the last root: after a change of the bed it stands as far above it.
    const double zlast = s.geometry.THALWEG(I) + (critical ? pc.GUESSZC(I) : pc.GUESSZN(I));
    const double slope = critical ? pc.GUESSDC(I) : pc.GUESSDN(I);
    const double c = critical ? pc.GUESSCC(I) : pc.GUESSCN(I);
    if (!(slope > 0.0)) return fallback;
    // The residual's logarithmic form falls by 2 ln(Q / Qlast) at the last root: a Newton
    // step from there, with the curvature's correction.
    const double d1 = 2.0 * log_one_plus((Q - qlast) / qlast) / slope;
    const double d = std::isnan(c) ? d1 : d1 - 0.5 * c / slope * d1 * d1;
    if (!std::isnan(c) && std::fabs(c * d1) < 0.5 * slope) curve = c;
    const double z = zlast + d;
    return z > lo && z < hi ? z : fallback;
}

void forget_guesses(ModelState& s)
{
    auto& pc = s.pcache;
    for (Array1<double>* a : {&pc.GUESSQC, &pc.GUESSZC, &pc.GUESSDC, &pc.GUESSCC, &pc.GUESSQN, &pc.GUESSZN,
                              &pc.GUESSDN, &pc.GUESSCN})
        a->fill(0.0);
}

void remember_root(ModelState& s, int I, bool critical, double Q, double Z, double slope, double curve)
{
    check_guesses(s, I, critical);
    auto& pc = s.pcache;
    (critical ? pc.GUESSQC(I) : pc.GUESSQN(I)) = Q;
    (critical ? pc.GUESSZC(I) : pc.GUESSZN(I)) = Z - s.geometry.THALWEG(I);
    (critical ? pc.GUESSDC(I) : pc.GUESSDN(I)) = slope;
    (critical ? pc.GUESSCC(I) : pc.GUESSCN(I)) = curve;
}

namespace {

// The distinct point elevations of section I, found again when its points have changed.
void check_breaks(ModelState& s, int I)
{
    auto& pc = s.pcache;
    auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    if (pc.BREAKVER(I) != geo.GEOVER(I)) {
        const auto y = geo.YPT.row(I);
        const auto z = pc.BREAKZ.row(I);
        for (int j = 1; j <= N; ++j) z[j] = y[j + 2];
        std::sort(&z[1], &z[1] + N);
        pc.NBREAK(I) = static_cast<int>(std::unique(&z[1], &z[1] + N) - &z[1]);
        pc.BREAKVER(I) = geo.GEOVER(I);
    }
}

// Every array of the searches sized for the sections and points of the run.
void size_searches(ModelState& s)
{
    auto& pc = s.pcache;
    const int n = s.dims.NSEC;
    if (pc.RUNGVERC.size() == n && pc.BREAKZ.size2() >= s.dims.MAXPTS + 3) return;
    pc.RUNGC.resize(n, ProfileCache::NRUNG);
    pc.RUNGN.resize(n, ProfileCache::NRUNG);
    for (Array1<long>* a : {&pc.RUNGVERC, &pc.RUNGVERN, &pc.RUNGVERU, &pc.GUESSVERC, &pc.GUESSVERN}) a->resize(n, -1);
    // The guesses of a restarted run come from its state file.
    for (Array1<double>* a : {&pc.GUESSQC, &pc.GUESSZC, &pc.GUESSDC, &pc.GUESSCC, &pc.GUESSQN, &pc.GUESSZN,
                              &pc.GUESSDN, &pc.GUESSCN})
        if (a->size() != n) a->resize(n, 0.0);
    pc.LASTZ.resize(n, EMPTY);
    pc.LASTP.resize(n);
    pc.LASTVER.resize(n, -1);
    pc.BREAKZ.resize(n, s.dims.MAXPTS + 3, 0.0);
    pc.NBREAK.resize(n, 0);
    pc.BREAKVER.resize(n, -1);
}

} // namespace

bool outline_changes(const ModelState& s, int I, double lo, double hi, double shift)
{
    const auto& pc = s.pcache;
    const auto& geo = s.geometry;
    constexpr double GUARD = 1.0e-9;
    const double above = lo + shift + GUARD, below = hi + shift - GUARD;
    // The elevations are shared by the searches of several sections, which may run on
    // either thread: only the preparation writes them. Points changed since then are
    // looked at one by one.
    if (pc.BREAKVER.size() != s.dims.NSEC || pc.BREAKVER(I) != geo.GEOVER(I)) {
        const auto y = geo.YPT.row(I);
        for (int j = 3; j <= geo.NPOINTS(I) + 2; ++j)
            if (y[j] > above && y[j] < below) return true;
        return false;
    }
    const auto z = pc.BREAKZ.row(I);
    const double* first = &z[1];
    const double* last = first + pc.NBREAK(I);
    const double* e = std::upper_bound(first, last, above);
    return e != last && *e < below;
}

void prepare_searches(ModelState& s)
{
    auto& pc = s.pcache;
    // No point has changed anywhere since the last time: every section is up to date.
    if (pc.PREPSTAMP == s.geometry.GEOSTAMP && pc.PREPSEC == s.dims.NSEC) return;
    pc.PREPSTAMP = s.geometry.GEOSTAMP;
    pc.PREPSEC = s.dims.NSEC;
    prepare_stage_tables(s);
    size_searches(s);
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        check_last(s, I);
        check_critical_rungs(s, I);
        check_normal_rungs(s, I);
        check_guesses(s, I, true);
        check_guesses(s, I, false);
        check_breaks(s, I);
    }
}

} // namespace torven
