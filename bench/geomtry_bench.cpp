// Section hydraulics of a 100-point natural section at a mid stage.
#include <cmath>

#include <benchmark/benchmark.h>

#include "driver/driver.hpp"
#include "geometry/geometry.hpp"
#include "steady/steady.hpp"

namespace {

using namespace torven;

// A river section: an asymmetric channel 120 ft wide between natural levees, and uneven
// floodplains rising away from it with hollows that hold separate pools; grassed
// overbanks (n 0.06) and a sand bed (n 0.032).
void natural_section(ModelState& s)
{
    constexpr int N = 100;
    s.dims.NSEC = 1;
    s.dims.MAXPTS = N;
    allocate_stations(s);
    allocate_results(s);
    auto& geo = s.geometry;
    geo.STA(1) = 5280.0;
    geo.NPOINTS(1) = N;
    geo.YPT(1, 1) = N;
    for (int k = 1; k <= N; ++k) {
        const double x = 8.0 * (k - 1);
        const double u = (x - 430.0) / 60.0; // across the channel: -1..1
        double y = 104.0 + 2.0 * std::sin(x / 37.0) + 0.01 * x;
        const bool channel = std::fabs(u) < 1.0;
        if (channel) y = 100.0 + 10.0 * u * u * (u < 0 ? 1.2 : 0.9) + 0.3 * std::sin(5.0 * u);
        geo.XPT(1, k + 2) = x;
        geo.YPT(1, k + 2) = y;
        geo.RPT(1, k + 2) = channel ? 0.032 : 0.06;
    }
    geo.XPT(1, 1) = geo.STA(1);
    geo.XPT(1, 2) = geo.XPT(1, 3);
    geo.YPT(1, 2) = WALL_ELEV;
    geo.XPT(1, N + 3) = geo.XPT(1, N + 2) + 1.0;
    geo.YPT(1, N + 3) = WALL_ELEV;
    geo.RPT(1, 1) = geo.RPT(1, 2) = geo.RPT(1, 3);
    geo.RPT(1, N + 3) = geo.RPT(1, N + 2);
    WSELIMT(s, 1);
}

void BM_Geomtry100(benchmark::State& state)
{
    ModelState s;
    natural_section(s);
    const double ws = 0.5 * (s.geometry.ZMIN(1) + s.geometry.ZMAX(1));
    double area = 0, hrad = 0, hdepth = 0, conv = 0;
    for (auto _ : state) {
        GEOMTRY(s, 1, area, hrad, hdepth, conv, ws);
        benchmark::DoNotOptimize(conv);
        benchmark::ClobberMemory();
    }
    state.counters["area"] = area;
    state.counters["top_width"] = s.hyd.TWIDTH(1);
    state.counters["alpha"] = s.hyd.ALPHA(1);
}
BENCHMARK(BM_Geomtry100);

} // namespace
