// Writes the seed inputs of the whole-run fuzz target into the folder given as argument:
// small reaches that each switch on one option (every transport formula, several tubes,
// tributary storage, a lateral inflow with its file, transmissive sections, banks, metric
// units, cohesive sediment, a reservoir, minimization, unsteady flow), and shortened
// copies of the bundled examples.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bed/sediment_fixture.hpp"

namespace {

using torven::test::card;
using torven::test::Reach;
using torven::test::reach_deck;

void put(const std::filesystem::path& dir, const std::string& name, const std::string& text)
{
    std::ofstream(dir / name, std::ios::binary) << text;
}

// The bundled examples with their hydrographs cut to `steps` steps: the IT record and the
// step counts of the DD and TM records that cover the run.
std::string shortened(const std::filesystem::path& file, int steps)
{
    std::ifstream in(file);
    std::string out, line;
    int dd_left = steps, tm_left = steps;
    const auto recount = [](const std::string& id, int n, const std::string& rest) {
        std::string head = card(id, {std::to_string(n)});
        head.pop_back();
        return head + rest;
    };
    while (std::getline(in, line)) {
        const std::string id = line.substr(0, 2);
        const std::string rest = line.size() > 8 ? line.substr(8) : std::string();
        int* left = id == "DD" ? &dd_left : id == "TM" ? &tm_left : nullptr;
        if (id == "IT") line = recount(id, steps, rest);
        if (left) {
            if (*left == 0) continue;
            const int n = std::min(*left, std::stoi(line.substr(2, 6)));
            *left -= n;
            line = recount(id, n, rest);
        }
        out += line + '\n';
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: make_run_seeds SEED_FOLDER EXAMPLES_FOLDER\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::filesystem::path examples = argv[2];
    std::filesystem::create_directories(dir);

    for (int ised = 1; ised <= 15; ++ised) {
        Reach r = torven::test::graded_reach();
        r.ised = ised;
        if (ised == 9) r.noneq = card("SP", {"0.3"}); // wash-load ratio this formula reads
        put(dir, "formula_" + std::to_string(ised) + ".dat", reach_deck(r));
    }
    {
        Reach r = torven::test::graded_reach();
        r.inflow = "EQUI";
        r.nalt = 2;
        r.noneq = card("NE", {"0.25", "1.0"});
        r.qsteps = {1000, 3000, 6000, 2000, 800, 500};
        put(dir, "hydrograph_equilibrium.dat", reach_deck(r));
    }
    {
        Reach r = torven::test::graded_reach();
        r.nsec = 6;
        r.lateral_at = 3;
        r.transmissive_at = 4;
        r.trans_kind = 2;
        r.extra_sediment = card("CV", {"800", "800", "800", "800", "800", "800"});
        const std::string lateral = card("DD", {std::to_string(r.nts), "50"}) + card("MX", {"20", "30", "50"}) +
                                    card("QS", {std::to_string(r.nts), "400"}) + card("IQ", {"1"}) + "      50\n" +
                                    "IS            20      30      30      20\n";
        put(dir, "lateral_bend_transmissive.dat", reach_deck(r) + "@@ side.lat\n" + lateral);
    }
    {
        Reach r = torven::test::graded_reach();
        r.tributary_at = 5;
        r.qsteps = {1000, 2000, 4000, 2000, 1000, 800};
        put(dir, "tributary.dat", reach_deck(r));
    }
    {
        Reach r = torven::test::graded_reach();
        r.qs = 0.0;
        r.bank_off = false;
        r.extra_sediment = card("AR", {"20", "15"});
        put(dir, "banks.dat", reach_deck(r));
    }
    {
        Reach r = torven::test::graded_reach();
        r.metric = true;
        put(dir, "metric.dat", reach_deck(r));
    }
    {
        // Silt and clay with the deposition and erosion thresholds of record CS.
        Reach r = torven::test::graded_reach();
        r.classes = {{0.004, 0.031}, {0.031, 0.0625}, {0.25, 0.5}};
        r.bed = {10.0, 10.0, 80.0};
        r.inflow_pf = {40.0, 40.0, 20.0};
        r.cohesive = card("CS", {"1", "0.01", "0.5", "1.0", "0.01", "0.002", "100"}) +
                     card("CH", {"1", "1000000", "0.0001", "0.000001"});
        put(dir, "cohesive.dat", reach_deck(r));
    }
    {
        // The last section is a dam: the pool routed from the inflow and the dam's outflow.
        put(dir, "reservoir.dat", torven::test::reservoir_deck(torven::test::graded_reach()));
    }
    {
        // Edge tubes that may narrow or retreat where that lowers the stream power.
        Reach r = torven::test::graded_reach();
        r.qs = 2000.0;
        r.iprint = 0;
        r.closing = torven::test::mr_records(r, 1, false, "-50", "150");
        put(dir, "minimization.dat", reach_deck(r));
    }
    {
        // A flood routed by the unsteady flow solution over the moving bed.
        Reach r = torven::test::graded_reach();
        r.unsteady = true;
        put(dir, "unsteady.dat", reach_deck(r));
    }
    put(dir, "steady_reach.dat", shortened(examples / "steady_reach.dat", 6));
    put(dir, "sand_bed_year.dat", shortened(examples / "sand_bed_year.dat", 8));
    return 0;
}
