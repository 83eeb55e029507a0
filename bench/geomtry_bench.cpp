// Section hydraulics of a 100-point natural section at a mid stage.
#include <cmath>

#include <benchmark/benchmark.h>

#include "driver/driver.hpp"
#include "geometry/geometry.hpp"
#include "steady/steady.hpp"

namespace {

using namespace torven;

// The end walls of section 1 with the roughness of the points beside them, and its limits.
void close_section(ModelState& s)
{
    auto& geo = s.geometry;
    const int N = geo.NPOINTS(1);
    set_end_walls(s, 1);
    geo.RPT(1, 1) = geo.RPT(1, 2) = geo.RPT(1, 3);
    geo.RPT(1, N + 3) = geo.RPT(1, N + 2);
    WSELIMT(s, 1);
}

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
    close_section(s);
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

// The compound trapezoid of benchmark case C (metres in the deck, feet here): a main
// channel 60 m wide and 5 m deep between berms 3 m lower than the banks, Manning 0.03.
void compound_section(ModelState& s)
{
    constexpr int N = 8;
    const double x[N] = {0.0, 20.0, 40.0, 50.0, 110.0, 120.0, 140.0, 160.0};
    const double y[N] = {116.0, 113.0, 113.0, 108.0, 108.0, 113.0, 113.0, 116.0};
    s.dims.NSEC = 1;
    s.dims.MAXPTS = N;
    allocate_stations(s);
    allocate_results(s);
    auto& geo = s.geometry;
    geo.NPOINTS(1) = N;
    geo.YPT(1, 1) = N;
    for (int k = 0; k < N; ++k) {
        geo.XPT(1, k + 3) = x[k] / 0.3048;
        geo.YPT(1, k + 3) = y[k] / 0.3048;
        geo.RPT(1, k + 3) = 0.03;
    }
    close_section(s);
}

// Trial stages of a search: 64 stages spread from the channel bed to above the banks.
void BM_TrialProps8(benchmark::State& state)
{
    ModelState s;
    compound_section(s);
    const bool alpha = state.range(0) != 0;
    double stages[64];
    for (int k = 0; k < 64; ++k)
        stages[k] = s.geometry.ZMIN(1) + 0.2 + (s.geometry.ZMAX(1) + 5.0 - s.geometry.ZMIN(1)) * ((k * 37) % 64) / 64.0;
    int k = 0;
    for (auto _ : state) {
        const SectionProps p = SECPROPS(s, 1, stages[k], alpha);
        benchmark::DoNotOptimize(p);
        k = (k + 1) & 63;
    }
}
BENCHMARK(BM_TrialProps8)->Arg(0)->Arg(1);

} // namespace
