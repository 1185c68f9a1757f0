/*
 * Keeps the password of a user created offline apart from its queue entry and joins the two again
 * for the push. keep lists the idempotency key in the index and then writes the password;
 * payloadForSending reads it back into a copy of the payload; forget, forgetFor and forgetAll
 * delete the password first and take the key off the index afterwards. The index is one JSON array
 * in secure storage, and the methods that change it hold one lock from their first step to their
 * last write.
 */
#include "core/sync/queue/queued_user_password.h"

#include "core/platform/serial_lock.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/secure_storage.h"

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("QueuedUserPassword");

// The index is read, changed and written back; two changes must not interleave, or one of them
// would be lost and its password never deleted.
SerialLock &indexLock()
{
    // A function-local static is built on first use and shared by all callers in the process, so
    // they exclude each other.
    static SerialLock lock;
    return lock;
}

QCoro::Task<QStringList> readIndex()
{
    auto read = SecureStorage::instance().read(QueuedUserPassword::indexKey);
    const std::optional<QString> text = co_await read;
    QStringList keys;
    if (!text)
        co_return keys;
    const std::optional<Json> parsed = parseJson(*text);
    if (!parsed || !parsed->is_array()) {
        // The text then counts as an empty list, so the next writeIndex replaces it.
        debugLog(kComponent, QStringLiteral("index unreadable; starting a new one"));
        co_return keys;
    }
    for (const Json &entry : *parsed) {
        const QString key = jsonString(entry);
        // Blank and repeated entries are passed over and the order stays: "a", "", "b", "a" reads
        // as a, b.
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    co_return keys;
}

QCoro::Task<bool> writeIndex(QStringList keys)
{
    // An empty list deletes the value rather than storing "[]"; readIndex gives the same empty
    // list for a missing value.
    if (keys.isEmpty()) {
        auto remove = SecureStorage::instance().remove(QueuedUserPassword::indexKey);
        co_return co_await remove;
    }
    Json list = Json::array();
    for (const QString &key : keys)
        list.push_back(toJson(key));
    auto write = SecureStorage::instance().write(QueuedUserPassword::indexKey, toJsonText(list));
    co_return co_await write;
}

// Deletes the password of `key`; the caller holds the index lock. True when it is gone.
QCoro::Task<bool> removePassword(QString key)
{
    auto remove = SecureStorage::instance().remove(QueuedUserPassword::storageKey(key));
    const bool removed = co_await remove;
    if (!removed)
        debugLog(kComponent, QStringLiteral("secure storage did not delete the password of queued entry ") + key);
    co_return removed;
}

} // namespace

bool QueuedUserPassword::isQueuedUserCreate(const SyncQueueData &entry)
{
    return entry.entityType == QLatin1String("employee") && entry.operation == QLatin1String("create");
}

QString QueuedUserPassword::storageKey(const QString &idempotencyKey)
{
    return keyPrefix + idempotencyKey;
}

QCoro::Task<bool> QueuedUserPassword::keep(QString idempotencyKey, QString password)
{
    auto locking = indexLock().lock();
    // The guard lives until the coroutine ends, so the lock spans the index change and the
    // password write.
    auto guard = co_await locking;
    // Listed first: a password that is kept but not listed could outlive every sign-out.
    auto reading = readIndex();
    QStringList keys = co_await reading;
    if (!keys.contains(idempotencyKey)) {
        keys << idempotencyKey;
        auto listing = writeIndex(keys);
        if (!co_await listing)
            co_return false;
    }
    // When this write fails the key stays listed, until a forget or forgetAll whose delete
    // succeeds takes it off.
    auto write = SecureStorage::instance().write(storageKey(idempotencyKey), password);
    co_return co_await write;
}

QCoro::Task<std::optional<QString>> QueuedUserPassword::queuedPasswordFor(QString idempotencyKey)
{
    // Without this test an empty key would read the bare prefix as a storage key. The function is
    // no coroutine itself, so it needs a task to return; the lambda captures nothing, so its task
    // does not depend on the lambda object.
    if (idempotencyKey.isEmpty())
        return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
    return SecureStorage::instance().read(storageKey(idempotencyKey));
}

QCoro::Task<void> QueuedUserPassword::forget(QString idempotencyKey)
{
    if (idempotencyKey.isEmpty())
        co_return;
    auto locking = indexLock().lock();
    auto guard = co_await locking;
    auto removing = removePassword(idempotencyKey);
    if (!co_await removing)
        co_return; // still listed, so the next sign-out tries again
    auto reading = readIndex();
    QStringList keys = co_await reading;
    // The index is written again only if the key was on it.
    if (keys.removeAll(idempotencyKey) > 0) {
        auto listing = writeIndex(keys);
        co_await listing;
    }
}

QCoro::Task<void> QueuedUserPassword::forgetFor(SyncQueueData entry)
{
    if (!isQueuedUserCreate(entry))
        co_return;
    auto forgetting = forget(entry.idempotencyKey);
    co_await forgetting;
}

QCoro::Task<void> QueuedUserPassword::forgetAll()
{
    auto locking = indexLock().lock();
    // Held over the whole loop: a keep that starts meanwhile waits, and its key is added to the
    // shortened index instead of being overwritten by it.
    auto guard = co_await locking;
    auto reading = readIndex();
    const QStringList keys = co_await reading;
    QStringList left;
    for (const QString &key : keys) {
        auto removing = removePassword(key);
        if (!co_await removing)
            left << key;
    }
    // Holds the keys whose delete failed, for the next call; when there are none, the index value
    // itself is removed.
    auto listing = writeIndex(left);
    co_await listing;
    if (!keys.isEmpty())
        debugLog(kComponent, QStringLiteral("deleted ") + QString::number(keys.size() - left.size())
                                 + QStringLiteral(" kept password(s) of queued users"));
}

QCoro::Task<QString> QueuedUserPassword::payloadForSending(SyncQueueData entry)
{
    if (!isQueuedUserCreate(entry))
        co_return entry.payload;
    auto reading = queuedPasswordFor(entry.idempotencyKey);
    const std::optional<QString> password = co_await reading;
    const std::optional<Json> payload = parseJson(entry.payload);
    if (!password || !payload || !payload->is_object()) {
        debugLog(kComponent, QStringLiteral("no kept password for queued entry ") + QString::number(entry.id));
        co_return entry.payload;
    }
    co_return toJsonText(withPassword(*payload, *password));
}

Json QueuedUserPassword::withPassword(Json payload, const QString &password)
{
    if (!payload.is_object())
        return payload;
    Json body = Json::object();
    // The fields are copied one by one so that the password is added just before the key: name,
    // idempotency_key becomes name, password, idempotency_key. A "password" already in the payload
    // is left out, so the kept one wins.
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        if (it.key() == "idempotency_key")
            body["password"] = toJson(password);
        if (it.key() != "password")
            body[it.key()] = it.value();
    }
    // A payload without "idempotency_key" gets the password as its last field.
    if (!body.contains("password"))
        body["password"] = toJson(password);
    return body;
}

QCoro::Task<QStringList> QueuedUserPassword::keptKeys()
{
    auto reading = readIndex();
    co_return co_await reading;
}

} // namespace velmora
