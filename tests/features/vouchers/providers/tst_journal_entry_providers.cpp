// The journal entry's state: its lines, the totals at the base currency's places, the voucher lines
// a save makes (with a booked difference), the stored voucher, and the accounts proposed for a
// difference and for a quick voucher's counterpart.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/platform/platform_providers.h"
#include "features/currency/data/currency_repository.h"
#include "features/vouchers/providers/journal_entry_providers.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using JournalLines = std::vector<JournalEntryLine>;
// The vector has to be known to the meta-type system so that it can travel as a test column
// through addColumn and QFETCH. The macro stands at global scope, as Qt requires, so it comes
// before the unnamed namespace opens.
Q_DECLARE_METATYPE(JournalLines)

namespace {

// Builds one form line. An empty account string leaves the id, name and code unset, which is how
// the tables below describe a line where no account was picked yet.
JournalEntryLine jeLine(const QString &account, double debit, double credit, std::optional<QString> description = std::nullopt)
{
    JournalEntryLine l;
    if (!account.isEmpty()) {
        l.accountId = account;
        l.accountName = QStringLiteral("Account ") + account;
        l.accountCode = account.toUpper();
    }
    // Amounts go in at the places they were written with, so 0.015 arrives as 0.015. Rounding them
    // here would hide the rounding that the totals and the difference line are tested for.
    l.debit = Money::fromDoubleKeepingPlaces(debit);
    l.credit = Money::fromDoubleKeepingPlaces(credit);
    l.description = std::move(description);
    return l;
}

// "account debit credit description" per voucher line ("-" for no description).
QStringList itemTexts(const std::vector<VoucherItemInput> &items)
{
    // The amounts are printed through arg's default double format, which gives six significant
    // digits. Expected texts must fit in that: 100.015 just does, while a longer amount would be
    // shortened and could hide a mismatch.
    QStringList out;
    for (const auto &i : items)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(i.accountId)
                   .arg(i.debit.toDouble())
                   .arg(i.credit.toDouble())
                   .arg(i.description.value_or(QStringLiteral("-")));
    return out;
}

// A migrated database and a provider scope for one test. Members initialise in declaration order,
// and the order matters: the environment and the database copy come before the scope, and db is
// read from that scope last. Tests check migrated first, because a failed copy is reported there
// and not thrown here.
struct JournalFixture {
    test::TestEnvironment env;
    bool migrated = test::copyMigratedDatabase();
    // Built ahead of the scope because the scope's initialiser takes it as an override. It is set
    // offline before any provider can see it.
    std::shared_ptr<ConnectivityMonitor> monitor = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    ProviderScope scope{{connectivityMonitorProvider.overrideWithValue(monitor)}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // Runs while all members are still alive, so the scope is disposed before the environment goes
    // away.
    ~JournalFixture()
    {
        // The fixture holds its own share of the database. Letting it go first means this pointer
        // does not keep the database alive past the disposal of the scope.
        db.reset();
        scope.disposeAll();
    }

    void exec(const QString &sql, SqlArgs args = {}) { test::finish(db->customStatement(sql, std::move(args))); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return test::result(db->customSelect(sql, std::move(args)).get()); }
    // "id code type default_for active is_parent created_at" with "-" for no default.
    void addAccount(const QString &spec)
    {
        // Split on single spaces, so no field may hold a space, and all seven must be present
        // because they are indexed without a check. "oi 4201 revenue other_income 1 0 5" gives id
        // oi, code 4201, active, not a parent, created at 5.
        const QStringList f = spec.split(u' ');
        // The nature is 'debit' for every account, revenue included, so these tests say nothing
        // about how nature affects a choice. The name is derived from the id.
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, active, is_parent, created_at) "
                            "VALUES (?, ?, ?, ?, 'debit', ?, ?, ?, ?)"),
             {f[0], f[1], QString(QStringLiteral("Account ") + f[0]), f[2], f[3] == u"-" ? SqlValue() : SqlValue(f[3]),
              qint64(f[4].toInt()), qint64(f[5].toInt()), qint64(f[6].toLongLong())});
    }
};

} // namespace

// Qt Test runs a slot once per row of the matching _data slot. Rounding, balance and voucher lines
// are checked on plain values; the saving and account lookup tests each build a JournalFixture and
// work against a database.
class JournalEntryProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // signedDifference is debit minus credit, so a negative value means the credit side is larger.
    // The rows also fix that rounding takes place per line, at the given places.
    void totals_data()
    {
        QTest::addColumn<JournalLines>("lines");
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("signedDifference");
        QTest::addColumn<bool>("balanced");
        // 0.015 becomes 0.02 at two places, so the debit side leads by two cents.
        QTest::newRow("a half cent goes away from zero") << JournalLines{jeLine("a", 0.015, 0), jeLine("b", 0, 0)} << 2 << 0.02 << false;
        // Rounding works on the size of the amount: the credit becomes 0.02 and the difference is
        // 0 - 0.02.
        QTest::newRow("the same on the credit side") << JournalLines{jeLine("a", 0, 0.015), jeLine("b", 0, 0)} << 2 << -0.02 << false;
        // 1.005 is 1.00499… in binary: the decimal digits decide, not the neighbour.
        QTest::newRow("1.005 is 1.01") << JournalLines{jeLine("a", 1.005, 0), jeLine("b", 0, 0)} << 2 << 1.01 << false;
        // The debit is rounded to 100.00 before it is compared, so nothing is left over.
        QTest::newRow("0.004 apart is balanced") << JournalLines{jeLine("a", 100.004, 0), jeLine("b", 0, 100)} << 2 << 0.0 << true;
        // A zero difference is not enough to be balanced: an entry with no amounts at all is still
        // unfinished.
        QTest::newRow("all zero") << JournalLines{jeLine("a", 0, 0), jeLine("b", 0, 0)} << 2 << 0.0 << false;
        // The 40 without an account is part of the totals here, 100 against 60 + 40.
        // journalVoucherItems drops such a line, so the same entry counts as balanced here and is
        // still refused when voucher lines are made.
        QTest::newRow("lines without an account count")
            << JournalLines{jeLine("a", 100, 0), jeLine("b", 0, 60), jeLine("", 0, 40)} << 2 << 0.0 << true;
        // Tenths that binary sums leave a hair off.
        QTest::newRow("0.1 + 0.2 against 0.3") << JournalLines{jeLine("a", 0.1, 0), jeLine("b", 0.2, 0), jeLine("c", 0, 0.3)}
                                               << 2 << 0.0 << true;
        // At three places four thousandths are four minor units: the store refuses the entry, so
        // the form does not call it balanced.
        QTest::newRow("three places: 1.234 against 1.230") << JournalLines{jeLine("a", 1.234, 0), jeLine("b", 0, 1.23)} << 3 << 0.004
                                                           << false;
        QTest::newRow("three places: equal") << JournalLines{jeLine("a", 1.005, 0), jeLine("b", 0, 0.335), jeLine("c", 0, 0.67)} << 3
                                             << 0.0 << true;
    }
    void totals()
    {
        QFETCH(JournalLines, lines);
        QFETCH(int, places);
        QFETCH(double, signedDifference);
        QFETCH(bool, balanced);
        const JournalEntryTotals t = JournalEntryTotals::of(lines, places);
        // The expected double is turned into Money at the row's places, so the comparison is
        // between exact amounts and not between binary fractions.
        QCOMPARE(t.signedDifference, Money::fromDouble(signedDifference, places));
        QCOMPARE(t.difference, Money::fromDouble(std::abs(signedDifference), places));
        QCOMPARE(t.isBalanced, balanced);
        // The totals are the lines at the base places, added exactly.
        Money debit = Money::zero(places);
        Money credit = Money::zero(places);
        // Each line is rounded before it is added. Two lines of 0.004 give 0.00 this way, whereas
        // rounding their sum of 0.008 would give 0.01.
        for (const auto &l : lines) {
            debit += l.debit.rounded(places);
            credit += l.credit.rounded(places);
        }
        QCOMPARE(t.totalDebit, debit);
        QCOMPARE(t.totalCredit, credit);
    }

    // Lines whose sum passes the largest amount cannot balance; the totals say so rather than
    // throwing out of the form's refresh.
    void totalsPastTheLedgerDoNotBalance()
    {
        // Two of these on one side come to 19,999,999,999,999.98. Both sides are equal, so a plain
        // comparison would call the entry balanced.
        const double largest = 9'999'999'999'999.99;
        const std::vector<JournalEntryLine> lines{jeLine("a", largest, 0), jeLine("b", largest, 0), jeLine("c", 0, largest),
                                                  jeLine("d", 0, largest)};
        const JournalEntryTotals t = JournalEntryTotals::of(lines, 2);
        QVERIFY(t.beyondLedger);
        QVERIFY(!t.isBalanced);
        // Past the limit both totals read zero, which looks like an empty entry. Code that shows
        // them has to look at beyondLedger to tell the two apart.
        QVERIFY(t.totalDebit.isZero() && t.totalCredit.isZero());
        // The limit itself is allowed: one line of the largest amount on each side stays within
        // the ledger and balances.
        QVERIFY(!JournalEntryTotals::of({jeLine("a", largest, 0), jeLine("c", 0, largest)}, 2).beyondLedger);
        QVERIFY(JournalEntryTotals::of({jeLine("a", largest, 0), jeLine("c", 0, largest)}, 2).isBalanced);
    }

    void baseAmount_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("rate"); // 0: none
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("base");
        QTest::newRow("50 at 3.75") << 50.0 << 3.75 << 2 << 187.5;
        QTest::newRow("no rate counts one") << 12.34 << 0.0 << 2 << 12.34;
        QTest::newRow("to the cent") << 0.333 << 1.5 << 2 << 0.5; // 0.4995
        // 10 × 0.3333 is 3.333, cut to 3.33 at two places. The next row has the same input and
        // keeps the last digit because its base has three.
        QTest::newRow("a third") << 10.0 << 0.3333 << 2 << 3.33;
        QTest::newRow("to the base's three places") << 10.0 << 0.3333 << 3 << 3.333;
    }
    void baseAmount()
    {
        QFETCH(double, typed);
        QFETCH(double, rate);
        QFETCH(int, places);
        QFETCH(double, base);
        // The table column is a plain double, so 0 stands for a missing rate and is turned into
        // nullopt here. A real rate of zero is therefore not covered.
        QCOMPARE(journalBaseAmount(Money::fromDoubleKeepingPlaces(typed), rate == 0 ? std::nullopt : std::optional<double>(rate), places),
                 Money::fromDouble(base, places));
    }

    void linesNeverFewerThanTwo()
    {
        JournalEntryLinesNotifier lines;
        // A new notifier starts with two blank lines, the least a voucher can have.
        QCOMPARE(lines.state(), JournalLines(2));
        // With just two lines present, a removal must not bring the count down to one.
        lines.removeLine(0);
        QCOMPARE(lines.state().size(), size_t(2));
        lines.addLine();
        // Index 2 is the line addLine has just appended; updateLine replaces an existing line and
        // does not create one.
        lines.updateLine(2, jeLine("c", 5, 0));
        lines.updateLine(7, jeLine("x", 1, 0)); // outside: ignored
        QCOMPARE(lines.state().size(), size_t(3));
        QCOMPARE(lines.state()[2].accountId, std::optional<QString>(QStringLiteral("c")));
        // Removing the middle line closes the gap, so line c moves from index 2 to index 1. An
        // index kept from before a removal may point at another line.
        lines.removeLine(1);
        QCOMPARE(lines.state().size(), size_t(2));
        QCOMPARE(lines.state()[1].accountId, std::optional<QString>(QStringLiteral("c")));
        lines.clear();
        QCOMPARE(lines.state(), JournalLines(2));
    }

    // Each row expects either items or an error text, with the other left empty. The diff lines
    // come last, after the user's own lines in their order.
    void voucherLines_data()
    {
        QTest::addColumn<JournalLines>("lines");
        QTest::addColumn<bool>("book");
        QTest::addColumn<bool>("withAccount");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("places");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("error");
        const QString twoLines = QStringLiteral("VoucherValidationException: Voucher must have at least 2 valid line items");
        // Without the 40 that has no account, 100 stands against 60. The message reports the sums
        // of the lines that were kept.
        QTest::newRow("an account-less credit is left out")
            << JournalLines{jeLine("a", 100, 0), jeLine("b", 0, 60), jeLine("", 0, 40)} << false << false << "" << 2 << QStringList{}
            << "VoucherUnbalancedException: debit=100.0, credit=60.0";
        // This entry is also unbalanced once the second line is dropped, yet the error is about
        // the number of lines: that check comes before the balance check.
        QTest::newRow("one valid line") << JournalLines{jeLine("a", 100, 0), jeLine("", 0, 100)} << false << false << "" << 2
                                        << QStringList{} << twoLines;
        // Booking is on and an account is chosen, so a difference line of 100 could have made up
        // the second line. It does not count: two valid lines are needed before the difference is
        // added.
        QTest::newRow("a line without an amount is left out") << JournalLines{jeLine("a", 100, 0), jeLine("b", 0, 0)} << true << true
                                                              << "" << 2 << QStringList{} << twoLines;
        // Debits lead by 100 - 90 = 10, so the balancing line is a credit. It takes the draft's
        // description, while "rent" stays on its own line and the undescribed line stays without
        // one.
        QTest::newRow("a gain is credited") << JournalLines{jeLine("a", 100, 0), jeLine("b", 0, 90, QStringLiteral("rent"))} << true
                                            << true << "May" << 2
                                            << QStringList{"a 100 0 -", "b 0 90 rent", "diff 0 10 May"} << "";
        // Credits lead by 10, so the balancing line is a debit. An empty draft description becomes
        // no description on it, not an empty text.
        QTest::newRow("a loss is debited") << JournalLines{jeLine("a", 90, 0), jeLine("b", 0, 100)} << true << true << "" << 2
                                           << QStringList{"a 90 0 -", "b 0 100 -", "diff 10 0 -"} << "";
        // The difference uses the rounded debit, 100.02 - 90 = 10.02, while the voucher line
        // itself keeps 100.015 as typed.
        QTest::newRow("the difference to the cent") << JournalLines{jeLine("a", 100.015, 0), jeLine("b", 0, 90)} << true << true << ""
                                                    << 2 << QStringList{"a 100.015 0 -", "b 0 90 -", "diff 0 10.02 -"} << "";
        // The store books only what balances to the minor unit: a single cent is booked too.
        QTest::newRow("a single cent is booked") << JournalLines{jeLine("a", 100, 0), jeLine("b", 0, 99.99)} << true << true << ""
                                                 << 2 << QStringList{"a 100 0 -", "b 0 99.99 -", "diff 0 0.01 -"} << "";
        QTest::newRow("three places: four thousandths are booked")
            << JournalLines{jeLine("a", 1.234, 0), jeLine("b", 0, 1.23)} << true << true << "" << 3
            << QStringList{"a 1.234 0 -", "b 0 1.23 -", "diff 0 0.004 -"} << "";
        // At two places both sides would round to 1.23 and agree; the scale of three is what makes
        // this an unbalanced entry.
        QTest::newRow("three places: four thousandths not booked")
            << JournalLines{jeLine("a", 1.234, 0), jeLine("b", 0, 1.23)} << false << true << "" << 3 << QStringList{}
            << "VoucherUnbalancedException: debit=1.234, credit=1.23";
        QTest::newRow("not booked") << JournalLines{jeLine("a", 100, 0), jeLine("b", 0, 90)} << false << true << "" << 2 << QStringList{}
                                    << "VoucherUnbalancedException: debit=100.0, credit=90.0";
        // The booking flag has no effect alone. Without an account to book on, the entry is
        // refused with the same error as when booking is off.
        QTest::newRow("booked without an account") << JournalLines{jeLine("a", 100, 0), jeLine("b", 0, 90)} << true << false << "" << 2
                                                   << QStringList{} << "VoucherUnbalancedException: debit=100.0, credit=90.0";
    }
    void voucherLines()
    {
        QFETCH(JournalLines, lines);
        QFETCH(bool, book);
        QFETCH(bool, withAccount);
        QFETCH(QString, description);
        QFETCH(int, places);
        QFETCH(QStringList, items);
        QFETCH(QString, error);
        JournalEntryDraft draft;
        draft.lines = lines;
        draft.bookDifference = book;
        draft.description = description;
        draft.scale = places;
        if (withAccount)
            draft.differenceAccount = JournalDiffAccount{QStringLiteral("diff"), QStringLiteral("Other income"), QStringLiteral("4201")};
        QString thrown;
        QStringList made;
        // If the call throws, made keeps its empty value, and if it succeeds, thrown does.
        // Comparing both afterwards catches a row that fails where it should succeed and the
        // reverse.
        try {
            made = itemTexts(journalVoucherItems(draft));
        } catch (const std::exception &e) {
            thrown = QString::fromUtf8(e.what());
        }
        QCOMPARE(thrown, error);
        QCOMPARE(made, items);
    }

    // Through the providers into the store: a line in another currency keeps its rate and amount,
    // the header keeps its currency, and the voucher is a draft of the chosen type.
    void saveStoresTheDraft()
    {
        JournalFixture fx;
        QVERIFY(fx.migrated);
        fx.addAccount("bank 1102 asset - 1 0 1");
        fx.addAccount("sales 4101 revenue - 1 0 1");
        fx.exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate) "
                               "VALUES ('usd', 'USD', '$', 0, 3.75)"));
        // Each returned subscription is given a name so that it lives until the test ends;
        // unnamed, it would be destroyed at the end of its own statement. Being declared after fx,
        // they are also gone before the scope is disposed.
        auto keepLines = fx.scope.listen(journalEntryLinesProvider, [](const auto &, const auto &) {}, false);
        auto keepType = fx.scope.listen(journalEntryTypeProvider, [](const auto &, const auto &) {}, false);
        auto keepDescription = fx.scope.listen(journalEntryDescriptionProvider, [](const auto &, const auto &) {}, false);
        auto keepCurrency = fx.scope.listen(journalEntryHeaderCurrencyProvider, [](const auto &, const auto &) {}, false);
        auto keepSave = fx.scope.listen(journalEntrySaveProvider, [](const auto &, const auto &) {}, false);
        auto lines = fx.scope.notifier(journalEntryLinesProvider);
        // The line's debit is in the base currency: 50.00 × 3.75 = 187.50. The foreign amount and
        // rate are carried next to it and do not enter the totals.
        JournalEntryLine foreign = jeLine("bank", journalBaseAmount(Money::fromMinor(5000), 3.75).toDouble(), 0);
        foreign.currencyId = QStringLiteral("usd");
        foreign.exchangeRate = 3.75;
        foreign.amountCurrency = Money::fromMinor(5000);
        lines->updateLine(0, foreign);
        lines->updateLine(1, jeLine("sales", 0, 187.5));
        fx.scope.notifier(journalEntryTypeProvider)->set(QStringLiteral("RV"));
        fx.scope.notifier(journalEntryDescriptionProvider)->set(QStringLiteral("Deposit"));
        CurrencyItem usd;
        usd.id = QStringLiteral("usd");
        usd.exchangeRate = 3.75;
        fx.scope.notifier(journalEntryHeaderCurrencyProvider)->set(usd);
        // No difference is booked in this test, so the lines must balance by themselves before the
        // save.
        QVERIFY(fx.scope.read(journalEntryTotalsProvider).isBalanced);

        // The provider yields a callable, and the second pair of parentheses starts the save. Its
        // result is the id of the new voucher.
        const QString id = test::result(fx.scope.read(journalEntrySaveProvider)());
        const auto voucher = fx.rows(QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {id});
        QCOMPARE(voucher.size(), size_t(1));
        QCOMPARE(voucher[0].read<QString>(u"type"), QStringLiteral("RV"));
        QCOMPARE(voucher[0].read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(voucher[0].read<QString>(u"description"), QStringLiteral("Deposit"));
        // The total is one side of the entry, not debit and credit added up, which would be 375.
        QCOMPARE(voucher[0].read<double>(u"total_amount"), 187.5);
        // Sorting by debit puts the bank line, 187.5, first and the sales line, 0, second,
        // whatever order they were stored in.
        const auto items = fx.rows(QStringLiteral("SELECT * FROM voucher_items WHERE voucher_id = ? ORDER BY debit DESC"), {id});
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].read<double>(u"debit"), 187.5);
        QCOMPARE(items[0].read<QString>(u"currency_id"), QStringLiteral("usd"));
        QCOMPARE(items[0].read<double>(u"exchange_rate"), 3.75);
        QCOMPARE(items[0].read<double>(u"amount_currency"), 50.0);
        // The sales line had no currency of its own, and the header's USD is not copied onto it.
        QVERIFY(items[1].value(u"currency_id").isNull());
    }

    // A shop on three places: 1.234 against 1.230 is not "Balanced", and the four thousandths,
    // less than a cent, are booked on the chosen account, so the store takes the entry.
    void aThreePlaceShopBooksADifferenceBelowACent()
    {
        JournalFixture fx;
        QVERIFY(fx.migrated);
        fx.addAccount("bank 1102 asset - 1 0 1");
        fx.addAccount("sales 4101 revenue - 1 0 2");
        fx.addAccount("oi 4201 revenue other_income 1 0 3");
        fx.exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                               "VALUES ('kwd', 'KWD', 'KD', 1, 1, 3)"));
        // The currency was inserted with raw SQL, not through the repository, so it is loaded
        // here, before the totals are read at the base currency's three places.
        test::finish(fx.scope.notifier(currencyRepositoryProvider)->_loadFromDb());
        auto keepLines = fx.scope.listen(journalEntryLinesProvider, [](const auto &, const auto &) {}, false);
        auto keepTotals = fx.scope.listen(journalEntryTotalsProvider, [](const auto &, const auto &) {}, false);
        auto keepBook = fx.scope.listen(journalEntryBookDiffProvider, [](const auto &, const auto &) {}, false);
        auto keepAccount = fx.scope.listen(journalEntryDiffAccountProvider, [](const auto &, const auto &) {}, false);
        auto keepSave = fx.scope.listen(journalEntrySaveProvider, [](const auto &, const auto &) {}, false);
        auto lines = fx.scope.notifier(journalEntryLinesProvider);
        lines->updateLine(0, jeLine("bank", 1.234, 0));
        lines->updateLine(1, jeLine("sales", 0, 1.23));
        const JournalEntryTotals totals = fx.scope.read(journalEntryTotalsProvider);
        QVERIFY(!totals.isBalanced);
        // 1.234 - 1.230 is four minor units at scale three. At two places it would be zero.
        QCOMPARE(totals.signedDifference, Money::fromMinor(4, 3));

        fx.scope.notifier(journalEntryBookDiffProvider)->set(true);
        fx.scope.notifier(journalEntryDiffAccountProvider)->set(JournalDiffAccount{QStringLiteral("oi"), QStringLiteral("Other"), QStringLiteral("4201")});
        const QString id = test::result(fx.scope.read(journalEntrySaveProvider)());
        // Row order is insertion order here, so the difference line, made last, is found at index
        // 2.
        const auto items = fx.rows(QStringLiteral("SELECT account_id, debit, credit FROM voucher_items WHERE voucher_id = ? ORDER BY rowid"), {id});
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(items[2].read<QString>(u"account_id"), QStringLiteral("oi"));
        QCOMPARE(items[2].read<double>(u"credit"), 0.004);
        // With the 0.004 booked, the credit side is 1.230 + 0.004 and matches the debit of 1.234,
        // which is the voucher's total.
        QCOMPARE(fx.rows(QStringLiteral("SELECT total_amount FROM vouchers WHERE id = ?"), {id})[0].read<double>(u"total_amount"), 1.234);
    }

    void gainLossAccount_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<bool>("gain");
        QTest::addColumn<QString>("expected"); // "" for none
        // r2 was created before r1 but has the higher code. Expecting r1 below shows that the leaf
        // is picked by code, not by age or insertion order.
        const QStringList leaves{"r2 4102 revenue - 1 0 1", "r1 4101 revenue - 1 0 2", "x1 5101 expense - 1 0 3"};
        QTest::newRow("an inactive sales account is passed over")
            << (QStringList(leaves) << "sales 4001 revenue sales_revenue 0 0 4") << true << "r1";
        // Sales has both the lower code and the earlier creation time, so other income can win
        // here just by its default_for role.
        QTest::newRow("other income first") << (QStringList(leaves) << "sales 4001 revenue sales_revenue 1 0 4"
                                                                    << "oi 4201 revenue other_income 1 0 5")
                                            << true << "oi";
        QTest::newRow("then sales revenue") << (QStringList(leaves) << "sales 4001 revenue sales_revenue 1 0 4") << true << "sales";
        // Code 40 would sort ahead of 4102, but a parent account is not offered for the difference
        // line.
        QTest::newRow("a parent is no leaf") << QStringList{"p 40 revenue - 1 1 1", "r2 4102 revenue - 1 0 2"} << true << "r2";
        // fx has a higher code than x1, 5301 against 5101, so its role decides and not the code.
        QTest::newRow("a loss: fx loss before a leaf") << (QStringList(leaves) << "fx 5301 expense fx_loss 1 0 4") << false << "fx";
        QTest::newRow("a loss: the first expense leaf") << leaves << false << "x1";
        // A loss needs an expense account. A revenue leaf is not taken as a substitute, and the
        // lookup ends with no account instead of an error.
        QTest::newRow("nothing to find") << QStringList{"r1 4101 revenue - 1 0 1"} << false << "";
    }
    void gainLossAccount()
    {
        QFETCH(QStringList, accounts);
        QFETCH(bool, gain);
        QFETCH(QString, expected);
        // Built anew for each row, because the rows insert accounts under the same ids.
        JournalFixture fx;
        QVERIFY(fx.migrated);
        for (const QString &a : accounts)
            fx.addAccount(a);
        const std::optional<Account> found = test::result(resolveGainLossDefaultAccount(fx.db, gain));
        QCOMPARE(found ? found->id : QString(), expected);
    }

    // A default is proposed when exactly one active account has the role. Inactive accounts are
    // left out before counting, so ar2 is still the only candidate in the last row.
    void soleDefault_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << QStringList{"ar 1201 asset accounts_receivable 1 0 1"} << "ar";
        QTest::newRow("two are no guess") << QStringList{"ar 1201 asset accounts_receivable 1 0 1", "ar2 1202 asset accounts_receivable 1 0 2"}
                                          << "";
        QTest::newRow("an inactive one is none") << QStringList{"ar 1201 asset accounts_receivable 0 0 1"} << "";
        QTest::newRow("an inactive one beside") << QStringList{"ar 1201 asset accounts_receivable 0 0 1", "ar2 1202 asset accounts_receivable 1 0 2"}
                                                << "ar2";
    }
    void soleDefault()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QString, expected);
        JournalFixture fx;
        QVERIFY(fx.migrated);
        for (const QString &a : accounts)
            fx.addAccount(a);
        const std::optional<Account> found = test::result(soleDefaultAccount(fx.db, QStringLiteral("accounts_receivable")));
        // No account is compared as an empty string, which matches the empty expected column; a
        // null QString equals an empty one.
        QCOMPARE(found ? found->id : QString(), expected);
    }
};

// The Q_OBJECT class is defined in a source file, so its moc output has to be included after the
// class for the slots to be found and linked.
VELMORA_TEST_GUILESS_MAIN(JournalEntryProvidersTest)
#include "tst_journal_entry_providers.moc"
