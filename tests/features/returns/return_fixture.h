#pragma once

// What the return tests share: a database copied from a migrated file, a manual clock at 15:30 local
// time on 5 March 2024, the fake tenant with its return endpoints signed in through the real
// clients, a connectivity monitor the test switches, the return store of the scope, a document pull
// service on the same database, and small writers of the rows a return names. Pushes are started
// by the tests, not by the engine's timer after an enqueue.

#include "../../core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/db/ledger_values.h"
#include "core/platform/clock.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/platform/uuid.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/returns/data/return_form_reader.h"
#include "features/returns/data/return_repository.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QTest>

#include <memory>
#include <vector>

namespace velmora::test {

// One line of a sale or a purchase invoice written straight to its table.
struct ReturnSourceLine {
    QString productId;
    double quantity = 1.0;
    double price = 0.0;
    double purchasePrice = 0.0; // a sale's unit cost
    double tax = 0.0;           // a sale line's tax, on top of its price
};

class ReturnFixture {
public:
    static inline const QString kTenant = QStringLiteral("alpha.velmora.test");
    static QDateTime start() { return QDateTime(QDate(2024, 3, 5), QTime(15, 30), Qt::LocalTime); }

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
        endpoints = std::make_unique<FakeReturnEndpoints>(*tenant);
        tenant->reserveNoNumbers();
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
        returns = scope->read(returnRepositoryProvider);
        return true;
    }

    void close()
    {
        pulls.reset();
        returns.reset();
        if (scope && scope->exists(appDatabaseProvider))
            QCoro::waitFor(scope->read(appDatabaseProvider)->close());
        db.reset();
        scope.reset();
        endpoints.reset();
        tenant.reset();
        env.reset();
    }

    // The document pulls, on this scope's database and tenant.
    DataSyncService &pull()
    {
        if (!pulls) {
            DataSyncService::Services services;
            services.tenantClient = scope->read(tenantClientProvider);
            services.database = Reader<std::shared_ptr<AppDatabase>>([s = scope.get()] { return s->read(appDatabaseProvider); });
            services.cursors = scope->read(syncTimestampsProvider);
            services.clock = clock;
            pulls = std::make_shared<DataSyncService>(std::move(services));
        }
        return *pulls;
    }

    // Wakes the watched queries of the tables a return test writes, as a write of the program would.
    void exec(const QString &sql, SqlArgs args = {}) const
    {
        result(db->customUpdate(sql, std::move(args),
                                {"contacts", "accounts", "products", "orders", "order_items", "purchase_invoices",
                                 "purchase_invoice_items", "purchase_returns", "sales_returns", "sync_queue"}));
    }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) const { return result(db->customSelect(sql, std::move(args)).get()); }
    QueryRow single(const QString &sql, SqlArgs args = {}) const { return result(db->customSelect(sql, std::move(args)).getSingle()); }
    qint64 count(const QString &from, SqlArgs args = {}) const
    {
        return single(QStringLiteral("SELECT COUNT(*) AS n FROM ") + from, std::move(args)).read<qint64>(u"n");
    }
    // The queue's entries that still owe the server a call, oldest first (a create sent at once is
    // queued with its rows and completed by the answer).
    std::vector<QueryRow> queue() const { return rows(QStringLiteral("SELECT * FROM sync_queue WHERE status <> 'completed' ORDER BY id")); }
    // Every entry, the completed ones too.
    std::vector<QueryRow> allEntries() const { return rows(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")); }
    static Json payloadOf(const QueryRow &entry) { return parseJson(entry.read<QString>(u"payload")).value_or(Json()); }
    double quantityOf(const QString &productId) const
    {
        return single(QStringLiteral("SELECT quantity FROM products WHERE id = ?"), {productId}).read<double>(u"quantity");
    }
    // The lines of the vouchers naming that return, as "<account> <debit> <credit>" in line order.
    QStringList voucherLines(const QString &returnRef) const
    {
        QStringList out;
        for (const QueryRow &r : rows(QStringLiteral("SELECT i.account_id, i.debit, i.credit FROM voucher_items i JOIN vouchers v "
                                                     "ON v.id = i.voucher_id WHERE v.return_ref = ? ORDER BY i.rowid"),
                                      {returnRef}))
            out << r.read<QString>(u"account_id") + QLatin1Char(' ') + QString::number(r.read<double>(u"debit")) + QLatin1Char(' ')
                       + QString::number(r.read<double>(u"credit"));
        return out;
    }

    // Pushes the queue through the real sync engine; a failed push fails the test.
    bool push() const
    {
        const auto o = outcome(scope->read(syncEngineProvider)->pushPending());
        if (o.failed())
            qWarning("push failed: %s", qPrintable(o.message));
        return !o.failed();
    }

    void addContact(const QString &id, std::optional<QString> serverId = std::nullopt) const
    {
        exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer, is_supplier, synced) VALUES (?, ?, ?, 1, 1, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), QString(QStringLiteral("Contact ") + id), serverId.has_value()});
    }
    void addProduct(const QString &id, double quantity, std::optional<QString> serverId = std::nullopt, double purchasePrice = 0.0,
                    std::optional<QString> code = std::nullopt) const
    {
        exec(QStringLiteral("INSERT INTO products (id, server_id, name, code, selling_price, purchase_price, quantity, synced) "
                            "VALUES (?, ?, ?, ?, 0, ?, ?, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), QString(QStringLiteral("Product ") + id),
              code ? SqlValue(*code) : SqlValue(), purchasePrice, quantity, serverId.has_value()});
    }
    // An account found by its role; the role is its id when none is given.
    void addAccount(const QString &role, std::optional<QString> serverId = std::nullopt, const QString &id = {}) const
    {
        const QString local = id.isEmpty() ? role : id;
        // One the server knows came with the chart's pull, which stores it synced: its balance is the
        // server's until something here moves it.
        exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, default_for, synced) "
                            "VALUES (?, ?, ?, ?, 'asset', 'debit', ?, ?)"),
             {local, serverId ? SqlValue(*serverId) : SqlValue(), local.toUpper(), QString(QStringLiteral("Account ") + local), role,
              qint64(serverId ? 1 : 0)});
    }
    void addInvoice(const QString &id, const QString &supplierId, std::optional<QString> serverId,
                    const std::vector<ReturnSourceLine> &lines, double total = 100.0) const
    {
        exec(QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, total, synced) "
                            "VALUES (?, ?, ?, ?, 'approved', ?, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), QString(QStringLiteral("PI-") + id), supplierId, total,
              serverId.has_value()});
        for (const ReturnSourceLine &l : lines) {
            exec(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                                "VALUES (?, ?, ?, ?, ?, ?)"),
                 {newUuidV4(), id, l.productId, l.quantity, l.price, l.quantity * l.price});
        }
    }
    void addOrder(const QString &id, std::optional<QString> customerId, std::optional<QString> serverId,
                  const std::vector<ReturnSourceLine> &lines, double amount = 100.0) const
    {
        exec(QStringLiteral("INSERT INTO orders (id, server_id, order_amount, customer_id, synced) VALUES (?, ?, ?, ?, ?)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), amount, customerId ? SqlValue(*customerId) : SqlValue(),
              serverId.has_value()});
        for (const ReturnSourceLine &l : lines) {
            exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, purchase_price, tax) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {newUuidV4(), id, l.productId, QString(QStringLiteral("Sold ") + l.productId), l.quantity, l.price, l.purchasePrice,
                  l.tax});
        }
    }

    static ReturnItemInput line(const QString &productId, double quantity, double unitPrice, double tax = 0.0, double purchasePrice = 0.0)
    {
        return ReturnItemInput{.productId = productId,
                               .productName = QStringLiteral("Product ") + productId,
                               .quantity = quantity,
                               .unitPrice = unitPrice,
                               .purchasePrice = purchasePrice,
                               .tax = tax};
    }

    QString createPurchase(NewPurchaseReturn draft) const
    {
        if (!draft.returnDate.isValid())
            draft.returnDate = start();
        return result(returns->createPurchaseReturn(std::move(draft)));
    }
    QString createSales(NewSalesReturn draft) const
    {
        if (!draft.returnDate.isValid())
            draft.returnDate = start();
        return result(returns->createSalesReturn(std::move(draft)));
    }

    std::unique_ptr<TestEnvironment> env;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<FakeTenant> tenant;
    std::unique_ptr<FakeReturnEndpoints> endpoints;
    std::shared_ptr<ConnectivityMonitor> monitor;
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<ReturnRepository> returns;
    std::shared_ptr<DataSyncService> pulls;
};

} // namespace velmora::test
