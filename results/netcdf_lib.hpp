#pragma once
// The functions of the NetCDF C library that the result files use. The library is loaded
// when a run first writes or reads such a file: the other runs do not load it, nor the
// HDF5 and other libraries it depends on.
#include <netcdf.h>

#include <string>

#include "driver/model_state.hpp"

namespace torven {

#define TORVEN_NETCDF_FUNCTIONS(X)                                                                               \
    X(nc_create) X(nc_open) X(nc_close) X(nc_enddef) X(nc_strerror) X(nc_inq_libvers) X(nc_def_grp)             \
    X(nc_inq_grp_ncid) X(nc_def_dim) X(nc_inq_dimid) X(nc_inq_dimlen) X(nc_def_var) X(nc_inq_varid)              \
    X(nc_inq_var) X(nc_def_var_chunking) X(nc_def_var_deflate) X(nc_def_var_fill) X(nc_put_att_text)             \
    X(nc_put_att_double) X(nc_put_att_int) X(nc_put_att_longlong) X(nc_get_att_text) X(nc_get_att_double)        \
    X(nc_get_att_int) X(nc_get_att_longlong) X(nc_inq_att) X(nc_put_var) X(nc_get_var) X(nc_put_var_string)      \
    X(nc_get_var_string) X(nc_free_string) X(nc_put_vara_double) X(nc_put_vara_int) X(nc_put_att) X(nc_get_att)   \
    X(nc_put_att_string) X(nc_get_att_string) X(nc_set_fill)

struct NetcdfLib {
#define TORVEN_NETCDF_POINTER(f) decltype(&::f) f = nullptr;
    TORVEN_NETCDF_FUNCTIONS(TORVEN_NETCDF_POINTER)
#undef TORVEN_NETCDF_POINTER
    void* handle = nullptr;
};

// The library, loaded on first use in the run. When it cannot be loaded the run stops
// with a message that names `purpose`, the file it was needed for.
const NetcdfLib& netcdf_library(ModelState& s, const std::string& purpose);

// The library's text for a status, for messages.
std::string netcdf_error(ModelState& s, int status);

} // namespace torven
