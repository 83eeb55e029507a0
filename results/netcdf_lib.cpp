/*
 * Loads the NetCDF C library at run time and fills a table of pointers to its functions, kept with
 * the results state of the run. Later requests of the run get the same table, and the message
 * helper takes its texts from it. A library that cannot be loaded, or that lacks a listed
 * function, stops the run with a message.
 */
#include "results/netcdf_lib.hpp"

#include <dlfcn.h>

#include "driver/driver.hpp"

#ifndef TORVEN_NETCDF_SONAME
#define TORVEN_NETCDF_SONAME "libnetcdf.so"
#endif

namespace torven {

const NetcdfLib& netcdf_library(ModelState& s, const std::string& purpose)
{
    auto& rf = s.results;
    if (rf.LIB) return *rf.LIB;
    // The library stays loaded to the end of the process: the HDF5 library under it
    // registers handlers that run at exit.
    void* handle = dlopen(TORVEN_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) handle = dlopen("libnetcdf.so", RTLD_NOW | RTLD_LOCAL);
    std::string missing;
    auto lib = std::make_shared<NetcdfLib>();
    lib->handle = handle;
    if (handle != nullptr) {
// The function list expands this once per name, looking each up by its own spelling; only the
// first one absent is kept for the message.
#define TORVEN_NETCDF_LOOKUP(f)                                                                                  \
    lib->f = reinterpret_cast<decltype(&::f)>(dlsym(handle, #f));                                                \
    if (lib->f == nullptr && missing.empty()) missing = #f;
        TORVEN_NETCDF_FUNCTIONS(TORVEN_NETCDF_LOOKUP)
#undef TORVEN_NETCDF_LOOKUP
    }
    if (handle == nullptr || !missing.empty()) {
        const char* why = dlerror();
        const std::string reason = handle == nullptr ? (why != nullptr ? std::string(why) : std::string("not found"))
                                                     : "it lacks the function " + missing;
        constexpr const char* NO_LIBRARY =
            "(/,'ERROR: ',A,' needs the NetCDF library ',A,',',/,'which cannot be loaded: ',A,/,"
            "'Install it (Debian package libnetcdf19 or later), or run without that option.',/,'TORVEN stopped.')";
        stop_reporting(s, layout(NO_LIBRARY, purpose, TORVEN_NETCDF_SONAME, reason), 1);
    }
    // Stored only once complete, so a table found here later has each pointer set.
    rf.LIB = std::move(lib);
    return *rf.LIB;
}

std::string netcdf_error(ModelState& s, int status)
{
    const NetcdfLib* lib = s.results.LIB.get();
    if (lib == nullptr) return "NetCDF status " + std::to_string(status);
    return lib->nc_strerror(status);
}

} // namespace torven
