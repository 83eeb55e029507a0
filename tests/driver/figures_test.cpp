// The figures in docs/ show the bundled examples as the current build runs them: the
// fingerprint of their data, written by scripts/figures.sh, matches fresh runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_support.hpp"

namespace {

// Runs two example decks in a scratch directory, hands their .csv results to the fingerprint
// script and compares its output with the stored fingerprint, then checks that the figure files
// exist.
TEST(DocsFigures, AreThoseOfTheCurrentResults)
{
    const std::filesystem::path root = std::filesystem::path(TORVEN_EXAMPLES).parent_path();
    torven::test::RunDir d;
    std::string csvs;
    for (const char* deck : {"steady_reach", "sand_bed_year"}) {
        std::filesystem::copy_file(root / "examples" / (std::string(deck) + ".dat"), d.path(std::string(deck) + ".dat"));
        ASSERT_EQ(d.run(std::string(deck) + ".dat"), 0) << deck << d.errors;
        // The script receives the files in the order of the deck list.
        csvs += " '" + d.path(std::string(deck) + ".csv") + "'";
    }
    // Standard error goes into the same file, so a failing script shows its message in the
    // assertion below.
    const std::string cmd = "/usr/bin/python3 '" + (root / "scripts" / "figures_fingerprint.py").string() + "'" + csvs +
                            " > '" + d.path("fingerprint") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << d.read("fingerprint");
    // The stored fingerprint is copied so that both sides are read through RunDir alike.
    torven::test::RunDir docs_copy;
    std::filesystem::copy_file(root / "docs" / "figures.fingerprint", docs_copy.path("figures.fingerprint"));
    EXPECT_EQ(d.read("fingerprint"), docs_copy.read("figures.fingerprint"))
        << "The figures in docs/ no longer show the results of the examples: run bash scripts/figures.sh and "
           "commit docs/.";
    // Only presence is checked; the images are not compared.
    for (const char* figure : {"steady_reach_profile.png", "steady_reach_outflow.png", "sand_bed_year_bedchange.png",
                               "sand_bed_year_budget.png", "sand_bed_year_profile.png"})
        EXPECT_TRUE(std::filesystem::exists(root / "docs" / figure)) << figure;
}

} // namespace
