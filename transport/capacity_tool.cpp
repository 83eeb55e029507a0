// torven-capacity: transport capacities of single cases without a model run.
//   torven-capacity CASES.csv > capacities.csv      ("-" reads the cases from standard input)
#include <fstream>
#include <iostream>

#include "transport/capacity_tool.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: torven-capacity CASES.csv\n";
        return 2;
    }
    const std::string path = argv[1];
    if (path == "-") return torven::run_capacity_tool(std::cin, std::cout, std::cerr);
    std::ifstream in(path);
    if (!in) {
        std::cerr << "torven-capacity: cannot read " << path << '\n';
        return 2;
    }
    return torven::run_capacity_tool(in, std::cout, std::cerr);
}
