// Stream-power minimization: for each section, the bed change of the coming sub-steps is
// tried as a width change at the edge tubes and as a vertical change of every tube, each
// on its own steady profile, and the one that leaves the reach the smaller stream power is
// chosen.
#include <cmath>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "input/input.hpp"
#include "steady/steady.hpp"

namespace torven {

namespace {

// What the trial profiles overwrite besides the points: the section results and limits of
// the profile the sub-steps are using, the roughness subdivisions that follow a moved right
// bank, and the stamps of the points. The committed points read back unchanged keep the
// stamps they had, so whatever was kept for them stays good; a trial's stamps are never
// handed out again, and what was brought up to date for them is brought up to date again.
struct StepHydraulics {
    Hydraulics hyd;
    Array1<double> ZMIN, ZMAX, THALWEG, RNMAIN, BSLOPE;
    Array1<int> ISWITCH, ITYP;
    Array1<long> GEOVER;
    Array2<double> XDIV;

    explicit StepHydraulics(const ModelState& s)
        : hyd(s.hyd), ZMIN(s.geometry.ZMIN), ZMAX(s.geometry.ZMAX), THALWEG(s.geometry.THALWEG),
          RNMAIN(s.geometry.RNMAIN), BSLOPE(s.geometry.BSLOPE), ISWITCH(s.geometry.ISWITCH), ITYP(s.geometry.ITYP),
          GEOVER(s.geometry.GEOVER), XDIV(s.geometry.XDIV)
    {
    }
    void restore(ModelState& s) const
    {
        auto& geo = s.geometry;
        s.hyd = hyd;
        restore_stamps(s, GEOVER);
        geo.XDIV = XDIV;
        geo.ZMIN = ZMIN;
        geo.ZMAX = ZMAX;
        geo.THALWEG = THALWEG;
        geo.RNMAIN = RNMAIN;
        geo.BSLOPE = BSLOPE;
        geo.ISWITCH = ISWITCH;
        geo.ITYP = ITYP;
    }
};

// Stream power of the reach with the trial points now in memory: they go to the trial
// channel, the profile is computed on them without printing, starting from the stages
// the step's profile started from.
double trial_power(ModelState& s, const Array1<double>& wsel)
{
    auto& run = s.run;
    UPDATE(s);
    s.hyd.WSEL = wsel;
    const int level = run.IPRINT;
    run.IPRINT = -1;
    STEPMTD(s);
    run.IPRINT = level;
    double P = 0.0;
    TOTALQS(s, P);
    return P;
}

// Sediment reaching section I in the sub-step, tons: what left the section above (at the
// first section the inflow of every tube), with the lateral and tributary sediment that
// joins at the station.
double load_entering(const ModelState& s, int I)
{
    const auto& loads = s.loads;
    const int nt = s.dims.NSTUBE;
    double lin = 0.0;
    if (I > 1) lin = loads.ACCLOAD(I - 1);
    else
        for (int J = 1; J <= nt; ++J) lin += loads.QSUPT(J);
    for (int J = 1; J <= nt; ++J)
        for (int k = 1; k <= s.dims.NF; ++k) lin += tube_sources(s, I, J, k) / s.sedin.SEDVOL;
    return lin;
}

void minimization_table(ModelState& s)
{
    auto& dbg = s.files.dbg;
    auto& loads = s.loads;
    constexpr const char* RULE_TOP = "(/,/,12X,'+',50('-'),'+')";
    constexpr const char* TITLE = "(12X,'|    STREAM POWER CALCULATIONS FOR MINIMIZATION    |',/,12X,'+',50('-'),'+')";
    constexpr const char* COLUMNS = "(12X,'|  Station    Direction of change    Stream power  |')";
    dbg.put(layout(RULE_TOP) + layout(TITLE) + layout(COLUMNS));
    constexpr const char* ROW = "(12X,'|',I6,13X,A10,12X,A,8X,'|')";
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const bool lateral = loads.IWIDEN(I, 1) == 1 || loads.INARROW(I, 1) == 1;
        dbg.put(layout(ROW, I, lateral ? "Lateral   " : "Vertical  ", std::string(1, loads.CHGSGN(I))));
    }
    constexpr const char* RULE_END = "(12X,'+',50('-'),'+',/)";
    dbg.put(layout(RULE_END));
}

} // namespace

void TOTALQS(ModelState& s, double& P)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const auto friction_power = [&](int I) {
        const double q = hyd.QSEC(I), k = hyd.CONV(I);
        return q * q * q / (k * k);
    };
    P = 0.0;
    for (int I = 2; I <= s.dims.NSEC; ++I)
        P += s.part.GAMMAW * (friction_power(I) + friction_power(I - 1)) * geo.DXSEC(I);
}

void MNCHCK(ModelState& s)
{
    auto& f = s.files;
    auto& loads = s.loads;
    auto& tub = s.tubes;
    const int nsec = s.dims.NSEC;
    const int nt = s.dims.NSTUBE;

    // Every write of a trial goes to the trial channel; the committed geometry stays on
    // the working geometry file, from which each trial starts.
    const int channel = f.IGEO;
    f.IGEO = 4;
    const StepHydraulics step(s);
    const Array1<double>& wsel = step.hyd.WSEL;

    loads.IWIDEN.fill(0);
    loads.INARROW.fill(0);
    const double DX = s.outc.NMIN * s.bed.ALTH;
    for (int I = 1; I <= nsec; ++I) {
        READDAT(s);
        s.hyd.WSEL = wsel;
        const bool gains = loads.ACCLOAD(I) < load_entering(s, I);
        loads.CHGSGN(I) = gains ? '+' : '-';
        double TOT = 0.0, A = 0.0;
        if (gains) {
            NARROW(s, I, 1, A, DX);
            TOT += A;
            NARROW(s, I, nt, A, DX);
            TOT += A;
        } else {
            WIDEN(s, I, 1, A, DX);
            TOT += A;
            WIDEN(s, I, nt, A, DX);
            TOT += A;
        }
        if (std::fabs(TOT) < 1e-7) continue;
        const double PL = trial_power(s, wsel);

        // The same area as a change of every tube's bed, spread over the tubes' width.
        READDAT(s);
        s.hyd.WSEL = wsel;
        const double width = tub.XT(I, nt + 1) - tub.XT(I, 1);
        for (int J = 1; J <= nt; ++J) {
            if (gains) {
                double DZ = s.sedin.IRESDEP ? TOT * (tub.XT(I, J + 1) - tub.XT(I, J)) / width : TOT / width;
                RAISE(s, I, J, A, DZ);
            } else {
                DEEPEN(s, I, J, A, TOT / width);
            }
        }
        const double PV = trial_power(s, wsel);
        if (PL < PV) {
            Array2<int>& flag = gains ? loads.INARROW : loads.IWIDEN;
            flag(I, 1) = 1;
            flag(I, nt) = 1;
        }
    }

    // The committed geometry and the step's profile back in place for the sub-steps.
    READDAT(s);
    step.restore(s);
    f.IGEO = channel;
    if (s.run.IPRINT >= 2) minimization_table(s);
}

} // namespace torven
