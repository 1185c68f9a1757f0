// The picker of the invoice to pay, over a signed-in session against the fake tenant on 127.0.0.1:
// which invoices it lists and how, its empty state, the list following the invoices, and the
// record-payment sheet it leads to for an invoice or a prepayment; the row's words in either
// language, and its figures at the shop's places.
#include "features/purchase/ui/widgets/payment_voucher_picker_sheet.h"
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

using namespace velmora;
using namespace velmora::test;

// Each test builds its own SupplierPaymentSession, so ids such as "a" can be used again, seeds
// purchase_invoices through invoice() before open() shows the picker, and reads the drawn rows
// back as text with shown() or captions(). The picker's answer comes out of the task kept in
// Opened: no value when the picker is dismissed, the payment's id when a payment is recorded from
// it. A test therefore has to end the picker one way or the other before it takes that result.
class PaymentVoucherPickerSheetTest : public QObject {
    Q_OBJECT

    struct Opened {
        QCoro::Task<std::optional<QString>> task;
        PaymentVoucherPickerSheet *sheet = nullptr;
    };
    // Goes to the dashboard first so that the picker opens over a known screen, then returns once
    // the list has loaded. The sheet pointer is null when no picker came up; callers check it with
    // QVERIFY, which cannot be used here because it leaves through a plain return.
    static Opened open(SupplierPaymentSession &s, const QString &supplier)
    {
        s.go(QStringLiteral("/dashboard"));
        Opened o{showPaymentVoucherPickerSheet(s.currentScreen(), supplier, QStringLiteral("Acme Trading"))};
        settle(2);
        o.sheet = s.openModals<PaymentVoucherPickerSheet>().value(0);
        if (PaymentVoucherPickerSheet *sheet = o.sheet)
            QTest::qWaitFor([sheet] { return !sheet->isLoading(); });
        return o;
    }
    // The number is "PI-" plus the id, so a row on screen can be traced to its insert. The dates
    // are all in March 2026 at the same hour, which leaves the day alone to decide the order, and
    // no server id is stored.
    static void invoice(SupplierPaymentSession &s, const QString &id, const QString &supplier, const QString &status, double total,
                        double paid, int day, bool deleted = false)
    {
        s.write(QStringLiteral("purchase_invoices"), QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, total, paid_amount, "
                              "invoice_date, deleted_at) VALUES (?, NULL, ?, ?, ?, ?, ?, ?, ?)"),
               {id, QString(QStringLiteral("PI-") + id), supplier, status, total, paid,
                QDateTime(QDate(2026, 3, day), QTime(9, 0)).toSecsSinceEpoch(),
                deleted ? SqlValue(qint64(1)) : SqlValue()});
    }
    // Each row as "number status remaining".
    static QStringList shown(PaymentVoucherPickerSheet *sheet)
    {
        QStringList out;
        // The children are found by object name and used without a null check, so a label renamed
        // in the row has to be renamed here as well.
        for (QWidget *row : sheet->invoiceRows())
            out << row->findChild<VMonoText *>(QStringLiteral("invoiceNumber"))->text() + ' '
                       + row->findChild<VText *>(QStringLiteral("invoiceStatusText"))->text() + ' '
                       + row->findChild<VMonoText *>(QStringLiteral("invoiceRemaining"))->text();
        return out;
    }
    // The caption above each of the first row's figures, in their order.
    static QStringList captions(PaymentVoucherPickerSheet *sheet)
    {
        QStringList out;
        QWidget *row = sheet->invoiceRows().value(0);
        for (const char *name : {"invoiceTotal", "invoicePaid", "invoiceRemaining"}) {
            auto *amount = row ? row->findChild<VMonoText *>(QLatin1String(name)) : nullptr;
            // A figure's caption is the other text under its parent widget. The search for VText
            // also finds the figure itself, since VMonoText is a kind of VText, so it is skipped
            // by pointer. The order of the result comes from the list of names above, not from
            // positions on screen.
            for (VText *text : amount ? amount->parentWidget()->findChildren<VText *>() : QList<VText *>())
                if (text != amount)
                    out << text->text();
        }
        return out;
    }

private Q_SLOTS:
    void listsTheOpenInvoices()
    {
        SupplierPaymentSession s({});
        // 100 − 99.99 leaves 0.01, the smallest remainder at two places, and the invoice still
        // counts as open.
        invoice(s, QStringLiteral("a"), QStringLiteral("sup-1"), QStringLiteral("approved"), 100, 99.99, 10);
        invoice(s, QStringLiteral("b"), QStringLiteral("sup-1"), QStringLiteral("partial_paid"), 100, 60, 12);
        invoice(s, QStringLiteral("c"), QStringLiteral("sup-1"), QStringLiteral("overdue"), 250, 0, 3);
        invoice(s, QStringLiteral("d"), QStringLiteral("sup-1"), QStringLiteral("on_hold"), 30, 0, 1);
        // Approved but with nothing left to pay, so the amounts rule it out. The three after it
        // have the full 100 left and are ruled out by their status alone.
        invoice(s, QStringLiteral("full"), QStringLiteral("sup-1"), QStringLiteral("approved"), 100, 100, 11);
        invoice(s, QStringLiteral("paid"), QStringLiteral("sup-1"), QStringLiteral("paid"), 100, 0, 11);
        invoice(s, QStringLiteral("draft"), QStringLiteral("sup-1"), QStringLiteral("draft"), 100, 0, 11);
        invoice(s, QStringLiteral("cancelled"), QStringLiteral("sup-1"), QStringLiteral("cancelled"), 100, 0, 11);
        invoice(s, QStringLiteral("gone"), QStringLiteral("sup-1"), QStringLiteral("approved"), 100, 0, 11, true);
        invoice(s, QStringLiteral("other"), QStringLiteral("sup-2"), QStringLiteral("approved"), 100, 0, 11);
        Opened o = open(s, QStringLiteral("sup-1"));
        QVERIFY(o.sheet);
        // Newest invoice date first: the 12th, 10th, 3rd and 1st, whatever the order of the
        // inserts. The words are Arabic because a session given no language runs in Arabic.
        QCOMPARE(shown(o.sheet), (QStringList{"PI-b مدفوعة جزئياً 40.00", "PI-a معتمد 0.01", "PI-c متأخرة 250.00", "PI-d on_hold 30.00"}));
        QVERIFY(!o.sheet->emptyState()->isVisible());
        s.screenshotShown(o.sheet, QStringLiteral("payment-voucher-picker"));

        // The list follows the invoices while it is open.
        invoice(s, QStringLiteral("e"), QStringLiteral("sup-1"), QStringLiteral("approved"), 12.5, 0, 20);
        // Dated the 20th, the new invoice goes to the top. The list refreshes some time after the
        // write, hence the retrying comparison.
        QTRY_COMPARE(shown(o.sheet).value(0), QStringLiteral("PI-e معتمد 12.50"));
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // The figures and the status read as the invoice list's card words them, in the screen's
    // language.
    void aRowReadsInTheScreensLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QStringList>("captions");
        const QStringList english{"Total", "Paid", "Remaining"};
        const QStringList arabic{"الإجمالي", "المدفوع", "المتبقي"};
        QTest::newRow("English, approved") << "en" << "approved" << "Approved" << english;
        QTest::newRow("English, partly paid") << "en" << "partial_paid" << "Partial" << english;
        QTest::newRow("English, overdue") << "en" << "overdue" << "Overdue" << english;
        QTest::newRow("English, no name for the status") << "en" << "on_hold" << "on_hold" << english;
        QTest::newRow("Arabic, approved") << "ar" << "approved" << "معتمد" << arabic;
        QTest::newRow("Arabic, overdue") << "ar" << "overdue" << "متأخرة" << arabic;
    }
    void aRowReadsInTheScreensLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(QString, statusText);
        QFETCH(QStringList, captions);
        SupplierPaymentSession s({.language = language});
        invoice(s, QStringLiteral("a"), QStringLiteral("sup-1"), status, 100, 60, 10);
        Opened o = open(s, QStringLiteral("sup-1"));
        QVERIFY(o.sheet);
        QCOMPARE(shown(o.sheet), QStringList{QStringLiteral("PI-a ") + statusText + QStringLiteral(" 40.00")});
        // The class name is needed because the fetched local variable captions hides the function
        // of that name.
        QCOMPARE(PaymentVoucherPickerSheetTest::captions(o.sheet), captions);
        if (language == u"en" && status == u"approved")
            s.screenshotShown(o.sheet, QStringLiteral("payment-voucher-picker-en"));
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // In a three-place shop every figure keeps its thousandths, and so does the amount to pay.
    void aThreePlaceShopShowsItsThousandths()
    {
        SupplierPaymentSession s({});
        s.basePlaces(3);
        // 10.125 − 2.5 = 7.625: at two places the total and the remainder would both lose their
        // last digit, while the paid 2.5 shows that zeros are padded to 2.500.
        invoice(s, QStringLiteral("a"), QStringLiteral("sup-1"), QStringLiteral("partial_paid"), 10.125, 2.5, 10);
        Opened o = open(s, QStringLiteral("sup-1"));
        QVERIFY(o.sheet);
        QWidget *row = o.sheet->invoiceRows().value(0);
        QVERIFY(row);
        QCOMPARE(row->findChild<VMonoText *>(QStringLiteral("invoiceTotal"))->text(), QStringLiteral("10.125"));
        QCOMPARE(row->findChild<VMonoText *>(QStringLiteral("invoicePaid"))->text(), QStringLiteral("2.500"));
        QCOMPARE(row->findChild<VMonoText *>(QStringLiteral("invoiceRemaining"))->text(), QStringLiteral("7.625"));
        QCOMPARE(row->findChild<VText *>(QStringLiteral("payInvoiceText"))->text(), QStringLiteral("ادفع هذه الفاتورة — 7.625"));
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    void payingAnInvoiceClosesWithThePayment()
    {
        SupplierPaymentSession s({});
        invoice(s, QStringLiteral("a"), QStringLiteral("sup-1"), QStringLiteral("approved"), 100, 60, 10);
        Opened o = open(s, QStringLiteral("sup-1"));
        QVERIFY(o.sheet);
        QCOMPARE(o.sheet->invoiceRows().size(), 1);
        static_cast<TapBox *>(o.sheet->invoiceRows()[0]->findChild<TapBox *>())->tap();
        settle(2);
        RecordSupplierPaymentSheet *record = s.openModals<RecordSupplierPaymentSheet>().value(0);
        QVERIFY(record);
        // The remainder, 100 − 60, is filled in for editing with one decimal, unlike the 40.00
        // drawn in the row.
        QCOMPARE(record->amountField()->text(), QStringLiteral("40.0"));
        QVERIFY(record->remainingCard());

        // Closed without saving: the picker stays, with the same list.
        VModalLayer::of(record)->dismiss();
        settle(3);
        QCOMPARE(s.openModals<PaymentVoucherPickerSheet>().size(), 1);
        QCOMPARE(o.sheet->invoiceRows().size(), 1);

        static_cast<TapBox *>(o.sheet->invoiceRows()[0]->findChild<TapBox *>())->tap();
        settle(2);
        record = s.openModals<RecordSupplierPaymentSheet>().value(0);
        QVERIFY(record);
        record->setAccount(QStringLiteral("acc-cash"), QStringLiteral("Main Cash"));
        record->submit();
        // The payment is saved in the sheet on top, yet its id comes out of the picker's task:
        // recording a payment ends the picker too, with no dismiss() here.
        const std::optional<QString> id = result(std::move(o.task));
        QVERIFY(id);
        const auto rows = s.rows(QStringLiteral("SELECT purchase_invoice_id, amount FROM supplier_payments WHERE id = ?"), {*id});
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].readNullable<QString>(u"purchase_invoice_id"), std::optional<QString>(QStringLiteral("a")));
        // Nothing was typed into the amount, so the stored 40 is the prefilled remainder.
        QCOMPARE(rows[0].read<double>(u"amount"), 40.0);
    }

    void noOpenInvoicesStillTakesAPrepayment()
    {
        SupplierPaymentSession s({});
        // The supplier does have an invoice, but a settled one, so the list is empty because of
        // the filtering and not for lack of data.
        invoice(s, QStringLiteral("paid"), QStringLiteral("sup-2"), QStringLiteral("paid"), 100, 100, 11);
        Opened o = open(s, QStringLiteral("sup-2"));
        QVERIFY(o.sheet);
        QVERIFY(o.sheet->invoiceRows().isEmpty());
        QVERIFY(o.sheet->emptyState()->isVisible());
        s.screenshotShown(o.sheet, QStringLiteral("payment-voucher-picker-empty"));
        static_cast<TapBox *>(o.sheet->prepaymentStrip())->tap();
        settle(2);
        RecordSupplierPaymentSheet *record = s.openModals<RecordSupplierPaymentSheet>().value(0);
        QVERIFY(record);
        QVERIFY(record->prepaymentBanner());
        // A prepayment has no invoice to take a remainder from, so the amount starts empty.
        QCOMPARE(record->amountField()->text(), QString());
        VModalLayer::of(record)->dismiss();
        settle(3);
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }
};

VELMORA_TEST_MAIN(PaymentVoucherPickerSheetTest)
#include "tst_payment_voucher_picker_sheet.moc"
