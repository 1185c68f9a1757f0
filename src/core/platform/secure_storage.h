#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// Secure storage of strings by key ("auth_token", "tenant_domain", "current_user_profile").
// A write or remove tells whether it was kept.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;

    // The system keyring in the program; tests install a MemorySecureStorage.
    static SecureStorage &instance();
    static void setInstance(std::unique_ptr<SecureStorage> storage);
};

// Keeps values in memory only. Used by tests.
class MemorySecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    // Tests use this to make writes fail.
    void setFailWrites(bool fail) { _failWrites = fail; }
    bool containsKey(const QString &key) const { return _values.contains(key); }

private:
    QHash<QString, QString> _values;
    bool _failWrites = false;
};

// The system keyring through qtkeychain. When the keyring cannot be reached a write or a removal
// reports false and a read finds nothing (a debug line says so): a sign-in kept in memory only
// would look stored and be gone at the next start, and a sign-out would look done and come back.
// Nothing is ever written to a plain file.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("velmora"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    void _report(const QString &reason);

    QString _service;
    bool _reported = false;
};

} // namespace velmora
