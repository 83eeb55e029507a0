// The NetCDF series <base>.nc: xarray reads from it the numbers of the CSV table, the bed
// points of the plot file, and the CF and UGRID attributes that GIS mesh readers look for.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "bed/sediment_fixture.hpp"
#include "test_support.hpp"

using torven::test::RunDir;

namespace {

// Output of a shell command, and its exit status.
struct Shell {
    int status;
    std::string out;
};
Shell shell(const std::string& cmd)
{
    Shell r{-1, {}};
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    r.status = pclose(p);
    return r;
}

int run_netcdf(RunDir& d, const std::string& name)
{
    std::istringstream in;
    std::ostringstream out;
    torven::RunOptions opt;
    opt.results.NETCDF = true;
    return torven::run_torven({"torven", d.path(name)}, in, out, opt);
}

// Steps, printing and the plot file at the same interval, so that the plot file shows the
// bed of every bed record.
torven::test::Reach small_reach()
{
    torven::test::Reach r = torven::test::graded_reach();
    r.qsteps = {1000, 3000, 6000, 2000, 1000, 3000};
    r.iprint = 0;
    r.nprint = 2;
    r.closing = torven::test::card("PX", {"2"});
    return r;
}

TEST(NetcdfSeries, XarrayReadsTheCsvNumbersAndThePlottedBed)
{
    // A sediment reach of three tubes and four fractions, its metric twin, and a fixed bed.
    torven::test::Reach metric = small_reach();
    metric.metric = true;
    const std::pair<std::string, std::string> decks[] = {
        {"sediment", torven::test::reach_deck(small_reach())},
        {"metric", torven::test::reach_deck(metric)},
        {"fixed bed", torven::test::two_section_head() + torven::test::rating_flow(4, "300") +
                          torven::test::card("PR", {"0", "2"}) + torven::test::card("PX", {"2"}) + "END\n"},
    };
    for (const auto& [name, deck] : decks) {
        RunDir d;
        d.write("run.dat", deck);
        ASSERT_EQ(run_netcdf(d, "run.dat"), 0) << name << "\n" << d.read("run.OUT");
        const Shell check = shell("/usr/bin/python3 '" + std::string(TORVEN_TEST_DATA) + "/netcdf_series_check.py' '" +
                                  d.path("run.nc") + "' '" + d.path("run.csv") + "' '" + d.path("run.XPL") + "' 2");
        EXPECT_EQ(check.status, 0) << name << ":\n" << check.out;
        EXPECT_EQ(check.out, "ok\n") << name;
    }
}

TEST(NetcdfSeries, HeaderCarriesTheCfAndUgridAttributes)
{
    RunDir d;
    d.write("run.dat", torven::test::reach_deck(small_reach()));
    ASSERT_EQ(run_netcdf(d, "run.dat"), 0) << d.read("run.OUT");
    const Shell dump = shell("ncdump -h '" + d.path("run.nc") + "'");
    ASSERT_EQ(dump.status, 0) << dump.out;
    const char* wanted[] = {
        ":Conventions = \"CF-1.11 UGRID-1.0\" ;",
        ":featureType = \"timeSeries\" ;",
        "time = UNLIMITED ; // (6 currently)",
        "station = 5 ;",
        "station:cf_role = \"timeseries_id\" ;",
        "time:units = \"days since 2000-01-01 00:00:00\" ;",
        "mesh1d:cf_role = \"mesh_topology\" ;",
        "mesh1d:topology_dimension = 1 ;",
        "mesh1d:node_coordinates = \"mesh1d_node_x mesh1d_node_y\" ;",
        "mesh1d:edge_node_connectivity = \"mesh1d_edge_nodes\" ;",
        "mesh1d_edge_nodes:cf_role = \"edge_node_connectivity\" ;",
        "discharge:standard_name = \"water_volume_transport_in_river_channel\" ;",
        "discharge:units = \"ft3 s-1\" ;",
        "wsel:standard_name = \"water_surface_height_above_reference_datum\" ;",
        "wsel:mesh = \"mesh1d\" ;",
        "wsel:location = \"node\" ;",
        "sed_out:units = \"short_ton day-1\" ;",
        "double bed_elevation(bed_time, station, point) ;",
    };
    for (const char* w : wanted) EXPECT_NE(dump.out.find(w), std::string::npos) << w << "\n" << dump.out;
}

TEST(NetcdfSeries, WrittenOnlyWhenAsked)
{
    RunDir d;
    d.write("run.dat", torven::test::reach_deck(small_reach()));
    ASSERT_EQ(d.run("run.dat"), 0);
    EXPECT_TRUE(d.exists("run.csv"));
    EXPECT_FALSE(d.exists("run.nc"));
}

} // namespace
