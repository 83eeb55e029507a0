#pragma once
// Runs the whole program in-process on small input files written to a fresh folder.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "input/input.hpp"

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
        return run_args({"torven", path(name)}, console_in);
    }
    int run_args(const std::vector<std::string>& args, const std::string& console_in)
    {
        std::istringstream in(console_in);
        std::ostringstream out, err;
        RunOptions options;
        options.err = &err;
        const int status = run_torven(args, in, out, options);
        console = out.str();
        errors = err.str();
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

    std::string console; // standard output of the last run: banner, prompt, progress
    std::string errors;  // its standard error: warnings and the line of a stop

private:
    std::filesystem::path dir_;
};

// One input record in the standard columns: the identifier, a 6-column field, then
// 8-column fields, each value right-aligned; an empty string leaves a field blank.
inline std::string card(const std::string& id, const std::vector<std::string>& fields)
{
    std::string line = id;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const std::size_t w = k == 0 ? 6 : 8;
        const std::string& f = fields[k];
        line += std::string(w > f.size() ? w - f.size() : 0, ' ') + f;
    }
    return line + "\n";
}

// Input lines for a two-section rectangular reach 20 ft wide, beds at 10 ft and 9 ft, the
// downstream section a control: a base other tests extend.
inline std::string two_section_head()
{
    return "TT Two-section test reach\n" + card("NS", {"2"}) +
           card("ST", {"1000", "4", "0", "0"}) + card("ND", {"1", "1000"}) +
           card("XS", {"0", "20", "0", "10", "20", "10", "20", "20"}) + card("RH", {"0.030"}) +
           card("ST", {"0", "4", "1", "0"}) + card("ND", {"1", "1000"}) +
           card("XS", {"0", "19", "0", "9", "20", "9", "20", "19"}) + card("RH", {"0.030"});
}

// Flow records for a rating-curve boundary with a discharge table of `nts` steps of q.
inline std::string rating_flow(int nts, const std::string& q)
{
    std::string text = card("IT", {std::to_string(nts), "1", "1"}) + "QQ      TABLE\n" + "SS      RATING    TABLE\n";
    for (int k = 0; k < nts; k += 10) {
        std::vector<std::string> v;
        for (int j = k; j < nts && j < k + 10; ++j) v.push_back(q);
        text += card("TQ", v);
    }
    return text + card("NC", {"1"}) + card("RC", {"2", "1.0", "0.4", "11.0"});
}

} // namespace torven::test

namespace torven::test {

// Runs the input phase alone on `text`, keeping the state for inspection.
struct InputRun {
    RunDir dir;
    ModelState s;
    int status = 0;
    std::string out, dbg;

    explicit InputRun(const std::string& text, const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        for (const auto& [name, body] : extra) dir.write(name, body);
        dir.write("in.dat", text);
        std::ostringstream console;
        s.console.out = &console;
        s.run.INFILE = dir.path("in.dat");
        s.files.input.open(s.run.INFILE);
        s.files.out.open(dir.path("in.OUT"));
        s.files.dbg.open(dir.path("in.DBG"));
        try {
            READER(s);
        } catch (const RunStop& stop) {
            status = stop.status;
        }
        s.files.out.close();
        s.files.dbg.close();
        out = dir.read("in.OUT");
        dbg = dir.read("in.DBG");
    }
    bool out_has(const std::string& t) const { return out.find(t) != std::string::npos; }
    bool dbg_has(const std::string& t) const { return dbg.find(t) != std::string::npos; }
};

} // namespace torven::test
