#pragma once

// The password of a user created while the server could not be reached. The queued create never
// holds it: it waits in secure storage under "queued_user_password_" + the entry's idempotency key
// until the push puts it back into the body, and goes as soon as the entry has left the queue, or
// at sign-out.
//
// Secure storage cannot list its keys, so the idempotency keys that have a password kept are listed
// in one more secure-storage value; that list is how sign-out finds every password to delete.

#include "core/db/tables/sync_queue_table.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

class QueuedUserPassword {
public:
    // What the queued create of a user is: entity type "employee", operation "create".
    static bool isQueuedUserCreate(const SyncQueueData &entry);

    // "queued_user_password_" + the idempotency key.
    static QString storageKey(const QString &idempotencyKey);

    // Keeps the password of the queued create with this key. False when secure storage refused it
    // (then nothing is kept).
    static QCoro::Task<bool> keep(QString idempotencyKey, QString password);
    // The password kept for the entry with this key; none when there is none.
    static QCoro::Task<std::optional<QString>> queuedPasswordFor(QString idempotencyKey);
    // Deletes the password kept for this key (nothing happens when there is none). The push calls
    // it when the entry completes or is archived, the sync log when it removes the entry.
    static QCoro::Task<void> forget(QString idempotencyKey);
    // The same for an entry that has left the queue; entries other than a queued user create are
    // passed over.
    static QCoro::Task<void> forgetFor(SyncQueueData entry);
    // Deletes every kept password (sign-out).
    static QCoro::Task<void> forgetAll();

    // The body the push sends for an entry: its payload as stored, and for a queued user create the
    // kept password put back as "password" where the direct create had it (before
    // "idempotency_key"), so the server receives the same request. Without a kept password the
    // payload goes as stored.
    static QCoro::Task<QString> payloadForSending(SyncQueueData entry);
    // The body with "password" set to the kept one, where the direct create has it.
    static Json withPassword(Json payload, const QString &password);

    // The idempotency keys with a password kept, in the order they were kept.
    static QCoro::Task<QStringList> keptKeys();

    static inline const QString keyPrefix = QStringLiteral("queued_user_password_");
    // Not under keyPrefix, so no idempotency key can name it.
    static inline const QString indexKey = QStringLiteral("queued_user_passwords_index");
};

} // namespace velmora
