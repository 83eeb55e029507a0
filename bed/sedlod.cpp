// Routing of the sediment of one sub-step through one section: incoming load, capacity,
// non-equilibrium adjustment, exchange between the tubes and the bed change by fraction.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bed/bed.hpp"
#include "transport/transport.hpp"
#include "tubes/tubes.hpp"

namespace torven {

namespace {

constexpr double TINY = 2.220446e-16;
// Transverse slopes and their sum with the secondary-flow term are held to this size.
constexpr double MAX_TAN = 58.0;
constexpr double RAD_TO_DEG = 57.29577951308232;

// Capacity of fraction K that tube J of section I had upstream over the sub-step, ft^3 of
// solids: at section 1 what enters the tube.
double upstream_capacity(const ModelState& s, int I, int J, int K)
{
    return I == 1 ? s.loads.QSUPF(J, K) : s.loads.QSCAP(I - 1, J, K);
}

// Load entering tube J of section I: what left the section upstream in the same tube (at
// section 1 the boundary inflow), with the lateral and tributary sediment of the station.
// Under the cohesive option the same load, in tons/day, is what the silt and clay settle
// from.
void incoming_load(ModelState& s, int I, int J, double DT)
{
    auto& loads = s.loads;
    auto& work = s.work;
    const int nf = s.dims.NF;
    const double sedvol = s.sedin.SEDVOL;
    double qin = I == 1 ? loads.QSUPT(J) : loads.QSOUT(I - 1, J);
    for (int k = 1; k <= nf; ++k) {
        const double from_above = I == 1 ? loads.QSUPF(J, k) : loads.QSF(I - 1, J, k);
        // A tributary that takes water in takes its sediment from what arrives, never more.
        const double added = std::max(tube_sources(s, I, J, k), -from_above);
        work.QINF(J, k) = from_above + added;
        loads.SEDIN(k) += ((I == 1 ? from_above : 0.0) + added) / sedvol;
        work.QCAPUP(k) = upstream_capacity(s, I, J, k);
        qin += added / sedvol;
    }
    work.QIN(J) = qin;
    if (s.sedin.ICOHES > 0)
        for (int k = 1; k <= nf; ++k) s.cohes.QINCS(J, k) = work.QINF(J, k) / (sedvol * DT);
}

// The Exner weights of record C1 over the section and its neighbours.
double exner_weighted(const ModelState& s, const Array2<double>& X, int I, int J)
{
    return section_weighted(s.sedin.C1W, s.dims.NSEC, I, [&](int i) { return X(i, J); });
}

// Capacity and outgoing load of tube J before the exchange and the bed limits, over the
// share `share` of the sub-step of DT days that the loads entering it cover.
void capacity_and_outflow(ModelState& s, int I, int J, double DT, double share)
{
    auto& loads = s.loads;
    auto& work = s.work;
    auto& bed = s.bed;
    auto& cap = s.cap;
    auto& sedin = s.sedin;
    auto& hyd = s.hyd;
    const int nf = s.dims.NF;
    const double sedvol = sedin.SEDVOL;

    work.RHW(J) = exner_weighted(s, s.tubes.TR, I, J);
    work.TWW(J) = exner_weighted(s, s.tubes.TW, I, J);
    work.BEDA(J) = s.geometry.DXSEC(I) * work.TWW(J);
    const bool lateral = s.outc.IMINIM && (loads.IWIDEN(I, J) == 1 || loads.INARROW(I, J) == 1);
    loads.CHDIR(I, J) = lateral ? "LATERAL " : "VERTICAL";
    loads.DZT(I, J) = 0.0;

    double sdep = 0.0, inv_gamma = 0.0;
    for (int k = 1; k <= nf; ++k) {
        sdep += bed.STUBEA(J, k);
        cap.PACT(k) = bed.PACTT(J, k);
        work.PIN(J, k) = work.QIN(J) > 0.0 ? work.QINF(J, k) / (sedvol * work.QIN(J)) : cap.PACT(k);
        inv_gamma += cap.PACT(k) / cap.GAMD(k);
    }
    bed.SDEP(J) = sdep;
    loads.POROS(I, J) = 1.0 - (1.0 / inv_gamma) / GAMMA_SOLID;
    work.SOLID(J) = 1.0 - loads.POROS(I, J);

    // At an equilibrium inflow the first section is measured by its bed alone.
    const double cf = I == 1 && sedin.QSKIND == "EQUI" ? 1.0 : sedin.CFACTOR;
    for (int k = 1; k <= nf; ++k)
        cap.PB(k) = work.QIN(J) > 0.0 ? cf * cap.PACT(k) + (1.0 - cf) * work.PIN(J, k) : cap.PACT(k);

    GETSEDQ(s, DT, I, J);
    for (int k = 1; k <= nf; ++k) {
        loads.QSIT(I, J, k) = cap.QSI(k);
        loads.QSCAP(I, J, k) = loads.QSF(I, J, k) = share * sedvol * cap.QSI(k) * DT;
    }

    const bool by_section = sedin.HAS_NE || sedin.HAS_N0;
    const bool by_fraction = sedin.NNA > 0;
    if (by_section || by_fraction) {
        if (hyd.QSEC(I) < 1.0) hyd.QSEC(I) = 1.0;
        for (int k = 1; k <= nf; ++k) {
            const double qcap = loads.QSCAP(I, J, k);
            const double qin = work.QINF(J, k);
            const double qup = work.QCAPUP(k);
            const bool scour = qcap > qin;
            const double alpha_s = k <= 10 ? sedin.ALPHAS(k) : 0.0;
            const double alpha_d = k <= 10 ? sedin.ALPHAD(k) : 0.0;
            const double alpha = by_section ? (scour ? sedin.SCOURF(I) : sedin.DEPOF(I))
                                            : (scour ? alpha_s : alpha_d * alpha_s);
            // Adaptation length over the reach length of the section; an infinite one (no
            // exchange with the bed) passes the incoming load on unchanged.
            const double rate = alpha * s.part.FALLV(k) * s.geometry.DXSEC(I) * cap.CWIDTH;
            if (!(rate > 0.0)) {
                loads.QSF(I, J, k) = qin;
                continue;
            }
            const double L = hyd.QSEC(I) / rate;
            const double E = std::exp(-1.0 / L);
            const double LE = -L * std::expm1(-1.0 / L);
            loads.QSF(I, J, k) = qcap + (qin - qup) * E + (qup - qcap) * LE;
        }
    }
    double out = 0.0;
    for (int k = 1; k <= nf; ++k) out += loads.QSF(I, J, k);
    loads.QSOUT(I, J) = out / sedvol;
}

// Transverse bed slope at the lateral coordinate xb of section I, positive where the bed
// falls to the right; 0 past the last point.
double transverse_slope(const ModelState& s, int I, double xb)
{
    const auto& geo = s.geometry;
    const int N = geo.NPOINTS(I);
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    for (int P = 3; P < N + 2; ++P) {
        if (x[P] <= xb && xb < x[P + 1]) {
            double run = x[P + 1] - x[P];
            if (std::fabs(run) < TINY) run = std::copysign(TINY, run);
            const double t = (y[P] - y[P + 1]) / run;
            return std::clamp(t, -MAX_TAN, MAX_TAN);
        }
    }
    return 0.0;
}

// Sediment moved across the tube interfaces by the transverse bed slope and the
// secondary flow of a bend, as a rate per unit length of reach.
void exchange_between_tubes(ModelState& s, int I)
{
    auto& work = s.work;
    auto& tub = s.tubes;
    auto& part = s.part;
    auto& geo = s.geometry;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    const double dx = geo.DXSEC(I);
    work.QLATX.fill(0.0);
    work.XFLUX.fill(0.0);
    if (!(dx > 0.0)) return;
    for (int J = 2; J <= nt; ++J) {
        const double u1 = std::sqrt(GRAV_CRIT * tub.TR(I, J - 1) * tub.TS(I, J - 1));
        const double u2 = std::sqrt(GRAV_CRIT * tub.TR(I, J) * tub.TS(I, J));
        const double ustar = std::max(0.5 * (u1 + u2), TINY);
        const double tau = RHO_WATER * ustar * ustar;
        double tanb = 0.0;
        if (s.sedin.RCURV(I) != 0.0) {
            const double V = 0.5 * (tub.TV(I, J - 1) + tub.TV(I, J));
            const double R = 0.5 * (tub.TR(I, J - 1) + tub.TR(I, J));
            tanb = (0.75753 * ustar / V - 0.49024) * (R * V / (ustar * s.sedin.RCURV(I)));
        }
        const double tand = transverse_slope(s, I, tub.XT(I, J));
        for (int k = 1; k <= nf; ++k) {
            if (ustar < part.UCRS(k)) continue;
            const double slope_term = 5.382 * std::sqrt(part.TAUCR(k) / tau) * tand;
            const double tans = std::copysign(std::min(std::fabs(slope_term + tanb), MAX_TAN), tand);
            const double sigma = std::atan(tans);
            double F;
            if (sigma < 0.0) {
                F = -std::min(-sigma * work.QINF(J, k) / tub.TW(I, J), work.QINF(J, k) / dx);
            } else {
                F = std::min(sigma * work.QINF(J - 1, k) / tub.TW(I, J - 1), work.QINF(J - 1, k) / dx);
            }
            work.XFLUX(J, k) = F;
            if (s.run.IPRINT > 2) {
                if (dx > tub.TW(I, J) / std::max(std::fabs(tans), TINY)) {
                    constexpr const char* TOO_FAR =
                        "(/,'WARNING: stations ',I4,' and ',I4,' are too far ','apart in sediment',/,'transport computations. Reduce cross ','section spacing or deactivate',/,'the computations of sediment ','exchange between stream tubes.')";
                    s.files.out.put(layout(TOO_FAR, I - 1, I));
                }
                constexpr const char* EXCHANGE_ROW = "(I4,5X,I1,'/',I1,5X,I3,1X,4ES13.5)";
                s.files.dbg.put(layout(EXCHANGE_ROW, I, J - 1, J, k, std::atan(tanb) * RAD_TO_DEG,
                                       std::atan(tand) * RAD_TO_DEG, slope_term, sigma * RAD_TO_DEG));
            }
        }
    }
    // A tube between two interfaces may give to both sides; it never gives more than it
    // receives from upstream.
    for (int k = 1; k <= nf; ++k) {
        for (int J = 1; J <= nt; ++J) {
            const double left = J > 1 ? std::max(-work.XFLUX(J, k), 0.0) : 0.0;
            const double right = J < nt ? std::max(work.XFLUX(J + 1, k), 0.0) : 0.0;
            const double given = (left + right) * dx;
            if (given <= work.QINF(J, k) || given <= 0.0) continue;
            const double f = work.QINF(J, k) / given;
            if (left > 0.0) work.XFLUX(J, k) *= f;
            if (right > 0.0) work.XFLUX(J + 1, k) *= f;
        }
        for (int J = 2; J <= nt; ++J) {
            work.QLATX(J - 1, k) -= work.XFLUX(J, k);
            work.QLATX(J, k) += work.XFLUX(J, k);
        }
    }
}

// Net deposit of fraction K in tube J of section I, ft^3 of solids: what arrives from
// upstream and across the tube's sides, less what leaves.
double net_deposit(const ModelState& s, int I, int J, int K)
{
    const auto& work = s.work;
    return work.QINF(J, K) + work.QLATX(J, K) * s.geometry.DXSEC(I) - s.loads.QSF(I, J, K);
}

// Load of fraction K that tube J of section I receives over the step, ft^3 of solids:
// from upstream and across the tube's sides.
double tube_supply(const ModelState& s, int I, int J, int K)
{
    return s.work.QINF(J, K) + s.work.QLATX(J, K) * s.geometry.DXSEC(I);
}

// Scales the values v(1..nf) that have the sign of their sum so that the sum becomes
// `target`, between 0 and that sum; the values of the other sign stay. The fractions that
// made the change are the ones a limit cuts back.
template <class V>
void scale_net_change(V&& v, int nf, double target)
{
    double sum = 0.0;
    for (int k = 1; k <= nf; ++k) sum += v(k);
    double same = 0.0;
    for (int k = 1; k <= nf; ++k)
        if ((sum > 0.0 && v(k) > 0.0) || (sum < 0.0 && v(k) < 0.0)) same += v(k);
    if (same == 0.0) return;
    const double f = std::clamp((target - (sum - same)) / same, 0.0, 1.0);
    for (int k = 1; k <= nf; ++k)
        if ((sum > 0.0 && v(k) > 0.0) || (sum < 0.0 && v(k) < 0.0)) v(k) *= f;
}

// The layers of tube J as they are before its mixing, and put back.
void save_layers(ModelState& s, int J)
{
    auto& bed = s.bed;
    auto& work = s.work;
    for (int k = 1; k <= s.dims.NF; ++k) {
        work.ATSAVE(k) = bed.ATUBE(J, k);
        work.STSAVE(k) = bed.STUBEA(J, k);
        work.PTSAVE(k) = bed.PACTT(J, k);
    }
    work.SDSAVE = bed.SDEP(J);
}
void restore_layers(ModelState& s, int J)
{
    auto& bed = s.bed;
    auto& work = s.work;
    for (int k = 1; k <= s.dims.NF; ++k) {
        bed.ATUBE(J, k) = work.ATSAVE(k);
        bed.STUBEA(J, k) = work.STSAVE(k);
        bed.PACTT(J, k) = work.PTSAVE(k);
    }
    bed.SDEP(J) = work.SDSAVE;
}

// Bed change of tube J by fraction as the load and the layers allow it: the deposit of a
// fraction held to the deposit limit, its scour to what the active layer holds, the load
// that cannot settle or be picked up passing on; each fraction mixed into the layers in
// turn. A tube without bed passes its load.
void layer_changes(ModelState& s, int I, int J, bool bed_here)
{
    auto& loads = s.loads;
    auto& work = s.work;
    auto& bed = s.bed;
    const double bs = work.BEDA(J) * work.SOLID(J);
    for (int k = 1; k <= s.dims.NF; ++k) {
        const double supply = tube_supply(s, I, J, k);
        double& qsf = loads.QSF(I, J, k);
        double dz = 0.0;
        if (bed_here) {
            dz = (supply - qsf) / bs;
            if (dz >= 0.0 && dz > bed.DEPMAX * work.PIN(J, k)) {
                dz = bed.DEPMAX * work.PIN(J, k);
                qsf = std::max(0.0, supply - dz * bs);
            } else if (dz < 0.0 && -dz > bed.ATUBE(J, k)) {
                dz = -bed.ATUBE(J, k);
                qsf = std::max(0.0, supply - dz * bs);
            }
        } else {
            qsf = supply;
        }
        work.DZF(k) = dz;
        MIX_LAYERS(s, J, k, dz);
    }
}

// The changes DZF of tube J once more, as the points took them: each mixed into the
// layers in turn (a scour still held to what the active layer then holds), and what the
// bed did not take or give passing on in the load.
void booked_changes(ModelState& s, int I, int J)
{
    auto& work = s.work;
    const double bs = work.BEDA(J) * work.SOLID(J);
    for (int k = 1; k <= s.dims.NF; ++k) {
        double& dz = work.DZF(k);
        if (dz < 0.0) dz = std::max(dz, -s.bed.ATUBE(J, k));
        s.loads.QSF(I, J, k) = tube_supply(s, I, J, k) - dz * bs;
        MIX_LAYERS(s, J, k, dz);
    }
}

// Vertical bed change of tube J. The changes the load and the layers allow are put to
// the points of the tube; where a point stops at its limit (the bed floor, the bed
// ceiling, the water surface, the fill of the reservoir option), the fractions that made
// the change are cut back to what the points took, and the layers are mixed again with
// those. What the budget books is then what the points hold.
void vertical_bed_change(ModelState& s, int I, int J)
{
    auto& loads = s.loads;
    auto& work = s.work;
    const int nf = s.dims.NF;
    const double bs = work.BEDA(J) * work.SOLID(J);
    const double width = work.TWW(J);
    const bool bed_here = bs > 0.0 && tube_bed_width(s, I, J) > 0.0;
    const bool fill = s.sedin.IRESDEP;
    loads.CHDIR(I, J) = "VERTICAL";
    save_layers(s, J);
    layer_changes(s, I, J, bed_here);
    // A change the mixing cuts back once more is tried again; one that will not settle is
    // not made at all.
    constexpr int TRIES = 4;
    for (int pass = 0; bed_here; ++pass) {
        double net = 0.0;
        for (int k = 1; k <= nf; ++k) net += work.DZF(k);
        const double request = net * width;
        bool held = false;
        double room = 0.0;
        if (fill && request > 0.0) {
            room = fill_room(s, I, J, request);
            held = room < request;
        } else {
            room = plan_vertical_change(s, I, J, net, width, held);
        }
        double taken = request;
        if (held) {
            restore_layers(s, J);
            if (pass == TRIES) {
                for (int k = 1; k <= nf; ++k) work.DZF(k) = 0.0;
                booked_changes(s, I, J);
                break;
            }
            scale_net_change([&](int k) -> double& { return work.DZF(k); }, nf, room / width);
            booked_changes(s, I, J);
            taken = 0.0;
            for (int k = 1; k <= nf; ++k) taken += work.DZF(k);
            taken *= width;
            const double tol = 1e-12 * std::fabs(request);
            const bool fits = room >= 0.0 ? taken >= -tol && taken <= room + tol : taken <= tol && taken >= room - tol;
            if (!fits) continue;
        }
        if (fill && request > 0.0) {
            if (taken > 0.0) work.FILLZ(J) = fill_change(s, I, J, taken);
        } else if (taken != 0.0 && room != 0.0) {
            make_planned_change(s, I, taken == room ? 1.0 : taken / room);
        }
        break;
    }
    double out = 0.0;
    for (int k = 1; k <= nf; ++k) {
        work.SETTLED(J, k) = work.DZF(k) * bs;
        loads.DZT(I, J) += work.DZF(k);
        out += loads.QSF(I, J, k);
    }
    loads.QSOUT(I, J) = out / s.sedin.SEDVOL;
}

// A width change of edge tube J moving `area` ft^2 (+ the bank advances): as far as the
// bank can move without passing the area, or, where it cannot move at all, the same area
// onto or off the tube's bed. Sets DZT (the bank's move, or the thickness of the vertical
// change over the tube's width) and CHDIR; returns the area the points took.
double width_change(ModelState& s, int I, int J, double area)
{
    auto& loads = s.loads;
    auto& work = s.work;
    double dx = 0.0;
    double taken = bank_change(s, I, J, area, dx);
    if (taken != 0.0) {
        loads.DZT(I, J) = area > 0.0 ? dx : -dx;
        return taken;
    }
    loads.CHDIR(I, J) = "VERTICAL";
    if (s.sedin.IRESDEP && area > 0.0) {
        taken = fill_room(s, I, J, area);
        if (taken > 0.0) work.FILLZ(J) = fill_change(s, I, J, taken);
    } else {
        bool held = false;
        taken = plan_vertical_change(s, I, J, area, 1.0, held);
        make_planned_change(s, I, 1.0);
    }
    loads.DZT(I, J) = work.TWW(J) > 0.0 ? taken / work.TWW(J) : 0.0;
    return taken;
}

// The solids SETTLED of tube J made as a width change: the bulk area they fill or leave
// goes to the points, the fractions that made it cut back to what the points took, and
// the rest of each fraction's supply passes on.
void book_width_change(ModelState& s, int I, int J)
{
    auto& loads = s.loads;
    auto& work = s.work;
    const int nf = s.dims.NF;
    const double bulk = work.SOLID(J) * s.geometry.DXSEC(I);
    double area = 0.0;
    for (int k = 1; k <= nf; ++k) area += work.SETTLED(J, k);
    area = bulk > 0.0 ? area / bulk : 0.0;
    loads.DZT(I, J) = 0.0;
    const double taken = area != 0.0 ? width_change(s, I, J, area) : 0.0;
    if (taken != area) scale_net_change([&](int k) -> double& { return work.SETTLED(J, k); }, nf, taken * bulk);
    double out = 0.0;
    for (int k = 1; k <= nf; ++k) {
        loads.QSF(I, J, k) = tube_supply(s, I, J, k) - work.SETTLED(J, k);
        work.DZF(k) = 0.0;
        out += loads.QSF(I, J, k);
    }
    loads.QSOUT(I, J) = out / s.sedin.SEDVOL;
}

// Deposition applied as narrowing: each fraction's deposit goes onto the bank face, whose
// height is the tube's hydraulic radius, and the bank advances over it. The bed layers are
// left as they are.
void narrowing_change(ModelState& s, int I, int J)
{
    auto& work = s.work;
    work.BEDA(J) = s.geometry.DXSEC(I) * work.RHW(J);
    const bool face = work.BEDA(J) * work.SOLID(J) > 0.0;
    for (int k = 1; k <= s.dims.NF; ++k) work.SETTLED(J, k) = face ? net_deposit(s, I, J, k) : 0.0;
    book_width_change(s, I, J);
}

// Scour applied as widening: each fraction the flow picks up comes from the bank, which
// retreats until it has given that much, but not past the widening limit and not by more
// than NMIN times the fraction's active layer turned into a lateral distance. A fraction
// that arrives in excess passes on: a retreating bank takes no deposit.
void widening_change(ModelState& s, int I, int J)
{
    auto& loads = s.loads;
    auto& work = s.work;
    const int nmin = s.outc.NMIN;
    const double dx = s.geometry.DXSEC(I);
    const double S = work.SOLID(J);
    const double rhw = work.RHW(J);
    const RetreatingBank bank = retreating_bank(s, I, J);
    for (int k = 1; k <= s.dims.NF; ++k) {
        double qsf = loads.QSF(I, J, k);
        const double supply = tube_supply(s, I, J, k);
        const double dv = supply - qsf;
        const double root = dv < 0.0 && dx > 0.0 && S > 0.0 && bank.R > 0.0 ? bank_retreat(bank, rhw, S, -dv / dx, J == 1) : -1.0;
        if (root < 0.0) {
            qsf = supply; // nothing to take, no room, or no retreat that gives it
        } else {
            double b = std::min(root, bank.R);
            // A bank held by its limit gives only what it has retreated.
            if (b < root) qsf = supply + bank_area(bank, rhw, b) * S * dx;
            const double amax = rhw > 0.0 ? s.bed.ATUBE(J, k) * work.TWW(J) / rhw : 0.0;
            if (b > nmin * amax) {
                b = nmin * amax;
                qsf = std::max(0.0, supply + b * S * dx * rhw);
            }
        }
        work.SETTLED(J, k) = supply - qsf;
    }
    book_width_change(s, I, J);
}

// Bed change of tube J by fraction. An edge tube that the minimization check set for a
// width change advances its bank where it gains sediment and cuts it back where it loses.
void bed_change(ModelState& s, int I, int J)
{
    auto& loads = s.loads;
    auto& bed = s.bed;
    const int nf = s.dims.NF;
    const int kc = coarse_fraction(&bed.PUNDER(J, 1), nf);
    bed.ALTH = s.sedin.NALT * s.part.DFT(kc);
    // The deposit limit holds for a whole sub-step: a piece or a part of one takes its share.
    bed.DEPMAX = s.sedin.SELIM * s.part.DFT(kc) * (s.stepc.SHARE * s.stepc.PARTSHARE);
    s.work.FILLZ(J) = WALL_ELEV;
    if (s.outc.IMINIM && (loads.INARROW(I, J) == 1 || loads.IWIDEN(I, J) == 1)) {
        double net = 0.0;
        for (int k = 1; k <= nf; ++k) net += net_deposit(s, I, J, k);
        if (loads.INARROW(I, J) == 1 && net >= 0.0) return narrowing_change(s, I, J);
        if (loads.IWIDEN(I, J) == 1 && net <= 0.0) return widening_change(s, I, J);
    }
    vertical_bed_change(s, I, J);
}

// Number of parts the routing of section I takes in the piece of DT days under way: enough that no
// tube changes in one part by more than LAYERSHARE of its active layer, counting every
// fraction's deposit (held to its deposit limit) and every fraction's scour (as the flow
// would pick it up, not held to what the active layer has), so that a deposit does not
// bury the active layer nor a scour strip it in one go. 1 with the control off.
int routing_parts(ModelState& s, int I, double DT)
{
    auto& stc = s.stepc;
    auto& work = s.work;
    auto& bed = s.bed;
    const int nf = s.dims.NF;
    if (!stc.ON) return 1;
    const double sedvol = s.sedin.SEDVOL;
    const double dx = s.geometry.DXSEC(I);
    double worst = 0.0;
    for (int J = 1; J <= s.dims.NSTUBE; ++J) {
        const double bs = work.BEDA(J) * work.SOLID(J);
        if (!(bs > 0.0)) continue;
        const int kc = coarse_fraction(&bed.PUNDER(J, 1), nf);
        const double alth = s.sedin.NALT * s.part.DFT(kc);
        if (!(alth > 0.0)) continue;
        // No fraction can change by more than all that arrives and all that leaves.
        double bound = (work.QIN(J) + s.loads.QSOUT(I, J)) * sedvol;
        if (s.sedin.HAS_CV)
            for (int k = 1; k <= nf; ++k) bound += std::fabs(work.QLATX(J, k)) * dx;
        double gross = bound / bs;
        if (gross > stc.LAYERSHARE * alth) {
            const double depmax = s.sedin.SELIM * s.part.DFT(kc) * stc.SHARE;
            gross = 0.0;
            for (int k = 1; k <= nf; ++k) {
                double dz = net_deposit(s, I, J, k) / bs;
                if (dz > 0.0) dz = std::min(dz, depmax * work.PIN(J, k));
                gross += std::fabs(dz);
            }
            // A tube without a wet point has no bed to change: it passes its load.
            if (gross > stc.LAYERSHARE * alth && !(tube_bed_width(s, I, J) > 0.0)) gross = 0.0;
        }
        worst = std::max(worst, gross / alth);
        stc.LAYERRATE(I, J) = DT > 0.0 ? gross / (alth * DT) : 0.0;
    }
    if (!(worst > stc.LAYERSHARE)) return 1;
    const double wanted = std::ceil(worst / stc.LAYERSHARE);
    if (wanted > stc.MAXPARTS) {
        ++stc.STEPCAPPED;
        ++stc.RUNCAPPED;
        return stc.MAXPARTS;
    }
    return static_cast<int>(wanted);
}

// The routing of section I in `parts` equal parts of the piece, one after the other on
// the same hydraulics: each part takes its share of what arrives from upstream and from
// the side, and the tubes' layers go to the points and are averaged again between the
// parts, so that the active layer's composition follows what arrives. What leaves, the
// capacity, what the bed took and the bed change are the sums over the parts.
void route_in_parts(ModelState& s, int I, double DT, int parts)
{
    auto& loads = s.loads;
    auto& work = s.work;
    auto& stc = s.stepc;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    const double f = 1.0 / parts;
    for (int J = 1; J <= nt; ++J) {
        stc.QINALL(J) = work.QIN(J);
        stc.PARTDZT(J) = 0.0;
        for (int k = 1; k <= nf; ++k) {
            stc.QINFALL(J, k) = work.QINF(J, k);
            stc.PARTQSF(J, k) = stc.PARTCAP(J, k) = stc.PARTSET(J, k) = stc.PARTBULK(J, k) = stc.PARTQSIT(J, k) = 0.0;
        }
    }
    stc.PARTSHARE = f;
    for (int p = 1; p <= parts; ++p) {
        if (p > 1) {
            TUBELOD(s, I);
            for (int J = 1; J <= nt; ++J) AVERAGE_TUBE(s, I, J);
        }
        for (int J = 1; J <= nt; ++J) {
            work.QIN(J) = f * stc.QINALL(J);
            for (int k = 1; k <= nf; ++k) {
                work.QINF(J, k) = f * stc.QINFALL(J, k);
                work.QCAPUP(k) = f * upstream_capacity(s, I, J, k);
            }
            capacity_and_outflow(s, I, J, DT, f);
        }
        if (s.sedin.HAS_CV && nt > 1) exchange_between_tubes(s, I);
        else work.QLATX.fill(0.0);
        for (int J = 1; J <= nt; ++J) {
            bed_change(s, I, J);
            stc.PARTDZT(J) += loads.DZT(I, J);
            for (int k = 1; k <= nf; ++k) {
                stc.PARTQSF(J, k) += loads.QSF(I, J, k);
                stc.PARTCAP(J, k) += loads.QSCAP(I, J, k);
                stc.PARTSET(J, k) += work.SETTLED(J, k);
                stc.PARTBULK(J, k) += work.SETTLED(J, k) / (1.0 - loads.POROS(I, J));
                stc.PARTQSIT(J, k) += loads.QSIT(I, J, k);
            }
        }
    }
    stc.PARTSHARE = 1.0;
    for (int J = 1; J <= nt; ++J) {
        double out = 0.0;
        work.QIN(J) = stc.QINALL(J);
        for (int k = 1; k <= nf; ++k) {
            work.QINF(J, k) = stc.QINFALL(J, k);
            loads.QSF(I, J, k) = stc.PARTQSF(J, k);
            loads.QSCAP(I, J, k) = stc.PARTCAP(J, k);
            loads.QSIT(I, J, k) = stc.PARTQSIT(J, k) * f;
            work.SETTLED(J, k) = stc.PARTSET(J, k);
            work.BULK(J, k) = stc.PARTBULK(J, k);
            out += loads.QSF(I, J, k);
        }
        loads.QSOUT(I, J) = out / s.sedin.SEDVOL;
        loads.DZT(I, J) = stc.PARTDZT(J);
    }
    ++stc.STEPROUTES;
    ++stc.RUNROUTES;
    stc.STEPPARTS += parts;
    stc.RUNPARTS += parts;
    ++stc.STEPPARTAT(I);
    ++stc.PARTAT(I);
}

void sed_table(ModelState& s, const char* head, int I, const std::vector<double>& v, bool total)
{
    auto& f = s.files;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    f.sed.put(layout(head, I));
    constexpr const char* COLUMNS = "('FRAC    D (mm)     ST #1        ST #2        ST #3        ','ST #4        ST #5',/,80('-'))";
    f.sed.put(layout(COLUMNS));
    std::vector<LayoutArg> row;
    for (int k = 1; k <= nf; ++k) {
        row.clear();
        row.emplace_back(k);
        row.emplace_back(s.part.DMM(k));
        for (int j = 1; j <= nt; ++j) row.emplace_back(v[static_cast<std::size_t>((j - 1) * nf + k - 1)]);
        constexpr const char* LOAD_ROW = "(I3,F12.5,5ES13.5)";
        constexpr const char* SHARE_ROW = "(I3,F12.5,F10.3,4F13.3)";
        f.sed.put(format_layout(total ? LOAD_ROW : SHARE_ROW, row));
    }
    if (!total) return;
    row.clear();
    for (int j = 1; j <= nt; ++j) {
        double sum = 0.0;
        for (int k = 1; k <= nf; ++k) sum += v[static_cast<std::size_t>((j - 1) * nf + k - 1)];
        row.emplace_back(sum);
    }
    constexpr const char* TOTAL_ROW = "('TOTAL',10X,5ES13.5)";
    f.sed.put(format_layout(TOTAL_ROW, row));
}

} // namespace

RetreatingBank retreating_bank(const ModelState& s, int I, int J)
{
    const auto& geo = s.geometry;
    const auto x = geo.XPT.row(I);
    const auto y = geo.YPT.row(I);
    const int N = geo.NPOINTS(I) + 2;
    double left, right;
    width_limits(s, I, left, right);
    RetreatingBank b;
    int P = 3;
    if (J == 1) {
        const double xe = s.tubes.XT(I, 1);
        if (x[4] < xe)
            while (P < N && !(x[P] <= xe && xe <= x[P + 1])) ++P;
        const double x0 = x[P + 1];
        b.WB = x0 - x[3];
        if (EQUALS(b.WB, 0.0)) b.WB = 2.220446e-16;
        b.SB = (y[3] - y[P + 1]) / b.WB;
        b.R = x0 - left;
    } else {
        const double xe = s.tubes.XT(I, J + 1);
        while (P < N && !(x[P] <= xe && xe <= x[P + 1])) ++P;
        const double x0 = x[P];
        b.WB = x[N] - x0;
        if (EQUALS(b.WB, 0.0)) b.WB = 2.220446e-16;
        b.SB = (y[N] - y[P]) / b.WB;
        b.R = right - x0;
    }
    return b;
}

double bank_area(const RetreatingBank& bank, double RHW, double b)
{
    if (b < bank.WB) return b * (RHW + b * bank.SB / 2.0);
    return b * RHW + (b * bank.SB) * (b - bank.WB) + (b * bank.SB) * bank.WB / 2.0;
}

double bank_retreat(const RetreatingBank& bank, double RHW, double S, double target, bool left_bank)
{
    const auto G = [&](double b) { return target - bank_area(bank, RHW, b) * S; };
    const double g0 = target;
    for (int tries = 0; tries < 3; ++tries) {
        double hi = bank.R + 500.0 * tries;
        if (G(hi) * g0 > 0.0) continue;
        double lo = 0.0, glo = g0;
        while (hi - lo > 0.001) {
            const double mid = 0.5 * (lo + hi);
            const double gm = G(mid);
            if (left_bank ? std::fabs(gm) <= 0.001 : gm == 0.0) return mid;
            if (glo * gm < 0.0) {
                hi = mid;
            } else {
                lo = mid;
                glo = gm;
            }
        }
        return 0.5 * (lo + hi);
    }
    return -1.0;
}

// The three tables of a section in the sediment detail file: capacity, load in transport
// and the composition of the active layer by tube. At a transmissive section both load
// tables show the passing load.
void write_section_tables(ModelState& s, int IT, int I, double DT, bool transmissive)
{
    auto& loads = s.loads;
    auto& f = s.files;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    const bool metric = s.opts.METRIC;
    const double wf = metric ? TON_TO_TONNE : 1.0;
    const double sedvol = s.sedin.SEDVOL;
    f.sed.put(free_line(". . . . . TIME STEP", IT));
    std::vector<double> v(static_cast<std::size_t>(nt * nf));
    const auto fill = [&](auto value) {
        for (int j = 1; j <= nt; ++j)
            for (int k = 1; k <= nf; ++k) v[static_cast<std::size_t>((j - 1) * nf + k - 1)] = value(j, k);
    };
    fill([&](int j, int k) { return (transmissive ? loads.QSF(I, j, k) / (sedvol * DT) : loads.QSIT(I, j, k)) * wf; });
    constexpr const char* CAP_HEAD_SI = "('SIZE',9X,'SEDIMENT CAPACITY (TONNE/DAY) FOR EACH STREAM ','TUBE FOR STATION',I5)";
    constexpr const char* CAP_HEAD_EN = "('SIZE',11X,'SEDIMENT CAPACITY (TON/DAY) FOR EACH STREAM ','TUBE FOR STATION',I5)";
    sed_table(s, metric ? CAP_HEAD_SI : CAP_HEAD_EN, I, v, true);
    fill([&](int j, int k) { return loads.QSF(I, j, k) / (sedvol * DT) * wf; });
    constexpr const char* LOAD_HEAD_SI = "('SIZE     SEDIMENT IN TRANSPORT (TONNE/DAY) FOR EACH ','STREAM TUBE FOR STATION',I5)";
    constexpr const char* LOAD_HEAD_EN = "('SIZE       SEDIMENT IN TRANSPORT (TON/DAY) FOR EACH ','STREAM TUBE FOR STATION',I5)";
    sed_table(s, metric ? LOAD_HEAD_SI : LOAD_HEAD_EN, I, v, true);
    fill([&](int j, int k) { return 100.0 * s.bed.PACTT(j, k); });
    constexpr const char* BED_HEAD = "('SIZE',12X,'BED COMPOSITION (% IN BED) FOR EACH STREAM ','TUBE FOR STATION',I5)";
    sed_table(s, BED_HEAD, I, v, false);
    if (!transmissive) {
        std::vector<LayoutArg> d50;
        for (int j = 1; j <= nt; ++j)
            d50.emplace_back(DIAM(&s.bed.PACTT(j, 1), s.sedin.DRU.data(), s.sedin.DRL.data(), 0.5, nf));
        constexpr const char* D50_ROW = "('d50 = ',10F12.5)";
        f.sed.put(format_layout(D50_ROW, d50));
    }
    f.sed.put(layout("(/)"));
}

void write_qdb_row(ModelState& s, int IT, double DT)
{
    auto& loads = s.loads;
    auto& byfrac = s.stepc.OUTSUM;
    const int nsec = s.dims.NSEC;
    byfrac.fill(0.0);
    for (int j = 1; j <= s.dims.NSTUBE; ++j)
        for (int k = 1; k <= s.dims.NF; ++k) byfrac(k) += loads.QSF(nsec, j, k);
    write_qdb_outflow(s, IT, DT, byfrac);
}

void write_qdb_outflow(ModelState& s, int IT, double DT, const Array1<double>& byfrac)
{
    const int nsec = s.dims.NSEC;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    const bool metric = s.opts.METRIC;
    double total = 0.0;
    for (int k = 1; k <= nf; ++k) total += byfrac(k);
    std::vector<LayoutArg> row;
    row.emplace_back(IT);
    row.emplace_back(nt * s.hyd.QSEC(nsec) * (metric ? CFS_TO_CMS : 1.0));
    row.emplace_back(total / (s.sedin.SEDVOL * DT) * (metric ? TON_TO_TONNE : 1.0));
    // Without outflow there is no composition to show: every share prints as zero.
    for (int k = 1; k <= nf; ++k) row.emplace_back(total > 0.0 ? 100.0 * byfrac(k) / total : 0.0);
    constexpr const char* QDB_ROW = "(I13,F13.5,ES17.5,F11.3,9F8.3)";
    s.files.qdb.put(format_layout(QDB_ROW, row));
}

void SEDLOD(ModelState& s, int IT, int ISEC, double DT)
{
    auto& work = s.work;
    auto& loads = s.loads;
    const int I = ISEC;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    for (int J = 1; J <= nt; ++J) {
        incoming_load(s, I, J, DT);
        capacity_and_outflow(s, I, J, DT, 1.0);
    }
    if (s.sedin.HAS_CV && nt > 1) exchange_between_tubes(s, I);
    else work.QLATX.fill(0.0);
    const int parts = routing_parts(s, I, DT);
    if (parts > 1) {
        route_in_parts(s, I, DT, parts);
    } else {
        for (int J = 1; J <= nt; ++J) bed_change(s, I, J);
        for (int J = 1; J <= nt; ++J)
            for (int k = 1; k <= nf; ++k) work.BULK(J, k) = work.SETTLED(J, k) / (1.0 - loads.POROS(I, J));
    }
    if (s.run.IPRINT >= 3) write_section_tables(s, IT, I, DT, false);
}

} // namespace torven
