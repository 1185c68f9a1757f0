#pragma once

// The business's currencies in memory, so that screens, the cart and forms read them without
// waiting: loaded from the currencies table, else from the copy of the server's list kept in the
// preference "cached_currencies". A currency's exchange rate is the number of base-currency units
// one unit of it is worth.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct Currency;

// One rate a currency had during this run. Rate histories live in memory only: every load starts
// each currency's history again with its present rate.
struct ExchangeRateEntry {
    QString id;
    double rate = 1.0;
    QDateTime recordedAt;

    bool operator==(const ExchangeRateEntry &) const = default;
};

struct CurrencyItem {
    QString id;       // local id: the row's id, or a new UUID per load for a list built from the cache
    QString serverId; // empty while the server does not have it
    QString code;
    QString name;
    std::optional<QString> nameAr;
    QString symbol;
    double exchangeRate = 1.0; // base units per one unit of this currency
    bool isBase = false;
    int decimalPlaces = 2; // decimals shown for amounts in this currency
    bool isActive = true;
    QDateTime createdAt;
    std::vector<ExchangeRateEntry> rateHistory; // oldest first

    bool operator==(const CurrencyItem &) const = default;
};

// Its state is the list of currencies: in the table's order when read from the table, in the
// array's order when built from server-shaped objects; empty until the first load.
class CurrencyRepository : public StateNotifier<std::vector<CurrencyItem>> {
public:
    static inline const QString cachePreferenceKey = QStringLiteral("cached_currencies");

    // Gives nothing once the database has gone; loading then falls back to the cache.
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;

    // Starts loading from the table at once, without waiting for it.
    CurrencyRepository(DatabaseReader database, std::shared_ptr<Clock> clock);
    ~CurrencyRepository() override;
    void dispose() override;

    // Reloads the whole list from the table (the pull of master data calls it after every currency
    // pull). An empty table, a missing database or a failing query fall back to the cache. Never
    // throws; completes once the list is loaded.
    QCoro::Task<void> _loadFromDb();

    // Makes the list from server-shaped currency objects (elements that are not objects are
    // skipped), makes it the state and keeps the array in "cached_currencies".
    void loadFromServer(const Json &currencies);

    // An amount from one currency into another, both by local id, at full precision: through the
    // base currency, whose own stored rate is never used. Equal ids give the amount unchanged, also
    // for an id the list lacks. None when a currency is not in the list or a rate that would be
    // used is not a positive number.
    std::optional<double> convert(const QString &fromId, const QString &toId, double amount) const;

    // The rules by which a row and a server-shaped object become items.
    static CurrencyItem fromRow(const Currency &row);
    static CurrencyItem fromServerObject(const Json &object, const QDateTime &loadedAt);

private:
    QCoro::Task<void> _loadFromCache();
    void _saveToCache(const Json &currencies);

    DatabaseReader _database;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// A new repository, with a fresh load, whenever the database is rebuilt.
inline const StateNotifierProvider<CurrencyRepository> currencyRepositoryProvider{
    "currencyRepositoryProvider", [](Ref &ref) {
        std::weak_ptr<AppDatabase> db = ref.watch(appDatabaseProvider);
        return std::make_shared<CurrencyRepository>([db] { return db.lock(); }, ref.read(clockProvider));
    }};

} // namespace velmora
