/*
 * Turns values into SQL text and hashes, and converts date-times to and from Unix seconds. Reading
 * a date-time goes through the thread's innermost living cache, or straight to the conversion when
 * there is none. Caches nest through a thread-local pointer, so they must be destroyed in reverse
 * order on the thread that made them.
 */
#include "core/db/sql_value.h"

#include <QHashFunctions>
#include <QLocale>

namespace velmora {

SqlValue::SqlValue(const QDateTime &value)
{
    if (value.isValid())
        _v = dateTimeToUnixSeconds(value);
}

QString SqlValue::toSqlLiteral() const
{
    if (isNull())
        return QStringLiteral("NULL");
    if (isInteger())
        return QString::number(integer());
    if (isReal())
        return QString::number(real(), 'g', QLocale::FloatingPointShortest);
    if (isText()) {
        QString quoted = text();
        // Doubling each quote keeps it inside the literal: it's becomes 'it''s'.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
    }
    return QStringLiteral("x'") + QString::fromLatin1(blob().toHex()) + QLatin1Char('\'');
}

size_t SqlValue::hash(size_t seed) const
{
    // The kind is hashed too, since integer 1 and real 1.0 compare unequal.
    const size_t kind = _v.index();
    switch (kind) {
    case 1:
        return qHashMulti(seed, kind, integer());
    case 2: {
        const double d = real() == 0.0 ? 0.0 : real(); // 0.0 and -0.0 are equal, so hash alike
        return qHashMulti(seed, kind, d);
    }
    case 3:
        return qHashMulti(seed, kind, text());
    case 4:
        return qHashMulti(seed, kind, blob());
    default:
        return qHashMulti(seed, kind);
    }
}

qint64 dateTimeToUnixSeconds(const QDateTime &value)
{
    // Integer division truncates toward zero, which is the rule for instants before 1970 too.
    return value.toMSecsSinceEpoch() / 1000;
}

namespace {

thread_local DateTimeReadCache *t_dateTimeCache = nullptr;

QDateTime localDateTime(qint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
}

} // namespace

QDateTime dateTimeFromUnixSeconds(qint64 seconds)
{
    if (t_dateTimeCache)
        return t_dateTimeCache->fromUnixSeconds(seconds);
    return localDateTime(seconds);
}

DateTimeReadCache::DateTimeReadCache() : _outer(t_dateTimeCache)
{
    t_dateTimeCache = this;
}

DateTimeReadCache::~DateTimeReadCache()
{
    t_dateTimeCache = _outer;
}

const QDateTime &DateTimeReadCache::fromUnixSeconds(qint64 seconds)
{
    // The shift leaves 0 to 63, so the index always fits.
    Slot &slot = _slots[(quint64(seconds) * 0x9E3779B97F4A7C15ULL) >> 58];
    static_assert(kSlots == 64, "the slot is the hash's top six bits");
    // Without the used flag, instant 0 would match a fresh slot and return its invalid date-time.
    // A colliding instant overwrites the slot, so a returned reference keeps its value only until
    // then.
    if (!slot.used || slot.seconds != seconds) {
        slot.value = localDateTime(seconds);
        slot.seconds = seconds;
        slot.used = true;
    }
    return slot.value;
}

} // namespace velmora
