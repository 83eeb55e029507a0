/*
 * Moves through the input file record by record and turns the current line into fields and
 * numbers. COMMCHK puts the next data record in the shared LINE and keeps NLINE in step; record_is
 * and read_record then look at that line without moving on, so a caller can test several
 * identifiers before it parses. A lateral file follows a parallel path, where COMMCHK8 and
 * read_lateral_record take the file and line as arguments and leave LINE alone. Errors are written
 * to the output files before the run stops.
 */
#include <cmath>

#include "input/input.hpp"
#include "input/input_internal.hpp"

namespace torven {

void COMMCHK(ModelState& s)
{
    auto& f = s.files;
    for (;;) {
        ++f.NLINE;
        // NLINE is raised before the read, so at the end of the file the last real line is NLINE -
        // 1: after 40 lines the failed read makes it 41 and the message says 40.
        if (!f.input.next(f.LINE)) {
            constexpr const char* EOF_OUT = "(A)";
            std::string text = "UNEXPECTED END OF FILE";
            text.resize(80, ' ');
            f.out.put(layout(EOF_OUT, text));
            constexpr const char* EOF_DBG = "(A,' AT LINE',I6)";
            f.dbg.put(layout(EOF_DBG, "UNEXPECTED END OF FILE", f.NLINE - 1));
            stop_run();
        }
        std::string& line = f.LINE;
        // Columns 1 and 2 are read without a length test, so the line reader must deliver lines of
        // at least two characters.
        const char c1 = TO_UPPER(line[0]);
        const char c2 = TO_UPPER(line[1]);
        if (c1 == '*' || (c1 == 'C' && c2 == 'M')) {
            // Comments reach the diagnostic file as written, cut at column 80.
            constexpr const char* COMMENT = "(A)";
            f.dbg.put(layout(COMMENT, line.substr(0, static_cast<std::size_t>(ISTLEN(line)))));
            continue;
        }
        // Capitals in columns 1-2 let record_is compare plainly; the rest of the line keeps its
        // case.
        line[0] = c1;
        line[1] = c2;
        // Lines with a blank first column and LW or LX records are passed over without a trace in
        // .DBG, unlike comments.
        if (line[0] == ' ') continue;
        if (line[0] == 'L' && (line[1] == 'W' || line[1] == 'X')) continue;
        return;
    }
}

// Makes the next COMMCHK read the same line again. NLINE has to step back with the file, or later
// messages would name the wrong line; LINE itself is not changed.
void PUSH_BACK(ModelState& s)
{
    auto& f = s.files;
    f.input.back();
    --f.NLINE;
}

void DATA_ERR(ModelState& s, std::string_view expected)
{
    auto& f = s.files;
    constexpr const char* EXPECTING =
        "(2X,'Expecting record ',A2,' - Found:',/,2X,A,/,2X,'in line',I6,/,'Please recheck the dataset.')";
    f.dbg.put(layout(EXPECTING, expected, f.LINE, f.NLINE));
    stop_run();
}

bool record_is(const ModelState& s, std::string_view id)
{
    return s.files.LINE.compare(0, id.size(), id) == 0;
}

void expect_record(ModelState& s, std::string_view id)
{
    COMMCHK(s);
    if (!record_is(s, id)) DATA_ERR(s, id);
}

double Record::num(std::size_t k) const
{
    // A field the layout did not produce reads as 0, which callers use as "not given".
    if (k >= fields.size()) return 0.0;
    const FieldValue& v = fields[k];
    return v.kind == FieldValue::Kind::Integer ? static_cast<double>(v.integer) : v.real;
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3, where
// trunc gives 2 and -2.
int Record::nint(std::size_t k) const
{
    const double x = num(k);
    // Values too large for an int are held at 2000000000 in size, because converting them would be
    // undefined. The negated test also catches a value that is not a number, which gives the
    // positive limit.
    if (!(std::fabs(x) < 2.0e9)) return x < 0 ? -2000000000 : 2000000000;
    return static_cast<int>(std::lround(x));
}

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
    f.out.put(layout(BAD_FIELD_OUT, id, err.first_col, err.last_col));
    f.dbg.put(layout(BAD_FIELD_DBG, id, err.first_col, err.last_col, f.LINE, f.NLINE));
    stop_run();
}

Record read_record(ModelState& s, std::string_view layout_text)
{
    Record r;
    FieldError err;
    if (!read_fields(s.files.LINE, layout_text, r.fields, err)) unreadable_field(s, err);
    return r;
}

// Appends up to ten values from the current record to `values`. `n` carries the count from one
// record to the next, so a caller can go on calling until it reaches `nmax`.
void RECORD_CV(ModelState& s, int& n, int nmax, std::vector<double>& values)
{
    const std::string& line = s.files.LINE;
    for (int k = 0; k < 10 && n < nmax; ++k) {
        // The first field is six columns wide and the others eight: k = 0 covers 3-8, k = 1 covers
        // 9-16 and k = 9 covers 73-80. The line must therefore reach column 80.
        const int first = k == 0 ? 3 : 9 + 8 * (k - 1);
        const int last = k == 0 ? 8 : first + 7;
        bool blank = true;
        for (int c = first; c <= last; ++c)
            if (line[static_cast<std::size_t>(c - 1)] != ' ') blank = false;
        // A blank field is skipped rather than stored as 0, so the values after it move up one
        // place.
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
    stop_run();
}

// Leaves the case of the line as it is, which is why lateral_id accepts both spellings. A line
// starting with a blank is skipped, so a record without an identifier must be read with next()
// directly.
void COMMCHK8(ModelState& s, LineFile& file, std::string& line, const std::string& fname)
{
    auto& f = s.files;
    for (;;) {
        if (!file.next(line)) lateral_end_of_file(s, fname);
        if (line[0] == '*' || (line[0] == 'c' && line[1] == 'm') || (line[0] == 'C' && line[1] == 'M')) {
            constexpr const char* COMMENT = "(A)";
            f.dbg.put(layout(COMMENT, line.substr(0, static_cast<std::size_t>(ISTLEN(line)))));
            continue;
        }
        if (line[0] == ' ') continue;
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
    stop_run();
}

// Works like read_record on a lateral file; `file` serves to give the line number in the message.
Record read_lateral_record(ModelState& s, const LineFile& file, const std::string& line, std::string_view layout_text,
                           const std::string& fname)
{
    Record r;
    FieldError err;
    if (!read_fields(line, layout_text, r.fields, err)) {
        auto& f = s.files;
        constexpr const char* LAT_BAD_FIELD =
            "(/,'ERROR: unreadable number in columns ',I2,'-',I2,' of record ',A2,/,2X,A,/,"
            "'in line',I6,' of file ',A,/,'Program stopped.')";
        const std::string text = layout(LAT_BAD_FIELD, err.first_col, err.last_col, line.substr(0, 2), line,
                                        static_cast<long>(file.line_number()), fname);
        f.out.put(text);
        f.dbg.put(text);
        stop_run();
    }
    return r;
}

void report_both(ModelState& s, const std::string& text)
{
    s.files.out.put(text);
    s.files.dbg.put(text);
}

} // namespace torven
