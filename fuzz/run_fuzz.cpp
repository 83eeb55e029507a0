// Runs the whole model on arbitrary bytes: input, hydraulics, tubes, transport, sediment
// routing and every report. Any input must end normally or with a reported stop; a result
// the model itself finds impossible (an internal error) is a finding, and so are crashes,
// sanitizer reports and time-outs.
//
// Reports go to a scratch folder of the process, never to the working directory. Inputs
// larger than the caps below are skipped so that one execution stays within milliseconds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "driver/driver.hpp"

namespace {

constexpr int MAX_SECTIONS = 20;
constexpr int MAX_POINTS = 50;
constexpr int MAX_STEPS = 12;
constexpr int MAX_SUBSTEPS = 6;
constexpr int MAX_TUBES = 5;
constexpr double MAX_UNSTEADY_STEPS = 48.0; // unsteady solver steps per time step

bool within_caps(const torven::ModelState& s)
{
    const auto& d = s.dims;
    const auto& run = s.run;
    if (d.NSEC > MAX_SECTIONS || d.MAXPTS > MAX_POINTS || d.NSTUBE > MAX_TUBES) return false;
    if (run.NTS > MAX_STEPS || run.NITRQS > MAX_SUBSTEPS) return false;
    if (s.opts.IUNSTEADY > 1) {
        const double dtu = s.opts.DTU;
        if (!(dtu > 0.0) || !(run.DTDAYS * 24.0 / dtu <= MAX_UNSTEADY_STEPS)) return false;
    }
    return true;
}

// One scratch folder per fuzzing process, so that parallel jobs do not share files.
std::string scratch_folder()
{
    const std::string dir = "/tmp/torven-runfuzz-" + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A line "##side.lat" splits the input: what follows it is the lateral-inflow file
    // beside the deck, so that the fuzzer also mutates what LI records name.
    const std::string dir = scratch_folder();
    const std::string path = dir + "/RUN.DAT";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string mark = "##side.lat\n";
    const auto split = bytes.find(mark);
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes.substr(0, split);
    }
    {
        std::ofstream f(dir + "/side.lat", std::ios::binary | std::ios::trunc);
        if (split != std::string::npos) f << bytes.substr(split + mark.size());
    }
    torven::ModelState s;
    std::istringstream in;
    std::ostringstream console;
    s.console.in = &in;
    s.console.out = &console;
    int status = 0;
    try {
        torven::read_input(s, {"torven", path});
        if (within_caps(s)) torven::run_model(s);
    } catch (const torven::RunStop& stop) {
        status = stop.status;
    }
    torven::close_reports(s);
    if (status == torven::INTERNAL_FAULT_STATUS) {
        std::cerr << console.str() << '\n';
        std::abort();
    }
    return 0;
}
