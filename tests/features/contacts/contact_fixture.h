#pragma once

// What the contact tests share: a database copied from a migrated file, a manual clock at 15:30
// local time on 5 March 2024, the fake tenant with its contact endpoints signed in through the real
// clients, a connectivity monitor the test switches, the contact and statement stores of the scope,
// and small writers of the rows a statement is built from. Pushes are started by the tests, not by
// the engine's timer after an enqueue.

#include "../../core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/db/ledger_values.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/platform/uuid.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/contacts/data/contact_repository.h"
#include "features/contacts/data/contact_statement_repository.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QTest>

#include <memory>
#include <vector>

namespace velmora::test {

// One line of a voucher written straight to the table.
struct FixtureLine {
    QString account;
    double debit = 0.0;
    double credit = 0.0;
    std::optional<QString> description;
};

// A voucher written straight to the table, approved unless told otherwise.
struct FixtureVoucher {
    QString id;
    QString contactId;
    QString type = QStringLiteral("JV");
    QDateTime date;
    std::vector<FixtureLine> lines;
    double total = 0.0;
    QString status = QStringLiteral("approved");
    std::optional<QString> description;
    std::optional<QString> reverseOf;
    std::optional<QString> orderId;
};

class ContactFixture {
public:
    static inline const QString kTenant = QStringLiteral("alpha.velmora.test");
    static QDateTime start() { return QDateTime(QDate(2024, 3, 5), QTime(15, 30), Qt::LocalTime); }
    static QDateTime on(int month, int day, int hour = 10) { return QDateTime(QDate(2024, month, day), QTime(hour, 0), Qt::LocalTime); }

    // False, with the reason logged, when the database could not be copied or the tenant did not
    // start or sign in.
    bool open()
    {
        env = std::make_unique<TestEnvironment>();
        if (!copyMigratedDatabase())
            return false;
        clock = std::make_shared<ManualClock>(start().toUTC());
        tenant = std::make_unique<FakeTenant>();
        if (!tenant->start())
            return false;
        endpoints = std::make_unique<FakeContactEndpoints>(*tenant);
        tenant->route("POST", QStringLiteral("/sync/log"),
                      [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        monitor = std::make_shared<ConnectivityMonitor>();
        monitor->setOnline(true);
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            apiSettingsProvider.overrideWithValue(tenant->apiSettings()),
            connectivityMonitorProvider.overrideWithValue(monitor),
        });
        if (!QTest::qWaitFor([this] { return !scope->read(authStateProvider).isLoading; }))
            return false;
        finish(scope->notifier(authStateProvider)->setAuth(kTenant, QStringLiteral("tok-1")));
        scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        db = scope->read(appDatabaseProvider);
        contacts = scope->read(contactRepositoryProvider);
        statements = scope->read(contactStatementRepositoryProvider);
        return true;
    }

    void close()
    {
        if (scope && scope->exists(appDatabaseProvider))
            QCoro::waitFor(scope->read(appDatabaseProvider)->close());
        contacts.reset();
        statements.reset();
        db.reset();
        scope.reset();
        endpoints.reset();
        tenant.reset();
        env.reset();
    }

    // Wakes the watched queries of the tables a contact test writes, as a write of the program would.
    void exec(const QString &sql, SqlArgs args = {}) const
    {
        result(db->customUpdate(sql, std::move(args), {"contacts", "accounts", "vouchers", "voucher_items", "orders", "sync_queue"}));
    }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) const { return result(db->customSelect(sql, std::move(args)).get()); }
    QueryRow single(const QString &sql, SqlArgs args = {}) const { return result(db->customSelect(sql, std::move(args)).getSingle()); }
    // The queue's entries that still owe the server a call, oldest first (a create sent at once is
    // queued with its rows and completed by the answer).
    std::vector<QueryRow> queue() const { return rows(QStringLiteral("SELECT * FROM sync_queue WHERE status <> 'completed' ORDER BY id")); }
    // Every entry, the completed ones too.
    std::vector<QueryRow> allEntries() const { return rows(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")); }
    QueryRow contactRow(const QString &id) const { return single(QStringLiteral("SELECT * FROM contacts WHERE id = ?"), {id}); }
    static Json payloadOf(const QueryRow &entry) { return parseJson(entry.read<QString>(u"payload")).value_or(Json()); }

    // Pushes the queue through the real sync engine; a failed push fails the test.
    bool push() const
    {
        const auto o = outcome(scope->read(syncEngineProvider)->pushPending());
        if (o.failed())
            qWarning("push failed: %s", qPrintable(o.message));
        return !o.failed();
    }

    void addContact(const QString &id, const QString &name, std::optional<QString> serverId = std::nullopt, bool customer = true,
                    bool supplier = false) const
    {
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer, is_supplier, synced) VALUES (?, ?, ?, ?, ?, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), name, customer, supplier, serverId.has_value()});
    }
    void addAccount(const QString &id, std::optional<QString> defaultFor = std::nullopt) const
    {
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES (?, ?, ?, 'asset', 'debit', ?)"),
             {id, id.toUpper(), QString(QStringLiteral("Account ") + id), defaultFor ? SqlValue(*defaultFor) : SqlValue()});
    }
    // The receivable and payable control accounts and the cash and sales accounts beside them.
    void addChart() const
    {
        addAccount(QStringLiteral("ar"), AccountRole::accountsReceivable);
        addAccount(QStringLiteral("ap"), AccountRole::accountsPayable);
        addAccount(QStringLiteral("cash"));
        addAccount(QStringLiteral("sales"));
    }
    void addVoucher(const FixtureVoucher &v) const
    {
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, contact_id, description, total_amount, "
                            "voucher_date, reverse_of_id, order_id, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
             {v.id, v.id.toUpper(), v.type, v.status, v.contactId, v.description ? SqlValue(*v.description) : SqlValue(), v.total,
              v.date, v.reverseOf ? SqlValue(*v.reverseOf) : SqlValue(), v.orderId ? SqlValue(*v.orderId) : SqlValue()});
        for (const FixtureLine &line : v.lines) {
            exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
                                "VALUES (?, ?, ?, '', ?, ?, ?)"),
                 {newUuidV4(), v.id, line.account, line.debit, line.credit,
                  line.description ? SqlValue(*line.description) : SqlValue()});
        }
    }

    std::unique_ptr<TestEnvironment> env;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<FakeTenant> tenant;
    std::unique_ptr<FakeContactEndpoints> endpoints;
    std::shared_ptr<ConnectivityMonitor> monitor;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<ContactRepository> contacts;
    std::shared_ptr<ContactStatementRepository> statements;
};

} // namespace velmora::test
