#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

#include "common/layout.hpp"
#include "geometry/geometry.hpp"
#include "steady/steady.hpp"
#include "steady/steady_internal.hpp"

namespace torven {

namespace {

constexpr double TWO_GRAV_STEP = 2.0 * GRAV_STEP;
// ft, the energy balance of a step is met within this.
constexpr double STEP_TOL = 0.00001;

// Profile classes of one step; they fix where the stage search starts and which stages
// it may try.
enum class Profile { M3A3, S1, S2, S3, M1M2, A2, C1, C3 };
constexpr std::array<const char*, 8> PROFILE_NAME = {"M3A3", "S1  ", "S2  ", "S3  ", "M1M2", "A2  ", "C1  ", "C3  "};
const char* name(Profile p) { return PROFILE_NAME[static_cast<std::size_t>(p)]; }

// Momentum function of section I at stage z: hydrostatic force plus momentum flux, per
// unit weight of water.
double momentum(ModelState& s, int I, double z)
{
    double A, R, D, K;
    GEOMTRY_TRIAL(s, I, A, R, D, K, z);
    const double Q = s.hyd.QSEC(I);
    return A * s.hyd.YCENT(I) + Q * Q / (A * GRAV_CRIT);
}

} // namespace

double march_stage(double z0, double dz, int j)
{
    if (z0 > 0.0 && dz > 0.0 && j > 0) {
        const auto bz = std::bit_cast<std::uint64_t>(z0);
        const int ez = static_cast<int>(bz >> 52);
        const auto bd = std::bit_cast<std::uint64_t>(dz);
        const int ed = static_cast<int>(bd >> 52);
        const int shift = ez - ed; // dz in units of z0's last place: its significand >> shift
        if (ez > 0 && ez < 2047 && ed > 0 && shift >= 1 && shift < 53) {
            const std::uint64_t md = (bd & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
            const std::uint64_t step = md >> shift, rest = md & ((1ull << shift) - 1), half = 1ull << (shift - 1);
            const std::uint64_t unit = step + (rest > half ? 1 : 0);
            const std::uint64_t mz = (bz & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
            const std::uint64_t end = mz + static_cast<std::uint64_t>(j) * unit;
            if (rest != half && end < 0x0020000000000000ull)
                return std::bit_cast<double>((bz & 0xFFF0000000000000ull) | (end & 0x000FFFFFFFFFFFFFull));
        }
    }
    double z = z0;
    for (int n = 0; n < j; ++n) z += dz;
    return z;
}

void bad_friction_option(ModelState& s)
{
    auto& f = s.files;
    constexpr const char* BAD_OPTION = "(/,/,' ERROR: bad value, IOPTFR=',I6)";
    constexpr const char* STOPPED = "(' TORVEN stopped.')";
    constexpr const char* CONTACT = "(' Please contact WAVO for bug reporting.')";
    f.out.put(layout(BAD_OPTION, s.opts.IOPTFR));
    f.out.put(layout(STOPPED));
    f.dbg.put(layout(BAD_OPTION, s.opts.IOPTFR));
    f.dbg.put(layout(CONTACT));
    f.dbg.put(layout(STOPPED));
    stop_run(1, one_line(layout(BAD_OPTION, s.opts.IOPTFR)));
}

void SEQUENT(ModelState& s, int I, double TOL)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    const double wsec = hyd.WSEC(I);
    const auto critical = [&]() {
        hyd.YSEQ(I) = hyd.YC(I);
        hyd.WSEQ(I) = wsec;
    };
    if (std::fabs(hyd.WSEL(I) - wsec) <= TOL) {
        critical();
        return;
    }
    const double M1 = momentum(s, I, hyd.WSEL(I));
    const double dz = (wsec - geo.THALWEG(I)) / 20.0;

    // Lower bound: the first stage on a ladder down through critical depth whose momentum
    // does not exceed that of the given stage.
    double zlo = 0.0;
    bool found = false;
    for (int k = 1; k <= 11 && !found; ++k) {
        zlo = wsec + (6 - k) * dz;
        found = momentum(s, I, zlo) <= M1;
    }
    if (!found) {
        critical();
        return;
    }
    // Upper bound: high stages, where the hydrostatic force alone outgrows the given momentum.
    double zhi = 0.0;
    found = false;
    for (int k = 1; k <= 4 && !found; ++k) {
        zhi = geo.ZMAX(I) + 20.0 * (k - 1);
        found = momentum(s, I, zhi) >= M1;
    }
    if (!found) {
        hyd.WSEQ(I) = geo.ZMAX(I) + 60.0;
        hyd.YSEQ(I) = hyd.WSEQ(I) - geo.THALWEG(I);
        return;
    }

    double zprev = 0.0;
    for (int n = 1; n <= 50; ++n) {
        const double zm = 0.5 * (zlo + zhi);
        const double M = momentum(s, I, zm);
        if (std::fabs(M1 - M) <= TOL || (n > 1 && std::fabs(zm - zprev) <= TOL)) {
            hyd.WSEQ(I) = zm;
            hyd.YSEQ(I) = zm - geo.THALWEG(I);
            return;
        }
        if (M <= M1) zlo = zm;
        else zhi = zm;
        zprev = zm;
    }
    hyd.WSEQ(I) = wsec;
    hyd.YSEQ(I) = wsec - geo.THALWEG(I);
}

void BACKWTR(ModelState& s, std::string_view DIR, int IU, int IK, double DX, int NDIV, double guess)
{
    auto& hyd = s.hyd;
    auto& geo = s.geometry;
    auto& dbg = s.files.dbg;
    const int iprint = s.run.IPRINT;
    const bool metric = s.opts.METRIC;
    const double unit = metric ? FT_TO_M : 1.0;
    const int u = IU, k = IK;
    const bool down = DIR == DOWNSTREAM;
    const bool up = !down;

    // Known section: its energy, and a bound on the energy at u from the critical slopes.
    hyd.YDEP(k) = hyd.WSEL(k) - geo.THALWEG(k);
    // The known section usually stands where the step before left it, whose properties
    // were kept then.
    const SectionProps pk = kept_props(s, k, hyd.WSEL(k));
    store_props(s, k, pk);
    const double Ak = pk.AREA, Kk = pk.CONV;
    const double Vk = hyd.QSEC(k) / Ak;
    const double alpha_k = pk.ALPHA;
    const double Ek = hyd.WSEL(k) + alpha_k * Vk * Vk / TWO_GRAV_STEP;
    const double Ebound = Ek + (hyd.SLOPEC(u) + hyd.SLOPEC(k)) * DX / 2.0;

    const double wsec = hyd.WSEC(u);
    const double wsen = hyd.WSEN(u);
    const double thalweg = geo.THALWEG(u);
    const bool no_normal_u = wsen >= 99998.0;

    Profile type;
    if (down) {
        if (wsen <= wsec)
            type = (std::fabs(hyd.WSEL(k) - hyd.WSEC(k)) < 0.00001 || hyd.WSEL(k) >= hyd.WSEN(k)) ? Profile::S2
                                                                                                  : Profile::S3;
        else
            type = Profile::M3A3;
    } else {
        type = hyd.WSEC(k) <= hyd.WSEN(k) ? Profile::M1M2 : Profile::S1;
        if (hyd.YN(k) == 999.9) type = Profile::A2;
    }
    if (std::fabs(wsen - wsec) < 0.001) type = down ? Profile::C3 : Profile::C1;

    double z = 0.0, dz = 0.0;
    switch (type) {
    case Profile::M3A3:
    case Profile::C3:
        z = thalweg + 0.01;
        dz = (wsec - thalweg) / NDIV;
        break;
    case Profile::S1:
    case Profile::M1M2:
    case Profile::A2:
    case Profile::C1:
        z = wsec + 0.011;
        dz = (Ebound - wsec) / NDIV;
        break;
    case Profile::S2:
        z = wsec;
        dz = no_normal_u ? (wsec - Ebound) / NDIV : (wsen - wsec) / NDIV;
        break;
    case Profile::S3:
        z = wsen - 0.05;
        dz = (wsen - thalweg) / NDIV;
        break;
    }
    const double dz2 = no_normal_u ? dz / NDIV : std::fabs(wsen - wsec) / NDIV;

    int ITER = 0, KOUNT = 0, KTMIN = 0;
    // Every trial is a candidate for the best one: the first sets the mark.
    double ERRMIN = std::numeric_limits<double>::infinity();
    double ZBEST = z;
    double HJ = 0.0;
    bool newton = false;
    int SIGN0 = 0;
    double Hc = 0.0, Hz = 0.0;
    bool converged = false;
    // Section u at the last trial stage; `at_trial` while that stage is still z.
    double Au = 0.0, Ru = 0.0, Du = 0.0, Ku = 0.0;
    bool at_trial = false;

    const double Qu = hyd.QSEC(u);
    SectionProps pu;             // section u at the last trial stage
    double Fru = 0.0, Sfu = 0.0; // its Froude number and friction slope
    // The last two trials evaluated, so that the march resumed at a trial evaluated while
    // looking for it does not evaluate it again.
    struct Trial {
        double z = std::numeric_limits<double>::quiet_NaN();
        double err = 0.0, Hz = 0.0, Hc = 0.0, Fr = 0.0, Sf = 0.0;
        SectionProps p;
    };
    Trial recent[2];
    int newest = 0; // recent[newest] is the last trial evaluated
    // The section results of u are written once, from the trial the step ends at; the
    // trials themselves work on their own copies.
    const Trial* last = nullptr; // the trial the last evaluation gave or found
    const auto take = [&](const Trial& t) {
        last = &t;
        Au = t.p.AREA;
        Ru = t.p.HRAD;
        Du = t.p.HDEPTH;
        Ku = t.p.CONV;
        Hz = t.Hz;
        Hc = t.Hc;
        Fru = t.Fr;
        Sfu = t.Sf;
        return t.err;
    };
    // Energy balance of a trial stage: the head it gives less the head the known section
    // and the losses between ask for. With `rate`, also its rate of change with the stage
    // where the stage tables give it (NaN where not), for an upstream step.
    const auto energy_error = [&](double zt, double* rate = nullptr) {
        if (rate == nullptr)
            for (const Trial& t : recent)
                if (t.z == zt) return take(t);
        // The older of the two trials gives way to this one.
        Trial& t = recent[1 - newest];
        t.z = zt;
        StageSlopes d;
        t.p = stage_props(s, u, zt, true, rate != nullptr ? &d : nullptr);
        const double A = t.p.AREA;
        const double alpha_u = t.p.ALPHA;
        const double Vu = Qu / A;
        t.Hz = zt + alpha_u * Vu * Vu / TWO_GRAV_STEP;
        t.Fr = Qu / (A * std::sqrt(GRAV_STEP * t.p.HDEPTH / alpha_u));
        t.Sf = (Qu / t.p.CONV) * (Qu / t.p.CONV);
        const double HF = FRLOSS(s, DX, u, k, t.p.CONV, Kk);
        // Eddy loss: contraction 0.1, expansion 0.3, in the direction of flow.
        double CE = 0.0;
        if ((Ak - A) / A > 0.001) CE = down ? 0.1 : 0.3;
        else if ((A - Ak) / Ak > 0.001) CE = down ? 0.3 : 0.1;
        const double X = alpha_u * Vu * Vu - alpha_k * Vk * Vk;
        double HE = CE * std::fabs(X) / TWO_GRAV_STEP;
        if (s.hydro.LATIDX(u) >= 1) HE = 0.0;
        t.Hc = up ? Ek + (HF + HE) : Ek - (HF + HE);
        t.err = t.Hz - t.Hc;
        if (rate != nullptr) {
            *rate = std::numeric_limits<double>::quiet_NaN();
            if (d.KNOWN && up) {
                // The velocity head of u goes as alpha / A^2, its friction slope as K^-2.
                const double hv = alpha_u * Vu * Vu / TWO_GRAV_STEP;
                const double dhv = hv * (d.ALPHA / alpha_u - 2.0 * d.AREA / A);
                const double dlnK = d.CONV / t.p.CONV;
                const double Sfk = (hyd.QSEC(k) / Kk) * (hyd.QSEC(k) / Kk);
                double dHF = 0.0;
                switch (s.opts.IOPTFR) {
                case 1: dHF = -DX * t.Sf * dlnK; break;
                case 2: dHF = -HF * dlnK; break;
                case 3: dHF = -HF * d.CONV / (0.5 * (t.p.CONV + Kk)); break;
                default: {
                    const double sum = t.Sf + Sfk;
                    dHF = sum > 0.0 ? -4.0 * DX * t.Sf * dlnK * Sfk * Sfk / (sum * sum) : 0.0;
                }
                }
                const double dHE = HE == 0.0 ? 0.0 : CE * (X >= 0.0 ? dhv : -dhv);
                *rate = 1.0 + dhv - dHF - dHE;
            }
        }
        newest = 1 - newest;
        return take(t);
    };

    // A subcritical step upstream marches from just above the critical stage by dz until
    // the energy error changes sign, then Newton finishes from the first trial past the
    // root. Where the error grows with the stage, as it does on the subcritical branch, the
    // march decides nothing but the root. On a fixed bed the root comes from Newton steps
    // with the error's own rate of change (from the stage tables), from a guess: the
    // caller's, else the stage the friction slope of the known section predicts. It stops,
    // as the march does, at the first trial within the tolerance, and it must stay in the
    // march's range above its start. Where it cannot (no rate, a step out of the range), and
    // wherever the bed moves, the first trial of the march past the root is found from the
    // guess by evaluating the march's trials next to it, and the march resumes there, with
    // its count of trials, to the march's own result. Should it then not converge, the
    // whole march is made after all.
    const double z0 = z;
    bool skipped = false;
    const bool subcritical_up = up && dz > 0.0 && z0 > wsec && NDIV < 64 &&
                                (type == Profile::M1M2 || type == Profile::S1 || type == Profile::A2 ||
                                 type == Profile::C1);
    const double Sfk = (hyd.QSEC(k) / Kk) * (hyd.QSEC(k) / Kk);
    const double zg = guess > z0 ? guess : hyd.WSEL(k) + DX * Sfk;
    if (subcritical_up && s.run.SEDOPT != "YES") {
        const double ztop = z0 + NDIV * dz;
        double zt = zg;
        for (int n = 0; n < 8 && zt > z0 && zt < ztop; ++n) {
            double rate = 0.0;
            const double e = energy_error(zt, &rate);
            if (std::fabs(e) <= STEP_TOL) {
                z = zt;
                converged = at_trial = true;
                break;
            }
            if (!(rate > 0.0)) break;
            zt -= e / rate;
        }
    }
    if (subcritical_up && !converged) {
        // Trial j of the march, added up as the march adds it.
        const auto trial = [&](int j) { return march_stage(z0, dz, j); };
        int j = std::clamp(static_cast<int>(std::ceil((zg - z0) / dz)), 1, NDIV);
        double rate = 0.0;
        double ej = energy_error(trial(j), &rate);
        // Up while the trial is still short of the root, down while the one before is past it.
        for (int n = 0; n < 8 && ej < 0.0 && j < NDIV; ++n) {
            ++j;
            ej = energy_error(trial(j), &rate);
        }
        // The trial before lies short of the root when the error rises by more than its
        // value over one march step: by the error's own rate of change where the section's
        // outline keeps its shape between the two (by 4/3 of it), else by twice Newton's
        // derivative.
        const double deriv = 1.0 + DX * Sfu * 1.5 / Ru - Fru * Fru * (1.0 - geo.CLOSS(u) * 0.5);
        const bool smooth = rate > 0.0 && j > 1 && !outline_changes(s, u, trial(j - 1), trial(j), 0.0);
        const bool short_before = smooth ? ej <= 0.75 * rate * dz : deriv > 0.0 && ej <= 0.5 * deriv * dz;
        double eb = ej < 0.0 ? 1.0 : (short_before ? -1.0 : energy_error(trial(j - 1)));
        for (int n = 0; n < 8 && eb >= 0.0 && j > 1; ++n) {
            --j;
            ej = eb;
            eb = energy_error(trial(j - 1));
        }
        if (ej >= 0.0 && eb < 0.0) {
            z = trial(j);
            ITER = j;
            SIGN0 = -1;
            skipped = true;
        }
    }

    for (int pass = 0; pass < 2 && !converged; ++pass) {
        if (pass == 1) {
            if (!skipped) break;
            // The march resumed past its start did not converge: the whole march after all.
            z = z0;
            ITER = KOUNT = KTMIN = 0;
            ERRMIN = std::numeric_limits<double>::infinity();
            ZBEST = z;
            newton = false;
            SIGN0 = 0;
        }
    for (; !converged;) {
        // Hold the trial inside the stage range of its profile class.
        bool restart_below_bed = false;
        bool give_up = false;
        for (bool recheck = true; recheck;) {
            recheck = false;
            switch (type) {
            case Profile::M3A3:
                if (z > wsec) {
                    // Flow that cannot stay supercritical over the step passes critical depth.
                    if (iprint >= 2) {
                        constexpr const char* M3_EN =
                            "(5X,'M3 OR A3 PROFILE AT STATION',I4,'; SETTING TO CRITICAL',/,8X,'STAGE BEFORE ADJUSTING:',ES12.4,' FT',/,8X,'STAGE AFTER ADJUSTING: ',ES12.4,' FT',/)";
                        constexpr const char* M3_SI =
                            "(5X,'M3 OR A3 PROFILE AT STATION',I4,'; SETTING TO CRITICAL',/,8X,'STAGE BEFORE ADJUSTING:',ES12.4,' M',/,8X,'STAGE AFTER ADJUSTING: ',ES12.4,' M',/)";
                        dbg.put(layout(metric ? M3_SI : M3_EN, u, z * unit, wsec * unit));
                    }
                    double A, R, D, K;
                    GEOMTRY_TRIAL(s, u, A, R, D, K, wsec);
                    hyd.WSEL(u) = wsec;
                    hyd.YDEP(u) = wsec - thalweg;
                    hyd.FROUDE(u) = 1.0;
                    return;
                }
                break;
            case Profile::S1:
            case Profile::M1M2:
            case Profile::A2:
                if (z < wsec) z = wsec + 0.011 + ITER * dz2;
                break;
            case Profile::S2:
            case Profile::S3:
                if (z > wsec || z < thalweg) {
                    ++KOUNT;
                    if (KOUNT > 3) {
                        give_up = true;
                        break;
                    }
                    if (type == Profile::S2) {
                        z = wsec - (KOUNT - 1) * dz;
                    } else {
                        z = wsen - (KOUNT - 1) * 0.05;
                        if (z < thalweg) restart_below_bed = true;
                    }
                }
                break;
            case Profile::C1:
                if (z < wsec) z = wsec + 0.001 + ITER * dz2;
                break;
            case Profile::C3:
                if (z > wsec) z = wsec + ITER * dz2 - 0.001;
                break;
            }
            if (give_up || restart_below_bed) break;
            if (z <= thalweg) {
                z = wsec;
                recheck = true;
            }
        }
        if (restart_below_bed) {
            converged = true;
            break;
        }
        if (give_up) break;

        const double ERR = energy_error(z);

        if (std::fabs(ERR) <= STEP_TOL) {
            converged = at_trial = true;
            break;
        }
        if (std::fabs(ERR) < ERRMIN) {
            ERRMIN = std::fabs(ERR);
            ZBEST = z;
            if (!newton) KTMIN = ITER;
        }
        const int SIGN = ERR >= 0.0 ? 1 : -1;
        if (ITER == 0) SIGN0 = SIGN;
        if (!newton && SIGN == SIGN0) {
            z += dz;
        } else {
            // Once the march has bracketed the root, Newton on the energy balance.
            newton = true;
            const double sd = down ? -1.0 : 1.0;
            const double DERIV = 1.0 + sd * DX * Sfu * 1.5 / Ru - Fru * Fru * (1.0 - sd * geo.CLOSS(u) * 0.5);
            double znew = z - ERR / DERIV;
            if (ITER > 10 && ITER % 3 == 0) znew = 0.5 * (znew + z);
            z = znew;
        }
        ++ITER;
        if (ITER > NDIV + 5) break;
    }
    }

    if (!converged) {
        if (z <= thalweg) z = wsec;
        if (up && hyd.WSEL(u) <= wsec && z <= wsec) {
            // Supercritical flow held at u: the head lost in a jump at the known section.
            SEQUENT(s, k, 0.001);
            const double Qk = hyd.QSEC(k);
            HJ = Ek - (Qk * Qk * hyd.ALPHA(k) / (hyd.AREA(k) * hyd.AREA(k) * TWO_GRAV_STEP) + hyd.WSEQ(k));
            double A, R, D, K;
            GEOMTRY_TRIAL(s, k, A, R, D, K, hyd.WSEL(k));
            GEOMTRY_TRIAL(s, u, A, R, D, K, z);
        }
        if (KTMIN != 0 || HJ < ERRMIN) {
            if (iprint >= 2 && up) {
                constexpr const char* NO_CONVERGENCE =
                    "(5X,'NO CONVERGENCE AFTER',I3,' ITERATIONS AT STATION',I4,/,8X,'COMPUTED HEAD:',ES12.4,/,8X,'GUESSED HEAD: ',ES12.4,/,8X,'HYDRAULIC JUMP HEAD LOSS: ',ES12.4,/,8X,'DIRECTION & FLOW TYPE ',2A10)";
                constexpr const char* MIN_ERROR = "(8X,'MIN H ERROR=',F11.3,' AT WSEL=',F11.3,' KTMIN=',I4)";
                dbg.put(layout(NO_CONVERGENCE, ITER, u, Hc * unit, Hz * unit, HJ * unit, DIR, name(type)));
                dbg.put(layout(MIN_ERROR, ERRMIN * unit, ZBEST * unit, KTMIN));
            }
        } else {
            z = wsec + 0.011;
        }
        const double zsave = z;
        const double floor_k = hyd.WSEL(k) + 0.01;
        switch (type) {
        case Profile::M3A3: z = wsec; break;
        case Profile::S1:
        case Profile::M1M2:
            z = ZBEST;
            if (z < hyd.WSEL(k)) z = floor_k;
            break;
        case Profile::S2: z = ZBEST; break;
        case Profile::S3: z = wsen; break;
        case Profile::A2:
            if (z < hyd.WSEL(k)) z = floor_k;
            break;
        case Profile::C1:
        case Profile::C3: z = ZBEST; break;
        }
        if (std::fabs(z - zsave) >= 0.00001 && iprint >= 2 && up) {
            constexpr const char* ADJUSTED = "(5X,'WSE BEFORE AND AFTER ADJUSTING',2ES12.4,A10,/)";
            dbg.put(layout(ADJUSTED, zsave * unit, z * unit, name(type)));
        }
    }

    // Final checks: the energy must fall in the direction of flow.
    const auto at_stage = [&](double zt) {
        pu = stage_props(s, u, zt, true);
        store_props(s, u, pu);
        Au = pu.AREA;
        Ru = pu.HRAD;
        Du = pu.HDEPTH;
        Ku = pu.CONV;
    };
    if (at_trial) {
        pu = last->p;
        store_props(s, u, pu);
    }
    else at_stage(z);
    const double Hu = z + hyd.ALPHA(u) * (Qu / Au) * (Qu / Au) / TWO_GRAV_STEP;
    if (down && Hu >= Ek + 0.001) {
        const double zsave = z;
        z = wsec;
        if (iprint >= 2) {
            constexpr const char* CRITICAL_EN =
                "(5X,'SETTING STATION',I4,' TO CRITICAL',/,8X,'STAGE BEFORE ADJUSTING:',ES12.4,' FT',/,8X,'STAGE AFTER ADJUSTING: ',ES12.4,' FT',/)";
            constexpr const char* CRITICAL_SI =
                "(5X,'SETTING STATION',I4,' TO CRITICAL',/,8X,'STAGE BEFORE ADJUSTING:',ES12.4,' M',/,8X,'STAGE AFTER ADJUSTING: ',ES12.4,' M',/)";
            dbg.put(layout(metric ? CRITICAL_SI : CRITICAL_EN, u, zsave * unit, z * unit));
        }
        at_stage(z);
        keep_props(s, u, z, pu);
        hyd.WSEL(u) = wsec;
        hyd.YDEP(u) = wsec - thalweg;
        hyd.FROUDE(u) = 1.0;
        return;
    }
    // Energy falling toward the upstream section is impossible. In deep, slow water the
    // true gain over a reach is tiny, so only a fall beyond the tolerance of the energy
    // balance is rejected.
    if (up && Hu < Ek - 0.00001) {
        z = hyd.WSEL(k) + 0.1;
        at_stage(z);
    }
    // The next step upstream starts from this stage.
    keep_props(s, u, z, pu);
    hyd.WSEL(u) = z;
    hyd.YDEP(u) = z - thalweg;
    hyd.FROUDE(u) = Qu / (Au * std::sqrt(GRAV_STEP * Du / hyd.ALPHA(u)));
}

} // namespace torven
