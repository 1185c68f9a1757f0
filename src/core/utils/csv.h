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
#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>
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

    static CsvCell ofText(QString text, bool quoted);
    static CsvCell ofInteger(qint64 value);
    static CsvCell ofReal(double value);

    Kind kind() const { return _kind; }
    bool isNumber() const { return _kind != Kind::text; }
    bool wasQuoted() const { return _quoted; }
    // A text as it stands; a number in its own form: an integer without leading zeros or "+"
    // (00123 → "123"), a real as the writer writes numbers (1.50 → "1.5").
    QString text() const;
    // The value of a number; none for a text.
    std::optional<double> number() const;
    std::optional<qint64> integer() const;

    bool operator==(const CsvCell &) const = default;

private:
    Kind _kind = Kind::text;
    QString _text;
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
    // A text read as the reader reads an unquoted number (blanks around it ignored): a finite
    // decimal with an optional sign, point and exponent; none otherwise.
    static std::optional<double> decimal(QStringView text);
};

} // namespace velmora
