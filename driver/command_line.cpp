/*
 * Reads the program's arguments, answers help, version and usage errors on the spot, and hands
 * everything else to run_torven. parse_command_line prints nothing: it records the outcome in a
 * CommandLine, whose action tells torven_main which branch to take. Parsing ends at the first
 * argument that settles that action, so a run starts only after the whole argument list has been
 * accepted. The streams come from the caller, which keeps normal output apart from error text.
 */
#include <ostream>

#include "driver/driver.hpp"
#include "results/results.hpp"

namespace torven {

namespace {

// Files a run writes, as the usage lists them.
constexpr const char* USAGE_TEXT =
    "Usage: torven [--threads N] [--params FILE] [--netcdf] [--save-state FILE[:STEPS]]\n"
    "              [--restart FILE] [INPUT.DAT]\n"
    "       torven --help | --version\n"
    "\n"
    "Runs the river model on one input data file of 80-column, two-letter records.\n"
    "Without INPUT.DAT it asks for the file name.\n"
    "\n"
    "The reports are written beside the input file and named after it\n"
    "(INPUT.DAT gives INPUT.OUT, INPUT.DBG, ...):\n"
    "  .OUT  main report: input summary, profiles, tubes, sediment and reservoir tables\n"
    "  .DBG  diagnostics: comment lines of the input, detailed error messages, debug tables\n"
    "  .TAL  time log and stream-tube thalwegs\n"
    "  .QDB  discharge and outflowing sediment of every step\n"
    "  .XPL  cross sections, when record PX asks for them\n"
    "  .WPL  thalweg and water surface, when record PW asks for them\n"
    "  .SED  sediment detail, at printout level 3 and above\n"
    "  .csv  time series of every station and step, for loading and plotting\n"
    "  _budget.csv  sediment budget by size fraction, at the end of a sediment run\n"
    "  .nc   the same time series and the bed points as NetCDF, with --netcdf\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n"
    "  --threads N    run on N threads, 1 or 2 (default: 2 where the machine has two\n"
    "                 processors); the results are the same\n"
    "  --params FILE  apply the named changes of FILE to the deck once it is read, one\n"
    "                 'name = value' a line: roughness_scale[I-J], upstream_discharge_scale,\n"
    "                 sediment_inflow_scale, capacity_scale[K], critical_shear_scale,\n"
    "                 downstream_stage_offset; each is listed in the .OUT and the .DBG\n"
    "  --netcdf       also write INPUT.nc: the time series and the bed of every printed\n"
    "                 step as NetCDF (CF conventions, a UGRID mesh of the stations)\n"
    "  --save-state FILE[:STEPS]\n"
    "                 write the state of the model to FILE at the end of the steps listed\n"
    "                 (10,20,30; default: the last step); \"{step}\" in FILE stands for\n"
    "                 the step number, else each state replaces the one before\n"
    "  --restart FILE continue the run from the state in FILE: the steps after it are\n"
    "                 computed as the run that saved it would have computed them\n"
    "  --             the next argument is the input file, even if it begins with '-'\n"
    "\n"
    "Exit status: 0 when the run completes, non-zero when it stops on an error; the\n"
    "reason is written to the reports and, in one line, to standard error, with the\n"
    "warnings of implausible input values.\n"
    "The input records are described in docs/records.md, the reports in README.md at\n"
    "the top of the torven source tree";

} // namespace

// Walks argv once from left to right. An option with a separate value moves k past that value, so
// it is not read again as an argument. Order matters: "--help --bogus" gives Help but "--bogus
// --help" gives Error, because both return at once. A repeated --threads or --params keeps the
// last value.
CommandLine parse_command_line(const std::vector<std::string>& argv)
{
    CommandLine cl;
    // Slot 0 is filled even for an empty argv, so that an input file, when given, is at args[1].
    cl.args.push_back(argv.empty() ? std::string("torven") : argv[0]);
    bool options_done = false;
    for (std::size_t k = 1; k < argv.size(); ++k) {
        const std::string& a = argv[k];
        // A lone "-" has size 1 and an empty argument size 0, so both are taken as input file
        // names and not as options.
        const bool is_option = !options_done && a.size() > 1 && a[0] == '-';
        if (is_option) {
            if (a == "-h" || a == "--help") {
                cl.action = CommandLine::Action::Help;
                return cl;
            }
            if (a == "--version") {
                cl.action = CommandLine::Action::Version;
                return cl;
            }
            if (a == "--") {
                // From here on is_option stays false: "-- -x.dat" takes -x.dat as the input file,
                // and a second "--" would be a file name too.
                options_done = true;
                continue;
            }
            // rfind from position 0 can match only at the start, which makes this a prefix test.
            // Both spellings put their value in n and share the check below.
            if (a == "--threads" || a.rfind("--threads=", 0) == 0) {
                std::string n;
                if (a == "--threads") {
                    if (k + 1 >= argv.size()) {
                        cl.action = CommandLine::Action::Error;
                        cl.error = "option '--threads' needs a number, 1 or 2";
                        return cl;
                    }
                    n = argv[++k];
                } else {
                    n = a.substr(10);
                }
                // The value is compared as text, so "02", "+1" and "two" are refused without a
                // number conversion that could fail or overflow.
                if (n != "1" && n != "2") {
                    cl.action = CommandLine::Action::Error;
                    cl.error = "option '--threads' takes 1 or 2, not '" + n + "'";
                    return cl;
                }
                cl.threads = n == "1" ? 1 : 2;
                continue;
            }
            if (a == "--params" || a.rfind("--params=", 0) == 0) {
                if (a == "--params") {
                    if (k + 1 >= argv.size()) {
                        cl.action = CommandLine::Action::Error;
                        cl.error = "option '--params' needs a file name";
                        return cl;
                    }
                    cl.params = argv[++k];
                } else {
                    cl.params = a.substr(9);
                }
                // Catches both "--params=" with nothing after the sign and an empty separate
                // argument; a missing argument has already returned above.
                if (cl.params.empty()) {
                    cl.action = CommandLine::Action::Error;
                    cl.error = "option '--params' needs a file name";
                    return cl;
                }
                continue;
            }
            // True means the argument was recognised, even when its value was bad; cl.error tells
            // the two cases apart. This works because cl.error is still empty on entry, every
            // earlier error having returned. False leads on to the unknown-option error.
            if (parse_result_option(argv, k, cl.results, cl.error)) {
                if (!cl.error.empty()) {
                    cl.action = CommandLine::Action::Error;
                    return cl;
                }
                continue;
            }
            cl.action = CommandLine::Action::Error;
            cl.error = "unknown option '" + a + "'";
            return cl;
        }
        // The program name already takes one place, so a size above 1 means that an input file was
        // accepted before this one.
        if (cl.args.size() > 1) {
            cl.action = CommandLine::Action::Error;
            cl.error = "only one input file may be given ('" + cl.args[1] + "' and '" + a + "')";
            return cl;
        }
        cl.args.push_back(a);
    }
    return cl;
}

// Returns the exit status: 0 after help or version, 2 for a usage error, otherwise what run_torven
// returns.
int torven_main(const std::vector<std::string>& argv, std::istream& in, std::ostream& out, std::ostream& err)
{
    const CommandLine cl = parse_command_line(argv);
    switch (cl.action) {
    case CommandLine::Action::Help:
        // USAGE_TEXT ends without a full stop so that the README's path can follow in brackets
        // when TORVEN_SOURCE_DIR is defined; the stop is written after it in both cases.
        out << USAGE_TEXT;
#ifdef TORVEN_SOURCE_DIR
        out << " (" << TORVEN_SOURCE_DIR << "/README.md)";
#endif
        out << ".\n";
        return 0;
    case CommandLine::Action::Version:
        out << "torven " << TORVEN_VERSION << '\n';
        return 0;
    case CommandLine::Action::Error: {
        constexpr const char* SHORT_USAGE =
            "Usage: torven [--threads N] [--params FILE] [--netcdf] [--save-state FILE[:STEPS]]\n"
            "              [--restart FILE] [INPUT.DAT]\n"
            "       torven --help | --version\n"
            "Try 'torven --help' for more information.\n";
        err << "torven: " << cl.error << '\n' << SHORT_USAGE;
        return 2;
    }
    case CommandLine::Action::Run:
        break;
    }
    RunOptions options;
    options.threads = cl.threads;
    options.params = cl.params;
    options.results = cl.results;
    // Only the address is kept, so the stream must outlive the run; the caller's reference does,
    // as the run ends within this call.
    options.err = &err;
    return run_torven(cl.args, in, out, options);
}

} // namespace torven
