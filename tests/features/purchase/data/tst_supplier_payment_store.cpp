// Payments to suppliers against the fake tenant on 127.0.0.1 and a temporary database: the
// refusals, what a direct create stores and sends, what is queued when it does not succeed and
// what the real push later brings, the invoice a direct payment raises or a reversal lowers, the
// reversal's outcomes, and the balance a live event refreshes.
#include "core/sync/live/web_socket_service.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "purchase_store_fixture.h"
#include "support/fake_tenant.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::test;

// Takes supplier payments through recording, queuing, pushing and reversal, and compares the local
// rows, the sync queue and the requests the tenant received. PurchaseStoreFixture holds the state
// the tests share: database, provider scope, online monitor and tenant. init starts it and seeds
// the accounts and a part-paid invoice, and cleanup stops it. A test sets up the tenant's reply
// before it records or reverses, and lifts a lasting script before a push that should reach the
// tenant's own handling. The metatype declaration lets whole payments travel in a QTest column.
Q_DECLARE_METATYPE(velmora::NewSupplierPayment)

namespace {

// A UUID like every invoice the device makes: the push tells such ids from server ids.
const QString kInvoice = QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-901234567890");
// Stored without a server id by the test that uses it, which is what makes a payment against it
// wait.
const QString kUnsentInvoice = QStringLiteral("0a1b2c3d-4e5f-4a6b-9c8d-7e6f5a4b3c2d");
// Scripts are set and cleared by this full path, while queue entries store the endpoint without
// the /api/v1 part.
const QString kStorePath = QStringLiteral("/api/v1/purchase/payment/store");
const QString kReversePath = QStringLiteral("/api/v1/purchase/payment/reverse");

// Builds a payment to sup-1 out of acc-cash, whose fields the tests then change. The amount keeps
// its places, so 39.995 reaches the repository unrounded. The time of 23:30 is close to midnight:
// a day taken in UTC instead of local time would read March 6 in zones west of Greenwich.
NewSupplierPayment cash(double amount, std::optional<QString> invoice = std::nullopt)
{
    return {.supplierId = QStringLiteral("sup-1"),
            .paymentAccountId = QStringLiteral("acc-cash"),
            .amount = Money::fromDoubleKeepingPlaces(amount),
            .paymentDate = QDateTime(QDate(2026, 3, 5), QTime(23, 30)),
            .purchaseInvoiceId = std::move(invoice)};
}

} // namespace

class SupplierPaymentStoreTest : public QObject {
    Q_OBJECT

    PurchaseStoreFixture _f;

    std::shared_ptr<SupplierPaymentRepository> payments() { return _f.scope->read(supplierPaymentRepositoryProvider); }
    // The id returned is that of the local row, so it comes back for a payment that was only
    // queued as well as for one the server accepted.
    QString record(NewSupplierPayment p) { return result(payments()->recordPayment(std::move(p))); }
    QueryRow payment(const QString &id) { return _f.row(QStringLiteral("SELECT * FROM supplier_payments WHERE id = ?"), {id}); }
    // A column name cannot be bound as an SQL parameter, so it is joined into the text; only the
    // id is bound. The value comes back as text, which is why amounts are compared with "100" and
    // not with a number.
    QString invoiceValue(const char *column)
    {
        return _f.value(QStringLiteral("SELECT ") + QLatin1String(column) + QStringLiteral(" FROM purchase_invoices WHERE id = ?"),
                        {kInvoice});
    }
    // A null serverId makes an invoice the server does not have yet. The supplier is fixed to
    // sup-1, and the number is taken from the id: one starting with 6f1c becomes PI-6f1c.
    void addInvoice(const QString &id, std::optional<QString> serverId, double total, double paid, const QString &status)
    {
        _f.exec(QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, total, paid_amount) "
                               "VALUES (?, ?, ?, 'sup-1', ?, ?, ?)"),
                {id, serverId, QString(QStringLiteral("PI-") + id.left(4)), status, total, paid});
    }
    // The tenant stops listening (connections are refused) or listens again on its port.
    void serverDown(bool down)
    {
        if (down)
            _f.tenant->goAway();
        else
            QVERIFY(_f.tenant->comeBack());
    }
    // Answers the next store requests with this instead of the tenant's own handling, until
    // tenantAnswers().
    void answerStore(ScriptedResponse answer) { _f.tenant->on("POST", kStorePath, std::move(answer)); }
    // Clears the store and the reverse script together, so a test can call it whichever of the two
    // it had set. Without it a scripted refusal would answer the push as well.
    void tenantAnswers()
    {
        _f.tenant->clearScript("POST", kStorePath);
        _f.tenant->clearScript("POST", kReversePath);
    }
    // Pairs a field of the tenant's record with a local column and lists the differences, so an
    // empty list means both sides agree. The voucher arrives as a number but is stored as text,
    // hence the dump: 9 becomes "9". That pairing fits only while the voucher is not on the
    // device, because a held voucher is linked by its local id.
    QStringList compared()
    {
        return result(_f.tenant->compareWithLocal(_f.db(), QStringLiteral("supplier_payments"), QStringLiteral("supplier_payments"),
                                                  {{QStringLiteral("amount"), QStringLiteral("amount")},
                                                   {QStringLiteral("payment_number"), QStringLiteral("payment_number")},
                                                   {QStringLiteral("transection_id"), QStringLiteral("voucher_id"),
                                                    [](const Json &v) { return SqlValue(QString::fromStdString(v.dump())); }},
                                                   {QStringLiteral("idempotency_key"), QStringLiteral("idempotency_key")}}));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start());
        // Cash and bank carry server ids 11 and 12, which request bodies send as numbers. acc-new
        // has none, so a payment from it has to name the account by its local id.
        _f.exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, server_id) VALUES "
                               "('acc-cash', '1110', 'Cash', 'asset', 'debit', 'main_cash', '11'), "
                               "('acc-bank', '1120', 'Bank', 'asset', 'debit', 'bank', '12'), "
                               "('acc-new', '1130', 'Drawer', 'asset', 'debit', NULL, NULL)"));
        _f.exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, server_id, active) VALUES "
                               "('acc-old', '1140', 'Old Till', 'asset', 'debit', NULL, 0)"));
        // 60 of 100 is already paid, so a payment of 40 settles the invoice exactly; the expected
        // amounts further down build on this.
        addInvoice(kInvoice, QStringLiteral("300"), 100, 60, QStringLiteral("approved"));
    }
    void cleanup() { _f.stop(); }

    void refusalsInOrderStoreNothing_data()
    {
        QTest::addColumn<NewSupplierPayment>("payment");
        QTest::addColumn<QString>("message");
        // This payment breaks two rules at once, a zero amount and a missing cheque number; the
        // expected message shows that the amount is tested first.
        NewSupplierPayment zeroCheque = cash(0);
        zeroCheque.paymentMethod = QStringLiteral("check");
        QTest::newRow("zero, a cheque without number too") << zeroCheque << "Amount must be greater than zero";
        QTest::newRow("negative") << cash(-5) << "Amount must be greater than zero";
        NewSupplierPayment noNumber = cash(10);
        noNumber.paymentMethod = QStringLiteral("check");
        QTest::newRow("cheque without number") << noNumber << "Check number is required for check payments";
        // An empty number is refused just like an unset one. The row above already holds its own
        // copy of the payment, so this change reaches only the next row.
        noNumber.checkNumber = QString();
        QTest::newRow("cheque with an empty number") << noNumber << "Check number is required for check payments";
        NewSupplierPayment noSupplier = cash(10);
        // An empty supplier falls back on the cash supplier, which is not in this database, so
        // there is nobody to pay and the payment is refused.
        noSupplier.supplierId = QString();
        QTest::newRow("no supplier and no cash supplier") << noSupplier << "المورد النقدي غير متوفر — يرجى تنفيذ مزامنة كاملة أولاً";
        NewSupplierPayment inactive = cash(10);
        inactive.paymentAccountId = QStringLiteral("acc-old");
        QTest::newRow("an account made inactive") << inactive << "Account is inactive: Old Till";
    }
    void refusalsInOrderStoreNothing()
    {
        QFETCH(NewSupplierPayment, payment);
        QFETCH(QString, message);
        const auto o = outcome(payments()->recordPayment(payment));
        QVERIFY(o.failed());
        QCOMPARE(o.message, QStringLiteral("SupplierPaymentException: ") + message);
        // The outcome's message carries the exception's type as a prefix. Rethrowing shows that
        // the type really is SupplierPaymentException and that its own message is the bare text;
        // another type would escape this catch and fail the test.
        try {
            std::rethrow_exception(o.error);
        } catch (const SupplierPaymentException &e) {
            QCOMPARE(e.message(), message);
        }
        // A refusal comes before anything is written: no row, no queue entry and no request.
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM supplier_payments")), QStringLiteral("0"));
        QVERIFY(_f.queue().empty());
        QVERIFY(_f.sent(QStringLiteral("/purchase/payment/store")).isEmpty());
    }

    // While the payment's request is on the wire its create is already queued with the row, claimed
    // for the send: a process stopped then leaves it for the push, under the same key.
    void directCreateIsQueuedBeforeItIsSent()
    {
        // Holding has to start before the payment is recorded, otherwise the reply could arrive
        // before the queue is read.
        _f.tenant->holdReplies(QStringLiteral("/api/v1/purchase/payment/store"));
        // The future is kept and not waited for: with the reply held, waiting here would block
        // before the queue could be looked at.
        auto recording = payments()->recordPayment(cash(40));
        QVERIFY(_f.tenant->waitForRequests(QStringLiteral("/api/v1/purchase/payment/store")));
        const auto sent = _f.sent(QStringLiteral("/purchase/payment/store"));
        const auto onTheWire = _f.rows(QStringLiteral("SELECT status, claimed_at, idempotency_key FROM sync_queue"));
        QCOMPARE(onTheWire.size(), size_t(1));
        QCOMPARE(onTheWire[0].read<QString>(u"status"), QStringLiteral("in_progress"));
        QVERIFY(onTheWire[0].readNullable<qint64>(u"claimed_at").has_value());
        // The queue entry and the request share one key, which is how the server can tell a later
        // push of this entry from a second payment.
        QCOMPARE(onTheWire[0].read<QString>(u"idempotency_key"), QString::fromUtf8(sent[0].header("Idempotency-Key")));
        // New replies stop being held first, then the held one is let go, and only after that can
        // the recording finish.
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        const QString id = result(std::move(recording));
        QCOMPARE(payment(id).read<qint64>(u"synced"), qint64(1));
        QVERIFY(_f.waiting().empty());
    }

    // The voucher the server booked for the payment is linked by its local id once the device holds
    // it, sent at once or through the queue; until then by the server's, which opening the payment
    // resolves.
    void theVoucherLinkNamesTheLocalVoucher_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("voucherHere");
        QTest::addColumn<QString>("link");
        QTest::newRow("sent at once, voucher here") << true << true << "v-local";
        QTest::newRow("pushed, voucher here") << false << true << "v-local";
        QTest::newRow("sent at once, voucher not here yet") << true << false << "9";
    }
    void theVoucherLinkNamesTheLocalVoucher()
    {
        QFETCH(bool, online);
        QFETCH(bool, voucherHere);
        QFETCH(QString, link);
        // The reply names voucher 9 as a number, while v-local carries server_id '9' as text.
        // Matching the two turns the link into "v-local"; with no such row the link stays "9".
        answerStore(ScriptedResponse::json(201, Json{{"payment", {{"id", 77}, {"transection_id", 9}}}}));
        if (voucherHere)
            _f.exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date) VALUES ('v-local', '9', 'PV-9', 'PV', 0)"));
        // This changes only what the device believes about its connection. The tenant keeps
        // listening, and its scripted answer is still there for the later push.
        _f.monitor->setOnline(online);
        const QString id = record(cash(40));
        if (!online) {
            _f.monitor->setOnline(true);
            _f.push();
        }
        QCOMPARE(payment(id).readNullable<QString>(u"voucher_id"), std::optional<QString>(link));
        // The lookup takes either form of link: "v-local" gives itself back, and "9" gives nothing
        // while no local voucher carries that server id.
        QCOMPARE(result(payments()->localVoucherId(link)), voucherHere ? std::optional<QString>(QStringLiteral("v-local")) : std::nullopt);
    }

    // The server's answer names the payment and the voucher it booked; nothing is queued, and the
    // body carries the server's ids of the supplier, the account and the invoice.
    void directCreateStoresTheAnswer()
    {
        answerStore(ScriptedResponse::json(201, Json{{"payment", {{"id", 77}, {"transection_id", 9}}}}));
        // 40 on top of the 60 already paid reaches the invoice's total of 100, so the accepted
        // payment also turns its status to paid.
        NewSupplierPayment p = cash(40, kInvoice);
        p.notes = QStringLiteral("March");
        p.paymentMethod = QStringLiteral("bank");
        p.checkNumber = QStringLiteral("CH-1"); // kept and sent whatever the method
        const QString id = record(p);

        const QueryRow row = payment(id);
        // The server's numeric ids are kept as text: 77 is stored as "77". The voucher is not on
        // the device, so its link is the server's "9".
        QCOMPARE(row.readNullable<QString>(u"server_id"), std::optional<QString>(QStringLiteral("77")));
        QCOMPARE(row.readNullable<QString>(u"voucher_id"), std::optional<QString>(QStringLiteral("9")));
        QCOMPARE(row.readNullable<QString>(u"payment_number"), std::nullopt);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        QCOMPARE(row.readNullable<QString>(u"check_number"), std::optional<QString>(QStringLiteral("CH-1")));
        // The row keeps the exact moment, while the request body carries only the day, 2026-03-05.
        QCOMPARE(row.read<qint64>(u"payment_date"), QDateTime(QDate(2026, 3, 5), QTime(23, 30)).toSecsSinceEpoch());
        // A completed entry no longer counts as waiting, though it stays in the queue, where the
        // next checks find it.
        QVERIFY(_f.waiting().empty());
        // The create was queued with the payment, and the answer settled it.
        const auto entries = _f.queue();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].status, QStringLiteral("completed"));
        QCOMPARE(entries[0].idempotencyKey, row.read<QString>(u"idempotency_key"));

        const auto sent = _f.sent(QStringLiteral("/purchase/payment/store"));
        QCOMPARE(sent.size(), 1);
        // One key ties the attempt together: it is the same in the row, the queue entry, the
        // request header and the request body.
        const QString key = row.read<QString>(u"idempotency_key");
        QCOMPARE(QString::fromUtf8(sent[0].header("Idempotency-Key")), key);
        // The stored texts '11' and '300' must leave as the numbers 11 and 300. The comparison is
        // made on JSON text, so a quoted id would not match.
        const Json expected{{"supplier_id", 7},          {"amount", 40.0},          {"account_id", 11},
                            {"payment_method", "bank"},  {"payment_date", "2026-03-05"}, {"idempotency_key", key.toStdString()},
                            {"purchase_invoice_id", 300}, {"notes", "March"},       {"check_number", "CH-1"}};
        QCOMPARE(toJsonText(*sent[0].json()), toJsonText(expected));
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("supplier_payment"), *sent[0].json()), QStringList());
        QCOMPARE(invoiceValue("paid_amount"), QStringLiteral("100"));
        QCOMPARE(invoiceValue("status"), QStringLiteral("paid"));
    }

    void aReplyWithoutIdStillMarksSynced()
    {
        // This reply wraps its fields in "data" and calls the voucher voucher_id, where the other
        // tests use "payment" and transection_id; both shapes are read. With no id in it the
        // payment still counts as synced, and server_id stays null.
        answerStore(ScriptedResponse::json(200, Json{{"data", {{"payment_number", "SP-1"}, {"voucher_id", "V-3"}}}}));
        const QueryRow row = payment(record(cash(10)));
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        QCOMPARE(row.readNullable<QString>(u"server_id"), std::nullopt);
        QCOMPARE(row.readNullable<QString>(u"payment_number"), std::optional<QString>(QStringLiteral("SP-1")));
        QCOMPARE(row.readNullable<QString>(u"voucher_id"), std::optional<QString>(QStringLiteral("V-3")));
    }

    void directPaymentRaisesTheInvoice_data()
    {
        // The invoice starts at 60 of 100. 39.995 becomes 40.00 and gives 100, 39.98 gives 99.98
        // and stays partial, and 55 gives 115: an overpayment is kept in full, not cut to the
        // total.
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("status");
        // The payment is taken to the base currency's places (two here) before it is stored.
        QTest::newRow("a half cent rounds to the total") << 39.995 << "100" << "paid";
        QTest::newRow("two cents short") << 39.98 << "99.98" << "partial_paid";
        QTest::newRow("over the total") << 55.0 << "115" << "paid";
    }
    void directPaymentRaisesTheInvoice()
    {
        QFETCH(double, amount);
        QFETCH(QString, paid);
        QFETCH(QString, status);
        record(cash(amount, kInvoice));
        QCOMPARE(invoiceValue("paid_amount"), paid);
        QCOMPARE(invoiceValue("status"), status);
        QCOMPARE(invoiceValue("synced"), QStringLiteral("0")); // the invoice's own state is the pull's
    }

    // A pull that runs while the answer is on its way brings the invoice as the server booked it,
    // this payment or its reversal included: the answer does not move it a second time.
    void anInvoicePulledMeanwhileIsNotMovedAgain_data()
    {
        QTest::addColumn<bool>("reversal");
        QTest::addColumn<QString>("pulled"); // the invoice's paid amount as the pull brings it
        // The pulled 100 already includes this payment of 40; adding it again on the answer would
        // give 140.
        QTest::newRow("the payment") << false << "100";
        // The pulled 60 already has the 40 taken off; lowering it again would leave 20.
        QTest::newRow("its reversal") << true << "60";
    }
    void anInvoicePulledMeanwhileIsNotMovedAgain()
    {
        QFETCH(bool, reversal);
        QFETCH(QString, pulled);
        // Builds a tenant handler that plays the pull: once the request is in, a timer rewrites
        // the invoice 20 ms later, so that it changes before the device deals with the reply. The
        // figure and the answer are captured by value because the handler and its timer run after
        // this lambda has returned.
        const auto pullMeanwhile = [this, pulled](const ScriptedResponse &answer) {
            return [this, pulled, answer](const RecordedRequest &) {
                QTimer::singleShot(20, [this, pulled] {
                    _f.exec(QStringLiteral("UPDATE purchase_invoices SET paid_amount = ?, status = 'partial_paid' WHERE id = ?"),
                            {pulled.toDouble(), kInvoice});
                });
                return answer;
            };
        };
        const QString paying = QStringLiteral("/purchase/payment/store");
        const ScriptedResponse booked = ScriptedResponse::json(201, Json{{"payment", {{"id", 77}, {"transection_id", 9}}}}, 300);
        // A reversal needs a payment the server holds, so this one is first booked with a plain
        // answer. That gives it server id 77 and takes the invoice from 60 to 100 before the pull
        // is set up for the reverse request.
        if (reversal) {
            answerStore(ScriptedResponse::json(201, Json{{"payment", {{"id", 77}, {"transection_id", 9}}}}));
            const QString id = record(cash(40, kInvoice));
            QCOMPARE(invoiceValue("paid_amount"), QStringLiteral("100"));
            _f.tenant->route("POST", QStringLiteral("/purchase/payment/reverse"),
                             pullMeanwhile(ScriptedResponse::json(200, Json{{"message", "reversed"}}, 300)));
            const auto o = outcome(payments()->reversePayment(id));
            QVERIFY2(!o.failed(), qPrintable(o.message));
        } else {
            _f.tenant->route("POST", paying, pullMeanwhile(booked));
            record(cash(40, kInvoice));
        }
        // The pulled figure must stand unchanged, which shows that the answer's own change was
        // left out and not merely applied in a different order.
        QCOMPARE(invoiceValue("paid_amount"), pulled);
    }

    void failedDirectCreateIsQueued_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("pushed"); // whether the push then reaches the tenant's own handling
        QTest::newRow("server down") << "down" << true;
        QTest::newRow("500") << "500" << true;
        // A rejected create is queued like an unreachable server, whereas the same status on a
        // reversal is reported to the caller as a refusal.
        QTest::newRow("422") << "422" << true;
        // The tenant answers a repeated key with the same list: only the queuing is looked at.
        QTest::newRow("2xx with a list") << "list" << false;
        // Here the tenant has booked the payment before its reply is spoilt, so the push repeats a
        // booking that already exists and must not add a second.
        QTest::newRow("booked, then 2xx with text") << "text" << true;
    }
    // The id comes back as on success; the row stays unsynced, its create waits under its own key
    // and the invoice is left as it was. The push then brings it to the server once.
    void failedDirectCreateIsQueued()
    {
        QFETCH(QString, how);
        QFETCH(bool, pushed);
        if (how == QLatin1String("down"))
            serverDown(true);
        else if (how == QLatin1String("500"))
            _f.tenant->failNext(InjectedFailure::withStatus(500));
        else if (how == QLatin1String("422"))
            answerStore(ScriptedResponse::json(422, Json{{"message", "The given data was invalid."}}));
        else if (how == QLatin1String("list"))
            answerStore(ScriptedResponse::json(200, Json::array()));
        else
            _f.tenant->failNext(InjectedFailure::malformedBody(), QStringLiteral("/api/v1/purchase/payment/store"));

        // The failed send does not surface as an error: the caller gets an id and the payment
        // lives on in the queue.
        const QString id = record(cash(20, kInvoice));
        const QueryRow row = payment(id);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(0));
        QCOMPARE(row.readNullable<QString>(u"server_id"), std::nullopt);
        const auto queued = _f.queue();
        // Exactly one entry: the failed direct attempt leaves the entry queued with the payment
        // and does not add another.
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/purchase/payment/store"));
        QCOMPARE(queued[0].operation, QStringLiteral("create"));
        QCOMPARE(queued[0].entityType, QStringLiteral("supplier_payment"));
        QCOMPARE(queued[0].entityId, id);
        QCOMPARE(queued[0].priority, qint64(0));
        QCOMPARE(queued[0].idempotencyKey, row.read<QString>(u"idempotency_key"));
        QCOMPARE(jsonString(queued[0].payload["idempotency_key"]), queued[0].idempotencyKey);
        // The invoice moves only once a direct send is accepted; here it stays at 60 and does not
        // go to 80.
        QCOMPARE(invoiceValue("paid_amount"), QStringLiteral("60"));
        QCOMPARE(invoiceValue("status"), QStringLiteral("approved"));

        if (!pushed)
            return;
        if (how == QLatin1String("down"))
            serverDown(false);
        // The 422 script would otherwise answer the push too, and the payment would never reach
        // the tenant's own handling.
        tenantAnswers();
        _f.push();
        // One record in each pushed case, including the one where the tenant had already booked
        // the first attempt.
        QCOMPARE(_f.tenant->store(QStringLiteral("supplier_payments")).size(), qsizetype(1));
        QCOMPARE(payment(id).read<qint64>(u"synced"), qint64(1));
        QCOMPARE(compared(), QStringList());
        // A payment the push brought leaves the invoice to the pull.
        QCOMPARE(invoiceValue("paid_amount"), QStringLiteral("60"));
    }

    // The server booked the payment but its answer was lost: the queued request under the same
    // key is answered with the first booking, so the server holds one payment.
    void lostAnswerThenRetryBooksOnce()
    {
        // The tenant handles the request in full and then drops the reply, so the server holds a
        // payment that the device still counts as unsent.
        _f.tenant->failNext(InjectedFailure::dropAfterHandling(), QStringLiteral("/api/v1/purchase/payment/store"));
        const QString id = record(cash(20));
        QCOMPARE(_f.tenant->store(QStringLiteral("supplier_payments")).size(), qsizetype(1));
        QCOMPARE(_f.queue().size(), size_t(1));
        _f.push();
        QCOMPARE(_f.tenant->store(QStringLiteral("supplier_payments")).size(), qsizetype(1));
        // Two requests but one booking: the second carries the same key and gets the first result
        // back. That repeated answer is where the payment number SP-1000 comes from.
        QCOMPARE(_f.sent(QStringLiteral("/purchase/payment/store")).size(), 2);
        const QueryRow row = payment(id);
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        QCOMPARE(row.readNullable<QString>(u"payment_number"), std::optional<QString>(QStringLiteral("SP-1000")));
        QCOMPARE(compared(), QStringList());
    }

    // A payment queued against an invoice the server does not have yet goes out only once the
    // invoice has its server id, and names the invoice by it.
    // Recorded online too: a payment is not sent at once while its invoice has no server id.
    void queuedPaymentWaitsForItsInvoice_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("recorded offline") << false;
        QTest::newRow("recorded online") << true;
    }
    void queuedPaymentWaitsForItsInvoice()
    {
        QFETCH(bool, online);
        // Only the invoice's missing server id holds this payment back; the supplier and the
        // account can both be named to the server.
        addInvoice(kUnsentInvoice, std::nullopt, 50, 0, QStringLiteral("approved"));
        serverDown(!online);
        const QString id = record(cash(20, kUnsentInvoice));
        serverDown(false);
        QVERIFY(_f.sent(QStringLiteral("/purchase/payment/store")).isEmpty());
        // The queued payload keeps the invoice's local id, and the push replaces it once a server
        // id is known.
        QCOMPARE(jsonString(_f.queue()[0].payload["purchase_invoice_id"]), kUnsentInvoice);

        // This push has to pass the entry over without counting it as failed: nothing is sent and
        // it stays pending, ready for the next push.
        _f.push();
        QVERIFY(_f.sent(QStringLiteral("/purchase/payment/store")).isEmpty());
        QCOMPARE(_f.queue()[0].status, QStringLiteral("pending"));
        QCOMPARE(payment(id).read<qint64>(u"synced"), qint64(0));

        // The server id is the only thing that changes between the two pushes, so it alone lets
        // the payment go out. The stored text '301' is then sent as the number 301.
        _f.exec(QStringLiteral("UPDATE purchase_invoices SET server_id = '301' WHERE id = ?"), {kUnsentInvoice});
        _f.push();
        const auto sent = _f.sent(QStringLiteral("/purchase/payment/store"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(toJsonText(sent.last().json()->at("purchase_invoice_id")), QStringLiteral("301"));
        QCOMPARE(payment(id).read<qint64>(u"synced"), qint64(1));
        QCOMPARE(compared(), QStringList());
    }

    void referencesTheServerDoesNotKnowAreSentAsLocalIds()
    {
        // With the server unreachable the payload stays in the queue, where the ids it carries can
        // be read as they were written.
        serverDown(true);
        NewSupplierPayment p = cash(20);
        p.supplierId = QStringLiteral("sup-text");
        p.paymentAccountId = QStringLiteral("acc-new");
        record(p);
        const Json body = _f.queue()[0].payload;
        QCOMPARE(jsonString(body["supplier_id"]), QStringLiteral("sup-text")); // its server id "S-9" is no number
        QCOMPARE(jsonString(body["account_id"]), QStringLiteral("acc-new"));
        // Unset optional fields are left out of the body altogether, not sent as null.
        QVERIFY(!body.contains("notes") && !body.contains("check_number") && !body.contains("purchase_invoice_id"));
    }

    void emptySupplierPaysTheCashSupplier()
    {
        // With this contact present an empty supplier is resolved and no longer refused.
        _f.exec(QStringLiteral("INSERT INTO contacts (id, name, server_id, is_supplier, is_system) VALUES "
                               "('cash-sup', 'Cash supplier', '1', 1, 1)"));
        NewSupplierPayment p = cash(20);
        p.supplierId = QString();
        const QString id = record(p);
        // The row stores the supplier that was found, not the empty id it was given, and the
        // request names it by its server id 1.
        QCOMPARE(payment(id).read<QString>(u"supplier_id"), QStringLiteral("cash-sup"));
        QCOMPARE(toJsonText(_f.sent(QStringLiteral("/purchase/payment/store")).last().json()->at("supplier_id")), QStringLiteral("1"));
    }

    void createPaymentIsCashWithoutInvoice()
    {
        // This shorter call has no argument for a method or an invoice, so even a payment from the
        // bank account is stored as cash and tied to no invoice.
        const QString id = result(payments()->createPayment(QStringLiteral("sup-1"), QStringLiteral("acc-bank"), Money::fromMinor(1250),
                                                            QDateTime(QDate(2026, 3, 5), QTime(9, 0)), std::nullopt));
        const QueryRow row = payment(id);
        QCOMPARE(row.read<QString>(u"payment_method"), QStringLiteral("cash"));
        QCOMPARE(row.readNullable<QString>(u"purchase_invoice_id"), std::nullopt);
        QCOMPARE(row.readNullable<QString>(u"notes"), std::nullopt);
    }

    void reversalOutcomes_data()
    {
        QTest::addColumn<int>("status"); // 0: the tenant's own answer
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("refusal"); // empty: none
        QTest::addColumn<QString>("notes");   // after the reversal; "<null>": untouched
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("invoiceStatus");
        QTest::addColumn<int>("queued");
        // Taking the payment of 50 off an invoice with 30 paid stops at 0 and does not go to -20,
        // and with nothing paid the status returns to approved.
        QTest::newRow("accepted") << 0 << QByteArray() << "" << " [REVERSED]" << "0" << "approved" << 0;
        // A 4xx reply is final: the server's message becomes the refusal, and the payment, its
        // notes and the invoice stay as they were.
        QTest::newRow("422 with a message") << 422 << QByteArray(R"({"message":"X"})") << "X" << "<null>" << "30" << "partial_paid" << 0;
        QTest::newRow("422 without a message") << 422 << QByteArray(R"({"errors":[]})") << "Server rejected reversal (422)"
                                               << "<null>" << "30" << "partial_paid" << 0;
        // Only text is taken as a message. The number 7 is passed over, and the refusal falls back
        // on the general wording with the status code.
        QTest::newRow("404, a message that is no text") << 404 << QByteArray(R"({"message":7})") << "Server rejected reversal (404)"
                                                        << "<null>" << "30" << "partial_paid" << 0;
        // A server error is no refusal. The reversal is queued and the payment is marked and
        // hidden at once, but the invoice keeps its 30 because nothing has been confirmed.
        QTest::newRow("500") << 500 << QByteArray(R"({"message":"boom"})") << "" << " [REVERSED-QUEUED]" << "30" << "partial_paid" << 1;
    }
    void reversalOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, refusal);
        QFETCH(QString, notes);
        QFETCH(QString, paid);
        QFETCH(QString, invoiceStatus);
        QFETCH(int, queued);
        // Recorded online, so the tenant books it and the payment has the server id that a
        // reversal must send.
        const QString id = record(cash(50, kInvoice));
        // The invoice as the pull left it since: 30 of 100 paid.
        _f.exec(QStringLiteral("UPDATE purchase_invoices SET paid_amount = 30, status = 'partial_paid' WHERE id = ?"), {kInvoice});
        if (status != 0) {
            const Json answer = *parseJson(body);
            _f.tenant->on("POST", kReversePath, ScriptedResponse::json(status, answer));
        }

        const auto o = outcome(payments()->reversePayment(id));
        QCOMPARE(o.failed() ? o.message : QString(), refusal.isEmpty() ? QString() : QStringLiteral("SupplierPaymentException: ") + refusal);
        const QueryRow row = payment(id);
        // "<null>" keeps notes that were never touched apart from empty ones. The mark is appended
        // with a leading space, so on a payment without notes it stands alone as " [REVERSED]".
        QCOMPARE(row.readNullable<QString>(u"notes").value_or(QStringLiteral("<null>")), notes);
        // The payment is soft-deleted when the reversal is accepted and also when it is only
        // queued; a refusal leaves it in place.
        QCOMPARE(row.readNullable<qint64>(u"deleted_at").has_value(), refusal.isEmpty());
        QCOMPARE(invoiceValue("paid_amount"), paid);
        QCOMPARE(invoiceValue("status"), invoiceStatus);
        const auto sent = _f.sent(QStringLiteral("/purchase/payment/reverse"));
        // The reversal is tried directly once in every case, the queued one included, and its body
        // holds only the server's id of the payment, 1000.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(toJsonText(*sent[0].json()), QStringLiteral(R"({"id":1000})"));
        const auto entries = _f.waiting();
        QCOMPARE(int(entries.size()), queued);
        if (queued) {
            QCOMPARE(entries[0].endpoint, QStringLiteral("/purchase/payment/reverse"));
            QCOMPARE(entries[0].operation, QStringLiteral("update"));
            QCOMPARE(entries[0].priority, qint64(1));
            // The queued entry repeats the key of the failed attempt, so the server can recognise
            // the two as one reversal.
            QCOMPARE(entries[0].idempotencyKey, QString::fromUtf8(sent[0].header("Idempotency-Key")));
            // The scripted 500 has to go before the push, which then reaches the tenant and marks
            // its record as reversed.
            tenantAnswers();
            _f.push();
            QCOMPARE(jsonString(_f.tenant->store(QStringLiteral("supplier_payments")).find(1000)->at("status")),
                     QStringLiteral("reversed"));
        }
    }

    void reversalRefusesWhatItCannotReverse()
    {
        QCOMPARE(outcome(payments()->reversePayment(QStringLiteral("nope"))).message,
                 QStringLiteral("SupplierPaymentException: Payment not found"));
        // Recorded while the server is down, the payment gets no server id, so a reversal would
        // have nothing to name. Once the server is back the call is still refused, and no request
        // goes out.
        serverDown(true);
        const QString unsent = record(cash(5));
        serverDown(false);
        QCOMPARE(outcome(payments()->reversePayment(unsent)).message,
                 QStringLiteral("SupplierPaymentException: Unsynced payment — use the pending-payment sheet to delete it."));
        QVERIFY(_f.sent(QStringLiteral("/purchase/payment/reverse")).isEmpty());
    }

    // A pending payment the server never had leaves with its queue entries; one it holds by now is
    // reversed there, never only deleted here.
    void removingAPendingPayment()
    {
        serverDown(true);
        const QString unsent = record(cash(5));
        serverDown(false);
        // Puts the only entry in the state of a push that has given up. retryQueued must then
        // clear the count and the error as well as set the status back to pending.
        _f.exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 7, error_message = 'boom'"));
        finish(payments()->retryQueued(unsent));
        const QueryRow entry = _f.row(QStringLiteral("SELECT * FROM sync_queue"));
        QCOMPARE(entry.read<QString>(u"status"), QStringLiteral("pending"));
        QCOMPARE(entry.read<qint64>(u"retry_count"), qint64(0));
        QCOMPARE(entry.readNullable<QString>(u"error_message"), std::nullopt);

        // A payment unknown to the server is only soft-deleted: the row stays, and its notes get
        // no reversal mark. Its queue entry goes with it, because a later push would otherwise
        // book a payment the user has removed.
        QCOMPARE(result(payments()->removePending(unsent)), PendingPaymentRemoval::deletedLocally);
        QVERIFY(payment(unsent).readNullable<qint64>(u"deleted_at").has_value());
        QCOMPARE(payment(unsent).readNullable<QString>(u"notes"), std::nullopt);
        QVERIFY(_f.queue().empty());

        // Recorded with the server up, so this one is already booked when its removal is asked
        // for. The same call then sends a reversal and reports that instead.
        const QString held = record(cash(6));
        QCOMPARE(result(payments()->removePending(held)), PendingPaymentRemoval::reversed);
        QCOMPARE(payment(held).readNullable<QString>(u"notes"), std::optional<QString>(QStringLiteral(" [REVERSED]")));
        QCOMPARE(_f.sent(QStringLiteral("/purchase/payment/reverse")).size(), 1);
        _f.push();
        // Only the payment of 6 is on the server; the push after the removal did not bring the
        // deleted payment of 5 back.
        QCOMPARE(_f.tenant->store(QStringLiteral("supplier_payments")).size(), qsizetype(1));
    }

    // The live event names the contact by the server's id; the balance a screen shows is read anew.
    void aLiveBalanceChangeRefreshesTheBalance()
    {
        // Empty until the first balance arrives, so "nothing read yet" can be told from a balance
        // of 0.
        std::optional<double> shown;
        ProviderSubscription watching = _f.scope->listen(
            supplierBalanceProvider(QStringLiteral("sup-1")),
            [&shown](const std::optional<QFuture<double>> &, const QFuture<double> &next) {
                // next is const and then() is not, so the continuation is attached to a copy,
                // which shares the same result.
                QFuture<double> f = next;
                f.then([&shown](double b) { shown = b; });
            },
            true);
        // Waits until the first reading of 0 is in, so the 120.5 expected at the end has to come
        // from a fresh read.
        QTRY_COMPARE(shown, std::optional<double>(0.0));
        // An approved voucher with 120.5 credited on the payables account, which raises what is
        // owed to sup-1 from 0 to 120.5.
        _f.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, contact_id, voucher_date) VALUES "
                               "('v-1', 'PI-1', 'JV', 'approved', 'sup-1', 0)"));
        _f.exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES "
                               "('vi-1', 'v-1', 'acc-ap', 'Payables', 0, 120.5)"));
        // The handler is called directly, with no socket involved. Contact 7 is the server's id of
        // sup-1, so it has to be translated before the balance watched under the local id can be
        // refreshed.
        _f.scope->read(webSocketServiceProvider)->_handleContactBalanceChanged(Json{{"contact_id", 7}, {"reason", "payment"}});
        QTRY_COMPARE(shown, std::optional<double>(120.5));
    }
};

VELMORA_TEST_GUILESS_MAIN(SupplierPaymentStoreTest)
#include "tst_supplier_payment_store.moc"
