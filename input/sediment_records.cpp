// Sediment records, output control and the closing records of the input file.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {
namespace {

constexpr double PI = 3.14159265358979323846;

// Standard-layout record whose fields the caller reads by number.
Record standard(ModelState& s) { return read_record(s, "(A2,F6.0,9F8.0)"); }

// True when field k of the current line holds anything but blanks.
bool field_given(const ModelState& s, const Record& r, std::size_t k)
{
    // The columns themselves are searched because a value of 0 does not tell whether a 0 was typed
    // or the field left blank. LINE must still be the record that r was parsed from.
    if (k >= r.fields.size()) return false;
    const auto& fv = r.fields[k];
    const std::string& line = s.files.LINE;
    for (int c = fv.first_col; c <= fv.last_col && c <= static_cast<int>(line.size()); ++c)
        if (line[static_cast<std::size_t>(c - 1)] != ' ') return true;
    return false;
}

[[noreturn]] void stop_both(ModelState& s, const std::string& text)
{
    report_stop(s, text);
}

// Stops the run with a set-count message when more than `limit` sets of `id` were given.
void check_set_count(ModelState& s, const char* layout_text, int count, int limit)
{
    // Exactly `limit` sets are accepted; callers count the new set before they ask, so the first
    // one too many stops the run.
    if (count > limit) stop_both(s, layout(layout_text, limit));
}

// Values of one location set, interpolated to every station by its location along the reach:
// stations up to the first set take it, stations past the last take the last one, and
// stations between two sets take the straight-line value between them.
void assign_sets_by_location(const ModelState& s, std::vector<double> xb, std::vector<std::vector<double>> sets,
                             std::vector<std::vector<double>>& by_station)
{
    // Needs at least one set, and sets of equal length. Locations must be in the unit of STA,
    // which is why callers convert them first.
    const auto& geo = s.geometry;
    const int n = s.dims.NSEC;
    std::vector<std::size_t> order(xb.size());
    std::iota(order.begin(), order.end(), 0);
    // Sets may come in any order. The sort works on indices so that locations and values stay
    // paired, and it is stable: two sets at one location keep their order in the deck, the first
    // serving the stretch before it and the second the stretch after, which allows a sudden
    // change.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return xb[a] < xb[b]; });
    std::vector<double> x;
    std::vector<std::vector<double>> v;
    for (std::size_t o : order) {
        x.push_back(xb[o]);
        v.push_back(sets[o]);
    }
    by_station.assign(static_cast<std::size_t>(n), {});
    const std::size_t m_last = x.size() - 1;
    for (int i = 1; i <= n; ++i) {
        const double sta = geo.STA(i);
        auto& out = by_station[static_cast<std::size_t>(i - 1)];
        // Both end tests include the set's own location. With a single set they catch all stations
        // between them, so the search further down has at least two sets to work with.
        if (sta <= x.front()) {
            out = v.front();
        } else if (sta >= x[m_last]) {
            out = v[m_last];
        } else {
            // The search ends with the station above x[m - 1] and not above x[m]. Values of 10 at
            // 0 and 20 at 100 give a station at 25 the value 10 + 25 * 10 / 100 = 12.5.
            std::size_t m = 1;
            while (m < m_last && sta > x[m]) ++m;
            const double span = x[m] - x[m - 1];
            out = v[m];
            if (span > 0.0)
                for (std::size_t k = 0; k < out.size(); ++k)
                    out[k] = v[m - 1][k] + (sta - x[m - 1]) * (v[m][k] - v[m - 1][k]) / span;
        }
    }
}

// Reads `count` values from the current record, starting at field `first`, of which the
// record holds `on_record`; values beyond them continue on the CT record that follows.
void read_values(ModelState& s, const Record& r, int first, int on_record, int count, double* out)
{
    // Twelve values with ten on the record take fields 1 to 10 here and fields 1 and 2 of one CT
    // record. Afterwards the last CT record is the current line, so the caller still has to move
    // on.
    int k = 0;
    for (; k < count && k < on_record; ++k) out[k] = r.num(static_cast<std::size_t>(first + k));
    while (k < count) {
        expect_record(s, "CT");
        const Record ct = standard(s);
        for (int c = 1; c <= 10 && k < count; ++c, ++k) out[k] = ct.num(static_cast<std::size_t>(c));
    }
}

// Turns percentages into shares that add up to 1. `where` names the record's place (" at
// station 3, layer 1") for the warning on percentages that do not add up to 100.
void normalise_shares(ModelState& s, double* p, int nf, const char* what, const std::string& where)
{
    // Negative entries are looked for one by one, since a sum over 0 could hide them.
    for (int k = 0; k < nf; ++k) {
        if (p[k] >= 0.0) continue;
        // A negative share would take more of a fraction out of the bed than it holds.
        constexpr const char* NEGATIVE_OUT =
            "(/,'ERROR: the percentage of fraction',I3,' in record ',A2,' is negative.',/,'TORVEN stopped.')";
        constexpr const char* NEGATIVE_DBG =
            "(/,'ERROR: the percentage of fraction',I3,' in record ',A2,' is negative.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(NEGATIVE_OUT, k + 1, what), layout(NEGATIVE_DBG, k + 1, what, s.files.NLINE));
    }
    double sum = 0.0;
    for (int k = 0; k < nf; ++k) sum += p[k];
    // This must come before the division, which would otherwise be by zero.
    if (!(sum > 0.0)) {
        constexpr const char* ZERO_SHARES_OUT = "(/,'ERROR: the percentages of record ',A2,' add up to zero.',/,'TORVEN stopped.')";
        constexpr const char* ZERO_SHARES_DBG =
            "(/,'ERROR: the percentages of record ',A2,' add up to zero.',/,'Error in line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(ZERO_SHARES_OUT, what), layout(ZERO_SHARES_DBG, what, s.files.NLINE));
    }
    // A rounding difference of up to 0.5 passes in silence: 99.6 gives no warning, 99.4 does.
    if (std::fabs(sum - 100.0) > 0.5) {
        constexpr const char* NOT_HUNDRED =
            "(/,'WARNING: record ',A2,A,', line',I6,': the percentages of the',I3,' size fractions add up to ',A,/,"
            "'and not to 100; they are taken in proportion to their sum.')";
        input_warning(s, layout(NOT_HUNDRED, what, where, s.files.NLINE, nf, plain_number(sum)));
    }
    // Dividing by the actual sum makes the shares add up to 1 even after the warning: 30 and 60
    // become 1/3 and 2/3.
    for (int k = 0; k < nf; ++k) p[k] /= sum;
}

// Warns of a dry specific weight of deposits (lb/ft^3) outside what sand, silt, clay or
// gravel deposits weigh: most often a specific gravity (2.65) typed for a weight.
void check_dry_weight(ModelState& s, double gam, const char* what, int field)
{
    constexpr double LO = 30.0, HI = 170.0; // lb/ft^3
    // A weight of 0 means that none was given and is no cause for a warning. The value arrives in
    // lb/ft^3 whatever the deck's units; a metric deck has it turned back for the message.
    if (gam == 0.0 || (gam >= LO && gam <= HI)) return;
    const bool metric = s.opts.METRIC;
    const double u = metric ? LBFT3_TO_KGM3 : 1.0;
    constexpr const char* WEIGHT_RANGE =
        "(/,'WARNING: record ',A,', line',I6,', field',I2,': dry specific weight ',A,1X,A,/,"
        "'lies outside ',A,' to ',A,1X,A,', the weights of sediment deposits (a specific gravity',/,"
        "'is no weight: quartz grains of 2.65 make deposits of some 90 lb/ft^3, 1450 kg/m^3).')";
    const char* unit = metric ? "kg/m^3" : "lb/ft^3";
    input_warning(s, layout(WEIGHT_RANGE, what, s.files.NLINE, field, plain_number(gam * u), unit,
                            plain_number(std::round(LO * u)), plain_number(std::round(HI * u)), unit));
}

void read_se(ModelState& s)
{
    auto& sed = s.sedin;
    if (!record_is(s, "SE")) DATA_ERR(s, "SE");
    const Record r = standard(s);
    sed.ISED = r.nint(1);
    if (sed.ISED < 1 || sed.ISED > 15) {
        constexpr const char* BAD_ISED = "(/,/,' ERROR: bad sediment equation number, record SE.')";
        constexpr const char* STOPPED = "(' TORVEN stopped.')";
        report_stop(s, layout(BAD_ISED) + layout(STOPPED));
    }
    // Zero or negative entries in fields 2 and 6 take the defaults 14 and 999999.
    sed.NALT = r.num(2) <= 0.0 ? 14 : r.nint(2);
    sed.IRESDEP = r.num(3) > 0.0;
    sed.GARDEA = r.num(4) <= 0.000001 ? 40.0 : r.num(4);
    sed.GARDEB = r.num(5) <= 0.000001 ? 2.0 : r.num(5);
    // Field 4 feeds both GARDEA and TSCOEF, each with its own default when it is 0: 40 for the
    // one, 300 for the other.
    sed.TSCOEF = r.num(4) == 0.0 ? 300.0 : r.num(4);
    sed.SELIM = r.num(6) <= 0.0 ? 999999 : r.nint(6);
    // Sized and zeroed here for all runs, because read_wash_load fills it in place and is called
    // for equation 9 alone.
    sed.WASHR.assign(static_cast<std::size_t>(s.run.NTS), 0.0);
    COMMCHK(s);
}

// Takes either one SP value for all steps or S1 records that each cover a number of steps. WASHR
// must already have its NTS entries from read_se.
void read_wash_load(ModelState& s)
{
    auto& sed = s.sedin;
    const int nts = s.run.NTS;
    if (record_is(s, "SP")) {
        std::fill(sed.WASHR.begin(), sed.WASHR.end(), standard(s).num(1));
        COMMCHK(s);
        return;
    }
    if (!record_is(s, "S1")) {
        constexpr const char* SP_REQUIRED = "(2X,'SP or S1 record is required.')";
        s.files.dbg.put(layout(SP_REQUIRED));
        DATA_ERR(s, "SP");
    }
    sed.WASHR_VARIES = true;
    long covered = 0;
    bool warned = false;
    while (record_is(s, "S1")) {
        const Record r = read_record(s, "(A2,F6.0,I8)");
        // Records past the last step are still read, so that the reader reaches what follows them,
        // but their values are dropped with a single warning.
        if (covered >= nts) {
            if (!warned) {
                constexpr const char* EXTRA_S1 = "(2X,'Too many S1 Records in the input file.',/,'  Extra S1 Records will be ignored.')";
                input_warning(s, layout(EXTRA_S1));
            }
            warned = true;
        } else {
            const long n = r.trunc(2);
            // With 10 steps, a record for 4 steps fills 1 to 4 and the next one for 8 fills 5 to
            // 10; the count is then held at 10. A count of 0 or less covers nothing.
            for (long k = covered; k < covered + n && k < nts; ++k) sed.WASHR[static_cast<std::size_t>(k)] = r.num(1);
            if (n > 0) covered = std::min<long>(covered + n, nts);
        }
        COMMCHK(s);
    }
    // Unlike the temperatures, where the last value is kept, a wash load that does not reach the
    // last step ends the run.
    if (covered < nts) {
        // The wash load of the remaining steps is not given.
        if (!record_is(s, "S1")) DATA_ERR(s, "S1");
    }
}

// Sets the deposition and scour factors of the stations. NE gives one pair for the whole reach and
// rules out the others; otherwise groups of N0, N1 and NA records may follow in any order.
void read_nonequilibrium(ModelState& s)
{
    auto& sed = s.sedin;
    const int n = s.dims.NSEC;
    // These defaults, 0.25 for deposition and 1.0 for scour, stay in force when no NE or N0 record
    // is given.
    sed.DEPOF.resize(n, 0.25);
    sed.SCOURF.resize(n, 1.0);
    sed.ALPHAD.resize(10, 0.0);
    sed.ALPHAS.resize(10, 0.0);
    if (record_is(s, "NE")) {
        const Record r = standard(s);
        sed.HAS_NE = true;
        // A blank or negative entry takes the same default as a missing record.
        const double dep = r.num(1) < 0.00000001 ? 0.25 : r.num(1);
        const double scour = r.num(2) < 0.00000001 ? 1.0 : r.num(2);
        sed.DEPOF.fill(dep);
        sed.SCOURF.fill(scour);
        COMMCHK(s);
        // NE has set the factors for the whole reach, so one of these records right after it would
        // contradict it.
        for (const char* id : {"N0", "N1", "NA"}) {
            if (record_is(s, id)) {
                constexpr const char* AFTER_NE =
                    "('ERROR: record ',A2,' encountered after record NE.',/,'These two records are mutually exclusive.',/,'TORVEN stopped.')";
                stop_both(s, layout(AFTER_NE, id));
            }
        }
        return;
    }
    // Goes round until a record of another kind turns up, which is left current for the next
    // reader.
    for (;;) {
        if (record_is(s, "N0")) {
            std::vector<double> xb;
            std::vector<std::vector<double>> sets;
            while (record_is(s, "N0")) {
                const Record r = standard(s);
                xb.push_back(r.num(1) * (s.opts.METRIC ? M_TO_FT : 1.0));
                sets.push_back({r.num(2), r.num(3)});
                // There can be no more location sets than stations.
                check_set_count(s, "('ERROR: too many N0 sets of records. Maximum ','number allowed is',I5,'.',/,'TORVEN stopped.')",
                                static_cast<int>(xb.size()), n);
                COMMCHK(s);
            }
            std::vector<std::vector<double>> at;
            assign_sets_by_location(s, xb, sets, at);
            sed.HAS_N0 = true;
            for (int i = 1; i <= n; ++i) {
                sed.DEPOF(i) = at[static_cast<std::size_t>(i - 1)][0];
                sed.SCOURF(i) = at[static_cast<std::size_t>(i - 1)][1];
            }
        } else if (record_is(s, "N1")) {
            while (record_is(s, "N1")) {
                const Record r = read_record(s, "(A2,I6,2F8.0)");
                const int code = r.trunc(1);
                if (code != 1 && code != 2) {
                    constexpr const char* N1_CODE =
                        "('ERROR: record N1 encountered error in reservoir and division option.',/,'division option must be 1 or 2.',/,'TORVEN stopped.')";
                    stop_both(s, layout(N1_CODE));
                }
                // A later N1 record replaces the values of an earlier one.
                sed.N1VAL = {static_cast<double>(code), r.num(2), r.num(3)};
                COMMCHK(s);
            }
        } else if (record_is(s, "NA")) {
            while (record_is(s, "NA")) {
                const Record r = read_record(s, "(A2,F6.0,F8.0)");
                // Counted before the check so that an eleventh record stops the run before it is
                // written past the ten entries of ALPHAD and ALPHAS.
                ++sed.NNA;
                check_set_count(s, "('ERROR: too many NA sets of records. Maximum ','number allowed is',I5,'.',/,'TORVEN stopped.')",
                                sed.NNA, 10);
                sed.ALPHAD(sed.NNA) = r.num(1);
                sed.ALPHAS(sed.NNA) = r.num(2);
                COMMCHK(s);
            }
        } else {
            return;
        }
    }
}

// Divides each group of weights (interior three, downstream two, upstream two) by its sum;
// a group that adds up to zero keeps the given defaults.
void normalise_weights(std::array<double, 7>& w, const std::array<double, 7>& defaults)
{
    // Weights 1, 2, 1 become 0.25, 0.5, 0.25. Zero stands for a group left blank, so its defaults
    // are used and no division by zero arises.
    const auto group = [&](int a, int b) {
        double sum = 0.0;
        for (int k = a; k <= b; ++k) sum += w[static_cast<std::size_t>(k)];
        for (int k = a; k <= b; ++k) {
            auto& x = w[static_cast<std::size_t>(k)];
            x = sum != 0.0 ? x / sum : defaults[static_cast<std::size_t>(k)];
        }
    };
    group(0, 2);
    group(3, 4);
    group(5, 6);
}

// C1 and C2 are optional and independent of each other. The defaults go in first, so a deck
// without these records still has weights that add up to 1 in each group.
void read_weights(ModelState& s)
{
    auto& sed = s.sedin;
    const std::array<double, 7> c1 = {0.25, 0.5, 0.25, 0.25, 0.75, 0.75, 0.25};
    const std::array<double, 7> c2 = {0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
    sed.C1W = c1;
    sed.C2W = c2;
    if (record_is(s, "C1")) {
        const Record r = standard(s);
        for (int k = 0; k < 7; ++k) sed.C1W[static_cast<std::size_t>(k)] = r.num(static_cast<std::size_t>(k + 1));
        normalise_weights(sed.C1W, c1);
        COMMCHK(s);
    }
    if (record_is(s, "C2")) {
        const Record r = standard(s);
        for (int k = 0; k < 7; ++k) sed.C2W[static_cast<std::size_t>(k)] = r.num(static_cast<std::size_t>(k + 1));
        normalise_weights(sed.C2W, c2);
        COMMCHK(s);
    }
}

// Sets QSKIND, which tells QSTABLE how to get the load: from a rating (QR), from a value per step
// (QS), or not at all when the QR record holds the word EQUI.
void read_inflowing_sediment(ModelState& s)
{
    auto& sed = s.sedin;
    const bool metric = s.opts.METRIC;
    const int nts = s.run.NTS;
    if (record_is(s, "QR")) {
        // The search runs on a copy in capitals because COMMCHK folds just the identifier. It
        // comes before the numbers are parsed, as the word could not be read as one.
        std::string upper_line = s.files.LINE;
        for (char& c : upper_line) c = TO_UPPER(c);
        if (upper_line.find("EQUI") != std::string::npos) {
            sed.QSKIND = "EQUI";
        } else {
            const Record r = standard(s);
            // The load is QRA * Q^QRB with Q in ft^3/s. A metric rating expects Q * CFS_TO_CMS,
            // and since (Q * c)^b = c^b * Q^b, that factor can be folded into the coefficient once
            // and for all.
            sed.QSKIND = "QR";
            sed.QRA = r.num(1);
            sed.QRB = r.num(2);
            // A metric rating gives tonnes/day from m^3/s.
            if (metric) sed.QRA = sed.QRA * TONNE_TO_TON * std::pow(CFS_TO_CMS, sed.QRB);
        }
        COMMCHK(s);
        return;
    }
    if (!record_is(s, "QS")) DATA_ERR(s, "QS");
    sed.QSKIND = "QS";
    sed.QSSTEP.assign(static_cast<std::size_t>(nts), 0.0);
    long covered = 0;
    int last_line = 0;
    // The loop ends when the steps are covered, not when the QS records run out, so too few
    // records meet the error inside it.
    while (covered < nts) {
        if (!record_is(s, "QS")) {
            constexpr const char* QS_FEW =
                "('ERROR: record QS, too few records.',/,'Number of sediment discharges does not equal number ','of time steps.',/,'TORVEN stopped.')";
            constexpr const char* QS_COVERED =
                "('The QS records cover',I8,' of the',I8,' time steps of record IT; line',I6,' holds record ',A2,'.')";
            stop_both(s, layout(QS_FEW) + layout(QS_COVERED, covered, nts, s.files.NLINE, s.files.LINE.substr(0, 2)));
        }
        const Record r = standard(s);
        const long n = r.trunc(1);
        // Kept before COMMCHK moves on, so that the warning can name the last QS line and not the
        // record after it.
        last_line = s.files.NLINE;
        const double q = r.num(2) * (metric ? TONNE_TO_TON : 1.0);
        for (long k = covered; k < covered + n && k < nts; ++k) sed.QSSTEP[static_cast<std::size_t>(k)] = q;
        // The count is not held at NTS here: two records of 6 steps in a run of 10 give 12, and
        // warn_past_run is told of the excess.
        if (n > 0) covered += n;
        COMMCHK(s);
    }
    warn_past_run(s, "QS", covered, last_line);
}

// Stores the temperature of each step in degrees Fahrenheit, whatever unit the record uses.
void read_temperatures(ModelState& s)
{
    auto& sed = s.sedin;
    auto& f = s.files;
    const int nts = s.run.NTS;
    if (!record_is(s, "TM")) DATA_ERR(s, "TM");
    sed.TEMPSTEP.assign(static_cast<std::size_t>(nts), 0.0);
    long covered = 0;
    double last = 0.0;
    while (record_is(s, "TM")) {
        const Record r = read_record(s, "(A2,F6.0,F8.0,A8)");
        const long n = r.trunc(1);
        double t = r.num(2);
        std::string unit = r.text(3);
        for (char& c : unit) c = TO_UPPER(c);
        // A C anywhere in the unit field means Celsius, so 20 becomes 68. Other text, or none,
        // leaves the value as Fahrenheit.
        if (unit.find('C') != std::string::npos) t = t * 1.8 + 32.0;
        // Tested after the conversion, so one pair of limits serves both units.
        if (t < 32.0 || t > 212.0) {
            constexpr const char* TM_OUT =
                "(/,'ERROR: invalid temperature in record TM.',/,'Temperature range is 32 to 212 F (0 to 100 C).',/,'TORVEN stopped.')";
            constexpr const char* TM_DBG =
                "(/,'ERROR: invalid temperature in record TM.',/,'Temperature range is 32 to 212 F (0 to 100 C).',/,'Line ',I6,'. TORVEN stopped.')";
            report_stop(s, layout(TM_OUT), layout(TM_DBG, f.NLINE));
        }
        for (long k = covered; k < covered + n && k < nts; ++k) sed.TEMPSTEP[static_cast<std::size_t>(k)] = t;
        if (n > 0) covered = std::min<long>(covered + n, nts);
        last = t;
        COMMCHK(s);
    }
    if (covered >= nts) return;
    // Steps the TM records leave uncovered keep the last temperature given.
    for (long k = covered; k < nts; ++k) sed.TEMPSTEP[static_cast<std::size_t>(k)] = last;
    constexpr const char* TM_SHORT =
        "(/,'WARNING: the TM records cover',I6,' of the',I6,' time steps;',/,'the last temperature is kept for the other steps.')";
    input_warning(s, layout(TM_SHORT, covered, nts));
}

// Reads the number of size classes and one SG record for each. Layers, bed material and inflow
// gradations size their tables by NF, so this has to come before them.
void read_fractions(ModelState& s)
{
    auto& sed = s.sedin;
    auto& dims = s.dims;
    const bool metric = s.opts.METRIC;
    if (!record_is(s, "SF")) DATA_ERR(s, "SF");
    const Record r = standard(s);
    // From 1 to 12 classes are accepted. The count is kept in both sed and dims, and the two must
    // agree.
    const int nf = r.nint(1);
    if (nf <= 0 || nf >= 13) {
        constexpr const char* SF_RANGE =
            "(/,'ERROR: invalid number of size fractions in record SF.',/,'Make sure that 0 < NF < 13.',/,'TORVEN stopped.')";
        stop_both(s, layout(SF_RANGE));
    }
    sed.NF = dims.NF = nf;
    sed.GAMDSF = r.num(2) * (metric ? KGM3_TO_LBFT3 : 1.0);
    check_dry_weight(s, sed.GAMDSF, "SF", 2);
    sed.SEDVOL = 12.089611053466797;
    sed.DRL.resize(nf);
    sed.DRU.resize(nf);
    sed.SGGAM.resize(nf);
    for (int k = 1; k <= nf; ++k) {
        expect_record(s, "SG");
        const Record g = standard(s);
        sed.DRL(k) = g.num(1);
        sed.DRU(k) = g.num(2);
        // A weight of 0 is kept as it is; read_layers then uses the common weight GAMDSF for that
        // class.
        sed.SGGAM(k) = g.num(3) * (metric ? KGM3_TO_LBFT3 : 1.0);
        check_dry_weight(s, sed.SGGAM(k), ("SG of size class " + std::to_string(k)).c_str(), 3);
        // A class of one grain size (equal limits) is accepted; its diameter is that size.
        if (!(sed.DRL(k) > 0.0 && sed.DRU(k) >= sed.DRL(k))) {
            constexpr const char* SG_OUT =
                "(/,'ERROR in record SG: size class',I3,' needs limits above 0, the lower not above the upper.',/,'TORVEN stopped.')";
            constexpr const char* SG_DBG =
                "(/,'ERROR in record SG: size class',I3,' needs limits above 0, the lower not above the upper.',/,'Error in line ',I6,'. TORVEN stopped.')";
            report_stop(s, layout(SG_OUT, k), layout(SG_DBG, k, s.files.NLINE));
        }
    }
    COMMCHK(s);
}

// Works out the dry weight of each class at each station and reads the number of bed layers. It
// needs the class weights of read_fractions.
void read_layers(ModelState& s)
{
    auto& sed = s.sedin;
    const int n = s.dims.NSEC;
    const int nf = sed.NF;
    sed.SLFAC.resize(n, nf, 1.0);
    if (record_is(s, "SL")) {
        sed.HAS_SL = true;
        std::vector<double> v(static_cast<std::size_t>(nf));
        for (int i = 1; i <= n; ++i) {
            // The first SL record is already current, having been recognised above; moving on
            // before it would lose station 1.
            if (i > 1) expect_record(s, "SL");
            read_values(s, standard(s), 1, 10, nf, v.data());
            for (int k = 1; k <= nf; ++k) sed.SLFAC(i, k) = v[static_cast<std::size_t>(k - 1)];
        }
        COMMCHK(s);
    }
    // A class without a weight of its own takes the common one: GAMDSF 90 and a factor of 1.1 give
    // 99. Without SL records the factors are 1.
    sed.GAMDS.resize(n, nf);
    for (int i = 1; i <= n; ++i)
        for (int k = 1; k <= nf; ++k)
            sed.GAMDS(i, k) = (sed.SGGAM(k) > 0.0 ? sed.SGGAM(k) : sed.GAMDSF) * sed.SLFAC(i, k);

    sed.NLAYER = 1;
    if (record_is(s, "NL")) {
        // A blank, zero or negative count means one layer. The upper limit of 10 matches the layer
        // dimension of PLAYER, ZLAYB and SWGAM.
        sed.NLAYER = std::max(1, read_record(s, "(A2,F6.0)").nint(1));
        if (sed.NLAYER > 10) {
            constexpr const char* NL_MAX =
                "('This version of TORVEN is limited to a maximum of 10 bed layers.',/,'Please revise your data file.',/,'TORVEN stopped.')";
            stop_both(s, layout(NL_MAX));
        }
        COMMCHK(s);
    }
}

// One layer's composition from the current record, plus the EL record after it when the
// layer is not the last. Fills shares[0..nf) and returns the layer bottom through `zb`.
void read_layer_record(ModelState& s, const char* id, int layer, double* shares, double& zb, const std::string& where)
{
    auto& sed = s.sedin;
    const int nf = sed.NF;
    read_values(s, standard(s), 1, 10, nf, shares);
    if (std::string(id) == "SC") {
        // Cumulative percentages finer than each upper limit become fraction percentages;
        // a falling cumulative curve would give a negative share.
        for (int k = 1; k < nf; ++k) {
            // Equal neighbours are allowed; they mean an empty class.
            if (shares[k] >= shares[k - 1]) continue;
            constexpr const char* SC_OUT =
                "(/,'ERROR in record SC: the cumulative percentage of fraction',I3,' is below that of fraction',I3,'.',/,'TORVEN stopped.')";
            constexpr const char* SC_DBG =
                "(/,'ERROR in record SC: the cumulative percentage of fraction',I3,' is below that of fraction',I3,'.',/,'Error in line ',I6,'. TORVEN stopped.')";
            report_stop(s, layout(SC_OUT, k + 1, k), layout(SC_DBG, k + 1, k, s.files.NLINE));
        }
        // Runs from the coarsest class down so that each step subtracts a value that is still
        // cumulative: 20, 50, 100 become 20, 30, 50. Going upwards would subtract a share already
        // reduced.
        for (int k = nf - 1; k >= 1; --k) shares[k] -= shares[k - 1];
    }
    normalise_shares(s, shares, nf, id, where + ", layer " + std::to_string(layer));
    // The last layer has no EL record, and its bottom stays 0.
    zb = 0.0;
    if (layer < sed.NLAYER) {
        expect_record(s, "EL");
        zb = read_record(s, "(A2,A6,F8.0)").num(2) * (s.opts.METRIC ? M_TO_FT : 1.0);
    }
}

// Fills the shares and the bottom of each layer at each station, either from SD or SC records
// station by station or from NB/BG sets interpolated along the reach. Entries for layers beyond
// NLAYER stay 0.
void read_bed_material(ModelState& s)
{
    auto& sed = s.sedin;
    auto& f = s.files;
    const int n = s.dims.NSEC;
    const int nf = sed.NF;
    const int nl = sed.NLAYER;
    sed.PLAYER.resize(n, 10, nf, 0.0);
    sed.ZLAYB.resize(n, 10, 0.0);
    std::vector<double> shares(static_cast<std::size_t>(nf));
    if (record_is(s, "SD") || record_is(s, "SC")) {
        const std::string id = f.LINE.substr(0, 2);
        sed.BEDFORM = id;
        // The deck runs through all stations of one layer before the next begins. Three stations
        // and two layers make six records, and the first three have an EL record behind them.
        for (int l = 1; l <= nl; ++l) {
            for (int i = 1; i <= n; ++i) {
                if (l > 1 || i > 1) expect_record(s, id);
                double zb = 0.0;
                read_layer_record(s, id.c_str(), l, shares.data(), zb, " at station " + std::to_string(i));
                for (int k = 1; k <= nf; ++k) sed.PLAYER(i, l, k) = shares[static_cast<std::size_t>(k - 1)];
                sed.ZLAYB(i, l) = zb;
            }
        }
        COMMCHK(s);
        return;
    }
    if (record_is(s, "NB")) {
        sed.BEDFORM = "NB";
        std::vector<double> xb;
        std::vector<std::vector<double>> sets;
        while (record_is(s, "NB")) {
            xb.push_back(read_record(s, "(A2,F6.0)").num(1) * (s.opts.METRIC ? M_TO_FT : 1.0));
            check_set_count(s, "('ERROR: too many NB/BG sets of records. Maximum ','number allowed is',I5,'.',/,'TORVEN stopped.')",
                            static_cast<int>(xb.size()), n);
            // One set: the shares of every layer, then the layer bottoms.
            std::vector<double> set(static_cast<std::size_t>(nl * nf + nl), 0.0);
            for (int l = 1; l <= nl; ++l) {
                expect_record(s, "BG");
                double zb = 0.0;
                // The shares of layer l start at (l - 1) * nf and the bottoms follow all the
                // shares. Two layers of three classes use 0-2, 3-5 and, for the bottoms, 6-7.
                read_layer_record(s, "BG", l, set.data() + (l - 1) * nf, zb, " of set " + std::to_string(xb.size()));
                set[static_cast<std::size_t>(nl * nf + l - 1)] = zb;
            }
            sets.push_back(std::move(set));
            COMMCHK(s);
        }
        std::vector<std::vector<double>> at;
        // Shares are interpolated after they were normalised. A straight-line mix of two sets that
        // each add up to 1 adds up to 1 again, so no second pass is needed.
        assign_sets_by_location(s, xb, sets, at);
        for (int i = 1; i <= n; ++i) {
            const auto& v = at[static_cast<std::size_t>(i - 1)];
            for (int l = 1; l <= nl; ++l) {
                for (int k = 1; k <= nf; ++k) sed.PLAYER(i, l, k) = v[static_cast<std::size_t>((l - 1) * nf + k - 1)];
                sed.ZLAYB(i, l) = v[static_cast<std::size_t>(nl * nf + l - 1)];
            }
        }
        return;
    }
    constexpr const char* BED_OUT =
        "(/,'ERROR: expecting SC or SD records, or NB/BG sets of ','records, following SG',/,'records. TORVEN stopped.')";
    constexpr const char* BED_DBG =
        "(/,'ERROR: expecting SC or SD records, or NB/BG sets of ','records, following SG',/,'records, line ',I6,'. TORVEN stopped.')";
    report_stop(s, layout(BED_OUT), layout(BED_DBG, f.NLINE));
}

// Reads a weight for each class in each layer. SWGAM is sized and zeroed even without SW records,
// and HAS_SW tells whether it was filled.
void read_specific_weights(ModelState& s)
{
    auto& sed = s.sedin;
    const int nf = sed.NF;
    sed.SWGAM.resize(10, nf, 0.0);
    if (!record_is(s, "SW")) return;
    sed.HAS_SW = true;
    std::vector<double> v(static_cast<std::size_t>(nf));
    for (int l = 1; l <= sed.NLAYER; ++l) {
        // As with the other repeated records, the first one is already current.
        if (l > 1) expect_record(s, "SW");
        read_values(s, standard(s), 1, 10, nf, v.data());
        for (int k = 1; k <= nf; ++k) {
            sed.SWGAM(l, k) = v[static_cast<std::size_t>(k - 1)] * (s.opts.METRIC ? KGM3_TO_LBFT3 : 1.0);
            check_dry_weight(s, sed.SWGAM(l, k), ("SW of layer " + std::to_string(l)).c_str(), k);
        }
    }
    COMMCHK(s);
}

// The record has a use in a run with a reservoir (IRESV). In other runs it gives a warning, but
// the reader moves past it all the same, or the next one would trip over it.
void read_cd(ModelState& s)
{
    auto& sed = s.sedin;
    if (!record_is(s, "CD")) return;
    const Record r = read_record(s, "(A2,F6.0,F8.0)");
    if (s.hydro.IRESV) {
        const double u = s.opts.METRIC ? KGM3_TO_LBFT3 : 1.0;
        sed.HAS_CD = true;
        sed.CDVAL = {r.num(1) * u, r.num(2) * u};
    } else {
        constexpr const char* CD_IGNORED = "('WARNING: record CD found. It will be ignored because')";
        constexpr const char* CD_IGNORED2 = "('         reservoir routing computations are not active.')";
        input_warning(s, layout(CD_IGNORED) + layout(CD_IGNORED2));
    }
    COMMCHK(s);
}

// Keeps the thresholds in rising order: deposition, particle erosion, mass erosion. Equal values
// are accepted.
void check_thresholds(ModelState& s, double stdep, double stpero, double stmero)
{
    if (stdep > stpero) {
        constexpr const char* DEP_ABOVE_ERO =
            "(/,'ERROR: threshold for deposition is larger than ','threshold for erosion, record CS.',/,'TORVEN stopped.')";
        stop_both(s, layout(DEP_ABOVE_ERO));
    }
    if (stpero > stmero) {
        constexpr const char* PART_ABOVE_MASS =
            "(/,'ERROR: threshold for particle erosion is larger ','than',/,'threshold for mass erosion, record CS.',/,'TORVEN stopped.')";
        stop_both(s, layout(PART_ABOVE_MASS));
    }
}

// Reads the cohesive data in the order CS, C0, CH, all three optional. CS gives one set of six
// values for the whole reach, C0 sets by location and CH further parameters.
void read_cohesive(ModelState& s)
{
    auto& sed = s.sedin;
    auto& f = s.files;
    const int n = s.dims.NSEC;
    const bool metric = s.opts.METRIC;
    sed.COHES.resize(n, 6, 0.0);
    if (record_is(s, "CS")) {
        const Record r = standard(s);
        // Cohesive treatment cannot be combined with these three equations, so the choice made in
        // record SE decides here.
        if (sed.ISED == 1 || sed.ISED == 3 || sed.ISED == 8) {
            constexpr const char* CS_ISED = "('RECORD CS ERROR: illegal sediment transport equation.')";
            constexpr const char* CS_ISED2 = "('Variable ISED in record SE must be different from 1, 3, and 8.')";
            constexpr const char* CS_ISED3 = "('Select another sediment transport equation and restart the run.')";
            report_stop(s, layout(CS_ISED), layout(CS_ISED) + layout(CS_ISED2) + layout(CS_ISED3));
        }
        sed.ICOHES = r.nint(1);
        // A negative option turns the cohesive treatment off and lets the transport
        // formulas carry silt and clay like any other grain.
        if (sed.ICOHES < 0) s.part.DMINNC = 0.0;
        const double pf = metric ? PA_TO_PSF : 1.0;
        // Fields 2, 3, 4 and 6 are stresses and change from Pa to lb/ft^2 in a metric deck; fields
        // 5 and 7 are taken as written.
        const double v[6] = {r.num(2) * pf, r.num(3) * pf, r.num(4) * pf, r.num(5), r.num(6) * pf, r.num(7)};
        check_thresholds(s, v[0], v[1], v[2]);
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= 6; ++k) sed.COHES(i, k) = v[k - 1];
        COMMCHK(s);
    }
    if (record_is(s, "C0")) {
        std::vector<double> xb;
        std::vector<std::vector<double>> sets;
        while (record_is(s, "C0")) {
            const Record r = standard(s);
            const double pf = metric ? PA_TO_PSF : 1.0;
            xb.push_back(r.num(1) * (metric ? M_TO_FT : 1.0));
            sets.push_back({r.num(2) * pf, r.num(3) * pf, r.num(4) * pf, r.num(5), r.num(6) * pf, r.num(7)});
            check_set_count(s, "('ERROR: too many C0 sets of records. Maximum ','number allowed is',I5,'.',/,'TORVEN stopped.')",
                            static_cast<int>(xb.size()), n);
            COMMCHK(s);
        }
        std::vector<std::vector<double>> at;
        // The located sets overwrite what CS gave, at all stations.
        assign_sets_by_location(s, xb, sets, at);
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= 6; ++k) sed.COHES(i, k) = at[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k - 1)];
    }
    if (record_is(s, "CH")) {
        const Record r = read_record(s, "(A2,F6.0,5F8.0)");
        // The defaults are already in the program's own units, so the metric conversion below
        // applies only to a velocity that was typed in.
        const double defaults[6] = {300.0, 6000.0, 3.281e-6, 1.0, 1.0, 5.0};
        for (int k = 0; k < 6; ++k) {
            const double v = r.num(static_cast<std::size_t>(k + 1));
            sed.CHVAL[static_cast<std::size_t>(k)] = v == 0.0 ? defaults[k] : v;
        }
        // M gives the floc settling velocity, in m/s in a metric deck.
        if (metric && r.num(3) != 0.0) sed.CHVAL[2] *= M_TO_FT;
        // Compared after the defaults are in: CS1 of 7000 with CS2 left blank is refused, because
        // CS2 is then 6000.
        if (sed.CHVAL[1] < sed.CHVAL[0]) {
            constexpr const char* CH_ORDER = "('ERROR: CS2 < CS1 in record CH: invalid value.')";
            constexpr const char* CH_LINE = "('Error in line',I6)";
            constexpr const char* STOPPED = "('TORVEN stopped.')";
            report_stop(s, layout(CH_ORDER) + layout(STOPPED), layout(CH_ORDER) + layout(CH_LINE, f.NLINE) + layout(STOPPED));
        }
        COMMCHK(s);
    }
}

// Without a CF record the factor is 1. Both ends of the range, 0 and 1, are accepted.
void read_cfactor(ModelState& s)
{
    auto& sed = s.sedin;
    sed.CFACTOR = 1.0;
    if (!record_is(s, "CF")) return;
    const double c = read_record(s, "(A2,F6.0)").num(1);
    if (c < 0.0 || c > 1.0) {
        constexpr const char* CF_RANGE =
            "('ERROR: CFACTOR, record CF, must be in the range [0,1].',/,'Value read is ',ES12.4,/,'TORVEN stopped.')";
        stop_both(s, layout(CF_RANGE, c));
    }
    sed.CFACTOR = c;
    COMMCHK(s);
}

// An IQ record and its IS records: the discharges and gradations of one table.
void read_gradation_table(ModelState& s, int& ndisch, double* qd, double* pf)
{
    // The caller must provide room for ten discharges in qd and ten rows of NF shares in pf. On
    // return the record after the table is current.
    auto& f = s.files;
    const int nf = s.sedin.NF;
    if (!record_is(s, "IQ")) DATA_ERR(s, "IQ");
    const Record r = read_record(s, "(A2,I6,9F8.0)");
    ndisch = r.trunc(1);
    if (ndisch < 1 || ndisch > 10) {
        constexpr const char* NDISCH_RANGE = "('ERROR: value of NDISCH in record IQ must be in [1,10]',/,' TORVEN stopped.')";
        stop_both(s, layout(NDISCH_RANGE));
    }
    // The count takes the first data field, which leaves nine places for discharges; a tenth comes
    // from a CT record.
    read_values(s, r, 2, 9, ndisch, qd);
    for (int d = 0; d < ndisch; ++d) qd[d] *= s.opts.METRIC ? CMS_TO_CFS : 1.0;
    for (int d = 0; d < ndisch; ++d) {
        COMMCHK(s);
        if (!record_is(s, "IS")) {
            constexpr const char* IS_OUT =
                "('ERROR: input sediment distribution, record IS expected.',/,'Input data requires',I3,' IS records.',/,' TORVEN stopped.')";
            constexpr const char* IS_DBG =
                "('ERROR: input sediment distribution, record IS expected.',/,'Input data requires',I3,' IS records.',/,' TORVEN stopped at line ',I6,'.')";
            report_stop(s, layout(IS_OUT, ndisch), layout(IS_DBG, ndisch, f.NLINE));
        }
        // Row d of the table starts at d * nf. With five classes the third discharge begins at
        // entry 10.
        double* p = pf + d * nf;
        // The second column group of an IS record is text, so percentages begin at field 2 and
        // nine fit on the record. Twelve classes need a CT record with the other three.
        read_values(s, read_record(s, "(A2,A6,9F8.0)"), 2, 9, nf, p);
        normalise_shares(s, p, nf, "IS", " for discharge " + std::to_string(d + 1));
    }
    COMMCHK(s);
}

// Takes one IQ table for the whole run, or a series of I1 records that each put a table in force
// for a number of steps.
void read_inflow_gradation(ModelState& s)
{
    auto& sed = s.sedin;
    const int nf = sed.NF;
    const int nts = s.run.NTS;
    sed.PFIN.resize(10, nf, 0.0);
    if (record_is(s, "IQ")) {
        std::vector<double> pf(static_cast<std::size_t>(10 * nf));
        read_gradation_table(s, sed.NDISCH, sed.QDISCH.data(), pf.data());
        for (int d = 1; d <= sed.NDISCH; ++d)
            for (int k = 1; k <= nf; ++k) sed.PFIN(d, k) = pf[static_cast<std::size_t>((d - 1) * nf + k - 1)];
        return;
    }
    if (!record_is(s, "I1")) DATA_ERR(s, "IQ");
    sed.HAS_I1 = true;
    sed.I1NDISCH.assign(static_cast<std::size_t>(nts), 0);
    // Each step has ten places for discharges and ten rows of NF shares. With five classes the
    // shares of step 3 start at 2 * 10 * 5 = 100.
    sed.I1QD.assign(static_cast<std::size_t>(nts) * 10, 0.0);
    sed.I1PF.assign(static_cast<std::size_t>(nts) * 10 * static_cast<std::size_t>(nf), 0.0);
    long covered = 0;
    bool warned = false;
    int ndisch = 0;
    std::vector<double> qd(10), pf(static_cast<std::size_t>(10 * nf));
    while (record_is(s, "I1")) {
        const long n = read_record(s, "(A2,I6)").trunc(1);
        COMMCHK(s);
        if (!record_is(s, "IQ")) {
            constexpr const char* I1_NO_IQ = "('ERROR: IQ record is missing after I1 record.',/,' TORVEN stopped.')";
            stop_both(s, layout(I1_NO_IQ));
        }
        // The table is read even if all steps are covered, since its records must be passed to
        // reach the next I1. It also moves on by itself, so the loop needs no COMMCHK.
        read_gradation_table(s, ndisch, qd.data(), pf.data());
        if (covered >= nts) {
            if (!warned) {
                constexpr const char* EXTRA_I1 = "(2X,'Too many I1 Records in the input file.',/,'  Extra I1 Records will be ignored.')";
                input_warning(s, layout(EXTRA_I1));
            }
            warned = true;
            continue;
        }
        for (long k = covered; k < covered + n && k < nts; ++k) {
            const auto ks = static_cast<std::size_t>(k);
            // The count must be stored with the table: qd and pf are reused, and entries beyond
            // ndisch may still hold figures from a longer table before.
            sed.I1NDISCH[ks] = ndisch;
            std::copy(qd.begin(), qd.end(), sed.I1QD.begin() + static_cast<long>(ks * 10));
            std::copy(pf.begin(), pf.end(), sed.I1PF.begin() + static_cast<long>(ks * 10 * static_cast<std::size_t>(nf)));
        }
        // Held at NTS, so the test for surplus records and the fill of the remaining steps work
        // from the same count.
        if (n > 0) covered = std::min<long>(covered + n, nts);
    }
    if (covered < nts) {
        constexpr const char* FEW_I1 = "(2X,'Less I1 Records in the input file.',/,'  Extra I1 Records will be ignored.')";
        input_warning(s, layout(FEW_I1));
        // The remaining steps keep the last table given.
        for (long k = covered; k < nts; ++k) {
            const auto ks = static_cast<std::size_t>(k);
            sed.I1NDISCH[ks] = ndisch;
            std::copy(qd.begin(), qd.end(), sed.I1QD.begin() + static_cast<long>(ks * 10));
            std::copy(pf.begin(), pf.end(), sed.I1PF.begin() + static_cast<long>(ks * 10 * static_cast<std::size_t>(nf)));
        }
    }
    // The first step's table is the current one until the time loop takes over.
    sed.NDISCH = sed.I1NDISCH.empty() ? ndisch : sed.I1NDISCH[0];
}

// Reads one radius of curvature for each station, spread over as many CV records as it takes.
// Without them the radii stay 0.
void read_curvature(ModelState& s)
{
    auto& sed = s.sedin;
    const int n = s.dims.NSEC;
    sed.RCURV.resize(n, 0.0);
    if (!record_is(s, "CV")) return;
    sed.CV_GIVEN = true;
    std::vector<double> v;
    int count = 0;
    // RECORD_CV adds to count and skips blanks, so a record may bring fewer than ten values. The
    // loop asks for CV records until all stations have one.
    while (count < n) {
        if (!record_is(s, "CV")) DATA_ERR(s, "CV");
        RECORD_CV(s, count, n, v);
        COMMCHK(s);
    }
    for (int i = 1; i <= n; ++i) sed.RCURV(i) = v[static_cast<std::size_t>(i - 1)] * (s.opts.METRIC ? M_TO_FT : 1.0);
    // The radii are still read with a single stream tube, but the exchange between tubes is
    // switched off. CV_GIVEN records that the deck had the data, HAS_CV that they are put to use.
    if (s.dims.NSTUBE == 1) {
        constexpr const char* CV_ONE_TUBE =
            "('Warning: data file specified 1 stream tube',/,'Sediment exchange computations (record CV) disabled.')";
        constexpr const char* CV_ONE_TUBE2 = "('To activate exchange computations set NSTUBE > 1.')";
        input_warning(s, layout(CV_ONE_TUBE) + layout(CV_ONE_TUBE2));
        sed.HAS_CV = false;
    } else {
        sed.HAS_CV = true;
    }
}

void read_repose_and_limits(ModelState& s)
{
    auto& sed = s.sedin;
    const int n = s.dims.NSEC;
    const double lf = s.opts.METRIC ? M_TO_FT : 1.0;
    if (record_is(s, "AR")) {
        const Record r = standard(s);
        // Angles are given in degrees and kept in radians: 30 becomes 0.5236. A zero entry stands
        // for 89.9 degrees, close to upright.
        sed.ANGABOVE = (r.num(1) == 0.0 ? 89.9 : r.num(1)) * PI / 180.0;
        sed.ANGBELOW = (r.num(2) == 0.0 ? 89.9 : r.num(2)) * PI / 180.0;
        COMMCHK(s);
    }
    // Both limits are sized and filled whether or not LM records follow, so stations have limits
    // in any case.
    sed.CLOWER.resize(n, 0.0);
    sed.CUPPER.resize(n, WALL_ELEV);
    if (record_is(s, "LM")) {
        sed.HAS_LM = true;
        for (int i = 1; i <= n; ++i) {
            if (i > 1) expect_record(s, "LM");
            const Record r = standard(s);
            // A negative lower limit is raised to 0. An upper limit of 0 or less counts as not
            // given and becomes WALL_ELEV.
            sed.CLOWER(i) = std::max(0.0, r.num(1) * lf);
            sed.CUPPER(i) = r.num(2) <= 0.0 ? WALL_ELEV : r.num(2) * lf;
        }
        COMMCHK(s);
    }
}

// The calls follow the order of the records in the deck. Each reader starts with its first record
// already current and leaves the record after its own, so an optional reader can return untouched.
// A change of order would make it meet records meant for another.
void read_sediment(ModelState& s)
{
    read_se(s);
    if (s.sedin.ISED == 9) read_wash_load(s);
    read_nonequilibrium(s);
    read_weights(s);
    read_inflowing_sediment(s);
    read_temperatures(s);
    read_fractions(s);
    read_layers(s);
    read_bed_material(s);
    read_specific_weights(s);
    read_cd(s);
    read_cohesive(s);
    read_cfactor(s);
    read_inflow_gradation(s);
    read_curvature(s);
    read_repose_and_limits(s);
}

// PR is required and EN must close the deck. Between them PL, PX, PW and MR are optional, but are
// looked for in that order alone.
void read_output_control(ModelState& s)
{
    auto& run = s.run;
    auto& outc = s.outc;
    auto& f = s.files;
    if (!record_is(s, "PR")) DATA_ERR(s, "PR");
    const Record pr = standard(s);
    run.PRLEVEL = pr.nint(1);
    run.NPRINT = pr.nint(2);
    COMMCHK(s);
    if (record_is(s, "PL")) {
        f.dbg.put(free_line("PL Card is obsolete and will be ignored."));
        COMMCHK(s);
    }
    if (record_is(s, "PX")) {
        run.NXPLOT = read_record(s, "(A2,F6.0)").nint(1);
        outc.XPLOTTXT = "CHANNEL CROSS SECTION PLOTS";
        COMMCHK(s);
    }
    if (record_is(s, "PW")) {
        run.NWPLOT = read_record(s, "(A2,F6.0)").nint(1);
        outc.WPLOTTXT = "WATER SURFACE PROFILE PLOTS";
        COMMCHK(s);
    }
    const int n = s.dims.NSEC;
    // Sized even without MR records; a 0 in MRSET marks a constraint that is not set.
    outc.MRCON.resize(n, 4, 0.0);
    outc.MRSET.resize(n, 4, 0);
    if (record_is(s, "MR")) {
        outc.IMINIM = true;
        // Checked before the MR records are parsed, because minimization needs at least two stream
        // tubes.
        if (s.dims.NSTUBE < 2) {
            constexpr const char* MR_TUBES_OUT = "('ERROR: minimization computations require at least',/,'2 stream tubes.  TORVEN stopped.')";
            constexpr const char* MR_TUBES_DBG =
                "('ERROR: stream power minimization computations',/,'require 2 or more stream tubes.  Your run has ',I2,/,'stream tubes.  Please adjust this value and restart',/,'the run.  TORVEN stopped.')";
            report_stop(s, layout(MR_TUBES_OUT), layout(MR_TUBES_DBG, s.dims.NSTUBE));
        }
        const double lf = s.opts.METRIC ? M_TO_FT : 1.0;
        for (int i = 1; i <= n; ++i) {
            if (i > 1) expect_record(s, "MR");
            const Record r = standard(s);
            outc.MRCON(i, 1) = r.num(1) * lf;
            outc.MRCON(i, 2) = r.num(2) * lf;
            outc.MRCON(i, 3) = r.num(3) * lf;
            // A zero here means that no upper value was given, and WALL_ELEV takes its place.
            outc.MRCON(i, 4) = r.num(4) == 0.0 ? WALL_ELEV : r.num(4) * lf;
            // A blank field sets no constraint: the widening then stops at the section's
            // own end and the bed at the limits of record LM.
            for (int k = 1; k <= 3; ++k) outc.MRSET(i, k) = field_given(s, r, static_cast<std::size_t>(k)) ? 1 : 0;
            // Field 4 is judged by its value, so a typed 0 is the same as a blank; in fields 1 to
            // 3 a typed 0 counts as a constraint.
            outc.MRSET(i, 4) = r.num(4) == 0.0 ? 0 : 1;
            // The interval of the minimization check stands in field 5 of the first record.
            if (i == 1) outc.NMIN = std::max(1, r.nint(5));
        }
        COMMCHK(s);
    }
    // A surplus or misplaced record ends up here as well, since the optional readers above leave
    // alone what they do not know.
    if (!record_is(s, "EN")) {
        constexpr const char* END_OUT = "('ERROR: MR and/or END record(s) expected.',/,' TORVEN stopped.')";
        constexpr const char* END_DBG = "('ERROR: MR and/or END record(s) expected at line ',I6,'. TORVEN stopped.')";
        report_stop(s, layout(END_OUT), layout(END_DBG, f.NLINE));
    }
}

} // namespace

// The first record after the flow data decides: PR means that no sediment section exists, anything
// else must start one. SEDOPT serves both as text and as a switch, and QSTABLE compares it with
// exactly YES.
void read_sediment_and_output_records(ModelState& s)
{
    auto& run = s.run;
    COMMCHK(s);
    if (record_is(s, "PR")) {
        run.SEDOPT = "NO SEDIMENT TRANSPORT REQUESTED";
        constexpr const char* NO_SEDIMENT = "(/,' NO SEDIMENT TRANSPORT REQUESTED')";
        s.files.dbg.put(layout(NO_SEDIMENT));
    } else {
        run.SEDOPT = "YES";
        read_sediment(s);
    }
    read_output_control(s);
}

} // namespace torven
