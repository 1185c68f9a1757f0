#pragma once

// The pieces the generated row and partial-row types are made of: the present/absent field of a
// partial row, and the text, JSON, equality and hash rules of field values.

#include "core/db/sql_value.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QLocale>
#include <QString>

#include <concepts>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace velmora {

// ---- text form ----

inline QString dbText(const QString &v) { return v; }
inline QString dbText(qint64 v) { return QString::number(v); }
// The shortest decimal that reads back as the same number, a whole value with ".0" (2.0); exponent
// form from 1e21 up and below 1e-6 (1e+21, 1e-7).
QString dbText(double v);
inline QString dbText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
// 2024-05-01 14:03:07.000, with "Z" after a UTC value.
QString dbText(const QDateTime &v);
template <typename T> QString dbText(const std::optional<T> &v)
{
    return v ? dbText(*v) : QStringLiteral("null");
}

// ---- JSON form: date-times as milliseconds since the epoch ----

inline Json dbJson(const QString &v) { return v.toStdString(); }
inline Json dbJson(qint64 v) { return v; }
inline Json dbJson(double v) { return v; }
inline Json dbJson(bool v) { return v; }
inline Json dbJson(const QDateTime &v)
{
    if (!v.isValid())
        return nullptr;
    return v.toMSecsSinceEpoch();
}
template <typename T> Json dbJson(const std::optional<T> &v)
{
    return v ? dbJson(*v) : Json(nullptr);
}

// ---- equality: reals by value (a NaN equals nothing), date-times by instant and by whether both
// are UTC ----

inline bool dbEquals(const QString &a, const QString &b) { return a == b; }
inline bool dbEquals(qint64 a, qint64 b) { return a == b; }
inline bool dbEquals(double a, double b) { return a == b; }
inline bool dbEquals(bool a, bool b) { return a == b; }
inline bool dbEquals(const QDateTime &a, const QDateTime &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}
template <typename T> bool dbEquals(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || dbEquals(*a, *b);
}

// ---- hash: equal values hash alike; a row folds its field hashes in column order with
// dbHashCombine, then mixes the result once with dbHashFinish, so a row hashes below 2^29 whatever
// its width ----

inline size_t dbHash(const QString &v, size_t seed) { return qHash(v, seed); }
inline size_t dbHash(qint64 v, size_t seed) { return qHash(v, seed); }
inline size_t dbHash(double v, size_t seed) { return qHash(v == 0.0 ? 0.0 : v, seed); }
inline size_t dbHash(bool v, size_t seed) { return qHash(v, seed); }
inline size_t dbHash(const QDateTime &v, size_t seed)
{
    return v.isValid() ? qHash(v.toMSecsSinceEpoch(), seed) : seed;
}
template <typename T> size_t dbHash(const std::optional<T> &v, size_t seed)
{
    return v ? dbHash(*v, qHash(1, seed)) : qHash(0, seed);
}
inline size_t dbHashCombine(size_t hash, size_t value)
{
    constexpr size_t mask = 0x1fffffff; // 29 bits
    hash = (hash + value) & mask;
    hash = (hash + ((hash & 0x7ffff) << 10)) & mask;
    return hash ^ (hash >> 6);
}
inline size_t dbHashFinish(size_t hash)
{
    constexpr size_t mask = 0x1fffffff;
    hash = (hash + ((hash & 0x3ffffff) << 3)) & mask;
    hash = hash ^ (hash >> 11);
    return (hash + ((hash & 0x3fff) << 15)) & mask;
}

// ---- the field of a partial row ----

// A column of a partial row: present with a value (for a nullable column the value may be null,
// written std::nullopt) or absent. Absent columns are left out of the statement: an insert then
// takes the SQL default, an update keeps the stored value.
template <typename T> class Value {
public:
    using Type = T;

    Value() = default;
    template <typename U>
        requires std::constructible_from<T, U &&> && (!std::same_as<std::remove_cvref_t<U>, Value>)
    Value(U &&value) : _present(true), _value(std::forward<U>(value))
    {
    }

    static Value absent() { return Value(); }

    bool present() const { return _present; }
    const T &value() const
    {
        if (!_present)
            throw std::logic_error("Value::value() on an absent field");
        return _value;
    }
    T valueOr(T fallback) const { return _present ? _value : std::move(fallback); }

    friend bool operator==(const Value &a, const Value &b)
    {
        return a._present == b._present && (!a._present || dbEquals(a._value, b._value));
    }

    QString toString() const
    {
        return _present ? QStringLiteral("Value(") + dbText(_value) + QLatin1Char(')') : QStringLiteral("Value.absent()");
    }

private:
    bool _present = false;
    T _value{};
};

// Builds "Type(field: value, field: value)".
class RowTextBuilder {
public:
    explicit RowTextBuilder(const char *typeName) : _text(QString::fromUtf8(typeName) + QLatin1Char('(')) {}
    RowTextBuilder &field(const char *name, const QString &value)
    {
        if (!_first)
            _text += QStringLiteral(", ");
        _first = false;
        _text += QLatin1String(name);
        _text += QStringLiteral(": ");
        _text += value;
        return *this;
    }
    QString finish() { return _text + QLatin1Char(')'); }

private:
    QString _text;
    bool _first = true;
};

} // namespace velmora
