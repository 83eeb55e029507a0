#include "common/files.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace torven {

void stop_run(int status, std::string message) { throw RunStop{status, std::move(message)}; }

std::string one_line(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    for (const char* phrase : {"TORVEN 3.0 stopped!", "TORVEN 3.0 stopped.", "TORVEN stopped!", "TORVEN stopped.",
                               "Program stopped!", "Program stopped."}) {
        const std::string p(phrase);
        for (auto at = out.find(p); at != std::string::npos; at = out.find(p, at)) out.erase(at, p.size());
    }
    std::string clean;
    for (char c : out)
        if (c != ' ' || (!clean.empty() && clean.back() != ' ')) clean += c;
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    return clean;
}

bool TextFile::open(const std::string& path)
{
    close();
    path_ = path;
    nonfinite_.clear();
    // A report of an earlier run is removed rather than cut to nothing: a file system that
    // sees a file rewritten from nothing forces its data to disk when it is closed (ext4
    // does), which makes closing a large report take milliseconds. Only a plain file of
    // one name that could be rewritten goes: a link keeps pointing where it did and is
    // written through, and a file that may not be written still refuses the run.
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::is_regular_file(st) && std::filesystem::hard_link_count(path, ec) == 1 && !ec &&
        ::access(path.c_str(), W_OK) == 0)
        std::filesystem::remove(path, ec);
    out_.open(path, std::ios::out | std::ios::trunc);
    return out_.is_open();
}

void TextFile::close()
{
    if (out_.is_open()) out_.close();
}

void TextFile::close_and_delete()
{
    close();
    // path_ outlives close, so a file closed earlier can still be deleted. The error_code form
    // keeps a failed removal from throwing.
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

std::size_t nonfinite_at(std::string_view text)
{
    const auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == ','; };
    constexpr auto npos = std::string_view::npos;
    // Each of the words holds an 'n' or an 'N', which rows of numbers never do: only the
    // words around those letters are looked at, found with the library's fast search.
    const std::size_t n = text.size();
    std::size_t lower = text.find('n'), upper = text.find('N');
    while (lower != npos || upper != npos) {
        const std::size_t at = std::min(lower, upper);
        std::size_t begin = at, end = at;
        while (begin > 0 && !is_space(text[begin - 1])) --begin;
        while (end < n && !is_space(text[end])) ++end;
        // The whole word has to match after one sign is removed, so ordinary words such as
        // "Infiltration" or "Nan" pass.
        std::string_view word = text.substr(begin, end - begin);
        if (word[0] == '+' || word[0] == '-') word.remove_prefix(1);
        if (word == "NaN" || word == "Inf" || word == "Infinity" || word == "nan" || word == "inf") return begin;
        // Each search resumes past the word just examined, so several n's in one word cost one
        // comparison.
        if (lower != npos && lower < end) lower = text.find('n', end);
        if (upper != npos && upper < end) upper = text.find('N', end);
    }
    return npos;
}

void TextFile::put(std::string_view text)
{
    if (!out_.is_open()) return;
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!watch_ || !nonfinite_.empty()) return;
    const std::size_t at = nonfinite_at(text);
    if (at == std::string_view::npos) return;
    // Cuts the line around the hit out of this text alone, so pass whole lines to keep the report
    // complete.
    const std::size_t begin = text.rfind('\n', at);
    const std::size_t from = begin == std::string_view::npos ? 0 : begin + 1;
    nonfinite_ = std::string(text.substr(from, text.find('\n', at) - from));
}

void TextFile::line(std::string_view text)
{
    put(text);
    put("\n");
}

void TextFile::flush()
{
    if (out_.is_open()) out_.flush();
}

long long TextFile::written()
{
    if (!out_.is_open()) return 0;
    const auto pos = out_.tellp();
    return pos < 0 ? 0 : static_cast<long long>(pos);
}

bool LineFile::open(const std::string& path)
{
    lines_.clear();
    pos_ = 0;
    path_ = path;
    open_ = false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string s;
    bool first = true;
    while (std::getline(in, s)) {
        // A byte-order mark that some editors put at the start of a UTF-8 file is no part
        // of the first record.
        if (first && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
        first = false;
        // Files written on other systems may end their lines in CR LF.
        if (!s.empty() && s.back() == '\r') s.pop_back();
        lines_.push_back(std::move(s));
    }
    open_ = true;
    return true;
}

bool LineFile::next(std::string& line)
{
    if (pos_ >= lines_.size()) return false;
    const std::string& s = lines_[pos_++];
    line.assign(s, 0, s.size() < 80 ? s.size() : 80);
    // Control characters (tabs, NULs) carry no meaning in a column layout: read them as
    // blanks. A tab is kept note of: it stands for a number of blanks no column layout knows.
    tab_col_ = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        if (static_cast<unsigned char>(line[k]) >= 32) continue;
        if (line[k] == '\t' && tab_col_ == 0) tab_col_ = static_cast<int>(k) + 1;
        line[k] = ' ';
    }
    line.resize(80, ' ');
    return true;
}

void LineFile::back()
{
    if (pos_ > 0) --pos_;
}

bool file_exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace torven
