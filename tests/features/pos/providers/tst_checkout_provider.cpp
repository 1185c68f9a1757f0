// The checkout's choices and its two lookups: the default cash customer and the main cash account,
// read from a fresh database once per scope.
#include "core/db/database_test_support.h"
#include "features/pos/providers/checkout_provider.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

// Makes PaymentMethod known to Qt's metatype system, through which the `method` column of
// paymentMethodTexts_data is stored and fetched.
Q_DECLARE_METATYPE(velmora::PaymentMethod)

namespace {

// The member order matters, because members are initialised as declared: the environment comes
// first, then the copied database file, then the scope, and last `db`, which is read from that
// scope.
struct Fixture {
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // The body of a destructor runs before its members are destroyed, so the scope is disposed
    // while the environment and `db` still exist.
    ~Fixture() { scope.disposeAll(); }

    // The insert has finished when this returns, because test::result hands back its outcome. A
    // lookup read afterwards therefore finds the row.
    void addContact(const QString &id, const QString &name, bool customer)
    {
        test::result(db->into(db->contacts()).insert(ContactsCompanion::insert(id, name, {.isCustomer = customer})));
    }
    // Accounts are plain assets with a debit balance; what varies is what the lookups choose by.
    // `createdYear` becomes 1 January of that year at 09:00, so 2023 counts as older than 2025
    // whatever the order of insertion.
    void addAccount(const QString &id, const QString &code, std::optional<QString> defaultFor, bool active = true,
                    std::optional<QString> currencyId = std::nullopt, int createdYear = 2024)
    {
        auto row = AccountsCompanion::insert(id, code, QStringLiteral("Cash ") + code, QStringLiteral("asset"),
                                             QStringLiteral("debit"),
                                             {.defaultFor = defaultFor,
                                              .currencyId = currencyId,
                                              .active = active,
                                              .createdAt = QDateTime(QDate(createdYear, 1, 1), QTime(9, 0))});
        test::result(db->into(db->accounts()).insert(row));
    }
    // Written as raw SQL, with the flag bound as 1 or 0. The code doubles as the symbol, and the
    // rate is the same for each currency, so only `is_base` tells them apart for the cash account
    // lookup.
    void addCurrency(const QString &id, const QString &code, bool isBase)
    {
        test::finish(db->customStatement(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, "
                                                        "exchange_rate, is_base) VALUES (?, ?, ?, 3.5, ?)"),
                                         {id, code, code, qint64(isBase ? 1 : 0)}));
    }
    // Taken before and after a lookup, to show that looking for an account does not create one.
    qint64 accountCount()
    {
        return test::result(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM accounts")).getSingle()).read<qint64>(u"n");
    }
};

// Turns the QFuture a provider hands out into the coroutine task that test::result and
// test::outcome are given here. The future is taken by value, so the coroutine frame holds its own
// copy while suspended and a temporary may be passed in.
template <typename T> QCoro::Task<T> awaitFuture(QFuture<T> future)
{
    co_return co_await future;
}

} // namespace

// Each database test builds its own Fixture, because a lookup's answer lasts as long as its scope.
// With a shared scope, the second data row would get the first row's answer.
class CheckoutProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void choicesStartEmptyAndOutliveTheirReaders()
    {
        test::TestEnvironment env;
        ProviderScope scope;
        QCOMPARE(scope.read(selectedPaymentProvider), PaymentMethod::cash);
        QCOMPARE(scope.read(selectedCustomerIdProvider), std::optional<QString>());
        QCOMPARE(scope.read(selectedCustomerNameProvider), std::optional<QString>());
        // The coupon starts as an empty text, whereas the customer id and name start as no value
        // at all.
        QCOMPARE(scope.read(couponCodeProvider), QString());
        QCOMPARE(scope.read(paidAmountProvider), Money::fromDouble(0.0));
        QCOMPARE(scope.read(receivedAmountProvider), Money::fromDouble(0.0));
        QCOMPARE(scope.read(isPlacingOrderProvider), false);

        // A sheet that sets the choices and closes without a sale: nothing watches them any more.
        {
            // Only the payment method has a listener, and it ends with this block. The other five
            // are set without ever having one, so the checks below cover both a value that lost
            // its last listener and values that had none.
            ProviderSubscription sheet = scope.listen(
                selectedPaymentProvider, [](const std::optional<PaymentMethod> &, const PaymentMethod &) {});
            scope.notifier(selectedPaymentProvider)->set(PaymentMethod::bankTransfer);
            scope.notifier(selectedCustomerIdProvider)->set(QStringLiteral("c1"));
            scope.notifier(selectedCustomerNameProvider)->set(QStringLiteral("Huda"));
            scope.notifier(couponCodeProvider)->set(QStringLiteral("EID10"));
            scope.notifier(paidAmountProvider)->set(Money::fromDouble(132.25));
            scope.notifier(receivedAmountProvider)->set(Money::fromDouble(150.0));
        }
        QCoreApplication::processEvents(); // where an auto-disposing value would go
        QCOMPARE(scope.read(selectedPaymentProvider), PaymentMethod::bankTransfer);
        QCOMPARE(scope.read(selectedCustomerIdProvider), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(scope.read(selectedCustomerNameProvider), std::optional<QString>(QStringLiteral("Huda")));
        QCOMPARE(scope.read(couponCodeProvider), QStringLiteral("EID10"));
        QCOMPARE(scope.read(paidAmountProvider), Money::fromDouble(132.25));
        QCOMPARE(scope.read(receivedAmountProvider), Money::fromDouble(150.0));
        scope.disposeAll();
    }

    void paymentMethodTexts_data()
    {
        QTest::addColumn<PaymentMethod>("method");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("text");

        QTest::newRow("cash") << PaymentMethod::cash << "cash" << "PaymentMethod.cash";
        QTest::newRow("card") << PaymentMethod::card << "card" << "PaymentMethod.card";
        // The one row whose wire value is not the enumerator's own name: `bank_transfer` against
        // `bankTransfer`. The two texts therefore cannot be derived from each other.
        QTest::newRow("bank transfer") << PaymentMethod::bankTransfer << "bank_transfer" << "PaymentMethod.bankTransfer";
    }
    void paymentMethodTexts()
    {
        QFETCH(PaymentMethod, method);
        QFETCH(QString, wire);
        QFETCH(QString, text);
        QCOMPARE(paymentMethodWireValue(method), wire);
        QCOMPARE(paymentMethodText(method), text);
    }

    void defaultCashCustomer_data()
    {
        QTest::addColumn<QStringList>("contacts"); // "id|name|c" for a customer, "id|name|-" otherwise
        QTest::addColumn<QString>("expected");     // empty: none

        // Case is ignored, and c2 is found although Ali comes first both by name and by insertion.
        QTest::newRow("capitals") << QStringList{"c1|Ali|c", "c2|CASH CUSTOMER|c"} << "c2";
        QTest::newRow("Arabic word inside a name") << QStringList{"c1|عميل نقدي|c"} << "c1";
        QTest::newRow("underscored") << QStringList{"c1|pos_Cash_Customer_1|c"} << "c1";
        // The rows are inserted against the name order. "Cash Customer" sorts before "Walk-in cash
        // customer", so the answer is c2; going by insertion would give c1.
        QTest::newRow("first by name of several") << QStringList{"c1|Walk-in cash customer|c", "c2|Cash Customer|c"}
                                                   << "c2";
        // Each contact meets half of the condition: s1 has the name but is no customer, c1 is a
        // customer without the name. Neither is taken.
        QTest::newRow("a supplier is never chosen") << QStringList{"s1|Cash Customer Supplies|-", "c1|Mona|c"} << "";
        // One of the two words alone is not enough.
        QTest::newRow("no name matches") << QStringList{"c1|Cash|c", "c2|Customer|c"} << "";
        QTest::newRow("no contacts") << QStringList{} << "";
    }
    void defaultCashCustomer()
    {
        QFETCH(QStringList, contacts);
        QFETCH(QString, expected);

        Fixture fx;
        for (const QString &c : contacts) {
            // "c1|Ali|c" gives the id c1, the name Ali and a customer; a last part other than "c"
            // stores a contact that is not one.
            const QStringList parts = c.split(u'|');
            fx.addContact(parts.at(0), parts.at(1), parts.at(2) == u"c");
        }
        const std::optional<Contact> found = test::result(awaitFuture(fx.scope.read(defaultCashCustomerProvider)));
        QCOMPARE(found ? found->id : QString(), expected);
    }

    void lookupsAreMadeOncePerScope()
    {
        Fixture fx;
        auto first = fx.scope.read(defaultCashCustomerProvider);
        QCOMPARE(test::result(awaitFuture(first)), std::optional<Contact>());
        // Both lookups must be answered while the tables are still without matching rows. One
        // first read after the inserts below would find them, and the test would no longer show
        // that an answer is kept.
        QCOMPARE(test::result(awaitFuture(fx.scope.read(mainCashAccountProvider))), std::optional<Account>());

        fx.addContact("c1", "Cash Customer", true);
        fx.addAccount("a1", "1010", QStringLiteral("main_cash"));
        // The kept answer may be "none" too: an empty result is not looked up again when a match
        // appears later.
        QCOMPARE(test::result(awaitFuture(fx.scope.read(defaultCashCustomerProvider))), std::optional<Contact>());
        QCOMPARE(test::result(awaitFuture(fx.scope.read(mainCashAccountProvider))), std::optional<Account>());

        // A new scope over the same file sees them.
        ProviderScope next;
        const auto customer = test::result(awaitFuture(next.read(defaultCashCustomerProvider)));
        // QVERIFY leaves the method when there is no customer, so the dereference below is reached
        // only with a value.
        QVERIFY(customer);
        QCOMPARE(customer->id, QStringLiteral("c1"));
        QVERIFY(test::result(awaitFuture(next.read(mainCashAccountProvider))));
        // The Fixture's destructor disposes its own scope only, so this second one is disposed by
        // hand.
        next.disposeAll();
    }

    void mainCashAccount_data()
    {
        QTest::addColumn<QStringList>("accounts"); // "id|default_for|active" ("-" for no key, "0" inactive)
        QTest::addColumn<QString>("expected");     // empty: none; "fails": the lookup fails

        QTest::newRow("none") << QStringList{"a1|bank|1"} << "";
        // Neither another key (a1) nor a missing key (a3) qualifies.
        QTest::newRow("the one marked") << QStringList{"a1|bank|1", "a2|main_cash|1", "a3|-|1"} << "a2";
        QTest::newRow("inactive still counts") << QStringList{"a1|main_cash|0"} << "a1";
        // a2 is inactive, yet it still clashes with a1: being active does not decide between two
        // marked accounts, so the lookup fails instead of picking one.
        QTest::newRow("two marked") << QStringList{"a1|main_cash|1", "a2|main_cash|0"} << "fails";
    }
    void mainCashAccount()
    {
        QFETCH(QStringList, accounts);
        QFETCH(QString, expected);

        Fixture fx;
        // Counts up so that each account gets a code of its own: 1000, 1001 and so on.
        int code = 1000;
        for (const QString &a : accounts) {
            const QStringList parts = a.split(u'|');
            fx.addAccount(parts.at(0), QString::number(code++),
                          parts.at(1) == u"-" ? std::nullopt : std::optional<QString>(parts.at(1)), parts.at(2) == u"1");
        }
        auto lookup = fx.scope.read(mainCashAccountProvider);
        // test::outcome holds a failure as a value to inspect, which the "two marked" row needs.
        const auto outcome = test::outcome(awaitFuture(lookup));
        if (expected == u"fails") {
            QVERIFY(outcome.failed());
            // The failure is kept: every later reader gets it too.
            QVERIFY(test::outcome(awaitFuture(fx.scope.read(mainCashAccountProvider))).failed());
            return;
        }
        // `outcome.value` is dereferenced below, so a failure has to end the test here, with its
        // message shown.
        QVERIFY2(!outcome.failed(), qPrintable(outcome.message));
        const std::optional<Account> &found = *outcome.value;
        QCOMPARE(found ? found->id : QString(), expected);
    }

    // The cash box the tender shows for a currency: the main cash account for the base currency,
    // the oldest active account bound to any other, and none (nothing made) without one.
    void currencyCashAccount_data()
    {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QStringList>("accounts"); // "id|default_for|currency|active|year" ("-": none)
        QTest::addColumn<QString>("expected");     // empty: none

        // a-sar is older and bound to the base currency itself, yet a-main wins: for the base
        // currency the main_cash key decides, not the binding or the age.
        QTest::newRow("base currency: the main cash account")
            << "c-sar" << QStringList{"a-sar|-|c-sar|1|2020", "a-main|main_cash|-|1|2024"} << "a-main";
        // a-gone (2021) is the oldest bound account but inactive, and a-main (2020) is not bound
        // to USD. Of the two left, 2023 comes before 2025, so a-old wins although it is inserted
        // after a-new.
        QTest::newRow("foreign: the oldest active bound account")
            << "c-usd"
            << QStringList{"a-new|-|c-usd|1|2025", "a-old|-|c-usd|1|2023", "a-gone|-|c-usd|0|2021", "a-main|main_cash|-|1|2020"}
            << "a-old";
        // The main cash account does not stand in for a foreign currency.
        QTest::newRow("foreign without a bound account") << "c-usd" << QStringList{"a-main|main_cash|-|1|2024"} << "";
        QTest::newRow("unknown currency") << "c-none" << QStringList{"a-main|main_cash|-|1|2024"} << "";
    }
    void currencyCashAccount()
    {
        QFETCH(QString, currency);
        QFETCH(QStringList, accounts);
        QFETCH(QString, expected);

        Fixture fx;
        fx.addCurrency(QStringLiteral("c-sar"), QStringLiteral("SAR"), true);
        fx.addCurrency(QStringLiteral("c-usd"), QStringLiteral("USD"), false);
        int code = 1000;
        for (const QString &a : accounts) {
            const QStringList parts = a.split(u'|');
            const auto orNone = [](const QString &text) {
                return text == u"-" ? std::nullopt : std::optional<QString>(text);
            };
            fx.addAccount(parts.at(0), QString::number(code++), orNone(parts.at(1)), parts.at(3) == u"1",
                          orNone(parts.at(2)), parts.at(4).toInt());
        }
        const qint64 before = fx.accountCount();
        // The provider takes the currency id as its argument, so the answer belongs to that
        // currency.
        const auto found = test::result(awaitFuture(fx.scope.read(currencyCashAccountProvider(currency))));
        QCOMPARE(found ? found->id : QString(), expected);
        QCOMPARE(fx.accountCount(), before);
    }
};

// No widgets are used here, so the test runs without a GUI. The .moc include that follows is
// needed because a class with Q_OBJECT is defined in this .cpp.
VELMORA_TEST_GUILESS_MAIN(CheckoutProviderTest)
#include "tst_checkout_provider.moc"
