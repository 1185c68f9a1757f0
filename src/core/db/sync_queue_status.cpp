#include "core/db/sync_queue_status.h"

#include "core/utils/named_values.h"

namespace velmora {

namespace {

constexpr NamedValue<SyncQueueStatus> kStatuses[] = {
    {SyncQueueStatus::Pending, QLatin1String("pending")},
    {SyncQueueStatus::InProgress, QLatin1String("in_progress")},
    {SyncQueueStatus::Completed, QLatin1String("completed")},
    {SyncQueueStatus::Failed, QLatin1String("failed")},
};

constexpr NamedValue<SyncArchiveReason> kReasons[] = {
    {SyncArchiveReason::RetriesExhausted, QLatin1String("")},
    {SyncArchiveReason::Corrupt, QLatin1String("CORRUPT")},
    {SyncArchiveReason::FkTimeout, QLatin1String("FK_TIMEOUT")},
    {SyncArchiveReason::Abandoned, QLatin1String("ABANDONED")},
};

} // namespace

QString syncQueueStatusText(SyncQueueStatus status)
{
    return nameOf(kStatuses, status);
}

std::optional<SyncQueueStatus> syncQueueStatusFromText(QStringView text)
{
    // Exact: SQL compares these texts case-sensitively, so "Pending" is no status at all.
    return valueNamed(kStatuses, text);
}

bool isClaimableSyncEntry(SyncQueueStatus status, qint64 retryCount, const std::optional<QDateTime> &nextAttemptAt,
                          const QDateTime &now)
{
    if (!isWaitingSyncEntry(status, retryCount))
        return false;
    return !nextAttemptAt || !nextAttemptAt->isValid() || nextAttemptAt->toSecsSinceEpoch() <= now.toSecsSinceEpoch();
}

QString activeSyncStatusesSql()
{
    QString list = QStringLiteral("(");
    for (const auto &s : kStatuses) {
        if (!isActiveSyncStatus(s.value))
            continue;
        if (list.size() > 1)
            list += QLatin1Char(',');
        list += QLatin1Char('\'') + s.name + QLatin1Char('\'');
    }
    list += QLatin1Char(')');
    return list;
}

QString syncArchiveErrorCode(SyncArchiveReason reason)
{
    return nameOf(kReasons, reason);
}

std::optional<SyncArchiveReason> syncArchiveReasonFromCode(QStringView code)
{
    return valueNamed(kReasons, code);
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
