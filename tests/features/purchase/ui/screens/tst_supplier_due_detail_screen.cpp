// One supplier's lines in a signed-in session: the balance panel, the balance after each line over
// the whole history whatever the filter hides, the filter sheet, and where a line and the pay
// button lead.
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "features/purchase/ui/screens/supplier_due_detail_screen.h"
#include "features/purchase/ui/widgets/payment_voucher_picker_sheet.h"
#include "features/purchase/ui/widgets/supplier_detail_filter_page.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_modal.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

#include <QLineEdit>

using namespace velmora;
using namespace velmora::test;

// Lets a filter travel through a QTest data column. The macro specialises a Qt template, so it
// stands outside every namespace, names the type in full and comes before the first addColumn that
// uses it.
Q_DECLARE_METATYPE(velmora::SupplierDetailFilterState)

namespace {

using Filter = SupplierDetailFilterState;
using Sheet = SupplierDetailFilterSheet;

} // namespace

// Tests one supplier's page against a small book that most tests build themselves: clearBook()
// empties the session's vouchers, line() adds dated ones for sup-1, and open() shows the page.
// Credits raise what is owed and debits lower it, and balances() reads the resulting column in the
// order shown. Filters go in directly through _applyFilter() or by way of the sheet that
// openSheet() returns. The book must be written before open(), or refresh() called after it, for
// the lines to be on the page.
class SupplierDueDetailScreenTest : public QObject {
    Q_OBJECT

    // Acme Trading's book: only these lines, each in its own approved voucher dated in March.
    static void line(SupplierPaymentSession &s, const QString &id, const QString &type, int day, double debit, double credit)
    {
        // The voucher number joins type and id, as in PV-v-paid. Noon of the given day keeps the
        // line well inside that day for the date filter, and different days give the lines a
        // definite order.
        s.exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, contact_id, voucher_date) "
                              "VALUES (?, ?, ?, 'approved', 'sup-1', ?)"),
               {id, QString(type + QStringLiteral("-") + id), type, QDateTime(QDate(2026, 3, day), QTime(12, 0))});
        // The item carries the amounts, while the supplier and the date stand on the voucher, so
        // both rows are needed for a line. One item per voucher lets its id be the voucher's with
        // -1 added.
        s.exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                              "VALUES (?, ?, 'acc-ap', 'Payables', ?, ?)"),
               {QString(id + QStringLiteral("-1")), id, debit, credit});
    }
    static void clearBook(SupplierPaymentSession &s)
    {
        // Items go before the vouchers they refer to, so none is left pointing at a deleted one.
        // The session starts with entries of its own, which would otherwise shift every expected
        // balance.
        s.exec(QStringLiteral("DELETE FROM voucher_items"));
        s.exec(QStringLiteral("DELETE FROM vouchers"));
    }
    static SupplierDueDetailScreen *open(SupplierPaymentSession &s, std::optional<QString> name = QStringLiteral("Acme Trading"))
    {
        // The name travels as the route's extra value beside the id. Passing nullopt opens the
        // plain path instead, which carries the id alone, as when no caller knows the name.
        if (name)
            s.router().goNamed(QStringLiteral("supplier-due-detail"), {{QStringLiteral("id"), QStringLiteral("sup-1")}}, {}, QVariant(*name));
        else
            s.go(QStringLiteral("/supplier-dues/sup-1"));
        settle(3);
        auto *screen = qobject_cast<SupplierDueDetailScreen *>(s.currentScreen());
        // Waits for the panel as well as for the end of loading, since the tests read the balance
        // right away. The result is dropped on purpose: after a timeout the caller's own
        // comparisons fail and say what is missing.
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->showsLoading() && screen->balancePanel(); });
        settle(2);
        return screen;
    }
    // Keeps the order of the rows, so comparing the list checks sorting as well as the amounts.
    static QStringList balances(SupplierDueDetailScreen *screen)
    {
        QStringList out;
        for (SupplierTransactionRow *row : screen->rows())
            out << row->balanceText();
        return out;
    }
    static Sheet *openSheet(SupplierPaymentSession &s, SupplierDueDetailScreen *screen)
    {
        screen->filterAction()->click();
        // Stays null if no sheet appears before the wait runs out; callers check it before use.
        // The lambda captures by reference so that the sheet it finds reaches the return below.
        Sheet *sheet = nullptr;
        (void)QTest::qWaitFor([&] {
            const auto open = s.openModals<Sheet>();
            sheet = open.isEmpty() ? nullptr : open.front();
            return sheet != nullptr;
        });
        settle(2);
        return sheet;
    }

private Q_SLOTS:
    void eachLineCarriesTheBalanceAfterIt_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("owes");
        QTest::newRow("English") << "en" << "Owes";
        QTest::newRow("Arabic") << "ar" << "مستحق";
    }
    void eachLineCarriesTheBalanceAfterIt()
    {
        QFETCH(QString, language);
        QFETCH(QString, owes);
        SupplierPaymentSession s({.language = language});
        clearBook(s);
        // Goods worth 1000 on the first day bring the balance from 0 to 1000; the payment of 400
        // on the second brings it to 600. These two lines serve several tests below.
        line(s, "v-goods", "JV", 1, 0, 1000);
        line(s, "v-paid", "PV", 2, 400, 0);
        SupplierDueDetailScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->balanceText(), Formatters::amount(600));
        QCOMPARE(screen->balanceTag(), owes);
        QCOMPARE(screen->balanceColor(), QColor(LedgerAccents::owed));
        // Newest first, each with the balance that stood after it.
        QCOMPARE(balances(screen), (QStringList{Formatters::amount(600), Formatters::amount(1000)}));
        const QList<SupplierTransactionRow *> rows = screen->rows();
        QCOMPARE(rows.at(0)->debitText(), Formatters::amount(400));
        // A line has an amount on one side, and the zero on the other side is shown as a dash, not
        // as a formatted nought.
        QCOMPARE(rows.at(0)->creditText(), QStringLiteral("-"));
        QCOMPARE(rows.at(0)->typeColor(), QColor(LedgerAccents::owed));
        QCOMPARE(rows.at(1)->creditText(), Formatters::amount(1000));
        QCOMPARE(rows.at(1)->typeColor(), QColor(LedgerAccents::link));
        QCOMPARE(rows.at(1)->balanceColor(), QColor(LedgerAccents::owed));
        s.screenshot(QStringLiteral("supplier-due-detail-") + language);
    }

    // Each row gives a filter and the balances that must remain, in order. The amounts identify
    // the lines: 600 is the payment and 1000 the goods.
    void theFilterKeepsTheWholeHistorysBalances_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("kept");
        // The goods line is hidden, yet the payment still shows 600. A balance summed over the
        // visible lines would have only the debit of 400 to go by.
        QTest::newRow("debits only") << Filter().copyWith({.direction = TxnDirection::debitsOnly}) << QStringList{Formatters::amount(600)};
        QTest::newRow("journal vouchers only") << Filter().copyWith({.voucherTypes = VoucherTypeFilter::jvOnly})
                                               << QStringList{Formatters::amount(1000)};
        QTest::newRow("lowest amount first") << Filter().copyWith({.sort = AmountSort::asc})
                                             << QStringList{Formatters::amount(600), Formatters::amount(1000)};
        // Sorted by amount, the goods of 1000 come before the payment of 400, which reverses the
        // newest-first order. The balances move with their lines and aren't worked out again in
        // the new order.
        QTest::newRow("highest amount first") << Filter().copyWith({.sort = AmountSort::desc})
                                              << QStringList{Formatters::amount(1000), Formatters::amount(600)};
        // The goods of the first day fall outside the range, but their 1000 still counts towards
        // the 600 after the payment.
        QTest::newRow("from the second day") << Filter().copyWith({.dateRange = pickedDayRange(QDate(2026, 3, 2), QDate(2026, 3, 31))})
                                             << QStringList{Formatters::amount(600)};
    }
    void theFilterKeepsTheWholeHistorysBalances()
    {
        QFETCH(Filter, filter);
        QFETCH(QStringList, kept);
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        clearBook(s);
        line(s, "v-goods", "JV", 1, 0, 1000);
        line(s, "v-paid", "PV", 2, 400, 0);
        SupplierDueDetailScreen *screen = open(s);
        QVERIFY(screen);
        screen->_applyFilter(filter);
        // Compared without polling, so applying a filter has to update the rows before the call
        // returns.
        QCOMPARE(balances(screen), kept);
        QCOMPARE(screen->filterAction()->activeCount(), filter.activeCount());
        // The panel is the supplier's, not the filter's.
        QCOMPARE(screen->balanceText(), Formatters::amount(600));
    }

    void anOverpaidSupplierIsSettled()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        clearBook(s);
        // A payment of 200 with nothing bought leaves the balance 200 below zero.
        line(s, "v-paid", "PV", 3, 200, 0);
        SupplierDueDetailScreen *screen = open(s);
        QVERIFY(screen);
        // The panel shows the size of the balance without its sign; the tag and the colour say
        // that nothing is owed. The dues report words the same position as Overpaid, while this
        // page says Settled.
        QCOMPARE(screen->balanceText(), Formatters::amount(200));
        QCOMPARE(screen->balanceTag(), QStringLiteral("Settled"));
        QCOMPARE(screen->balanceColor(), QColor(LedgerAccents::settled));
        QCOMPARE(screen->rows().front()->balanceColor(), QColor(LedgerAccents::settled));
    }

    void theEmptyStatesSayWhy()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        clearBook(s);
        // Opened without a name, the page falls back to the report's title.
        SupplierDueDetailScreen *screen = open(s, std::nullopt);
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Supplier Dues Report"));
        QCOMPARE(screen->emptyTitle(), QStringLiteral("No transactions found"));
        line(s, "v-goods", "JV", 1, 0, 1000);
        // The line was added behind an open page, so the page is told to read again. The row is
        // polled because that read may finish later.
        screen->refresh();
        QTRY_COMPARE(screen->rows().size(), 1);
        // The one line is a journal voucher, so asking for payment vouchers hides it. The text
        // must then blame the filter and not claim that the supplier has no transactions.
        screen->_applyFilter(Filter().copyWith({.voucherTypes = VoucherTypeFilter::pvOnly}));
        QCOMPARE(screen->emptyTitle(), QStringLiteral("No matching transactions"));
    }

    void theSheetCountsFiveAndResetsToNone()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        clearBook(s);
        line(s, "v-goods", "JV", 1, 0, 1000);
        line(s, "v-paid", "PV", 2, 400, 0);
        SupplierDueDetailScreen *screen = open(s);
        QVERIFY(screen);
        // One choice in each of the five groups, with the amount open at the top. The payment of
        // 400 passes them all; the goods fail on voucher type and on direction, which leaves one
        // row.
        const Filter five = Filter().copyWith({.dateRange = pickedDayRange(QDate(2026, 3, 1), QDate(2026, 3, 31)),
                                               .amountRange = AmountRange{100.0, {}},
                                               .voucherTypes = VoucherTypeFilter::pvOnly,
                                               .direction = TxnDirection::debitsOnly,
                                               .sort = AmountSort::desc});
        screen->_applyFilter(five);
        QCOMPARE(screen->rows().size(), 1);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        QCOMPARE(sheet->header()->activeCount(), 5);
        QCOMPARE(sheet->footer()->matchCount(), std::optional<int>(1));
        // The minimum comes back from the filter as a number, so it is written with a decimal.
        QCOMPARE(sheet->amountFrom()->text(), QStringLiteral("100.0"));
        // Reset clears the sheet's pending choices and the typed amount but leaves the page alone.
        // Closing without applying must then keep the five filters on the page.
        sheet->footer()->resetButton()->click();
        QCOMPARE(sheet->header()->activeCount(), 0);
        QVERIFY(sheet->pending().isEmpty());
        QCOMPARE(sheet->amountFrom()->text(), QString());
        sheet->header()->closeButton()->click();
        QTRY_VERIFY(s.openModals<Sheet>().isEmpty());
        QCOMPARE(screen->filter(), five);

        sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // The reopened sheet starts from the page's five filters. Without this reset the other
        // four would stay beside the new voucher type, and the exact comparison after applying
        // would fail.
        sheet->footer()->resetButton()->click();
        sheet->typeChips().at(2)->click();
        QCOMPARE(sheet->pending().voucherTypes, VoucherTypeFilter::jvOnly);
        sheet->footer()->applyButton()->click();
        // Polled, as the page may take over the filter only after the sheet has handled the click.
        // The goods line left by it keeps its balance of 1000.
        QTRY_COMPARE(screen->filter(), Filter().copyWith({.voucherTypes = VoucherTypeFilter::jvOnly}));
        QCOMPARE(balances(screen), QStringList{Formatters::amount(1000)});
    }

    void theSheetInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void theSheetInBothLanguages()
    {
        QFETCH(QString, language);
        SupplierPaymentSession s({.language = language});
        SupplierDueDetailScreen *screen = open(s);
        QVERIFY(screen);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // Opens three sections and picks a direction so that the picture shows them unfolded and
        // with a choice made. This test uses the session's own entries, as no balance is compared.
        sheet->toggle(Sheet::date);
        sheet->toggle(Sheet::voucherType);
        sheet->toggle(Sheet::direction);
        sheet->directionChips().at(1)->click();
        settle(4);
        s.screenshotShown(sheet, QStringLiteral("supplier-due-detail-filter-sheet-") + language);
    }

    void aLineOpensItsVoucher()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        clearBook(s);
        line(s, "v-paid", "PV", 2, 400, 0);
        SupplierDueDetailScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->rows().size(), 1);
        screen->rows().front()->tap();
        // The path ends in the voucher's id, not in the id of its item, which is v-paid-1.
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/vouchers/v-paid"));
    }

    void thePayButtonOpensThePicker()
    {
        SupplierPaymentSession s({.language = QStringLiteral("ar")});
        SupplierDueDetailScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->payButton()->label(), QStringLiteral("سند صرف"));
        screen->payButton()->click();
        // Exactly one picker must open for one click.
        QTRY_COMPARE(s.openModals<PaymentVoucherPickerSheet>().size(), 1);
        VModalLayer::of(s.openModals<PaymentVoucherPickerSheet>().front())->dismiss();
        QTRY_VERIFY(s.openModals<PaymentVoucherPickerSheet>().isEmpty());
        // Closing the picker must return to the very same page object, not to a rebuilt one. The
        // cast is there because QCOMPARE wants both sides to have the same type.
        QCOMPARE(s.currentScreen(), static_cast<QWidget *>(screen));
    }
};

VELMORA_TEST_MAIN(SupplierDueDetailScreenTest)
#include "tst_supplier_due_detail_screen.moc"
