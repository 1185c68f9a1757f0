#include "core/utils/csv.h"

#include "core/db/row_support.h"

#include <QLocale>

#include <cmath>

namespace velmora {

namespace {

// What a spreadsheet reads as the start of a formula. LF is among them because the reader turns a
// CR into LF: a guarded CR must still be recognised as guarded when it comes back.
bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Texts of the form '*<formula start>: the writer adds one quote to each of them, the reader takes
// one away, so every text comes back exactly, a text that already began with a quote included.
bool needsGuard(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'\'')
        ++i;
    return i < text.size() && startsFormula(text[i]);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether the text is a plain decimal number: a sign, digits with at most one point (a digit on at
// least one side of it), and an exponent. Sets `whole` when there is neither point nor exponent.
bool looksNumeric(QStringView s, bool &whole)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    whole = true;
    if (i < n && s[i] == u'.') {
        whole = false;
        ++i;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        whole = false;
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        qsizetype exponent = 0;
        while (i < n && isDigit(s[i])) {
            ++i;
            ++exponent;
        }
        if (exponent == 0)
            return false;
    }
    return i == n;
}

CsvCell cellOf(QString field, bool quoted)
{
    if (!quoted) {
        const QStringView trimmed = QStringView(field).trimmed();
        bool whole = false;
        if (looksNumeric(trimmed, whole)) {
            bool ok = false;
            if (whole) {
                const qint64 value = trimmed.toLongLong(&ok);
                if (ok)
                    return CsvCell::ofInteger(value);
            }
            // A whole number too long for an integer is still a number.
            const double value = QLocale::c().toDouble(trimmed, &ok);
            if (ok && std::isfinite(value))
                return CsvCell::ofReal(value);
        }
    }
    if (field.startsWith(u'\'') && needsGuard(QStringView(field).mid(1)))
        field.remove(0, 1);
    return CsvCell::ofText(std::move(field), quoted);
}

} // namespace

CsvFormatException::CsvFormatException(const QString &message) : std::runtime_error(message.toStdString()) {}

// ---- writer ----

QString CsvWriter::numberText(double value)
{
    return dbText(value);
}

QString CsvWriter::fieldText(QStringView value)
{
    QString text;
    appendField(text, value);
    return text;
}

void CsvWriter::appendField(QString &out, QStringView value)
{
    const bool guard = needsGuard(value);
    bool quote = false;
    for (QChar c : value) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        if (guard)
            out += u'\'';
        out += value;
        return;
    }
    out += u'"';
    if (guard)
        out += u'\'';
    for (QChar c : value) {
        if (c == u'"')
            out += u'"';
        out += c;
    }
    out += u'"';
}

void CsvWriter::_separate()
{
    if (_rowOpen) {
        _out += u',';
        return;
    }
    if (_rows > 0)
        _out += QStringLiteral("\r\n");
    ++_rows;
    _rowOpen = true;
}

void CsvWriter::text(QStringView value)
{
    _separate();
    appendField(_out, value);
}

void CsvWriter::number(double value)
{
    _separate();
    _out += dbText(value);
}

void CsvWriter::empty()
{
    _separate();
}

void CsvWriter::endRow()
{
    if (!_rowOpen)
        _separate();
    _rowOpen = false;
}

QByteArray CsvWriter::fileBytes() const
{
    QByteArray bytes("\xEF\xBB\xBF");
    bytes += _out.toUtf8();
    return bytes;
}

// ---- cells ----

CsvCell CsvCell::ofText(QString text, bool quoted)
{
    CsvCell c;
    c._kind = Kind::text;
    c._text = std::move(text);
    c._quoted = quoted;
    return c;
}

CsvCell CsvCell::ofInteger(qint64 value)
{
    CsvCell c;
    c._kind = Kind::integer;
    c._integer = value;
    return c;
}

CsvCell CsvCell::ofReal(double value)
{
    CsvCell c;
    c._kind = Kind::real;
    c._real = value;
    return c;
}

QString CsvCell::text() const
{
    switch (_kind) {
    case Kind::integer:
        return QString::number(_integer);
    case Kind::real:
        return CsvWriter::numberText(_real);
    case Kind::text:
        break;
    }
    return _text;
}

std::optional<double> CsvCell::number() const
{
    switch (_kind) {
    case Kind::integer:
        return double(_integer);
    case Kind::real:
        return _real;
    case Kind::text:
        break;
    }
    return std::nullopt;
}

std::optional<qint64> CsvCell::integer() const
{
    if (_kind == Kind::integer)
        return _integer;
    return std::nullopt;
}

// ---- reader ----

std::vector<CsvRow> CsvReader::parse(QStringView text)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    QString field;
    bool quoted = false;   // the field began with a quote
    bool inQuotes = false; // inside that quote now
    qsizetype line = 1;
    qsizetype quoteLine = 0;

    auto endField = [&] {
        row.push_back(cellOf(std::move(field), quoted));
        field = QString();
        quoted = false;
    };
    auto endRow = [&] {
        endField();
        rows.push_back(std::move(row));
        row = CsvRow();
    };

    const qsizetype n = text.size();
    for (qsizetype pos = 0; pos < n; ++pos) {
        QChar c = text[pos];
        if (c == u'\r') {
            c = u'\n';
            if (pos + 1 < n && text[pos + 1] == u'\n')
                ++pos;
        }
        if (inQuotes) {
            if (c == u'"') {
                if (pos + 1 < n && text[pos + 1] == u'"') {
                    field += u'"';
                    ++pos;
                } else {
                    inQuotes = false;
                }
                continue;
            }
            if (c == u'\n')
                ++line;
            field += c;
            continue;
        }
        if (c == u',') {
            endField();
        } else if (c == u'\n') {
            endRow();
            ++line;
        } else if (c == u'"' && !quoted && field.isEmpty()) {
            inQuotes = true;
            quoted = true;
            quoteLine = line;
        } else {
            field += c;
        }
    }
    if (inQuotes)
        throw CsvFormatException(QStringLiteral("CSV: the quoted field that starts on line %1 is never closed").arg(quoteLine));
    if (!row.empty() || !field.isEmpty() || quoted)
        endRow();
    return rows;
}

std::optional<double> CsvReader::decimal(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    bool whole = false;
    if (!looksNumeric(trimmed, whole))
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace velmora
