// The time series as a NetCDF file <base>.nc, for xarray and GIS: the CSV columns as
// variables over time and station (a CF timeSeries of the stations), the bed points of every
// section at the start and at every printed step, and a UGRID one-dimensional mesh through
// the stations.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "results/netcdf_lib.hpp"
#include "results/results.hpp"
#include "results/series_columns.hpp"

namespace torven {

namespace {

// The input gives no calendar date: the run is placed at this reference time.
constexpr const char* TIME_UNITS = "days since 2000-01-01 00:00:00";
constexpr const char* TIME_COMMENT =
    "The input gives no calendar date: the run starts at the reference time of the units, and the "
    "values are the elapsed days of the CSV table's time_days column.";
constexpr const char* MESH_COMMENT =
    "The input gives no map coordinates: the stations lie along the x axis at their locations.";

// Ends the run after a failed NetCDF call: closes the file, then reports the path, the operation
// that failed and the library's text for the status. It does not return, so code after a check can
// count on the call having succeeded.
[[noreturn]] void series_failure(ModelState& s, const std::string& what, int status)
{
    constexpr const char* FAILED = "(/,'ERROR: the NetCDF series ',A,' cannot be written (',A,'): ',A,/,'TORVEN stopped.')";
    const std::string path = s.run.FBASE + ".nc";
    // The file is left as the library can leave it; the reports say it is incomplete.
    const int ncid = s.results.nc.NCID;
    // Cleared before the close and the stop, so that a close_netcdf_series that runs afterwards
    // finds no open file and does not close the same id twice.
    s.results.nc.NCID = -1;
    if (ncid >= 0 && s.results.LIB) s.results.LIB->nc_close(ncid);
    stop_reporting(s, layout(FAILED, path, what, netcdf_error(s, status)), 1);
}

// Shorthand for definitions in one open file, with each status passed through check. It keeps
// references and its own copy of the id, so each function makes a new one and none may be used
// after the file is closed.
struct Writer {
    ModelState& s;
    const NetcdfLib& nc;
    int id;

    void check(int status, const char* what) const
    {
        if (status != NC_NOERR) series_failure(s, what, status);
    }
    // The length is passed without the terminating null. The id NC_GLOBAL in place of a variable
    // attaches the text to the file itself.
    void text(int var, const char* name, const std::string& value) const
    {
        check(nc.nc_put_att_text(id, var, name, value.size(), value.c_str()), "attribute");
    }
    int dim(const char* name, std::size_t len) const
    {
        int d = -1;
        check(nc.nc_def_dim(id, name, len, &d), "dimension");
        return d;
    }
    // Dimensions are given slowest varying first, which is also the order of the data in memory
    // when it is written. An empty list makes a scalar, as for the mesh variable.
    int var(const char* name, nc_type type, std::initializer_list<int> dims) const
    {
        int v = -1;
        const std::vector<int> d(dims);
        check(nc.nc_def_var(id, name, type, static_cast<int>(d.size()), d.data(), &v), "variable");
        return v;
    }
    // Takes one length for each dimension of the variable, in the same order. The library reads as
    // many as the variable has dimensions, so a shorter list would be read past its end.
    void chunks(int var, std::initializer_list<std::size_t> sizes) const
    {
        const std::vector<std::size_t> c(sizes);
        check(nc.nc_def_var_chunking(id, var, NC_CHUNKED, c.data()), "chunking");
    }
    // The 0 keeps filling switched on, so that elements not written read back as NaN.
    void fill_nan(int var) const
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        check(nc.nc_def_var_fill(id, var, 0, &nan), "fill value");
    }
};

} // namespace

// Creates the file, defines its dimensions, variables and attributes, writes what does not change
// with time, and then writes the first bed record. It reads SEDIMENT, which open_csv_series sets,
// so it has to come after that call. Without the option it returns before the library is loaded.
void open_netcdf_series(ModelState& s)
{
    auto& rf = s.results;
    auto& nc = rf.nc;
    auto& geo = s.geometry;
    if (!rf.opt.NETCDF) return;
    const NetcdfLib& lib = netcdf_library(s, "--netcdf");
    const std::string path = s.run.FBASE + ".nc";
    const int nsec = s.dims.NSEC;
    // At least 1, because a dimension length of 0 is NC_UNLIMITED and would make the point
    // dimension a growing one.
    const int maxpts = std::max(1, s.dims.MAXPTS);
    const bool metric = s.opts.METRIC;
    const bool sediment = s.series.SEDIMENT;
    const char* length = metric ? "m" : "ft";
    const double lf = metric ? FT_TO_M : 1.0;

    int id = -1;
    // An existing file of that name is overwritten. The NetCDF-4 format is needed for the two
    // unlimited dimensions below and for chunking and compression.
    int status = lib.nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id);
    if (status != NC_NOERR) series_failure(s, "create", status);
    // Set only once the file exists: the functions that write and close take a negative id to mean
    // that there is no file, and return.
    nc.NCID = id;
    const Writer w{s, lib, id};

    w.text(NC_GLOBAL, "Conventions", "CF-1.11 UGRID-1.0");
    w.text(NC_GLOBAL, "featureType", "timeSeries");
    std::string title = s.opts.TITLE[0];
    while (!title.empty() && title.back() == ' ') title.pop_back();
    w.text(NC_GLOBAL, "title", title);
    w.text(NC_GLOBAL, "source", std::string("torven ") + TORVEN_VERSION);
    w.text(NC_GLOBAL, "input_file", s.run.INFILE);
    w.text(NC_GLOBAL, "units_system", metric ? "metric" : "English");
    w.text(NC_GLOBAL, "comment",
           "The time series of the CSV table beside this file, one record per time step, and the bed points of "
           "every section at the start of the run and at every printed step.");

    // Steps and bed records grow along separate unlimited dimensions, as beds are stored less
    // often. A run of 100 steps from step 0 that prints every 10 has 100 time records and 11 bed
    // records.
    const int dtime = w.dim("time", NC_UNLIMITED);
    const int dstation = w.dim("station", static_cast<std::size_t>(nsec));
    // A single station has no edge, but a length of 0 would mean unlimited, so one edge is kept
    // and filled with a placeholder further down.
    const int dedge = w.dim("mesh1d_nEdges", static_cast<std::size_t>(std::max(1, nsec - 1)));
    const int dtwo = w.dim("Two", 2);
    const int dptime = w.dim("bed_time", NC_UNLIMITED);
    const int dpoint = w.dim("point", static_cast<std::size_t>(maxpts));

    nc.VTIME = w.var("time", NC_DOUBLE, {dtime});
    w.text(nc.VTIME, "standard_name", "time");
    w.text(nc.VTIME, "long_name", "elapsed time at the end of the step");
    w.text(nc.VTIME, "units", TIME_UNITS);
    w.text(nc.VTIME, "calendar", "standard");
    w.text(nc.VTIME, "axis", "T");
    w.text(nc.VTIME, "csv_column", "time_days");
    w.text(nc.VTIME, "comment", TIME_COMMENT);
    w.chunks(nc.VTIME, {512});
    nc.VSTEP = w.var("step", NC_INT, {dtime});
    w.text(nc.VSTEP, "long_name", "time step");
    w.text(nc.VSTEP, "csv_column", "step");
    w.chunks(nc.VSTEP, {512});

    const int vstation = w.var("station", NC_INT, {dstation});
    w.text(vstation, "long_name", "station number, 1 at the upstream end");
    w.text(vstation, "cf_role", "timeseries_id");
    w.text(vstation, "csv_column", "station");
    const int vlocation = w.var("location", NC_DOUBLE, {dstation});
    w.text(vlocation, "long_name", "station location along the reach");
    w.text(vlocation, "units", length);
    w.text(vlocation, "csv_column", metric ? "location_m" : "location_ft");

    // The mesh: a node at every station, an edge between neighbours.
    const int vmesh = w.var("mesh1d", NC_INT, {});
    w.text(vmesh, "cf_role", "mesh_topology");
    w.text(vmesh, "long_name", "the reach as a network of its stations");
    const int one = 1;
    w.check(lib.nc_put_att_int(id, vmesh, "topology_dimension", NC_INT, 1, &one), "attribute");
    w.text(vmesh, "node_coordinates", "mesh1d_node_x mesh1d_node_y");
    w.text(vmesh, "node_dimension", "station");
    w.text(vmesh, "edge_node_connectivity", "mesh1d_edge_nodes");
    w.text(vmesh, "edge_dimension", "mesh1d_nEdges");
    const int vnx = w.var("mesh1d_node_x", NC_DOUBLE, {dstation});
    w.text(vnx, "standard_name", "projection_x_coordinate");
    w.text(vnx, "long_name", "x of the station: its location along the reach");
    w.text(vnx, "units", length);
    w.text(vnx, "comment", MESH_COMMENT);
    const int vny = w.var("mesh1d_node_y", NC_DOUBLE, {dstation});
    w.text(vny, "standard_name", "projection_y_coordinate");
    w.text(vny, "long_name", "y of the station");
    w.text(vny, "units", length);
    w.text(vny, "comment", MESH_COMMENT);
    const int vedge = w.var("mesh1d_edge_nodes", NC_INT, {dedge, dtwo});
    w.text(vedge, "cf_role", "edge_node_connectivity");
    w.text(vedge, "long_name", "the two stations at the ends of each reach between stations");
    const int zero = 0;
    // Edges count their stations from 0, whereas the station variable holds numbers from 1: edge
    // entry 0 is station 1.
    w.check(lib.nc_put_att_int(id, vedge, "start_index", NC_INT, 1, &zero), "attribute");

    // Records per chunk, so that a chunk of one column holds about 65536 values. With 200 stations
    // it is 65536 / 200 = 327 records; with 100 the quotient 655 is cut to 512; beyond 65536
    // stations the quotient 0 is raised to 1. It also sets how many steps are held in memory
    // between writes.
    const std::size_t tchunk = static_cast<std::size_t>(std::clamp(65536 / std::max(1, nsec), 1, 512));
    const int ncol = sediment ? SeriesOutput::NCOL : SeriesOutput::NHYD;
    for (int c = 0; c < ncol; ++c) {
        const SeriesColumn& col = SERIES_COLUMNS[c];
        const int v = w.var(col.name, NC_DOUBLE, {dtime, dstation});
        // VCOL counts from 0, in the order of SERIES_COLUMNS. The figures handed to
        // write_netcdf_step number the same columns from 1, so both orders must change together.
        nc.VCOL[static_cast<std::size_t>(c)] = v;
        w.text(v, "long_name", col.long_name);
        if (col.standard_name[0] != '\0') w.text(v, "standard_name", col.standard_name);
        w.text(v, "units", metric ? col.units_si : col.units_en);
        w.text(v, "csv_column", metric ? col.csv_si : col.csv_en);
        w.text(v, "coordinates", "mesh1d_node_x mesh1d_node_y");
        w.text(v, "mesh", "mesh1d");
        w.text(v, "location", "node");
        w.chunks(v, {tchunk, static_cast<std::size_t>(nsec)});
    }

    nc.VPTIME = w.var("bed_time", NC_DOUBLE, {dptime});
    w.text(nc.VPTIME, "standard_name", "time");
    w.text(nc.VPTIME, "long_name", "elapsed time of the bed records: the start of the run and every printed step");
    w.text(nc.VPTIME, "units", TIME_UNITS);
    w.text(nc.VPTIME, "calendar", "standard");
    w.chunks(nc.VPTIME, {64});
    nc.VPSTEP = w.var("bed_step", NC_INT, {dptime});
    w.text(nc.VPSTEP, "long_name", "time step of the bed record (the step the run starts after, then the printed steps)");
    w.chunks(nc.VPSTEP, {64});
    nc.VNPT = w.var("bed_points", NC_INT, {dptime, dstation});
    w.text(nc.VNPT, "long_name", "number of points of the section");
    // A bed record is written by itself, so a chunk holds exactly one record, here and in the two
    // point variables.
    w.chunks(nc.VNPT, {1, static_cast<std::size_t>(nsec)});
    nc.VBEDZ = w.var("bed_elevation", NC_DOUBLE, {dptime, dstation, dpoint});
    w.text(nc.VBEDZ, "long_name", "elevation of the section's points, left to right");
    w.text(nc.VBEDZ, "units", length);
    // Sections differ in their number of points: the places after a section's last point hold NaN,
    // and bed_points tells how many are real.
    w.fill_nan(nc.VBEDZ);
    w.chunks(nc.VBEDZ, {1, static_cast<std::size_t>(nsec), static_cast<std::size_t>(maxpts)});
    // Byte shuffling on, deflate on, at level 1, the fastest.
    w.check(lib.nc_def_var_deflate(id, nc.VBEDZ, 1, 1, 1), "compression");
    nc.VBEDX = w.var("bed_offset", NC_DOUBLE, {dptime, dstation, dpoint});
    w.text(nc.VBEDX, "long_name", "lateral coordinate of the section's points, left to right");
    w.text(nc.VBEDX, "units", length);
    w.fill_nan(nc.VBEDX);
    w.chunks(nc.VBEDX, {1, static_cast<std::size_t>(nsec), static_cast<std::size_t>(maxpts)});
    w.check(lib.nc_def_var_deflate(id, nc.VBEDX, 1, 1, 1), "compression");
    // Chunking, fill values and compression have to be set before this call; the data follows it.
    w.check(lib.nc_enddef(id), "definitions");

    std::vector<int> stations(static_cast<std::size_t>(nsec));
    std::vector<double> loc(static_cast<std::size_t>(nsec)), y(static_cast<std::size_t>(nsec), 0.0);
    for (int i = 1; i <= nsec; ++i) {
        stations[static_cast<std::size_t>(i - 1)] = i;
        loc[static_cast<std::size_t>(i - 1)] = geo.STA(i) * lf;
    }
    std::vector<int> edges;
    // Each edge joins a station to the next, as a pair of indices from 0: three stations give 0,1
    // and 1,2.
    for (int i = 1; i < nsec; ++i) {
        edges.push_back(i - 1);
        edges.push_back(i);
    }
    // Supplies the two values that the placeholder edge of a single station needs.
    if (edges.empty()) edges = {0, 0};
    w.check(lib.nc_put_var(id, vstation, stations.data()), "stations");
    w.check(lib.nc_put_var(id, vlocation, loc.data()), "locations");
    w.check(lib.nc_put_var(id, vnx, loc.data()), "mesh");
    w.check(lib.nc_put_var(id, vny, y.data()), "mesh");
    w.check(lib.nc_put_var(id, vedge, edges.data()), "mesh");
    // NREC and NPREC count the records already in the file and so give the index of the next one;
    // NPEND counts steps held in memory only.
    nc.NREC = nc.NPREC = 0;
    // Work space for one bed record, allocated before the first one is written at the end of this
    // function.
    nc.BUF.assign(static_cast<std::size_t>(nsec) * static_cast<std::size_t>(maxpts), 0.0);
    nc.IBUF.assign(static_cast<std::size_t>(nsec), 0);
    // A block of records is a chunk of the file: each is written at once.
    nc.NBLOCK = static_cast<int>(tchunk);
    nc.NPEND = 0;
    nc.PTIME.assign(tchunk, 0.0);
    nc.PSTEP.assign(tchunk, 0);
    // Laid out by column, then record, then station, so that the records of a column lie together
    // and go out in one call. Room is made for the sediment columns even when they are not used.
    nc.PFIG.assign(static_cast<std::size_t>(SeriesOutput::NCOL) * tchunk * static_cast<std::size_t>(nsec), 0.0);
    // The bed the run starts from.
    write_netcdf_bed(s, s.results.ITSTART, s.results.ITSTART * s.run.DTSUB * s.run.NITRQS);
}

namespace {

// Writes the time records gathered so far.
void flush_records(ModelState& s)
{
    auto& nc = s.results.nc;
    // Nothing is pending when the last block was just full, or when no step has been written.
    if (nc.NPEND == 0) return;
    const NetcdfLib& lib = *s.results.LIB;
    const Writer w{s, lib, nc.NCID};
    const std::size_t nsec = static_cast<std::size_t>(s.dims.NSEC);
    const std::size_t rec = static_cast<std::size_t>(nc.NREC), n = static_cast<std::size_t>(nc.NPEND);
    w.check(lib.nc_put_vara_double(nc.NCID, nc.VTIME, &rec, &n, nc.PTIME.data()), "time");
    w.check(lib.nc_put_vara_int(nc.NCID, nc.VSTEP, &rec, &n, nc.PSTEP.data()), "step");
    const std::size_t start[2] = {rec, 0};
    // Only the n pending records are written. They fill the front of each column's block without
    // gaps, so a part-filled block needs no rearranging.
    const std::size_t count[2] = {n, nsec};
    const int ncol = s.series.SEDIMENT ? SeriesOutput::NCOL : SeriesOutput::NHYD;
    // The distance between columns uses the full block length, not the pending count, and must
    // match the offsets in write_netcdf_step.
    const std::size_t block = static_cast<std::size_t>(nc.NBLOCK) * nsec;
    for (int c = 0; c < ncol; ++c)
        w.check(lib.nc_put_vara_double(nc.NCID, nc.VCOL[static_cast<std::size_t>(c)], start, count,
                                       nc.PFIG.data() + static_cast<std::size_t>(c) * block),
                "figures");
    // Reached only when each write succeeded, since a failed check does not return.
    nc.NREC += nc.NPEND;
    nc.NPEND = 0;
}

} // namespace

// Copies one step into the pending block and writes the block out when it is full. The figures
// come already converted to output units, and as they are copied the caller may reuse the array
// afterwards.
void write_netcdf_step(ModelState& s, const Array2<double>& fig, int step, double time)
{
    auto& nc = s.results.nc;
    if (nc.NCID < 0) return;
    const int nsec = s.dims.NSEC;
    const auto r = static_cast<std::size_t>(nc.NPEND);
    nc.PTIME[r] = time;
    nc.PSTEP[r] = step;
    const int ncol = s.series.SEDIMENT ? SeriesOutput::NCOL : SeriesOutput::NHYD;
    const std::size_t block = static_cast<std::size_t>(nc.NBLOCK) * static_cast<std::size_t>(nsec);
    for (int c = 1; c <= ncol; ++c) {
        // With 3 stations and blocks of 512 records, a column takes 1536 places, so column 2 of
        // the third pending record starts at 1536 + 2 * 3 = 1542.
        double* row = nc.PFIG.data() + static_cast<std::size_t>(c - 1) * block + r * static_cast<std::size_t>(nsec);
        for (int i = 1; i <= nsec; ++i) row[i - 1] = fig(i, c);
    }
    if (++nc.NPEND == nc.NBLOCK) flush_records(s);
}

// Appends one bed record straight to the file, with no buffering as for the steps. The coordinates
// are taken from the geometry as it stands at the call, so it must come after the bed has been
// updated.
void write_netcdf_bed(ModelState& s, int step, double time)
{
    auto& nc = s.results.nc;
    auto& geo = s.geometry;
    if (nc.NCID < 0) return;
    const NetcdfLib& lib = *s.results.LIB;
    const Writer w{s, lib, nc.NCID};
    const int nsec = s.dims.NSEC;
    const int maxpts = std::max(1, s.dims.MAXPTS);
    const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::size_t rec = static_cast<std::size_t>(nc.NPREC);
    const std::size_t one = 1;
    w.check(lib.nc_put_vara_double(nc.NCID, nc.VPTIME, &rec, &one, &time), "bed time");
    w.check(lib.nc_put_vara_int(nc.NCID, nc.VPSTEP, &rec, &one, &step), "bed step");
    // Capped at the length of the point dimension; the loop below uses the same counts, so the
    // stored count agrees with the points that are not NaN.
    for (int i = 1; i <= nsec; ++i) nc.IBUF[static_cast<std::size_t>(i - 1)] = std::min(geo.NPOINTS(i), maxpts);
    const std::size_t start2[2] = {rec, 0};
    const std::size_t count2[2] = {1, static_cast<std::size_t>(nsec)};
    w.check(lib.nc_put_vara_int(nc.NCID, nc.VNPT, start2, count2, nc.IBUF.data()), "bed points");
    const std::size_t start[3] = {rec, 0, 0};
    const std::size_t count[3] = {1, static_cast<std::size_t>(nsec), static_cast<std::size_t>(maxpts)};
    // Elevations first, then lateral coordinates, through the same buffer.
    for (int pass = 0; pass < 2; ++pass) {
        const Array2<double>& a = pass == 0 ? geo.YPT : geo.XPT;
        for (int i = 1; i <= nsec; ++i) {
            double* row = nc.BUF.data() + static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(maxpts);
            const int n = nc.IBUF[static_cast<std::size_t>(i - 1)];
            // The points of a section start at index 3 of the geometry arrays, hence j + 2: output
            // point 1 is entry 3. The rest of the row is set to NaN each time, so nothing stays
            // from the previous pass.
            for (int j = 1; j <= maxpts; ++j) row[j - 1] = j <= n ? a(i, j + 2) * lf : nan;
        }
        w.check(lib.nc_put_vara_double(nc.NCID, pass == 0 ? nc.VBEDZ : nc.VBEDX, start, count, nc.BUF.data()), "bed");
    }
    // Advanced last, as all the writes above use the same record index.
    ++nc.NPREC;
}

// Writes the steps still pending and closes the file; a second call does nothing. With
// report_failure a failed write or close stops the run, without it the stop raised by a failed
// write is caught and a failed close is ignored.
void close_netcdf_series(ModelState& s, bool report_failure)
{
    auto& nc = s.results.nc;
    if (nc.NCID < 0) return;
    if (report_failure) {
        flush_records(s);
    } else {
        // A stopped run keeps the records it has, as far as they can be written.
        try {
            flush_records(s);
        } catch (const RunStop&) {
        }
        // A failed flush has already closed the file through series_failure, which leaves the id
        // negative.
        if (nc.NCID < 0) return;
    }
    const int id = nc.NCID;
    // Cleared first, so that series_failure does not close the id again if this close fails.
    nc.NCID = -1;
    const int status = s.results.LIB->nc_close(id);
    if (status != NC_NOERR && report_failure) series_failure(s, "close", status);
}

} // namespace torven
