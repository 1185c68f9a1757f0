// One supplier's journal lines on its due detail screen: the balance after each line, worked over
// the whole history before any filter, and the filter that narrows and orders the lines; with the
// date presets the supplier filter sheets offer.
#include "features/purchase/data/supplier_detail_filter_state.h"
#include "features/purchase/data/supplier_filter_dates.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using Filter = SupplierDetailFilterState;
// Needed for the filter column of the matching table, which names the same type through the alias
// above.
Q_DECLARE_METATYPE(velmora::SupplierDetailFilterState)

namespace {

// Noon unless a time is given, so an ordinary line lies well inside its day; the tests of the
// day's edges pass their own time.
QDateTime on(int day, int h = 12, int m = 0, int s = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s));
}

// Newest first, as the store gives them.
std::vector<SupplierTransaction> purchaseThenPayment(double payment)
{
    // The two numbers at the end are the debit and then the credit: the payment is a debit, the
    // purchase a credit of 1000.
    return {{"v-pay", "PV-2", "PV", on(2), payment, 0}, {"v-buy", "JV-1", "JV", on(1), 0, 1000}};
}

// Keeps the order of the lines, so a comparison checks their sorting too.
QList<double> balancesOf(const std::vector<SupplierTransactionWithBalance> &lines)
{
    QList<double> out;
    for (const auto &l : lines)
        out << l.balance;
    return out;
}

QStringList idsOf(const std::vector<SupplierTransactionWithBalance> &lines)
{
    QStringList out;
    for (const auto &l : lines)
        out << l.transaction.voucherId;
    return out;
}

} // namespace

class SupplierDetailFilterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void eachLineCarriesTheBalanceAfterIt()
    {
        const auto lines = withRunningBalances(purchaseThenPayment(400));
        QCOMPARE(idsOf(lines), (QStringList{"v-pay", "v-buy"}));
        // Worked from the oldest line, which is the last: 1000 after the purchase, then 1000 - 400
        // = 600 after the payment. The result stays newest first.
        QCOMPARE(balancesOf(lines), (QList<double>{600, 1000}));
        // Paying more than is owed gives a negative balance, 1000 - 1200 = -200, and is not
        // stopped at zero.
        QCOMPARE(balancesOf(withRunningBalances(purchaseThenPayment(1200))), (QList<double>{-200, 1000}));
        QVERIFY(withRunningBalances({}).empty());
    }

    void filteringKeepsEachLinesOwnBalance()
    {
        const auto lines = withRunningBalances(purchaseThenPayment(400));
        const auto debits = filterSupplierLines(lines, Filter().copyWith({.direction = TxnDirection::debitsOnly}));
        QCOMPARE(idsOf(debits), QStringList{"v-pay"});
        // With the purchase filtered out the payment still shows 600. Had the balances been worked
        // over the filtered lines, it would show -400.
        QCOMPARE(balancesOf(debits), QList<double>{600});
        // Sorts by the amount of the line, 1000 against 400, and each balance moves along with its
        // line.
        const auto highest = filterSupplierLines(lines, Filter().copyWith({.sort = AmountSort::desc}));
        QCOMPARE(idsOf(highest), (QStringList{"v-buy", "v-pay"}));
        QCOMPARE(balancesOf(highest), (QList<double>{1000, 600}));
        QCOMPARE(idsOf(filterSupplierLines(lines, Filter().copyWith({.sort = AmountSort::asc}))), (QStringList{"v-pay", "v-buy"}));
        // The count takes the plain transactions, as no criterion looks at the balance.
        QCOMPARE(supplierLinesMatchCount(purchaseThenPayment(400), Filter().copyWith({.voucherTypes = VoucherTypeFilter::jvOnly})), 1);
    }

    void aLineMatches_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<bool>("passes");
        const auto amounts = [](std::optional<double> min, std::optional<double> max) {
            return Filter().copyWith({.amountRange = AmountRange{min, max}});
        };
        QTest::newRow("a credit line's amount is its credit") << amounts(250.0, 250.0) << "JV" << 0.0 << 250.0 << true;
        // The amount is the debit whenever that is above zero, so 100 is compared with the minimum
        // of 250 and the fitting credit is not considered.
        QTest::newRow("the debit comes first when positive") << amounts(250.0, {}) << "JV" << 100.0 << 250.0 << false;
        QTest::newRow("the debit within the bounds") << amounts(100.0, 100.0) << "JV" << 100.0 << 250.0 << true;
        // The bounds are not swapped: 200 would lie between 100 and 300, but it fails the minimum
        // of 300.
        QTest::newRow("a minimum above the maximum") << amounts(300.0, 100.0) << "JV" << 0.0 << 200.0 << false;
        QTest::newRow("PV only takes PV") << Filter().copyWith({.voucherTypes = VoucherTypeFilter::pvOnly}) << "PV" << 1.0 << 0.0 << true;
        // The voucher type is compared with its case, unlike the text criteria of the order
        // filter.
        QTest::newRow("PV only refuses pv") << Filter().copyWith({.voucherTypes = VoucherTypeFilter::pvOnly}) << "pv" << 1.0 << 0.0 << false;
        QTest::newRow("JV only refuses PV") << Filter().copyWith({.voucherTypes = VoucherTypeFilter::jvOnly}) << "PV" << 1.0 << 0.0 << false;
        QTest::newRow("debits only refuses a credit") << Filter().copyWith({.direction = TxnDirection::debitsOnly}) << "JV" << 0.0 << 5.0
                                                      << false;
        // Each direction needs an amount strictly above zero, so a line with neither shows only
        // when the direction is not limited.
        QTest::newRow("a zero line is no debit") << Filter().copyWith({.direction = TxnDirection::debitsOnly}) << "JV" << 0.0 << 0.0 << false;
        QTest::newRow("a zero line is no credit") << Filter().copyWith({.direction = TxnDirection::creditsOnly}) << "JV" << 0.0 << 0.0
                                                  << false;
    }
    void aLineMatches()
    {
        QFETCH(Filter, filter);
        QFETCH(QString, type);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(bool, passes);
        // The credit comes before the debit here, the reverse of the columns and of the
        // transaction's own fields. Both are doubles, so a mix-up would compile.
        QCOMPARE(filter.matches(on(10), type, credit, debit), passes);
    }

    void dateBoundsTakeTheirOwnSecond()
    {
        const std::vector<FilterDatePreset> presets = transactionDatePresets(on(10, 9));
        // The second preset is the current day. It was made at 09:00 but has to cover the day from
        // 00:00:00 to 23:59:59, both included.
        const DateRange today = presets[1].range;
        const Filter f = Filter().copyWith({.dateRange = today});
        QVERIFY(f.matches(on(10, 23, 59, 59), "JV", 1, 0));
        QVERIFY(f.matches(on(10, 0, 0, 0), "JV", 1, 0));
        QVERIFY(!f.matches(on(11, 0, 0, 0), "JV", 1, 0));
        QVERIFY(!f.matches(on(9, 23, 59, 59), "JV", 1, 0));
    }

    void countingAndTheMapForm()
    {
        const Filter all = Filter().copyWith({.dateRange = DateRange{on(1), {}}, .amountRange = AmountRange{{}, 9.0},
                                              .voucherTypes = VoucherTypeFilter::pvOnly, .direction = TxnDirection::creditsOnly,
                                              .sort = AmountSort::asc});
        // Date, amount, voucher types, direction and sort count one each, though both ranges have
        // a single bound.
        QCOMPARE(all.activeCount(), 5);
        QVERIFY(!all.isEmpty());
        QCOMPARE(Filter().activeCount(), 0);
        QVERIFY(Filter().isEmpty());
        QCOMPARE(Filter().toJson(), QStringLiteral(R"({"date_from":null,"date_to":null,"amount_min":null,"amount_max":null,)"
                                                   R"("voucher_types":"any","direction":"any","sort":"none"})"));
        QVERIFY(all.toJson().contains(QStringLiteral(R"("amount_max":9.0,"voucher_types":"pvOnly","direction":"creditsOnly","sort":"asc")")));
    }

    // The days cover the distances back to Saturday: none on the day itself, one on Sunday and six
    // on Friday, the last day of the week.
    void theWeekRunsFromSaturday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("saturday");
        QTest::newRow("on a Saturday") << QDate(2026, 3, 14) << QDate(2026, 3, 14);
        QTest::newRow("on a Friday") << QDate(2026, 3, 20) << QDate(2026, 3, 14);
        QTest::newRow("on a Sunday") << QDate(2026, 3, 15) << QDate(2026, 3, 14);
        QTest::newRow("across a month") << QDate(2026, 4, 2) << QDate(2026, 3, 28);
    }
    void theWeekRunsFromSaturday()
    {
        QFETCH(QDate, today);
        QFETCH(QDate, saturday);
        // The time of 15:30 must not show up in the bounds, which are whole days.
        const std::vector<FilterDatePreset> presets = paymentDatePresets(QDateTime(today, QTime(15, 30)));
        QCOMPARE(presets[2].english, QStringLiteral("Week"));
        QCOMPARE(*presets[2].range.from, QDateTime(saturday, QTime(0, 0, 0)));
        // Saturday plus six days is Friday, so the week ends after today on most days and is not
        // cut off at the present.
        QCOMPARE(*presets[2].range.to, QDateTime(saturday.addDays(6), QTime(23, 59, 59)));
    }

    void presetsAndCustomRanges()
    {
        const QDateTime now(QDate(2026, 2, 10), QTime(8, 0));
        const std::vector<FilterDatePreset> presets = paymentDatePresets(now);
        QCOMPARE(presets.size(), size_t(5));
        // The first preset has no bounds, so choosing it sets no date criterion.
        QVERIFY(!presets[0].range.isActive());
        QCOMPARE(*presets[3].range.from, QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
        // The month runs to its last day, the 28th in February 2026, though today is the 10th.
        QCOMPARE(*presets[3].range.to, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)));
        // Thirty days back from 10 February: 10 days lead to 31 January and 20 more to the 11th.
        QCOMPARE(*presets[4].range.from, QDateTime(QDate(2026, 1, 11), QTime(0, 0)));
        // A range picked day to day that equals today reads as Today.
        const DateRange picked = pickedDayRange(now.date(), now.date());
        QVERIFY(sameDateRange(picked, presets[1].range));
        QVERIFY(!isCustomDateRange(picked, presets));
        QVERIFY(isCustomDateRange(pickedDayRange(QDate(2026, 2, 3), QDate(2026, 2, 5)), presets));
        // A range with only a start is not custom, although its start matches none of the presets
        // checked above.
        QVERIFY(!isCustomDateRange(DateRange{now, {}}, presets));
        QCOMPARE(monthDayText(QDateTime(QDate(2026, 3, 1), QTime(0, 0))), QStringLiteral("03/01"));
    }
};

VELMORA_TEST_APPLESS_MAIN(SupplierDetailFilterTest)
#include "tst_supplier_detail_filter.moc"
