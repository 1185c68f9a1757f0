// Returns entered on the device: what create and approve store, send the fake tenant on 127.0.0.1
// or queue, the stock and the source document they change, the local voucher an offline approval
// books, and what the real sync engine and the document pulls make of it all.
#include "../return_fixture.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Local ids look like the device's own: the push exchanges only those for server ids.
const QString kSupplier = QStringLiteral("5c000000-0000-4000-8000-000000000001");
const QString kProduct = QStringLiteral("9a000000-0000-4000-8000-00000000000a");
const QString kOther = QStringLiteral("9a000000-0000-4000-8000-00000000000b");
const QString kInvoice = QStringLiteral("1f000000-0000-4000-8000-000000000001");
// Where a test gives this sale a customer, it is kSupplier: one contact serves both sides.
const QString kOrder = QStringLiteral("0d000000-0000-4000-8000-000000000001");

// A value as the wire carries it, which QCOMPARE can print.
QString wire(const Json &value)
{
    // Comparing the dumped text also compares the type: the number 501 and the string "501" print
    // differently, and so a server id sent as text is caught.
    return QString::fromStdString(value.dump());
}

} // namespace

// The tests drive the repository through the fixture, then read the effects from the database, the
// queue and the requests the fake tenant recorded. Offline tests stop at the queued entries;
// others go on with a push, or a push and a pull, and check that the two sides agree. Each data
// row begins with a newly opened fixture, so counts over a whole table need no filter.
class ReturnStoreTest : public QObject {
    Q_OBJECT

    ReturnFixture _f;

    QueryRow purchaseRow(const QString &id) const { return _f.single(QStringLiteral("SELECT * FROM purchase_returns WHERE id = ?"), {id}); }
    QueryRow salesRow(const QString &id) const { return _f.single(QStringLiteral("SELECT * FROM sales_returns WHERE id = ?"), {id}); }
    QString invoiceStatus() const
    {
        return _f.single(QStringLiteral("SELECT return_status FROM purchase_invoices WHERE id = ?"), {kInvoice}).read<QString>(u"return_status");
    }
    QString orderStatus() const
    {
        return _f.single(QStringLiteral("SELECT return_status FROM orders WHERE id = ?"), {kOrder}).read<QString>(u"return_status");
    }
    // A supplier, two products and an invoice of 5 of the first, all known to the server.
    void syncedPurchaseWorld() const
    {
        _f.addContact(kSupplier, QStringLiteral("501"));
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        _f.addProduct(kOther, 10, QStringLiteral("702"));
        // With 5 at 20 on the invoice and 10 in stock, the invoice is the tighter limit for a
        // return, so the tests on its quantity never run into the stock.
        _f.addInvoice(kInvoice, kSupplier, QStringLiteral("601"), {{.productId = kProduct, .quantity = 5, .price = 20}});
    }
    // Every draft made here is of the first product and against the one invoice, so several calls
    // in a test add up against its 5. Online it is sent at once, offline it is queued. The tax is
    // that of the whole line, not of one unit.
    QString purchaseOf(double quantity, double price = 20, double tax = 0) const
    {
        return _f.createPurchase({.contactId = kSupplier,
                                  .items = {ReturnFixture::line(kProduct, quantity, price, tax)},
                                  .purchaseInvoiceId = kInvoice});
    }
    // Tests whose server voucher names accounts by server id call addAccount with that id
    // themselves instead.
    void addAccounts(const QStringList &roles) const
    {
        for (const QString &role : roles)
            _f.addAccount(role);
    }

private Q_SLOTS:
    // A failed check here makes QTest leave out the test of that row, so no test runs on a fixture
    // that did not open.
    void init() { QVERIFY(_f.open()); }
    void cleanup() { _f.close(); }

    void refusedDraftsWriteNothing_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<bool>("noLines");
        QTest::addColumn<bool>("blankProduct");
        QTest::addColumn<bool>("sourceFull");
        QTest::addColumn<QString>("message");
        QTest::newRow("purchase without lines") << false << true << false << false
                                                << "ReturnValidationException: Purchase return must have at least one item";
        QTest::newRow("purchase line without product")
            << false << false << true << false
            << "ReturnValidationException: One of the items has no product reference. Please refresh the invoice and retry.";
        QTest::newRow("invoice returned in full") << false << false << false << true
                                                  << "InvoiceFullyReturnedException: This purchase invoice has already been fully returned.";
        QTest::newRow("sales without lines") << true << true << false << false
                                             << "ReturnValidationException: Sales return must have at least one item";
        QTest::newRow("sale returned in full") << true << false << false << true
                                               << "InvoiceFullyReturnedException: This invoice has already been fully returned.";
    }
    void refusedDraftsWriteNothing()
    {
        QFETCH(bool, sales);
        QFETCH(bool, noLines);
        QFETCH(bool, blankProduct);
        QFETCH(bool, sourceFull);
        QFETCH(QString, message);
        syncedPurchaseWorld();
        _f.addOrder(kOrder, kSupplier, QStringLiteral("801"), {{.productId = kProduct, .quantity = 5, .price = 20}});
        // Both sources are marked, since the row's `sales` flag decides later which of them the
        // return names. Each table holds one row, so no condition is needed.
        if (sourceFull) {
            _f.exec(QStringLiteral("UPDATE purchase_invoices SET return_status = 'full'"));
            _f.exec(QStringLiteral("UPDATE orders SET return_status = 'full'"));
        }
        std::vector<ReturnItemInput> items;
        // The blank product is two spaces, not an empty string: an id of nothing but white space
        // has to count as no product reference.
        if (!noLines)
            items.push_back(ReturnFixture::line(blankProduct ? QStringLiteral("  ") : kProduct, 1, 20));

        // The repository is called directly and its task turned into an outcome, so that the
        // refusal can be read. Everything but the field under test is valid, which ties the
        // message to that one reason.
        const auto o = sales ? outcome(_f.returns->createSalesReturn(
                                   {.contactId = kSupplier, .items = items, .orderId = kOrder, .returnDate = ReturnFixture::start()}))
                             : outcome(_f.returns->createPurchaseReturn({.contactId = kSupplier,
                                                                         .items = items,
                                                                         .purchaseInvoiceId = kInvoice,
                                                                         .returnDate = ReturnFixture::start()}));
        QVERIFY(o.failed());
        QCOMPARE(o.message, message);
        // The counts of both kinds are added, so a draft written to the wrong table would be
        // noticed too.
        QCOMPARE(_f.count(QStringLiteral("purchase_returns")) + _f.count(QStringLiteral("sales_returns")), qint64(0));
        QCOMPARE(_f.count(QStringLiteral("purchase_return_items")) + _f.count(QStringLiteral("sales_return_items")), qint64(0));
        QCOMPARE(_f.queue().size(), size_t(0));
        // The monitor is online and the records have server ids, so an accepted draft would have
        // been sent. No request at all shows that the refusal comes before the network.
        QCOMPARE(_f.tenant->requestsMatching(QStringLiteral("/api/v1/purchase-returns*")).size()
                     + _f.tenant->requestsMatching(QStringLiteral("/api/v1/sales-returns*")).size(),
                 0);
    }

    // Sent at once only when every record the return names is known to the server; otherwise
    // queued, each unknown supplier, invoice or product under its local id for the push to exchange.
    void purchaseCreateIsSentOrQueued_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("supplierKnown");
        QTest::addColumn<bool>("invoiceKnown");
        QTest::addColumn<bool>("productKnown");
        QTest::newRow("online, all known: sent") << true << true << true << true;
        QTest::newRow("offline") << false << true << true << true;
        QTest::newRow("supplier not yet on the server") << true << false << true << true;
        QTest::newRow("invoice not yet on the server") << true << true << false << true;
        QTest::newRow("product not yet on the server") << true << true << true << false;
    }
    void purchaseCreateIsSentOrQueued()
    {
        QFETCH(bool, online);
        QFETCH(bool, supplierKnown);
        QFETCH(bool, invoiceKnown);
        QFETCH(bool, productKnown);
        // A contact without a server id is one the server has not seen; the invoice and the
        // product are set up the same way, each by its own flag.
        _f.addContact(kSupplier, supplierKnown ? std::optional(QStringLiteral("501")) : std::nullopt);
        _f.addProduct(kProduct, 10, productKnown ? std::optional(QStringLiteral("701")) : std::nullopt);
        _f.addInvoice(kInvoice, kSupplier, invoiceKnown ? std::optional(QStringLiteral("601")) : std::nullopt,
                      {{.productId = kProduct, .quantity = 5, .price = 20}});
        _f.monitor->setOnline(online);
        // This is the rule under test: one unknown record is enough to keep the return from being
        // sent directly, even when online.
        const bool direct = online && supplierKnown && invoiceKnown && productKnown;

        // The return is worth 2 x 40 + 12 = 92, with 12 as the tax of the line. The price is twice
        // the invoice's 20 and is still accepted: a purchase return is limited by quantity, not by
        // what was paid.
        const QString id = _f.createPurchase({.contactId = kSupplier,
                                              .items = {ReturnFixture::line(kProduct, 2, 40, 12)},
                                              .notes = QStringLiteral("dented"),
                                              .purchaseInvoiceId = kInvoice,
                                              .reason = QStringLiteral("damaged")});

        const QueryRow row = purchaseRow(id);
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(row.read<double>(u"total_amount"), 92.0);
        QCOMPARE(row.read<double>(u"tax_amount"), 12.0);
        QCOMPARE(row.read<QString>(u"reason"), QStringLiteral("damaged"));
        // A draft's number is the prefix and eight upper-case hexadecimal digits, made on the
        // device without asking the server.
        QVERIFY2(QRegularExpression(QStringLiteral("^PR-DRAFT-[0-9A-F]{8}$")).match(row.read<QString>(u"return_number")).hasMatch(),
                 qPrintable(row.read<QString>(u"return_number")));
        // The key is stored with the row, so that the direct request and the queued entry can
        // carry the same one.
        const QString key = row.read<QString>(u"idempotency_key");
        QVERIFY(!key.isEmpty());
        QCOMPARE(_f.quantityOf(kProduct), 10.0); // a draft moves no stock
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(0));

        const auto queued = _f.queue();
        const auto sent = _f.tenant->requestsTo(QStringLiteral("/api/v1/purchase-returns"));
        if (direct) {
            // The entry that covered the send is gone once the server has accepted, so the push
            // has nothing to repeat.
            QCOMPARE(queued.size(), size_t(0));
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent[0].header("Idempotency-Key"), key.toUtf8());
            QCOMPARE(row.read<QString>(u"server_id"), QStringLiteral("1000"));
            QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
            const Json body = *sent[0].json();
            // The ids are kept as text on the device but go out as JSON numbers: "501" becomes
            // 501.
            QCOMPARE(wire(body["contact_id"]), wire(Json(501)));
            QCOMPARE(wire(body["purchase_invoice_id"]), wire(Json(601)));
            QCOMPARE(wire(body["items"][0]["product_id"]), wire(Json(701)));
            // What follows concerns the queued form, which the direct case does not have.
            return;
        }
        QCOMPARE(sent.size(), 0);
        QVERIFY(row.value(u"server_id").isNull());
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/purchase-returns"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<QString>(u"entity_type"), QStringLiteral("purchase_return"));
        QCOMPARE(queued[0].read<QString>(u"entity_id"), id);
        // Creates are queued with priority 0 and approvals with 1, which sets a return's create
        // apart from what depends on it.
        QCOMPARE(queued[0].read<qint64>(u"priority"), qint64(0));
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), key);
        const Json payload = ReturnFixture::payloadOf(queued[0]);
        // Each reference is settled on its own. With only the supplier unknown, the body carries
        // the supplier's local id beside the numbers 601 and 701; in the offline row all three are
        // already numbers.
        QCOMPARE(wire(payload["contact_id"]), wire(supplierKnown ? Json(501) : Json(kSupplier.toStdString())));
        QCOMPARE(wire(payload["purchase_invoice_id"]), wire(invoiceKnown ? Json(601) : Json(kInvoice.toStdString())));
        QCOMPARE(wire(payload["items"][0]["product_id"]), wire(productKnown ? Json(701) : Json(kProduct.toStdString())));
        QCOMPARE(wire(payload["items"][0]["quantity"]), wire(Json(2.0)));
        QCOMPARE(wire(payload["notes"]), wire(Json("dented")));
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("purchase_return"), payload, {}, "items", QStringLiteral("purchase_return_line")),
                 QStringList());

        // Once the records have reached the server, the push sends their server ids.
        _f.exec(QStringLiteral("UPDATE contacts SET server_id = '501'"));
        // Setting the ids by hand stands for the creates of these records having been answered.
        // The queued body is left as it was, so the exchange has to happen when it is sent.
        _f.exec(QStringLiteral("UPDATE products SET server_id = '701'"));
        _f.exec(QStringLiteral("UPDATE purchase_invoices SET server_id = '601'"));
        _f.monitor->setOnline(true);
        QVERIFY(_f.push());
        const auto records = _f.tenant->store(QStringLiteral("purchase_returns")).records();
        // One record, with the references now numbers, shows that the local ids were exchanged on
        // the way and that the create was stored once.
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(wire(records[0]["purchase_invoice_id"]), wire(Json(601)));
        QCOMPARE(wire(records[0]["contact_id"]), wire(Json(501)));
        // The id from the answer comes back to the local row, which later requests for this return
        // need in their path.
        QCOMPARE(purchaseRow(id).read<QString>(u"server_id"), QStringLiteral("1000"));
    }

    void answerWithoutAnIdMarksTheReturnSynced()
    {
        syncedPurchaseWorld();
        // This route replaces the tenant's own answer with a 201 that holds a success flag and no
        // id.
        _f.tenant->route("POST", QStringLiteral("/purchase-returns"),
                         [](const RecordedRequest &) { return ScriptedResponse::json(201, Json{{"success", true}}); });
        const QString id = purchaseOf(1);
        const QueryRow row = purchaseRow(id);
        // The accepted status alone counts as delivered. The return is marked synced with no
        // server id, and with no entry left it is not sent a second time.
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        QVERIFY(row.value(u"server_id").isNull());
        QCOMPARE(_f.queue().size(), size_t(0));
    }

    // Whatever stops the direct create, the return is queued under its own key: a create the
    // server stored before the answer was lost is not stored twice.
    void failedDirectCreateIsQueuedUnderItsKey_data()
    {
        QTest::addColumn<InjectedFailure>("failure");
        QTest::addColumn<qsizetype>("storedByServer");
        QTest::newRow("server error") << InjectedFailure::withStatus(500) << qsizetype(0);
        // A refusal by the server is treated like an outage here: the return stays on the device
        // and waits in the queue.
        QTest::newRow("refused") << InjectedFailure::withStatus(422) << qsizetype(0);
        QTest::newRow("answer lost after storing") << InjectedFailure::dropAfterHandling() << qsizetype(1);
    }
    void failedDirectCreateIsQueuedUnderItsKey()
    {
        QFETCH(InjectedFailure, failure);
        QFETCH(qsizetype, storedByServer);
        syncedPurchaseWorld();
        _f.tenant->failNext(failure, QStringLiteral("/api/v1/purchase-returns"));

        const QString id = purchaseOf(1);
        // The count is taken before the push to pin down what the failure left behind: nothing for
        // the two error answers, one record when the answer alone was lost.
        QCOMPARE(_f.tenant->store(QStringLiteral("purchase_returns")).size(), storedByServer);
        const QueryRow row = purchaseRow(id);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        // Queuing under a new key would make the server store a second return in the row where it
        // already holds the first.
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), row.read<QString>(u"idempotency_key"));

        // The injected failure was meant for one request and is used up, so the push gets through.
        QVERIFY(_f.push());
        QCOMPARE(_f.tenant->store(QStringLiteral("purchase_returns")).size(), qsizetype(1));
        // The server id is learnt from the push even where the record was stored by the first
        // request, whose answer never arrived.
        QCOMPARE(purchaseRow(id).read<QString>(u"server_id"), QStringLiteral("1000"));
    }

    void offlinePurchaseApprovalBooksItsPlaceholder_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("storedTax"); // written over the draft's own when set
        QTest::addColumn<QStringList>("lines");
        // Expected lines read as role, debit, credit. An approval takes the debt to the supplier
        // down by the whole value and credits what went back out of the stock, with the input tax
        // on a line of its own.
        const QStringList all{AccountRole::accountsPayable, AccountRole::inventory, AccountRole::vatInput};
        QTest::newRow("100 with 15 tax") << all << 85.0 << 15.0 << -1.0
                                         << QStringList{"accounts_payable 100 0", "inventory 0 85", "vat_input 0 15"};
        // Without an input tax account the tax is folded into the inventory line, 85 + 15 = 100,
        // so the voucher still balances.
        QTest::newRow("no input tax account")
            << QStringList{AccountRole::accountsPayable, AccountRole::inventory} << 85.0 << 15.0 << -1.0
            << QStringList{"accounts_payable 100 0", "inventory 0 100"};
        // A stored tax of 150 on a return of 100 is cut to the total. That leaves nothing for the
        // inventory, whose line is then left out rather than booked with zero.
        QTest::newRow("tax above the total") << all << 85.0 << 15.0 << 150.0
                                             << QStringList{"accounts_payable 100 0", "vat_input 0 100"};
        QTest::newRow("payable under its other role")
            << QStringList{AccountRole::payable, AccountRole::inventory} << 100.0 << 0.0 << -1.0
            << QStringList{"payable 100 0", "inventory 0 100"};
        // A price of 0.004 comes to 0.00 in money, and a voucher without a value is not booked.
        QTest::newRow("total of 0.00") << all << 0.004 << 0.0 << -1.0 << QStringList{};
        // With one side of the booking lacking its account no voucher is written at all, since one
        // with the other side alone would not balance. The approval itself still goes through.
        QTest::newRow("no inventory account") << QStringList{AccountRole::accountsPayable} << 100.0 << 0.0 << -1.0 << QStringList{};
    }
    void offlinePurchaseApprovalBooksItsPlaceholder()
    {
        QFETCH(QStringList, roles);
        QFETCH(double, price);
        QFETCH(double, tax);
        QFETCH(double, storedTax);
        QFETCH(QStringList, lines);
        syncedPurchaseWorld();
        addAccounts(roles);
        _f.monitor->setOnline(false);
        const QString id = purchaseOf(1, price, tax);
        // The tax is overwritten on the stored draft because the approval reads its figures from
        // there. A negative value means the row keeps the draft's own tax.
        if (storedTax >= 0)
            _f.exec(QStringLiteral("UPDATE purchase_returns SET tax_amount = ? WHERE id = ?"), {storedTax, id});

        finish(_f.returns->approvePurchaseReturn(id));

        QCOMPARE(purchaseRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        // The stock, the invoice status and the queued approval are the same in all rows: whether
        // a voucher can be booked has no say in them.
        QCOMPARE(_f.quantityOf(kProduct), 9.0);
        QCOMPARE(invoiceStatus(), QStringLiteral("partial"));
        // The voucher is tied to its return by the kind and the local id, which exist before the
        // server knows the return.
        const QString ref = QStringLiteral("purchase_return:") + id;
        QCOMPARE(_f.voucherLines(ref), lines);
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(lines.isEmpty() ? 0 : 1));
        if (!lines.isEmpty()) {
            const QueryRow v = _f.single(QStringLiteral("SELECT * FROM vouchers WHERE return_ref = ?"), {ref});
            QCOMPARE(v.read<QString>(u"type"), QStringLiteral("JV"));
            QCOMPARE(v.read<QString>(u"status"), QStringLiteral("approved"));
            QCOMPARE(v.read<QString>(u"contact_id"), kSupplier);
        }
        const auto queued = _f.queue();
        // The first entry is the create, still waiting because the device was offline, and the
        // second is the approval.
        QCOMPARE(queued.size(), size_t(2));
        // The return has no server id yet, so its path holds a placeholder with the local id.
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/purchase-returns/%LOCAL_") + id + QStringLiteral("%/approve"));
        QCOMPARE(queued[1].read<QString>(u"operation"), QStringLiteral("approve"));
        QCOMPARE(queued[1].read<QString>(u"entity_id"), id);
        QCOMPARE(queued[1].read<qint64>(u"priority"), qint64(1));
    }

    void invoiceReturnStatusFollowsApprovedReturns()
    {
        syncedPurchaseWorld();
        _f.monitor->setOnline(false);
        // Both drafts are made first, 3 + 2 of the 5 on the invoice, to show that the status moves
        // with the approvals and not with the drafts.
        const QString first = purchaseOf(3);
        const QString second = purchaseOf(2);
        QCOMPARE(invoiceStatus(), QStringLiteral("none")); // drafts do not count
        finish(_f.returns->approvePurchaseReturn(first));
        QCOMPARE(invoiceStatus(), QStringLiteral("partial"));
        finish(_f.returns->approvePurchaseReturn(second));
        QCOMPARE(invoiceStatus(), QStringLiteral("full"));
        // The date of return is set on the invoice together with the full status.
        QVERIFY(!_f.single(QStringLiteral("SELECT returned_at FROM purchase_invoices")).value(u"returned_at").isNull());
        // The two approvals took 3 and 2 from the 10 in stock.
        QCOMPARE(_f.quantityOf(kProduct), 5.0);

        // A further return of 1 is refused by the invoice's full status, with the exception kept
        // for that case and not with the message about the quantity left.
        const auto again = outcome(_f.returns->createPurchaseReturn(
            {.contactId = kSupplier, .items = {ReturnFixture::line(kProduct, 1, 20)}, .purchaseInvoiceId = kInvoice,
             .returnDate = ReturnFixture::start()}));
        QVERIFY(again.failed());
        QVERIFY(again.message.startsWith(QStringLiteral("InvoiceFullyReturnedException")));
    }

    void approvalRefusesAnUnknownOrApprovedReturn()
    {
        syncedPurchaseWorld();
        _f.monitor->setOnline(false);
        const QString id = purchaseOf(1);
        finish(_f.returns->approvePurchaseReturn(id));

        const auto twice = outcome(_f.returns->approvePurchaseReturn(id));
        QCOMPARE(twice.message, QStringLiteral("ReturnValidationException: Only draft purchase returns can be approved"));
        const auto unknown = outcome(_f.returns->approvePurchaseReturn(QStringLiteral("nope")));
        QCOMPARE(unknown.message, QStringLiteral("ReturnValidationException: Purchase return not found"));
        // One unit left the stock once: 10 - 1 = 9. The refused second approval neither moved it
        // to 8 nor queued another entry.
        QCOMPARE(_f.quantityOf(kProduct), 9.0);
        QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE operation = 'approve'")), qint64(1));
    }

    // Two presses that both read the draft before either wrote: one approval moves the stock.
    void concurrentApprovalsMoveTheStockOnce()
    {
        syncedPurchaseWorld();
        // Both accounts are needed for a voucher to be booked at all; without them a double
        // booking could not show in the count below.
        _f.addAccount(AccountRole::accountsPayable);
        _f.addAccount(AccountRole::inventory);
        _f.monitor->setOnline(false);
        const QString id = purchaseOf(1);

        // The repository and the id are passed as parameters, so the coroutine's frame holds its
        // own copies for as long as it runs.
        auto both = [](std::shared_ptr<ReturnRepository> r, QString id) -> QCoro::Task<int> {
            // Both approvals are under way before the first is awaited. A refusal is kept as an
            // outcome, so the second is awaited whichever of them loses.
            auto a = settle(r->approvePurchaseReturn(id));
            auto b = settle(r->approvePurchaseReturn(id));
            const auto first = co_await a;
            const auto second = co_await b;
            co_return int(first.failed()) + int(second.failed());
        };
        // Exactly one is refused; the test does not depend on which.
        QCOMPARE(result(both(_f.returns, id)), 1);
        // Stock, queue and vouchers are checked together, because the loser must stop before any
        // of the three: a second pass would leave 8 in stock, two entries and two vouchers.
        QCOMPARE(_f.quantityOf(kProduct), 9.0);
        QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE operation = 'approve'")), qint64(1));
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(1));
    }

    // Online with the server's id: approved there at once. The queued approve written with the
    // approval stays until the server has answered, and goes once it has accepted.
    void directApprovalWithdrawsItsQueuedEntry_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("serverApprovals");
        QTest::newRow("accepted") << false << 1;
        QTest::newRow("server error") << true << 0;
    }
    void directApprovalWithdrawsItsQueuedEntry()
    {
        QFETCH(bool, fails);
        QFETCH(int, serverApprovals);
        syncedPurchaseWorld();
        // The accounts allow the voucher that the device books for itself when the server does not
        // accept.
        addAccounts({AccountRole::accountsPayable, AccountRole::inventory});
        const QString id = purchaseOf(1);
        // The draft was created online and has its server id, which is the condition for the
        // approval to go out directly.
        QCOMPARE(purchaseRow(id).read<QString>(u"server_id"), QStringLiteral("1000"));
        const QString path = QStringLiteral("/api/v1/purchase-returns/1000/approve");
        if (fails)
            _f.tenant->failNext(InjectedFailure::withStatus(500), path);
        // The request is taken in but its answer is held back, which stops the approval half-way
        // and lets the test look at what is stored at that moment.
        _f.tenant->holdReplies(path);

        auto approving = settle(_f.returns->approvePurchaseReturn(id));
        QVERIFY(_f.tenant->waitForRequests(path));
        // The approval and its queue entry are stored before the server has answered, so a device
        // stopped at this point still has the approval and the means to send it.
        QCOMPARE(purchaseRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE operation = 'approve' AND status = 'pending'")), qint64(1));
        // Holding is ended before the waiting answer is released, so that later requests are
        // answered at once.
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        // The approval succeeds for the user in both rows; a server error only decides what stays
        // behind on the device.
        QVERIFY(!QCoro::waitFor(std::move(approving)).failed());

        QCOMPARE(_f.endpoints->approvals(), serverApprovals);
        QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE operation = 'approve'")), qint64(fails ? 1 : 0));
        // The local voucher is a stand-by for a server that did not accept. After an accepted
        // approval none is booked here, since the server keeps its own for the return.
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(fails ? 1 : 0));
        QCOMPARE(purchaseRow(id).read<qint64>(u"synced"), qint64(fails ? 0 : 1));
        QCOMPARE(_f.quantityOf(kProduct), 9.0);
    }

    void offlineSalesApprovalBooksItsPlaceholder_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QString>("refund");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QStringList>("lines");
        // A sales return books in two parts: revenue and output tax are debited against the refund
        // account, and the cost goes back from cost of goods to the inventory.
        const QStringList books{AccountRole::salesRevenue, AccountRole::vatOutput, AccountRole::cogs, AccountRole::inventory};
        // One unit at 100 with 15 tax refunds 115 in cash. Its cost of 40 returns to the inventory
        // as a second balanced pair.
        QTest::newRow("115 with 15 tax, cost 40, cash")
            << (books + QStringList{AccountRole::mainCash}) << "cash" << 40.0
            << QStringList{"sales_revenue 100 0", "vat_output 15 0", "main_cash 0 115", "inventory 40 0", "cogs 0 40"};
        // With no output tax account the 15 is booked with the revenue, 100 + 15 = 115. A cost of
        // 0 gives no cost pair.
        QTest::newRow("no output tax account")
            << QStringList{AccountRole::salesRevenue, AccountRole::mainCash} << "cash" << 0.0
            << QStringList{"sales_revenue 115 0", "main_cash 0 115"};
        // All three possible accounts exist here, and the one with the bank role is preferred. The
        // next two rows take them away one by one to show the order: bank, main bank, main cash.
        QTest::newRow("bank") << (books + QStringList{AccountRole::bank, AccountRole::mainBank, AccountRole::mainCash}) << "bank" << 0.0
                              << QStringList{"sales_revenue 100 0", "vat_output 15 0", "bank 0 115"};
        QTest::newRow("bank falls back to the main bank")
            << (books + QStringList{AccountRole::mainBank, AccountRole::mainCash}) << "bank" << 0.0
            << QStringList{"sales_revenue 100 0", "vat_output 15 0", "main_bank 0 115"};
        QTest::newRow("bank falls back to the main cash") << (books + QStringList{AccountRole::mainCash}) << "bank" << 0.0
                                                          << QStringList{"sales_revenue 100 0", "vat_output 15 0", "main_cash 0 115"};
        QTest::newRow("receivable")
            << (books + QStringList{AccountRole::accountsReceivable, AccountRole::mainCash}) << "receivable" << 0.0
            << QStringList{"sales_revenue 100 0", "vat_output 15 0", "accounts_receivable 0 115"};
        // When the refund has no account nothing is booked, not even the cost pair, although both
        // of its accounts exist and the cost is 40.
        QTest::newRow("no refund account") << books << "cash" << 40.0 << QStringList{};
    }
    void offlineSalesApprovalBooksItsPlaceholder()
    {
        QFETCH(QStringList, roles);
        QFETCH(QString, refund);
        QFETCH(double, cost);
        QFETCH(QStringList, lines);
        _f.addContact(kSupplier, QStringLiteral("501"));
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        // Five sold at 100 with 15 tax each on top: one of them comes back at 115.
        _f.addOrder(kOrder, kSupplier, QStringLiteral("801"), {{.productId = kProduct, .quantity = 5, .price = 100, .tax = 75}}, 575);
        addAccounts(roles);
        _f.monitor->setOnline(false);
        // The return names the sale, and its 115 is just the share of one of the five units in
        // 575, so it stays within the money the sale has left.
        const QString id = _f.createSales(
            {.contactId = kSupplier, .items = {ReturnFixture::line(kProduct, 1, 100, 15, cost)}, .orderId = kOrder, .refundMethod = refund});

        finish(_f.returns->approveSalesReturn(id));

        QCOMPARE(salesRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        // A sales return brings goods in, so the stock goes from 10 to 11, the opposite way from a
        // purchase return.
        QCOMPARE(_f.quantityOf(kProduct), 11.0);
        QCOMPARE(orderStatus(), QStringLiteral("partial"));
        QCOMPARE(_f.voucherLines(QStringLiteral("sales_return:") + id), lines);
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[1].read<QString>(u"endpoint"), QStringLiteral("/sales-returns/%LOCAL_") + id + QStringLiteral("%/approve"));
    }

    void saleReturnStatusCountsApprovedReturnsOnly()
    {
        // The stock starts at 0, so the final figure is the sum of the approved returns.
        _f.addProduct(kProduct, 0, QStringLiteral("701"));
        // The sale has no customer, and its returns are made without one as well.
        _f.addOrder(kOrder, std::nullopt, QStringLiteral("801"), {{.productId = kProduct, .quantity = 5, .price = 10}});
        _f.monitor->setOnline(false);
        const QString two = _f.createSales({.items = {ReturnFixture::line(kProduct, 2, 10)}, .orderId = kOrder});
        const QString three = _f.createSales({.items = {ReturnFixture::line(kProduct, 3, 10)}, .orderId = kOrder});
        finish(_f.returns->approveSalesReturn(two));
        // Both drafts exist by now, yet the sale is only partly returned: 2 of 5 are approved and
        // the other 3 do not count until their own approval.
        QCOMPARE(orderStatus(), QStringLiteral("partial"));
        finish(_f.returns->approveSalesReturn(three));
        QCOMPARE(orderStatus(), QStringLiteral("full"));
        // The approvals brought in 2 and 3; the drafts had moved nothing.
        QCOMPARE(_f.quantityOf(kProduct), 5.0);
        QCOMPARE(outcome(_f.returns->approveSalesReturn(two)).message,
                 QStringLiteral("ReturnValidationException: Only draft sales returns can be approved"));
    }

    // A sale the server does not have yet goes as its local id; a customer it does not have is
    // left out.
    void salesCreateNamesWhatItCan_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("sale and customer known: sent") << true;
        QTest::newRow("neither known yet: queued") << false;
    }
    void salesCreateNamesWhatItCan()
    {
        QFETCH(bool, known);
        // The `known` flag decides for the customer and the sale together, while the product
        // always has a server id, so it never is the reason for queuing.
        _f.addContact(kSupplier, known ? std::optional(QStringLiteral("501")) : std::nullopt);
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        _f.addOrder(kOrder, kSupplier, known ? std::optional(QStringLiteral("801")) : std::nullopt,
                    {{.productId = kProduct, .quantity = 5, .price = 100}});
        const QString id = _f.createSales({.contactId = kSupplier,
                                           .items = {ReturnFixture::line(kProduct, 1, 100, 0, 40)},
                                           .orderId = kOrder,
                                           .refundMethod = RefundMethod::bank});
        QCOMPARE(salesRow(id).read<QString>(u"refund_method"), QStringLiteral("bank"));
        const auto sent = _f.tenant->requestsTo(QStringLiteral("/api/v1/sales-returns"));
        const auto queued = _f.queue();
        QCOMPARE(sent.size(), known ? 1 : 0);
        QCOMPARE(queued.size(), size_t(known ? 0 : 1));
        // The sent body and the queued one go through the same checks, as they follow the same
        // rules for what they name.
        const Json body = known ? *sent[0].json() : ReturnFixture::payloadOf(queued[0]);
        QCOMPARE(wire(body["order_id"]), wire(known ? Json(801) : Json(kOrder.toStdString())));
        // The customer is left out when unknown instead of going under a local id, unlike the
        // supplier of a purchase return.
        QCOMPARE(body.contains("contact_id"), known);
        QCOMPARE(wire(body["refund_method"]), wire(Json("bank")));
        // The cost of the unit travels with the line as its purchase price.
        QCOMPARE(wire(body["items"][0]["purchase_price"]), wire(Json(40.0)));
        if (!known) {
            QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/sales-returns"));
            QCOMPARE(queued[0].read<qint64>(u"priority"), qint64(0));
            QVERIFY2(QRegularExpression(QStringLiteral("^SR-DRAFT-[0-9A-F]{8}$")).match(salesRow(id).read<QString>(u"return_number")).hasMatch(),
                     qPrintable(salesRow(id).read<QString>(u"return_number")));
        }
    }

    // Offline: the draft's totals are the plain sums of its lines, the stored lines carry no
    // discount while the wire lines carry the one given, and the queued body has its keys in the
    // server's order, without the customer the server has not seen.
    void offlineSalesDraftStoresAndQueuesItsWireForm()
    {
        _f.addContact(kSupplier);
        // Products and sale have server ids, so numbers are expected for them in the body. The
        // contact is the one record added without an id.
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        _f.addProduct(kOther, 10, QStringLiteral("702"));
        // The sale holds what comes back: five at 10 with 1.50 tax each on top, and one at 5.
        _f.addOrder(kOrder, kSupplier, QStringLiteral("801"),
                    {{.productId = kProduct, .quantity = 5, .price = 10, .tax = 7.5}, {.productId = kOther, .quantity = 1, .price = 5}},
                    62.5);
        _f.monitor->setOnline(false);
        // This line tells the stored form from the sent one: it is given a discount of 1.50 on a
        // price of 5.
        ReturnItemInput discounted = ReturnFixture::line(kOther, 1, 5);
        discounted.discount = 1.5;
        // The time is late in the evening, local time. The date sent has to stay the 5th, where a
        // conversion to UTC would turn it into the 6th in zones behind it. The blank reason checks
        // that the text is stored as entered.
        const QString id = _f.createSales({.contactId = kSupplier,
                                           .items = {ReturnFixture::line(kProduct, 2, 10, 3), discounted},
                                           .notes = QStringLiteral("box torn"),
                                           .orderId = kOrder,
                                           .reason = QStringLiteral(" "),
                                           .refundMethod = RefundMethod::receivable,
                                           .returnDate = QDateTime(QDate(2024, 3, 5), QTime(23, 30), Qt::LocalTime)});

        const QueryRow row = salesRow(id);
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("draft"));
        // The total is 2 x 10 + 3 = 23 for the first line plus 5 for the second, 28. The discount
        // of 1.50 is not taken off.
        QCOMPARE(row.read<double>(u"total_amount"), 28.0);
        QCOMPARE(row.read<double>(u"tax_amount"), 3.0);
        // The customer is kept on the local row even though the queued body leaves it out.
        QCOMPARE(row.read<QString>(u"contact_id"), kSupplier);
        QCOMPARE(row.read<QString>(u"reason"), QStringLiteral(" "));
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QCOMPARE(orderStatus(), QStringLiteral("none")); // a draft leaves the sale alone
        QCOMPARE(_f.quantityOf(kProduct), 10.0);
        // Ordering by rowid returns the lines in the order they were stored, which the checks by
        // index depend on.
        const auto lines = _f.rows(QStringLiteral("SELECT * FROM sales_return_items WHERE sales_return_id = ? ORDER BY rowid"), {id});
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].read<double>(u"total"), 23.0);
        QCOMPARE(lines[1].read<double>(u"total"), 5.0);
        // The stored line shows no discount, in keeping with its total of 5; the 1.50 appears only
        // in the queued body.
        QCOMPARE(lines[1].read<double>(u"discount"), 0.0);
        QVERIFY(lines[0].value(u"variant_id").isNull());

        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].read<QString>(u"endpoint"), QStringLiteral("/sales-returns"));
        QCOMPARE(queued[0].read<QString>(u"entity_type"), QStringLiteral("sales_return"));
        QCOMPARE(queued[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(queued[0].read<qint64>(u"priority"), qint64(0));
        const QString key = row.read<QString>(u"idempotency_key");
        QCOMPARE(queued[0].read<QString>(u"idempotency_key"), key);
        const Json payload = ReturnFixture::payloadOf(queued[0]);
        QStringList keys;
        // The keys are read in the order the body holds them, since the order is part of what is
        // being checked.
        for (auto it = payload.begin(); it != payload.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The customer is absent from the list because the server does not know it. The key that
        // guards against a second create closes the body.
        QCOMPARE(keys, (QStringList{"order_id", "return_date", "refund_method", "reason", "notes", "items", "idempotency_key"}));
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("sales_return"), payload, {}, "items", QStringLiteral("sales_return_line")),
                 QStringList());
        QCOMPARE(wire(payload["order_id"]), wire(Json(801)));
        // Only the calendar date is sent, as the device's own time zone sees it.
        QCOMPARE(wire(payload["return_date"]), wire(Json("2024-03-05")));
        QCOMPARE(wire(payload["refund_method"]), wire(Json("receivable")));
        QCOMPARE(wire(payload["idempotency_key"]), wire(Json(key.toStdString())));
        // The whole line is compared, so cost and discount have to be present even at zero, and
        // amounts have to be sent as decimal numbers while the id is a whole one.
        QCOMPARE(wire(payload["items"][0]), wire(Json{{"product_id", 701}, {"quantity", 2.0}, {"unit_price", 10.0},
                                                      {"purchase_price", 0.0}, {"tax", 3.0}, {"discount", 0.0}}));
        QCOMPARE(wire(payload["items"][1]["product_id"]), wire(Json(702)));
        QCOMPARE(wire(payload["items"][1]["discount"]), wire(Json(1.5)));
    }

    // Where the server's answer names the new return's id.
    void directSalesCreateTakesTheServerId_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("serverId"); // empty: none stored
        // A numeric id is stored as text, so 7 is expected as "7".
        QTest::newRow("under data") << 200 << R"({"data":{"id":7}})" << "7";
        // With both places filled, the object named after the return wins over the general one.
        // Its id is not a number and is kept as it is.
        QTest::newRow("under sales_return") << 201 << R"({"sales_return":{"id":"SR-9"},"data":{"id":7}})" << "SR-9";
        // A null object does not count as found, so the search goes on to the general one.
        QTest::newRow("sales_return null, under data") << 201 << R"({"sales_return":null,"data":{"id":8}})" << "8";
        QTest::newRow("at the top") << 200 << R"({"id":12})" << "12";
        // An answer of another shape holds no id. The return still counts as accepted because the
        // status says so.
        QTest::newRow("not an object") << 201 << R"([1,2])" << "";
    }
    void directSalesCreateTakesTheServerId()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, serverId);
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        const Json body = *parseJson(answer);
        // The status and body are captured by value, as the handler is kept by the tenant and
        // called when the request comes in.
        _f.tenant->route("POST", QStringLiteral("/sales-returns"),
                         [status, body](const RecordedRequest &) { return ScriptedResponse::json(status, body); });

        // The return names neither a sale nor a customer. Nothing unknown stands in its way, so it
        // is sent directly.
        const QString id = _f.createSales({.items = {ReturnFixture::line(kProduct, 1, 10)}});

        const auto sent = _f.tenant->requestsTo(QStringLiteral("/api/v1/sales-returns"));
        QCOMPARE(sent.size(), 1);
        const QueryRow row = salesRow(id);
        // The key goes out twice, in the header and in the body, and both must equal the stored
        // one for a repeat to be recognised.
        QCOMPARE(sent[0].header("Idempotency-Key"), row.read<QString>(u"idempotency_key").toUtf8());
        QCOMPARE(wire((*sent[0].json())["idempotency_key"]), wire(Json(row.read<QString>(u"idempotency_key").toStdString())));
        // The return is synced in every row, including the one without an id: being delivered
        // depends on the status alone.
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        QCOMPARE(row.readNullable<QString>(u"server_id").value_or(QString()), serverId);
        QCOMPARE(_f.queue().size(), size_t(0));
    }

    // While a return's create is on the wire its entry is already stored with the rows, claimed for
    // the send: a process stopped then leaves it for the push, under the same key.
    void directCreateIsQueuedBeforeItIsSent()
    {
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        // The answer is held back so that the stored entry can be read while the create is still
        // on its way.
        _f.tenant->holdReplies(QStringLiteral("/api/v1/sales-returns"));
        NewSalesReturn draft{.items = {ReturnFixture::line(kProduct, 1, 100)}};
        draft.returnDate = ReturnFixture::start();
        // The task is kept and not awaited here. Awaiting it would wait for an answer that is
        // released only further down.
        auto creating = _f.returns->createSalesReturn(draft);
        QVERIFY(_f.tenant->waitForRequests(QStringLiteral("/api/v1/sales-returns")));
        const auto onTheWire = _f.allEntries();
        QCOMPARE(onTheWire.size(), size_t(1));
        // The status marks the entry as taken by the direct send, which keeps it apart from the
        // pending ones.
        QCOMPARE(onTheWire[0].read<QString>(u"status"), QStringLiteral("in_progress"));
        QCOMPARE(onTheWire[0].read<QString>(u"idempotency_key"),
                 QString::fromUtf8(_f.tenant->requestsTo(QStringLiteral("/api/v1/sales-returns"))[0].header("Idempotency-Key")));
        // Later requests must not be held again, so holding ends before the waiting answer goes
        // out.
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        const QString id = result(std::move(creating));
        QCOMPARE(salesRow(id).read<qint64>(u"synced"), qint64(1));
        // The accepted answer withdraws the entry, so the return is not sent once more by the
        // push.
        QVERIFY(_f.queue().empty());
    }

    // A return the server holds, approved here while offline: the pull that follows (the server
    // touched the return meanwhile) keeps the approval, its stock and its entry; the approval
    // cannot be made twice; once it is sent both sides agree and the stock moved once.
    void anUnsentApprovalSurvivesThePull()
    {
        _f.addContact(kSupplier, QStringLiteral("501"));
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        _f.addOrder(kOrder, kSupplier, QStringLiteral("801"), {{.productId = kProduct, .quantity = 5, .price = 100}});
        const QString id = _f.createSales({.contactId = kSupplier, .items = {ReturnFixture::line(kProduct, 1, 100)}, .orderId = kOrder});
        const QString serverId = salesRow(id).readNullable<QString>(u"server_id").value_or(QString());
        // The test needs a return that the server already holds; without an id there would be
        // nothing for the pull to bring back.
        QVERIFY(!serverId.isEmpty());

        _f.monitor->setOnline(false);
        finish(_f.returns->approveSalesReturn(id));
        QCOMPARE(_f.quantityOf(kProduct), 11.0);
        // Changing the notes on the server makes its copy differ from the local one while its
        // status is still the draft's. The pull then has a reason to write the row, which is what
        // could undo the approval.
        QVERIFY(_f.tenant->store(QStringLiteral("sales_returns")).update(serverId.toLongLong(), Json{{"notes", "checked"}}));

        _f.monitor->setOnline(true);
        // The pull runs before any push, so the server's copy does not know of the approval yet.
        finish(_f.pull().syncSalesReturns());
        QCOMPARE(salesRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        // The row stays marked as unsent. Taken for synced, it would look finished although the
        // server has yet to hear of the approval.
        QCOMPARE(salesRow(id).read<qint64>(u"synced"), qint64(0));
        QCOMPARE(_f.quantityOf(kProduct), 11.0);
        // The sale's status is derived from approved returns, so it would fall back to "none" if
        // the pull had made the return a draft again.
        QCOMPARE(orderStatus(), QStringLiteral("partial"));
        QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE operation = 'approve' AND status = 'pending'")), qint64(1));
        // A return turned back into a draft could be approved again and bring the unit in twice,
        // 12 instead of 11.
        QVERIFY(outcome(_f.returns->approveSalesReturn(id)).failed());
        QCOMPARE(_f.quantityOf(kProduct), 11.0);

        QVERIFY(_f.push());
        finish(_f.pull().syncSalesReturns());
        QCOMPARE(_f.endpoints->approvals(), 1);
        QCOMPARE(salesRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        // Neither the push nor the second pull applies the approval to the stock again: it still
        // stands at 10 + 1.
        QCOMPARE(_f.quantityOf(kProduct), 11.0);
        // The notes are compared too, so the change made on the server has to arrive once the
        // approval no longer stands in its way.
        const QStringList differences = result(_f.tenant->compareWithLocal(_f.db, QStringLiteral("sales_returns"),
                                                                            QStringLiteral("sales_returns"),
                                                                            {{QStringLiteral("status"), QStringLiteral("status")},
                                                                             {QStringLiteral("notes"), QStringLiteral("notes")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    // A return made and approved offline, pushed later, then pulled: the server holds one approved
    // return and the device one voucher for it, the server's. Also when the approval's answer was
    // lost and the push sends it again.
    void pushAndPullLeaveOneReturnAndOneVoucher_data()
    {
        QTest::addColumn<bool>("approvedOnline");
        QTest::newRow("made and approved offline") << false;
        QTest::newRow("approval's answer lost, retried by the push") << true;
    }
    void pushAndPullLeaveOneReturnAndOneVoucher()
    {
        QFETCH(bool, approvedOnline);
        syncedPurchaseWorld();
        // The server ids let the lines of the pulled voucher, which name accounts 901 and 902,
        // find the local accounts.
        _f.addAccount(AccountRole::accountsPayable, QStringLiteral("901"));
        _f.addAccount(AccountRole::inventory, QStringLiteral("902"));
        // The server's voucher is worked out from the return it stored, quantity by price plus
        // tax: 2 x 20 + 0 = 40. It therefore books the same amount as the device's own.
        _f.endpoints->voucherItems = [](const QString &, const Json &record) {
            double total = 0.0;
            for (const Json &line : record["items"])
                total += line.value("quantity", 0.0) * line.value("unit_price", 0.0) + line.value("tax", 0.0);
            return Json::array({Json{{"account_id", 901}, {"debit", total}, {"credit", 0}},
                                Json{{"account_id", 902}, {"debit", 0}, {"credit", total}}});
        };
        // Offline, both create and approval are queued. Online, the create is answered and only
        // the approval loses its answer.
        _f.monitor->setOnline(approvedOnline);
        const QString id = purchaseOf(2, 20);
        // The failure is set after the create and its pattern covers the paths below the
        // collection, so the approval is what it hits. The server carries it out; just the answer
        // is dropped.
        if (approvedOnline)
            _f.tenant->failNext(InjectedFailure::dropAfterHandling(), QStringLiteral("/api/v1/purchase-returns/*"));
        finish(_f.returns->approvePurchaseReturn(id));
        // Either way the device has no answer to rely on and has booked its own voucher, which has
        // no server id.
        QCOMPARE(_f.count(QStringLiteral("vouchers WHERE server_id IS NULL")), qint64(1));

        _f.monitor->setOnline(true);
        QVERIFY(_f.push());
        QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE status <> 'completed'")), qint64(0));
        // In the retried row the server receives the approval twice and still counts one, since
        // both requests stand for the same approval.
        QCOMPARE(_f.endpoints->approvals(), 1);
        const auto records = _f.tenant->store(QStringLiteral("purchase_returns")).records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(wire(records[0]["status"]), wire(Json("approved")));

        finish(_f.pull().syncPurchaseReturns());
        finish(_f.pull().syncVouchers());
        const QString ref = QStringLiteral("purchase_return:") + id;
        // The pulled voucher takes the place of the device's own. Two rows here would book the
        // return twice.
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(1));
        const QueryRow voucher = _f.single(QStringLiteral("SELECT * FROM vouchers"));
        // The remaining voucher is the one the server's return points to, not the local one left
        // as it was.
        QCOMPARE(voucher.read<QString>(u"server_id"), QString::number(records[0]["voucher_id"].get<qint64>()));
        QCOMPARE(_f.voucherLines(ref), (QStringList{"accounts_payable 40 0", "inventory 0 40"}));
        QCOMPARE(purchaseRow(id).read<QString>(u"status"), QStringLiteral("approved"));
        // Approval, push and pull together take the 2 out once: 10 - 2 = 8.
        QCOMPARE(_f.quantityOf(kProduct), 8.0);
        // The invoice has different ids on the two sides, so a converter turns the server's 601
        // into the local id. Another number becomes null and shows up as a difference.
        const QStringList differences = result(_f.tenant->compareWithLocal(
            _f.db, QStringLiteral("purchase_returns"), QStringLiteral("purchase_returns"),
            {{QStringLiteral("status"), QStringLiteral("status")},
             {QStringLiteral("purchase_invoice_id"), QStringLiteral("purchase_invoice_id"),
              [](const Json &v) { return v == Json(601) ? SqlValue(kInvoice) : SqlValue(); }}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    // The queued approval reaches the server while the direct request still waits for an answer
    // that then fails, and a pull in between reads the server's return and its voucher. The
    // server's voucher books the return alone: no local placeholder is left beside it, with the
    // balances it would have moved.
    void anApprovalThePushDeliveredFirstBooksNoPlaceholder_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("purchase return") << false;
        QTest::newRow("sales return") << true;
    }
    void anApprovalThePushDeliveredFirstBooksNoPlaceholder()
    {
        QFETCH(bool, sales);
        syncedPurchaseWorld();
        // The sale matches the invoice in quantity and price, so both kinds of return move the
        // same 40. The sales account for cost of goods is not set up, which leaves revenue and
        // cash to carry the voucher.
        _f.addOrder(kOrder, kSupplier, QStringLiteral("801"), {{.productId = kProduct, .quantity = 5, .price = 20, .purchasePrice = 8}});
        _f.addAccount(AccountRole::accountsPayable, QStringLiteral("901"));
        _f.addAccount(AccountRole::inventory, QStringLiteral("902"));
        _f.addAccount(AccountRole::salesRevenue, QStringLiteral("903"));
        _f.addAccount(AccountRole::mainCash, QStringLiteral("904"));
        // The accounts depend on the kind of return: 903 and 904 for a sale, 901 and 902 for a
        // purchase. Tax is left out of the sum because the lines carry none.
        _f.endpoints->voucherItems = [](const QString &kind, const Json &record) {
            double total = 0.0;
            for (const Json &line : record["items"])
                total += line.value("quantity", 0.0) * line.value("unit_price", 0.0);
            const bool salesKind = kind == QLatin1String("sales_return");
            return Json::array({Json{{"account_id", salesKind ? 903 : 901}, {"debit", total}, {"credit", 0}},
                                Json{{"account_id", salesKind ? 904 : 902}, {"debit", 0}, {"credit", total}}});
        };
        const QString id = sales ? _f.createSales({.contactId = kSupplier,
                                                   .items = {ReturnFixture::line(kProduct, 2, 20, 0, 8)},
                                                   .orderId = kOrder})
                                 : purchaseOf(2, 20);
        const QString table = sales ? QStringLiteral("sales_returns") : QStringLiteral("purchase_returns");
        // The server id has to be there already, because the path of the direct approval is built
        // from it.
        QCOMPARE(_f.single(QStringLiteral("SELECT server_id FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}).read<QString>(u"server_id"),
                 QStringLiteral("1000"));
        const QString path = QStringLiteral("/api/v1/") + (sales ? QStringLiteral("sales") : QStringLiteral("purchase"))
                             + QStringLiteral("-returns/1000/approve");
        // Failure and hold work together on the first request: it is to be answered with an error,
        // and that answer is kept back until the push has done its part.
        _f.tenant->failNext(InjectedFailure::withStatus(500), path);
        _f.tenant->holdReplies(path);

        auto approving = settle(sales ? _f.returns->approveSalesReturn(id) : _f.returns->approvePurchaseReturn(id));
        // The direct request must have arrived before the push begins; otherwise the push could be
        // the one to take the injected failure.
        QVERIFY(_f.tenant->waitForRequests(path));
        // From here on new requests are answered at once, while the failed answer stays held. This
        // lets the push overtake the direct approval.
        _f.tenant->stopHolding();
        QVERIFY(_f.push());
        // The one approval counted is the push's, as the direct request was set up to fail.
        QCOMPARE(_f.endpoints->approvals(), 1);
        const auto pullBoth = [&] {
            finish(sales ? _f.pull().syncSalesReturns() : _f.pull().syncPurchaseReturns());
            finish(_f.pull().syncVouchers());
        };
        // This pull brings the server's approved return and its voucher while the direct approval
        // is still waiting.
        pullBoth();
        // Only now does the direct approval learn of its failure. That is the moment it would book
        // its own voucher, and it has to see that the return already has one.
        _f.tenant->releaseAll();
        QVERIFY(!QCoro::waitFor(std::move(approving)).failed());
        // A second pull shows that the result holds: nothing is added or doubled once everything
        // has settled.
        pullBoth();

        // No voucher without a server id means that no local one was left, and the count of one
        // below means that the server's was not stored twice.
        QCOMPARE(_f.count(QStringLiteral("vouchers WHERE server_id IS NULL")), qint64(0));
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(1));
        const auto records = _f.tenant->store(table).records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(_f.single(QStringLiteral("SELECT server_id FROM vouchers")).read<QString>(u"server_id"),
                 QString::number(records[0]["voucher_id"].get<qint64>()));
        // Nothing on the device moved a balance: the accounts take the server's figures when pulled.
        QCOMPARE(_f.count(QStringLiteral("accounts WHERE current_balance <> 0")), qint64(0));
        // The stock moved by 2 a single time, although the direct approval, the push and two pulls
        // all handled the same return.
        QCOMPARE(_f.quantityOf(kProduct), sales ? 12.0 : 8.0);
    }

    // A server that takes the approval and never answers keeps the cashier waiting five seconds,
    // as a sale does, not the client's whole time-out: then the approval is stored and booked
    // here, and waits in the queue.
    void anApprovalGivesUpOnASilentServerAfterFiveSeconds_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("purchase return") << false;
        QTest::newRow("sales return") << true;
    }
    void anApprovalGivesUpOnASilentServerAfterFiveSeconds()
    {
        using namespace std::chrono_literals;
        QFETCH(bool, sales);
        syncedPurchaseWorld();
        _f.addOrder(kOrder, kSupplier, QStringLiteral("801"), {{.productId = kProduct, .quantity = 5, .price = 20, .purchasePrice = 8}});
        const QString id = sales ? _f.createSales({.contactId = kSupplier, .items = {ReturnFixture::line(kProduct, 2, 20, 0, 8)},
                                                   .orderId = kOrder})
                                 : purchaseOf(2, 20);
        const QString path = QStringLiteral("/api/v1/") + (sales ? QStringLiteral("sales") : QStringLiteral("purchase"))
                             + QStringLiteral("-returns/1000/approve");
        // The request arrives and its answer is held, so to the device the server is silent, not
        // unreachable.
        _f.tenant->holdReplies(path);
        bool done = false;
        QString failure;
        // The wrapper notes the end of the approval in flags, so the test can check that it is
        // still waiting without having to wait for it.
        auto run = [&]() -> QCoro::Task<void> {
            auto approving = settle(sales ? _f.returns->approveSalesReturn(id) : _f.returns->approvePurchaseReturn(id));
            const auto approved = co_await approving;
            failure = approved.failed() ? approved.message : QString();
            done = true;
        };
        auto running = run();
        // The clock must not move before the request is out, or the time would pass before the
        // wait for the server has begun.
        QVERIFY(_f.tenant->waitForRequests(path));
        // The test's clock is moved by hand, so the limit is checked to the millisecond and the
        // five seconds do not really pass.
        _f.clock->advance(4999ms);
        // Several rounds of the event loop give a timer that had fired too early the chance to
        // finish the approval, so that the check below would catch it.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY2(!done, "the approval gave up on the server before 5 seconds");
        // This brings the sum to exactly 5000 milliseconds.
        _f.clock->advance(1ms);
        // The 3000 milliseconds are real time, an upper bound for storing the result once the
        // limit has been reached.
        QVERIFY2(QTest::qWaitFor([&] { return done; }, 3000), "the approval still waits on the server after 5 seconds");
        // Giving up on the server is not an error for the user: the approval itself has to
        // succeed.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QString table = sales ? QStringLiteral("sales_returns") : QStringLiteral("purchase_returns");
        QCOMPARE(_f.single(QStringLiteral("SELECT status FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}).read<QString>(u"status"),
                 QStringLiteral("approved"));
        // The entry is pending again, so the push can deliver what the silent server may or may
        // not have taken.
        QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE operation = 'approve' AND status = 'pending'")), qint64(1));
        // The held answer is let go so that it does not outlast the test.
        _f.tenant->releaseAll();
    }

    // A return of a sale takes back only what the sale has left: the products it sold, no more
    // units than are left after its refunds and returns (drafts while they stand), no more money
    // than those units were paid. Past it nothing is written.
    void salesReturnPastWhatTheSaleHasLeftIsRefused_data()
    {
        QTest::addColumn<QString>("before"); // "refund": one of the two refunded; "draft": a draft of one
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("message");
        // The sale's line by the name it was sold under.
        const QString name = QStringLiteral("Sold ") + kProduct;
        // Two were sold and nothing has come back, so all 2 are left and a return of 10 is over.
        QTest::newRow("more than sold") << "" << kProduct << 10.0 << 9.405 << name + ": only 2 left to give back";
        // One of the two was refunded, which leaves 2 - 1 = 1. The draft in the next row takes one
        // away just the same.
        QTest::newRow("after a refund") << "refund" << kProduct << 2.0 << 9.405 << name + ": only 1 left to give back";
        QTest::newRow("a draft counts") << "draft" << kProduct << 2.0 << 9.405 << name + ": only 1 left to give back";
        // The quantity fits here, so only the money can refuse it: 2 x 37.965 is far above the
        // 18.81 paid.
        QTest::newRow("more money than paid") << "" << kProduct << 2.0 << 37.965 << name + ": only 18.81 of its price left to give back";
        // The sale has no line for this product and so no name it was sold under; the message uses
        // the product's own.
        QTest::newRow("not sold") << "" << kOther << 1.0 << 1.0 << QStringLiteral("Product ") + kOther + ": not on this sale";
    }
    void salesReturnPastWhatTheSaleHasLeftIsRefused()
    {
        QFETCH(QString, before);
        QFETCH(QString, product);
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(QString, message);
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        _f.addProduct(kOther, 10, QStringLiteral("702"));
        // Two sold at 9.405 a piece: 18.81.
        _f.addOrder(kOrder, std::nullopt, QStringLiteral("801"), {{.productId = kProduct, .quantity = 2, .price = 9.405}}, 18.81);
        _f.monitor->setOnline(false);
        if (before == QLatin1String("refund")) {
            // A refund is stored as an order with a negative amount, linked to its sale by
            // "refund:" and the sale's id in the customer column.
            _f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, customer_id) VALUES ('r-1', -9.41, 'refunded', ?)"),
                    {QString(QStringLiteral("refund:") + kOrder)});
            // The quantity is negative as well: -1 takes one unit off what the sale has left.
            _f.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                                   "VALUES ('rl-1', 'r-1', ?, 'Sold', -1, 9.405)"),
                    {kProduct});
        } else if (before == QLatin1String("draft")) {
            // One unit at 9.4 stays just under its share of 18.81, so this draft is accepted and
            // one unit is left.
            _f.createSales({.items = {ReturnFixture::line(kProduct, 1, 9.4)}, .orderId = kOrder});
        }
        // The counts are taken after the setting, since the earlier draft already adds a return
        // and an entry.
        const qint64 returnsBefore = _f.count(QStringLiteral("sales_returns"));
        const qint64 queuedBefore = _f.count(QStringLiteral("sync_queue"));
        const auto o = outcome(_f.returns->createSalesReturn(
            {.items = {ReturnFixture::line(product, quantity, price)}, .orderId = kOrder, .returnDate = ReturnFixture::start()}));
        // The full text is compared, so the figure left is checked along with the reason.
        QCOMPARE(o.message, QStringLiteral("ReturnValidationException: ") + message);
        QCOMPARE(_f.count(QStringLiteral("sales_returns")), returnsBefore);
        QCOMPARE(_f.count(QStringLiteral("sync_queue")), queuedBefore);
    }

    // A return of a purchase invoice sends back only what the invoice holds of each product, less
    // what its earlier returns (drafts while they stand, approved, sent or not) send back, and
    // nothing of a product it lacks; a line of nothing or less is refused whatever its source.
    // Refused, nothing is written.
    void purchaseReturnPastWhatTheInvoiceHoldsIsRefused_data()
    {
        QTest::addColumn<QString>("before"); // "draft", "approved", "synced": an earlier return of 2
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("message"); // empty: stored
        const QString name = QStringLiteral("Product ") + kProduct;
        QTest::newRow("within the limit") << "" << kProduct << 4.0 << "";
        QTest::newRow("exactly at it") << "" << kProduct << 5.0 << "";
        QTest::newRow("one over") << "" << kProduct << 6.0 << name + ": only 5 left to give back";
        // The draft of 2 leaves 5 - 2 = 3, and exactly that is still accepted; 4 in the next row
        // is one too many.
        QTest::newRow("the rest after a draft") << "draft" << kProduct << 3.0 << "";
        QTest::newRow("over after a draft") << "draft" << kProduct << 4.0 << name + ": only 3 left to give back";
        QTest::newRow("over after an approved return") << "approved" << kProduct << 4.0 << name + ": only 3 left to give back";
        // This earlier return was never made on the device and has no queue entry. It must count
        // all the same, so the limit cannot rest on unsent returns alone.
        QTest::newRow("over after a pulled return") << "synced" << kProduct << 4.0 << name + ": only 3 left to give back";
        QTest::newRow("not on the invoice") << "" << kOther << 1.0 << QStringLiteral("Product ") + kOther + ": not on this invoice";
        // A quantity of zero or below has its own message: measured against the limit alone it
        // would pass, being less than the 5 left.
        QTest::newRow("zero") << "" << kProduct << 0.0 << name + ": the quantity must be more than 0";
        QTest::newRow("negative") << "" << kProduct << -1.0 << name + ": the quantity must be more than 0";
    }
    void purchaseReturnPastWhatTheInvoiceHoldsIsRefused()
    {
        QFETCH(QString, before);
        QFETCH(QString, product);
        QFETCH(double, quantity);
        QFETCH(QString, message);
        syncedPurchaseWorld(); // an invoice of 5
        _f.monitor->setOnline(false);
        if (before == QLatin1String("draft") || before == QLatin1String("approved")) {
            const QString earlier = purchaseOf(2);
            // Approved returns keep counting after they stop being drafts, so the expected rest is
            // 3 in either case.
            if (before == QLatin1String("approved"))
                finish(_f.returns->approvePurchaseReturn(earlier));
        } else if (before == QLatin1String("synced")) {
            // The row is stored as a pull leaves it, approved and synced. Writing it directly
            // moves no stock, so the invoice's quantity is the only limit in play.
            _f.exec(QStringLiteral("INSERT INTO purchase_returns (id, return_number, purchase_invoice_id, return_date, status, total_amount, synced) "
                                   "VALUES ('pr-other', 'PR-9', ?, 1709652600, 'approved', 40, 1)"),
                    {kInvoice});
            _f.exec(QStringLiteral("INSERT INTO purchase_return_items (id, purchase_return_id, product_id, product_name, quantity, unit_price, total) "
                                   "VALUES ('pri-other', 'pr-other', ?, 'Bought', 2, 20, 40)"),
                    {kProduct});
        }
        // The earlier return of some rows is already counted here, so the test measures only what
        // the new one adds.
        const qint64 returnsBefore = _f.count(QStringLiteral("purchase_returns"));
        const qint64 queuedBefore = _f.count(QStringLiteral("sync_queue"));
        const auto o = outcome(_f.returns->createPurchaseReturn({.contactId = kSupplier,
                                                                  .items = {ReturnFixture::line(product, quantity, 20)},
                                                                  .purchaseInvoiceId = kInvoice,
                                                                  .returnDate = ReturnFixture::start()}));
        if (message.isEmpty()) {
            QVERIFY2(!o.failed(), qPrintable(o.message));
            // One new return is all that is asked of the accepted rows; what a stored draft holds
            // is checked by the other tests.
            QCOMPARE(_f.count(QStringLiteral("purchase_returns")), returnsBefore + 1);
            return;
        }
        QCOMPARE(o.message, QStringLiteral("ReturnValidationException: ") + message);
        QCOMPARE(_f.count(QStringLiteral("purchase_returns")), returnsBefore);
        QCOMPARE(_f.count(QStringLiteral("sync_queue")), queuedBefore);
    }

    // An approval weighs its draft again against what the invoice has left once its approved
    // returns are counted: a draft stored before the invoice was weighed at all, or one another
    // approval has overtaken, is refused and stays a draft, with nothing moved or queued. Drafts
    // do not count against it, as they do not against a sale's.
    void purchaseApprovalPastWhatTheInvoiceHasLeftIsRefused_data()
    {
        QTest::addColumn<QString>("before"); // "approved", "draft": another return of 2
        QTest::addColumn<double>("quantity"); // the draft being approved
        QTest::addColumn<QString>("message"); // empty: approved
        // The approved return of 2 leaves 3 of the 5, which this draft uses up exactly.
        QTest::newRow("within what is left") << "approved" << 3.0 << "";
        // Together the two drafts come to 7 of 5. At creation the second would be refused, but an
        // approval counts only what is approved, so the first to be approved may take all 5.
        QTest::newRow("another draft does not count") << "draft" << 5.0 << "";
        // Four against the 3 left is refused. The message names the line as the draft stored it,
        // "Bought".
        QTest::newRow("over what is left after an approval") << "approved" << 4.0 << "Bought: only 3 left to give back";
        QTest::newRow("over what the invoice holds") << "" << 6.0 << "Bought: only 5 left to give back";
    }
    void purchaseApprovalPastWhatTheInvoiceHasLeftIsRefused()
    {
        QFETCH(QString, before);
        QFETCH(double, quantity);
        QFETCH(QString, message);
        syncedPurchaseWorld(); // an invoice of 5
        _f.monitor->setOnline(false);
        if (!before.isEmpty()) {
            const QString other = purchaseOf(2);
            // When it stays a draft the other return is left as it is, which is the case that must
            // not stand in the way.
            if (before == QLatin1String("approved"))
                finish(_f.returns->approvePurchaseReturn(other));
        }
        // Stored as an older device or a pull leaves it: never weighed against the invoice.
        _f.exec(QStringLiteral("INSERT INTO purchase_returns (id, return_number, purchase_invoice_id, return_date, status, total_amount, synced) "
                               "VALUES ('pr-old', 'PR-9', ?, 1709652600, 'draft', ?, 1)"),
                {kInvoice, quantity * 20});
        // The quantity may be 6, more than the invoice holds. Creating the draft through the
        // repository would refuse it, hence the direct insert.
        _f.exec(QStringLiteral("INSERT INTO purchase_return_items (id, purchase_return_id, product_id, product_name, quantity, unit_price, total) "
                               "VALUES ('pri-old', 'pr-old', ?, 'Bought', ?, 20, ?)"),
                {kProduct, quantity, quantity * 20});
        // The stock is read after the other return's approval, so the check below covers this
        // approval's movement alone.
        const double stockBefore = _f.quantityOf(kProduct);
        const qint64 queuedBefore = _f.count(QStringLiteral("sync_queue"));
        const auto o = outcome(_f.returns->approvePurchaseReturn(QStringLiteral("pr-old")));
        if (message.isEmpty()) {
            QVERIFY2(!o.failed(), qPrintable(o.message));
            QCOMPARE(purchaseRow(QStringLiteral("pr-old")).read<QString>(u"status"), QStringLiteral("approved"));
            QCOMPARE(_f.quantityOf(kProduct), stockBefore - quantity);
            // The draft was marked synced when it was stored, so its approval is the one entry
            // that is queued for it.
            QCOMPARE(_f.count(QStringLiteral("sync_queue WHERE operation = 'approve' AND entity_id = 'pr-old'")), qint64(1));
            return;
        }
        QCOMPARE(o.message, QStringLiteral("ReturnValidationException: ") + message);
        // A refusal leaves the return a draft, which can still be approved when the invoice has
        // room again.
        QCOMPARE(purchaseRow(QStringLiteral("pr-old")).read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(_f.quantityOf(kProduct), stockBefore);
        QCOMPARE(_f.count(QStringLiteral("sync_queue")), queuedBefore);
        QCOMPARE(_f.count(QStringLiteral("vouchers")), qint64(0));
    }

    // Goods sent back leave the warehouse they are in: a return, of an invoice or of none, sends
    // back at most what that warehouse holds (its lines of one product summed), so no return takes
    // stock below zero. The shop's own warehouse holds 151 of the product, the back store 500.
    void purchaseReturnPastTheWarehouseStockIsRefused_data()
    {
        QTest::addColumn<QList<double>>("lines"); // quantities of the product, one line each
        QTest::addColumn<bool>("ofInvoice");            // against an invoice of 1000 put into the shop
        QTest::addColumn<QString>("message");           // empty: stored
        // The limit itself is allowed: all 151 can go back.
        QTest::newRow("all the shop holds") << QList<double>{151} << false << "";
        QTest::newRow("one more than it holds") << QList<double>{152} << false << "Only 151 in stock";
        QTest::newRow("a thousand of 151") << QList<double>{1000} << false << "Only 151 in stock";
        // Each line fits by itself, and only their sum of 160 is past 151. Weighing the lines one
        // by one would let them through.
        QTest::newRow("two lines past it together") << QList<double>{100, 60} << false << "Only 151 in stock";
        // The invoice of 1000 would allow 200, so it is the stock of the warehouse that refuses.
        QTest::newRow("of an invoice, past the stock left") << QList<double>{200} << true << "Only 151 in stock";
        QTest::newRow("of an invoice, within it") << QList<double>{150} << true << "";
    }
    void purchaseReturnPastTheWarehouseStockIsRefused()
    {
        QFETCH(QList<double>, lines);
        QFETCH(bool, ofInvoice);
        QFETCH(QString, message);
        _f.addContact(kSupplier, QStringLiteral("501"));
        // The product's own figure is the sum of both warehouses, 151 + 500. A check against it
        // would let 152 pass.
        _f.addProduct(kProduct, 651, QStringLiteral("701"));
        // The shop is the default warehouse, from which a return without an invoice takes its
        // goods.
        _f.exec(QStringLiteral("INSERT INTO warehouses (id, name, code, is_default) VALUES ('w-shop', 'Shop', 'WH-1', 1), "
                               "('w-back', 'Back', 'WH-2', 0)"));
        _f.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES ('s-1', 'w-shop', ?, 151), "
                               "('s-2', 'w-back', ?, 500)"),
                {kProduct, kProduct});
        std::optional<QString> invoice;
        if (ofInvoice) {
            _f.addInvoice(kInvoice, kSupplier, QStringLiteral("601"), {{.productId = kProduct, .quantity = 1000, .price = 20}});
            // The invoice's line names the shop, so a return of it is weighed against the shop and
            // not against the back store.
            _f.exec(QStringLiteral("UPDATE purchase_invoice_items SET warehouse_id = 'w-shop'"));
            invoice = kInvoice;
        }
        _f.monitor->setOnline(false);
        std::vector<ReturnItemInput> items;
        for (const double quantity : lines)
            items.push_back(ReturnFixture::line(kProduct, quantity, 20));
        // The invoice is optional here: with none, only the stock limits the return.
        const auto o = outcome(_f.returns->createPurchaseReturn(
            {.contactId = kSupplier, .items = items, .purchaseInvoiceId = invoice, .returnDate = ReturnFixture::start()}));
        if (!message.isEmpty()) {
            QCOMPARE(o.message, QStringLiteral("ReturnValidationException: ") + message);
            QCOMPARE(_f.count(QStringLiteral("purchase_returns")), qint64(0));
            QCOMPARE(_f.count(QStringLiteral("sync_queue")), qint64(0));
            return;
        }
        QVERIFY2(!o.failed(), qPrintable(o.message));
        // What was sold meanwhile is weighed again at the approval: the goods are no longer there.
        const QString id = _f.single(QStringLiteral("SELECT id FROM purchase_returns")).read<QString>(u"id");
        // Fifty-one are gone from the shop, so neither accepted draft, of 151 or of 150, fits any
        // more.
        _f.exec(QStringLiteral("UPDATE warehouse_stocks SET quantity = 100 WHERE id = 's-1'"));
        const auto approval = outcome(_f.returns->approvePurchaseReturn(id));
        // The message carries the current stock, 100, which shows that the approval does not rely
        // on what was found when the draft was made.
        QCOMPARE(approval.message, QStringLiteral("ReturnValidationException: Only 100 in stock"));
        QCOMPARE(purchaseRow(id).read<QString>(u"status"), QStringLiteral("draft"));
        // The refused approval takes nothing out, not even the part that would still have fitted.
        QCOMPARE(_f.single(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE id = 's-1'")).read<double>(u"quantity"), 100.0);
    }

    // A sales return line of nothing or less is refused as a purchase one is.
    void salesReturnOfNothingOrLessIsRefused_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
    }
    void salesReturnOfNothingOrLessIsRefused()
    {
        QFETCH(double, quantity);
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        // Two units are left on the sale, so neither zero nor minus one is past it; the quantity
        // itself has to be refused.
        _f.addOrder(kOrder, std::nullopt, QStringLiteral("801"), {{.productId = kProduct, .quantity = 2, .price = 10}}, 20);
        _f.monitor->setOnline(false);
        const auto o = outcome(_f.returns->createSalesReturn(
            {.items = {ReturnFixture::line(kProduct, quantity, 10)}, .orderId = kOrder, .returnDate = ReturnFixture::start()}));
        // The message names the product by its own name, where a line over the sale's limit is
        // named as it was sold.
        QCOMPARE(o.message, QStringLiteral("ReturnValidationException: Product ") + kProduct + QStringLiteral(": the quantity must be more than 0"));
        QCOMPARE(_f.count(QStringLiteral("sales_returns")), qint64(0));
    }

    // Two drafts that each fit the sale cannot both be approved past it: the approval weighs
    // itself against the refunds and the approved returns, and the second is refused.
    void twoDraftsOfOneSaleAreNotBothApproved()
    {
        _f.addProduct(kProduct, 10, QStringLiteral("701"));
        _f.addOrder(kOrder, std::nullopt, QStringLiteral("801"), {{.productId = kProduct, .quantity = 2, .price = 10}}, 20);
        _f.monitor->setOnline(false);
        // This draft takes the whole sale. A second one made on this device would be refused, as
        // drafts count at creation, so the other has to be stored directly.
        const QString first = _f.createSales({.items = {ReturnFixture::line(kProduct, 2, 10)}, .orderId = kOrder});
        // Another device's draft of the same two, come down by the pull.
        _f.exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, return_date, status, total_amount, synced) "
                               "VALUES ('sr-other', 'SR-9', ?, 1709652600, 'draft', 20, 1)"),
                {kOrder});
        _f.exec(QStringLiteral("INSERT INTO sales_return_items (id, sales_return_id, product_id, product_name, quantity, unit_price, total) "
                               "VALUES ('sri-other', 'sr-other', ?, 'Sold', 2, 10, 20)"),
                {kProduct});
        finish(_f.returns->approveSalesReturn(first));
        // The first approval brings in both units, 10 + 2 = 12. The other draft does not hold it
        // up, since an approval weighs only refunds and approved returns.
        QCOMPARE(_f.quantityOf(kProduct), 12.0);
        const auto second = outcome(_f.returns->approveSalesReturn(QStringLiteral("sr-other")));
        // Nothing is left of the sale's 2, so the message says 0. The name comes from the sale's
        // line and not from the returned one, which is stored as plain "Sold".
        QCOMPARE(second.message, QStringLiteral("ReturnValidationException: Sold ") + kProduct + QStringLiteral(": only 0 left to give back"));
        QCOMPARE(salesRow(QStringLiteral("sr-other")).read<QString>(u"status"), QStringLiteral("draft"));
        // The stock stays at 12; a second approval would have brought in units the shop never
        // sold.
        QCOMPARE(_f.quantityOf(kProduct), 12.0);
        QCOMPARE(orderStatus(), QStringLiteral("full"));
    }

    // A sale by the box of a variant takes back boxes as pieces of that variant, into the
    // warehouse the sale took them from; the reversal takes them out of it again.
    void salesReturnMovesTheBaseUnitsOfTheVariant()
    {
        _f.addProduct(kProduct, 0, QStringLiteral("701"));
        // Product, variant and warehouse all start at 5, so the three figures can be compared with
        // the same number at each step.
        _f.exec(QStringLiteral("UPDATE products SET has_variants = 1, quantity = 5 WHERE id = ?"), {kProduct});
        _f.exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, quantity, active) VALUES ('v-red', ?, 'Red', 5, 1)"),
                {kProduct});
        _f.exec(QStringLiteral("INSERT INTO warehouses (id, name, code) VALUES ('w-shop', 'Shop', 'S')"));
        _f.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) "
                               "VALUES ('ws-1', 'w-shop', ?, 'v-red', 5)"),
                {kProduct});
        // Two boxes at 24 each make a sale of 48.
        _f.addOrder(kOrder, std::nullopt, QStringLiteral("801"), {{.productId = kProduct, .quantity = 2, .price = 24}}, 48);
        // A box is 12 pieces, so the two boxes sold stand for 24 pieces of the red variant, taken
        // from the shop.
        _f.exec(QStringLiteral("UPDATE order_items SET variant_id = 'v-red', unit_id = 'u-box', conversion_factor = 12, "
                               "warehouse_id = 'w-shop' WHERE order_id = ?"),
                {kOrder});
        _f.monitor->setOnline(false);
        // The return is filled in from the sale by the form's own reader, so the change from boxes
        // to pieces is tested together with the storing.
        const std::optional<OrderPreload> preload = result(_f.scope->read(returnFormReaderProvider)->orderPreload(kOrder));
        // The optional is checked before it is used, and with it that the sale gives exactly one
        // line.
        QVERIFY(preload && preload->lines.size() == 1);
        const ReturnItemInput line = preload->lines.front();
        // The line counts pieces, 2 x 12 = 24, while its value must stay the 48 that was paid,
        // which comes to 2 for each piece.
        QCOMPARE(line.quantity, 24.0);
        QCOMPARE(line.variantId, std::optional<QString>(QStringLiteral("v-red")));
        QCOMPARE(line.total(), Money::fromDouble(48));
        const QString id = _f.createSales({.items = {line}, .orderId = kOrder});
        // The variant has to be stored with the line, because the approval works from the stored
        // draft and finds there which variant's stock to move.
        QCOMPARE(_f.single(QStringLiteral("SELECT variant_id FROM sales_return_items WHERE sales_return_id = ?"), {id}).read<QString>(u"variant_id"),
                 QStringLiteral("v-red"));
        finish(_f.returns->approveSalesReturn(id));
        // The lambda reads the three figures anew at each call, so it can be used before and after
        // the reversal.
        const auto held = [this] {
            return _f.single(QStringLiteral("SELECT (SELECT quantity FROM product_variants WHERE id = 'v-red') AS v, "
                                            "(SELECT quantity FROM products WHERE id = ?) AS p, "
                                            "(SELECT SUM(quantity) FROM warehouse_stocks WHERE warehouse_id = 'w-shop') AS w"),
                             {kProduct});
        };
        // The 24 pieces are added to the variant, the product and the shop alike, 5 + 24 = 29.
        // Counting boxes would have given 7.
        QCOMPARE(held().read<double>(u"v"), 29.0);
        QCOMPARE(held().read<double>(u"p"), 29.0);
        QCOMPARE(held().read<double>(u"w"), 29.0);
        // The return in pieces is set against the sale in boxes: 24 pieces are all of the two
        // boxes, so the sale is returned in full.
        QCOMPARE(orderStatus(), QStringLiteral("full"));
        finish(_f.returns->reverseSalesReturn(id));
        // The reversal takes the same 24 pieces out of the same three places and brings each back
        // to 5.
        QCOMPARE(held().read<double>(u"v"), 5.0);
        QCOMPARE(held().read<double>(u"p"), 5.0);
        QCOMPARE(held().read<double>(u"w"), 5.0);
        // With its only return reversed, the sale has nothing returned any more and is open for a
        // new one.
        QCOMPARE(orderStatus(), QStringLiteral("none"));
    }
};

VELMORA_TEST_GUILESS_MAIN(ReturnStoreTest)
#include "tst_return_store.moc"
