/*
 * Sizes the arrays of the shared state that run by station, in two passes: the input arrays first,
 * then the hydraulic results, the stream tubes and the reservoir table. Both passes read NSEC and
 * MAXPTS from s.dims, and the second also NSTUBE, so these must hold their final values before the
 * call. A failed allocation in either pass ends the run through ALLOC_ERR.
 */
#include <new>

#include "driver/driver.hpp"

namespace torven {

void allocate_stations(ModelState& s)
{
    auto& geo = s.geometry;
    const int n = s.dims.NSEC;
    // Three columns beyond the surveyed points hold the header and the two end walls: with MAXPTS
    // = 50 the points take 3..52 and the right wall 53.
    const int np = s.dims.MAXPTS + 3;
    try {
        geo.STA.resize(n);
        geo.NPOINTS.resize(n);
        geo.XPT.resize(n, np);
        geo.YPT.resize(n, np);
        geo.RPT.resize(n, np);
        geo.NDIVI.resize(n);
        geo.XDIV.resize(n, 10);
        geo.RNMAIN.resize(n);
        geo.ZMIN.resize(n);
        geo.ZMAX.resize(n);
        geo.THALWEG.resize(n);
        geo.ISWITCH.resize(n);
        geo.ITYP.resize(n);
        geo.ISWITCH0.resize(n);
        geo.ITYP0.resize(n);
        geo.CLOSS.resize(n);
        geo.TRANSM.resize(n, 0);
        geo.TRMIX.resize(n, 0);
        geo.DEPW.resize(np);
        geo.DXNEXT.resize(n, 0.0);
        geo.DXSEC.resize(n, 0.0);
        geo.BSLOPE.resize(n, 0.0);
        geo.GEOVER.resize(n, 0);
        auto& hydro = s.hydro;
        hydro.LATIDX.resize(n, 0);
        hydro.LATFILE.resize(n);
        hydro.LATLINE.resize(n, 0);
        hydro.TRIBIDX.resize(n, 0);
        hydro.TRIBA.resize(n, 0.0);
        hydro.TRIBB.resize(n, 0.0);
        hydro.TRIBC.resize(n, 0.0);
        // -1 marks a station without a rating curve, since 0 could be a real coefficient.
        hydro.RATA.resize(n, -1.0);
        hydro.RATB.resize(n, 0.0);
        hydro.RATC.resize(n, 0.0);
    } catch (const std::bad_alloc&) {
        // ALLOC_ERR does not return, so no caller goes on with arrays only partly sized.
        ALLOC_ERR(s, 1);
    }
}

void allocate_results(ModelState& s)
{
    auto& hyd = s.hyd;
    const int n = s.dims.NSEC;
    const int np = s.dims.MAXPTS + 3;
    try {
        for (Array1<double>* a : {&hyd.AREA, &hyd.WPER, &hyd.HRAD, &hyd.CONV, &hyd.TWIDTH, &hyd.ALPHA,
                                  &hyd.YCENT, &hyd.XLEFT, &hyd.XRIGHT, &hyd.QSEC, &hyd.WSEL, &hyd.WSEC})
            a->resize(n, 0.0);
        for (Array2<double>* a : {&hyd.ACUM, &hyd.PCUM, &hyd.TCUM, &hyd.KCUM}) a->resize(n, np, 0.0);
        for (Array1<double>* a : {&hyd.YC, &hyd.SLOPEC, &hyd.WSEN, &hyd.YN, &hyd.YDEP, &hyd.WSEQ, &hyd.YSEQ, &hyd.EGL})
            a->resize(n, 0.0);
        hyd.FROUDE.resize(n + 1, 0.0);
        hyd.NCTRL = 0;
        hyd.CTRLSEC.resize(n, 0);
        hyd.CTRLTYPE.resize(n);
        auto& tub = s.tubes;
        const int nt = s.dims.NSTUBE;
        for (Array2<double>* a : {&tub.TA, &tub.TP, &tub.TW, &tub.TR, &tub.TV, &tub.TS, &tub.TK, &tub.THT, &tub.DINT})
            a->resize(n, nt, 0.0);
        // Tubes share their boundaries, so 3 tubes need 4 of them.
        tub.XT.resize(n, nt + 1, 0.0);
        auto& res = s.res;
        for (Array1<double>* a : {&res.ZR, &res.VR, &res.ACOEF}) a->resize(n, 0.0);
    } catch (const std::bad_alloc&) {
        ALLOC_ERR(s, 1);
    }
}

} // namespace torven
