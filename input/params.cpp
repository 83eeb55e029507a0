// Named parameters of a --params file: scale factors and offsets applied to the values
// of the deck once it is read, so that a calibration or an ensemble changes a run without
// editing fixed columns. A line is `name = value` or `name[I] = value` / `name[I-J] = value`
// for a range of sections or fractions; `#` starts a comment.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <string_view>

#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {
namespace {

// What a range in brackets selects.
enum class Range { None, Sections, Fractions };

struct ParamKind {
    const char* name;
    Range range;
    double lo, hi;      // admissible values; a length in ft
    double lo_si, hi_si; // a length in m, in a metric deck
    bool lo_open;       // the lower limit itself is refused
    bool length;        // the value is a length: ft, or m in a metric deck
    bool sediment;      // needs a sediment run
};

constexpr std::array<ParamKind, 6> KINDS{{
    {"roughness_scale", Range::Sections, 0.0, 10.0, 0.0, 10.0, true, false, false},
    {"upstream_discharge_scale", Range::None, 0.0, 100.0, 0.0, 100.0, true, false, false},
    {"sediment_inflow_scale", Range::None, 0.0, 100.0, 0.0, 100.0, false, false, true},
    {"capacity_scale", Range::Fractions, 0.0, 100.0, 0.0, 100.0, false, false, true},
    {"critical_shear_scale", Range::None, 0.0, 10.0, 0.0, 10.0, true, false, true},
    // An offset beyond some 100 ft is no longer a change of the same boundary.
    {"downstream_stage_offset", Range::None, -100.0, 100.0, -30.0, 30.0, false, true, false},
}};

const ParamKind* find_kind(std::string_view name)
{
    for (const ParamKind& p : KINDS)
        if (name == p.name) return &p;
    return nullptr;
}

std::string trim(std::string_view t)
{
    const auto a = t.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return {};
    const auto b = t.find_last_not_of(" \t\r");
    return std::string(t.substr(a, b - a + 1));
}

// A number of a message, in its shortest exact form.
std::string number_text(double x)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

bool read_number(std::string_view t, double& x)
{
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(x);
}

bool read_count(std::string_view t, int& n)
{
    const auto r = std::from_chars(t.data(), t.data() + t.size(), n);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Stops the run for line `line` of the parameter file: `what` is the reason, `text` the
// line as written.
[[noreturn]] void bad_line(ModelState& s, int line, const std::string& what, const std::string& text)
{
    auto& f = s.files;
    constexpr const char* BAD_PARAM_OUT = "(/,'ERROR in parameter file ',A,', line ',I0,': ',A,/,'TORVEN stopped.')";
    constexpr const char* BAD_PARAM_DBG =
        "(/,'ERROR in parameter file ',A,', line ',I0,': ',A,/,2X,A,/,'Parameters known: ',A,/,'TORVEN stopped.')";
    std::string known;
    for (const ParamKind& p : KINDS) known += std::string(known.empty() ? "" : ", ") + p.name;
    const std::string out_text = layout(BAD_PARAM_OUT, s.run.PARAMFILE, line, what);
    f.out.put(out_text);
    f.dbg.put(layout(BAD_PARAM_DBG, s.run.PARAMFILE, line, what, text, known));
    stop_run(1, one_line(out_text));
}

// The sections or fractions an entry applies to: all of them without a range.
void select_range(ModelState& s, int line, const ParamKind& kind, const std::string& key, const std::string& range,
                  const std::string& text, ParamEntry& e)
{
    const int count = kind.range == Range::Sections ? s.dims.NSEC : (kind.range == Range::Fractions ? s.dims.NF : 0);
    if (kind.range == Range::None) {
        if (!range.empty() || key.find('[') != std::string::npos) bad_line(s, line, e.NAME + " takes no range.", text);
        return;
    }
    e.FIRST = 1;
    e.LAST = count;
    if (key.find('[') == std::string::npos) return;
    const auto dash = range.find('-');
    const bool ok = dash == std::string::npos
                        ? read_count(range, e.FIRST) && (e.LAST = e.FIRST, true)
                        : read_count(trim(range.substr(0, dash)), e.FIRST) && read_count(trim(range.substr(dash + 1)), e.LAST);
    if (!ok || e.FIRST > e.LAST) bad_line(s, line, "the range of '" + key + "' must be [I] or [I-J] with I <= J.", text);
    const char* what = kind.range == Range::Sections ? "sections" : "size fractions";
    const char* where = kind.range == Range::Sections ? "the reach has " : "the run has ";
    if (e.FIRST < 1 || e.LAST > count) bad_line(s, line, key + ": " + where + std::to_string(count) + ' ' + what + '.', text);
}

// A parameter the deck gives nothing to act on is refused: its value would be lost.
void check_applies(ModelState& s, int line, const ParamKind& kind, const std::string& text)
{
    const auto& sedin = s.sedin;
    const auto& hydro = s.hydro;
    const auto& uns = s.uns;
    const std::string name = kind.name;
    const bool unsteady = s.opts.IUNSTEADY > 1;
    if (name == "sediment_inflow_scale" && sedin.QSKIND == "EQUI")
        bad_line(s, line, name + ": the sediment inflow is at capacity (EQUI); scale the capacity instead.", text);
    if (name == "critical_shear_scale") {
        const int e = sedin.ISED;
        if (e == 3 || e == 4 || e == 14)
            bad_line(s, line, name + ": transport equation " + std::to_string(e) + " has no critical shear stress.", text);
    }
    if (name == "upstream_discharge_scale" && unsteady && !uns.HAS_FL && uns.HAS_UT && uns.IBCUP != 2)
        bad_line(s, line, name + ": the upstream boundary (record UT) is no discharge hydrograph.", text);
    if (name == "downstream_stage_offset") {
        if (!unsteady && hydro.IRESV)
            bad_line(s, line, name + ": the stage at the dam is routed by the reservoir (record HR).", text);
        if (!unsteady && hydro.RATING && hydro.RATA(s.dims.NSEC) < 0.0)
            bad_line(s, line, name + ": no rating curve (record RC) gives the stage of the last section.", text);
        if (unsteady && uns.HAS_UT && uns.IBCDN == 2)
            bad_line(s, line, name + ": the downstream boundary (record DT) is a discharge hydrograph.", text);
    }
}

// Every section and fraction takes one factor of each kind, and every other parameter one
// value: a second one would leave the reader guessing which holds.
void check_overlap(ModelState& s, int line, const ParamEntry& e, const std::string& text)
{
    for (const ParamEntry& p : s.params.ENTRIES) {
        if (p.NAME != e.NAME) continue;
        if (e.FIRST > 0 && (e.LAST < p.FIRST || e.FIRST > p.LAST)) continue;
        std::string what = e.NAME + " is given twice";
        if (e.FIRST > 0)
            what += std::string(" for ") + (e.NAME == "capacity_scale" ? "fraction " : "section ") +
                    std::to_string(std::max(e.FIRST, p.FIRST));
        bad_line(s, line, what + " (lines " + std::to_string(p.LINE) + " and " + std::to_string(line) + ").", text);
    }
}

// One line of the file, `body` without its comment: checked and kept in the entries.
void read_entry(ModelState& s, int line, const std::string& body, const std::string& text)
{
    // name = value, or name value
    std::string key, value;
    const auto eq = body.find('=');
    if (eq != std::string::npos) {
        key = trim(body.substr(0, eq));
        value = trim(body.substr(eq + 1));
    } else {
        const auto sp = body.find_first_of(" \t");
        key = body.substr(0, sp);
        value = sp == std::string::npos ? std::string() : trim(body.substr(sp));
    }
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string name = key, range;
    const auto br = key.find('[');
    if (br != std::string::npos) {
        name = trim(key.substr(0, br));
        if (key.back() != ']') bad_line(s, line, "the range of '" + key + "' must be [I] or [I-J].", text);
        range = trim(key.substr(br + 1, key.size() - br - 2));
    }
    const ParamKind* kind = find_kind(name);
    if (kind == nullptr) bad_line(s, line, "unknown parameter '" + name + "'.", text);
    if (value.empty()) bad_line(s, line, name + " needs a value: " + name + " = VALUE.", text);

    ParamEntry e;
    e.LINE = line;
    e.NAME = name;
    const bool metric = s.opts.METRIC;
    double x = 0.0;
    if (!read_number(value, x)) bad_line(s, line, "the value '" + value + "' of " + name + " is not a number.", text);
    const double lo = metric ? kind->lo_si : kind->lo, hi = metric ? kind->hi_si : kind->hi; // the deck's units
    if ((kind->lo_open ? x <= lo : x < lo) || x > hi) {
        const std::string units = kind->length ? (metric ? " m" : " ft") : "";
        const std::string range_text = kind->lo_open ? "above " + number_text(lo) + " and at most " + number_text(hi)
                                                     : "between " + number_text(lo) + " and " + number_text(hi);
        bad_line(s, line, name + " must be " + range_text + units + ", not " + value + ".", text);
    }
    e.VALUE = x * (kind->length && metric ? M_TO_FT : 1.0);

    if (kind->sediment && s.run.SEDOPT != "YES") bad_line(s, line, name + ": the run has no sediment transport.", text);
    select_range(s, line, *kind, key, range, text, e);
    check_applies(s, line, *kind, text);
    check_overlap(s, line, e, text);
    s.params.ENTRIES.push_back(e);
}

// The change each entry makes to the values read, all held in English units.
void apply(ModelState& s, const ParamEntry& e)
{
    auto& geo = s.geometry;
    auto& hydro = s.hydro;
    auto& uns = s.uns;
    auto& sedin = s.sedin;
    auto& cap = s.cap;
    const double x = e.VALUE;
    const bool unsteady = s.opts.IUNSTEADY > 1;
    if (e.NAME == "roughness_scale") {
        // The roughness of every point of the sections, as placed from their RH records.
        for (int i = e.FIRST; i <= e.LAST; ++i)
            for (int j = 1; j <= geo.NPOINTS(i); ++j) geo.RPT(i, j) *= x;
    } else if (e.NAME == "upstream_discharge_scale") {
        for (double& q : hydro.QSTEP) q *= x;
        if (uns.IBCUP == 2)
            for (double& q : uns.VBCUP) q *= x;
        // The upstream series of the scheduled operation: every discharge and step of it.
        for (double* q : {&uns.QA0, &uns.DQAU, &uns.QAMX, &uns.DQAD, &uns.QAEN}) *q *= x;
    } else if (e.NAME == "sediment_inflow_scale") {
        for (double& q : sedin.QSSTEP) q *= x;
        sedin.QRA *= x;
    } else if (e.NAME == "capacity_scale") {
        if (cap.QSSCALE.size() != s.dims.NF) cap.QSSCALE.resize(s.dims.NF, 1.0);
        for (int k = e.FIRST; k <= e.LAST; ++k) cap.QSSCALE(k) = x;
    } else if (e.NAME == "critical_shear_scale") {
        cap.TAUSCALE = x;
    } else if (e.NAME == "downstream_stage_offset") {
        if (!unsteady) {
            for (double& z : hydro.WSSTEP) z += x;
            if (hydro.RATING) hydro.RATC(s.dims.NSEC) += x;
            return;
        }
        switch (uns.HAS_UT ? uns.IBCDN : 0) {
        case 1:
        case 3: for (double& z : uns.VBCDN) z += x; break;
        case 4: for (double& z : uns.TBCDN) z += x; break; // the weir crest
        case 9: for (double& z : uns.WBCDN) z += x; break; // h0 of the rating
        default: break;
        }
        if (uns.DATUM >= 0.0) uns.DATUM += x;
        if (uns.HAS_FL) {
            if (uns.F1V >= 0.0) uns.F1V += x;
            uns.RCH0 += x;
        }
    }
}

std::string entry_text(const ParamEntry& e, bool metric)
{
    std::string t = e.NAME;
    if (e.FIRST > 0) {
        const bool one = e.FIRST == e.LAST;
        t += e.NAME == "capacity_scale" ? (one ? ", fraction " : ", fractions ") : (one ? ", section " : ", sections ");
        t += std::to_string(e.FIRST);
        if (!one) t += '-' + std::to_string(e.LAST);
    }
    if (e.NAME == "downstream_stage_offset") t += metric ? " (m)" : " (ft)";
    return t;
}

// The table of the parameters applied, for .OUT or .DBG.
std::string parameter_table(const ModelState& s)
{
    constexpr const char* PARAM_HEAD = "(/,'Parameters applied from file ',A)";
    constexpr const char* PARAM_COLUMNS = "(' Line  Parameter',38X,'Value')";
    constexpr const char* PARAM_RULE = "(59('-'))";
    constexpr const char* PARAM_ROW = "(I5,2X,A40,ES12.4)";
    const bool metric = s.opts.METRIC;
    std::string text = layout(PARAM_HEAD, s.run.PARAMFILE) + layout(PARAM_COLUMNS) + layout(PARAM_RULE);
    for (const ParamEntry& e : s.params.ENTRIES) {
        const double v = e.NAME == "downstream_stage_offset" && metric ? e.VALUE * FT_TO_M : e.VALUE;
        text += layout(PARAM_ROW, e.LINE, fixed_text(entry_text(e, metric), 40), v);
    }
    return text + layout(PARAM_RULE);
}

} // namespace

void read_parameters(ModelState& s)
{
    auto& run = s.run;
    if (run.PARAMFILE.empty()) return;
    std::ifstream in(run.PARAMFILE);
    if (!in) {
        constexpr const char* NO_FILE = "(/,'ERROR: unable to open parameter file ',A,/,'TORVEN stopped.')";
        const std::string text = layout(NO_FILE, run.PARAMFILE);
        report_both(s, text);
        stop_run(1, one_line(text));
    }
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        const std::string text = trim(raw);
        const std::string body = trim(text.substr(0, text.find('#')));
        if (!body.empty()) read_entry(s, line, body, text);
    }
    for (const ParamEntry& e : s.params.ENTRIES) apply(s, e);
    s.files.dbg.put(parameter_table(s));
}

void parameter_summary(ModelState& s)
{
    if (s.run.PARAMFILE.empty()) return;
    s.files.out.put(parameter_table(s));
}

} // namespace torven
