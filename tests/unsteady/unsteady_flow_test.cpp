// The unsteady solver against physics: steady states, conservation of water, the travel
// of a flood wave, the inertia options and the Newton iteration; and its linear solvers.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unsteady/network_fixture.hpp"

namespace torven {
namespace {

using test::End;
using test::NetworkChannel;
using test::Trapezoid;

constexpr double PI = 3.14159265358979323846;

// A flood of `rise` on a base discharge q0, a sine-squared hump `hours` long, sampled
// every `dt` hours.
End flood(double q0, double rise, double hours, double dt)
{
    End e{2, {}, {}};
    for (double t = 0.0; t <= 4.0 * hours; t += dt) {
        const double x = t < hours ? std::sin(PI * t / hours) : 0.0;
        e.t.push_back(t);
        e.v.push_back(q0 + rise * x * x);
    }
    return e;
}

End stage(double z) { return End{1, {0.0}, {z}}; }

TEST(Thompson, SolvesTridiagonalSystemsAndReportsZeroPivots)
{
    const int n = 6;
    Array1<double> a(n), b(n), c(n), r(n), x(n), gam(n);
    for (int i = 1; i <= n; ++i) {
        a(i) = -1.0 - 0.1 * i;
        b(i) = 4.0 + i;
        c(i) = 1.5 - 0.2 * i;
    }
    const std::vector<double> want = {1.0, -2.0, 0.5, 3.0, -1.0, 2.0};
    for (int i = 1; i <= n; ++i) {
        r(i) = b(i) * want[i - 1];
        if (i > 1) r(i) += a(i) * want[i - 2];
        if (i < n) r(i) += c(i) * want[i];
    }
    ASSERT_EQ(THOMP_MOD::THOMPSON(a, b, c, r, x, 1, n, gam), 0);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(x(i), want[i - 1], 1e-12) << i;
    b(1) = 0.0;
    EXPECT_EQ(THOMP_MOD::THOMPSON(a, b, c, r, x, 1, n, gam), 2);
}

TEST(Sparse, DenseSolveWithPivotingAndItsFailures)
{
    ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    // A zero in the first pivot needs a row exchange.
    Array2<double> m(3, 3);
    const double rows[3][3] = {{0.0, 2.0, 1.0}, {1.0, 1.0, 1.0}, {3.0, -1.0, 2.0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m(i, j) = rows[i - 1][j - 1];
    Array1<double> r(3), x(3);
    r(1) = 2 * 2 + 3; // x = (1, 2, 3)
    r(2) = 1 + 2 + 3;
    r(3) = 3 - 2 + 6;
    ASSERT_EQ(SPARSE_MOD::SPARSE(s, m, r, x, 3), 0);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(x(i), i, 1e-12);

    struct Case {
        double rows[2][2];
        const char* message;
    };
    const std::vector<Case> bad = {{{{1.0, 2.0}, {0.0, 0.0}}, "ERROR in: ludcmp: row in matrix is zero, exiting..."},
                                   {{{1.0, 2.0}, {2.0, 4.0}}, "ERROR in: ludcmp: matrix is singular, exiting..."}};
    for (const Case& c : bad) {
        Array2<double> m2(2, 2);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) m2(i, j) = c.rows[i - 1][j - 1];
        Array1<double> r2(2, 1.0), x2(2);
        console.str("");
        const std::string stop = test::stop_message([&] { SPARSE_MOD::SPARSE(s, m2, r2, x2, 2); });
        EXPECT_NE(stop.find(c.message), std::string::npos) << stop;
    }
}

TEST(Flux, MomentumFluxAndItsSlopes)
{
    // New faces 100 and 120 over 50 ft^2, old faces 80 and 80 over 40, weight 0.6.
    const auto f = UNSTEADY_FLOW_MOD::FLUX(100.0, 120.0, 80.0, 80.0, 50.0, 40.0, 0.6, 1.0);
    const double QA = 0.5 * (0.6 * 220.0 + 0.4 * 160.0), AT = 0.6 * 50.0 + 0.4 * 40.0;
    EXPECT_DOUBLE_EQ(f.VF, QA / AT);
    EXPECT_DOUBLE_EQ(f.FM, QA * QA / AT);
    EXPECT_DOUBLE_EQ(f.DFQ1, 0.6 * QA / AT);
    EXPECT_DOUBLE_EQ(f.DFQ2, f.DFQ1);
    EXPECT_DOUBLE_EQ(f.DFA, -0.6 * (QA / AT) * (QA / AT));
    const auto none = UNSTEADY_FLOW_MOD::FLUX(100.0, 120.0, 80.0, 80.0, 0.0, 0.0, 1.0, 1.0);
    EXPECT_EQ(none.FM, 0.0);
    EXPECT_EQ(none.DFA, 0.0);
}

// Constant inflow and downstream stage: after the downstream stage falls from 2 ft above
// normal depth to normal depth, the reach settles to uniform flow at the normal depth of
// the closed form, carrying the inflow through every face.
TEST(UnsteadyFlow, SettlesToUniformFlowAtNormalDepth)
{
    const Trapezoid t{100.0, 0.0, 0.03};
    const double Q = 1000.0, S0 = 0.001, yn = test::normal_depth(t, Q, S0);
    const double zn = 100.0 + yn;
    NetworkChannel c(t, 21, 1000.0, S0, End{2, {0.0}, {Q}}, End{1, {0.0, 2.0}, {zn + 2.0, zn}});
    for (int it = 1; it <= 48; ++it) c.step(it);
    for (int k = 1; k <= 21; ++k) {
        EXPECT_NEAR(c.stage(k) - c.s.geometry.THALWEG(k), yn, 1e-6) << k;
        EXPECT_NEAR(c.face_q(k), Q, 1e-4) << k;
    }
    EXPECT_NEAR(c.face_q(22), Q, 1e-4);
}

// An M1 backwater held 4 ft above normal depth at the downstream end: the unsteady
// solution settles to the standard-step profile of the main model for the same reach,
// within 0.015 ft (under 1.5 % of the backwater where the two differ most).
TEST(UnsteadyFlow, SettlesToTheStandardStepBackwaterProfile)
{
    const Trapezoid t{20.0, 2.0, 0.03};
    const double Q = 500.0, S0 = 0.0005, DX = 1000.0;
    const int N = 13;
    const double zc = 100.0 + test::normal_depth(t, Q, S0) + 4.0;
    NetworkChannel c(t, N, DX, S0, End{2, {0.0}, {Q}}, End{1, {0.0, 3.0}, {zc + 1.0, zc}});
    for (int it = 1; it <= 100; ++it) c.step(it);
    ModelState steady;
    test::load_channel(steady, {t}, test::sloping_bed(N, DX, S0), DX, Q);
    test::set_control(steady, N, zc);
    STEPMTD(steady);
    for (int k = 1; k <= N; ++k) EXPECT_NEAR(c.stage(k), steady.hyd.WSEL(k), 0.015) << k;
}

// A flood through a reach that ends in a smooth rating close to its normal depths: the
// water that entered less the water that left equals the gain of storage, step by step,
// to far below the solver's tolerance; near each solution the Newton corrections shrink
// quadratically.
TEST(UnsteadyFlow, ConservesWaterAndConvergesQuadratically)
{
    const Trapezoid t{60.0, 2.0, 0.035};
    const double S0 = 0.0008;
    // Stage = 100 + a Q^b through the normal depths of 800 and 3200 ft^3/s.
    const double y1 = test::normal_depth(t, 800.0, S0), y2 = test::normal_depth(t, 3200.0, S0);
    const double b = std::log(y2 / y1) / std::log(4.0), a = y1 / std::pow(800.0, b);
    End rating{9, {a}, {b}};
    NetworkChannel c(t, 31, 800.0, S0, flood(800.0, 2400.0, 10.0, 0.5), rating, 2, 0.5, {100.0});
    const int out = c.s.net.NXC;
    c.step(1);
    double before = c.storage(), worst = 0.0, moved = 0.0;
    int quadratic_checks = 0;
    for (int it = 2; it <= 60; ++it) {
        c.step(it);
        const double in = 1800.0 * c.face_q(1), gone = 1800.0 * c.face_q(out);
        const double now = c.storage();
        worst = std::max(worst, std::fabs(in - gone - (now - before)));
        moved += in;
        before = now;
        // Corrections relative to the flow: each below 50 times the square of the last, down
        // to where the stage updates and the rounding of the sums leave their traces.
        const auto& sq = c.s.net.work.SQIT;
        double flow = 0.0;
        for (int k = 1; k <= out; ++k) flow += std::fabs(c.face_q(k));
        for (int i = 2; i <= c.s.net.ITERS; ++i) {
            const double e0 = sq(i - 1) / flow, e1 = sq(i) / flow;
            if (e0 < 1e-6) break;
            EXPECT_LT(e1, 50.0 * e0 * e0) << "step " << it << " iteration " << i;
            ++quadratic_checks;
        }
    }
    EXPECT_LT(worst, 1e-6 * moved / 59.0);
    EXPECT_GT(quadratic_checks, 20);
}

// A flood against a downstream stage held at the normal depth of the base flow draws the
// water down toward the outlet: at the peak the held stage lies below the critical depth
// of the flood. Every step converges in a few iterations, the outlet carries the flood no
// faster than critical flow, and once the flood has passed the reach settles back to the
// uniform base flow: the drawdown leaves nothing behind.
TEST(UnsteadyFlow, ConvergesUnderADrawdownToAStageBelowCritical)
{
    const Trapezoid t{60.0, 2.0, 0.035};
    const double S0 = 0.0008, yn = test::normal_depth(t, 800.0, S0);
    ASSERT_LT(yn, test::critical_depth(t, 3200.0));
    NetworkChannel c(t, 31, 800.0, S0, flood(800.0, 2400.0, 10.0, 0.5), stage(100.0 + yn), 2, 0.5);
    double froude = 0.0;
    for (int it = 1; it <= 120; ++it) {
        c.step(it);
        EXPECT_EQ(c.s.net.ISTOP, 0) << it;
        EXPECT_LE(c.s.net.ITERS, 8) << it;
        for (int k = 1; k <= 31; ++k) froude = std::max(froude, c.s.hyd.FROUDE(k));
    }
    EXPECT_GT(froude, 0.9);
    EXPECT_LT(froude, 1.02);
    for (int k = 1; k <= 31; ++k) EXPECT_NEAR(c.stage(k) - c.s.geometry.THALWEG(k), yn, 0.01) << k;
}

// A small flood in a long wide channel travels at about the kinematic-wave celerity, 5/3
// of the mean velocity, and its peak flattens on the way.
TEST(UnsteadyFlow, FloodWaveTravelsAtKinematicCelerity)
{
    const Trapezoid t{500.0, 0.0, 0.03};
    const double q0 = 10000.0, S0 = 0.001, dt = 0.25;
    NetworkChannel c(t, 101, 1000.0, S0, flood(q0, 2000.0, 12.0, dt), stage(100.0 + test::normal_depth(t, q0, S0)), 2, dt);
    std::vector<double> up, down; // faces 21 and 81, 60 000 ft apart
    for (int it = 1; it <= 140; ++it) {
        c.step(it);
        up.push_back(c.face_q(21));
        down.push_back(c.face_q(81));
    }
    // Time of the peak, refined by a parabola through the highest sample and its neighbours.
    const auto peak = [&](const std::vector<double>& q, double& qmax) {
        const auto i = static_cast<std::size_t>(std::max_element(q.begin(), q.end()) - q.begin());
        qmax = q[i];
        const double a = q[i - 1], b = q[i], d = q[i + 1];
        return dt * (static_cast<double>(i + 1) + 0.5 * (a - d) / (a - 2.0 * b + d));
    };
    double qup = 0.0, qdown = 0.0;
    const double travel = (peak(down, qdown) - peak(up, qup)) * 3600.0;
    const double V = qup / (t.b * test::normal_depth(t, qup, S0));
    EXPECT_NEAR(60000.0 / travel, 5.0 / 3.0 * V, 0.03 * 5.0 / 3.0 * V);
    EXPECT_LT(qdown, qup - 50.0);
    EXPECT_GT(qdown, q0 + 1000.0);
}

// The two inertia options reduce the inertia terms only where the Froude number is not
// small: in a deep slow pool they give the same flood to the last bit, at moderate
// Froude numbers nearly the same, and at high ones they part.
TEST(UnsteadyFlow, InertiaOptionsDifferOnlyAtHigherFroudeNumbers)
{
    struct Case {
        std::string name;
        Trapezoid t;
        double S0, q0;
        double froude_above, froude_below; // the largest Froude number of the run lies between
    };
    const std::vector<Case> cases = {{"deep slow pool", {100.0, 0.0, 0.03, 200.0}, 0.00001, 50.0, 0.0, 0.01},
                                     {"mild reach", {100.0, 0.0, 0.03}, 0.0002, 1000.0, 0.2, 0.5},
                                     {"steep reach", {100.0, 0.0, 0.03}, 0.01, 1000.0, 1.5, 4.0}};
    std::vector<double> differences;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double largest_froude = 0.0;
        std::vector<double> stages[2];
        for (int iopt : {2, 3}) {
            const double zn = 100.0 + test::normal_depth(k.t, k.q0, k.S0);
            NetworkChannel c(k.t, 41, 500.0, k.S0, flood(k.q0, 2.0 * k.q0, 2.0, 0.05), stage(k.S0 > 0.00001 ? zn : 150.0),
                             iopt, 0.05);
            for (int it = 1; it <= 200; ++it) {
                c.step(it);
                stages[iopt - 2].push_back(c.stage(21));
                for (int i = 1; i <= 41; ++i) largest_froude = std::max(largest_froude, c.s.hyd.FROUDE(i));
            }
        }
        EXPECT_GT(largest_froude, k.froude_above);
        EXPECT_LT(largest_froude, k.froude_below);
        double d = 0.0;
        for (std::size_t i = 0; i < stages[0].size(); ++i) d = std::max(d, std::fabs(stages[0][i] - stages[1][i]));
        differences.push_back(d);
    }
    EXPECT_EQ(differences[0], 0.0);
    EXPECT_LT(differences[1], 1e-4);
    EXPECT_GT(differences[2], 10.0 * differences[1]);
}

// Each downstream boundary holds its law once the flow has settled: a stage table, a
// stage-discharge table, and a rating curve.
TEST(UnsteadyFlow, DownstreamBoundariesHoldTheirLaws)
{
    const Trapezoid t{40.0, 2.0, 0.03};
    const double Q = 600.0, S0 = 0.0008;
    const double zn = 100.0 + test::normal_depth(t, Q, S0);
    struct Case {
        std::string name;
        End dn;
        double stage; // the stage the law gives for Q
    };
    // Rating: stage = h0 + a Q^b, a table of a, b, h0 as a DB record gives it.
    const double a = 0.2, b = 0.45, h0 = 101.0;
    const double rated = h0 + a * std::pow(Q, b);
    const std::vector<Case> cases = {{"stage table", End{1, {0.0, 100.0}, {zn + 1.0, zn + 1.0}}, zn + 1.0},
                                     {"stage-discharge table", End{3, {0.0, 1000.0}, {100.0, 100.0 + 2.0 * 1000.0 / 600.0}},
                                      100.0 + 2.0},
                                     {"rating curve", End{9, {a}, {b}}, rated}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ModelState s;
        std::ostringstream console;
        test::load_channel(s, {t}, test::sloping_bed(11, 1000.0, S0), 1000.0, Q);
        s.uns.WBCDN = {h0};
        s.uns.DATUM = zn;
        test::size_network(s, console, End{2, {0.0}, {Q}}, k.dn);
        for (int it = 1; it <= 60; ++it) ZEPUNSTEADY_MOD::ZEPUNSTEADY(s, it);
        EXPECT_NEAR(s.net.PROPNEW(11)(PROP_WHOLE).WSP, k.stage, 1e-4);
        EXPECT_NEAR(s.net.PROPNEW(12)(PROP_WHOLE).QP, Q, 1e-3);
    }
}

} // namespace
} // namespace torven
