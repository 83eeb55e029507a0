#pragma once
// The figures of the time series, column by column, as the CSV table and the NetCDF series
// name and describe them.
#include "driver/model_state.hpp"

namespace torven {

struct SeriesColumn {
    const char* name;          // variable of the NetCDF series
    const char* csv_en;        // CSV column, English units
    const char* csv_si;        // CSV column, metric units
    const char* units_en;      // units, as UDUNITS writes them
    const char* units_si;
    const char* standard_name; // CF standard name, "" where CF has none
    const char* long_name;
};

// The columns after the location: the hydraulic ones, then those of sediment runs.
inline constexpr SeriesColumn SERIES_COLUMNS[SeriesOutput::NCOL] = {
    {"discharge", "discharge_cfs", "discharge_m3s", "ft3 s-1", "m3 s-1", "water_volume_transport_in_river_channel",
     "discharge of the section"},
    {"wsel", "wsel_ft", "wsel_m", "ft", "m", "water_surface_height_above_reference_datum", "water-surface elevation"},
    {"thalweg", "thalweg_ft", "thalweg_m", "ft", "m", "", "thalweg elevation, the lowest main-channel bed"},
    {"egl", "egl_ft", "egl_m", "ft", "m", "", "energy-grade-line elevation"},
    {"velocity", "velocity_fps", "velocity_ms", "ft s-1", "m s-1", "", "mean velocity, discharge over flow area"},
    {"froude", "froude", "froude", "1", "1", "", "Froude number"},
    {"top_width", "top_width_ft", "top_width_m", "ft", "m", "", "top width of the flow"},
    {"bed_change", "bed_change_ft", "bed_change_m", "ft", "m", "",
     "change of the thalweg since the start of the run, positive for deposition"},
    {"sed_out", "sed_out_tons_per_day", "sed_out_tonnes_per_day", "short_ton day-1", "tonne day-1", "",
     "sediment load leaving the station, averaged over the step"},
    {"d50", "d50_mm", "d50_mm", "mm", "mm", "", "median size of the active layer across the wetted bed"},
    {"sed_in", "sed_in_tons_per_day", "sed_in_tonnes_per_day", "short_ton day-1", "tonne day-1", "",
     "sediment load entering the station (from upstream, lateral and tributary), averaged over the step"},
};

// The leading columns of every row.
inline constexpr const char* CSV_LEAD_EN = "step,time_days,station,location_ft";
inline constexpr const char* CSV_LEAD_SI = "step,time_days,station,location_m";

} // namespace torven
