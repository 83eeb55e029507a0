#pragma once
// Run control: the main program, the run header and closing lines, allocation failures.
#include <iosfwd>
#include <string>
#include <vector>

#include "driver/model_state.hpp"

namespace torven {

// Version of the program, as --version shows it and the state files record it.
inline constexpr const char* TORVEN_VERSION = "3.0";

// The whole program: args[0] is the executable path, args[1] (optional) the input file.
// `threads` is the number of threads the run may use (1 or 2; 0: 2 where the machine has
// two processors); the results are the same on either. `params` names a file of named
// changes to apply to the deck (empty: none). `results` asks for the result files beyond
// the reports (NetCDF series, state files) and for a run continued from a state. Warnings
// and the one line that says why a run stopped go to `err` (to `out` when it is null).
struct RunOptions {
    int threads = 0;
    std::string params;
    ResultOptions results;
    std::ostream* err = nullptr;
};
// Returns the exit status: 0 for a completed run, non-zero for a stopped one.
int run_torven(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               const RunOptions& options = {});

// What the command line asks for: a run on args[1] (or the prompt when it is missing), the
// usage, the version, or nothing because the line is wrong (error says why).
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    std::vector<std::string> args; // executable path, then the input file when one is given
    int threads = 0;               // --threads N (0: not given)
    std::string params;            // --params FILE (empty: not given)
    ResultOptions results;         // --netcdf, --save-state, --restart
    std::string error;
};
CommandLine parse_command_line(const std::vector<std::string>& argv);

// The executable's entry: options first, then the run. Usage errors go to err with status 2.
int torven_main(const std::vector<std::string>& argv, std::istream& in, std::ostream& out, std::ostream& err);

// Main program over a prepared state; returns normally at the end of the run and throws
// RunStop when the run is stopped.
void TORVEN3(ModelState& s, const std::vector<std::string>& args);

// The two halves of TORVEN3: the input phase (command line, files, records) and the rest
// of the run, so that a caller can look at the sizes read before committing to the run.
void read_input(ModelState& s, const std::vector<std::string>& args);
void run_model(ModelState& s);

// The files a run reads: the input file, the lateral-inflow files its LI records name
// (where the reader looks for them), the parameter file and the state it continues from.
std::vector<std::string> run_input_files(ModelState& s);
// The files a run writes beside its input and named after it: the reports, the time
// series, the budget table and the NetCDF series.
std::vector<std::string> run_report_files(const ModelState& s);
// Removes a result file an earlier run left (a link: empties the file it points to).
void remove_previous_result(const std::string& path);

// Closes every report file of the run (flushing what was written).
void close_reports(ModelState& s);

// Local date and time to the hundredth of a second.
struct ClockReading {
    int day, month, year, hour, minute, second, hundredth;
};
ClockReading read_clock();

// Banner of the console and the report: 16 lines of 57 characters.
std::vector<std::string> build_banner(ModelState& s);
void FILETIME(ModelState& s, const std::string& path, std::vector<std::string>& banner);
void HEADER(ModelState& s);
void FOOTER(ModelState& s);
[[noreturn]] void ALLOC_ERR(ModelState& s, int status);

// Sizes the per-station input arrays once NSEC and MAXPTS are known (record NS).
void allocate_stations(ModelState& s);
// Sizes the per-station hydraulic results.
void allocate_results(ModelState& s);

// Writes `text` to .OUT and .DBG, then ends the run with `status`; the console line of the
// stop carries the text.
[[noreturn]] void stop_reporting(ModelState& s, const std::string& text, int status = 1);

// Exit status of a run stopped because a computed result cannot be right.
inline constexpr int INTERNAL_FAULT_STATUS = 3;

// Checks of the computed results; each stops the run with an internal error when a
// result cannot be right: a water surface that is not a number or lies outside its
// section, a bed layer of negative thickness, a number printed as NaN or Infinity in a
// report once the reports are watched (from the first time step on).
void watch_report_numbers(ModelState& s);
void check_water_surface(ModelState& s);
void check_bed_layers(ModelState& s);
void check_report_numbers(ModelState& s);

// Base name of an input file name: the characters before its last '.', else the name
// without trailing blanks.
std::string base_name(const std::string& infile);

} // namespace torven
