// Feeds arbitrary bytes to the whole input phase: reading, checking, preparing and the
// input summary. Any input must end either normally or with a reported stop.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "driver/driver.hpp"
#include "fuzz/side_files.hpp"
#include "input/input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = torven::fuzz::fresh_input("torven-fuzz-", std::string(reinterpret_cast<const char*>(data), size));

    torven::ModelState s;
    std::ostringstream console;
    s.console.out = &console;
    s.run.INFILE = path;
    s.files.input.open(path);
    s.files.out.open("/dev/null");
    s.files.dbg.open("/dev/null");
    try {
        torven::READER(s);
        if (s.run.NITRQS < 1) s.run.NITRQS = 1;
        s.run.DTSUB = s.run.DTDAYS / s.run.NITRQS;
        torven::REPTI(s);
    } catch (const torven::RunStop&) {
    }
    return 0;
}
