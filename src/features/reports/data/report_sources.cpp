/*
 * Gives report repositories their database, currency scale and clock, and the integer arithmetic
 * for their sums. The sources are functions called at each use, so a replaced database or a
 * changed base currency is seen by the next report. Lines are summed at the scale reportSumScale
 * gives and brought back once by roundedSum.
 */
#include "features/reports/data/report_sources.h"

#include "core/db/database_error.h"
#include "core/platform/scope_reader.h"
#include "features/currency/providers/currency_providers.h"

#include <algorithm>

namespace velmora {

std::shared_ptr<AppDatabase> ReportSources::db(const char *owner) const
{
    auto database = this->database ? this->database() : nullptr;
    if (!database)
        throw DatabaseException(QString::fromLatin1(owner) + QStringLiteral(": the database is closed"));
    return database;
}

int ReportSources::scale() const
{
    return baseScale ? baseScale() : Money::kDefaultScale;
}

QDateTime ReportSources::now() const
{
    std::shared_ptr<Clock> c = clock ? clock() : nullptr;
    return (c ? c->now() : QDateTime::currentDateTimeUtc()).toLocalTime();
}

ReportSources ReportSources::of(Ref &ref)
{
    ReportSources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.clock = scopeReader(ref, clockProvider);
    sources.baseScale = [money = scopeReader(ref, displayMoneyProvider)]() -> int {
        const std::optional<CurrencyItem> base = money().baseCurrency;
        return base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
    };
    return sources;
}

qint64 minorUnitFactor(int scale)
{
    qint64 factor = 1;
    for (int i = 0; i < scale; ++i)
        factor *= 10;
    return factor;
}

int reportSumScale(int scale)
{
    // A scale of 2 sums at 6, unless kMaxScale is lower; a negative scale counts as 0.
    return std::min(Money::kMaxScale, std::max(scale, 0) + 4);
}

Money roundedSum(qint64 minor, int sumScale, int scale)
{
    if (sumScale <= scale)
        return Money::fromMinor(minor * minorUnitFactor(scale - sumScale), scale);
    const qint64 factor = minorUnitFactor(sumScale - scale);
    const bool negative = minor < 0;
    // Negated as unsigned, so even the lowest qint64 has a magnitude.
    const quint64 magnitude = negative ? 0 - quint64(minor) : quint64(minor);
    quint64 whole = magnitude / quint64(factor);
    // Taking -12350 from scale 4 to 2: factor 100, whole 123, remainder 50, doubled 100, so the
    // result is -124; -12349 gives -123.
    if ((magnitude % quint64(factor)) * 2 >= quint64(factor))
        ++whole;
    return Money::fromMinor(negative ? -qint64(whole) : qint64(whole), scale);
}

QString reportAmountText(Money amount)
{
    return amount.toString();
}

} // namespace velmora
