#pragma once

// Notices the sync leaves on a record for its user: today, that an update made offline met a newer
// version on the server and which value of a field changed on both sides stands. A notice stays
// with the record (in the device's preferences, by entity type and local id) until the user
// dismisses it or a later one replaces it.

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmora::SyncNotices {

// The record's notice; none when there is none.
std::optional<QString> of(const QString &entityType, const QString &localId);
// Leaves the notice on the record (replacing an earlier one). False when it could not be kept.
QCoro::Task<bool> leave(QString entityType, QString localId, QString text);
QCoro::Task<bool> dismiss(QString entityType, QString localId);

} // namespace velmora::SyncNotices
