/*
 * Passes the command line and standard streams to torven_main, returning its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.hpp"

int main(int argc, char** argv)
{
    return torven::torven_main(std::vector<std::string>(argv, argv + argc), std::cin, std::cout, std::cerr);
}
