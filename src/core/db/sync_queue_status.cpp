/*
 * Converts queue statuses and archive reasons to and from their stored texts, and builds the
 * archive's messages. Each enum has one table that is searched in both directions, so a value's
 * two conversions can't drift apart. The SQL list of active statuses comes from the same table,
 * filtered by the header's rule, and the claim test adds the due time to the header's waiting
 * rule.
 */
#include "core/db/sync_queue_status.h"

namespace velmora {

namespace {

struct StatusText {
    SyncQueueStatus status;
    QLatin1String text;
};

// The order here is also the order of the texts in activeSyncStatusesSql.
constexpr StatusText kStatuses[] = {
    {SyncQueueStatus::Pending, QLatin1String("pending")},
    {SyncQueueStatus::InProgress, QLatin1String("in_progress")},
    {SyncQueueStatus::Completed, QLatin1String("completed")},
    {SyncQueueStatus::Failed, QLatin1String("failed")},
};

struct ReasonCode {
    SyncArchiveReason reason;
    QLatin1String code;
};

constexpr ReasonCode kReasons[] = {
    {SyncArchiveReason::RetriesExhausted, QLatin1String("")},
    {SyncArchiveReason::Corrupt, QLatin1String("CORRUPT")},
    {SyncArchiveReason::FkTimeout, QLatin1String("FK_TIMEOUT")},
    {SyncArchiveReason::Abandoned, QLatin1String("ABANDONED")},
};

} // namespace

QString syncQueueStatusText(SyncQueueStatus status)
{
    for (const auto &s : kStatuses)
        if (s.status == status)
            return s.text;
    return {};
}

std::optional<SyncQueueStatus> syncQueueStatusFromText(QStringView text)
{
    // Exact: SQL compares these texts case-sensitively, so "Pending" is no status at all.
    for (const auto &s : kStatuses)
        if (text == s.text)
            return s.status;
    return std::nullopt;
}

bool isClaimableSyncEntry(SyncQueueStatus status, qint64 retryCount, const std::optional<QDateTime> &nextAttemptAt,
                          const QDateTime &now)
{
    if (!isWaitingSyncEntry(status, retryCount))
        return false;
    // A missing or invalid time counts as due. Both times are cut to whole seconds, so an entry
    // due at 10:00:05.900 can already be claimed at 10:00:05.100.
    return !nextAttemptAt || !nextAttemptAt->isValid() || nextAttemptAt->toSecsSinceEpoch() <= now.toSecsSinceEpoch();
}

QString activeSyncStatusesSql()
{
    QString list = QStringLiteral("(");
    for (const auto &s : kStatuses) {
        if (!isActiveSyncStatus(s.status))
            continue;
        // The opening bracket makes the size 1, so only a longer list already holds a status and
        // needs a comma.
        if (list.size() > 1)
            list += QLatin1Char(',');
        list += QLatin1Char('\'') + s.text + QLatin1Char('\'');
    }
    list += QLatin1Char(')');
    return list;
}

QString syncArchiveErrorCode(SyncArchiveReason reason)
{
    for (const auto &r : kReasons)
        if (r.reason == reason)
            return r.code;
    return {};
}

std::optional<SyncArchiveReason> syncArchiveReasonFromCode(QStringView code)
{
    for (const auto &r : kReasons)
        if (code == r.code)
            return r.reason;
    return std::nullopt;
}

QString syncArchiveCorruptMessage(const QString &failedTest)
{
    return QStringLiteral("auto-cleanup: ") + failedTest;
}

QString syncArchiveFkTimeoutMessage(const std::optional<QString> &entryError)
{
    return QStringLiteral("auto-cleanup: FK stuck >2h — ") + entryError.value_or(QString());
}

QString syncArchiveAbandonedMessage()
{
    return QStringLiteral("abandoned by user via reconciliation — parent FK unreachable");
}

} // namespace velmora
