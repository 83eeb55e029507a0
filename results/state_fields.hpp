#pragma once
// What a state file holds: every field of the model state that a time step reads and that
// the steps before it may have changed, group by group. A restarted run reads the input
// again, which sets everything else as it was in the run that saved the state: what the
// input fixes, the boundary series (which may change: "warm-up, then scenario"), and the
// tables the set-up derives from them.
//
// A field added to a group of the model state goes into this list, or into the note of
// its group on what is left out and why; the size checks at the end of the file fail the
// build until it is in one of the two. The split-run tests (tests/results/state_file_test)
// show whether the list is complete: a restarted run of every option must write the
// reports of the run it continues, to the last character.
#include "driver/model_state.hpp"

namespace torven {

// The members of the records kept in arrays, for a visitor that writes an array of records
// as one variable per member.
template <class V> void record_members(SectionProps& p, V& v)
{
    v("AREA", p.AREA);
    v("WPER", p.WPER);
    v("HRAD", p.HRAD);
    v("HDEPTH", p.HDEPTH);
    v("CONV", p.CONV);
    v("TWIDTH", p.TWIDTH);
    v("ALPHA", p.ALPHA);
    v("YCENT", p.YCENT);
    v("XLEFT", p.XLEFT);
    v("XRIGHT", p.XRIGHT);
    v("HAS_ALPHA", p.HAS_ALPHA);
}

template <class V> void record_members(SecProp& p, V& v)
{
    v("ISTATP", p.ISTATP);
    v("QP", p.QP);
    v("WSP", p.WSP);
    v("KP", p.KP);
    v("RP", p.RP);
    v("DP", p.DP);
    v("VP", p.VP);
    v("TWP", p.TWP);
    v("TIP", p.TIP);
    v("TAUP", p.TAUP);
    v("SFP", p.SFP);
    v("AP", p.AP);
    v("AIP", p.AIP);
    v("PP", p.PP);
    v("ALFP", p.ALFP);
    v("BETP", p.BETP);
    v("YCP", p.YCP);
    v("ZCP", p.ZCP);
    v("DKP", p.DKP);
    v("DTP", p.DTP);
    v("DPP", p.DPP);
    v("QLATP", p.QLATP);
    v("ZBOT", p.ZBOT);
}

template <class V> void record_members(NetSection& x, V& v)
{
    v("XCNAME", x.XCNAME);
    v("NOBS", x.NOBS);
    v("NINEF", x.NINEF);
    v("NLID", x.NLID);
    v("NLEV", x.NLEV);
    v("IPL", x.IPL);
    v("IPR", x.IPR);
    v("DXC", x.DXC);
    v("DXL", x.DXL);
    v("DXR", x.DXR);
    v("RLC", x.RLC);
    v("RLL", x.RLL);
    v("RLR", x.RLR);
    v("XSTA", x.XSTA);
    v("CEXP", x.CEXP);
    v("CCON", x.CCON);
    v("XCWF", x.XCWF);
}

template <class V> void record_members(BoundaryTable& b, V& v)
{
    v("type", b.type);
    v("T", b.T);
    v("V", b.V);
    v("W", b.W);
}

// The visitor is called as v.group(name) at the start of each group and v(name, field)
// for each field; v(name, array) of records whose members are all numbers or texts takes
// one variable per member, and v.each(name, array) a record at a time.
template <class V> void state_fields(ModelState& s, V& v)
{
    // Run control. Not kept: the names of the run and its files (the parameter file among
    // them), and what the input sets (the numbers of steps and sub-steps, the step length,
    // the print and plot intervals, the boundary kinds): read again from the input, whose
    // boundary records and count of steps may differ from the saving run's.
    {
        auto& run = s.run;
        v.group("run");
        v("IT", run.IT);
        v("IPASS", run.IPASS);
        v("IPRINT", run.IPRINT);
        v("TIME", run.TIME);
        v("QUP", run.QUP);
        v("WSDS", run.WSDS);
        v("QSIN", run.QSIN);
        v("TEMPF", run.TEMPF);
        v("QLAT", run.QLAT);
        v("QLATIN", run.QLATIN);
        v("QLATSV", run.QLATSV);
        v("WSOLD", run.WSOLD);
        v("WSPREV", run.WSPREV);
        v("WSNOW", run.WSNOW);
        v("QBASE", run.QBASE);
        v("KMARK", run.KMARK);
    }
    // The committed section points of the working geometry file, as the next step reloads
    // them. The trial channel of the minimization check (scratch4) is written before it is
    // read within each check; the reader's scratch stream (scratch1) and its place in the
    // input (the line, the station, the record expected, the lateral file being read) serve
    // the input phase and the console line of a stop only; the reports, the time series and
    // the budget table are written, never read.
    {
        auto& f = s.files;
        v.group("files");
        v("geom", f.geom);
        v("IGEO", f.IGEO);
    }
    // Cross sections: every field, the points and their stamps included.
    {
        auto& geo = s.geometry;
        v.group("geometry");
        v("STA", geo.STA);
        v("NPOINTS", geo.NPOINTS);
        v("XPT", geo.XPT);
        v("YPT", geo.YPT);
        v("RPT", geo.RPT);
        v("NDIVI", geo.NDIVI);
        v("XDIV", geo.XDIV);
        v("RNMAIN", geo.RNMAIN);
        v("ZMIN", geo.ZMIN);
        v("ZMAX", geo.ZMAX);
        v("THALWEG", geo.THALWEG);
        v("ISWITCH", geo.ISWITCH);
        v("ITYP", geo.ITYP);
        v("ISWITCH0", geo.ISWITCH0);
        v("ITYP0", geo.ITYP0);
        v("CLOSS", geo.CLOSS);
        v("TRANSM", geo.TRANSM);
        v("TRMIX", geo.TRMIX);
        v("DEPW", geo.DEPW);
        v("DXNEXT", geo.DXNEXT);
        v("DXSEC", geo.DXSEC);
        v("BSLOPE", geo.BSLOPE);
        v("GEOVER", geo.GEOVER);
        v("GEOSTAMP", geo.GEOSTAMP);
    }
    // Section hydraulics of the last step: every field.
    {
        auto& hyd = s.hyd;
        v.group("hyd");
        v("AREA", hyd.AREA);
        v("WPER", hyd.WPER);
        v("HRAD", hyd.HRAD);
        v("CONV", hyd.CONV);
        v("TWIDTH", hyd.TWIDTH);
        v("ALPHA", hyd.ALPHA);
        v("YCENT", hyd.YCENT);
        v("XLEFT", hyd.XLEFT);
        v("XRIGHT", hyd.XRIGHT);
        v("ACUM", hyd.ACUM);
        v("PCUM", hyd.PCUM);
        v("TCUM", hyd.TCUM);
        v("KCUM", hyd.KCUM);
        v("QSEC", hyd.QSEC);
        v("WSEL", hyd.WSEL);
        v("WSEC", hyd.WSEC);
        v("YC", hyd.YC);
        v("SLOPEC", hyd.SLOPEC);
        v("WSEN", hyd.WSEN);
        v("YN", hyd.YN);
        v("YDEP", hyd.YDEP);
        v("FROUDE", hyd.FROUDE);
        v("WSEQ", hyd.WSEQ);
        v("YSEQ", hyd.YSEQ);
        v("EGL", hyd.EGL);
        v("NCTRL", hyd.NCTRL);
        v("CTRLSEC", hyd.CTRLSEC);
        v("CTRLTYPE", hyd.CTRLTYPE);
    }
    // Hydrology, the unsteady settings and series, the sediment records, the changes of the
    // parameter file and the output control are set by the input and not changed by a
    // step: none kept (the digests of the input check those that fix the model).
    //
    // The routed pool and its table: every field.
    {
        auto& res = s.res;
        v.group("res");
        v("RSTAGE", res.RSTAGE);
        v("RVOL", res.RVOL);
        v("QINRES", res.QINRES);
        v("QOUT", res.QOUT);
        v("QENTER", res.QENTER);
        v("IDAM", res.IDAM);
        v("IFULL", res.IFULL);
        v("ZR0", res.ZR0);
        v("VR0", res.VR0);
        v("ZR", res.ZR);
        v("VR", res.VR);
        v("ACOEF", res.ACOEF);
    }
    // Stream tubes: every field.
    {
        auto& tub = s.tubes;
        v.group("tubes");
        v("XT", tub.XT);
        v("TA", tub.TA);
        v("TP", tub.TP);
        v("TW", tub.TW);
        v("TR", tub.TR);
        v("TV", tub.TV);
        v("TS", tub.TS);
        v("TK", tub.TK);
        v("THT", tub.THT);
        v("DINT", tub.DINT);
    }
    // Particle parameters at the last step's temperature: every field.
    {
        auto& part = s.part;
        v.group("part");
        v("DMM", part.DMM);
        v("DFT", part.DFT);
        v("FALLV", part.FALLV);
        v("DSTAR", part.DSTAR);
        v("TAUCR", part.TAUCR);
        v("UCRS", part.UCRS);
        v("TEMP", part.TEMP);
        v("VISC", part.VISC);
        v("GAMMAW", part.GAMMAW);
        v("DMINNC", part.DMINNC);
    }
    // What the transport formulas last read and wrote: every field but the factors of the
    // parameter file on the capacity and the critical shear (QSSCALE, TAUSCALE), which the
    // input sets (the digest of the sediment records holds them), and the characteristic
    // diameter kept with what it was found from (DKEY, DKEYF, DKEPT, DPOWX, DPOW), which the
    // next capacity call finds again, to the last bit, where it is not kept.
    {
        auto& cap = s.cap;
        v.group("cap");
        v("CRH", cap.CRH);
        v("CSLOPE", cap.CSLOPE);
        v("CVEL", cap.CVEL);
        v("CAREA", cap.CAREA);
        v("CWIDTH", cap.CWIDTH);
        v("CQ", cap.CQ);
        v("PB", cap.PB);
        v("PACT", cap.PACT);
        v("GAMD", cap.GAMD);
        v("QSI", cap.QSI);
        v("QSUSP", cap.QSUSP);
        v("QBED", cap.QBED);
    }
    // Sediment loads and the budgets accumulated since the start of the run. Not kept: the
    // current inflow gradation table (NDISCH, QDISCH, PFIN), set from the input's inflow
    // records, which are boundary records.
    {
        auto& loads = s.loads;
        v.group("loads");
        v("QSUPT", loads.QSUPT);
        v("QSUPF", loads.QSUPF);
        v("QSOUT", loads.QSOUT);
        v("QSF", loads.QSF);
        v("QSCAP", loads.QSCAP);
        v("QSIT", loads.QSIT);
        v("DZT", loads.DZT);
        v("CHDIR", loads.CHDIR);
        v("POROS", loads.POROS);
        v("QLATS", loads.QLATS);
        v("QTRIBS", loads.QTRIBS);
        v("IWIDEN", loads.IWIDEN);
        v("INARROW", loads.INARROW);
        v("CHGSGN", loads.CHGSGN);
        v("ACCDEPT", loads.ACCDEPT);
        v("ACCDEPF", loads.ACCDEPF);
        v("EXITF", loads.EXITF);
        v("ACCLOAD", loads.ACCLOAD);
        v("SEDIN", loads.SEDIN);
        v("DEPOSF", loads.DEPOSF);
        v("PF", loads.PF);
    }
    // Cohesive sediment: every field.
    {
        auto& ch = s.cohes;
        v.group("cohes");
        v("ICS2", ch.ICS2);
        v("ICLAY", ch.ICLAY);
        v("ICLAY2", ch.ICLAY2);
        v("QINCS", ch.QINCS);
    }
    // Bed layers of every point and the tube values: every field.
    {
        auto& bed = s.bed;
        v.group("bed");
        v("PPT", bed.PPT);
        v("APT", bed.APT);
        v("SPT", bed.SPT);
        v("ATUBE", bed.ATUBE);
        v("STUBEA", bed.STUBEA);
        v("PACTT", bed.PACTT);
        v("PUNDER", bed.PUNDER);
        v("SDEP", bed.SDEP);
        v("ALTH", bed.ALTH);
        v("DEPMAX", bed.DEPMAX);
    }
    // The routing of the last section, Parker's values and the normal-depth searches: every
    // field, though a step sets most of them before it reads them.
    {
        auto& w = s.work;
        v.group("work");
        v("QIN", w.QIN);
        v("QINF", w.QINF);
        v("QCAPUP", w.QCAPUP);
        v("PIN", w.PIN);
        v("RHW", w.RHW);
        v("TWW", w.TWW);
        v("BEDA", w.BEDA);
        v("SOLID", w.SOLID);
        v("QLATX", w.QLATX);
        v("DZF", w.DZF);
        v("SETTLED", w.SETTLED);
        v("BULK", w.BULK);
        v("XFLUX", w.XFLUX);
        v("ATSAVE", w.ATSAVE);
        v("STSAVE", w.STSAVE);
        v("PTSAVE", w.PTSAVE);
        v("SDSAVE", w.SDSAVE);
        v("XSAVE", w.XSAVE);
        v("DYPT", w.DYPT);
        v("FILLZ", w.FILLZ);
    }
    // The automatic step control of the bed change: the pace of the bed it measured (kept
    // from piece to piece and step to step: the first pieces of a step are planned on the
    // last step's pace, and the capacities are probed again only once the discharge has
    // moved from that of the last probe), what it did since the last printed step and over
    // the run (the reports print them), the first step of its next report and the bed of
    // the start of the run. Not kept: its settings (ON from record IT, the shares and the
    // largest numbers of pieces and parts, fixed); the profile the pieces use and what the
    // bed did since (DEPTH, FRFACTOR, WAVEACC, DZACC), set from the step's own profile
    // before its first piece; the piece under way (SHARE, SPLIT, LASTPIECE, PARTSHARE: 1,
    // false, true, 1 between steps), the station that set its pieces (CAUSE, CAUSEWAVE),
    // the sums over the pieces, the sub-step's inputs and tube discharges, the sums of a
    // routing in parts and the probe's capacity of the tube above (PROBEIN): each set
    // within a step before it is read.
    {
        auto& stc = s.stepc;
        v.group("stepc");
        v("CAPRATE", stc.CAPRATE);
        v("SENS", stc.SENS);
        v("DZRATE", stc.DZRATE);
        v("LAYERRATE", stc.LAYERRATE);
        v("QPROBE", stc.QPROBE);
        v("NEARNESS", stc.NEARNESS);
        v("ZLOW0", stc.ZLOW0);
        v("STEPSUBS", stc.STEPSUBS);
        v("RUNSUBS", stc.RUNSUBS);
        v("STEPPIECES", stc.STEPPIECES);
        v("RUNPIECES", stc.RUNPIECES);
        v("STEPWAVE", stc.STEPWAVE);
        v("RUNWAVE", stc.RUNWAVE);
        v("STEPDEPTH", stc.STEPDEPTH);
        v("RUNDEPTH", stc.RUNDEPTH);
        v("STEPROUTES", stc.STEPROUTES);
        v("RUNROUTES", stc.RUNROUTES);
        v("STEPPARTS", stc.STEPPARTS);
        v("RUNPARTS", stc.RUNPARTS);
        v("STEPCAPPED", stc.STEPCAPPED);
        v("RUNCAPPED", stc.RUNCAPPED);
        v("RENEWAT", stc.RENEWAT);
        v("PIECEAT", stc.PIECEAT);
        v("PARTAT", stc.PARTAT);
        v("STEPRENEWAT", stc.STEPRENEWAT);
        v("STEPPIECEAT", stc.STEPPIECEAT);
        v("STEPPARTAT", stc.STEPPARTAT);
        v("FROMSTEP", stc.FROMSTEP);
    }
    {
        auto& pk = s.parker;
        v.group("parker");
        v("PSI", pk.PSI);
        v("DELTA", pk.DELTA);
        v("DSG", pk.DSG);
        v("SIGMA", pk.SIGMA);
        v("PHISG0", pk.PHISG0);
    }
    {
        auto& ns = s.nsearch;
        v.group("nsearch");
        v("STATUS", ns.STATUS);
        v("ZU", ns.ZU);
        v("GU", ns.GU);
        v("ALPHA", ns.ALPHA);
    }
    // On a fixed bed, the first guesses of the depth searches: the last root of each
    // section, its discharge and the residual's slope and curvature there. There a profile
    // that no other step takes or gives stops its searches at the roots within their
    // tolerance, so its stages depend on the guesses the last profile left. Where the bed
    // moves the searches find the same stage from any guess.
    if (s.run.SEDOPT != "YES") {
        auto& pc = s.pcache;
        v.group("pcache");
        v("GUESSQC", pc.GUESSQC);
        v("GUESSZC", pc.GUESSZC);
        v("GUESSDC", pc.GUESSDC);
        v("GUESSCC", pc.GUESSCC);
        v("GUESSQN", pc.GUESSQN);
        v("GUESSZN", pc.GUESSZN);
        v("GUESSDN", pc.GUESSDN);
        v("GUESSCN", pc.GUESSCN);
    }
    // The stage tables of the sections and the rest of the steady profile's caches are
    // dropped: the properties at the last stage of each section's standard step, the rungs
    // of the depth searches (each with the stamps of the points it was made on), the stamps
    // of the guesses, the kept profiles (computed to the last bit, see ROOTS) and the plan of
    // the steps that may take them, and the flag of the profile under way. Each gives what a
    // computation afresh gives, so a restarted run fills them again as it goes. Their stamps
    // are the geometry's, kept above.
    //
    // The time series: the thalweg of the start of the run, from which every later bed
    // change counts, and the figures of the step under way. Not kept: the rows' slots and
    // texts, which only carry figures to the file (the last text of a figure is the text of
    // its value).
    {
        auto& ser = s.series;
        v.group("series");
        v("HYDROW", ser.HYDROW);
        v("THAL0", ser.THAL0);
        v("SEDOUT", ser.SEDOUT);
        v("SEDIN", ser.SEDIN);
    }
    // The network model of the unsteady options: every field but the lateral tables (none
    // in this system, set up from the input), the boundary tables, which come from the
    // input's boundary records unless the scheduled operation of the FL records rewrites
    // them as it runs (then they are state, and the records that set them are fixed), and
    // the solver's copy of the cells at the start of a hydraulic step it takes again in
    // shorter steps (work.START), made within that step before it is read. The solver's
    // arrays are kept with the flag that says they are sized (work.ready), though each
    // hydraulic step sets them before it reads them.
    if (s.opts.IUNSTEADY > 1) {
        auto& net = s.net;
        v.group("net");
        v("NSTREAM", net.NSTREAM);
        v("NXC", net.NXC);
        v("NPMAX", net.NPMAX);
        v("NSTRUCT", net.NSTRUCT);
        v("XCUP", net.XCUP);
        v("NXCS", net.NXCS);
        v("STRNAME", net.STRNAME);
        v("XCNET", net.XCNET);
        v("XPTU", net.XPTU);
        v("YPTU", net.YPTU);
        v("RPTU", net.RPTU);
        v("WPPT", net.WPPT);
        v("IBLK", net.IBLK);
        v("NPTS", net.NPTS);
        v("YLLIM", net.YLLIM);
        v("YRLIM", net.YRLIM);
        v("ZBLOW", net.ZBLOW);
        v("ZBHIGH", net.ZBHIGH);
        if (s.uns.HAS_FL) {
            v.each("BCUP", net.BCUP);
            v.each("BCDN", net.BCDN);
            v.each("UPSTEP", net.UPSTEP);
            v.each("DNSTEP", net.DNSTEP);
        }
        v.each("BCST", net.BCST);
        v("RCPAR", net.RCPAR);
        v("RCONE", net.RCONE);
        v("PROPNEW", net.PROPNEW);
        v("PROPOLD", net.PROPOLD);
        v("DTH", net.DTH);
        v("NSUBH", net.NSUBH);
        v("THOUR", net.THOUR);
        v("IOPMODE", net.IOPMODE);
        v("TEND", net.TEND);
        v("VOLOUT", net.VOLOUT);
        v("F1V", net.F1V);
        v("TOLH", net.TOLH);
        v("MAXITH", net.MAXITH);
        v("NEWTON", net.NEWTON);
        v("THETA", net.THETA);
        v("GRAVU", net.GRAVU);
        v("SQ2G", net.SQ2G);
        v("UCON", net.UCON);
        v("ISTOP", net.ISTOP);
        v("NOCONV", net.NOCONV);
        v("ITERS", net.ITERS);
        v("ERRLOG", net.ERRLOG);
        v("NERR", net.NERR);
        v("ITLAST", net.ITLAST);
        v("PROPSTEP", net.PROPSTEP);
        v("VOLSTEP", net.VOLSTEP);
        v("IOPSTEP", net.IOPSTEP);
        v("TENDSTEP", net.TENDSTEP);
        auto& w = net.work;
        v("work.ready", w.ready);
        v("work.RHS", w.RHS);
        v("work.DQ", w.DQ);
        v("work.SUB", w.SUB);
        v("work.DIAG", w.DIAG);
        v("work.SUP", w.SUP);
        v("work.GAM", w.GAM);
        v("work.D1", w.D1);
        v("work.D2", w.D2);
        v("work.RES", w.RES);
        v("work.DRY", w.DRY);
        v("work.FILM", w.FILM);
        v("work.HELD", w.HELD);
        v("work.FREED", w.FREED);
        v("work.QLAW", w.QLAW);
        v("work.EDGE", w.EDGE);
        v("work.SQIT", w.SQIT);
        v("work.SQ", w.SQ);
        v("work.SA", w.SA);
        v("work.WORST", w.WORST);
    }
}

// Sizes of the groups as this list knows them, on the one platform the project builds on:
// a group that has grown or shrunk has a field this list does not know of.
#if defined(__x86_64__) && defined(__GLIBCXX__) && !defined(_GLIBCXX_DEBUG)
#define TORVEN_STATE_SIZE(group, bytes)                                                                          \
    static_assert(sizeof(group) == (bytes), "a field of " #group " was added or removed: list it in "             \
                                            "results/state_fields.hpp (kept, or why not), then set its size here")
TORVEN_STATE_SIZE(Files, 5648);
TORVEN_STATE_SIZE(RunControl, 592);
TORVEN_STATE_SIZE(Dimensions, 24);
TORVEN_STATE_SIZE(Options, 184);
TORVEN_STATE_SIZE(Geometry, 744);
TORVEN_STATE_SIZE(SectionProps, 88);
TORVEN_STATE_SIZE(Hydraulics, 872);
TORVEN_STATE_SIZE(Hydrology, 576);
TORVEN_STATE_SIZE(Reservoir, 160);
TORVEN_STATE_SIZE(UnsteadyInput, 280);
TORVEN_STATE_SIZE(SedimentInput, 1240);
TORVEN_STATE_SIZE(OutputControl, 136);
TORVEN_STATE_SIZE(Tubes, 320);
TORVEN_STATE_SIZE(Particles, 224);
TORVEN_STATE_SIZE(Capacity, 344);
TORVEN_STATE_SIZE(ParkerState, 88);
TORVEN_STATE_SIZE(SedimentLoads, 816);
TORVEN_STATE_SIZE(Cohesive, 48);
TORVEN_STATE_SIZE(Parameters, 24);
TORVEN_STATE_SIZE(BedLayers, 296);
TORVEN_STATE_SIZE(RoutingWork, 616);
TORVEN_STATE_SIZE(StepControl, 1208);
TORVEN_STATE_SIZE(NormalSearch, 128);
TORVEN_STATE_SIZE(StageTables, 584);
TORVEN_STATE_SIZE(ProfileCache, 832);
TORVEN_STATE_SIZE(SeriesOutput, 416);
TORVEN_STATE_SIZE(SecProp, 184);
TORVEN_STATE_SIZE(PropGroup, 736);
TORVEN_STATE_SIZE(NetSection, 136);
TORVEN_STATE_SIZE(BoundaryTable, 80);
TORVEN_STATE_SIZE(NetworkWork, 576);
TORVEN_STATE_SIZE(Network, 1624);
TORVEN_STATE_SIZE(ModelState, 35024);
#undef TORVEN_STATE_SIZE
#endif

} // namespace torven
