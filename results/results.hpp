#pragma once

#include <string>
#include <vector>

#include "driver/model_state.hpp"

namespace torven {

// Takes the option argv[k] (and its value, moving k on) when it is one of the result files'
// options: --netcdf, --save-state FILE[:STEPS], --restart FILE. False when it is not; a
// malformed one sets `error`.
bool parse_result_option(const std::vector<std::string>& argv, std::size_t& k, ResultOptions& r, std::string& error);

// The CSV time series <base>.csv: opened with its header before the time loop; the
// hydraulics of each step are captured after the profile and written, one row per station,
// once the step is over (by the helper thread when the run has one: finish_csv_series
// returns once every row is in the file).
void open_csv_series(ModelState& s);
void capture_csv_hydraulics(ModelState& s);
void accumulate_csv_load(ModelState& s); // after each sediment sub-step
void write_csv_rows(ModelState& s);
void finish_csv_series(ModelState& s);

// The sediment budget <base>_budget.csv: opened with its header before the time loop of a
// sediment run (removed in a fixed-bed run), its rows written once the run has completed.
void open_budget(ModelState& s);
void write_budget(ModelState& s);

// The NetCDF series <base>.nc (--netcdf): opened once the state the time loop starts from is
// in place, with the bed of that state as its first bed record; then a record of the CSV
// figures of every step (`fig` as write_csv_rows gathers them, report units) and the bed
// of every printed step. Closed at the end of the run, and by close_reports on a stopped
// one (without a report of a failure then).
void open_netcdf_series(ModelState& s);
void write_netcdf_step(ModelState& s, const Array2<double>& fig, int step, double time);
void write_netcdf_bed(ModelState& s, int step, double time);
void close_netcdf_series(ModelState& s, bool report_failure);

// State files (--save-state, --restart). prepare_state_files runs once the input is read:
// it checks a state to restart from against the program and the input, refusing one that
// does not belong to them, and sets the step the time loop starts after; and it checks
// the steps to save. restore_state, once the run is set up, puts the saved state in place
// and notes it in the reports. save_state_if_due writes the state at the end of step IT
// when it is one of the steps asked for (and after the set-up, as step ITSTART).
void prepare_state_files(ModelState& s);
void restore_state(ModelState& s);
void save_state_if_due(ModelState& s);

} // namespace torven
