#pragma once

// One value as SQLite stores it, and the storage rules of typed columns: booleans are 1 or 0,
// date-times whole Unix seconds (read back as local time).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace velmora {

class SqlValue {
public:
    using Storage = std::variant<std::monostate, qint64, double, QString, QByteArray>;

    SqlValue() = default; // NULL
    SqlValue(std::nullptr_t) {}
    SqlValue(std::nullopt_t) {}
    SqlValue(bool value) : _v(qint64(value ? 1 : 0)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    SqlValue(I value) : _v(qint64(value))
    {
    }
    SqlValue(double value) : _v(value) {}
    SqlValue(const QString &value) : _v(value) {}
    SqlValue(QString &&value) : _v(std::move(value)) {}
    SqlValue(const char *utf8) : _v(QString::fromUtf8(utf8)) {}
    SqlValue(const QByteArray &blob) : _v(blob) {}
    // An invalid date-time is stored as NULL.
    SqlValue(const QDateTime &value);
    template <typename T> SqlValue(const std::optional<T> &value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(_v); }
    bool isInteger() const { return std::holds_alternative<qint64>(_v); }
    bool isReal() const { return std::holds_alternative<double>(_v); }
    bool isText() const { return std::holds_alternative<QString>(_v); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(_v); }

    qint64 integer() const { return std::get<qint64>(_v); }
    double real() const { return std::get<double>(_v); }
    const QString &text() const { return std::get<QString>(_v); }
    const QByteArray &blob() const { return std::get<QByteArray>(_v); }
    const Storage &storage() const { return _v; }

    // For diagnostics: NULL, numbers, 'text' and x'blob'.
    QString toSqlLiteral() const;

    // Values compare by storage class and content; a NaN equals nothing.
    friend bool operator==(const SqlValue &a, const SqlValue &b) { return a._v == b._v; }
    size_t hash(size_t seed = 0) const;

private:
    Storage _v;
};

using SqlArgs = std::vector<SqlValue>;

inline size_t qHash(const SqlValue &value, size_t seed = 0)
{
    return value.hash(seed);
}

// The sub-second part is dropped toward zero: -1.5 s is stored as -1.
qint64 dateTimeToUnixSeconds(const QDateTime &value);
// The local date-time of the stored instant.
QDateTime dateTimeFromUnixSeconds(qint64 seconds);

// While one lives on a thread, dateTimeFromUnixSeconds there converts each distinct instant once:
// the conversion to local time asks the system whether its time zone changed, a file lookup that
// costs more than reading a whole row, and a result often repeats an instant (rows written in one
// batch). Made for the reading of one result, so a change of the time zone is seen by the next.
class DateTimeReadCache {
public:
    DateTimeReadCache();
    ~DateTimeReadCache();
    DateTimeReadCache(const DateTimeReadCache &) = delete;
    DateTimeReadCache &operator=(const DateTimeReadCache &) = delete;

    const QDateTime &fromUnixSeconds(qint64 seconds);

private:
    struct Slot {
        qint64 seconds = 0;
        bool used = false;
        QDateTime value;
    };
    static constexpr size_t kSlots = 64;
    Slot _slots[kSlots];
    DateTimeReadCache *_outer;
};

} // namespace velmora
