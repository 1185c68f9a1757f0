#include "features/settings/providers/sync_log_providers.h"

#include "core/db/sync_queue_status.h"
#include "core/db/tables/sync_queue_table.h"
#include "core/sync/queue/queued_user_password.h"
#include "core/sync/queue/sync_error_classifier.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <any>
#include <atomic>
#include <limits>
#include <numeric>

namespace velmora {

namespace {

const QString kFailed = QStringLiteral("failed");
const QString kPull = QStringLiteral("pull");
const QString kPush = QStringLiteral("push");

QCoro::Task<int> archiveFailedIn(Transaction tx, QDateTime now, std::shared_ptr<std::vector<SyncQueueData>> moved)
{
    const auto &q = tableOf<SyncQueueTable>();
    auto query = tx.select(q);
    query.where(q.status.equals(kFailed));
    auto read = query.get();
    *moved = co_await read;
    if (moved->empty())
        co_return 0;
    std::vector<SyncArchiveCompanion> archived;
    std::vector<qint64> ids;
    archived.reserve(moved->size());
    ids.reserve(moved->size());
    for (const SyncQueueData &row : *moved) {
        // The same archive row the push writes for an exhausted entry: its reason code is the empty
        // one, so the reconciliation and the queue clean-up treat both alike.
        archived.push_back(SyncArchiveCompanion::insert(
            row.entityType, row.entityId, row.operation, row.payload, row.endpoint, row.method, row.createdAt,
            {.errorMessage = row.errorMessage,
             .retryCount = row.retryCount,
             .errorCode = syncArchiveErrorCode(SyncArchiveReason::RetriesExhausted),
             .archivedAt = now}));
        ids.push_back(row.id);
    }
    auto insert = tx.into(tableOf<SyncArchiveTable>()).insertAll(archived);
    co_await insert;
    auto remove = tx.deleteFrom(q);
    remove.where(q.id.isIn(ids));
    auto removed = remove.go();
    co_await removed;
    co_return int(moved->size());
}

// One queue entry as both the queue and the push's report name it.
QString pushedEntryKey(const QString &entityType, const QString &entityId, const QString &operation)
{
    return entityType + QChar(0x1f) + entityId + QChar(0x1f) + operation;
}

QString ago(bool arabic, qint64 n, const QString &arabicUnit, const QString &englishSuffix)
{
    const QString number = QString::number(n);
    if (arabic)
        return QStringLiteral("منذ ") + number + u' ' + arabicUnit;
    return number + englishSuffix;
}

QString arabicOr(bool arabic, const char16_t *ar, const char *en)
{
    return arabic ? QString::fromUtf16(ar) : QString::fromLatin1(en);
}

// Pending or in-progress rows created before `now` minus two hours, oldest first: pointers into
// `rows`, so that a long queue is not copied row by row.
std::vector<const SyncQueueData *> stuckRowsOf(const std::vector<SyncQueueData> &rows, const QDateTime &now)
{
    const QDateTime cutoff = now.addSecs(-SyncLog::kStuckAfterSecs);
    std::vector<const SyncQueueData *> out;
    // The queue comes newest first: read from its end, the oldest come first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const bool waiting = it->status == QLatin1String("pending") || it->status == QLatin1String("in_progress");
        if (waiting && it->createdAt < cutoff)
            out.push_back(&*it);
    }
    // Rows of one second keep no defined order between them; an unsorted input is put in order.
    const auto older = [](const SyncQueueData *a, const SyncQueueData *b) { return a->createdAt < b->createdAt; };
    if (!std::is_sorted(out.begin(), out.end(), older))
        std::stable_sort(out.begin(), out.end(), older);
    return out;
}

// The listed columns of every queue row, newest first by creation time and then by id, as the
// queue's own reads order them. The creation time is held in UTC: the lists only compare and
// count with it, and what they show of it is turned into local time there, while making a local
// date-time for each of a hundred thousand rows costs more than reading them.
std::vector<SyncQueueData> readListed(SqliteSession &session, const QString &sql, const SqlArgs &args, size_t expected)
{
    std::vector<SyncQueueData> rows;
    std::vector<qint64> created;
    rows.reserve(expected);
    created.reserve(expected);
    session.queryEach(sql, args, [&rows, &created](const QueryRow &r) {
        SyncQueueData &row = rows.emplace_back();
        row.id = convertSqlValue<qint64>(r.at(0), u"id").value_or(0);
        row.entityType = convertSqlValue<QString>(r.at(1), u"entity_type").value_or(QString());
        row.entityId = convertSqlValue<QString>(r.at(2), u"entity_id").value_or(QString());
        row.operation = convertSqlValue<QString>(r.at(3), u"operation").value_or(QString());
        row.status = convertSqlValue<QString>(r.at(4), u"status").value_or(QString());
        row.retryCount = convertSqlValue<qint64>(r.at(5), u"retry_count").value_or(0);
        row.errorMessage = convertSqlValue<QString>(r.at(6), u"error_message");
        const std::optional<qint64> secs = convertSqlValue<qint64>(r.at(7), u"created_at");
        if (secs)
            row.createdAt = QDateTime::fromSecsSinceEpoch(*secs, Qt::UTC);
        // SQLite orders a missing time below every other.
        created.push_back(secs.value_or(std::numeric_limits<qint64>::min()));
    });
    if (std::is_sorted(created.begin(), created.end(), std::greater<>()))
        return rows;
    // A revived entry keeps its first creation time under a new id. Stable, so that rows of one
    // second stay newest id first.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&created](size_t a, size_t b) { return created[a] > created[b]; });
    std::vector<SyncQueueData> sorted;
    sorted.reserve(rows.size());
    for (const size_t i : order)
        sorted.push_back(std::move(rows[i]));
    return sorted;
}

} // namespace

WatchSubscription SyncLog::watchListed(const std::shared_ptr<SyncQueueDao> &queue, std::function<void(SyncQueueRows)> onRows)
{
    // Read in the order of the ids, which the table keeps, rather than sorted by SQLite: the ids
    // follow the creation times but for revived entries, which are put in place below.
    const QString sql = QStringLiteral("SELECT id, entity_type, entity_id, operation, status, retry_count, error_message, "
                                       "created_at FROM sync_queue ORDER BY id DESC");
    // The rows are made on the database thread as they are stepped, and only the finished list
    // crosses to the caller's thread. Room is made for as many as the last delivery held and a
    // few more: grown a row at a time, a long queue would be moved about in memory many times.
    auto lastCount = std::make_shared<std::atomic<size_t>>(0);
    auto read = [lastCount](SqliteSession &session, const QString &sql, const SqlArgs &args) -> std::any {
        std::vector<SyncQueueData> rows = readListed(session, sql, args, lastCount->load() + 64);
        lastCount->store(rows.size());
        return SyncLog::share(std::move(rows));
    };
    auto deliver = [onRows = std::move(onRows)](std::any rows) { onRows(std::any_cast<SyncQueueRows>(std::move(rows))); };
    const QueryExecutor ex = *queue->database();
    return detail::watchRead(ex.handle(), sql, {}, TableSet{tableOf<SyncQueueTable>()}, std::move(read),
                             std::move(deliver), {});
}

SyncQueueRows SyncLog::share(std::vector<SyncQueueData> rows)
{
    return SyncQueueRows(new std::vector<SyncQueueData>(std::move(rows)), [](const std::vector<SyncQueueData> *old) {
        QThreadPool *pool = QCoreApplication::instance() ? QThreadPool::globalInstance() : nullptr;
        if (!pool || old->empty()) {
            delete old;
            return;
        }
        pool->start([old] { delete old; });
    });
}

SyncLogEntry SyncLog::entryOf(const SyncQueueData &row)
{
    return SyncLogEntry{.entityType = row.entityType,
                        .operation = row.operation,
                        .direction = kPush,
                        .status = row.status,
                        .timestamp = row.createdAt,
                        .count = 0,
                        .errorMessage = row.errorMessage,
                        .retryCount = int(row.retryCount),
                        .localEntityId = row.entityId};
}

std::vector<SyncLogEntry> SyncLog::recent(const std::vector<SyncQueueData> &rows, const std::vector<SyncLogEntry> &activity)
{
    // Both lists come newest first (the queue by created_at, the activity log as it is added to):
    // the 200 newest are a merge of their heads, whatever the length of the queue.
    const auto keep = [](const SyncLogEntry &e) { return e.direction == kPush || e.count >= 1 || e.errorMessage; };
    std::vector<SyncLogEntry> fromActivity;
    // A completed entry stays in the queue for a day after the push that sent it reported it in
    // the activity log: that report already lists it, once for each completed push of the entry.
    QHash<QString, int> reported;
    const QString completed = syncQueueStatusText(SyncQueueStatus::Completed);
    for (const SyncLogEntry &e : activity) {
        if (!keep(e))
            continue;
        fromActivity.push_back(e);
        if (e.direction == kPush && e.status == completed && e.localEntityId)
            ++reported[pushedEntryKey(e.entityType, *e.localEntityId, e.operation)];
    }
    const auto reportedAlready = [&reported, &completed](const SyncQueueData &row) {
        if (reported.isEmpty() || row.status != completed)
            return false;
        const auto it = reported.find(pushedEntryKey(row.entityType, row.entityId, row.operation));
        if (it == reported.end() || *it == 0)
            return false;
        --*it;
        return true;
    };
    const auto newer = [](const SyncLogEntry &a, const SyncLogEntry &b) { return a.timestamp > b.timestamp; };
    // The activity log is newest first by construction; sorted all the same, it is short.
    std::stable_sort(fromActivity.begin(), fromActivity.end(), newer);
    std::vector<SyncLogEntry> out;
    out.reserve(kRecentLimit);
    auto a = fromActivity.begin();
    auto q = rows.begin();
    while (out.size() < size_t(kRecentLimit)) {
        while (q != rows.end() && (q->status == kFailed || reportedAlready(*q)))
            ++q;
        const bool haveQueue = q != rows.end();
        const bool haveActivity = a != fromActivity.end();
        if (!haveQueue && !haveActivity)
            break;
        if (haveActivity && (!haveQueue || a->timestamp >= q->createdAt)) {
            out.push_back(*a++);
        } else {
            out.push_back(entryOf(*q++));
        }
    }
    return out;
}

std::vector<SyncQueueData> SyncLog::stuck(const std::vector<SyncQueueData> &rows, const QDateTime &now)
{
    std::vector<SyncQueueData> out;
    for (const SyncQueueData *row : stuckRowsOf(rows, now))
        out.push_back(*row);
    return out;
}

SharedList<SyncQueueData> SyncLog::stuckOf(const SyncQueueRows &rows, const QDateTime &now)
{
    if (!rows)
        return {};
    return SharedList<SyncQueueData>(rows, stuckRowsOf(*rows, now));
}

std::vector<SyncLogEntry> SyncLog::failed(const std::vector<SyncQueueData> &rows)
{
    std::vector<SyncLogEntry> out;
    for (const SyncQueueData &row : rows) {
        if (row.status == kFailed)
            out.push_back(entryOf(row));
    }
    return out;
}

QString SyncLog::timeAgo(const QDateTime &at, const QDateTime &now, bool arabic)
{
    const qint64 secs = at.secsTo(now);
    if (secs < 60)
        return arabic ? QStringLiteral("الآن") : QStringLiteral("Just now");
    if (secs < 3600)
        return ago(arabic, secs / 60, QStringLiteral("دقيقة"), QStringLiteral("m ago"));
    if (secs < 86400)
        return ago(arabic, secs / 3600, QStringLiteral("ساعة"), QStringLiteral("h ago"));
    if (secs < 7 * 86400)
        return ago(arabic, secs / 86400, QStringLiteral("يوم"), QStringLiteral("d ago"));
    const QDate d = at.toLocalTime().date();
    return QString::number(d.day()) + u'/' + QString::number(d.month()) + u'/' + QString::number(d.year());
}

QString SyncLog::stuckAge(const QDateTime &createdAt, const QDateTime &now, bool arabic)
{
    const qint64 secs = std::max<qint64>(0, createdAt.secsTo(now));
    if (secs < 3600)
        return ago(arabic, secs / 60, QStringLiteral("دقيقة"), QStringLiteral("m ago"));
    return ago(arabic, secs / 3600, QStringLiteral("ساعة"), QStringLiteral("h ago"));
}

QString SyncLog::friendlyError(const QString &message, bool arabic)
{
    static const QRegularExpression threeDigits(QStringLiteral("\\d{3}"));
    const QRegularExpressionMatch m = threeDigits.match(message);
    if (m.hasMatch()) {
        const int status = m.captured().toInt();
        if (status >= 400) {
            const SyncErrorInfo info = SyncErrorClassifier::classify(status, message);
            return arabic ? info.messageAr : info.messageEn;
        }
    }
    if (message.size() <= kErrorChars)
        return message;
    return message.left(kErrorChars) + QStringLiteral("...");
}

QString SyncLog::statusLabel(const QString &status, bool arabic)
{
    if (status == QLatin1String("completed"))
        return arabicOr(arabic, u"تم", "Synced");
    if (status == kFailed)
        return arabicOr(arabic, u"فشل", "Failed");
    if (status == QLatin1String("in_progress"))
        return arabicOr(arabic, u"جاري", "Syncing");
    if (status == QLatin1String("pending"))
        return arabicOr(arabic, u"بانتظار", "Pending");
    return status;
}

QString SyncLog::operationLabel(const SyncLogEntry &entry, bool arabic)
{
    if (entry.operation == kPull)
        return arabicOr(arabic, u"تحميل", "Sync");
    return arabic ? SyncErrorClassifier::operationNameAr(entry.operation) : SyncErrorClassifier::operationNameEn(entry.operation);
}

QCoro::Task<bool> SyncLog::retryNewestFailedOf(std::shared_ptr<SyncQueueDao> queue, QString entityId)
{
    auto reading = queue->getAll();
    const std::vector<SyncQueueData> rows = co_await reading;
    const auto it = std::find_if(rows.begin(), rows.end(), [&entityId](const SyncQueueData &row) {
        return row.entityId == entityId && row.status == kFailed;
    });
    if (it == rows.end())
        co_return false;
    auto resetting = queue->retryOne(it->id);
    co_await resetting;
    co_return true;
}

QCoro::Task<int> SyncLog::archiveAllFailed(std::shared_ptr<SyncQueueDao> queue)
{
    auto moved = std::make_shared<std::vector<SyncQueueData>>();
    const QDateTime now = queue->clock()->now();
    auto db = queue->database();
    auto archiving = db->transaction("SyncLog.archiveAllFailed", &archiveFailedIn, now, moved);
    const int count = co_await archiving;
    // A queued user create leaves its kept password behind once it has left the queue.
    for (const SyncQueueData &row : *moved) {
        auto forgetting = QueuedUserPassword::forgetFor(row);
        co_await forgetting;
    }
    co_return count;
}

} // namespace velmora
