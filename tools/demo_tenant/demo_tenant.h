#pragma once

#include "support/fake_tenant.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <functional>

namespace velmora::demo {

// A tenant on 127.0.0.1 for trying the program: the fake tenant of the tests (the whole tenant
// interface) with a seeded shop, two users who sign in with passwords of their own (the owner, who
// may do everything, and a cashier whose role opens only the counter, sales, returns and
// customers), and HTTPS. Everything it holds is kept in one state file in its folder (written
// whole, through a temporary file, after every write), with its certificate and key beside it; the
// first start seeds the shop, makes the passwords and the certificate.
class DemoTenant : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kStateFile = "demo_tenant.json";
    static constexpr const char *kCertificateFile = "demo_tenant_cert.pem";
    static constexpr const char *kKeyFile = "demo_tenant_key.pem";
    static constexpr const char *kOwnerEmail = "owner@demo.shop";
    static constexpr const char *kCashierEmail = "cashier@demo.shop";

    explicit DemoTenant(QString stateDir, QObject *parent = nullptr);
    ~DemoTenant() override;

    // Loads the state (or seeds it), makes the certificate when there is none, and listens on
    // 127.0.0.1 on the port (a free one for 0). On failure returns false with the reason.
    bool start(quint16 port, QString *error);

    quint16 port() const { return _tenant.port(); }
    // What the user types as the tenant domain: "127.0.0.1:<port>".
    QString domain() const;
    QString ownerEmail() const { return QString::fromLatin1(kOwnerEmail); }
    QString ownerPassword() const { return _passwords.value(ownerEmail()); }
    QString cashierEmail() const { return QString::fromLatin1(kCashierEmail); }
    QString cashierPassword() const { return _passwords.value(cashierEmail()); }
    QString certificatePath() const;
    QString statePath() const;

    test::FakeTenant &tenant() { return _tenant; }
    // Writes the state file now; false (with a log line) when it cannot.
    bool save();

    // Where the log lines go (one per request, one per stored record); stderr when unset.
    std::function<void(const QString &line)> log;

private:
    bool _loadOrSeed(QString *error);
    bool _ensureCertificate(QString *error);
    void _addSignIn();
    // The profile the user with that e-mail address signs in with.
    Json _profileOf(const QString &email);
    void _scheduleSave();
    void _log(const QString &line);

    QString _dir;
    test::FakeTenant _tenant;
    QHash<QString, QString> _passwords; // e-mail -> password
    QList<QPair<QString, QString>> _tokens; // token -> e-mail, oldest first
    QTimer _saveTimer;
    int _writes = 0; // records stored so far in this run
};

} // namespace velmora::demo
