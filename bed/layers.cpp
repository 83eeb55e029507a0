// Bed layers: the composition of every point, the averaging into stream tubes and the
// mixing of deposits and scour into the active and storage layers.
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "bed/bed.hpp"
#include "driver/driver.hpp"
#include "transport/transport.hpp"

namespace torven {

namespace {

// A segment without horizontal run still has a slope.
constexpr double TINY_RUN = 2.220446e-16;

// Sections are searched in order and, within each, the fractions, so the station and fraction
// reported are the first pair found without a usable weight.
void check_deposit_weights(ModelState& s)
{
    auto& sedin = s.sedin;
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        for (int k = 1; k <= s.dims.NF; ++k) {
            // Testing for a weight above zero, rather than for one at or below it, makes a NaN
            // weight end in the error too.
            if (sedin.GAMDS(i, k) > 0.0) continue;
            // The porosity of a deposit, and so every bed change, rests on this weight.
            constexpr const char* NO_WEIGHT =
                "(/,' ERROR: the dry specific weight of the deposits of size fraction',I3,/,"
                "' is zero or negative at station',I5,'. Give it on record SF or SG.',/,' TORVEN stopped.')";
            const std::string text = layout(NO_WEIGHT, k, i);
            s.files.out.put(text);
            s.files.dbg.put(text);
            stop_run(1, one_line(text));
        }
    }
}

// ALTH and DEPMAX are single values shared by all points and tubes, so each call replaces the last
// one's. Whoever mixes or averages a tube must set them for that tube first. The array p counts
// from zero: p[0] is fraction 1.
void active_layer_thickness(ModelState& s, const double* p)
{
    auto& bed = s.bed;
    const int kc = coarse_fraction(p, s.dims.NF);
    bed.ALTH = s.sedin.NALT * s.part.DFT(kc);
    bed.DEPMAX = s.sedin.SELIM * s.part.DFT(kc);
}

} // namespace

int FIND_LAYER(const ModelState& s, double Z, int ISEC)
{
    const auto& sedin = s.sedin;
    // The comparison is strict, so an elevation exactly on a layer's bottom belongs to the layer
    // beneath. With bottoms at 100 and 95 and three layers, 100 gives layer 2 and 94 gives layer
    // 3.
    for (int L = 1; L < sedin.NLAYER; ++L)
        if (Z > sedin.ZLAYB(ISEC, L)) return L;
    return sedin.NLAYER;
}

int coarse_fraction(const double* p, int nf)
{
    // Shares of 0.6, 0.395 and 0.005 give fraction 2: a trace of coarse material does not set the
    // layer thickness.
    for (int k = nf; k >= 1; --k)
        if (p[k - 1] >= 0.01) return k;
    for (int k = nf; k >= 1; --k)
        if (p[k - 1] > 0.0) return k;
    return nf;
}

void INITSD(ModelState& s)
{
    auto& bed = s.bed;
    auto& loads = s.loads;
    auto& work = s.work;
    auto& geo = s.geometry;
    auto& sedin = s.sedin;
    const int nsec = s.dims.NSEC;
    // Surveyed points take indices 3 to NPOINTS+2, so a section of MAXPTS points still leaves one
    // index past its last point.
    const int np = s.dims.MAXPTS + 3;
    const int nf = s.dims.NF;
    const int nt = s.dims.NSTUBE;

    SET_DIAMETERS(s);
    check_deposit_weights(s);
    try {
        bed.PPT.resize(nsec, np, nf, 0.0);
        bed.APT.resize(nsec, np, nf, 0.0);
        bed.SPT.resize(nsec, np, nf, 0.0);
        for (Array2<double>* a : {&bed.ATUBE, &bed.STUBEA, &bed.PACTT, &bed.PUNDER}) a->resize(nt, nf, 0.0);
        bed.SDEP.resize(nt, 0.0);
        loads.QSUPT.resize(nt, 0.0);
        loads.QSUPF.resize(nt, nf, 0.0);
        loads.QSOUT.resize(nsec, nt, 0.0);
        for (Array3<double>* a : {&loads.QSF, &loads.QSCAP, &loads.QSIT}) a->resize(nsec, nt, nf, 0.0);
        loads.DZT.resize(nsec, nt, 0.0);
        loads.CHDIR.resize(nsec, nt, "VERTICAL");
        loads.POROS.resize(nsec, nt, 0.0);
        loads.QLATS.resize(nsec, nf, 0.0);
        loads.QTRIBS.resize(nsec, nf, 0.0);
        loads.IWIDEN.resize(nsec, nt, 0);
        loads.INARROW.resize(nsec, nt, 0);
        loads.CHGSGN.resize(nsec, '-');
        loads.ACCDEPT.resize(nsec, 0.0);
        loads.ACCDEPF.resize(nsec, nf, 0.0);
        loads.EXITF.resize(nf, nt, 0.0);
        loads.ACCLOAD.resize(nsec, 0.0);
        loads.SEDIN.resize(nf, 0.0);
        loads.DEPOSF.resize(nf, 0.0);
        loads.PFIN.resize(10, nf, 0.0);
        loads.PF.resize(nf, 0.0);
        for (Array1<double>* a : {&work.QIN, &work.RHW, &work.TWW, &work.BEDA, &work.SOLID}) a->resize(nt, 0.0);
        for (Array2<double>* a : {&work.QINF, &work.PIN, &work.QLATX, &work.XFLUX, &work.SETTLED, &work.BULK}) a->resize(nt, nf, 0.0);
        work.QCAPUP.resize(nf, 0.0);
        work.DZF.resize(nf, 0.0);
        for (Array1<double>* a : {&work.ATSAVE, &work.STSAVE, &work.PTSAVE}) a->resize(nf, 0.0);
        work.XSAVE.resize(np, 0.0);
        work.DYPT.resize(np, 0.0);
        work.FILLZ.resize(nt, WALL_ELEV);
        size_step_control(s);
    } catch (const std::bad_alloc&) {
        ALLOC_ERR(s, 1);
    }
    loads.NDISCH = sedin.NDISCH;
    loads.QDISCH = sedin.QDISCH;
    // The copy has room for 10 rows, so the input table must not hold more.
    for (int d = 1; d <= sedin.PFIN.size1(); ++d)
        for (int k = 1; k <= nf; ++k) loads.PFIN(d, k) = sedin.PFIN(d, k);

    for (int I = 1; I <= nsec; ++I) {
        const int N = geo.NPOINTS(I);
        for (int P = 3; P <= N + 2; ++P) {
            const int L = FIND_LAYER(s, geo.YPT(I, P), I);
            const double* p = &sedin.PLAYER(I, L, 1);
            // Must come before the APT assignment below, which reads the ALTH set here for this
            // point. With ALTH 0.2 and a share of 0.3, the fraction gets a thickness of 0.06.
            active_layer_thickness(s, p);
            for (int k = 1; k <= nf; ++k) {
                bed.PPT(I, P, k) = p[k - 1];
                bed.SPT(I, P, k) = 0.0;
                bed.APT(I, P, k) = bed.ALTH * p[k - 1];
            }
        }
    }
}

void AVERAGE_TUBE(ModelState& s, int I, int J)
{
    auto& bed = s.bed;
    auto& geo = s.geometry;
    auto& sedin = s.sedin;
    const int nf = s.dims.NF;
    const int N = geo.NPOINTS(I);
    const auto x = std::as_const(geo.XPT).row(I);
    const auto y = std::as_const(geo.YPT).row(I);
    const double ws = s.hyd.WSEL(I);
    const double xl = s.tubes.XT(I, J);
    const double xr = s.tubes.XT(I, J + 1);
    auto atube = bed.ATUBE.row(J);
    auto stubea = bed.STUBEA.row(J);
    auto pactt = bed.PACTT.row(J);
    auto punder = bed.PUNDER.row(J);
    for (int k = 1; k <= nf; ++k) atube[k] = stubea[k] = pactt[k] = punder[k] = 0.0;

    // Wetted bed length from point P toward its neighbour Q (the next or the previous
    // point), ending at the tube limit xlim when Q lies at or beyond it.
    const auto part = [&](int P, int Q, double xlim, bool beyond) {
        const double run = x[Q] - x[P];
        const double rise = y[Q] - y[P];
        if (beyond) {
            // Here the whole stretch up to the limit counts, not half of it. Toward the left dx is
            // negative, which the hypotenuse ignores.
            const double dx = xlim - x[P];
            // With no run and Q at or past the limit, P itself stands on the limit: dx is 0 and
            // the length comes out 0 instead of NaN.
            const double slope = rise / (run == 0.0 ? TINY_RUN : run);
            return std::hypot(dx, dx * slope);
        }
        // The other half of the segment is left to Q. A run of 4 and a rise of 3 give 2.5.
        if (y[Q] < ws) return 0.5 * std::hypot(run, rise);
        // The caller passes only points P below the water, and Q is at or above it here, so rise
        // is positive. With P at 10, water at 12, Q at 14 and a run of 4, the bed is wet for 2
        // across and 2 up, about 2.83.
        const double dz = ws - y[P];
        return std::hypot(dz / rise * run, dz);
    };

    double W = 0.0;
    for (int P = 3; P <= N + 2; ++P) {
        // A point exactly on a limit shared by two tubes counts in both, and one exactly at the
        // water surface counts as dry.
        if (x[P] < xl || x[P] > xr || y[P] >= ws) continue;
        double w = 0.0;
        if (P < N + 2) w += part(P, P + 1, xr, x[P + 1] >= xr);
        if (P > 3) w += part(P, P - 1, xl, x[P - 1] <= xl);
        if (w == 0.0) continue;
        W += w;
        // Each point looks up the layer at its own elevation, so PUNDER can blend several input
        // layers across one tube.
        const int L = FIND_LAYER(s, y[P], I);
        for (int k = 1; k <= nf; ++k) {
            atube[k] += w * bed.APT(I, P, k);
            stubea[k] += w * bed.SPT(I, P, k);
            punder[k] += w * sedin.PLAYER(I, L, k);
        }
    }

    if (W == 0.0) {
        // No wet point inside the tube: the bed at the thalweg stands for it.
        const int L = FIND_LAYER(s, geo.THALWEG(I), I);
        const double* p = &sedin.PLAYER(I, L, 1);
        active_layer_thickness(s, p);
        for (int k = 1; k <= nf; ++k) {
            atube[k] = bed.ALTH * p[k - 1];
            stubea[k] = 0.0;
            pactt[k] = punder[k] = p[k - 1];
        }
        // Leaving here keeps the divisions by W below from running with a zero weight.
        return;
    }
    double sum_under = 0.0, sum_active = 0.0;
    for (int k = 1; k <= nf; ++k) {
        atube[k] /= W;
        stubea[k] /= W;
        punder[k] /= W;
        sum_under += punder[k];
    }
    for (int k = 1; k <= nf; ++k) punder[k] /= sum_under;
    // Needs the normalized shares, and must precede the rescaling below, which uses the new ALTH.
    active_layer_thickness(s, &punder[1]);
    for (int k = 1; k <= nf; ++k) sum_active += atube[k];
    // The points carry active layers of their own thickness, so the average is scaled to the
    // tube's ALTH. Averages of 0.1 and 0.3 with ALTH 0.2 become 0.05 and 0.15, shares 0.25 and
    // 0.75.
    for (int k = 1; k <= nf; ++k) {
        // An active layer worn to nothing is made again from the bed below it.
        atube[k] = sum_active > 0.0 ? bed.ALTH * atube[k] / sum_active : bed.ALTH * punder[k];
        pactt[k] = atube[k] / bed.ALTH;
    }
}

// Called for one fraction after another, each call starting from the layers the previous one left.
// The active layer enters and leaves with a total of ALTH, while SDEP follows the total of STUBEA.
void MIX_LAYERS(ModelState& s, int J, int K, double dz)
{
    auto& bed = s.bed;
    const int nf = s.dims.NF;
    auto atube = bed.ATUBE.row(J);
    auto stubea = bed.STUBEA.row(J);
    auto pactt = bed.PACTT.row(J);
    const auto punder = std::as_const(bed.PUNDER).row(J);
    double& sdep = bed.SDEP(J);
    const double alth = bed.ALTH;

    if (dz >= 0.0) {
        sdep += dz;
        if (dz >= alth) {
            // A deposit thicker than the active layer buries it and becomes the new one.
            for (int l = 1; l <= nf; ++l) {
                stubea[l] += atube[l];
                atube[l] = 0.0;
            }
            // With ALTH 0.2 and a deposit of 0.5, storage takes the old 0.2 and 0.3 of fraction K,
            // which matches the 0.5 added to SDEP.
            stubea[K] += dz - alth;
            atube[K] = alth;
        } else {
            // The active layer keeps its thickness; what it gives up goes into storage.
            for (int l = 1; l <= nf; ++l) {
                atube[l] -= dz * pactt[l];
                stubea[l] += dz * pactt[l];
            }
            // With ALTH 0.2, shares 0.25 and 0.75 and a deposit of 0.04 of fraction 1, storage
            // gains 0.01 and 0.03, and the active layer goes from 0.05 and 0.15 to 0.08 and 0.12.
            atube[K] += dz;
        }
    } else {
        const double cut = -dz;
        // The active layer is refilled from below before fraction K is taken out. PUNDER is not
        // reduced: the bed beneath is drawn on without limit. Testing for zero here also keeps
        // SDEP positive where it divides below.
        if (sdep <= 0.0) {
            for (int l = 1; l <= nf; ++l) atube[l] += cut * punder[l];
        } else if (sdep < cut) {
            // All the storage, and the rest from the bed below it.
            for (int l = 1; l <= nf; ++l) {
                // With 0.03 in storage and a cut of 0.05, all the storage and 0.02 of the bed
                // beneath move up.
                atube[l] += stubea[l] + (cut - sdep) * punder[l];
                stubea[l] = 0.0;
            }
            sdep = 0.0;
        } else {
            for (int l = 1; l <= nf; ++l) {
                const double r = stubea[l] / sdep;
                atube[l] += r * cut;
                stubea[l] -= r * cut;
            }
            sdep -= cut;
        }
        // Only fraction K leaves, which brings the total back to ALTH. The cut must not exceed
        // what the active layer held of K before the call, or its thickness could turn negative;
        // the routing limits scour to that before calling.
        atube[K] -= cut;
    }
    // Renewed on every call because the next fraction's deposit is mixed with these shares.
    for (int l = 1; l <= nf; ++l) pactt[l] = atube[l] / alth;
}

} // namespace torven
