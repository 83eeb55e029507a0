// Automatic control of the bed-change steps. The quasi-steady scheme moves the bed through
// the sub-steps of a time step on the hydraulics computed at its start. When the bed
// outruns them:
// - A bump of the bed makes the water shallower over it, the capacity larger and the
//   bump scour. Over an interval dt on frozen hydraulics a two-station wave of the bed is
//   multiplied by 1 - 2N, with the bed-wave number
//       N = m qs dt / (h |1 - Fr^2| (1 - p) dx),
//   m = -dln(qs)/dln(h) at the tube's discharge: past N = 1 the wave grows, past 0.5 it
//   changes sign from one interval to the next. The thickness qs dt / ((1 - p) dx) is the
//   deposit the interval's capacity would lay over the tube's reach.
// - A bed change that is a large share of the depth leaves the capacities of the frozen
//   profile behind.
// - A deposit thicker than the active layer makes the layer the depositing fraction
//   alone, and a scour is held to what the layer holds (bed/sedlod.cpp routes such a
//   section in parts).
// A sub-step is therefore run in pieces short enough that neither the bed-wave number nor
// the bed change of any tube passes its limit between two profiles, and the profile, the
// tubes and so the capacities are computed again before a piece that would pass one. The
// pace of the bed is measured as it goes: the capacity thickness and the bed change of
// every tube in every piece, and the sensitivity m from a probe of the capacities at a
// slightly deeper flow, repeated when the discharge has moved. A bed that barely moves has
// no wave to feed: the bed-wave limit acts only where the tube's bed moves by more than
// WAVEFLOOR of its depth in a sub-step, so a reach near equilibrium keeps its one profile
// per step.
#include <algorithm>
#include <cmath>
#include <string>

#include "bed/bed.hpp"
#include "input/input.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

// |1 - Fr^2| is held above this: near critical flow the depth answers a bed change
// without bound in the linear picture, which the profile's own limits do not follow.
constexpr double FR_FLOOR = 0.2;
// Relative depth step of the capacity probe, and the largest sensitivity taken from it.
constexpr double PROBE_STEP = 0.02;
constexpr double SENS_MAX = 50.0;
// Relative change of the upstream discharge after which the capacities are probed again,
// where the pace of the bed since the last probe came within PROBE_NEAR of a limit, and
// the factor on the discharge after which they are probed again anyway.
constexpr double PROBE_AGAIN = 0.1;
constexpr double PROBE_NEAR = 0.05;
constexpr double PROBE_FAR = 2.0;
// Pieces a sub-step takes at most for the choices of the minimization check to follow the bed.
constexpr double MINIMIZATION_PIECES = 32.0;
// A tube counts with at least this share of its section's hydraulic depth: the edge of
// a wide section is shallow, and its tubes carry little.
constexpr double EDGE_DEPTH = 0.5;

bool tube_counts(const ModelState& s, int I, int J)
{
    return !s.geometry.TRANSM(I) && s.stepc.DEPTH(I, J) > 0.0;
}

// Bed-wave number of tube J of section I per day of the piece under way.
double wave_rate(const ModelState& s, int I, int J)
{
    const auto& stc = s.stepc;
    return stc.SENS(I, J) * stc.CAPRATE(I, J) / (stc.DEPTH(I, J) * stc.FRFACTOR(I));
}

// The tube that most needs a profile of its own over `dt` more days, and by how much:
// the ratio of what its bed change and its bed-wave number would reach, since the profile
// when `since_profile`, to what they may. The bed-wave number counts for a tube whose bed
// moves by more than WAVEFLOOR of its depth over the `rest` days of the sub-step.
struct Need {
    double ratio = 0.0;
    int station = 0;
    bool wave = false;
};

Need need_over(const ModelState& s, double dt, double rest, bool since_profile)
{
    const auto& stc = s.stepc;
    Need need;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        for (int J = 1; J <= s.dims.NSTUBE; ++J) {
            if (!tube_counts(s, I, J)) continue;
            const double h = stc.DEPTH(I, J);
            const double before = since_profile ? std::fabs(stc.DZACC(I, J)) : 0.0;
            const double depth_ratio = (before + stc.DZRATE(I, J) * dt) / (stc.DEPTHSHARE * h);
            if (depth_ratio > need.ratio) need = {depth_ratio, I, false};
            // The minimization check between two pieces chooses how the next one changes the
            // section: its choices follow the bed when no piece changes an active layer by
            // more than the layer share, up to MINIMIZATION_PIECES a sub-step (beyond, the
            // routing in parts keeps the layers).
            if (!since_profile && s.outc.IMINIM) {
                const double layer_ratio = std::min(stc.LAYERRATE(I, J) * dt / stc.LAYERSHARE, MINIMIZATION_PIECES);
                if (layer_ratio > need.ratio) need = {layer_ratio, I, false};
            }
            if (before + stc.DZRATE(I, J) * rest > stc.WAVEFLOOR * h) {
                const double n = (since_profile ? stc.WAVEACC(I, J) : 0.0) + wave_rate(s, I, J) * dt;
                const double wave_ratio = n / stc.WAVEMAX;
                if (wave_ratio > need.ratio) need = {wave_ratio, I, true};
            }
        }
    }
    return need;
}

void count_renewal(ModelState& s, const Need& need)
{
    auto& stc = s.stepc;
    if (need.wave) {
        ++stc.STEPWAVE;
        ++stc.RUNWAVE;
    } else {
        ++stc.STEPDEPTH;
        ++stc.RUNDEPTH;
    }
    ++stc.RENEWAT(need.station);
    ++stc.STEPRENEWAT(need.station);
}

// The station that counts most in `counts`, 0 when none counts.
int most(const Array1<int>& counts, int nsec)
{
    int best = 0;
    for (int I = 1; I <= nsec; ++I)
        if (counts(I) > 0 && (best == 0 || counts(I) > counts(best))) best = I;
    return best;
}

// Capacity of tube J of section I in tons/day, by the formula alone, with the tube's
// present bed composition and hydraulics.
double tube_capacity(ModelState& s, int I, int J)
{
    auto& cap = s.cap;
    const int nf = s.dims.NF;
    for (int k = 1; k <= nf; ++k) cap.PB(k) = cap.PACT(k) = s.bed.PACTT(J, k);
    GETSEDQ(s, s.run.DTSUB, I, J, false);
    double q = 0.0;
    for (int k = 1; k <= nf; ++k) q += cap.QSI(k);
    return q;
}

// Capacities of every tube at the step's hydraulics, and at a flow of the same discharge
// deeper by PROBE_STEP, for the sensitivity m; and the pace of the bed they give before
// any piece has measured it: a tube that carries its capacity takes up or gives the
// difference from what the tube above carries (at the head, the inflow). Changes nothing
// the routing keeps: the tube values of the layers are rebuilt for each section before
// its routing.
void probe_capacities(ModelState& s)
{
    auto& stc = s.stepc;
    auto& tub = s.tubes;
    auto& sedin = s.sedin;
    const int nsec = s.dims.NSEC;
    const int nf = s.dims.NF;
    // At a fixed discharge a deeper flow is slower, and its energy slope falls with the
    // velocity squared over the hydraulic radius to the power of the roughness law.
    const double g = 1.0 + PROBE_STEP;
    const double slope_factor = std::pow(g, s.opts.IROUGH == 1 ? -10.0 / 3.0 : -3.0);
    // An inflow at the capacity of the first section takes nothing from its bed.
    const bool equilibrium = sedin.QSKIND == "EQUI";
    auto& above = stc.PROBEIN;
    for (int J = 1; J <= s.dims.NSTUBE; ++J) above(J) = s.loads.QSUPT(J) / s.run.DTSUB;
    for (int I = 1; I <= nsec; ++I) {
        if (s.geometry.TRANSM(I)) continue;
        for (int k = 1; k <= nf; ++k) s.cap.GAMD(k) = sedin.GAMDS(I, k);
        for (int J = 1; J <= s.dims.NSTUBE; ++J) {
            stc.CAPRATE(I, J) = stc.SENS(I, J) = 0.0;
            if (!(tub.TA(I, J) > 0.0) || !(tub.TW(I, J) > 0.0)) continue;
            AVERAGE_TUBE(s, I, J);
            const double TA = tub.TA(I, J), TR = tub.TR(I, J), TV = tub.TV(I, J), TS = tub.TS(I, J);
            tub.TA(I, J) = TA * g;
            tub.TR(I, J) = TR * g;
            tub.TV(I, J) = TV / g;
            tub.TS(I, J) = TS * slope_factor;
            const double deeper = tube_capacity(s, I, J);
            tub.TA(I, J) = TA;
            tub.TR(I, J) = TR;
            tub.TV(I, J) = TV;
            tub.TS(I, J) = TS;
            const double q = tube_capacity(s, I, J);
            double inv_gamma = 0.0;
            for (int k = 1; k <= nf; ++k) inv_gamma += s.bed.PACTT(J, k) / s.cap.GAMD(k);
            const double solid = (1.0 / inv_gamma) / GAMMA_SOLID;
            const double width = section_weighted(sedin.C1W, nsec, I, [&](int i) { return tub.TW(i, J); });
            const double bed = s.geometry.DXSEC(I) * width * solid;
            if (q > 0.0 && bed > 0.0) stc.CAPRATE(I, J) = q * sedin.SEDVOL / bed;
            if (q > 0.0 && deeper > 0.0) stc.SENS(I, J) = std::clamp(std::log(q / deeper) / std::log(g), 0.0, SENS_MAX);
            // The deposit's bulk thickness per day, as a piece measures it.
            if (equilibrium && I == 1) above(J) = q;
            if (bed > 0.0) stc.DZRATE(I, J) = std::fabs(above(J) - q) * sedin.SEDVOL / bed;
            above(J) = q;
        }
    }
    stc.QPROBE = s.run.QUP;
    stc.NEARNESS = 0.0;
}

} // namespace

void size_step_control(ModelState& s)
{
    auto& stc = s.stepc;
    auto& geo = s.geometry;
    const int nsec = s.dims.NSEC;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    for (Array2<double>* a : {&stc.CAPRATE, &stc.SENS, &stc.DZRATE, &stc.LAYERRATE, &stc.DEPTH, &stc.WAVEACC, &stc.DZACC,
                              &stc.QSOUTSUM, &stc.DZTSUM})
        a->resize(nsec, nt, 0.0);
    stc.FRFACTOR.resize(nsec, 1.0);
    stc.OUTSUM.resize(nf, 0.0);
    stc.QSUPTSUB.resize(nt, 0.0);
    stc.QSUPFSUB.resize(nt, nf, 0.0);
    stc.QLATSSUB.resize(nsec, nf, 0.0);
    stc.QTRIBSSUB.resize(nsec, nf, 0.0);
    stc.QTUBE.resize(nsec, 0.0);
    for (Array2<double>* a : {&stc.QINFALL, &stc.PARTQSF, &stc.PARTCAP, &stc.PARTSET, &stc.PARTBULK, &stc.PARTQSIT})
        a->resize(nt, nf, 0.0);
    stc.QINALL.resize(nt, 0.0);
    stc.PROBEIN.resize(nt, 0.0);
    stc.PARTDZT.resize(nt, 0.0);
    for (Array1<int>* a : {&stc.RENEWAT, &stc.PIECEAT, &stc.PARTAT, &stc.STEPRENEWAT, &stc.STEPPIECEAT, &stc.STEPPARTAT})
        a->resize(nsec, 0);
    stc.ZLOW0.resize(nsec, 0.0);
    for (int I = 1; I <= nsec; ++I) {
        double low = WALL_ELEV;
        for (int j = 3; j <= geo.NPOINTS(I) + 2; ++j) low = std::min(low, geo.YPT(I, j));
        stc.ZLOW0(I) = low;
    }
}

void step_profile(ModelState& s, bool renewal)
{
    auto& stc = s.stepc;
    auto& tub = s.tubes;
    auto& hyd = s.hyd;
    if (!stc.ON) return;
    const int nsec = s.dims.NSEC;
    for (int I = 1; I <= nsec; ++I) {
        const double fr = std::min(std::fabs(hyd.FROUDE(I)), 10.0);
        stc.FRFACTOR(I) = std::max(std::fabs(1.0 - fr * fr), FR_FLOOR);
        const double section = hyd.TWIDTH(I) > 0.0 ? hyd.AREA(I) / hyd.TWIDTH(I) : 0.0;
        for (int J = 1; J <= s.dims.NSTUBE; ++J) {
            const double h = tub.TW(I, J) > 0.0 && tub.TA(I, J) > 0.0 ? tub.TA(I, J) / tub.TW(I, J) : 0.0;
            stc.DEPTH(I, J) = h > 0.0 ? std::max(h, EDGE_DEPTH * section) : 0.0;
            stc.WAVEACC(I, J) = stc.DZACC(I, J) = 0.0;
        }
    }
    if (renewal) return;
    // The capacities are probed again once the discharge has moved, where the bed's pace
    // came near a limit since the last probe or the discharge changed severalfold: the
    // pieces measure the capacities as they go, but not their sensitivity to the depth.
    const double q = s.run.QUP, q0 = stc.QPROBE;
    const bool moved = std::fabs(q - q0) > PROBE_AGAIN * std::fabs(q0);
    const bool far = q > PROBE_FAR * q0 || q0 > PROBE_FAR * q;
    if (q0 < 0.0 || (moved && (stc.NEARNESS > PROBE_NEAR || far))) probe_capacities(s);
}

int plan_pieces(ModelState& s, double rest)
{
    auto& stc = s.stepc;
    stc.CAUSE = 0;
    if (!stc.ON) return 1;
    const Need need = need_over(s, rest, rest, false);
    stc.NEARNESS = std::max(stc.NEARNESS, need.ratio);
    if (!(need.ratio > 1.0)) return 1;
    stc.CAUSE = need.station;
    stc.CAUSEWAVE = need.wave;
    const double wanted = std::ceil(need.ratio);
    if (wanted > stc.MAXPIECES) {
        ++stc.STEPCAPPED;
        ++stc.RUNCAPPED;
        return stc.MAXPIECES;
    }
    return static_cast<int>(wanted);
}

bool renewal_due(ModelState& s, double dt, double rest)
{
    if (!s.stepc.ON) return false;
    const Need need = need_over(s, dt, rest, true);
    // Round-off of the planned pieces is no reason for a profile.
    if (!(need.ratio > 1.0 + 1e-9)) return false;
    count_renewal(s, need);
    return true;
}

void note_tube_change(ModelState& s, int I, int J, double DT, double bulk, double capacity)
{
    auto& stc = s.stepc;
    auto& work = s.work;
    if (!stc.ON || !(DT > 0.0) || !(stc.DEPTH(I, J) > 0.0)) return;
    // Over the tube's bed: a width change puts its deposit on a bank face instead.
    const double area = s.geometry.DXSEC(I) * work.TWW(J);
    const double bed = area * work.SOLID(J);
    const double dz = area > 0.0 ? bulk / area : 0.0;
    stc.DZACC(I, J) += dz;
    stc.DZRATE(I, J) = std::fabs(dz) / DT;
    if (bed > 0.0) {
        stc.CAPRATE(I, J) = capacity / (bed * DT);
        stc.WAVEACC(I, J) += wave_rate(s, I, J) * DT;
    }
}

void start_pieces(ModelState& s, int pieces)
{
    auto& stc = s.stepc;
    stc.SPLIT = pieces > 1;
    if (!stc.SPLIT) return;
    stc.QSOUTSUM.fill(0.0);
    stc.DZTSUM.fill(0.0);
    stc.OUTSUM.fill(0.0);
    ++stc.STEPSUBS;
    ++stc.RUNSUBS;
    if (stc.CAUSE > 0) {
        ++stc.PIECEAT(stc.CAUSE);
        ++stc.STEPPIECEAT(stc.CAUSE);
    }
}

void share_inputs(ModelState& s, double share)
{
    auto& stc = s.stepc;
    auto& loads = s.loads;
    const int nf = s.dims.NF;
    stc.SHARE = share;
    // An equilibrium inflow is found for each piece as it is routed.
    if (s.sedin.QSKIND != "EQUI")
        for (int J = 1; J <= s.dims.NSTUBE; ++J) {
            loads.QSUPT(J) = share * stc.QSUPTSUB(J);
            for (int k = 1; k <= nf; ++k) loads.QSUPF(J, k) = share * stc.QSUPFSUB(J, k);
        }
    for (int I = 1; I <= s.dims.NSEC; ++I)
        for (int k = 1; k <= nf; ++k) {
            loads.QLATS(I, k) = share * stc.QLATSSUB(I, k);
            loads.QTRIBS(I, k) = share * stc.QTRIBSSUB(I, k);
        }
}

void keep_substep_inputs(ModelState& s)
{
    auto& stc = s.stepc;
    auto& loads = s.loads;
    const int nf = s.dims.NF;
    for (int J = 1; J <= s.dims.NSTUBE; ++J) {
        stc.QSUPTSUB(J) = loads.QSUPT(J);
        for (int k = 1; k <= nf; ++k) stc.QSUPFSUB(J, k) = loads.QSUPF(J, k);
    }
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        stc.QTUBE(I) = s.hyd.QSEC(I);
        for (int k = 1; k <= nf; ++k) {
            stc.QLATSSUB(I, k) = loads.QLATS(I, k);
            stc.QTRIBSSUB(I, k) = loads.QTRIBS(I, k);
        }
    }
}

void add_piece_sums(ModelState& s)
{
    auto& stc = s.stepc;
    auto& loads = s.loads;
    const int nsec = s.dims.NSEC;
    const int nt = s.dims.NSTUBE;
    for (int I = 1; I <= nsec; ++I)
        for (int J = 1; J <= nt; ++J) {
            stc.QSOUTSUM(I, J) += loads.QSOUT(I, J);
            stc.DZTSUM(I, J) += loads.DZT(I, J);
        }
    for (int J = 1; J <= nt; ++J)
        for (int k = 1; k <= s.dims.NF; ++k) stc.OUTSUM(k) += loads.QSF(nsec, J, k);
    ++stc.STEPPIECES;
    ++stc.RUNPIECES;
}

namespace {

constexpr const char* PIECES_LINE = "(3X,'SUB-STEPS RUN IN PIECES .........',I8,' IN',I9,' PIECES; MOST FOR STATION',I5)";
constexpr const char* RENEWED_LINE =
    "(3X,'PROFILES COMPUTED AGAIN ..........',I8,' (BED-WAVE NUMBER',I8,', BED CHANGE',I8,'); MOST FOR STATION',I5)";
constexpr const char* PARTS_LINE = "(3X,'SECTION ROUTINGS RUN IN PARTS ....',I8,' IN',I9,' PARTS; MOST AT STATION',I5)";
constexpr const char* CAPPED_LINE =
    "(3X,'HELD TO THE LARGEST NUMBER OF PIECES (',I4,') OR PARTS (',I4,'):',I8,' TIMES')";

// The lines of what the control did: those of the measures it took.
void control_lines(ModelState& s, int subs, long pieces, int wave, int depth, long routes, long parts, int capped,
                   const Array1<int>& piece_at, const Array1<int>& renew_at, const Array1<int>& part_at)
{
    auto& stc = s.stepc;
    const int nsec = s.dims.NSEC;
    if (subs > 0) report_both(s, layout(PIECES_LINE, subs, pieces, most(piece_at, nsec)));
    if (wave + depth > 0) report_both(s, layout(RENEWED_LINE, wave + depth, wave, depth, most(renew_at, nsec)));
    if (routes > 0) report_both(s, layout(PARTS_LINE, routes, parts, most(part_at, nsec)));
    if (capped > 0) report_both(s, layout(CAPPED_LINE, stc.MAXPIECES, stc.MAXPARTS, capped));
}

} // namespace

void step_control_report(ModelState& s, int first_step)
{
    auto& stc = s.stepc;
    const bool acted = stc.STEPSUBS > 0 || stc.STEPWAVE + stc.STEPDEPTH > 0 || stc.STEPROUTES > 0;
    if (acted && s.run.IPRINT >= -1) {
        constexpr const char* HEAD = "(/,1X,'AUTOMATIC STEP CONTROL OF THE BED CHANGE IN STEPS',I7,' TO',I7,':')";
        report_both(s, layout(HEAD, first_step, s.run.IT));
        control_lines(s, stc.STEPSUBS, stc.STEPPIECES, stc.STEPWAVE, stc.STEPDEPTH, stc.STEPROUTES, stc.STEPPARTS,
                      stc.STEPCAPPED, stc.STEPPIECEAT, stc.STEPRENEWAT, stc.STEPPARTAT);
    }
    stc.STEPSUBS = stc.STEPWAVE = stc.STEPDEPTH = stc.STEPCAPPED = 0;
    stc.STEPPIECES = stc.STEPROUTES = stc.STEPPARTS = 0;
    stc.STEPPIECEAT.fill(0);
    stc.STEPRENEWAT.fill(0);
    stc.STEPPARTAT.fill(0);
}

void step_control_summary(ModelState& s)
{
    auto& stc = s.stepc;
    const int nsec = s.dims.NSEC;
    if (stc.RUNSUBS == 0 && stc.RUNWAVE + stc.RUNDEPTH == 0 && stc.RUNROUTES == 0) return;
    constexpr const char* HEAD =
        "(/,1X,'AUTOMATIC STEP CONTROL OF THE BED CHANGE OVER THE RUN (THE WORD FIXED ON RECORD IT TURNS IT OFF):')";
    report_both(s, layout(HEAD));
    control_lines(s, stc.RUNSUBS, stc.RUNPIECES, stc.RUNWAVE, stc.RUNDEPTH, stc.RUNROUTES, stc.RUNPARTS,
                  stc.RUNCAPPED, stc.PIECEAT, stc.RENEWAT, stc.PARTAT);
    constexpr const char* STA_HEAD = "(3X,'STATION   SUB-STEPS SPLIT   PROFILES CALLED FOR   ROUTINGS IN PARTS')";
    constexpr const char* STA_ROW = "(3X,I7,I18,I22,I20)";
    report_both(s, layout(STA_HEAD));
    for (int I = 1; I <= nsec; ++I)
        if (stc.PIECEAT(I) + stc.RENEWAT(I) + stc.PARTAT(I) > 0)
            report_both(s, layout(STA_ROW, I, stc.PIECEAT(I), stc.RENEWAT(I), stc.PARTAT(I)));
}

std::string bed_change_note(const ModelState& s, int I)
{
    const auto& stc = s.stepc;
    const auto& geo = s.geometry;
    if (stc.ZLOW0.size() < I || I < 1) return {};
    double low = WALL_ELEV;
    for (int j = 3; j <= geo.NPOINTS(I) + 2; ++j) low = std::min(low, geo.YPT(I, j));
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    const char* unit = metric ? " m" : " ft";
    std::string text = "The lowest point of station " + std::to_string(I) + " has moved " +
                       plain_number((low - stc.ZLOW0(I)) * lf) + unit + " since the start of the run (from " +
                       plain_number(stc.ZLOW0(I) * lf) + " to " + plain_number(low * lf) + unit + ").\n";
    text += "A bed that moves this far outruns the hydraulics of its time step: run shorter time steps\n"
            "or more sediment sub-steps (record IT, fields 2 and 3)";
    text += stc.ON ? ".\n" : ", or let the automatic step control work (remove the word FIXED from record IT).\n";
    return text;
}

} // namespace torven
