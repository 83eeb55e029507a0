#pragma once
// Input data file: the record reader, the record families, preparation and the summary.
#include <string>
#include <string_view>
#include <vector>

#include "driver/model_state.hpp"

namespace torven {

// ---- Record reader ----

// Reads input lines until a significant one; leaves it in files.LINE with its identifier
// (columns 1-2) upper-cased. Comment lines go to .DBG; end of file stops the run.
void COMMCHK(ModelState& s);
// Steps back one physical line, so that the next COMMCHK returns the same line again.
void PUSH_BACK(ModelState& s);
// Reports that record `expected` was wanted in place of the current line, and stops.
// `hint` (a line of its own) says what the reader knew, such as the count of a group.
[[noreturn]] void DATA_ERR(ModelState& s, std::string_view expected, const std::string& hint = {});
// True when the current line's identifier is `id`.
bool record_is(const ModelState& s, std::string_view id);
// Reads the next significant line and stops with DATA_ERR (and `hint`) unless it is record `id`.
void expect_record(ModelState& s, std::string_view id, const std::string& hint = {});
// Stops the run for a tab in line `nline` (of the lateral file `fname`, or of the input file
// when it is empty) at `column`.
[[noreturn]] void tab_error(ModelState& s, long nline, int column, const std::string& fname);

// The fields of one record read under a fixed-column layout; index 0 is the first
// descriptor (the identifier under A2).
struct Record {
    std::vector<FieldValue> fields;
    double num(std::size_t k) const;   // real value of field k (0 when absent)
    int nint(std::size_t k) const;     // nearest integer of field k
    int trunc(std::size_t k) const;    // field k truncated toward zero
    std::string text(std::size_t k) const;
};
// Reads the current line under `layout`; a field holding anything but a number stops the run.
Record read_record(ModelState& s, std::string_view layout);
// Appends the non-blank fields of the current line (standard layout) to `values`
// until n reaches nmax.
void RECORD_CV(ModelState& s, int& n, int nmax, std::vector<double>& values);

// Lateral-inflow files: next significant line (identifiers not upper-cased). The messages
// name the file by `fname`, the name as the LI record gives it.
void COMMCHK8(ModelState& s, LineFile& file, std::string& line, const std::string& fname);
// Reports the end of a lateral-inflow file where a record was expected, and stops.
[[noreturn]] void lateral_end_of_file(ModelState& s, const std::string& fname);
[[noreturn]] void ERR_DATA(ModelState& s, std::string_view expected, std::string_view found,
                           const std::string& fname);
// Where the lateral-inflow file named `name` on an LI record is looked for: a relative name
// beside the input file when it is there, else as given.
std::string lateral_path(const ModelState& s, const std::string& name);
// Reads the line last read from `file` under `layout`; an unreadable field stops the run
// with the file name and the line number.
Record read_lateral_record(ModelState& s, const LineFile& file, const std::string& line, std::string_view layout,
                           const std::string& fname);

// Writes the same text to .OUT and .DBG.
void report_both(ModelState& s, const std::string& text);
// Writes `out_text` to .OUT and `dbg_text` to .DBG (`out_text` there too when it is empty)
// and stops the run with `status`; the console line of the stop is `out_text` in one line.
[[noreturn]] void report_stop(ModelState& s, const std::string& out_text, const std::string& dbg_text = {},
                              int status = 1);
// A number as a reader writes it in a sentence: four significant figures, no padding.
std::string plain_number(double x);
// A warning of the input phase: to .OUT and .DBG as written, and in one line to the console;
// the run goes on.
void input_warning(ModelState& s, const std::string& text);
// Warns when a number of `line` stands across the boundary of two numeric fields of
// `fields` (the fields read from it), naming the record, the station being read, the line
// `nline` and the lateral file `fname` (empty: the input file).
void check_straddles(ModelState& s, const std::string& line, const std::vector<FieldValue>& fields, long nline,
                     const std::string& fname);

// ---- Reading the whole file ----

// Reads, checks and prepares the whole input file.
void READER(ModelState& s);

// ---- Preparation ----

// Loads the sections, places the roughness, sets reach lengths and bed slopes and writes
// the working geometry file.
void PREPDAT(ModelState& s);
// Upstream discharge and downstream stage of every step into the boundary series
// (records k and NTS + k), the second reservoir series, and IDS.
void QTABLE(ModelState& s);
// Stops the run when a boundary stage of some step (stage table, stage at the dam, rating
// curve at the step's discharge) would stand for "no water surface".
void check_boundary_stages(ModelState& s);
// Stops a steady run whose boundary stage falls on a section that is no control: the
// profile starts at the controls, and the sections upstream would never get a stage.
void check_controls(ModelState& s);
// Inflowing sediment and water temperature of every step (records 2 NTS + k, 3 NTS + k).
void QSTABLE(ModelState& s);
// Reloads every section from the working geometry file.
void READDAT(ModelState& s);

// ---- Named parameters (--params) ----

// Reads the parameter file of the run, when there is one, and applies its changes to the
// values read from the deck; an unknown name, a value out of range or a change the deck
// gives nothing to act on stops the run naming the line. The changes are listed in .DBG.
void read_parameters(ModelState& s);
// The list of the changes applied, in the input summary.
void parameter_summary(ModelState& s);

// ---- Input summary ----
void REPTI(ModelState& s);

} // namespace torven
