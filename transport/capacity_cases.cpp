// Reading, checking and computing the cases of the capacity calculator.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>
#include <string_view>

#include "transport/capacity_tool.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

// Names are matched in lower case and read_row dispatches on them, so the columns may stand in any
// order in the input; a header that lacks one of these ends the reading.
constexpr std::array<const char*, 10> REQUIRED = {"id",     "ised",   "rh_ft", "slope", "vel_fps",
                                                  "area_ft2", "temp_f", "dl_mm", "du_mm", "share"};
// May be missing from the header or blank in a row. The case then keeps its default, except
// gamd_lbft3, which read_row fills once the number of classes is known.
constexpr std::array<const char*, 5> OPTIONAL = {"cv", "gamd_lbft3", "garde_a", "garde_b", "tscoef"};
constexpr int MAX_CLASSES = 12;
constexpr double SHARE_TOLERANCE = 1.0e-3;
// Class limits closer than this (relative) are one limit written with different rounding.
constexpr double SAME_LIMIT = 1.0e-6;

// The tolerance scales with the larger magnitude: 0.0625 and 0.06250001 differ by 1e-8, below
// 6.25e-8, and count as one limit.
bool same_limit(double a, double b) { return std::fabs(a - b) <= SAME_LIMIT * std::max(std::fabs(a), std::fabs(b)); }

// The result is a view into the caller's text and must not outlive it. The casts to unsigned char
// are needed because std::isspace is undefined for negative char values.
std::string_view trim(std::string_view t)
{
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

// Each separator adds a part, so "a,,b" gives three and an empty text gives one empty part; the
// result is never empty. Quotes have no special meaning, and the parts are views into t.
std::vector<std::string_view> split(std::string_view t, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t p = t.find(sep, start);
        parts.push_back(trim(t.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
        if (p == std::string_view::npos) return parts;
        start = p + 1;
    }
}

bool skip_line(std::string_view t)
{
    t = trim(t);
    return t.empty() || t.front() == '#';
}

// A problem with one row: thrown by the field readers, caught per row.
struct RowError {
    std::string message;
};

// The whole field must be a finite number: "1.5x" fails because parsing stops before the end, and
// "inf" and "nan", which from_chars accepts, fail the isfinite test. A leading plus is stepped
// over because from_chars refuses it.
double number(std::string_view column, std::string_view text)
{
    double v = 0.0;
    const char* end = text.data() + text.size();
    const char* first = text.data();
    if (!text.empty() && text.front() == '+') ++first;
    const auto [p, ec] = std::from_chars(first, end, v);
    if (text.empty() || ec != std::errc() || p != end || !std::isfinite(v))
        throw RowError{"column " + std::string(column) + ": '" + std::string(text) + "' is not a number"};
    return v;
}

// An empty item is refused by number(), so "0.1;0.2;" fails on its trailing separator rather than
// giving two entries.
std::vector<double> number_list(std::string_view column, std::string_view text)
{
    std::vector<double> v;
    for (std::string_view item : split(text, ';')) v.push_back(number(column, item));
    return v;
}

std::string fmt(double x)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

// The negated comparison also refuses NaN, which v <= 0.0 would let through.
void check_positive(std::string_view column, double v)
{
    if (!(v > 0.0)) throw RowError{"column " + std::string(column) + " must be positive, found " + fmt(v)};
}

// Converts the fields first and checks them afterwards, since the lists can only be compared once
// every column is read. The caller must have made fields as long as header, because both are
// indexed by k. The first problem throws, so a bad row yields one message.
CapacityCase read_row(const std::vector<std::string>& header, const std::vector<std::string_view>& fields)
{
    CapacityCase c;
    bool has_gamd = false;
    for (std::size_t k = 0; k < header.size(); ++k) {
        const std::string& col = header[k];
        const std::string_view f = fields[k];
        if (col == "id") {
            c.id = std::string(f);
        } else if (col == "ised") {
            const double v = number(col, f);
            // Testing the value as a double keeps the cast below within int range: "3.0" is
            // accepted as 3, while "3.5" and "1e20" are refused.
            if (v != std::floor(v) || v < 1.0 || v > 15.0)
                throw RowError{"column ised: '" + std::string(f) + "' is not an equation number 1..15"};
            c.ised = static_cast<int>(v);
        } else if (col == "rh_ft") {
            c.rh_ft = number(col, f);
        } else if (col == "slope") {
            c.slope = number(col, f);
        } else if (col == "vel_fps") {
            c.vel_fps = number(col, f);
        } else if (col == "area_ft2") {
            c.area_ft2 = number(col, f);
        } else if (col == "temp_f") {
            c.temp_f = number(col, f);
        } else if (col == "dl_mm") {
            c.dl_mm = number_list(col, f);
        } else if (col == "du_mm") {
            c.du_mm = number_list(col, f);
        } else if (col == "share") {
            c.share = number_list(col, f);
        } else if (f.empty()) {
            // This branch stands after the required columns, so a blank number in one of those
            // still reaches number() and is refused; a blank id is caught below.
            continue; // an optional column left blank keeps its default
        } else if (col == "cv") {
            c.cv = number(col, f);
        } else if (col == "gamd_lbft3") {
            c.gamd_lbft3 = number_list(col, f);
            has_gamd = true;
        } else if (col == "garde_a") {
            c.garde_a = number(col, f);
        } else if (col == "garde_b") {
            c.garde_b = number(col, f);
        } else if (col == "tscoef") {
            c.tscoef = number(col, f);
        }
    }

    if (c.id.empty()) throw RowError{"column id is empty"};
    check_positive("rh_ft", c.rh_ft);
    check_positive("slope", c.slope);
    check_positive("vel_fps", c.vel_fps);
    check_positive("area_ft2", c.area_ft2);
    if (!(c.temp_f >= 32.0 && c.temp_f <= 212.0))
        throw RowError{"column temp_f: " + fmt(c.temp_f) + " F is outside 32 to 212 F"};
    // The share list sets the number of classes. It has at least one entry, because split()
    // returns at least one part and number() refuses an empty one.
    const std::size_t n = c.share.size();
    if (c.dl_mm.size() != n || c.du_mm.size() != n)
        throw RowError{"lists dl_mm, du_mm and share differ in length (" + std::to_string(c.dl_mm.size()) + ", " +
                       std::to_string(c.du_mm.size()) + ", " + std::to_string(n) + ")"};
    if (n > static_cast<std::size_t>(MAX_CLASSES))
        throw RowError{"at most " + std::to_string(MAX_CLASSES) + " size classes, found " + std::to_string(n)};
    if (!has_gamd) c.gamd_lbft3.assign(n, 93.0);
    if (c.gamd_lbft3.size() != n)
        throw RowError{"list gamd_lbft3 has " + std::to_string(c.gamd_lbft3.size()) + " entries for " +
                       std::to_string(n) + " size classes"};
    double sum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::string cls = " of class " + std::to_string(k + 1);
        // A class of one grain size (dl_mm = du_mm) is the commonest case of all.
        if (!(c.dl_mm[k] > 0.0 && c.du_mm[k] >= c.dl_mm[k]))
            throw RowError{"limits" + cls + " must satisfy 0 < dl_mm <= du_mm, found " + fmt(c.dl_mm[k]) + " and " +
                           fmt(c.du_mm[k])};
        // Touching classes and gaps between classes pass. After a class ending at 0.125 mm, one
        // starting at 0.12 mm is an overlap, but one starting at 0.12499999 mm is taken as
        // touching.
        if (k > 0 && c.dl_mm[k] < c.du_mm[k - 1] && !same_limit(c.dl_mm[k], c.du_mm[k - 1]))
            throw RowError{"class " + std::to_string(k + 1) + " overlaps class " + std::to_string(k) +
                           ": classes run fine to coarse"};
        if (!(c.share[k] >= 0.0 && c.share[k] <= 1.0))
            throw RowError{"share" + cls + " must lie in 0..1, found " + fmt(c.share[k])};
        if (!(c.gamd_lbft3[k] > 0.0))
            throw RowError{"gamd_lbft3" + cls + " must be positive, found " + fmt(c.gamd_lbft3[k])};
        sum += c.share[k];
    }
    // Three shares of 0.3333 sum to 0.9999 and pass; three of 0.33 sum to 0.99 and fail. Accepted
    // shares are used as given, without rescaling to 1.
    if (std::fabs(sum - 1.0) > SHARE_TOLERANCE)
        throw RowError{"shares sum to " + fmt(sum) + ", not 1 (within 0.001)"};
    if (!(c.cv >= 0.0 && c.cv < 1.0)) throw RowError{"column cv must lie in 0 <= cv < 1, found " + fmt(c.cv)};
    check_positive("garde_a", c.garde_a);
    check_positive("garde_b", c.garde_b);
    check_positive("tscoef", c.tscoef);
    return c;
}

} // namespace

// The first line that is neither blank nor a comment is the header. A header error returns no
// cases, since no row could be interpreted, whereas a bad row is recorded and skipped so that one
// pass reports all bad rows. The returned cases may therefore be incomplete, and the caller must
// look at errors.
std::vector<CapacityCase> read_capacity_cases(std::istream& in, std::vector<std::string>& errors)
{
    std::vector<CapacityCase> cases;
    std::vector<std::string> header;
    std::string line;
    int lineno = 0;
    auto fail = [&](int at, const std::string& msg) { errors.push_back("line " + std::to_string(at) + ": " + msg); };
    while (std::getline(in, line)) {
        // Skipped lines count too, so the messages give the line numbers an editor shows.
        ++lineno;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A byte-order mark that a spreadsheet puts at the start of a UTF-8 file.
        if (lineno == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (skip_line(line)) continue;
        // The fields are views into line and hold only until the next getline; the header names
        // and the id are copied into strings for that reason.
        const std::vector<std::string_view> fields = split(line, ',');
        if (header.empty()) {
            for (std::string_view f : fields) {
                std::string name(f);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
                const bool known = std::find(REQUIRED.begin(), REQUIRED.end(), name) != REQUIRED.end() ||
                                   std::find(OPTIONAL.begin(), OPTIONAL.end(), name) != OPTIONAL.end();
                if (!known) {
                    fail(lineno, "unknown column '" + name + "' in the header");
                    return {};
                }
                if (std::find(header.begin(), header.end(), name) != header.end()) {
                    fail(lineno, "column '" + name + "' appears twice in the header");
                    return {};
                }
                header.push_back(name);
            }
            for (const char* req : REQUIRED)
                if (std::find(header.begin(), header.end(), req) == header.end()) {
                    fail(lineno, std::string("the header lacks column '") + req + "'");
                    return {};
                }
            continue;
        }
        if (fields.size() != header.size()) {
            fail(lineno, "expected " + std::to_string(header.size()) + " fields, found " + std::to_string(fields.size()));
            continue;
        }
        try {
            CapacityCase c = read_row(header, fields);
            c.line = lineno;
            cases.push_back(std::move(c));
        } catch (const RowError& e) {
            fail(lineno, e.message);
        }
    }
    if (header.empty()) errors.push_back("no header line (id,ised,rh_ft,slope,vel_fps,area_ft2,temp_f,dl_mm,du_mm,share)");
    return cases;
}

// Works on a fresh ModelState, so no case can affect another. On failure it returns false with
// error set and leaves r untouched. The case must have passed read_row, which ensures a nonzero
// rh_ft for the width.
bool compute_capacity(const CapacityCase& c, CapacityResult& r, std::string& error)
{
    const int nf = static_cast<int>(c.share.size());
    ModelState s;
    auto& dims = s.dims;
    auto& sedin = s.sedin;
    auto& cap = s.cap;
    auto& run = s.run;
    dims.NSEC = 1;
    dims.NSTUBE = 1;
    dims.NF = sedin.NF = nf;
    sedin.ISED = c.ised;
    sedin.GARDEA = c.garde_a;
    sedin.GARDEB = c.garde_b;
    sedin.TSCOEF = c.tscoef;
    sedin.DRL.resize(nf);
    sedin.DRU.resize(nf);
    // The model's arrays count from 1, the vectors of the case from 0.
    for (int k = 1; k <= nf; ++k) {
        sedin.DRL(k) = c.dl_mm[static_cast<std::size_t>(k - 1)];
        sedin.DRU(k) = c.du_mm[static_cast<std::size_t>(k - 1)];
    }
    run.TEMPF = c.temp_f;
    run.IPRINT = -2;
    try {
        FALLVEL(s);
        cap.CRH = c.rh_ft;
        cap.CSLOPE = c.slope;
        cap.CVEL = c.vel_fps;
        cap.CAREA = c.area_ft2;
        // The hydraulic radius serves as the depth: 200 ft^2 at 4 ft gives a width of 50 ft, and
        // at 3 ft/s a discharge of 600 ft^3/s.
        cap.CWIDTH = c.area_ft2 / c.rh_ft;
        cap.CQ = c.vel_fps * c.area_ft2;
        for (int k = 1; k <= nf; ++k) {
            // Both arrays get the shares because the formulas differ in which they read: ASHIDA
            // takes its median size from PACT, TOFFAL its 65 % size from PB.
            cap.PB(k) = cap.PACT(k) = c.share[static_cast<std::size_t>(k - 1)];
            cap.GAMD(k) = c.gamd_lbft3[static_cast<std::size_t>(k - 1)];
        }
        if (!try_capacity_by_formula(s, c.cv)) {
            error = "line " + std::to_string(c.line) + ": equation ISED = " + std::to_string(c.ised) +
                    " is not available in this build";
            return false;
        }
    } catch (const RunStop&) {
        // A stop inside a formula becomes the error of this case alone, so the caller can go on to
        // the next one.
        error = "line " + std::to_string(c.line) + ": the formula of ISED = " + std::to_string(c.ised) +
                " stopped on this case";
        return false;
    } catch (const std::exception& e) {
        error = "line " + std::to_string(c.line) + ": " + e.what();
        return false;
    }
    // Copied out because the state ends with this function.
    r.d_mm.assign(s.part.DMM.begin(), s.part.DMM.end());
    r.tons_per_day.assign(cap.QSI.begin(), cap.QSI.end());
    r.total = 0.0;
    for (double q : r.tons_per_day) r.total += q;
    return true;
}

void write_capacity_header(std::ostream& out) { out << "id,fraction,dl_mm,du_mm,d_mm,capacity_tons_per_day\n"; }

// The total row spans the first lower to the last upper limit, the whole size range since classes
// run fine to coarse. Its d_mm stays empty, hence the two commas, to keep six columns as in the
// header.
void write_capacity_rows(std::ostream& out, const CapacityCase& c, const CapacityResult& r)
{
    const std::size_t n = r.tons_per_day.size();
    for (std::size_t k = 0; k < n; ++k)
        out << c.id << ',' << k + 1 << ',' << fmt(c.dl_mm[k]) << ',' << fmt(c.du_mm[k]) << ',' << fmt(r.d_mm[k])
            << ',' << fmt(r.tons_per_day[k]) << '\n';
    out << c.id << ",total," << fmt(c.dl_mm.front()) << ',' << fmt(c.du_mm.back()) << ",," << fmt(r.total) << '\n';
}

// All or nothing: any error in any case returns 1 with messages on err and nothing on out. A
// header without rows is no error and gives just the output header.
int run_capacity_tool(std::istream& in, std::ostream& out, std::ostream& err)
{
    std::vector<std::string> errors;
    const std::vector<CapacityCase> cases = read_capacity_cases(in, errors);
    std::vector<CapacityResult> results(cases.size());
    for (std::size_t k = 0; k < cases.size(); ++k) {
        std::string e;
        if (!compute_capacity(cases[k], results[k], e)) errors.push_back(e);
    }
    if (!errors.empty()) {
        // Messages in the order of the file's lines, reading and computing ones together.
        auto line_of = [](const std::string& m) { return m.rfind("line ", 0) == 0 ? std::atoi(m.c_str() + 5) : 0; };
        std::stable_sort(errors.begin(), errors.end(),
                         [&](const std::string& a, const std::string& b) { return line_of(a) < line_of(b); });
        for (const std::string& e : errors) err << "torven-capacity: " << e << '\n';
        return 1;
    }
    // Collected in memory and passed to out in one piece after every case has succeeded.
    std::ostringstream text;
    write_capacity_header(text);
    for (std::size_t k = 0; k < cases.size(); ++k) write_capacity_rows(text, cases[k], results[k]);
    out << text.str();
    return 0;
}

} // namespace torven
