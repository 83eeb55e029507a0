// Runs the whole model on arbitrary bytes: input, hydraulics, tubes, transport, sediment
// routing and every report. Any input must end normally or with a reported stop; a result
// the model itself finds impossible (an internal error) is a finding, and so are crashes,
// sanitizer reports and time-outs.
//
// Reports go to a scratch folder of the process, never to the working directory; side
// files follow "@@ NAME" lines as in the input target. Inputs larger than the caps below
// are skipped so that one execution stays within milliseconds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "driver/driver.hpp"
#include "fuzz/side_files.hpp"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = torven::fuzz::fresh_input("torven-runfuzz-", std::string(reinterpret_cast<const char*>(data), size));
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
