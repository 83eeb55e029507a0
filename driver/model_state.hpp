#pragma once
// The one shared state of a model run. Every routine takes it by reference and names the
// groups it touches. Arrays are 1-based, station first. All quantities are held in English
// units (ft, ft^3/s, tons, days, deg F); metric input is converted on reading and metric
// reports convert on writing.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/common.hpp"

namespace torven {

struct NetcdfLib;

// Physical constants. Each formula family keeps the gravity it was derived with.
inline constexpr double GRAV_STEP = 32.2;        // ft/s^2, standard-step velocity heads and Froude numbers
inline constexpr double GRAV_CRIT = 32.175;      // ft/s^2, critical flow, momentum, shear velocity
inline constexpr double TWO_GRAV_NORMAL = 64.35; // ft/s^2, 2g of the normal-depth energy balance
inline constexpr double EIGHT_GRAV_DW = 257.4;   // ft/s^2, 8g of Darcy-Weisbach conveyance
inline constexpr double GRAV_SUBMERGED = 53.08875; // ft/s^2, (s - 1) g of quartz (s = 2.65, g = 32.175)
inline constexpr double GRAV_PARKER = 9.81;     // m/s^2, Parker's gravel formula (SI units)
inline constexpr double MANNING_K = 1.486;       // ft^(1/3)/s, English Manning factor
inline constexpr double RHO_WATER = 1.94;        // slug/ft^3
inline constexpr double WALL_ELEV = 99999.0;     // ft, top of the section end walls
inline constexpr double GAMMA_SOLID = 165.4313;  // lb/ft^3, specific weight of the sediment grains
inline constexpr double NO_STAGE = 0.001;        // ft, stages at or below it mean "no water surface"
inline constexpr double GRAV_NETWORK = 32.2;     // ft/s^2, the network model: momentum, Froude numbers, structure heads
inline constexpr double GAMMA_NETWORK = 62.4269; // lb/ft^3, specific weight of water in the network model

// Unit conversions from the exact definitions of the units. Metric reports convert with the
// English-to-metric factor, metric input with its exact inverse, so that metric values
// read from the input are reported as written.
inline constexpr double FT_TO_M = 0.3048;                          // m per ft, report lengths
inline constexpr double FT2_TO_M2 = FT_TO_M * FT_TO_M;             // m^2 per ft^2, report areas
inline constexpr double CFS_TO_CMS = FT_TO_M * FT_TO_M * FT_TO_M;  // m^3 per ft^3, report discharges and volumes
inline constexpr double TON_TO_TONNE = 0.90718474;                 // t per short ton of 2000 lb, report loads
inline constexpr double LB_TO_KG = 0.45359237;                     // kg per pound (mass)
inline constexpr double PSF_TO_PA = LB_TO_KG * 9.80665 / FT2_TO_M2; // Pa per lb/ft^2 (47.880259), report stresses
inline constexpr double LBFT3_TO_KGM3 = LB_TO_KG / CFS_TO_CMS;     // kg/m^3 per lb/ft^3 (16.018463), report specific weights
inline constexpr double M_TO_FT = 1.0 / FT_TO_M;                   // metric input lengths
inline constexpr double CMS_TO_CFS = 1.0 / CFS_TO_CMS;             // metric input discharges
inline constexpr double TONNE_TO_TON = 1.0 / TON_TO_TONNE;         // metric input sediment loads
inline constexpr double PA_TO_PSF = 1.0 / PSF_TO_PA;               // metric input stresses
inline constexpr double KGM3_TO_LBFT3 = 1.0 / LBFT3_TO_KGM3;       // metric input specific weights

struct Console {
    std::istream* in = nullptr;  // answers to the file-name prompt
    std::ostream* out = nullptr; // banner, prompt, progress bar
    std::ostream* err = nullptr; // one line for each warning and for the stop of a run (none: on out)
    int NWARN = 0;               // warnings of the run so far
};

// Open files of the run, by the channel numbers the reports are known by.
struct Files {
    LineFile input;         // channel 2: the input data file
    std::string LINE;       // current significant input line, 80 columns
    int NLINE = 0;          // physical input lines read so far
    bool READING = false;   // the records of the input file are being read: a stop names line NLINE
    int STATION = 0;        // station whose records are being read (0: none), for the warnings
    std::string EXPECTING;  // identifier of the record the reader requires next, for the end-of-file message
    std::string LATNAME;    // lateral-inflow file being read (empty: none), for the console line of a stop
    long LATLINE = 0;       // line of it last read
    TextFile out;           // channel 3: main report .OUT
    TextFile dbg;           // channel 99: diagnostic file .DBG
    TextFile tal;           // channel 77: time log .TAL
    TextFile qdb;           // channel 88: step table .QDB
    TextFile xpl;           // channel 8: cross-section plot file .XPL
    TextFile wpl;           // channel 9: thalweg and water-surface plot file .WPL
    TextFile sed;           // channel 33: sediment detail file .SED
    ScratchStream scratch1; // channel 1: section headers and run counts from the reader
    ScratchStream scratch4; // channel 4: trial geometry of the minimization check
    ScratchStream geom;     // channel 7: working geometry file (committed section points)
    int IGEO = 7;           // geometry channel that CROSSEC reads and UPDATE writes (7 or 4)
    DirectFile series;      // channel 30: QUP, WSDS, QSIN, TEMPF of every step
    DirectFile latq;        // channel 31: lateral discharges by station and step, ft^3/s
    DirectFile latqs;       // channel 32: lateral sediment by station and step, tons/day
    DirectFile resv;        // channel 34: reservoir series
    TextFile csv;           // <base>.csv: time series of every station and step, for loading
    TextFile budget;        // <base>_budget.csv: sediment budget of the run by fraction

    // Every report file the run writes.
    std::array<TextFile*, 9> reports() { return {&out, &dbg, &tal, &qdb, &xpl, &wpl, &sed, &csv, &budget}; }
};

// Run control of the driver.
struct RunControl {
    std::string INFILE;      // input file name, as given
    std::string FBASE;       // INFILE without its extension
    std::string EXEPATH;     // path of the running executable
    std::string PARAMFILE;   // file of named parameters (--params), applied after the deck is read
    std::string SEDOPT = "YES"; // "YES" or "NO" (no sediment transport)
    int NTS = 0;             // number of time steps
    int NITRQS = 1;          // sediment sub-steps per time step
    double DTDAYS = 0.0;     // days, length of one time step
    double DTSUB = 0.0;      // days, length of one sediment sub-step
    std::string TIMEUNIT = "day"; // unit of the step length on record IT: day, hou, min, sec
    int IPRINT = 0;          // shared printout level of the current step (-2: print nothing)
    int PRLEVEL = 0;         // printout level of record PR
    int NPRINT = 1;          // print interval in time steps
    int NXPLOT = 0;          // cross-section plot interval in steps, 0 = none
    int NWPLOT = 0;          // thalweg plot interval in steps, 0 = none
    int IDS = 0;             // station where the downstream stage is imposed
    std::string QQTYPE;      // kind of discharge table (record QQ)
    std::string SSTYPE;      // kind of downstream boundary (record SS)
    int IT = 0;              // current time step
    int NPASS = 1;           // hydraulic passes per step (2 with tributary storage)
    int IPASS = 1;           // current pass, counted down to 1
    double TIME = 0.0;       // days, elapsed at the end of step IT
    double QUP = 0.0;        // ft^3/s, upstream discharge of the step
    double WSDS = 0.0;       // ft, downstream stage of the step
    double QSIN = 0.0;       // tons/day, inflowing sediment of the step
    double TEMPF = 0.0;      // deg F, water temperature of the step
    Array1<double> QLAT;     // ft^3/s, lateral inflow entering at each station this step (at a
                             //    tributary station the tributary exchange, once it is known)
    Array1<double> QLATIN;   // ft^3/s, lateral inflow of record LI entering at each station this step
    Array1<double> QLATSV;   // ft^3/s, copy of QLAT before the passes
    Array1<double> WSOLD;    // ft, water surface after the hydraulics of the pass
    Array1<double> WSPREV;   // ft, tributary-station stage at the end of the previous step
    Array1<double> WSNOW;    // ft, tributary-station stage now
    Array1<double> QBASE;    // ft^3/s, discharge of each station from the upstream and lateral inflows
    int KMARK = 0;           // progress marks shown
};

// Dimensions fixed by the input.
struct Dimensions {
    int NSEC = 0;    // stations
    int MAXPTS = 50; // largest number of surveyed points per section
    int NF = 0;      // size fractions
    int NSTUBE = 3;  // stream tubes
    int NLAT = 0;    // stations with a lateral-inflow file
    int NTRIB = 0;   // stations with tributary storage
};

// One named change of the --params file, as applied: for the echo in the reports.
struct ParamEntry {
    int LINE = 0;           // line of the file
    std::string NAME;       // parameter name, lower case
    int FIRST = 0;          // first section or fraction it applies to (0: no range)
    int LAST = 0;           // last one
    double VALUE = 0.0;     // factor, or ft for the stage offset
};

// The named changes of the --params file, in the order of the file.
struct Parameters {
    std::vector<ParamEntry> ENTRIES;
};

// Run-wide options of the title, control and roughness records.
struct Options {
    std::array<std::string, 4> TITLE; // title lines (a fourth slot takes the extras)
    bool METRIC = false;     // metric input and reports
    bool YXORDER = false;    // XS pairs given as (elevation, lateral coordinate)
    int IOPTFR = 1;          // friction-slope averaging 1..4
    std::string EQROUGH = "MANNING "; // roughness equation name
    int IROUGH = 1;          // 1 Manning, 2 Chezy, 3 Darcy-Weisbach
    int IUNSTEADY = 1;       // 1 steady standard step, 2 and 3 unsteady solvers
    double DTU = 0.0;        // hours, time step of the unsteady solver
};

// Cross-section geometry. Point index j: 1 header, 2 left wall, 3..N+2 surveyed points,
// N+3 right wall.
struct Geometry {
    Array1<double> STA;     // ft, location of the section along the reach
    Array1<int> NPOINTS;    // surveyed points of the section
    Array2<double> XPT;     // ft, lateral coordinate of point j
    Array2<double> YPT;     // ft, elevation of point j
    Array2<double> RPT;     // roughness (n, C or f) of the segment ending at point j
    Array1<int> NDIVI;      // roughness subdivisions of the section, 1..9
    Array2<double> XDIV;    // ft, right boundary of subdivision k (k = 1..10)
    Array1<double> RNMAIN;  // main-channel roughness
    Array1<double> ZMIN;    // ft, lowest surveyed elevation
    Array1<double> ZMAX;    // ft, highest surveyed elevation
    Array1<double> THALWEG; // ft, lowest elevation among the points of roughness below 1.0
    Array1<int> ISWITCH;    // control switch of the section in the current profile
    Array1<int> ITYP;       // control type of the section in the current profile, 0 or 1
    Array1<int> ISWITCH0;   // control switch as given, the one the working geometry file keeps
    Array1<int> ITYP0;      // control type as given, the one the working geometry file keeps
    Array1<double> CLOSS;   // expansion/contraction loss coefficient
    Array1<int> TRANSM;     // 1: transmissive section
    Array1<int> TRMIX;      // 1: transmissive section with mixing
    Array1<double> DEPW;    // ft, depths at the successive wet points (scratch, MAXPTS+3)
    Array1<double> DXNEXT;  // ft, distance to the next section downstream (last: to the one above)
    Array1<double> DXSEC;   // ft, reach length represented by the section
    Array1<double> BSLOPE;  // -, bed slope between the section and its upstream neighbour
    Array1<long> GEOVER;    // -, stamp of the last change to the section's points; a result cached
                            //    for a section is stale once its stamp has moved (points_changed)
    long GEOSTAMP = 0;      // -, stamps handed out so far: each change takes the next, so a stamp
                            //    is never reused, even after a trial's stamps are set back;
                            //    setting them back moves it on too (restore_stamps)
};

// Hydraulic properties of one section at one stage, as GEOMTRY computes them.
struct SectionProps {
    double AREA = 0.0;      // ft^2, flow area
    double WPER = 0.0;      // ft, wetted perimeter
    double HRAD = 0.0;      // ft, hydraulic radius
    double HDEPTH = 0.0;    // ft, hydraulic depth AREA / TWIDTH
    double CONV = 0.0;      // ft^3/s, total conveyance
    double TWIDTH = 0.0;    // ft, top width
    double ALPHA = 1.0;     // kinetic-energy coefficient (when HAS_ALPHA)
    double YCENT = 0.0;     // ft, depth-moment sum over area
    double XLEFT = 0.0;     // ft, left water edge
    double XRIGHT = 0.0;    // ft, right water edge
    bool HAS_ALPHA = false; // the segment conveyances, and so ALPHA, were computed
};

// Between two stages at which some segment of a section changes state (dry, partly wet or
// drowned; the wet width of a partly wet segment at its floor or beyond), every property of
// the section is a polynomial of the stage: a band of the section's stage table holds those
// polynomials in u = stage - LO, for the stages above LO up to the next band's LO.
struct alignas(64) StageBand {
    double LO = 0.0;        // ft, the stage below the band
    int NWET = 0;           // surveyed segments wet in the band: the first NWET of the section's SEG
    unsigned char SUBS = 0; // bit k set: subsection k (0 main channel, 1 left, 2 right overbank) has wet area
    bool BUILT = false;     // the polynomials are made (LO and NWET are made with the table)
    bool REGULAR = false;   // false: a segment with friction is wet over less than its floor width, or
                            //    the edges of a wet stretch cross; its properties come from the points
    struct Subsection {
        double A[3] = {};   // ft^2, area: c0 + c1 u + c2 u^2
        double P[2] = {};   // ft, wetted perimeter: c0 + c1 u
    };
    Subsection S[3];        // the main channel first, the one every band has
    double W[2] = {};       // ft, top width summed over the separate wet stretches
    double XLL[2] = {};     // ft, left edge of the last wet stretch (0 0: none)
    double XR[2] = {};      // ft, right edge of the last wet stretch (0 0: none)
    double XL[2] = {};      // ft, left edge of the first wet stretch
    double M[4] = {};       // ft^3, depth moment of the wet area (cubic)
};

// A surveyed segment of a section, for the kinetic-energy coefficient, which sums over the
// wet segments: partly wet at depth d over its lower end, its area is HS d^2 and its velocity
// at unit energy slope V f(d); drowned at height h over its mean elevation, DX h and W f(h);
// f(x) = x^(2/3) under Manning, sqrt(x) under Chezy and Darcy-Weisbach.
struct StageSegment {
    double YLOW = 0.0;      // ft, elevation of the lower end
    double YHIGH = 0.0;     // ft, elevation of the upper end
    double YMID = 0.0;      // ft, mean elevation of the two ends
    double HS = 0.0;        // -, half the run over the rise (each at least 0.0001 ft)
    double DX = 0.0;        // ft, run
    double V = 0.0;         // velocity per f(depth) while partly wet
    double W = 0.0;         // velocity per f(height) when drowned (0 for a segment of no length)
};

// A segment of a section (from point j-1 to point j) as the bands of its table read it.
struct StageEdge {
    double XA = 0.0, YA = 0.0; // ft, point j-1
    double XB = 0.0, YB = 0.0; // ft, point j
    double RUN = 0.0;       // -, run over rise, each at least 0.0001 ft: wet width per depth of a partly wet segment
    double Q = 0.0;         // -, sqrt(1 + RUN^2): wetted perimeter per depth
    double DX = 0.0;        // ft, run
    double PF = 0.0;        // ft, length
    double R = 0.0;         // its roughness
    double V = 0.0, W = 0.0; // as in StageSegment (surveyed segments)
    double LOWY = 0.0;      // ft, the lower of YA and YB
    bool SET = false;       // made: a segment of the same ends and roughness takes it as it is
    bool MAIN = false;      // its roughness is the main channel's
    bool WALL = false;      // an end wall, without friction
};

// Stage tables of every section, made for its points as its stamp GEOVER gave them; a
// section whose stamp has moved since is evaluated from its points.
struct StageTables {
    Array2<StageBand> BAND;     // per section, the bands from the lowest point up
    Array1<int> NBAND;          // bands of the section
    Array2<StageSegment> SEG;   // per section, its surveyed segments by lower end
    Array2<StageEdge> EDGE;     // per section, its segments from the left wall to the right (j = 3..N+3 at 1..N+1)
    Array1<long> VER;           // GEOVER the table was made for (-1: none)
    Array1<double> RNMAIN;      // main-channel roughness it was made with
    Array2<double> LOW;         // ft, per section, the lower stage of each band (as in BAND)
    Array2<double> SUBK;        // per section, conveyance per area at unit radius of its main channel,
                                //    left and right overbank (as in StageSegment::CF)
    Array2<int> ZORD;           // per section, the sources of its band stages in rising order, as last
                                //    sorted (0..N-1 the points, N.. the floors' ends of the segments)
    Array1<int> NZORD;          // sources in ZORD (0: none)
    Array1<int> ZORDN;          // points of the section when ZORD was sorted
    Array2<int> SEGORD;         // per section, the point ending each segment of SEG, as last sorted
    Array1<int> NSEGORD;        // segments in SEGORD (0: none)
    Array1<double> ZB, ZB2;     // ft, scratch of each thread: the stages where segments change state
                                //    and, after them, those stages by source
    Array1<int> ZI, ZI2;        // scratch of each thread: sources of the stages
    Array1<int> ROOM;           // bands a section's table needs where the tables had room for fewer (0: none)
    int IROUGH = 0;             // roughness equation it was made with
};

// Section hydraulics at the current stage (the last GEOMTRY call of each section).
struct Hydraulics {
    Array1<double> AREA;    // ft^2, flow area
    Array1<double> WPER;    // ft, wetted perimeter
    Array1<double> HRAD;    // ft, hydraulic radius
    Array1<double> CONV;    // ft^3/s, total conveyance
    Array1<double> TWIDTH;  // ft, top width
    Array1<double> ALPHA;   // kinetic-energy coefficient
    Array1<double> YCENT;   // ft, depth-moment sum over area
    Array1<double> XLEFT;   // ft, left water edge
    Array1<double> XRIGHT;  // ft, right water edge
    Array2<double> ACUM;    // ft^2, cumulative area to point j
    Array2<double> PCUM;    // ft, cumulative wetted perimeter to point j
    Array2<double> TCUM;    // ft, cumulative top width to point j
    Array2<double> KCUM;    // ft^3/s, cumulative conveyance to point j, scaled to CONV
    Array1<double> QSEC;    // ft^3/s, discharge (of one tube after the tube division)
    Array1<double> WSEL;    // ft, water-surface elevation
    Array1<double> WSEC;    // ft, critical water-surface elevation
    Array1<double> YC;      // ft, critical depth WSEC - THALWEG
    Array1<double> SLOPEC;  // -, critical slope (Q/K)^2 at the critical stage
    Array1<double> WSEN;    // ft, normal water-surface elevation (99999.0: none)
    Array1<double> YN;      // ft, normal depth (999.9: none)
    Array1<double> YDEP;    // ft, flow depth WSEL - THALWEG
    Array1<double> FROUDE;  // -, Froude number (NSEC+1 entries; the last repeats NSEC)
    Array1<double> WSEQ;    // ft, sequent elevation of the supercritical stage last computed
    Array1<double> YSEQ;    // ft, sequent depth of that stage
    Array1<double> EGL;     // ft, energy-grade-line elevation
    int NCTRL = 0;                 // controls registered by the last profile computation
    Array1<int> CTRLSEC;           // section of each registered control
    Array1<std::string> CTRLTYPE;  // 10-character type name of each registered control
};

// Lateral inflows, tributary storage, discharge series and the downstream boundary.
struct Hydrology {
    Array1<int> LATIDX;            // ordinal of the lateral inflow at each station, 0 for none
    Array1<std::string> LATFILE;   // name of the lateral-inflow file of each station
    Array1<int> LATLINE;           // input line of the LI record of each station
    Array1<int> TRIBIDX;           // ordinal of the tributary at each station, 0 for none
    Array1<double> TRIBA;          // ft^(3-B), tributary storage V = A (h - C)^B
    Array1<double> TRIBB;          // exponent B of the tributary storage
    Array1<double> TRIBC;          // ft, stage below which the tributary stores nothing
    std::vector<double> QSTEP;     // ft^3/s, upstream discharge of each step (as read)
    std::vector<double> WSSTEP;    // ft, downstream stage of each step (stage tables)
    std::vector<double> QDAM2;     // ft^3/s, second discharge series of the reservoir, per step
    int TLCOUNT = 0;               // count of record TL, kept as read
    bool IRESV = false;            // reservoir routing at the downstream end
    bool RATING = false;           // rating curves give the stages (no downstream stage series)
    int IRCAP = 0;                 // steps between recomputations of the reservoir tables
    double WSDAM = 0.0;            // ft, stage at the dam
    double RSTGMIN = 0.0;          // ft, minimum stage at the dam
    double RSTGMAX = 0.0;          // ft, maximum stage at the dam
    int NRATING = 0;               // rating curves read (record NC)
    Array1<double> RATA;           // rating coefficient a of each station (-1: no curve)
    Array1<double> RATB;           // rating exponent b
    Array1<double> RATC;           // ft, rating offset c; stage = a Q^b + c
    Array2<double> LATMX;          // share of the lateral inflow entering each tube, by ordinal
    Array1<int> LATNDISCH;         // discharges of the lateral gradation table, by ordinal
    Array2<double> LATQD;          // ft^3/s, those discharges (ordinal, 1..10)
    Array3<double> LATPF;          // share of each fraction (ordinal, discharge, fraction)
};

// Reservoir routing at a dam at the downstream end: the routed pool and its stage-volume
// table. Table entry 0 (the pool reaching past section 1) is held apart from entries
// 1..NSEC.
struct Reservoir {
    double RSTAGE = 0.0;    // ft, stage at the dam (the initial stage of record HR, then routed)
    double RVOL = 0.0;      // ft^3, pool volume
    double QINRES = 0.0;    // ft^3/s, inflow to the pool in the step
    double QOUT = 0.0;      // ft^3/s, outflow at the dam in the step
    double QENTER = 0.0;    // ft^3/s, discharge reaching the first pool section from upstream
    int IDAM = 0;           // most downstream section with its lowest point at or above RSTAGE
    int IFULL = 1;          // 0: the table has entry 0, 1: it starts at entry 1
    double ZR0 = 0.0;       // ft, stage of table entry 0
    double VR0 = 0.0;       // ft^3, pool volume of table entry 0
    Array1<double> ZR;      // ft, stage of table entry k
    Array1<double> VR;      // ft^3, pool volume of table entry k
    Array1<double> ACOEF;   // -, share of each pool section in the pool surface
};

// Settings and boundary series of the unsteady solvers, in the order read.
struct UnsteadyInput {
    bool HAS_FL = false;           // an FL group was given
    int FLN = 0;                   // integer of record FL
    double F1V = 0.0;              // ft, stage of record F1
    int F1N = 0;                   // integer of record F1
    double QA0 = 0, QB0 = 0;       // ft^3/s, record F2
    double DQAU = 0, DQBU = 0;     // ft^3/s, record F3
    double QAMX = 0, QBMX = 0;     // ft^3/s, record F4
    int NHLD1 = 0, NHLD2 = 0;      // record F5
    double DQAD = 0, DQBD = 0;     // ft^3/s, record F6
    double QAEN = 0, QBEN = 0;     // ft^3/s, record F7
    double RCA = 0, RCB = 0, RCH0 = 0; // rating parameters of record F8, as read
    bool HAS_UT = false;           // a UT group was given
    int IBCUP = 0;                 // upstream boundary type
    std::vector<double> TBCUP;     // hours, times of the upstream series
    std::vector<double> VBCUP;     // ft^3/s, upstream discharges
    int IBCDN = 0;                 // downstream boundary type
    double DATUM = -1.0;           // ft, datum of record D0 (-1 when not given)
    std::vector<double> TBCDN;     // first column of the downstream series (time, or Q for type 3)
    std::vector<double> VBCDN;     // second column (stage or discharge)
    std::vector<double> WBCDN;     // third column (types 4 and 9)
};

// Sediment records: transport equation, fractions, bed material and their options.
struct SedimentInput {
    int ISED = 0;                  // transport equation 1..15
    int NALT = 14;                 // active-layer thickness parameter
    bool IRESDEP = false;          // reservoir deposition option
    double GARDEA = 40.0;          // parameter A of Garde's equation
    double GARDEB = 2.0;           // parameter B of Garde's equation
    double TSCOEF = 300.0;         // parameter of the Tsinghua equation
    int SELIM = 999999;            // largest deposition of a fraction per step, in diameters
    std::vector<double> WASHR;     // percent, wash load of each step (equation 9)
    bool WASHR_VARIES = false;     // wash load given step by step (records S1)
    bool HAS_NE = false;           // reach-wide non-equilibrium coefficients given
    bool HAS_N0 = false;           // per-station non-equilibrium coefficients given (records N0)
    Array1<double> DEPOF;          // non-equilibrium coefficient for deposition, per station
    Array1<double> SCOURF;         // non-equilibrium coefficient for scour, per station
    std::array<double, 3> N1VAL{}; // option code and two values of the last N1 record
    Array1<double> ALPHAD;         // deposition factor by fraction (record NA)
    Array1<double> ALPHAS;         // scour coefficient by fraction (record NA)
    int NNA = 0;                   // NA records read
    std::array<double, 7> C1W{};   // Exner weights C1WP, C2WP, C3WP, C1WPD, C2WPD, C1WPU, C2WPU
    std::array<double, 7> C2W{};   // capacity weights C1Q, C2Q, C3Q, C1QD, C2QD, C1QU, C2QU
    std::string QSKIND;            // "QS" (series), "QR" (rating) or "EQUI" (equilibrium inflow)
    std::vector<double> QSSTEP;    // tons/day, inflowing sediment of each step (record QS)
    double QRA = 0.0;              // tons/day per (ft^3/s)^QRB, sediment rating coefficient
    double QRB = 0.0;              // sediment rating exponent
    std::vector<double> TEMPSTEP;  // deg F, water temperature of each step
    int NF = 0;                    // size fractions
    double GAMDSF = 0.0;           // lb/ft^3, dry specific weight of deposits (record SF)
    double SEDVOL = 12.089611053466797; // ft^3 of solids per ton
    Array1<double> DRL;            // mm, lower class limit of each fraction
    Array1<double> DRU;            // mm, upper class limit of each fraction
    Array1<double> SGGAM;          // lb/ft^3, dry specific weight of each class (record SG)
    bool HAS_SL = false;           // SL records given
    Array2<double> SLFAC;          // factor on the dry specific weights, by station and fraction
    Array2<double> GAMDS;          // lb/ft^3, dry specific weight of deposits by station and fraction
    int NLAYER = 1;                // bed layers
    std::string BEDFORM;           // "SD", "SC" or "NB": how the bed material was given
    Array3<double> PLAYER;         // share of each fraction by station, layer and fraction
    Array2<double> ZLAYB;          // ft, bottom elevation of each layer by station and layer
    bool HAS_SW = false;           // SW records given
    Array2<double> SWGAM;          // lb/ft^3, initial dry specific weight by layer and fraction
    bool HAS_CD = false;           // consolidation switched on (CD under reservoir routing)
    std::array<double, 2> CDVAL{}; // lb/ft^3, deposit-density values of record CD
    int ICOHES = 0;                // cohesive option of record CS: > 0 on; < 0 off, silt left to the formulas
    Array2<double> COHES;          // per station: STDEP, STPERO, STMERO (lb/ft^2), ERMASS (1/h), ERSTME (lb/ft^2/h), ERLIM (%)
    std::array<double, 6> CHVAL{300.0, 6000.0, 3.281e-6, 1.0, 1.0, 5.0}; // CS1, CS2 (mg/l), M, N, k, l
    double CFACTOR = 1.0;          // transport parameter in [0,1]
    int NDISCH = 0;                // discharges of the inflow gradation table
    std::array<double, 10> QDISCH{}; // ft^3/s, those discharges
    Array2<double> PFIN;           // share of each fraction by table discharge and fraction
    bool HAS_I1 = false;           // one gradation table per step (records I1)
    std::vector<int> I1NDISCH;     // per step: discharges of the step's table
    std::vector<double> I1QD;      // per step: 10 discharges, ft^3/s (step-major)
    std::vector<double> I1PF;      // per step: 10 x NF shares (step-major)
    bool CV_GIVEN = false;         // record CV present (the summary lists the radii)
    bool HAS_CV = false;           // curvature given and more than one tube: sediment exchange between tubes on
    Array1<double> RCURV;          // ft, radius of curvature of each station
    double ANGABOVE = 89.9 * 3.14159265358979323846 / 180.0; // rad, angle of repose above water
    double ANGBELOW = 89.9 * 3.14159265358979323846 / 180.0; // rad, angle of repose below water
    bool HAS_LM = false;           // scour and deposition limits given
    Array1<double> CLOWER;         // ft, lowest bed elevation of each station
    Array1<double> CUPPER;         // ft, highest bed elevation of each station
};

// Output control and the minimization request of the closing records.
struct OutputControl {
    std::string XPLOTTXT = "NO PLOTTING IS REQUESTED"; // cross-section plot text
    std::string WPLOTTXT = "NO PLOTTING IS REQUESTED"; // water-surface plot text
    bool IMINIM = false;           // stream-power minimization requested
    int NMIN = 1;                  // minimization interval in steps
    Array2<double> MRCON;          // ft, left, right, lower, upper constraints by station
    Array2<int> MRSET;             // 1 where the station's MR record gave that constraint
};

// Stream tubes of every section (NSEC x NSTUBE; boundaries NSEC x NSTUBE+1).
struct Tubes {
    Array2<double> XT;      // ft, lateral coordinate of tube boundary m
    Array2<double> TA;      // ft^2, tube flow area
    Array2<double> TP;      // ft, tube wetted perimeter
    Array2<double> TW;      // ft, tube top width
    Array2<double> TR;      // ft, tube hydraulic radius
    Array2<double> TV;      // ft/s, tube mean velocity
    Array2<double> TS;      // -, tube energy slope
    Array2<double> TK;      // ft^3/s, tube conveyance
    Array2<double> THT;     // ft, lowest bed elevation of the tube
    Array2<double> DINT;    // ft, water depth at the left boundary of the tube (tube 1: at its right)
};

// Particle parameters of the size fractions and the water, at the step's temperature.
struct Particles {
    Array1<double> DMM;     // mm, representative diameter of each fraction
    Array1<double> DFT;     // ft, the same diameter
    Array1<double> FALLV;   // ft/s, fall velocity
    Array1<double> DSTAR;   // -, dimensionless diameter
    Array1<double> TAUCR;   // lb/ft^2, critical bed shear stress
    Array1<double> UCRS;    // ft/s, critical shear velocity for suspension
    double TEMP = 20.0;     // deg C, water temperature
    double VISC = 1.0e-5;   // ft^2/s, kinematic viscosity of water
    double GAMMAW = 62.4;   // lb/ft^3, specific weight of water
    double DMINNC = 0.0625; // mm, smallest diameter the non-cohesive formulas treat
};

// What a transport formula reads and writes for one tube at one section.
struct Capacity {
    double CRH = 0.0;       // ft, weighted hydraulic radius
    double CSLOPE = 0.0;    // -, weighted energy slope
    double CVEL = 0.0;      // ft/s, weighted velocity
    double CAREA = 0.0;     // ft^2, weighted area
    double CWIDTH = 0.0;    // ft, width used by the formulas
    double CQ = 0.0;        // ft^3/s, tube discharge CVEL x CAREA
    Array1<double> PB;      // share of each fraction in the bed material available for transport
    Array1<double> PACT;    // active-layer composition, for characteristic diameters
    Array1<double> GAMD;    // lb/ft^3, dry specific weight of deposits of each fraction
    Array1<double> QSI;     // tons/day, capacity of each fraction (already times PB)
    Array1<double> QSUSP;   // tons/day, suspended part of the zone formula's capacity
    Array1<double> QBED;    // tons/day, bed part of the zone formula's capacity
    Array1<double> QSSCALE; // -, factor on the capacity of each fraction (--params; empty: 1)
    double TAUSCALE = 1.0;  // -, factor on the critical shear stress of the formulas (--params)
    // The last characteristic diameter found, kept with everything it was found from (the
    // shares, the class limits, the fraction F) so that a tube whose composition has not
    // changed since the last capacity call gets it without the logarithms.
    Array1<double> DKEY;    // shares, then upper and lower class limits (mm) it was found for
    double DKEYF = -1.0;    // -, its fraction F (-1: none kept)
    double DKEPT = 0.0;     // mm, the diameter
    double DPOWX = 0.0;     // -, exponent of the kept power of it (0: none)
    double DPOW = 0.0;      // mm^DPOWX, that power
};

// Working values of Parker's gravel formula for the current tube, set by PRK_INIT.
struct ParkerState {
    Array1<double> PSI;     // -, psi = -log2 of each fraction's diameter in mm
    Array1<double> DELTA;   // -, each fraction's diameter over DSG
    double DSG = 0.0;       // mm, geometric mean diameter of the bed surface
    double SIGMA = 0.0;     // psi units, geometric standard deviation of the bed surface
    double PHISG0 = 0.0;    // -, Shields number of DSG over the reference 0.0386
};

// Sediment loads carried between sections and tubes during a sediment sub-step, the
// sediment sources of the step and the run's accumulated budget.
struct SedimentLoads {
    Array1<double> QSUPT;   // tons per sub-step, sediment entering each tube at the upstream boundary
    Array2<double> QSUPF;   // ft^3 per sub-step, the same by tube and fraction
    Array2<double> QSOUT;   // tons per sub-step, total load leaving each section and tube (NSEC x NSTUBE)
    Array3<double> QSF;     // ft^3 per sub-step, load leaving section I in tube J, by fraction
    Array3<double> QSCAP;   // ft^3 per sub-step, capacity of section I, tube J, by fraction
    Array3<double> QSIT;    // tons/day, capacity by section, tube and fraction (for the reports)
    Array2<double> DZT;     // ft, bed change of tube J at section I in the sub-step (+ deposition)
    Array2<std::string> CHDIR; // direction of that change: "VERTICAL", "LATERAL " or "NO CHNGE"
    Array2<double> POROS;   // -, porosity of the active layer of tube J at section I
    Array2<double> QLATS;   // tons per sub-step, lateral sediment entering station I, by fraction
    Array2<double> QTRIBS;  // tons per sub-step, sediment released (+) or stored (-) by the tributary at station I
    Array2<int> IWIDEN;     // 1: scour of tube J at section I applies as widening (minimization)
    Array2<int> INARROW;    // 1: deposition of tube J at section I applies as narrowing (minimization)
    Array1<char> CHGSGN;    // '+' where the last minimization check found the section gaining sediment, else '-'
    Array1<double> ACCDEPT; // tons, deposited at each station since the start of the run
    Array2<double> ACCDEPF; // ft^3 (bulk), deposited at station I since the start, by fraction
    Array2<double> EXITF;   // tons, left the reach since the start, by fraction K and tube J
    Array1<double> ACCLOAD; // tons, load that passed each station in the sub-step
    Array1<double> SEDIN;   // tons, entered the reach since the start (upstream, lateral, tributary), by fraction
    Array1<double> DEPOSF;  // tons, deposited in the reach since the start, by fraction
    int NDISCH = 0;         // discharges of the current inflow gradation table
    std::array<double, 10> QDISCH{}; // ft^3/s, those discharges
    Array2<double> PFIN;    // share of each fraction by table discharge (current inflow table)
    Array1<double> PF;      // share of each fraction in the inflow of the step
};

// Silt and clay under the cohesive option: which fractions settle and erode as cohesive
// sediment, and the cohesive load entering each tube of the section being routed.
struct Cohesive {
    int ICS2 = 0;           // last cohesive fraction: fractions 1..ICS2 (finer than 0.0625 mm, and always 1)
    bool ICLAY = false;     // a cohesive fraction is clay (finer than 0.004 mm)
    int ICLAY2 = 0;         // last clay fraction: clay is fractions 1..ICLAY2
    Array2<double> QINCS;   // tons/day, load entering tube J of the section, by fraction
};

// Bed material: the three layers of every point, and the tube values of the section being
// routed. Point index j as in the geometry (3..N+2 surveyed points).
struct BedLayers {
    Array3<double> PPT;     // -, share of fraction k in the active layer at point j of station I
    Array3<double> APT;     // ft, thickness of fraction k in the active layer at the point
    Array3<double> SPT;     // ft, thickness of fraction k in the storage layer at the point
    Array2<double> ATUBE;   // ft, thickness of fraction k in the active layer of tube J
    Array2<double> STUBEA;  // ft, thickness of fraction k in the storage layer of tube J
    Array2<double> PACTT;   // -, active-layer composition of tube J
    Array2<double> PUNDER;  // -, composition of the underlying bed under tube J
    Array1<double> SDEP;    // ft, total storage thickness of tube J during its routing
    double ALTH = 0.0;      // ft, active-layer thickness of the tube being treated
    double DEPMAX = 0.0;    // ft, largest deposit of one fraction in one sub-step there
};

// Working values of the routing of one section, by tube (and fraction).
struct RoutingWork {
    Array1<double> QIN;     // tons per sub-step, total load entering the tube
    Array2<double> QINF;    // ft^3 per sub-step, load entering the tube by fraction
    Array1<double> QCAPUP;  // ft^3 per sub-step, capacity upstream for the tube being routed
    Array2<double> PIN;     // -, composition of the entering load
    Array1<double> RHW;     // ft, hydraulic radius weighted over the reach of the section
    Array1<double> TWW;     // ft, top width weighted over the reach of the section
    Array1<double> BEDA;    // ft^2, bed area of the tube over the reach of the section
    Array1<double> SOLID;   // -, solid share of the deposit, 1 - porosity
    Array2<double> QLATX;   // ft^3 per ft, exchange with the neighbouring tubes, by fraction
    Array1<double> DZF;     // ft, bed change of each fraction
    Array2<double> SETTLED; // ft^3 of solids the bed of tube J took up (+) or gave (-), by fraction
    Array2<double> BULK;    // ft^3 of deposit the points of tube J took up (+) or gave (-), by fraction
    Array2<double> XFLUX;   // ft^3 per ft, exchange across the left interface of tube J (+ into J)
    // The bed change of a tube, tried before it is booked: the layers of the tube as they
    // were before the mixing, so that it can be mixed again once the points have said what
    // they take, and the points of the section as they were before a width change is tried.
    Array1<double> ATSAVE;  // ft, ATUBE of the tube before the mixing, by fraction
    Array1<double> STSAVE;  // ft, STUBEA of the tube before the mixing, by fraction
    Array1<double> PTSAVE;  // -, PACTT of the tube before the mixing, by fraction
    double SDSAVE = 0.0;    // ft, SDEP of the tube before the mixing
    Array1<double> XSAVE;   // ft, lateral coordinates of the section's points before a width change
    Array1<double> DYPT;    // ft, rise of each point of the section in the change being made
    Array1<double> FILLZ;   // ft, level tube J was filled to under the reservoir deposition option (WALL_ELEV: not filled)
};

// Automatic control of the bed-change steps. A sediment sub-step runs in shorter pieces
// where the bed would outrun the frozen hydraulics of the step (the bed-wave number, or a
// bed change that is a large share of the depth), with the profile, the tubes and so the
// capacities computed again on the moved bed between the pieces as they become due; the
// routing of a section runs in shorter parts where one part would bury or strip much of
// a tube's active layer. What it measured of the bed's pace and what it did are kept
// here from piece to piece and step to step (a restart takes the whole group).
struct StepControl {
    bool ON = true;              // off (word FIXED on record IT): the sub-steps as given, on the step's one profile
    double LAYERSHARE = 0.25;     // -, largest gross change of a tube in one part of a section's routing, over its ALTH
    double DEPTHSHARE = 0.1;     // -, largest bed change of a tube between two profiles, over the tube's depth
    double WAVEMAX = 0.5;        // -, largest bed-wave number of a tube between two profiles
    double WAVEFLOOR = 0.0005;    // -, bed change over a sub-step, over the depth, below which a tube's bed-wave number is let be
    int MAXPIECES = 128;         // pieces a sub-step takes at most
    int MAXPARTS = 256;          // parts the routing of a section takes at most in one piece
    // The bed's pace, per section and tube, from the last probe and the last piece.
    Array2<double> CAPRATE;      // ft/day, thickness the tube's capacity would lay over its reach in a day
    Array2<double> SENS;         // -, -dln(capacity)/dln(depth) of the tube at its discharge
    Array2<double> DZRATE;       // ft/day, size of the tube's bed change in the last piece, per day
    Array2<double> LAYERRATE;    // 1/day, gross change of the tube's active layer in the last piece, over ALTH, per day
    double QPROBE = -1.0;        // ft^3/s, upstream discharge at the last probe of the capacities (-1: none yet)
    Array1<double> PROBEIN;      // tons/day, capacity of the tube above in the probe, by tube
    double NEARNESS = 0.0;       // -, largest share of a limit the bed's pace reached since the last probe
    // The profile the pieces use, and what the bed did since it was computed.
    Array2<double> DEPTH;        // ft, hydraulic depth of the tube at the profile
    Array1<double> FRFACTOR;     // -, |1 - Fr^2| of the section at the profile, held above FR_FLOOR
    Array2<double> WAVEACC;      // -, bed-wave number of the tube since the profile
    Array2<double> DZACC;        // ft, bed change of the tube since the profile (+ up)
    // The piece under way.
    double SHARE = 1.0;          // -, share of the sub-step it covers
    bool SPLIT = false;          // the sub-step under way runs in more than one piece
    bool LASTPIECE = true;       // it is the last piece of its sub-step
    double PARTSHARE = 1.0;      // -, share of the piece the part of a section's routing under way covers
    // Sums over the pieces of a split sub-step, for its reports.
    Array2<double> QSOUTSUM;     // tons, load leaving section I in tube J over the pieces
    Array2<double> DZTSUM;       // ft, bed change of tube J at section I over the pieces
    Array1<double> OUTSUM;       // ft^3 of solids, outflow of the reach by fraction over the pieces
    // The step's sediment inputs for a whole sub-step, shared out to its pieces.
    Array1<double> QSUPTSUB;     // tons per sub-step, by tube
    Array2<double> QSUPFSUB;     // ft^3 per sub-step, by tube and fraction
    Array2<double> QLATSSUB;     // tons per sub-step, by station and fraction
    Array2<double> QTRIBSSUB;    // tons per sub-step, by station and fraction
    Array1<double> QTUBE;        // ft^3/s, discharge of one tube at each station for the sub-steps of the step
    // The routing of a section in parts: the whole piece's inputs and the parts' sums, by tube and fraction.
    Array2<double> QINFALL;      // ft^3, load entering the tube over the piece
    Array1<double> QINALL;       // tons, the same in total
    Array2<double> PARTQSF;      // ft^3, load leaving
    Array2<double> PARTCAP;      // ft^3, capacity
    Array2<double> PARTSET;      // ft^3 of solids the bed took
    Array2<double> PARTBULK;     // ft^3 of deposit (bulk) the points took
    Array2<double> PARTQSIT;     // tons/day, capacity, summed over the parts
    Array1<double> PARTDZT;      // ft, bed change of the tube
    // The bed at the start of the run, for the message of a run that fails.
    Array1<double> ZLOW0;        // ft, lowest point of each section
    // What the control did: since the last printed step (STEP...) and over the run (RUN...).
    int STEPSUBS = 0, RUNSUBS = 0;         // sub-steps run in more than one piece
    long STEPPIECES = 0, RUNPIECES = 0;    // pieces of those sub-steps
    int STEPWAVE = 0, RUNWAVE = 0;         // profiles renewed for the bed-wave number
    int STEPDEPTH = 0, RUNDEPTH = 0;       // profiles renewed for the bed change over the depth
    long STEPROUTES = 0, RUNROUTES = 0;    // routings of a section run in parts
    long STEPPARTS = 0, RUNPARTS = 0;      // parts of those routings
    int STEPCAPPED = 0, RUNCAPPED = 0;     // pieces or routings held to the largest number of pieces or parts
    Array1<int> RENEWAT;         // per station: renewals it called for over the run
    Array1<int> PIECEAT;         // per station: sub-steps it split over the run
    Array1<int> PARTAT;          // per station: routings run in parts over the run
    Array1<int> STEPRENEWAT, STEPPIECEAT, STEPPARTAT; // the same since the last printed step
    int FROMSTEP = 1;            // first step the next report of the control covers
    int CAUSE = 0;               // station that set the pieces of the sub-step under way (0: none)
    bool CAUSEWAVE = false;      // it did so for the bed-wave number (else for the bed change)
};

// Working values of the normal-depth searches of one profile, by section: the bounds are
// found section after section, and the searches from them may then run side by side.
struct NormalSearch {
    Array1<int> STATUS;     // 0: the bed does not fall, 1: no root below the bounds tried, 2: bracketed
    Array1<double> ZU;      // ft, upper bound of the bracket
    Array1<double> GU;      // -, residual of the uniform-flow balance there
    Array1<char> ALPHA;     // 1: the kinetic-energy coefficients were wanted at the bound
};

// What the critical-depth search keeps of a section at a stage: the properties of its
// residual.
struct CriticalRung {
    bool SET = false;     // the rung holds a stage
    double Z = 0.0;       // ft, the stage
    double AREA = 0.0;    // ft^2
    double TWIDTH = 0.0;  // ft, AREA / HDEPTH
    double ALPHA = 1.0;   // kinetic-energy coefficient
    double CONV = 0.0;    // ft^3/s
};

// What the normal-depth search keeps of a section at a stage and of its upstream neighbour
// at the parallel stage.
struct NormalRung {
    bool SET = false;       // the rung holds a stage
    bool HAS_ALPHA1 = false; // ALPHA1 was computed
    bool HAS_PARTNER = false; // the neighbour's properties were computed
    bool HAS_ALPHA2 = false; // ALPHA2 was computed
    double Z = 0.0;         // ft, the stage of the section
    double A1 = 0.0, K1 = 0.0, ALPHA1 = 1.0; // ft^2, ft^3/s, -: the section
    double A2 = 0.0, K2 = 0.0, ALPHA2 = 1.0; // the neighbour at the parallel stage
    // The loss gradient of the balance goes as the square of the discharge, for a given ratio
    // of the neighbour's discharge to the section's.
    int LOSSPAIR = 0;        // LOSSQ holds: 0 no, 1 for the section alone, 2 paired with its neighbour
    double LOSSQ = 0.0;      // 1/(ft^3/s)^2, loss gradient over the square of the section's discharge
    double QRATIO = 0.0;     // -, the discharges' ratio LOSSQ was made for (paired)
};

// What the steady profile keeps between its computations. Every entry belongs to the points
// of its section as they were when it was made (GEOVER) and is dropped once they change.
struct ProfileCache {
    // The properties of each section at the last stage a standard step ended at (with the
    // kinetic-energy coefficient): the known section of the next step and the final pass
    // find them there.
    Array1<double> LASTZ;           // ft, the stage (NaN: none)
    Array1<SectionProps> LASTP;     // the properties there
    Array1<long> LASTVER;           // GEOVER of the section they were made for
    // What the critical-depth search of each section keeps of the stages it visits whatever
    // the flow (its upper bounds, bound n at rung n, and its first halvings, halving m at rung
    // 3 + m), and the same for the normal-depth search, with the upstream neighbour at the
    // parallel stage in the section's own row: the searches of different sections write
    // different rows, and the critical search of a section writes apart from its normal one.
    static constexpr int NRUNG = 19;
    Array2<CriticalRung> RUNGC;
    Array1<long> RUNGVERC;          // GEOVER the section's critical rungs were made for
    Array2<NormalRung> RUNGN;
    Array1<long> RUNGVERN;          // GEOVER of the section when its normal rungs were made
    Array1<long> RUNGVERU;          // GEOVER of its upstream neighbour then
    Array2<double> BREAKZ;          // ft, distinct point elevations of each section, ascending
    Array1<int> NBREAK;             // number of them
    Array1<long> BREAKVER;          // GEOVER they were found for (-1: never)
    long PREPSTAMP = -1;            // GEOSTAMP when every section was last brought up to date
    int PREPSEC = 0;                // NSEC then
    // The last critical and normal depths found for each section, the discharges they were
    // found for, and the slope and curvature there of the residual's logarithmic form: the
    // first guesses of the next searches (which find the same stage from any guess, so that
    // a guess outlives a change of the section's points).
    Array1<double> GUESSQC, GUESSZC; // ft^3/s and ft, critical
    Array1<double> GUESSDC, GUESSCC; // 1/ft and 1/ft^2
    Array1<double> GUESSQN, GUESSZN; // ft^3/s and ft, normal
    Array1<double> GUESSDN, GUESSCN; // 1/ft and 1/ft^2
    Array1<long> GUESSVERC;         // GEOVER of the section at its last critical search (-1: none)
    Array1<long> GUESSVERN;         // GEOVER of the section at its last normal search (-1: none)
    // Profiles computed on the present points, for a computation that repeats the inputs of
    // one of them exactly: those inputs, and what it left in the section results and
    // controls. All of them are dropped once any section's points change.
    struct KeptProfile {
        std::uint64_t HASH = 0;     // digest of the inputs
        std::vector<double> INPUTS; // discharges, entry stages, control switches and types, options
        std::vector<double> OUT;    // the stages, depths, Froude numbers and controls it found
        std::vector<std::string> NAMES; // type names of the controls it registered
        long USED = 0;              // profile computation that last used it
        long LAST = 0;              // last time step that may take it again
    };
    static constexpr std::size_t PROFILE_BYTES = 64u << 20; // memory the kept profiles may take
    std::vector<KeptProfile> PROFILES;
    std::vector<long> PROFVER;      // GEOVER of every section when the kept profiles were made
    std::vector<double> NEXTIN;     // the inputs of the computation under way
    long NPROF = 0;                 // profile computations so far
    long NREUSED = 0;               // of them, those answered by a kept profile
    bool REUSE = true;              // a repeated computation takes the kept profile (false: computes afresh)
    bool ROOTS = false;             // the profile under way may stop its searches at the root within tolerance
    // Which time steps repeat the boundary values of another, from the run's boundary series
    // (made at the first profile of the time loop): per step, whether an earlier one had the
    // same values, and the last later one that may take its profile (0: none). A profile no
    // later step can take is not kept; without a plan (a reservoir routes its stage) every
    // profile is.
    bool PLANNED = false;
    bool REPEATS = false;           // some step keeps its profile for another or takes one (or no plan: a pool)
    std::vector<char> EARLIER;
    std::vector<int> LATER;
};

// One figure of a CSV row with the value it shows: a figure that repeats the one of the
// step before (the thalweg of a fixed bed, a profile computed again for the same discharge
// and stage) is copied instead of being formatted again.
struct CsvCell {
    std::uint64_t bits = 0;    // bit pattern of the value shown, in report units
    bool set = false;          // the text holds a value
    unsigned char size = 0;    // characters of the text
    char text[40] = {};        // shortest text that reads back as the value (and room to write it)
};

// Rows of the CSV time series: the hydraulics of the step, kept until the bed of the step
// is known. The main thread gathers the figures of a step, in report units, into one of the
// slots; the rows are formatted and written from the slots in step order, by the helper
// thread when the run has one. The main thread leaves the text fields alone.
struct SeriesOutput {
    static constexpr int NHYD = 7;
    static constexpr int NCOL = 11; // figures after the location: 7 hydraulic, 4 sediment
    Array2<double> HYDROW;  // per station: discharge ft^3/s, stage ft, thalweg ft, EGL ft, velocity ft/s, Froude, top width ft
    bool SEDIMENT = false;  // the table has the sediment columns
    Array1<double> THAL0;   // ft, thalweg of each station at the start of the run
    Array1<double> SEDOUT;  // tons, load leaving each station during the step's sub-steps
    Array1<double> SEDIN;   // tons, load entering each station (from upstream and the side) during them
    Array1<double> PMIX;    // -, width-weighted active-layer composition of the section being written
    // Slots: steps gathered and not yet written, at most. Enough of them let the main thread
    // run ahead through a stretch of cheap steps (repeated profiles) without waiting.
    int NSLOT = 0;
    int NUSED = 1;          // slots the run uses: NSLOT with the helper thread, 1 without
    std::vector<Array2<double>> FIG; // per slot, station and column: the figures of a step, report units
    std::vector<int> SLOTIT;         // time step of each slot
    std::vector<double> SLOTTIME;    // days, elapsed time at the end of that step
    std::vector<long> TICKET;        // helper job that writes the slot
    long NGATHERED = 0;     // steps gathered so far (main thread)
    long NWRITTEN = 0;      // steps written so far (the writing thread)
    Array1<std::string> STATION; // ",station,location," text of each station's rows
    std::string STEP;       // "step,time" text of the rows of the current step
    std::string ROW;        // text of the rows of the step being written
    Array2<CsvCell> CELLS;  // per station and figure, the text last written
};

// What the command line asks of the result files beyond the reports.
struct ResultOptions {
    bool NETCDF = false;        // --netcdf: the time series also as <base>.nc
    std::string SAVEFILE;       // --save-state FILE: the state file ("" none); "{step}" stands for the step
    std::vector<int> SAVESTEPS; // steps at whose end the state is written (empty: the last step)
    std::string RESTART;        // --restart FILE: the state file the run continues from ("" none)
};

// The NetCDF time series <base>.nc while it is written: the file and its variables.
struct NetcdfSeries {
    int NCID = -1;              // the open file (-1: none)
    int VTIME = -1, VSTEP = -1; // time and step of every record
    std::array<int, SeriesOutput::NCOL> VCOL{}; // the figures of the CSV columns after the location
    int VPTIME = -1, VPSTEP = -1; // time and step of the bed records (the start and every printed step)
    int VNPT = -1, VBEDZ = -1, VBEDX = -1; // points, their elevations and lateral coordinates, ft or m
    long NREC = 0;              // time records written
    long NPREC = 0;             // bed records written
    std::vector<double> BUF;    // report units, one variable of one bed record
    std::vector<int> IBUF;      // the point counts of one bed record
    // Time records gathered and written to the file a block at a time.
    int NBLOCK = 1;             // records in a block
    int NPEND = 0;              // records gathered and not yet written
    std::vector<double> PTIME;  // days, time of each gathered record
    std::vector<int> PSTEP;     // its step
    std::vector<double> PFIG;   // report units, by column, record and station
};

// Result files beyond the reports: the NetCDF series and the state files.
struct ResultFiles {
    ResultOptions opt;
    std::shared_ptr<NetcdfLib> LIB; // the NetCDF library, once a file of this run has needed it
    NetcdfSeries nc;
    int ITSTART = 0;            // step the time loop starts after: 0, or the step of the state restarted from
};

// ---- Network model of the unsteady flow options ----

// Properties of one part of a network section (left overbank, right overbank, main
// channel or whole section) at one stage.
struct SecProp {
    int ISTATP = 0;       // 0 valid; -1 without wetted perimeter and top width, or without conveyance and area
    double QP = 0.0;      // ft^3/s, discharge through the part
    double WSP = 0.0;     // ft, water-surface elevation
    double KP = 0.0;      // ft^3/s, conveyance
    double RP = 0.0;      // ft, hydraulic radius AP/PP
    double DP = 0.0;      // ft, hydraulic depth AP/TWP
    double VP = 0.0;      // ft/s, mean velocity QP/AP
    double TWP = 0.0;     // ft, top width of the conveying water
    double TIP = 0.0;     // ft, top width of segments without wetted perimeter
    double TAUP = 0.0;    // lb/ft^2, boundary shear stress
    double SFP = 0.0;     // -, friction slope (QP/KP)^2
    double AP = 0.0;      // ft^2, flow area of the conveying water
    double AIP = 0.0;     // ft^2, flow area of segments without wetted perimeter
    double PP = 0.0;      // ft, wetted perimeter
    double ALFP = 0.0;    // -, kinetic-energy coefficient
    double BETP = 0.0;    // -, momentum coefficient
    double YCP = 0.0;     // ft, lateral centroid of the area (first moment while a panel is built)
    double ZCP = 0.0;     // ft, vertical centroid of the area (first moment while a panel is built)
    double DKP = 0.0;     // ft^2/s, rate of change of KP with the stage
    double DTP = 0.0;     // -, rate of change of the top width with the stage
    double DPP = 0.0;     // -, rate of change of the wetted perimeter with the stage
    double QLATP = 0.0;   // ft^3/s, lateral inflow into the cell (whole-section record; kept by INIT_PROP)
    double ZBOT = 0.0;    // ft, bottom elevation of the section (whole-section record; kept by INIT_PROP)
};

// The four property records of a network section, 1-based: left overbank, right
// overbank, main channel, whole section.
struct PropGroup {
    std::array<SecProp, 4> rec;
    SecProp& operator()(int r) { return rec[static_cast<std::size_t>(r - 1)]; }
    const SecProp& operator()(int r) const { return rec[static_cast<std::size_t>(r - 1)]; }
};
inline constexpr int PROP_LEFT = 1;
inline constexpr int PROP_RIGHT = 2;
inline constexpr int PROP_MAIN = 3;
inline constexpr int PROP_WHOLE = 4;

// One cross section of the network model.
struct NetSection {
    std::string XCNAME;     // name, 20 characters
    int NOBS = 0;           // obstruction entries (none in this system)
    int NINEF = 0;          // ineffective-flow entries (none)
    int NLID = 0;           // lid entries (none)
    int NLEV = 0;           // levee entries (none)
    int IPL = 1;            // first point of the active section
    int IPR = 0;            // last point of the active section
    double DXC = 0.0;       // ft, channel distance to the upstream neighbour
    double DXL = 0.0;       // ft, first-overbank distance to the upstream neighbour (0: DXC)
    double DXR = 0.0;       // ft, second-overbank distance to the upstream neighbour (0: DXC)
    double RLC = 0.0;       // ft, channel reach length represented by the section
    double RLL = 0.0;       // ft, first-overbank reach length represented
    double RLR = 0.0;       // ft, second-overbank reach length represented
    double XSTA = 0.0;      // ft, station
    double CEXP = 0.0;      // -, expansion loss coefficient
    double CCON = 0.0;      // -, contraction loss coefficient
    double XCWF = 1.0;      // -, width factor of the section's segments
};

// A boundary of a stream: its type and its table (times in hours and values, or for a
// stage-discharge table discharges and stages; rating and weir parameters in V).
struct BoundaryTable {
    int type = 0;                  // boundary type code of the solvers
    std::vector<double> T;         // first column
    std::vector<double> V;         // second column
    std::vector<double> W;         // third column (weirs)
};

// A lateral inflow of the network: station, stream and hydrograph (hours, ft^3/s).
struct LateralTable {
    int stream = 1;                // stream it enters
    double x = 0.0;                // ft, station where it enters
    std::vector<double> T;         // hours
    std::vector<double> Q;         // ft^3/s
};

// Work arrays of the unsteady solver, created at its first call and kept for the run.
struct NetworkWork {
    bool ready = false;             // arrays created
    Array1<double> RHS;             // right-hand side of the face equations, by face
    Array1<double> DQ;              // solution: discharge correction of each face, ft^3/s
    Array1<double> SUB;             // coefficient of the upstream face's correction
    Array1<double> DIAG;            // coefficient of the face's own correction
    Array1<double> SUP;             // coefficient of the downstream face's correction
    Array1<double> GAM;             // elimination factors of the tridiagonal solve
    Array1<double> D1;              // ft^2 s/ft^3, change of cell area per upstream-face correction
    Array1<double> D2;              // ft^2 s/ft^3, change of cell area per downstream-face correction
    Array1<double> RES;             // ft^2, change of cell area implied by the present discharges
    Array1<int> DRY;                // 1 when the cell is dry
    Array1<int> FILM;               // face whose row holds the cell at its film, 0 none
    Array1<int> HELD;               // cell whose film the face's row holds, 0 none
    Array1<int> FREED;              // 1 once the cell has been let go of its film in the step
    Array1<double> QLAW;            // ft^3/s, discharge the face's own law gives at the present stages
    Array1<int> EDGE;               // 1 for a face at the edge of the water for the step
    Array1<double> SQIT;            // ft^3/s, summed discharge corrections of each iteration of the last step
    double SQ = 0.0;                // ft^3/s, summed discharge corrections of the last iteration
    double SA = 0.0;                // ft^2, summed area changes of the last iteration
    int WORST = 0;                  // face of the largest discharge correction of the last iteration
    Array1<PropGroup> START;        // state at the start of a hydraulic step that is taken again in shorter steps
};

// The network model of the unsteady flow options: created at the unsteady set-up and
// kept for the run. Network section k = 1..NSEC is station k; section NXC closes the arrays.
struct Network {
    int NSTREAM = 1;               // streams
    int NXC = 0;                   // network sections, NSEC + NSTREAM
    int NPMAX = 0;                 // largest number of points of a section
    int NSTRUCT = 0;               // internal structures (none)
    Array1<int> XCUP;              // first network section of each stream
    Array1<int> NXCS;              // network sections of each stream
    Array1<std::string> STRNAME;   // name of each stream, 80 characters
    Array1<NetSection> XCNET;      // the network sections
    Array2<double> XPTU;           // ft, lateral coordinate of point j of section k (k, j)
    Array2<double> YPTU;           // ft, elevation of point j
    Array2<double> RPTU;           // roughness of the segment from point j to j+1
    Array2<double> WPPT;           // ft, wetted perimeter of the segment ending at point j
    Array2<int> IBLK;              // 1 for a point outside the conveying section
    Array1<int> NPTS;              // points of each section
    Array1<double> YLLIM;          // ft, left lateral limit of each section's conveying width
    Array1<double> YRLIM;          // ft, right lateral limit
    Array1<double> ZBLOW;          // ft, lowest bed elevation allowed at each section
    Array1<double> ZBHIGH;         // ft, highest bed elevation allowed
    Array1<BoundaryTable> BCUP;    // upstream boundary of each stream
    Array1<BoundaryTable> BCDN;    // downstream boundary of each stream
    Array1<BoundaryTable> BCST;    // downstream boundary of the initial steady solution
    std::vector<LateralTable> LATTAB; // lateral-inflow tables (none in this system)
    std::array<double, 3> RCPAR{}; // rating a, b, h0 of the scheduled operation (stage = h0 + a Q^b)
    std::array<double, 1> RCONE{}; // single time entry of the operation's rating table
    Array1<PropGroup> PROPNEW;     // state at the end of the hydraulic sub-step
    Array1<PropGroup> PROPOLD;     // state at its start
    double DTH = 1.0;              // hours, hydraulic time step
    int NSUBH = 1;                 // hydraulic sub-steps per model time step
    double THOUR = 0.0;            // hours from the start of the run, start of the sub-step
    int IOPMODE = 0;               // 0 normal boundaries, -1 scheduled operation
    double TEND = 0.0;             // hours, end of the scheduled operation
    double VOLOUT = 0.0;           // ft^3, water that left the reach
    double F1V = -1.0;             // ft, constant downstream stage of the initial solution (<0: none)
    double TOLH = 0.0001;          // convergence tolerance of the solvers
    int MAXITH = 3000;             // iteration limit of the solvers
    int NEWTON = 40;               // Newton iterations of a hydraulic step before it is taken again in shorter steps
    double THETA = 1.0;            // time weighting of the new state
    double GRAVU = GRAV_NETWORK;   // ft/s^2
    double SQ2G = 0.0;             // ft^0.5/s, sqrt(2 GRAVU)
    std::array<double, 4> UCON{};  // 1: Manning factor 1.486; 4: specific weight of water, lb/ft^3
    int ISTOP = 0;                 // result of the last solver call: 0 converged, 1 iteration limit, 2 stage update failed, 3 singular system
    int NOCONV = 0;                // hydraulic steps of the run that did not converge
    int ITERS = 0;                 // iterations of the last solver call
    bool ERRLOG = false;           // the error log is open on the report
    int NERR = 0;                  // errors written to the log
    int ITLAST = 0;                // model step last integrated
    Array1<PropGroup> PROPSTEP;    // state at the start of that step, for a repeated pass
    double VOLSTEP = 0.0;          // ft^3, VOLOUT at the start of that step
    int IOPSTEP = 0;               // IOPMODE at the start of that step
    double TENDSTEP = 0.0;         // hours, TEND at the start of that step
    BoundaryTable UPSTEP, DNSTEP;  // boundary tables at the start of that step
    NetworkWork work;              // solver work arrays
};

// The threads of the run: the main one and, on a machine of two processors, a helper that
// writes the time-series rows and shares the section loops of the profile searches.
struct Threads {
    int NTHREADS = 0;      // threads the run may use, 1 or 2 (0: 2 where the machine has two processors)
    HelperThread helper;   // the second thread, running while the time loop runs on two threads
};

struct ModelState {
    Console console;
    Files files;
    RunControl run;
    Dimensions dims;
    Options opts;
    Parameters params;
    Geometry geometry;
    Hydraulics hyd;
    Hydrology hydro;
    Reservoir res;
    UnsteadyInput uns;
    SedimentInput sedin;
    OutputControl outc;
    Tubes tubes;
    Particles part;
    Capacity cap;
    SedimentLoads loads;
    BedLayers bed;
    RoutingWork work;
    StepControl stepc;
    ParkerState parker;
    StageTables stage;
    ProfileCache pcache;
    NormalSearch nsearch;
    SeriesOutput series;
    ResultFiles results;
    Cohesive cohes;
    Network net;
    Threads threads; // last: its thread ends before the groups its jobs use go away
};

} // namespace torven
