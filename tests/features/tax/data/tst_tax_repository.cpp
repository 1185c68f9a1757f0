// The tax list in memory follows the tax_configurations table of a fresh database; the tax writes
// keep one default, store their rows with their queue entries, and report failures to the caller.
#include "core/db/database_test_support.h"
#include "features/tax/data/tax_repository.h"
#include "features/tax/providers/tax_providers.h"
#include "support/catalogue_fixture.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// Members are built in the order written and destroyed in reverse: the scope needs the environment
// set up first, and db is read from the scope, so it has to come last.
struct Fixture {
    test::TestEnvironment env;
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // A destructor's body runs before its members go, so the providers are disposed while the
    // database handle and the environment still exist.
    ~Fixture() { scope.disposeAll(); }

    std::vector<TaxConfig> taxes() { return scope.read(taxRepositoryProvider); }
    // The list follows the table some time after a write, so the condition is tried on a freshly
    // read list until it holds; false means it never did within QTest's default timeout.
    bool waitFor(std::function<bool(const std::vector<TaxConfig> &)> condition)
    {
        return QTest::qWaitFor([&] { return condition(taxes()); });
    }
};

} // namespace

class TaxRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listMirrorsTheTableInItsOrder()
    {
        Fixture fx;
        QVERIFY(fx.taxes().empty());
        auto &table = fx.db->taxConfigurations();
        // "t-z" goes in before "t-a" and is expected first, so a list sorted by id, or by name
        // with Excise before VAT, would fail the comparison.
        const std::vector<TaxConfigurationsCompanion> rows{
            TaxConfigurationsCompanion::insert("t-z", "VAT", {.nameAr = std::optional<QString>("ضريبة"), .rate = 15.0,
                                                              .isDefault = true, .isInclusive = true}),
            // The type column names the kind of tax; only the inclusive flag decides pricing.
            TaxConfigurationsCompanion::insert("t-a", "Excise", {.type = "inclusive", .rate = 50.0, .isActive = false}),
        };
        test::finish(fx.db->into(table).insertAll(rows));
        QVERIFY(fx.waitFor([](const auto &list) { return list.size() == 2; }));

        // What a row leaves out shows here as well: without an Arabic name it has nullopt and not
        // an empty string, without isInclusive it is exclusive, and "t-z", which never set
        // isActive, comes out active.
        const std::vector<TaxConfig> expected{
            {"t-z", "VAT", QStringLiteral("ضريبة"), 15.0, TaxType::inclusive, true, true},
            {"t-a", "Excise", std::nullopt, 50.0, TaxType::exclusive, false, false},
        };
        QCOMPARE(fx.taxes(), expected);

        // Every change of the table replaces the list.
        auto update = fx.db->update(table);
        // Without this condition the write would reach both rows.
        update.where(table.id.equals(QStringLiteral("t-z")));
        test::result(update.write(TaxConfigurationsCompanion{.isInclusive = false}));
        // front() needs a list that is not empty; the update removes no row, so "t-z" is still
        // there at the front.
        QVERIFY(fx.waitFor([](const auto &list) { return list.front().type == TaxType::exclusive; }));
        auto remove = fx.db->deleteFrom(table);
        remove.where(table.id.equals(QStringLiteral("t-a")));
        test::result(remove.go());
        QVERIFY(fx.waitFor([](const auto &list) { return list.size() == 1; }));
        // The count alone would not tell which of the two rows was deleted.
        QCOMPARE(fx.taxes().front().id, QStringLiteral("t-z"));
    }

    // Adds two taxes, each as the default, then follows the flag through the table, the sync queue
    // and the provider that holds the default tax.
    void secondDefaultLeavesOneDefault()
    {
        test::CatalogueFixture fx;
        auto taxes = fx.scope.notifier(taxRepositoryProvider);
        // The leading true asks for this tax to be the default; the text returned is the id of the
        // new row, as the queries below use it.
        const QString first = test::result(taxes->add(true, "VAT", std::nullopt, 15.0, TaxType::exclusive));
        // With the first row marked as synced, the 0 read from it further down can only come from
        // the second add clearing its default.
        test::finish(fx.db->customStatement(QStringLiteral("UPDATE tax_configurations SET synced = 1")));
        const size_t queuedAfterFirst = fx.queue().size();
        const QString second = test::result(taxes->add(true, "Luxury", QStringLiteral("كمالية"), 20.0, TaxType::inclusive));

        // group_concat joins ids with commas, so this one comparison checks both number and
        // identity: two defaults would read "a,b", and none would give NULL.
        QCOMPARE(fx.value(QStringLiteral("SELECT group_concat(id) FROM tax_configurations WHERE is_default = 1")), second);
        // The former default is only unsynced; no entry is queued for it.
        QCOMPARE(fx.value(QStringLiteral("SELECT synced FROM tax_configurations WHERE id = ?"), {first}), QStringLiteral("0"));
        const auto queued = fx.queue();
        QCOMPARE(queued.size(), queuedAfterFirst + 1);
        const auto &e = queued.back();
        QCOMPARE(e.entityId, second);
        QCOMPARE(e.endpoint, QStringLiteral("/tax-configurations"));
        QCOMPARE(e.method, QStringLiteral("POST"));
        QCOMPARE(e.entityType, QStringLiteral("tax_configuration"));
        // The key is taken from the entry itself, so the check is that payload and entry carry the
        // same one, whatever it is. "type" stays "vat" for an inclusive tax; the pricing travels
        // in "is_inclusive".
        QCOMPARE(test::membersOf(e.payload),
                 test::membersOf(Json{{"local_id", second.toStdString()}, {"name_ar", "كمالية"}, {"name_en", "Luxury"}, {"type", "vat"},
                                 {"scope", "all"}, {"rate", 20.0}, {"is_default", true}, {"is_active", true},
                                 {"is_inclusive", true}, {"idempotency_key", e.idempotencyKey.toStdString()}}));
        QCOMPARE(toJsonText(queued.front().payload["name_ar"]), toJsonText(Json("VAT"))); // no Arabic name: sent under its name

        // The provider may hold no tax, hence the empty id as a stand-by, which never equals a
        // real one; the comparison is repeated until the change in the table has come through.
        QTRY_COMPARE(fx.scope.read(defaultTaxProvider) ? fx.scope.read(defaultTaxProvider)->id : QString(), second);
        // Turned inactive, the default stays the default, but the cart has none.
        test::finish(taxes->toggleActive(second));
        QTRY_VERIFY(!fx.scope.read(defaultTaxProvider));
        QCOMPARE(fx.value(QStringLiteral("SELECT is_default FROM tax_configurations WHERE id = ?"), {second}), QStringLiteral("1"));
        test::finish(taxes->setDefault(first));
        QTRY_COMPARE(fx.scope.read(defaultTaxProvider) ? fx.scope.read(defaultTaxProvider)->id : QString(), first);
    }

    // Takes one tax through both ways an update is queued: folded into a create that still waits,
    // and as an entry of its own once the server knows the row.
    void updateOfASyncedTaxIsAPut()
    {
        test::CatalogueFixture fx;
        auto taxes = fx.scope.notifier(taxRepositoryProvider);
        const QString id = test::result(taxes->add(true, "VAT", QStringLiteral("ضريبة"), 15.0, TaxType::exclusive));
        // Before the first push an update folds into the waiting create.
        test::finish(taxes->update(id, true, "VAT", std::nullopt, 5.0, TaxType::exclusive));
        auto queued = fx.queue();
        // Still one entry: the create now carries the rate 5 instead of 15, so the server would
        // never see the first rate.
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(toJsonText(queued[0].payload["rate"]), toJsonText(Json(5.0)));
        QCOMPARE(toJsonText(queued[0].payload["name_ar"]), toJsonText(Json("ضريبة"))); // kept: a null Arabic name changes nothing
        QCOMPARE(fx.value(QStringLiteral("SELECT is_default FROM tax_configurations WHERE id = ?"), {id}), QStringLiteral("1"));

        // These two statements play a finished push: the row gets its server id, and no create is
        // left waiting for the next update to fold into.
        test::finish(fx.db->customStatement(QStringLiteral("UPDATE tax_configurations SET server_id = '9'")));
        test::finish(fx.db->customStatement(QStringLiteral("UPDATE sync_queue SET status = 'completed'")));
        // Against the stored row only two values differ, the default flag and the type; name and
        // rate are the same as before.
        test::finish(taxes->update(id, false, "VAT", std::nullopt, 5.0, TaxType::inclusive));
        queued = fx.queue();
        QCOMPARE(queued.back().endpoint, QStringLiteral("/tax-configurations/9"));
        QCOMPARE(queued.back().method, QStringLiteral("PUT"));
        QCOMPARE(queued.back().operation, QStringLiteral("update"));
        // The server id in the endpoint names the row, so the local id is sent only with a create.
        QVERIFY(!queued.back().payload.contains("local_id"));
        QCOMPARE(toJsonText(queued.back().payload["is_inclusive"]), toJsonText(Json(true)));
        // Giving up the default does not hand it to another tax: having none is a valid state.
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM tax_configurations WHERE is_default = 1")), QStringLiteral("0"));
        // It names the version it was made on and what it changed, with the value it replaced.
        QCOMPARE(toJsonText(queued.back().payload["version"]), QStringLiteral("1"));
        // The values are the old ones: is_default was 1 and is_inclusive 0. The rate is missing
        // because the folded update had already stored 5.
        QCOMPARE(toJsonText(queued.back().payload["_edited"]), QStringLiteral(R"({"is_default":1,"is_inclusive":0})"));
    }

    // The default tax edited as the default: clearing the former default, which puts this one
    // back, is no change of the user's; only the rate is named as changed.
    void editOfTheDefaultTaxNamesOnlyWhatTheUserChanged_data()
    {
        QTest::addColumn<bool>("setDefault");
        QTest::newRow("its rate edited") << false;
        QTest::newRow("made the default again") << true;
    }
    void editOfTheDefaultTaxNamesOnlyWhatTheUserChanged()
    {
        QFETCH(bool, setDefault);
        test::CatalogueFixture fx;
        auto taxes = fx.scope.notifier(taxRepositoryProvider);
        const QString id = test::result(taxes->add(true, "VAT", QStringLiteral("ضريبة"), 15.0, TaxType::exclusive));
        test::finish(fx.db->customStatement(QStringLiteral("UPDATE tax_configurations SET server_id = '9', synced = 1")));
        test::finish(fx.db->customStatement(QStringLiteral("UPDATE sync_queue SET status = 'completed'")));
        // Making the default tax the default again changes nothing, yet an update is still queued;
        // the other branch changes the rate from 15 to 5 and keeps the flag.
        if (setDefault)
            test::finish(taxes->setDefault(id));
        else
            test::finish(taxes->update(id, true, "VAT", std::nullopt, 5.0, TaxType::exclusive));
        const auto queued = fx.queue();
        QCOMPARE(queued.back().operation, QStringLiteral("update"));
        QCOMPARE(toJsonText(queued.back().payload["is_default"]), QStringLiteral("true"));
        // A missing "_edited" counts the same as an empty one. For the edited rate it names 15.0,
        // the value replaced, not the new 5.0.
        QCOMPARE(toJsonText(queued.back().payload.value("_edited", Json::object())),
                 setDefault ? QStringLiteral("{}") : QStringLiteral(R"({"rate":15.0})"));
    }

    // A write the database refuses reaches the caller and leaves nothing stored.
    void refusedWriteReachesTheCaller()
    {
        test::CatalogueFixture fx;
        auto taxes = fx.scope.notifier(taxRepositoryProvider);
        const QString kept = test::result(taxes->add(true, "VAT", std::nullopt, 15.0, TaxType::exclusive));
        // Created after the first add so that one succeeds. It refuses the queue entry, not the
        // tax row: SQLite's ABORT undoes only the failing statement, so the new row and the
        // cleared default are undone only if they share a transaction with the entry.
        fx.exec(QStringLiteral("CREATE TRIGGER refuse_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue full'); END"));
        // outcome keeps the failure as a value to look at, where the other tests take the result
        // straight away.
        auto added = test::outcome(taxes->add(true, "Luxury", std::nullopt, 20.0, TaxType::exclusive));
        QVERIFY(added.failed());
        QVERIFY2(added.message.contains(QStringLiteral("queue full")), qPrintable(added.message));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM tax_configurations")), QStringLiteral("1"));
        // The former default was not cleared by the failed add.
        QCOMPARE(fx.value(QStringLiteral("SELECT is_default FROM tax_configurations WHERE id = ?"), {kept}), QStringLiteral("1"));
    }

    void filteredList_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("showInactive");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("active only") << "" << false << QStringList{"t-vat"};
        QTest::newRow("inactive too") << "" << true << QStringList{"t-vat", "t-old"};
        QTest::newRow("capitals find small letters") << "VAT" << false << QStringList{"t-vat"};
        // The text matches only the Arabic name of "t-old"; that tax is inactive, so the row has
        // to ask for inactive ones too.
        QTest::newRow("arabic as stored") << "قديم" << true << QStringList{"t-old"};
    }
    void filteredList()
    {
        QFETCH(QString, search);
        QFETCH(bool, showInactive);
        QFETCH(QStringList, expected);
        // The filter works on any list handed to it, so this test needs neither database nor
        // scope.
        const std::vector<TaxConfig> taxes{
            {"t-vat", "vat", std::nullopt, 15.0, TaxType::exclusive, true, true},
            {"t-old", "Old", QStringLiteral("قديم"), 5.0, TaxType::exclusive, false, false},
        };
        QStringList ids;
        for (const auto &t : filterTaxes(taxes, search, showInactive))
            ids << t.id;
        // Comparing lists checks the order too: the filter must keep the one it was given.
        QCOMPARE(ids, expected);
    }
};

VELMORA_TEST_GUILESS_MAIN(TaxRepositoryTest)
#include "tst_tax_repository.moc"
