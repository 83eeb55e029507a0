#pragma once
// Runs the whole program in-process on small input files written to a fresh folder.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"

namespace torven::test {

class RunDir {
public:
    RunDir()
    {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("torven-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~RunDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    RunDir(const RunDir&) = delete;
    RunDir& operator=(const RunDir&) = delete;

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path(name)) << text;
    }
    // Runs the program on `name` (a path inside the folder) with `console_in` as keyboard.
    int run(const std::string& name, const std::string& console_in = "")
    {
        std::istringstream in(console_in);
        std::ostringstream out;
        const int status = run_torven({"torven", path(name)}, in, out);
        console = out.str();
        return status;
    }
    int run_args(const std::vector<std::string>& args, const std::string& console_in)
    {
        std::istringstream in(console_in);
        std::ostringstream out;
        const int status = run_torven(args, in, out);
        console = out.str();
        return status;
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    std::string console;

private:
    std::filesystem::path dir_;
};

// Input lines for a two-section rectangular reach 20 ft wide: a base other tests extend.
inline std::string two_section_head()
{
    return "TT Two-section test reach\n"
           "NS       2\n"
           "ST    1000       4       0       0\n"
           "ND       1    1000\n"
           "XS       0      10       0       0      20       0      20      10\n"
           "RH   0.030\n"
           "ST       0       4       0       0\n"
           "ND       1    1000\n"
           "XS       0       9       0      -1      20      -1      20       9\n"
           "RH   0.030\n";
}

} // namespace torven::test
