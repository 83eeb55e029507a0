// The capacity dispatcher: characteristic diameters, the weighting of the tube hydraulics,
// the concentration of equation 9, the concentration limit and the stops.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/transport/capacity_fixture.hpp"

namespace torven {
namespace {

using test::set_classes;
using test::set_flow;
using test::uniform;

// Each expected diameter is DL (DU/DL)^f in the class where the cumulative share reaches F, with f
// the part of that class's share still needed. For D90 of shares 0.2, 0.5 and 0.3, the first two
// classes sum to 0.7, so f = (0.9 - 0.7)/0.3 = 2/3 and the result is 0.4 x 2^(2/3).
TEST(Diam, CharacteristicDiameters)
{
    const double DL[] = {0.1, 0.2, 0.4};
    const double DU[] = {0.2, 0.4, 0.8};
    struct Case {
        const char* what;
        std::vector<double> P;
        double F;
        double expected;
    } cases[] = {
        // The cumulative 50 % falls on the limit between two equal classes.
        {"target on a class limit", {0.5, 0.5}, 0.5, 0.2},
        // Below the first class's cumulative share: log interpolation from DL(1) to DU(1).
        {"inside the first class", {0.6, 0.4}, 0.5, 0.1 * std::pow(2.0, 50.0 / 60.0)},
        {"inside a later class", {0.6, 0.4}, 0.9, 0.2 * std::pow(2.0, 0.75)},
        {"D90 of three classes", {0.2, 0.5, 0.3}, 0.9, 0.4 * std::pow(2.0, 20.0 / 30.0)},
        // Shares that never reach the target give the coarsest limit.
        {"shares short of the target", {0.3, 0.3, 0.2}, 0.9, 0.8},
    };
    // DIAM takes the upper limits before the lower ones. Both are plain double arrays, so the
    // compiler would not notice a swap.
    for (const Case& c : cases)
        EXPECT_NEAR(DIAM(c.P.data(), DU, DL, c.F, static_cast<int>(c.P.size())), c.expected, 1e-14) << c.what;
    const double P[] = {0.5, 0.5};
    // A target on a class limit must return the limit itself, with no rounding left by the
    // interpolation, hence the exact comparison.
    EXPECT_EQ(DIAM(P, DU, DL, 0.5, 2), 0.2);
}

// Three sections, one tube, each section with its own tube hydraulics.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        s.dims.NSEC = 3;
        s.dims.NSTUBE = 1;
        auto& t = s.tubes;
        for (Array2<double>* a : {&t.TR, &t.TS, &t.TV, &t.TA, &t.TW}) a->resize(3, 1);
        for (int I = 1; I <= 3; ++I) {
            t.TR(I, 1) = 2.0 + I;            // 3, 4, 5
            t.TS(I, 1) = 0.001 * I;          // 0.001 ...
            t.TV(I, 1) = 3.0 + 0.5 * I;      // 3.5, 4, 4.5
            t.TA(I, 1) = 100.0 * I;          // 100, 200, 300
            t.TW(I, 1) = 40.0 + 10.0 * I;    // 50, 60, 70
        }
        s.hyd.QSEC.resize(3, 0.0);
        for (int I = 1; I <= 3; ++I) s.hyd.QSEC(I) = 500.0;
        s.sedin.C2W = {0, 1, 0, 0, 1, 1, 0};
        set_classes(s, {{0.25, 0.5, 0.6}, {0.5, 1.0, 0.4}}, 14, 68.0);
        // The random suffix keeps test processes that run side by side from sharing one report
        // file.
        out_path = (std::filesystem::temp_directory_path() / ("torven-getsedq-" + std::to_string(std::random_device{}()) + ".out")).string();
        s.files.out.open(out_path);
    }
    void TearDown() override
    {
        // Closing comes first because some platforms refuse to remove a file that is still open.
        s.files.out.close();
        std::filesystem::remove(out_path);
    }
    std::string report()
    {
        // The report is read back through a second stream, which would miss text still held in the
        // buffer of the output stream.
        s.files.out.flush();
        std::ifstream in(out_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    double X(const Array2<double>& a, int I) { return a(I, 1); }

    ModelState s;
    std::string out_path;
};

TEST_F(Dispatcher, WeightsOfTheNeighbouringSections)
{
    s.sedin.C2W = {0.25, 0.5, 0.25, 0.3, 0.7, 0.6, 0.4};
    const auto& t = s.tubes;
    struct Expect {
        int I;
        double w[3]; // weights of sections I-1, I, I+1 (or of 1, 2 / NSEC-1, NSEC)
        int first;   // first section the weights apply to
    } cases[] = {{1, {0.6, 0.4, 0.0}, 1}, {2, {0.25, 0.5, 0.25}, 1}, {3, {0.3, 0.7, 0.0}, 2}};
    for (const Expect& e : cases) {
        GETSEDQ(s, 1.0, e.I, 1);
        // The bound on e.first + k matters for section 3: its weights start at section 2, so k = 2
        // would read a fourth row that the arrays do not have.
        auto mix = [&](const Array2<double>& a) {
            double v = 0.0;
            for (int k = 0; k < 3 && e.first + k <= 3; ++k) v += e.w[k] * X(a, e.first + k);
            return v;
        };
        EXPECT_NEAR(s.cap.CRH, mix(t.TR), 1e-12) << e.I;
        EXPECT_NEAR(s.cap.CSLOPE, mix(t.TS), 1e-15) << e.I;
        EXPECT_NEAR(s.cap.CVEL, mix(t.TV), 1e-12) << e.I;
        EXPECT_NEAR(s.cap.CAREA, mix(t.TA), 1e-12) << e.I;
        // The width is the mixed area over the mixed hydraulic radius, not the mixed top width. At
        // section 2 that is 200/4 = 50, while TW there is 60.
        EXPECT_NEAR(s.cap.CWIDTH, mix(t.TA) / mix(t.TR), 1e-12) << e.I;
        EXPECT_NEAR(s.cap.CQ, mix(t.TV) * mix(t.TA), 1e-9) << e.I;
    }
    // The first-section variant takes the weighted top width as the width.
    GETSEDQ1ST(s, 1);
    EXPECT_NEAR(s.cap.CWIDTH, 0.6 * 50.0 + 0.4 * 60.0, 1e-12);
    EXPECT_NEAR(s.cap.CRH, 0.6 * 3.0 + 0.4 * 4.0, 1e-12);
}

TEST_F(Dispatcher, DefaultWeightsUseTheSectionsOwnHydraulics)
{
    // Weights of 0 and 1 leave the section's own values unchanged to the last bit, so these checks
    // need no tolerance.
    for (int I = 1; I <= 3; ++I) {
        GETSEDQ(s, 1.0, I, 1);
        EXPECT_EQ(s.cap.CRH, X(s.tubes.TR, I));
        EXPECT_EQ(s.cap.CSLOPE, X(s.tubes.TS, I));
        EXPECT_EQ(s.cap.CQ, X(s.tubes.TV, I) * X(s.tubes.TA, I));
    }
}

TEST_F(Dispatcher, FractionWithoutBedShareGetsNoCapacity)
{
    // The loads, WASHR and IT are set because equation 9, one of those in the loop, derives a
    // concentration from the incoming load.
    s.loads.QSUPT.resize(1, 10.0);
    s.loads.QSOUT.resize(3, 1, 10.0);
    s.sedin.WASHR.assign(1, 0.0);
    s.run.IT = 1;
    for (int ised : {2, 4, 5, 6, 7, 9, 10, 12, 14}) {
        set_classes(s, {{0.25, 0.5, 0.0}, {0.5, 1.0, 1.0}}, ised, 68.0);
        GETSEDQ(s, 1.0, 2, 1);
        EXPECT_EQ(s.cap.QSI(1), 0.0) << ised;
        EXPECT_GT(s.cap.QSI(2), 0.0) << ised;
    }
}

TEST_F(Dispatcher, ConcentrationOfTheIncomingLoadForEquationNine)
{
    s.loads.QSUPT.resize(1, 0.0);
    s.loads.QSOUT.resize(3, 1, 0.0);
    s.loads.QSUPT(1) = 50.0;  // tons per step into section 1
    s.loads.QSOUT(1, 1) = 80.0; // tons per step out of section 1
    // With IT = 2 the second entry applies, which is the source of the factor 1.25 = 1 + 0.25
    // below; the first entry would give 1.
    s.sedin.WASHR = {0.0, 0.25};
    s.run.IT = 2;
    set_classes(s, {{0.25, 0.5, 0.6}, {2.0, 4.0, 0.4}}, 9, 68.0);
    const double dt = 0.5; // days
    struct Case {
        int I;
        double load;
    } cases[] = {{1, 50.0}, {2, 80.0}};
    // Section 1 receives the supply QSUPT, and section 2 receives what leaves section 1.
    for (const Case& c : cases) {
        GETSEDQ(s, dt, c.I, 1);
        // The loads are copied because YELLOW1 writes its own result into the same QSI array.
        const std::vector<double> via_getsedq(s.cap.QSI.begin(), s.cap.QSI.end());
        // For the 50 tons at section 1 this gives 1.25 x 50 x 12.0896/(500 x 0.5 x 86400), about
        // 3.5e-5. That lies within 0..1, so it is expected to pass unchanged although it is
        // smaller than the 0.0001 used for loads out of range.
        const double cv = 1.25 * c.load * 12.089611053466797 / (500.0 * dt * 86400.0);
        YELLOW1(s, cv);
        for (int k = 1; k <= 2; ++k) EXPECT_DOUBLE_EQ(via_getsedq[static_cast<std::size_t>(k - 1)], s.cap.QSI(k)) << c.I;
    }
    // Loads that give a concentration outside 0..1 are held at 0.0001 and 0.9999.
    for (auto [load, cv] : {std::pair{-5.0, 0.0001}, std::pair{1.0e9, 0.9999}}) {
        // Section 2 is computed next, so its incoming load is the one to change. The load of 1.0e9
        // gives a concentration near 700, and the negative load gives one below zero.
        s.loads.QSOUT(1, 1) = load;
        GETSEDQ(s, dt, 2, 1);
        const std::vector<double> via_getsedq(s.cap.QSI.begin(), s.cap.QSI.end());
        YELLOW1(s, cv);
        for (int k = 1; k <= 2; ++k) EXPECT_DOUBLE_EQ(via_getsedq[static_cast<std::size_t>(k - 1)], s.cap.QSI(k)) << load;
    }
}

TEST_F(Dispatcher, ConcentrationLimitOnlyWithTheCohesiveOption)
{
    s.sedin.TSCOEF = 3.0e6; // far beyond any real river: the load exceeds 800000 ppm
    GETSEDQ(s, 1.0, 2, 1);
    const double unlimited = test::total(s);
    // The share of the first fraction is kept to show later that the limit scales the fractions by
    // one common factor instead of cutting the largest.
    const double share1 = s.cap.QSI(1) / unlimited;
    const double limit = 800000.0 * 500.0 * 0.002696;
    // Without this the test would prove nothing, since a load already under the limit of 1078400
    // would pass either way.
    ASSERT_GT(unlimited, limit);
    // A bed without silt or clay under erosive stress leaves the formula's values to the
    // limit.
    s.sedin.ICOHES = 1;
    s.sedin.COHES.resize(3, 6, 0.0);
    s.cap.PACT(1) = 0.0;
    CS_SETUP(s);
    GETSEDQ(s, 1.0, 2, 1);
    EXPECT_NEAR(test::total(s), limit, 1e-9 * limit);
    EXPECT_NEAR(s.cap.QSI(1) / test::total(s), share1, 1e-12);
    // Below the limit nothing changes.
    s.sedin.TSCOEF = 300.0;
    GETSEDQ(s, 1.0, 2, 1);
    const double low = test::total(s);
    s.sedin.ICOHES = 0;
    GETSEDQ(s, 1.0, 2, 1);
    // Exact equality shows that the option applies no scaling at all below the limit, not even a
    // factor close to 1.
    EXPECT_EQ(test::total(s), low);
}

TEST_F(Dispatcher, UnknownEquationStopsTheRun)
{
    for (int ised : {0, 16}) {
        s.sedin.ISED = ised;
        EXPECT_THROW(GETSEDQ(s, 1.0, 2, 1), RunStop) << ised;
        EXPECT_THROW(GETSEDQ1ST(s, 1), RunStop) << ised;
        // The trial routine reports an unknown number by returning false. It neither throws nor
        // writes, so the report holds just four messages: two equation numbers times the two
        // dispatchers that stop.
        EXPECT_FALSE(try_capacity_by_formula(s, 0.0001));
    }
    EXPECT_EQ(report(), "\n\n ERROR: bad sediment equation number.\n TORVEN stopped.\n"
                            "\n\n ERROR: bad sediment equation number.\n TORVEN stopped.\n"
                            "\n\n ERROR: bad sediment equation number.\n TORVEN stopped.\n"
                            "\n\n ERROR: bad sediment equation number.\n TORVEN stopped.\n");
}

TEST_F(Dispatcher, EquilibriumAtTheFirstSectionRefusesEquationNine)
{
    s.sedin.ISED = 9;
    // GETSEDQ1ST is given no time step, whereas the concentration for equation 9 divides an
    // incoming load by the water volume of the step.
    EXPECT_THROW(GETSEDQ1ST(s, 1), RunStop);
    EXPECT_EQ(report(), "\n\n ERROR: equilibrium condition at 1st cross section\n"
                        "        cannot be used with ISED = 9 in record SE.\n TORVEN stopped.\n");
}

} // namespace
} // namespace torven
