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
    if (!g_instance)
        g_instance = std::make_unique<KeychainSecureStorage>();
    return *g_instance;
}

void SecureStorage::setInstance(std::unique_ptr<SecureStorage> storage)
{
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

void KeychainSecureStorage::_fallBack(const QString &reason)
{
    if (_unavailable)
        return;
    _unavailable = true;
    debugLog(QStringLiteral("SecureStorage"),
             QStringLiteral("system keyring unavailable (") + reason + QStringLiteral("); values are kept for this run only"));
}

namespace {
bool keyringMissing(QKeychain::Error e)
{
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError;
}
} // namespace

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    if (_unavailable)
        co_return co_await _memory.read(key);
    auto *job = new QKeychain::ReadPasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    _fallBack(job->errorString());
    co_return co_await _memory.read(key);
}

QCoro::Task<bool> KeychainSecureStorage::write(QString key, QString value)
{
    if (_unavailable)
        co_return co_await _memory.write(key, value);
    auto *job = new QKeychain::WritePasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError)
        co_return true;
    if (!keyringMissing(job->error()))
        co_return false;
    _fallBack(job->errorString());
    co_return co_await _memory.write(key, value);
}

QCoro::Task<bool> KeychainSecureStorage::remove(QString key)
{
    if (_unavailable)
        co_return co_await _memory.remove(key);
    auto *job = new QKeychain::DeletePasswordJob(_service);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return true;
    if (!keyringMissing(job->error()))
        co_return false;
    _fallBack(job->errorString());
    co_return co_await _memory.remove(key);
}

} // namespace velmora
