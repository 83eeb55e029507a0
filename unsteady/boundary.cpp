// Boundary tables, lateral inflow, the error report of the network model, and the normal
// and critical stages of a network section.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "driver/driver.hpp"
#include "unsteady/unsteady_internal.hpp"

namespace torven {

// A ROUTINE that starts with "FIRST TIME" opens the report and clears the error count. Later calls
// write the message with no value, V1, or V1 and V2 as IKIND is 0, 1 or 2. ISEV of -1 ends the run
// through stop_run; with other severities the error is counted and control returns to the caller.
void ERR_SUB(ModelState& s, std::string_view ROUTINE, std::string_view MESSAGE, int ISEV, int IKIND, double V1,
             double V2)
{
    auto& net = s.net;
    auto& f = s.files;
    std::ostream& con = *s.console.out;
    if (ROUTINE.size() >= 10 && ROUTINE.substr(0, 10) == "FIRST TIME") {
        net.ERRLOG = true;
        net.NERR = 0;
        f.out.put(layout("('Error file')"));
        f.out.put(layout("('==========')"));
        return;
    }
    constexpr const char* ERROR_LINE = "('ERROR in: ',A,': ',A)";
    constexpr const char* ONE_VALUE = "(10X,G14.6)";
    constexpr const char* TWO_VALUES = "(10X,2(G14.6,', '))";
    std::string values;
    if (IKIND == 1) values = layout(ONE_VALUE, V1);
    if (IKIND == 2) values = layout(TWO_VALUES, V1, V2);
    const std::string line = layout(ERROR_LINE, ROUTINE, MESSAGE);
    // Until the report has been opened, an error goes to stop_reporting whatever its ISEV.
    if (!net.ERRLOG) {
        constexpr const char* STOPPED = "('TORVEN stopped.')";
        stop_reporting(s, line + values + layout(STOPPED));
    }
    ++net.NERR;
    const bool fatal = ISEV == -1;
    const auto both = [&](const std::string& text) {
        f.out.put(text);
        if (fatal) con << text;
    };
    both(line);
    if (!values.empty()) both(values);
    if (fatal) {
        both(free_line("....TERMINATING PROGRAM...."));
        con << std::flush;
        stop_run(1, one_line(line));
    }
}

// The stage and bed arrive in feet and are scaled by lf for a metric run, to match the unit named
// in the chosen layout.
void STAGE_BELOW_BED(ModelState& s, std::string_view ROUTINE, bool upstream, int cell, double stage, double bed,
                     double hour)
{
    const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
    constexpr const char* BELOW_BED_EN =
        "(A,' WSE is lower than thalweg elevation in time step',I6,' at hour',F10.3,': the stage',F10.3,"
        "' ft of the boundary table lies below the bed of station',I5,' at',F10.3,' ft')";
    constexpr const char* BELOW_BED_SI =
        "(A,' WSE is lower than thalweg elevation in time step',I6,' at hour',F10.3,': the stage',F10.3,"
        "' m of the boundary table lies below the bed of station',I5,' at',F10.3,' m')";
    std::string text = layout(s.opts.METRIC ? BELOW_BED_SI : BELOW_BED_EN, upstream ? "upstream" : "downstream",
                              s.net.ITLAST, hour, stage * lf, cell, bed * lf);
    text.pop_back(); // one line of the error report
    ERR_SUB(s, ROUTINE, text, -1, 0);
    stop_run();
}

// Bisection on a sorted table, rising or falling, with N at least 1. Returns the 1-based index of
// the last entry at or before XV, 0 when XV lies before the first and N when it lies past the
// last. For X = 0, 10, 20 and XV = 10 the result is 2.
int LOCATE(std::span<const double> X, double XV, int N)
{
    int JL = 0, JU = N + 1;
    const bool ascending = X[0] <= X[static_cast<std::size_t>(N - 1)];
    while (JU - JL > 1) {
        const int JM = (JU + JL) / 2;
        if ((XV >= X[static_cast<std::size_t>(JM - 1)]) == ascending) JL = JM;
        else JU = JM;
    }
    return JL;
}

// Outside the table the end values hold, and an empty table gives 0. IMETH of 2 or more
// interpolates linearly, a lower one keeps the value at the start of the interval: with X = 0, 10
// and Y = 100, 300, XV = 2.5 gives 150 or 100.
double BC_INTERP(std::span<const double> Y, std::span<const double> X, double XV, int N, int IMETH)
{
    if (N < 1) return 0.0;
    const auto x = [&](int i) { return X[static_cast<std::size_t>(i - 1)]; };
    const auto y = [&](int i) { return Y[static_cast<std::size_t>(i - 1)]; };
    if (N < 2) return y(1);
    // The two end tests need X in rising order.
    if (XV <= x(1)) return y(1);
    if (XV >= x(N)) return y(N);
    const int J = std::clamp(LOCATE(X, XV, N), 1, N - 1);
    // Where X repeats, LOCATE stops at the last equal entry, so the divisor is above zero.
    const double F = IMETH >= 2 ? (XV - x(J)) / (x(J + 1) - x(J)) : 0.0;
    return (1.0 - F) * y(J) + F * y(J + 1);
}

namespace LATERAL_MOD {

// Clears the inflow of every section first, so that a call for a new hour does not add to the last
// one; tables that fall on the same section then sum.
void LATERALF(ModelState& s, double THOUR)
{
    auto& net = s.net;
    for (int k = 1; k <= net.NXC; ++k) net.PROPNEW(k)(PROP_WHOLE).QLATP = 0.0;
    for (const LateralTable& lat : net.LATTAB) {
        if (lat.stream < 1 || lat.stream > net.NSTREAM) {
            ERR_SUB(s, "lateralf", "could not locate lateral inflow, x1", -1, 1, lat.x);
            continue;
        }
        const int f = net.XCUP(lat.stream);
        const int l = f + net.NXCS(lat.stream) - 1;
        // Distance downstream from the first section, whichever way the stations run.
        const double dir = net.XCNET(l).XSTA >= net.XCNET(f).XSTA ? 1.0 : -1.0;
        // With stations falling from 5000 to 1000, an inflow at 4000 has dir = -1, along = 1000
        // and length = 4000.
        const double along = (lat.x - net.XCNET(f).XSTA) * dir;
        const double length = (net.XCNET(l).XSTA - net.XCNET(f).XSTA) * dir;
        if (along < -1e-6) {
            ERR_SUB(s, "lateralf", "could not locate lateral inflow, x2", -1, 1, lat.x);
            continue;
        }
        if (along > length + 1e-6) {
            ERR_SUB(s, "lateralf", "could not locate lateral inflow, x3", -1, 1, lat.x);
            continue;
        }
        // The cell of a section reaches halfway to its neighbours: the nearest section.
        int at = f;
        // The strict comparison leaves an inflow midway between two sections with the earlier one.
        for (int k = f + 1; k <= l; ++k)
            if (std::fabs(net.XCNET(k).XSTA - lat.x) < std::fabs(net.XCNET(at).XSTA - lat.x)) at = k;
        const int n = static_cast<int>(lat.T.size());
        net.PROPNEW(at)(PROP_WHOLE).QLATP += BC_INTERP(lat.Q, lat.T, THOUR, n, 2);
    }
}

} // namespace LATERAL_MOD

namespace {

// Lowest and highest point elevations of network section I.
void point_range(const ModelState& s, int I, double& zlo, double& zhi)
{
    const auto Z = s.net.YPTU.row(I);
    zlo = Z[1];
    zhi = Z[1];
    for (int j = 2; j <= s.net.NPTS(I); ++j) {
        zlo = std::min(zlo, Z[j]);
        zhi = std::max(zhi, Z[j]);
    }
}

} // namespace

// Returns a stage, not a depth: the elevation at which the conveyance times the root of the bed
// slope equals Q.
double NORMAL_DEPTH1(ModelState& s, int I, double Q)
{
    auto& net = s.net;
    PropGroup g;
    // Bed slope toward the downstream neighbour; the last section of the stream looks upstream.
    const int f = net.XCUP(1);
    const int l = f + net.NXCS(1) - 1;
    // The high stage affects only zmean, which is dropped; zbot does not depend on it.
    const auto bottom = [&](int k) {
        double zmean = 0.0, zbot = 0.0;
        FIND_BOTTOM_MOD::FIND_BOTTOM(s, k, 99999.0, zmean, zbot);
        return zbot;
    };
    double S = 0.000001;
    if (I < l) S = (bottom(I) - bottom(I + 1)) / net.XCNET(I + 1).DXC;
    else if (I > f) S = (bottom(I - 1) - bottom(I)) / net.XCNET(I).DXC;
    // A flat or adverse bed gets the smallest slope, as the root needs a positive one and a zero
    // slope would carry no flow at any stage. A fall of 2 over 1000 gives 0.002.
    S = std::clamp(S, 0.000001, 0.2);
    const double rs = std::sqrt(S);
    const auto excess = [&](double z) {
        section_at(s, I, z, g);
        return rs * g(PROP_WHOLE).KP - Q;
    };

    double lower = 0.0, upper = 0.0;
    point_range(s, I, lower, upper);
    upper += 1.0;
    int it = 0;
    // Above the highest point the area keeps growing while the wetted perimeter stays fixed, so
    // conveyance rises with each step.
    while (excess(upper) < 0.0) {
        upper += 2.0;
        if (++it > net.MAXITH) ERR_SUB(s, "normal_depth1", "normal depth did not converge at xc, i = ", -1, 1, I);
    }
    return bisect_stage(
        s, lower, upper, [&](double z) { return excess(z) <= 0.0; },
        [&] { ERR_SUB(s, "normal_depth1", "normal depth did not converge at xc, i = ", -1, 1, I); });
}

// Returns the stage at which the Froude number is 1, bracketed from the bottom upward and then
// bisected.
double CRITICAL_DEPTH1(ModelState& s, int I, double Q)
{
    auto& net = s.net;
    PropGroup g;
    // Froude number less one; a stage without area or width counts as supercritical.
    const auto excess = [&](double z, bool& dry) {
        section_at(s, I, z, g);
        const SecProp& w = g(PROP_WHOLE);
        const double A = w.AP + w.AIP;
        const double T = w.TWP + w.TIP;
        dry = A <= 2.220446049250313e-16 || T <= 2.220446049250313e-16;
        return dry ? 1.0 : Q / (A * std::sqrt(net.GRAVU * A / T)) - 1.0;
    };

    double zlo = 0.0, zhi = 0.0;
    point_range(s, I, zlo, zhi);
    // This call is made for ZBOT, the lowest point within the lateral limits, which can lie above
    // the lowest point of the section.
    section_at(s, I, zhi, g);
    double lower = g(PROP_WHOLE).ZBOT;
    double upper = zhi + 1.0;
    bool dry = false;
    int it = 0;
    while (excess(upper, dry) > 0.0) {
        // A dry upper stage cannot bound the answer, so the lower bound moves up with it: dry at
        // 10 gives a bracket from 11 to 12.
        if (dry) lower = upper + 1.0;
        upper += 2.0;
        if (++it > net.MAXITH)
            ERR_SUB(s, "critical_depth1", "could not find max wse for critical depth computations at xc, i = ", -1, 1, I);
    }
    return bisect_stage(
        s, lower, upper, [&](double z) { return excess(z, dry) >= 0.0; },
        [&] { ERR_SUB(s, "critical_depth1", "critical depth did not converge at xc, i = ", -1, 1, I); });
}

} // namespace torven
