#pragma once

// The divergence scan: reads the outbound queue and its archive, fetches the tenant's 25 lists page
// by page (one request at a time), reads the local rows and hands each entity to the classifier.
// Each page's records, the local rows and the classification are worked on worker threads, so a
// large tenant never holds the UI thread up. Only reads.
//
// A report is partial when the server's side may be incomplete: a list that failed, hit the page
// cap, or looks cut short. The first reason is kept; every such entity is named in the summary.

#include "core/platform/provider_scope.h"
#include "features/reconcile/data/divergence_classifier.h"
#include "features/reconcile/data/divergence_model.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class AppDatabase;
class Clock;
class HttpClient;
class HttpException;

// No answer at all, nor a connection: the server is down or out of reach, not just one list.
bool serverGaveNoAnswer(const HttpException &failure);

// The first reason the server's side may be incomplete, and every entity it concerns.
struct _PartialTracker {
    bool partial = false;
    std::optional<QString> reason;
    QStringList entities;

    // The first reason wins.
    void flag(const QString &entity, const QString &why);
};

// What one path of an entity's list gave: the records gathered, and why the fetch stopped early.
struct _PathFetch {
    std::vector<Json> records;
    std::optional<QString> problem;
    int pagesRead = 0;
    bool serverSilent = false; // the problem is that the server gave no answer at all
};

class DivergenceScanner : public std::enable_shared_from_this<DivergenceScanner> {
public:
    using DatabaseReader = Reader<std::shared_ptr<AppDatabase>>;
    using ClientReader = Reader<std::shared_ptr<HttpClient>>;

    static constexpr int kPageSize = 500;
    // Pages read at most from one path: enough for a tenant of 100,000 records a list with room to
    // spare. A path that reaches it flags the report partial.
    static constexpr int kMaxPages = 400;
    static constexpr int kMaxRecordsPerPath = kPageSize * kMaxPages;
    static constexpr int kReceiveTimeoutMs = 45'000;

    // The readers are called at each scan, so a database reopened after a restore and a client
    // rebuilt after a new sign-in are the ones read.
    DivergenceScanner(DatabaseReader database, ClientReader client, std::shared_ptr<Clock> clock);

    QCoro::Task<DivergenceReport> scan();

    // For tests: a lower page cap than kMaxPages, a shorter wait for a page than kReceiveTimeoutMs.
    void setMaxPages(int pages) { _maxPages = pages; }
    int maxPages() const { return _maxPages; }
    void setReceiveTimeout(std::chrono::milliseconds wait) { _receiveTimeout = wait; }

    // The text of reaching the page cap on a path of the entity.
    static QString capReason(const QString &entity, int maxPages);

    QCoro::Task<_QueueContext> _readQueueContext(std::shared_ptr<AppDatabase> db);
    // Every entity's server records (an empty list for each that has none or failed).
    QCoro::Task<std::map<QString, std::vector<Json>>> _fetchServerStateAll(std::shared_ptr<HttpClient> client,
                                                                           std::shared_ptr<_PartialTracker> tracker);
    QCoro::Task<_PathFetch> _fetchEntityLegacyPaginated(std::shared_ptr<HttpClient> client, QString entity, QString path,
                                                        QStringList listKeys, QStringList serverIdKeys);
    static QCoro::Task<_DiscoveredSchema> _discoverLocalSchema(std::shared_ptr<AppDatabase> db, QString table,
                                                               QStringList comparedFields);
    // The statement the local rows are read with.
    static QString _localRowsSql(const QString &table, const _DiscoveredSchema &schema);
    static QCoro::Task<std::vector<Json>> _loadLocalRows(std::shared_ptr<AppDatabase> db, QString table,
                                                         _DiscoveredSchema schema);
    // The rows the server rejected; none when the table lacks the columns.
    static QCoro::Task<std::vector<Json>> _loadRejectedRows(std::shared_ptr<AppDatabase> db, QString table);

private:
    DatabaseReader _database;
    ClientReader _client;
    std::shared_ptr<Clock> _clock;
    int _maxPages = kMaxPages;
    std::chrono::milliseconds _receiveTimeout{kReceiveTimeoutMs};
};

} // namespace velmora
