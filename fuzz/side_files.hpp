#pragma once
// Fuzz inputs may carry side files for the input to name (lateral-inflow files): a line
// "@@ NAME" ends the input file (or the previous side file) and starts the file NAME,
// written beside the input file. NAME is a plain file name of letters, digits, ".", "-"
// and "_".
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

namespace torven::fuzz {


inline bool plain_name(const std::string& name)
{
    if (name.empty() || name.size() > 40 || name == "." || name == ".." || name == "in.dat") return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Writes the input file and its side files into `dir`; returns the input file's path.
inline std::string write_files(const std::filesystem::path& dir, const std::string& bytes)
{
    std::ofstream file(dir / "in.dat", std::ios::binary | std::ios::trunc);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string line = bytes.substr(pos, end - pos);
        pos = end;
        if (line.compare(0, 3, "@@ ") == 0) {
            std::string name = line.substr(3);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' ')) name.pop_back();
            if (plain_name(name)) {
                file.close();
                file.open(dir / name, std::ios::binary | std::ios::trunc);
                continue;
            }
        }
        file << line;
    }
    return (dir / "in.dat").string();
}


// A fresh folder for each input (of this process), so that no file of an earlier input
// is found; returns the input file's path inside it.
inline std::string fresh_input(const std::string& prefix, const std::string& bytes)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    return write_files(dir, bytes);
}

} // namespace torven::fuzz
