// Title, unit, control and geometry records at the head of the input file.
#include <algorithm>
#include <cmath>

#include "driver/driver.hpp"
#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {
namespace {

// Stamp at the top of the plot files and the time log.
void stamp_run_files(ModelState& s)
{
    // One clock reading serves all three files, so their stamps agree to the hundredth of a
    // second.
    const ClockReading c = read_clock();
    // The repeat groups fix the order of the arguments: 2(I2,'/'),I4 takes month, day and year,
    // and 3(I2,':'),I2 takes hour, minute, second and hundredth.
    constexpr const char* RUN_STAMP = "(1X,'* Run on ',2(I2,'/'),I4,' At ',3(I2,':'),I2)";
    const std::string text = layout(RUN_STAMP, c.month, c.day, c.year, c.hour, c.minute, c.second, c.hundredth);
    s.files.xpl.put(text);
    s.files.wpl.put(text);
    s.files.tal.put(text);
}

// A roughness value of record RH, kept until record RE names the equation it belongs to.
struct RoughnessGiven {
    // Both numbers count from 1, as in the warning text of check_roughness.
    int station, subdivision;
    double value;
    // Input line of the RH record, kept here because NLINE has moved on by the time the warning is
    // written.
    int line;
};

// Warns of roughness values no natural channel has under the equation of record RE: most
// often a decimal point in the wrong place (n = 3.0 for 0.030) or a value of another
// equation. The ranges are wide: a warning means the value is surely mistyped.
void check_roughness(ModelState& s, const std::vector<RoughnessGiven>& rough)
{
    // Only the first letter selects the equation. An empty name becomes a blank, which matches no
    // equation below, so no range is applied to it.
    const char c = TO_UPPER(s.opts.EQROUGH.empty() ? ' ' : s.opts.EQROUGH[0]);
    double lo = 0.008, hi = 0.25; // Manning's n, from smooth concrete to dense brush
    const char* name = "Manning n";
    if (c == 'C') {
        // With C = 1.486/n * R^(1/6), n = 0.25 at R = 0.5 ft gives about 5.3 and n = 0.008 at R =
        // 50 ft gives about 356, so 5 and 400 enclose both ends.
        lo = 5.0, hi = 400.0; // Chezy C, ft^(1/2)/s: n above over hydraulic radii of 0.5 to 50 ft
        name = "Chezy C (ft^1/2/s)";
    } else if (c == 'D') {
        lo = 0.002, hi = 2.0; // Darcy-Weisbach f, the same channels
        name = "Darcy-Weisbach f";
    } else if (c != 'M') {
        return; // the roughness placement refuses the equation name
    }
    for (const RoughnessGiven& r : rough) {
        // Values of zero or less are passed over because read_station has already reported them as
        // errors. Both ends of the range count as inside.
        if (r.value <= 0.0 || (r.value >= lo && r.value <= hi)) continue;
        constexpr const char* ROUGH_RANGE =
            "(/,'WARNING: record RH at station',I5,', line',I6,', field',I2,': roughness ',A,/,"
            "'lies outside ',A,' to ',A,', the range of ',A,' in natural channels.')";
        input_warning(s, layout(ROUGH_RANGE, r.station, r.line, r.subdivision, plain_number(r.value), plain_number(lo),
                                plain_number(hi), name));
    }
}

// Reads TT records until another record turns up, then prints the boxed titles to the output and
// debug files. It leaves that other record in LINE, so the caller must test LINE before it fetches
// anything more.
void read_titles(ModelState& s)
{
    auto& f = s.files;
    auto& opts = s.opts;
    int ntitle = 0;
    for (;;) {
        COMMCHK(s);
        if (!record_is(s, "TT")) break;
        const Record r = read_record(s, "(A2,A78)");
        ++ntitle;
        // The fourth and later titles each give a warning and share slot 3, where the last one
        // stays. The box below prints slots 0 to 2 only.
        if (ntitle > 3) {
            constexpr const char* EXTRA_TITLE =
                "(2X,'A Maximum of 3 title cards are used by TORVEN. ','Additional title',/,2X,"
                "'(TT) records will be ignored by the program.')";
            input_warning(s, layout(EXTRA_TITLE));
            opts.TITLE[3] = r.text(1);
        } else {
            opts.TITLE[static_cast<std::size_t>(ntitle - 1)] = r.text(1);
        }
    }
    // The first line after the titles is in LINE and has not been pushed back.
    const std::string stars(80, '*');
    constexpr const char* TITLE_LINE = "('* ',A76,' *')";
    for (TextFile* t : {&f.out, &f.dbg}) {
        t->line(stars);
        for (int k = 0; k < 3; ++k) {
            std::string title = opts.TITLE[static_cast<std::size_t>(k)];
            // The title field is 78 columns wide, but the box has room for 80 - 2 - 2 = 76.
            // Cutting or padding to 76 keeps the closing star under the end of the star line.
            title.resize(76, ' ');
            t->put(layout(TITLE_LINE, title));
        }
        t->line(stars);
    }
    f.out.line("");
}

// NS is tested in LINE directly, without fetching a line first, because the caller has already
// brought the candidate line in. The record is required.
void read_ns(ModelState& s)
{
    auto& dims = s.dims;
    if (!record_is(s, "NS")) DATA_ERR(s, "NS");
    const Record r = read_record(s, "(A2,F6.0,F8.0)");
    dims.NSEC = r.nint(1);
    // The default of 50 points holds unless field 2 rounds to 3 or more: 2 still gives 50, while
    // 120 gives 120, subject to the MAX_POINTS check below.
    dims.MAXPTS = 50;
    if (r.nint(2) >= 3) dims.MAXPTS = r.nint(2);
    // Both counts must be within their limits before they are multiplied and used for the
    // allocation. For example, 200 stations of 50 points count as 200 * 53 = 10600 entries against
    // MAX_POINT_ENTRIES.
    check_dimension(s, "NS", dims.NSEC, 1, MAX_STATIONS);
    check_dimension(s, "NS", dims.MAXPTS, 3, MAX_POINTS);
    // Point tables of this size could not be held in memory.
    if (static_cast<long>(dims.NSEC) * (dims.MAXPTS + 3) > MAX_POINT_ENTRIES) ALLOC_ERR(s, 12);
    // Needs the final NSEC and MAXPTS, and must run before read_station fills the station arrays.
    allocate_stations(s);
}

// Reads the point pairs of the XS records of section `i` into x, y (input order). Every
// point, raised by the elevation adjustment `eladj` of record ST, must lie above NO_STAGE.
void read_points(ModelState& s, int i, int npoints, double eladj, std::vector<double>& x, std::vector<double>& y)
{
    auto& f = s.files;
    auto& opts = s.opts;
    // The caller passes the same two vectors for every station, so the points of the previous one
    // have to go first.
    x.clear();
    y.clear();
    for (;;) {
        COMMCHK(s);
        if (!record_is(s, "XS")) {
            // The record that ends the points belongs to the caller, which expects RH next, so it
            // is handed back.
            PUSH_BACK(s);
            break;
        }
        const std::string& line = f.LINE;
        // First pair in columns 3-8 and 9-16, then pairs of 8-column fields.
        const int starts[5] = {3, 17, 33, 49, 65};
        // Column limits count from 1 and include both ends. Field 0 is columns 3-8, as the record
        // name takes the first two; field 1 is 9-16 and field 9 is 1 + 72 = 73 to 8 + 72 = 80.
        std::vector<FieldValue> columns(10);
        for (int c = 0; c < 10; ++c) {
            columns[static_cast<std::size_t>(c)].first_col = c == 0 ? 3 : 1 + 8 * c;
            columns[static_cast<std::size_t>(c)].last_col = c == 0 ? 8 : 8 + 8 * c;
        }
        check_straddles(s, line, columns, f.NLINE, "");
        for (int p = 0; p < 5; ++p) {
            const int a0 = starts[p];
            const int a1 = p == 0 ? 8 : a0 + 7;
            const int b0 = a1 + 1;
            const int b1 = b0 + 7;
            // A pair counts as absent only if both its fields are blank, so a line may hold fewer
            // than five pairs or have gaps between them. For p = 1 the loop covers columns 17 to
            // 32. For p = 4 it reaches column 80, so LINE must hold at least 80 characters.
            bool blank = true;
            for (int c = a0; c <= b1; ++c)
                if (line[static_cast<std::size_t>(c - 1)] != ' ') blank = false;
            if (blank) continue;
            double u = 0.0, v = 0.0;
            if (!read_real_field(line, a0, a1, u)) unreadable(s, a0, a1);
            if (!read_real_field(line, b0, b1, v)) unreadable(s, b0, b1);
            // From here on u is the horizontal distance and v the elevation, whichever order the
            // file uses.
            if (opts.YXORDER) std::swap(u, v);
            // v is still in input units here, while eladj is already in feet, so v alone is
            // converted for the test. With 3.28 ft to the metre, v = 10 m and eladj = 1.64 ft are
            // tested as 34.44 ft. The stored v stays unadjusted; read_station adds eladj later.
            check_elevation(s, i, "a point of the cross section", v * (opts.METRIC ? M_TO_FT : 1.0) + eladj, f.NLINE);
            x.push_back(u);
            y.push_back(v);
        }
    }
    // The loops of read_station index x and y up to npoints, so a count that differs from record
    // ST must not get past this point.
    if (static_cast<int>(x.size()) != npoints) {
        constexpr const char* POINT_COUNT_OUT = "(/,'ERROR in points count at station ',I3,': bad coordinate data.')";
        constexpr const char* POINT_COUNT_DBG =
            "(/,'ERROR in points count at station ',I3,': bad coordinate data al line ',I6,'.',/,'TORVEN stopped.')";
        report_stop(s, layout(POINT_COUNT_OUT, i), layout(POINT_COUNT_DBG, i, f.NLINE));
    }
    // The conversion has to be done before returning, because the caller compares x with
    // subdivision boundaries that are already in feet.
    if (opts.METRIC) {
        for (double& u : x) u *= M_TO_FT;
        for (double& v : y) v *= M_TO_FT;
    }
}

// Reads one station in the fixed order ST, ND, XS, RH and then its option records, and appends the
// section to the working geometry file. x and y are work space refilled for each station, whereas
// rough grows over all stations until check_roughness uses it.
void read_station(ModelState& s, int i, std::vector<double>& x, std::vector<double>& y, std::vector<RoughnessGiven>& rough)
{
    auto& f = s.files;
    auto& geo = s.geometry;
    auto& opts = s.opts;
    auto& dims = s.dims;

    f.STATION = i;
    expect_record(s, "ST");
    const Record st = read_record(s, "(A2,F6.0,7F8.0)");
    // Field numbers count from 1 after the record name, which is item 0 of the format.
    geo.STA(i) = st.num(1);
    const int npoints = st.nint(2);
    geo.ISWITCH(i) = st.trunc(3);
    geo.ITYP(i) = st.nint(4);
    double eladj = st.num(5);
    double xfact = st.num(6);
    // A zero factor stands for "no scaling"; used as it is, it would put every point at x = 0.
    if (xfact == 0.0) xfact = 1.0;
    geo.CLOSS(i) = st.num(7);
    // This comes before the range test, so an ITYP outside 0 to 4 is accepted when ISWITCH is 0,
    // since it is replaced by 0.
    if (geo.ISWITCH(i) == 0) geo.ITYP(i) = 0;
    if (geo.ITYP(i) < 0 || geo.ITYP(i) > 4) {
        constexpr const char* ITYP_OUT = "(/,'ERROR: ITYP must be in the range [0,4], ','at section',I4,'.')";
        constexpr const char* ITYP_DBG =
            "(/,'ERROR: ITYP must be in the range [0,4], ','at section',I4,',',/,'line number:',I6,'. TORVEN stopped.')";
        report_stop(s, layout(ITYP_OUT, i), layout(ITYP_DBG, i, f.NLINE));
    }
    // Types 2, 3 and 4 are treated as 1, so ITYP is either 0 or 1 from here on, also in the
    // working geometry file.
    if (geo.ITYP(i) >= 2) geo.ITYP(i) = 1;
    if (npoints > dims.MAXPTS) {
        constexpr const char* TOO_MANY_POINTS_OUT =
            "(/,'ERROR: too many points at cross-section ',I3,/,'Maximum number of points per cross-section is',I4,'.',/,'TORVEN stopped.')";
        constexpr const char* TOO_MANY_POINTS_DBG =
            "(/,'ERROR: too many points at cross-section ',I3,/,'Maximum number of points per cross-section is',I4,'.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(TOO_MANY_POINTS_OUT, i, dims.MAXPTS), layout(TOO_MANY_POINTS_DBG, i, dims.MAXPTS, f.NLINE));
    }
    if (npoints < 2) {
        // A section needs at least one segment to hold water.
        constexpr const char* TOO_FEW_POINTS_OUT =
            "(/,'ERROR: cross-section ',I3,' needs at least 2 points.',/,'TORVEN stopped.')";
        constexpr const char* TOO_FEW_POINTS_DBG =
            "(/,'ERROR: cross-section ',I3,' needs at least 2 points.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(TOO_FEW_POINTS_OUT, i), layout(TOO_FEW_POINTS_DBG, i, f.NLINE));
    }
    const int trans = st.nint(8);
    // Field 8 sets two flags: 0 leaves both off, 1 sets TRANSM alone, and 2 or more sets TRANSM
    // and TRMIX.
    geo.TRANSM(i) = trans >= 1 ? 1 : 0;
    geo.TRMIX(i) = trans >= 2 ? 1 : 0;
    // eladj must be in feet before read_points is called, which adds it to elevations already
    // converted to feet.
    if (opts.METRIC) {
        geo.STA(i) *= M_TO_FT;
        eladj *= M_TO_FT;
    }

    expect_record(s, "ND");
    const Record nd = read_record(s, "(A2,F6.0,9F8.0)");
    geo.NDIVI(i) = nd.nint(1);
    // The upper limit matches the nine boundary fields of ND and the nine roughness fields of RH.
    if (geo.NDIVI(i) < 1 || geo.NDIVI(i) > 9) {
        constexpr const char* NDIVI_OUT = "('ERROR in record ND: too many channel subdivisions.',/,'TORVEN stopped.')";
        constexpr const char* NDIVI_DBG =
            "('ERROR in record ND: too many channel subdivisions.',/,'NDIVI must be in range [1,9]. Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(NDIVI_OUT), layout(NDIVI_DBG, f.NLINE));
    }
    // Field 1 holds the count, so boundary k is in field k + 1. All nine are stored, but the
    // roughness loop below looks at no more than the first NDIVI.
    for (int k = 1; k <= 9; ++k) geo.XDIV(i, k) = nd.num(static_cast<std::size_t>(k + 1)) * (opts.METRIC ? M_TO_FT : 1.0);

    read_points(s, i, npoints, eladj, x, y);

    expect_record(s, "RH");
    const Record rh = read_record(s, "(A2,F6.0,9F8.0)");
    // Only the first NDIVI fields count; anything in the later fields of RH is ignored.
    for (int k = 1; k <= geo.NDIVI(i); ++k) {
        rough.push_back({i, k, rh.num(static_cast<std::size_t>(k)), f.NLINE});
        // A roughness of zero or less would give an infinite or negative conveyance.
        if (rh.num(static_cast<std::size_t>(k)) > 0.0) continue;
        constexpr const char* RH_OUT =
            "(/,'ERROR in record RH: roughness of subdivision',I2,' at station',I4,' must be above 0.',/,'TORVEN stopped.')";
        constexpr const char* RH_DBG =
            "(/,'ERROR in record RH: roughness of subdivision',I2,' at station',I4,' must be above 0.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(RH_OUT, k, i), layout(RH_DBG, k, i, f.NLINE));
    }
    // Each point takes the roughness of the subdivision it lies in; a point on a boundary
    // belongs to the subdivision on its left.
    int k = 1;
    // With boundaries at 20, 80 and 200, points at 0, 20, 20.5 and 90 fall in subdivisions 1, 1, 2
    // and 3. k only moves forward, which relies on points going from left to right, and it stops
    // at NDIVI, so points beyond the last boundary take the last roughness.
    for (int j = 1; j <= npoints; ++j) {
        while (x[static_cast<std::size_t>(j - 1)] > geo.XDIV(i, k) && k < geo.NDIVI(i)) ++k;
        geo.RPT(i, j) = rh.num(static_cast<std::size_t>(k));
    }

    read_station_options(s, i);
    f.STATION = 0;

    // Scaling waits until the roughness is assigned, because XDIV is not multiplied by xfact and
    // has to be compared with x as given on the XS records.
    for (int j = 0; j < npoints; ++j) {
        x[static_cast<std::size_t>(j)] *= xfact;
        y[static_cast<std::size_t>(j)] += eladj;
    }
    for (int j = 1; j < npoints; ++j) {
        // A point left of the one before it folds the section over itself: the segment
        // between them would count its water twice, or take it away.
        const double xl = x[static_cast<std::size_t>(j - 1)], xr = x[static_cast<std::size_t>(j)];
        // Two points at the same x are allowed, as they form a vertical wall: 10 followed by 10
        // passes, 10 followed by 9.5 stops the run.
        if (xr >= xl) continue;
        // The message shows distances in the units of the input file. They include the factor
        // xfact, so they can differ from the numbers typed on record XS.
        const double lf = opts.METRIC ? FT_TO_M : 1.0;
        constexpr const char* OUT_OF_ORDER_EN =
            "(/,'ERROR at station',I5,': point',I4,' of record XS lies at',ES12.4,' ft, left of the point',/,"
            "'before it, at',ES12.4,' ft: the points of a section go from left to right.',/,'TORVEN stopped.')";
        constexpr const char* OUT_OF_ORDER_SI =
            "(/,'ERROR at station',I5,': point',I4,' of record XS lies at',ES12.4,' m, left of the point',/,"
            "'before it, at',ES12.4,' m: the points of a section go from left to right.',/,'TORVEN stopped.')";
        report_both(s, layout(opts.METRIC ? OUT_OF_ORDER_SI : OUT_OF_ORDER_EN, i, j + 1, xr * lf, xl * lf));
        stop_run();
    }
    geo.NPOINTS(i) = npoints;
    // The section goes to the working geometry file as the preparation step reads it.
    auto& g = f.geom;
    // The file has no labels, so the sequence itself is the format: station, point count, ISWITCH,
    // ITYP, then the points with y ahead of x. A change here needs the same change where the file
    // is read.
    g.write(geo.STA(i));
    g.write(npoints);
    g.write(geo.ISWITCH(i));
    g.write(geo.ITYP(i));
    for (int j = 0; j < npoints; ++j) {
        g.write(y[static_cast<std::size_t>(j)]);
        g.write(x[static_cast<std::size_t>(j)]);
    }
}

// Record RE is optional. Without it the run uses Manning's equation with option 1, and the line
// just fetched goes back for read_nt.
void read_re(ModelState& s)
{
    auto& opts = s.opts;
    COMMCHK(s);
    if (!record_is(s, "RE")) {
        opts.IOPTFR = 1;
        opts.EQROUGH = "MANNING ";
        PUSH_BACK(s);
        return;
    }
    const Record r = read_record(s, "(A2,I6,A8)");
    int iopt = r.trunc(1);
    // A zero takes the default quietly; other values outside 1 to 4 take it with a warning.
    if (iopt == 0) iopt = 1;
    if (iopt < 0 || iopt > 4) {
        constexpr const char* IOPTFR_WARNING =
            "(/,'WARNING: illegal value in record RE, variable IOPTFR.','  IOPTFR set to 1.')";
        input_warning(s, layout(IOPTFR_WARNING));
        iopt = 1;
    }
    opts.IOPTFR = iopt;
    // A blank equation name is kept blank: the roughness placement refuses it.
    std::string eq = r.text(2);
    // Leading blanks are dropped so that the first character is the letter check_roughness tests:
    // "  CHEZY" is stored as "CHEZY" padded to 8 characters.
    const auto p = eq.find_first_not_of(' ');
    eq = p == std::string::npos ? std::string() : eq.substr(p);
    opts.EQROUGH = fixed_text(eq, 8);
}

// Record NT is optional too. Without it the run has 3 stream tubes and flow option 1, DTU is left
// as it was, and the line goes back for read_it.
void read_nt(ModelState& s)
{
    auto& dims = s.dims;
    auto& opts = s.opts;
    auto& dbg = s.files.dbg;
    COMMCHK(s);
    if (!record_is(s, "NT")) {
        dims.NSTUBE = 3;
        opts.IUNSTEADY = 1;
        PUSH_BACK(s);
        return;
    }
    const Record r = read_record(s, "(A2,F6.0,I8,F8.0)");
    dims.NSTUBE = r.nint(1);
    opts.IUNSTEADY = r.trunc(2);
    opts.DTU = r.num(3);
    // Zero and negative options fall back to 1 without a message, while options above 3 stop the
    // run.
    if (opts.IUNSTEADY <= 0) opts.IUNSTEADY = 1;
    if (opts.IUNSTEADY > 3) {
        constexpr const char* FLOW_OPTION_OUT =
            "(/,'ERROR in record NT: flow option',I11,' is not 1, 2 or 3.',/,'TORVEN stopped.')";
        constexpr const char* FLOW_OPTION_DBG =
            "(/,'ERROR in record NT: flow option',I11,' is not 1, 2 or 3.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(FLOW_OPTION_OUT, opts.IUNSTEADY), layout(FLOW_OPTION_DBG, opts.IUNSTEADY, s.files.NLINE));
    }
    if (dims.NSTUBE <= 0 || dims.NSTUBE > 5) {
        dbg.put(free_line(""));
        dbg.put(free_line("WARNING: record NT has an invalid entry."));
        dbg.put(free_line("Number of stream tubes will be set to 3."));
        dbg.put(free_line(""));
        constexpr const char* TUBES_RANGE =
            "(/,'WARNING: record NT, line',I6,', field 1: ',I11,' stream tubes is outside 1 to 5;',/,"
            "'the run goes on with 3 stream tubes.')";
        // The warning has to be written before NSTUBE is replaced, as it quotes the number given.
        input_warning(s, layout(TUBES_RANGE, s.files.NLINE, dims.NSTUBE));
        dims.NSTUBE = 3;
    }
    if (opts.IUNSTEADY > 1) {
        dbg.put(free_line(""));
        dbg.put(free_line("NOTE: Unsteady flow option specified on NT Record."));
        dbg.put(free_line("Unsteady flow solution by (2 for ZEP-RAS, 3 for MIKEII) =", opts.IUNSTEADY));
        dbg.put(free_line(""));
        // The default of 1 hour applies only to flow options 2 and 3; with option 1 a zero DTU is
        // kept.
        if (opts.DTU == 0.0) {
            dbg.put(free_line(""));
            dbg.put(free_line("NOTE: Time step (DT) not specified on NT Record."));
            dbg.put(free_line("Default value of 1 hour will be applied"));
            dbg.put(free_line(""));
            opts.DTU = 1.0;
        }
    }
}

// Reads the required record IT and turns the time step into days, whatever unit it was given in.
// The limits are tested after the conversion, on the step as it was typed.
void read_it(ModelState& s)
{
    auto& run = s.run;
    expect_record(s, "IT");
    // Only the first three fields hold numbers; the unit word follows them.
    const Record r = read_record(s, "(A2,F6.0,2F8.0)");
    run.NTS = r.trunc(1);
    run.NITRQS = r.trunc(2);
    const double step = r.num(3);
    // The unit word may be written in any case.
    std::string line = s.files.LINE;
    // Works on a copy, so LINE keeps its original case. The copy also serves the search for FIXED,
    // which starts at index 24, just past the 2 + 6 + 8 + 8 = 24 columns of the name and the
    // numbers.
    for (char& c : line) c = TO_UPPER(c);
    const auto has = [&](const char*, const char* b) { return line.find(b) != std::string::npos; };
    // The first unit found anywhere in the line wins, in the order hours, minutes, seconds; with
    // none of them the step is in days. So 6 hours gives 0.25 days, 90 minutes 0.0625, and 43200
    // seconds 0.5.
    if (has("hou", "HOU")) {
        run.TIMEUNIT = "hou";
        run.DTDAYS = step / 24.0;
    } else if (has("min", "MIN")) {
        run.TIMEUNIT = "min";
        run.DTDAYS = step / 1440.0;
    } else if (has("sec", "SEC")) {
        run.TIMEUNIT = "sec";
        run.DTDAYS = step / 86400.0;
    } else {
        run.TIMEUNIT = "day";
        run.DTDAYS = step;
    }
    // The word FIXED after the numbers keeps the sub-steps as given, on the step's one
    // profile: no automatic step control of the bed change.
    if (line.size() > 24 && line.find("FIXED", 24) != std::string::npos) s.stepc.ON = false;
    // Zero steps pass this test on purpose: that run only checks the data and gets a warning
    // below.
    check_dimension(s, "IT", run.NTS, 0, MAX_STEPS);
    auto& f = s.files;
    // Written as a negation so that a step that is not a number is refused along with zero and
    // negative ones.
    if (!(step > 0.0)) {
        constexpr const char* STEP_OUT = "(/,'ERROR in record IT: the time step must be longer than 0.',/,'TORVEN stopped.')";
        constexpr const char* STEP_DBG =
            "(/,'ERROR in record IT: the time step must be longer than 0.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(STEP_OUT), layout(STEP_DBG, f.NLINE));
    }
    if (run.NTS == 0) {
        constexpr const char* NO_STEPS =
            "(/,'WARNING: record IT, line',I6,', field 1: the run has 0 time steps;',/,"
            "'the data are read and checked, and no step is computed.')";
        input_warning(s, layout(NO_STEPS, f.NLINE));
    }
    if (run.NITRQS < 1) {
        constexpr const char* NITRQS_OUT =
            "(/,'ERROR in record IT: the number of sediment time steps (NITRQS) must be 1 or more.',/,'TORVEN stopped.')";
        constexpr const char* NITRQS_DBG =
            "(/,'ERROR in record IT: the number of sediment time steps (NITRQS) must be 1 or more.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(NITRQS_OUT), layout(NITRQS_DBG, f.NLINE));
    }
}

} // namespace

// Columns count from 1 and include both ends, so 9 to 16 becomes substr(8, 8). The first column
// must not lie more than one past the end of LINE, or substr throws.
void unreadable(ModelState& s, int first_col, int last_col)
{
    const std::string& line = s.files.LINE;
    unreadable_field(s, FieldError{first_col, last_col, line.substr(static_cast<std::size_t>(first_col - 1),
                                                                   static_cast<std::size_t>(last_col - first_col + 1))});
}

// z must be in feet with any elevation adjustment already added. Both limits are themselves
// refused. An nline of 0 or less leaves the line number out of the debug message, for values that
// have no single input line.
void check_elevation(ModelState& s, int station, const std::string& what, double z, int nline)
{
    if (z > NO_STAGE && z < WALL_ELEV) return;
    constexpr const char* LOW_ELEVATION =
        "(/,'ERROR at station',I5,': ',A,/,'lies at or below 0.001 ft, the elevation that stands for \"no water surface\".',/,"
        "'Add the same constant to every elevation and stage of the input file.')";
    // The end walls that close every section stand at 99999 ft: an elevation at or above
    // them has no section to hold it, and no river lies that high.
    constexpr const char* HIGH_ELEVATION =
        "(/,'ERROR at station',I5,': ',A,/,'lies at or above 99999 ft, the top of the walls that close every section.',/,"
        "'Check the number: no river reach lies that high.')";
    constexpr const char* LINE = "('Error in line ',I6,'.')";
    constexpr const char* STOPPED = "('TORVEN stopped.')";
    const std::string text = layout(z <= NO_STAGE ? LOW_ELEVATION : HIGH_ELEVATION, station, what);
    report_stop(s, text + layout(STOPPED), text + (nline > 0 ? layout(LINE, nline) : std::string()) + layout(STOPPED));
}

// Both limits are allowed values. The message takes its line number from NLINE, so call this while
// the record that holds the value is still the current one.
void check_dimension(ModelState& s, const char* id, long value, long lo, long hi)
{
    if (value >= lo && value <= hi) return;
    auto& f = s.files;
    constexpr const char* DIMENSION_OUT =
        "(/,'ERROR in record ',A2,': value',I12,' outside the range',I10,' to',I10,'.',/,'TORVEN stopped.')";
    constexpr const char* DIMENSION_DBG =
        "(/,'ERROR in record ',A2,': value',I12,' outside the range',I10,' to',I10,'.',/,'Error in line ',I6,'. TORVEN stopped.')";
    report_stop(s, layout(DIMENSION_OUT, id, value, lo, hi), layout(DIMENSION_DBG, id, value, lo, hi, f.NLINE));
}

// Reads the head of the input file in its fixed record order. MT, TR and YX are optional: each is
// looked for in the current line, and when it is absent that line serves for the next record.
void read_geometry_records(ModelState& s)
{
    auto& f = s.files;
    auto& opts = s.opts;
    stamp_run_files(s);
    read_titles(s);
    // The metric flag must be set before the stations are read, because they are converted to feet
    // as they come in.
    if (record_is(s, "MT")) {
        opts.METRIC = true;
        COMMCHK(s);
    }
    if (record_is(s, "TR")) {
        (void)read_record(s, "(A2,F6.0)");
        // The value on TR is not used; the record is read only to step past it.
        COMMCHK(s);
    }
    read_ns(s);

    COMMCHK(s);
    if (record_is(s, "YX")) {
        opts.YXORDER = true;
        f.dbg.put(free_line("Cross section coordinate order is Y-X"));
    } else {
        f.dbg.put(free_line("Cross section coordinate order is X-Y"));
        // read_station starts by asking for its own ST record, so a line that is not YX has to be
        // handed back first.
        PUSH_BACK(s);
    }

    // Each read_station call appends to this file, so it is emptied once, before the first
    // station.
    f.geom.clear();
    std::vector<double> x, y;
    std::vector<RoughnessGiven> rough;
    for (int i = 1; i <= s.dims.NSEC; ++i) read_station(s, i, x, y, rough);

    read_re(s);
    // Must follow read_re, which sets the equation name that decides the range.
    check_roughness(s, rough);
    read_nt(s);
    read_it(s);
}

} // namespace torven
