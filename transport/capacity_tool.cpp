// torven-capacity: transport capacities of single cases without a model run.
//   torven-capacity CASES.csv > capacities.csv      ("-" reads the cases from standard input)
#include <fstream>
#include <iostream>
#include <string>

#include "transport/capacity_tool.hpp"

namespace {

// Printed in full only for --help or -h. A wrong argument count gets the one-line form in main
// instead, so a change to the calling syntax has to be made in both texts.
constexpr const char* USAGE =
    "Usage: torven-capacity CASES.csv > capacities.csv\n"
    "       torven-capacity - < CASES.csv      (the cases from standard input)\n"
    "\n"
    "Sediment transport capacities of single cases, by the formulas of the torven model,\n"
    "without a model run. Each case is one stream tube over a graded bed.\n"
    "\n"
    "Input: CSV with a header line; blank lines and lines starting with '#' are skipped,\n"
    "column names in any case and any order:\n"
    "  id          label of the case (no commas)\n"
    "  ised        transport equation 1..15 (as on record SE)\n"
    "  rh_ft       hydraulic radius, ft\n"
    "  slope       energy slope\n"
    "  vel_fps     mean velocity, ft/s\n"
    "  area_ft2    flow area, ft^2\n"
    "  temp_f      water temperature, 32 to 212 deg F\n"
    "  dl_mm du_mm lower and upper limits of each size class, mm, ';'-separated\n"
    "  share       share of each class in the bed, ';'-separated, summing to 1\n"
    "  optional:   cv (equation 9), gamd_lbft3, garde_a, garde_b, tscoef\n"
    "\n"
    "Output: id,fraction,dl_mm,du_mm,d_mm,capacity_tons_per_day, one row per class and a\n"
    "row 'total'. Bad rows are reported on standard error as 'torven-capacity: line N: ...'\n"
    "and nothing is written (status 1); a file that cannot be read gives status 2.\n"
    "See README.md and examples/capacity_cases.csv.\n";

} // namespace

// Picks the input stream and hands it to run_capacity_tool, whose result becomes the exit status:
// 0 or 1 from the calculator, 2 when no input could be opened or the call was malformed.
int main(int argc, char** argv)
{
    // The argc test must come first: without arguments argv[1] is null, and building a std::string
    // from it is undefined.
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << USAGE;
        return 0;
    }
    // argc counts the program name, so "--help x" gives 3 and ends here, not in the help.
    if (argc != 2) {
        std::cerr << "usage: torven-capacity CASES.csv (torven-capacity --help for more)\n";
        return 2;
    }
    const std::string path = argv[1];
    // Tested before the open, so a file really named "-" has to be given as "./-".
    if (path == "-") return torven::run_capacity_tool(std::cin, std::cout, std::cerr);
    std::ifstream in(path);
    if (!in) {
        std::cerr << "torven-capacity: cannot read " << path << '\n';
        return 2;
    }
    return torven::run_capacity_tool(in, std::cout, std::cerr);
}
