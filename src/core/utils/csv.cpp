#include "core/utils/csv.h"

#include "core/db/row_support.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

// Moves `i` past a sign at it, if there is one.
void skipSign(QStringView s, qsizetype &i)
{
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        ++i;
}

// Moves `i` past the digits from it on; how many there were.
qsizetype skipDigits(QStringView s, qsizetype &i)
{
    const qsizetype from = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    return i - from;
}

// Whether the text is a plain decimal number: a sign, digits with at most one point (a digit on at
// least one side of it), and an exponent. Sets `whole` when there is neither point nor exponent.
bool looksNumeric(QStringView s, bool &whole)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    skipSign(s, i);
    qsizetype digits = skipDigits(s, i);
    whole = true;
    if (i < n && s[i] == u'.') {
        whole = false;
        ++i;
        digits += skipDigits(s, i);
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        whole = false;
        ++i;
        skipSign(s, i);
        if (skipDigits(s, i) == 0)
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
                    return CsvCell::ofInteger(value, std::move(field));
            }
            // A whole number too long for an integer is still a number.
            const double value = QLocale::c().toDouble(trimmed, &ok);
            if (ok && std::isfinite(value))
                return CsvCell::ofReal(value, std::move(field));
        }
    }
    if (field.startsWith(u'\'') && needsGuard(QStringView(field).mid(1)))
        field.remove(0, 1);
    return CsvCell::ofText(std::move(field), quoted);
}

// Whether the bytes end with the start of a UTF-8 character whose remaining bytes are missing.
bool endsInsideCharacter(const QByteArray &tail)
{
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, tail.size()); ++back) {
        const auto byte = static_cast<unsigned char>(tail[tail.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back;
    }
    return false;
}

std::runtime_error readFailure(const QString &path, const QFile &file)
{
    const QString message = QStringLiteral("Could not read ") + path + QStringLiteral(": ") + file.errorString();
    return std::runtime_error(message.toStdString());
}

} // namespace

CsvFormatException::CsvFormatException(const QString &message) : std::runtime_error(message.toStdString()) {}

// ---- writer ----

QString CsvWriter::numberText(double value)
{
    return dbText(value);
}

QString CsvWriter::guardedText(QStringView value)
{
    if (!needsGuard(value))
        return value.toString();
    return QLatin1Char('\'') + value;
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
    return CsvCell(Kind::text, std::move(text), quoted, 0, 0.0);
}

CsvCell CsvCell::ofInteger(qint64 value, QString written)
{
    return CsvCell(Kind::integer, std::move(written), false, value, 0.0);
}

CsvCell CsvCell::ofReal(double value, QString written)
{
    return CsvCell(Kind::real, std::move(written), false, 0, value);
}

QString CsvCell::writtenText() const
{
    if (_kind == Kind::text || !_text.isNull())
        return _text;
    return text();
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

namespace {

// The whole text through one parser.
std::vector<CsvRow> parseWhole(QStringView text, bool strict)
{
    std::vector<CsvRow> rows;
    CsvParser parser(strict);
    parser.feed(text, rows);
    parser.finish(rows);
    return rows;
}

} // namespace

std::vector<CsvRow> CsvReader::parse(QStringView text)
{
    return parseWhole(text, true);
}

std::vector<CsvRow> CsvReader::parseLenient(QStringView text)
{
    return parseWhole(text, false);
}

CsvParser::CsvParser(bool strict, bool countOnly) : _strict(strict), _countOnly(countOnly) {}

void CsvParser::_endField()
{
    if (!_countOnly)
        _row.push_back(cellOf(std::move(_field), _quoted));
    _rowStarted = true;
    _field = QString();
    _fieldStarted = false;
    _quoted = false;
}

void CsvParser::_endRow(std::vector<CsvRow> &rows)
{
    _endField();
    ++_rowCount;
    if (!_countOnly)
        rows.push_back(std::move(_row));
    _row = CsvRow();
    _rowStarted = false;
}

void CsvParser::feed(QStringView piece, std::vector<CsvRow> &rows)
{
    for (QChar c : piece) {
        if (_afterCr) {
            _afterCr = false;
            if (c == u'\n')
                continue;
        }
        if (_quoteInQuotes) {
            _quoteInQuotes = false;
            if (c == u'"') {
                if (!_countOnly)
                    _field += u'"';
                _fieldStarted = true;
                continue;
            }
            _inQuotes = false;
        }
        if (c == u'\r') {
            c = u'\n';
            _afterCr = true;
        }
        if (_inQuotes) {
            if (c == u'"') {
                _quoteInQuotes = true;
                continue;
            }
            if (c == u'\n')
                ++_line;
            if (!_countOnly)
                _field += c;
            _fieldStarted = true;
            continue;
        }
        if (c == u',') {
            _endField();
        } else if (c == u'\n') {
            _endRow(rows);
            ++_line;
        } else if (c == u'"' && !_quoted && !_fieldStarted) {
            _inQuotes = true;
            _quoted = true;
            _quoteLine = _line;
        } else {
            if (!_countOnly)
                _field += c;
            _fieldStarted = true;
        }
    }
}

void CsvParser::finish(std::vector<CsvRow> &rows)
{
    if (_quoteInQuotes) {
        _quoteInQuotes = false;
        _inQuotes = false;
    }
    if (_inQuotes && _strict)
        throw CsvFormatException(QStringLiteral("CSV: the quoted field that starts on line %1 is never closed").arg(_quoteLine));
    if (_rowStarted || _fieldStarted || _quoted)
        _endRow(rows);
}

// ---- files ----

CsvFileReader::CsvFileReader(QString path, bool strict) : _path(std::move(path)), _strict(strict), _file(_path)
{
    _restart();
}

void CsvFileReader::_restart()
{
    _decoder = QStringDecoder(QStringDecoder::Utf8);
    _parser = std::make_unique<CsvParser>(_strict);
    _tail.clear();
    _ended = false;
}

void CsvFileReader::open()
{
    if (!_file.open(QIODevice::ReadOnly))
        throw readFailure(_path, _file);
}

std::vector<CsvRow> CsvFileReader::_read(CsvParser &parser)
{
    std::vector<CsvRow> rows;
    QByteArray block;
    while (rows.empty() && !_ended) {
        block.resize(kBlockBytes);
        const qint64 got = _file.read(block.data(), kBlockBytes);
        if (got < 0)
            throw readFailure(_path, _file);
        block.resize(got);
        if (got > 0)
            _tail = QByteArray(_tail + block.right(4)).right(4);
        const QString text = _decoder(block);
        // The decoder waits for the rest of a character a block cuts; at the end of the file none
        // comes.
        if (_decoder.hasError() || (got == 0 && endsInsideCharacter(_tail)))
            throw CsvFormatException(QStringLiteral("The file is not UTF-8 text"));
        parser.feed(text, rows);
        if (got == 0) {
            parser.finish(rows);
            _ended = true;
        }
    }
    return rows;
}

std::vector<CsvRow> CsvFileReader::readRows()
{
    return _read(*_parser);
}

qint64 CsvFileReader::countRows()
{
    CsvParser counter(_strict, true);
    while (!_ended)
        _read(counter);
    const qint64 count = counter.rowCount();
    if (!_file.seek(0))
        throw readFailure(_path, _file);
    _restart();
    return count;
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
