#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/layout.hpp"
#include "geometry/geometry.hpp"
#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"

namespace torven {

namespace {

// Froude numbers above this count as supercritical in the sweep.
constexpr double SUPER = 0.9999;

constexpr std::array<const char*, 5> CONTROL_NAME = {"NATURAL   ", "NATURAL   ", "LAKE      ", "WEIR      ",
                                                     "GATE      "};
const char* control_name(int ityp)
{
    return ityp >= 0 && ityp <= 4 ? CONTROL_NAME[static_cast<std::size_t>(ityp)] : CONTROL_NAME[0];
}

// The state of one sweep over the sections.
struct Sweep {
    bool SUBCR = false; // subcritical flow has been met
    bool JUMP = false;  // a jump is expected at the next control downstream
    double CTLZ = 0.0;  // ft, saved control stage
    double CTLY = 0.0;  // ft, saved control depth
    int CTLI = 0;       // section whose stage CTLZ holds (0: none)
};

double froude_at(ModelState& s, int I, double z)
{
    double A, R, D, K;
    GEOMTRY_TRIAL(s, I, A, R, D, K, z);
    return s.hyd.QSEC(I) / (A * std::sqrt(GRAV_STEP * D / s.hyd.ALPHA(I)));
}

void control_lines(ModelState& s, const char* en, const char* si, int I, const char* type, double depth,
                   double elev)
{
    const double unit = s.opts.METRIC ? FT_TO_M : 1.0;
    s.files.dbg.put(layout(s.opts.METRIC ? si : en, I, type, depth * unit, elev * unit));
}

void REGISTER(ModelState& s, int I, const char* type, double depth, double elev)
{
    auto& hyd = s.hyd;
    ++hyd.NCTRL;
    hyd.CTRLSEC(hyd.NCTRL) = I;
    hyd.CTRLTYPE(hyd.NCTRL) = type;
    if (s.run.IPRINT > 1) {
        constexpr const char* POTENTIAL_EN =
            "(5X,'POTENTIAL CONTROL AT SECTION',I5,/,8X,'CONTROL TYPE =  ',A10,/,8X,'CONTROL DEPTH=  ',ES12.4,' FT',/,8X,'CONTROL ELEV.=  ',ES12.4,' FT',/)";
        constexpr const char* POTENTIAL_SI =
            "(5X,'POTENTIAL CONTROL AT SECTION',I5,/,8X,'CONTROL TYPE =  ',A10,/,8X,'CONTROL DEPTH=  ',ES12.4,' M',/,8X,'CONTROL ELEV.=  ',ES12.4,' M',/)";
        control_lines(s, POTENTIAL_EN, POTENTIAL_SI, I, type, depth, elev);
    }
}

void depth_warning(ModelState& s, int I)
{
    if (s.run.IPRINT > 1) {
        constexpr const char* NEGATIVE_DEPTH = "(/,'Warning: Control depth < zero at section ',I5,'; reset to critical depth.')";
        s.files.dbg.put(layout(NEGATIVE_DEPTH, I));
    }
}

void below_critical_warning(ModelState& s, int I)
{
    if (s.run.IPRINT > 1) {
        constexpr const char* BELOW_CRITICAL =
            "(/,'Warning: Control stage below critical depth at section ',I5,'; reset to critical depth.')";
        s.files.dbg.put(layout(BELOW_CRITICAL, I));
    }
}

// Section I becomes a control at critical depth.
void CRITICAL(ModelState& s, int I)
{
    auto& hyd = s.hyd;
    hyd.WSEL(I) = hyd.WSEC(I);
    hyd.YDEP(I) = hyd.YC(I);
    hyd.FROUDE(I) = 1.0;
    s.geometry.ISWITCH(I) = 1;
    REGISTER(s, I, CONTROL_NAME[1], hyd.YDEP(I), hyd.WSEL(I));
    double A, R, D, K;
    GEOMTRY_TRIAL(s, I, A, R, D, K, hyd.WSEL(I));
}

// Subcritical profile upstream from section I, up to an earlier control or to a section
// where the supercritical flow held there prevails.
void SUBSWEEP(ModelState& s, Sweep& w, int I)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    for (int IK = I; IK >= 2; --IK) {
        const int IU = IK - 1;
        // The profile's last drop, carried one step on: a first guess for the stage.
        const double guess = IK < I ? hyd.WSEL(IK) + (hyd.WSEL(IK) - hyd.WSEL(IK + 1)) * geo.DXNEXT(IU) / geo.DXNEXT(IK)
                                    : std::numeric_limits<double>::quiet_NaN();
        BACKWTR(s, UPSTREAM, IU, IK, geo.DXNEXT(IU), 50, guess);
        if (geo.ISWITCH(IU) == 1) return;
        if (hyd.WSEQ(IU) - hyd.WSEL(IU) >= 0.1) {
            w.SUBCR = w.JUMP = false;
            return;
        }
    }
}

// Supercritical step from section I to I+1, with the sequent stage at I+1. A control at
// I+1 keeps its stage in CTLZ for when the sweep reaches it.
void SUPERSTEP(ModelState& s, Sweep& w, int I)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    double A, R, D, K;
    if (geo.ISWITCH(I + 1) == 1) {
        w.CTLZ = hyd.WSEL(I + 1);
        w.CTLY = w.CTLZ - geo.THALWEG(I + 1);
        w.CTLI = I + 1;
        GEOMTRY_TRIAL(s, I + 1, A, R, D, K, w.CTLZ);
    }
    BACKWTR(s, DOWNSTREAM, I + 1, I, geo.DXNEXT(I), 50);
    SEQUENT(s, I + 1, 0.001);
    GEOMTRY_TRIAL(s, I + 1, A, R, D, K, hyd.WSEL(I + 1));
    GEOMTRY_TRIAL(s, I, A, R, D, K, hyd.WSEL(I));
}

// Carries the subcritical profile of the last control upstream over the supercritical
// stages until the momentum of the supercritical flow prevails: the jump stands there.
void JUMPSEARCH(ModelState& s, Sweep& w)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const int C = hyd.CTRLSEC(hyd.NCTRL);
    for (int IU = C - 1; IU >= 1; --IU) {
        const int IK = IU + 1;
        const double WSOLD = hyd.WSEL(IU);
        const double YOLD = hyd.YDEP(IU);
        const double guess = IU < C - 1 ? hyd.WSEL(IK) + (hyd.WSEL(IK) - hyd.WSEL(IK + 1)) * geo.DXNEXT(IU) / geo.DXNEXT(IK)
                                        : std::numeric_limits<double>::quiet_NaN();
        BACKWTR(s, UPSTREAM, IU, IK, geo.DXNEXT(IU), 50, guess);
        const auto restore = [&]() {
            hyd.WSEL(IU) = WSOLD;
            hyd.YDEP(IU) = YOLD;
            hyd.FROUDE(IU) = froude_at(s, IU, WSOLD);
        };
        if (WSOLD > 0.0 && std::fabs(hyd.WSEL(IU) - (hyd.WSEC(IU) + 0.01)) <= 0.000001) {
            restore();
            w.SUBCR = w.JUMP = false;
            return;
        }
        if (WSOLD > 0.0 && std::fabs(hyd.WSEL(IU) - hyd.WSEQ(IU)) <= 0.000001) {
            hyd.WSEL(IU) = hyd.WSEQ(IU);
            w.SUBCR = w.JUMP = false;
            return;
        }
        if (hyd.WSEL(IU) < hyd.WSEQ(IU)) {
            restore();
            return;
        }
        geo.ISWITCH(IU) = 0;
    }
    w.SUBCR = w.JUMP = false;
}

void results_table(ModelState& s)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& out = s.files.out;
    const bool metric = s.opts.METRIC;
    constexpr const char* HEAD_EN =
        "(/,/,17X,'*********************************************',/,17X,'*     RESULTS OF BACKWATER COMPUTATIONS     *',/,17X,'*       DISCHARGE =',ES12.4,' C.F.S.      *',/,17X,'*********************************************',/)";
    constexpr const char* HEAD_SI =
        "(/,/,17X,'*********************************************',/,17X,'*     RESULTS OF BACKWATER COMPUTATIONS     *',/,17X,'*       DISCHARGE =',ES12.4,' M^3/S       *',/,17X,'*********************************************',/)";
    constexpr const char* COLUMNS_EN =
        "('STA.  STATION   WATER SURFACE   FLOW AREA  FLOW VELCTY','  ENERGY GRADE    FROUDE',/,'  #    (ft)     ELEVATION(ft)    ','(ft^2)      (ft/s)     LINE ELEV(ft)   NUMBER',/,80('*'))";
    constexpr const char* COLUMNS_SI =
        "('STA.  STATION   WATER SURFACE   FLOW AREA  FLOW VELCTY','  ENERGY GRADE    FROUDE',/,'  #     (m)     ELEVATION (m)    ',' (m^2)       (m/s)     LINE ELEV (m)   NUMBER',/,80('*'))";
    constexpr const char* ROW = "(I3,ES12.4,5(1X,ES12.5))";
    const double len = metric ? FT_TO_M : 1.0;
    const double area = metric ? FT2_TO_M2 : 1.0;
    out.put(layout(metric ? HEAD_SI : HEAD_EN, hyd.QSEC(1) * (metric ? CFS_TO_CMS : 1.0)));
    out.put(layout(metric ? COLUMNS_SI : COLUMNS_EN));
    const ParsedLayout row(ROW);
    for (int I = 1; I <= s.dims.NSEC; ++I)
        out.put(row(I, geo.STA(I) * len, hyd.WSEL(I) * len, hyd.AREA(I) * area, hyd.QSEC(I) / hyd.AREA(I) * len,
                    hyd.EGL(I) * len, hyd.FROUDE(I)));
}

// The inputs of a profile computation besides the points of the sections: the discharges,
// the stages given on entry, the control switches and types read with the points, and the
// options of the computation; as (value, count) runs, since most repeat along the reach.
void profile_inputs(const ModelState& s, std::vector<double>& in)
{
    const auto& hyd = s.hyd;
    const auto& geo = s.geometry;
    in.clear();
    const auto add = [&in](double v) {
        if (in.size() >= 2 && in[in.size() - 2] == v) in.back() += 1.0;
        else {
            in.push_back(v);
            in.push_back(1.0);
        }
    };
    for (int I = 1; I <= s.dims.NSEC; ++I) add(hyd.QSEC(I));
    for (int I = 1; I <= s.dims.NSEC; ++I) add(hyd.WSEL(I));
    for (int I = 1; I <= s.dims.NSEC; ++I) add(10.0 * geo.ISWITCH(I) + geo.ITYP(I));
    add(s.opts.IOPTFR);
    add(s.opts.IROUGH);
}

std::uint64_t digest(const std::vector<double>& v)
{
    std::uint64_t h = 1469598103934665603ull;
    for (double x : v) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

// Final pass: section results at the final stages and the energy grade line. A control
// held at a given stage takes the Froude number of that stage; one set to critical keeps 1.
void final_pass(ModelState& s)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& F = hyd.FROUDE;
    const int iprint = s.run.IPRINT;
    // The point distributions of GEOMTRY divide a section into several stream tubes; with
    // one tube the properties at the final stage serve, most often already kept.
    const bool distributions = s.dims.NSTUBE > 1;
    double A, R, D, K;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        if (distributions) {
            GEOMTRY(s, I, A, R, D, K, hyd.WSEL(I));
        } else {
            const SectionProps p = kept_props(s, I, hyd.WSEL(I));
            store_props(s, I, p);
            A = p.AREA;
            D = p.HDEPTH;
        }
        const double V = hyd.QSEC(I) / hyd.AREA(I);
        hyd.EGL(I) = hyd.WSEL(I) + hyd.ALPHA(I) * V * V / (2.0 * GRAV_STEP);
        if (geo.ISWITCH(I) != 1) continue;
        if (F(I) != 1.0) F(I) = hyd.QSEC(I) / (A * std::sqrt(GRAV_STEP * D / hyd.ALPHA(I)));
        if (iprint > 1) {
            const char* type = control_name(geo.ITYP(I));
            for (int n = hyd.NCTRL; n >= 1; --n) {
                if (hyd.CTRLSEC(n) == I) {
                    type = hyd.CTRLTYPE(n).c_str();
                    break;
                }
            }
            constexpr const char* CONTROL_EN =
                "(5X,'CONTROL AT SECTION',I5,/,8X,'CONTROL TYPE =  ',A10,/,8X,'CONTROL DEPTH=  ',ES12.4,' FT',/,8X,'CONTROL ELEV.=  ',ES12.4,' FT',/)";
            constexpr const char* CONTROL_SI =
                "(5X,'CONTROL AT SECTION',I5,/,8X,'CONTROL TYPE =  ',A10,/,8X,'CONTROL DEPTH=  ',ES12.4,' M',/,8X,'CONTROL ELEV.=  ',ES12.4,' M',/)";
            control_lines(s, CONTROL_EN, CONTROL_SI, I, type, hyd.YDEP(I), hyd.WSEL(I));
        }
    }
}

// What a profile computation finds besides what follows from the stages (the final pass)
// and the thalwegs (the critical and normal depths): per section the stage, the critical
// and normal stages, the critical slope, the depth, the Froude number, the sequent stage
// and depth, and the control switch and type; then the last Froude number and the
// registered controls.
constexpr int PER_SECTION = 9;
void save_profile(const ModelState& s, std::vector<double>& out, std::vector<std::string>& names)
{
    const auto& hyd = s.hyd;
    const auto& geo = s.geometry;
    out.clear();
    for (int I = 1; I <= s.dims.NSEC; ++I)
        for (double v : {hyd.WSEL(I), hyd.WSEC(I), hyd.SLOPEC(I), hyd.WSEN(I), hyd.YDEP(I), hyd.FROUDE(I), hyd.WSEQ(I),
                         hyd.YSEQ(I), 10.0 * geo.ISWITCH(I) + geo.ITYP(I)})
            out.push_back(v);
    out.push_back(hyd.FROUDE(s.dims.NSEC + 1));
    for (int k = 1; k <= hyd.NCTRL; ++k) out.push_back(hyd.CTRLSEC(k));
    names.assign(hyd.CTRLTYPE.begin(), hyd.CTRLTYPE.begin() + hyd.NCTRL);
}

void restore_profile(ModelState& s, const std::vector<double>& out, const std::vector<std::string>& names)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const int n = s.dims.NSEC;
    for (int I = 1; I <= n; ++I) {
        const double* v = &out[static_cast<std::size_t>((I - 1) * PER_SECTION)];
        hyd.WSEL(I) = v[0];
        hyd.WSEC(I) = v[1];
        hyd.YC(I) = v[1] - geo.THALWEG(I);
        hyd.SLOPEC(I) = v[2];
        hyd.WSEN(I) = v[3];
        hyd.YN(I) = v[3] == NO_NORMAL_STAGE ? NO_NORMAL_DEPTH : v[3] - geo.THALWEG(I);
        hyd.YDEP(I) = v[4];
        hyd.FROUDE(I) = v[5];
        hyd.WSEQ(I) = v[6];
        hyd.YSEQ(I) = v[7];
        const int code = static_cast<int>(v[8]);
        geo.ISWITCH(I) = code / 10;
        geo.ITYP(I) = code % 10;
    }
    hyd.FROUDE(n + 1) = out[static_cast<std::size_t>(n * PER_SECTION)];
    hyd.NCTRL = static_cast<int>(names.size());
    for (int k = 1; k <= hyd.NCTRL; ++k) {
        hyd.CTRLSEC(k) = static_cast<int>(out[static_cast<std::size_t>(n * PER_SECTION + k)]);
        hyd.CTRLTYPE(k) = names[static_cast<std::size_t>(k - 1)];
    }
    final_pass(s);
}

// Bytes one kept profile takes.
std::size_t profile_bytes(const ModelState& s)
{
    const std::size_t n = static_cast<std::size_t>(s.dims.NSEC);
    return sizeof(double) * n * (PER_SECTION + 2) + 256;
}

// The kept profile computed for exactly the inputs in `inputs` on the present points, or
// none. Kept profiles of points that have changed since are dropped.
ProfileCache::KeptProfile* kept_profile(ModelState& s, const std::vector<double>& inputs, std::uint64_t hash)
{
    auto& pc = s.pcache;
    const std::size_t n = static_cast<std::size_t>(s.dims.NSEC);
    bool same_points = pc.PROFVER.size() == n;
    for (std::size_t i = 0; same_points && i < n; ++i) same_points = pc.PROFVER[i] == s.geometry.GEOVER(static_cast<int>(i + 1));
    if (!same_points) {
        pc.PROFILES.clear();
        pc.PROFVER.resize(n);
        for (std::size_t i = 0; i < n; ++i) pc.PROFVER[i] = s.geometry.GEOVER(static_cast<int>(i + 1));
        return nullptr;
    }
    for (auto& p : pc.PROFILES)
        if (p.HASH == hash && p.INPUTS == inputs) return &p;
    return nullptr;
}

// Keeps the profile just computed, for time steps up to `last`, in place of the one unused
// longest when the kept ones would take more memory than allowed. Those no later step can
// take any more (before step `now`) go first.
void keep_profile(ModelState& s, const std::vector<double>& inputs, std::uint64_t hash, long now, long last)
{
    auto& pc = s.pcache;
    std::erase_if(pc.PROFILES, [now](const ProfileCache::KeptProfile& p) { return p.LAST < now; });
    const std::size_t room = ProfileCache::PROFILE_BYTES / std::max<std::size_t>(1, profile_bytes(s));
    if (room == 0) return;
    ProfileCache::KeptProfile* slot = nullptr;
    if (pc.PROFILES.size() < room) {
        slot = &pc.PROFILES.emplace_back();
    } else {
        slot = &*std::min_element(pc.PROFILES.begin(), pc.PROFILES.end(),
                                  [](const auto& a, const auto& b) { return a.USED < b.USED; });
    }
    slot->HASH = hash;
    slot->INPUTS = inputs;
    save_profile(s, slot->OUT, slot->NAMES);
    slot->USED = pc.NPROF;
    slot->LAST = last;
}

// The boundary values of time step IT that decide its profile on given points: the upstream
// discharge, the downstream stage where a series gives it, and the lateral inflows.
void step_key(const ModelState& s, long IT, std::vector<std::uint64_t>& key)
{
    const auto& f = s.files;
    const auto& hydro = s.hydro;
    const long nts = s.run.NTS;
    key.clear();
    key.push_back(std::bit_cast<std::uint64_t>(f.series.read(IT)));
    if (!hydro.RATING) key.push_back(std::bit_cast<std::uint64_t>(f.series.read(nts + IT)));
    for (int i = 1; i <= s.dims.NSEC; ++i)
        if (hydro.LATIDX(i) > 0) key.push_back(std::bit_cast<std::uint64_t>(f.latq.read((hydro.LATIDX(i) - 1) * nts + IT)));
}

// The plan of which time steps repeat the boundary values of another. A step that repeats
// an earlier one's may take its profile where it prints nothing (a printout level below 1).
void plan_reuse(ModelState& s)
{
    auto& pc = s.pcache;
    const auto& run = s.run;
    const long nts = run.NTS;
    pc.PLANNED = true;
    pc.EARLIER.assign(static_cast<std::size_t>(nts + 1), 1);
    pc.LATER.assign(static_cast<std::size_t>(nts + 1), std::numeric_limits<int>::max());
    pc.REPEATS = true;
    // A reservoir routes its stage: which steps repeat is not known beforehand.
    if (s.hydro.IRESV) return;
    std::vector<std::vector<std::uint64_t>> keys(static_cast<std::size_t>(nts + 1));
    for (long t = 1; t <= nts; ++t) step_key(s, t, keys[static_cast<std::size_t>(t)]);
    std::vector<int> order(static_cast<std::size_t>(nts));
    for (long t = 1; t <= nts; ++t) order[static_cast<std::size_t>(t - 1)] = static_cast<int>(t);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)]; });
    const auto quiet = [&](long t) { return run.PRLEVEL < 1 || !(run.NPRINT > 0 && t % run.NPRINT == 0); };
    for (std::size_t g = 0; g < order.size();) {
        std::size_t e = g + 1;
        while (e < order.size() && keys[static_cast<std::size_t>(order[e])] == keys[static_cast<std::size_t>(order[g])]) ++e;
        // Within a group the steps come in order; the last that prints nothing serves those before it.
        int last_quiet = 0;
        for (std::size_t k = e; k-- > g;) {
            const int t = order[k];
            pc.EARLIER[static_cast<std::size_t>(t)] = k > g;
            pc.LATER[static_cast<std::size_t>(t)] = last_quiet > t ? last_quiet : 0;
            if (last_quiet == 0 && quiet(t)) last_quiet = t;
        }
        g = e;
    }
    pc.REPEATS = false;
    for (long t = 1; t <= nts; ++t)
        if (pc.EARLIER[static_cast<std::size_t>(t)] || pc.LATER[static_cast<std::size_t>(t)] > 0) pc.REPEATS = true;
}

} // namespace

bool roots_possible(ModelState& s)
{
    auto& pc = s.pcache;
    if (s.run.SEDOPT == "YES" || s.hydro.IRESV || s.run.NPASS == 2) return false;
    if (!pc.PLANNED) plan_reuse(s);
    return !pc.REPEATS;
}

namespace {

// True when a stage the normal-depth search may try at some section lies above the wall
// tops, where the section properties fall back on the critical stage of the section: then
// the normal search needs the critical stages found first.
bool walls_within_reach(const ModelState& s)
{
    const auto& geo = s.geometry;
    // The search tries stages up to 240 ft over the highest point, and the upstream
    // neighbour at the parallel stage.
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const double shift = I > 1 ? std::max(0.0, geo.BSLOPE(I) * geo.DXNEXT(I - 1)) : 0.0;
        if (geo.ZMAX(I) + 240.0 + shift >= WALL_ELEV) return true;
    }
    return false;
}

// Critical and normal depths of every section. The searches share nothing they write, so
// on two threads the critical ones run on the helper beside the normal ones, which the
// helper then shares; their tables follow in the usual order. Under the trace, which
// writes as it searches, they run one after the other, and so they do when the normal
// search needs the critical stages.
void depth_searches(ModelState& s)
{
    constexpr double TOL = 0.0001;
    auto& helper = s.threads.helper;
    if (s.run.IPRINT >= 4 || !helper.running() || walls_within_reach(s)) {
        CRITCLD(s, TOL);
        NORMALD(s);
        return;
    }
    prepare_searches(s);
    prepare_normal_stages(s);
    // Tasks 1..n are shares of the normal searches, task n+1 the critical searches. The
    // caller takes tasks from the front, the helper from the back: the critical searches
    // first (unless it is still busy), then normal shares until the two meet.
    const int NSEC = s.dims.NSEC;
    const int n = (NSEC + NORMAL_SHARE - 1) / NORMAL_SHARE;
    auto task = [&](int k) {
        if (k > n) critical_stages(s, TOL);
        else normal_stages_presumed(s, (k - 1) * NORMAL_SHARE + 1, std::min(NSEC, k * NORMAL_SHARE));
    };
    helper.for_each(1, n + 1, 1, task);
    correct_normal_stages(s);
    critical_table(s);
    normal_table(s);
}

} // namespace

void STEPMTD(ModelState& s)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const int NSEC = s.dims.NSEC;
    const int iprint = s.run.IPRINT;

    // Committed geometry, section limits, and the critical and normal stages of this flow.
    // The roughness equation chosen in the input stays in force.
    CROSSEC(s);
    WSELIMT(s, NSEC);
    BOTSLOP(s);

    // Discharges and stages that repeat those of a profile computed on the same points
    // give that profile again, unless its computation is to be reported (the tables of
    // critical and normal depth, the step messages).
    // In the time loop the boundary series say whether a profile may come again: one that
    // cannot is neither looked for nor kept. Two passes of a step (tributary storage)
    // compute the same profile.
    auto& pc = s.pcache;
    ++pc.NPROF;
    bool look = true, keep = true;
    long last = std::numeric_limits<long>::max();
    const long IT = s.run.IT;
    if (s.files.IGEO == 7 && IT >= 1 && IT <= s.run.NTS) {
        if (!pc.PLANNED) plan_reuse(s);
        const bool repass = s.run.NPASS == 2;
        look = pc.EARLIER[static_cast<std::size_t>(IT)] || (repass && s.run.IPASS == 1);
        const int later = pc.LATER[static_cast<std::size_t>(IT)];
        keep = later > 0 || (repass && s.run.IPASS == 2);
        last = later > IT ? later : IT;
    }
    // A profile that no other step takes or gives, in a run that keeps none, may stop its
    // searches at the roots within their tolerance: its stages then depend on the first
    // guesses the last profile left, which a kept profile would not reproduce.
    pc.ROOTS = !look && !keep && roots_possible(s);
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{pc.ROOTS};
    look = look && iprint < 1 && pc.REUSE;
    auto& inputs = pc.NEXTIN;
    std::uint64_t hash = 0;
    if (look || keep) {
        profile_inputs(s, inputs);
        hash = digest(inputs);
    }
    if (ProfileCache::KeptProfile* kept = look ? kept_profile(s, inputs, hash) : nullptr) {
        kept->USED = pc.NPROF;
        ++pc.NREUSED;
        restore_profile(s, kept->OUT, kept->NAMES);
        if (iprint >= 0) results_table(s);
        return;
    }

    depth_searches(s);
    auto& F = hyd.FROUDE;
    F(NSEC + 1) = F(NSEC);

    // A steep first section, or a mild one above a steep one, passes critical depth.
    if ((F(1) <= SUPER && F(2) > SUPER) || (F(1) > SUPER && geo.ISWITCH(1) != 1)) {
        geo.ISWITCH(1) = 1;
        geo.ITYP(1) = 1;
        hyd.WSEL(1) = hyd.WSEC(1);
        F(1) = 1.0;
    }

    if (iprint > 1) {
        constexpr const char* HEADING = "(/,10X,'      STEP METHOD COMPUTATIONS')";
        s.files.dbg.put(layout(HEADING));
    }
    hyd.NCTRL = 0;
    Sweep w;
    for (int I = 1; I <= NSEC; ++I) hyd.WSEQ(I) = 0.0;

    double A, R, D, K;
    enum class Step { A, B, C, D, E, F, G, NEXT };
    for (int I = 1; I <= NSEC; ++I) {
        Step step = Step::A;
        while (step != Step::NEXT) {
            switch (step) {
            case Step::A: step = w.JUMP ? Step::E : (I == 1 ? Step::B : Step::C); break;

            case Step::B:
                if (geo.ISWITCH(1) == 1) {
                    // A control at the upstream end.
                    GEOMTRY_TRIAL(s, 1, A, R, D, K, hyd.WSEL(1));
                    hyd.YDEP(1) = hyd.WSEL(1) - geo.THALWEG(1);
                    REGISTER(s, 1, control_name(geo.ITYP(1)), hyd.YDEP(1), hyd.WSEL(1));
                    step = Step::F;
                } else if (F(2) > SUPER) {
                    step = Step::D;
                } else {
                    if (F(1) > SUPER) {
                        hyd.WSEL(1) = hyd.WSEC(1);
                        hyd.YDEP(1) = hyd.YC(1);
                    }
                    step = Step::F;
                }
                break;

            case Step::C:
                if (w.SUBCR || F(I - 1) > SUPER) {
                    step = Step::E;
                } else if (geo.ISWITCH(I) == 1) {
                    // A given control below subcritical flow: carry the profile upstream.
                    hyd.YDEP(I) = hyd.WSEL(I) - geo.THALWEG(I);
                    // Critical flow at the control goes on supercritical only into a steep
                    // section below it (or leaves the reach); above a mild one the flow
                    // below is subcritical and takes its stage from downstream.
                    const bool passes_on = I == NSEC || F(I + 1) >= SUPER;
                    if (hyd.YDEP(I) <= 0.0) {
                        // A control without a stage above its bed (an inner control has none
                        // unless a rating curve gives it) passes critical depth.
                        hyd.WSEL(I) = hyd.WSEC(I);
                        hyd.YDEP(I) = hyd.WSEC(I) - geo.THALWEG(I);
                        if (passes_on) F(I) = 1.0;
                        depth_warning(s, I);
                    } else if (hyd.WSEL(I) < hyd.WSEC(I)) {
                        // Subcritical flow cannot leave a control below critical depth: the
                        // water passes the control at critical depth at least. Started lower,
                        // the velocity head of the control stage would drive the stages
                        // upstream without bound.
                        hyd.WSEL(I) = hyd.WSEC(I);
                        hyd.YDEP(I) = hyd.WSEC(I) - geo.THALWEG(I);
                        if (passes_on) F(I) = 1.0;
                        below_critical_warning(s, I);
                    }
                    REGISTER(s, I, control_name(geo.ITYP(I)), hyd.YDEP(I), hyd.WSEL(I));
                    GEOMTRY_TRIAL(s, I, A, R, D, K, hyd.WSEL(I));
                    SUBSWEEP(s, w, I);
                    step = Step::G;
                } else if (I == NSEC) {
                    step = Step::NEXT;
                } else if (F(I) > SUPER && F(I + 1) <= SUPER) {
                    step = Step::E;
                } else {
                    step = Step::D;
                }
                break;

            case Step::D:
                if (I < NSEC && F(I + 1) >= SUPER) {
                    // Subcritical flow about to turn supercritical passes critical depth here.
                    CRITICAL(s, I);
                    SUBSWEEP(s, w, I);
                    step = Step::G;
                } else {
                    step = Step::NEXT;
                }
                break;

            case Step::E: {
                if (geo.ISWITCH(I) != 1) {
                    step = Step::F;
                    break;
                }
                // A control reached after supercritical flow.
                const bool stepped = w.CTLI == I;
                if (!stepped) {
                    // No supercritical step has reached the control and kept its stage:
                    // it still holds it.
                    w.CTLZ = hyd.WSEL(I);
                    w.CTLY = w.CTLZ - geo.THALWEG(I);
                    w.CTLI = I;
                }
                if (w.JUMP && hyd.WSEL(I) != hyd.WSEC(I)) {
                    w.CTLZ = hyd.WSEL(I);
                    w.CTLY = w.CTLZ - geo.THALWEG(I);
                    if (w.CTLZ <= hyd.WSEC(I)) {
                        w.CTLZ = hyd.WSEC(I);
                        w.CTLY = hyd.WSEC(I) - geo.THALWEG(I);
                        depth_warning(s, I);
                    }
                } else if (w.CTLY <= 0.0) {
                    // The control's own stage, kept as the flow reached it, lies at or below
                    // its bed: it has none, and passes critical depth.
                    w.CTLZ = hyd.WSEC(I);
                    w.CTLY = hyd.WSEC(I) - geo.THALWEG(I);
                    depth_warning(s, I);
                } else if (stepped && w.CTLZ < hyd.WSEC(I) && hyd.WSEL(I) <= hyd.WSEC(I)) {
                    // Below critical depth the control's stage lies under the sequent stage
                    // of the supercritical flow that reached it: no jump stands there, and
                    // the flow runs past at the stage the step gave it (critical depth where
                    // the step found no supercritical stage). Held at the control's stage it
                    // would take a velocity head the energy upstream cannot give.
                    w.CTLZ = hyd.WSEL(I);
                    w.CTLY = w.CTLZ - geo.THALWEG(I);
                }
                w.JUMP = false;
                REGISTER(s, I, control_name(geo.ITYP(I)), w.CTLY, w.CTLZ);
                hyd.YDEP(I) = w.CTLY;
                hyd.WSEL(I) = w.CTLZ;
                F(I) = froude_at(s, I, w.CTLZ);
                // At the critical stage the Froude number is one, as at every section the
                // sweep sets to critical; the critical search's tolerance would leave it a
                // hair either side, and below one the sweep would not carry the flow on
                // into a steep section below.
                if (w.CTLZ == hyd.WSEC(I)) F(I) = 1.0;
                // Only a control stage below critical depth passes the supercritical flow
                // on, to the section below as at any supercritical section. At critical
                // depth or above the subcritical profile from the control meets the
                // supercritical one in a jump, and the sections left between them get their
                // stages from it; a Froude number a hair above one at critical depth comes
                // from the tolerance of the critical search.
                if (F(I) > SUPER && w.CTLZ < hyd.WSEC(I)) {
                    step = Step::F;
                } else {
                    JUMPSEARCH(s, w);
                    step = Step::G;
                }
                break;
            }

            case Step::F:
                if (w.JUMP) {
                    const bool steep_through = F(I - 1) >= SUPER && I < NSEC && F(I + 1) >= SUPER && geo.ISWITCH(I + 1) != 1;
                    const bool turns_steep = F(I - 1) < SUPER && I < NSEC && F(I + 1) >= SUPER;
                    if (steep_through || turns_steep) {
                        // Critical depth at the break, and the jump upstream of it.
                        hyd.WSEL(I) = hyd.WSEC(I);
                        hyd.YDEP(I) = hyd.WSEC(I) - geo.THALWEG(I);
                        F(I) = 1.0;
                        hyd.WSEQ(I) = hyd.WSEC(I);
                        hyd.YSEQ(I) = hyd.YDEP(I);
                        w.CTLZ = hyd.WSEL(I);
                        w.CTLY = hyd.YDEP(I);
                        w.CTLI = I;
                        GEOMTRY_TRIAL(s, I, A, R, D, K, w.CTLZ);
                        geo.ISWITCH(I) = 1;
                        REGISTER(s, I, CONTROL_NAME[1], w.CTLY, w.CTLZ);
                        JUMPSEARCH(s, w);
                    }
                    step = Step::G;
                    break;
                }
                // Supercritical flow carried one section downstream; the work on I ends
                // here so that a saved control stage downstream is not stepped over again.
                step = Step::NEXT;
                if (I == 1 && F(1) < SUPER) break;
                if (F(I) < SUPER) w.SUBCR = true;
                if (I < NSEC) {
                    if (F(I + 1) < SUPER) w.SUBCR = true;
                    SUPERSTEP(s, w, I);
                    if (hyd.WSEC(I + 1) < hyd.WSEN(I + 1) && std::fabs(hyd.WSEQ(I + 1) - hyd.WSEC(I + 1)) <= 0.05)
                        w.JUMP = true;
                }
                break;

            case Step::G:
                if (F(I) >= SUPER && I < NSEC && F(I + 1) >= SUPER) {
                    w.SUBCR = w.JUMP = false;
                    SUPERSTEP(s, w, I);
                }
                step = Step::NEXT;
                break;

            case Step::NEXT: break;
            }
        }
    }

    final_pass(s);

    if (keep && !kept_profile(s, inputs, hash)) keep_profile(s, inputs, hash, IT, last);
    if (iprint >= 0) results_table(s);
}

} // namespace torven
