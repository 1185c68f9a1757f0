// The sheet of a supplier payment the server has not confirmed, over a signed-in session against
// the fake tenant on 127.0.0.1: its rows, the state of its latest queue entry, a retry, and taking
// it off the device, deleted when the server never had it and reversed when the server holds it.
#include "core/utils/formatters.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/purchase/ui/widgets/pending_payment_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_text.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

using namespace velmora;
using namespace velmora::test;

// Each test records one payment through the repository with record(), shows it with open(), and
// then checks the sheet's texts or what a button did to the local tables, the toasts and the fake
// tenant. With serverAway the payment stays local with one entry in sync_queue; otherwise the
// tenant has it and it carries a server id. The task in Opened gives no value, so outcomes are
// read from the session after finish() has seen the sheet close.
class PendingPaymentSheetTest : public QObject {
    Q_OBJECT

    static std::shared_ptr<SupplierPaymentRepository> store(SupplierPaymentSession &s)
    {
        return s.scope().read(supplierPaymentRepositoryProvider);
    }
    // A payment recorded through the store; queued when the server is away.
    static SupplierPayment record(SupplierPaymentSession &s, bool serverAway, std::optional<QString> notes = std::nullopt,
                                  QString method = QStringLiteral("cash"), std::optional<QString> cheque = std::nullopt)
    {
        // The tenant has to be unreachable before the payment is recorded, or the payment would
        // reach it and get a server id.
        if (serverAway)
            s.tenant.goAway();
        // 7550 minor units are 75.50; rows_data() spells out the same amount and date, so the two
        // places change together.
        const QString id = result(store(s)->recordPayment({.supplierId = QStringLiteral("sup-1"),
                                                           .paymentAccountId = QStringLiteral("acc-cash"),
                                                           .amount = Money::fromMinor(7550),
                                                           .paymentDate = QDateTime(QDate(2026, 3, 5), QTime(10, 0)),
                                                           .paymentMethod = method,
                                                           .notes = notes,
                                                           .checkNumber = cheque}));
        // Brought back before the sheet opens, so that later actions meet a reachable tenant.
        // qFail marks the test as failed but does not leave this function, so control still goes
        // on to the read below.
        if (serverAway && !s.tenant.comeBack())
            QTest::qFail("the tenant could not listen on its port again", __FILE__, __LINE__);
        // Recording gives just the id, so the payment is read back as it was stored.
        return *result(store(s)->getById(id));
    }
    struct Opened {
        QCoro::Task<void> task;
        PendingPaymentSheet *sheet = nullptr;
    };
    static Opened open(SupplierPaymentSession &s, SupplierPayment payment)
    {
        s.go(QStringLiteral("/dashboard"));
        Opened o{showPendingPaymentSheet(s.currentScreen(), std::move(payment))};
        settle(2);
        o.sheet = s.openModals<PendingPaymentSheet>().value(0);
        if (PendingPaymentSheet *sheet = o.sheet)
            QTest::qWaitFor([sheet] { return !sheet->isLoading(); });
        return o;
    }
    static VConfirmDialog *confirmation(SupplierPaymentSession &s)
    {
        settle(2);
        return s.openModals<VConfirmDialog>().value(0);
    }

private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("cheque");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QStringList>("rows");
        const QString amount = QStringLiteral("المبلغ: ") + Formatters::amount(75.5);
        const QString date = QStringLiteral("التاريخ: ") + Formatters::date(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        // The method is the stored word even on an Arabic sheet, and a missing cheque number or
        // note gives no row at all.
        QTest::newRow("cash, no notes: the stored method") << "cash" << "" << "" << QStringList{amount, "طريقة الدفع: cash", date};
        QTest::newRow("a cheque with notes") << "check" << "CH-9" << "March rent"
                                             << QStringList{amount, "طريقة الدفع: check", "رقم الشيك: CH-9", date, "ملاحظات: March rent"};
    }
    void rows()
    {
        QFETCH(QString, method);
        QFETCH(QString, cheque);
        QFETCH(QString, notes);
        QFETCH(QStringList, rows);
        SupplierPaymentSession s({});
        // In the data table an empty string stands for a field that was not given; it is turned
        // into an empty optional here.
        const SupplierPayment payment = record(s, true, notes.isEmpty() ? std::nullopt : std::optional<QString>(notes), method,
                                               cheque.isEmpty() ? std::nullopt : std::optional<QString>(cheque));
        Opened o = open(s, payment);
        QVERIFY(o.sheet);
        QCOMPARE(o.sheet->rowTexts(), rows);
        // Having just been queued, the entry counts no attempts and has no error line.
        QCOMPARE(o.sheet->attemptTexts(), (QStringList{"محاولة الإرسال:", "الحالة: pending", "محاولات: 0"}));
        VModalLayer::of(o.sheet)->dismiss();
        finish(std::move(o.task));
    }

    void withoutAQueueEntry()
    {
        SupplierPaymentSession s({});
        const SupplierPayment payment = record(s, true);
        s.exec(QStringLiteral("DELETE FROM sync_queue"));
        Opened o = open(s, payment);
        QVERIFY(o.sheet);
        QCOMPARE(o.sheet->attemptTexts(), QStringList{QStringLiteral("لا توجد محاولة إرسال بعد.")});
        s.screenshotShown(o.sheet, QStringLiteral("pending-payment-no-attempt"));
        QTest::mouseClick(o.sheet->retryButton(), Qt::LeftButton);
        // No dismiss() comes before this: the retry itself closes the sheet.
        finish(std::move(o.task));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("تمت إعادة الجدولة للإرسال")});
        // A payment left with no entry (stored by a build that queued it only after the request
        // failed) is queued again, under the key it was first sent with.
        const auto entries = s.rows(QStringLiteral("SELECT operation, idempotency_key, status FROM sync_queue"));
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].read<QString>(u"operation"), QStringLiteral("create"));
        QCOMPARE(entries[0].read<QString>(u"status"), QStringLiteral("pending"));
        // A fresh key would make a repeat of the same payment look like a new one to a server that
        // tells requests apart by key.
        QCOMPARE(entries[0].read<QString>(u"idempotency_key"),
                 s.rows(QStringLiteral("SELECT idempotency_key FROM supplier_payments WHERE id = ?"), {payment.id})
                     .at(0)
                     .read<QString>(u"idempotency_key"));
    }

    void retryResetsAFailedEntry()
    {
        SupplierPaymentSession s({});
        const SupplierPayment payment = record(s, true);
        // No WHERE is needed, as the session holds the single entry that record() made.
        s.exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 7, error_message = 'HTTP 500: upstream down'"));
        Opened o = open(s, payment);
        QVERIFY(o.sheet);
        // The error message adds a fourth line, which a pending entry without one lacks.
        QCOMPARE(o.sheet->attemptTexts(),
                 (QStringList{"محاولة الإرسال:", "الحالة: failed", "محاولات: 7", "HTTP 500: upstream down"}));
        s.screenshotShown(o.sheet, QStringLiteral("pending-payment-failed"));
        QTest::mouseClick(o.sheet->retryButton(), Qt::LeftButton);
        finish(std::move(o.task));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("تمت إعادة الجدولة للإرسال")});
        const auto entries = s.rows(QStringLiteral("SELECT status, retry_count, error_message FROM sync_queue"));
        // Still one entry: the retry does not queue the payment a second time beside the failed
        // one. The attempts go from 7 back to 0 and the error becomes NULL.
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].read<QString>(u"status"), QStringLiteral("pending"));
        QCOMPARE(entries[0].read<qint64>(u"retry_count"), qint64(0));
        QCOMPARE(entries[0].readNullable<QString>(u"error_message"), std::nullopt);
    }

    void deletingAPaymentTheServerNeverHad()
    {
        SupplierPaymentSession s({});
        const SupplierPayment payment = record(s, true);
        Opened o = open(s, payment);
        QVERIFY(o.sheet);
        QTest::mouseClick(o.sheet->deleteButton(), Qt::LeftButton);
        VConfirmDialog *dialog = confirmation(s);
        QVERIFY(dialog);
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("حذف الدفعة"));
        // Cancel must change nothing: the sheet stays up, and both the payment and its queue entry
        // are still there for the second round.
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        settle(2);
        QCOMPARE(s.openModals<PendingPaymentSheet>().size(), 1);
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM supplier_payments WHERE deleted_at IS NULL")).size(), size_t(1));
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM sync_queue")).size(), size_t(1));

        QTest::mouseClick(o.sheet->deleteButton(), Qt::LeftButton);
        dialog = confirmation(s);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        finish(std::move(o.task));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("تم حذف الدفعة محلّيّاً")});
        // The delete is soft: the row stays and gets deleted_at, whereas the queue entry is really
        // removed, so nothing remains to be sent later.
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM supplier_payments WHERE deleted_at IS NOT NULL")).size(), size_t(1));
        QVERIFY(s.rows(QStringLiteral("SELECT id FROM sync_queue")).empty());
        // The tenant has been listening again since record() returned, so the empty list means
        // that no reversal was asked for, not that one failed to arrive.
        QVERIFY(s.tenant.requestsTo(QStringLiteral("/api/v1/purchase/payment/reverse")).isEmpty());
    }

    void removingAPaymentTheServerHoldsReversesIt()
    {
        SupplierPaymentSession s({});
        const SupplierPayment payment = record(s, false);
        // The server id is what separates this case from the one above: with it the same button
        // offers a reversal, under another heading.
        QVERIFY(payment.serverId);
        Opened o = open(s, payment);
        QVERIFY(o.sheet);
        QTest::mouseClick(o.sheet->deleteButton(), Qt::LeftButton);
        VConfirmDialog *dialog = confirmation(s);
        QVERIFY(dialog);
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("عكس سند الصرف"));
        s.screenshotShown(dialog, QStringLiteral("pending-payment-reverse"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        finish(std::move(o.task));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("تم الحذف")});
        QCOMPARE(s.tenant.requestsTo(QStringLiteral("/api/v1/purchase/payment/reverse")).size(), 1);
        // The local id is text while the tenant's store is looked up by number, hence the
        // conversion. The payment stays in that store with a new status instead of being removed.
        QCOMPARE(s.tenant.store(QStringLiteral("supplier_payments")).find(payment.serverId->toLongLong())->value("status", std::string()),
                 std::string("reversed"));
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM supplier_payments WHERE deleted_at IS NOT NULL")).size(), size_t(1));
    }
};

// A Q_OBJECT class inside a .cpp file needs its moc output included at the end, after the class it
// refers to.
VELMORA_TEST_MAIN(PendingPaymentSheetTest)
#include "tst_pending_payment_sheet.moc"
