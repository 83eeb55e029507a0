// Bed limits, thalweg and main-channel roughness of a section.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "steady/steady.hpp"
#include "tests/geometry/section_fixture.hpp"

namespace torven {
namespace {

using test::Section;

// One section with the results expected of it. The same table serves both routines: WSELIMT is
// checked on all four values, WSELIMT2 on the thalweg alone.
struct Case {
    std::string name;
    Section sec;
    double zmin, zmax, thalweg, rnmain;
};

// ZMIN and the thalweg can differ. In the second case the bed's lowest point, -2, has roughness
// 1.0, so it sets zmin but the thalweg moves to the point at 1 with roughness 0.04. In the third
// every roughness is at least 1, so the thalweg stays at the first point's 5 while zmin is 1.
const std::vector<Case> CASES = {
    {"lowest points tie: the leftmost wins",
     {{0, 6, 0.06}, {2, 4, 0.06}, {22, 0, 0.03}, {38, 0, 0.035}, {60, 6, 0.06}}, 0, 6, 0, 0.03},
    {"roughness of 1 and above never holds the thalweg",
     {{0, 5, 0.05}, {10, -2, 1.0}, {20, 1, 0.04}, {30, 7, 0.05}}, -2, 7, 1, 0.04},
    {"no point qualifies: the first is kept",
     {{0, 5, 40.0}, {10, 2, 60.0}, {20, 1, 60.0}, {30, 7, 40.0}}, 1, 7, 5, 40.0},
    {"first point lowest", {{0, -1, 0.05}, {10, 2, 0.03}, {20, 3, 0.04}}, -1, 3, -1, 0.05},
};

TEST(Wselimt, LimitsThalwegAndMainChannelRoughness)
{
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        ModelState s;
        test::load_sections(s, {c.sec}); // runs WSELIMT
        const auto& geo = s.geometry;
        EXPECT_EQ(geo.ZMIN(1), c.zmin);
        EXPECT_EQ(geo.ZMAX(1), c.zmax);
        EXPECT_EQ(geo.THALWEG(1), c.thalweg);
        EXPECT_EQ(geo.RNMAIN(1), c.rnmain);
    }
}

TEST(Wselimt, OnlyTheFirstNSections)
{
    ModelState s;
    test::load_sections(s, {CASES[0].sec, CASES[1].sec});
    // Loading has already filled these, so a marker is needed to show that a call with N = 1
    // leaves section 2 alone.
    s.geometry.ZMIN(2) = s.geometry.ZMAX(2) = s.geometry.THALWEG(2) = s.geometry.RNMAIN(2) = 123.0;
    // Lowered after loading, so a ZMIN of -3 can only come from the direct call below.
    s.geometry.YPT(1, 4) = -3.0;
    WSELIMT(s, 1);
    EXPECT_EQ(s.geometry.ZMIN(1), -3.0);
    EXPECT_EQ(s.geometry.RNMAIN(1), 0.06);
    EXPECT_EQ(s.geometry.ZMIN(2), 123.0);
    EXPECT_EQ(s.geometry.THALWEG(2), 123.0);
}

TEST(Wselimt2, ThalwegAloneIsRecomputed)
{
    ModelState s;
    std::vector<Section> secs;
    for (const Case& c : CASES) secs.push_back(c.sec);
    test::load_sections(s, secs);
    auto& geo = s.geometry;
    // No case expects 99, so a thalweg left stale would fail, as would a limit or roughness that
    // WSELIMT2 overwrote.
    for (int I = 1; I <= s.dims.NSEC; ++I) geo.ZMIN(I) = geo.ZMAX(I) = geo.THALWEG(I) = geo.RNMAIN(I) = 99.0;
    WSELIMT2(s, s.dims.NSEC);
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        SCOPED_TRACE(CASES[static_cast<std::size_t>(I - 1)].name);
        EXPECT_EQ(geo.THALWEG(I), CASES[static_cast<std::size_t>(I - 1)].thalweg);
        EXPECT_EQ(geo.ZMIN(I), 99.0);
        EXPECT_EQ(geo.ZMAX(I), 99.0);
        EXPECT_EQ(geo.RNMAIN(I), 99.0);
    }
}

} // namespace
} // namespace torven
