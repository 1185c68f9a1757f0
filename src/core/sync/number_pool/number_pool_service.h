#pragma once

// Document numbers that are unique across every device of a tenant and available offline. The
// server hands out ranges per document type; each range is stored as a pool in number_pools and
// numbers are issued from it locally, each one recorded in number_pool_audit. A new range is asked
// for only when no pool of that type can issue.
//
// Document types are the server's entity keys: "order", "voucher", "sales_return",
// "purchase_return", "stock_transfer", "stock_take", "purchase_order", "goods_received_note",
// "purchase_invoice", "opening_inventory".

#include "core/api/api_providers.h"
#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

// No number can be issued: no pool can issue and none could be reserved (offline, as a rule).
class NumberPoolEmptyException : public std::runtime_error {
public:
    explicit NumberPoolEmptyException(QString entity);
    const QString &entity() const { return _entity; }

private:
    QString _entity;
};

// The server offered a range that starts at or below a number this device has already issued.
class NumberPoolCorruptedException : public std::runtime_error {
public:
    NumberPoolCorruptedException(QString entity, qint64 start, qint64 highestIssued);
    const QString &entity() const { return _entity; }
    qint64 start() const { return _start; }
    qint64 highestIssued() const { return _highestIssued; }

private:
    QString _entity;
    qint64 _start;
    qint64 _highestIssued;
};

// The audit row of an issued number could not be written; nothing of the issue remains.
class NumberPoolIssueException : public std::runtime_error {
public:
    NumberPoolIssueException(QString entity, QString error);
    const QString &entity() const { return _entity; }
    const QString &error() const { return _error; }

private:
    QString _entity;
    QString _error;
};

class NumberPoolService : public std::enable_shared_from_this<NumberPoolService> {
public:
    using DatabaseReader = Reader<std::shared_ptr<AppDatabase>>;
    using ClientReader = Reader<std::shared_ptr<HttpClient>>;

    // The readers are called at each use, so a database reopened after a restore and a client
    // rebuilt after a new sign-in are picked up; either may give nothing once its scope has gone.
    // Always held by a shared pointer: a call keeps the service alive until it ends.
    NumberPoolService(DatabaseReader database, ClientReader client, std::shared_ptr<Clock> clock);

    // The next number for `entity`, formatted by its pool; `tag` names the document that takes it
    // (stored with the number). Calls for one entity are served one at a time in call order, the
    // reserve request included; calls for different entities do not wait for each other.
    // Throws NumberPoolEmptyException, NumberPoolCorruptedException, NumberPoolIssueException, or
    // the type error of a server answer whose range bounds are not numbers.
    QCoro::Task<QString> getNumberAndTag(QString entity, QString tag);

    // The server could not be reached just now (a request failed for want of a network): for the
    // next kUnreachableHoldSecs no range is asked for, so a number comes from a pool or not at all
    // at once instead of after a connect time-out. A range that arrives ends it early.
    void noteServerUnreachable();
    // Whether a number no stored pool can give would be asked of the server now: a tenant client
    // is there and no failed request holds the asking back. When not, getNumberAndTag gives such a
    // number from a pool or not at all, and a caller with a placeholder can decide without it.
    bool wouldAskServer() const;

    // Issues the next number of `entity` from a stored pool on the caller's transaction (tagged and
    // audited as getNumberAndTag does), for a document whose number commits with it in one
    // database job; none when no pool can issue. It never asks the server for a range: on none,
    // the caller falls back to getNumberAndTag. Throws NumberPoolIssueException.
    static QCoro::Task<std::optional<QString>> issueIn(Transaction tx, QString entity, QString tag, qint64 now, int year);

    // Entities with a call running or waiting; empty when every call has ended.
    int lockedEntityCount() const { return int(_locks.size()); }

    static constexpr int kReserveCount = 50;
    static constexpr qint64 kDefaultLifetimeMs = 7LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 kUnreachableHoldSecs = 60;

    const std::shared_ptr<Clock> &clock() const { return _clock; }

private:
    struct LockEntry {
        quint64 id = 0;
        QFuture<void> done;
    };

    QCoro::Task<QString> _withLock(QString entity, std::function<QCoro::Task<QString>()> action);
    QCoro::Task<QString> _getNumber(QString entity, QString tag);
    QCoro::Task<std::optional<QString>> _issueFromPool(QString entity, QString tag);
    QCoro::Task<void> _refill(QString entity);
    static QCoro::Task<std::optional<qint64>> _maxIssued(std::shared_ptr<AppDatabase> db, QString entity);

    // Every "{n}", "{n:Wd}" / "{n:0Wd}" (n filled with zeros to at least W characters), "{year}"
    // and "{type}" (nothing) of the pattern replaced; any other text, braces included, kept.
    static QString _format(const QString &format, qint64 n, int year);

    DatabaseReader _database;
    ClientReader _client;
    std::shared_ptr<Clock> _clock;
    // Entity key -> completion of the last call queued for it.
    QHash<QString, LockEntry> _locks;
    quint64 _nextLockId = 0;
    std::optional<QDateTime> _unreachableUntil;
};

// Builds the scope's service: it reads appDatabaseProvider and tenantClientProvider at each use and
// gets nothing from them once the scope has disposed it.
std::shared_ptr<NumberPoolService> makeNumberPoolService(Ref &ref);

// One service per scope, for as long as the scope lives.
inline const Provider<std::shared_ptr<NumberPoolService>> numberPoolServiceProvider{"numberPoolServiceProvider",
                                                                                   &makeNumberPoolService};

// What a document of `entity` is numbered with when the pool cannot issue: prefix + "-DRAFT-" + 8
// characters ("SR-DRAFT-1A2B3C4D"; a voucher's prefix is its type code), or for an opening
// inventory "OI-" + the year of `now` + "-" + 6 characters. Nothing for a sale (the server numbers
// it) or a direct purchase invoice (it is not created without a number) or an unknown entity.
std::optional<QString> numberPoolPlaceholder(const QString &entity, const QDateTime &now,
                                             const QString &voucherTypeCode = {});

// The caller's side of a number: the pool's number, or the entity's placeholder when the pool
// cannot give one (a failure other than an empty pool is written as the caller's debug line
// first). Nothing for a sale without a number. A direct purchase invoice gets the pool's failure.
// For a voucher, `tag` is its type code, which is also the placeholder's prefix.
QCoro::Task<std::optional<QString>> numberOrPlaceholder(std::shared_ptr<NumberPoolService> pool, QString entity,
                                                        QString tag);

// The reserved number a sale offers the server: the trailing digits of its formatted number.
std::optional<qint64> reservedNumberOf(const QString &formatted);

} // namespace velmora
