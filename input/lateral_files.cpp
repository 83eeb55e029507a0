// The lateral-inflow files named on LI records.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "driver/driver.hpp"
#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {
namespace {

// True when columns 1-2 hold `id` in capitals or in small letters.
bool lateral_id(const std::string& line, const char* id)
{
    const std::string want(id);
    // The shift from capital to small letters works only for A to Z, so `id` must be given in
    // capitals. A mixed pair such as "Dd" matches neither form.
    std::string lower = want;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    const std::string got = line.substr(0, 2);
    return got == want || got == lower;
}

// Reads on to the next significant line and stops the run unless it is record `id`. The identifier
// goes into EXPECTING before the read because COMMCHK8 is not told which record is wanted.
void expect_lateral(ModelState& s, LineFile& file, std::string& line, const char* id, const std::string& name)
{
    s.files.EXPECTING = id;
    COMMCHK8(s, file, line, name);
    if (!lateral_id(line, id)) ERR_DATA(s, id, line.substr(0, 2), name);
}

// (steps, value) records of `id` until NTS steps are covered, into the direct-access
// records (row - 1) NTS + k of `table`.
void lateral_covering(ModelState& s, LineFile& file, const std::string& name, std::string& line, const char* id,
                      DirectFile& table, int row, double factor)
{
    const int nts = s.run.NTS;
    long covered = 0;
    // Each record carries its value on from the step where the last one ended. With NTS = 10,
    // records of 4 and 8 steps fill steps 1-4 and 5-10, and covered ends at 12, which the warning
    // below receives. A count of zero or less writes nothing, and the next record is read.
    while (covered < nts) {
        expect_lateral(s, file, line, id, name);
        const Record r = read_lateral_record(s, file, line, "(A2,F6.0,F8.0)", name);
        const long n = r.trunc(1);
        // Each row owns a block of NTS records: with NTS = 10, step 1 of row 2 is record 11. The
        // test on k keeps a long last record out of the next row's block.
        for (long k = covered; k < covered + n && k < nts; ++k) table.write(static_cast<long>(row - 1) * nts + k + 1, r.num(2) * factor);
        if (n > 0) covered += n;
    }
    warn_past_run(s, id, covered, s.files.LATLINE);
}

// Reads the file of station `i` in one forward pass, so its records must stand in the order DD,
// MX, QS, IQ, the discharge line, then one IS (with CT if needed) per discharge. Results go under
// the station's row LATIDX(i), not under its section number.
void read_lateral_file(ModelState& s, int i)
{
    auto& hydro = s.hydro;
    auto& f = s.files;
    const bool metric = s.opts.METRIC;
    const bool sediment = s.run.SEDOPT == "YES";
    const int row = hydro.LATIDX(i);
    const std::string& name = hydro.LATFILE(i);
    LineFile file;
    const std::string path = lateral_path(s, name);
    if (!file.open(path)) {
        constexpr const char* LAT_OPEN = "('ERROR: unable to open file named ',A)";
        report_both(s, layout(LAT_OPEN, name));
        // Which record named it, and where it was looked for.
        const std::string beside = (std::filesystem::path(s.run.INFILE).parent_path() / name).string();
        // With an input file given without a folder, beside equals name, and the message then
        // lists one place instead of the same one twice.
        const bool relative = std::filesystem::path(name).is_relative() && beside != name;
        std::error_code ec;
        const std::string why = std::filesystem::is_directory(path, ec) ? "it is a folder, not a file" : "there is no such file";
        constexpr const char* LAT_WHERE =
            "('It is the lateral-inflow file of station',I5,' (record LI, line',I6,'): ',A,';',/,'looked for as ',A,A,'.')";
        const std::string where =
            layout(LAT_WHERE, i, hydro.LATLINE(i), why, relative ? beside + " and as " : std::string(), name);
        report_both(s, where);
        f.dbg.line("Program stopped!");
        stop_run(1, one_line(layout(LAT_OPEN, name)) + ". " + one_line(where));
    }
    f.LATNAME = path;
    f.LATLINE = 0;
    std::string line;
    lateral_covering(s, file, name, line, "DD", s.files.latq, row, metric ? CMS_TO_CFS : 1.0);
    // A run without sediment needs only the DD records; whatever follows them is not read.
    if (!sediment) return;

    const int ntube = s.dims.NSTUBE;
    expect_lateral(s, file, line, "MX", name);
    Record r = read_lateral_record(s, file, line, "(A2,F6.0,9F8.0)", name);
    double sum = 0.0;
    for (int m = 1; m <= ntube; ++m) sum += r.num(static_cast<std::size_t>(m));
    // This stop also keeps the division by sum below away from zero.
    if (sum < 0.1) {
        constexpr const char* LAT_ERR = "(/,'Error reading input data file ',A)";
        constexpr const char* MX_SUM = "('Sum of MX record entries is not equal to 1 (100%).')";
        constexpr const char* LAT_STOP = "('Program stopped.')";
        report_stop(s, layout(LAT_ERR, name) + layout(LAT_STOP), layout(LAT_ERR, name) + layout(MX_SUM) + layout(LAT_STOP));
    }
    // Shares may be given as fractions of 1 or as percentages.
    if (std::fabs(sum - 1.0) > 0.005 && std::fabs(sum - 100.0) > 0.5) {
        constexpr const char* MX_SUM_WARNING =
            "(/,'WARNING: record MX, line',I6,' of file ',A,': the shares of the',I2,' stream tubes add up to ',A,/,"
            "'and not to 1 or 100; they are taken in proportion to their sum.')";
        input_warning(s, layout(MX_SUM_WARNING, f.LATLINE, name, ntube, plain_number(sum)));
    }
    // Dividing by the sum brings both notations to fractions of 1: 20, 30, 50 and 0.2, 0.3, 0.5
    // are stored alike.
    for (int m = 1; m <= ntube; ++m) hydro.LATMX(row, m) = r.num(static_cast<std::size_t>(m)) / sum;

    lateral_covering(s, file, name, line, "QS", s.files.latqs, row, metric ? TONNE_TO_TON : 1.0);

    expect_lateral(s, file, line, "IQ", name);
    r = read_lateral_record(s, file, line, "(A2,I6)", name);
    const int ndisch = r.trunc(1);
    // Ten is the number of fields on the discharge line and of the discharge columns in LATQD and
    // LATPF.
    if (ndisch < 1 || ndisch > 10) {
        constexpr const char* NDISCH_RANGE = "('ERROR: value of NDISCH in record IQ must be in [1,10]',/,' TORVEN stopped.')";
        report_stop(s, layout(NDISCH_RANGE));
    }
    hydro.LATNDISCH(row) = ndisch;
    // The discharges stand on the very next line, eight columns each; it has no
    // identifier and may begin with blanks.
    if (!file.next(line)) lateral_end_of_file(s, name);
    // The line was taken straight from the file, not through COMMCHK8, so its number is recorded
    // and its tabs are checked here.
    f.LATLINE = static_cast<long>(file.line_number());
    if (file.tab_column() > 0) tab_error(s, f.LATLINE, file.tab_column(), name);
    // Without an identifier field the first discharge is field 0, hence d - 1 below.
    r = read_lateral_record(s, file, line, "(10F8.0)", name);
    for (int d = 1; d <= ndisch; ++d)
        hydro.LATQD(row, d) = r.num(static_cast<std::size_t>(d - 1)) * (metric ? CMS_TO_CFS : 1.0);

    const int nf = s.sedin.NF;
    std::vector<double> p(static_cast<std::size_t>(nf));
    for (int d = 1; d <= ndisch; ++d) {
        expect_lateral(s, file, line, "IS", name);
        r = read_lateral_record(s, file, line, "(A2,A6,9F8.0)", name);
        int k = 0;
        // Fields 0 and 1 are the identifier and the six columns after it, so the percentages start
        // at field 2.
        for (; k < nf && k < 9; ++k) p[static_cast<std::size_t>(k)] = r.num(static_cast<std::size_t>(k + 2));
        // More than nine fractions run on to a CT record, with k carrying on: for NF = 12, IS
        // fills p[0] to p[8] and CT fields 1 to 3 fill p[9] to p[11].
        if (k < nf) {
            expect_lateral(s, file, line, "CT", name);
            const Record ct = read_lateral_record(s, file, line, "(A2,F6.0,9F8.0)", name);
            for (int c = 1; k < nf; ++c, ++k) p[static_cast<std::size_t>(k)] = ct.num(static_cast<std::size_t>(c));
        }
        double total = 0.0;
        for (double x : p) total += x;
        // Written as a negated comparison, the test also stops on a total that is not a number.
        if (!(total > 0.0)) {
            constexpr const char* LAT_ERR = "(/,'Error reading input data file ',A)";
            constexpr const char* IS_ZERO = "('The percentages of an IS record add up to zero.')";
            constexpr const char* LAT_STOP = "('Program stopped.')";
            report_stop(s, layout(LAT_ERR, name) + layout(IS_ZERO) + layout(LAT_STOP));
        }
        if (std::fabs(total - 100.0) > 0.5) {
            constexpr const char* IS_SUM_WARNING =
                "(/,'WARNING: record IS for discharge',I3,', line',I6,' of file ',A,': the percentages of the',I3,/,"
                "'size fractions add up to ',A,' and not to 100; they are taken in proportion to their sum.')";
            input_warning(s, layout(IS_SUM_WARNING, d, f.LATLINE, name, nf, plain_number(total)));
        }
        // Stored as fractions of 1: a 30 in a total of 98 becomes about 0.306.
        for (int kk = 1; kk <= nf; ++kk) hydro.LATPF(row, d, kk) = p[static_cast<std::size_t>(kk - 1)] / total;
    }
}

} // namespace

// Where a lateral file named in the input is looked for: a relative name is taken from
// the input file's folder when it is there, else as given.
std::string lateral_path(const ModelState& s, const std::string& name)
{
    const std::filesystem::path p(name);
    if (p.is_relative()) {
        const auto beside = std::filesystem::path(s.run.INFILE).parent_path() / p;
        // When the file is not found here, the name is returned unchanged, and it is the opening
        // in read_lateral_file that reports a missing file.
        if (!beside.empty() && file_exists(beside.string())) return beside.string();
    }
    return name;
}

void read_lateral_files(ModelState& s)
{
    auto& hydro = s.hydro;
    auto& dims = s.dims;
    const int nts = s.run.NTS;
    if (dims.NLAT == 0) return;
    // The product is formed in long, since lateral inflows times steps could overflow an int.
    if (static_cast<long>(dims.NLAT) * nts > MAX_SERIES_ENTRIES) ALLOC_ERR(s, 12);
    s.files.latq.clear();
    s.files.latqs.clear();
    hydro.LATMX.resize(dims.NLAT, 5, 0.0);
    hydro.LATNDISCH.resize(dims.NLAT, 0);
    hydro.LATQD.resize(dims.NLAT, 10, 0.0);
    // The last extent stays at least 1 even when NF is zero.
    hydro.LATPF.resize(dims.NLAT, 10, std::max(1, s.sedin.NF), 0.0);
    for (int i = 1; i <= dims.NSEC; ++i)
        if (hydro.LATIDX(i) > 0) read_lateral_file(s, i);
    s.files.LATNAME.clear();
}

} // namespace torven
