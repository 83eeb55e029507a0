// Standard-step profiles against uniform flow, independent step solutions, the pool at
// rest and the momentum balance of a hydraulic jump.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.hpp"
#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"
#include "tests/steady/channel_fixture.hpp"
#include "tests/test_support.hpp"

namespace torven {
namespace {

using test::Trapezoid;

double froude(const Trapezoid& t, double y, double Q, int irough = 1)
{
    const test::Props p = test::trapezoid(t, y, Q, irough);
    return Q / (p.A * std::sqrt(32.2 * (p.A / p.T) / p.alpha));
}

// Uniform flow reproduces itself: with the downstream stage at normal depth each step
// loses exactly the bed drop, whatever the roughness equation and the friction-slope
// average. Each step converges to 1e-5 ft of head, which the slope of the energy curve
// (1 - F^2, F about 0.3) turns into about 1.2e-5 ft of depth; over 11 steps 2e-4 ft.
TEST(Stepmtd, UniformFlowStaysAtNormalDepth)
{
    struct Case {
        std::string name;
        int irough, ioptfr;
        double r;
    };
    const std::vector<Case> cases = {{"Manning, average", 1, 1, 0.03},
                                     {"Manning, geometric mean", 1, 2, 0.03},
                                     {"Manning, average conveyance", 1, 3, 0.03},
                                     {"Manning, harmonic mean", 1, 4, 0.03},
                                     {"Darcy-Weisbach", 3, 1, 0.08}};
    const int N = 12;
    const double Q = 500.0, S0 = 0.0005, DX = 800.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Trapezoid t{20.0, 2.0, c.r};
        const double yn = test::normal_depth(t, Q, S0, c.irough);
        ModelState s;
        test::load_channel(s, {t}, test::sloping_bed(N, DX, S0), DX, Q, c.irough, c.ioptfr);
        test::set_control(s, N, s.geometry.THALWEG(N) + yn);
        STEPMTD(s);
        EXPECT_EQ(s.opts.IROUGH, c.irough);
        for (int I = 1; I <= N; ++I) {
            EXPECT_NEAR(s.hyd.YDEP(I), yn, 2e-4) << "section " << I;
            EXPECT_LT(s.hyd.FROUDE(I), 1.0);
        }
        // The given control carries the Froude number of its own stage.
        EXPECT_NEAR(s.hyd.FROUDE(N), froude(t, yn, Q, c.irough), 1e-6);
        EXPECT_EQ(s.hyd.NCTRL, 1);
        EXPECT_EQ(s.hyd.CTRLSEC(1), N);
    }
}

// Depths of the profile from a control depth at section N, by the independent step
// solver, with `sub` steps per reach.
std::vector<double> oracle_profile(const Trapezoid& t, double Q, double S0, int N, double DX, double ycontrol,
                                   int sub)
{
    const test::StepCase c{t, Q};
    std::vector<double> y(static_cast<std::size_t>(N + 1));
    y[static_cast<std::size_t>(N)] = ycontrol;
    double yk = ycontrol;
    const double h = DX / sub;
    // The eddy loss of a fine step is kept however small the area change, so that the
    // fine steps add up to the same total loss as the reach.
    const double threshold = sub == 1 ? 0.001 : 0.0;
    for (int I = N - 1; I >= 1; --I) {
        for (int j = 0; j < sub; ++j) {
            const double zk = (N - 1 - I) * DX * S0 + j * h * S0;
            yk = test::energy_step(c, zk, yk, zk + h * S0, h, true, threshold);
        }
        y[static_cast<std::size_t>(I)] = yk;
    }
    return y;
}

// Gradually varied profiles on a mild slope, M1 above normal depth and M2 between normal
// and critical depth. The model steps once per reach; the fine solution takes 40 steps
// per reach. Averaging the friction slope over a reach errs by about DX^3 |Sf''| / 12,
// so the gap between the two falls with the square of the spacing: in these reaches it
// is 1.5e-3 ft (M1, DX = 1000 ft) and 4.4e-3 ft (M2, DX = 200 ft, where the surface bends
// sharply near the control), and a quarter of that at half the spacing. The tolerances
// allow twice the gap. Against the same energy balance at the model's own spacing the
// depths agree to the convergence of the steps.
TEST(Stepmtd, GraduallyVariedProfilesMatchFineSteps)
{
    struct Case {
        std::string name;
        double DX;
        double control; // fraction of the way from normal depth (0) towards the target
        bool above;     // M1: above normal depth by `control` x 4 ft; M2: towards critical
        double tol;
    };
    const Trapezoid t{20.0, 2.0, 0.03};
    const double Q = 500.0, S0 = 0.0005;
    const int N = 15;
    const double yn = test::normal_depth(t, Q, S0), yc = test::critical_depth(t, Q);
    const std::vector<Case> cases = {{"M1 backwater", 1000.0, 1.0, true, 3e-3},
                                     {"M2 drawdown", 200.0, 0.5, false, 9e-3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double ycontrol = c.above ? yn + 4.0 * c.control : yn - c.control * (yn - yc);
        ModelState s;
        test::load_channel(s, {t}, test::sloping_bed(N, c.DX, S0), c.DX, Q);
        test::set_control(s, N, s.geometry.THALWEG(N) + ycontrol);
        STEPMTD(s);
        const std::vector<double> coarse = oracle_profile(t, Q, S0, N, c.DX, ycontrol, 1);
        const std::vector<double> fine = oracle_profile(t, Q, S0, N, c.DX, ycontrol, 40);
        for (int I = 1; I < N; ++I) {
            const double y = s.hyd.YDEP(I);
            EXPECT_NEAR(y, coarse[static_cast<std::size_t>(I)], 3e-4) << "section " << I;
            EXPECT_NEAR(y, fine[static_cast<std::size_t>(I)], c.tol) << "section " << I;
            if (c.above) EXPECT_GT(y, yn);
            else EXPECT_LT(y, yn);
        }
        // The control reports the Froude number of its stage, not of normal flow.
        EXPECT_NEAR(s.hyd.FROUDE(N), froude(t, ycontrol, Q), 1e-6);
    }
}

// A deep pool with little flow: the energy gained over a reach is far below a
// thousandth of a foot and the surface stays level.
TEST(Stepmtd, DeepSlowPoolStaysLevel)
{
    const int N = 10;
    const double DX = 500.0;
    ModelState s;
    test::load_channel(s, {{50.0, 2.0, 0.03, 60.0}}, test::sloping_bed(N, DX, 0.001), DX, 100.0);
    const double pool = s.geometry.THALWEG(N) + 40.0;
    test::set_control(s, N, pool);
    STEPMTD(s);
    for (int I = 1; I < N; ++I) {
        EXPECT_NEAR(s.hyd.WSEL(I), pool, 1e-4) << "section " << I;
        EXPECT_GE(s.hyd.EGL(I), s.hyd.EGL(I + 1) - 1e-5) << "section " << I;
    }
}

// The sequent depth of a rectangle from the momentum balance:
// y2 / y1 = (sqrt(1 + 8 F1^2) - 1) / 2 with F1^2 = q^2 / (g y1^3).
double sequent_depth(double q, double y1)
{
    const double F2 = q * q / (32.175 * y1 * y1 * y1);
    return y1 * (std::sqrt(1.0 + 8.0 * F2) - 1.0) / 2.0;
}

TEST(Sequent, RectangleMatchesMomentumBalance)
{
    const double Q = 400.0, b = 20.0;
    for (double y1 : {0.6, 1.0, 1.6, 2.1}) {
        SCOPED_TRACE("y1 = " + std::to_string(y1));
        ModelState s;
        test::load_channel(s, {{b, 0.0, 0.02}}, {10.0}, 100.0, Q);
        CRITCLD(s, 0.0001);
        s.hyd.WSEL(1) = 10.0 + y1;
        SEQUENT(s, 1, 0.001);
        // Bisection to 1e-3 ft of stage.
        EXPECT_NEAR(s.hyd.YSEQ(1), sequent_depth(Q / b, y1), 1.5e-3);
        EXPECT_DOUBLE_EQ(s.hyd.WSEQ(1), 10.0 + s.hyd.YSEQ(1));
    }
}

// A steep reach (S = 0.02) above a mild one (S = 0.001), the tailwater held at the mild
// normal depth. The supercritical flow leaving critical depth at the head of the steep
// reach meets the subcritical flow backed up from the tailwater in a jump. Between the
// last supercritical section j and the first subcritical section j+1 the momentum
// balance must change sides: at j the sequent of the supercritical depth exceeds the
// subcritical depth there (stepped up from j+1 by the independent solver); at j+1 the
// subcritical depth exceeds the sequent of the supercritical depth stepped down from j.
TEST(Stepmtd, JumpFormsWhereMomentumBalanceChangesSides)
{
    const double Q = 400.0, b = 20.0, DX = 10.0;
    const Trapezoid t{b, 0.0, 0.02};
    const int N = 40, BREAK = 25; // sections 1..BREAK on the steep reach
    std::vector<double> bed(static_cast<std::size_t>(N));
    bed[static_cast<std::size_t>(N - 1)] = 100.0;
    for (int I = N - 1; I >= 1; --I)
        bed[static_cast<std::size_t>(I - 1)] = bed[static_cast<std::size_t>(I)] + DX * (I >= BREAK ? 0.001 : 0.02);
    const double yn_mild = test::normal_depth(t, Q, 0.001);
    ModelState s;
    test::load_channel(s, {t}, bed, DX, Q);
    test::set_control(s, N, bed.back() + yn_mild);
    STEPMTD(s);
    auto& hyd = s.hyd;

    int j = 0;
    while (j < N && hyd.FROUDE(j + 1) >= 1.0) ++j;
    ASSERT_GE(j, 2);
    ASSERT_LT(j, N - 1);
    for (int I = j + 1; I <= N; ++I) EXPECT_LT(hyd.FROUDE(I), 1.0) << "section " << I;

    const double q = Q / b;
    const test::StepCase c{t, Q};
    const auto z = [&](int I) { return bed[static_cast<std::size_t>(I - 1)]; };
    const double y_super_j = hyd.YDEP(j);
    const double y_sub_j = test::energy_step(c, z(j + 1), hyd.YDEP(j + 1), z(j), DX, true);
    EXPECT_GT(sequent_depth(q, y_super_j), y_sub_j);
    const double y_super_next = test::energy_step(c, z(j), y_super_j, z(j + 1), DX, false);
    EXPECT_LT(sequent_depth(q, y_super_next), hyd.YDEP(j + 1));

    // The tailwater is kept, and the mild reach below the jump runs at normal depth.
    EXPECT_DOUBLE_EQ(hyd.WSEL(N), bed.back() + yn_mild);
    EXPECT_NEAR(hyd.YDEP(N - 1), yn_mild, 2e-4);
    // The head of the steep reach is a critical control.
    EXPECT_EQ(s.geometry.ISWITCH(1), 1);
    EXPECT_NEAR(hyd.YDEP(1), test::critical_depth(t, Q), 3e-4);
}

// Subcritical flow leaves a control at critical depth at the least: a given stage below
// it, down to a film of water over the bed, gives the profile of a control at critical
// depth, a drawdown between critical and normal depth. Taken as given, the velocity head
// of a film 0.1 ft deep drove the stages upstream to millions of feet.
TEST(Stepmtd, ControlBelowCriticalDepthStartsAtCriticalDepth)
{
    const Trapezoid t{20.0, 2.0, 0.03};
    const int N = 8;
    const double Q = 500.0, S0 = 0.0005, DX = 50.0;
    const double yc = test::critical_depth(t, Q), yn = test::normal_depth(t, Q, S0);
    const std::vector<double> bed = test::sloping_bed(N, DX, S0);
    const auto profile = [&](double zcontrol, double& wsec) {
        ModelState s;
        test::load_channel(s, {t}, bed, DX, Q);
        test::set_control(s, N, zcontrol);
        STEPMTD(s);
        std::vector<double> z;
        for (int I = 1; I <= N; ++I) z.push_back(s.hyd.WSEL(I));
        wsec = s.hyd.WSEC(N);
        return z;
    };
    double wsec = 0.0;
    const std::vector<double> film = profile(bed.back() + 0.1, wsec);
    EXPECT_EQ(film.back(), wsec);
    EXPECT_NEAR(wsec - bed.back(), yc, 1e-3);
    // The same profile from a control given at the critical stage itself.
    double same = 0.0;
    const std::vector<double> at_critical = profile(wsec, same);
    EXPECT_EQ(film, at_critical);
    for (double ycontrol : {0.5 * yc, yc - 0.01}) {
        SCOPED_TRACE("control depth " + std::to_string(ycontrol));
        EXPECT_EQ(profile(bed.back() + ycontrol, same), at_critical);
    }
    for (int I = 1; I < N; ++I) {
        const double y = at_critical[static_cast<std::size_t>(I - 1)] - bed[static_cast<std::size_t>(I - 1)];
        EXPECT_GT(y, yc) << "section " << I;
        EXPECT_LT(y, yn) << "section " << I;
    }
}

// A contraction too narrow for the energy brought up from downstream chokes the flow:
// the step cannot balance and the stage is held at critical depth there. The outcome
// cannot depend on where the datum lies, not even with the datum so close to the bed
// that every trial misses the balance by more than the energy elevation itself.
TEST(Stepmtd, ChokedContractionDoesNotDependOnDatum)
{
    const int N = 6;
    const double DX = 10.0, Q = 200.0;
    const std::vector<Trapezoid> shapes = {{20, 0, 0.03}, {20, 0, 0.03}, {2, 0, 0.03},
                                           {20, 0, 0.03}, {20, 0, 0.03}, {20, 0, 0.03}};
    const double yn = test::normal_depth(shapes[0], Q, 0.001);
    std::vector<double> depth[2];
    for (int k = 0; k < 2; ++k) {
        const double datum = k == 0 ? 0.05 : 1000.0;
        ModelState s;
        test::load_channel(s, shapes, test::sloping_bed(N, DX, 0.001, datum), DX, Q);
        test::set_control(s, N, datum + yn);
        STEPMTD(s);
        for (int I = 1; I <= N; ++I) depth[k].push_back(s.hyd.YDEP(I));
        EXPECT_NEAR(s.hyd.YDEP(3), std::cbrt(100.0 * 100.0 / 32.175), 0.02);
    }
    for (int I = 1; I <= N; ++I)
        EXPECT_NEAR(depth[0][static_cast<std::size_t>(I - 1)], depth[1][static_cast<std::size_t>(I - 1)], 1e-6)
            << "section " << I;
}

// The profile is a function of the step's discharges, geometry and control stages: the
// same step computed twice on one state prints the same reports to the last digit,
// debug tables included. A bed below the datum is among the cases: there the critical
// search tries stages that mean "no stage" to the section properties, which must not
// fall back on the critical stage of the previous call.
TEST(Stepmtd, SameStepTwiceGivesTheSameReports)
{
    struct Case {
        std::string name;
        std::vector<Trapezoid> shapes;
        std::vector<double> bed;
        double DX, Q, control;
    };
    std::vector<double> steep_mild;
    for (int I = 1; I <= 12; ++I) steep_mild.push_back(100.0 + (I <= 6 ? 0.06 + 0.02 * (6 - I) : 0.001 * (12 - I)) * 10.0);
    const std::vector<Case> cases = {
        {"bed below the datum", {{20.0, 0.0, 0.03, 10.0}}, {0.0, -1.0}, 1000.0, 100.0, 9.0},
        {"mild reach", {{20.0, 2.0, 0.03}}, test::sloping_bed(6, 500.0, 0.0005), 500.0, 500.0, 104.0},
        {"steep into mild, with a jump", {{20.0, 0.0, 0.02}}, steep_mild, 10.0, 400.0, 103.5},
    };
    test::RunDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelState s;
        test::load_channel(s, c.shapes, c.bed, c.DX, c.Q);
        const int N = s.dims.NSEC;
        std::string out[2], dbg[2];
        for (int k = 0; k < 2; ++k) {
            // The time loop's entry to the profile: the step's discharges, no stage but the control's.
            for (int I = 1; I <= N; ++I) {
                s.hyd.QSEC(I) = c.Q;
                s.hyd.WSEL(I) = 0.0;
            }
            test::set_control(s, N, c.control);
            s.files.out.open(dir.path("RUN.OUT"));
            s.files.dbg.open(dir.path("RUN.DBG"));
            s.run.IPRINT = 4;
            STEPMTD(s);
            s.files.out.close();
            s.files.dbg.close();
            out[k] = dir.read("RUN.OUT");
            dbg[k] = dir.read("RUN.DBG");
        }
        EXPECT_NE(out[0].find("RESULTS OF BACKWATER COMPUTATIONS"), std::string::npos);
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(dbg[0], dbg[1]);
    }
}

// A compound channel: a trapezoid 60 ft wide and 5 ft deep with level floodplains 20 ft
// wide, valley walls 3 ft higher, one roughness over the whole section, N sections 656 ft
// apart on a slope of 0.0004. Near bankfull it has two normal depths, in the channel and
// over the floodplains.
void load_compound(ModelState& s, int N)
{
    const double shape[8][2] = {{0, 8}, {20, 5}, {40, 5}, {50, 0}, {110, 0}, {120, 5}, {140, 5}, {160, 8}};
    auto& geo = s.geometry;
    s.dims.NSEC = N;
    s.dims.MAXPTS = 8;
    s.opts.IROUGH = 1;
    s.opts.IOPTFR = 4;
    allocate_stations(s);
    allocate_results(s);
    for (int I = 1; I <= N; ++I) {
        const double bed = 100.0 + 0.0004 * 656.0 * (N - I);
        geo.STA(I) = 656.0 * (N - I);
        geo.NPOINTS(I) = 8;
        for (int k = 0; k < 8; ++k) {
            geo.XPT(I, k + 3) = shape[k][0];
            geo.YPT(I, k + 3) = bed + shape[k][1];
        }
        for (int j = 1; j <= 11; ++j) geo.RPT(I, j) = 0.03;
        geo.DXNEXT(I) = 656.0;
    }
    test::set_control(s, N, 0.0);
}

// The searches for critical and normal depth that skip the evaluations deciding nothing
// find what halving all the way finds (the trace of the debug file asks for that), over
// flows from in-bank to overbank and through the range where the compound section has two
// normal depths; and so does a flow repeated on the same points, whose profile is taken from
// the one kept. Once the points of a section move, the profile is computed afresh. Where the
// bed may move, the stages are the halving's to the last bit, and so they are on a fixed bed
// for a profile that is kept for another step. On a fixed bed, a step of the time loop that
// prints nothing and whose profile no other step takes or gives takes the roots themselves
// and the standard step its first trial within the energy tolerance. The halving stops at the first midpoint whose residual is within
// its tolerance, which on these gentle slopes leaves the normal stage up to a few
// ten-thousandths of a foot from the root: every stage within a thousandth of a foot, the
// critical stage within 0.0001 ft, the critical slope within 0.1 %.
void fast_searches_find_what_halving_finds(bool fixed_bed)
{
    const int N = 6;
    test::RunDir dir;
    ModelState fast, halving, kept;
    load_compound(fast, N);
    load_compound(halving, N);
    load_compound(kept, N);
    const std::string sedopt = fixed_bed ? "NO" : "YES";
    fast.run.SEDOPT = halving.run.SEDOPT = kept.run.SEDOPT = sedopt;
    if (fixed_bed) {
        // Step 1 of a one-step run: its profile is neither kept nor looked for.
        fast.run.IT = fast.run.NTS = 1;
        fast.pcache.PLANNED = true;
        fast.pcache.EARLIER.assign(2, 0);
        fast.pcache.LATER.assign(2, 0);
    }
    const auto same = [&](double a, double b, double tol, const char* what, int I) {
        if (fixed_bed) EXPECT_NEAR(a, b, tol) << what << " " << I;
        else EXPECT_EQ(a, b) << what << " " << I;
    };
    halving.files.dbg.open(dir.path("trace.DBG"));
    const auto run = [&](ModelState& s, double Q, double stage, int iprint) {
        for (int I = 1; I <= N; ++I) {
            s.hyd.QSEC(I) = Q;
            s.hyd.WSEL(I) = 0.0;
        }
        s.hyd.WSEL(N) = stage;
        s.run.IPRINT = iprint;
        STEPMTD(s);
    };
    const double flows[] = {150, 400, 650, 700, 750, 800, 850, 900, 1200, 3000, 800, 400, 150};
    for (const double Q : flows) {
        SCOPED_TRACE(Q);
        const double stage = 101.0 + Q / 300.0;
        run(fast, Q, stage, -2);
        run(halving, Q, stage, 4);
        run(kept, Q, stage, -2);
        for (int I = 1; I <= N; ++I) {
            EXPECT_EQ(kept.hyd.WSEN(I), halving.hyd.WSEN(I)) << "kept WSEN " << I;
            EXPECT_EQ(kept.hyd.WSEC(I), halving.hyd.WSEC(I)) << "kept WSEC " << I;
            EXPECT_EQ(kept.hyd.WSEL(I), halving.hyd.WSEL(I)) << "kept WSEL " << I;
            same(fast.hyd.WSEC(I), halving.hyd.WSEC(I), 1e-4, "WSEC", I);
            same(fast.hyd.SLOPEC(I), halving.hyd.SLOPEC(I), 1e-3 * halving.hyd.SLOPEC(I), "SLOPEC", I);
            same(fast.hyd.WSEN(I), halving.hyd.WSEN(I), 1e-3, "WSEN", I);
            same(fast.hyd.FROUDE(I), halving.hyd.FROUDE(I), 1e-4 * halving.hyd.FROUDE(I), "FROUDE", I);
            same(fast.hyd.WSEL(I), halving.hyd.WSEL(I), 1e-3, "WSEL", I);
            same(fast.hyd.EGL(I), halving.hyd.EGL(I), 1e-3, "EGL", I);
            same(fast.hyd.KCUM(I, 10), halving.hyd.KCUM(I, 10), 1e-4 * halving.hyd.KCUM(I, 10), "KCUM", I);
        }
    }
    // At 800 ft^3/s the channel just below bankfull carries more than uniform flow asks and
    // the section just above it less: there are two normal depths, and the searches agree
    // on the one taken (checked above).
    const double Kq = 800.0 / std::sqrt(0.0004);
    EXPECT_GT(SECPROPS(fast, N, 104.99, false).CONV, Kq);
    EXPECT_LT(SECPROPS(fast, N, 105.01, false).CONV, Kq);

    // The bed of section 3 is lowered by a foot: the profile kept for that flow is stale.
    run(fast, 800, 104.0, -2);
    for (int j = 3; j <= 10; ++j) fast.geometry.YPT(3, j) -= 1.0;
    points_changed(fast, 3);
    UPDATE(fast);
    ModelState fresh;
    load_compound(fresh, N);
    fresh.run.SEDOPT = sedopt;
    for (int j = 3; j <= 10; ++j) fresh.geometry.YPT(3, j) -= 1.0;
    UPDATE(fresh);
    run(fast, 800, 104.0, -2);
    run(fresh, 800, 104.0, -2);
    for (int I = 1; I <= N; ++I) {
        same(fast.hyd.WSEL(I), fresh.hyd.WSEL(I), 1e-3, "WSEL", I);
        same(fast.hyd.WSEN(I), fresh.hyd.WSEN(I), 1e-3, "WSEN", I);
    }
}

TEST(Stepmtd, FastSearchesFindWhatHalvingFinds)
{
    fast_searches_find_what_halving_finds(false);
}

TEST(Stepmtd, FastSearchesOnAFixedBedFindWhatHalvingFindsWithinItsTolerance)
{
    fast_searches_find_what_halving_finds(true);
}

// Friction loss over a reach: with a section paired with itself every average is the
// section's own slope; between two sections each option averages as its name says.
TEST(Frloss, AveragesOfTheFrictionSlope)
{
    ModelState s;
    test::load_channel(s, {{20.0, 2.0, 0.03}}, {1.0, 0.0}, 100.0, 100.0);
    struct Case {
        int ioptfr;
        double pair; // loss over 100 ft with K1 = 1000, K2 = 2000, Q = 100
    };
    // Sf1 = 0.01, Sf2 = 0.0025: average 0.00625, geometric 0.005, average conveyance
    // (200/3000)^2 = 0.004444, harmonic 2 Sf1 Sf2 / (Sf1 + Sf2) = 0.004.
    const std::vector<Case> cases = {{1, 0.625}, {2, 0.5}, {3, 100.0 * std::pow(200.0 / 3000.0, 2)}, {4, 0.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ioptfr);
        s.opts.IOPTFR = c.ioptfr;
        EXPECT_NEAR(FRLOSS(s, 250.0, 1, 1, 800.0, 800.0), 250.0 * std::pow(100.0 / 800.0, 2), 1e-12);
        EXPECT_NEAR(FRLOSS(s, 100.0, 1, 2, 1000.0, 2000.0), c.pair, 1e-12);
    }
    s.opts.IOPTFR = 4;
    s.hyd.QSEC(1) = s.hyd.QSEC(2) = 0.0;
    EXPECT_EQ(FRLOSS(s, 100.0, 1, 2, 1000.0, 2000.0), 0.0);
}

TEST(Frloss, UnknownOptionStopsTheRun)
{
    test::RunDir dir;
    ModelState s;
    test::load_channel(s, {{20.0, 2.0, 0.03}}, {1.0, 0.0}, 100.0, 100.0);
    s.files.out.open(dir.path("RUN.OUT"));
    s.files.dbg.open(dir.path("RUN.DBG"));
    s.opts.IOPTFR = 7;
    EXPECT_THROW(FRLOSS(s, 100.0, 1, 2, 1000.0, 2000.0), RunStop);
    s.files.out.close();
    s.files.dbg.close();
    EXPECT_EQ(dir.read("RUN.OUT"), "\n\n ERROR: bad value, IOPTFR=     7\n TORVEN stopped.\n");
    EXPECT_EQ(dir.read("RUN.DBG"),
              "\n\n ERROR: bad value, IOPTFR=     7\n Please contact WAVO for bug reporting.\n TORVEN stopped.\n");
}

// The results table: one row per section with the stage, the flow area, the velocity,
// the energy grade line and the Froude number; nothing when printing is off.
TEST(Stepmtd, ResultsTable)
{
    test::RunDir dir;
    for (bool metric : {false, true}) {
        SCOPED_TRACE(metric ? "metric" : "English");
        ModelState s;
        const int N = 4;
        const Trapezoid t{20.0, 2.0, 0.03};
        test::load_channel(s, {t}, test::sloping_bed(N, 500.0, 0.0005), 500.0, 500.0);
        test::set_control(s, N, 104.0);
        s.opts.METRIC = metric;
        s.files.out.open(dir.path("RUN.OUT"));
        s.run.IPRINT = -2;
        STEPMTD(s);
        s.run.IPRINT = 0;
        STEPMTD(s);
        s.files.out.close();
        const std::string text = dir.read("RUN.OUT");
        const std::size_t head = text.find(metric ? "*       DISCHARGE =  1.4158E+01 M^3/S       *"
                                                  : "*       DISCHARGE =  5.0000E+02 C.F.S.      *");
        ASSERT_NE(head, std::string::npos) << text;
        EXPECT_EQ(text.find("RESULTS OF BACKWATER"), text.rfind("RESULTS OF BACKWATER"));
        std::size_t pos = text.find(std::string(80, '*'), head) + 81;
        const double len = metric ? FT_TO_M : 1.0;
        for (int I = 1; I <= N; ++I) {
            const std::size_t end = text.find('\n', pos);
            const std::string row = text.substr(pos, end - pos);
            ASSERT_EQ(row.size(), 80u) << row;
            EXPECT_EQ(std::stoi(row.substr(0, 3)), I);
            EXPECT_NEAR(std::stod(row.substr(15, 13)), s.hyd.WSEL(I) * len, 1e-4 * s.hyd.WSEL(I));
            const double v = s.hyd.QSEC(I) / s.hyd.AREA(I);
            EXPECT_NEAR(std::stod(row.substr(41, 13)), v * len, 1e-4 * v);
            EXPECT_NEAR(std::stod(row.substr(54, 13)), s.hyd.EGL(I) * len, 1e-4 * s.hyd.EGL(I));
            EXPECT_NEAR(s.hyd.EGL(I), s.hyd.WSEL(I) + s.hyd.ALPHA(I) * v * v / 64.4, 1e-9);
            pos = end + 1;
        }
    }
}

// Debug output by printout level: the critical and normal depth tables from level 1,
// the step computations and the controls from level 2.
TEST(Stepmtd, DebugOutputFollowsPrintoutLevel)
{
    test::RunDir dir;
    const int N = 5;
    std::string dbg[3];
    for (int level = 0; level <= 2; ++level) {
        ModelState s;
        test::load_channel(s, {{20.0, 2.0, 0.03}}, test::sloping_bed(N, 500.0, 0.0005), 500.0, 500.0);
        test::set_control(s, N, 104.0);
        s.files.dbg.open(dir.path("RUN.DBG"));
        s.run.IPRINT = level;
        STEPMTD(s);
        s.files.dbg.close();
        dbg[level] = dir.read("RUN.DBG");
    }
    EXPECT_EQ(dbg[0], "");
    for (int level : {1, 2}) {
        EXPECT_NE(dbg[level].find(" DEPTH (ft)     W.S.ELV.(ft)"), std::string::npos);
        EXPECT_NE(dbg[level].find("*   NORMAL DEPTH PROPERTIES TABLE   *"), std::string::npos);
    }
    EXPECT_EQ(dbg[1].find("STEP METHOD COMPUTATIONS"), std::string::npos);
    EXPECT_NE(dbg[2].find("\n                STEP METHOD COMPUTATIONS\n"), std::string::npos);
    EXPECT_NE(dbg[2].find("     POTENTIAL CONTROL AT SECTION    5\n"
                          "        CONTROL TYPE =  NATURAL   \n"
                          "        CONTROL DEPTH=    4.0000E+00 FT\n"
                          "        CONTROL ELEV.=    1.0400E+02 FT\n\n"),
              std::string::npos)
        << dbg[2];
    EXPECT_NE(dbg[2].find("     CONTROL AT SECTION    5\n"), std::string::npos);
}

} // namespace
} // namespace torven

namespace torven {
namespace {

// A march's trial stage in one step is the sum the march adds up, to the last bit: for steps
// of every size against the stage, steps half way between two units of its last place
// (which round to even, one way or the other as the sum goes), and sums that pass into the
// next binade.
TEST(MarchStage, SameAsAddingTheStepsOneByOne)
{
    std::mt19937_64 g(32);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int checked = 0;
    for (int k = 0; k < 200000; ++k) {
        const double z0 = std::ldexp(1.0 + u(g), static_cast<int>(g() % 30) - 5);
        double dz = z0 * std::pow(10.0, -1.0 - 6.0 * u(g));
        if (k % 5 == 0) dz = std::ldexp(std::round(1000.0 * u(g)) + 0.5, static_cast<int>(std::ilogb(z0)) - 52 - 10);
        if (k % 11 == 0) dz = std::ldexp(1.0, static_cast<int>(std::ilogb(z0)) - 52 - 1); // half a unit: a tie each time
        const int j = 1 + static_cast<int>(g() % 60);
        double z = z0;
        for (int n = 0; n < j; ++n) z += dz;
        ASSERT_EQ(march_stage(z0, dz, j), z) << z0 << " " << dz << " " << j;
        ++checked;
    }
    EXPECT_EQ(march_stage(511.9, 0.01, 50), [] { double z = 511.9; for (int n = 0; n < 50; ++n) z += 0.01; return z; }());
    EXPECT_EQ(checked, 200000);
}

} // namespace
} // namespace torven
