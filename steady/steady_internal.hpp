#pragma once
// Pieces shared by the profile solvers: section properties kept between profile
// computations, the stages where a section's wet outline changes shape, and a bracketed
// root search.
#include <cmath>

#include "driver/model_state.hpp"

namespace torven {

constexpr double NO_NORMAL_STAGE = 99999.0; // ft, WSEN of a section without normal depth
constexpr double NO_NORMAL_DEPTH = 999.9;   // ft, YN of a section without normal depth

// Properties of section I at stage z as GEOMTRY computes them (ALPHA too when asked),
// kept for the stages that every profile computation visits again whatever the flow: the
// upper bounds and first halvings of the critical and normal depth searches, and the known
// section of each standard step. Writes no section result.
SectionProps kept_props(ModelState& s, int I, double z, bool alpha);

// Keeps properties of section I at stage z computed elsewhere (with ALPHA).
void keep_props(ModelState& s, int I, double z, const SectionProps& p);

// Properties of section I at stage z kept for its critical-depth search alone (apart from
// those of the other computations, so that the search may run beside them).
SectionProps kept_critical_props(ModelState& s, int I, double z, bool alpha);

// Properties of section I-1, the upstream neighbour of section I, at stage z, kept for the
// normal-depth search of section I (apart from those of section I-1's own searches).
SectionProps kept_upstream_props(ModelState& s, int I, double z, bool alpha);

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

// First guess of a critical (CRITICAL true) or normal stage search of section I for
// discharge Q: the stage the last search of the section found, its depth scaled to Q
// (as Q^(2/3) for critical depth and Q^(3/5) for normal depth), when it lies strictly
// between lo and hi; otherwise `fallback`. Any guess gives the same result; a good one
// saves evaluations.
double stage_guess(ModelState& s, int I, bool critical, double Q, double lo, double hi, double fallback);
// Records the stage Z a search of section I found for discharge Q.
void remember_stage(ModelState& s, int I, bool critical, double Q, double Z);

// True when a surveyed point of section I lies strictly between the stages lo + shift and
// hi + shift (within a billionth of a foot counts as between): there the wet outline of
// the section changes shape and its properties may jump or turn. Writes nothing: the
// point elevations sorted by prepare_searches serve it, and the points themselves where
// they have changed since.
bool outline_changes(const ModelState& s, int I, double lo, double hi, double shift);

// A root of f between a and b, where f(a) < 0 <= f(b) (f(a) may be unknown), by secant
// steps held inside the bracket, with false-position and halving steps where the secant
// makes little progress. Starts from `guess` when it lies inside. Ends at a stage where
// |f| <= ftol whose evaluation before lies within `span` of it (so that the slope of f
// from the two is that near the root), or when a step moves less than `tol`. Returns that
// last stage evaluated in `root`, f there in `value`, and the slope of f from the last two
// evaluations in `slope`. False when 60 evaluations did not get there.
template <class F>
bool bracketed_root(F&& f, double a, double fa, bool fa_known, double b, double fb, double guess, double tol,
                    double ftol, double span, double& root, double& value, double& slope)
{
    // The evaluation before the last, for the secant: at first the upper end.
    double xp = b, fp = fb;
    bool have_prev = true;
    double x = (guess > a && guess < b) ? guess : (fa_known ? b - fb * (b - a) / (fb - fa) : 0.5 * (a + b));
    if (!(x > a && x < b)) x = 0.5 * (a + b);
    int side = 0; // which end stayed put in the last two steps (for the false-position weight)
    double width = b - a; // bracket width three evaluations ago
    for (int k = 0; k < 60; ++k) {
        const double fx = f(x);
        root = x;
        value = fx;
        if (have_prev && x != xp) slope = (fx - fp) / (x - xp);
        else slope = fa_known ? (fb - fa) / (b - a) : 0.0;
        if (fx == 0.0 || (std::fabs(fx) <= ftol && have_prev && std::fabs(x - xp) <= span)) return true;
        if (fx < 0.0) {
            a = x;
            fa = fx;
            fa_known = true;
            if (side == -1) fb *= 0.5; // the upper end has stayed twice: weigh it down
            side = -1;
        } else {
            b = x;
            fb = fx;
            if (side == 1 && fa_known) fa *= 0.5;
            side = 1;
        }
        double next;
        if (have_prev && fx != fp) next = x - fx * (x - xp) / (fx - fp);
        else if (fa_known) next = b - fb * (b - a) / (fb - fa);
        else next = 0.5 * (a + b);
        // Held inside the bracket, and halving once the secant stalls near an end.
        if (!(next > a && next < b)) next = fa_known ? b - fb * (b - a) / (fb - fa) : 0.5 * (a + b);
        if (!(next > a && next < b)) next = 0.5 * (a + b);
        if (k % 3 == 2) {
            // A bracket that has not halved in three evaluations is halved.
            if (b - a > 0.5 * width) next = 0.5 * (a + b);
            width = b - a;
        }
        const double step = std::fabs(next - x);
        if (step < tol || b - a < tol) return true;
        xp = x;
        fp = fx;
        have_prev = true;
        x = next;
    }
    return false;
}

} // namespace torven
