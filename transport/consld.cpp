#include <ostream>

#include "transport/transport.hpp"

namespace torven {

[[noreturn]] void CONSLD(ModelState& s, int /*IDAM*/, double /*T*/)
{
    // Consolidation of the pool deposits is not available: the run cannot go on as asked.
    const std::string text = free_line("ERROR: calling CONSLD().");
    *s.console.out << '\n' << text << std::flush;
    s.files.out.put(text);
    s.files.dbg.put(text);
    stop_run(1, one_line(text) + " Consolidation of the pool deposits (record CD) is not available.");
}

} // namespace torven
