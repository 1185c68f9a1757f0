/*
 * Works out how many decimal places amounts are kept with, from the in-memory list or from the
 * currencies table, and passes the places it finds through Money::scaleFor(). The table reads run
 * on the caller's executor, so inside a transaction they see its own writes.
 */
#include "features/currency/data/base_currency_scale.h"

#include "features/currency/data/currency_repository.h"

namespace velmora {

int baseCurrencyScale(const std::vector<CurrencyItem> &currencies)
{
    for (const CurrencyItem &currency : currencies) {
        if (currency.isBase)
            return Money::scaleFor(currency.decimalPlaces);
    }
    return Money::kDefaultScale;
}

// Bracketed so that it can stand as one column of another SELECT. COALESCE keeps rows whose
// pending_deletion is NULL, which a bare "= 0" would drop.
const QString &baseCurrencyPlacesSubquery()
{
    // The first in table order, as the in-memory list takes it; a row whose delete waits for its
    // create is no currency any more.
    static const QString sql = QStringLiteral("(SELECT decimal_places FROM currencies WHERE is_base = 1 "
                                              "AND COALESCE(pending_deletion, 0) = 0 ORDER BY rowid LIMIT 1)");
    return sql;
}

int baseScaleOf(std::optional<qint64> places)
{
    return Money::scaleFor(places ? std::optional<int>(int(*places)) : std::nullopt);
}

QCoro::Task<int> readBaseCurrencyScale(QueryExecutor executor)
{
    // No base currency and one without places set both take the default scale.
    static const QString sql = QStringLiteral("SELECT ") + baseCurrencyPlacesSubquery() + QStringLiteral(" AS decimal_places");
    // Selecting a scalar subquery gives exactly one row, with NULL in it when no currency matches,
    // so getSingle() fits an empty table too.
    auto query = executor.customSelect(sql, {}, TableSet{QStringLiteral("currencies")});
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    co_return baseScaleOf(row.readNullable<qint64>(u"decimal_places"));
}

QCoro::Task<int> readCurrencyScale(QueryExecutor executor, std::optional<QString> currencyId)
{
    if (currencyId && !currencyId->isEmpty()) {
        auto query = executor.customSelect(QStringLiteral("SELECT decimal_places FROM currencies WHERE id = ? LIMIT 1"), {*currencyId},
                                           TableSet{QStringLiteral("currencies")});
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> row = co_await read;
        // A currency that is found but has no places set ends here with the default scale; it does
        // not borrow the base currency's.
        if (row) {
            const std::optional<qint64> places = row->readNullable<qint64>(u"decimal_places");
            co_return Money::scaleFor(places ? std::optional<int>(int(*places)) : std::nullopt);
        }
    }
    auto base = readBaseCurrencyScale(executor);
    co_return co_await base;
}

} // namespace velmora
