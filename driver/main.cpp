#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.hpp"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() > 2) args.resize(2); // only the first argument is the input file
    return torven::run_torven(args, std::cin, std::cout);
}
