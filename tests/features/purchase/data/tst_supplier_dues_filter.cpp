// The supplier dues report's filter, applied in memory: which balances each status takes, how the
// name and the range test a supplier, what the report totals and counts, and the saved form.
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "features/purchase/data/supplier_dues_filter_state.h"
#include "support/test_main.h"

#include <QScopeGuard>
#include <QTest>

using namespace velmora;

using Filter = SupplierDuesFilterState;
// Runs hand-made balances and preset texts through the in-memory filter and report functions and
// compares the outcome with expected values; no database is opened. Data slots build filters with
// copyWith from an empty one, and the paired slots put a single supplier through matches or a text
// through fromJson. The report tests pass short row lists built by due and read the kept ids back
// through idsOf. The only shared state is the number of decimals held by Formatters, which
// aBalanceStands changes and puts back. Both metatype declarations let filters and statuses travel
// in QTest columns.
Q_DECLARE_METATYPE(velmora::SupplierDuesFilterState)
Q_DECLARE_METATYPE(velmora::BalanceStatus)

namespace {

// Splits the signed balance so that credit minus debit gives it back: 100 becomes credit 100 and
// debit 0, while -50 becomes credit 0 and debit 50.
SupplierDueSummary due(const char *id, const char *name, double balance)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), balance > 0 ? balance : 0, balance > 0 ? 0 : -balance, balance};
}

QStringList idsOf(const std::vector<SupplierDueSummary> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.contactId;
    return out;
}

} // namespace

class SupplierDuesFilterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Settled is what reads as 0 at the shop's places.
    void aBalanceStands_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("balance");
        QTest::addColumn<BalanceStatus>("status");
        // At two places 0.005 sits on the rounding edge and reads as 0.01, so it is owed, while
        // 0.004 further down reads as 0.00 and is settled.
        QTest::newRow("half a hundredth") << 2 << 0.005 << BalanceStatus::owes;
        QTest::newRow("two hundredths") << 2 << 0.02 << BalanceStatus::owes;
        QTest::newRow("exactly a hundredth") << 2 << 0.01 << BalanceStatus::owes;
        QTest::newRow("minus a hundredth") << 2 << -0.01 << BalanceStatus::overpaid;
        QTest::newRow("minus two hundredths") << 2 << -0.02 << BalanceStatus::overpaid;
        QTest::newRow("five thousandths at three places") << 3 << 0.005 << BalanceStatus::owes;
        QTest::newRow("under half a hundredth") << 2 << 0.004 << BalanceStatus::settled;
        QTest::newRow("seven thousandths, shown as a hundredth") << 2 << 0.007 << BalanceStatus::owes;
        QTest::newRow("minus seven thousandths") << 2 << -0.007 << BalanceStatus::overpaid;
        // The limit moves with the places: 0.0007 reads as 0.001 at three places and is owed,
        // while -0.0004 reads as 0 and is settled in spite of its sign.
        QTest::newRow("seven ten-thousandths at three places") << 3 << 0.0007 << BalanceStatus::owes;
        QTest::newRow("under half a thousandth at three places") << 3 << -0.0004 << BalanceStatus::settled;
    }
    void aBalanceStands()
    {
        QFETCH(int, places);
        QFETCH(double, balance);
        QFETCH(BalanceStatus, status);
        // balanceStatusOf and matches take no places argument, so the shared setting has to be in
        // place before either is called.
        Formatters::setAmountDecimals(places);
        // A failing QCOMPARE returns from the slot early; the guard still runs then, so a
        // three-place row cannot change how later tests round.
        const auto restore = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        QCOMPARE(balanceStatusOf(balance), status);
        // The three statuses must not overlap: for 0.005 at two places the owes filter accepts the
        // balance and the other two refuse it.
        for (BalanceStatus s : {BalanceStatus::owes, BalanceStatus::overpaid, BalanceStatus::settled})
            QCOMPARE(Filter().copyWith({.balanceStatus = s}).matches("c", "n", balance), s == status);
        QVERIFY(Filter().matches("c", "n", balance));
    }

    void matching_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("balance");
        QTest::addColumn<bool>("passes");
        // Sets the name filter alone, so ids, status and range stay open and the name decides
        // these rows.
        const auto named = [](TextMatchMode mode, const char *q) { return Filter().copyWith({.supplierName = TextFilter{mode, q}}); };
        // A query of nothing but spaces counts as no name filter, even with equals, which would
        // otherwise refuse "Acme".
        QTest::newRow("a blank name passes everyone") << named(TextMatchMode::equals, "  ") << "Acme" << 1.0 << true;
        QTest::newRow("the name ignores case") << named(TextMatchMode::startsWith, " ACME ") << "acme trading" << 1.0 << true;
        // Only the query is trimmed. The supplier's name keeps its trailing space, so "Acme "
        // neither ends with "acme" nor equals it.
        QTest::newRow("the name is not trimmed") << named(TextMatchMode::endsWith, "acme") << "Acme " << 1.0 << false;
        QTest::newRow("equals on an untrimmed name") << named(TextMatchMode::equals, "acme") << "Acme " << 1.0 << false;
        QTest::newRow("not contains") << named(TextMatchMode::notContains, "beta") << "Acme" << 1.0 << true;
        // The picked id "c" is the one matching() passes in, so the pick holds and the missing
        // "zed" alone refuses the supplier.
        QTest::newRow("picked and named: both must hold")
            << Filter().copyWith({.supplierIds = QStringList{"c"}, .supplierName = TextFilter{TextMatchMode::contains, "zed"}}) << "Acme"
            << 1.0 << false;
        QTest::newRow("not picked") << Filter().copyWith({.supplierIds = QStringList{"other"}}) << "Acme" << 1.0 << false;
        QTest::newRow("a minimum keeps itself") << Filter().copyWith({.outstandingRange = AmountRange{100.0, {}}}) << "A" << 100.0 << true;
        // A bound of 0 is a set bound, not an empty one: -5 lies below it and is dropped.
        QTest::newRow("a minimum of 0 drops the overpaid") << Filter().copyWith({.outstandingRange = AmountRange{0.0, {}}}) << "A" << -5.0
                                                           << false;
        // Crossed bounds are not swapped. Swapped, 10 to 50 would take 30; as given, 30 fails both
        // the minimum of 50 and the maximum of 10.
        QTest::newRow("a minimum above the maximum") << Filter().copyWith({.outstandingRange = AmountRange{50.0, 10.0}}) << "A" << 30.0
                                                     << false;
    }
    void matching()
    {
        QFETCH(Filter, filter);
        QFETCH(QString, name);
        QFETCH(double, balance);
        QFETCH(bool, passes);
        QCOMPARE(filter.matches(QStringLiteral("c"), name, balance), passes);
    }

    void theReportTotalsTheKeptRows()
    {
        const std::vector<SupplierDueSummary> rows{due("a", "A", 100), due("s", "S", 0.005), due("b", "B", -50)};
        const SupplierDuesReport all = supplierDuesReport(rows, Filter());
        QCOMPARE(idsOf(all.rows), (QStringList{"a", "s", "b"}));
        // 100 + 0.005 - 50: the overpaid supplier lowers the total, and the half hundredth is not
        // rounded away.
        QCOMPARE(all.total, 50.005);
        // The count follows the rounded reading, so 0.005 counts as owing next to 100, and -50
        // does not.
        QCOMPARE(all.owingCount, 2);

        const SupplierDuesReport negative = supplierDuesReport({due("x", "X", 20), due("y", "Y", -50)}, Filter());
        QCOMPARE(negative.total, -30.0);
        QCOMPARE(negative.owingCount, 1);

        const SupplierDuesReport none = supplierDuesReport(rows, Filter().copyWith({.supplierIds = QStringList{"nobody"}}));
        QVERIFY(none.rows.empty());
        QCOMPARE(none.total, 0.0);
        QCOMPARE(none.owingCount, 0);
    }

    void theReportSortsByBalance()
    {
        const std::vector<SupplierDueSummary> rows{due("a", "A", 100), due("c", "C", 7), due("b", "B", -50)};
        QCOMPARE(idsOf(supplierDuesReport(rows, Filter().copyWith({.sort = AmountSort::asc})).rows), (QStringList{"b", "c", "a"}));
        QCOMPARE(idsOf(supplierDuesReport(rows, Filter().copyWith({.sort = AmountSort::desc})).rows), (QStringList{"a", "c", "b"}));
        // Of 100, 7 and -50 the first two are owed; the count is taken without building a report
        // here.
        QCOMPARE(supplierDuesMatchCount(rows, Filter().copyWith({.balanceStatus = BalanceStatus::owes})), 2);
    }

    void theSavedForm()
    {
        // Compared as text, so the order of the keys and the null written for an unset bound are
        // part of the saved form.
        QCOMPARE(Filter().toJson(), QStringLiteral(R"({"supplier_ids":[],"supplier_name":{"mode":"contains","query":""},)"
                                                   R"("balance_status":"any","out_min":null,"out_max":null,"sort":"none"})"));
        const Filter ba = Filter().copyWith({.supplierIds = QStringList{"b", "a"}});
        const Filter ab = Filter().copyWith({.supplierIds = QStringList{"a", "b"}});
        // The picked ids are saved in the order they were picked, so the same two suppliers can
        // give two different texts.
        QVERIFY(ba.toJson() != ab.toJson());
        Filter full = ba.copyWith({.supplierName = TextFilter{TextMatchMode::endsWith, " Co "}, .balanceStatus = BalanceStatus::overpaid,
                                   .outstandingRange = AmountRange{12.0, {}}, .sort = AmountSort::asc});
        QVERIFY(full.toJson().contains(QStringLiteral(R"("out_min":12.0,"out_max":null)")));
        QCOMPARE(Filter::fromJson(full.toJson()), full);
        // Ids and name together count as one active filter, as the next check shows; status, range
        // and sort bring it to 4.
        QCOMPARE(full.activeCount(), 4);
        QCOMPARE(Filter().copyWith({.supplierIds = QStringList{"a"}, .supplierName = TextFilter{TextMatchMode::contains, "x"}}).activeCount(), 1);
    }

    void readingAPreset_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Filter>("expected");
        QTest::newRow("not JSON") << QStringLiteral("nope") << Filter();
        QTest::newRow("an array") << QStringLiteral("[1]") << Filter();
        // Ids of the wrong type discard the whole preset: the valid "asc" beside them is lost too.
        QTest::newRow("supplier ids as text") << QStringLiteral(R"({"supplier_ids":"a","sort":"asc"})") << Filter();
        QTest::newRow("a query that is not text") << QStringLiteral(R"({"supplier_name":{"query":[]}})") << Filter();
        QTest::newRow("a minimum as text") << QStringLiteral(R"({"out_min":"15"})") << Filter().copyWith({.outstandingRange = AmountRange{15.0, {}}});
        // An unreadable bound is dropped on its own, and the status next to it is still read. Text
        // that holds a number, as in the row above, is accepted as that number.
        QTest::newRow("a minimum that is no number") << QStringLiteral(R"({"out_min":"x","balance_status":"owes"})")
                                                     << Filter().copyWith({.balanceStatus = BalanceStatus::owes});
        QTest::newRow("a status in capitals") << QStringLiteral(R"({"balance_status":"OWES"})") << Filter();
    }
    void readingAPreset()
    {
        QFETCH(QString, text);
        QFETCH(Filter, expected);
        QCOMPARE(Filter::fromJson(text), expected);
    }
};

VELMORA_TEST_APPLESS_MAIN(SupplierDuesFilterTest)
#include "tst_supplier_dues_filter.moc"
