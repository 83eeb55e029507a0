#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/driver.hpp"
#include "results/results.hpp"
#include "common/number_text.hpp"
#include "results/series_columns.hpp"
#include "steady/steady.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

// Shortest text that reads back as the same double.
void put_number(std::string& row, double x)
{
    char buf[40];
    row.append(buf, shortest_text(buf, x));
}

// The figure of `cell` written at p, formatted again only when the value changed. `like`
// is a cell of the same column in the row before, taken over when it holds the value (a
// discharge is the same at most stations of a step). Returns the end.
char* put_cell(char* p, CsvCell& cell, double x, const CsvCell* like = nullptr)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    if (!cell.set || cell.bits != bits) {
        if (like != nullptr && like->set && like->bits == bits) {
            cell = *like;
        } else {
            cell.size = static_cast<unsigned char>(shortest_text(cell.text, x) - cell.text);
            cell.bits = bits;
            cell.set = true;
        }
    }
    std::memcpy(p, cell.text, sizeof cell.text);
    return p + cell.size;
}

void put_integer(std::string& row, long x)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    row.append(buf, r.ptr);
}

// Median size of the active layer across the wetted bed of station i: the point
// compositions weighted by the width each point stands for.
double section_d50(ModelState& s, int i)
{
    auto& geo = s.geometry;
    auto& bed = s.bed;
    auto& ser = s.series;
    auto& sedin = s.sedin;
    const int nf = sedin.NF;
    const int n = geo.NPOINTS(i);
    const double stage = ser.HYDROW(i, 2);
    for (int k = 1; k <= nf; ++k) ser.PMIX(k) = 0.0;
    double total = 0.0;
    for (int pass = 0; pass < 2 && total <= 0.0; ++pass) {
        // A dry section takes all its points.
        for (int j = 3; j <= n + 2; ++j) {
            if (pass == 0 && geo.YPT(i, j) >= stage) continue;
            const double left = j > 3 ? geo.XPT(i, j) - geo.XPT(i, j - 1) : 0.0;
            const double right = j < n + 2 ? geo.XPT(i, j + 1) - geo.XPT(i, j) : 0.0;
            const double w = 0.5 * (left + right) + 1e-12;
            for (int k = 1; k <= nf; ++k) ser.PMIX(k) += w * bed.PPT(i, j, k);
            total += w;
        }
    }
    if (total <= 0.0) return 0.0;
    for (int k = 1; k <= nf; ++k) ser.PMIX(k) /= total;
    return DIAM(ser.PMIX.data(), sedin.DRU.data(), sedin.DRL.data(), 0.5, nf);
}

} // namespace

void open_csv_series(ModelState& s)
{
    auto& f = s.files;
    auto& ser = s.series;
    if (!f.csv.open(s.run.FBASE + ".csv")) {
        *s.console.out << " ERROR: unable to open file " << s.run.FBASE << ".csv\n TORVEN 3.0 stopped.\n";
        stop_run(1, "ERROR: unable to write the time series " + s.run.FBASE + ".csv.");
    }
    ser.SEDIMENT = s.run.SEDOPT == "YES";
    // The sediment columns follow in sediment runs.
    const bool metric = s.opts.METRIC;
    std::string head = metric ? CSV_LEAD_SI : CSV_LEAD_EN;
    for (int c = 0; c < (ser.SEDIMENT ? SeriesOutput::NCOL : SeriesOutput::NHYD); ++c) {
        head += ',';
        head += metric ? SERIES_COLUMNS[c].csv_si : SERIES_COLUMNS[c].csv_en;
    }
    f.csv.line(head);
    ser.HYDROW.resize(s.dims.NSEC, SeriesOutput::NHYD, 0.0);
    ser.SEDOUT.resize(s.dims.NSEC, 0.0);
    ser.SEDIN.resize(s.dims.NSEC, 0.0);
    if (ser.SEDIMENT) {
        // The surveyed thalwegs, for the bed change of every later step.
        WSELIMT2(s, s.dims.NSEC);
        ser.THAL0.resize(s.dims.NSEC, 0.0);
        for (int i = 1; i <= s.dims.NSEC; ++i) ser.THAL0(i) = s.geometry.THALWEG(i);
    }
    ser.PMIX.resize(ser.SEDIMENT ? s.sedin.NF : 1, 0.0);
    // Station number and location open every row of a station: written once here.
    const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
    ser.STATION.resize(s.dims.NSEC);
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        std::string& t = ser.STATION(i);
        t.assign(1, ',');
        put_integer(t, i);
        t += ',';
        put_number(t, s.geometry.STA(i) * lf);
        t += ',';
    }
    ser.CELLS.resize(s.dims.NSEC, SeriesOutput::NCOL, CsvCell{});
    // Slots for up to 256 steps, in at most some 8 MB.
    const long bytes = static_cast<long>(sizeof(double)) * s.dims.NSEC * SeriesOutput::NCOL;
    ser.NSLOT = static_cast<int>(std::clamp(8'000'000L / std::max(1L, bytes), 8L, 256L));
    ser.FIG.assign(static_cast<std::size_t>(ser.NSLOT), Array2<double>());
    ser.SLOTIT.assign(static_cast<std::size_t>(ser.NSLOT), 0);
    ser.SLOTTIME.assign(static_cast<std::size_t>(ser.NSLOT), 0.0);
    ser.TICKET.assign(static_cast<std::size_t>(ser.NSLOT), 0);
    ser.NGATHERED = ser.NWRITTEN = 0;
}

void accumulate_csv_load(ModelState& s)
{
    auto& loads = s.loads;
    auto& ser = s.series;
    if (!s.files.csv.is_open()) return;
    const int nt = s.dims.NSTUBE;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        double out = 0.0, in = 0.0;
        for (int j = 1; j <= nt; ++j) {
            out += loads.QSOUT(i, j);
            in += i == 1 ? loads.QSUPT(j) : loads.QSOUT(i - 1, j);
        }
        // Lateral inflows and the exchange with tributaries enter at the station.
        for (int k = 1; k <= s.dims.NF; ++k) {
            if (s.hydro.LATIDX(i) > 0) in += loads.QLATS(i, k);
            if (s.hydro.TRIBIDX(i) > 0) in += loads.QTRIBS(i, k);
        }
        ser.SEDOUT(i) += out;
        ser.SEDIN(i) += in;
    }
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
        ser.HYDROW(i, 5) = hyd.AREA(i) > 0.0 ? q / hyd.AREA(i) : 0.0;
        ser.HYDROW(i, 6) = hyd.FROUDE(i);
        ser.HYDROW(i, 7) = hyd.TWIDTH(i);
    }
}

namespace {

// Rows written to the file at a time.
constexpr int ROWS_AT_A_TIME = 8;

// Formats and writes the rows of the oldest step gathered and not yet written, a few rows
// at a time from one text. Runs on the helper thread when the run has one, and touches only
// the text fields of the series and the file.
void write_gathered_step(void* state)
{
    ModelState& s = *static_cast<ModelState*>(state);
    auto& ser = s.series;
    auto& f = s.files;
    const auto k = static_cast<std::size_t>(ser.NWRITTEN % ser.NUSED);
    const Array2<double>& fig = ser.FIG[k];
    const int ncol = ser.SEDIMENT ? SeriesOutput::NCOL : SeriesOutput::NHYD;
    std::string& head = ser.STEP;
    head.clear();
    put_integer(head, ser.SLOTIT[k]);
    head += ',';
    put_number(head, ser.SLOTTIME[k]);
    // Room for the rows: the texts of the head and the station, and each figure's text as
    // its cell copies it whole.
    std::size_t station = 0;
    for (int i = 1; i <= s.dims.NSEC; ++i) station = std::max(station, ser.STATION(i).size());
    const std::size_t room = ROWS_AT_A_TIME * (head.size() + station + (ncol + 1) * (sizeof(CsvCell::text) + 1));
    std::string& text = ser.ROW;
    if (text.size() < room) text.resize(room);
    char* const first = text.data();
    char* p = first;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        std::memcpy(p, head.data(), head.size());
        p += head.size();
        const std::string& st = ser.STATION(i);
        std::memcpy(p, st.data(), st.size());
        p += st.size();
        p = put_cell(p, ser.CELLS(i, 1), fig(i, 1), i > 1 ? &ser.CELLS(i - 1, 1) : nullptr);
        for (int c = 2; c <= ncol; ++c) {
            *p++ = ',';
            p = put_cell(p, ser.CELLS(i, c), fig(i, c));
        }
        *p++ = '\n';
        if (i % ROWS_AT_A_TIME == 0 || i == s.dims.NSEC) {
            f.csv.put(std::string_view(first, static_cast<std::size_t>(p - first)));
            p = first;
            // A loop of the profile computation opened meanwhile goes first.
            s.threads.helper.serve_loop();
        }
    }
    ++ser.NWRITTEN;
}

} // namespace

void write_csv_rows(ModelState& s)
{
    auto& run = s.run;
    auto& geo = s.geometry;
    auto& ser = s.series;
    auto& helper = s.threads.helper;
    if (!s.files.csv.is_open()) return;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    const double qf = metric ? CFS_TO_CMS : 1.0;
    // In a sediment run the bed is shown as the step left it.
    if (ser.SEDIMENT) {
        WSELIMT2(s, s.dims.NSEC);
        for (int i = 1; i <= s.dims.NSEC; ++i) ser.HYDROW(i, 3) = geo.THALWEG(i);
    }
    // The slot is free once the step gathered into it before has been written. Without the
    // helper thread each step is written at once, from the first slot.
    if (ser.NGATHERED == 0) ser.NUSED = helper.running() ? ser.NSLOT : 1;
    const auto k = static_cast<std::size_t>(ser.NGATHERED % ser.NUSED);
    if (ser.NGATHERED >= ser.NUSED) helper.wait(ser.TICKET[k]);
    Array2<double>& fig = ser.FIG[k];
    if (fig.size1() != s.dims.NSEC) fig.resize(s.dims.NSEC, SeriesOutput::NCOL, 0.0);
    ser.SLOTIT[k] = run.IT;
    ser.SLOTTIME[k] = run.IT * run.DTSUB * run.NITRQS;
    bool finite = true;
    const int ncol = ser.SEDIMENT ? SeriesOutput::NCOL : SeriesOutput::NHYD;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        fig(i, 1) = ser.HYDROW(i, 1) * qf;
        for (int c = 2; c <= 5; ++c) fig(i, c) = ser.HYDROW(i, c) * lf; // elevations, and the velocity in length per second
        fig(i, 6) = ser.HYDROW(i, 6);
        fig(i, 7) = ser.HYDROW(i, 7) * lf;
        if (ser.SEDIMENT) {
            // The load of the step's sub-steps as a rate, tons (tonnes) per day.
            const double tf = metric ? TON_TO_TONNE : 1.0;
            const double days = run.DTSUB * run.NITRQS;
            fig(i, 8) = (geo.THALWEG(i) - ser.THAL0(i)) * lf;
            fig(i, 9) = days > 0.0 ? ser.SEDOUT(i) / days * tf : 0.0;
            fig(i, 10) = section_d50(s, i);
            fig(i, 11) = days > 0.0 ? ser.SEDIN(i) / days * tf : 0.0;
            ser.SEDOUT(i) = 0.0;
            ser.SEDIN(i) = 0.0;
        }
        for (int c = 1; c <= ncol; ++c) finite = finite && std::isfinite(fig(i, c));
    }
    ++ser.NGATHERED;
    write_netcdf_step(s, fig, ser.SLOTIT[k], ser.SLOTTIME[k]);
    if (run.NPRINT > 0 && run.IT % run.NPRINT == 0) write_netcdf_bed(s, run.IT, ser.SLOTTIME[k]);
    if (finite) {
        ser.TICKET[k] = helper.post(write_gathered_step, &s);
    } else {
        // The rows are written here and now, so that the check of the report numbers that
        // follows finds the one that holds a number that is not finite.
        helper.drain();
        write_gathered_step(&s);
    }
}

void finish_csv_series(ModelState& s)
{
    s.threads.helper.drain();
}

} // namespace torven
