#pragma once

// The CSV files the program exchanges with spreadsheets (products, contacts): UTF-8 with a
// byte-order mark, rows separated by CR LF with none after the last, "," between fields, and only
// the fields that hold a comma, a double quote, CR or LF enclosed in double quotes (an inner quote
// written twice). Numbers are written in their shortest exact form with "." and no grouping, a
// whole one with ".0" (12.0); the reader takes an unquoted field that reads as a number as one.
//
// A text field that a spreadsheet would run as a formula (it begins with "=", "+", "-", "@", TAB,
// CR or LF) is written with a leading "'", which the reader removes again, so an exported file is
// safe to open and still reads back as it was written.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora {

// A file that is not CSV (a quoted field that is never closed); what() names the line.
class CsvFormatException : public std::runtime_error {
public:
    explicit CsvFormatException(const QString &message);
};

// Builds the text of a file row by row. The text holds no byte-order mark; fileBytes() adds it.
class CsvWriter {
public:
    void text(QStringView value);
    void number(double value);
    // An empty field.
    void empty();
    // Ends the row; the next field starts a new one. A row with no field is written as an empty
    // line.
    void endRow();

    // The rows so far, without a line end after the last.
    const QString &contents() const { return _out; }
    // The byte-order mark and the rows in UTF-8: what a file holds.
    QByteArray fileBytes() const;
    qsizetype rowCount() const { return _rows; }

    // A number as the writer writes it: 10 → "10.0", 12.5 → "12.5", 1e21 → "1e+21", 1e-7 → "1e-7".
    static QString numberText(double value);
    // The text as a field: guarded against formulas, then quoted when it must be.
    static QString fieldText(QStringView value);
    // The text with the formula guard alone (no quoting): what a spreadsheet cell of text holds.
    static QString guardedText(QStringView value);

    // fieldText(value) added to the end of out.
    static void appendField(QString &out, QStringView value);

private:
    void _separate();

    QString _out;
    qsizetype _rows = 0;
    bool _rowOpen = false;
};

// One field as read.
class CsvCell {
public:
    enum class Kind { text, integer, real };

    CsvCell() = default;
    static CsvCell ofText(QString text, bool quoted);
    // `written`: the field as the file spells it (surrounding blanks included), when it is known.
    static CsvCell ofInteger(qint64 value, QString written = {});
    static CsvCell ofReal(double value, QString written = {});

    Kind kind() const { return _kind; }
    bool isNumber() const { return _kind != Kind::text; }
    bool wasQuoted() const { return _quoted; }
    // A text as it stands; a number in its own form: an integer without leading zeros or "+"
    // (00123 → "123"), a real as the writer writes numbers (1.50 → "1.5").
    QString text() const;
    // The value of a number; none for a text.
    std::optional<double> number() const;
    std::optional<qint64> integer() const;
    // The field as the file spells it: a text as it stands (the formula guard taken off), a number
    // as written (0555 stays 0555, +49 stays +49); the number's own form when that is not known.
    QString writtenText() const;

    bool operator==(const CsvCell &) const = default;

private:
    CsvCell(Kind kind, QString text, bool quoted, qint64 integer, double real)
        : _kind(kind), _text(std::move(text)), _quoted(quoted), _integer(integer), _real(real)
    {
    }

    Kind _kind = Kind::text;
    QString _text; // a text cell's text; a number's spelling in the file, when known
    bool _quoted = false;
    qint64 _integer = 0;
    double _real = 0.0;
};

using CsvRow = std::vector<CsvCell>;

class CsvReader {
public:
    // Splits the text (without its byte-order mark) into rows: CR LF and a lone CR count as LF, a
    // line end at the very end adds no row, an empty line is a row of one empty field. Throws
    // CsvFormatException when a quoted field is never closed.
    static std::vector<CsvRow> parse(QStringView text);
    // As parse, but a quoted field that is never closed runs to the end of the text instead of
    // failing: for files people type by hand, where one stray quote must not refuse the rest.
    static std::vector<CsvRow> parseLenient(QStringView text);
    // A text read as the reader reads an unquoted number (blanks around it ignored): a finite
    // decimal with an optional sign, point and exponent; none otherwise.
    static std::optional<double> decimal(QStringView text);

};

// The reader's rules applied to a text that arrives in pieces (a file read a block at a time), so
// a large file is never held whole: each piece yields the rows it completes, and finish() the last
// one. Pieces may split a row, a field, a doubled quote or a CR LF anywhere.
class CsvParser {
public:
    // `strict`: a quoted field that is never closed is a CsvFormatException at finish(); else it
    // runs to the end of the text. `countOnly`: rows are counted and not kept (a first pass over
    // a file, to know how many rows will come).
    explicit CsvParser(bool strict = true, bool countOnly = false);

    // Parses the piece, appending the rows it completes (none when counting).
    void feed(QStringView piece, std::vector<CsvRow> &rows);
    // The end of the text: appends the last row, if the text has one after its last line end.
    void finish(std::vector<CsvRow> &rows);
    // The rows completed so far (counted whether kept or not).
    qint64 rowCount() const { return _rowCount; }

private:
    void _endField();
    void _endRow(std::vector<CsvRow> &rows);

    bool _strict;
    bool _countOnly;
    CsvRow _row;
    QString _field;
    bool _rowStarted = false;   // a field of the row has ended
    bool _fieldStarted = false; // a character was put into the field (kept or, counting, not)
    bool _quoted = false;       // the field began with a quote
    bool _inQuotes = false;     // inside that quote now
    bool _afterCr = false;      // the last character was a CR: an LF right after it is the same line end
    bool _quoteInQuotes = false; // a quote inside quotes, waiting to see whether a second one follows
    qint64 _line = 1;
    qint64 _quoteLine = 0;
    qint64 _rowCount = 0;
};

// A CSV file read a block at a time, with the reader's rules: UTF-8, a leading byte-order mark
// skipped. Memory stays that of a block and the rows it completes, whatever the file's size. Not
// thread-safe, but it may move between threads from one call to the next (a worker reads each
// block while the caller's thread waits for it).
class CsvFileReader {
public:
    static constexpr qint64 kBlockBytes = 256 * 1024;

    explicit CsvFileReader(QString path, bool strict = true);

    // Opens the file; a std::runtime_error "Could not read <path>: <reason>" when it cannot.
    void open();
    qint64 size() const { return _file.size(); }
    bool atEnd() const { return _ended; }

    // The rows the next blocks complete: at least one unless the file ends first (then the last
    // row, if any, and atEnd()). Throws CsvFormatException for text that is not UTF-8 ("The file
    // is not UTF-8 text") or, strict, a quoted field never closed; std::runtime_error when reading
    // fails.
    std::vector<CsvRow> readRows();
    // Reads the file from where it stands to its end counting the rows, keeping none, with the
    // same failures as readRows(); then starts again from the beginning.
    qint64 countRows();

private:
    std::vector<CsvRow> _read(CsvParser &parser);
    void _restart();

    QString _path;
    bool _strict;
    QFile _file;
    QStringDecoder _decoder;
    std::unique_ptr<CsvParser> _parser;
    QByteArray _tail; // the last bytes read
    bool _ended = false;
};

} // namespace velmora
