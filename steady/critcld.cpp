#include <cmath>

#include "geometry/geometry.hpp"
#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"

namespace torven {

namespace {

// Residual of the critical-flow condition for discharge Q in a section of the given
// properties: 1 - Q^2 T alpha / (g A^3), negative below critical depth and positive above.
double critical_residual(double Q, const CriticalRung& p)
{
    const double A = p.AREA;
    return 1.0 - Q * Q * p.TWIDTH * p.ALPHA / (GRAV_CRIT * A * A * A);
}

// Critical stage of section I for its discharge, with the critical slope; with `trace`
// every halving goes to the diagnostic file. With `halving` the stage is the midpoint at
// which the halving stops, as the table of critical depths shows it; without (a fixed bed,
// a step that prints no table), once the bracket is smooth, the root itself. Writes the critical results of section I and nothing
// the normal-depth search reads or writes.
void critical_search(ModelState& s, int I, double TOL, bool trace, bool halving)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& dbg = s.files.dbg;
    constexpr const char* TRACE = "(A,ES12.4,2I5)";
    // The section properties take a stage below 0.001 ft as "no stage" and fall back
    // on the critical stage; during the search that must not be the last flow's.
    hyd.WSEC(I) = 0.0;
    const double Q = hyd.QSEC(I);
    double K = 0.0;
    // Upper bound: a stage well above the section where the flow is subcritical.
    double zu = 0.0, Fu = -1.0;
    for (int n = 1; n <= 3; ++n) {
        zu = geo.ZMAX(I) + 20.0 * n;
        const CriticalRung p = critical_rung(s, I, n, zu);
        Fu = critical_residual(Q, p);
        K = p.CONV;
        if (trace) {
            dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...WSE1, ISTA, KOUNT2 =", zu, I, n));
            dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...  F1, ISTA, KOUNT2 =", Fu, I, n));
        }
        if (Fu >= 0.0) break;
    }

    double result = zu;
    if (Fu >= 0.0) {
        // Halving from the thalweg as long as a point of the section lies inside the
        // bracket: there the residual may jump or turn and hold more than one root,
        // and the halving decides which. The stages of these first halvings are the
        // same for every flow, so their properties are kept. Once no point lies inside,
        // the residual is smooth and its one root is found by Newton steps.
        double zl = geo.THALWEG(I);
        bool fast = !trace;
        // Once the root and the residual's slope and curvature there are known, the
        // halving goes on as before but evaluates the residual only where it decides
        // something: where it comes near the tolerance. Elsewhere its sign is that of the
        // distance to the root, and whether it is within the tolerance is plain from it.
        // The root search works on t = -ln(1 - residual), close to 3 ln(depth): nearly
        // straight, with the same root and sign; |residual| <= TOL where tlo <= t <= thi.
        bool emulate = false;
        SmoothRoot root;
        const double tlo = -log_one_plus(TOL), thi = -log_one_plus(-TOL);
        Verdicts verdict(root, tlo, thi);
        double zprev = 0.0, zm = zu;
        double zk = zu; // stage of the conveyance K
        for (int m = 1; m <= 50; ++m) {
            if (fast && !emulate && m > 1 && !outline_changes(s, I, zl, zu, 0.0)) {
                // The conveyance and its rate at the last stage evaluated.
                double z_eval = 0.0, K_eval = 0.0, dK_eval = 0.0;
                const auto f = [&](double z, double& t, double& dt) {
                    StageSlopes d;
                    const SectionProps p = stage_props(s, I, z, true, &d);
                    if (!d.KNOWN) return false;
                    z_eval = z;
                    K_eval = p.CONV;
                    dK_eval = d.CONV;
                    const CriticalRung c = {true, z, p.AREA, p.AREA / p.HDEPTH, p.ALPHA, p.CONV};
                    t = -std::log(1.0 - critical_residual(Q, c));
                    dt = 3.0 * d.AREA / p.AREA - d.TWIDTH / c.TWIDTH - d.ALPHA / p.ALPHA;
                    return true;
                };
                // First guess: from the last critical stage of the section, else where a
                // section shaped like the upper bound's would be critical (the residual
                // goes as the inverse cube of the depth).
                double curve = 0.0;
                double guess = predicted_stage(s, I, true, Q, zl, zu, curve);
                if (std::isnan(guess)) guess = geo.THALWEG(I) + (zu - geo.THALWEG(I)) * std::cbrt(1.0 - Fu);
                emulate = newton_root(f, zl, zu, guess, curve, 0.01 * TOL, root);
                if (emulate) verdict = Verdicts(root, tlo, thi);
                if (emulate) remember_root(s, I, true, Q, root.z, root.slope, root.curve);
                fast = emulate; // otherwise halving goes on, evaluating every midpoint
                if (emulate && !halving) {
                    // The last Newton step is short enough for the conveyance to follow its
                    // rate over it (the critical slope to far below a millionth).
                    zm = root.z;
                    K = K_eval + dK_eval * (zm - z_eval);
                    break;
                }
            }
            if (emulate) {
                // Far from the root the halving follows its side, and nothing else decides.
                for (; m <= 50; ++m) {
                    const double zt = 0.5 * (zu + zl);
                    const int side = verdict.far_side(zt);
                    if (side == 0 || (m >= 2 && std::fabs(zt - zprev) <= TOL)) break;
                    if (Fu * side >= 0.0) {
                        zu = zt;
                        Fu = side;
                    } else {
                        zl = zt;
                    }
                    zm = zprev = zt;
                }
                if (m > 50) break;
            }
            zm = 0.5 * (zu + zl);
            double Fm = 0.0;
            bool exact = !emulate;
            if (emulate) {
                const int v = verdict(zm);
                if (v == 2) exact = true;
                else Fm = v; // its sign, and 0 within the tolerance
            }
            if (exact) {
                const CriticalRung p = fast && !emulate ? critical_rung(s, I, 3 + m, zm) : critical_props(s, I, zm);
                Fm = critical_residual(Q, p);
                K = p.CONV;
                zk = zm;
            }
            if (trace) {
                dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...WSEAV, ISTA, KOUNT =", zm, I, m));
                dbg.put(layout(TRACE, " IN SUBROUTINE CRITCLD...  FAV, ISTA, KOUNT =", Fm, I, m));
            }
            const double zlast = zm;
            if (m >= 2 && std::fabs(zm - zprev) <= TOL) {
                zm = 0.5 * (zu + zprev);
                if (zk != zlast) K = stage_conveyance(s, I, zlast);
                break;
            }
            if (std::fabs(Fm) <= TOL) {
                if (zk != zlast) K = stage_conveyance(s, I, zlast);
                break;
            }
            if (Fu * Fm >= 0.0) {
                zu = zm;
                Fu = Fm;
            } else {
                zl = zm;
            }
            zprev = zm;
        }
        result = zm;
    }

    hyd.WSEC(I) = result;
    hyd.YC(I) = result - geo.THALWEG(I);
    hyd.YSEQ(I) = hyd.YC(I);
    hyd.WSEQ(I) = result;
    hyd.SLOPEC(I) = (Q / K) * (Q / K);
}

void table_head(ModelState& s)
{
    constexpr const char* HEAD_EN =
        "(/,25X,'  CRITICAL        CRITICAL ',/,25X,' DEPTH (ft)     W.S.ELV.(ft)',/,24X,' ****************************')";
    constexpr const char* HEAD_SI =
        "(/,25X,'  CRITICAL        CRITICAL ',/,25X,'  DEPTH (m)      W.S.ELV.(m)',/,24X,' ****************************')";
    s.files.dbg.put(layout(s.opts.METRIC ? HEAD_SI : HEAD_EN));
}

constexpr const char* ROW = "(24X,ES12.4,4X,ES12.5)";
void table_row(ModelState& s, const ParsedLayout& row, int I)
{
    auto& hyd = s.hyd;
    const double unit = s.opts.METRIC ? FT_TO_M : 1.0;
    s.files.dbg.put(row(hyd.YC(I) * unit, hyd.WSEC(I) * unit));
}

} // namespace

void critical_stages(ModelState& s, double TOL)
{
    // The halving is followed to its end where the table shows its stages.
    const bool halving = s.run.IPRINT >= 1 || !roots_to_tolerance(s);
    for (int I = 1; I <= s.dims.NSEC; ++I) critical_search(s, I, TOL, false, halving);
}

void critical_table(ModelState& s)
{
    if (s.run.IPRINT < 1) return;
    table_head(s);
    const ParsedLayout row(ROW);
    for (int I = 1; I <= s.dims.NSEC; ++I) table_row(s, row, I);
}

void CRITCLD(ModelState& s, double TOL)
{
    prepare_searches(s);
    // The trace shows every halving: with it the search halves to the end, and each
    // section's row follows its halvings.
    if (s.run.IPRINT < 4) {
        critical_stages(s, TOL);
        critical_table(s);
        return;
    }
    table_head(s);
    const ParsedLayout row(ROW);
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        critical_search(s, I, TOL, true, true);
        table_row(s, row, I);
    }
}

} // namespace torven
