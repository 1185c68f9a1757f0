// What the contact screens show and read back, apart from the widgets: the form's balance text
// both ways and its trimmed fields, a balance's wording by sign and type, the offline stamp, a
// statement narrowed and sorted by its filter, the invoice number a purchase voucher names, and
// the Purchases list made from its three queries.
#include "core/utils/formatters.h"
#include "features/contacts/data/contact_purchases.h"
#include "features/contacts/data/contact_view_values.h"
#include "support/test_main.h"

#include <QScopeGuard>
#include <QTest>

using namespace velmora;


namespace {

// All lines share one date and type, so only the amounts can affect filtering and sorting. The
// voucher number serves as the label by which a test recognises a line.
StatementEntry line(double debit, double credit, QString number)
{
    StatementEntry e;
    e.date = QDateTime(QDate(2024, 3, 5), QTime(12, 0));
    e.debit = debit;
    e.credit = credit;
    e.voucherNumber = std::move(number);
    e.voucherType = QStringLiteral("JV");
    return e;
}

// Only the day within March 2024 varies the date, so it alone decides a voucher's place in the
// list. Status and amount are the same for all of them.
Voucher voucher(QString id, QString type, QString number, std::optional<QString> description, int day)
{
    Voucher v;
    v.id = std::move(id);
    v.type = std::move(type);
    v.voucherNumber = std::move(number);
    v.description = std::move(description);
    v.status = QStringLiteral("approved");
    v.voucherDate = QDateTime(QDate(2024, 3, day), QTime(10, 0));
    v.totalAmount = 10;
    return v;
}

} // namespace

// Each test passes plain values to the view helpers and compares what comes back, with no
// database, network or event loop involved. Most are table-driven: a _data function lists the
// inputs with the expected results, and its partner checks one row at a time. The one piece of
// shared state they change is the number of decimals in Formatters, which the balance wording test
// sets and puts back for the tests after it.
class ContactViewValuesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedBalancesShowAsTheShortestDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A whole number keeps one decimal place, so 0 and 250 show as 0.0 and 250.0.
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("whole") << 250.0 << "250.0";
        QTest::newRow("negative half") << -75.5 << "-75.5";
        QTest::newRow("tenth") << 0.1 << "0.1";
        // The sign of a negative zero must not reach the form, where it would read as -0.0.
        QTest::newRow("negative zero") << -0.0 << "0.0";
    }
    void storedBalancesShowAsTheShortestDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ContactFormValues::decimalText(value), text);
        // Inside an optional the doubles are compared with ==, not with the tolerance QCOMPARE
        // allows for bare doubles, so the text has to read back as exactly the same number. The
        // condition is also true for -0.0, which is expected back as plain zero.
        QCOMPARE(ContactFormValues::parseDecimal(text), std::optional<double>(value == 0 ? 0.0 : value));
    }

    void typedBalancesReadAsNumbersOrZero_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<double>>("number");
        QTest::addColumn<double>("saved");
        QTest::newRow("letters") << "abc" << std::optional<double>() << 0.0;
        // Grouping commas are refused, not skipped: 1,000 is saved as 0 and not as 1000.
        QTest::newRow("grouped") << "1,000" << std::optional<double>() << 0.0;
        QTest::newRow("empty") << "" << std::optional<double>() << 0.0;
        QTest::newRow("two points") << "1.2.3" << std::optional<double>() << 0.0;
        QTest::newRow("signed") << " -150.5 " << std::optional<double>(-150.5) << -150.5;
        QTest::newRow("trailing point") << "12." << std::optional<double>(12.0) << 12.0;
        // Four hundred nines are beyond the largest double, about 1.8e308. Such a text counts as
        // unreadable instead of becoming infinity.
        QTest::newRow("too long for a double") << QString(400, QLatin1Char('9')) << std::optional<double>() << 0.0;
    }
    void typedBalancesReadAsNumbersOrZero()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<double>, number);
        QFETCH(double, saved);
        QCOMPARE(ContactFormValues::parseDecimal(typed), number);
        // parseDecimal() keeps unreadable text apart from a typed 0 by returning no value;
        // collect() drops that difference and saves 0 for both.
        QCOMPARE(ContactFormValues::collect({.name = QStringLiteral("A"), .balance = typed}).balance, saved);
    }

    void blankTextsAreSavedAsAbsent()
    {
        // Covers the ways a field can be blank: spaces, a tab and a null string all end up absent,
        // while real text only loses the blanks around it.
        const ContactFields f = ContactFormValues::collect({.name = QStringLiteral("  Ali  "),
                                                            .phone = QStringLiteral("   "),
                                                            .email = QStringLiteral(" a@b.c "),
                                                            .address = QString(),
                                                            .taxNumber = QStringLiteral("\t"),
                                                            .balance = QStringLiteral("0"),
                                                            .isSupplier = true});
        QCOMPARE(f.name, QStringLiteral("Ali"));
        QCOMPARE(f.phone, std::optional<QString>());
        QCOMPARE(f.email, std::optional<QString>(QStringLiteral("a@b.c")));
        QCOMPARE(f.address, std::optional<QString>());
        QCOMPARE(f.taxNumber, std::optional<QString>());
        QVERIFY(f.isSupplier && !f.isCustomer && !f.isEmployee);
    }

    // Settled is what reads as 0 at the shop's places: the words never contradict the figure.
    void balanceWordingFollowsTheSignAndTheSupplierFlag_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("owed"); // 1 to us, -1 by us, 0 settled
        QTest::newRow("settled") << 0.0 << false << 2 << "Account Settled" << "0.00" << 0;
        QTest::newRow("settled supplier") << 0.0 << true << 2 << "Account Settled" << "0.00" << 0;
        // At two places 0.004 reads as 0.00, so the account counts as settled although the stored
        // balance is not zero.
        QTest::newRow("a fraction under a cent is settled") << 0.004 << false << 2 << "Account Settled" << "0.00" << 0;
        QTest::newRow("a supplier's fraction under a cent") << 0.004 << true << 2 << "Account Settled" << "0.00" << 0;
        // 0.005 rounds up to 0.01, the smallest figure that counts as owed at two places.
        QTest::newRow("half a cent is owed") << 0.005 << false << 2 << "Customer owes you" << "0.01" << 1;
        QTest::newRow("customer in credit") << -12.5 << false << 2 << "You owe customer" << "12.50" << -1;
        // The same -12.5 as in the row above, with the meaning turned round: a negative balance is
        // our debt to a customer but a supplier's debt to us. The amount is shown without its sign
        // in both.
        QTest::newRow("supplier in debt") << -12.5 << true << 2 << "Supplier owes you" << "12.50" << 1;
        // With three places 0.005 is shown in full instead of being rounded to 0.01, so the places
        // decide both the figure and where settled ends.
        QTest::newRow("five fils owed") << 0.005 << false << 3 << "Customer owes you" << "0.005" << 1;
        QTest::newRow("five fils owed to a supplier") << 0.005 << true << 3 << "You owe supplier" << "0.005" << -1;
        QTest::newRow("under a fils is settled") << -0.0004 << false << 3 << "Account Settled" << "0.000" << 0;
        QTest::newRow("supplier in debt, three places") << -12.5 << true << 3 << "Supplier owes you" << "12.500" << 1;
        QTest::newRow("no places") << 0.4 << false << 0 << "Account Settled" << "0" << 0;
        // In hundredths this is 1e20, more than the roughly 9.2e18 a 64-bit integer can hold, yet
        // the figure has to come out in full and with the right side owing.
        QTest::newRow("past what an amount holds") << 1e18 << false << 2 << "Customer owes you" << "1000000000000000000.00" << 1;
    }
    void balanceWordingFollowsTheSignAndTheSupplierFlag()
    {
        QFETCH(double, balance);
        QFETCH(bool, supplier);
        QFETCH(int, places);
        QFETCH(QString, label);
        QFETCH(QString, amount);
        QFETCH(int, owed);
        // The guard is set up before the places are changed, because a failing QCOMPARE returns
        // early and would otherwise leave the setting behind for later tests.
        const auto restore = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        Formatters::setAmountDecimals(places);
        const ContactBalanceState state = ContactBalanceView::stateOf(balance, supplier);
        QCOMPARE(ContactBalanceView::label(state, false), label);
        QCOMPARE(ContactBalanceView::amountText(balance), amount);
        QCOMPARE(state == ContactBalanceState::settled, owed == 0);
        // Who owes whom is asked only when something is owed; a settled state has no side to
        // check.
        if (owed != 0)
            QCOMPARE(ContactBalanceView::isOwedToUs(state), owed > 0);
    }

    void offlineStampsNameTodayOrTheDay_data()
    {
        QTest::addColumn<QDateTime>("updated");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("an earlier day") << QDateTime(QDate(2024, 3, 3), QTime(9, 5), Qt::LocalTime) << false << "03/03 09:05";
        QTest::newRow("today") << QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::LocalTime) << false << "today 14:30";
        QTest::newRow("today in Arabic") << QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::LocalTime) << true << "اليوم 14:30";
        // Day and month match the reference date but the year does not, so this is not today. The
        // row also shows that the day comes before the month and that the year is left out.
        QTest::newRow("same day last year") << QDateTime(QDate(2023, 3, 5), QTime(0, 1), Qt::LocalTime) << false << "05/03 00:01";
    }
    void offlineStampsNameTodayOrTheDay()
    {
        QFETCH(QDateTime, updated);
        QFETCH(bool, arabic);
        QFETCH(QString, stamp);
        // The current time is passed in, so the result does not depend on when the test runs.
        const QDateTime now(QDate(2024, 3, 5), QTime(15, 30), Qt::LocalTime);
        QCOMPARE(ContactBalanceView::freshnessStamp(updated, now, arabic), stamp);
    }

    void statementSortsBySortAmount_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("none keeps the order") << int(AmountSort::none) << QStringList{"A", "B", "C"};
        // A line is ranked by its debit, or by its credit when it has no debit: B counts as 70, A
        // as 50 and C as 5. Ranking by debit alone would put B last.
        QTest::newRow("highest first") << int(AmountSort::desc) << QStringList{"B", "A", "C"};
        QTest::newRow("lowest first") << int(AmountSort::asc) << QStringList{"C", "A", "B"};
    }
    void statementSortsBySortAmount()
    {
        QFETCH(int, sort);
        QFETCH(QStringList, order);
        // A debit of 50, a credit of 70 (no debit), a debit of 5.
        const std::vector<StatementEntry> lines{line(50, 0, QStringLiteral("A")), line(0, 70, QStringLiteral("B")),
                                                line(5, 0, QStringLiteral("C"))};
        ContactStatementFilterState filter;
        filter.sort = AmountSort(sort);
        QStringList shown;
        for (const StatementEntry &e : StatementView::narrowed(lines, filter))
            shown << e.voucherNumber;
        QCOMPARE(shown, order);
    }

    void statementKeepsOnlyMatchingLines()
    {
        const std::vector<StatementEntry> lines{line(50, 0, QStringLiteral("A")), line(0, 70, QStringLiteral("B"))};
        ContactStatementFilterState filter;
        // From 60 with no upper limit. A's debit of 50 falls below it, while B is kept for its
        // credit of 70, so the range uses the same amount as the sorting.
        filter.amountRange = AmountRange{60.0, std::nullopt};
        filter.sort = AmountSort::desc;
        const auto kept = StatementView::narrowed(lines, filter);
        QCOMPARE(kept.size(), size_t(1));
        QCOMPARE(kept[0].voucherNumber, QStringLiteral("B"));
    }

    void purchaseVouchersNameTheirInvoice_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<std::optional<QString>>("number");
        // A blank between the hash and the number is allowed and does not become part of the
        // number.
        QTest::newRow("hash, blank, number, blank") << "Purchase # PI-00012 from supplier" << std::optional<QString>(QStringLiteral("PI-00012"));
        QTest::newRow("no blank") << "Invoice #PI-7" << std::optional<QString>(QStringLiteral("PI-7"));
        QTest::newRow("the first of two") << "#A1 then #B2" << std::optional<QString>(QStringLiteral("A1"));
        // Only capitals are recognised after the hash, so this one names no invoice, although
        // combine() below matches a lower-case mention.
        QTest::newRow("lower case") << "Purchase #pi-00012" << std::optional<QString>();
        QTest::newRow("no hash") << "PI-00012" << std::optional<QString>();
        QTest::newRow("empty") << "" << std::optional<QString>();
    }
    void purchaseVouchersNameTheirInvoice()
    {
        QFETCH(QString, description);
        QFETCH(std::optional<QString>, number);
        QCOMPARE(StatementView::purchaseInvoiceNumberIn(description), number);
    }

    void purchasesListLeavesOutVouchersItsInvoicesAccountFor()
    {
        PurchaseOrder po;
        po.id = QStringLiteral("po-1");
        po.poNumber = QStringLiteral("PO-1");
        po.status = QStringLiteral("sent");
        po.totalAmount = 40;
        po.date = QDateTime(QDate(2024, 3, 1), QTime(9, 0));
        PurchaseInvoice inv;
        inv.id = QStringLiteral("inv-1");
        inv.invoiceNumber = QStringLiteral("PI-00012");
        inv.status = QStringLiteral("paid");
        inv.total = 75;
        inv.invoiceDate = QDateTime(QDate(2024, 3, 2), QTime(9, 0));
        // Each voucher tests one rule. The first names the listed invoice, in lower case and
        // without a hash, and must be dropped. The second is a purchase voucher that names no
        // invoice and stays. The third is an ordinary PV and does not belong in the list. The
        // fourth has the type JV, and its number is the only thing about it that mentions a
        // purchase, yet it stays.
        const std::vector<Voucher> vouchers{
            voucher(QStringLiteral("v-named"), QStringLiteral("PURCHASE_PV"), QStringLiteral("PV-1"), QStringLiteral("For pi-00012"), 4),
            voucher(QStringLiteral("v-free"), QStringLiteral("PURCHASE_PV"), QStringLiteral("PV-2"), QStringLiteral("Goods"), 5),
            voucher(QStringLiteral("v-plain-pv"), QStringLiteral("PV"), QStringLiteral("PV-3"), std::nullopt, 6),
            voucher(QStringLiteral("v-numbered"), QStringLiteral("JV"), QStringLiteral("purchase-9"), std::nullopt, 3),
        };
        const auto list = ContactPurchasesRepository::combine({po}, {inv}, vouchers);
        QStringList ids;
        for (const ContactPurchaseEntry &e : list)
            ids << e.id;
        // Newest entry date first; the voucher naming the listed invoice and the plain PV are gone.
        QCOMPARE(ids, (QStringList{"v-free", "v-numbered", "inv-1", "po-1"}));
        // A voucher entry sets both flags, so isInvoice alone does not tell a real invoice from a
        // voucher; isVoucher has to be read too. A purchase order sets neither.
        QVERIFY(list[0].isInvoice && list[0].isVoucher);
        QVERIFY(list[2].isInvoice && !list[2].isVoucher);
        QVERIFY(!list[3].isInvoice && !list[3].isVoucher);
        QCOMPARE(list[2].amount, 75.0);
        QCOMPARE(list[3].number, QStringLiteral("PO-1"));
    }
};

VELMORA_TEST_APPLESS_MAIN(ContactViewValuesTest)
#include "tst_contact_view_values.moc"
