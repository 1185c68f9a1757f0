// The party, HR and subscription pulls against the fake tenant on 127.0.0.1 and a real database
// file: roles with their module lists and their adoption by name; contacts matched to the ones made
// here and paged with the repeat guard; the user list handed to the user code; salary and
// attendance records with their cursors; partners and fixed assets with their purge; and the
// subscription lists with their links.
#include "core/db/database_test_support.h"
#include "core/auth/current_user_profile.h"
#include "core/platform/debug_log.h"
#include "features/users/data/user_repository.h"
#include "support/pull_fixture.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;

namespace {

QString roleIdText(const Json &value)
{
    return value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
}

QString apiPath(const char *path)
{
    return QString::fromLatin1(FakeTenant::kApiPrefix) + QLatin1String(path);
}

} // namespace

class PartyPullTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PullFixture> _pull;

    EntityPullService &service() { return *_serviceRef; }
    std::shared_ptr<EntityPullService> _serviceRef;

    // Every GET of the path (relative to the tenant base) answers the body.
    void serve(const char *path, Json body)
    {
        _pull->tenant().route("GET", QString::fromLatin1(path),
                              [body](const RecordedRequest &) { return ScriptedResponse::json(200, body); });
    }
    void exec(const QString &sql, SqlArgs args = {}) { _pull->exec(sql, std::move(args)); }
    QStringList column(const QString &sql, SqlArgs args = {}) { return _pull->column(sql, std::move(args)); }
    void run(QCoro::Task<void> task)
    {
        const auto o = outcome(std::move(task));
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }
    QString sinceOfLast(const char *path)
    {
        const QList<RecordedRequest> requests = _pull->tenant().requestsTo(apiPath(path));
        if (requests.isEmpty())
            return QStringLiteral("<no request>");
        const QUrlQuery &q = requests.last().query;
        return q.hasQueryItem(QStringLiteral("updated_since")) ? q.queryItemValue(QStringLiteral("updated_since"), QUrl::FullyDecoded)
                                                               : QStringLiteral("<none>");
    }
    void contact(const QString &id, const std::optional<QString> &serverId, const QString &name,
                 const std::optional<QString> &phone = {}, const std::optional<QString> &email = {})
    {
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, email) VALUES (?, ?, ?, ?, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), name, phone ? SqlValue(*phone) : SqlValue(),
              email ? SqlValue(*email) : SqlValue()});
    }

private Q_SLOTS:
    void init()
    {
        _pull = std::make_unique<PullFixture>();
        QVERIFY(_pull->start());
        _serviceRef = _pull->service();
        QVERIFY(_serviceRef);
    }

    void cleanup()
    {
        _serviceRef.reset();
        _pull.reset();
    }

    // ---- roles ----

    // What one server role becomes: the module list in compact JSON whatever form it came in, the
    // name made from the id when it has none, inactive only for the status 0, system only for id 1.
    void roleColumns_data()
    {
        QTest::addColumn<Json>("role");
        QTest::addColumn<QString>("stored"); // name | modules | active | is_system

        QTest::newRow("array of two texts") << Json{{"id", 5}, {"name", "Cashier"}, {"modules", {"pos", "orders"}}}
                                            << R"(Cashier|["pos","orders"]|1|0)";
        QTest::newRow("text holding an array") << Json{{"id", 5}, {"name", "Cashier"}, {"modules", R"([ "pos", "orders" ])"}}
                                               << R"(Cashier|["pos","orders"]|1|0)";
        QTest::newRow("plain word") << Json{{"id", 5}, {"name", "C"}, {"modules", "pos"}} << "C|[]|1|0";
        QTest::newRow("object") << Json{{"id", 5}, {"name", "C"}, {"modules", {{"pos", true}}}} << "C|[]|1|0";
        QTest::newRow("number") << Json{{"id", 5}, {"name", "C"}, {"modules", 3}} << "C|[]|1|0";
        QTest::newRow("no name, status 0") << Json{{"id", 7}, {"status", 0}} << "Role 7|[]|0|0";
        QTest::newRow("status text 0 stays active") << Json{{"id", 7}, {"name", "R"}, {"status", "0"}} << "R|[]|1|0";
        QTest::newRow("server role 1 is the system role") << Json{{"id", "1"}, {"name", "Admin"}, {"status", 1}} << "Admin|[]|1|1";
    }

    void roleColumns()
    {
        QFETCH(Json, role);
        QFETCH(QString, stored);
        serve("/role/list", Json{{"role", Json::array({role})}});
        run(service().syncRoles());
        QCOMPARE(column(QStringLiteral("SELECT name || '|' || modules || '|' || active || '|' || is_system FROM admin_roles "
                                       "WHERE server_id = ?"),
                        {roleIdText(role["id"])}),
                 QStringList{stored});
    }

    // A role made here is adopted by the first server role of its name, keeping its id; a second
    // role of that name adopts the next orphan; a row that was the system role under another id
    // loses the flag.
    void rolesMadeHereAreAdoptedByName()
    {
        exec(QStringLiteral("INSERT INTO admin_roles (id, name) VALUES ('r-a', 'Staff'), ('r-b', 'Staff'), ('r-c', 'Staff')"));
        exec(QStringLiteral("INSERT INTO admin_roles (id, server_id, name, is_system) VALUES ('r-old', '9', 'Old admin', 1)"));
        serve("/role/list", Json{{"data", Json::array({Json{{"id", 20}, {"name", "Staff"}, {"modules", {"pos"}}},
                                                       Json{{"id", 21}, {"name", "Staff"}},
                                                       Json{{"id", 9}, {"name", "Old admin"}}})}});
        _pull->setCursor(QStringLiteral("roles"), QStringLiteral("2026-01-01"));

        DebugLogCapture capture;
        run(service().syncRoles());
        QCOMPARE(column(QStringLiteral("SELECT id || ' ' || IFNULL(server_id, '-') || ' ' || modules || ' ' || synced || is_system "
                                       "FROM admin_roles ORDER BY id")),
                 (QStringList{R"(r-a 20 ["pos"] 10)", "r-b 21 [] 10", "r-c - [] 00", "r-old 9 [] 10"}));
        QVERIFY(capture.contains(QStringLiteral("syncRoles: reclaimed orphan role name=\"Staff\" → server_id=20")));
        QVERIFY(capture.contains(QStringLiteral("syncRoles: reclaimed orphan role name=\"Staff\" → server_id=21")));
    }

    // A role renamed here after its create went out (its server id is learnt only from a pull) is
    // adopted by the name its create carried; it keeps its new name and modules, unsynced, so its
    // queued change still goes out, and the users queued with it can name its server id.
    void aRoleRenamedBeforeItsFirstPullIsAdopted()
    {
        exec(QStringLiteral("INSERT INTO admin_roles (id, name, modules, synced) VALUES ('r-new', 'Senior cashier', '[\"pos\"]', 0), "
                            "('r-other', 'Cashier', '[]', 0)"));
        exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) VALUES "
                            "('role', 'r-new', 'create', '{\"name\":\"Cashier\",\"modules\":[]}', '/role/store', 'POST', 'completed')"));
        serve("/role/list", Json{{"data", Json::array({Json{{"id", 30}, {"name", "Cashier"}},
                                                       Json{{"id", 31}, {"name", "Cashier"}}})}});
        _pull->setCursor(QStringLiteral("roles"), QStringLiteral("2026-01-01"));
        run(service().syncRoles());
        // The role of that very name is adopted first; the renamed one takes the next.
        QCOMPARE(column(QStringLiteral("SELECT id || ' ' || IFNULL(server_id, '-') || ' ' || name || ' ' || modules || ' ' || synced "
                                       "FROM admin_roles ORDER BY id")),
                 (QStringList{R"(r-new 31 Senior cashier ["pos"] 0)", "r-other 30 Cashier [] 1"}));
    }

    // On a pull from scratch the roles the server no longer lists go; a role made here (never
    // pushed, so without a server id) stays even when the list is empty; a pull with a cursor
    // removes nothing. A full page of roles may be cut short: it removes nothing either.
    void unlistedRolesGoOnlyOnAPullFromScratch_data()
    {
        QTest::addColumn<bool>("fromScratch");
        QTest::addColumn<int>("listed");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("from scratch, empty list") << true << 0 << QStringList{"r-here"};
        QTest::newRow("from scratch, one listed") << true << 1 << QStringList{"r-here", "r-kept"};
        QTest::newRow("with a cursor") << false << 0 << QStringList{"r-gone", "r-here", "r-kept"};
        QTest::newRow("from scratch, a full page") << true << 500 << QStringList{"r-gone", "r-here", "r-kept"};
    }

    void unlistedRolesGoOnlyOnAPullFromScratch()
    {
        QFETCH(bool, fromScratch);
        QFETCH(int, listed);
        QFETCH(QStringList, left);

        exec(QStringLiteral("INSERT INTO admin_roles (id, server_id, name) VALUES ('r-kept', '3', 'Kept'), ('r-gone', '4', 'Gone'), "
                            "('r-here', NULL, 'Made here')"));
        Json list = Json::array();
        for (int i = 0; i < listed; ++i)
            list.push_back(Json{{"id", i == 0 ? 3 : 100 + i}, {"name", i == 0 ? "Kept" : "R"}, {"updated_at", "2026-02-01"}});
        serve("/role/list", Json{{"role", list}});
        if (!fromScratch)
            _pull->setCursor(QStringLiteral("roles"), QStringLiteral("2026-01-01"));

        run(service().syncRoles());
        QCOMPARE(column(QStringLiteral("SELECT id FROM admin_roles WHERE id LIKE 'r-%' ORDER BY id")), left);
        std::optional<QString> cursor;
        if (listed)
            cursor = QStringLiteral("2026-02-01");
        else if (!fromScratch)
            cursor = QStringLiteral("2026-01-01");
        QCOMPARE(_pull->cursor(QStringLiteral("roles")), cursor);
    }

    // ---- contacts ----

    // How a server contact finds the contact made here: its idempotency key, else the first of
    // phone, e-mail and name that it carries, and only among contacts without a server id.
    void contactMatchCascade_data()
    {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("adopts"); // the local contact it takes over; empty: a new one
        QTest::addColumn<QString>("phone");  // what is stored

        QTest::newRow("by idempotency key") << Json{{"id", 50}, {"name", "Other"}, {"idempotency_key", "key-1"}} << "c-key"
                                            << "<null>";
        QTest::newRow("by phone") << Json{{"id", 50}, {"name", "Other"}, {"phone", "0501"}} << "c-phone" << "0501";
        QTest::newRow("empty phone: by e-mail, the mobile unused")
            << Json{{"id", 50}, {"name", "Other"}, {"phone", ""}, {"mobile", "0501"}, {"email", "m@shop.test"}} << "c-mail" << "";
        QTest::newRow("no phone, no e-mail: by name") << Json{{"id", 50}, {"name", "Named"}} << "c-name" << "<null>";
        QTest::newRow("no phone: the mobile is the phone") << Json{{"id", 50}, {"name", "Other"}, {"mobile", "0501"}} << "c-phone"
                                                           << "0501";
        QTest::newRow("a phone that matches nothing is not tried further")
            << Json{{"id", 50}, {"name", "Named"}, {"phone", "0999"}, {"email", "m@shop.test"}} << "" << "0999";
        QTest::newRow("a linked contact is no candidate") << Json{{"id", 50}, {"name", "Other"}, {"phone", "0777"}} << "" << "0777";
    }

    void contactMatchCascade()
    {
        QFETCH(Json, row);
        QFETCH(QString, adopts);
        QFETCH(QString, phone);

        contact(QStringLiteral("c-key"), std::nullopt, QStringLiteral("Key"));
        exec(QStringLiteral("UPDATE contacts SET idempotency_key = 'key-1' WHERE id = 'c-key'"));
        contact(QStringLiteral("c-phone"), std::nullopt, QStringLiteral("Phone"), QStringLiteral("0501"));
        contact(QStringLiteral("c-mail"), std::nullopt, QStringLiteral("Mail"), std::nullopt, QStringLiteral("m@shop.test"));
        contact(QStringLiteral("c-name"), std::nullopt, QStringLiteral("Named"));
        contact(QStringLiteral("c-linked"), QStringLiteral("8"), QStringLiteral("Linked"), QStringLiteral("0777"));
        _pull->setCursor(QStringLiteral("contacts"), QStringLiteral("2026-01-01"));
        serve("/contacts", Json{{"contacts", Json::array({row})}});

        run(service().syncContacts());
        const QStringList linked = column(QStringLiteral("SELECT id || ' ' || IFNULL(phone, '<null>') || ' ' || synced FROM contacts "
                                                         "WHERE server_id = '50'"));
        QCOMPARE(linked.size(), 1);
        const QStringList parts = linked.front().split(u' ');
        if (adopts.isEmpty())
            QVERIFY2(!parts[0].startsWith(QLatin1String("c-")), qPrintable(linked.front()));
        else
            QCOMPARE(parts[0], adopts);
        QCOMPARE(parts[1], phone);
        QCOMPARE(parts[2], QStringLiteral("1"));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM contacts")), QStringList{adopts.isEmpty() ? "6" : "5"});

        // The next run finds it through the cache, whatever the row now carries.
        serve("/contacts", Json{{"contacts", Json::array({Json{{"id", 50}, {"name", "Renamed"}}})}});
        run(service().syncContacts());
        QCOMPARE(column(QStringLiteral("SELECT id FROM contacts WHERE server_id = '50'")), QStringList{parts[0]});
    }

    // What a server contact's columns become; the balance is the device's unless the server sends one.
    void contactColumns()
    {
        contact(QStringLiteral("c-1"), QStringLiteral("61"), QStringLiteral("Old"));
        exec(QStringLiteral("UPDATE contacts SET balance = 12.5, is_employee = 1, tax_number = 'T' WHERE id = 'c-1'"));
        contact(QStringLiteral("c-2"), QStringLiteral("62"), QStringLiteral("Old"));
        exec(QStringLiteral("UPDATE contacts SET balance = 3 WHERE id = 'c-2'"));
        _pull->setCursor(QStringLiteral("contacts"), QStringLiteral("2026-01-01"));
        serve("/contacts", Json{{"contacts", Json::array({
                                                 Json{{"id", 61}, {"name", {{"en", "Sam"}, {"ar", "سام"}}}, {"type", "customer"},
                                                      {"is_supplier", 1}, {"version", 3.0}, {"vat_number", "V-1"}},
                                                 Json{{"id", "62"}, {"contact_name", "Lina"}, {"balance", "x"}, {"version", "4"},
                                                      {"is_employee", true}, {"is_system", 1}},
                                                 Json{{"id", 63}, {"name", "New"}, {"balance", ""}},
                                             })}});

        run(service().syncContacts());
        QCOMPARE(column(QStringLiteral("SELECT server_id || '|' || name || '|' || is_customer || is_supplier || is_employee || is_system "
                                       "|| '|' || balance || '|' || IFNULL(tax_number, '<null>') || '|' || version FROM contacts "
                                       "ORDER BY server_id")),
                 (QStringList{"61|سام|1100|12.5|V-1|1", "62|Lina|0011|0.0|<null>|4", "63|New|0000|0.0|<null>|1"}));
    }

    // The contact list is read page by page: to the server's total, or while pages are full; a
    // server that sends the same page again stops the paging without a purge.
    void contactPaging_data()
    {
        QTest::addColumn<int>("firstPage");   // rows on page 1
        QTest::addColumn<int>("total");       // -1: none sent
        QTest::addColumn<bool>("repeats");    // page 2 is page 1 again
        QTest::addColumn<QStringList>("offsets");
        QTest::addColumn<bool>("purged");

        QTest::newRow("499 rows without a total") << 499 << -1 << false << QStringList{"1"} << true;
        QTest::newRow("500 rows without a total ask again") << 500 << -1 << false << QStringList{"1", "2", "3"} << true;
        QTest::newRow("a total of 1000") << 500 << 1000 << false << QStringList{"1", "2"} << true;
        QTest::newRow("a repeated page") << 500 << -1 << true << QStringList{"1", "2"} << false;
        QTest::newRow("an empty first page") << 0 << -1 << false << QStringList{"1"} << true;
    }

    void contactPaging()
    {
        QFETCH(int, firstPage);
        QFETCH(int, total);
        QFETCH(bool, repeats);
        QFETCH(QStringList, offsets);
        QFETCH(bool, purged);

        contact(QStringLiteral("c-gone"), QStringLiteral("9999"), QStringLiteral("Gone"));
        contact(QStringLiteral("c-here"), std::nullopt, QStringLiteral("Made here"));
        _pull->tenant().route("GET", QStringLiteral("/contacts"), [=](const RecordedRequest &r) {
            const int page = r.query.queryItemValue(QStringLiteral("offset")).toInt();
            const int pageIndex = repeats ? 1 : page;
            // Page 2 holds 500 more rows (ending a total of 1000), page 3 none.
            const int rows = pageIndex == 1 ? firstPage : pageIndex == 2 ? 500 : 0;
            Json list = Json::array();
            for (int i = 0; i < rows; ++i)
                list.push_back(Json{{"id", pageIndex * 1000 + i},
                                    {"name", QStringLiteral("C%1").arg(i).toStdString()},
                                    {"updated_at", QStringLiteral("2026-02-0%1").arg(pageIndex).toStdString()}});
            Json body{{"contacts", list}};
            if (total >= 0)
                body["total"] = total;
            return ScriptedResponse::json(200, body);
        });

        run(service().syncContacts());
        QStringList asked;
        for (const RecordedRequest &r : _pull->tenant().requestsTo(apiPath("/contacts"))) {
            QCOMPARE(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
            asked << r.query.queryItemValue(QStringLiteral("offset"));
        }
        QCOMPARE(asked, offsets);
        QCOMPARE(column(QStringLiteral("SELECT id FROM contacts WHERE id LIKE 'c-%' ORDER BY id")),
                 (purged ? QStringList{"c-here"} : QStringList{"c-gone", "c-here"}));
        const int stored = firstPage + (offsets.size() >= 2 && !repeats ? 500 : 0);
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE server_id IS NOT NULL AND id <> 'c-gone'")),
                 QStringList{QString::number(stored)});
        QCOMPARE(_pull->cursor(QStringLiteral("contacts")),
                 stored ? std::optional<QString>(stored > firstPage ? QStringLiteral("2026-02-02") : QStringLiteral("2026-02-01"))
                        : std::nullopt);
    }

    // A customer the server takes from this device while a pull from scratch reads the contact
    // list gets its server id meanwhile: the list may predate it, so the purge keeps it.
    void aContactLinkedWhileTheListIsReadStays()
    {
        contact(QStringLiteral("c-gone"), QStringLiteral("9999"), QStringLiteral("Gone"));
        _pull->tenant().route("GET", QStringLiteral("/contacts"), [this](const RecordedRequest &) {
            QTimer::singleShot(20, [this] { contact(QStringLiteral("c-new"), QStringLiteral("7001"), QStringLiteral("Linked meanwhile")); });
            return ScriptedResponse::json(200, Json{{"contacts", Json::array()}}, 300);
        });

        run(service().syncContacts());
        QCOMPARE(column(QStringLiteral("SELECT id FROM contacts WHERE id LIKE 'c-%' ORDER BY id")), QStringList{"c-new"});
    }

    // An incremental pull never deletes a contact.
    void anIncrementalContactPullDeletesNothing()
    {
        contact(QStringLiteral("c-gone"), QStringLiteral("9999"), QStringLiteral("Gone"));
        _pull->setCursor(QStringLiteral("contacts"), QStringLiteral("2026-01-01"));
        serve("/contacts", Json{{"contacts", Json::array()}});
        run(service().syncContacts());
        QCOMPARE(column(QStringLiteral("SELECT id FROM contacts")), QStringList{"c-gone"});
        QCOMPARE(sinceOfLast("/contacts"), QStringLiteral("2026-01-01"));
    }

    // A contact the cache still names but that was deleted here since is stored again rather than
    // lost in an update that finds no row.
    void aContactDeletedHereSinceIsStoredAgain()
    {
        serve("/contacts", Json{{"contacts", Json::array({Json{{"id", 70}, {"name", "Back"}, {"updated_at", "2026-02-01"}}})}});
        run(service().syncContacts());
        exec(QStringLiteral("DELETE FROM contacts"));
        run(service().syncContacts());
        QCOMPARE(column(QStringLiteral("SELECT server_id || ' ' || name || ' ' || synced FROM contacts")), QStringList{"70 Back 1"});
    }

    // ---- users, salaries, attendance ----

    // The user list goes to the user code, which finds each user's role among the pulled roles; the
    // profile step refreshes the signed-in user's profile.
    void theUserListReachesTheUserCodeAndTheProfileIsRefreshed()
    {
        _pull->tenant().setProfile(Json{{"id", 31}, {"f_name", "Sara"}, {"l_name", "Ali"}, {"role_id", 4}});
        serve("/role/list", Json{{"role", Json::array({Json{{"id", 4}, {"name", "Cashier"}, {"modules", {"pos"}}}})}});
        serve("/employee/list", Json{{"employees", Json::array({Json{{"id", 31}, {"f_name", "Sara"}, {"l_name", "Ali"},
                                                                      {"email", "sara@shop.test"}, {"role_id", 4}, {"status", 1}},
                                                                 Json{{"id", 32}, {"email", "omar@shop.test"}, {"role_id", 4}}})}});
        std::shared_ptr<UserRepository> users = _pull->scope().notifier(userRepositoryProvider);

        DebugLogCapture capture;
        run(service().syncRoles());
        run(service().syncCurrentUserProfile());
        run(service().syncEmployees());

        QTRY_COMPARE(_pull->scope().read(currentUserProfileProvider).name, QStringLiteral("Sara Ali"));
        QCOMPARE(_pull->scope().read(currentUserProfileProvider).roleId, std::optional<qint64>(4));
        const std::vector<AppUser> list = _pull->scope().read(userRepositoryProvider).users;
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(list[0].name, QStringLiteral("Sara Ali"));
        QCOMPARE(list[1].name, QStringLiteral("omar@shop.test"));
        QTRY_COMPARE(users->getRoleName(list[0].roleId), QStringLiteral("Cashier"));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 2 employees")));
    }

    // A refused request ends each of the three pulls with its line and no error for the caller.
    void aRefusedHrListIsOnlyLogged_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::newRow("employees") << "/employee/list" << "DataSync: employee sync failed: ";
        QTest::newRow("salaries") << "/hr/salary/list" << "DataSync: salary sync failed: ";
        QTest::newRow("attendance") << "/hr/attendance/list" << "DataSync: attendance sync failed: ";
    }

    void aRefusedHrListIsOnlyLogged()
    {
        QFETCH(QString, path);
        QFETCH(QString, line);
        _pull->tenant().route("GET", path, [](const RecordedRequest &) { return ScriptedResponse::json(404, Json{{"message", "no"}}); });
        DebugLogCapture capture;
        if (path.contains(QLatin1String("employee")))
            run(service().syncEmployees());
        else if (path.contains(QLatin1String("salary")))
            run(service().syncSalaries());
        else
            run(service().syncAttendance());
        QVERIFY2(!capture.lines().filter(line).isEmpty(), qPrintable(capture.lines().join(u'\n')));
    }

    // Salary set-ups: linked through the nested employee before "contact_id"; a new one whose
    // employee is not here is skipped, and the cursor moves to the newest stored row, or stays
    // when none was stored. An existing set-up whose employee cannot be resolved keeps its link.
    void salaryLinksAndCursor_data()
    {
        QTest::addColumn<bool>("withStoredRow");
        QTest::addColumn<QString>("cursor");
        QTest::newRow("every row skipped") << false << "2026-01-01";
        QTest::newRow("one row stored") << true << "2026-02-03";
    }

    void salaryLinksAndCursor()
    {
        QFETCH(bool, withStoredRow);
        QFETCH(QString, cursor);

        contact(QStringLiteral("c-7"), QStringLiteral("7"), QStringLiteral("Seven"));
        contact(QStringLiteral("c-9"), QStringLiteral("9"), QStringLiteral("Nine"));
        exec(QStringLiteral("INSERT INTO employee_salaries (id, server_id, contact_id, base_salary) VALUES ('s-old', '80', 'c-9', 1)"));
        _pull->setCursor(QStringLiteral("salaries"), QStringLiteral("2026-01-01"));
        Json list = Json::array({Json{{"id", 81}, {"contact_id", 404}, {"updated_at", "2026-02-09"}}});
        if (withStoredRow) {
            list.push_back(Json{{"id", 82}, {"employee", {{"id", 7}}}, {"contact_id", 9}, {"base_salary", 1500}, {"status", "inactive"},
                                {"updated_at", "2026-02-03"}});
            list.push_back(Json{{"id", 80}, {"admin_id", 555}, {"basic_salary", "2000"}, {"base_salary", 1}, {"allowances", 50},
                                {"payment_frequency", "weekly"}, {"created_at", "2026-02-02"}});
        }
        serve("/hr/salary/list", Json{{"salaries", list}});

        DebugLogCapture capture;
        run(service().syncSalaries());
        QCOMPARE(sinceOfLast("/hr/salary/list"), QStringLiteral("2026-01-01"));
        QCOMPARE(_pull->cursor(QStringLiteral("salaries")), std::optional<QString>(cursor));
        QVERIFY(capture.contains(QStringLiteral("DataSync.syncSalaries: skip 81 — contact (server id=404) not found locally")));
        if (!withStoredRow) {
            QVERIFY(capture.contains(QStringLiteral(
                "DataSync: salaries — no rows processed, keeping cursor at 2026-01-01 so FK-blocked items retry on next sync")));
            QVERIFY(capture.contains(QStringLiteral("DataSync: synced 0/1 salaries (delta=true)")));
            return;
        }
        QCOMPARE(column(QStringLiteral("SELECT server_id || ' ' || contact_id || ' ' || base_salary || ' ' || allowances || ' ' || "
                                       "payment_frequency || ' ' || active || synced FROM employee_salaries ORDER BY server_id")),
                 (QStringList{"80 c-9 2000.0 50.0 weekly 11", "82 c-7 1500.0 0.0 monthly 01"}));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 2/3 salaries (delta=true)")));
    }

    // Attendance: a record whose employee is not in the contact cache is skipped and holds the
    // cursor below it, so the next pull asks for it again; once all are stored the cursor moves to
    // the newest record.
    void attendanceCursorIsPinnedBySkippedRows()
    {
        contact(QStringLiteral("c-7"), QStringLiteral("7"), QStringLiteral("Seven"));
        _pull->setCursor(QStringLiteral("attendance"), QStringLiteral("2026-01-01"));
        Json list = Json::array();
        for (int i = 0; i < 10; ++i)
            list.push_back(Json{{"id", 900 + i},
                                {"admin_id", i == 4 ? 404 : 7},
                                {"date", "2026-02-10"},
                                {"check_in", "08:00"},
                                {"hours_worked", 8},
                                {"updated_at", QStringLiteral("2026-02-1%1").arg(i).toStdString()}});
        list[1].erase("date");
        serve("/hr/attendance/list", Json{{"records", list}});

        DebugLogCapture capture;
        run(service().syncAttendance());
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM attendances WHERE contact_id = 'c-7' AND synced = 1")), QStringList{"9"});
        QCOMPARE(_pull->cursor(QStringLiteral("attendance")), std::optional<QString>(QStringLiteral("2026-02-13")));
        QVERIFY(capture.contains(QStringLiteral("DataSync: attendance — 1 rows skipped (contact FK not synced); cursor pinned for retry")));
        QVERIFY(capture.contains(QStringLiteral("DataSync: synced 9/10 attendance records")));
        const QDateTime now = _pull->clock().now().toLocalTime();
        QCOMPARE(column(QStringLiteral("SELECT date || ' ' || status || ' ' || check_in || ' ' || hours_worked FROM attendances "
                                       "WHERE server_id IN ('900', '901') ORDER BY server_id")),
                 (QStringList{QString::number(QDateTime(QDate(2026, 2, 10), QTime(0, 0)).toSecsSinceEpoch()) + QStringLiteral(" present 08:00 8.0"),
                              QString::number(now.toSecsSinceEpoch()) + QStringLiteral(" present 08:00 8.0")}));

        // The employee comes; the next pull asks from below the skipped record, stores it and moves on.
        contact(QStringLiteral("c-404"), QStringLiteral("404"), QStringLiteral("Late"));
        service()._clearMaps();
        run(service().syncAttendance());
        QCOMPARE(sinceOfLast("/hr/attendance/list"), QStringLiteral("2026-02-13"));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM attendances")), QStringList{"10"});
        QCOMPARE(_pull->cursor(QStringLiteral("attendance")), std::optional<QString>(QStringLiteral("2026-02-19")));
    }

    // A record whose employee never comes is asked for a few times, then given up with a line, so
    // that it does not hold the cursor for good.
    void attendanceGivesUpOnAnEmployeeThatNeverComes()
    {
        contact(QStringLiteral("c-7"), QStringLiteral("7"), QStringLiteral("Seven"));
        _pull->setCursor(QStringLiteral("attendance"), QStringLiteral("2026-01-01"));
        serve("/hr/attendance/list", Json{{"records", Json::array({Json{{"id", 950}, {"admin_id", 7}, {"updated_at", "2026-02-10"}},
                                                                   Json{{"id", 951}, {"admin_id", 404}, {"updated_at", "2026-02-11"}},
                                                                   Json{{"id", 952}, {"admin_id", 7}, {"updated_at", "2026-02-12"}}})}});
        DebugLogCapture capture;
        for (int pull = 1; pull < 5; ++pull) {
            run(service().syncAttendance());
            QCOMPARE(_pull->cursor(QStringLiteral("attendance")), std::optional<QString>(QStringLiteral("2026-02-10")));
        }
        run(service().syncAttendance());
        QCOMPARE(_pull->cursor(QStringLiteral("attendance")), std::optional<QString>(QStringLiteral("2026-02-12")));
        QVERIFY2(capture.contains(QStringLiteral("DataSync: attendance 951 given up — employee (server id=404) still not on the device after 5 pulls")),
                 qPrintable(capture.lines().join(QLatin1Char('\n'))));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM attendances")), QStringList{"2"});
    }

    // A salary set-up waiting for its employee keeps the cursor below it, though a newer one was
    // stored: the server lists only what changed after the cursor.
    void salaryWaitingForItsEmployeeHoldsTheCursor()
    {
        contact(QStringLiteral("c-7"), QStringLiteral("7"), QStringLiteral("Seven"));
        _pull->setCursor(QStringLiteral("salaries"), QStringLiteral("2026-01-01"));
        serve("/hr/salary/list", Json{{"salaries", Json::array({Json{{"id", 81}, {"contact_id", 404}, {"updated_at", "2026-02-09"}},
                                                                 Json{{"id", 83}, {"contact_id", 7}, {"updated_at", "2026-02-12"}}})}});

        run(service().syncSalaries());
        QCOMPARE(column(QStringLiteral("SELECT server_id FROM employee_salaries")), QStringList{"83"});
        QCOMPARE(_pull->cursor(QStringLiteral("salaries")), std::optional<QString>(QStringLiteral("2026-01-01")));

        contact(QStringLiteral("c-404"), QStringLiteral("404"), QStringLiteral("Late"));
        service()._clearMaps();
        run(service().syncSalaries());
        QCOMPARE(sinceOfLast("/hr/salary/list"), QStringLiteral("2026-01-01"));
        QCOMPARE(column(QStringLiteral("SELECT server_id FROM employee_salaries ORDER BY server_id")), (QStringList{"81", "83"}));
        QCOMPARE(_pull->cursor(QStringLiteral("salaries")), std::optional<QString>(QStringLiteral("2026-02-12")));
    }

    // ---- partners ----

    // A full pull leaves exactly the listed partners among the linked ones; rows without times set
    // the cursor to the device's time; a refusal of 403 or 404 changes nothing.
    void partnersMirrorTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("listed") << 200;
        QTest::newRow("403") << 403;
        QTest::newRow("404") << 404;
    }

    void partnersMirrorTheList()
    {
        QFETCH(int, status);
        exec(QStringLiteral("INSERT INTO partners (id, server_id, name, join_date) VALUES ('p-1', '1', 'One', 100), "
                            "('p-gone', '2', 'Gone', NULL), ('p-here', NULL, 'Made here', NULL)"));
        const Json list{{"partners", Json::array({Json{{"id", 1}, {"name", "One"}, {"join_date", "soon"}, {"ownership_percentage", "40"}},
                                                  Json{{"id", 3}, {"ownership_percentage", "x"}},
                                                  Json{{"id", 4}, {"name", "Four"}, {"join_date", "2025-05-01"}, {"status", "inactive"}}})}};
        _pull->tenant().route("GET", QStringLiteral("/partner/list"),
                              [status, list](const RecordedRequest &) { return ScriptedResponse::json(status, list); });

        run(service().syncPartners());
        if (status != 200) {
            QCOMPARE(column(QStringLiteral("SELECT id FROM partners ORDER BY id")), (QStringList{"p-1", "p-gone", "p-here"}));
            QCOMPARE(_pull->cursor(QStringLiteral("partners")), std::nullopt);
            return;
        }
        QCOMPARE(column(QStringLiteral("SELECT server_id || '|' || name || '|' || ownership_percentage || '|' || IFNULL(join_date, '-') "
                                       "|| '|' || status || '|' || synced FROM partners WHERE server_id IS NOT NULL ORDER BY server_id")),
                 // A join date that reads as no date leaves the device's.
                 (QStringList{"1|One|40.0|100|active|1", "3||0.0|-|active|1",
                              QStringLiteral("4|Four|0.0|%1|inactive|1").arg(QDateTime(QDate(2025, 5, 1), QTime(0, 0)).toSecsSinceEpoch())}));
        QCOMPARE(column(QStringLiteral("SELECT id FROM partners WHERE id LIKE 'p-%' ORDER BY id")), (QStringList{"p-1", "p-here"}));
        QCOMPARE(_pull->cursor(QStringLiteral("partners")), std::optional<QString>(SyncTimestamps::cursorText(_pull->clock().now())));
    }

    // A partner listed twice in one answer is one row (the unique server id would otherwise fail
    // the whole answer).
    void aPartnerListedTwiceIsStoredOnce()
    {
        serve("/partner/list", Json{{"partners", Json::array({Json{{"id", 5}, {"name", "First"}}, Json{{"id", 5}, {"name", "Again"}}})}});
        run(service().syncPartners());
        QCOMPARE(column(QStringLiteral("SELECT server_id || ' ' || name FROM partners")), QStringList{"5 Again"});
    }

    // ---- fixed assets ----

    // What the server leaves out of an asset is completed with the defaults of a new one.
    void fixedAssetColumns_data()
    {
        QTest::addColumn<Json>("asset");
        QTest::addColumn<QString>("stored"); // price|salvage|current|life|method|status|purchase date is now

        QTest::newRow("only id and name") << Json{{"id", 1}, {"name", "Van"}} << "0.0|0.0|0.0|60|straight_line|active|1";
        QTest::newRow("price without current value") << Json{{"id", 1}, {"name", "Van"}, {"purchase_price", 1200}}
                                                     << "1200.0|0.0|1200.0|60|straight_line|active|1";
        QTest::newRow("life 36.9") << Json{{"id", 1}, {"name", "Van"}, {"useful_life_months", 36.9}, {"purchase_date", "2025-01-01"}}
                                   << "0.0|0.0|0.0|36|straight_line|active|0";
        QTest::newRow("life as an integer text") << Json{{"id", 1}, {"name", "Van"}, {"useful_life_months", "48"}}
                                                 << "0.0|0.0|0.0|48|straight_line|active|1";
        QTest::newRow("life as other text") << Json{{"id", 1}, {"name", "Van"}, {"useful_life_months", "long"}}
                                            << "0.0|0.0|0.0|60|straight_line|active|1";
        QTest::newRow("the server's figures") << Json{{"id", 1}, {"name", "Van"}, {"purchase_price", "900"}, {"salvage_value", 100},
                                                      {"current_value", 500}, {"depreciation_method", "declining_balance"},
                                                      {"status", "disposed"}}
                                              << "900.0|100.0|500.0|60|declining_balance|disposed|1";
    }

    void fixedAssetColumns()
    {
        QFETCH(Json, asset);
        QFETCH(QString, stored);
        serve("/asset/list", Json{{"assets", Json::array({asset})}});
        run(service().syncFixedAssets());
        const qint64 now = _pull->clock().now().toSecsSinceEpoch();
        QCOMPARE(column(QStringLiteral("SELECT purchase_price || '|' || salvage_value || '|' || current_value || '|' || "
                                       "useful_life_months || '|' || depreciation_method || '|' || status || '|' || "
                                       "(purchase_date = ?) FROM fixed_assets WHERE server_id = '1'"),
                        {now}),
                 QStringList{stored});
    }

    // A full pull leaves exactly the listed assets among the linked ones; rows without times leave
    // the cursor unset; an update without a purchase date takes the time of the pull.
    void fixedAssetsMirrorTheList()
    {
        exec(QStringLiteral("INSERT INTO fixed_assets (id, server_id, name, purchase_date, purchase_price, current_value) VALUES "
                            "('a-1', '1', 'Old', 100, 5, 5), ('a-gone', '2', 'Gone', 100, 1, 1), ('a-here', NULL, 'Here', 100, 1, 1)"));
        serve("/asset/list", Json{{"data", Json::array({Json{{"id", 1}, {"name", {{"en", "Van"}, {"ar", "شاحنة"}}}},
                                                        Json{{"id", 3}, {"name", "Desk"}, {"name_ar", "مكتب"}}})}});

        run(service().syncFixedAssets());
        QCOMPARE(column(QStringLiteral("SELECT id FROM fixed_assets WHERE id LIKE 'a-%' ORDER BY id")), (QStringList{"a-1", "a-here"}));
        QCOMPARE(column(QStringLiteral("SELECT server_id || ' ' || name || ' ' || name_ar || ' ' || (purchase_date = ?) FROM fixed_assets "
                                       "WHERE server_id IS NOT NULL ORDER BY server_id"),
                        {_pull->clock().now().toSecsSinceEpoch()}),
                 (QStringList{"1 Van شاحنة 1", "3 Desk مكتب 1"}));
        QCOMPARE(_pull->cursor(QStringLiteral("fixed_assets")), std::nullopt);
    }

    // ---- subscriptions ----

    // A tenant without the module, an HTML page, a JSON text and an answer with both list keys.
    void subscriptionAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("stored");

        const QByteArray both = R"({"data":[{"id":1,"subscription_number":"S-1"}],"subscriptions":[{"id":2}]})";
        QTest::newRow("404") << 404 << QByteArray("application/json") << QByteArray("{}")
                             << "DataSync: customer_subscriptions not available (404)" << QStringList{};
        QTest::newRow("500") << 500 << QByteArray("application/json") << QByteArray("{}")
                             << "DataSync: customer_subscriptions sync failed: " << QStringList{};
        QTest::newRow("html page") << 200 << QByteArray("text/html") << QByteArray(" \n<html>Login</html>") << "" << QStringList{};
        QTest::newRow("json sent as text") << 200 << QByteArray("text/plain") << both << "DataSync: synced 1 customer subscriptions"
                                           << QStringList{"1 S-1"};
        QTest::newRow("a list that is no list") << 200 << QByteArray("application/json") << QByteArray(R"({"data":{"id":1}})")
                                                << "DataSyncService: error syncing customer_subscriptions: " << QStringList{};
        // Each row is written on its own: the one before the fault stays.
        QTest::newRow("an amount that is no number")
            << 200 << QByteArray("application/json")
            << QByteArray(R"({"subscriptions":[{"id":1,"subscription_number":"S-1"},{"id":2,"amount":"12"},{"id":3}]})")
            << "DataSyncService: error syncing customer_subscriptions: " << QStringList{"1 S-1"};
    }

    void subscriptionAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, line);
        QFETCH(QStringList, stored);

        _pull->tenant().route("GET", QStringLiteral("/subscriptions"), [=](const RecordedRequest &) {
            ScriptedResponse answer = ScriptedResponse::text(status, body);
            answer.headers.clear();
            answer.withHeader("Content-Type", contentType);
            return answer;
        });
        DebugLogCapture capture;
        run(service().syncCustomerSubscriptions());
        QCOMPARE(column(QStringLiteral("SELECT server_id || ' ' || subscription_number FROM customer_subscriptions")), stored);
        if (line.isEmpty())
            QVERIFY2(capture.lines().filter(QStringLiteral("customer")).isEmpty(), qPrintable(capture.lines().join(u'\n')));
        else
            QVERIFY2(!capture.lines().filter(line).isEmpty(), qPrintable(capture.lines().join(u'\n')));
    }

    // A subscription whose plan was not pulled is stored unlinked and linked by a later run that
    // has it; the invoice keeps the server's voucher ids as they came; a second run over the same
    // answers inserts nothing.
    void subscriptionLinksAreMadeOnceTheirTargetsAreHere()
    {
        contact(QStringLiteral("c-5"), QStringLiteral("5"), QStringLiteral("Customer"));
        serve("/subscriptions/types", Json{{"types", Json::array({Json{{"id", 10}, {"name", {{"en", "Gold"}, {"ar", "ذهبي"}}},
                                                                      {"is_active", 1}, {"default_amount", 99.5}, {"sort_order", 2}}})}});
        serve("/subscriptions", Json{{"subscriptions", Json::array({Json{{"id", 20}, {"subscription_type_id", 10}, {"contact_id", "5"},
                                                                         {"amount", 99.5}, {"custom_fields", {{"seats", 3}}},
                                                                         {"start_date", "2026-01-01"}}})}});
        serve("/subscriptions/invoices", Json{{"data", Json::array({Json{{"id", 30}, {"subscription_id", 20}, {"voucher_id", 42},
                                                                        {"paid_at", "not a date"}}})}});

        // The plans are not here yet.
        run(service().syncCustomerSubscriptions());
        QCOMPARE(column(QStringLiteral("SELECT '[' || subscription_type_id || '] ' || contact_id || ' ' || custom_fields || ' ' || "
                                       "IFNULL(end_date, '-') || ' ' || (next_billing_date = ?) FROM customer_subscriptions"),
                        {_pull->clock().now().toSecsSinceEpoch()}),
                 QStringList{R"([] c-5 {"seats":3} - 1)"});

        for (int pass = 0; pass < 2; ++pass) {
            run(service().syncSubscriptionTypes());
            run(service().syncCustomerSubscriptions());
            run(service().syncSubscriptionInvoices());
        }
        QCOMPARE(column(QStringLiteral("SELECT name || ' ' || name_ar || ' ' || is_active || ' ' || sort_order || ' ' || synced "
                                       "FROM subscription_types")),
                 QStringList{"Gold ذهبي 1 2 1"});
        const QString typeId = column(QStringLiteral("SELECT id FROM subscription_types")).value(0);
        const QString subscriptionId = column(QStringLiteral("SELECT id FROM customer_subscriptions")).value(0);
        QCOMPARE(column(QStringLiteral("SELECT subscription_type_id FROM customer_subscriptions")), QStringList{typeId});
        QCOMPARE(column(QStringLiteral("SELECT subscription_id || ' ' || voucher_id || ' ' || IFNULL(paid_at, '-') || ' ' || status "
                                       "FROM subscription_invoices")),
                 QStringList{subscriptionId + QStringLiteral(" 42 - pending")});
        QCOMPARE(column(QStringLiteral("SELECT (SELECT COUNT(*) FROM subscription_types) || (SELECT COUNT(*) FROM customer_subscriptions) "
                                       "|| (SELECT COUNT(*) FROM subscription_invoices)")),
                 QStringList{"111"});
    }
};

VELMORA_TEST_GUILESS_MAIN(PartyPullTest)
#include "tst_party_pull.moc"
