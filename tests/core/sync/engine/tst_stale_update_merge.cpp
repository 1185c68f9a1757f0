// An edit made offline on device A meets a newer copy on the tenant, written there by device B
// through the same routes a device sends its updates to. The tenant checks the version an update
// was made on, as a server does, and answers a stale one with its record; A merges field by field
// (what A's user changed keeps A's value, the rest takes B's), tells A's user where both changed
// the same field, and sends again by itself. Each case ends with the tenant, device A and a fresh
// device holding the typed values.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/push/sync_notices.h"
#include "features/contacts/data/contact_repository.h"
#include "features/hr/data/salary_repository.h"
#include "features/products/data/product_repository.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

class StaleUpdateMergeTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    // An update as device B's push sends it, made on the copy B holds.
    int sendAsDeviceB(const QByteArray &method, const QString &path, const Json &body)
    {
        std::shared_ptr<HttpClient> client = _f.scope().read(tenantClientProvider);
        HttpRequest request = method == "PUT" ? HttpRequest::put(path, body) : HttpRequest::post(path, body);
        return sendAndWait(client, request).status();
    }

    // Device A left alone on its clock, a second at a time (each second given a moment for the
    // work under way), until done() holds or `seconds` have passed: nothing here presses Sync Now.
    bool byItself(const std::function<bool()> &done, int seconds = 120)
    {
        for (int i = 0;; ++i) {
            QElapsedTimer spent;
            spent.start();
            do
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (spent.elapsed() < 250 && _f.engine()->isBusy());
            if (done())
                return true;
            if (i == seconds)
                return false;
            _f.clock().advance(1s);
        }
    }

    qint64 liveEntries()
    {
        return _f.column(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status IN ('pending', 'in_progress', 'failed')"))
            .value(0)
            .toLongLong();
    }

    Json record(const QString &store, const QString &serverId)
    {
        return _f.tenant().store(store).find(serverId.toLongLong()).value_or(Json::object());
    }

    QString serverIdOf(const QString &table, const QString &id)
    {
        return _f.column(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}).value(0);
    }

    // A fresh device on the same tenant: its pull is what every other device ends with.
    QStringList onFreshDevice(const QString &sql)
    {
        const Json held = _f.tenant().state();
        _f.stop();
        if (!_f.start({.serve = [held](FakeTenant &t) { t.restoreState(held); }}))
            return {QStringLiteral("the fresh device did not start")};
        _f.syncOnce();
        return _f.column(sql);
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.start({})); }
    void cleanup() { _f.stop(); }

    // A changes the phone offline while B changes the e-mail: both changes stand everywhere, and
    // nobody is told of a clash, as there is none.
    void phoneEditedOfflineKeepsTheEmailChangedElsewhere()
    {
        std::shared_ptr<ContactRepository> contacts = _f.scope().read(contactRepositoryProvider);
        ContactFields typed{.name = QStringLiteral("Salem"), .phone = QStringLiteral("+965 5555 1111"),
                            .email = QStringLiteral("salem@old.example"), .isCustomer = true};
        const QString id = result(contacts->create(typed));
        _f.syncOnce();
        const QString serverId = serverIdOf(QStringLiteral("contacts"), id);
        QVERIFY(!serverId.isEmpty());

        _f.setOnline(false);
        typed.phone = QStringLiteral("+965 5555 2222");
        finish(contacts->update(id, typed));
        QCOMPARE(sendAsDeviceB("PUT", QStringLiteral("/contacts/") + serverId,
                               Json{{"name_en", "Salem"}, {"name_ar", "Salem"}, {"phone", "+965 5555 1111"},
                                    {"email", "salem@new.example"}, {"address", nullptr}, {"is_customer", true},
                                    {"is_supplier", false}, {"is_employee", false}, {"tax_number", nullptr}, {"version", 1}}),
                 200);
        _f.setOnline(true);

        QVERIFY2(byItself([&] {
                     return liveEntries() == 0
                            && _f.column(QStringLiteral("SELECT email FROM contacts WHERE id = ?"), {id}) == QStringList{"salem@new.example"};
                 }),
                 "the merged update did not reach the tenant and come back by itself");
        const Json held = record(QStringLiteral("contacts"), serverId);
        QCOMPARE(jsonString(held["phone"]), QStringLiteral("+965 5555 2222"));
        QCOMPARE(jsonString(held["email"]), QStringLiteral("salem@new.example"));
        QCOMPARE(_f.column(QStringLiteral("SELECT phone FROM contacts WHERE id = ?"), {id}), QStringList{"+965 5555 2222"});
        QCOMPARE(SyncNotices::of(QStringLiteral("contact"), id), std::nullopt);
        QCOMPARE(onFreshDevice(QStringLiteral("SELECT phone || ' ' || email FROM contacts WHERE server_id = '") + serverId + "'"),
                 QStringList{"+965 5555 2222 salem@new.example"});
    }

    // A's merged update is accepted, and A's user edits the contact again before any pull has
    // brought the e-mail B gave it (the pulls of contacts fail meanwhile). The form shows what the
    // device holds: held back until the pull, the e-mail would go out again as none, under the
    // version the accepted update gave, and be lost on the tenant and every device.
    void anEditBeforeThePullKeepsWhatTheMergeTookFromTheServer()
    {
        std::shared_ptr<ContactRepository> contacts = _f.scope().read(contactRepositoryProvider);
        ContactFields typed{.name = QStringLiteral("Nasser"), .phone = QStringLiteral("+965 6000 1111"), .isCustomer = true};
        const QString id = result(contacts->create(typed));
        _f.syncOnce();
        const QString serverId = serverIdOf(QStringLiteral("contacts"), id);
        QVERIFY(!serverId.isEmpty());

        _f.setOnline(false);
        typed.phone = QStringLiteral("+965 6000 2222");
        finish(contacts->update(id, typed));
        QCOMPARE(sendAsDeviceB("PUT", QStringLiteral("/contacts/") + serverId,
                               Json{{"name_en", "Nasser"}, {"name_ar", "Nasser"}, {"phone", "+965 6000 1111"},
                                    {"email", "nasser@b.example"}, {"is_customer", true}, {"version", 1}}),
                 200);
        _f.tenant().setFailurePicker([](const RecordedRequest &r) -> std::optional<InjectedFailure> {
            if (r.method == "GET" && r.path == QLatin1String("/api/v1/contacts"))
                return InjectedFailure::withStatus(503);
            return std::nullopt;
        });
        _f.setOnline(true);
        QVERIFY2(byItself([&] { return liveEntries() == 0; }), "the merged update was not sent by itself");
        QCOMPARE(_f.column(QStringLiteral("SELECT email FROM contacts WHERE id = ?"), {id}), QStringList{"nasser@b.example"});

        typed.email = _f.column(QStringLiteral("SELECT email FROM contacts WHERE id = ?"), {id}).value(0);
        typed.phone = QStringLiteral("+965 6000 3333");
        finish(contacts->update(id, typed));
        _f.tenant().setFailurePicker(nullptr);
        _f.push();
        QVERIFY2(byItself([&] { return liveEntries() == 0; }),
                 qPrintable(QStringLiteral("the second edit was not sent by itself: ")
                            + _f.column(QStringLiteral("SELECT id || ' ' || status || ' ' || retry_count || ' ' || "
                                                       "IFNULL(error_message, '') FROM sync_queue WHERE status <> 'completed'"))
                                  .join(QStringLiteral("; "))));
        const Json held = record(QStringLiteral("contacts"), serverId);
        QCOMPARE(jsonString(held["phone"]), QStringLiteral("+965 6000 3333"));
        QCOMPARE(jsonString(held["email"]), QStringLiteral("nasser@b.example"));
        QCOMPARE(onFreshDevice(QStringLiteral("SELECT phone || ' ' || email FROM contacts WHERE server_id = '") + serverId + "'"),
                 QStringList{"+965 6000 3333 nasser@b.example"});
    }

    // Both changed the price: A's price, typed last, stands; A's user is told so in the sync log
    // and on the product, and the tenant and every device hold it.
    void priceEditedOnBothSidesKeepsTheOfflineOneAndSaysSo()
    {
        std::shared_ptr<ProductRepository> products = _f.scope().read(productRepositoryProvider);
        const QString id = result(products->create(QStringLiteral("TEA-1"), QStringLiteral("Tea"), std::nullopt, 10.0));
        _f.syncOnce();
        const QString serverId = serverIdOf(QStringLiteral("products"), id);
        QVERIFY(!serverId.isEmpty());

        _f.setOnline(false);
        finish(products->update(id, 12.5, 0.0, 0.0, 0.0, {.name = QStringLiteral("Tea"), .code = QStringLiteral("TEA-1")}));
        Json seen = record(QStringLiteral("products"), serverId);
        seen["selling_price"] = 15.25;
        seen["version"] = 1;
        QCOMPARE(sendAsDeviceB("POST", QStringLiteral("/product/update"), seen), 200);
        _f.setOnline(true);

        QVERIFY2(byItself([&] { return liveEntries() == 0 && record(QStringLiteral("products"), serverId)["selling_price"] == 12.5; }),
                 "the offline price did not reach the tenant by itself");
        const std::optional<QString> notice = SyncNotices::of(QStringLiteral("product"), id);
        QVERIFY(notice);
        QVERIFY2(notice->contains(QLatin1String("selling_price")) && notice->contains(QLatin1String("12.5"))
                     && notice->contains(QLatin1String("15.25")),
                 qPrintable(*notice));
        bool logged = false;
        for (const SyncLogEntry &entry : _f.scope().read(syncActivityProvider))
            logged = logged || entry.errorMessage.value_or(QString()).contains(QLatin1String("stands over 15.25"));
        QVERIFY2(logged, "the sync log does not say which price stands");
        QVERIFY(byItself([&] { return _f.column(QStringLiteral("SELECT selling_price FROM products WHERE id = ?"), {id}) == QStringList{"12.5"}; }));
        QCOMPARE(onFreshDevice(QStringLiteral("SELECT selling_price FROM products WHERE server_id = '") + serverId + "'"),
                 QStringList{"12.5"});
    }

    // One till edits a record twice, and the first edit's tries fail (the server away, or the
    // server took it and its answer was lost) and wait out their back-offs. The second edit must
    // not reach the server ahead of the first: sent first, it is overwritten when the first is
    // tried again and merged, and the older value stands on every device.
    void secondEditOnOneTillStandsOverTheRetriedFirst_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("dropAnswer");

        QTest::newRow("phone, server away") << QStringLiteral("contact") << false;
        QTest::newRow("phone, answer lost") << QStringLiteral("contact") << true;
        QTest::newRow("price, server away") << QStringLiteral("product") << false;
    }

    void secondEditOnOneTillStandsOverTheRetriedFirst()
    {
        QFETCH(QString, kind);
        QFETCH(bool, dropAnswer);
        const bool contact = kind == QLatin1String("contact");
        std::shared_ptr<ContactRepository> contacts = _f.scope().read(contactRepositoryProvider);
        std::shared_ptr<ProductRepository> products = _f.scope().read(productRepositoryProvider);
        ContactFields typed{.name = QStringLiteral("Omar"), .phone = QStringLiteral("+966 5100001"), .isCustomer = true};
        const QString id = contact ? result(contacts->create(typed))
                                   : result(products->create(QStringLiteral("TEA-1"), QStringLiteral("Tea"), std::nullopt, 10.0));
        _f.syncOnce();
        const QString table = contact ? QStringLiteral("contacts") : QStringLiteral("products");
        const QString serverId = serverIdOf(table, id);
        QVERIFY(!serverId.isEmpty());

        const QStringList values = contact ? QStringList{"+966 5220232", "+966 5654741"} : QStringList{"18.85", "6.05"};
        const auto edit = [&](const QString &value) {
            if (contact) {
                typed.phone = value;
                finish(contacts->update(id, typed));
            } else {
                finish(products->update(id, value.toDouble(), 0.0, 0.0, 0.0, {.name = QStringLiteral("Tea"), .code = QStringLiteral("TEA-1")}));
            }
        };
        // The second edit is made offline, between the first edit's tries, so that no push of the
        // engine's own meets it before the first try ends.
        const InjectedFailure failure = dropAnswer ? InjectedFailure::dropAfterHandling() : InjectedFailure::withStatus(503);
        const QString route = contact ? QStringLiteral("/api/v1/contacts/*") : QStringLiteral("/api/v1/product/update");
        _f.tenant().failNext(failure, route);
        edit(values[0]);
        _f.push();
        _f.setOnline(false);
        edit(values[1]);
        _f.setOnline(true);
        _f.tenant().failNext(failure, route);
        _f.clock().advance(11s);
        _f.push();

        QVERIFY2(byItself([&] { return liveEntries() == 0; }),
                 qPrintable(QStringLiteral("the edits were not sent by themselves: ")
                            + _f.column(QStringLiteral("SELECT id || ' ' || status || ' ' || retry_count || ' ' || "
                                                       "IFNULL(error_message, '') FROM sync_queue WHERE status <> 'completed'"))
                                  .join(QStringLiteral("; "))));
        const std::string column = contact ? "phone" : "selling_price";
        const Json held = record(table, serverId)[column];
        QCOMPARE(held.is_string() ? jsonString(held) : QString::number(held.get<double>()), values[1]);
        _f.syncOnce();
        const QString read = QStringLiteral("SELECT ") + QString::fromStdString(column) + QStringLiteral(" FROM ") + table;
        QCOMPARE(_f.column(read + QStringLiteral(" WHERE id = ?"), {id}), QStringList{values[1]});
        QCOMPARE(onFreshDevice(read + QStringLiteral(" WHERE server_id = '") + serverId + "'"), QStringList{values[1]});
    }

    // A's offline change of the base salary leaves the deductions B set (99.999) as they are: A's
    // update, made on the version before B's, is refused with the tenant's copy and merged.
    void salaryEditedOfflineKeepsTheDeductionsSetElsewhere()
    {
        std::shared_ptr<ContactRepository> contacts = _f.scope().read(contactRepositoryProvider);
        const QString employee = result(contacts->create({.name = QStringLiteral("Huda"), .isEmployee = true}));
        _f.syncOnce();
        std::shared_ptr<SalaryRepository> salaries = _f.scope().read(salaryRepositoryProvider);
        const SalaryTerms terms{Money::fromDouble(500.0, 3), Money::fromDouble(50.0, 3), Money::fromDouble(10.0, 3),
                                QStringLiteral("monthly")};
        const QString id = result(salaries->create(employee, terms));
        _f.syncOnce();
        const QString serverId = serverIdOf(QStringLiteral("employee_salaries"), id);
        QVERIFY(!serverId.isEmpty());

        _f.setOnline(false);
        SalaryTerms raised = terms;
        raised.baseSalary = Money::fromDouble(650.0, 3);
        finish(salaries->update(id, raised));
        QCOMPARE(sendAsDeviceB("POST", QStringLiteral("/hr/salary/update"), Json{{"id", serverId.toLongLong()}, {"deductions", 99.999}}), 200);
        _f.setOnline(true);

        QVERIFY2(byItself([&] { return liveEntries() == 0; }), "the offline edit was not sent by itself");
        const Json held = record(QStringLiteral("salaries"), serverId);
        QCOMPARE(held["basic_salary"].get<double>(), 650.0);
        QCOMPARE(held["deductions"].get<double>(), 99.999);
        QCOMPARE(held["allowances"].get<double>(), 50.0);
        _f.syncOnce();
        QCOMPARE(_f.column(QStringLiteral("SELECT base_salary || ' ' || deductions FROM employee_salaries WHERE id = ?"), {id}),
                 QStringList{"650.0 99.999"});
        QCOMPARE(onFreshDevice(QStringLiteral("SELECT base_salary || ' ' || deductions FROM employee_salaries WHERE server_id = '")
                               + serverId + "'"),
                 QStringList{"650.0 99.999"});
    }
};

VELMORA_TEST_GUILESS_MAIN(StaleUpdateMergeTest)
#include "tst_stale_update_merge.moc"
