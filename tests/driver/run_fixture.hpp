#pragma once
// Whole runs whose reports are compared with those of another run of the same deck: on one
// thread and on two, in this process and in a fresh one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace torven::test {

inline std::string file_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The report without the lines that give the clock time of the run.
inline std::string without_clock(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.find("TIME OF RUN") != std::string::npos || line.find("RUN STARTED") != std::string::npos ||
            line.find("RUN ENDED") != std::string::npos || line.find("Run on") != std::string::npos)
            continue;
        out += line + '\n';
    }
    return out;
}

inline constexpr const char* EXTENSIONS[] = {"OUT", "DBG", "TAL", "QDB", "XPL", "WPL", "SED", "csv"};

struct Reports {
    int status = -1;
    std::vector<std::string> files; // one per extension, in the order of EXTENSIONS
};

inline Reports read_reports(const RunDir& d, int status)
{
    Reports r;
    r.status = status;
    for (const char* ext : EXTENSIONS) r.files.push_back(without_clock(file_text(d.path(std::string("run.") + ext))));
    return r;
}

// The deck run.dat of the folder run in this process on `threads` threads.
inline Reports run_on(RunDir& d, int threads)
{
    std::istringstream in;
    std::ostringstream out;
    RunOptions options;
    options.threads = threads;
    const int status = run_torven({"torven", d.path("run.dat")}, in, out, options);
    return read_reports(d, status);
}

// The deck run.dat of the folder run in a process of its own, on two threads.
inline Reports run_in_fresh_process(const RunDir& d)
{
    std::ostringstream cmd;
    cmd << '\'' << TORVEN_EXE << "' --threads 2 '" << d.path("run.dat") << "' > '" << d.path("console.txt") << "' 2>&1";
    const int rc = std::system(cmd.str().c_str());
    return read_reports(d, WIFEXITED(rc) ? WEXITSTATUS(rc) : -1);
}

// Every report of two runs the same, and their exit status.
inline void expect_same_reports(const Reports& a, const Reports& b, const std::string& what)
{
    EXPECT_EQ(a.status, b.status) << what;
    for (std::size_t k = 0; k < a.files.size(); ++k)
        EXPECT_TRUE(a.files[k] == b.files[k]) << what << ": run." << EXTENSIONS[k] << " differs";
}

// Runs the deck on one thread and on two, in one folder, and compares every report. A deck
// that should run to its end must write its time series.
inline void expect_same_on_one_and_two(const std::string& name, const std::string& deck, int status = 0)
{
    RunDir d;
    d.write("run.dat", deck);
    const Reports one = run_on(d, 1);
    const Reports two = run_on(d, 2);
    ASSERT_EQ(one.status, status) << name << "\n" << one.files[1];
    if (status == 0) {
        EXPECT_FALSE(one.files[7].empty()) << name;
    }
    expect_same_reports(one, two, name + " on one and two threads");
}

} // namespace torven::test
