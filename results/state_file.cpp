// State files: the model state at the end of a time step, written as NetCDF-4 (a group per
// group of the model state, a variable per field, full double precision), and a run
// continued from one. The file records the program version and the layout of what it
// holds, digests of the input records that fix the model, the step, the sizes the reports
// had reached, and a checksum of its contents; a restart that does not match refuses.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/driver.hpp"
#include "input/input.hpp"
#include "results/netcdf_lib.hpp"
#include "results/results.hpp"
#include "results/state_fields.hpp"
#include "steady/steady.hpp"

namespace torven {

namespace {

// ---- Digests ----

// A 64-bit digest of bytes, eight at a time.
class Digest {
public:
    void add(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        while (n >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            mix(w);
            p += 8;
            n -= 8;
        }
        std::uint64_t w = 0x80;
        for (std::size_t k = 0; k < n; ++k) w = w << 8 | p[k];
        mix(w ^ (static_cast<std::uint64_t>(n) << 56));
    }
    void add(const std::string& t)
    {
        const std::uint64_t n = t.size();
        add(&n, sizeof n);
        add(t.data(), t.size());
    }
    std::string hex() const
    {
        char buf[17];
        std::uint64_t h = h_ ^ (h_ >> 29);
        h *= 0xbf58476d1ce4e5b9ull;
        h ^= h >> 32;
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
        return buf;
    }

private:
    void mix(std::uint64_t w)
    {
        h_ ^= w;
        h_ *= 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 31;
    }
    std::uint64_t h_ = 0x6a09e667f3bcc908ull;
};

// The input records that fix the model, in three families. The others are the boundary
// records, which a restarted run may change (a new hydrograph after a warm-up), and the
// titles and the print and plot control, which do not change the model.
enum Family { GEOMETRY_RECORDS, SEDIMENT_RECORDS, OPTION_RECORDS, FREE_RECORDS, NFAMILIES = 3 };
constexpr const char* FAMILY_NAME[NFAMILIES] = {"geometry", "sediment", "option"};
constexpr const char* FAMILY_IDS[NFAMILIES] = {
    "MT, TR, NS, YX, ST, ND, XS, RH, LI, TI, and the parameter roughness_scale",
    "SE, NE, N0, N1, NA, C1, C2, SF, SG, SL, NL, SD, SC, NB, BG, EL, SW, CD, CS, C0, CH, CF, CV, AR, LM, "
    "and the parameters capacity_scale and critical_shear_scale",
    "RE, NT, IT (all but the number of steps), QQ, SS, HR, FL, F1-F8, MR (and UT, UB, DT, DB, D0 and the "
    "parameters upstream_discharge_scale and downstream_stage_offset under FL)"};

Family record_family(const std::string& id, bool scheduled_operation)
{
    const auto in = [&](std::initializer_list<const char*> ids) {
        for (const char* x : ids)
            if (id == x) return true;
        return false;
    };
    if (in({"MT", "TR", "NS", "YX", "ST", "ND", "XS", "RH", "LI", "TI"})) return GEOMETRY_RECORDS;
    if (in({"SE", "NE", "N0", "N1", "NA", "C1", "C2", "SF", "SG", "SL", "NL", "SD", "SC", "NB", "BG", "EL", "SW", "CD",
            "CS", "C0", "CH", "CF", "CV", "AR", "LM"}))
        return SEDIMENT_RECORDS;
    // The unsteady boundary tables are rewritten by the scheduled operation as it runs:
    // under it they are part of the state.
    if (in({"UT", "UB", "DT", "DB", "D0"})) return scheduled_operation ? OPTION_RECORDS : FREE_RECORDS;
    if (in({"TT", "TQ", "DD", "RQ", "TL", "SQ", "DR", "NC", "RC", "QS", "QR", "TM", "SP", "S1", "IQ", "I1", "IS", "PR",
            "PL", "PX", "PW"}))
        return FREE_RECORDS;
    return OPTION_RECORDS; // any other record fixes the model
}

// The changes of the parameter file that act on values the records of a family set: the
// roughness on the geometry; the capacity and the critical shear on the sediment; under
// the scheduled operation, which rewrites the unsteady boundary tables as it runs, the
// upstream discharge and the downstream stage on the options (otherwise they act on
// boundary series, which may change). Each is taken as its effect, section by section or
// fraction by fraction, so that a factor of 1 (an offset of 0) counts as none, as it
// changes nothing.
void add_parameters(const ModelState& s, std::array<Digest, NFAMILIES>& d)
{
    const auto& entries = s.params.ENTRIES;
    if (entries.empty()) return;
    std::vector<double> roughness(static_cast<std::size_t>(std::max(0, s.dims.NSEC)), 1.0);
    std::vector<double> capacity(static_cast<std::size_t>(std::max(0, s.dims.NF)), 1.0);
    double shear = 1.0, discharge = 1.0, offset = 0.0;
    for (const ParamEntry& e : entries) {
        if (e.NAME == "roughness_scale" || e.NAME == "capacity_scale") {
            auto& f = e.NAME == "roughness_scale" ? roughness : capacity;
            for (int k = e.FIRST; k <= e.LAST; ++k)
                if (k >= 1 && k <= static_cast<int>(f.size())) f[static_cast<std::size_t>(k - 1)] = e.VALUE;
        } else if (e.NAME == "critical_shear_scale") {
            shear = e.VALUE;
        } else if (e.NAME == "upstream_discharge_scale") {
            discharge = e.VALUE;
        } else if (e.NAME == "downstream_stage_offset") {
            offset = e.VALUE;
        }
    }
    const auto add = [&](Family fam, const char* name, const std::vector<double>& values, double none) {
        bool changes = false;
        for (double x : values) changes = changes || x != none;
        if (!changes) return;
        d[fam].add(std::string(name));
        d[fam].add(values.data(), values.size() * sizeof(double));
    };
    add(GEOMETRY_RECORDS, "roughness_scale", roughness, 1.0);
    add(SEDIMENT_RECORDS, "capacity_scale", capacity, 1.0);
    add(SEDIMENT_RECORDS, "critical_shear_scale", {shear}, 1.0);
    if (s.uns.HAS_FL) {
        add(OPTION_RECORDS, "upstream_discharge_scale", {discharge}, 1.0);
        add(OPTION_RECORDS, "downstream_stage_offset", {offset}, 0.0);
    }
}

// Digests of the three families of records of the input file, read again line by line
// under the reader's rules for significant lines, with the changes of the parameter file
// that act on them.
std::array<std::string, NFAMILIES> deck_digests(ModelState& s)
{
    auto& f = s.files;
    std::array<Digest, NFAMILIES> d;
    std::string line;
    f.input.rewind();
    while (f.input.next(line)) {
        const char c1 = TO_UPPER(line[0]), c2 = TO_UPPER(line[1]);
        if (c1 == '*' || (c1 == 'C' && c2 == 'M') || c1 == ' ' || (c1 == 'L' && (c2 == 'W' || c2 == 'X'))) continue;
        const std::string id{c1, c2};
        if (id == "EN") break;
        const Family fam = record_family(id, s.uns.HAS_FL);
        if (fam == FREE_RECORDS) continue;
        std::string text = line.substr(0, static_cast<std::size_t>(ISTLEN(line)));
        text[0] = c1;
        text[1] = c2;
        // The number of steps (columns 3-8 of record IT) may change.
        if (id == "IT") text.replace(2, std::min<std::size_t>(6, text.size() - 2), std::min<std::size_t>(6, text.size() - 2), ' ');
        d[fam].add(text);
    }
    f.input.rewind();
    add_parameters(s, d);
    std::array<std::string, NFAMILIES> out;
    for (int k = 0; k < NFAMILIES; ++k) out[static_cast<std::size_t>(k)] = d[static_cast<std::size_t>(k)].hex();
    return out;
}

// ---- Fields as NetCDF variables ----

// One variable: its values in storage order and its extents.
struct Leaf {
    std::string name;
    nc_type type = NC_DOUBLE;
    std::vector<std::size_t> dims;
    std::vector<double> d;        // NC_DOUBLE
    std::vector<int> i;           // NC_INT
    std::vector<long long> l;     // NC_INT64
    std::vector<signed char> b;   // NC_BYTE: flags and characters
    std::vector<std::string> s;   // NC_STRING
    bool layout = true;           // part of the layout (not an entry of a table of tables, whose count varies)
    const void* view = nullptr;   // the numbers of an array of the state itself, in place of a copy
    std::size_t count() const
    {
        std::size_t n = 1;
        for (std::size_t e : dims) n *= e;
        return n;
    }
    // The numbers, in storage order, and their bytes.
    std::pair<const void*, std::size_t> numbers() const
    {
        switch (type) {
        case NC_DOUBLE: return {view != nullptr ? view : d.data(), count() * sizeof(double)};
        case NC_INT: return {view != nullptr ? view : i.data(), count() * sizeof(int)};
        case NC_INT64: return {view != nullptr ? view : l.data(), count() * sizeof(long long)};
        case NC_BYTE: return {view != nullptr ? view : b.data(), count()};
        default: return {nullptr, 0};
        }
    }
};

// What does not fit the layout of the file: the file is damaged, or of another version.
struct StateFault {
    std::string what;
};

template <class T> constexpr bool is_scalar_field =
    std::is_same_v<T, double> || std::is_same_v<T, int> || std::is_same_v<T, long> || std::is_same_v<T, bool> ||
    std::is_same_v<T, char> || std::is_same_v<T, std::string>;

template <class T> constexpr nc_type nc_type_of()
{
    if constexpr (std::is_same_v<T, double>) return NC_DOUBLE;
    else if constexpr (std::is_same_v<T, int>) return NC_INT;
    else if constexpr (std::is_same_v<T, long>) return NC_INT64;
    else if constexpr (std::is_same_v<T, std::string>) return NC_STRING;
    else return NC_BYTE;
}

template <class T> void append(Leaf& L, const T& x)
{
    if constexpr (std::is_same_v<T, double>) L.d.push_back(x);
    else if constexpr (std::is_same_v<T, int>) L.i.push_back(x);
    else if constexpr (std::is_same_v<T, long>) L.l.push_back(x);
    else if constexpr (std::is_same_v<T, std::string>) L.s.push_back(x);
    else L.b.push_back(static_cast<signed char>(x));
}

template <class T> void take(const Leaf& L, std::size_t k, T& x)
{
    if constexpr (std::is_same_v<T, double>) x = L.d[k];
    else if constexpr (std::is_same_v<T, int>) x = L.i[k];
    else if constexpr (std::is_same_v<T, long>) x = static_cast<long>(L.l[k]);
    else if constexpr (std::is_same_v<T, std::string>) x = L.s[k];
    else if constexpr (std::is_same_v<T, bool>) x = L.b[k] != 0;
    else x = static_cast<T>(L.b[k]);
}

template <class T> struct ArrayTraits {
    static constexpr bool is_array = false;
};
template <class T> struct ArrayTraits<Array1<T>> {
    static constexpr bool is_array = true;
    using value = T;
    static std::vector<std::size_t> dims(const Array1<T>& a) { return {static_cast<std::size_t>(a.size())}; }
    static void resize(Array1<T>& a, const std::vector<std::size_t>& d) { a.resize(static_cast<int>(d[0])); }
    static constexpr std::size_t rank = 1;
};
template <class T> struct ArrayTraits<Array2<T>> {
    static constexpr bool is_array = true;
    using value = T;
    static std::vector<std::size_t> dims(const Array2<T>& a)
    {
        return {static_cast<std::size_t>(a.size1()), static_cast<std::size_t>(a.size2())};
    }
    static void resize(Array2<T>& a, const std::vector<std::size_t>& d)
    {
        a.resize(static_cast<int>(d[0]), static_cast<int>(d[1]));
    }
    static constexpr std::size_t rank = 2;
};
template <class T> struct ArrayTraits<Array3<T>> {
    static constexpr bool is_array = true;
    using value = T;
    static std::vector<std::size_t> dims(const Array3<T>& a)
    {
        return {static_cast<std::size_t>(a.size1()), static_cast<std::size_t>(a.size2()),
                static_cast<std::size_t>(a.size3())};
    }
    static void resize(Array3<T>& a, const std::vector<std::size_t>& d)
    {
        a.resize(static_cast<int>(d[0]), static_cast<int>(d[1]), static_cast<int>(d[2]));
    }
    static constexpr std::size_t rank = 3;
};
template <class T> struct ArrayTraits<std::vector<T>> {
    static constexpr bool is_array = true;
    using value = T;
    static std::vector<std::size_t> dims(const std::vector<T>& a) { return {a.size()}; }
    static void resize(std::vector<T>& a, const std::vector<std::size_t>& d) { a.assign(d[0], T{}); }
    static constexpr std::size_t rank = 1;
};
template <class T, std::size_t N> struct ArrayTraits<std::array<T, N>> {
    static constexpr bool is_array = true;
    using value = T;
    static std::vector<std::size_t> dims(const std::array<T, N>&) { return {N}; }
    static void resize(std::array<T, N>&, const std::vector<std::size_t>& d)
    {
        if (d[0] != N) throw StateFault{"an array of " + std::to_string(N) + " entries has " + std::to_string(d[0])};
    }
    static constexpr std::size_t rank = 1;
};

template <class A> auto* first_of(A& a)
{
    if constexpr (requires { a.data(); }) return a.data();
    else return &a[0];
}

// Records whose members are numbers and texts, kept as one variable per member.
template <class R> constexpr bool is_record = std::is_same_v<R, SectionProps> || std::is_same_v<R, SecProp> ||
                                              std::is_same_v<R, NetSection>;

// The records of an array in storage order, with the extents of the array; an array of
// property groups is an array of their four records, one more extent.
template <class A> auto record_view(A& a)
{
    using R = typename ArrayTraits<A>::value;
    std::vector<std::size_t> dims = ArrayTraits<A>::dims(a);
    std::size_t n = 1;
    for (std::size_t e : dims) n *= e;
    if constexpr (std::is_same_v<R, PropGroup>) {
        std::vector<SecProp*> recs;
        for (std::size_t k = 0; k < n; ++k)
            for (SecProp& p : first_of(a)[k].rec) recs.push_back(&p);
        dims.push_back(4);
        return std::pair{recs, dims};
    } else {
        std::vector<R*> recs;
        for (std::size_t k = 0; k < n; ++k) recs.push_back(first_of(a) + k);
        return std::pair{recs, dims};
    }
}

// Packs the fields of the state into variables, group by group.
struct Packer {
    std::vector<std::pair<std::string, std::vector<Leaf>>> groups;
    int entries = 0; // > 0 while the entries of a table of tables are packed

    void group(const char* name) { groups.emplace_back(name, std::vector<Leaf>{}); }
    Leaf& leaf(const std::string& name, nc_type type, std::vector<std::size_t> dims)
    {
        auto& g = groups.back().second;
        g.push_back(Leaf{});
        g.back().name = name;
        g.back().type = type;
        g.back().dims = std::move(dims);
        g.back().layout = entries == 0;
        return g.back();
    }

    template <class T> void operator()(const std::string& name, T& x)
    {
        if constexpr (is_scalar_field<T>) {
            append(leaf(name, nc_type_of<T>(), {}), x);
        } else if constexpr (std::is_same_v<T, ScratchStream>) {
            Leaf& L = leaf(name, NC_DOUBLE, {x.values().size()});
            L.d = x.values();
        } else {
            using V = typename ArrayTraits<T>::value;
            if constexpr (std::is_same_v<V, double> || std::is_same_v<V, int> || std::is_same_v<V, long>) {
                // Numbers stored as the file stores them are written from where they are.
                static_assert(sizeof(long) == sizeof(long long));
                Leaf& L = leaf(name, nc_type_of<V>(), ArrayTraits<T>::dims(x));
                L.view = first_of(x);
            } else if constexpr (is_scalar_field<V>) {
                Leaf& L = leaf(name, nc_type_of<V>(), ArrayTraits<T>::dims(x));
                const std::size_t n = L.count();
                for (std::size_t k = 0; k < n; ++k) append(L, first_of(x)[k]);
            } else {
                auto [recs, dims] = record_view(x);
                using R = std::remove_pointer_t<typename decltype(recs)::value_type>;
                R probe{};
                MemberNames names;
                record_members(probe, names);
                // The variables of the members first, then their addresses: the list of a
                // group moves as it grows.
                auto& g = groups.back().second;
                const std::size_t first = g.size();
                for (std::size_t m = 0; m < names.names.size(); ++m) leaf(name + "." + names.names[m], names.types[m], dims);
                std::vector<Leaf*> member;
                for (std::size_t m = 0; m < names.names.size(); ++m) member.push_back(&g[first + m]);
                for (R* r : recs) {
                    MemberPack pack{member, 0};
                    record_members(*r, pack);
                }
            }
        }
    }

    // A table at a time: its members as variables of their own, NAME.member.
    void each(const std::string& name, BoundaryTable& b)
    {
        MemberEach m{*this, name + "."};
        record_members(b, m);
    }
    void each(const std::string& name, Array1<BoundaryTable>& a)
    {
        int n = a.size();
        (*this)(name + ".count", n);
        ++entries;
        for (int k = 1; k <= n; ++k) each(name + "." + std::to_string(k), a(k));
        --entries;
    }

    struct MemberNames {
        std::vector<std::string> names;
        std::vector<nc_type> types;
        template <class T> void operator()(const char* n, T&)
        {
            names.push_back(n);
            types.push_back(nc_type_of<T>());
        }
    };
    struct MemberPack {
        std::vector<Leaf*>& member;
        std::size_t m;
        template <class T> void operator()(const char*, T& x) { append(*member[m++], x); }
    };
    struct MemberEach {
        Packer& p;
        std::string prefix;
        template <class T> void operator()(const char* n, T& x) { p(prefix + n, x); }
    };
};

// Takes the fields of the state from the variables read, group by group.
struct Unpacker {
    const std::map<std::string, Leaf>& leaves; // by "group/name"
    std::string current;

    void group(const char* name) { current = name; }
    const Leaf& leaf(const std::string& name, nc_type type, std::size_t rank)
    {
        const auto it = leaves.find(current + "/" + name);
        if (it == leaves.end()) throw StateFault{"it has no variable " + current + "/" + name};
        const Leaf& L = it->second;
        if (L.type != type || L.dims.size() != rank)
            throw StateFault{"the variable " + current + "/" + name + " has another type or shape"};
        return L;
    }

    template <class T> void operator()(const std::string& name, T& x)
    {
        if constexpr (is_scalar_field<T>) {
            take(leaf(name, nc_type_of<T>(), 0), 0, x);
        } else if constexpr (std::is_same_v<T, ScratchStream>) {
            x.assign(leaf(name, NC_DOUBLE, 1).d);
        } else {
            using V = typename ArrayTraits<T>::value;
            if constexpr (is_scalar_field<V>) {
                const Leaf& L = leaf(name, nc_type_of<V>(), ArrayTraits<T>::rank);
                ArrayTraits<T>::resize(x, L.dims);
                const std::size_t n = L.count();
                for (std::size_t k = 0; k < n; ++k) take(L, k, first_of(x)[k]);
            } else {
                // The extents of the array from the first member, then the records.
                using R0 = std::conditional_t<std::is_same_v<V, PropGroup>, SecProp, V>;
                R0 probe{};
                Packer::MemberNames names;
                record_members(probe, names);
                const std::size_t rank = ArrayTraits<T>::rank + (std::is_same_v<V, PropGroup> ? 1 : 0);
                std::vector<const Leaf*> member;
                for (std::size_t m = 0; m < names.names.size(); ++m)
                    member.push_back(&leaf(name + "." + names.names[m], names.types[m], rank));
                std::vector<std::size_t> dims = member[0]->dims;
                for (const Leaf* L : member)
                    if (L->dims != dims) throw StateFault{"the members of " + current + "/" + name + " differ in shape"};
                if constexpr (std::is_same_v<V, PropGroup>) {
                    if (dims.back() != 4) throw StateFault{"the property groups of " + name + " are not of four records"};
                    dims.pop_back();
                }
                ArrayTraits<T>::resize(x, dims);
                auto [recs, shape] = record_view(x);
                (void)shape;
                for (std::size_t k = 0; k < recs.size(); ++k) {
                    MemberTake t{member, 0, k};
                    record_members(*recs[k], t);
                }
            }
        }
    }

    void each(const std::string& name, BoundaryTable& b)
    {
        MemberEach m{*this, name + "."};
        record_members(b, m);
    }
    void each(const std::string& name, Array1<BoundaryTable>& a)
    {
        int n = 0;
        (*this)(name + ".count", n);
        if (n < 0 || n > 1000) throw StateFault{"the table count of " + name + " is out of range"};
        a.resize(n);
        for (int k = 1; k <= n; ++k) each(name + "." + std::to_string(k), a(k));
    }

    struct MemberTake {
        std::vector<const Leaf*>& member;
        std::size_t m;
        std::size_t k;
        template <class T> void operator()(const char*, T& x) { take(*member[m++], k, x); }
    };
    struct MemberEach {
        Unpacker& u;
        std::string prefix;
        template <class T> void operator()(const char* n, T& x) { u(prefix + n, x); }
    };
};

// Layout of what the file holds: every variable's group, name, type and rank.
std::string layout_digest(const std::vector<std::pair<std::string, std::vector<Leaf>>>& groups)
{
    Digest d;
    for (const auto& [g, leaves] : groups) {
        d.add(g);
        for (const Leaf& L : leaves) {
            if (!L.layout) continue;
            d.add(L.name);
            const std::int64_t t[2] = {L.type, static_cast<std::int64_t>(L.dims.size())};
            d.add(t, sizeof t);
        }
    }
    return d.hex();
}

void digest_leaf(Digest& d, const std::string& group, const Leaf& L)
{
    d.add(group);
    d.add(L.name);
    for (std::size_t e : L.dims) {
        const std::uint64_t x = e;
        d.add(&x, sizeof x);
    }
    const auto [p, n] = L.numbers();
    d.add(p, n);
    for (const std::string& t : L.s) d.add(t);
}

// The reports whose sizes a state records, by extension, in the order of Files::reports().
constexpr const char* REPORT_EXT[] = {"OUT", "DBG", "TAL", "QDB", "XPL", "WPL", "SED", "csv", "budget"};
static_assert(std::size(REPORT_EXT) == std::tuple_size_v<decltype(std::declval<Files&>().reports())>,
              "every report of Files::reports() has its size in the state");

// ---- Messages ----

[[noreturn]] void refuse(ModelState& s, const std::string& text) { stop_reporting(s, text, 1); }

[[noreturn]] void unreadable(ModelState& s, const std::string& path, const std::string& why)
{
    constexpr const char* UNREADABLE = "(/,'ERROR: the state file ',A,' cannot be used: ',A,/,'TORVEN stopped.')";
    refuse(s, layout(UNREADABLE, path, why));
}

[[noreturn]] void damaged(ModelState& s, const std::string& path, const std::string& why)
{
    constexpr const char* DAMAGED =
        "(/,'ERROR: the state file ',A,' is damaged or incomplete:',/,A,'.',/,'TORVEN stopped.')";
    refuse(s, layout(DAMAGED, path, why));
}

// ---- The file ----

struct ReadFile {
    ModelState& s;
    const NetcdfLib& nc;
    std::string path;
    int id = -1;

    ReadFile(ModelState& st, const std::string& p) : s(st), nc(netcdf_library(st, "--restart")), path(p)
    {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) unreadable(s, path, "there is no such file");
        const int status = nc.nc_open(path.c_str(), NC_NOWRITE, &id);
        if (status != NC_NOERR) {
            id = -1;
            damaged(s, path, std::string("the NetCDF library cannot open it (") + nc.nc_strerror(status) + ")");
        }
    }
    ~ReadFile()
    {
        if (id >= 0) nc.nc_close(id);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool has(const char* name) const
    {
        nc_type t;
        std::size_t n;
        return nc.nc_inq_att(id, NC_GLOBAL, name, &t, &n) == NC_NOERR;
    }
    std::string text(const char* name) const
    {
        nc_type t;
        std::size_t n = 0;
        if (nc.nc_inq_att(id, NC_GLOBAL, name, &t, &n) != NC_NOERR || t != NC_CHAR)
            throw StateFault{std::string("it has no attribute ") + name};
        std::string v(n, '\0');
        if (n > 0 && nc.nc_get_att_text(id, NC_GLOBAL, name, v.data()) != NC_NOERR)
            throw StateFault{std::string("its attribute ") + name + " cannot be read"};
        return v;
    }
    long long integer(const char* name) const
    {
        long long v = 0;
        if (nc.nc_get_att_longlong(id, NC_GLOBAL, name, &v) != NC_NOERR)
            throw StateFault{std::string("it has no attribute ") + name};
        return v;
    }
    double real(const char* name) const
    {
        double v = 0;
        if (nc.nc_get_att_double(id, NC_GLOBAL, name, &v) != NC_NOERR)
            throw StateFault{std::string("it has no attribute ") + name};
        return v;
    }

    void read(const std::string& group, const Leaf& want, Leaf& got) const
    {
        const std::string where = group + "/" + want.name;
        int gid = -1, vid = -1;
        if (nc.nc_inq_grp_ncid(id, group.c_str(), &gid) != NC_NOERR) throw StateFault{"it has no group " + group};
        got.name = want.name;
        got.type = want.type;
        got.dims.clear();
        if (want.dims.empty()) {
            nc_type type;
            std::size_t len = 0;
            if (nc.nc_inq_att(gid, NC_GLOBAL, want.name.c_str(), &type, &len) != NC_NOERR)
                throw StateFault{"it has no value " + where};
            if (type != want.type || len != 1) throw StateFault{"the value " + where + " has another type"};
            int status = NC_NOERR;
            switch (type) {
            case NC_DOUBLE: got.d.resize(1); status = nc.nc_get_att(gid, NC_GLOBAL, want.name.c_str(), got.d.data()); break;
            case NC_INT: got.i.resize(1); status = nc.nc_get_att(gid, NC_GLOBAL, want.name.c_str(), got.i.data()); break;
            case NC_INT64: got.l.resize(1); status = nc.nc_get_att(gid, NC_GLOBAL, want.name.c_str(), got.l.data()); break;
            case NC_BYTE: got.b.resize(1); status = nc.nc_get_att(gid, NC_GLOBAL, want.name.c_str(), got.b.data()); break;
            default: {
                char* p = nullptr;
                status = nc.nc_get_att_string(gid, NC_GLOBAL, want.name.c_str(), &p);
                if (status == NC_NOERR) {
                    got.s.emplace_back(p != nullptr ? p : "");
                    nc.nc_free_string(1, &p);
                }
            }
            }
            if (status != NC_NOERR) throw StateFault{"the value " + where + " cannot be read"};
            return;
        }
        if (nc.nc_inq_varid(gid, want.name.c_str(), &vid) != NC_NOERR) throw StateFault{"it has no variable " + where};
        nc_type type;
        int ndims = 0;
        int dimids[NC_MAX_VAR_DIMS];
        if (nc.nc_inq_var(gid, vid, nullptr, &type, &ndims, dimids, nullptr) != NC_NOERR)
            throw StateFault{"the variable " + where + " cannot be read"};
        got.type = type;
        for (int k = 0; k < ndims; ++k) {
            std::size_t len = 0;
            if (nc.nc_inq_dimlen(gid, dimids[k], &len) != NC_NOERR) throw StateFault{"a dimension of " + where};
            got.dims.push_back(len);
        }
        if (type != want.type || got.dims.size() != want.dims.size())
            throw StateFault{"the variable " + where + " has another type or shape"};
        const std::size_t n = got.count();
        if (n > (std::size_t{1} << 33)) throw StateFault{"the variable " + where + " is too large"};
        if (n == 0) return;
        int status = NC_NOERR;
        switch (type) {
        case NC_DOUBLE:
            got.d.resize(n);
            status = nc.nc_get_var(gid, vid, got.d.data());
            break;
        case NC_INT:
            got.i.resize(n);
            status = nc.nc_get_var(gid, vid, got.i.data());
            break;
        case NC_INT64:
            got.l.resize(n);
            status = nc.nc_get_var(gid, vid, got.l.data());
            break;
        case NC_BYTE:
            got.b.resize(n);
            status = nc.nc_get_var(gid, vid, got.b.data());
            break;
        case NC_STRING: {
            std::vector<char*> p(n, nullptr);
            status = nc.nc_get_var_string(gid, vid, p.data());
            if (status == NC_NOERR) {
                for (char* c : p) got.s.emplace_back(c != nullptr ? c : "");
                nc.nc_free_string(n, p.data());
            }
            break;
        }
        default:
            throw StateFault{"the variable " + where + " has a type no state holds"};
        }
        if (status != NC_NOERR) throw StateFault{"the values of " + where + " cannot be read (" + nc.nc_strerror(status) + ")"};
    }
};

// The name of the file of a step: "{step}" in the name stands for the step number.
std::string state_path(const std::string& pattern, int step)
{
    std::string path = pattern;
    const auto at = path.find("{step}");
    if (at != std::string::npos) path.replace(at, 6, std::to_string(step));
    return path;
}

// Whether two names are one file: the same file when both exist, else the same path.
bool same_file(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec)) return std::filesystem::equivalent(a, b, ec) && !ec;
    const auto pa = std::filesystem::weakly_canonical(a, ec);
    if (ec) return false;
    const auto pb = std::filesystem::weakly_canonical(b, ec);
    return !ec && pa == pb;
}

// The files the states of the run go to.
std::vector<std::string> state_paths(const ModelState& s)
{
    const auto& opt = s.results.opt;
    std::vector<std::string> paths;
    if (opt.SAVESTEPS.empty()) paths.push_back(state_path(opt.SAVEFILE, s.run.NTS));
    for (const int k : opt.SAVESTEPS) paths.push_back(state_path(opt.SAVEFILE, k));
    return paths;
}

bool saved_at(const ModelState& s, int step)
{
    const auto& opt = s.results.opt;
    if (opt.SAVEFILE.empty()) return false;
    if (opt.SAVESTEPS.empty()) return step == s.run.NTS;
    for (const int k : opt.SAVESTEPS)
        if (k == step) return true;
    return false;
}

void write_state(ModelState& s, int step)
{
    auto& run = s.run;
    const std::string path = state_path(s.results.opt.SAVEFILE, step);
    const NetcdfLib& nc = netcdf_library(s, "--save-state");

    // The first guesses of the depth searches change results only where a profile may stop
    // its searches at the roots; elsewhere they depend on which profiles were kept, and a
    // run drops them when it saves its state.
    if (s.run.SEDOPT != "YES" && !roots_possible(s)) forget_guesses(s);
    Packer packer;
    state_fields(s, packer);
    Digest sum;
    for (const auto& [g, leaves] : packer.groups)
        for (const Leaf& L : leaves) digest_leaf(sum, g, L);

    // The rows of the series reach their file first, so that its size is that of the step.
    s.threads.helper.drain();
    std::array<long long, std::size(REPORT_EXT)> sizes{};
    {
        auto reports = s.files.reports();
        for (std::size_t k = 0; k < reports.size(); ++k) sizes[k] = reports[k]->written();
    }

    // Written under another name and then renamed, so that a run stopped while it writes
    // leaves the state written before in place.
    const std::string part = path + ".part";
    int id = -1;
    const auto fail = [&](const char* what, int status) {
        if (id >= 0) nc.nc_close(id);
        std::error_code ec;
        std::filesystem::remove(part, ec);
        constexpr const char* CANNOT = "(/,'ERROR: the state file ',A,' cannot be written (',A,'): ',A,/,'TORVEN stopped.')";
        refuse(s, layout(CANNOT, path, what, netcdf_error(s, status)));
    };
    // Without dimension scales attached to the variables the file is written in about half
    // the time; the NetCDF library reads its dimensions all the same.
    int status = nc.nc_create(part.c_str(), NC_CLOBBER | NC_NETCDF4 | NC_NODIMSCALE_ATTACH, &id);
    if (status != NC_NOERR) {
        id = -1;
        fail("create", status);
    }
    // Every variable is written whole: no fill values first.
    int old_fill = 0;
    status = nc.nc_set_fill(id, NC_NOFILL, &old_fill);
    if (status != NC_NOERR) fail("fill mode", status);
    const auto text = [&](const char* name, const std::string& v) {
        const int st = nc.nc_put_att_text(id, NC_GLOBAL, name, v.size(), v.c_str());
        if (st != NC_NOERR) fail("attribute", st);
    };
    const auto integer = [&](const char* name, long long v) {
        const int st = nc.nc_put_att_longlong(id, NC_GLOBAL, name, NC_INT64, 1, &v);
        if (st != NC_NOERR) fail("attribute", st);
    };
    const double days = step * run.DTSUB * run.NITRQS;
    text("title", "torven model state");
    text("program", "torven");
    text("version", TORVEN_VERSION);
    text("state_layout", layout_digest(packer.groups));
    text("input_file", run.INFILE);
    const auto digests = deck_digests(s);
    for (int k = 0; k < NFAMILIES; ++k)
        text((std::string(FAMILY_NAME[k]) + "_records").c_str(), digests[static_cast<std::size_t>(k)]);
    integer("step", step);
    integer("steps_of_input", run.NTS);
    status = nc.nc_put_att_double(id, NC_GLOBAL, "time_days", NC_DOUBLE, 1, &days);
    if (status != NC_NOERR) fail("attribute", status);
    for (std::size_t k = 0; k < sizes.size(); ++k) integer((std::string("report_bytes_") + REPORT_EXT[k]).c_str(), sizes[k]);
    text("checksum", sum.hex());
    text("comment", "The state of the model at the end of time step " + std::to_string(step) +
                        ". Continue with: torven --restart " + path + " " + run.INFILE);

    struct Defined {
        int gid, vid;
        const Leaf* leaf;
    };
    std::vector<Defined> defined;
    for (const auto& [g, leaves] : packer.groups) {
        int gid = -1;
        status = nc.nc_def_grp(id, g.c_str(), &gid);
        if (status != NC_NOERR) fail("group", status);
        std::map<std::size_t, int> dimid; // one dimension per extent in the group
        for (const Leaf& L : leaves) {
            if (L.dims.empty()) {
                // A number or a text: an attribute of the group, which costs the file far
                // less than a variable.
                if (L.type == NC_STRING) {
                    const char* p = L.s[0].c_str();
                    status = nc.nc_put_att_string(gid, NC_GLOBAL, L.name.c_str(), 1, &p);
                } else {
                    status = nc.nc_put_att(gid, NC_GLOBAL, L.name.c_str(), L.type, 1, L.numbers().first);
                }
                if (status != NC_NOERR) fail(L.name.c_str(), status);
                continue;
            }
            std::vector<int> d;
            for (const std::size_t e : L.dims) {
                auto it = dimid.find(e);
                if (it == dimid.end()) {
                    int did = -1;
                    std::string dname(1, 'n');
                    dname += std::to_string(e);
                    status = nc.nc_def_dim(gid, dname.c_str(), e == 0 ? NC_UNLIMITED : e, &did);
                    if (status != NC_NOERR) fail("dimension", status);
                    it = dimid.emplace(e, did).first;
                }
                d.push_back(it->second);
            }
            int vid = -1;
            status = nc.nc_def_var(gid, L.name.c_str(), L.type, static_cast<int>(d.size()), d.data(), &vid);
            if (status != NC_NOERR) fail("variable", status);
            defined.push_back({gid, vid, &L});
        }
    }
    status = nc.nc_enddef(id);
    if (status != NC_NOERR) fail("definitions", status);
    for (const Defined& v : defined) {
        const Leaf& L = *v.leaf;
        if (L.count() == 0) continue;
        if (L.type == NC_STRING) {
            std::vector<const char*> p;
            for (const std::string& t : L.s) p.push_back(t.c_str());
            status = nc.nc_put_var_string(v.gid, v.vid, p.data());
        } else {
            status = nc.nc_put_var(v.gid, v.vid, L.numbers().first);
        }
        if (status != NC_NOERR) fail(L.name.c_str(), status);
    }
    status = nc.nc_close(id);
    id = -1;
    if (status != NC_NOERR) fail("close", status);
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        constexpr const char* CANNOT_RENAME = "(/,'ERROR: the state file ',A,' cannot be written: ',A,/,'TORVEN stopped.')";
        refuse(s, layout(CANNOT_RENAME, path, ec.message()));
    }
}

} // namespace

void prepare_state_files(ModelState& s)
{
    auto& rf = s.results;
    auto& run = s.run;
    rf.ITSTART = 0;
    if (!rf.opt.RESTART.empty()) {
        const std::string& path = rf.opt.RESTART;
        ReadFile file(s, path);
        try {
            if (!file.has("program") || file.text("program") != "torven" || !file.has("state_layout"))
                unreadable(s, path, "it is not a state file of torven");
            // The layout this program writes for this input.
            Packer packer;
            state_fields(s, packer);
            const std::string version = file.text("version"), layout_now = layout_digest(packer.groups);
            const std::string layout_then = file.text("state_layout");
            if (version != TORVEN_VERSION || layout_then != layout_now) {
                constexpr const char* OTHER_VERSION =
                    "(/,'ERROR: the state file ',A,' was written by torven ',A,' (state layout ',A,'),',/,"
                    "'and this is torven ',A,' (state layout ',A,'): a run continues only from a state',/,"
                    "'of its own version.',/,'TORVEN stopped.')";
                refuse(s, layout(OTHER_VERSION, path, version, layout_then, TORVEN_VERSION, layout_now));
            }
            const auto digests = deck_digests(s);
            for (int k = 0; k < NFAMILIES; ++k) {
                if (file.text((std::string(FAMILY_NAME[k]) + "_records").c_str()) == digests[static_cast<std::size_t>(k)])
                    continue;
                constexpr const char* OTHER_MODEL =
                    "(/,'ERROR: the ',A,' records of ',A,' differ from those of the run that saved',/,"
                    "'the state file ',A,' (',A,').',/,'A run continues a state only with the records that fix the model "
                    "unchanged;',/,'its boundary records may change.',/,'TORVEN stopped.')";
                refuse(s, layout(OTHER_MODEL, FAMILY_NAME[k], run.INFILE, path, FAMILY_IDS[k]));
            }
            const long long step = file.integer("step");
            if (step < 0 || step >= run.NTS) {
                constexpr const char* NO_STEPS_LEFT =
                    "(/,'ERROR: the state file ',A,' holds the state after time step',I7,',',/,"
                    "'and the input has',I7,' time steps: no step is left to compute.',/,'TORVEN stopped.')";
                refuse(s, layout(NO_STEPS_LEFT, path, static_cast<int>(step), run.NTS));
            }
            rf.ITSTART = static_cast<int>(step);
        } catch (const StateFault& fault) {
            damaged(s, path, fault.what);
        }
    }
    if (!rf.opt.SAVEFILE.empty()) {
        for (const int k : rf.opt.SAVESTEPS) {
            if (k >= rf.ITSTART && k <= run.NTS) continue;
            constexpr const char* NOT_A_STEP =
                "(/,'ERROR: --save-state asks for the state after time step',I7,',',/,"
                "'which this run does not reach: it computes the steps after',I7,' up to',I7,'.',/,'TORVEN stopped.')";
            refuse(s, layout(NOT_A_STEP, k, rf.ITSTART, run.NTS));
        }
        // A state goes neither over a file the run reads (a state it continues from among
        // them: a warm-up kept for several scenarios) nor over a report of the run.
        const std::vector<std::string> inputs = run_input_files(s), reports = run_report_files(s);
        const std::vector<std::string> paths = state_paths(s);
        for (const std::string& path : paths) {
            for (const auto& [files, what] : {std::pair{&inputs, "the input file"}, std::pair{&reports, "the report"}})
                for (const std::string& other : *files) {
                    if (!same_file(path, other)) continue;
                    constexpr const char* OVER_FILE =
                        "(/,'ERROR: --save-state would write a state over ',A,' ',A,'.',/,"
                        "'Name the state file otherwise (\"{step}\" in its name stands for the step).',/,'TORVEN stopped.')";
                    refuse(s, layout(OVER_FILE, what, other));
                }
        }
        // A state an earlier run left under one of these names goes, so that a run that
        // stops before it saves leaves none that seems to be its own.
        for (const std::string& path : paths) {
            remove_previous_result(path);
            remove_previous_result(path + ".part");
        }
        // The library is loaded now rather than at the end of a long run.
        netcdf_library(s, "--save-state");
    }
}

void restore_state(ModelState& s)
{
    auto& rf = s.results;
    if (rf.opt.RESTART.empty()) return;
    const std::string& path = rf.opt.RESTART;
    ReadFile file(s, path);
    try {
        Packer expected;
        state_fields(s, expected);
        std::map<std::string, Leaf> leaves;
        Digest sum;
        for (const auto& [g, want] : expected.groups) {
            for (const Leaf& L : want) {
                Leaf got;
                file.read(g, L, got);
                digest_leaf(sum, g, got);
                leaves.emplace(g + "/" + L.name, std::move(got));
            }
        }
        if (sum.hex() != file.text("checksum")) throw StateFault{"its contents do not match their checksum"};
        Unpacker unpacker{leaves, {}};
        state_fields(s, unpacker);
    } catch (const StateFault& fault) {
        damaged(s, path, fault.what);
    }
    // Steps from the next one on compute as in the run that saved the state.
    s.run.IT = rf.ITSTART;
    constexpr const char* CONTINUED =
        "(/,' RUN CONTINUED FROM THE STATE AFTER TIME STEP',I7,' (',ES12.4,' DAYS)',/,' IN THE STATE FILE ',A)";
    report_both(s, layout(CONTINUED, rf.ITSTART, rf.ITSTART * s.run.DTSUB * s.run.NITRQS, path));
}

void save_state_if_due(ModelState& s)
{
    if (saved_at(s, s.run.IT)) write_state(s, s.run.IT);
}

} // namespace torven
