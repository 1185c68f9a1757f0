/*
 * Turns a local record id into the value a payload sends, and does the money arithmetic and date
 * text the purchase stores share. A reference starts at purchaseReference, which reads the row's
 * server_id; the text is trimmed, tested for a whole number and then written as JSON. The sums and
 * balances go through Money and catch its MoneyRangeError, so a figure it refuses gives a fallback
 * value and not an exception.
 */
#include "features/purchase/data/purchase_references.h"

#include "core/utils/entered_text.h"
#include "core/utils/money.h"

#include <algorithm>
#include <iterator>

namespace velmora {

namespace {

// The fixed statement for each table, in the order of PurchaseRefTable.
QString serverIdSql(PurchaseRefTable table)
{
    static constexpr const char *tables[] = {"contacts", "products", "product_variants", "units", "currencies", "warehouses"};
    // A value past the last table is held to the last one, so the index cannot leave the array.
    // The table name is joined into the text because SQL cannot bind one; only the id is bound.
    const std::size_t at = std::min(std::size_t(table), std::size(tables) - 1);
    return QStringLiteral("SELECT server_id FROM ") + QLatin1String(tables[at]) + QStringLiteral(" WHERE id = ? LIMIT 1");
}

} // namespace

std::optional<QString> knownPurchaseServerId(const std::optional<QString> &stored)
{
    return stored ? enteredText(*stored) : std::nullopt;
}

std::optional<qint64> purchaseIntegerId(const std::optional<QString> &serverId)
{
    const std::optional<QString> known = knownPurchaseServerId(serverId);
    if (!known)
        return std::nullopt;
    bool ok = false;
    // The whole text must be a number that fits 64 bits: "42" gives 42, while "42a" or a longer
    // run of digits clears ok and stays text in purchaseServerReference.
    const qint64 number = known->toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

Json purchaseServerReference(const QString &serverId)
{
    if (const std::optional<qint64> number = purchaseIntegerId(serverId))
        return *number;
    return toJson(serverId.trimmed());
}

QCoro::Task<std::optional<QString>> purchaseServerIdOf(QueryExecutor executor, PurchaseRefTable table, QString localId)
{
    if (localId.isEmpty())
        co_return std::nullopt;
    auto select = executor.customSelect(serverIdSql(table), {localId});
    auto read = select.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    co_return knownPurchaseServerId(row->readNullable<QString>(u"server_id"));
}

QCoro::Task<Json> purchaseReference(QueryExecutor executor, PurchaseRefTable table, QString localId)
{
    auto lookup = purchaseServerIdOf(executor, table, localId);
    const std::optional<QString> serverId = co_await lookup;
    co_return serverId ? purchaseServerReference(*serverId) : toJson(localId);
}

double purchaseSum(const std::vector<double> &amounts)
{
    // Each scale starts again from zero, as a refusal part way leaves a sum of only some amounts.
    // At millionths 0.1 and 0.2 add as 100000 + 200000 and give 0.3, where plain doubles give
    // 0.30000000000000004.
    for (const int scale : {Money::kMaxScale, 4}) {
        try {
            Money sum = Money::zero(scale);
            for (const double amount : amounts)
                sum += Money::fromDouble(amount, scale);
            return sum.toDouble();
        } catch (const MoneyRangeError &) {
        }
    }
    try {
        Money sum = Money::zero(Money::kDefaultScale);
        for (const double amount : amounts)
            sum += Money::fromDouble(amount, Money::kDefaultScale);
        return sum.toDouble();
    } catch (const MoneyRangeError &) {
    }
    // Not a number, or beyond what money holds: a total shown from such lines must not take the
    // screen down with it.
    double sum = 0.0;
    for (const double amount : amounts)
        sum += amount;
    return sum;
}

Money purchaseBalance(double total, double paid, int scale)
{
    try {
        return Money::fromDouble(total, scale) - Money::fromDouble(paid, scale);
    } catch (const MoneyRangeError &) {
        // One bad figure clears the whole difference, not just its own side.
        return Money::zero(scale);
    }
}

Money purchaseLeftToPay(double total, double paid, int scale)
{
    // With 120 paid against 100 the balance is -20, and this gives 0.
    return std::max(purchaseBalance(total, paid, scale), Money::zero(scale));
}

QString purchaseYmd(const QDateTime &date)
{
    // The shift to local time comes before the date is taken: 22:00 UTC is already the next day in
    // a zone three hours ahead.
    return date.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace velmora
