// Preparation of the read data: working geometry, reach lengths and the per-step series.
#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"
#include "input/input.hpp"
#include "input/input_internal.hpp"
#include "steady/steady.hpp"

namespace torven {

void PREPDAT(ModelState& s)
{
    auto& geo = s.geometry;
    auto& f = s.files;
    const int n = s.dims.NSEC;

    CROSSEC(s);
    ROUGHNS(s);
    WSELIMT(s, n);

    for (int i = 1; i <= n; ++i) {
        const double d = i < n ? std::fabs(geo.STA(i + 1) - geo.STA(i)) : (n > 1 ? std::fabs(geo.STA(n) - geo.STA(n - 1)) : 0.0);
        if (n > 1 && d <= 2.220446049250313e-16) {
            // The section that repeats a location is the one named.
            const int at = i < n ? i + 1 : n;
            constexpr const char* ZERO_REACH = "(' ERROR at station ',I3,': reach length is zero !')";
            constexpr const char* ZERO_REACH2 = "(' Check your data: record ST, variable STA.')";
            const std::string text = layout(ZERO_REACH, at) + layout(ZERO_REACH2);
            f.out.put(text);
            f.dbg.put(text);
            stop_run();
        }
        geo.DXNEXT(i) = d;
    }
    for (int i = 1; i <= n; ++i) {
        if (n == 1)
            geo.DXSEC(i) = 0.0;
        else if (i == 1)
            geo.DXSEC(i) = 0.5 * geo.DXNEXT(1);
        else if (i == n)
            geo.DXSEC(i) = 0.5 * geo.DXNEXT(n - 1);
        else
            geo.DXSEC(i) = 0.5 * (geo.DXNEXT(i - 1) + geo.DXNEXT(i));
    }
    BOTSLOP(s);
    UPDATE(s);
}

void QTABLE(ModelState& s)
{
    auto& run = s.run;
    auto& hydro = s.hydro;
    auto& f = s.files;
    const int nts = run.NTS;
    f.series.clear();
    f.resv.clear();
    const bool stage_table = !hydro.WSSTEP.empty();
    for (int k = 1; k <= nts; ++k) {
        const auto ks = static_cast<std::size_t>(k - 1);
        f.series.write(k, ks < hydro.QSTEP.size() ? hydro.QSTEP[ks] : 0.0);
        if (stage_table) f.series.write(nts + k, hydro.WSSTEP[ks]);
        if (hydro.IRESV) f.resv.write(k, ks < hydro.QDAM2.size() ? hydro.QDAM2[ks] : 0.0);
    }
    // The downstream stage is imposed at the last station.
    run.IDS = s.dims.NSEC;
}

void QSTABLE(ModelState& s)
{
    auto& run = s.run;
    auto& sed = s.sedin;
    auto& f = s.files;
    const int nts = run.NTS;
    if (run.SEDOPT != "YES") return;
    for (int k = 1; k <= nts; ++k) {
        const auto ks = static_cast<std::size_t>(k - 1);
        double qs = 0.0;
        if (sed.QSKIND == "QS")
            qs = sed.QSSTEP[ks];
        else if (sed.QSKIND == "QR")
            qs = sed.QRA * std::pow(std::max(0.0, f.series.read(k)), sed.QRB);
        f.series.write(2L * nts + k, qs);
        f.series.write(3L * nts + k, sed.TEMPSTEP[ks]);
    }
}

void READDAT(ModelState& s) { CROSSEC(s); }

} // namespace torven
