// State files: a run continued from the state saved at the end of any step writes, from the
// next step on, the reports of the run it continues, to the last character, for every
// option and on one or two threads; a state that does not belong to the program or the
// input is refused with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "bed/sediment_fixture.hpp"
#include "results/netcdf_lib.hpp"
#include "test_support.hpp"

using torven::test::card;
using torven::test::Reach;
using torven::test::RunDir;

namespace {

// The reports of a run, by the name a state file records the size of each under, and the
// ending of its file name after the base name.
struct Report {
    const char* key;
    const char* suffix;
};
constexpr Report REPORTS[] = {{"OUT", ".OUT"}, {"DBG", ".DBG"}, {"TAL", ".TAL"}, {"QDB", ".QDB"},   {"XPL", ".XPL"},
                              {"WPL", ".WPL"}, {"SED", ".SED"}, {"csv", ".csv"}, {"budget", "_budget.csv"}};

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text without the lines that give the clock time of the run and the folder of its
// input and its parameter file.
std::string without_clock(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.find("INPUT FILE:") != std::string::npos || line.find("TIME OF RUN") != std::string::npos || line.find("RUN STARTED") != std::string::npos ||
            line.find("RUN ENDED") != std::string::npos || line.find("Run on") != std::string::npos ||
            line.find("Parameters applied from file") != std::string::npos)
            continue;
        out += line + '\n';
    }
    return out;
}

struct Deck {
    std::string name;
    std::string text;
    std::string lateral;      // side.lat, when the deck names it
    std::vector<int> splits;  // steps whose states the runs continue from
    int nts;                  // steps of the run
    std::string params = "";  // params.txt, the parameter file of every run of the deck
    int stops = 0;            // step the run stops in with an error (0: it completes)
};

// Runs run.dat of the folder, with params.txt as its parameter file when the folder has
// one; `errors` takes what the run writes to standard error.
int run(RunDir& d, const torven::ResultOptions& results, int threads, std::string* errors = nullptr)
{
    std::istringstream in;
    std::ostringstream out, err;
    torven::RunOptions opt;
    opt.threads = threads;
    opt.results = results;
    opt.err = &err;
    if (d.exists("params.txt")) opt.params = d.path("params.txt");
    const int status = torven::run_torven({"torven", d.path("run.dat")}, in, out, opt);
    if (errors != nullptr) *errors = err.str();
    return status;
}

void write_deck(RunDir& d, const Deck& deck)
{
    d.write("run.dat", deck.text);
    if (!deck.lateral.empty()) d.write("side.lat", deck.lateral);
    if (!deck.params.empty()) d.write("params.txt", deck.params);
}

// What a state file says of itself: the size of each report at its step, the checksum of
// its contents and the number of steps of its run.
struct StateInfo {
    std::map<std::string, long long> sizes;
    std::string checksum;
    long long steps = 0;
};

StateInfo state_info(const std::string& path)
{
    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    const torven::NetcdfLib& nc = torven::netcdf_library(s, "test");
    StateInfo info;
    int id = -1;
    if (nc.nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) {
        ADD_FAILURE() << "cannot open " << path;
        return info;
    }
    for (const Report& r : REPORTS) {
        long long v = -1;
        EXPECT_EQ(nc.nc_get_att_longlong(id, NC_GLOBAL, (std::string("report_bytes_") + r.key).c_str(), &v), NC_NOERR);
        info.sizes[r.key] = v;
    }
    EXPECT_EQ(nc.nc_get_att_longlong(id, NC_GLOBAL, "steps_of_input", &info.steps), NC_NOERR);
    char sum[17] = {};
    EXPECT_EQ(nc.nc_get_att_text(id, NC_GLOBAL, "checksum", sum), NC_NOERR);
    info.checksum = sum;
    nc.nc_close(id);
    return info;
}

std::map<std::string, long long> report_sizes(const std::string& path) { return state_info(path).sizes; }

// The first line where the dumps of two state files differ, with the variable it belongs
// to; the global attributes that name the file, the input and the reports are left out.
std::string first_difference(const std::string& a, const std::string& b)
{
    const auto dump = [](const std::string& path) {
        std::string text;
        FILE* p = popen(("ncdump -p 17,17 '" + path + "'").c_str(), "r");
        if (p == nullptr) return std::vector<std::string>{};
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
        std::istringstream in(text);
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("netcdf ", 0) == 0 || line.find(":report_bytes_") != std::string::npos ||
                line.find(":input_file") != std::string::npos || line.find(":comment") != std::string::npos ||
                line.find(":checksum") != std::string::npos)
                continue;
            lines.push_back(line);
        }
        return lines;
    };
    const auto la = dump(a), lb = dump(b);
    std::string variable;
    for (std::size_t k = 0; k < std::min(la.size(), lb.size()); ++k) {
        if (la[k].find(" = ") != std::string::npos) variable = la[k].substr(0, la[k].find(" = "));
        if (la[k] != lb[k]) return variable + ": " + la[k] + "  /  " + lb[k];
    }
    return la.size() == lb.size() ? "no line" : "the dumps differ in length";
}

// The reports of a whole run, and the sizes they had after the preparation (the state of
// step 0) and at the end of a step.
struct WholeRun {
    std::map<std::string, std::string> reports;
    std::map<std::string, bool> written;
    std::map<std::string, long long> start;
};

WholeRun whole_run(RunDir& d)
{
    WholeRun w;
    for (const Report& r : REPORTS) {
        const std::string name = std::string("run") + r.suffix;
        w.written[r.key] = d.exists(name);
        w.reports[r.key] = file_text(d.path(name));
    }
    w.start = report_sizes(d.path("state_0.nc"));
    return w;
}

// Every report of the continued run in `part` is the report of the whole run up to the
// end of its preparation, the note of the state it continues from (.OUT and .DBG only),
// and the whole run's report after the step whose report sizes are `at`.
void expect_continues(const WholeRun& whole, const std::map<std::string, long long>& at, RunDir& part,
                      const std::string& state, const std::string& label)
{
    for (const Report& r : REPORTS) {
        const std::string ext = r.key, name = std::string("run") + r.suffix;
        // A plot file not asked for is removed at the end of the run, and so is the
        // budget table of a fixed-bed run.
        if (!whole.written.at(ext)) {
            EXPECT_FALSE(part.exists(name)) << label << " " << name;
            continue;
        }
        const std::string& all = whole.reports.at(ext);
        const auto head_size = static_cast<std::size_t>(whole.start.at(ext));
        const auto split = static_cast<std::size_t>(at.at(ext));
        ASSERT_LE(head_size, split) << label << " " << name;
        ASSERT_LE(split, all.size()) << label << " " << name;
        const std::string head = without_clock(all.substr(0, head_size));
        const std::string tail = without_clock(all.substr(split));
        const std::string got = without_clock(file_text(part.path(name)));
        ASSERT_GE(got.size(), head.size() + tail.size()) << label << " " << name;
        EXPECT_TRUE(got.compare(0, head.size(), head) == 0) << label << ": the opening of " << name << " differs";
        EXPECT_TRUE(got.compare(got.size() - tail.size(), tail.size(), tail) == 0)
            << label << ": " << name << " differs after the split";
        const std::string note = got.substr(head.size(), got.size() - head.size() - tail.size());
        if (ext == "OUT" || ext == "DBG") {
            EXPECT_NE(note.find("RUN CONTINUED FROM THE STATE AFTER TIME STEP"), std::string::npos) << label;
            EXPECT_NE(note.find(state), std::string::npos) << label;
        } else {
            EXPECT_EQ(note, "") << label << " " << name;
        }
    }
}

// The variables of a NetCDF file, each with the values of its records (the whole of a
// variable without records) as bytes.
struct NcVariable {
    int record_dim = -1;            // its first dimension: time, bed_time or none (-1)
    std::size_t records = 0;
    std::vector<unsigned char> bytes;
    std::size_t record_bytes() const { return records > 0 ? bytes.size() / records : 0; }
};
struct NcFile {
    std::map<std::string, NcVariable> vars;
    std::vector<int> bed_steps;
};
enum { TIME_RECORDS, BED_RECORDS };

NcFile read_netcdf(const std::string& path)
{
    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    const torven::NetcdfLib& nc = torven::netcdf_library(s, "test");
    NcFile file;
    int id = -1, time = -1, bed_time = -1;
    if (nc.nc_open(path.c_str(), NC_NOWRITE, &id) != NC_NOERR) {
        ADD_FAILURE() << "cannot open " << path;
        return file;
    }
    EXPECT_EQ(nc.nc_inq_dimid(id, "time", &time), NC_NOERR);
    EXPECT_EQ(nc.nc_inq_dimid(id, "bed_time", &bed_time), NC_NOERR);
    char name[NC_MAX_NAME + 1];
    nc_type type;
    int ndims = 0, dims[NC_MAX_VAR_DIMS];
    for (int v = 0; nc.nc_inq_var(id, v, name, &type, &ndims, dims, nullptr) == NC_NOERR; ++v) {
        NcVariable& var = file.vars[name];
        std::size_t count = 1;
        for (int k = 0; k < ndims; ++k) {
            std::size_t len = 0;
            EXPECT_EQ(nc.nc_inq_dimlen(id, dims[k], &len), NC_NOERR);
            count *= len;
            if (k == 0 && (dims[0] == time || dims[0] == bed_time)) {
                var.record_dim = dims[0] == time ? TIME_RECORDS : BED_RECORDS;
                var.records = len;
            }
        }
        const std::size_t size = type == NC_DOUBLE || type == NC_INT64 ? 8 : type == NC_INT ? 4 : 1;
        EXPECT_TRUE(type == NC_DOUBLE || type == NC_INT64 || type == NC_INT || type == NC_BYTE || type == NC_CHAR) << name;
        var.bytes.assign(count * size, 0);
        if (count > 0) {
            EXPECT_EQ(nc.nc_get_var(id, v, var.bytes.data()), NC_NOERR) << name;
        }
        if (std::string(name) == "bed_step") {
            file.bed_steps.resize(count);
            std::memcpy(file.bed_steps.data(), var.bytes.data(), var.bytes.size());
        }
    }
    nc.nc_close(id);
    return file;
}

// The NetCDF series of the run continued after step `split` holds, to the last bit, the
// records of the whole run's series after that step; its bed records are the bed of the
// split step (where the whole run has that step among its bed records) and those of the
// later printed steps; and what has no records (stations, mesh) is the whole run's.
void expect_series_continues(const std::string& whole_path, const std::string& part_path, int split,
                             const std::string& label)
{
    const NcFile whole = read_netcdf(whole_path), part = read_netcdf(part_path);
    ASSERT_EQ(whole.vars.size(), part.vars.size()) << label;
    ASSERT_FALSE(part.bed_steps.empty()) << label;
    EXPECT_EQ(part.bed_steps[0], split) << label;
    std::size_t later = 0; // the whole run's first bed record after the split
    while (later < whole.bed_steps.size() && whole.bed_steps[later] <= split) ++later;
    const auto at_split = std::find(whole.bed_steps.begin(), whole.bed_steps.end(), split);
    for (const auto& [name, w] : whole.vars) {
        const auto it = part.vars.find(name);
        ASSERT_NE(it, part.vars.end()) << label << ": " << name;
        const NcVariable& p = it->second;
        const std::string what = label + ": the NetCDF variable " + name;
        ASSERT_EQ(p.record_dim, w.record_dim) << what;
        if (w.record_dim < 0) {
            EXPECT_TRUE(p.bytes == w.bytes) << what;
            continue;
        }
        const std::size_t first = w.record_dim == TIME_RECORDS ? static_cast<std::size_t>(split) : later;
        const std::size_t own = w.record_dim == TIME_RECORDS ? 0 : 1; // the bed the part run starts from
        ASSERT_EQ(p.records, own + w.records - first) << what;
        if (p.records == 0) continue;
        const std::size_t rec = p.record_bytes();
        ASSERT_EQ(p.bytes.size(), p.records * rec) << what;
        ASSERT_EQ(w.bytes.size(), w.records * rec) << what;
        EXPECT_TRUE(std::equal(p.bytes.begin() + static_cast<long>(own * rec), p.bytes.end(),
                               w.bytes.begin() + static_cast<long>(first * rec)))
            << what << " differs after the split";
        if (own == 1 && at_split != whole.bed_steps.end()) {
            const auto k = static_cast<std::size_t>(at_split - whole.bed_steps.begin());
            EXPECT_TRUE(std::equal(p.bytes.begin(), p.bytes.begin() + static_cast<long>(rec),
                                   w.bytes.begin() + static_cast<long>(k * rec)))
                << what << ": the bed of the split step differs";
        }
    }
}

// The result files of a run in its folder: those named after its input.
std::set<std::string> results_of(const RunDir& d)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(d.path(""))) {
        const std::string name = e.path().filename().string();
        if ((name.rfind("run.", 0) == 0 || name.rfind("run_", 0) == 0) && name != "run.dat") names.insert(name);
    }
    return names;
}

torven::ResultOptions saving(RunDir& d, std::vector<int> steps)
{
    torven::ResultOptions save;
    save.SAVEFILE = d.path("state_{step}.nc");
    save.SAVESTEPS = std::move(steps);
    return save;
}

torven::ResultOptions restarting(const std::string& state)
{
    torven::ResultOptions restart;
    restart.RESTART = state;
    return restart;
}

// Runs the deck once from the start on two threads, with its NetCDF series, saving its
// state after preparation and at each split (the time series written by the helper thread
// up to the step), then continues it from each saved state on one and on two threads.
// The continued runs leave the result files of the whole run, and a run that stops does
// so in the same step with the same message.
void expect_exact_restarts(const Deck& deck)
{
    RunDir whole;
    write_deck(whole, deck);
    // The state at the end of the run as well, for the fields no report shows.
    std::vector<int> steps = {0};
    steps.insert(steps.end(), deck.splits.begin(), deck.splits.end());
    if (deck.stops == 0) steps.push_back(deck.nts);
    torven::ResultOptions all = saving(whole, steps);
    all.NETCDF = true;
    std::string whole_errors;
    ASSERT_EQ(run(whole, all, 2, &whole_errors), deck.stops == 0 ? 0 : 1)
        << deck.name << "\n" << whole.read("run.OUT").substr(0, 3000) << whole_errors;
    const WholeRun w = whole_run(whole);
    const std::set<std::string> files = results_of(whole);
    const std::string end = whole.path("state_" + std::to_string(deck.nts) + ".nc");
    const StateInfo last = deck.stops == 0 ? state_info(end) : StateInfo{};
    if (deck.stops == 0) {
        ASSERT_EQ(last.steps, deck.nts) << deck.name;
    }
    for (const int k : deck.splits) {
        const std::string state = whole.path("state_" + std::to_string(k) + ".nc");
        const auto at = report_sizes(state);
        for (const int threads : {1, 2}) {
            const std::string label = deck.name + ", continued after step " + std::to_string(k) + " on " +
                                      std::to_string(threads) + (threads == 1 ? " thread" : " threads");
            RunDir part;
            write_deck(part, deck);
            torven::ResultOptions opt = restarting(state);
            opt.NETCDF = true;
            if (deck.stops == 0) opt.SAVEFILE = part.path("end.nc");
            std::string errors;
            ASSERT_EQ(run(part, opt, threads, &errors), deck.stops == 0 ? 0 : 1)
                << label << "\n" << part.read("run.OUT").substr(0, 3000) << errors;
            expect_continues(w, at, part, state, label);
            expect_series_continues(whole.path("run.nc"), part.path("run.nc"), k, label);
            EXPECT_EQ(results_of(part), files) << label;
            if (deck.stops > 0) {
                // The one line of the stop, but for the folder of the report it names.
                std::string expected = whole_errors.substr(whole_errors.rfind("torven: "));
                const auto folder = expected.find(whole.path(""));
                ASSERT_NE(folder, std::string::npos) << label;
                expected.replace(folder, whole.path("").size(), part.path(""));
                EXPECT_EQ(errors.substr(errors.rfind("torven: ")), expected) << label;
                continue;
            }
            // The continued run ends in the state the whole run ends in, to the last bit.
            EXPECT_EQ(state_info(part.path("end.nc")).checksum, last.checksum)
                << label << ": the state at step " << deck.nts << " differs: " << first_difference(end, part.path("end.nc"));
        }
    }
}

// Six steps of 1000 to 6000 ft^3/s over the graded reach of three tubes and four
// fractions, two sub-steps a step, printed and plotted every other step.
Reach graded()
{
    Reach r = torven::test::graded_reach();
    r.qsteps = {1000, 3000, 6000, 2000, 1000, 3000};
    r.iprint = 1;
    r.nprint = 2;
    r.closing = card("PX", {"2"}) + card("PW", {"1"});
    return r;
}

std::string lateral_file(int nts)
{
    return card("DD", {std::to_string(nts), "50"}) + card("MX", {"20", "30", "50"}) +
           card("QS", {std::to_string(nts), "400"}) + card("IQ", {"1"}) + "      50\n" + "IS            20      80\n";
}

std::vector<Deck> option_decks()
{
    using torven::test::reach_deck;
    std::vector<Deck> decks;
    const std::vector<int> splits = {2, 3, 5};
    decks.push_back({"three tubes, four fractions, printed and plotted", reach_deck(graded()), "", {0, 2, 3, 5}, 6});
    {
        Reach r = graded();
        r.metric = true;
        decks.push_back({"the same in metric units", reach_deck(r), "", splits, 6});
    }
    {
        Reach r = graded();
        r.qs = 0.0;
        r.bank_off = false;
        r.extra_sediment = card("AR", {"20", "15"});
        decks.push_back({"banks failing as the tubes scour", reach_deck(r), "", splits, 6});
    }
    {
        Reach r = graded();
        r.qs = 2000.0;
        r.iprint = 2;
        r.closing = torven::test::mr_records(r, 2, false, "-50", "150");
        decks.push_back({"stream-power minimization every other step", reach_deck(r), "", splits, 6});
    }
    {
        // One sub-step a step over the graded bed fed at three to seven times its capacity:
        // the step control runs the sub-step of every step in pieces, computes the profile
        // again between them and routes sections in parts.
        Reach r = graded();
        r.qs = 3000.0;
        r.nitrqs = 1;
        decks.push_back({"an overload, every sub-step run in pieces", reach_deck(r), "", splits, 6});
        // The word FIXED on record IT: the sub-steps as given, on the step's one profile.
        r.fixed_steps = true;
        decks.push_back({"the same with the step control off", reach_deck(r), "", splits, 6});
    }
    {
        // Fed at the capacity of the first section under Engelund and Hansen, one sub-step
        // a step at a steady 1000 ft^3/s: from step 3 on the bed moves enough for the
        // profile to be computed again for the bed-wave number within every step, on the
        // sensitivities of the one probe of the capacities, in step 1.
        Reach r = graded();
        r.ised = 4;
        r.inflow = "EQUI";
        r.qsteps.clear();
        r.nitrqs = 1;
        decks.push_back({"fed at capacity, profiles computed again within steps", reach_deck(r), "", {3, 4, 5}, 6});
        r.metric = true;
        decks.push_back({"the same in metric units, fed at capacity", reach_deck(r), "", {3, 4, 5}, 6});
    }
    {
        // Sand fed at capacity at 6000 ft^3/s: the bed-wave number of a daily sub-step asks
        // for more pieces than a sub-step may take, in every step.
        Reach r;
        r.ised = 4;
        r.inflow = "EQUI";
        r.q = 6000.0;
        r.nitrqs = 1;
        r.iprint = 1;
        r.nprint = 2;
        decks.push_back({"sub-steps held to the largest number of pieces", reach_deck(r), "", splits, 6});
    }
    decks.push_back({"reservoir routing at a dam", torven::test::reservoir_deck(graded()), "", splits, 6});
    {
        Reach r = graded();
        r.tributary_at = 3;
        decks.push_back({"tributary storage: two passes a step", reach_deck(r), "", splits, 6});
    }
    {
        Reach r;
        r.ised = 4;
        r.classes = {{0.002, 0.004}, {0.016, 0.031}, {0.25, 0.5}};
        r.bed = {20.0, 20.0, 60.0};
        r.inflow_pf = {40.0, 40.0, 20.0};
        r.qs = 300.0;
        r.ntube = 3;
        r.nsec = 6;
        r.lateral_at = 3;
        r.transmissive_at = 4;
        r.iprint = 1;
        r.nprint = 2;
        r.cohesive = card("CS", {"1", "0.05", "0.5", "1.0", "0.01", "0.002", "100"});
        decks.push_back({"cohesive silt and clay, lateral mud, a transmissive section", reach_deck(r), lateral_file(r.nts),
                         splits, 6});
    }
    {
        Reach r = graded();
        r.unsteady = true;
        decks.push_back({"unsteady flow with a flood", reach_deck(r), "", splits, 6});
        // The scheduled operation at the dam, from hour 6 on and still under way at every
        // split, rewrites the boundary tables of the later hours as it runs.
        std::string deck = reach_deck(r);
        const auto wide = [](const char* id, const std::string& a, const std::string& b, const std::string& c = "") {
            std::string t = std::string(id) + std::string(14 - a.size(), ' ') + a + std::string(8 - b.size(), ' ') + b;
            if (!c.empty()) t += std::string(8 - c.size(), ' ') + c;
            return t + "\n";
        };
        const std::string fl = card("FL", {"5"}) + wide("F1", "104", "144") + wide("F2", "1000", "1000") +
                               wide("F3", "100", "100") + wide("F4", "1500", "1500") + wide("F5", "20", "20") +
                               wide("F6", "100", "100") + wide("F7", "1000", "1000") + wide("F8", "0.3", "0.4", "103");
        deck.insert(deck.find("UT"), fl);
        decks.push_back({"unsteady flow under a scheduled operation", deck, "", splits, 6});
    }
    {
        Reach r = graded();
        r.iprint = 3;
        r.nitrqs = 3;
        r.nprint = 1;
        decks.push_back({"sediment detail printed every step, three sub-steps", reach_deck(r), "", {1, 4}, 6});
    }
    {
        // The scour reaches the floor 0.3 ft down at the head in step 2 and at the last
        // station in step 4, so that the splits fall while the floor holds some stations and
        // not yet others.
        Reach r = graded();
        r.qs = 0.0;
        r.limits = torven::test::lm_records(r, 0.3, -1.0);
        decks.push_back({"clear water scouring to a rigid floor", reach_deck(r), "", splits, 6});
    }
    {
        // The deposits reach the limit 0.5 ft up at the head in step 1 and at the last
        // station in step 4; the rest of the load passes.
        Reach r = graded();
        r.qs = 3000.0;
        r.limits = torven::test::lm_records(r, -1.0, 0.5);
        decks.push_back({"an overload held by a deposition limit", reach_deck(r), "", splits, 6});
    }
    {
        // Silt over a clay-and-sand bed under mass erosion: the bed gives up all the clay of
        // its active layer every sub-step.
        Reach r;
        r.ised = 4;
        r.classes = {{0.002, 0.004}, {0.016, 0.031}, {0.25, 0.5}};
        r.bed = {30.0, 0.0, 70.0};
        r.inflow_pf = {0.0, 100.0, 0.0};
        r.qs = 2000.0;
        r.iprint = 1;
        r.nprint = 2;
        r.cohesive = card("CS", {"1", "0.01", "0.02", "0.05", "5.0", "0.5", "15"});
        decks.push_back({"silt over a clay bed eroding by mass", reach_deck(r), "", splits, 6});
    }
    {
        // A fixed bed under unsteady flow in steps of six hours: the inflow stops after
        // hour 12 and the outlet stage falls to the bed, so the reach drains to its film;
        // at hour 37 the inflow comes back at once, and the solver takes the step that
        // wets the reach again in shorter steps.
        Reach r;
        r.unsteady = true;
        std::string deck = reach_deck(r);
        const auto row = [](const char* id, const std::string& a, const std::string& b) {
            return std::string(id) + std::string(14 - a.size(), ' ') + a + std::string(8 - b.size(), ' ') + b + "\n";
        };
        std::string flow = card("NT", {"1", "2", "6"}) + card("IT", {"8", "1", "0.25"}) + card("UT", {"2", "6"});
        for (const auto& [hour, q] : std::vector<std::pair<const char*, const char*>>{
                 {"0", "1000"}, {"12", "1000"}, {"13", "0"}, {"36", "0"}, {"37", "1000"}, {"48", "1000"}})
            flow += row("UB", hour, q);
        flow += card("DT", {"1", "6"});
        for (const auto& [hour, z] : std::vector<std::pair<const char*, const char*>>{
                 {"0", "103.12"}, {"12", "103.12"}, {"16", "100"}, {"36", "100"}, {"40", "103.12"}, {"48", "103.12"}})
            flow += row("DB", hour, z);
        deck.replace(deck.find("NT"), std::string::npos, flow + card("PR", {"1", "1"}) + "END\n");
        decks.push_back({"unsteady flow draining the reach and wetting it again", deck, "", {2, 3, 6, 7}, 8});
    }
    {
        Reach r = graded();
        decks.push_back({"changes of a parameter file", reach_deck(r), "", splits, 6,
                         "roughness_scale[2-4] = 1.2\ncapacity_scale[1-2] = 0.5\ncritical_shear_scale = 1.1\n"
                         "upstream_discharge_scale = 1.1\ndownstream_stage_offset = 0.1\n"});
    }
    {
        // A discharge no section can carry below its walls in step 5 stops the run there.
        Reach r = graded();
        r.qsteps[4] = 3e9;
        decks.push_back({"a run stopped in step 5", reach_deck(r), "", {2, 4}, 6, "", 5});
    }
    const auto example = [](const char* name) { return file_text(std::string(TORVEN_EXAMPLES) + "/" + name); };
    decks.push_back({"example: steady reach, fixed bed", example("steady_reach.dat"), "", {5, 12}, 24});
    {
        // No two steps alike: the profiles of the steps that print nothing stop their
        // depth searches at the roots, from the guesses the step before left.
        std::string deck = example("steady_reach.dat");
        const std::string twice = "SQ     1    1500  107.93\nSQ     1    1500  107.93\n";
        const std::size_t at = deck.find(twice);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            deck.replace(at, twice.size(), "SQ     1    1500  107.93\nSQ     1    1700  108.31\n");
        decks.push_back({"the steady reach, no two steps alike", deck, "", {2, 5, 13}, 24});
    }
    decks.push_back({"example: unsteady reach, fixed bed", example("unsteady_reach.dat"), "", {7, 13}, 24});
    decks.push_back({"example: a year of the sand-bed reach", example("sand_bed_year.dat"), "", {30, 181, 364}, 365});
    return decks;
}

TEST(StateFile, ContinuedRunsWriteTheReportsOfTheWholeRunForEveryOption)
{
    for (const Deck& deck : option_decks()) expect_exact_restarts(deck);
}

// A warm-up of three steps, then scenarios that carry on from its state with hydrographs
// of their own: each goes on as its whole run from the start does, since the first three
// steps of every deck are those of the warm-up.
TEST(StateFile, AWarmUpThenScenariosWithOtherBoundaryRecords)
{
    using torven::test::reach_deck;
    Reach warm = graded();
    warm.nts = 3;
    warm.qsteps.resize(3);
    RunDir w;
    w.write("run.dat", reach_deck(warm));
    torven::ResultOptions save;
    save.SAVEFILE = w.path("warm.nc"); // no steps: the last one
    ASSERT_EQ(run(w, save, 0), 0) << w.read("run.OUT");
    const std::string state = w.path("warm.nc");

    Reach flood = graded();
    flood.qsteps = {1000, 3000, 6000, 9000, 7000, 5000};
    for (const auto& [name, r] : {std::pair{"the same six steps", graded()}, std::pair{"a flood after the warm-up", flood}}) {
        RunDir whole;
        whole.write("run.dat", reach_deck(r));
        ASSERT_EQ(run(whole, saving(whole, {0, 3}), 1), 0) << name;
        const WholeRun all = whole_run(whole);
        RunDir part;
        part.write("run.dat", reach_deck(r));
        ASSERT_EQ(run(part, restarting(state), 0), 0) << name << "\n" << part.read("run.OUT").substr(0, 3000);
        expect_continues(all, report_sizes(whole.path("state_3.nc")), part, state, name);
    }
    // A longer scenario with another sediment load (the sediment series is a boundary record
    // too): it runs its own five steps after the warm-up, its time series from step 4 on.
    Reach longer = graded();
    longer.nts = 8;
    longer.qsteps = {1000, 3000, 6000, 500, 500, 800, 1200, 600};
    longer.qs = 900.0;
    // Its parameter file gives a larger inflow, which acts on the hydrograph, and a
    // roughness factor of 1, which changes nothing.
    RunDir part;
    part.write("run.dat", reach_deck(longer));
    part.write("params.txt", "upstream_discharge_scale = 1.2\nroughness_scale = 1\n");
    torven::ResultOptions opt = restarting(state);
    opt.NETCDF = true;
    ASSERT_EQ(run(part, opt, 0), 0) << part.read("run.OUT").substr(0, 3000);
    const std::string csv = part.read("run.csv");
    EXPECT_EQ(csv.find("\n3,"), std::string::npos);
    EXPECT_NE(csv.find("\n4,4,1,"), std::string::npos);
    EXPECT_NE(csv.find("\n8,8,5,"), std::string::npos);
    EXPECT_NE(part.read("run.OUT").find("TIME STEP NO.     8"), std::string::npos);
    // The NetCDF series starts from the bed of the warm-up's last step.
    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    const torven::NetcdfLib& nc = torven::netcdf_library(s, "test");
    int id = -1, v = -1;
    ASSERT_EQ(nc.nc_open(part.path("run.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
    int steps[5] = {}, bed_steps[4] = {};
    for (const auto& [dim, len] : {std::pair{"time", 5u}, std::pair{"bed_time", 4u}}) {
        int d = -1;
        std::size_t n = 0;
        ASSERT_EQ(nc.nc_inq_dimid(id, dim, &d), NC_NOERR);
        ASSERT_EQ(nc.nc_inq_dimlen(id, d, &n), NC_NOERR);
        ASSERT_EQ(n, len) << dim;
    }
    ASSERT_EQ(nc.nc_inq_varid(id, "step", &v), NC_NOERR);
    EXPECT_EQ(nc.nc_get_var(id, v, steps), NC_NOERR);
    ASSERT_EQ(nc.nc_inq_varid(id, "bed_step", &v), NC_NOERR);
    EXPECT_EQ(nc.nc_get_var(id, v, bed_steps), NC_NOERR);
    nc.nc_close(id);
    EXPECT_EQ(std::vector<int>(steps, steps + 5), (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(std::vector<int>(bed_steps, bed_steps + 4), (std::vector<int>{3, 4, 6, 8}));
}

// Sets a global text attribute of a state file, as another program would have written it.
void set_attribute(const std::string& path, const char* name, const std::string& value)
{
    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    const torven::NetcdfLib& nc = torven::netcdf_library(s, "test");
    int id = -1;
    ASSERT_EQ(nc.nc_open(path.c_str(), NC_WRITE, &id), NC_NOERR);
    EXPECT_EQ(nc.nc_put_att_text(id, NC_GLOBAL, name, value.size(), value.c_str()), NC_NOERR);
    nc.nc_close(id);
}

// Changes one bed elevation in the file, leaving its checksum as it was.
void change_a_value(const std::string& path)
{
    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    const torven::NetcdfLib& nc = torven::netcdf_library(s, "test");
    int id = -1, gid = -1, vid = -1;
    ASSERT_EQ(nc.nc_open(path.c_str(), NC_WRITE, &id), NC_NOERR);
    ASSERT_EQ(nc.nc_inq_grp_ncid(id, "geometry", &gid), NC_NOERR);
    ASSERT_EQ(nc.nc_inq_varid(gid, "YPT", &vid), NC_NOERR);
    const std::size_t at[2] = {1, 3}, one[2] = {1, 1};
    const double z = 101.25;
    EXPECT_EQ(nc.nc_put_vara_double(gid, vid, at, one, &z), NC_NOERR);
    nc.nc_close(id);
}

TEST(StateFile, RefusesAStateThatIsNotOfThisProgramOrInput)
{
    using torven::test::reach_deck;
    RunDir saved;
    saved.write("run.dat", reach_deck(graded()));
    torven::ResultOptions opt = saving(saved, {3});
    opt.NETCDF = true;
    ASSERT_EQ(run(saved, opt, 0), 0);
    const std::string good = saved.path("state_3.nc");

    struct Case {
        std::string what;
        std::function<std::string(RunDir&)> state; // the file to restart from, made in the folder of the run
        std::string deck;
        std::string message;
        std::string params = ""; // the parameter file of the continued run
    };
    const auto copy = [&](RunDir& d) {
        std::filesystem::copy_file(good, d.path("s.nc"));
        return d.path("s.nc");
    };
    const std::string deck = reach_deck(graded());
    Reach steeper = graded();
    steeper.slope = 0.0011;
    Reach other_formula = graded();
    other_formula.ised = 2;
    Reach two_tubes = graded();
    two_tubes.ntube = 2;
    Reach fixed_steps = graded();
    fixed_steps.fixed_steps = true;
    Reach short_run = graded();
    short_run.nts = 3;
    short_run.qsteps.resize(3);
    const std::vector<Case> cases = {
        {"changed geometry", copy, reach_deck(steeper), "ERROR: the geometry records of"},
        {"another transport formula", copy, reach_deck(other_formula), "ERROR: the sediment records of"},
        {"another number of tubes", copy, reach_deck(two_tubes), "ERROR: the option records of"},
        {"the step control turned off", copy, reach_deck(fixed_steps), "ERROR: the option records of"},
        {"another version",
         [&](RunDir& d) {
             const std::string p = copy(d);
             set_attribute(p, "version", "2.9");
             return p;
         },
         deck, "was written by torven 2.9"},
        {"another layout of the state",
         [&](RunDir& d) {
             const std::string p = copy(d);
             set_attribute(p, "state_layout", "0123456789abcdef");
             return p;
         },
         deck, "(state layout 0123456789abcdef),"},
        {"truncated",
         [&](RunDir& d) {
             const std::string p = copy(d);
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
             return p;
         },
         deck, "is damaged or incomplete"},
        {"a value changed",
         [&](RunDir& d) {
             const std::string p = copy(d);
             change_a_value(p);
             return p;
         },
         deck, "its contents do not match their checksum"},
        {"not NetCDF",
         [&](RunDir& d) {
             d.write("s.nc", "not a state\n");
             return d.path("s.nc");
         },
         deck, "is damaged or incomplete"},
        {"the NetCDF series of a run", [&](RunDir&) { return saved.path("run.nc"); }, deck,
         "it is not a state file of torven"},
        {"no such file", [&](RunDir& d) { return d.path("none.nc"); }, deck, "there is no such file"},
        {"no step left", copy, reach_deck(short_run), "no step is left to compute"},
        {"another roughness by the parameter file", copy, deck, "ERROR: the geometry records of", "roughness_scale[3] = 1.1\n"},
        {"another capacity by the parameter file", copy, deck, "ERROR: the sediment records of", "capacity_scale = 0.8\n"},
        {"another critical shear by the parameter file", copy, deck, "ERROR: the sediment records of",
         "critical_shear_scale = 1.2\n"},
    };
    for (const Case& c : cases) {
        RunDir d;
        d.write("run.dat", c.deck);
        if (!c.params.empty()) d.write("params.txt", c.params);
        std::string errors;
        EXPECT_NE(run(d, restarting(c.state(d)), 0, &errors), 0) << c.what;
        const std::string out = d.read("run.OUT");
        EXPECT_NE(out.find(c.message), std::string::npos) << c.what << "\n" << out.substr(out.size() > 800 ? out.size() - 800 : 0);
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
        EXPECT_EQ(out.find("TIME STEP NO."), std::string::npos) << c.what;
        EXPECT_EQ(out.find("completed successfully"), std::string::npos) << c.what;
    }

    // Under the scheduled operation the unsteady boundary tables are state, and so are the
    // parameters that change them; without it the same parameter acts on a boundary series
    // only, which a scenario may change.
    Deck operation;
    for (const Deck& k : option_decks())
        if (k.name == "unsteady flow under a scheduled operation") operation = k;
    Deck flood = operation;
    flood.text.erase(flood.text.find("FL"), flood.text.find("UT") - flood.text.find("FL"));
    for (const auto& [k, refused] : {std::pair{operation, true}, std::pair{flood, false}}) {
        RunDir first;
        write_deck(first, k);
        ASSERT_EQ(run(first, saving(first, {3}), 0), 0) << k.name;
        RunDir d;
        write_deck(d, k);
        d.write("params.txt", "upstream_discharge_scale = 1.1\n");
        std::string errors;
        EXPECT_EQ(run(d, restarting(first.path("state_3.nc")), 0, &errors), refused ? 1 : 0) << k.name << errors;
        EXPECT_EQ(errors.find("ERROR: the option records of") != std::string::npos, refused) << k.name << errors;
    }
}

// No state and no NetCDF series goes over a file the run reads or over one of its
// reports; and a run leaves no state or series of an earlier run that it would write
// itself, while a run continued in the folder of the run it continues keeps the states
// that run saved.
TEST(StateFile, NoStateOrSeriesGoesOverAFileTheRunReadsOrStaysFromAnEarlierRun)
{
    using torven::test::reach_deck;
    RunDir saved;
    saved.write("run.dat", reach_deck(graded()));
    ASSERT_EQ(run(saved, saving(saved, {3}), 0), 0);
    const std::string state = file_text(saved.path("state_3.nc"));
    struct Case {
        std::string what;
        std::string save, restart, params; // names in the folder of the run ("" none)
        bool netcdf;
        std::string kept;                   // the file that must stay as it was
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a state over the input file", "run.dat", "", "", false, "run.dat", "state over the input file"},
        {"a state over the parameter file", "params.txt", "", "params.txt", false, "params.txt",
         "state over the input file"},
        {"a state over the state it continues from", "s.nc:4", "s.nc", "", false, "s.nc", "state over the input file"},
        {"a state over the name of the NetCDF series", "run.nc", "", "", false, "", "state over the report"},
        {"a state over the report", "run.OUT", "", "", false, "", "state over the report"},
        {"a series over the state it continues from", "", "run.nc", "", true, "run.nc",
         "would overwrite the input file"},
        {"a report over the parameter file", "", "", "run.csv", false, "run.csv", "would overwrite the input file"},
    };
    for (const Case& c : cases) {
        RunDir d;
        d.write("run.dat", reach_deck(graded()));
        if (!c.params.empty()) d.write(c.params, "roughness_scale = 1\n");
        if (!c.restart.empty()) d.write(c.restart, state);
        const std::string before = c.kept.empty() ? "" : file_text(d.path(c.kept));
        torven::ResultOptions opt;
        opt.NETCDF = c.netcdf;
        if (!c.save.empty()) opt.SAVEFILE = d.path(c.save.substr(0, c.save.find(':')));
        if (c.save.find(':') != std::string::npos) opt.SAVESTEPS = {std::stoi(c.save.substr(c.save.find(':') + 1))};
        if (!c.restart.empty()) opt.RESTART = d.path(c.restart);
        std::istringstream in;
        std::ostringstream out, err;
        torven::RunOptions options;
        options.results = opt;
        options.err = &err;
        if (!c.params.empty()) options.params = d.path(c.params);
        EXPECT_EQ(torven::run_torven({"torven", d.path("run.dat")}, in, out, options), 1) << c.what;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.what << ": " << err.str();
        if (!c.kept.empty()) {
            EXPECT_EQ(file_text(d.path(c.kept)), before) << c.what;
        }
        EXPECT_EQ(d.read("run.OUT").find("TIME STEP NO."), std::string::npos) << c.what;
    }

    // A run that stops in step 2 leaves neither the series nor the state of an earlier
    // run, which it would have written itself.
    RunDir d;
    Reach r = graded();
    d.write("run.dat", reach_deck(r));
    torven::ResultOptions opt = saving(d, {3});
    opt.NETCDF = true;
    ASSERT_EQ(run(d, opt, 0), 0);
    ASSERT_TRUE(d.exists("run.nc") && d.exists("state_3.nc"));
    r.qsteps[1] = 3e9;
    d.write("run.dat", reach_deck(r));
    EXPECT_EQ(run(d, saving(d, {3}), 0), 1);
    EXPECT_FALSE(d.exists("run.nc"));
    EXPECT_FALSE(d.exists("state_3.nc"));

    // Continued in its own folder, a run keeps the states the run it continues saved: the
    // one it continues from, those before, and those it writes again, which it writes as
    // they were.
    RunDir c;
    c.write("run.dat", reach_deck(graded()));
    ASSERT_EQ(run(c, saving(c, {2, 3, 5}), 0), 0);
    const std::string second = file_text(c.path("state_2.nc")), third = file_text(c.path("state_3.nc"));
    const std::string fifth = state_info(c.path("state_5.nc")).checksum;
    torven::ResultOptions again = restarting(c.path("state_3.nc"));
    again.SAVEFILE = c.path("state_{step}.nc");
    again.SAVESTEPS = {5};
    ASSERT_EQ(run(c, again, 0), 0);
    EXPECT_EQ(file_text(c.path("state_2.nc")), second);
    EXPECT_EQ(file_text(c.path("state_3.nc")), third);
    EXPECT_EQ(state_info(c.path("state_5.nc")).checksum, fifth);
}

TEST(StateFile, StepsToSaveAreStepsOfTheRun)
{
    using torven::test::reach_deck;
    // A name without "{step}" keeps the latest state; no partial file stays behind.
    RunDir d;
    d.write("run.dat", reach_deck(graded()));
    torven::ResultOptions opt;
    opt.SAVEFILE = d.path("latest.nc");
    opt.SAVESTEPS = {2, 4};
    ASSERT_EQ(run(d, opt, 0), 0);
    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    const torven::NetcdfLib& nc = torven::netcdf_library(s, "test");
    int id = -1;
    long long step = -1;
    ASSERT_EQ(nc.nc_open(d.path("latest.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
    EXPECT_EQ(nc.nc_get_att_longlong(id, NC_GLOBAL, "step", &step), NC_NOERR);
    nc.nc_close(id);
    EXPECT_EQ(step, 4);
    EXPECT_FALSE(d.exists("latest.nc.part"));

    // A step the run never reaches is refused before the run starts: beyond its end, or
    // before the state it continues from.
    const struct {
        std::vector<int> steps;
        std::string restart;
    } refused[] = {{{3, 7}, ""}, {{1}, d.path("latest.nc")}};
    for (const auto& c : refused) {
        RunDir e;
        e.write("run.dat", reach_deck(graded()));
        torven::ResultOptions o;
        o.SAVEFILE = e.path("s.nc");
        o.SAVESTEPS = c.steps;
        o.RESTART = c.restart;
        EXPECT_NE(run(e, o, 0), 0);
        EXPECT_NE(e.read("run.OUT").find("which this run does not reach"), std::string::npos) << e.read("run.OUT");
        EXPECT_EQ(e.read("run.OUT").find("TIME STEP NO."), std::string::npos);
        EXPECT_FALSE(e.exists("s.nc"));
    }
}

} // namespace
