#pragma once

#include "driver/model_state.hpp"

namespace torven {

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

} // namespace torven
