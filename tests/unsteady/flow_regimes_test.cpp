// The unsteady solver outside gentle floods, against independent references: steep flood
// fronts and the kinematic-shock speed, a tide and the shallow-water celerity with the
// damping of the implicit scheme, supercritical reaches and Manning's normal depth, a
// hydraulic jump and Belanger's sequent depth, and reaches that drain dry and wet again
// with the water balance closed.
#include <algorithm>
#include <cmath>
#include <complex>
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
constexpr double G = 32.2; // ft/s^2, the network model's gravity

// A stage-discharge table of the normal stages of a channel on slope S0, bed at 100 ft.
End normal_rating(const Trapezoid& t, double S0, double qmax)
{
    End e{3, {}, {}};
    for (double q = 0.02 * qmax; q <= qmax; q += 0.02 * qmax) {
        e.t.push_back(q);
        e.v.push_back(100.0 + test::normal_depth(t, q, S0));
    }
    return e;
}

// A flood that rises from Q1 to Q2 in `rise` hours and stays there: after its front has
// steepened, the front is a travelling wave between two uniform flows, and whatever
// spreads it, conservation of water moves it at the kinematic-shock speed
// (Q2 - Q1) / (A2 - A1), the areas those of Manning's normal depths. The reach is long
// enough for the ramp to steepen; the speed is taken from the times at which the mean
// discharge passes faces at half and nine tenths of it.
TEST(FlowRegimes, SteepFrontsTravelAtTheKinematicShockSpeed)
{
    const Trapezoid t{300.0, 0.0, 0.035, 60.0};
    const double S0 = 0.001, Q1 = 3000.0, Q2 = 30000.0, dt = 0.25;
    const double y1 = test::normal_depth(t, Q1, S0), y2 = test::normal_depth(t, Q2, S0);
    const double shock = (Q2 - Q1) / (t.b * (y2 - y1));
    for (double dx : {1000.0, 5000.0}) {
        for (double rise : {0.5, 1.0, 2.0, 4.0, 8.0}) {
            SCOPED_TRACE("cells of " + std::to_string(dx) + " ft, rise of " + std::to_string(rise) + " h");
            const int n = static_cast<int>(std::ceil(std::max(60000.0, 25.0 * rise * 3600.0) / dx)) + 1;
            NetworkChannel c(t, n, dx, S0, End{2, {0.0, 0.25, 0.25 + rise, 1000.0}, {Q1, Q1, Q2, Q2}},
                             normal_rating(t, S0, 2.0 * Q2), 2, dt);
            const int i1 = n / 2, i2 = 9 * n / 10;
            const double half = 0.5 * (Q1 + Q2);
            double t1 = -1.0, t2 = -1.0, q1 = Q1, q2 = Q1, low = 1e9, high = 0.0;
            const int steps = static_cast<int>(std::ceil((0.9 * (n - 1) * dx / shock / 3600.0 + rise) / dt));
            for (int it = 1; it <= steps; ++it) {
                c.step(it);
                ASSERT_EQ(c.s.net.ISTOP, 0) << it;
                const double a = c.face_q(i1), b = c.face_q(i2), time = it * dt;
                if (t1 < 0.0 && a >= half) t1 = time - dt * (a - half) / (a - q1);
                if (t2 < 0.0 && b >= half) t2 = time - dt * (b - half) / (b - q2);
                q1 = a;
                q2 = b;
                for (int k = 1; k <= i2; ++k) {
                    const double y = c.stage(k) - c.s.geometry.THALWEG(k);
                    low = std::min(low, y);
                    high = std::max(high, y);
                }
            }
            ASSERT_GT(t2, t1);
            EXPECT_NEAR((i2 - i1) * dx / ((t2 - t1) * 3600.0), shock, 0.05 * shock);
            EXPECT_GT(low, y1 - 0.01);
            EXPECT_LT(high, y2 + 0.01);
            EXPECT_EQ(c.s.net.NOCONV, 0);
        }
    }
}

// A tide of 0.5 ft at the mouth of a closed channel 20 ft deep, horizontal and nearly
// without friction. Between two places 140 000 ft apart, before the wave reflected at the
// closed end comes back, the tide's phase travels at the celerity sqrt(g h) and its
// amplitude decays as the linear theory of the implicit scheme (THETA = 1) on this grid
// says: for the tide's frequency w and step DT, with s = (1 - exp(-i w DT)) / DT and the
// linearised friction r, the wavenumber K on cells of DX solves
// (2/DX sin(K DX/2))^2 = -s (s + r) / (g h), and the amplitude falls by exp(-|Im K| L).
TEST(FlowRegimes, TideTravelsAtTheShallowWaterCelerityAndDecaysAsTheSchemePredicts)
{
    const double h = 20.0, a = 0.5, period = 2.0, dx = 2000.0, n = 0.005;
    const Trapezoid t{500.0, 0.0, n, 40.0};
    const double c = std::sqrt(G * h), w = 2.0 * PI / period;
    const int N = 301, i1 = N - 25, i2 = N - 95;
    const double L = (i1 - i2) * dx;
    for (double dt : {0.05, 0.025}) {
        SCOPED_TRACE("steps of " + std::to_string(dt) + " h");
        End mouth{1, {}, {}};
        for (double time = 0.0; time <= 12.0; time += dt / 4.0) {
            mouth.t.push_back(time);
            mouth.v.push_back(100.0 + h + a * std::sin(w * time));
        }
        NetworkChannel ch(t, N, dx, 0.0, End{2, {0.0}, {0.0}}, mouth, 2, dt);
        // The tide's complex amplitude at the two places over whole periods of the
        // regular wave.
        std::complex<double> z1 = 0.0, z2 = 0.0;
        int m = 0;
        for (int it = 1; it <= static_cast<int>(std::lround(10.5 / dt)); ++it) {
            ch.step(it);
            ASSERT_EQ(ch.s.net.ISTOP, 0) << it;
            const double time = it * dt;
            if (time <= 4.5) continue;
            const std::complex<double> e = std::exp(std::complex<double>(0.0, -w * time));
            z1 += (ch.stage(i1) - 100.0 - h) * e;
            z2 += (ch.stage(i2) - 100.0 - h) * e;
            ++m;
        }
        z1 *= 2.0 / m;
        z2 *= 2.0 / m;
        double lag = std::arg(z1 / z2);
        if (lag < 0.0) lag += 2.0 * PI;
        EXPECT_NEAR(L / (lag / w * 3600.0), c, 0.02 * c);

        const std::complex<double> I(0.0, 1.0);
        const double DT = dt * 3600.0, ws = w / 3600.0;
        const std::complex<double> s = (1.0 - std::exp(-I * ws * DT)) / DT;
        const double mean_amplitude = 0.5 * (std::abs(z1) + std::abs(z2));
        const double R = h * t.b / (t.b + 2.0 * h);
        const double r = G * n * n * 8.0 / (3.0 * PI) * (mean_amplitude * c / h) / (1.486 * 1.486 * std::pow(R, 4.0 / 3.0));
        const std::complex<double> K = 2.0 / dx * std::asin(std::sqrt(-s * (s + r)) / c * dx / 2.0);
        const double predicted = std::exp(-std::fabs(K.imag()) * L);
        EXPECT_LT(predicted, 0.9);
        EXPECT_NEAR(std::abs(z2) / std::abs(z1), predicted, 0.02 * predicted);
    }
}

// A steep reach started from the critical depth the steady start gives it settles to
// Manning's normal depth of its discharge within 0.01 ft, supercritical, under either
// inertia option and whatever the outlet does: a free overfall at critical depth, or a
// stage held a foot above normal depth (a hydraulic jump just at the outlet).
TEST(FlowRegimes, SupercriticalReachSettlesToNormalDepth)
{
    const Trapezoid t{50.0, 0.0, 0.015, 40.0};
    const double Q = 1000.0, S0 = 0.02;
    const double yn = test::normal_depth(t, Q, S0), yc = test::critical_depth(t, Q);
    for (int iopt : {2, 3}) {
        for (double outlet : {yc, yn + 1.0}) {
            SCOPED_TRACE("option " + std::to_string(iopt) + ", outlet depth " + std::to_string(outlet));
            NetworkChannel c(t, 20, 500.0, S0, End{2, {0.0}, {Q}}, End{1, {0.0}, {100.0 + outlet}}, iopt, 0.1);
            for (int it = 1; it <= 100; ++it) {
                c.step(it);
                ASSERT_EQ(c.s.net.ISTOP, 0) << it;
            }
            for (int k = 1; k <= 18; ++k) {
                EXPECT_NEAR(c.stage(k) - c.s.geometry.THALWEG(k), yn, 0.01) << k;
                EXPECT_NEAR(c.face_q(k), Q, 1e-3) << k;
                EXPECT_GT(c.s.hyd.FROUDE(k), 2.0) << k;
            }
        }
    }
}

// Depth along a rectangular channel of width b by the gradually-varied-flow equation
// dy/dx = (S0 - Sf) / (1 - Fr^2), integrated upstream (x rising) from depth y at x0 to x1.
double profile_upstream(double b, double nman, double Q, double S0, double y, double x0, double x1)
{
    const auto slope = [&](double d) {
        const double A = b * d, R = A / (b + 2.0 * d);
        const double Sf = std::pow(nman * Q / (1.486 * A * std::pow(R, 2.0 / 3.0)), 2);
        const double Fr2 = Q * Q / (G * b * b * d * d * d);
        return -(S0 - Sf) / (1.0 - Fr2); // d/dx with x rising upstream
    };
    const int steps = static_cast<int>(std::ceil(std::fabs(x1 - x0)));
    const double hstep = (x1 - x0) / steps;
    for (int i = 0; i < steps; ++i) {
        const double k1 = slope(y), k2 = slope(y + 0.5 * hstep * k1), k3 = slope(y + 0.5 * hstep * k2),
                     k4 = slope(y + hstep * k3);
        y += hstep * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
    }
    return y;
}

// A steep reach (S0 = 0.01) above a mild one (S0 = 0.0005) whose outlet is held above its
// normal depth: the supercritical flow jumps to the subcritical backwater on the steep
// reach, where Belanger's relation puts it: at the place where the backwater, carried up
// from the outlet by the gradually-varied-flow equation, has fallen to the sequent depth
// y1 (sqrt(1 + 8 Fr1^2) - 1) / 2 of the supercritical normal depth y1. Upstream of the
// jump the flow stays at y1, downstream it follows the backwater, and the jump itself,
// taken where the depth passes the mean of y1 and its sequent depth, lies within a cell
// of Belanger's place and moves with it as the tail water rises.
TEST(FlowRegimes, MixedReachJumpsWhereBelangerPutsIt)
{
    const double b = 50.0, nman = 0.015, Q = 1000.0, S1 = 0.01, S2 = 0.0005, dx = 100.0;
    const int N1 = 30, N = 60;
    const Trapezoid t{b, 0.0, nman, 40.0};
    std::vector<double> bed(N);
    double z = 100.0;
    for (int i = N; i >= 1; --i) {
        bed[static_cast<std::size_t>(i - 1)] = z;
        z += (i > N1 + 1 ? S2 : S1) * dx;
    }
    const double y1 = test::normal_depth(t, Q, S1), y2 = test::normal_depth(t, Q, S2);
    const double Fr1 = Q / (b * y1 * std::sqrt(G * y1));
    const double sequent = 0.5 * y1 * (std::sqrt(1.0 + 8.0 * Fr1 * Fr1) - 1.0);
    ASSERT_GT(Fr1, 1.5);
    ASSERT_GT(y2, sequent);
    for (int iopt : {2, 3}) {
        std::vector<double> model, belanger;
        for (double raise : {3.0, 5.0}) {
            SCOPED_TRACE("option " + std::to_string(iopt) + ", tail water raised " + std::to_string(raise) + " ft");
            ModelState s;
            std::ostringstream console;
            test::load_channel(s, {t}, bed, dx, Q);
            const double yout = y2 + raise;
            test::size_network(s, console, End{2, {0.0}, {Q}}, End{1, {0.0}, {bed.back() + yout}}, iopt, 0.05, 0.05);
            for (int it = 1; it <= 400; ++it) {
                ZEPUNSTEADY_MOD::ZEPUNSTEADY(s, it);
                ASSERT_EQ(s.net.ISTOP, 0) << it;
            }
            const auto depth = [&](int k) { return s.net.PROPNEW(k)(PROP_WHOLE).WSP - bed[static_cast<std::size_t>(k - 1)]; };
            const auto x = [&](int k) { return (N - k) * dx; };
            // Belanger's place: the backwater from the outlet up the mild reach to the break
            // at cell N1 + 1, then up the steep reach until it reaches the sequent depth.
            const double xbreak = x(N1 + 1);
            const double ybreak = profile_upstream(b, nman, Q, S2, yout, x(N), xbreak);
            double xj = xbreak, yj = ybreak;
            while (yj > sequent) {
                yj = profile_upstream(b, nman, Q, S1, yj, xj, xj + 1.0);
                xj += 1.0;
            }
            // The model's jump.
            const double mid = 0.5 * (y1 + sequent);
            double xm = -1.0;
            for (int k = 1; k < N; ++k)
                if (depth(k) < mid && depth(k + 1) >= mid)
                    xm = x(k) - dx * (mid - depth(k)) / (depth(k + 1) - depth(k));
            EXPECT_NEAR(xm, xj, dx);
            model.push_back(xm);
            belanger.push_back(xj);
            for (int k = 1; k <= N; ++k) {
                if (x(k) > xj + 6.0 * dx) {
                    EXPECT_NEAR(depth(k), y1, 0.01) << k;
                }
                if (k > N1) {
                    EXPECT_NEAR(depth(k), profile_upstream(b, nman, Q, S2, yout, x(N), x(k)), 0.02) << k;
                }
                EXPECT_NEAR(s.net.PROPNEW(k)(PROP_WHOLE).QP, Q, 0.01) << k;
            }
        }
        // Two feet more tail water move the jump upstream as far as Belanger's place moves.
        EXPECT_NEAR(model[1] - model[0], belanger[1] - belanger[0], 0.3 * dx) << iopt;
    }
}

// Water held in the reach, plus what has left it, less what has entered.
struct Balance {
    double entered = 0.0;
    double held(const NetworkChannel& c) const { return c.storage() + c.s.net.VOLOUT - entered; }
};

// A reach that loses its inflow drains under its downstream law and dries; when the
// inflow comes back it wets again and returns to the uniform flow it had. On the way every
// step converges, no depth falls below the bed or rises above the normal depth of the
// inflow, a dry cell keeps its film, and the water balance closes to round-off. Cases: a
// rating curve that stops at the outlet's bed (the inflow ceasing or falling to a trickle),
// or an outlet stage that falls to the bed; hourly and shorter steps, both inertia options.
TEST(FlowRegimes, ReachDrainsDryAndWetsAgainWithTheBalanceClosed)
{
    const Trapezoid t{40.0, 2.0, 0.03, 20.0};
    const double S0 = 0.001, Q = 500.0;
    const double yn = test::normal_depth(t, Q, S0);
    struct Case {
        std::string name;
        bool falling_stage;
        double trickle, dt;
        int iopt;
    };
    const std::vector<Case> cases = {{"rating, no inflow, hourly", false, 0.0, 1.0, 2},
                                     {"rating, no inflow, hourly, option 3", false, 0.0, 1.0, 3},
                                     {"rating, a trickle, quarter hours", false, 0.01, 0.25, 2},
                                     {"rating, no inflow, tenth hours", false, 0.0, 0.1, 2},
                                     {"stage to the bed, hourly", true, 0.0, 1.0, 2},
                                     {"stage to the bed, quarter hours, option 3", true, 0.0, 0.25, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The inflow stops at hour 1 and comes back at hour 30, at once, so that every
        // hydraulic step, however it is cut, takes in the inflow at the end of the step.
        const double at_once = 1e-9;
        const End inflow{2, {0.0, 1.0, 1.0 + at_once, 30.0, 30.0 + at_once}, {Q, Q, k.trickle, k.trickle, Q}};
        // Rating: stage = 100 + a Q^0.6 through the normal depth of Q; or a stage that
        // falls from normal depth to the bed in two hours and rises back with the inflow.
        const End outlet = k.falling_stage
                               ? End{1, {0.0, 1.0, 3.0, 30.0, 31.0}, {100.0 + yn, 100.0 + yn, 100.0, 100.0, 100.0 + yn}}
                               : End{9, {yn / std::pow(Q, 0.6)}, {0.6}};
        NetworkChannel c(t, 21, 1000.0, S0, inflow, outlet, k.iopt, k.dt, {100.0});
        Balance water;
        c.step(1);
        water.entered = 3600.0 * k.dt * c.face_q(1);
        const double start = water.held(c);
        const int steps = static_cast<int>(std::lround(60.0 / k.dt));
        bool dried = false;
        for (int it = 2; it <= steps; ++it) {
            c.step(it);
            ASSERT_EQ(c.s.net.ISTOP, 0) << it;
            water.entered += 3600.0 * k.dt * c.face_q(1);
            EXPECT_NEAR(water.held(c), start, 1e-9 * start) << it;
            for (int i = 1; i <= 21; ++i) {
                const double y = c.stage(i) - c.s.geometry.THALWEG(i);
                ASSERT_GE(y, 0.0) << it << " " << i;
                ASSERT_LT(y, yn + 0.01) << it << " " << i;
            }
            if (std::lround(it * k.dt / 0.1) == 290) {
                // Near the end of the dry spell the top cell holds a film of at most twice
                // the least, or the trickle.
                const SecProp& top = c.whole(1);
                if (k.trickle == 0.0) {
                    EXPECT_GE(top.AP + top.AIP, UNSTEADY_FLOW_MOD::AMIN * (1.0 - 1e-5));
                    EXPECT_LE(top.AP + top.AIP, 2.0 * UNSTEADY_FLOW_MOD::AMIN);
                }
                EXPECT_LT(c.face_q(22), 1.0);
                dried = true;
            }
        }
        EXPECT_TRUE(dried);
        EXPECT_EQ(c.s.net.NOCONV, 0);
        for (int i = 1; i <= 21; ++i) EXPECT_NEAR(c.stage(i) - c.s.geometry.THALWEG(i), yn, 0.01) << i;
    }
}

} // namespace
} // namespace torven
