#pragma once
// Report files, line-oriented input files, and the single way a run stops.
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torven {

// Thrown once the stop messages are written; `main` catches it, closes the files and
// returns `status` to the operating system. `message` is what stopped the run, in one line,
// for the console (the reports carry the full text).
struct RunStop {
    int status = 1;
    std::string message;
};
[[noreturn]] void stop_run(int status = 1, std::string message = {});

// The text of a report message as one line: its lines joined, blanks run together, and
// the closing "stopped" phrases left out (the console line says that itself).
std::string one_line(std::string_view text);

// A text report file. Writes to a closed file are dropped, so a routine may report
// before the file exists (for instance while the file names are being set up).
class TextFile {
public:
    bool open(const std::string& path); // created or overwritten
    void close();
    void close_and_delete();
    bool is_open() const { return out_.is_open(); }
    const std::string& path() const { return path_; }
    // Bytes written to the file so far (0 when it is not open).
    long long written();
    void put(std::string_view text); // text as given, line ends included
    void line(std::string_view text); // text and a line end
    void flush();

    // Once computed results are being written, a number printed as NaN or Infinity is a
    // fault of the computation: the file keeps the first such line for the run to report.
    void watch_numbers(bool on) { watch_ = on; }
    const std::string& nonfinite_line() const { return nonfinite_; }

private:
    std::ofstream out_;
    std::string path_;
    bool watch_ = false;
    std::string nonfinite_; // first line that printed a number as NaN or Infinity
};

// Position of the first word in `text` that a formatted number becomes when it is not
// finite (NaN, Inf or Infinity, with or without a sign), npos when there is none.
std::size_t nonfinite_at(std::string_view text);

// A text file held as its lines, read one line at a time with a one-line push back.
class LineFile {
public:
    bool open(const std::string& path); // false when it cannot be read
    bool is_open() const { return open_; }
    // Next physical line, cut to 80 columns and padded with blanks to 80; false at end of file.
    // A byte-order mark at the start of the file is skipped; control characters read as
    // blanks, and the column of the first tab is kept (tab_column).
    bool next(std::string& line);
    // Column (from 1) of the first tab within the 80 columns of the line next() returned
    // last, 0 when it has none.
    int tab_column() const { return tab_col_; }
    void back(); // the next call of next() returns the previous line again
    void rewind() { pos_ = 0; }
    // Line number (from 1) of the line the last call of next() returned.
    std::size_t line_number() const { return pos_; }
    const std::string& path() const { return path_; }

private:
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
    bool open_ = false;
    int tab_col_ = 0;
    std::string path_;
};

bool file_exists(const std::string& path);

} // namespace torven

namespace torven {

// A sequential scratch stream of reals (the unformatted scratch files of the run).
// Values read back exactly as written; rewind() starts reading (and rewriting) from the top.
class ScratchStream {
public:
    void rewind() { pos_ = 0; }
    void clear()
    {
        data_.clear();
        pos_ = 0;
    }
    // Writing after a rewind replaces the stream from that point on, as a sequential file does.
    void write(double x)
    {
        if (pos_ < data_.size()) data_.resize(pos_);
        data_.push_back(x);
        pos_ = data_.size();
    }
    // Room for the next n values, written through the pointer (as n calls of write would).
    double* write_block(std::size_t n)
    {
        data_.resize(pos_ + n);
        double* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    // False at the end of the stream.
    bool read(double& x)
    {
        if (pos_ >= data_.size()) return false;
        x = data_[pos_++];
        return true;
    }
    // The next n values read at once, or nullptr (and nothing read) when fewer are left.
    const double* read_block(std::size_t n)
    {
        if (data_.size() - pos_ < n) return nullptr;
        const double* p = data_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::size_t size() const { return data_.size(); }
    // The whole stream, and a stream put back whole (read from the top), for the state files.
    const std::vector<double>& values() const { return data_; }
    void assign(std::vector<double> v)
    {
        data_ = std::move(v);
        pos_ = 0;
    }

private:
    std::vector<double> data_;
    std::size_t pos_ = 0;
};

// A direct-access scratch file of one real per record; records are numbered from 1 and
// a record never written reads as 0.
class DirectFile {
public:
    void write(long rec, double x)
    {
        if (rec < 1) return;
        if (static_cast<std::size_t>(rec) > data_.size()) data_.resize(static_cast<std::size_t>(rec), 0.0);
        data_[static_cast<std::size_t>(rec - 1)] = x;
    }
    double read(long rec) const
    {
        if (rec < 1 || static_cast<std::size_t>(rec) > data_.size()) return 0.0;
        return data_[static_cast<std::size_t>(rec - 1)];
    }
    void clear() { data_.clear(); }

private:
    std::vector<double> data_;
};

} // namespace torven
