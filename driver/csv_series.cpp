/*
 * Writes a CSV table, one row per station at each call, from hydraulic values captured beforehand.
 * open_csv_series writes the head and sizes the shared buffers, capture_csv_hydraulics copies the
 * current values into HYDROW, and write_csv_rows formats that copy, so they must run in this
 * order. The copy stays in the model's own units; metric factors are applied only as a row is
 * written.
 */
#include <charconv>
#include <string>

#include "driver/driver.hpp"

namespace torven {

namespace {

// Columns of the table; the sediment columns follow in sediment runs.
constexpr const char* CSV_HEAD_EN =
    "step,time_days,station,location_ft,discharge_cfs,wsel_ft,thalweg_ft,egl_ft,velocity_fps,froude,top_width_ft";
// The columns stand in the same order as in the foot version, and both must follow the order in
// which write_csv_rows appends its fields.
constexpr const char* CSV_HEAD_SI =
    "step,time_days,station,location_m,discharge_m3s,wsel_m,thalweg_m,egl_m,velocity_ms,froude,top_width_m";

// Shortest text that reads back as the same double.
void put_number(std::string& row, double x)
{
    char buf[32];
    // to_chars adds no terminating null, so r.ptr marks the end. The shortest text of a double has
    // at most 24 characters and fits the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    row.append(buf, r.ptr);
}

void put_integer(std::string& row, long x)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    row.append(buf, r.ptr);
}

} // namespace

void open_csv_series(ModelState& s)
{
    auto& f = s.files;
    auto& ser = s.series;
    if (!f.csv.open(s.run.FBASE + ".csv")) {
        *s.console.out << " ERROR: unable to open file " << s.run.FBASE << ".csv\n TORVEN 3.0 stopped.\n";
        stop_run();
    }
    f.csv.line(s.opts.METRIC ? CSV_HEAD_SI : CSV_HEAD_EN);
    ser.HYDROW.resize(s.dims.NSEC, SeriesOutput::NHYD, 0.0);
    ser.ROW.reserve(256);
}

void capture_csv_hydraulics(ModelState& s)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& ser = s.series;
    if (!s.files.csv.is_open()) return;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        const double q = hyd.QSEC(i);
        ser.HYDROW(i, 1) = q;
        ser.HYDROW(i, 2) = hyd.WSEL(i);
        ser.HYDROW(i, 3) = geo.THALWEG(i);
        ser.HYDROW(i, 4) = hyd.EGL(i);
        // A section without flow area gets velocity 0, which avoids a division by zero.
        ser.HYDROW(i, 5) = hyd.AREA(i) > 0.0 ? q / hyd.AREA(i) : 0.0;
        ser.HYDROW(i, 6) = hyd.FROUDE(i);
        ser.HYDROW(i, 7) = hyd.TWIDTH(i);
    }
}

// Step number, time and station location are read at this call, while the hydraulic columns show
// the last capture.
void write_csv_rows(ModelState& s)
{
    auto& run = s.run;
    auto& geo = s.geometry;
    auto& ser = s.series;
    auto& f = s.files;
    if (!f.csv.is_open()) return;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    const double qf = metric ? CFS_TO_CMS : 1.0;
    const double time = run.IT * run.DTSUB * run.NITRQS;
    std::string& row = ser.ROW;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        row.clear();
        put_integer(row, run.IT);
        row += ',';
        put_number(row, time);
        row += ',';
        put_integer(row, i);
        row += ',';
        put_number(row, geo.STA(i) * lf);
        row += ',';
        put_number(row, ser.HYDROW(i, 1) * qf);
        for (int c = 2; c <= 5; ++c) {
            row += ',';
            put_number(row, ser.HYDROW(i, c) * lf); // elevations, and the velocity in length per second
        }
        row += ',';
        // The Froude number has no dimension, so it takes no unit factor.
        put_number(row, ser.HYDROW(i, 6));
        row += ',';
        put_number(row, ser.HYDROW(i, 7) * lf);
        row += '\n';
        f.csv.put(row);
    }
}

} // namespace torven
