// Preparation of the read data: working geometry, reach lengths and the per-step series.
#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"
#include "input/input.hpp"
#include "input/input_internal.hpp"
#include "steady/steady.hpp"
#include "unsteady/unsteady.hpp"

namespace torven {

// Builds the reach lengths from the stations. DXNEXT(i) is the distance from station i to the next
// one, DXSEC(i) the length of channel that station i stands for. Stations at 0, 100 and 300 give
// DXNEXT 100, 200, 200 and DXSEC 50, 150, 100, which add up to the 300 between the ends.
void PREPDAT(ModelState& s)
{
    auto& geo = s.geometry;
    const int n = s.dims.NSEC;

    CROSSEC(s);
    ROUGHNS(s);
    WSELIMT(s, n);

    for (int i = 1; i <= n; ++i) {
        // The absolute value lets the stations run up or down. The last station has no next one
        // and repeats the reach before it; a lone station gets 0.
        const double d = i < n ? std::fabs(geo.STA(i + 1) - geo.STA(i)) : (n > 1 ? std::fabs(geo.STA(n) - geo.STA(n - 1)) : 0.0);
        // A lone section has a length of 0 by rule, so the test is skipped for it. report_stop
        // ends the run before a zero length is stored.
        if (n > 1 && d <= 2.220446049250313e-16) {
            // The section that repeats a location is the one named.
            const int at = i < n ? i + 1 : n;
            constexpr const char* ZERO_REACH = "(' ERROR at station ',I3,': reach length is zero !')";
            constexpr const char* ZERO_REACH2 = "(' Check your data: record ST, variable STA.')";
            const std::string text = layout(ZERO_REACH, at) + layout(ZERO_REACH2);
            report_stop(s, text);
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

// Fills the step series in blocks of NTS slots: discharge at k, stage at NTS + k; QSTABLE later
// adds the sediment load at 2 NTS + k and the temperature at 3 NTS + k. With NTS = 10, step 3 uses
// slots 3, 13, 23 and 33. It must run before check_boundary_stages and QSTABLE, which read the
// discharges back.
void QTABLE(ModelState& s)
{
    auto& run = s.run;
    auto& hydro = s.hydro;
    auto& f = s.files;
    const int nts = run.NTS;
    f.series.clear();
    f.resv.clear();
    // A stage table that is not empty must hold a value for every step, while steps past the end
    // of QSTEP or QDAM2 get 0.
    const bool stage_table = !hydro.WSSTEP.empty();
    // An unsteady run takes the discharge of a step from its upstream inflow at the end of
    // the step.
    const auto& uns = s.uns;
    const bool inflow = s.opts.IUNSTEADY > 1 && uns.IBCUP == 2 && !uns.TBCUP.empty();
    for (int k = 1; k <= nts; ++k) {
        const auto ks = static_cast<std::size_t>(k - 1);
        // The time handed over is the end of the step in hours: step 3 of 0.5 days gives 36.
        const double q = inflow ? BC_INTERP(uns.VBCUP, uns.TBCUP, k * run.DTDAYS * 24.0, static_cast<int>(uns.TBCUP.size()), 2)
                                : (ks < hydro.QSTEP.size() ? hydro.QSTEP[ks] : 0.0);
        f.series.write(k, q);
        if (stage_table) f.series.write(nts + k, hydro.WSSTEP[ks]);
        if (hydro.IRESV) f.resv.write(k, ks < hydro.QDAM2.size() ? hydro.QDAM2[ks] : 0.0);
    }
    // The downstream stage is imposed at the last station.
    run.IDS = s.dims.NSEC;
}

// Needs QTABLE first, for the discharges in the series and for IDS. The given stages are checked
// as they stand; rating-curve stages have to be worked out from the discharge of each step.
void check_boundary_stages(ModelState& s)
{
    auto& hydro = s.hydro;
    auto& f = s.files;
    const int nts = s.run.NTS;
    const int n = s.dims.NSEC;
    const auto step = [](const char* what, int k) { return std::string(what) + " of time step " + std::to_string(k); };
    if (hydro.IRESV) check_elevation(s, n, "the stage at the dam (record HR)", hydro.WSDAM, 0);
    for (int k = 1; k <= nts && !hydro.WSSTEP.empty(); ++k)
        check_elevation(s, s.run.IDS, step("the downstream stage", k), hydro.WSSTEP[static_cast<std::size_t>(k - 1)], 0);
    if (!hydro.RATING) return;
    // The stations that change the discharge (lateral inflows) or carry a rating curve.
    std::vector<int> stations;
    for (int i = 1; i <= n; ++i)
        if (hydro.LATIDX(i) > 0 || hydro.RATA(i) >= 0.0) stations.push_back(i);
    for (int k = 1; k <= nts; ++k) {
        // The discharge grows from station to station as lateral inflows join: 1000 at the head
        // and an inflow of 200 at station 3 give 1200 for a curve at station 5. An inflow at the
        // curve's own station is added before the stage is taken.
        double q = f.series.read(k);
        for (int i : stations) {
            if (hydro.LATIDX(i) > 0) q += f.latq.read(static_cast<long>(hydro.LATIDX(i) - 1) * nts + k);
            if (hydro.RATA(i) < 0.0) continue;
            // With coefficients 2, 0.5 and 100, a discharge of 400 gives 2 * 20 + 100 = 140.
            const double stage = hydro.RATA(i) * std::pow(q, hydro.RATB(i)) + hydro.RATC(i);
            check_elevation(s, i, step("the rating-curve stage", k), stage, 0);
            // A stage that is not a number fails this comparison too and so leads to the message.
            if (stage > s.geometry.ZMIN(i)) continue;
            // No water stands at a control below its lowest point: the curve does not
            // belong to the section (its coefficients are most likely out of their columns).
            const bool metric = s.opts.METRIC;
            const double lf = metric ? FT_TO_M : 1.0;
            constexpr const char* DRY_RATING_EN =
                "(/,'ERROR at station',I5,': the rating curve of record RC gives the stage',ES12.4,' ft',/,"
                "'for the discharge of time step',I6,',',ES12.4,' ft^3/s: at or below the lowest point',/,"
                "'of the section,',ES12.4,' ft. Check the coefficients of the curve.',/,'TORVEN stopped.')";
            constexpr const char* DRY_RATING_SI =
                "(/,'ERROR at station',I5,': the rating curve of record RC gives the stage',ES12.4,' m',/,"
                "'for the discharge of time step',I6,',',ES12.4,' m^3/s: at or below the lowest point',/,"
                "'of the section,',ES12.4,' m. Check the coefficients of the curve.',/,'TORVEN stopped.')";
            report_both(s, layout(metric ? DRY_RATING_SI : DRY_RATING_EN, i, stage * lf, k, q * (metric ? CFS_TO_CMS : 1.0),
                                  s.geometry.ZMIN(i) * lf));
            stop_run();
        }
    }
}

void check_controls(ModelState& s)
{
    auto& geo = s.geometry;
    auto& hydro = s.hydro;
    const int n = s.dims.NSEC;
    // The control rule is applied to runs with IUNSTEADY equal to 1; other runs leave here.
    if (s.opts.IUNSTEADY != 1) return;
    const auto stop = [&](int station, const char* what) {
        constexpr const char* NO_CONTROL =
            "(/,'ERROR at station',I5,': ',A,/,'Set field 3 of its ST record to 1: the steady profile starts at the control',/,"
            "'sections, and without one there the water surface upstream is never computed.',/,'TORVEN stopped.')";
        report_stop(s, layout(NO_CONTROL, station, what));
    };
    if (hydro.RATING)
        for (int i = 1; i <= n; ++i)
            if (hydro.RATA(i) >= 0.0 && geo.ISWITCH(i) != 1) stop(i, "the rating curve of record RC falls on a section that is no control.");
    // From here on the last section is known to be no control. The tests that follow just pick the
    // message: the first that fits ends the run.
    if (geo.ISWITCH(n) == 1) return;
    if (hydro.IRESV) stop(n, "the stage at the dam (record HR) falls on a section that is no control.");
    if (hydro.RATING) stop(n, "the last section of the reach is no control.");
    stop(n, "the downstream stage (record SQ) falls on a section that is no control.");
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
        // An inflow kind other than QS or QR, such as EQUI, leaves the load at 0.
        double qs = 0.0;
        if (sed.QSKIND == "QS")
            qs = sed.QSSTEP[ks];
        else if (sed.QSKIND == "QR")
            qs = sed.QRA * std::pow(std::max(0.0, f.series.read(k)), sed.QRB);
        // A discharge of 0 raised to a negative exponent is infinite as well and stops here.
        if (!std::isfinite(qs)) {
            // A rating whose power overflows: no load could be routed from it.
            constexpr const char* NO_LOAD =
                "(/,'ERROR in record QR: the sediment rating gives a load that is not finite',/,"
                "'at the discharge of time step',I6,'. Check its coefficient and exponent.',/,'TORVEN stopped.')";
            const std::string text = layout(NO_LOAD, k);
            report_stop(s, text);
        }
        f.series.write(2L * nts + k, qs);
        f.series.write(3L * nts + k, sed.TEMPSTEP[ks]);
    }
}

// Runs CROSSEC again with IGEO set to 7, then puts back the channel the caller had chosen.
void READDAT(ModelState& s)
{
    // The committed geometry, whichever channel is selected for the writes.
    auto& f = s.files;
    const int channel = f.IGEO;
    f.IGEO = 7;
    CROSSEC(s);
    f.IGEO = channel;
}

} // namespace torven
