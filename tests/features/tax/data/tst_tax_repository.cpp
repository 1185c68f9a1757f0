// The tax list in memory follows the tax_configurations table of a fresh database.
#include "core/db/database_test_support.h"
#include "features/tax/data/tax_repository.h"
#include "support/test_environment.h"

#include <QTest>

using namespace velmora;

namespace {

struct Fixture {
    test::TestEnvironment env;
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    ~Fixture() { scope.disposeAll(); }

    std::vector<TaxConfig> taxes() { return scope.read(taxRepositoryProvider); }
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
        const std::vector<TaxConfigurationsCompanion> rows{
            TaxConfigurationsCompanion::insert("t-z", "VAT", {.nameAr = std::optional<QString>("ضريبة"), .rate = 15.0,
                                                              .isDefault = true, .isInclusive = true}),
            // The type column names the kind of tax; only the inclusive flag decides pricing.
            TaxConfigurationsCompanion::insert("t-a", "Excise", {.type = "inclusive", .rate = 50.0, .isActive = false}),
        };
        test::finish(fx.db->into(table).insertAll(rows));
        QVERIFY(fx.waitFor([](const auto &list) { return list.size() == 2; }));

        const std::vector<TaxConfig> expected{
            {"t-z", "VAT", QStringLiteral("ضريبة"), 15.0, TaxType::inclusive, true, true},
            {"t-a", "Excise", std::nullopt, 50.0, TaxType::exclusive, false, false},
        };
        QCOMPARE(fx.taxes(), expected);

        // Every change of the table replaces the list.
        auto update = fx.db->update(table);
        update.where(table.id.equals(QStringLiteral("t-z")));
        test::result(update.write(TaxConfigurationsCompanion{.isInclusive = false}));
        QVERIFY(fx.waitFor([](const auto &list) { return list.front().type == TaxType::exclusive; }));
        auto remove = fx.db->deleteFrom(table);
        remove.where(table.id.equals(QStringLiteral("t-a")));
        test::result(remove.go());
        QVERIFY(fx.waitFor([](const auto &list) { return list.size() == 1; }));
        QCOMPARE(fx.taxes().front().id, QStringLiteral("t-z"));
    }
};

QTEST_GUILESS_MAIN(TaxRepositoryTest)
#include "tst_tax_repository.moc"
