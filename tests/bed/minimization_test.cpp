// Stream-power minimization: the choice between a width change and a vertical change of
// each section, the bank that retreats under scour, and whole runs that adjust laterally.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "sediment_fixture.hpp"
#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"
#include "tubes/tubes.hpp"

using torven::test::mr_records;
using torven::test::Reach;
using torven::test::SedRun;
using torven::test::reach_deck;

namespace torven {
namespace {

// The fixture's trapezoid: bed 80 ft wide between toes at 10 and 90 ft, banks rising 8 ft
// to the section's ends at 0 and 100 ft. Three tubes, so that the edge tubes hold the banks.
Reach three_tubes(double qs)
{
    Reach r;
    r.ntube = 3;
    r.qs = qs;
    r.nts = 2;
    return r;
}

// Toe of the left and of the right bank of section I: the first and last points on the
// bed's level or below it.
void toes(const ModelState& s, int I, double& left, double& right)
{
    const auto& geo = s.geometry;
    const int N = geo.NPOINTS(I) + 2;
    left = geo.XPT(I, 4);
    right = geo.XPT(I, N - 1);
}

bool any_lateral(const ModelState& s)
{
    for (int i = 1; i <= s.dims.NSEC; ++i)
        if (s.loads.IWIDEN(i, 1) == 1 || s.loads.INARROW(i, 1) == 1) return true;
    return false;
}

// The check as the driver makes it: on the discharge of the whole river.
void check(ModelState& s)
{
    for (int i = 1; i <= s.dims.NSEC; ++i) s.hyd.QSEC(i) = s.run.QBASE(i);
    MNCHCK(s);
}

std::vector<double> contents(ScratchStream& f)
{
    std::vector<double> v;
    double x = 0.0;
    f.rewind();
    while (f.read(x)) v.push_back(x);
    f.rewind();
    return v;
}

TEST(Minimization, StreamPowerOfUniformFlowIsTwiceWeightDischargeAndSlopePerReach)
{
    // A bed too coarse to move keeps the reach at uniform flow, where Q^3/K^2 = Q S0 at
    // every section: the reach's power is gamma * 2 Q S0 * sum of DXSEC(2..NSEC).
    Reach r = three_tubes(0.0);
    r.classes = {{30.0, 40.0}};
    r.nts = 1;
    r.closing = mr_records(r, 1);
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("DBG");
    auto& s = run.s;
    for (int i = 1; i <= r.nsec; ++i) s.hyd.QSEC(i) = s.run.QBASE(i);
    s.run.IPRINT = -1;
    STEPMTD(s);
    double P = 0.0;
    TOTALQS(s, P);
    const double lengths = 3 * r.dx + r.dx / 2.0;
    const double expected = s.part.GAMMAW * 2.0 * r.q * r.slope * lengths;
    EXPECT_NEAR(P, expected, 0.01 * expected);
    EXPECT_GT(s.part.GAMMAW, 62.0);
    EXPECT_LT(s.part.GAMMAW, 62.5);
}

TEST(Minimization, EdgeTubesHeldAtTheirConstraintsStayVertical)
{
    // A starved reach scours every section. With the constraints at the toes the edge
    // tubes, whose outer limits stand at the water's edge outside them, cannot widen: each
    // section stays vertical and keeps its toes. Without constraints the banks may retreat
    // as far as the section's ends, on the right as well as on the left.
    struct Case {
        const char* what;
        std::string left, right;
        bool lateral;
    };
    const Case cases[] = {
        {"constraints at the toes", "10", "90", false},
        {"constraints at the ends given", "0", "100", true},
        {"no constraints", "", "", true},
    };
    for (const auto& c : cases) {
        Reach r = three_tubes(0.0);
        r.iprint = 2;
        // On the sub-steps as given, whose scour the active layer holds back, every section
        // scours; the step control lets the head scour at its capacity and feed the sections
        // below it, which then gain or lose by a hair.
        r.fixed_steps = true;
        r.closing = mr_records(r, 1, false, c.left, c.right);
        SedRun run(reach_deck(r));
        ASSERT_EQ(run.status, 0) << c.what << run.read("DBG");
        const auto& s = run.s;
        EXPECT_EQ(any_lateral(s), c.lateral) << c.what;
        double moved_left = 0.0, moved_right = 0.0;
        for (int i = 1; i <= r.nsec; ++i) {
            EXPECT_EQ(s.loads.CHGSGN(i), '-') << c.what << ", station " << i;
            double l, rt;
            toes(s, i, l, rt);
            moved_left = std::max(moved_left, 10.0 - l);
            moved_right = std::max(moved_right, rt - 90.0);
            const int N = s.geometry.NPOINTS(i) + 2;
            EXPECT_GE(s.geometry.XPT(i, 3), 0.0) << c.what;
            EXPECT_LE(s.geometry.XPT(i, N), 100.0) << c.what;
        }
        if (c.lateral) {
            EXPECT_GT(moved_left, 0.01) << c.what;
            EXPECT_GT(moved_right, 0.01) << c.what;
        } else {
            EXPECT_EQ(moved_left, 0.0) << c.what;
            EXPECT_EQ(moved_right, 0.0) << c.what;
            const std::string dbg = run.read("DBG");
            EXPECT_NE(dbg.find("            |  Station    Direction of change    Stream power  |\n"
                               "            |     1             Vertical              -        |\n"),
                      std::string::npos)
                << dbg;
            EXPECT_EQ(dbg.find("Lateral"), std::string::npos);
        }
    }
}

TEST(Minimization, TableOnlyFromLevelTwoButTheChoiceAtEveryLevel)
{
    for (int level : {1, 2}) {
        Reach r = three_tubes(0.0);
        r.iprint = level;
        r.closing = mr_records(r, 1);
        SedRun run(reach_deck(r));
        ASSERT_EQ(run.status, 0) << run.read("DBG");
        EXPECT_TRUE(any_lateral(run.s)) << level;
        const std::string dbg = run.read("DBG");
        const bool table = dbg.find("|    STREAM POWER CALCULATIONS FOR MINIMIZATION    |") != std::string::npos;
        EXPECT_EQ(table, level >= 2);
        if (level >= 2) {
            EXPECT_NE(dbg.find("            |     1             Lateral               -        |\n"), std::string::npos) << dbg;
        }
    }
}

TEST(Minimization, EqualStreamPowerKeepsTheVerticalChoice)
{
    // Without weight the water has no power, whatever the trial: every section ties and
    // stays vertical, where the same check with weight chooses widening.
    Reach r = three_tubes(0.0);
    r.nts = 1;
    r.closing = mr_records(r, 1);
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("DBG");
    auto& s = run.s;
    check(s);
    ASSERT_TRUE(any_lateral(s));
    const double gamma = s.part.GAMMAW;
    s.part.GAMMAW = 0.0;
    check(s);
    EXPECT_FALSE(any_lateral(s));
    s.part.GAMMAW = gamma;
}

TEST(Minimization, CheckLeavesTheCommittedGeometryAsItWas)
{
    // The trials change points, write them and compute profiles on them, all on the trial
    // channel: the working geometry file, the points in memory with their stamps, the
    // step's profile and the discharge stay as they were.
    for (double qs : {0.0, 3000.0}) {
        Reach r = three_tubes(qs);
        r.nts = 1;
        r.closing = mr_records(r, 1, false, "-50", "150");
        SedRun run(reach_deck(r));
        ASSERT_EQ(run.status, 0) << run.read("DBG");
        auto& s = run.s;
        auto& geo = s.geometry;
        for (int i = 1; i <= r.nsec; ++i) s.hyd.QSEC(i) = s.run.QBASE(i);
        const std::vector<double> committed = contents(s.files.geom);
        const Array2<double> x = geo.XPT, y = geo.YPT;
        const Array1<int> n = geo.NPOINTS;
        const Array1<long> stamps = geo.GEOVER;
        const Array1<double> wsel = s.hyd.WSEL, conv = s.hyd.CONV, q = s.hyd.QSEC;
        const long issued = geo.GEOSTAMP;
        s.files.scratch4.clear();
        MNCHCK(s);
        EXPECT_TRUE(any_lateral(s) || qs > 0.0);
        EXPECT_GT(s.files.scratch4.size(), 0u) << "the trials were written";
        EXPECT_GT(geo.GEOSTAMP, issued) << "the trials stamped their points";
        EXPECT_EQ(s.files.IGEO, 7);
        EXPECT_EQ(contents(s.files.geom), committed);
        for (int i = 1; i <= r.nsec; ++i) {
            EXPECT_EQ(geo.NPOINTS(i), n(i));
            EXPECT_EQ(geo.GEOVER(i), stamps(i)) << "station " << i;
            EXPECT_EQ(s.hyd.WSEL(i), wsel(i));
            EXPECT_EQ(s.hyd.CONV(i), conv(i));
            EXPECT_EQ(s.hyd.QSEC(i), q(i));
            for (int j = 3; j <= n(i) + 2; ++j) {
                EXPECT_EQ(geo.XPT(i, j), x(i, j)) << "station " << i << " point " << j;
                EXPECT_EQ(geo.YPT(i, j), y(i, j)) << "station " << i << " point " << j;
            }
        }
        // Whatever the profile kept during the trials carries a trial's stamp or that of
        // the committed points: no later change of the points takes one of those stamps.
        const auto& pc = s.pcache;
        for (int i = 1; i <= r.nsec; ++i) {
            for (int k = 0; k < 8; ++k) {
                points_changed(s, i);
                EXPECT_NE(geo.GEOVER(i), pc.LASTVER(i)) << "station " << i;
                EXPECT_NE(geo.GEOVER(i), pc.BREAKVER(i)) << "station " << i;
                EXPECT_NE(geo.GEOVER(i), pc.GUESSVERC(i)) << "station " << i;
                EXPECT_NE(geo.GEOVER(i), pc.GUESSVERN(i)) << "station " << i;
            }
        }
    }
}

// A profile after the check finds what it keeps for each section made for the committed
// points, also where the check's last trials left the points as they were (the bed of the
// last section, held at its floor 50 ft above it, cannot deepen): setting the stamps back
// is a change the profile must see. A whole run ends with the check of its last sub-step,
// here the check that left the second step's profile stale.
TEST(Minimization, ProfileAfterTheCheckKeepsNothingOfTheTrials)
{
    Reach r = three_tubes(6000.0);
    r.nitrqs = 1;
    r.classes = {{0.125, 0.25}, {0.25, 0.5}, {0.5, 1.0}, {1.0, 2.0}};
    r.bed = {20.0, 40.0, 30.0, 10.0};
    r.inflow_pf = {40.0, 30.0, 20.0, 10.0};
    r.closing = mr_records(r, 1, false, "-50", "150");
    r.closing.erase(r.closing.rfind("MR"));
    r.closing += torven::test::card("MR", {"-50", "150", "150"});
    SedRun run(reach_deck(r));
    ASSERT_EQ(run.status, 0) << run.read("DBG");
    auto& s = run.s;
    const auto& geo = s.geometry;
    const auto& pc = s.pcache;
    prepare_searches(s);
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pc.BREAKVER(i), geo.GEOVER(i));
        EXPECT_EQ(pc.LASTVER(i), geo.GEOVER(i));
        EXPECT_EQ(pc.RUNGVERC(i), geo.GEOVER(i));
        EXPECT_EQ(pc.RUNGVERN(i), geo.GEOVER(i));
        EXPECT_EQ(pc.GUESSVERC(i), geo.GEOVER(i));
        EXPECT_EQ(pc.GUESSVERN(i), geo.GEOVER(i));
        if (i > 1) {
            EXPECT_EQ(pc.RUNGVERU(i), geo.GEOVER(i - 1));
        }
    }
}

TEST(Minimization, RetreatingBankOfTheTrapezoid)
{
    // The bank rises 8 ft over the 10 ft between the toe and the section's end on either
    // side; it may retreat to the constraint, or without one to the section's end.
    struct Case {
        const char* what;
        std::string left, right;
        double room_left, room_right;
    };
    const Case cases[] = {
        {"no constraints", "", "", 10.0, 10.0},
        {"constraints 50 ft beyond the ends", "-50", "150", 60.0, 60.0},
    };
    for (const auto& c : cases) {
        Reach r = three_tubes(0.0);
        r.classes = {{30.0, 40.0}};
        r.nts = 1;
        r.closing = mr_records(r, 1, false, c.left, c.right);
        SedRun run(reach_deck(r));
        ASSERT_EQ(run.status, 0) << run.read("DBG");
        for (int J : {1, 3}) {
            const RetreatingBank b = retreating_bank(run.s, 2, J);
            EXPECT_NEAR(b.WB, 10.0, 1e-9) << c.what << ", tube " << J;
            EXPECT_NEAR(b.SB, 0.8, 1e-9) << c.what << ", tube " << J;
            EXPECT_NEAR(b.R, J == 1 ? c.room_left : c.room_right, 1e-9) << c.what << ", tube " << J;
        }
    }
}

TEST(Minimization, BankRetreatBalancesTheAreaTheFlowTakes)
{
    // A face 2 ft high under a bank rising 0.5 ft per foot for 10 ft. Within the bank a
    // retreat b cuts the face (2b) and the triangle above it (b * 0.5b / 2); the targets
    // are the solids (S = 0.6) of retreats worked out by hand.
    struct Case {
        const char* what;
        double WB, R, root; // root: the retreat whose area is the target
        bool left;
    };
    const Case cases[] = {
        {"left bank, within the bank", 10.0, 8.0, 4.0, true},
        {"right bank, within the bank", 10.0, 8.0, 4.0, false},
        {"left bank, past the bank's extent", 2.0, 8.0, 4.0, true},
        {"right bank, beyond the room: the bracket is widened", 10.0, 3.0, 4.0, false},
    };
    const double rhw = 2.0, S = 0.6;
    for (const auto& c : cases) {
        RetreatingBank bank;
        bank.WB = c.WB;
        bank.SB = 0.5;
        bank.R = c.R;
        // By hand: within the bank 2b + b^2/4; past it (WB = 2, b = 4) the face 8, the
        // bank's full rise of 2 ft over the 2 ft beyond its extent, and its triangle 2.
        const double area = c.WB > c.root ? 2.0 * c.root + c.root * c.root / 4.0 : 8.0 + 4.0 + 2.0;
        const double target = area * S;
        const double b = bank_retreat(bank, rhw, S, target, c.left);
        EXPECT_NEAR(b, c.root, 0.001) << c.what;
        EXPECT_NEAR(bank_area(bank, rhw, b) * S, target, 0.005) << c.what;
    }
    // A bank that cannot give that much within 1000 ft beyond its room gives nothing.
    RetreatingBank small;
    small.WB = 10.0;
    small.SB = 0.0;
    small.R = 1.0;
    EXPECT_EQ(bank_retreat(small, 0.01, 1.0, 100.0, false), -1.0);
}

TEST(Minimization, ScourSetForWideningMovesTheBankOrElseDeepensTheSameArea)
{
    // Scour of 0.8 ft^2 in the first tube, set for widening. Moving the toe 0.2 ft out
    // under the bank's 8 ft rise over 10 ft cuts the triangle 0.2 * 8 / 2 = 0.8 ft^2: with
    // room to widen the bank moves that far and no further. Held at its constraint it
    // cannot move; the same area then comes off the tube's bed, the toe (its only wet
    // point) going down by 0.8 ft^2 over the run it stands for.
    struct Case {
        const char* what;
        std::string left;
        bool moves;
    };
    const Case cases[] = {{"room to widen", "-50", true}, {"held at the toe", "10", false}};
    for (const auto& c : cases) {
        Reach r = three_tubes(0.0);
        r.classes = {{30.0, 40.0}};
        r.nts = 1;
        r.closing = mr_records(r, 1, false, c.left, "150");
        SedRun run(reach_deck(r));
        ASSERT_EQ(run.status, 0) << run.read("DBG");
        auto& s = run.s;
        const auto& geo = s.geometry;
        ASSERT_DOUBLE_EQ(geo.XPT(2, 4), 10.0);
        const double toe = geo.YPT(2, 4);
        const double before = section_bed_area(s, 2);
        double dx = 0.0;
        const double moved = bank_change(s, 2, 1, -0.8, dx);
        if (c.moves) {
            EXPECT_NEAR(moved, -0.8, 1e-12) << c.what;
            EXPECT_NEAR(dx, 0.2, 1e-12) << c.what;
            EXPECT_NEAR(geo.XPT(2, 4), 9.8, 1e-12) << c.what;
            EXPECT_EQ(geo.YPT(2, 4), toe) << c.what;
        } else {
            EXPECT_EQ(moved, 0.0) << c.what;
            EXPECT_EQ(geo.XPT(2, 4), 10.0) << c.what;
            bool held = true;
            const double run_of_toe = 0.5 * (geo.XPT(2, 5) - geo.XPT(2, 3));
            EXPECT_NEAR(tube_bed_width(s, 2, 1), run_of_toe, 1e-12) << c.what;
            EXPECT_NEAR(plan_vertical_change(s, 2, 1, -0.8, 1.0, held), -0.8, 1e-12) << c.what;
            EXPECT_FALSE(held) << c.what;
            make_planned_change(s, 2, 1.0);
            EXPECT_NEAR(geo.YPT(2, 4), toe - 0.8 / run_of_toe, 1e-12) << c.what;
        }
        EXPECT_NEAR(section_bed_area(s, 2) - before, -0.8, 1e-12) << c.what;
        EXPECT_EQ(geo.XPT(2, 3), 0.0) << c.what;
    }
}

TEST(Minimization, MetricTwinMakesTheSameChoicesAndBanks)
{
    // The sub-steps as given: with the head scouring at its capacity the sections below
    // gain or lose by a hair, and round-off of the metric deck decides which.
    Reach en = three_tubes(0.0);
    en.fixed_steps = true;
    en.closing = mr_records(en, 1, false, "-50", "150");
    Reach si = en;
    si.metric = true;
    si.closing = mr_records(si, 1, false, torven::test::num(-50 * 0.3048), torven::test::num(150 * 0.3048));
    SedRun a(reach_deck(en)), b(reach_deck(si));
    ASSERT_EQ(a.status, 0) << a.read("DBG");
    ASSERT_EQ(b.status, 0) << b.read("DBG");
    ASSERT_TRUE(any_lateral(a.s));
    for (int i = 1; i <= en.nsec; ++i) {
        EXPECT_NEAR(b.s.outc.MRCON(i, 1), -50.0, 1e-9);
        EXPECT_NEAR(b.s.outc.MRCON(i, 2), 150.0, 1e-9);
        EXPECT_EQ(b.s.loads.IWIDEN(i, 1), a.s.loads.IWIDEN(i, 1)) << "station " << i;
        EXPECT_EQ(b.s.loads.CHGSGN(i), a.s.loads.CHGSGN(i)) << "station " << i;
        double la, ra, lb, rb;
        toes(a.s, i, la, ra);
        toes(b.s, i, lb, rb);
        EXPECT_NEAR(lb, la, 1e-3) << "station " << i;
        EXPECT_NEAR(rb, ra, 1e-3) << "station " << i;
    }
}

} // namespace
} // namespace torven
