// The currency list in memory: read from the table, else from the cached server list, and the
// conversion between currencies through the base.
#include "core/db/database_test_support.h"
#include "features/currency/data/currency_repository.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

using OptionalText = std::optional<QString>;
using OptionalAmount = std::optional<double>;

namespace {

// Gives each test that builds it a database, preferences and a provider scope, and checks how the
// repository fills and uses its list. The members are made in the order written: the environment,
// the copied database file, then the scope that opens it. The destructor disposes the scope while
// the environment still exists. Tests seed the table or the cached JSON, wait for _loadFromDb to
// end and then read list(); the conversion test replaces the list through loadFromServer. Parsing
// of a single server object is checked without a fixture.
struct Fixture {
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    ~Fixture() { scope.disposeAll(); }

    std::vector<CurrencyItem> list() { return scope.read(currencyRepositoryProvider); }
    // The notifier is the repository object itself, whereas list() reads the state it publishes.
    std::shared_ptr<CurrencyRepository> repository() { return scope.notifier(currencyRepositoryProvider); }
};

} // namespace

class CurrencyRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadsTheTableInItsOrder()
    {
        Fixture fx;
        auto &c = fx.db->currencies();
        const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        test::result(fx.db->into(c).insert(CurrenciesCompanion::insert(
            "cur-usd", "USD", "$",
            {.serverId = std::optional<QString>("7"), .name = "Dollar", .nameAr = std::optional<QString>("دولار"),
             .exchangeRate = 13000.0, .decimalPlaces = qint64(0), .active = false, .createdAt = created})));
        // SYP precedes USD by id and by code and is also the base, yet the test expects USD first.
        // So none of these decides the order of the list.
        test::result(fx.db->into(c).insert(
            CurrenciesCompanion::insert("cur-syp", "SYP", "ل.س", {.exchangeRate = 5.0, .isBase = true})));
        // A cache that must not be read while the table has rows.
        QVERIFY(test::result(fx.env.preferences().setString(CurrencyRepository::cachePreferenceKey, R"([{"code":"EUR"}])")));

        auto repository = fx.repository();
        auto reload = repository->_loadFromDb();
        // The list is read only after this load has ended; before that it might not hold the rows
        // yet.
        test::finish(std::move(reload));
        const auto list = fx.list();
        QCOMPARE(list.size(), size_t(2));
        const CurrencyItem &usd = list[0];
        QCOMPARE(usd.id, QStringLiteral("cur-usd"));
        QCOMPARE(usd.serverId, QStringLiteral("7"));
        QCOMPARE(usd.code, QStringLiteral("USD"));
        QCOMPARE(usd.name, QStringLiteral("Dollar"));
        QCOMPARE(usd.nameAr, OptionalText("دولار"));
        QCOMPARE(usd.symbol, QStringLiteral("$"));
        QCOMPARE(usd.exchangeRate, 13000.0);
        QCOMPARE(usd.decimalPlaces, 0);
        QVERIFY(!usd.isActive);
        QVERIFY(!usd.isBase);
        // Compared as seconds since the epoch, so a different time zone on the value read back
        // makes no difference.
        QCOMPARE(usd.createdAt.toSecsSinceEpoch(), created.toSecsSinceEpoch());
        // The history begins with a single entry that holds the current rate.
        QCOMPARE(usd.rateHistory.size(), size_t(1));
        QCOMPARE(usd.rateHistory.front().rate, 13000.0);
        // SYP was inserted without a server id, and the missing value arrives as an empty string.
        QCOMPARE(list[1].serverId, QString());
        QVERIFY(list[1].isBase);
    }

    void emptyTableFallsBackToTheCache()
    {
        Fixture fx;
        // The cache mixes the shapes the parser has to accept: a rate as text, the code under
        // either of two keys, a name as a map of languages, a numeric id and fractional places.
        // The last element is not an object at all.
        const QString cached = R"([{"code":"usd","exchange_rate":"1"},{"currency_code":"EUR","name":{"en":"Euro","ar":"يورو"},"exchange_rate":0.9,"id":12,"decimal_places":3.9},"junk"])";
        QVERIFY(test::result(fx.env.preferences().setString(CurrencyRepository::cachePreferenceKey, cached)));

        // The load ends once the cache's list is in place.
        test::finish(fx.repository()->_loadFromDb());
        // Three elements give two currencies: the text "junk" is skipped without spoiling the
        // rest.
        QCOMPARE(fx.list().size(), size_t(2));
        const auto list = fx.list();
        // No upper-casing on this road; the code stands in for the missing name and symbol.
        QCOMPARE(list[0].code, QStringLiteral("usd"));
        QCOMPARE(list[0].name, QStringLiteral("usd"));
        QCOMPARE(list[0].symbol, QStringLiteral("usd"));
        QCOMPARE(list[0].exchangeRate, 1.0);
        // No flag marks it as base; the rate of exactly 1 does. The euro at 0.9 is not base.
        QVERIFY(list[0].isBase);
        // Two places are assumed when the object names none.
        QCOMPARE(list[0].decimalPlaces, 2);
        QVERIFY(list[0].isActive);
        QCOMPARE(list[0].serverId, QString());
        QCOMPARE(list[1].name, QStringLiteral("Euro"));
        QCOMPARE(list[1].nameAr, OptionalText("يورو"));
        QCOMPARE(list[1].serverId, QStringLiteral("12"));
        QCOMPARE(list[1].decimalPlaces, 3);
        QVERIFY(!list[1].isBase);
        // The objects bring no usable local id, so the repository makes one for each, and the two
        // must differ.
        QVERIFY(list[0].id != list[1].id && !list[0].id.isEmpty());
        // The same array is written back.
        QCOMPARE(parseJson(*fx.env.preferences().string(CurrencyRepository::cachePreferenceKey)), parseJson(cached));

        // A malformed cache leaves the list as it was.
        QVERIFY(test::result(fx.env.preferences().setString(CurrencyRepository::cachePreferenceKey, "{not json")));
        // The broken text is not taken for an empty list: the two currencies loaded before are
        // still there.
        test::finish(fx.repository()->_loadFromDb());
        QCOMPARE(fx.list().size(), size_t(2));
    }

    void serverObject_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("isBase");
        QTest::addColumn<bool>("isActive");
        QTest::addColumn<int>("decimals");
        // Two rules in a row: unreadable text falls back to a rate of 1, and a rate of 1 then
        // makes the currency the base.
        QTest::newRow("unreadable rate counts as 1 and base") << R"({"exchange_rate":"abc"})" << 1.0 << true << true << 2;
        QTest::newRow("default flag makes base whatever the rate")
            << R"({"exchange_rate":4,"is_default":true})" << 4.0 << true << true << 2;
        QTest::newRow("is_base number 1") << R"({"exchange_rate":4,"is_base":1})" << 4.0 << true << true << 2;
        // When both keys are present and disagree, status decides.
        QTest::newRow("status 0 beats is_active") << R"({"exchange_rate":2,"status":0,"is_active":true})" << 2.0 << false
                                                  << false << 2;
        QTest::newRow("is_active false") << R"({"exchange_rate":2,"is_active":false})" << 2.0 << false << false << 2;
        QTest::newRow("is_active 0") << R"({"exchange_rate":2,"is_active":0})" << 2.0 << false << false << 2;
        QTest::newRow("fractional places truncated") << R"({"exchange_rate":2,"decimal_places":3.9})" << 2.0 << false << true
                                                     << 3;
        // Zero given as text is a real value and must not be mistaken for a missing one, which
        // would give 2.
        QTest::newRow("text places parsed") << R"({"exchange_rate":2,"decimal_places":"0"})" << 2.0 << false << true << 0;
        QTest::newRow("non-numeric places give 2") << R"({"exchange_rate":2,"decimal_places":"x"})" << 2.0 << false << true
                                                   << 2;
    }
    void serverObject()
    {
        QFETCH(QString, object);
        QFETCH(double, rate);
        QFETCH(bool, isBase);
        QFETCH(bool, isActive);
        QFETCH(int, decimals);
        const CurrencyItem c = CurrencyRepository::fromServerObject(*parseJson(object), QDateTime::currentDateTimeUtc());
        QCOMPARE(c.exchangeRate, rate);
        QCOMPARE(c.isBase, isBase);
        QCOMPARE(c.isActive, isActive);
        QCOMPARE(c.decimalPlaces, decimals);
    }

    void convert_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("amount");
        QTest::addColumn<OptionalAmount>("expected");
        // Equal ids return the amount before any lookup, so even an id that is not in the list
        // succeeds.
        QTest::newRow("equal ids, even unknown") << "nope" << "nope" << 7.5 << OptionalAmount(7.5);
        // The base is listed with a rate of 5 but counts as 1: 10 / 2 = 5. Using its own rate
        // would give 10 * 5 / 2 = 25.
        QTest::newRow("base's own rate ignored") << "base" << "two" << 10.0 << OptionalAmount(5.0);
        QTest::newRow("foreign into base") << "two" << "base" << 10.0 << OptionalAmount(20.0);
        // The amount goes through the base: 10 * 2 = 20 in base, then 20 / 4 = 5.
        QTest::newRow("foreign into foreign") << "two" << "four" << 10.0 << OptionalAmount(5.0);
        // The quotient is not rounded to the currency's decimal places.
        QTest::newRow("full precision") << "base" << "three" << 10.0 << OptionalAmount(10.0 / 3.0);
        QTest::newRow("unknown currency") << "base" << "nope" << 10.0 << OptionalAmount();
        // Dividing by this rate would give infinity, so the result is empty, as for an unknown
        // currency.
        QTest::newRow("zero rate gives no amount") << "base" << "zero" << 10.0 << OptionalAmount();
    }
    void convert()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, amount);
        QFETCH(OptionalAmount, expected);
        Fixture fx;
        auto repository = fx.repository();
        test::finish(repository->_loadFromDb()); // the empty table's load is over before the list is given
        // The ids of a list built from server objects are the repository's own: read them back by code.
        repository->loadFromServer(*parseJson(QStringLiteral(
            R"([{"code":"base","exchange_rate":5,"is_base":true},{"code":"two","exchange_rate":2},)"
            R"({"code":"three","exchange_rate":3},{"code":"four","exchange_rate":4},{"code":"zero","exchange_rate":0}])")));
        QHash<QString, QString> idOf;
        for (const auto &c : fx.list())
            idOf.insert(c.code, c.id);
        // A code not in the list is passed on as the id, which is how "nope" reaches convert as an
        // unknown currency.
        const auto id = [&](const QString &code) { return idOf.value(code, code); };
        const OptionalAmount got = repository->convert(id(from), id(to), amount);
        // Presence is compared first, since reading an empty optional is undefined; the amounts
        // are compared only when one is expected.
        QCOMPARE(got.has_value(), expected.has_value());
        if (expected)
            QCOMPARE(*got, *expected);
    }
};

VELMORA_TEST_GUILESS_MAIN(CurrencyRepositoryTest)
#include "tst_currency_repository.moc"
