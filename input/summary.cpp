// The summary of input parameters at the head of the report, and the memory box.
#include <algorithm>
#include <array>
#include <cmath>

#include "input/input.hpp"

namespace torven {
namespace {

// Indexed by ISED - 1, so position is meaning: ISED 1 is Meyer-Peter and Muller and ISED 15 is
// Garde. A new equation goes at the end, because sediment_options tests ISED against the literals
// 9 (Yang 1996) and 15 (Garde), and an insertion would shift names away from their numbers. The
// longest entry has 31 characters, which is the width of the A31 field that prints it; a longer
// name needs a wider field.
constexpr std::array<const char*, 15> EQUATION_NAMES = {
    "Meyer-Peter and Muller (1948)", "Laursen (1958)", "Toffaleti (1969)", "Engelund and Hansen (1972)",
    "Ackers and White (1973)", "Yang (1973) with gravel (1984)", "Yang (1979) with gravel (1984)",
    "Parker (1990)", "Yang (1996)", "Revised Ackers and White (1990)", "DuBoys (1879)",
    "Laursen-Madden (1993)", "Ashida and Michiue (1972)", "Tsinghua University (1985)", "Garde (1965)"};

// Indexed by IOPTFR - 1, in the order of the option numbers 1 to 4. The longest name, "average
// conveyance", fills the 18 characters of the A18 field exactly.
constexpr std::array<const char*, 4> FRICTION_NAMES = {"average", "geometric mean", "average conveyance",
                                                        "harmonic mean"};

// Prints the run dimensions and the hydraulic choices that apply with or without sediment. Each
// argument must suit its edit descriptor: integers go to I6, reals to ES12.4 and text to A8 or
// A18.
void run_control(ModelState& s)
{
    auto& out = s.files.out;
    auto& run = s.run;
    auto& opts = s.opts;
    // The repeat count of the dots is chosen so that label and dots together fill 53 columns,
    // which lines up the values of the whole block. Here 25 characters plus 28 dots make 53; the
    // stream tube label has 23 and takes 30. Changing a label means changing its dot count by the
    // same amount.
    constexpr const char* N_SECTIONS = "('Number of cross sections:',28('.'),I6)";
    constexpr const char* N_TUBES = "('Number of stream tubes:',30('.'),I6)";
    constexpr const char* N_STEPS = "('Number of time steps:',32('.'),I6)";
    constexpr const char* N_SUBSTEPS = "('Number of sediment time steps (NITRQS):',14('.'),I6)";
    constexpr const char* STEP_DAYS = "('Duration of time step (days):',24('.'),ES12.4)";
    constexpr const char* CONVEYANCE = "('Formula selected for conveyance calculations:',8('.'),2X,A8)";
    constexpr const char* FRICTION = "('Formula selected for friction slope:',17('.'),2X,A18)";
    out.put(layout(N_SECTIONS, s.dims.NSEC));
    out.put(layout(N_TUBES, s.dims.NSTUBE));
    out.put(layout(N_STEPS, run.NTS));
    out.put(layout(N_SUBSTEPS, run.NITRQS));
    out.put(layout(STEP_DAYS, run.DTDAYS));
    out.put(layout(CONVEYANCE, opts.EQROUGH));
    // IOPTFR counts from 1 and the array from 0. The subscript is not range checked, so IOPTFR
    // must already lie in 1 to 4 when the summary is printed.
    out.put(layout(FRICTION, fixed_text(FRICTION_NAMES[static_cast<std::size_t>(opts.IOPTFR - 1)], 18)));
    // IRCAP is reported only when the reservoir option is on; otherwise the line is left out
    // rather than printed with a zero.
    if (s.hydro.IRESV) {
        constexpr const char* RESERVOIR_TABLE = "('Computation of reservoir capacity table (time steps):',I6)";
        out.put(layout(RESERVOIR_TABLE, s.hydro.IRCAP));
    }
}

// Called by REPTI only for sediment runs. Values held per station are shown here by station 1
// alone, as a quick overview; recovery_factors prints the scour and deposition coefficients for
// every station later in the report.
void sediment_options(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    constexpr const char* EQUATION = "('Formula for sediment transport: ',14('.'),2X,A31)";
    // ISED must be in 1 to 15 here, as the array subscript is unchecked.
    out.put(layout(EQUATION, fixed_text(EQUATION_NAMES[static_cast<std::size_t>(sed.ISED - 1)], 31)));
    // Equation 9, Yang (1996), is the one reported with a wash load percentage. When the
    // percentage varies with time there is no single figure to show, so a sentence takes the place
    // of the number.
    if (sed.ISED == 9) {
        if (sed.WASHR_VARIES) {
            constexpr const char* WASH_VARIES = "('Percentage of wash load: varies with time')";
            out.put(layout(WASH_VARIES));
        } else {
            constexpr const char* WASH = "('Percentage of wash load:',29('.'),ES12.4)";
            // WASHR is subscripted from 0, unlike SCOURF and DEPOF below, which start at 1. An
            // empty series prints as 0.0 instead of reading a missing element.
            out.put(layout(WASH, sed.WASHR.empty() ? 0.0 : sed.WASHR[0]));
        }
    }
    // Equation 15, Garde, carries two parameters of its own. The indents keep the 53 column
    // alignment: 33 blanks plus the 20 characters of the first label, then 49 blanks plus the 4 of
    // the second.
    if (sed.ISED == 15) {
        constexpr const char* GARDE_A = "(33X,'with parameters A = ',ES12.4)";
        constexpr const char* GARDE_B = "(49X,'B = ',ES12.4)";
        out.put(layout(GARDE_A, sed.GARDEA));
        out.put(layout(GARDE_B, sed.GARDEB));
    }
    constexpr const char* SCOUR = "('Non-equilibrium coefficient for scour:',15('.'),ES12.4)";
    constexpr const char* DEPOSITION = "('Non-equilibrium coefficient for deposition:',10('.'),ES12.4)";
    constexpr const char* NALT = "('NALT for active layer thickness:',21('.'),I6)";
    constexpr const char* CFACTOR = "('Transport parameter CFACTOR:',25('.'),F6.2)";
    constexpr const char* REPOSE_ABOVE = "('Angle of repose above the water surf. (deg):',9('.'),F6.1)";
    constexpr const char* REPOSE_BELOW = "('Angle of repose below the water surf. (deg):',9('.'),F6.1)";
    // Station 1 stands for the reach, and an empty array prints 0.0. A printed zero can therefore
    // mean either a zero coefficient or no data.
    out.put(layout(SCOUR, sed.SCOURF.empty() ? 0.0 : sed.SCOURF(1)));
    out.put(layout(DEPOSITION, sed.DEPOF.empty() ? 0.0 : sed.DEPOF(1)));
    out.put(layout(NALT, sed.NALT));
    out.put(layout(CFACTOR, sed.CFACTOR));
    // The angles are held in radians and converted only for printing: 0.5236 appears as 30.0
    // degrees.
    const double deg = 180.0 / 3.14159265358979323846;
    out.put(layout(REPOSE_ABOVE, sed.ANGABOVE * deg));
    out.put(layout(REPOSE_BELOW, sed.ANGBELOW * deg));
}

// Prints the cohesive parameters of station 1, then the six CHVAL coefficients, which are not held
// per station. The columns of COHES are, in order, the thresholds for deposition, particle erosion
// and mass erosion, the slope of the erosion rate curve, ERSTME and ERLIM. cohesive_sections
// relies on the same order for its table of all stations.
void cohesive_options(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    const bool metric = s.opts.METRIC;
    // Stresses are held in lb/ft^2 and scaled on output only, so the model state stays unchanged.
    // The factor applies to columns 1, 2, 3 and 5; column 4 is a rate per hour and column 6 a
    // percentage, and both print as stored in either unit system.
    const double pf = metric ? PSF_TO_PA : 1.0;
    // Reads column k of station 1, counting from 1, and gives 0.0 when COHES has no rows, so the
    // lines below need no check of their own.
    const auto v = [&](int k) { return sed.COHES.size1() > 0 ? sed.COHES(1, k) : 0.0; };
    constexpr const char* DEP_EN = "('Silt/clay: threshold for deposition (lb/ft^2):',7('.'),ES12.4)";
    constexpr const char* DEP_SI = "('Silt/clay: threshold for deposition (Pa):',12('.'),ES12.4)";
    constexpr const char* PERO_EN = "('Silt/clay: threshold for particle erosion (lb/ft^2):.',ES12.4)";
    constexpr const char* PERO_SI = "('Silt/clay: threshold for particle erosion (Pa):......',ES12.4)";
    constexpr const char* MERO_EN = "('Silt/clay: threshold for mass erosion (lb/ft^2):',5('.'),ES12.4)";
    constexpr const char* MERO_SI = "('Silt/clay: threshold for mass erosion (Pa):',10('.'),ES12.4)";
    constexpr const char* ERMASS = "('Silt/clay: slope of erosion rate curve (1/h):',8('.'),ES12.4)";
    constexpr const char* ERSTME_EN = "('Silt/clay: erosion rate ERSTME (lb/ft^2/h):',10('.'),ES12.4)";
    constexpr const char* ERSTME_SI = "(' ',/,'  : erosion rate ERSTME (Pa/h):',15('.'),ES12.4)";
    constexpr const char* ERLIM_EN = "('Silt/clay: ERLIM threshold (%):',22('.'),F6.1)";
    constexpr const char* ERLIM_SI = "(' ',/,'  : ERLIM threshold (%):',22('.'),F6.1)";
    out.put(layout(metric ? DEP_SI : DEP_EN, v(1) * pf));
    out.put(layout(metric ? PERO_SI : PERO_EN, v(2) * pf));
    out.put(layout(metric ? MERO_SI : MERO_EN, v(3) * pf));
    out.put(layout(ERMASS, v(4)));
    out.put(layout(metric ? ERSTME_SI : ERSTME_EN, v(5) * pf));
    out.put(layout(metric ? ERLIM_SI : ERLIM_EN, v(6)));
    constexpr const char* CS1 = "('Silt/clay: concentr. limit for flocculation (mg/l):..',ES12.4)";
    constexpr const char* CS2 = "('Silt/clay: conc. limit for hindered settling (mg/l):.',ES12.4)";
    constexpr const char* M_COEF = "('Silt/clay: M-coefficient for fall vel (flocculation):',ES12.4)";
    constexpr const char* N_COEF = "('Silt/clay: N-coefficient for fall vel (flocculation):',ES12.4)";
    constexpr const char* K_COEF = "('Silt/clay: k-coeff for fall vel (hindered settling):.',ES12.4)";
    constexpr const char* L_COEF = "('Silt/clay: l-coeff for fall vel (hindered settling):.',ES12.4)";
    out.put(layout(CS1, sed.CHVAL[0]));
    out.put(layout(CS2, sed.CHVAL[1]));
    // Of the six coefficients only this one is scaled by the length factor in metric runs; the
    // others print as stored.
    out.put(layout(M_COEF, sed.CHVAL[2] * (metric ? FT_TO_M : 1.0)));
    out.put(layout(N_COEF, sed.CHVAL[3]));
    out.put(layout(K_COEF, sed.CHVAL[4]));
    out.put(layout(L_COEF, sed.CHVAL[5]));
}

// Runs with or without sediment, so any line that concerns sediment has to test SEDOPT itself.
void output_control(ModelState& s)
{
    auto& out = s.files.out;
    auto& run = s.run;
    constexpr const char* PRINT = "('Printout control is',I3,'; print interval:',14('.'),I6)";
    out.put(layout(PRINT, run.PRLEVEL, run.NPRINT));
    // A positive NXPLOT is the plotting interval in time steps; zero or a negative value means no
    // plots. NWPLOT below follows the same rule.
    if (run.NXPLOT > 0) {
        constexpr const char* XPLOT = "('Number of time steps to generate x-sec plots:',8('.'),I6)";
        out.put(layout(XPLOT, run.NXPLOT));
    } else {
        constexpr const char* NO_XPLOT = "('Do not generate x-sec plots.')";
        out.put(layout(NO_XPLOT));
    }
    if (run.NWPLOT > 0) {
        constexpr const char* WPLOT = "('Number of time steps for thalweg plots:',8('.'),6('.'),I6)";
        out.put(layout(WPLOT, run.NWPLOT));
    } else {
        constexpr const char* NO_WPLOT = "('Do not generate thalweg plots.')";
        out.put(layout(NO_WPLOT));
    }
    constexpr const char* NO_MIN = "('No minimization requested.')";
    constexpr const char* MIN = "('Minimization is requested.')";
    // The same flag decides in REPTI whether the table of minimization constraints is printed, so
    // this line announces that table.
    out.put(layout(s.outc.IMINIM ? MIN : NO_MIN));
    // IRESDEP counts only in a sediment run; without the SEDOPT test a hydraulic run could report
    // the option as active.
    if (run.SEDOPT == "YES" && s.sedin.IRESDEP) {
        constexpr const char* RESDEP = "('Reservoir deposition option activated.')";
        out.put(layout(RESDEP));
    }
}

// Prints one row per cross section. Stations and thalwegs are held in feet and multiplied by lf
// for metric output, while the bed slope and the loss coefficient are the same in both systems and
// are not scaled.
void section_table(ModelState& s)
{
    auto& out = s.files.out;
    auto& geo = s.geometry;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    out.put(free_line(""));
    constexpr const char* HEAD = "('Sect.  Location   ISWITCH  ITYP   Thalweg     Bed slope   ','Loss  NDIVI NPOINTS')";
    constexpr const char* UNITS_SI = "('   #     (m)',24X,'(m)',19X,'Coef.')";
    constexpr const char* UNITS_EN = "('   #     (ft)',23X,'(ft)',18X,'Coef.')";
    constexpr const char* RULE = "(77('-'))";
    // The descriptors pair with the arguments by position: section number, location, ISWITCH,
    // ITYP, thalweg, slope, loss, NDIVI, NPOINTS. A new column must be added to the heading, to
    // this layout and to the argument list together.
    constexpr const char* ROW = "(I4,1X,ES12.4,I5,I8,1X,ES12.4,1X,ES12.4,0P,F6.2,I5,I8)";
    out.put(layout(HEAD));
    out.put(layout(metric ? UNITS_SI : UNITS_EN));
    out.put(layout(RULE));
    for (int i = 1; i <= s.dims.NSEC; ++i)
        out.put(layout(ROW, i, geo.STA(i) * lf, geo.ISWITCH(i), geo.ITYP(i), geo.THALWEG(i) * lf, geo.BSLOPE(i),
                       geo.CLOSS(i), geo.NDIVI(i), geo.NPOINTS(i)));
    out.put(layout(RULE));
}

// Prints two rows of seven weights, C1W and then C2W. The values are taken in storage order, so
// the first seven elements of each array must lie in the order of the column headings, C1WP, C2WP,
// C3WP, C1WPD, C2WPD, C1WPU, C2WPU for the first row.
void weights(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    out.put(free_line(""));
    constexpr const char* HEAD1 = "('Coefficients used in Exner equation and in')";
    constexpr const char* HEAD2 = "('computing hydraulic properties for sediment capacity')";
    constexpr const char* RULE = "(72('-'))";
    constexpr const char* C1_HEAD = "(6X,'C1WP      C2WP      C3WP     C1WPD     C2WPD     C1WPU','     C2WPU')";
    constexpr const char* C2_HEAD = "(6X,'C1Q       C2Q       C3Q       C1QD      C2QD      C1QU','      C2QU')";
    constexpr const char* VALUES = "(7(5X,F5.3))";
    out.put(layout(HEAD1));
    out.put(layout(HEAD2));
    out.put(layout(RULE));
    out.put(layout(C1_HEAD));
    std::vector<LayoutArg> v;
    append_values(v, std::span<const double>(sed.C1W.data(), 7));
    out.put(format_layout(VALUES, v));
    out.put(layout(C2_HEAD));
    // The vector is reused, and the next append adds to its end; without the clear the second row
    // would begin with the C1W values again.
    v.clear();
    append_values(v, std::span<const double>(sed.C2W.data(), 7));
    out.put(format_layout(VALUES, v));
    out.put(layout(RULE));
}

// Diameters print in millimetres in both unit systems. Only the dry specific weight is converted,
// and the two headings differ in that unit alone.
void size_classes(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    const bool metric = s.opts.METRIC;
    out.put(free_line(""));
    constexpr const char* N_CLASSES = "('Number of particle size classes:',I3)";
    constexpr const char* HEAD_SI =
        "(33X,'Geometric  Dry specific',/,'Class     DRL',9X,'DRU',10X,'mean        weight',/,'  #       (mm)',8X,'(mm)',9X,'(mm)',7X,'(kg/m^3)')";
    constexpr const char* HEAD_EN =
        "(33X,'Geometric  Dry specific',/,'Class     DRL',9X,'DRU',10X,'mean        weight',/,'  #       (mm)',8X,'(mm)',9X,'(mm)',7X,'(lb/ft^3)')";
    constexpr const char* RULE = "(56('-'))";
    constexpr const char* ROW = "(I3,4(1X,ES12.4))";
    out.put(layout(N_CLASSES, sed.NF));
    out.put(layout(metric ? HEAD_SI : HEAD_EN));
    out.put(layout(RULE));
    for (int k = 1; k <= sed.NF; ++k) {
        // A class weight of zero or less means that none was given for the class, and the general
        // value GAMDSF is shown in its place.
        const double gam = sed.SGGAM(k) > 0.0 ? sed.SGGAM(k) : sed.GAMDSF;
        // The mean is geometric: limits of 0.0625 and 0.25 mm give the square root of 0.015625,
        // which is 0.125 mm, where an arithmetic mean would give 0.156.
        out.put(layout(ROW, k, sed.DRL(k), sed.DRU(k), std::sqrt(sed.DRL(k) * sed.DRU(k)),
                       metric ? gam * LBFT3_TO_KGM3 : gam));
    }
    out.put(layout(RULE));
}

// Prints, layer by layer, the share of each size fraction at every section, in blocks of at most
// ten fractions. The headings and rules are repeated for each block, so every block can be read by
// itself.
void bed_material(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    const int nf = sed.NF;
    out.put(free_line(""));
    constexpr const char* HEAD = "('Percentage of bed material for each size fraction and for ','each cross section')";
    constexpr const char* N_LAYERS = "('Number of bed layers:',I3)";
    constexpr const char* LAYER = "('Section    Bed material size fraction for each group,',' layer #',I3)";
    // The first fraction number ends in column 10, above the units digit of the first F7.1 value
    // in ROW, and each further number is 7 columns on. The two layouts must be changed together.
    constexpr const char* COLUMNS = "('   #   ',I3,9(I7))";
    constexpr const char* RULE = "(77('-'))";
    constexpr const char* ROW = "(I4,1X,10F7.1)";
    out.put(layout(HEAD));
    out.put(layout(N_LAYERS, sed.NLAYER));
    std::vector<LayoutArg> v;
    for (int l = 1; l <= sed.NLAYER; ++l) {
        out.put(layout(LAYER, l));
        // Ten fractions fit a line; fractions 11 and 12 follow in a block of their own,
        // so that every share stands under its fraction number.
        for (int k0 = 1; k0 <= nf; k0 += 10) {
            // With 12 fractions the first block runs from 1 to min(12, 10) = 10 and the second
            // from 11 to min(12, 20) = 12, so the last block is short and never reads past NF.
            const int k1 = std::min(nf, k0 + 9);
            v.clear();
            for (int k = k0; k <= k1; ++k) v.emplace_back(k);
            out.put(format_layout(COLUMNS, v));
            out.put(layout(RULE));
            for (int i = 1; i <= s.dims.NSEC; ++i) {
                v.clear();
                v.emplace_back(i);
                // PLAYER holds shares of one, indexed by section, layer and fraction; the factor
                // turns 0.125 into 12.5 percent.
                for (int k = k0; k <= k1; ++k) v.emplace_back(100.0 * sed.PLAYER(i, l, k));
                out.put(format_layout(ROW, v));
            }
            out.put(layout(RULE));
        }
    }
}

// Gives the coefficients for every station, where sediment_options shows station 1 only. Both
// arrays are read without a check for empty, so they must hold NSEC entries. Deposition comes
// before scour, the reverse of the order in that earlier block.
void recovery_factors(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
    out.put(free_line(""));
    constexpr const char* HEAD = "('Nonequilibrium recovery factors for each cross section')";
    constexpr const char* COLUMNS = "('Station #   Location      Deposition       Scour')";
    constexpr const char* RULE = "(53('-'))";
    constexpr const char* ROW = "(I4,4X,3(ES13.4,2X))";
    out.put(layout(HEAD));
    out.put(layout(COLUMNS));
    out.put(layout(RULE));
    for (int i = 1; i <= s.dims.NSEC; ++i)
        out.put(layout(ROW, i, s.geometry.STA(i) * lf, sed.DEPOF(i), sed.SCOURF(i)));
    out.put(layout(RULE));
}

// Prints all six COHES columns for every station, in the order described at cohesive_options and
// with the same scaling: pf on columns 1, 2, 3 and 5 only. COHES needs a row for each of the NSEC
// stations here.
void cohesive_sections(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    const bool metric = s.opts.METRIC;
    const double pf = metric ? PSF_TO_PA : 1.0;
    out.put(free_line(""));
    constexpr const char* HEAD = "('Cohesive sediment transport parameters for each section')";
    constexpr const char* COLUMNS = "('Station     STDEP      STPERO      STMERO      ERMASS','      ERSTME      ERLIM')";
    constexpr const char* UNITS_SI = "('   #        (Pa)        (Pa)        (Pa)       (1/hr)','      (Pa/hr)      (%)')";
    constexpr const char* UNITS_EN = "('   #      (lb/ft^2)   (lb/ft^2)   (lb/ft^2)    (1/hr)','    (lb/ft^2/hr)   (%)')";
    constexpr const char* RULE = "(78('-'))";
    constexpr const char* ROW = "(I4,4X,5(ES12.4),0P,F8.1)";
    out.put(layout(HEAD));
    out.put(layout(COLUMNS));
    out.put(layout(metric ? UNITS_SI : UNITS_EN));
    out.put(layout(RULE));
    for (int i = 1; i <= s.dims.NSEC; ++i)
        out.put(layout(ROW, i, sed.COHES(i, 1) * pf, sed.COHES(i, 2) * pf, sed.COHES(i, 3) * pf, sed.COHES(i, 4),
                       sed.COHES(i, 5) * pf, sed.COHES(i, 6)));
    out.put(layout(RULE));
}

// REPTI calls this only when CV_GIVEN is set, and RCURV is then read for every station. The radius
// is held in feet and scaled for metric output.
void curvature(ModelState& s)
{
    auto& out = s.files.out;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    out.put(free_line(""));
    constexpr const char* HEAD1 = "(22X,'Radius of curvature for each section')";
    constexpr const char* HEAD2 = "(22X,'                    Radius of')";
    constexpr const char* HEAD3_SI = "(22X,'  Station #       curvature (m)')";
    constexpr const char* HEAD3_EN = "(22X,'  Station #       curvature (ft)')";
    constexpr const char* RULE = "(22X,36('-'))";
    constexpr const char* ROW = "(22X,I8,11X,ES12.4)";
    out.put(layout(HEAD1));
    out.put(layout(HEAD2));
    out.put(layout(metric ? HEAD3_SI : HEAD3_EN));
    out.put(layout(RULE));
    for (int i = 1; i <= s.dims.NSEC; ++i) out.put(layout(ROW, i, s.sedin.RCURV(i) * lf));
    out.put(layout(RULE));
}

// Lists just the flagged sections, with their mixing type. It does its own check for an empty
// list, so REPTI can call it unconditionally.
void transmissive(ModelState& s)
{
    auto& out = s.files.out;
    auto& geo = s.geometry;
    bool any = false;
    for (int i = 1; i <= s.dims.NSEC; ++i) any = any || geo.TRANSM(i);
    // Leaves before the heading is written, so a run without transmissive sections shows no empty
    // table.
    if (!any) return;
    constexpr const char* HEAD = "(26X,'Transmissive cross sections')";
    // The slash starts a new record, so this single layout writes both the column titles and the
    // rule beneath them.
    constexpr const char* COLUMNS = "(26X,'   Station #       Type',/,26X,27('-'))";
    constexpr const char* MIXING = "(26X,I9,9X,'MIXING')";
    constexpr const char* NO_MIX = "(26X,I9,9X,'NO MIX')";
    constexpr const char* RULE = "(26X,27('-'))";
    out.put(layout(HEAD));
    out.put(layout(COLUMNS));
    for (int i = 1; i <= s.dims.NSEC; ++i)
        if (geo.TRANSM(i)) out.put(layout(geo.TRMIX(i) ? MIXING : NO_MIX, i));
    out.put(layout(RULE));
}

// The four columns of MRCON are the left, right, lower and upper constraints, in that order. All
// four are lengths held in feet, so each one takes the factor lf.
void minimization(ModelState& s)
{
    auto& out = s.files.out;
    auto& outc = s.outc;
    const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
    constexpr const char* HEAD = "(/,20X,'MINIMIZATION PARAMETERS')";
    constexpr const char* COLUMNS1 = "('Station      Left          Right         Lower         ','Upper')";
    constexpr const char* COLUMNS2 = "('    #      constraint    constraint    constraint    ','constraint')";
    constexpr const char* RULE = "(65('-'))";
    constexpr const char* ROW = "(I5,2X,4(2X,ES12.4))";
    out.put(layout(HEAD));
    out.put(layout(COLUMNS1));
    out.put(layout(COLUMNS2));
    out.put(layout(RULE));
    for (int i = 1; i <= s.dims.NSEC; ++i)
        out.put(layout(ROW, i, outc.MRCON(i, 1) * lf, outc.MRCON(i, 2) * lf, outc.MRCON(i, 3) * lf, outc.MRCON(i, 4) * lf));
    out.put(layout(RULE));
}

// Prints the lower and upper limit of each station, held in feet. REPTI calls it only for a
// sediment run with HAS_LM set.
void limits(ModelState& s)
{
    auto& out = s.files.out;
    auto& sed = s.sedin;
    const double lf = s.opts.METRIC ? FT_TO_M : 1.0;
    constexpr const char* HEAD = "(/,5X,'SCOUR AND DEPOSITION LIMITS')";
    constexpr const char* COLUMNS1 = "('Station       Lower         Upper')";
    constexpr const char* COLUMNS2 = "('    #      constraint    ','constraint')";
    constexpr const char* RULE = "(37('-'))";
    constexpr const char* ROW = "(I5,2X,2(2X,ES12.4))";
    out.put(layout(HEAD));
    out.put(layout(COLUMNS1));
    out.put(layout(COLUMNS2));
    out.put(layout(RULE));
    for (int i = 1; i <= s.dims.NSEC; ++i) out.put(layout(ROW, i, sed.CLOWER(i) * lf, sed.CUPPER(i) * lf));
    out.put(layout(RULE));
}

// Lists the stations that have a lateral inflow, each with the name of its file. Stations without
// one are skipped, so the station numbers in the table may have gaps.
void lateral_inflows(ModelState& s)
{
    auto& out = s.files.out;
    auto& hydro = s.hydro;
    constexpr const char* HEAD = "(/,18X,'LATERAL INFLOW INFORMATION')";
    constexpr const char* COLUMNS = "('Station     Lateral inflow file name')";
    constexpr const char* RULE = "(80('-'))";
    constexpr const char* ROW = "(I5,7X,A68)";
    constexpr const char* END = "(/)";
    out.put(layout(HEAD));
    out.put(layout(COLUMNS));
    out.put(layout(RULE));
    for (int i = 1; i <= s.dims.NSEC; ++i) {
        // An index of zero marks a station with no lateral inflow.
        if (hydro.LATIDX(i) == 0) continue;
        // The name is cut or padded to exactly 68 characters for the A68 field; with I5 and 7
        // blanks the row is then 80 columns, the width of the rule. A longer path loses its end in
        // the report, while the stored name is untouched.
        std::string name = hydro.LATFILE(i).substr(0, 68);
        name.resize(68, ' ');
        out.put(layout(ROW, i, name));
    }
    out.put(layout(END));
}

} // namespace

// Computes megabytes from the run dimensions by formula; nothing is measured. The coefficients are
// counts kept by hand and must follow any change to the model's arrays. With 100 sections, MAXPTS
// 97, 3 tubes, 10 fractions and 1000 steps, there are 132720 reals, 20800 integers and 8100
// characters, which gives 1154293 bytes or about 1.10 MB.
double memory_estimate(const ModelState& s)
{
    // The dimensions are taken as doubles, so the products below cannot overflow an int on large
    // runs.
    const double n = s.dims.NSEC;
    const double np = s.dims.MAXPTS + 3;
    const double nt = s.dims.NSTUBE;
    const double nf = s.dims.NF;
    const double steps = s.run.NTS;
    // Counts of the model's arrays by shape: per station, per point, per subdivision,
    // per tube, per tube and fraction, per layer and fraction, per step.
    const double reals = 40.0 * n + 7.0 * n * np + 2.0 * n * 10.0 + 9.0 * n * (nt + 1.0) + 4.0 * n * nt * nf +
                         3.0 * n * 10.0 * nf + 6.0 * np * nf + 12.0 * nf + 5.0 * steps;
    const double ints = 8.0 * n + 2.0 * n * np;
    const double chars = 81.0 * n;
    // Weighs reals at 8 bytes, integers at 4 and characters at 1, adds a constant 1233 bytes, and
    // divides by 1048576 to get megabytes.
    return (reals * 8.0 + ints * 4.0 + chars + 1233.0) / (1024.0 * 1024.0);
}

// Writes to the dbg file, not to the report that the other tables go to.
void memory_box(ModelState& s)
{
    auto& dbg = s.files.dbg;
    dbg.line("");
    constexpr const char* HEAD = "(17X,'******** Memory allocated for this run ********')";
    // Every row of the box is 47 characters wide after the indent, so the right border stays
    // straight. Here that is 41 of text, 4 for the number and 2 for the border; a wider number
    // field must take its columns from the dots.
    constexpr const char* SECTIONS = "(17X,'* Number of cross sections:..............',I4,' *')";
    constexpr const char* POINTS = "(17X,'* Number of points per cross section:....',I4,' *')";
    constexpr const char* FRACTIONS = "(17X,'* Number of particle size fractions:......',I3,' *')";
    constexpr const char* TUBES = "(17X,'* Number of stream tubes:..................',I2,' *')";
    constexpr const char* MEMORY = "(17X,'* Memory allocated (MBytes):.....',ES12.5,' *')";
    constexpr const char* FOOT = "(17X,'***********************************************')";
    dbg.put(layout(HEAD));
    dbg.put(layout(SECTIONS, s.dims.NSEC));
    dbg.put(layout(POINTS, s.dims.MAXPTS));
    dbg.put(layout(FRACTIONS, s.dims.NF));
    dbg.put(layout(TUBES, s.dims.NSTUBE));
    dbg.put(layout(MEMORY, memory_estimate(s)));
    dbg.put(layout(FOOT));
    dbg.line("");
}

// Writes the whole summary; the order of the calls is the order of the report. Run control,
// printout control, the section table, the transmissive list and the memory box are handled in
// every run. The sediment tables need SEDOPT equal to "YES", and some also need their own flag:
// ICOHES above zero, CV_GIVEN or HAS_LM. These conditions guard more than the layout, since the
// table functions read their arrays for every station without checking that they are filled. The
// input must therefore be complete before this is called.
void REPTI(ModelState& s)
{
    auto& out = s.files.out;
    // The comparison is exact, so a lower case or padded value counts as a run without sediment.
    const bool sediment = s.run.SEDOPT == "YES";
    const auto& sed = s.sedin;
    out.put(free_line(""));
    constexpr const char* TITLE = "('* * * * * * *   SUMMARY OF INPUT PARAMETERS   * * * * * * *')";
    out.put(layout(TITLE));
    out.put(free_line(""));
    run_control(s);
    parameter_summary(s);
    if (sediment) sediment_options(s);
    if (sediment && sed.ICOHES > 0) cohesive_options(s);
    output_control(s);
    section_table(s);
    if (sediment) {
        weights(s);
        size_classes(s);
        bed_material(s);
        recovery_factors(s);
        if (sed.ICOHES > 0) cohesive_sections(s);
        if (sed.CV_GIVEN) curvature(s);
    }
    transmissive(s);
    if (s.outc.IMINIM) minimization(s);
    if (sediment && sed.HAS_LM) limits(s);
    if (s.dims.NLAT > 0) lateral_inflows(s);
    memory_box(s);
}

} // namespace torven
