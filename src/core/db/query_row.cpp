/*
 * Finds values in result rows by column name and converts them from the type SQLite stored to the
 * type a field wants. A row looks names up through the ResultColumns it shares with the other rows
 * of its result, while RowReader asks once for the positions of a whole table and then reads by
 * column number. Conversions pass NULL on as nullopt and throw RowReadException for values that do
 * not fit; the RowReader then decides whether a missing value is an error.
 */
#include "core/db/query_row.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace velmora {

ResultColumns::ResultColumns(QStringList names) : _names(std::move(names))
{
    _index.reserve(_names.size());
    for (int i = 0; i < _names.size(); ++i) {
        // The first of two equal names wins, as SQLite's own lookup by name does.
        if (!_index.contains(_names[i]))
            _index.insert(_names[i], i);
    }
}

int ResultColumns::indexOf(QStringView name) const
{
    // Most results have a few columns, each read by name on every row: looked up in place, no
    // text is made for the lookup. The first of two equal names wins here too.
    constexpr qsizetype kSearchedInPlace = 16;
    if (_names.size() <= kSearchedInPlace) {
        for (qsizetype i = 0; i < _names.size(); ++i) {
            if (_names[i] == name)
                return int(i);
        }
        return -1;
    }
    // Wider results go through the hash, at the price of one QString per lookup.
    const auto it = _index.constFind(name.toString());
    return it == _index.constEnd() ? -1 : *it;
}

const std::vector<int> &ResultColumns::positionsFor(const TableSchema &schema, QStringView prefix) const
{
    if (prefix.isEmpty()) {
        // Acquire pairs with the release store below, so a thread that sees the pointer also sees
        // the filled positions behind it.
        const Positions *plain = _lastPlain.load(std::memory_order_acquire);
        if (plain && plain->schema == &schema)
            return plain->at;
    }
    // Schemas are told apart by address, so a TableSchema has to stay alive and in place as long
    // as this result is read.
    const QPair<const TableSchema *, QString> key{&schema, prefix.toString()};
    std::lock_guard lock(_mutex);
    auto it = _positions.constFind(key);
    if (it == _positions.constEnd()) {
        // Held by pointer because the hash may move its entries when it grows; the returned
        // reference and _lastPlain point at the Positions itself, which stays put.
        auto positions = std::make_shared<Positions>(Positions{&schema, {}});
        positions->at.reserve(schema.columns.size());
        for (const auto &c : schema.columns) {
            // With prefix "o", column "id" is looked up as "o.id".
            const QString name = prefix.isEmpty() ? c.name() : prefix + QLatin1Char('.') + c.name();
            // A missing column is stored as -1, not skipped, so that `at` keeps the same numbering
            // as schema.columns.
            positions->at.push_back(indexOf(name));
        }
        it = _positions.insert(key, std::move(positions));
    }
    if (prefix.isEmpty())
        _lastPlain.store(it->get(), std::memory_order_release);
    return (*it)->at;
}

namespace {

[[noreturn]] void cannotConvert(const SqlValue &value, QAnyStringView column, const char *type)
{
    throw RowReadException(QStringLiteral("Cannot read ") + value.toSqlLiteral() + QStringLiteral(" in column ")
                           + column.toString() + QStringLiteral(" as ") + QLatin1String(type));
}

std::optional<qint64> integerOf(const SqlValue &value, QAnyStringView column, const char *type)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isInteger())
        return value.integer();
    if (value.isReal()) {
        const double d = value.real();
        // 3.0 reads as 3, while 3.5 and NaN fail the first test and end in the throw. The bound
        // lies just under the largest qint64, about 9.22e18, so the cast cannot overflow.
        if (std::trunc(d) == d && std::abs(d) < 9.2e18)
            return qint64(d);
    }
    if (value.isText()) {
        bool ok = false;
        // " 42 " reads as 42; "3.0" is refused, although the real 3.0 is accepted above.
        const qint64 parsed = value.text().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    cannotConvert(value, column, type);
}

} // namespace

template <> std::optional<QString> convertSqlValue<QString>(const SqlValue &value, QAnyStringView)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isText())
        return value.text();
    if (value.isInteger())
        return QString::number(value.integer());
    // Gives the fewest digits that read back as the same double, so 0.1 becomes "0.1".
    if (value.isReal())
        return QString::number(value.real(), 'g', QLocale::FloatingPointShortest);
    // Only a blob is left here; its bytes are taken as UTF-8.
    return QString::fromUtf8(value.blob());
}

template <> std::optional<qint64> convertSqlValue<qint64>(const SqlValue &value, QAnyStringView column)
{
    return integerOf(value, column, "an integer");
}

template <> std::optional<int> convertSqlValue<int>(const SqlValue &value, QAnyStringView column)
{
    const auto v = integerOf(value, column, "an integer");
    if (!v)
        return std::nullopt;
    // Checked before narrowing: 3000000000 fits a qint64 but throws here instead of wrapping to a
    // negative int.
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        cannotConvert(value, column, "a 32-bit integer");
    return int(*v);
}

template <> std::optional<double> convertSqlValue<double>(const SqlValue &value, QAnyStringView column)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isReal())
        return value.real();
    // Integers beyond 2^53 may be rounded to a neighbouring double.
    if (value.isInteger())
        return double(value.integer());
    if (value.isText()) {
        bool ok = false;
        const double parsed = value.text().trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    cannotConvert(value, column, "a number");
}

template <> std::optional<bool> convertSqlValue<bool>(const SqlValue &value, QAnyStringView column)
{
    if (value.isNull())
        return std::nullopt;
    // Reals are handled before integerOf, which would refuse 0.5; here it reads as true.
    if (value.isReal())
        return value.real() != 0.0;
    // Any non-zero value reads as true, also where a CHECK was never declared.
    return *integerOf(value, column, "a boolean") != 0;
}

template <> std::optional<QDateTime> convertSqlValue<QDateTime>(const SqlValue &value, QAnyStringView column)
{
    const auto seconds = integerOf(value, column, "a date-time (Unix seconds)");
    if (!seconds)
        return std::nullopt;
    return dateTimeFromUnixSeconds(*seconds);
}

template <> std::optional<QByteArray> convertSqlValue<QByteArray>(const SqlValue &value, QAnyStringView)
{
    if (value.isNull())
        return std::nullopt;
    if (value.isBlob())
        return value.blob();
    if (value.isText())
        return value.text().toUtf8();
    // Numbers become the bytes of their text, so 42 gives the two bytes "42". NULL has returned
    // above, so the optional holds a value.
    return convertSqlValue<QString>(value, {})->toUtf8();
}

const QStringList &QueryRow::columnNames() const
{
    // Static because a reference is returned; a default-constructed row has no columns to take
    // names from.
    static const QStringList none;
    return _columns ? _columns->names() : none;
}

const SqlValue &QueryRow::value(QStringView name) const
{
    static const SqlValue null;
    const int i = _columns ? _columns->indexOf(name) : -1;
    return i < 0 ? null : _values[size_t(i)];
}

QVariantMap QueryRow::toVariantMap() const
{
    QVariantMap out;
    const auto &names = columnNames();
    for (int i = 0; i < names.size(); ++i) {
        const auto &v = _values[size_t(i)];
        // Stays invalid for NULL, so the column still appears in the map under its name.
        QVariant q;
        if (v.isInteger())
            q = v.integer();
        else if (v.isReal())
            q = v.real();
        else if (v.isText())
            q = v.text();
        else if (v.isBlob())
            q = v.blob();
        out.insert(names[i], q);
    }
    return out;
}

RowReader::RowReader(const QueryRow &row, const TableSchema &schema, QStringView prefix)
    : _row(row), _schema(schema)
{
    // A default-constructed row has no columns, and the line below would dereference null. The
    // reader keeps references to the row and schema and a pointer into the row's columns, so it
    // must not outlive them.
    if (!row.columns())
        throw RowReadException(QStringLiteral("Empty result row for table ") + schema.name());
    _positions = &row.columns()->positionsFor(schema, prefix);
}

bool RowReader::allNull() const
{
    for (const int at : *_positions) {
        // A missing column counts as NULL, and one stored value is enough to end the search.
        if (at >= 0 && !_row.at(at).isNull())
            return false;
    }
    return true;
}

void RowReader::missing(int column) const
{
    const auto &c = _schema.columns[size_t(column)];
    // get() comes here for both a missing column and a stored NULL; the position tells which one
    // the message should name.
    const bool present = (*_positions)[size_t(column)] >= 0;
    throw RowReadException(QStringLiteral("Column ") + _schema.name() + QLatin1Char('.') + c.name()
                           + (present ? QStringLiteral(" is NOT NULL but holds NULL")
                                      : QStringLiteral(" is missing from the result")));
}

} // namespace velmora
