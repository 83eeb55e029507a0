// The command-line options of the result files beyond the reports.
#include <cctype>

#include "results/results.hpp"

namespace torven {

namespace {

// "N,M,..." as steps; false when the text is not such a list.
bool step_list(const std::string& text, std::vector<int>& steps)
{
    std::vector<int> out;
    std::size_t p = 0;
    while (p <= text.size()) {
        const std::size_t q = std::min(text.find(',', p), text.size());
        const std::string item = text.substr(p, q - p);
        if (item.empty() || item.size() > 9) return false;
        for (const char c : item)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        out.push_back(std::stoi(item));
        p = q + 1;
    }
    steps = std::move(out);
    return true;
}

} // namespace

bool parse_result_option(const std::vector<std::string>& argv, std::size_t& k, ResultOptions& r, std::string& error)
{
    const std::string& a = argv[k];
    if (a == "--netcdf") {
        r.NETCDF = true;
        return true;
    }
    for (const std::string name : {"--save-state", "--restart"}) {
        std::string value;
        if (a == name) {
            if (k + 1 >= argv.size()) {
                error = "option '" + name + "' needs a file name";
                return true;
            }
            value = argv[++k];
        } else if (a.rfind(name + "=", 0) == 0) {
            value = a.substr(name.size() + 1);
        } else {
            continue;
        }
        if (name == "--restart") {
            if (value.empty()) error = "option '--restart' needs a file name";
            r.RESTART = value;
            return true;
        }
        // FILE:STEPS, the steps a list after the last colon; a colon followed by anything
        // else belongs to the file name.
        const auto colon = value.rfind(':');
        std::vector<int> steps;
        if (colon != std::string::npos && step_list(value.substr(colon + 1), steps)) {
            r.SAVESTEPS = steps;
            value.resize(colon);
        } else if (colon != std::string::npos && colon + 1 == value.size()) {
            error = "option '--save-state' takes FILE or FILE:STEPS, the steps a list such as 10,20,30";
            return true;
        }
        if (value.empty()) error = "option '--save-state' needs a file name";
        r.SAVEFILE = value;
        return true;
    }
    return false;
}

} // namespace torven
