// Approved returns reversed on the device: the stock their approval moved goes back once, the
// source document's return status follows the approved returns left, and the server hears of it
// directly or through the queue, which the real sync engine pushes to the fake tenant on 127.0.0.1.
#include "../return_fixture.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kCustomer = QStringLiteral("5c000000-0000-4000-8000-000000000001");
const QString kProduct = QStringLiteral("9a000000-0000-4000-8000-00000000000a");
// This product is never added to the database, so a line that names it stands for a line whose
// product is gone.
const QString kOther = QStringLiteral("9a000000-0000-4000-8000-00000000000b");
const QString kOrder = QStringLiteral("0d000000-0000-4000-8000-000000000001");
const QString kInvoice = QStringLiteral("1f000000-0000-4000-8000-000000000001");

} // namespace

// Most tests run once for a sales return and once for a purchase return: the `sales` flag of a
// data row goes through the private helpers, which pick the table, the source document and the
// repository call from it. The helpers stand above the slots section because QTest runs private
// slots as tests.
class ReturnReversalTest : public QObject {
    Q_OBJECT

    ReturnFixture _f;

    QString table(bool sales) const { return sales ? QStringLiteral("sales_returns") : QStringLiteral("purchase_returns"); }
    // The table name is joined into the SQL because a statement cannot bind an identifier; the id
    // is bound as a value.
    QueryRow row(bool sales, const QString &id) const
    {
        return _f.single(QStringLiteral("SELECT * FROM ") + table(sales) + QStringLiteral(" WHERE id = ?"), {id});
    }
    QString sourceStatus(bool sales) const
    {
        return sales ? _f.single(QStringLiteral("SELECT return_status FROM orders WHERE id = ?"), {kOrder}).read<QString>(u"return_status")
                     : _f.single(QStringLiteral("SELECT return_status FROM purchase_invoices WHERE id = ?"), {kInvoice})
                           .read<QString>(u"return_status");
    }
    // A customer-supplier, the product, a sale and an invoice of 5 of it, all known to the server.
    void syncedWorld(double stock = 10) const
    {
        // Contact, product, sale and invoice get a server id here, so an online return of them can
        // be sent at once, and in the offline tests the return itself is the one record still
        // without an id.
        _f.addContact(kCustomer, QStringLiteral("501"));
        _f.addProduct(kProduct, stock, QStringLiteral("701"));
        _f.addOrder(kOrder, kCustomer, QStringLiteral("801"), {{.productId = kProduct, .quantity = 5, .price = 20}});
        _f.addInvoice(kInvoice, kCustomer, QStringLiteral("601"), {{.productId = kProduct, .quantity = 5, .price = 20}});
    }
    QString draftOf(bool sales, double quantity) const
    {
        // Both sources hold 5 at 20. Drafts therefore fit while their quantities stay within 5
        // together, and the equal price keeps a sales return within the money the sale took.
        const std::vector<ReturnItemInput> items{ReturnFixture::line(kProduct, quantity, 20)};
        return sales ? _f.createSales({.contactId = kCustomer, .items = items, .orderId = kOrder})
                     : _f.createPurchase({.contactId = kCustomer, .items = items, .purchaseInvoiceId = kInvoice});
    }
    void approve(bool sales, const QString &id) const
    {
        finish(sales ? _f.returns->approveSalesReturn(id) : _f.returns->approvePurchaseReturn(id));
    }
    QCoro::Task<void> reverse(bool sales, const QString &id) const
    {
        // The task is handed back without being awaited, so a caller can wait for its end, take a
        // refusal as an outcome or run two of them side by side.
        return sales ? _f.returns->reverseSalesReturn(id) : _f.returns->reversePurchaseReturn(id);
    }
    // An approved return of `quantity` with the stock set to `stock` afterwards.
    QString approvedOf(bool sales, double quantity, double stock) const
    {
        const QString id = draftOf(sales, quantity);
        approve(sales, id);
        // The approval has already moved the stock, so it is set afresh to measure the reversal
        // alone. A sales return of 3 approved at 10 leaves 13; put back to 10, its reversal must
        // end at 7.
        _f.exec(QStringLiteral("UPDATE products SET quantity = ? WHERE id = ?"), {stock, kProduct});
        return id;
    }
    std::vector<QueryRow> reverseEntries() const
    {
        // Entries are read whatever their status, so an empty result means that the entry was
        // removed and not merely completed.
        return _f.rows(QStringLiteral("SELECT * FROM sync_queue WHERE operation = 'reverse' ORDER BY id"));
    }
    static void kinds()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("sales return") << true;
        QTest::newRow("purchase return") << false;
    }

private Q_SLOTS:
    // QTest runs this before each data row and leaves the row's test out when the check fails. The
    // tests count on a fresh start: they compare counts over whole tables and expect the first
    // return sent to get server id 1000.
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    // Offline, and the return never reached the server: the entry waits for its create's id.
    void offlineReversalMovesStockBackAndIsQueued_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<double>("after");
        QTest::newRow("sales return of 3: 10 leaves 7") << true << 7.0;
        QTest::newRow("purchase return of 3: 10 comes to 13") << false << 13.0;
    }
    void offlineReversalMovesStockBackAndIsQueued()
    {
        QFETCH(bool, sales);
        QFETCH(double, after);
        syncedWorld();
        // Going offline before the draft is made keeps its create in the queue too, so the return
        // has no server id when it is reversed.
        _f.monitor->setOnline(false);
        const QString id = approvedOf(sales, 3, 10);

        finish(reverse(sales, id));

        QCOMPARE(_f.quantityOf(kProduct), after);
        const QueryRow r = row(sales, id);
        QCOMPARE(r.read<QString>(u"status"), QStringLiteral("reversed"));
        QCOMPARE(r.read<qint64>(u"synced"), qint64(0));
        const auto entries = reverseEntries();
        QCOMPARE(entries.size(), size_t(1));
        const QString path = sales ? QStringLiteral("/sales-returns/") : QStringLiteral("/purchase-returns/");
        // With no server id to put in the path, the endpoint carries a placeholder made of the
        // local id, which can be exchanged once the create has been answered.
        QCOMPARE(entries[0].read<QString>(u"endpoint"), path + QStringLiteral("%LOCAL_") + id + QStringLiteral("%/reverse"));
        QCOMPARE(entries[0].read<QString>(u"entity_type"), sales ? QStringLiteral("sales_return") : QStringLiteral("purchase_return"));
        QCOMPARE(entries[0].read<QString>(u"entity_id"), id);
        QCOMPARE(entries[0].read<QString>(u"method"), QStringLiteral("POST"));
        // The create of a return is queued with priority 0, so the reversal stands at a different
        // level from the entry it depends on.
        QCOMPARE(entries[0].read<qint64>(u"priority"), qint64(1));
        // The dumps are compared whole, so a field added to the body beside the local id fails the
        // test.
        QCOMPARE(QString::fromStdString(ReturnFixture::payloadOf(entries[0]).dump()),
                 QString::fromStdString(Json{{"local_id", id.toStdString()}}.dump()));
        QVERIFY(!entries[0].read<QString>(u"idempotency_key").isEmpty());
    }

    void reversalRefusesWhatIsNotApproved_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("state"); // "draft", "reversed" or "missing"
        QTest::addColumn<QString>("message");
        QTest::newRow("sales draft") << true << "draft" << "ReturnValidationException: Only approved sales returns can be reversed";
        QTest::newRow("sales reversed") << true << "reversed" << "ReturnValidationException: Only approved sales returns can be reversed";
        QTest::newRow("sales unknown") << true << "missing" << "ReturnValidationException: Sales return not found";
        QTest::newRow("purchase draft") << false << "draft"
                                        << "ReturnValidationException: Only approved purchase returns can be reversed";
        QTest::newRow("purchase reversed") << false << "reversed"
                                           << "ReturnValidationException: Only approved purchase returns can be reversed";
        QTest::newRow("purchase unknown") << false << "missing" << "ReturnValidationException: Purchase return not found";
    }
    void reversalRefusesWhatIsNotApproved()
    {
        QFETCH(bool, sales);
        QFETCH(QString, state);
        QFETCH(QString, message);
        syncedWorld();
        _f.monitor->setOnline(false);
        // No row has this id, so it serves the "missing" state as it stands; the two other states
        // replace it with a real return.
        QString id = QStringLiteral("nope");
        if (state == QLatin1String("draft")) {
            id = draftOf(sales, 2);
        } else if (state == QLatin1String("reversed")) {
            id = approvedOf(sales, 2, 10);
            // This first reversal is only the setting and must succeed; the second one, further
            // down, is the call that has to be refused.
            finish(reverse(sales, id));
        }
        // The figures are taken after the setting, which writes entries of its own: one for the
        // draft, three for the return already made, approved and reversed.
        const double stock = _f.quantityOf(kProduct);
        const qint64 entries = _f.count(QStringLiteral("sync_queue"));

        const auto o = outcome(reverse(sales, id));
        QVERIFY(o.failed());
        QCOMPARE(o.message, message);
        QCOMPARE(_f.quantityOf(kProduct), stock);
        // The check comes before any write, so a refused reversal leaves neither a stock movement
        // nor an entry that the push would later send.
        QCOMPARE(_f.count(QStringLiteral("sync_queue")), entries);
        if (state == QLatin1String("draft"))
            QCOMPARE(row(sales, id).read<QString>(u"status"), QStringLiteral("draft"));
    }

    // Two presses that both read the approved return before either wrote.
    void concurrentReversalsMoveTheStockOnce_data() { kinds(); }
    void concurrentReversalsMoveTheStockOnce()
    {
        QFETCH(bool, sales);
        syncedWorld();
        _f.monitor->setOnline(false);
        const QString id = approvedOf(sales, 3, 10);

        // The coroutine takes the test, the flag and the id as parameters because its frame keeps
        // copies of those, while captures would live in the lambda object.
        auto both = [](ReturnReversalTest *t, bool sales, QString id) -> QCoro::Task<QStringList> {
            // Both reversals are started before the first is awaited, so their reads can overlap.
            // settle turns a refusal into an outcome, and so the loser's error does not keep the
            // other from being awaited.
            auto a = settle(t->reverse(sales, id));
            auto b = settle(t->reverse(sales, id));
            const auto first = co_await a;
            const auto second = co_await b;
            QStringList failures;
            for (const auto &o : {first, second})
                if (o.failed())
                    failures << o.message;
            co_return failures;
        };
        const QStringList failures = result(both(this, sales, id));
        // Which of the two loses is left open; the rule is that exactly one does, and that it is
        // refused for the status the winner has already changed.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures[0].contains(QStringLiteral("Only approved")), qPrintable(failures[0]));
        // The stock moves by 3 once. Had both reversals applied it, a sales return would end at 4
        // and a purchase return at 16.
        QCOMPARE(_f.quantityOf(kProduct), sales ? 7.0 : 13.0);
        QCOMPARE(reverseEntries().size(), size_t(1));
    }

    // Lines are applied one by one: one whose product is gone, or names none, is passed over.
    void linesWithoutTheirProductAreSkipped()
    {
        _f.addProduct(kProduct, 10);
        _f.monitor->setOnline(false);
        const QString id = newUuidV4();
        // The return is written straight into the tables as approved, so no approval has moved
        // stock and the product still stands at its first 10 when the reversal begins.
        _f.exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, return_date, status) VALUES (?, 'SR-1', ?, 'approved')"),
                {id, ReturnFixture::start()});
        // The line with a real product comes last: a reversal that stopped at the gone product or
        // at the empty id would leave the stock at 10 instead of taking 12 off it.
        for (const QString &product : {kOther, QString(), kProduct})
            _f.exec(QStringLiteral("INSERT INTO sales_return_items (id, sales_return_id, product_id, product_name, quantity, unit_price, "
                                   "total) VALUES (?, ?, ?, 'x', 12, 1, 12)"),
                    {newUuidV4(), id, product});

        finish(_f.returns->reverseSalesReturn(id));
        QCOMPARE(_f.quantityOf(kProduct), -2.0); // no check stops a sales return's reversal below zero
        // Passing over the line must not bring a row for the gone product into being either.
        QCOMPARE(_f.count(QStringLiteral("products WHERE id = ?"), {kOther}), qint64(0));
        QCOMPARE(row(true, id).read<QString>(u"status"), QStringLiteral("reversed"));
    }

    // What a reversed return gave back no longer counts, so the document takes new returns again.
    void reversalRecomputesTheSourceReturnStatus_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QList<double>>("approved"); // the first is reversed
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The approved quantities of a row add up to the 5 of the source, hence "full" before.
        // Reversing the first leaves the rest: nothing of {5} gives "none", 3 of {2, 3} gives
        // "partial".
        QTest::newRow("sale: the only return") << true << QList<double>{5} << "full" << "none";
        QTest::newRow("sale: one of two") << true << QList<double>{2, 3} << "full" << "partial";
        QTest::newRow("invoice: the only return") << false << QList<double>{5} << "full" << "none";
        QTest::newRow("invoice: one of two") << false << QList<double>{3, 2} << "full" << "partial";
    }
    void reversalRecomputesTheSourceReturnStatus()
    {
        QFETCH(bool, sales);
        QFETCH(QList<double>, approved);
        QFETCH(QString, before);
        QFETCH(QString, after);
        syncedWorld(100);
        _f.monitor->setOnline(false);
        QStringList ids;
        for (double quantity : approved) {
            ids << draftOf(sales, quantity);
            // Each draft is approved before the next is made, so the later one is weighed against
            // a return that already counts.
            approve(sales, ids.back());
        }
        QCOMPARE(sourceStatus(sales), before);

        finish(reverse(sales, ids.front()));
        QCOMPARE(sourceStatus(sales), after);
        const QString source = sales ? QStringLiteral("orders") : QStringLiteral("purchase_invoices");
        // The date is cleared only when no approved return is left. After one of two is reversed
        // the document is still partly returned and keeps it. The source table holds a single row,
        // so the query needs no condition.
        QCOMPARE(_f.single(QStringLiteral("SELECT returned_at FROM ") + source).value(u"returned_at").isNull(), after == "none");
        // What the reversal freed can be returned again.
        const QString again = draftOf(sales, approved.front());
        // A source still marked "full" would refuse this draft, and one that still counted the
        // reversed quantity would find it over the limit.
        QCOMPARE(row(sales, again).read<QString>(u"status"), QStringLiteral("draft"));
    }

    // Online with the server's id: reversed there at once; the entry written with the reversal
    // goes once the server has taken it, and stays, under the server's id, when it has not.
    void directReversalWithdrawsItsQueuedEntry_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<InjectedFailure>("failure");
        QTest::addColumn<bool>("fails");
        // This value only fills the column for the accepted rows; the test injects a failure just
        // where `fails` is set.
        const InjectedFailure none = InjectedFailure::withStatus(0);
        QTest::newRow("sales: accepted") << true << none << false;
        QTest::newRow("sales: server error") << true << InjectedFailure::withStatus(500) << true;
        QTest::newRow("sales: connection lost") << true << InjectedFailure::dropAfterHandling() << true;
        QTest::newRow("purchase: accepted") << false << none << false;
        QTest::newRow("purchase: server error") << false << InjectedFailure::withStatus(500) << true;
    }
    void directReversalWithdrawsItsQueuedEntry()
    {
        QFETCH(bool, sales);
        QFETCH(InjectedFailure, failure);
        QFETCH(bool, fails);
        syncedWorld();
        _f.addAccount(AccountRole::mainCash);
        _f.addAccount(AccountRole::salesRevenue);
        const QString id = approvedOf(sales, 3, 10);
        const QueryRow approvedRow = row(sales, id);
        // The rest of the test depends on this state: the create and the approval were answered by
        // the server, so the reversal has an id to address and can go directly.
        QCOMPARE(approvedRow.read<QString>(u"server_id"), QStringLiteral("1000"));
        QCOMPARE(approvedRow.read<qint64>(u"synced"), qint64(1));
        const QString path = (sales ? QStringLiteral("/api/v1/sales-returns/") : QStringLiteral("/api/v1/purchase-returns/"))
                             + QStringLiteral("1000/reverse");
        // The failure is set after the create and the approval and bound to the reverse path, so
        // it can only hit the reversal.
        if (fails)
            _f.tenant->failNext(failure, path);

        // The reversal has to succeed on the device even when the server fails; the failure shows
        // afterwards in `synced` and in the entry left in the queue.
        finish(reverse(sales, id));

        QCOMPARE(_f.tenant->requestsTo(path).size(), 1);
        QCOMPARE(_f.quantityOf(kProduct), sales ? 7.0 : 13.0);
        QCOMPARE(row(sales, id).read<qint64>(u"synced"), qint64(fails ? 0 : 1));
        const auto entries = reverseEntries();
        QCOMPARE(entries.size(), size_t(fails ? 1 : 0));
        if (fails) {
            // Queue endpoints leave out the API prefix, so "/api/v1/sales-returns/1000/reverse" is
            // expected as "/sales-returns/1000/reverse".
            QCOMPARE(entries[0].read<QString>(u"endpoint"), path.mid(QStringLiteral("/api/v1").size()));
            // The request sent and the one queued are one reversal to the server.
            QCOMPARE(_f.tenant->requestsTo(path)[0].header("Idempotency-Key"), entries[0].read<QString>(u"idempotency_key").toUtf8());
        }
    }

    // Made, approved and reversed offline, then pushed by the real engine: the server holds one
    // reversed return. The entries survive the queue's clean-up first, which reads a return's
    // approval and reversal as what they are, not as a document without lines.
    void queuedReversalReachesTheServer_data() { kinds(); }
    void queuedReversalReachesTheServer()
    {
        QFETCH(bool, sales);
        syncedWorld();
        _f.addAccount(AccountRole::mainCash);
        _f.addAccount(AccountRole::salesRevenue);
        _f.addAccount(AccountRole::accountsPayable);
        _f.addAccount(AccountRole::inventory);
        _f.monitor->setOnline(false);
        const QString id = approvedOf(sales, 3, 10);
        finish(reverse(sales, id));
        // The three entries are the create, the approval and the reversal, all still waiting.
        QCOMPARE(_f.count(QStringLiteral("sync_queue")), qint64(3));

        const _CleanupResult cleaned = result(AutoReconciler::_runCleanup(_f.db, _f.scope->read(syncQueueDaoProvider), _f.clock));
        QCOMPARE(cleaned.corruptArchived, 0);
        QCOMPARE(_f.count(QStringLiteral("sync_queue")), qint64(3));

        _f.monitor->setOnline(true);
        QVERIFY(_f.push());
        // group_concat yields NULL when no row matches, hence the nullable read. Otherwise it
        // gathers the error of every entry not completed, so a failing push explains itself in the
        // test's output.
        const QString failed = _f.rows(QStringLiteral("SELECT group_concat(operation || ': ' || coalesce(error_message, ''), '; ') AS e "
                                                      "FROM sync_queue WHERE status <> 'completed'"))[0]
                                   .readNullable<QString>(u"e")
                                   .value_or(QString());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        // One approval and one reversal arrived, although both were queued before the return had a
        // server id.
        QCOMPARE(_f.endpoints->approvals(), 1);
        QCOMPARE(_f.endpoints->reversals(), 1);
        const QueryRow r = row(sales, id);
        QCOMPARE(r.read<QString>(u"server_id"), QStringLiteral("1000"));
        QCOMPARE(r.read<qint64>(u"synced"), qint64(1));
        const QStringList differences = result(_f.tenant->compareWithLocal(_f.db, table(sales), table(sales),
                                                                           {{QStringLiteral("status"), QStringLiteral("status")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
};

VELMORA_TEST_GUILESS_MAIN(ReturnReversalTest)
#include "tst_return_reversal.moc"
