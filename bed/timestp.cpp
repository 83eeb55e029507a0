// One sediment sub-step over the reach: the sections from upstream, the accumulated budget
// of the run and the reports of the step.
#include <algorithm>
#include <vector>

#include "bed/bed.hpp"
#include "geometry/geometry.hpp"
#include "input/input.hpp"
#include "transport/transport.hpp"
#include "tubes/tubes.hpp"

namespace torven {

namespace {

// Lateral coordinates that run backwards (after bank or width changes) are made
// non-decreasing, so that every point belongs to the tubes it lies between.
void order_points(ModelState& s)
{
    // Each coordinate is compared with a left neighbour that has already been raised, so one pass
    // carries the largest value forward: 0, 10, 8, 9 becomes 0, 10, 10, 10. The loop reads and may
    // write entries up to N + 3, so the row must reach that far.
    auto& geo = s.geometry;
    for (int I = 1; I <= s.dims.NSEC; ++I) {
        const int N = geo.NPOINTS(I);
        const auto x = geo.XPT.row(I);
        bool changed = false;
        for (int j = 3; j <= N + 2; ++j) {
            if (x[j - 1] >= x[j] && x[j - 1] != x[j]) {
                x[j] = x[j - 1];
                changed = true;
            }
            if (x[j] >= x[j + 1] && x[j] != x[j + 1]) {
                x[j + 1] = x[j];
                changed = true;
            }
        }
        // Sections already in order skip this call; it is made only when a coordinate has really
        // moved.
        if (changed) points_changed(s, I);
    }
}

// Inflow at the upstream boundary taken as the capacity of the first section, measured
// exactly as the routing of that section measures it, so that the section neither scours
// nor fills under its own capacity. Silt and clay have no capacity to be at equilibrium
// with (what leaves depends on what arrives): they enter as the formula gives them.
void equilibrium_inflow(ModelState& s, double DT)
{
    auto& loads = s.loads;
    auto& cap = s.cap;
    const int nf = s.dims.NF;
    for (int J = 1; J <= s.dims.NSTUBE; ++J) {
        // The arrays in cap are shared by all tubes, so they are reloaded with the bed fractions
        // of tube J before its capacity is computed. Otherwise the tube would be measured with the
        // composition left by the one before it.
        for (int k = 1; k <= nf; ++k) cap.PB(k) = cap.PACT(k) = s.bed.PACTT(J, k);
        if (s.sedin.ISED == 9) GETSEDQ1ST(s, J); // stops: equation 9 needs the inflow it would give
        GETSEDQ(s, DT, 1, J, false);
        double total = 0.0;
        for (int k = 1; k <= nf; ++k) {
            // QSUPF is a volume for the whole sub-step, while QSUPT below is a weight without
            // SEDVOL. With SEDVOL 0.02, QSI 100 and DT 0.5, QSUPF is 1.0 and the fraction adds 50
            // to QSUPT. Code that reads the two has to divide them differently.
            loads.QSUPF(J, k) = s.sedin.SEDVOL * cap.QSI(k) * DT;
            loads.QSCAP(1, J, k) = loads.QSUPF(J, k);
            total += cap.QSI(k);
        }
        loads.QSUPT(J) = DT * total;
    }
}

// Prints the sediment entering each tube as a daily rate, the first size fraction on the tube's
// own line and the others below it. The loads stay in their internal units and are converted only
// in the printed values. DT and SEDVOL must not be zero, since both are divisors here.
void step_heading(ModelState& s, int IT, double DT)
{
    auto& out = s.files.out;
    auto& loads = s.loads;
    const bool metric = s.opts.METRIC;
    const double wf = metric ? TON_TO_TONNE : 1.0;
    const double sedvol = s.sedin.SEDVOL;
    constexpr const char* STARS = "(/,/,10X,62('*'))";
    constexpr const char* TITLE = "(10X,'*',7X,'SEDIMENT ROUTING RESULTS FOR TIME STEP',I8,7X,'*')";
    constexpr const char* STARS_END = "(10X,62('*'),/)";
    out.put(layout(STARS) + layout(TITLE, IT) + layout(STARS_END));
    constexpr const char* IN_HEAD_SI = "(16X,50('-'),/,31X,'INCOMING SEDIMENT PER SIZE FRACTION',/,31X,'SIZE FRACTION      QSED (TONNE/DAY)',/,16X,50('-'))";
    constexpr const char* IN_HEAD_EN = "(16X,50('-'),/,31X,'INCOMING SEDIMENT PER SIZE FRACTION',/,31X,'SIZE FRACTION        QSED (TON/DAY)',/,16X,50('-'))";
    out.put(layout(metric ? IN_HEAD_SI : IN_HEAD_EN));
    constexpr const char* TUBE_SI = "(16X,'Stream tube #',I1,I7,13X,ES12.4)";
    constexpr const char* TUBE_EN = "(16X,'Stream tube #',I1,I7,15X,ES12.4)";
    constexpr const char* FRAC_SI = "(35X,I2,13X,ES12.4)";
    constexpr const char* FRAC_EN = "(35X,I2,15X,ES12.4)";
    constexpr const char* TOTAL_SI = "(34X,'TOTAL',11X,ES12.4)";
    constexpr const char* TOTAL_EN = "(34X,'TOTAL',13X,ES12.4)";
    constexpr const char* RULE = "(16X,50('-'))";
    for (int J = 1; J <= s.dims.NSTUBE; ++J) {
        // Dividing by SEDVOL and DT turns the stored volume back into a weight per day: 1.0 /
        // (0.02 * 0.5) gives 100.
        out.put(layout(metric ? TUBE_SI : TUBE_EN, J, 1, loads.QSUPF(J, 1) / (sedvol * DT) * wf));
        for (int k = 2; k <= s.dims.NF; ++k)
            out.put(layout(metric ? FRAC_SI : FRAC_EN, k, loads.QSUPF(J, k) / (sedvol * DT) * wf));
        // QSUPT is already a weight, so only DT is divided out.
        out.put(layout(metric ? TOTAL_SI : TOTAL_EN, loads.QSUPT(J) / DT * wf));
        out.put(layout(RULE));
    }
}

// A transmissive section passes the load of the section above, with the lateral and
// tributary sediment of its station, without touching its bed.
void pass_through(ModelState& s, int IT, int I, double DT)
{
    auto& loads = s.loads;
    auto& work = s.work;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    const double sedvol = s.sedin.SEDVOL;
    for (int J = 1; J <= nt; ++J) {
        double out = 0.0;
        for (int k = 1; k <= nf; ++k) {
            // The load above is read from QSF as the previous section left it, after any mixing
            // there, so sections must be handled in increasing order. The first section has none
            // above it and takes the boundary supply.
            const double above = I == 1 ? loads.QSUPF(J, k) : loads.QSF(I - 1, J, k);
            // A withdrawal cannot take more than arrives. With 5 coming from above and a source of
            // -8, added becomes -5 and the load passed on is 0, never negative.
            const double added = std::max(tube_sources(s, I, J, k), -above);
            const double q = above + added;
            // SEDIN counts, as weight, only what enters the reach from outside. The boundary
            // supply is therefore added at section 1 alone; further down, the load from above has
            // already been counted and only the local sources are new.
            loads.SEDIN(k) += ((I == 1 ? above : 0.0) + added) / sedvol;
            // Capacity is set equal to the load, so the section shows neither excess nor shortage.
            loads.QSF(I, J, k) = loads.QSCAP(I, J, k) = work.QINF(J, k) = q;
            loads.QSIT(I, J, k) = q / (sedvol * DT);
            out += q;
        }
        loads.QSOUT(I, J) = out / sedvol;
        loads.CHDIR(I, J) = "NO CHNGE";
        loads.DZT(I, J) = 0.0;
    }
    // Mixing shares each fraction equally among the tubes: loads of 6, 3 and 0 become 3, 3 and 3.
    // The sum must be complete before any tube is overwritten, hence two loops. Only QSF and QSOUT
    // take the mixed values; QSCAP, QINF and QSIT keep those from before.
    if (s.geometry.TRMIX(I)) {
        for (int k = 1; k <= nf; ++k) {
            double sum = 0.0;
            for (int J = 1; J <= nt; ++J) sum += loads.QSF(I, J, k);
            for (int J = 1; J <= nt; ++J) loads.QSF(I, J, k) = sum / nt;
        }
        // Each tube carries on the sum of its mixed fractions, so that the section below
        // finds the composition of what it receives adding up to one.
        for (int J = 1; J <= nt; ++J) {
            double out = 0.0;
            for (int k = 1; k <= nf; ++k) out += loads.QSF(I, J, k);
            loads.QSOUT(I, J) = out / sedvol;
        }
    }
    if (s.run.IPRINT > 2) write_section_tables(s, IT, I, DT, true);
}

// The load leaving each section and tube and its bed change over the sub-step: after a
// sub-step run in pieces, their sums.
void tube_tables(ModelState& s)
{
    auto& out = s.files.out;
    auto& loads = s.loads;
    auto& stc = s.stepc;
    // The sums are chosen by reference, without copying. The direction column has no such choice
    // and is read from loads.CHDIR in both cases.
    const Array2<double>& qsout = stc.SPLIT ? stc.QSOUTSUM : loads.QSOUT;
    const Array2<double>& dzt = stc.SPLIT ? stc.DZTSUM : loads.DZT;
    const bool metric = s.opts.METRIC;
    const double lf = metric ? FT_TO_M : 1.0;
    const double wf = metric ? TON_TO_TONNE : 1.0;
    const double vf = metric ? CFS_TO_CMS : 1.0;
    for (int J = 1; J <= s.dims.NSTUBE; ++J) {
        constexpr const char* STARS = "(/,/,10X,63('*'))";
        constexpr const char* TITLE = "(10X,'*',21X,'STREAM TUBE NO.',I4,21X,'*')";
        constexpr const char* STARS2 = "(10X,63('*'))";
        out.put(layout(STARS) + layout(TITLE, J) + layout(STARS2));
        constexpr const char* HEAD_SI = "(11X,'STA  DISTANCE',11X,'TOTAL LOAD',10X,'CHANGE',3X,'DIRECTION',/,30X,'(TONNE)',5X,'(M**3)',8X,'(M)',/,10X,63('*'))";
        constexpr const char* HEAD_EN = "(11X,'STA  DISTANCE',11X,'TOTAL LOAD',10X,'CHANGE',3X,'DIRECTION',/,31X,'(TONS)',6X,'(FT**3)',6X,'(FT)',/,10X,63('*'))";
        out.put(layout(metric ? HEAD_SI : HEAD_EN));
        constexpr const char* ROW = "(10X,I3,3(ES13.4),F10.3,3X,A)";
        // QSOUT is a weight, and SEDVOL turns it into the volume of the next column: 50 with
        // SEDVOL 0.02 prints as 1.
        for (int I = 1; I <= s.dims.NSEC; ++I)
            out.put(layout(ROW, I, s.geometry.STA(I) * lf, qsout(I, J) * wf, s.sedin.SEDVOL * qsout(I, J) * vf,
                           dzt(I, J) * lf, loads.CHDIR(I, J)));
    }
}

// Prints the running deposition by section, then the sediment that has left the reach by size
// fraction and tube. ACCDEPT and EXITF are held as weights and ACCDEPF as volumes, so each takes
// its own metric factor. One row buffer is reused throughout and must be cleared before each new
// line.
void deposition_tables(ModelState& s)
{
    auto& out = s.files.out;
    auto& loads = s.loads;
    const bool metric = s.opts.METRIC;
    const int nsec = s.dims.NSEC;
    const int nf = s.dims.NF;
    const int nt = s.dims.NSTUBE;
    const double wf = metric ? TON_TO_TONNE : 1.0;
    const double vf = metric ? CFS_TO_CMS : 1.0;
    constexpr const char* RULE = "(80('-'))";
    out.put(layout("(/)"));
    constexpr const char* TITLE = "(16X,'***********************************************',/,16X,'*** ACCUMULATED DEPOSITION FOR WHOLE STREAM ***',/,16X,'***********************************************',/)";
    out.put(layout(TITLE) + layout(RULE));
    constexpr const char* HEAD_SI = "(' STA   ACCU.DEPS.  ACCU DEPS.   ','  ACCU. DEPS. FOR DIFFRNT SIZE GROUPS (M^3)')";
    constexpr const char* HEAD_EN = "(' STA   ACCU.DEPS.  ACCU DEPS.   ','  ACCU. DEPS. FOR DIFFRNT SIZE GROUPS (FT^3)')";
    constexpr const char* UNITS_SI = "(' NO.    (TONNE)      (M^3)  ',4I12)";
    constexpr const char* UNITS_EN = "(' NO.    (TONS)      (FT^3)  ',4I12)";
    out.put(layout(metric ? HEAD_SI : HEAD_EN));
    std::vector<LayoutArg> row;
    for (int k = 1; k <= std::min(4, nf); ++k) row.emplace_back(k);
    out.put(format_layout(metric ? UNITS_SI : UNITS_EN, row));
    out.put(layout(RULE));
    // These sums cover all fractions although the first table shows at most four; the continuation
    // takes its bottom line from them. The vector counts from 0 and the fractions from 1, hence k
    // - 1.
    std::vector<double> sumf(static_cast<std::size_t>(nf), 0.0);
    double sumt = 0.0, sumv = 0.0;
    constexpr const char* ROW = "(I4,ES12.4,ES12.4,1X,4(ES12.4))";
    for (int I = 1; I <= nsec; ++I) {
        // The volume column is added up from the fractions, not derived from the weight ACCDEPT,
        // because TIMESTP accumulates the two from different quantities.
        double v = 0.0;
        for (int k = 1; k <= nf; ++k) {
            v += loads.ACCDEPF(I, k);
            sumf[static_cast<std::size_t>(k - 1)] += loads.ACCDEPF(I, k);
        }
        sumt += loads.ACCDEPT(I);
        sumv += v;
        row.clear();
        row.emplace_back(I);
        row.emplace_back(loads.ACCDEPT(I) * wf);
        row.emplace_back(v * vf);
        for (int k = 1; k <= std::min(4, nf); ++k) row.emplace_back(loads.ACCDEPF(I, k) * vf);
        out.put(format_layout(ROW, row));
    }
    row.clear();
    row.emplace_back(sumt * wf);
    row.emplace_back(sumv * vf);
    for (int k = 1; k <= std::min(4, nf); ++k) row.emplace_back(sumf[static_cast<std::size_t>(k - 1)] * vf);
    constexpr const char* SUM = "(1X,'SUM',ES12.4,ES12.4,1X,4(ES12.4))";
    out.put(format_layout(SUM, row));
    out.put(layout(RULE));
    // Fractions from the fifth on go into a second table, whose layouts have six columns, enough
    // for fractions 5 to 10.
    if (nf > 4) {
        constexpr const char* CONT = "('   ACCUMULATED DEPOSITION FOR DIFFERENT SIZE GROUPS ','(CONT.)')";
        out.put(layout(CONT));
        row.clear();
        for (int k = 5; k <= nf; ++k) row.emplace_back(k);
        constexpr const char* CONT_HEAD = "(' STA',I11,5I12)";
        out.put(format_layout(CONT_HEAD, row));
        out.put(layout(RULE));
        constexpr const char* CONT_ROW = "(I4,6(ES12.4))";
        for (int I = 1; I <= nsec; ++I) {
            row.clear();
            row.emplace_back(I);
            for (int k = 5; k <= nf; ++k) row.emplace_back(loads.ACCDEPF(I, k) * vf);
            out.put(format_layout(CONT_ROW, row));
        }
        row.clear();
        for (int k = 5; k <= nf; ++k) row.emplace_back(sumf[static_cast<std::size_t>(k - 1)] * vf);
        constexpr const char* CONT_SUM = "(1X,'SUM',6(ES12.4))";
        out.put(format_layout(CONT_SUM, row));
        out.put(layout(RULE));
        out.line("");
    }

    out.put(layout("(/,80('-'))"));
    constexpr const char* EXIT_SI = "(9X,'ACCUMULATED SEDIMENT DISTRIBUTION THAT EXITED THE ','REACH (TONNE)')";
    constexpr const char* EXIT_EN = "(9X,'ACCUMULATED SEDIMENT DISTRIBUTION THAT EXITED THE ','REACH (TONS)')";
    out.put(layout(metric ? EXIT_SI : EXIT_EN));
    row.clear();
    for (int J = 1; J <= nt; ++J) row.emplace_back(J);
    constexpr const char* EXIT_HEAD = "('SIZE FR    TOTAL    ',5('    TUBE #',I1,1X),/,80('-'))";
    out.put(format_layout(EXIT_HEAD, row));
    // Column sums by tube are gathered while the fraction rows are printed, so the closing line
    // needs no second pass over EXITF.
    std::vector<double> sumj(static_cast<std::size_t>(nt), 0.0);
    double total = 0.0;
    constexpr const char* EXIT_ROW = "(2X,I2,2X,ES12.4,2X,5(ES12.4))";
    for (int k = 1; k <= nf; ++k) {
        double t = 0.0;
        for (int J = 1; J <= nt; ++J) {
            t += loads.EXITF(k, J);
            sumj[static_cast<std::size_t>(J - 1)] += loads.EXITF(k, J);
        }
        total += t;
        row.clear();
        row.emplace_back(k);
        row.emplace_back(t * wf);
        for (int J = 1; J <= nt; ++J) row.emplace_back(loads.EXITF(k, J) * wf);
        out.put(format_layout(EXIT_ROW, row));
    }
    row.clear();
    row.emplace_back(total * wf);
    for (double v : sumj) row.emplace_back(v * wf);
    constexpr const char* EXIT_TOTAL = "(' TOTAL',ES12.4,2X,5(ES12.4))";
    out.put(format_layout(EXIT_TOTAL, row));
    out.put(layout(RULE));
}

} // namespace

// Advances the sediment by one sub-step, or one piece of it. Sections run from upstream to
// downstream because each draws on the load leaving the one above.
void TIMESTP(ModelState& s, int IT, double DT)
{
    auto& loads = s.loads;
    auto& work = s.work;
    auto& geo = s.geometry;
    auto& sedin = s.sedin;
    const int nsec = s.dims.NSEC;
    const int nt = s.dims.NSTUBE;
    const int nf = s.dims.NF;
    const double sedvol = sedin.SEDVOL;

    READDAT(s);
    // These three arrays are rebuilt on every call. ACCDEPF, ACCDEPT, DEPOSF and EXITF are not
    // cleared here, since they carry totals on from earlier calls.
    loads.ACCLOAD.fill(0.0);
    loads.QSF.fill(0.0);
    loads.QSOUT.fill(0.0);
    order_points(s);

    if (sedin.HAS_CV && nt > 1 && s.run.IPRINT > 2) {
        constexpr const char* EXCHANGE_HEAD =
            "(/,/,6X,'PARAMETERS FOR SEDIMENT EXCHANGE ACROSS STREAM TUBE ','BOUNDARIES')";
        constexpr const char* EXCHANGE_HEAD2 = "(' STA.          PARTICLE                         TERM DUE ','TO')";
        constexpr const char* EXCHANGE_HEAD3 = "('  #    INTFACE   SIZE     BETA         DELTA    TRANSV ','SLOPE    SIGMA')";
        s.files.dbg.put(layout(EXCHANGE_HEAD) + layout(EXCHANGE_HEAD2) + layout(EXCHANGE_HEAD3) + layout("(75('-'))"));
    }

    for (int I = 1; I <= nsec; ++I) {
        // GAMD holds the values of one section at a time, so it is reloaded before anything is
        // computed for section I.
        for (int k = 1; k <= nf; ++k) s.cap.GAMD(k) = sedin.GAMDS(I, k);
        for (int J = 1; J <= nt; ++J) AVERAGE_TUBE(s, I, J);
        // The inflow is set inside the loop, once section 1 has its GAMD values and tube averages,
        // and before the heading that prints it.
        if (I == 1) {
            if (sedin.QSKIND == "EQUI") equilibrium_inflow(s, DT);
            if (s.run.IPRINT >= 0) step_heading(s, IT, DT);
        }
        if (geo.TRANSM(I)) {
            pass_through(s, IT, I, DT);
            // The bed is untouched, so nothing is added to the deposition totals or to ACCLOAD for
            // this section.
            continue;
        }
        SEDLOD(s, IT, I, DT);
        TUBELOD(s, I);
        // The deposit is what the bed of each tube took up from the load.
        for (int J = 1; J <= nt; ++J) {
            double bulk = 0.0, capacity = 0.0;
            for (int k = 1; k <= nf; ++k) {
                const double settled = work.SETTLED(J, k);
                // BULK goes into the volume totals, while SETTLED is divided by SEDVOL and goes
                // into the weight totals: 1.0 settled at 0.02 adds 50.
                loads.ACCDEPF(I, k) += work.BULK(J, k);
                loads.ACCDEPT(I) += settled / sedvol;
                loads.DEPOSF(k) += settled / sedvol;
                bulk += work.BULK(J, k);
                capacity += loads.QSCAP(I, J, k);
            }
            loads.ACCLOAD(I) += loads.QSOUT(I, J);
            note_tube_change(s, I, J, DT, bulk, capacity);
        }
    }
    // Done after the loop, when the last section has its final load, mixed or not.
    for (int k = 1; k <= nf; ++k)
        for (int J = 1; J <= nt; ++J) loads.EXITF(k, J) += loads.QSF(nsec, J, k) / sedvol;

    // A sub-step run in pieces reports once, for the whole sub-step, after its last piece.
    auto& stc = s.stepc;
    // Each piece adds to the sums, but the outflow is written only after the last, with DTSUB, the
    // length of the whole sub-step, instead of the DT of the piece.
    if (stc.SPLIT) {
        add_piece_sums(s);
        if (stc.LASTPIECE) write_qdb_outflow(s, IT, s.run.DTSUB, stc.OUTSUM);
    } else {
        write_qdb_row(s, IT, DT);
    }
    // IPRINT of -1 leaves only the deposition tables, 0 adds the heading and tube tables, and
    // anything lower prints none of them.
    if (s.run.IPRINT >= 0) tube_tables(s);
    if (s.run.IPRINT >= -1) deposition_tables(s);
}

} // namespace torven
