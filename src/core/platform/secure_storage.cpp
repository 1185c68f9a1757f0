/*
 * Stores strings by key behind one process-wide SecureStorage, either in the system keyring or in
 * a hash in memory. Each keyring call starts a qtkeychain job, suspends until the job finishes and
 * turns its error into the result. The memory variant answers without suspending but through the
 * same coroutine interface, so callers await both alike.
 */
#include "core/platform/secure_storage.h"

#include "core/platform/debug_log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace velmora {

namespace {
std::unique_ptr<SecureStorage> g_instance;
}

SecureStorage &SecureStorage::instance()
{
    // Built on first use, so a storage installed beforehand means the keyring one is never
    // created.
    if (!g_instance)
        g_instance = std::make_unique<KeychainSecureStorage>();
    return *g_instance;
}

void SecureStorage::setInstance(std::unique_ptr<SecureStorage> storage)
{
    // The storage held before is destroyed here, so references obtained from instance() end with
    // it. Passing null makes the next instance() build the keyring storage.
    g_instance = std::move(storage);
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key)
{
    auto it = _values.find(key);
    if (it == _values.end())
        co_return std::nullopt;
    // A copy first: the coroutine's return moves from what it is given, which would empty the
    // stored value.
    std::optional<QString> value = *it;
    co_return value;
}

QCoro::Task<bool> MemorySecureStorage::write(QString key, QString value)
{
    // A refused write leaves the old value under the key.
    if (_failWrites)
        co_return false;
    _values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecureStorage::remove(QString key)
{
    if (_failWrites)
        co_return false;
    _values.remove(key);
    co_return true;
}

KeychainSecureStorage::KeychainSecureStorage(QString service) : _service(std::move(service)) {}

void KeychainSecureStorage::_report(const QString &reason)
{
    // One line per storage object: later failures stay silent, even for another reason.
    if (_reported)
        return;
    _reported = true;
    debugLog(QStringLiteral("SecureStorage"), QStringLiteral("system keyring unavailable (") + reason + QStringLiteral(")"));
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(_service);
    // The job deletes itself after finishing, so its error and text are read right after the wait,
    // before any other suspension.
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // A missing entry is an ordinary answer, not a keyring failure, so it is not reported.
    if (job->error() != QKeychain::EntryNotFound)
        _report(job->errorString());
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainSecureStorage::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return true;
    _report(job->errorString());
    co_return false;
}

QCoro::Task<bool> KeychainSecureStorage::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // Removing an absent key counts as success, since nothing is left under it.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return true;
    _report(job->errorString());
    co_return false;
}

} // namespace velmora
