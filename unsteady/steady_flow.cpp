// Steady flow through the network: the initial state of the unsteady solution.
#include <algorithm>
#include <cmath>
#include <string>

#include "unsteady/unsteady_internal.hpp"

namespace torven {

// Builds a steady profile in PROPNEW for the single stream at one time. Discharges are accumulated
// downstream first, because the boundary stage and the critical stages depend on them. The
// downstream boundary then fixes the stage of the last section, and the standard step marches
// upstream from there, solving an energy balance for each section. Friction losses come from a
// slope averaged over the two ends of each reach.
double AVE_FRICTION_SLOPE(const SecProp& P1, const SecProp& P2)
{
    constexpr double TINY = 2.3e-308;
    // With one slope at zero the geometric mean would vanish too, so the larger slope is kept.
    if (P1.SFP <= TINY || P2.SFP <= TINY) return std::max(P1.SFP, P2.SFP);
    const double geometric = std::sqrt(P1.SFP * P2.SFP);
    const double q = 2.0 * P1.QP / (P1.KP + P2.KP);
    // The smaller of the geometric mean and the slope from the mean conveyance, which uses the
    // discharge of P1 alone.
    return std::min(geometric, q * q);
}

void STEADY_FLOW(ModelState& s, double THOUR, const BoundaryTable& UP, const BoundaryTable& DN)
{
    auto& net = s.net;
    auto& run = s.run;
    const int nxc = net.NXC;
    const int f = net.XCUP(1);
    const int l = f + net.NXCS(1) - 1;

    LATERAL_MOD::LATERALF(s, THOUR);
    for (int k = 1; k < nxc && k <= run.QLAT.size(); ++k) net.PROPNEW(k)(PROP_WHOLE).QLATP = run.QLAT(k);

    // Discharges: the upstream inflow, gathering the lateral inflows down the stream.
    if (UP.type == 1) ERR_SUB(s, "steady_flow", "given upstream wse is not allowed with steady flow", -1, 0);
    if (UP.type != 2) ERR_SUB(s, "steady_flow", "error in steady_flow: u/s BC", -1, 1, UP.type);
    double q = BC_INTERP(UP.V, UP.T, THOUR, static_cast<int>(UP.T.size()), 2);
    // Record k takes its discharge before its own lateral inflow is added, and record l + 1 holds
    // the outflow. Inflow 100 with laterals 5 and 3 gives 100, 105, 108.
    for (int k = f; k <= l + 1; ++k) {
        net.PROPNEW(k)(PROP_WHOLE).QP = q;
        if (k <= l) q += net.PROPNEW(k)(PROP_WHOLE).QLATP;
    }
    const double qout = net.PROPNEW(l + 1)(PROP_WHOLE).QP;

    // Stage at the last section.
    const int n = static_cast<int>(DN.T.size());
    double zdown = 0.0;
    switch (DN.type) {
    case 1: zdown = BC_INTERP(DN.V, DN.T, THOUR, n, 2); break;
    case 2:
        ERR_SUB(s, "steady_flow", "cannot specify flow b.c. at downstream point for steady flow simulations", -1, 0);
        break;
    // Here T holds discharges and V stages, so the table is entered with the outflow rather than
    // the time.
    case 3: zdown = BC_INTERP(DN.V, DN.T, qout, n, 2); break;
    case 4: {
        const double crest = DN.V[0], length = DN.V[1], coef = DN.V[2];
        // Inverts the weir law for the head over the crest: with a divisor of 10 and an outflow of
        // 80, the head is 8^(2/3) = 4.
        zdown = crest + std::pow(qout / (coef * net.SQ2G * (2.0 / 3.0) * length), 2.0 / 3.0);
        break;
    }
    case 5: zdown = NORMAL_DEPTH1(s, l, qout); break;
    case 9: zdown = DN.V[2] + DN.V[0] * std::pow(qout, DN.V[1]); break;
    default:
        ERR_SUB(s, "steady_flow",
                "this downstream b.c. option is not operable for " + std::to_string(DN.type) + "steady flow, exiting.....",
                -1, 0);
    }
    // Must precede the bed check, since it fills ZBOT, and the march, which starts from this
    // record.
    section_at(s, l, zdown, net.PROPNEW(l));
    if (zdown < net.PROPNEW(l)(PROP_WHOLE).ZBOT)
        STAGE_BELOW_BED(s, "steady_flow", false, l, zdown, net.PROPNEW(l)(PROP_WHOLE).ZBOT, THOUR);

    STEADYFLOW_STANDARDSTEP(s, THOUR);

    SecProp& out = net.PROPNEW(l + 1)(PROP_WHOLE);
    out.WSP = net.PROPNEW(l)(PROP_WHOLE).WSP;
}

void STEADYFLOW_STANDARDSTEP(ModelState& s, double THOUR)
{
    auto& net = s.net;
    const int f = net.XCUP(1);
    const int l = f + net.NXCS(1) - 1;
    const double g = net.GRAVU;
    const auto head = [&](const SecProp& p) {
        const double A = p.AP + p.AIP;
        const double V = A > 0.0 ? p.QP / A : 0.0;
        return p.ALFP * V * V / (2.0 * g);
    };

    // Each pass needs section i + 1 finished, hence the upstream order.
    for (int i = l - 1; i >= f; --i) {
        const int j = i + 1;
        PropGroup& pi = net.PROPNEW(i);
        const PropGroup& pj = net.PROPNEW(j);
        const SecProp& wj = pj(PROP_WHOLE);
        const NetSection& xj = net.XCNET(j);
        // Energy balance: the energy at i less that at j and the losses between them.
        const auto balance = [&](double z) {
            // Every trial overwrites the record of section i, so the accepted stage has to be
            // evaluated again afterwards.
            section_at(s, i, z, pi);
            const SecProp& wi = pi(PROP_WHOLE);
            const double HV = head(wi) - head(wj);
            const double HE = std::fabs(HV) * (HV > 0.0 ? xj.CCON : xj.CEXP);
            const double K = wi.KP + wj.KP;
            double L = xj.DXC;
            // Reach length weighted by conveyance: 20 % on a left path of 50 and 80 % on a main
            // path of 100 give 90. Without conveyance the channel length stands.
            if (K > 0.0)
                L = ((pi(PROP_LEFT).KP + pj(PROP_LEFT).KP) * xj.DXL + (pi(PROP_RIGHT).KP + pj(PROP_RIGHT).KP) * xj.DXR +
                     (pi(PROP_MAIN).KP + pj(PROP_MAIN).KP) * xj.DXC) /
                    K;
            return z + HV - wj.WSP - L * AVE_FRICTION_SLOPE(wi, wj) - HE;
        };
        // The subcritical root lies above the critical stage; without one the flow is critical.
        double ztop = net.YPTU(i, 1);
        for (int p = 2; p <= net.NPTS(i); ++p) ztop = std::max(ztop, net.YPTU(i, p));
        const double zc = CRITICAL_DEPTH1(s, i, pi(PROP_WHOLE).QP);
        double lower = zc;
        if (balance(lower) >= 0.0) {
            section_at(s, i, lower, pi);
            continue;
        }
        // The balance is negative at lower, so upper climbs in 2 ft steps until the sign changes,
        // with lower following behind to keep the root bracketed.
        double upper = std::max(wj.WSP, lower) + 2.0;
        while (balance(upper) < 0.0) {
            lower = upper;
            upper += 2.0;
            // Ends a search that finds no sign change by 40 ft above the section's highest point.
            if (upper > ztop + 40.0)
                ERR_SUB(s, "steadyflow_standardstep", "section did not converge: tt, i = ", -1, 2, THOUR, i);
        }
        const double z = bisect_stage(
            s, lower, upper, [&](double zt) { return balance(zt) < 0.0; },
            [&] { ERR_SUB(s, "steadyflow_standardstep", "section did not converge: tt, i = ", -1, 2, THOUR, i); });
        section_at(s, i, z, pi);
    }
}

} // namespace torven
