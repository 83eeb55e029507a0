/*
 * Reads the input deck and the lateral-inflow files line by line and turns records into typed
 * fields. A caller moves on with COMMCHK or expect_record, which leave the record in s.files.LINE,
 * tests it with record_is and parses it with read_record; the line stays current until the next
 * move. Lateral files follow the same path through COMMCHK8 and read_lateral_record, with the line
 * held by the caller. Errors are written to both reports and end the run through stop_run, while
 * warnings let the reading go on.
 */
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <ostream>

#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {

// Moves to the next data record, passing over comments, lines with a blank first column and LW or
// LX records. NLINE counts the skipped lines too, so messages give the true line of the file.
void COMMCHK(ModelState& s)
{
    auto& f = s.files;
    for (;;) {
        // The count goes up before the read, so at the end of the file it stands one past the last
        // line and has to be taken back for the messages.
        ++f.NLINE;
        if (!f.input.next(f.LINE)) {
            constexpr const char* EOF_OUT = "(A)";
            std::string text = "UNEXPECTED END OF FILE";
            text.resize(80, ' ');
            f.out.put(layout(EOF_OUT, text));
            constexpr const char* EOF_DBG = "(A,' AT LINE',I6)";
            f.dbg.put(layout(EOF_DBG, "UNEXPECTED END OF FILE", f.NLINE - 1));
            // Which record is missing, in the console line, which names the last line.
            --f.NLINE;
            const std::string last = std::to_string(f.NLINE);
            stop_run(1, f.EXPECTING.empty()
                            ? "ERROR: the input file ends at line " + last + " before its END record."
                            : "ERROR: the input file ends at line " + last + " where record " + f.EXPECTING +
                                  " is expected.");
        }
        std::string& line = f.LINE;
        const char c1 = TO_UPPER(line[0]);
        const char c2 = TO_UPPER(line[1]);
        // Comments are taken out before the tab test, so a tab in a comment does not stop the run.
        if (c1 == '*' || (c1 == 'C' && c2 == 'M')) {
            // Comments reach the diagnostic file as written, cut at column 80.
            constexpr const char* COMMENT = "(A)";
            f.dbg.put(layout(COMMENT, line.substr(0, static_cast<std::size_t>(ISTLEN(line)))));
            continue;
        }
        // Just the identifier is put in capitals; the rest of the line keeps its case, so a reader
        // that looks for a word must fold the case itself.
        line[0] = c1;
        line[1] = c2;
        // The tab column is needed because a leading tab shows as a blank in the line: without it
        // such a record would be skipped like an empty line.
        const int tab = f.input.tab_column();
        // A line that begins with a tab and holds anything is a record moved off its columns,
        // not an empty line; a tab in a title is only text.
        if (line[0] == ' ' && (tab != 1 || ISTLEN(line) == 0)) continue;
        if (line[0] == 'L' && (line[1] == 'W' || line[1] == 'X')) continue;
        if (tab > 0 && !(line[0] == 'T' && line[1] == 'T')) tab_error(s, f.NLINE, tab, "");
        // Left set, the name would turn up in a later end-of-file message although its record had
        // been found.
        f.EXPECTING.clear();
        return;
    }
}

void tab_error(ModelState& s, long nline, int column, const std::string& fname)
{
    constexpr const char* TAB_IN_LINE =
        "(/,'ERROR in line',I6,', column',I3,A,': tab character: fields are fixed columns.',/,"
        "'Replace each tab by blanks so that every number stands in its own columns.',/,'TORVEN stopped.')";
    const std::string of_file = fname.empty() ? std::string() : " of file " + fname;
    report_stop(s, layout(TAB_IN_LINE, nline, column, of_file));
}

// Undoes one step of the reader. The file position and NLINE must go back together, or later
// messages would name the wrong line.
void PUSH_BACK(ModelState& s)
{
    auto& f = s.files;
    f.input.back();
    --f.NLINE;
}

// Ends the run on a record out of place. The debug report gets the full line; the main report and
// the console get at most its first 32 characters without trailing blanks, but no fewer than the
// two of the identifier.
void DATA_ERR(ModelState& s, std::string_view expected, const std::string& hint)
{
    auto& f = s.files;
    constexpr const char* EXPECTING =
        "(2X,'Expecting record ',A2,' - Found:',/,2X,A,/,2X,'in line',I6,/,'Please recheck the dataset.')";
    f.dbg.put(layout(EXPECTING, expected, f.LINE, f.NLINE));
    // The main report and the console say it too, in one line: the record wanted, the one
    // found and what the count of a group was, where the reader knows it.
    std::string found = f.LINE.substr(0, static_cast<std::size_t>(std::max(2, std::min(ISTLEN(f.LINE), 32))));
    while (found.size() > 2 && found.back() == ' ') found.pop_back();
    constexpr const char* EXPECTING_OUT = "(/,'ERROR: record ',A,' expected, found \"',A,'\" in line',I6,'.')";
    std::string note = hint;
    while (!note.empty() && note.back() == '\n') note.pop_back();
    const std::string text = layout(EXPECTING_OUT, expected, found, f.NLINE) + (note.empty() ? note : note + '\n');
    f.out.put(text);
    if (!note.empty()) f.dbg.line(note);
    stop_run(1, one_line(text));
}

// Tests the current line without moving on, so optional records can be tried one after another.
// The id must be in capitals, as COMMCHK leaves it.
bool record_is(const ModelState& s, std::string_view id)
{
    return s.files.LINE.compare(0, id.size(), id) == 0;
}

// EXPECTING is set before the move so that a file ending here is reported with the missing
// record's name. On return the record is current and can be parsed.
void expect_record(ModelState& s, std::string_view id, const std::string& hint)
{
    s.files.EXPECTING = std::string(id);
    COMMCHK(s);
    if (!record_is(s, id)) DATA_ERR(s, id, hint);
}

// Field 0 is the identifier in the layouts used here, so data fields count from 1. A field past
// the end gives 0.
double Record::num(std::size_t k) const
{
    if (k >= fields.size()) return 0.0;
    const FieldValue& v = fields[k];
    return v.kind == FieldValue::Kind::Integer ? static_cast<double>(v.integer) : v.real;
}

int Record::nint(std::size_t k) const
{
    const double x = num(k);
    // Written as a negated comparison so that a value that is not a number is caught as well; it
    // becomes 2000000000. Without the bound the conversion to int could overflow.
    if (!(std::fabs(x) < 2.0e9)) return x < 0 ? -2000000000 : 2000000000;
    return static_cast<int>(std::lround(x));
}

// Drops the fraction where nint rounds: 2.9 gives 2 here and 3 there.
int Record::trunc(std::size_t k) const
{
    const double x = num(k);
    if (!(std::fabs(x) < 2.0e9)) return x < 0 ? -2000000000 : 2000000000;
    return static_cast<int>(x);
}

std::string Record::text(std::size_t k) const
{
    return k < fields.size() ? fields[k].text : std::string();
}

void unreadable_field(ModelState& s, const FieldError& err)
{
    auto& f = s.files;
    const std::string id = f.LINE.substr(0, 2);
    constexpr const char* BAD_FIELD_OUT =
        "(/,'ERROR: unreadable number in record ',A2,', columns ',I2,'-',I2,'.',/,'TORVEN stopped.')";
    constexpr const char* BAD_FIELD_DBG =
        "(/,'ERROR: unreadable number in record ',A2,', columns ',I2,'-',I2,':',/,2X,A,/,"
        "2X,'in line',I6,'. TORVEN stopped.')";
    report_stop(s, layout(BAD_FIELD_OUT, id, err.first_col, err.last_col),
                layout(BAD_FIELD_DBG, id, err.first_col, err.last_col, f.LINE, f.NLINE));
}

// Parses the current line without moving on. An unreadable field ends the run; a number across a
// field boundary gives a warning and the fields are kept as read.
Record read_record(ModelState& s, std::string_view layout_text)
{
    Record r;
    FieldError err;
    if (!read_fields(s.files.LINE, layout_text, r.fields, err)) unreadable_field(s, err);
    check_straddles(s, s.files.LINE, r.fields, s.files.NLINE, "");
    return r;
}

namespace {

// Signs are left out on purpose of the test: a minus in a field's first column starts a new number
// and does not continue the one before.
bool number_char(char c) { return (c >= '0' && c <= '9') || c == '.'; }

} // namespace

// Example: with fields in columns 3-8 and 9-16, the number 12.5 written in columns 6-9 reads as 12
// and 5. Columns 8 and 9 both hold a figure and the first field has blanks, so the warning names
// field 1 and column 9.
void check_straddles(ModelState& s, const std::string& line, const std::vector<FieldValue>& fields, long nline,
                     const std::string& fname)
{
    // A number written across the boundary of two fields reads as two other numbers: the
    // column before a field and the field's first column both hold a figure, and the field
    // on the left does not fill its own columns (two numbers that each fill their field
    // may stand side by side).
    int k = 0;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        const FieldValue& v = fields[n];
        if (v.kind == FieldValue::Kind::Text) continue;
        ++k;
        const auto at = [&](int col) { return line[static_cast<std::size_t>(col - 1)]; };
        const bool left_full = [&] {
            for (int c = v.first_col; c <= v.last_col; ++c)
                if (at(c) == ' ') return false;
            return true;
        }();
        int boundary = 0; // first column of the field the number runs into
        if (n > 0 && fields[n - 1].kind != FieldValue::Kind::Text && v.first_col > 1 && number_char(at(v.first_col - 1)) &&
            number_char(at(v.first_col))) {
            const FieldValue& p = fields[n - 1];
            bool prev_full = true;
            for (int c = p.first_col; c <= p.last_col; ++c)
                if (at(c) == ' ') prev_full = false;
            if (!prev_full) boundary = v.first_col;
        }
        // The last field has no right neighbour to notice an overrun, so the column after it is
        // looked at here, up to column 80.
        if (boundary == 0 && n + 1 == fields.size() && v.last_col < 80 && number_char(at(v.last_col)) &&
            number_char(at(v.last_col + 1)) && !left_full)
            boundary = v.last_col + 1;
        if (boundary == 0) continue;
        // k counts the numeric fields alone. A boundary at this field's start blames the field
        // before it, one past its end blames the field itself.
        const int field = boundary == v.first_col ? k - 1 : k;
        const std::string id = line.substr(0, 2);
        const int station = s.files.STATION;
        constexpr const char* STRADDLE =
            "(/,'WARNING: record ',A2,A,', line',I6,A,': a number runs over the end of field ',A,' (columns ',A,')',/,"
            "'into column ',A,'; each field is read on its own. Check the columns of the record.')";
        const int f0 = boundary == v.first_col ? fields[n - 1].first_col : v.first_col;
        const int f1 = boundary - 1;
        input_warning(s, layout(STRADDLE, id, station > 0 ? " at station " + std::to_string(station) : std::string(), nline,
                                fname.empty() ? std::string() : " of file " + fname, std::to_string(field),
                                std::to_string(f0) + "-" + std::to_string(f1), std::to_string(boundary)));
        return; // one warning a record
    }
}

// Appends up to ten values to those already read; n carries the count from one record to the next.
// Blank fields are skipped, not taken as 0, and reading stops at nmax.
void RECORD_CV(ModelState& s, int& n, int nmax, std::vector<double>& values)
{
    const std::string& line = s.files.LINE;
    for (int k = 0; k < 10 && n < nmax; ++k) {
        // The first field is six columns wide, the others eight: 3-8, 9-16, 17-24 and so on to
        // 73-80.
        const int first = k == 0 ? 3 : 9 + 8 * (k - 1);
        const int last = k == 0 ? 8 : first + 7;
        bool blank = true;
        for (int c = first; c <= last; ++c)
            if (line[static_cast<std::size_t>(c - 1)] != ' ') blank = false;
        if (blank) continue;
        double x = 0.0;
        if (!read_real_field(line, first, last, x)) unreadable_field(s, FieldError{first, last, line.substr(first - 1, last - first + 1)});
        ++n;
        if (static_cast<int>(values.size()) < n) values.resize(static_cast<std::size_t>(n), 0.0);
        values[static_cast<std::size_t>(n - 1)] = x;
    }
}

void lateral_end_of_file(ModelState& s, const std::string& fname)
{
    auto& f = s.files;
    constexpr const char* LAT_EOF = "(/,'Unexpected I/O error or End-Of-File encounterd')";
    constexpr const char* LAT_FILE = "('when reading file ',A)";
    constexpr const char* LAT_STOP = "('Program stopped.')";
    for (TextFile* t : {&f.out, &f.dbg}) {
        t->put(layout(LAT_EOF));
        t->put(layout(LAT_FILE, fname));
        t->put(layout(LAT_STOP));
    }
    stop_run(1, "ERROR: the lateral-inflow file " + fname + " ends at line " + std::to_string(f.LATLINE) +
                    (f.EXPECTING.empty() ? std::string(".") : " where record " + f.EXPECTING + " is expected."));
}

// The counterpart of COMMCHK for lateral files. It leaves the identifier's case as written and
// grants no line type leave to hold a tab, apart from comments.
void COMMCHK8(ModelState& s, LineFile& file, std::string& line, const std::string& fname)
{
    auto& f = s.files;
    for (;;) {
        if (!file.next(line)) lateral_end_of_file(s, fname);
        f.LATLINE = static_cast<long>(file.line_number());
        if (line[0] == '*' || (line[0] == 'c' && line[1] == 'm') || (line[0] == 'C' && line[1] == 'M')) {
            constexpr const char* COMMENT = "(A)";
            f.dbg.put(layout(COMMENT, line.substr(0, static_cast<std::size_t>(ISTLEN(line)))));
            continue;
        }
        const int tab = file.tab_column();
        if (line[0] == ' ' && (tab != 1 || ISTLEN(line) == 0)) continue;
        if (tab > 0) tab_error(s, f.LATLINE, tab, fname);
        f.EXPECTING.clear();
        return;
    }
}

void ERR_DATA(ModelState& s, std::string_view expected, std::string_view found, const std::string& fname)
{
    auto& f = s.files;
    constexpr const char* LAT_ERR = "(/,'Error reading input data file ',A)";
    constexpr const char* LAT_STOP = "('Program stopped.')";
    constexpr const char* LAT_EXPECTED = "(A2,' record expected; program found ',A2)";
    constexpr const char* LAT_INVALID =
        "('That is an invalid record identifier in the context it was found.')";
    f.out.put(layout(LAT_ERR, fname));
    f.out.put(layout(LAT_STOP));
    f.dbg.put(layout(LAT_ERR, fname));
    f.dbg.put(layout(LAT_EXPECTED, expected, found));
    f.dbg.put(layout(LAT_INVALID));
    f.dbg.put(layout(LAT_STOP));
    stop_run(1, "ERROR in the lateral-inflow file " + fname + ": record " + std::string(expected) + " expected, found \"" +
                    std::string(found) + "\".");
}

Record read_lateral_record(ModelState& s, const LineFile& file, const std::string& line, std::string_view layout_text,
                           const std::string& fname)
{
    Record r;
    FieldError err;
    if (!read_fields(line, layout_text, r.fields, err)) {
        constexpr const char* LAT_BAD_FIELD =
            "(/,'ERROR: unreadable number in columns ',I2,'-',I2,' of record ',A2,/,2X,A,/,"
            "'in line',I6,' of file ',A,/,'Program stopped.')";
        const std::string text = layout(LAT_BAD_FIELD, err.first_col, err.last_col, line.substr(0, 2), line,
                                        static_cast<long>(file.line_number()), fname);
        report_stop(s, text);
    }
    check_straddles(s, line, r.fields, static_cast<long>(file.line_number()), fname);
    return r;
}

void report_both(ModelState& s, const std::string& text)
{
    s.files.out.put(text);
    s.files.dbg.put(text);
}

// Does not return, which stop_both relies on. Without a separate debug text both reports get the
// same one.
void report_stop(ModelState& s, const std::string& out_text, const std::string& dbg_text, int status)
{
    s.files.out.put(out_text);
    s.files.dbg.put(dbg_text.empty() ? out_text : dbg_text);
    stop_run(status, one_line(out_text));
}

// Keeps four significant digits: 99.456 becomes 99.46.
std::string plain_number(double x)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", x);
    return buf;
}

// Both reports get every warning. The console shows the first ten, then one line that points to
// the main report, then nothing more; a lateral file's name goes before the main input's.
void input_warning(ModelState& s, const std::string& text)
{
    auto& f = s.files;
    report_both(s, text);
    std::string where;
    if (!f.LATNAME.empty()) where = f.LATNAME;
    else if (!s.run.INFILE.empty()) where = s.run.INFILE;
    std::ostream* con = s.console.err != nullptr ? s.console.err : s.console.out;
    if (con == nullptr) return;
    // A deck with the same slip on every record would fill the screen: the reports keep
    // every warning, the console the first few.
    constexpr int CONSOLE_WARNINGS = 10;
    const int n = ++s.console.NWARN;
    if (n <= CONSOLE_WARNINGS)
        *con << "torven: " << one_line(text) << (where.empty() ? std::string() : " (" + where + ")") << '\n' << std::flush;
    else if (n == CONSOLE_WARNINGS + 1)
        *con << "torven: more warnings follow in " << f.out.path() << '\n' << std::flush;
}

} // namespace torven
