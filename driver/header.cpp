/*
 * Writes the opening and closing text of a run to the main report and the diagnostic file, and the
 * message of a failed allocation. HEADER has build_banner make the title block, which in turn lets
 * FILETIME fill in its release row, and then adds the input file name and the start time. FOOTER
 * reads the clock afresh for the end time. ALLOC_ERR writes to the same two files before it stops
 * the run.
 */
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "driver/driver.hpp"

namespace torven {

ClockReading read_clock()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    // localtime_r fills the caller's own tm, so the result does not sit in a static buffer that
    // another thread could overwrite.
    localtime_r(&t, &tm);
    // Hundredths are cut, not rounded, which keeps them within 0..99: a count ending in 567 ms
    // gives 56.
    const auto cs = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    // The C library counts months from 0 and years from 1900, hence the two offsets.
    return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int>(cs)};
}

namespace {

constexpr const char* MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Texts of the header that name the model and where it comes from.
constexpr const char* MAKER_LINE = "TORVEN 3.0 - One-dimensional model of an alluvial river reach";
constexpr const char* AFFILIATION = "River Sedimentation Group";
constexpr const char* LOCATION = "Open hydraulics software";

// Brings a row to exactly 57 characters: a shorter one gets trailing blanks, a longer one would
// lose its end.
std::string pad57(std::string s)
{
    s.resize(57, ' ');
    return s;
}

} // namespace

// Rows are found by position: FILETIME writes into index 14, the blank row just above the closing
// rule. Adding or removing a row above it means changing that index too.
std::vector<std::string> build_banner(ModelState& s)
{
    // The program's name in block letters, 10 rows of 57 columns.
    std::vector<std::string> banner = {
        pad57("  TTTTTTT   OOOOO   RRRRRR   V     V  EEEEEEE  N     N"),
        pad57("  TTTTTTT  OOOOOOO  RRRRRRR  V     V  EEEEEEE  NN    N"),
        pad57("     T     O     O  R     R  V     V  E        N N   N"),
        pad57("     T     O     O  R     R   V   V   E        N N   N"),
        pad57("     T     O     O  RRRRRRR   V   V   EEEEE    N  N  N"),
        pad57("     T     O     O  RRRRRR    V   V   EEEEE    N  N  N"),
        pad57("     T     O     O  R   R      V V    E        N   N N"),
        pad57("     T     O     O  R    R     V V    E        N   N N"),
        pad57("     T     OOOOOOO  R     R     V     EEEEEEE  N    NN"),
        pad57("     T      OOOOO   R      R    V     EEEEEEE  N     N"),
        std::string(57, '='),
        pad57("   One-dimensional model of an alluvial river reach"),
        pad57("        Hydraulics, sediment transport and bed"),
        pad57("            evolution over a flow hydrograph"),
        std::string(57, ' '),
        std::string(57, '='),
    };
    FILETIME(s, s.run.EXEPATH, banner);
    return banner;
}

void FILETIME(ModelState&, const std::string& path, std::vector<std::string>& banner)
{
    // The date of the executable is looked up for completeness; the banner shows the
    // release line only.
    std::error_code ec;
    // The error_code overload reports a missing or unreadable file through ec instead of throwing,
    // so a bad path cannot stop the run here.
    if (!path.empty()) (void)std::filesystem::last_write_time(path, ec);
    const std::string version = "TORVEN4 Version 1.0 - MAY 2010";
    std::string centred(9, ' ');
    centred += version;
    // The 30-character text gets 9 blanks on either side, making 48.
    centred.resize(48, ' ');
    // Swapping 48 characters for 48 from column index 2 on keeps the row 57 wide. The size test
    // guards the access to row 14.
    if (banner.size() >= 15) banner[14].replace(2, 48, centred);
}

// INFILE and EXEPATH must be set beforehand, as the name line and the banner are made from them.
void HEADER(ModelState& s)
{
    auto& f = s.files;
    auto& run = s.run;
    const auto banner = build_banner(s);
    // One reading serves both files, so their start times agree.
    const ClockReading c = read_clock();
    const std::string name40 = fixed_text(run.INFILE, 40);

    for (const auto& line : banner) {
        constexpr const char* BANNER_LINE = "(11X,A)";
        f.out.put(layout(BANNER_LINE, line));
    }
    constexpr const char* MAKER = "(/,/,A)";
    f.out.put(layout(MAKER, MAKER_LINE));
    constexpr const char* INPUT_FILE = "('INPUT FILE:  ',A40,1X,A)";
    constexpr const char* DATE_OF_RUN = "('DATE OF RUN: ',I2,1X,A3,1X,I4,30X,A)";
    // I2.2 prints leading zeros, so five past nine reads 09:05, while the day under plain I2 has a
    // blank in front.
    constexpr const char* TIME_OF_RUN = "('TIME OF RUN: ',I2.2,':',I2.2,':',I2.2)";
    f.out.put(layout(INPUT_FILE, name40, AFFILIATION));
    f.out.put(layout(DATE_OF_RUN, c.day, MONTHS[c.month - 1], c.year, LOCATION));
    f.out.put(layout(TIME_OF_RUN, c.hour, c.minute, c.second));
    f.out.put("\n\n");

    constexpr const char* MAKER_DBG = "(A)";
    f.dbg.put(layout(MAKER_DBG, MAKER_LINE));
    f.dbg.put(layout(INPUT_FILE, name40, AFFILIATION));
    f.dbg.put(layout(DATE_OF_RUN, c.day, MONTHS[c.month - 1], c.year, LOCATION));
    constexpr const char* RUN_STARTED = "('RUN STARTED: ',I2.2,':',I2.2,':',I2.2,':',I2.2)";
    f.dbg.put(layout(RUN_STARTED, c.hour, c.minute, c.second, c.hundredth));
    f.dbg.put(" \n");
}

void FOOTER(ModelState& s)
{
    auto& f = s.files;
    constexpr const char* COMPLETED = "(/,/,'* * * * * *  TORVEN run completed successfully  * * * * * *')";
    f.out.put(layout(COMPLETED));
    const ClockReading c = read_clock();
    f.dbg.put("\n\n");
    constexpr const char* RUN_ENDED = "('RUN ENDED: ',I2.2,':',I2.2,':',I2.2,':',I2.2)";
    f.dbg.put(layout(RUN_ENDED, c.hour, c.minute, c.second, c.hundredth));
}

// The status passed in appears only in the .DBG text; the run itself is stopped with 1 whatever
// its value. Both files get their message first, because stop_run does not come back.
void ALLOC_ERR(ModelState& s, int status)
{
    auto& f = s.files;
    constexpr const char* ALLOC_OUT =
        "('PROGRAM FAILURE: allocation of memory unsuccessful.',/,'TORVEN 3.0 stopped!')";
    constexpr const char* ALLOC_DBG =
        "('PROGRAM FAILURE: allocation of memory unsuccessful.',/,"
        "'This is a computer systems failure mostly likely due to',/,"
        "'insufficient memory or lack of other computing resources.',/,"
        "'Reducing the size of your TORVEN 3.0 run may help.',/,'System error no.',I5,/,"
        "'TORVEN 3.0 stopped!')";
    f.out.put(layout(ALLOC_OUT));
    f.dbg.put(layout(ALLOC_DBG, status));
    stop_run(1, one_line(layout(ALLOC_OUT)));
}

} // namespace torven
