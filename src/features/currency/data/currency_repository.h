#pragma once

// The business's currencies in memory, so that screens, the cart and forms read them without
// waiting: loaded from the currencies table, else from the copy of the server's list kept in the
// preference "cached_currencies". A currency's exchange rate is the number of base-currency units
// one unit of it is worth.
//
// Changes are written to the table and queued for the server; a rate changes only online, by a
// direct request, so that two devices can never push competing rates.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct Currency;
class ConnectivityMonitor;
class HttpClient;
class SyncQueueDao;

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

// The server refused the rate change: only the account's owner may make it.
class RateUpdateForbiddenException : public std::exception {
public:
    static QString text() { return QStringLiteral("تحديث أسعار الصرف متاح لمالك الحساب فقط"); }
    const char *what() const noexcept override;
};

// The rate change could not reach the server: offline, or the currency is not on the server yet.
class RateUpdateOfflineException : public std::exception {
public:
    static QString text() { return QStringLiteral("تحديث الأسعار متاح أونلاين فقط"); }
    const char *what() const noexcept override;
};

// Its state is the list of currencies: in the table's order when read from the table, in the
// array's order when built from server-shaped objects; empty until the first load.
class CurrencyRepository : public StateNotifier<std::vector<CurrencyItem>> {
public:
    static inline const QString cachePreferenceKey = QStringLiteral("cached_currencies");
    static inline const QString entityType = QStringLiteral("currency");
    static QString notFoundText() { return QStringLiteral("العملة غير موجودة"); }

    // Give nothing once the database or the queue has gone; each operation then skips the step
    // that needs it.
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;
    using QueueReader = std::function<std::shared_ptr<SyncQueueDao>()>;

    struct Services {
        DatabaseReader database;
        QueueReader queue;
        std::shared_ptr<HttpClient> client; // the tenant client; none: nothing is sent directly
        std::shared_ptr<ConnectivityMonitor> connectivity;
        std::shared_ptr<Clock> clock;
    };

    // Starts loading from the table at once, without waiting for it.
    CurrencyRepository(DatabaseReader database, std::shared_ptr<Clock> clock);
    explicit CurrencyRepository(Services services);
    ~CurrencyRepository() override;
    void dispose() override;

    // Reloads the whole list from the table (the pull of master data calls it after every currency
    // pull). An empty table, a missing database or a failing query fall back to the cache. A row
    // whose delete waits for its create to reach the server is left out. Never throws; completes
    // once the list is loaded.
    QCoro::Task<void> _loadFromDb();

    // Makes the list from server-shaped currency objects (elements that are not objects are
    // skipped), makes it the state and keeps the array in "cached_currencies".
    void loadFromServer(const Json &currencies);

    // A currency made on this device: appended to the list, written to the table and queued as a
    // create, the code upper-cased. Yields the new local id; a failing write fails the call and
    // takes the item out of the list again, so that trying once more does not list it twice.
    QCoro::Task<QString> add(QString code, QString name, std::optional<QString> nameAr, QString symbol,
                             double exchangeRate, int decimalPlaces);
    // Changes name, symbol and decimal places (and the Arabic name, when one is given) in the list
    // at once, then in the table and the queue in the background. The rate, the code and the flags
    // never change here. Completes once the table and the queue hold the change; a failing write
    // fails the call and puts the item's old values back in the list. Not waited for, the write
    // still runs to its end (persisted() waits for it).
    QCoro::Task<void> update(QString id, QString name, std::optional<QString> nameAr, QString symbol, int decimalPlaces);
    // Takes a currency out of the list at once (the base currency never), then out of the table in
    // the background: a currency the server has is queued for deletion there; one it never had
    // takes back its queued create, or, while that create is being sent, is hidden until its delete
    // can follow it.
    void remove(const QString &id);
    // The only way this device changes a rate: straight to the server, then the table and the list.
    // Throws RateUpdateOfflineException (offline, no tenant client, or not on the server yet),
    // RateUpdateForbiddenException (the server answered 403), a plain exception with
    // notFoundText() for an unknown currency, or the client's error for any other refusal; nothing
    // changes then.
    QCoro::Task<void> updateRateOnline(QString id, double rate);

    // Completes once the background writes of update() and remove() started so far have ended.
    QCoro::Task<void> persisted() const { return _persisting.drained(); }

    // An amount from one currency into another, both by local id, at full precision: through the
    // base currency, whose own stored rate is never used. Equal ids give the amount unchanged, also
    // for an id the list lacks. None when a currency is not in the list or a rate that would be
    // used is not a positive number.
    std::optional<double> convert(const QString &fromId, const QString &toId, double amount) const;

    // The rules by which a row and a server-shaped object become items.
    static CurrencyItem fromRow(const Currency &row);
    static CurrencyItem fromServerObject(const Json &object, const QDateTime &loadedAt);
    // The create payload: "country", "currency_code", "currency_symbol", "exchange_rate", "name",
    // "decimal_places", in that order; "country" falls back to the code.
    static Json createPayload(const Currency &row);

private:
    QCoro::Task<void> _loadFromCache();
    void _saveToCache(const Json &currencies);
    std::shared_ptr<AppDatabase> _db() const;
    std::shared_ptr<SyncQueueDao> _syncQueue() const;

    Services _services;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    TaskGroup _persisting{QStringLiteral("CurrencyRepository")};
};

// A new repository, with a fresh load, whenever the database, the queue or the tenant client is
// rebuilt (the client is at every sign-in change, so no request goes out with an old sign-in).
std::shared_ptr<CurrencyRepository> makeCurrencyRepository(Ref &ref);

inline const StateNotifierProvider<CurrencyRepository> currencyRepositoryProvider{"currencyRepositoryProvider",
                                                                                 &makeCurrencyRepository};

} // namespace velmora
