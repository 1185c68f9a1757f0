#include "demo_tenant.h"

#include "demo_shop.h"

#include "support/fake_tenant_routes.h"

#include "core/auth/current_user_profile.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslConfiguration>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace velmora::demo {

using test::RecordedRequest;
using test::ScriptedResponse;

namespace {

// Sessions are kept by this many tokens at most; the oldest go first.
constexpr int kMaxTokens = 50;

// Draws from the system's random source, as the results serve as passwords and tokens. The
// alphabet leaves out l, I, O, 0 and 1, which are easily misread when a password is typed by hand.
// It has 57 characters; sizeof also counts the closing null, hence the minus one, and bounded(57)
// gives 0 to 56.
QString randomText(int length)
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]);
    return out;
}

// Strings are taken out directly because dump() would put them in quotes. Null becomes empty text,
// so callers can pass a missing field as Json(); a number such as 12 becomes "12".
QString valueText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return value.is_null() ? QString() : QString::fromStdString(value.dump());
}

ScriptedResponse message(int status, const char *text)
{
    return ScriptedResponse::json(status, Json{{"message", text}});
}

// What the log shows of a stored record: its id and the fields a person recognises it by.
QString summary(const Json &record)
{
    // Keys are tried in this fixed order, and absent or null ones are skipped: {"name": "Milk",
    // "id": 7, "total": null} gives "id=7 name=Milk". Each value is cut at 60 characters to keep a
    // log line short.
    QStringList parts;
    for (const char *key : {"id", "order_number", "invoice_number", "voucher_number", "po_number", "grn_number", "return_number",
                            "transfer_number", "payment_number", "reference_no", "code", "product_code", "name", "title", "status",
                            "total", "total_amount", "amount", "quantity", "idempotency_key"}) {
        if (record.is_object() && record.contains(key) && !record[key].is_null())
            parts << QString::fromLatin1(key) + QLatin1Char('=') + valueText(record[key]).left(60);
    }
    return parts.join(QLatin1Char(' '));
}

// The scheme is matched exactly, with its capital B and one space; those 7 characters are cut off.
// Any other header gives empty text.
QString bearerToken(const RecordedRequest &r)
{
    const QByteArray authorization = r.header("Authorization");
    return authorization.startsWith("Bearer ") ? QString::fromUtf8(authorization.mid(7)) : QString();
}

} // namespace

DemoTenant::DemoTenant(QString stateDir, QObject *parent) : QObject(parent), _dir(std::move(stateDir))
{
    // Single shot with no delay: the save runs once the event loop gets its turn, after the code
    // that asked for it has returned.
    _saveTimer.setSingleShot(true);
    _saveTimer.setInterval(0);
    connect(&_saveTimer, &QTimer::timeout, this, [this] { save(); });
}

// A save still waiting on the timer would be lost here, since the timer goes away with the object.
DemoTenant::~DemoTenant()
{
    if (_saveTimer.isActive())
        save();
}

// The host has to stay the address named in the certificate's subjectAltName, or a client that
// checks the host name refuses the connection.
QString DemoTenant::domain() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(port());
}

QString DemoTenant::certificatePath() const
{
    return QDir(_dir).filePath(QString::fromLatin1(kCertificateFile));
}

QString DemoTenant::statePath() const
{
    return QDir(_dir).filePath(QString::fromLatin1(kStateFile));
}

void DemoTenant::_log(const QString &line)
{
    if (log) {
        log(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// On failure it returns false with the reason in *error, so error must not be null.
bool DemoTenant::start(quint16 port, QString *error)
{
    if (!QDir().mkpath(_dir)) {
        *error = QStringLiteral("cannot make the state folder ") + _dir;
        return false;
    }
    // No live channel: change polling brings other devices' changes.
    _tenant.route("GET", QStringLiteral("/tenant/features"), [](const RecordedRequest &) {
        return ScriptedResponse::json(200, Json{{"websocket_enabled", false}});
    });
    // The handlers look up passwords and tokens when a request comes, so they can be registered
    // before the state is loaded.
    _addSignIn();
    if (!_loadOrSeed(error) || !_ensureCertificate(error))
        return false;

    QFile certFile(certificatePath());
    QFile keyFile(QDir(_dir).filePath(QString::fromLatin1(kKeyFile)));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the certificate or its key in ") + _dir;
        return false;
    }
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    // The key is read as an elliptic curve key, the kind _ensureCertificate() makes. A key of
    // another kind put in the folder, such as RSA, loads as null and stops the start.
    const QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (certificate.isNull() || key.isNull()) {
        *error = QStringLiteral("the certificate or its key in ") + _dir + QStringLiteral(" does not load");
        return false;
    }
    _tenant.sslSetup(certificate, key);

    // Set only after _loadOrSeed(), so the records of a seeding are neither logged one by one nor
    // counted; seeding saves the state itself.
    _tenant.onWrite = [this](const QString &store, const QString &change, const Json &record) {
        ++_writes;
        _log(QStringLiteral("  stored ") + store + QStringLiteral(" (") + change + QStringLiteral("): ") + summary(record));
        _scheduleSave();
    };
    // The clock is moved up here, before the request is handled, so that a record the request
    // makes gets the current time.
    connect(&_tenant, &test::FakeTenantServer::requestReceived, this, [this](const RecordedRequest &r) {
        _catchUpClock();
        const QString query = r.query.isEmpty() ? QString() : QString(QLatin1Char('?') + r.query.toString(QUrl::FullyDecoded));
        _log(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss ")) + QString::fromLatin1(r.method)
             + QLatin1Char(' ') + r.path + query);
        // The request is handled right after this signal: a write it made has counted by the
        // next turn of the event loop, so a repeated key or a refusal shows as nothing stored.
        const bool reads = r.method == "GET" || r.path.endsWith(QLatin1String("/sync/unified-pull"))
                           || r.path.endsWith(QLatin1String("/broadcasting/auth"));
        if (!reads) {
            // The counter is captured by value before the request is handled. If it was 12 and a
            // record is stored, it is 13 when this runs and nothing is logged; if it is still 12,
            // the line appears.
            QTimer::singleShot(0, this, [this, before = _writes] {
                if (_writes == before)
                    _log(QStringLiteral("  nothing stored"));
                // The server's bookkeeping (a reservation of numbers, a key answered) changes
                // without a record: what a write asked for is kept all the same.
                _scheduleSave();
            });
        }
        // A long run would otherwise keep every request it ever answered.
        if (_tenant.requests().size() > 1000)
            _tenant.clearRequests();
    });
    // Listening comes last, so the first request finds the state, the key and the callbacks in
    // place.
    if (!_tenant.start(port)) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:") + QString::number(port);
        return false;
    }
    return true;
}

// Built anew from the store at each call, so a change to an employee's name or role shows in the
// next request without a new sign-in. Email addresses are compared without regard to case.
Json DemoTenant::_profileOf(const QString &email)
{
    const auto employee = test::tenant_routes::findRecord(_tenant, QStringLiteral("employees"), [&email](const Json &e) {
        return valueText(e.value("email", Json())).compare(email, Qt::CaseInsensitive) == 0;
    });
    // With no matching employee, id 1 and "Demo Owner" stand in, which lets _addSignIn() ask for
    // the owner's profile before a shop is loaded.
    const Json id = employee ? (*employee)["id"] : Json(1);
    const QString name = employee ? QString(valueText(employee->value("f_name", Json())) + QLatin1Char(' ') + valueText(employee->value("l_name", Json())))
                                        .trimmed()
                                  : QStringLiteral("Demo Owner");
    // The owner's modules come from the program's own list, not from the stored role, so editing
    // that role record cannot lock the owner out.
    if (email.compare(ownerEmail(), Qt::CaseInsensitive) == 0) {
        // Role 1 is the owner's: every module opens.
        Json modules = Json::array();
        for (ModulePermission p : allModulePermissions())
            modules.push_back(modulePermissionKey(p).toStdString());
        return Json{{"id", id}, {"name", name.toStdString()}, {"email", kOwnerEmail}, {"role_id", 1},
                    {"role", Json{{"id", 1}, {"name", "Owner"}, {"modules", modules}}}};
    }
    // An employee whose role is not in the store gets a null role_id and role; a role without
    // modules gets an empty list.
    const std::optional<Json> role = employee ? _tenant.store(QStringLiteral("roles")).find(test::tenant_routes::idOf(employee->value("role_id", Json())))
                                              : std::nullopt;
    return Json{{"id", id},
                {"name", name.toStdString()},
                {"email", email.toStdString()},
                {"role_id", role ? (*role)["id"] : Json()},
                {"role", role ? Json{{"id", (*role)["id"]}, {"name", role->value("name", Json())}, {"modules", role->value("modules", Json::array())}} : Json()}};
}

void DemoTenant::_addSignIn()
{
    _tenant.setProfile(_profileOf(ownerEmail()));
    // The handlers below keep copies of issue and userOf, as these locals are gone by the time a
    // request comes. Both work through this, so they see the token list as it is at that moment.
    const auto issue = [this](const QString &email) -> QString {
        const QString token = randomText(40);
        _tokens.append(qMakePair(token, email));
        // Counted as a write so that a sign-in or a refresh is not logged as "nothing stored".
        ++_writes;
        // A loop rather than a single removal, because the list read from the state file is not
        // trimmed: with 53 loaded tokens, the next one makes 54 and four go.
        while (_tokens.size() > kMaxTokens)
            _tokens.removeFirst();
        _scheduleSave();
        return token;
    };
    // Empty text means an unknown token; the gate below relies on that.
    const auto userOf = [this](const QString &token) -> QString {
        for (const auto &[t, email] : _tokens) {
            if (t == token)
                return email;
        }
        return {};
    };
    _tenant.route("POST", QStringLiteral("/login"), [this, issue](const RecordedRequest &r) {
        const auto body = r.json();
        // The address is trimmed and put in lower case before the lookup, so the keys of
        // _passwords have to be lower case. A body that is missing or not an object leaves both
        // fields empty and ends in the 401.
        const QString email = body && body->is_object() ? valueText(body->value("email", Json())).trimmed().toLower() : QString();
        const QString password = body && body->is_object() ? valueText(body->value("password", Json())) : QString();
        // The contains() check is needed because value() gives empty text for an unknown address,
        // which would equal an empty password.
        if (!_passwords.contains(email) || _passwords.value(email) != password) {
            _log(QStringLiteral("  sign-in refused for ") + email);
            return message(401, "These credentials do not match our records.");
        }
        _log(QStringLiteral("  signed in ") + email);
        return ScriptedResponse::json(200, Json{{"token", issue(email).toStdString()}, {"user", _profileOf(email)}});
    });
    // The new token goes to the user of the one sent. The old token stays in the list until newer
    // ones push it out.
    _tenant.route("POST", QStringLiteral("/refresh-token"), [issue, userOf](const RecordedRequest &r) {
        const QString email = userOf(bearerToken(r));
        return ScriptedResponse::json(200, Json{{"token", issue(email).toStdString()}});
    });
    _tenant.route("GET", QStringLiteral("/profile"), [this, userOf](const RecordedRequest &r) {
        return ScriptedResponse::json(200, _profileOf(userOf(bearerToken(r))));
    });
    // The tenant checks each request against the role of the user its token was given to.
    _tenant.signedInProfile = [this, userOf](const RecordedRequest &r) { return _profileOf(userOf(bearerToken(r))); };
    // Every tenant request but the sign-in needs a token this tenant gave.
    const QString tenantPrefix = QString::fromLatin1(test::FakeTenant::kApiPrefix) + QLatin1Char('/');
    const QString login = QString::fromLatin1(test::FakeTenant::kApiPrefix) + QStringLiteral("/login");
    // Returning nullopt lets the request go on to its route. Paths outside the tenant prefix pass
    // without a token, as does the sign-in, which is where a client gets its first one.
    _tenant.setGate([tenantPrefix, login, userOf](const RecordedRequest &r) -> std::optional<ScriptedResponse> {
        if (!r.path.startsWith(tenantPrefix) || r.path == login)
            return std::nullopt;
        if (!userOf(bearerToken(r)).isEmpty())
            return std::nullopt;
        return message(401, "Unauthenticated.");
    });
}

// The server's clock is never behind the wall clock, so a record made after a pause carries the
// time it was made, and new records today's date.
void DemoTenant::_catchUpClock()
{
    // Positive when the server is behind: server 10:00:00 and wall 10:05:00 give 300, and the
    // clock moves on by that. A clock that is ahead gives a negative number and is left alone, so
    // time does not run backwards here.
    const qint64 behind = QDateTime::fromString(_tenant.serverTime(), Qt::ISODateWithMs).secsTo(QDateTime::currentDateTimeUtc());
    if (behind > 0)
        _tenant.advanceTime(int(std::min<qint64>(behind, std::numeric_limits<int>::max())));
}

// A state file that cannot be read or understood is an error and not a reason to seed, since
// seeding would write over it. Only a missing file leads to a new shop.
bool DemoTenant::_loadOrSeed(QString *error)
{
    QFile file(statePath());
    // Remembered now, because save() creates the file further down.
    const bool known = file.exists();
    if (known) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read ") + statePath();
            return false;
        }
        const auto state = parseJson(file.readAll());
        if (!state || !state->is_object() || !state->value("owner_password", Json()).is_string()) {
            *error = statePath() + QStringLiteral(" is not a demo tenant state (move it away to start afresh)");
            return false;
        }
        _passwords.insert(ownerEmail(), valueText((*state)["owner_password"]));
        const Json cashier = state->value("cashier_password", Json());
        _passwords.insert(cashierEmail(), cashier.is_string() ? valueText(cashier) : randomText(12));
        // A password made just now has to reach the file, or the cashier would get a different one
        // at the next start.
        if (!cashier.is_string())
            _scheduleSave();
        for (const Json &t : state->value("tokens", Json::array())) {
            // A token of an earlier run without its user is the owner's.
            if (t.is_string())
                _tokens.append(qMakePair(valueText(t), ownerEmail()));
            else if (t.is_object() && t.value("token", Json()).is_string())
                _tokens.append(qMakePair(valueText(t["token"]), valueText(t.value("email", Json(kOwnerEmail)))));
        }
        _tenant.restoreState(state->value("tenant", Json::object()));
        // The number pools of an earlier run were kept beside the tenant.
        const Json pools = state->value("pools", Json());
        // Pools already in the tenant's bookkeeping win, so the older copy cannot set them back.
        if (pools.is_object() && !_tenant.bookkeeping().contains("number_pools"))
            _tenant.bookkeeping()["number_pools"] = pools;
    } else {
        _passwords.insert(ownerEmail(), randomText(12));
        _passwords.insert(cashierEmail(), randomText(12));
    }
    // For a restored shop this makes up the time the program was not running. For a new one it
    // sets the point from which the hour below is taken off: at 12:00:00 seeding starts at
    // 11:00:00, 300 records bring it to 11:05:00, and the second call returns it to 12:00:00.
    _catchUpClock();
    if (!known) {
        // Each stored record steps the server's clock a second on: the shop, some hundreds of
        // records, is stocked from an hour back, so what a user makes afterwards is stamped with
        // the time on the wall and not minutes ahead of it.
        _tenant.advanceTime(-3600);
        seedShop(_tenant);
        _catchUpClock();
        _log(QStringLiteral("seeded the demo shop in ") + statePath());
        // Saved at once and not through the timer, so that a folder that cannot be written fails
        // the start.
        if (!save()) {
            *error = QStringLiteral("cannot write ") + statePath();
            return false;
        }
    }
    // Replaces the profile set in _addSignIn(), which was built before the employees were loaded.
    _tenant.setProfile(_profileOf(ownerEmail()));
    return true;
}

// Also called directly, so it stops the timer first: a waiting save would only write the same
// state again. A failure is logged and returned, and the state in memory stays as it is.
bool DemoTenant::save()
{
    _saveTimer.stop();
    Json tokens = Json::array();
    for (const auto &[token, email] : _tokens)
        tokens.push_back(Json{{"token", token.toStdString()}, {"email", email.toStdString()}});
    // The two addresses are written but not read back; _loadOrSeed() takes them from ownerEmail()
    // and cashierEmail().
    const Json state{{"owner_email", kOwnerEmail},
                     {"owner_password", ownerPassword().toStdString()},
                     {"cashier_email", kCashierEmail},
                     {"cashier_password", cashierPassword().toStdString()},
                     {"tokens", tokens},
                     {"tenant", _tenant.state()}};
    // QSaveFile writes to a temporary file and replaces the real one only at commit(), so a
    // failure part way leaves the previous state whole.
    QSaveFile file(statePath());
    // The file holds the passwords and live tokens: for this user only.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(toJsonBytes(state)) < 0 || !file.commit()) {
        _log(QStringLiteral("DemoTenant: cannot write ") + statePath() + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

// Starting a timer that is already running restarts it, so several calls in one turn of the event
// loop lead to one save.
void DemoTenant::_scheduleSave()
{
    _saveTimer.start();
}

// The certificate and key only work as a pair, so if either file is missing both are made again.
bool DemoTenant::_ensureCertificate(QString *error)
{
    const QString cert = certificatePath();
    const QString key = QDir(_dir).filePath(QString::fromLatin1(kKeyFile));
    if (QFile::exists(cert) && QFile::exists(key))
        return true;
    QProcess openssl;
    // The arguments go as a list without a shell, so spaces in the folder's path do no harm.
    // -nodes leaves the key without a passphrase, as start() reads it without giving one. The
    // subjectAltName carries the IP address that clients compare with the host they connect to.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-sha256"), QStringLiteral("-days"), QStringLiteral("825"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1/O=velmora demo tenant"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    // Blocks for up to 60 seconds. waitForFinished() also returns false when openssl is not
    // installed; errorString() then tells why, as there is no error output.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl could not make the certificate: ")
                 + QString::fromLocal8Bit(openssl.readAllStandardError()).trimmed() + openssl.errorString();
        // Both files go, because a leftover pair from a failed run would pass the check at the top
        // the next time.
        QFile::remove(cert);
        QFile::remove(key);
        return false;
    }
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    _log(QStringLiteral("made the certificate ") + cert);
    return true;
}

} // namespace velmora::demo
