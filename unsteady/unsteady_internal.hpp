#pragma once
// Helpers shared by the routines of the network model.
#include <cmath>

#include "unsteady/unsteady.hpp"

namespace torven {

// Halves [lower, upper] until its midpoint moves by less than the solvers' tolerance;
// `below(z)` is true when the stage sought lies above z. `fail()` reports the iteration
// limit.
template <class Below, class Fail>
double bisect_stage(const ModelState& s, double lower, double upper, Below below, Fail fail)
{
    double z = upper;
    for (int it = 0;; ++it) {
        const double znew = 0.5 * (lower + upper);
        if (below(znew)) lower = znew;
        else upper = znew;
        const bool done = std::fabs(znew - z) < s.net.TOLH;
        z = znew;
        if (done) return z;
        if (it >= s.net.MAXITH) fail();
    }
}

} // namespace torven
