// The display currency: which currency converts, how amounts read, the picker's order, and the
// stored choice.
#include "core/db/database_test_support.h"
#include "features/currency/providers/currency_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using OptionalText = std::optional<QString>;

namespace {

// The code is derived from the id, so "usd" becomes "USD", and a row can pick a currency by id
// while the expected order is written in codes. A test that needs another code sets it afterwards.
CurrencyItem currency(const QString &id, const QString &symbol, double rate, bool isBase, int decimals = 2,
                      bool active = true)
{
    CurrencyItem c;
    c.id = id;
    c.code = id.toUpper();
    c.symbol = symbol;
    c.exchangeRate = rate;
    c.isBase = isBase;
    c.decimalPlaces = decimals;
    c.isActive = active;
    return c;
}

// Reduces a list to its codes, so that both the order and what was left out show in one
// comparison.
QStringList codes(const std::vector<CurrencyItem> &list)
{
    QStringList out;
    for (const auto &c : list)
        out << c.code;
    return out;
}

} // namespace

// The first two tests work on plain lists, without a scope or a database. The last one goes
// through the providers, with a real database and stored preferences.
class CurrencyProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displayMoney_data()
    {
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<OptionalText>("choice");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("converting");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("formatted");

        // Base amounts are written with the base currency's own places (none for this one); two only
        // where no base currency is known.
        QTest::newRow("no choice: base symbol, its decimals")
            << true << OptionalText() << 1234.5 << false << "ل.س" << "1,235 ل.س";
        // The same 1234.5 as in the row above: without a base it keeps two places and reads
        // 1,234.50, while a base with no places rounds it to 1,235.
        QTest::newRow("no choice, no base: amount alone") << false << OptionalText() << 1234.5 << false << "" << "1,234.50";
        QTest::newRow("base chosen: no conversion") << true << OptionalText("syp") << 10.0 << false << "ل.س" << "10 ل.س";
        // A rate of 0 cannot be divided by, so such a choice is treated as if none had been made.
        QTest::newRow("zero rate chosen: no conversion") << true << OptionalText("zzz") << 10.0 << false << "ل.س"
                                                         << "10 ل.س";
        // An amount is divided by the chosen rate: 26000 / 13000 = 2.00. The mark after the symbol
        // says that the figure is converted.
        QTest::newRow("converting marks the symbol") << true << OptionalText("usd") << 26000.0 << true << "$≈"
                                                     << "2.00 $≈";
        QTest::newRow("converting without a base") << false << OptionalText("usd") << 26000.0 << true << "$≈"
                                                   << "2.00 $≈";
        // 1000 / 1000 = 1, written without decimals because this currency has none.
        QTest::newRow("display decimals of the currency") << true << OptionalText("jod") << 1000.0 << true << "JD≈"
                                                          << "1 JD≈";
        // A stored choice can outlive its currency; amounts then fall back to the base.
        QTest::newRow("unknown id converts nothing") << true << OptionalText("gone") << 5.0 << false << "ل.س"
                                                     << "5 ل.س";
        QTest::newRow("an inactive chosen currency still converts")
            << true << OptionalText("off") << 10.0 << true << "€≈" << "5.00 €≈";
    }
    void displayMoney()
    {
        QFETCH(bool, withBase);
        QFETCH(OptionalText, choice);
        QFETCH(double, amount);
        QFETCH(bool, converting);
        QFETCH(QString, label);
        QFETCH(QString, formatted);

        std::vector<CurrencyItem> list{currency("usd", "$", 13000, false), currency("zzz", "Z", 0, false),
                                       currency("jod", "JD", 1000, false, 0), currency("off", "€", 2, false, 2, false)};
        // The base is added last, so it has to be found by its flag and not by its place in the
        // list.
        if (withBase)
            list.push_back(currency("syp", "ل.س", 1, true, 0));
        const DisplayMoney money = DisplayMoney::build(list, choice);
        QCOMPARE(money.displayCurrency().has_value(), converting);
        // Read just for the converting rows, as the others have no display currency to look into.
        if (converting)
            QCOMPARE(money.displayCurrency()->id, *choice);
        QCOMPARE(money.symbolLabel(), label);
        QCOMPARE(money.format(amount), formatted);
        // Money gives the same text as its double, at the places money takes.
        QCOMPARE(money.format(Money::fromDouble(amount, 2)), formatted);
        QCOMPARE(money.baseCurrency.has_value(), withBase);
    }

    void activeCurrenciesBaseFirstThenCode()
    {
        const std::vector<CurrencyItem> list{currency("usd", "$", 13000, false), currency("syp", "ل.س", 1, true),
                                             currency("eur", "€", 14000, false), currency("try", "₺", 400, false, 2, false),
                                             [] {
                                                 // The helper would turn the code into "ABC", so it
                                                 // is set back to lower case here.
                                                 CurrencyItem lower = currency("abc", "a", 2, false);
                                                 lower.code = QStringLiteral("abc");
                                                 return lower;
                                             }()};
        // The base leads although EUR comes before SYP, and the inactive TRY is left out. Case
        // counts in the order: lower-case "abc" follows USD, where "ABC" would have stood before
        // EUR.
        QCOMPARE(codes(activeCurrencies(list)), QStringList({"SYP", "EUR", "USD", "abc"}));
        QCOMPARE(baseCurrencySymbol(list), QStringLiteral("ل.س"));
        // Without a base there is no symbol to give, and the text is empty.
        QCOMPARE(baseCurrencySymbol({currency("usd", "$", 2, false)}), QString());
    }

    void choiceIsStoredAndFollowedByDisplayMoney()
    {
        // Declared outside both blocks, so that the preferences last from the first scope to the
        // second, as they would across a restart.
        test::TestEnvironment env;
        QVERIFY(test::copyMigratedDatabase());
        const QString key = QStringLiteral("display_currency_id");
        {
            ProviderScope scope;
            auto db = scope.read(appDatabaseProvider);
            test::result(db->into(db->currencies()).insert(CurrenciesCompanion::insert("cur-syp", "SYP", "ل.س", {.isBase = true})));
            test::result(db->into(db->currencies())
                             .insert(CurrenciesCompanion::insert("cur-usd", "USD", "$", {.exchangeRate = 13000.0})));
            // The inserted rows reach the provider through the event loop, so the test waits for
            // both before it reads what is derived from them.
            QVERIFY(QTest::qWaitFor([&] { return scope.read(activeCurrenciesProvider).size() == 2; }));
            QCOMPARE(scope.read(baseCurrencySymbolProvider), QStringLiteral("ل.س"));
            QVERIFY(!scope.read(displayMoneyProvider).displayCurrency());

            test::finish(scope.notifier(displayCurrencyProvider)->setCurrency(QStringLiteral("cur-usd")));
            QCOMPARE(env.preferences().string(key), OptionalText("cur-usd"));
            // 26000 / 13000 = 2.00, so the new choice is in effect without a restart.
            QCOMPARE(scope.read(displayMoneyProvider).format(26000), QStringLiteral("2.00 $≈"));
            scope.disposeAll();
        }
        {
            // The next start finds the stored choice; the empty text clears it.
            ProviderScope scope;
            // The stored choice is loaded after the scope starts, so a direct read could still
            // find none.
            QVERIFY(QTest::qWaitFor([&] { return scope.read(displayCurrencyProvider) == OptionalText("cur-usd"); }));
            test::finish(scope.notifier(displayCurrencyProvider)->setCurrency(QString()));
            QCOMPARE(scope.read(displayCurrencyProvider), OptionalText());
            // Clearing removes the key instead of storing an empty text.
            QVERIFY(!env.preferences().contains(key));
            scope.disposeAll();
        }
    }
};

VELMORA_TEST_GUILESS_MAIN(CurrencyProvidersTest)
#include "tst_currency_providers.moc"
