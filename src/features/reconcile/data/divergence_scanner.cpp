#include "features/reconcile/data/divergence_scanner.h"

#include "core/api/http_client.h"
#include "core/db/app_database.h"
#include "core/db/row_json.h"
#include "core/platform/background_pool.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "features/reconcile/data/reconcile_sql.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

namespace velmora {

namespace {

std::vector<Json> rowsToJson(const std::vector<QueryRow> &rows)
{
    std::vector<Json> out;
    out.reserve(rows.size());
    for (const QueryRow &row : rows)
        out.push_back(storedRowJson(row));
    return out;
}

// Runs `work` on the thread pool and awaits it. The result travels by pointer: a future hands out
// copies, and a copy of a large table's rows on the UI thread is what this avoids.
template <typename T, typename F> QCoro::Task<T> offThread(F work)
{
    auto running = QtConcurrent::run(backgroundPool(), [work = std::move(work)]() mutable {
        lowerCurrentThreadPriority();
        return std::make_shared<T>(work());
    });
    std::shared_ptr<T> result = co_await running;
    co_return std::move(*result);
}

// The list under `key`: at the top, or inside a "data" object.
Json *findListByKey(Json &body, const std::string &key)
{
    const auto top = body.find(key);
    if (top != body.end() && top->is_array())
        return &*top;
    const auto data = body.find("data");
    if (data != body.end() && data->is_object()) {
        const auto inner = data->find(key);
        if (inner != data->end() && inner->is_array())
            return &*inner;
    }
    return nullptr;
}

QString topLevelKeys(const Json &body)
{
    QStringList keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys.join(QLatin1Char(','));
}

QString failureText(const HttpException &failure)
{
    return failure.message().isEmpty() ? httpFailureKindName(failure.kind()) : failure.message();
}

// The records of one path gathered so far, and the server ids among them.
struct PathPages {
    std::vector<Json> records;
    std::unordered_set<std::string> seen;
};

// What one page gave: how many new records, or why the path's fetch stops.
struct PageTake {
    int added = 0;
    std::optional<QString> problem;
};

// Finds the page's list and keeps a copy of each record with a server id not seen before. Runs on a
// worker, which frees the page afterwards: reading a page of 500 records, growing the set of ids
// seen and freeing the page would hold the UI thread up. The copies are the worker's own memory:
// the page's, freed by the classification's worker long after, would come back to the UI thread's
// memory at once and cost it one long step there.
PageTake takePage(Json &body, PathPages &pages, const QString &entity, const QStringList &listKeys,
                  const QStringList &serverIdKeys)
{
    PageTake out;
    Json *list = nullptr;
    if (body.is_object()) {
        for (const QString &key : listKeys) {
            list = findListByKey(body, key.toStdString());
            if (list)
                break;
        }
        if (!list) {
            const auto data = body.find("data");
            if (data != body.end() && data->is_array())
                list = &*data;
        }
        if (!list) {
            out.problem = entity + QStringLiteral(": no list found under keys [") + listKeys.join(QStringLiteral(", "))
                          + QStringLiteral("] — response shape: ") + topLevelKeys(body);
            return out;
        }
    } else if (body.is_array()) {
        list = &body;
    } else {
        out.problem = entity + QStringLiteral(": unexpected response shape");
        return out;
    }
    for (Json &row : *list) {
        if (!row.is_object())
            continue;
        const std::optional<QString> id = DivergenceClassifier::_pickServerId(row, serverIdKeys);
        if (!id || !pages.seen.insert(id->toStdString()).second)
            continue;
        pages.records.push_back(Json(row));
        ++out.added;
    }
    return out;
}

} // namespace

void _PartialTracker::flag(const QString &entity, const QString &why)
{
    partial = true;
    if (!reason)
        reason = why;
    if (!entity.isEmpty() && !entities.contains(entity))
        entities << entity;
}

bool serverGaveNoAnswer(const HttpException &failure)
{
    switch (failure.kind()) {
    case HttpFailureKind::ConnectionError:
    case HttpFailureKind::ConnectionTimeout:
    case HttpFailureKind::SendTimeout:
    case HttpFailureKind::ReceiveTimeout: return !failure.hasResponse();
    default: return false;
    }
}

DivergenceScanner::DivergenceScanner(DatabaseReader database, ClientReader client, std::shared_ptr<Clock> clock)
    : _database(std::move(database)), _client(std::move(client)), _clock(std::move(clock))
{
}

QString DivergenceScanner::capReason(const QString &entity, int maxPages)
{
    return entity + QStringLiteral(": hit max-pages cap (") + QString::number(qint64(maxPages) * kPageSize)
           + QStringLiteral(") — result may be truncated");
}

QCoro::Task<DivergenceReport> DivergenceScanner::scan()
{
    auto self = shared_from_this();
    QElapsedTimer elapsed;
    elapsed.start();
    const QDateTime startedAt = _clock->now().toLocalTime();
    std::shared_ptr<AppDatabase> db = _database();
    std::shared_ptr<HttpClient> client = _client();
    if (!db || !client)
        throw std::runtime_error("DivergenceScanner: the database or the tenant client is gone");
    auto tracker = std::make_shared<_PartialTracker>();

    auto readQueue = _readQueueContext(db);
    _QueueContext queueContext = co_await readQueue;
    auto context = std::make_shared<const _QueueContext>(std::move(queueContext));

    auto fetching = _fetchServerStateAll(client, tracker);
    std::map<QString, std::vector<Json>> serverState = co_await fetching;

    // Each entity's divergences stay in a list of their own until the worker joins them: moving a
    // large tenant's divergences on the UI thread would hold it up.
    std::vector<std::vector<Divergence>> found;
    DivergenceSummary summary = DivergenceSummary::empty();
    const auto countFor = [&summary](const QString &entity, DivergenceCategory category, int n) {
        if (n == 0)
            return;
        summary.byCategory[category] += n;
        summary.divergenceCount += n;
        for (auto &[name, count] : summary.byEntity) {
            if (name == entity) {
                count += n;
                return;
            }
        }
        summary.byEntity.emplace_back(entity, n);
    };

    // A database closed under the scan (a restore, a sign-out) has no table left to compare: the
    // scan ends there instead of asking it for each of them.
    const auto stillOpen = [&db] {
        if (db->isClosed())
            throw std::runtime_error("DivergenceScanner: the database was closed during the scan");
    };
    for (const _EntitySpec &spec : DivergenceClassifier::_entitySpecs()) {
        stillOpen();
        auto discovering = _discoverLocalSchema(db, spec.table, spec.comparedFields);
        _DiscoveredSchema schema = co_await discovering;
        if (!schema.exists)
            continue;
        auto loading = _loadLocalRows(db, spec.table, schema);
        std::vector<Json> rows = co_await loading;
        std::vector<Json> server = std::move(serverState[spec.entity]);
        // The entity's description is an entry of the fixed list of scanned entities, which lives as
        // long as the program, so the worker may hold it by pointer.
        const _EntitySpec *fixed = &spec;
        auto classifying = offThread<_EntityOutcome>(
            [fixed, schema, rows = std::move(rows), server = std::move(server), context]() mutable -> _EntityOutcome {
                const _LocalRowSet local = _LocalRowSet::fromRows(std::move(rows));
                return DivergenceClassifier::classifyEntity(*fixed, schema, local, server, *context);
            });
        _EntityOutcome outcome = co_await classifying;
        if (outcome.capSuspicion)
            tracker->flag(spec.entity, *outcome.capSuspicion);
        summary.totalLocalRows += outcome.localRows;
        summary.totalServerRows += outcome.serverRows;
        summary.inSyncCount += outcome.inSync;
        summary.safeAutoFixable += outcome.safe;
        for (const DivergenceCategory category : allDivergenceCategories())
            countFor(spec.entity, category, outcome.byCategory[static_cast<int>(category)]);
        found.push_back(std::move(outcome.divergences));
    }

    for (const _EntitySpec &spec : DivergenceClassifier::_entitySpecs()) {
        stillOpen();
        auto loading = _loadRejectedRows(db, spec.table);
        const std::vector<Json> rejected = co_await loading;
        std::vector<Divergence> rejections;
        for (const Json &row : rejected) {
            rejections.push_back(DivergenceClassifier::rejectedDivergence(spec, row));
            countFor(spec.entity, rejections.back().category, 1);
        }
        if (!rejections.empty())
            found.push_back(std::move(rejections));
    }

    summary.generatedAt = startedAt;
    summary.partial = tracker->partial;
    summary.partialReason = tracker->partial ? tracker->reason : std::nullopt;
    summary.incompleteEntities = tracker->entities;
    summary.duration = std::chrono::milliseconds(elapsed.elapsed());

    auto sorting = offThread<std::vector<Divergence>>([found = std::move(found)]() mutable {
        size_t total = 0;
        for (const auto &list : found)
            total += list.size();
        std::vector<Divergence> divergences;
        divergences.reserve(total);
        for (auto &list : found)
            std::move(list.begin(), list.end(), std::back_inserter(divergences));
        sortInReportOrder(divergences);
        return divergences;
    });
    std::vector<Divergence> sorted = co_await sorting;
    co_return DivergenceReport{std::move(summary), std::move(sorted)};
}

QCoro::Task<_QueueContext> DivergenceScanner::_readQueueContext(std::shared_ptr<AppDatabase> db)
{
    auto queueSelect = db->customSelect(
        QStringLiteral("SELECT entity_type, entity_id, created_at, error_message, retry_count, payload FROM sync_queue"));
    auto readingQueue = queueSelect.get();
    const std::vector<QueryRow> queue = co_await readingQueue;
    const QDateTime now = _clock->now();
    auto archiveSelect = db->customSelect(
        QStringLiteral("SELECT entity_type, entity_id, original_created_at, error_message, payload FROM sync_archive"));
    auto readingArchive = archiveSelect.get();
    const std::vector<QueryRow> archive = co_await readingArchive;

    _QueueContext context;
    const auto keyOf = [](const QueryRow &row) -> QString {
        const SqlValue &type = row.value(u"entity_type");
        const SqlValue &id = row.value(u"entity_id");
        return (type.isText() ? type.text() : QString()) + QLatin1Char(':') + (id.isText() ? id.text() : QString());
    };
    const auto take = [&keyOf, &now](const QueryRow &row, const char16_t *createdColumn, QSet<QString> &keys,
                                      QHash<QString, qint64> &ages, QHash<QString, QString> &errors,
                                      QHash<QString, QString> &payloads) {
        const QString key = keyOf(row);
        keys.insert(key);
        if (const auto age = _QueueContext::ageMinutes(storedJson(row.value(createdColumn)), now))
            ages.insert(key, *age);
        const SqlValue &error = row.value(u"error_message");
        if (error.isText() && !error.text().isEmpty())
            errors.insert(key, error.text());
        const SqlValue &payload = row.value(u"payload");
        if (payload.isText())
            payloads.insert(key, payload.text());
    };
    for (const QueryRow &row : queue)
        take(row, u"created_at", context.queueKeys, context.queueAge, context.queueError, context.queuePayload);
    for (const QueryRow &row : archive)
        take(row, u"original_created_at", context.archiveKeys, context.archiveAge, context.archiveError,
             context.archivePayload);
    co_return context;
}

QCoro::Task<std::map<QString, std::vector<Json>>>
DivergenceScanner::_fetchServerStateAll(std::shared_ptr<HttpClient> client, std::shared_ptr<_PartialTracker> tracker)
{
    auto self = shared_from_this();
    std::map<QString, std::vector<Json>> state;
    for (const _EntitySpec &spec : DivergenceClassifier::_entitySpecs())
        state[spec.entity];
    // A server that does not answer one list answers none: each further list would only wait out
    // its own time-out. The lists not asked for are incomplete for the same reason.
    std::optional<QString> silence;
    for (const _EntitySpec &spec : DivergenceClassifier::_entitySpecs()) {
        const _LegacyEndpoint *endpoint = DivergenceClassifier::_legacyEndpoint(spec.entity);
        if (!endpoint)
            continue;
        if (silence) {
            tracker->flag(spec.entity, *silence);
            continue;
        }
        std::vector<Json> &records = state[spec.entity];
        const std::vector<_LegacyEndpoint::Path> paths = endpoint->paths;
        for (const _LegacyEndpoint::Path &path : paths) {
            auto fetching = _fetchEntityLegacyPaginated(client, spec.entity, path.path, path.listKeys, spec.serverIdKeys);
            _PathFetch fetched = co_await fetching;
            if (records.empty())
                records = std::move(fetched.records);
            else
                records.insert(records.end(), std::make_move_iterator(fetched.records.begin()),
                               std::make_move_iterator(fetched.records.end()));
            if (fetched.problem) {
                tracker->flag(spec.entity, *fetched.problem);
                if (fetched.serverSilent)
                    silence = *fetched.problem;
                break;
            }
        }
    }
    co_return state;
}

QCoro::Task<_PathFetch> DivergenceScanner::_fetchEntityLegacyPaginated(std::shared_ptr<HttpClient> client, QString entity,
                                                                       QString path, QStringList listKeys,
                                                                       QStringList serverIdKeys)
{
    auto self = shared_from_this();
    _PathFetch out;
    auto taken = std::make_shared<PathPages>();
    // The tenant numbers its pages from 1, as every pull asks them: "offset" is the page, not the
    // first record.
    for (int page = 1;; ++page) {
        if (out.pagesRead >= _maxPages) {
            out.problem = capReason(entity, _maxPages);
            break;
        }
        HttpResponse answer;
        try {
            HttpRequest request = HttpRequest::get(path)
                                      .withQuery(QStringLiteral("limit"), qint64(kPageSize))
                                      .withQuery(QStringLiteral("offset"), qint64(page))
                                      .withReceiveTimeout(_receiveTimeout);
            auto sending = client->send(std::move(request));
            answer = co_await sending;
        } catch (const HttpException &failure) {
            // An answer the server gave is a status; anything else never reached an answer.
            if (failure.kind() == HttpFailureKind::BadResponse && failure.hasResponse())
                out.problem = entity + QStringLiteral(": HTTP ") + QString::number(failure.statusCode());
            else
                out.problem = QStringLiteral("network error fetching ") + entity + QStringLiteral(": ") + failureText(failure);
            out.serverSilent = serverGaveNoAnswer(failure);
            break;
        } catch (const std::exception &e) {
            out.problem = QStringLiteral("unexpected error fetching ") + entity + QStringLiteral(": ") + QString::fromUtf8(e.what());
            break;
        }
        ++out.pagesRead;
        if (answer.statusCode == 0 || answer.statusCode >= 300) {
            out.problem = entity + QStringLiteral(": HTTP ") + QString::number(answer.statusCode);
            break;
        }
        // The page goes to a worker, which keeps copies of its records and frees it.
        auto reading = offThread<PageTake>([taken, page = std::move(answer.data), entity, listKeys, serverIdKeys]() mutable {
            Json body = std::move(page);
            return takePage(body, *taken, entity, listKeys, serverIdKeys);
        });
        const PageTake took = co_await reading;
        if (took.problem) {
            out.problem = took.problem;
            break;
        }
        if (took.added < kPageSize)
            break;
    }
    // The ids seen are let go of on the worker too: a hundred thousand of them freed at once would
    // hold the UI thread up.
    auto collecting = offThread<std::vector<Json>>([taken = std::move(taken)] {
        PathPages done = std::move(*taken);
        return std::move(done.records);
    });
    out.records = co_await collecting;
    co_return out;
}

QCoro::Task<_DiscoveredSchema> DivergenceScanner::_discoverLocalSchema(std::shared_ptr<AppDatabase> db, QString table,
                                                                       QStringList comparedFields)
{
    _DiscoveredSchema schema;
    try {
        auto select = db->customSelect(QStringLiteral("PRAGMA table_info(") + ReconcileSql::_q(table) + QLatin1Char(')'));
        auto reading = select.get();
        const std::vector<QueryRow> rows = co_await reading;
        for (const QueryRow &row : rows) {
            const SqlValue &name = row.value(u"name");
            schema.columns << (name.isText() ? name.text() : QString());
        }
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("DivergenceScanner"), QStringLiteral("could not inspect ") + table + QStringLiteral(": ")
                                                          + QString::fromUtf8(e.what()));
        co_return _DiscoveredSchema{};
    }
    schema.exists = !schema.columns.isEmpty() && schema.columns.contains(QStringLiteral("server_id"));
    for (const QString &field : comparedFields) {
        if (schema.columns.contains(field))
            schema.comparedFields << field;
    }
    co_return schema;
}

QString DivergenceScanner::_localRowsSql(const QString &table, const _DiscoveredSchema &schema)
{
    QStringList wanted{QStringLiteral("id"), QStringLiteral("server_id")};
    for (const QString &field : schema.comparedFields) {
        if (!wanted.contains(field))
            wanted << field;
    }
    // A row the server refused for good is told apart by these, where the table keeps them.
    wanted << QStringLiteral("rejected_at") << QStringLiteral("rejection_reason");
    // A sent refund (an orders row the server keeps as a refund of its sale) by these.
    if (table == QLatin1String("orders"))
        wanted << QStringLiteral("customer_id") << QStringLiteral("synced");
    QStringList columns;
    for (const QString &column : wanted) {
        if (schema.columns.contains(column))
            columns << ReconcileSql::_q(column);
    }
    QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                  + ReconcileSql::_q(table) + QLatin1Char(' ');
    // The most recently changed row comes first, so it is the one a duplicate group keeps.
    if (schema.columns.contains(QStringLiteral("updated_at")))
        sql += QStringLiteral("ORDER BY ") + ReconcileSql::_q(QStringLiteral("updated_at")) + QStringLiteral(" DESC");
    return sql;
}

QCoro::Task<std::vector<Json>> DivergenceScanner::_loadLocalRows(std::shared_ptr<AppDatabase> db, QString table,
                                                                 _DiscoveredSchema schema)
{
    auto select = db->customSelect(_localRowsSql(table, schema));
    auto reading = select.get();
    std::vector<QueryRow> rows = co_await reading;
    auto converting = offThread<std::vector<Json>>([rows = std::move(rows)] { return rowsToJson(rows); });
    std::vector<Json> converted = co_await converting;
    co_return converted;
}

QCoro::Task<std::vector<Json>> DivergenceScanner::_loadRejectedRows(std::shared_ptr<AppDatabase> db, QString table)
{
    std::vector<Json> out;
    try {
        auto select = db->customSelect(QStringLiteral("SELECT id, server_id, rejected_at, rejection_reason FROM ")
                                       + ReconcileSql::_q(table) + QStringLiteral(" WHERE rejected_at IS NOT NULL"));
        auto reading = select.get();
        const std::vector<QueryRow> rows = co_await reading;
        out = rowsToJson(rows);
    } catch (const std::exception &) {
        // A table without the rejection columns has no rejected rows.
        out.clear();
    }
    co_return out;
}

} // namespace velmora
