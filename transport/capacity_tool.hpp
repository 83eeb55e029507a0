#pragma once
// The stand-alone capacity calculator (torven-capacity): cases of uniform tube hydraulics
// and a graded bed read from CSV, capacities computed by the model's own formula code.
#include <iosfwd>
#include <string>
#include <vector>

namespace torven {

// One row of the input file.
struct CapacityCase {
    int line = 0;                  // line number in the CSV file
    std::string id;                // the case's label, echoed in the output
    int ised = 0;                  // transport equation 1..15
    double rh_ft = 0.0;            // ft, hydraulic radius
    double slope = 0.0;            // -, energy slope
    double vel_fps = 0.0;          // ft/s, mean velocity
    double area_ft2 = 0.0;         // ft^2, flow area
    double temp_f = 0.0;           // deg F, water temperature
    std::vector<double> dl_mm;     // mm, lower limit of each size class, fine to coarse
    std::vector<double> du_mm;     // mm, upper limit of each size class
    std::vector<double> share;     // -, share of each class in the bed (sums to 1)
    std::vector<double> gamd_lbft3; // lb/ft^3, dry specific weight of the deposits of each class
    double cv = 0.0001;            // -, volumetric concentration of the incoming flow (equation 9)
    double garde_a = 40.0;         // parameter A of Garde's equation
    double garde_b = 2.0;          // parameter B of Garde's equation
    double tscoef = 300.0;         // coefficient of the Tsinghua equation
};

// Capacities of one case.
struct CapacityResult {
    std::vector<double> d_mm;         // mm, representative diameter of each class
    std::vector<double> tons_per_day; // tons/day (2000 lb), capacity of each class
    double total = 0.0;               // tons/day, sum over the classes
};

// Reads the header and every case. Each bad line adds one message "line N: ..." to
// `errors`; a bad header ends the reading.
std::vector<CapacityCase> read_capacity_cases(std::istream& in, std::vector<std::string>& errors);

// Capacities of one case by the formula the case names. False, with a message, when the
// equation is not available or the formula stops.
bool compute_capacity(const CapacityCase& c, CapacityResult& r, std::string& error);

// The output header line, and the rows of one case (one per class and a total row).
void write_capacity_header(std::ostream& out);
void write_capacity_rows(std::ostream& out, const CapacityCase& c, const CapacityResult& r);

// The whole calculator on one input stream. Returns 0 when every case ran; otherwise writes
// every message to `err`, nothing to `out`, and returns 1.
int run_capacity_tool(std::istream& in, std::ostream& out, std::ostream& err);

} // namespace torven
