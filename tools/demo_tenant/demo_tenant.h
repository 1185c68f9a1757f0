#pragma once

#include "support/fake_tenant.h"

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <functional>

namespace velmora::demo {

// A tenant on 127.0.0.1 for trying the program: the fake tenant with a seeded shop, a signed-in
// owner, number-pool reservations and HTTPS. Everything it holds is kept in one state file in its
// folder (written whole, through a temporary file, after every write), with its certificate and key
// beside it; the first start seeds the shop, makes the owner's password and the certificate.
class DemoTenant : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kStateFile = "demo_tenant.json";
    static constexpr const char *kCertificateFile = "demo_tenant_cert.pem";
    static constexpr const char *kKeyFile = "demo_tenant_key.pem";
    static constexpr const char *kOwnerEmail = "owner@demo.shop";

    explicit DemoTenant(QString stateDir, QObject *parent = nullptr);
    ~DemoTenant() override;

    // Loads the state (or seeds it), makes the certificate when there is none, and listens on
    // 127.0.0.1 on the port (a free one for 0). On failure returns false with the reason.
    bool start(quint16 port, QString *error);

    quint16 port() const { return _tenant.port(); }
    // What the user types as the tenant domain: "127.0.0.1:<port>".
    QString domain() const;
    QString ownerEmail() const { return QString::fromLatin1(kOwnerEmail); }
    QString ownerPassword() const { return _password; }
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
    void _addEndpoints();
    Json _presentOrder(const Json &record);
    void _addSignIn();
    void _addNumberPool();
    void _addCentral();
    void _addWarehouseStock();
    void _scheduleSave();
    void _log(const QString &line);
    test::ScriptedResponse _reserve(const test::RecordedRequest &r);

    QString _dir;
    test::FakeTenant _tenant;
    QString _password;
    QStringList _tokens;
    Json _pools = Json::object(); // entity -> next number not yet reserved
    QTimer _saveTimer;
    int _writes = 0; // records stored so far in this run
};

} // namespace velmora::demo
