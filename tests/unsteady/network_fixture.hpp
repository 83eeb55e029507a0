#pragma once
// The network model over sections of the main model: sized as the unsteady set-up sizes
// it, and prismatic channels run by it, with the volumes a step moves through the faces.
#include <sstream>
#include <string>
#include <vector>

#include "common/files.hpp"
#include "tests/steady/channel_fixture.hpp"
#include "unsteady/unsteady.hpp"

namespace torven::test {

// The message a stop carries to the console line, or "(no stop)" when `f` returns.
template <class F> std::string stop_message(F&& f)
{
    try {
        f();
    } catch (const RunStop& stop) {
        return stop.message;
    }
    return "(no stop)";
}

// Boundary of one end: its type and table (hours and values).
struct End {
    int type;
    std::vector<double> t, v;
};

// Sizes the network over the sections loaded in s, with model steps of `hours` and
// hydraulic steps of `dtu` hours, and copies the sections in.
inline void size_network(ModelState& s, std::ostream& console, const End& up, const End& dn, int iopt = 2,
                         double hours = 1.0, double dtu = 1.0)
{
    s.console.out = &console;
    s.opts.IUNSTEADY = iopt;
    s.opts.DTU = dtu;
    s.run.DTDAYS = hours / 24.0;
    s.run.IPRINT = -2;
    s.run.QLAT.resize(s.dims.NSEC, 0.0);
    auto& u = s.uns;
    u.HAS_UT = true;
    u.IBCUP = up.type;
    u.TBCUP = up.t;
    u.VBCUP = up.v;
    u.IBCDN = dn.type;
    u.TBCDN = dn.t;
    u.VBCDN = dn.v;
    ZEPUNSTEADYVARIABLE_MOD::ZEPUNSTEADYVARIABLE(s);
    ZEPUNSTEADY_MOD::CREATE_SECTIONS(s);
    ZEPUNSTEADY_MOD::COPY_SECTIONS(s);
}

// A channel of `shape` over n sections dx apart, bed falling by S0 to 100 ft at the last,
// run by the network model with option `iopt` in model steps of `hours`, each one
// hydraulic step.
struct NetworkChannel {
    ModelState s;
    std::ostringstream console;

    // `third` is the third column of the downstream table (h0 of a rating curve).
    NetworkChannel(const Trapezoid& shape, int n, double dx, double S0, const End& up, const End& dn, int iopt = 2,
                   double hours = 1.0, std::vector<double> third = {})
    {
        load_channel(s, {shape}, sloping_bed(n, dx, S0), dx, up.v.front());
        s.uns.WBCDN = std::move(third);
        size_network(s, console, up, dn, iopt, hours, hours);
    }

    int nsec() const { return s.dims.NSEC; }
    void step(int it) { ZEPUNSTEADY_MOD::ZEPUNSTEADY(s, it); }
    const SecProp& whole(int k) const { return s.net.PROPNEW(k)(PROP_WHOLE); }
    double face_q(int k) const { return whole(k).QP; }
    double stage(int k) const { return whole(k).WSP; }
    // Water held in the reach: every cell's area times its length.
    double storage() const
    {
        double v = 0.0;
        for (int k = 1; k <= nsec(); ++k) v += s.net.XCNET(k).RLC * (whole(k).AP + whole(k).AIP);
        return v;
    }
};

} // namespace torven::test
