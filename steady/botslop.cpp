/*
 * Derives bed slopes from the thalweg drop between neighbouring sections, positive where the bed
 * falls with rising index.
 */
#include "steady/steady.hpp"

namespace torven {

void BOTSLOP(ModelState& s)
{
    auto& geo = s.geometry;
    const int n = s.dims.NSEC;
    for (int i = 2; i <= n; ++i) keep_or_set(geo.BSLOPE(i), (geo.THALWEG(i - 1) - geo.THALWEG(i)) / geo.DXNEXT(i - 1));
    // Section 1 has no predecessor, so it takes section 2's slope, which the loop must handle
    // first.
    if (n >= 2) keep_or_set(geo.BSLOPE(1), geo.BSLOPE(2));
    else if (n == 1) keep_or_set(geo.BSLOPE(1), 0.0);
}

} // namespace torven
