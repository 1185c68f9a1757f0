// The tenant of the tests (and of the demo) answers every request the program can make. The
// requests are read out of the program's own sources when the test runs: every path literal of the
// code that talks to the server (the ui folders, the shell and the router hold screen routes), put
// together where a path is built from parts ("/contacts/" + id + "/statement"), with the method
// the code names beside it, and the list paths and update paths of the synced-entity descriptions.
// A request added to the program without its route on the tenant fails here.
#include "core/api/http_client.h"
#include "support/fake_tenant.h"
#include "support/fake_tenant_roles.h"
#include "support/test_main.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <memory>
#include <set>

using namespace velmora;
using namespace velmora::test;

namespace {

struct Request {
    QByteArray method; // empty when the code does not say
    QString path;      // "/contacts/{id}/statement"; {…} stands for one segment
    bool central = false;
    QString where;
};

bool operator<(const Request &a, const Request &b)
{
    return std::tie(a.central, a.path, a.method) < std::tie(b.central, b.path, b.method);
}

// Literals of those folders that are no requests: the bases, the live channel's path and files.
const QStringList kNotRequests{
    QStringLiteral("/api/v1"),          QStringLiteral("/api/central"),
    QStringLiteral("/app/"),            QStringLiteral("/preferences.ini"),
    QStringLiteral("/products_export_"), QStringLiteral("/products_import_template.csv"),
    QStringLiteral("/translations"),    QStringLiteral("/proc/self/fd/%d"),
};

// Requests the program puts together from parts the scan does not join (an action appended by its
// name, a report's name and a line's id), under the pattern the scan finds for them.
const std::map<QString, std::vector<Request>> kCompleted{
    {QStringLiteral("/vouchers/{id}"),
     {{"PUT", QStringLiteral("/vouchers/{id}")},
      {"POST", QStringLiteral("/vouchers/{id}/approve")},
      {"POST", QStringLiteral("/vouchers/{id}/reverse")},
      {"POST", QStringLiteral("/vouchers/{id}/cancel")}}},
    {QStringLiteral("/report/{id}/{id}/line"),
     {{"PATCH", QStringLiteral("/report/sold-goods/{id}/line")}, {"PATCH", QStringLiteral("/report/purchased-goods/{id}/line")}}},
};

// A source with its comments dropped and each string literal replaced by "\x01<n>\x01", n its
// index among the literals.
struct Scanned {
    QString code;
    QStringList literals;
};

Scanned scan(const QString &s)
{
    Scanned out;
    const auto marker = [&out](const QString &literal) {
        out.code += QChar(1) + QString::number(out.literals.size()) + QChar(1);
        out.literals << literal;
    };
    // Views, not copies: the scan looks at every character of every source.
    const QStringView v(s);
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (v.mid(i, 2) == QLatin1String("//")) {
            i = s.indexOf(QLatin1Char('\n'), i);
            if (i < 0)
                break;
        } else if (v.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? s.size() : end + 2;
        } else if (c == QLatin1Char('R') && v.mid(i + 1, 1) == QLatin1String("\"") && (i == 0 || !s[i - 1].isLetterOrNumber())) {
            const qsizetype open = s.indexOf(QLatin1Char('('), i + 2);
            const QString close = QLatin1Char(')') + s.mid(i + 2, open - i - 2) + QLatin1Char('"');
            const qsizetype end = s.indexOf(close, open);
            marker(s.mid(open + 1, end - open - 1));
            i = end + close.size();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != c)
                j += s[j] == QLatin1Char('\\') ? 2 : 1;
            if (c == QLatin1Char('"'))
                marker(s.mid(i + 1, j - i - 1));
            else
                out.code += s.mid(i, j - i + 1);
            i = j + 1;
        } else {
            out.code += c;
            ++i;
        }
    }
    return out;
}

// Whether a folder holds code that talks to the server (screens, the shell and the router hold
// the program's own routes, which look alike).
bool talksToTheServer(const QString &relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'));
    if (parts.size() < 3 || parts.contains(QStringLiteral("ui")))
        return false;
    return parts[1] != QLatin1String("shared") && !(parts[1] == QLatin1String("core") && parts[2] == QLatin1String("router"));
}

QByteArray methodIn(const Scanned &s, qsizetype at, qsizetype statementStart, qsizetype statementEnd)
{
    const QString statement = s.code.mid(statementStart, statementEnd - statementStart);
    static const QRegularExpression markerRe(QStringLiteral("\x01(\\d+)\x01"));
    for (auto m = markerRe.globalMatch(statement); m.hasNext();) {
        const QString literal = s.literals.value(m.next().captured(1).toInt());
        if (QStringList{QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT"), QStringLiteral("PATCH"),
                        QStringLiteral("DELETE")}
                .contains(literal))
            return literal.toLatin1();
    }
    static const QRegularExpression named(QStringLiteral("\\bk(Get|Post|Put|Patch|Delete)\\b"));
    if (const auto m = named.match(statement); m.hasMatch())
        return m.captured(1).toUpper().toLatin1();
    static const QRegularExpression call(QStringLiteral("\\b(get|post|put|patch|del)\\s*\\(\\s*(QStringLiteral\\s*\\(\\s*)?$"));
    if (const auto m = call.match(s.code.mid(std::max<qsizetype>(0, at - 80), at - std::max<qsizetype>(0, at - 80))); m.hasMatch())
        return m.captured(1) == QLatin1String("del") ? QByteArray("DELETE") : m.captured(1).toUpper().toLatin1();
    return {};
}

// The requests one source file makes.
void requestsOfSource(const QString &file, const QString &relative, std::set<Request> &out)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const Scanned s = scan(QString::fromUtf8(f.readAll()));
    static const QRegularExpression pathRe(QStringLiteral("^/[a-z][a-z0-9_-]*(/[A-Za-z0-9_.%{}-]*)*$"));
    static const QRegularExpression markerRe(QStringLiteral("\x01(\\d+)\x01"));
    // "<prefix>" + expression + "<suffix>": the expression (no literal in it) is one segment, and
    // one more for each '/' joined in.
    static const QRegularExpression joined(
        QStringLiteral("^\\s*\\)?\\s*\\+([^\x01;]*?)\\+\\s*(?:QString(?:Literal)?\\s*\\(|QLatin1String\\s*\\()?\\s*\x01(\\d+)\x01"));
    std::set<int> suffixes; // literals taken as the end of a path put together
    std::vector<std::pair<int, qsizetype>> paths;
    for (auto m = markerRe.globalMatch(s.code); m.hasNext();) {
        const auto match = m.next();
        const int index = match.captured(1).toInt();
        if (pathRe.match(s.literals[index]).hasMatch() && !kNotRequests.contains(s.literals[index]))
            paths.push_back({index, match.capturedEnd()});
    }
    for (const auto &[index, end] : paths) {
        const qsizetype at = s.code.lastIndexOf(QChar(1), end - 2);
        static const QRegularExpression boundary(QStringLiteral("[;{}]"));
        const qsizetype statementStart = s.code.lastIndexOf(boundary, at) + 1;
        qsizetype statementEnd = s.code.indexOf(QLatin1Char(';'), end);
        if (statementEnd < 0)
            statementEnd = s.code.size();
        QString path = s.literals[index];
        if (path.endsWith(QLatin1String("%LOCAL_")))
            path.chop(int(qstrlen("%LOCAL_")));
        if (path.endsWith(QLatin1Char('/'))) {
            const auto tail = joined.match(s.code.mid(end, statementEnd - end));
            const int suffix = tail.hasMatch() ? tail.captured(2).toInt() : -1;
            if (suffix >= 0 && pathRe.match(s.literals[suffix]).hasMatch()) {
                const int holes = 1 + int(tail.captured(1).count(QLatin1String("'/'")));
                QStringList segments(holes, QStringLiteral("{id}"));
                path += segments.join(QLatin1Char('/')) + s.literals[suffix];
                suffixes.insert(suffix);
            } else {
                path += QStringLiteral("{id}");
            }
        }
        const QString statement = s.code.mid(statementStart, statementEnd - statementStart);
        out.insert({methodIn(s, at, statementStart, statementEnd), path, statement.contains(QLatin1String("central")),
                    relative});
    }
    // A literal used as a path's end is not a request of its own there.
    for (auto it = out.begin(); it != out.end();) {
        bool suffixOnly = false;
        for (int suffix : suffixes)
            suffixOnly = suffixOnly || (it->path == s.literals[suffix] && it->where == relative);
        it = suffixOnly ? out.erase(it) : std::next(it);
    }
}

// The requests an entity description makes: its lists ("path /brand/list") and the update a create
// overtaken on the wire becomes ("update POST /brand/update").
void requestsOfDescription(const QString &file, const QString &relative, std::set<Request> &out)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    static const QRegularExpression listRe(QStringLiteral("^\\s+path\\s+(/\\S+)"));
    static const QRegularExpression updateRe(QStringLiteral("^\\s+update\\s+([A-Z]+)\\s+(/\\S+)"));
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (const auto m = listRe.match(line); m.hasMatch())
            out.insert({"GET", m.captured(1), false, relative});
        if (const auto m = updateRe.match(line); m.hasMatch())
            out.insert({m.captured(1).toLatin1(), m.captured(2), false, relative});
    }
}

std::set<Request> scanRequests()
{
    std::set<Request> out;
    const QString root = qEnvironmentVariable("VELMORA_SOURCE_DIR");
    if (root.isEmpty())
        return out;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.sync")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = file.mid(root.size() + 1);
        if (file.endsWith(QLatin1String(".sync")))
            requestsOfDescription(file, relative, out);
        else if (talksToTheServer(relative))
            requestsOfSource(file, relative, out);
    }
    std::set<Request> completed;
    for (auto r = out.begin(); r != out.end();) {
        const auto more = kCompleted.find(r->path);
        if (more == kCompleted.end()) {
            ++r;
            continue;
        }
        for (Request c : more->second) {
            c.where = r->where;
            completed.insert(c);
        }
        // The pattern stays a request of its own too when the code names a method for it.
        r = r->method.isEmpty() ? out.erase(r) : std::next(r);
    }
    out.insert(completed.begin(), completed.end());
    return out;
}

// The sources do not change while the tests run: they are read once.
const std::set<Request> &programRequests()
{
    static const std::set<Request> requests = scanRequests();
    return requests;
}

} // namespace

class TenantCoverageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeTenant> _tenant;

    // Every store with records 1000 and 1001 in it, so a path that names one by id finds it: what
    // is left is a route the tenant lacks.
    static const Json &seeded()
    {
        static const Json state = seedState();
        return state;
    }
    static Json seedState()
    {
        FakeTenant tenant;
        const Json stores = tenant.state()["stores"];
        for (auto it = stores.begin(); it != stores.end(); ++it) {
            for (int i = 0; i < 2; ++i) {
                tenant.store(QString::fromStdString(it.key()))
                    .create(Json{{"name", "Coverage"},
                                 {"status", "draft"},
                                 {"year", 2026},
                                 {"month", 1},
                                 {"items", Json::array({Json{{"id", 1000}, {"product_id", 1000}, {"quantity", 1}}})}});
            }
        }
        return tenant.state();
    }

private Q_SLOTS:
    void cleanupTestCase()
    {
        // Stores are made when first named and never dropped: as many now as in the seeded state
        // means no request made one, so every row met the stores a tenant of its own would hold.
        if (_tenant)
            QCOMPARE(_tenant->state()["stores"].size(), seeded()["stores"].size());
        _tenant.reset();
    }

    // The scan itself is checked, so an empty or broken scan cannot pass the test below.
    void theSourcesNameTheRequestsTheyMake()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("VELMORA_SOURCE_DIR"), "VELMORA_SOURCE_DIR names no source folder");
        const std::set<Request> &requests = programRequests();
        QVERIFY2(requests.size() > 100, qPrintable(QString::number(requests.size())));
        const auto has = [&requests](const QByteArray &method, const QString &path, bool central = false) {
            return std::any_of(requests.begin(), requests.end(),
                               [&](const Request &r) { return r.method == method && r.path == path && r.central == central; });
        };
        QVERIFY(has("POST", QStringLiteral("/sync/batch")));
        QVERIFY(has("GET", QStringLiteral("/hr/attendance/list")));
        QVERIFY(has("PUT", QStringLiteral("/contacts/{id}")));
        QVERIFY(has(QByteArray(), QStringLiteral("/warehouses/{id}/stock")));
        QVERIFY(has("POST", QStringLiteral("/currency/update-rate/{id}")));
        QVERIFY(has("POST", QStringLiteral("/vouchers/{id}/approve")));
        QVERIFY(has("POST", QStringLiteral("/check-subdomain"), true));
        QVERIFY(std::none_of(requests.begin(), requests.end(), [](const Request &r) {
            return r.path == QLatin1String("/approve") || r.path == QLatin1String("/dashboard") || r.path.startsWith(QLatin1String("/api/"));
        }));
    }

    void theTenantAnswersEveryRequest_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("central");
        for (const Request &r : programRequests()) {
            const QString name = (r.method.isEmpty() ? QStringLiteral("ANY") : QString::fromLatin1(r.method)) + QLatin1Char(' ')
                                 + (r.central ? QStringLiteral("central ") : QString()) + r.path + QStringLiteral(" (") + r.where
                                 + QLatin1Char(')');
            QTest::newRow(qPrintable(name)) << r.method << r.path << r.central;
        }
    }
    void theTenantAnswersEveryRequest()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, central);
        const Json &state = seeded();
        // One tenant serves every row: each request below starts from the seeded state, which is
        // all a request can change, so a row sees what a tenant of its own would show it.
        if (!_tenant) {
            _tenant = std::make_unique<FakeTenant>();
            QVERIFY(_tenant->start());
        }
        FakeTenant &tenant = *_tenant;
        const ApiSettings settings = tenant.apiSettings();
        HttpClientOptions options;
        options.baseUrl = central ? settings.centralBase : settings.tenantBase(tenant.hostAndPort());
        options.headers = {qMakePair(QByteArray("Accept"), QByteArray("application/json"))};
        const auto client = HttpClient::create(options);
        QString concrete = path;
        concrete.replace(QRegularExpression(QStringLiteral("\\{[^}]*\\}")), QStringLiteral("1000"));

        const QList<QByteArray> methods =
            method.isEmpty() ? QList<QByteArray>{"GET", "POST", "PUT", "PATCH", "DELETE"} : QList<QByteArray>{method};
        QStringList answers;
        for (const QByteArray &m : methods) {
            tenant.restoreState(state);
            HttpRequest request;
            request.method = m;
            request.path = concrete;
            if (m == "GET")
                request.query = {{QStringLiteral("id"), QStringLiteral("1000")}};
            else
                request.body = Json{{"id", 1000}, {"stock_take_id", 1000}, {"product_id", 1000}, {"period", "2026-01"}};
            const HttpOutcome outcome = sendAndWait(client, request);
            answers << QString::fromLatin1(m) + QLatin1Char(' ') + QString::number(outcome.status());
            if (outcome.status() != 404 && outcome.status() != 0)
                return;
        }
        QFAIL(qPrintable(QStringLiteral("the tenant has no route for ") + concrete + QStringLiteral(": ") + answers.join(QStringLiteral(", "))));
    }

    // The tenant checks the sender's role on every request the program can make: each has a rule
    // of its own (an open one where every signed-in user may make it), so a request added to the
    // program cannot slip past the check unseen.
    void everyRequestHasARoleRule_data()
    {
        QTest::addColumn<QString>("path");
        for (const Request &r : programRequests()) {
            if (!r.central)
                QTest::newRow(qPrintable(r.path + QStringLiteral(" (") + r.where + QLatin1Char(')'))) << r.path;
        }
    }
    void everyRequestHasARoleRule()
    {
        QFETCH(QString, path);
        QVERIFY2(tenantRoleRuleFor(path), qPrintable(QStringLiteral("no role rule covers ") + path));
    }
};

VELMORA_TEST_GUILESS_MAIN(TenantCoverageTest)
#include "tst_tenant_coverage.moc"
