#pragma once
// Pieces shared by the record families of the input phase.
#include "input/input.hpp"

namespace torven {

// Sizes beyond which a run could not be held in memory on any machine of today.
inline constexpr long MAX_STATIONS = 20000;
inline constexpr long MAX_POINTS = 5000;
inline constexpr long MAX_STEPS = 1000000;
inline constexpr long MAX_POINT_ENTRIES = 5000000; // NSEC x (MAXPTS + 3)
inline constexpr long MAX_SERIES_ENTRIES = 20000000; // lateral inflows x NTS

// Stops the run for an unreadable number in the current line.
[[noreturn]] void unreadable_field(ModelState& s, const FieldError& err);
[[noreturn]] void unreadable(ModelState& s, int first_col, int last_col);
// Stops the run when a count read from record `id` lies outside lo..hi.
void check_dimension(ModelState& s, const char* id, long value, long lo, long hi);

// Stops the run for an elevation `z` (ft) the model would take for "no water surface" or
// that reaches the end walls of the sections; `what` names it ("a point of the cross
// section"...). `nline` > 0 adds the input line to .DBG.
void check_elevation(ModelState& s, int station, const std::string& what, double z, int nline);

// Warns when (steps, value) records of `id`, the last in line `last_line`, cover more steps
// than the run has.
void warn_past_run(ModelState& s, const char* id, long covered, long last_line);

// Record families, in the order of the file.
void read_geometry_records(ModelState& s);         // TT .. IT
void read_station_options(ModelState& s, int i);   // LI, TI of station i
void read_flow_records(ModelState& s);             // QQ .. unsteady records
void read_sediment_and_output_records(ModelState& s); // early PR or SE .., PR .. END
void read_lateral_files(ModelState& s);            // the files named on LI records

} // namespace torven
