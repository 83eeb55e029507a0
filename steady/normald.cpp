#include <cmath>
#include <limits>

#include "geometry/geometry.hpp"
#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"

namespace torven {

namespace {

constexpr double NO_NORMAL_FROUDE = 0.001;  // FROUDE of a section without normal depth

// Rates of change with the stage of what the uniform-flow balance reads of one section.
struct BalanceSlopes {
    double AREA = 0.0;  // ft^2/ft
    double CONV = 0.0;  // ft^3/s/ft
    double ALPHA = 0.0; // 1/ft
};

// Energy balance of uniform flow at stage z of section I from the properties in p: the bed
// slope less the loss gradient over one reach with the water surface parallel to the bed.
// With `self` the section is its own partner (friction slope only); otherwise the upstream
// neighbour stands at the parallel stage and the eddy loss between the two counts too. The
// kinetic-energy coefficients count only where the areas differ: `wants_alpha` is set where
// they are needed and p lacks them. With d1 and d2 (the rates of the section and of its
// partner) the balance's own rate of change goes to `rate`.
double uniform_balance(ModelState& s, int I, bool self, const NormalRung& p, bool& wants_alpha,
                       const BalanceSlopes* d1 = nullptr, const BalanceSlopes* d2 = nullptr, double* rate = nullptr)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const double A1 = p.A1, K1 = p.K1;
    wants_alpha = false;
    if (self) {
        const double HF = FRLOSS(s, geo.DXNEXT(I), I, I, K1, K1);
        // Every average of a section's slope with itself is the slope: HF goes as K^-2.
        if (rate != nullptr) *rate = 2.0 * HF * d1->CONV / K1 / geo.DXNEXT(I);
        return geo.BSLOPE(I) - HF / geo.DXNEXT(I);
    }
    const int P = I - 1;
    const double DX = geo.DXNEXT(P);
    const double A2 = p.A2, K2 = p.K2;
    const double HF = FRLOSS(s, DX, P, I, K2, K1);
    double dHF = 0.0;
    if (rate != nullptr) {
        // The friction slopes go as K^-2.
        const double Sf1 = (hyd.QSEC(P) / K2) * (hyd.QSEC(P) / K2), Sf2 = (hyd.QSEC(I) / K1) * (hyd.QSEC(I) / K1);
        const double dSf1 = -2.0 * Sf1 * d2->CONV / K2, dSf2 = -2.0 * Sf2 * d1->CONV / K1;
        switch (s.opts.IOPTFR) {
        case 1: dHF = DX * 0.5 * (dSf1 + dSf2); break;
        case 2: dHF = -HF * (d2->CONV / K2 + d1->CONV / K1); break;
        case 3: dHF = -2.0 * HF * (d2->CONV + d1->CONV) / (K2 + K1); break;
        default: {
            const double sum = Sf1 + Sf2;
            dHF = sum > 0.0 ? DX * 2.0 * (dSf1 * Sf2 * Sf2 + dSf2 * Sf1 * Sf1) / (sum * sum) : 0.0;
        }
        }
    }
    double CE = 0.0;
    if ((A1 - A2) / A2 > 0.001) CE = 0.3;
    else if ((A2 - A1) / A1 > 0.001) CE = 0.1;
    if (CE == 0.0) {
        if (rate != nullptr) *rate = -dHF / DX;
        return geo.BSLOPE(I) - (HF + 0.0) / DX;
    }
    if (!p.HAS_ALPHA1 || !p.HAS_ALPHA2) {
        wants_alpha = true;
        return 0.0;
    }
    const double V1 = hyd.QSEC(I) / A1;
    const double V2 = hyd.QSEC(P) / A2;
    const double X = p.ALPHA2 * V2 * V2 - p.ALPHA1 * V1 * V1;
    const double HE = CE * std::fabs(X) / TWO_GRAV_NORMAL;
    if (rate != nullptr) {
        const double dX = V2 * V2 * (d2->ALPHA - 2.0 * p.ALPHA2 * d2->AREA / A2) -
                          V1 * V1 * (d1->ALPHA - 2.0 * p.ALPHA1 * d1->AREA / A1);
        const double dHE = CE * (X >= 0.0 ? dX : -dX) / TWO_GRAV_NORMAL;
        *rate = -(dHF + dHE) / DX;
    }
    return geo.BSLOPE(I) - (HF + HE) / DX;
}

// The balance at stage z of section I, from rung k of its search (0: made afresh, not
// kept). `alpha` says whether to compute the kinetic-energy coefficients with the other
// properties; it becomes true once they were wanted. With `tol`, only whether the balance
// lies within tol of zero, and otherwise its sign, are wanted: a kept rung gives them from
// its loss gradient over the squared discharge wherever the balance stands clear of those
// bounds by far more than the round-off between the two ways of computing it.
double uniform_residual(ModelState& s, int I, double z, bool self, int k, bool& alpha, double tol = -1.0)
{
    const auto& hyd = s.hyd;
    const double z2 = self ? 0.0 : z + s.geometry.BSLOPE(I) * s.geometry.DXNEXT(I - 1);
    const double S0 = s.geometry.BSLOPE(I);
    const double Q = hyd.QSEC(I);
    const double ratio = self ? 0.0 : hyd.QSEC(I - 1) / Q;
    const int pair = self ? 1 : 2;
    const bool decide = tol >= 0.0 && k > 0 && Q > 0.0;
    NormalRung* r = decide ? kept_normal_rung(s, I, k, z, !self, z2) : nullptr;
    if (r != nullptr) {
        if (r->LOSSPAIR == pair && r->QRATIO == ratio) {
            const double loss = r->LOSSQ * Q * Q;
            const double G = S0 - loss;
            if (std::fabs(std::fabs(G) - tol) > 1e-9 * (S0 + loss)) return G;
        }
    }
    NormalRung p = k > 0 ? normal_rung(s, I, k, z, !self, z2, alpha) : normal_props(s, I, z, !self, z2, alpha);
    bool wants = false;
    double G = uniform_balance(s, I, self, p, wants);
    if (wants) {
        alpha = true;
        p = k > 0 ? normal_rung(s, I, k, z, !self, z2, true) : normal_props(s, I, z, !self, z2, true);
        G = uniform_balance(s, I, self, p, wants);
    }
    if (decide && std::isfinite(G)) {
        if (r == nullptr) r = kept_normal_rung(s, I, k, z, !self, z2); // made just now
        if (r != nullptr) {
            r->LOSSPAIR = pair;
            r->LOSSQ = (S0 - G) / (Q * Q);
            r->QRATIO = ratio;
        }
    }
    return G;
}

// The balance and its rate of change at stage z of section I, from the stage tables; false
// where they do not give the rates.
bool uniform_residual_rate(ModelState& s, int I, double z, bool self, bool& alpha, double& G, double& rate)
{
    const int P = I - 1;
    const double z2 = self ? 0.0 : z + s.geometry.BSLOPE(I) * s.geometry.DXNEXT(P);
    for (int pass = 0; pass < 2; ++pass) {
        NormalRung p;
        StageSlopes e1, e2;
        const SectionProps p1 = stage_props(s, I, z, alpha, &e1);
        p.A1 = p1.AREA;
        p.K1 = p1.CONV;
        p.ALPHA1 = p1.ALPHA;
        p.HAS_ALPHA1 = alpha;
        if (!e1.KNOWN) return false;
        if (!self) {
            const SectionProps p2 = stage_props(s, P, z2, alpha, &e2);
            p.A2 = p2.AREA;
            p.K2 = p2.CONV;
            p.ALPHA2 = p2.ALPHA;
            p.HAS_ALPHA2 = alpha;
            p.HAS_PARTNER = true;
            if (!e2.KNOWN) return false;
        }
        const BalanceSlopes d1 = {e1.AREA, e1.CONV, e1.ALPHA}, d2 = {e2.AREA, e2.CONV, e2.ALPHA};
        bool wants = false;
        G = uniform_balance(s, I, self, p, wants, &d1, &d2, &rate);
        if (!wants) return true;
        alpha = true;
    }
    return false;
}

void table_head(ModelState& s)
{
    constexpr const char* BOX =
        "(/,/,18X,'    *************************************',/,18X,'    *   NORMAL DEPTH PROPERTIES TABLE   *',/,18X,'    *************************************')";
    constexpr const char* HEAD = "(/,2X,'STA.  BOTTOM     BOTTOM      FLOW     NORM FLOW','  FROUDE   NORMAL     NORMAL')";
    constexpr const char* UNITS_EN =
        "(3X,'ID  ELEVATION   SLOPE       AREA     VELOCITY','     N0.    DEPTH     W.S.ELV.',/,9X,'(ft)',17X,'(ft^2)     (ft/s)',14X,'(ft)       (ft)',/,80('*'))";
    constexpr const char* UNITS_SI =
        "(3X,'ID  ELEVATION   SLOPE       AREA     VELOCITY','     N0.    DEPTH     W.S.ELV.',/,10X,'(m)',18X,'(m^2)      (m/s)',14X,'(m)        (m)',/,80('*'))";
    auto& dbg = s.files.dbg;
    dbg.put(layout(BOX));
    dbg.put(layout(HEAD));
    dbg.put(layout(s.opts.METRIC ? UNITS_SI : UNITS_EN));
}

// The layouts of the table's rows, parsed once for the table.
constexpr const char* ROW = "(I4,ES12.5,3(ES11.3),F7.3,ES11.3,ES12.5)";
constexpr const char* ROW_NO_ROOT = "(I4,ES12.5,3(ES11.3),F7.3,ES11.3,ES12.5,2X,'*')";
struct RowLayouts {
    ParsedLayout row{ROW};
    ParsedLayout no_root{ROW_NO_ROOT};
};

// The row of section I from its results; a section without normal depth shows a huge area
// and a vanishing velocity, marked when its bed falls but no root was found.
void table_row(ModelState& s, const RowLayouts& rows, int I)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const bool metric = s.opts.METRIC;
    const double unit = metric ? FT_TO_M : 1.0;
    const double unit_area = metric ? FT2_TO_M2 : 1.0;
    const bool none = hyd.WSEN(I) == NO_NORMAL_STAGE;
    const double A = none ? 99999.0 : hyd.AREA(I);
    const double V = none ? 0.001 : hyd.QSEC(I) / A;
    const ParsedLayout& row = none && geo.BSLOPE(I) > 0.0 ? rows.no_root : rows.row;
    s.files.dbg.put(row(I, geo.THALWEG(I) * unit, geo.BSLOPE(I), A * unit_area, V * unit, hyd.FROUDE(I),
                        hyd.YN(I) * unit, hyd.WSEN(I) * unit));
}

constexpr const char* TRACE_START = "(A,2(ES12.4))";
constexpr const char* TRACE_VALUE = "(A,ES12.4)";
constexpr const char* TRACE_BISECT = "(A,I5,2(ES12.4))";

// Whether a section can have a normal depth, and where its search starts.
enum class Bound { NoFallingBed = 0, NoRoot = 1, Found = 2 };

// The upper bound of the search of section I, where the residual has turned positive
// (kept in the section's search values), or why there is none. The pairing at the bound
// depends on whether the section upstream found a normal depth in this same profile,
// `upstream_found`. A section without normal depth gets its results here.
Bound normal_bound(ModelState& s, int I, bool self_only, bool upstream_found, bool trace)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& ns = s.nsearch;
    auto& dbg = s.files.dbg;
    Bound b = Bound::NoFallingBed;
    if (geo.BSLOPE(I) > 0.0) {
        if (trace) dbg.put(layout(TRACE_START, " In subroutine normald... WSEL2, G1(START) = ", geo.THALWEG(I), -0.1));
        bool alpha = false;
        double zu = 0.0, Gu = -1.0;
        for (int n = 1; n <= 3; ++n) {
            zu = geo.ZMAX(I) + 80.0 * n;
            const bool self = self_only || !upstream_found;
            // Evaluated in full: the bound's residual and whether the kinetic-energy
            // coefficients were wanted are kept with the section's search values.
            Gu = uniform_residual(s, I, zu, self, n, alpha);
            if (trace) {
                dbg.put(layout(TRACE_VALUE, " In subroutine NORMALD... WSEU2 = ", zu));
                dbg.put(layout(TRACE_VALUE, " In subroutine NORMALD... G1   = ", Gu));
            }
            if (Gu >= 0.0) break;
        }
        ns.ZU(I) = zu;
        ns.GU(I) = Gu;
        ns.ALPHA(I) = alpha ? 1 : 0;
        b = Gu < 0.0 ? Bound::NoRoot : Bound::Found;
    }
    ns.STATUS(I) = static_cast<int>(b);
    if (b != Bound::Found) {
        hyd.WSEN(I) = NO_NORMAL_STAGE;
        hyd.YN(I) = NO_NORMAL_DEPTH;
        hyd.ALPHA(I) = 1.0;
        hyd.FROUDE(I) = NO_NORMAL_FROUDE;
    }
    return b;
}

// The normal stage of section I from the bracket between its thalweg and its upper bound;
// with `trace` every halving goes to the diagnostic file. Where the table of normal depths
// shows it or the bed moves, the stage is the midpoint at which the halving stops; elsewhere,
// once the bracket is smooth, the root itself. Writes the normal results of section I and the kept
// entries of its own rows only.
void normal_search(ModelState& s, int I, bool self_only, bool trace)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& ns = s.nsearch;
    auto& dbg = s.files.dbg;
    // Lower bound at the thalweg, where the loss of so shallow a flow always exceeds the
    // bed drop.
    double zl = geo.THALWEG(I);
    double Gl = -0.1;
    bool alpha = ns.ALPHA(I) != 0;
    double zu = ns.ZU(I), Gu = ns.GU(I);
    int ku = static_cast<int>(std::lround((zu - geo.ZMAX(I)) / 80.0)); // rung of the upper bound, bound n at rung n

    // Halving from the thalweg as long as a point of the section, or of its partner
    // at the parallel stage, lies inside the bracket: there the residual may jump or
    // turn and hold more than one root (a compound section near bankfull has an
    // in-bank and an overbank normal depth), and the halving decides which. The
    // stages of these first halvings are the same for every flow, so their
    // properties are kept. Once no point lies inside, the residual is smooth and its
    // one root is found by Newton steps.
    const bool self = self_only || geo.BSLOPE(I - 1) <= 0.0;
    const double shift = self ? 0.0 : geo.BSLOPE(I) * geo.DXNEXT(I - 1);
    const auto smooth_between = [&](double lo, double hi) {
        return !outline_changes(s, I, lo, hi, 0.0) && (self || !outline_changes(s, I - 1, lo, hi, shift));
    };
    bool fast = !trace;
    const bool halving = trace || s.run.IPRINT >= 1 || !roots_to_tolerance(s);
    bool gu_known = false; // the upper bound's residual may come from another pairing
    // Once the root and the residual's slope and curvature there are known, the halving
    // goes on as before but evaluates the residual only where it decides something: where
    // it comes near the tolerance. Elsewhere its sign is that of the distance to the root,
    // and whether it is within the tolerance is plain from it. The root search works on
    // r = ln(S0 / (S0 - residual)), the logarithm of the bed slope over the loss gradient,
    // close to 10/3 ln(depth): nearly straight, with the same root and sign;
    // |residual| <= GTOL where rlo <= r <= rhi.
    constexpr double GTOL = 1.0e-7;
    const double S0 = geo.BSLOPE(I);
    const double rlo = -log_one_plus(GTOL / S0);
    const double rhi = S0 > GTOL ? -log_one_plus(-GTOL / S0) : std::numeric_limits<double>::infinity();
    bool emulate = false;
    SmoothRoot root;
    Verdicts verdict(root, rlo, rhi);
    double zm = 0.5 * (zl + zu);
    double zprev = zm;
    for (int kount = 1; kount <= 500; ++kount) {
        if (fast && !emulate && kount > 1 && smooth_between(zl, zu)) {
            const auto f = [&](double z, double& r, double& dr) {
                double G = 0.0, dG = 0.0;
                if (!uniform_residual_rate(s, I, z, self, alpha, G, dG)) return false;
                r = std::log(S0 / (S0 - G));
                dr = dG / (S0 - G);
                return true;
            };
            // First guess: from the last normal stage of the section, else where a wide
            // channel of the upper bound's conveyance would carry the flow uniformly (the
            // friction slope goes as depth^-10/3).
            const double Q = hyd.QSEC(I);
            double curve = 0.0;
            double guess = predicted_stage(s, I, false, Q, zl, zu, curve);
            if (std::isnan(guess)) {
                if (!gu_known) {
                    Gu = uniform_residual(s, I, zu, self, ku, alpha);
                    gu_known = true;
                }
                guess = geo.THALWEG(I) + (zu - geo.THALWEG(I)) * std::pow(std::max(S0 - Gu, 0.0) / S0, 0.3);
            }
            emulate = newton_root(f, zl, zu, guess, curve, 0.01 * GTOL / S0, root);
            if (emulate) verdict = Verdicts(root, rlo, rhi);
            if (emulate) remember_root(s, I, false, Q, root.z, root.slope, root.curve);
            fast = emulate; // otherwise halving goes on, evaluating every midpoint
            if (emulate && !halving) {
                zm = root.z;
                break;
            }
        }
        if (emulate) {
            // Far from the root the halving follows its side, and nothing else decides.
            for (; kount <= 500; ++kount) {
                const int side = verdict.far_side(zm);
                if (side == 0 || (kount >= 2 && std::fabs(zm - zprev) <= GTOL)) break;
                if (Gl * side > 0.0) {
                    zl = zm;
                    Gl = side;
                } else {
                    zu = zm;
                    Gu = side;
                    gu_known = false;
                    ku = 0;
                }
                zprev = zm;
                zm = 0.5 * (zl + zu);
            }
            if (kount > 500) break;
        }
        double G = 0.0;
        bool exact = !emulate;
        if (emulate) {
            const int v = verdict(zm);
            if (v == 2) exact = true;
            else G = v; // its sign, and 0 within the tolerance
        }
        const int km = fast && !emulate && kount + 3 <= ProfileCache::NRUNG ? kount + 3 : 0;
        if (exact) G = uniform_residual(s, I, zm, self, km, alpha, GTOL);
        if (trace) dbg.put(layout(TRACE_BISECT, " IN SUBROUTINE NORMALD... KOUNT, GAV, WSE2 =", kount, G, zm));
        if (std::fabs(G) <= GTOL || (kount >= 2 && std::fabs(zm - zprev) <= GTOL)) break;
        if (Gl * G > 0.0) {
            zl = zm;
            Gl = G;
        } else {
            zu = zm;
            Gu = G;
            gu_known = !emulate;
            ku = km;
        }
        zprev = zm;
        zm = 0.5 * (zl + zu);
    }

    const SectionProps pn = stage_props(s, I, zm, true);
    store_props(s, I, pn);
    const double A = pn.AREA, D = pn.HDEPTH;
    hyd.WSEN(I) = zm;
    hyd.YN(I) = zm - geo.THALWEG(I);
    const double V = hyd.QSEC(I) / A;
    hyd.FROUDE(I) = V / std::sqrt(GRAV_CRIT * D / hyd.ALPHA(I));
}

// A section is its own partner until a section with a falling bed has been met upstream
// of it: before that there is no reach above it to balance against. The first section
// with such a reach above it:
int first_paired(const ModelState& s)
{
    const auto& geo = s.geometry;
    for (int J = 1; J < s.dims.NSEC; ++J)
        if (geo.BSLOPE(J) > 0.0) return J + 1;
    return s.dims.NSEC + 1;
}

void size_search_values(ModelState& s)
{
    auto& ns = s.nsearch;
    if (ns.STATUS.size() == s.dims.NSEC) return;
    ns.STATUS.resize(s.dims.NSEC, 0);
    ns.ZU.resize(s.dims.NSEC, 0.0);
    ns.GU.resize(s.dims.NSEC, 0.0);
    ns.ALPHA.resize(s.dims.NSEC, 0);
}

bool found(const ModelState& s, int I) { return s.nsearch.STATUS(I) == static_cast<int>(Bound::Found); }

// What the search of a section takes the upstream section to have found before it is
// known: a normal depth wherever the bed of that section falls, as it almost always does.
bool presumed_found(const ModelState& s, int I) { return I > 1 && s.geometry.BSLOPE(I - 1) > 0.0; }

// The normal stage of every section, section after section; with a trace (`rows` given)
// every halving goes to the diagnostic file, each section's row after its halvings.
void normal_sections(ModelState& s, const RowLayouts* rows)
{
    size_search_values(s);
    const int paired = first_paired(s);
    const bool trace = rows != nullptr;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const bool upstream_found = I > 1 && found(s, I - 1);
        if (normal_bound(s, I, I < paired, upstream_found, trace) == Bound::Found)
            normal_search(s, I, I < paired, trace);
        if (trace) table_row(s, *rows, I);
    }
}

} // namespace

void normal_stages(ModelState& s) { normal_sections(s, nullptr); }

void prepare_normal_stages(ModelState& s) { size_search_values(s); }

void normal_stages_presumed(ModelState& s, int first, int last)
{
    const int paired = first_paired(s);
    for (int I = first; I <= last; ++I)
        if (normal_bound(s, I, I < paired, presumed_found(s, I), false) == Bound::Found)
            normal_search(s, I, I < paired, false);
}

void correct_normal_stages(ModelState& s)
{
    const int paired = first_paired(s);
    for (int I = paired; I <= s.dims.NSEC; ++I) {
        const bool upstream_found = found(s, I - 1);
        if (upstream_found == presumed_found(s, I)) continue;
        // Searched on a wrong presumption: again, as the sections in order would have.
        if (normal_bound(s, I, false, upstream_found, false) == Bound::Found) normal_search(s, I, false, false);
    }
}

void normal_table(ModelState& s)
{
    if (s.run.IPRINT < 1) return;
    table_head(s);
    const RowLayouts rows;
    for (int I = 1; I <= s.dims.NSEC; ++I) table_row(s, rows, I);
}

void NORMALD(ModelState& s)
{
    prepare_searches(s);
    // The trace shows every halving: with it the search halves to the end.
    if (s.run.IPRINT < 4) {
        normal_stages(s);
        normal_table(s);
        return;
    }
    table_head(s);
    const RowLayouts rows;
    normal_sections(s, &rows);
}

} // namespace torven
