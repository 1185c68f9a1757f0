// The sheet that records one supplier payment, over a signed-in session against the fake tenant on
// 127.0.0.1: what the amount starts with, the bound of an invoice's remaining amount, the cheque
// number, the account it must have and its picker, and what it records online and when the server
// cannot be reached.
#include "core/utils/formatters.h"
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "support/ui/box_bevel.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QTcpServer>

using namespace velmora;
using namespace velmora::test;

namespace {

// The invoice's local id, which the sheet is opened with and the payment row must refer to. The
// invoice's server_id is a separate value.
const QString kInvoice = QStringLiteral("6f1c2d3e-4a5b-4c6d-8e7f-901234567890");

} // namespace

// Each test builds its own session with its own data, types into the sheet, submits, and then
// looks at the result, the toasts and the supplier_payments table. A refused payment leaves the
// sheet open, so those tests dismiss it to end the task before they finish.
class RecordSupplierPaymentSheetTest : public QObject {
    Q_OBJECT

    struct Opened {
        // Ends with the id of the recorded payment, or with nullopt when the sheet is dismissed.
        QCoro::Task<std::optional<QString>> task;
        RecordSupplierPaymentSheet *sheet = nullptr;
    };

    // Opens the sheet for supplier sup-1 from the dashboard. The remaining amount is passed twice,
    // so one figure both fills the amount field and limits it; nullopt gives an empty field
    // without a limit. The sheet is null if none is open, because value(0) of an empty list
    // returns a default value.
    static Opened open(SupplierPaymentSession &s, std::optional<QString> invoice, std::optional<double> remaining)
    {
        s.go(QStringLiteral("/dashboard"));
        Opened o{showRecordSupplierPaymentSheet(s.currentScreen(), QStringLiteral("sup-1"), invoice, remaining, remaining)};
        settle(2);
        o.sheet = s.openModals<RecordSupplierPaymentSheet>().value(0);
        return o;
    }
    // Of a total of 100, 60 is paid, which leaves the 40 that the tests pass as the remaining
    // amount.
    static void addInvoice(SupplierPaymentSession &s)
    {
        s.exec(QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, total, paid_amount) "
                              "VALUES (?, '300', 'PI-1', 'sup-1', 'partial_paid', 100, 60)"),
               {kInvoice});
    }
    // Returns a blank row unless exactly one payment exists, so a payment recorded twice is not
    // taken for a good one.
    static QueryRow onlyPayment(SupplierPaymentSession &s)
    {
        const auto rows = s.rows(QStringLiteral("SELECT * FROM supplier_payments"));
        return rows.size() == 1 ? rows[0] : QueryRow();
    }

private Q_SLOTS:
    // The text comes from a static function of the suggestion and the bound, so these cases need
    // neither a session nor a sheet.
    void startingAmount_data()
    {
        QTest::addColumn<std::optional<double>>("suggested");
        QTest::addColumn<std::optional<double>>("bound");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing given") << std::optional<double>() << std::optional<double>() << "";
        QTest::newRow("the bound, whole: one decimal") << std::optional<double>() << std::optional<double>(150) << "150.0";
        QTest::newRow("the suggestion before the bound") << std::optional<double>(40) << std::optional<double>(100) << "40.0";
        QTest::newRow("shortest form") << std::optional<double>(99.99) << std::optional<double>() << "99.99";
        // A suggestion of 0 is still a suggestion: the field stays empty and does not fall back to
        // the bound of 70.
        QTest::newRow("zero leaves it empty") << std::optional<double>(0) << std::optional<double>(70) << "";
    }
    void startingAmount()
    {
        QFETCH(std::optional<double>, suggested);
        QFETCH(std::optional<double>, bound);
        QFETCH(QString, text);
        QCOMPARE(RecordSupplierPaymentSheet::initialAmountText(suggested, bound), text);
    }

    // The limit has a tolerance of 0.01: with 40 remaining, 40.01 is recorded and 40.02 is
    // refused. The refusal names the remaining amount as the formatter writes it.
    void remainingAmountBoundsThePayment_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("refusal"); // empty: recorded
        QTest::newRow("all of it") << "40.0" << "";
        QTest::newRow("a fils over is let through") << "40.01" << "";
        QTest::newRow("two fils over") << "40.02" << QString(QStringLiteral("المبلغ أكبر من المتبقي (") + Formatters::amount(40) + ')');
    }
    void remainingAmountBoundsThePayment()
    {
        QFETCH(QString, amount);
        QFETCH(QString, refusal);
        SupplierPaymentSession s({});
        addInvoice(s);
        Opened o = open(s, kInvoice, 40);
        QVERIFY(o.sheet);
        QCOMPARE(o.sheet->amountField()->text(), QStringLiteral("40.0"));
        QVERIFY(!o.sheet->prepaymentBanner());
        QVERIFY(o.sheet->remainingCard());
        // The supplier's name is read from the database after the sheet opens, so the check
        // retries.
        QTRY_COMPARE(o.sheet->supplierName()->text(), QStringLiteral("Acme Trading"));
        // An account is set first, otherwise the missing account could be the reason for a refusal
        // and the amount would go untested.
        o.sheet->setAccount(QStringLiteral("acc-cash"), QStringLiteral("Main Cash"));
        SupplierPaymentSession::type(o.sheet->amountField(), amount);
        o.sheet->submit();
        if (!refusal.isEmpty()) {
            settle(2);
            // A refused amount is told in a toast; the sheet stays open for a correction and no
            // payment row is written.
            QCOMPARE(s.toasts(), QStringList{refusal});
            QCOMPARE(s.openModals<RecordSupplierPaymentSheet>().size(), 1);
            QVERIFY(s.rows(QStringLiteral("SELECT id FROM supplier_payments")).empty());
            s.screenshotShown(o.sheet, QStringLiteral("record-payment-over-remaining"));
            VModalLayer::of(o.sheet)->dismiss();
            QCOMPARE(result(std::move(o.task)), std::nullopt);
            // The task has been moved into result() above, so this branch has to end here and must
            // not reach the checks for a recorded payment.
            return;
        }
        const std::optional<QString> id = result(std::move(o.task));
        QVERIFY(id);
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("تم تسجيل الدفعة")});
        const QueryRow row = onlyPayment(s);
        // The sheet hands back the id of the row it wrote, so the caller can find the payment.
        QCOMPARE(row.read<QString>(u"id"), *id);
        // The amount is stored as typed: 40.01 stays 40.01 and is not cut down to the remaining
        // 40.
        QCOMPARE(row.read<double>(u"amount"), amount.toDouble());
        QCOMPARE(row.readNullable<QString>(u"purchase_invoice_id"), std::optional<QString>(kInvoice));
    }

    // The invoice being paid names its supplier even while the supplier's delete waits for the
    // server.
    void theSupplierOfTheInvoiceIsNamedWhileItsDeleteWaits()
    {
        SupplierPaymentSession s({});
        addInvoice(s);
        // The supplier's row stays in the table and is marked as waiting for deletion, so the name
        // is still there to be read.
        s.exec(QStringLiteral("UPDATE contacts SET pending_deletion = 1, deletion_enqueued_at = 1 WHERE id = ?"), {QStringLiteral("sup-1")});
        Opened o = open(s, kInvoice, 40);
        QVERIFY(o.sheet);
        QTRY_COMPARE(o.sheet->supplierName()->text(), QStringLiteral("Acme Trading"));
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // An empty field has its own message. A text that is no number gets the same message as zero,
    // that the amount must be greater than zero.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << "أدخل المبلغ";
        QTest::newRow("not a number") << "abc" << "المبلغ يجب أن يكون أكبر من صفر";
        QTest::newRow("zero") << "0" << "المبلغ يجب أن يكون أكبر من صفر";
    }
    void fieldChecks()
    {
        QFETCH(QString, amount);
        QFETCH(QString, error);
        SupplierPaymentSession s({});
        Opened o = open(s, std::nullopt, std::nullopt);
        QVERIFY(o.sheet);
        // With the account in place, the amount is the one thing wrong, and the error must appear
        // at the amount field.
        o.sheet->setAccount(QStringLiteral("acc-cash"), QStringLiteral("Main Cash"));
        SupplierPaymentSession::type(o.sheet->amountField(), amount);
        o.sheet->submit();
        settle();
        QCOMPARE(o.sheet->amountField()->errorText(), std::optional<QString>(error));
        QVERIFY(s.rows(QStringLiteral("SELECT id FROM supplier_payments")).empty());
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // Index 2 of the method box is the cheque and index 0 is cash. The first submit fails for lack
    // of a number and leaves the sheet open; the second, as cash, records the payment.
    void chequeNumber()
    {
        SupplierPaymentSession s({});
        Opened o = open(s, std::nullopt, std::nullopt);
        QVERIFY(o.sheet);
        o.sheet->setAccount(QStringLiteral("acc-bank"), QStringLiteral("Bank"));
        SupplierPaymentSession::type(o.sheet->amountField(), QStringLiteral("15"));
        QVERIFY(!o.sheet->showsChequeField());
        o.sheet->methodBox()->setCurrentIndex(2);
        QCOMPARE(o.sheet->paymentMethod(), QStringLiteral("check"));
        // The field is shown once the method needs it, and the check below expects an error there
        // when it is left empty.
        QVERIFY(o.sheet->chequeField()->isVisible());
        o.sheet->submit();
        settle();
        QCOMPARE(o.sheet->chequeField()->errorText(), std::optional<QString>(QStringLiteral("أدخل رقم الشيك")));
        QVERIFY(s.rows(QStringLiteral("SELECT id FROM supplier_payments")).empty());
        s.screenshotShown(o.sheet, QStringLiteral("record-payment-cheque"));
        // Typed, then cash again: no cheque number goes.
        SupplierPaymentSession::type(o.sheet->chequeField(), QStringLiteral("CH-77"));
        // The typed number is hidden with its field, so what is saved has to depend on the method
        // and not on whether the field holds text.
        o.sheet->methodBox()->setCurrentIndex(0);
        QVERIFY(!o.sheet->chequeField()->isVisible());
        o.sheet->submit();
        QVERIFY(result(std::move(o.task)));
        const QueryRow row = onlyPayment(s);
        QCOMPARE(row.read<QString>(u"payment_method"), QStringLiteral("cash"));
        QCOMPARE(row.readNullable<QString>(u"check_number"), std::nullopt);
    }

    // Arabic is laid out from right to left, which mirrors the box, so both directions are drawn
    // and checked.
    void methodBoxDrawsNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void methodBoxDrawsNoPlatformBevel()
    {
        QFETCH(QString, language);
        SupplierPaymentSession s({.language = language});
        Opened o = open(s, std::nullopt, std::nullopt);
        QVERIFY(o.sheet);
        // The helper answers with a text, and an empty one means that it found nothing; any other
        // text shows up in the failure message.
        QCOMPARE(darkPixelAtBoxEnd(o.sheet->methodBox()), QString());
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // The counterpart of the cash case: with the method left on cheque, the same number must be
    // saved with the payment.
    void chequePaymentCarriesItsNumber()
    {
        SupplierPaymentSession s({});
        Opened o = open(s, std::nullopt, std::nullopt);
        QVERIFY(o.sheet);
        o.sheet->setAccount(QStringLiteral("acc-bank"), QStringLiteral("Bank"));
        SupplierPaymentSession::type(o.sheet->amountField(), QStringLiteral("15"));
        o.sheet->methodBox()->setCurrentIndex(2);
        SupplierPaymentSession::type(o.sheet->chequeField(), QStringLiteral("CH-77"));
        o.sheet->submit();
        QVERIFY(result(std::move(o.task)));
        const QueryRow row = onlyPayment(s);
        QCOMPARE(row.read<QString>(u"payment_method"), QStringLiteral("check"));
        QCOMPARE(row.readNullable<QString>(u"check_number"), std::optional<QString>(QStringLiteral("CH-77")));
    }

    // The amount is valid, so the missing account is what stops the payment. It is reported by a
    // toast, and the sheet stays open.
    void anAccountIsRequired()
    {
        SupplierPaymentSession s({});
        Opened o = open(s, std::nullopt, std::nullopt);
        QVERIFY(o.sheet);
        SupplierPaymentSession::type(o.sheet->amountField(), QStringLiteral("15"));
        o.sheet->submit();
        settle();
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("اختر حساب الدفع")});
        QCOMPARE(s.openModals<RecordSupplierPaymentSheet>().size(), 1);
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // One flag adds or leaves out both the cash and the bank account. The expected names are
    // compared in order, since the pick below goes by position.
    void accountPicker_data()
    {
        QTest::addColumn<bool>("accounts");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("cash and bank; not the petty cash, not the payables") << true << QStringList{"Main Cash", "Bank"};
        QTest::newRow("none") << false << QStringList{};
    }
    void accountPicker()
    {
        QFETCH(bool, accounts);
        QFETCH(QStringList, listed);
        SupplierPaymentSession s({.cash = accounts, .bank = accounts});
        Opened o = open(s, std::nullopt, std::nullopt);
        QVERIFY(o.sheet);
        QCOMPARE(o.sheet->accountText()->text(), QStringLiteral("اختر الحساب"));
        // Tapping the box opens a second sheet above the payment sheet. It appears after a moment,
        // so the test polls for it.
        o.sheet->accountBox()->tap();
        QTRY_COMPARE(s.openModals<PaymentAccountPickerSheet>().size(), 1);
        QList<PaymentAccountPickerSheet *> pickers = s.openModals<PaymentAccountPickerSheet>();
        QStringList names;
        for (const Account &a : pickers[0]->accounts())
            names << a.name;
        QCOMPARE(names, listed);
        if (listed.isEmpty()) {
            QVERIFY(pickers[0]->emptyText());
            QCOMPARE(pickers[0]->emptyText()->text(), QStringLiteral("لا توجد حسابات صندوق/بنك"));
            s.screenshotShown(pickers[0], QStringLiteral("record-payment-no-accounts"));
            VModalLayer::of(pickers[0])->dismiss();
            settle(2);
            // Dismissing the empty picker changes nothing: no account is set on the payment sheet.
            QCOMPARE(o.sheet->accountId(), QString());
        } else {
            // Position 1 is the second entry, Bank. The payment sheet must take over both its id
            // and its name.
            pickers[0]->choose(1);
            settle(2);
            QCOMPARE(o.sheet->accountId(), QStringLiteral("acc-bank"));
            QCOMPARE(o.sheet->accountText()->text(), QStringLiteral("Bank"));
        }
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // Without an invoice the sheet shows the prepayment banner in place of the remaining card and
    // suggests no amount.
    void prepaymentRecordedWhileTheServerIsAway()
    {
        SupplierPaymentSession s({});
        Opened o = open(s, std::nullopt, std::nullopt);
        QVERIFY(o.sheet);
        QVERIFY(o.sheet->prepaymentBanner());
        QVERIFY(!o.sheet->remainingCard());
        QCOMPARE(o.sheet->amountField()->text(), QString());
        s.screenshotShown(o.sheet, QStringLiteral("record-payment-prepayment"));
        o.sheet->setAccount(QStringLiteral("acc-cash"), QStringLiteral("Main Cash"));
        // No bound applies to a prepayment.
        SupplierPaymentSession::type(o.sheet->amountField(), QStringLiteral("5000"));
        // The server goes away after the sheet has opened and before the submit, so recording
        // itself has to cope without it.
        s.tenant.goAway();
        o.sheet->submit();
        const std::optional<QString> id = result(std::move(o.task));
        QVERIFY(id);
        // The user sees the same success message as online, because the payment has been written
        // to the local database.
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("تم تسجيل الدفعة")});
        const QueryRow row = onlyPayment(s);
        QCOMPARE(row.read<QString>(u"id"), *id);
        QCOMPARE(row.readNullable<QString>(u"purchase_invoice_id"), std::nullopt);
        // The row is marked as not synced and exactly one queue entry carries its id. None would
        // mean the payment is not waiting to be sent, and two would queue it twice.
        QCOMPARE(row.read<bool>(u"synced"), false);
        QCOMPARE(s.rows(QStringLiteral("SELECT id FROM sync_queue WHERE entity_id = ?"), {*id}).size(), size_t(1));
    }
};

// Provides the entry point that runs the class. The moc output is included afterwards because the
// Q_OBJECT class is declared in this .cpp file.
VELMORA_TEST_MAIN(RecordSupplierPaymentSheetTest)
#include "tst_record_supplier_payment_sheet.moc"
