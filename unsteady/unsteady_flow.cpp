// The implicit unsteady solver of the network model and its linear solvers.
//
// Grid: cell k of a stream holds the water about section k; face k is its upstream face
// and face k+1 its downstream face (the stream's last face is carried by the record that
// follows its last section). Unknowns are the face discharges Q and the cell stages z.
// Continuity of cell k over a step of DTS seconds, with cell length L:
//   L (A - Aold) = DTS [THETA (Q(k) - Q(k+1)) + (1 - THETA)(Qold(k) - Qold(k+1)) + QLAT(k)]
// gives the area change of a cell for given discharge corrections,
//   dA(k) = D1(k) dQ(k) + D2(k) dQ(k+1) + R(k),   D1 = THETA DTS / L = -D2,
// so that every face equation can be written in the discharge corrections alone and the
// system is tridiagonal. Continuity is linear in the discharges: every iterate, shortened
// or not, holds the water exactly. The face equation between cells u = k-1 and d = k is
// momentum:
//   G = s [ (Q - Qold)/DTS + (FM(d) - FM(u))/DX ] - g AF Sd = 0
// with s the inertia reduction, FM = Q^2/A the momentum flux of a cell, AF the mean area,
// and Sd = (z(u) - z(d))/DX - Q|Q|/KF^2 the driving slope (water-surface slope less
// friction), all at the THETA-weighted time. The water-surface slope stays in the row at
// every Froude number, so that no face ever carries a flow its stages do not drive. As the
// flow nears critical the face conveyance KF and the momentum fluxes are taken more and
// more from the cell the water comes from, and from critical flow on wholly: a
// supercritical face hears nothing from downstream but its own stage. Newton's row is
//   G + dG/dQ(k-1) dQ(k-1) + dG/dQ(k) dQ(k) + dG/dQ(k+1) dQ(k+1) + dG/dA(u) dA(u) + dG/dA(d) dA(d) = 0
// with dA replaced by its continuity expression. The derivatives by the areas go through
// the stage: dz/dA = 1/T and dK/dA = (dK/dz)/T, where the top width T and the rate dK/dz
// come exact from the section's panels, and the Froude number that sets the inertia
// reduction and the upwind share is differentiated too (dT/dz again from the panels), both
// laws rounded off about critical flow, so that the row is the exact linearisation of a
// smooth system and the iteration converges quadratically near the solution.
//
// Drying and wetting: a cell never gives more water than it holds above a film of AMIN.
// A correction that would take more is shortened; a cell that is draining at its film, or
// would give all its water in the step, is held at the film by the row of the face the
// water leaves it through, and let go once that face's own law would take out less.
#include <algorithm>
#include <cmath>
#include <limits>

#include "unsteady/unsteady.hpp"

namespace torven {

namespace THOMP_MOD {

int THOMPSON(const Array1<double>& A, const Array1<double>& B, const Array1<double>& C, const Array1<double>& R,
             Array1<double>& X, int I1, int I2, Array1<double>& GAM)
{
    constexpr double TINY = 2.3e-308;
    double BET = B(I1);
    if (std::fabs(BET) < TINY) return 2;
    X(I1) = R(I1) / BET;
    for (int i = I1 + 1; i <= I2; ++i) {
        GAM(i) = C(i - 1) / BET;
        BET = B(i) - A(i) * GAM(i);
        if (std::fabs(BET) < TINY) return 2;
        X(i) = (R(i) - A(i) * X(i - 1)) / BET;
    }
    for (int i = I2 - 1; i >= I1; --i) X(i) -= GAM(i + 1) * X(i + 1);
    return 0;
}

} // namespace THOMP_MOD

namespace SPARSE_MOD {

void LUDCMP(ModelState& s, Array2<double>& M, int N, Array1<int>& INDX, double& D)
{
    if (N > 1000) ERR_SUB(s, "ludcmp", "problem too large for subroutine ludcmp - LU decomposition, n =", -1, 1, N);
    INDX.resize(N, 0);
    Array1<double> scale(N, 0.0);
    for (int i = 1; i <= N; ++i) {
        double big = 0.0;
        for (int j = 1; j <= N; ++j) big = std::max(big, std::fabs(M(i, j)));
        if (big == 0.0) ERR_SUB(s, "ludcmp", "row in matrix is zero, exiting...", -1, 0);
        scale(i) = 1.0 / big;
    }
    D = 1.0;
    for (int j = 1; j <= N; ++j) {
        for (int i = 1; i < j; ++i) {
            double sum = M(i, j);
            for (int k = 1; k < i; ++k) sum -= M(i, k) * M(k, j);
            M(i, j) = sum;
        }
        double big = 0.0;
        int imax = j;
        for (int i = j; i <= N; ++i) {
            double sum = M(i, j);
            for (int k = 1; k < j; ++k) sum -= M(i, k) * M(k, j);
            M(i, j) = sum;
            if (scale(i) * std::fabs(sum) >= big) {
                big = scale(i) * std::fabs(sum);
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 1; k <= N; ++k) std::swap(M(imax, k), M(j, k));
            D = -D;
            scale(imax) = scale(j);
        }
        INDX(j) = imax;
        if (M(j, j) == 0.0) ERR_SUB(s, "ludcmp", "matrix is singular, exiting...", -1, 0);
        for (int i = j + 1; i <= N; ++i) M(i, j) /= M(j, j);
    }
}

void LUSUB(ModelState& s, const Array2<double>& M, int N, const Array1<int>& INDX, Array1<double>& B)
{
    if (INDX.size() < N) ERR_SUB(s, "lusub", "could not find indx array", -1, 0);
    if (M.size1() < N || M.size2() < N || B.size() < N) ERR_SUB(s, "lusub", "improper array size", -1, 0);
    int first = 0;
    for (int i = 1; i <= N; ++i) {
        const int ip = INDX(i);
        double sum = B(ip);
        B(ip) = B(i);
        if (first != 0) {
            for (int j = first; j < i; ++j) sum -= M(i, j) * B(j);
        } else if (sum != 0.0) {
            first = i;
        }
        B(i) = sum;
    }
    for (int i = N; i >= 1; --i) {
        double sum = B(i);
        for (int j = i + 1; j <= N; ++j) sum -= M(i, j) * B(j);
        B(i) = sum / M(i, i);
    }
}

int SPARSE(ModelState& s, Array2<double>& M, const Array1<double>& R, Array1<double>& X, int N)
{
    Array1<int> indx;
    double d = 0.0;
    LUDCMP(s, M, N, indx, d);
    X = R;
    LUSUB(s, M, N, indx, X);
    return 0;
}

} // namespace SPARSE_MOD

namespace UNSTEADY_FLOW_MOD {

Flux FLUX(double QN1, double QN2, double QO1, double QO2, double AN, double AO, double THETA, double BETA)
{
    Flux f;
    const double AT = THETA * AN + (1.0 - THETA) * AO;
    if (AT < 1e-10) return f;
    const double QA = 0.5 * (THETA * (QN1 + QN2) + (1.0 - THETA) * (QO1 + QO2));
    f.VF = QA / AT;
    f.FM = BETA * f.VF * QA;
    f.DFQ1 = f.DFQ2 = BETA * THETA * f.VF;
    f.DFA = -THETA * BETA * f.VF * f.VF;
    return f;
}

namespace {

inline double area(const SecProp& p) { return p.AP + p.AIP; }
inline double width(const SecProp& p) { return p.TWP + p.TIP; }

// A cell of less area than twice its film holds no water that can flow.
constexpr double DRY_AREA = 2.0 * AMIN;
// ft, hydraulic depth below which the water of a cell is a film at the edge of the water.
constexpr double SHALLOW = 0.05;
// ft, how far a boundary stage may lie below the bed by the rounding of its table alone.
constexpr double STAGE_ROUNDING = 1e-6;
// Least share of a Newton correction taken when the whole would empty a cell.
constexpr double MIN_SHORTENING = 0.25;

// Lateral extent of network section k, the width of a section holding no water.
double extent(const ModelState& s, int k)
{
    const int np = s.net.NPTS(k);
    return np > 1 ? std::fabs(s.net.XPTU(k, np) - s.net.XPTU(k, 1)) : 1.0;
}

// A discharge given by the stage of the cell next to a boundary face, and its slope by the
// cell's area.
struct StageFlow {
    double Q = 0.0;
    double dQdA = 0.0;
};

StageFlow stage_flow(ModelState& s, const BoundaryTable& b, int cell, double v)
{
    const SecProp& w = s.net.PROPNEW(cell)(PROP_WHOLE);
    const double z = w.WSP;
    const double T = width(w) > 1e-10 ? width(w) : extent(s, cell);
    StageFlow r;
    switch (b.type) {
    case 3: {
        // Stage-discharge table: discharges in T, stages in V.
        const int n = static_cast<int>(b.T.size());
        r.Q = BC_INTERP(b.T, b.V, z, n, 2);
        const double d = std::clamp(0.01 * w.DP, 0.001, 0.1);
        r.dQdA = (BC_INTERP(b.T, b.V, z + d, n, 2) - BC_INTERP(b.T, b.V, z - d, n, 2)) / (2.0 * d * T);
        break;
    }
    case 4: {
        const StructureFlow f = WEIR_Q(b.V[0], b.V[1], b.V[2], z, b.V[0], v, 0.0, 0);
        r.Q = f.Q;
        r.dQdA = f.DQU / T;
        break;
    }
    default: {
        const double a = b.V[0], e = b.V[1], h0 = b.V[2];
        if (a > 1e-10 && e != 0.0 && z > h0) {
            r.Q = std::pow((z - h0) / a, 1.0 / e);
            r.dQdA = std::pow((z - h0) / a, 1.0 / e - 1.0) / (e * a * T);
        }
        break;
    }
    }
    return r;
}

// Boundary types that the stream ends do not offer.
[[noreturn]] void refuse_boundary(ModelState& s, int type)
{
    if (type == 5) ERR_SUB(s, "unsteady_flow", "normal depth boundary condition not available", -1, 0);
    if (type == 7) ERR_SUB(s, "unsteady_flow", "culvert boundary condition not available", -1, 0);
    if (type == 6 || type == 8) ERR_SUB(s, "unsteady_flow", "structure boundary condition without structure data", -1, 1, type);
    ERR_SUB(s, "unsteady_flow", "no such boundary condition available", -1, 1, type);
    stop_run();
}

// The momentum a cell carries, BETA Q^2/A at the time-weighted state, with the discharge
// of one face (the face the water enters by), and its slopes by that discharge and by the
// cell's area at the new time.
struct DonorFlux {
    double FM = 0.0;  // ft^4/s^2
    double DFQ = 0.0; // ft/s
    double DFA = 0.0; // ft^2/s^2
};

DonorFlux donor_flux(double QN, double QO, double AN, double AO, double THETA, double BETA)
{
    DonorFlux f;
    const double AT = THETA * AN + (1.0 - THETA) * AO;
    if (AT < 1e-10) return f;
    const double QT = THETA * QN + (1.0 - THETA) * QO;
    f.FM = BETA * QT * QT / AT;
    f.DFQ = 2.0 * BETA * THETA * QT / AT;
    f.DFA = -THETA * f.FM / AT;
    return f;
}

// max(x, 0) with its corner rounded off over |x| < CORNER, so that the laws built on it
// keep a continuous slope; `slope` is its rate of change.
constexpr double CORNER = 0.1;
double soft_floor(double x, double& slope)
{
    if (x >= CORNER) {
        slope = 1.0;
        return x;
    }
    if (x <= -CORNER) {
        slope = 0.0;
        return 0.0;
    }
    slope = (x + CORNER) / (2.0 * CORNER);
    return (x + CORNER) * (x + CORNER) / (4.0 * CORNER);
}

} // namespace

bool HOLD_AREA(ModelState& s, int K, double AS, PropGroup& GRP)
{
    const auto& net = s.net;
    const double tol = 0.1 * net.TOLH * AS;
    // The area grows with the stage: every trial leaves the stage sought on one side.
    double lo = GRP(PROP_WHOLE).ZBOT;
    double hi = std::numeric_limits<double>::infinity();
    for (int tries = 1; tries <= 2 * net.MAXITH; ++tries) {
        const SecProp& cur = GRP(PROP_WHOLE);
        const double A = area(cur);
        if (A < AS) lo = std::max(lo, cur.WSP);
        if (A > AS) hi = std::min(hi, cur.WSP);
        const double T = width(cur) > 1e-10 ? width(cur) : extent(s, K);
        double z = cur.WSP + (AS - A) / T;
        if (z < lo || z > hi) z = 0.5 * (lo + hi);
        section_at(s, K, z, GRP);
        if (std::fabs(AS - area(GRP(PROP_WHOLE))) < tol) return true;
    }
    return false;
}

void UNSTEADY_FLOW(ModelState& s, double THOUR, double DTH, double QMINUP, int IOPT, const BoundaryTable& UP,
                   const BoundaryTable& DN)
{
    auto& net = s.net;
    auto& w = net.work;
    auto& run = s.run;
    const int nxc = net.NXC;
    const int f = net.XCUP(1);
    const int l = f + net.NXCS(1) - 1;
    const double th = net.THETA;
    const double g = net.GRAVU;
    const double DTS = DTH * 3600.0;
    const double TOLQ = nxc * net.TOLH;
    // The scheme is implicit: the boundary values are those at the end of the step.
    const double tbc = THOUR + DTH;

    if (!w.ready) {
        for (Array1<double>* a : {&w.RHS, &w.DQ, &w.SUB, &w.DIAG, &w.SUP, &w.GAM, &w.D1, &w.D2, &w.RES, &w.QLAW})
            a->resize(nxc, 0.0);
        for (Array1<int>* a : {&w.DRY, &w.FILM, &w.HELD, &w.FREED, &w.EDGE}) a->resize(nxc, 0);
        w.ready = true;
    }
    if (w.SQIT.size() != net.NEWTON) w.SQIT.resize(net.NEWTON, 0.0);
    net.ISTOP = 0;
    net.ITERS = 0;
    for (int k = 1; k <= nxc; ++k) w.FILM(k) = w.HELD(k) = w.FREED(k) = 0;
    // Cells dry at the start of the step are wetted once they hold some water, and stay wet
    // for the step: a law that changed back and forth at the edge of the water would keep
    // the iteration from settling.
    for (int k = f; k <= l; ++k) {
        const SecProp& o = net.PROPOLD(k)(PROP_WHOLE);
        w.DRY(k) = o.ISTATP == -1 || o.AP + o.AIP < DRY_AREA ? 1 : 0;
    }
    // A face beside a dry cell or a film of water a few hundredths of a foot deep at the
    // start of the step is the edge of the water for the step: it carries no inertia and
    // takes the conveyance of the cell whose water surface stands higher, so that its flow
    // follows the slope of the water surface and the friction.
    for (int k = f + 1; k <= l; ++k) {
        const SecProp &ou = net.PROPOLD(k - 1)(PROP_WHOLE), &od = net.PROPOLD(k)(PROP_WHOLE);
        const auto shallow = [&](const SecProp& o) { return area(o) < SHALLOW * std::max(width(o), 1e-10); };
        w.EDGE(k) = w.DRY(k - 1) != 0 || w.DRY(k) != 0 || shallow(ou) || shallow(od) ? 1 : 0;
    }

    LATERAL_MOD::LATERALF(s, THOUR);
    for (int k = 1; k < nxc && k <= run.QLAT.size(); ++k) net.PROPNEW(k)(PROP_WHOLE).QLATP = run.QLAT(k);

    // A cell that is draining and at its film, or that would give all its water at the
    // rate the step starts with, keeps its film by the face the water leaves it through.
    // The upstream end keeps its inflow, and a cell held at a boundary stage needs no film.
    for (int k = f; k <= l; ++k) {
        if ((k == f && UP.type == 1) || (k == l && DN.type == 1)) continue;
        const SecProp& o = net.PROPOLD(k)(PROP_WHOLE);
        const double qin = net.PROPOLD(k)(PROP_WHOLE).QP, qout = net.PROPOLD(k + 1)(PROP_WHOLE).QP;
        const double out = qout - qin - net.PROPNEW(k)(PROP_WHOLE).QLATP;
        if (out <= 0.0) continue;
        const double A = o.AP + o.AIP;
        if (A > DRY_AREA && A - DTS * out / net.XCNET(k).RLC >= AMIN) continue;
        const int face = qout > 0.0 ? k + 1 : k;
        if (face == f || w.HELD(face) != 0) continue;
        w.FILM(k) = face;
        w.HELD(face) = k;
    }

    const auto New = [&](int k) -> SecProp& { return net.PROPNEW(k)(PROP_WHOLE); };
    const auto Old = [&](int k) -> const SecProp& { return net.PROPOLD(k)(PROP_WHOLE); };
    PropGroup target; // a boundary cell at its prescribed stage

    // A stage boundary holds the cell next to it at the stage of the table, which must not
    // lie below the bed (beyond the rounding of the table's interpolation); at the bed the
    // cell keeps its film.
    const auto boundary_stage = [&](const BoundaryTable& b, int cell, bool upstream) {
        const double z = BC_INTERP(b.V, b.T, tbc, static_cast<int>(b.T.size()), 2);
        section_at(s, cell, z, target);
        const double bed = target(PROP_WHOLE).ZBOT;
        if (z < bed - STAGE_ROUNDING) STAGE_BELOW_BED(s, "unsteady_flow", upstream, cell, z, bed, tbc);
        return std::max(area(target(PROP_WHOLE)), AMIN);
    };

    for (int it = 1; it <= net.NEWTON; ++it) {
        net.ITERS = it;
        for (int k = 1; k <= nxc; ++k) w.RHS(k) = w.SUB(k) = w.DIAG(k) = w.SUP(k) = w.DQ(k) = 0.0;

        // Continuity of every cell.
        for (int k = f; k <= l; ++k) {
            const PropGroup& pn = net.PROPNEW(k);
            const PropGroup& po = net.PROPOLD(k);
            const NetSection& xc = net.XCNET(k);
            if (w.DRY(k) != 0 && pn(PROP_WHOLE).ISTATP == 0 && area(pn(PROP_WHOLE)) > 2.0 * DRY_AREA) w.DRY(k) = 0;
            double L = xc.RLC;
            if (w.DRY(k) == 0 && pn(PROP_WHOLE).KP > 1e-10)
                L = (pn(PROP_LEFT).KP * xc.RLL + pn(PROP_RIGHT).KP * xc.RLR + pn(PROP_MAIN).KP * xc.RLC) /
                    pn(PROP_WHOLE).KP;
            w.D1(k) = th * DTS / L;
            w.D2(k) = -w.D1(k);
            const double storage = (xc.RLC * (area(po(PROP_MAIN)) - area(pn(PROP_MAIN))) +
                                    xc.RLL * (area(po(PROP_LEFT)) - area(pn(PROP_LEFT))) +
                                    xc.RLR * (area(po(PROP_RIGHT)) - area(pn(PROP_RIGHT)))) /
                                   L;
            const double inflow = (1.0 - th) * (Old(k).QP - Old(k + 1).QP) + th * (New(k).QP - New(k + 1).QP) +
                                  New(k).QLATP;
            w.RES(k) = storage + DTS / L * inflow;
        }

        // Momentum flux of every wet cell, from the mean of its two faces.
        const auto flux = [&](int k) {
            if (w.DRY(k) != 0) return Flux{};
            return FLUX(New(k).QP, New(k + 1).QP, Old(k).QP, Old(k + 1).QP, area(New(k)), area(Old(k)), th,
                        New(k).BETP > 0.0 ? New(k).BETP : 1.0);
        };
        // The same from the face the water enters the cell by.
        const auto donor = [&](int k, int face) {
            if (w.DRY(k) != 0) return DonorFlux{};
            return donor_flux(New(face).QP, Old(face).QP, area(New(k)), area(Old(k)), th,
                              New(k).BETP > 0.0 ? New(k).BETP : 1.0);
        };

        // Boundary faces: Q(k) + dQ(k) = QB + CU dA(k-1) + CD dA(k), or a prescribed cell stage.
        const auto boundary_row = [&](int k, const BoundaryTable& b, bool upstream) {
            const int cell = upstream ? k : k - 1;
            const double q = New(k).QP;
            const int n = static_cast<int>(b.T.size());
            switch (b.type) {
            case 2: {
                double qb = BC_INTERP(b.V, b.T, tbc, n, 2);
                // The upstream end takes in water, and no less than the least inflow allowed.
                if (upstream) qb = std::max(qb, QMINUP);
                w.DIAG(k) = 1.0;
                w.RHS(k) = qb - q;
                w.QLAW(k) = qb;
                break;
            }
            case 1: {
                // The cell next to the face reaches the prescribed stage: its area change is fixed.
                const double dA = boundary_stage(b, cell, upstream) - area(New(cell));
                if (upstream) {
                    w.DIAG(k) = w.D1(cell);
                    w.SUP(k) = w.D2(cell);
                } else {
                    w.SUB(k) = w.D1(cell);
                    w.DIAG(k) = w.D2(cell);
                }
                w.RHS(k) = dA - w.RES(cell);
                w.QLAW(k) = q;
                break;
            }
            case 3:
            case 9:
            case 4: {
                if (b.type == 4 && upstream) refuse_boundary(s, b.type);
                const double v = area(New(cell)) > 0.0 ? 0.5 * (New(cell).QP + New(cell + 1).QP) / area(New(cell)) : 0.0;
                const StageFlow sf = stage_flow(s, b, cell, v);
                if (upstream) {
                    w.DIAG(k) = 1.0 - sf.dQdA * w.D1(cell);
                    w.SUP(k) = -sf.dQdA * w.D2(cell);
                } else {
                    w.SUB(k) = -sf.dQdA * w.D1(cell);
                    w.DIAG(k) = 1.0 - sf.dQdA * w.D2(cell);
                }
                w.RHS(k) = sf.Q - q + sf.dQdA * w.RES(cell);
                w.QLAW(k) = sf.Q;
                break;
            }
            default: refuse_boundary(s, b.type);
            }
        };
        boundary_row(f, UP, true);
        boundary_row(l + 1, DN, false);

        // Momentum of the interior faces.
        for (int k = f + 1; k <= l; ++k) {
            const int u = k - 1, d = k;
            const SecProp &un = New(u), &dn = New(d), &uo = Old(u), &dO = Old(d);
            const double Q = New(k).QP;
            const double QT = th * Q + (1.0 - th) * Old(k).QP;
            const bool dry_u = w.DRY(u) != 0, dry_d = w.DRY(d) != 0;
            if (dry_u && dry_d) {
                // No water on either side: the face carries nothing.
                w.DIAG(k) = 1.0;
                w.RHS(k) = -QT / th;
                w.QLAW(k) = 0.0;
                continue;
            }
            const double DX = net.XCNET(k).DXC;
            const double Au = th * area(un) + (1.0 - th) * area(uo);
            const double Ad = th * area(dn) + (1.0 - th) * area(dO);
            const double Tnu = width(un) > 1e-10 ? width(un) : extent(s, u);
            const double Tnd = width(dn) > 1e-10 ? width(dn) : extent(s, d);
            const double Ku = th * un.KP + (1.0 - th) * uo.KP;
            const double Kd = th * dn.KP + (1.0 - th) * dO.KP;
            const double dKu = un.DKP / Tnu, dKd = dn.DKP / Tnd; // dK/dA at the new time
            const double zu = th * un.WSP + (1.0 - th) * uo.WSP;
            const double zd = th * dn.WSP + (1.0 - th) * dO.WSP;

            // Froude number of the face from the faster-flowing cell: |Q| / (A sqrt(g A/T)).
            double Fr = 0.0, dFrAu = 0.0, dFrAd = 0.0;
            const auto froude = [&](double A, double T, double dTdz, double Tn, double& dFrA) {
                if (A <= 0.0 || T <= 0.0) return;
                const double fr = std::fabs(QT) / std::sqrt(g * A * A * A / T);
                if (fr > Fr) {
                    Fr = fr;
                    dFrAu = dFrAd = 0.0;
                    dFrA = th * fr * (-1.5 / A + 0.5 * (dTdz / Tn) / T);
                }
            };
            // The inertia reduction of the run's option, and the share of the face's
            // conveyance and momentum flux taken from the cell the water comes from: none in
            // slow flow, all of it from critical flow on, where no information travels
            // against the flow. Both laws are rounded off about critical flow, so that the
            // iteration meets a smooth system.
            double sig = 0.0, dsig = 0.0, psi = 1.0, dpsi = 0.0, dFrQ = 0.0;
            bool down = zu >= zd;
            if (w.EDGE(k) == 0) {
                froude(Au, th * width(un) + (1.0 - th) * width(uo), un.DTP, Tnu, dFrAu);
                froude(Ad, th * width(dn) + (1.0 - th) * width(dO), dn.DTP, Tnd, dFrAd);
                dFrQ = QT != 0.0 ? th * Fr / QT : 0.0;
                double slope = 0.0;
                sig = 1.0;
                if (Fr > 0.01 && IOPT == 2) {
                    sig = soft_floor(1.0 - std::pow(Fr, 5), slope);
                    dsig = -5.0 * std::pow(Fr, 4) * slope;
                } else if (Fr > 0.01) {
                    sig = 1.0 - soft_floor(1.0 - 1.0 / (Fr * Fr), slope);
                    dsig = -2.0 / (Fr * Fr * Fr) * slope;
                }
                psi = 1.0 - soft_floor(1.0 - std::pow(Fr, 5), slope);
                dpsi = 5.0 * std::pow(Fr, 4) * slope;
                down = QT >= 0.0;
            }

            // Face conveyance: the mean of the two cells blended toward the upstream cell's.
            const double mean = 0.5 * (Ku + Kd);
            const double Kup = down ? Ku : Kd;
            const double KF = std::max(mean + psi * (Kup - mean), 1e-10);
            const double dKF_Q = (Kup - mean) * dpsi * dFrQ;
            const double dKF_Au = (0.5 * (1.0 - psi) + (down ? psi : 0.0)) * th * dKu + (Kup - mean) * dpsi * dFrAu;
            const double dKF_Ad = (0.5 * (1.0 - psi) + (down ? 0.0 : psi)) * th * dKd + (Kup - mean) * dpsi * dFrAd;
            const double SF = QT * std::fabs(QT) / (KF * KF);
            const double dSF_Q = 2.0 * th * std::fabs(QT) / (KF * KF) - 2.0 * SF / KF * dKF_Q;
            const double dSF_Au = -2.0 * SF / KF * dKF_Au;
            const double dSF_Ad = -2.0 * SF / KF * dKF_Ad;

            // Driving slope: the slope of the water surface less the friction.
            const double Sd = (zu - zd) / DX - SF;
            const double dSd_Q = -dSF_Q;
            const double dSd_Au = th / (Tnu * DX) - dSF_Au;
            const double dSd_Ad = -th / (Tnd * DX) - dSF_Ad;

            // Momentum fluxes of the two cells: from the mean of each cell's faces, blended
            // toward the flux of the water entering by the upstream face.
            const Flux Fu = flux(u), Fd = flux(d);
            const DonorFlux Uu = donor(u, down ? k - 1 : k), Ud = donor(d, down ? k : k + 1);
            const double dc = Fd.FM - Fu.FM, dup = Ud.FM - Uu.FM;
            const double dflux = dc + psi * (dup - dc);
            const double jump = (dup - dc) * dpsi;
            const double dflux_Qm = -(1.0 - psi) * Fu.DFQ1 - (down ? psi * Uu.DFQ : 0.0);
            const double dflux_Q = (1.0 - psi) * (Fd.DFQ1 - Fu.DFQ2) + psi * (down ? Ud.DFQ : -Uu.DFQ) + jump * dFrQ;
            const double dflux_Qp = (1.0 - psi) * Fd.DFQ2 + (down ? 0.0 : psi * Ud.DFQ);
            const double dflux_Au = -(1.0 - psi) * Fu.DFA - psi * Uu.DFA + jump * dFrAu;
            const double dflux_Ad = (1.0 - psi) * Fd.DFA + psi * Ud.DFA + jump * dFrAd;

            const double AF = 0.5 * (Au + Ad);
            const double inertia = (Q - Old(k).QP) / DTS + dflux / DX;
            const double G = sig * inertia - g * AF * Sd;
            const double G_Qm = sig * dflux_Qm / DX;
            const double G_Qp = sig * dflux_Qp / DX;
            const double G_Q = sig * (1.0 / DTS + dflux_Q / DX) + inertia * dsig * dFrQ - g * AF * dSd_Q;
            const double G_Au = sig * dflux_Au / DX + inertia * dsig * dFrAu - 0.5 * g * th * Sd - g * AF * dSd_Au;
            const double G_Ad = sig * dflux_Ad / DX + inertia * dsig * dFrAd - 0.5 * g * th * Sd - g * AF * dSd_Ad;

            w.SUB(k) = G_Qm + G_Au * w.D1(u);
            w.DIAG(k) = G_Q + G_Au * w.D2(u) + G_Ad * w.D1(d);
            w.SUP(k) = G_Qp + G_Ad * w.D2(d);
            w.RHS(k) = -G - G_Au * w.RES(u) - G_Ad * w.RES(d);
            // The discharge the row would give at the present stages.
            w.QLAW(k) = std::fabs(G_Q) > 1e-30 ? Q - G / G_Q : Q;
        }

        // A held cell keeps its film: the row of the face it drains by states that its area
        // ends at the film, whatever more the face's own law would take out. A held cell
        // whose face would, by its own law, take out less than the hold does is filling,
        // not drying: it is let go, once in the step.
        for (int k = f; k <= l + 1; ++k) {
            const int c = w.HELD(k);
            if (c == 0) continue;
            const double q = New(k).QP;
            if (w.FREED(c) == 0 && (k == c + 1 ? w.QLAW(k) < q - net.TOLH : w.QLAW(k) > q + net.TOLH)) {
                w.HELD(k) = w.FILM(c) = 0;
                w.FREED(c) = 1;
                continue;
            }
            w.SUB(k) = w.DIAG(k) = w.SUP(k) = 0.0;
            if (k == c) {
                w.DIAG(k) = w.D1(c);
                w.SUP(k) = w.D2(c);
            } else {
                w.SUB(k) = w.D1(c);
                w.DIAG(k) = w.D2(c);
            }
            w.RHS(k) = AMIN - area(New(c)) - w.RES(c);
        }

        if (THOMP_MOD::THOMPSON(w.SUB, w.DIAG, w.SUP, w.RHS, w.DQ, f, l + 1, w.GAM) != 0) {
            net.ISTOP = 3;
            return;
        }

        // New discharges, and the stages that hold the cells' new areas. A correction that
        // would empty a cell is shortened, all of it alike, so that the cell gives at most
        // half of its water above the film in the iteration.
        double SQ = 0.0, SA = 0.0, worst = -1.0, lambda = 1.0;
        for (int k = f; k <= l + 1; ++k) {
            SQ += std::fabs(w.DQ(k));
            if (std::fabs(w.DQ(k)) > worst) {
                worst = std::fabs(w.DQ(k));
                w.WORST = k;
            }
        }
        for (int k = f; k <= l; ++k) {
            const double moved = w.D1(k) * w.DQ(k) + w.D2(k) * w.DQ(k + 1);
            const double A = area(New(k));
            SA += std::fabs(moved + w.RES(k));
            if (A + moved + w.RES(k) >= AMIN || moved >= 0.0) continue;
            const double floor = AMIN + 0.5 * (A - AMIN);
            lambda = std::min(lambda, std::max((floor - A - w.RES(k)) / moved, MIN_SHORTENING));
        }
        for (int k = l + 1; k >= f; --k) New(k).QP += lambda * w.DQ(k);
        for (int k = l; k >= f; --k) {
            const double moved = w.D1(k) * w.DQ(k) + w.D2(k) * w.DQ(k + 1);
            const double AS = std::max(area(New(k)) + w.RES(k) + lambda * moved, AMIN);
            if (!HOLD_AREA(s, k, AS, net.PROPNEW(k))) {
                net.ISTOP = 2;
                w.WORST = k;
                return;
            }
        }
        New(l + 1).WSP = New(l).WSP;

        w.SQIT(it) = SQ;
        w.SQ = SQ;
        w.SA = SA;
        if (SA < TOLQ && SQ < TOLQ) return;
    }
    net.ISTOP = 1;
}

} // namespace UNSTEADY_FLOW_MOD

} // namespace torven
