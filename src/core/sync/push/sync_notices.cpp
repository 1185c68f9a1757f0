/*
 * Keeps at most one text per record in the preference store; reading, leaving and dismissing all
 * build the same key from entity type and local id, so a later notice overwrites the earlier one.
 */
#include "core/sync/push/sync_notices.h"

#include "core/platform/preference_store.h"

namespace velmora::SyncNotices {

namespace {

QString keyOf(const QString &entityType, const QString &localId)
{
    return QStringLiteral("sync_notice.") + entityType + QLatin1Char('.') + localId;
}

} // namespace

std::optional<QString> of(const QString &entityType, const QString &localId)
{
    std::optional<QString> text = PreferenceStore::instance().string(keyOf(entityType, localId));
    // An empty stored text counts as no notice, so a caller does not get a blank one to show.
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

QCoro::Task<bool> leave(QString entityType, QString localId, QString text)
{
    auto write = PreferenceStore::instance().setString(keyOf(entityType, localId), std::move(text));
    co_return co_await write;
}

QCoro::Task<bool> dismiss(QString entityType, QString localId)
{
    auto write = PreferenceStore::instance().remove(keyOf(entityType, localId));
    co_return co_await write;
}

} // namespace velmora::SyncNotices
