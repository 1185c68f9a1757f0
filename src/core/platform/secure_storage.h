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

// Keeps values in memory only. Used by tests, and for the run when no keyring is available.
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

// The system keyring through qtkeychain. When the keyring cannot be reached the values are kept in
// memory for this run only (and a debug line says so); nothing is ever written to a plain file.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("velmora"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    void _fallBack(const QString &reason);

    QString _service;
    bool _unavailable = false;
    MemorySecureStorage _memory;
};

} // namespace velmora
