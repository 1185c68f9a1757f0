// Documents the server refused for good: the mark and the rollback. The sale rolled back here is
// recorded by the real order service (offline, so it books its local voucher and queues itself)
// in a database copied from a migrated file, and the rollback must give back exactly what it took.
#include "core/db/ledger_values.h"
#include "core/platform/platform_providers.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/engine/sync_providers.h"
#include "features/pos/data/order_service.h"
#include "support/document_pull_fixture.h"
#include "support/recording_pull.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Runs rejected-document rollback and marking against a real database and checks the rows left
// behind. Before each test, or each data row of one, init() starts the fixture offline and seeds
// products, stock and accounts, and cleanup() tears it down. The sale tests record an order
// through the order service, call the pull service's rollback and compare text snapshots of the
// tables; the others insert documents directly and check single rows. Nothing carries over between
// runs, so each test may reuse ids such as 'd-1'.
class DocumentRejectionTest : public QObject {
    Q_OBJECT

    DocumentPullFixture _f;
    // Kept as a member so that the instance set offline in init() is the one the scope is given;
    // cleanup() drops it after the fixture has stopped.
    std::shared_ptr<ConnectivityMonitor> _monitor;

    std::shared_ptr<AppDatabase> db() { return _f.db(); }
    void exec(const QString &sql, SqlArgs args = {}) { _f.exec(sql, std::move(args)); }
    QueryRow single(const QString &sql, SqlArgs args = {}) { return _f.single(sql, std::move(args)); }
    // The argument is pasted after FROM, so it can be a bare table name or a table with its own
    // WHERE clause.
    qint64 count(const QString &from)
    {
        // The texts come from the test itself.
        return single(QStringLiteral("SELECT COUNT(*) AS n FROM ") + from).read<qint64>(u"n");
    }
    // Every account is stored as type 'asset', revenue and cost included; the accounts differ in
    // code, role and nature. The new row names no balance, so it starts at the column's default.
    void addAccount(const QString &id, const QString &code, const QString &role, const QString &nature)
    {
        // The values follow the column order, nature before default_for, which is the reverse of
        // the order of the two parameters.
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, synced) VALUES (?, ?, ?, 'asset', ?, ?, 1)"),
             {id, code, QString(QStringLiteral("Account ") + code), nature, role});
    }
    // Writes the entry straight into the table rather than through the queue's DAO. Payload and
    // endpoint are dummies: the tests look only at which entries remain.
    void queue(const QString &type, const QString &entityId)
    {
        exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) "
                            "VALUES (?, ?, 'update', '{}', '/x', 'PUT')"),
             {type, entityId});
    }

    // Everything a sale touches, one line per row, without the synced flags and times a sale and
    // its rollback both write.
    QStringList snapshot()
    {
        // Two snapshots are compared as lists, position by position, so the rows must come out in
        // the same order each time; hence the ORDER BY in each query that lists rows.
        QStringList out;
        const auto add = [&](const QString &sql) {
            for (const QueryRow &row : result(db()->customSelect(sql).get())) {
                QStringList cells;
                // Cells are written as SQL literals, so a text keeps its quotes and a line reads
                // 'sync_queue' 0. The tests look up lines by exactly this form when they build the
                // expected list.
                for (int i = 0; i < row.size(); ++i)
                    cells << row.at(i).toSqlLiteral();
                out << cells.join(u' ');
            }
        };
        add(QStringLiteral("SELECT 'product', id, quantity FROM products ORDER BY id"));
        add(QStringLiteral("SELECT 'variant', id, quantity FROM product_variants ORDER BY id"));
        add(QStringLiteral("SELECT 'stock', warehouse_id, product_id, variant_id, quantity FROM warehouse_stocks ORDER BY product_id"));
        // Balances are floating point, and adding then subtracting an amount can leave a tiny
        // remainder. Rounding to six places keeps that from showing up as a difference.
        add(QStringLiteral("SELECT 'account', id, ROUND(current_balance, 6) FROM accounts ORDER BY id"));
        // These tables add one line each with their row count. A change inside a row, such as a
        // server id set on an order, does not show here, only rows added or removed.
        for (const char *table : {"orders", "order_items", "vouchers", "voucher_items", "sync_queue"})
            add(QStringLiteral("SELECT '") + QString::fromLatin1(table) + QStringLiteral("', COUNT(*) FROM ") + QString::fromLatin1(table));
        return out;
    }

    // Two boxes of 12 teas and two red shirts from the main warehouse, queued with its local
    // voucher as the device is offline. Yields the order's id.
    QString recordSale()
    {
        CartItem tea;
        tea.productId = QStringLiteral("p-tea");
        tea.productName = QStringLiteral("Tea");
        tea.price = Money::fromMinor(3000);
        tea.purchasePrice = Money::fromMinor(100);
        tea.quantity = 2.0;
        tea.unitId = QStringLiteral("u-box");
        tea.unitName = QStringLiteral("Box");
        // Stock is kept in pieces while the line is sold in boxes: 2 boxes × 12 takes 24 teas,
        // from 50 to 26 on the product and from 40 to 16 in the warehouse.
        tea.conversionFactor = 12.0;
        tea.warehouseId = QStringLiteral("w-main");
        CartItem shirt;
        shirt.productId = QStringLiteral("p-shirt");
        // The sale of a variant lowers three figures by 2: v-red from 10 to 8, the product's total
        // from 15 to 13 and the warehouse row for v-red from 6 to 4.
        shirt.variantId = QStringLiteral("v-red");
        shirt.productName = QStringLiteral("Shirt");
        shirt.variantName = QStringLiteral("Red");
        shirt.price = Money::fromMinor(2000);
        shirt.purchasePrice = Money::fromMinor(800);
        shirt.quantity = 2.0;
        shirt.warehouseId = QStringLiteral("w-main");
        // The amount equals the cart's total in minor units: 2 × 3000 for the tea and 2 × 2000 for
        // the shirts make 10000.
        auto placed = outcome(_f.scope->read(orderServiceProvider)->placeOrder(CartState{{tea, shirt}}, Money::fromMinor(10000)));
        // QVERIFY returns without a value when it fails, so it can't be used in a function that
        // returns a string. The failure is printed and an empty id returned, which each caller
        // checks before going on.
        if (placed.failed())
            qWarning("the sale failed: %s", qPrintable(placed.message));
        return placed.failed() ? QString() : placed.value->id;
    }

private Q_SLOTS:
    void init()
    {
        _monitor = std::make_shared<ConnectivityMonitor>();
        // Set before the scope starts, so the order service finds the device offline from the
        // outset and books its own voucher, which the rollback tests need.
        _monitor->setOnline(false);
        QVERIFY(_f.start({.overrides = {
                              connectivityMonitorProvider.overrideWithValue(_monitor),
                              dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(std::make_shared<RecordingPull>())),
                          }}));
        // Clears the queue's callback, so that the entries a sale queues set nothing further going
        // and stay in the table for the tests to count.
        _f.scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;

        // Product and warehouse quantities differ on purpose in the checks they allow: 50 against
        // 40 for tea and 10 against 6 for the red shirt, so a figure restored from the wrong table
        // would show.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES ('p-tea', 'Tea', 30, 50)"));
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES ('p-shirt', 'Shirt', 20, 15)"));
        // The two variants add up to the product's 15. v-blue is never sold, so its 5 must stay
        // the same throughout.
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity) VALUES ('v-red', 'p-shirt', 'Red', 10)"));
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity) VALUES ('v-blue', 'p-shirt', 'Blue', 5)"));
        exec(QStringLiteral("INSERT INTO units (id, name) VALUES ('u-box', 'Box')"));
        exec(QStringLiteral("INSERT INTO warehouses (id, name, code) VALUES ('w-main', 'Main', 'M')"));
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES ('s-tea', 'w-main', 'p-tea', 40)"));
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) "
                            "VALUES ('s-red', 'w-main', 'p-shirt', 'v-red', 6)"));
        addAccount(QStringLiteral("a-cash"), QStringLiteral("1111"), AccountRole::mainCash, AccountNature::debit);
        addAccount(QStringLiteral("a-sales"), QStringLiteral("4100"), AccountRole::salesRevenue, AccountNature::credit);
        addAccount(QStringLiteral("a-cogs"), QStringLiteral("5100"), AccountRole::cogs, AccountNature::debit);
        addAccount(QStringLiteral("a-inv"), QStringLiteral("1300"), AccountRole::inventory, AccountNature::debit);
    }

    void cleanup()
    {
        // The fixture goes first, as its scope was started with the monitor as an override.
        _f.stop();
        _monitor.reset();
    }

    // The refused sale goes with its lines, its voucher and every queued entry of it and of its
    // voucher; products, variants (and the varied product's total), warehouse stock and account
    // balances are as before the sale.
    void rolledBackSaleGivesBackWhatItTook()
    {
        // Taken before the sale, when the orders, vouchers and queue are still empty; the counts
        // of 0 are what the expected list starts from.
        const QStringList before = snapshot();
        const QString order = recordSale();
        QVERIFY(!order.isEmpty());
        QCOMPARE(count(QStringLiteral("vouchers WHERE order_id = '") + order + QStringLiteral("'")), qint64(1));
        const QString voucher = single(QStringLiteral("SELECT id FROM vouchers WHERE order_id = ?"), {order}).read<QString>(u"id");
        // An entry of another type that points at the sale's voucher. It must go too, so the
        // rollback can't look for entries of type 'voucher' alone.
        queue(QStringLiteral("mc_receipt"), voucher);
        // Same type as the refused sale but another id. It is the one entry that must survive,
        // which catches a rollback that clears the queue by type.
        queue(QStringLiteral("order"), QStringLiteral("another-order"));
        // Shows that the sale really took stock, 50 - 24 = 26 and 15 - 2 = 13. Without this, a
        // sale that changed nothing would also pass the comparison below.
        QCOMPARE(single(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-tea'")).read<double>(u"quantity"), 26.0);
        QCOMPARE(single(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-shirt'")).read<double>(u"quantity"), 13.0);

        const auto done = outcome(_f.service->rollbackRejectedEntity(QStringLiteral("order"), order));
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QStringList expected = before;
        // The one difference allowed from the state before the sale is the entry for
        // 'another-order', so the queue's count goes from 0 to 1.
        expected.replace(expected.indexOf(QStringLiteral("'sync_queue' 0")), QStringLiteral("'sync_queue' 1"));
        const QStringList after = snapshot();
        QVERIFY2(after == expected, qPrintable(after.join(u'\n') + QStringLiteral("\n---\n") + expected.join(u'\n')));
        QCOMPARE(count(QStringLiteral("sync_queue WHERE entity_id = 'another-order'")), qint64(1));
    }

    // A rollback undoes only what the device did: a sale that holds a server id is the server's and
    // stays with its stock and money, and a pulled voucher naming a local sale is the server's.
    void rollbackLeavesWhatTheServerHolds_data()
    {
        QTest::addColumn<bool>("serverOwned");
        QTest::newRow("the sale holds a server id") << true;
        QTest::newRow("a pulled voucher names the sale") << false;
    }
    void rollbackLeavesWhatTheServerHolds()
    {
        QFETCH(bool, serverOwned);
        const QStringList before = snapshot();
        const QString order = recordSale();
        QVERIFY(!order.isEmpty());
        // Stands for a voucher that came from the server: it has a server_id, unlike the sale's
        // own, but names the same order. A rollback that deletes by order_id alone would take it
        // as well.
        exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date, status, order_id) "
                            "VALUES ('v-pulled', '77', 'RV-77', 'RV', 0, 'approved', ?)"),
             {order});
        // The line debits cash by 40, but no balance is changed along with it. If the rollback
        // wrongly took this line back, a-cash would be off by 40 in the final comparison.
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit) "
                            "VALUES ('vl-pulled', 'v-pulled', 'a-cash', '', 40)"));
        if (serverOwned)
            exec(QStringLiteral("UPDATE orders SET server_id = 'S-9' WHERE id = ?"), {order});
        // Taken after the pulled voucher is in, so it counts that voucher as well as the sale's
        // own; both must still be there when the server owns the sale.
        const QStringList held = snapshot();

        const auto done = outcome(_f.service->rollbackRejectedEntity(QStringLiteral("order"), order));
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("vouchers WHERE id = 'v-pulled'")), qint64(1));
        QCOMPARE(count(QStringLiteral("voucher_items WHERE voucher_id = 'v-pulled'")), qint64(1));
        // The lookahead keeps each line that does not start with 'sync_queue', so this test makes
        // no demand on what happens to the queued entries.
        const QStringList after = snapshot().filter(QRegularExpression(QStringLiteral("^(?!'sync_queue')")));
        if (serverOwned) {
            const QStringList expected = held.filter(QRegularExpression(QStringLiteral("^(?!'sync_queue')")));
            QVERIFY2(after == expected, qPrintable(after.join(u'\n') + QStringLiteral("\n---\n") + expected.join(u'\n')));
        } else {
            // The sale's own voucher, stock and balances go back; the pulled voucher stays.
            QStringList expected = before.filter(QRegularExpression(QStringLiteral("^(?!'sync_queue')")));
            // Before the sale there were no vouchers, so the one left is the pulled voucher, and
            // the one voucher line left is its line.
            expected.replace(expected.indexOf(QStringLiteral("'vouchers' 0")), QStringLiteral("'vouchers' 1"));
            expected.replace(expected.indexOf(QStringLiteral("'voucher_items' 0")), QStringLiteral("'voucher_items' 1"));
            QVERIFY2(after == expected, qPrintable(after.join(u'\n') + QStringLiteral("\n---\n") + expected.join(u'\n')));
        }
    }

    // A refused return goes with the voucher it booked for itself, its booking taken back; a
    // voucher the server holds for it stays.
    void rolledBackReturnTakesBackItsPlaceholder()
    {
        exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, return_date) VALUES ('r-1', 'SR-1', 0)"));
        exec(QStringLiteral("INSERT INTO sales_return_items (id, sales_return_id, product_id, product_name, quantity, unit_price, total) "
                            "VALUES ('ri-1', 'r-1', 'p-tea', 'Tea', 1, 9, 9)"));
        // return_ref, in the form type:id, is the only thing in these rows that ties the voucher
        // to the return.
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date, status, return_ref) "
                            "VALUES ('v-placeholder', 'JV-9', 'JV', 0, 'approved', 'sales_return:r-1')"));
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, credit) "
                            "VALUES ('vl-1', 'v-placeholder', 'a-cash', '', 9)"));
        // The booking is made by hand to match the voucher: a credit of 9 on cash, a debit
        // account, gives -9. Taking it back must bring the balance to 0.
        exec(QStringLiteral("UPDATE accounts SET current_balance = -9 WHERE id = 'a-cash'"));
        queue(QStringLiteral("voucher"), QStringLiteral("v-placeholder"));
        queue(QStringLiteral("sales_return"), QStringLiteral("r-1"));

        const auto done = outcome(_f.service->rollbackRejectedEntity(QStringLiteral("sales_return"), QStringLiteral("r-1")));
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("sales_returns")), qint64(0));
        QCOMPARE(count(QStringLiteral("sales_return_items")), qint64(0));
        QCOMPARE(count(QStringLiteral("vouchers")), qint64(0));
        QCOMPARE(count(QStringLiteral("voucher_items")), qint64(0));
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(0));
        QCOMPARE(single(QStringLiteral("SELECT current_balance FROM accounts WHERE id = 'a-cash'")).read<double>(u"current_balance"), 0.0);
    }

    // Whichever step fails, the rollback undoes all of itself and reports the failure.
    void failedStepLeavesEverythingAsItWas_data()
    {
        QTest::addColumn<QString>("trigger");
        // A trigger fires only when a row is touched, so each case relies on the recorded sale
        // having voucher lines, warehouse stock, an order row and a queued entry.
        QTest::newRow("vouchers") << "BEFORE DELETE ON voucher_items";
        QTest::newRow("stock") << "BEFORE UPDATE ON warehouse_stocks";
        QTest::newRow("order rows") << "BEFORE DELETE ON orders";
        QTest::newRow("queued entries, the last step") << "BEFORE DELETE ON sync_queue";
    }
    void failedStepLeavesEverythingAsItWas()
    {
        QFETCH(QString, trigger);
        const QString order = recordSale();
        QVERIFY(!order.isEmpty());
        const QStringList afterSale = snapshot();
        // ABORT undoes only the statement that failed and leaves earlier changes of an open
        // transaction in place. The unchanged snapshot therefore shows that the rollback itself
        // undid its earlier steps. The trigger's text is joined in because SQLite takes no bound
        // values in CREATE TRIGGER.
        exec(QStringLiteral("CREATE TRIGGER injected_failure ") + trigger + QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));

        const auto done = outcome(_f.service->rollbackRejectedEntity(QStringLiteral("order"), order));
        QVERIFY(done.failed());
        QVERIFY2(done.message.contains(QLatin1String("injected failure")), qPrintable(done.message));
        exec(QStringLiteral("DROP TRIGGER injected_failure"));
        const QStringList now = snapshot();
        QVERIFY2(now == afterSale, qPrintable(now.join(u'\n') + QStringLiteral("\n---\n") + afterSale.join(u'\n')));
    }

    // Other documents: their rows and lines go as they are, without touching balances or stock; a
    // type without a rollback loses only its queued entries.
    void plainRollbacks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("remaining"); // the document's rows left, as "table:count"
        QTest::newRow("voucher") << "voucher" << "vouchers:0 voucher_items:0";
        QTest::newRow("purchase order") << "purchase_order" << "purchase_orders:1";
    }
    void plainRollbacks()
    {
        QFETCH(QString, type);
        QFETCH(QString, remaining);
        // The voucher and the purchase order share the id 'd-1', so only the type passed in
        // decides which document is removed.
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date, status) VALUES ('d-1', 'JV-1', 'JV', 0, 'approved')"));
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit) VALUES ('l-1', 'd-1', 'a-cash', '', 9)"));
        // Matches the voucher's debit of 9. Unlike the return's own voucher, this one is removed
        // without its booking being taken back, so the balance must still be 9 at the end.
        exec(QStringLiteral("UPDATE accounts SET current_balance = 9 WHERE id = 'a-cash'"));
        exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, date) VALUES ('d-1', 'PO-1', '', 0)"));
        queue(type, QStringLiteral("d-1"));

        const auto done = outcome(_f.service->rollbackRejectedEntity(type, QStringLiteral("d-1")));
        QVERIFY2(!done.failed(), qPrintable(done.message));
        for (const QString &pair : remaining.split(u' ')) {
            const QStringList parts = pair.split(u':');
            // A voucher line has its own id, 'l-1', so it is found through voucher_id; the other
            // tables are looked up by id. For "voucher_items:0" this counts the lines with
            // voucher_id 'd-1' and expects 0.
            QCOMPARE(count(parts[0] + QStringLiteral(" WHERE ") + (parts[0] == QLatin1String("voucher_items") ? QStringLiteral("voucher_id") : QStringLiteral("id"))
                           + QStringLiteral(" = 'd-1'")),
                     parts[1].toLongLong());
        }
        QCOMPARE(count(QStringLiteral("sync_queue")), qint64(0));
        QCOMPARE(single(QStringLiteral("SELECT current_balance FROM accounts WHERE id = 'a-cash'")).read<double>(u"current_balance"), 9.0);
    }

    // The mark: the moment in milliseconds and the reason, with the status in front when there is
    // one; a type without rejection columns changes nothing.
    void markStampsTheDocument_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("table"); // empty: nothing marked
        QTest::addColumn<QString>("stored");
        QTest::newRow("order, 422") << "order" << 422 << "orders" << "HTTP 422: Insufficient stock";
        // Status 0 means there is none, so the reason is stored bare, without the "HTTP" prefix.
        QTest::newRow("order, no status") << "order" << 0 << "orders" << "Insufficient stock";
        // Both names, grn and goods_received_note, must lead to the same table.
        QTest::newRow("grn") << "grn" << 409 << "goods_received_notes" << "HTTP 409: Insufficient stock";
        QTest::newRow("goods_received_note") << "goods_received_note" << 400 << "goods_received_notes"
                                             << "HTTP 400: Insufficient stock";
        QTest::newRow("opening_inventory") << "opening_inventory" << 422 << "" << "";
    }
    void markStampsTheDocument()
    {
        QFETCH(QString, type);
        QFETCH(int, status);
        QFETCH(QString, table);
        QFETCH(QString, stored);
        // An order and a goods received note with the same id, so a mark that lands in the wrong
        // table is caught by the loop below.
        exec(QStringLiteral("INSERT INTO orders (id, order_amount) VALUES ('d-1', 5)"));
        exec(QStringLiteral("INSERT INTO goods_received_notes (id, grn_number, purchase_order_id, supplier_id, received_date) "
                            "VALUES ('d-1', 'G-1', '', '', 0)"));

        finish(_f.service->markEntityRejected(type, QStringLiteral("d-1"), QStringLiteral("Insufficient stock"), status));
        for (const QString &t : {QStringLiteral("orders"), QStringLiteral("goods_received_notes")}) {
            const QueryRow row = single(QStringLiteral("SELECT rejected_at, rejection_reason FROM ") + t + QStringLiteral(" WHERE id = 'd-1'"));
            if (t == table) {
                // An exact match, so the fixture's clock must give the same time here as it did
                // when the mark was written.
                QCOMPARE(row.readNullable<qint64>(u"rejected_at"), std::optional<qint64>(_f.clock->nowMs()));
                QCOMPARE(row.readNullable<QString>(u"rejection_reason"), std::optional<QString>(stored));
            } else {
                // Also covers the type with an empty table name: it matches neither table, so both
                // rows must be unmarked.
                QCOMPARE(row.readNullable<qint64>(u"rejected_at"), std::nullopt);
            }
        }
    }
};

VELMORA_TEST_GUILESS_MAIN(DocumentRejectionTest)
#include "tst_document_rejection.moc"
