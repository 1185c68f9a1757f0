// The device's own warehouse and the warehouse a sale line takes its stock from.
#include "core/db/database_test_support.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>
#include <QUuid>

using namespace velmora;

using StockRows = std::vector<WarehouseStockRow>;
using OptionalId = std::optional<QString>;
// Makes the row vector a metatype, so a test table can hold it as a column and QFETCH can take it
// out again.
Q_DECLARE_METATYPE(StockRows)

namespace {

// Builds an active, non-default row without a variant unless told otherwise. The name is derived
// from the warehouse id, so the test can work out the expected name of an option from its id
// alone.
WarehouseStockRow row(const QString &warehouse, double quantity, OptionalId variant = std::nullopt, bool active = true,
                      bool isDefault = false)
{
    return {warehouse, QStringLiteral("name-") + warehouse, isDefault, active, std::move(variant), quantity};
}

// Typed as the column type on purpose: a test table checks the type of each streamed value against
// its column, and a bare std::nullopt has a type of its own.
const OptionalId none = std::nullopt;

} // namespace

class WarehouseProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row feeds one run of lineWarehouse: the stock rows, the variant on the line, the stored
    // device warehouse, then the expected options and the expected choice.
    void lineWarehouse_data()
    {
        QTest::addColumn<StockRows>("rows");
        QTest::addColumn<OptionalId>("variant");
        QTest::addColumn<OptionalId>("current");
        QTest::addColumn<QStringList>("options"); // warehouse=quantity, in order
        QTest::addColumn<OptionalId>("resolved");

        const StockRows even{row("def", 5, none, true, true), row("b", 5)};
        QTest::newRow("tie goes to the earlier, default warehouse")
            << even << none << none << QStringList{"def=5", "b=5"} << OptionalId("def");
        // 7 beats 3 although "def" carries the default flag: the flag alone does not win over a
        // larger stock.
        QTest::newRow("the one holding most")
            << StockRows{row("def", 3, none, true, true), row("b", 7)} << none << none << QStringList{"def=3", "b=7"}
            << OptionalId("b");
        // The device's own warehouse needs only a positive quantity to be kept: 1 is enough
        // against 9 elsewhere.
        QTest::newRow("device warehouse holding stock stays even with less")
            << StockRows{row("def", 9, none, true, true), row("dev", 1)} << none << OptionalId("dev")
            << QStringList{"def=9", "dev=1"} << OptionalId("dev");
        // With "dev" at 0 the choice falls back to the largest stock, so 4 in "c" wins over 2 in
        // "b".
        QTest::newRow("device warehouse holding nothing is passed over")
            << StockRows{row("dev", 0), row("b", 2), row("c", 4)} << none << OptionalId("dev")
            << QStringList{"b=2", "c=4"} << OptionalId("c");
        // An inactive warehouse is left out of the options altogether, so its 9 counts neither as
        // the device's choice nor as the largest stock.
        QTest::newRow("inactive device warehouse is passed over")
            << StockRows{row("dev", 9, none, false), row("b", 2)} << none << OptionalId("dev") << QStringList{"b=2"}
            << OptionalId("b");
        QTest::newRow("stale device id is passed over")
            << StockRows{row("b", 2)} << none << OptionalId("gone") << QStringList{"b=2"} << OptionalId("b");
        // The two rows of "a" give 5 - 2 = 3. It keeps the place of its first row, ahead of "b",
        // although its last row comes after.
        QTest::newRow("rows of one warehouse are summed in first-row order")
            << StockRows{row("a", 5), row("b", 1), row("a", -2)} << none << none << QStringList{"a=3", "b=1"}
            << OptionalId("a");
        // Only the row of v1 counts: the 9 without a variant and the 3 of v2 are both larger, yet
        // neither becomes an option.
        QTest::newRow("a variant line ignores the product's own rows")
            << StockRows{row("a", 9), row("b", 2, OptionalId("v1")), row("c", 3, OptionalId("v2"))}
            << OptionalId("v1") << none << QStringList{"b=2"} << OptionalId("b");
        QTest::newRow("a product line ignores variant rows")
            << StockRows{row("a", 9, OptionalId("v1")), row("b", 2)} << none << none << QStringList{"b=2"}
            << OptionalId("b");
        // The test is made on the sum, not on single rows: "a" has a row of 2 but ends at 2 - 2 =
        // 0, and "b" stands at -1, so nothing is left to choose.
        QTest::newRow("sum at zero or below is no option")
            << StockRows{row("a", 2), row("a", -2), row("b", -1)} << none << none << QStringList{} << none;
        QTest::newRow("no positive stock anywhere") << StockRows{} << none << OptionalId("dev") << QStringList{} << none;
    }
    void lineWarehouse()
    {
        QFETCH(StockRows, rows);
        QFETCH(OptionalId, variant);
        QFETCH(OptionalId, current);
        QFETCH(QStringList, options);
        QFETCH(OptionalId, resolved);

        QStringList got;
        for (const auto &o : lineWarehouseOptions(rows, variant)) {
            // QString::number writes a whole double without decimals, so a quantity of 5.0 becomes
            // "def=5" as in the table.
            got << o.warehouseLocalId + QLatin1Char('=') + QString::number(o.quantity);
            QCOMPARE(o.rawName, QStringLiteral("name-") + o.warehouseLocalId);
            // The table sets the default flag on "def" rows only, so the id tells what the flag
            // must be after the rows have been summed.
            QCOMPARE(o.isDefault, o.warehouseLocalId == u"def");
        }
        QCOMPARE(got, options);
        // The resolver gets the raw rows, not the options built above, so it has to apply the same
        // variant, active and positive-stock rules.
        QCOMPARE(resolveLineWarehouse(rows, variant, current), resolved);
    }

    // Two provider scopes, one after the other, share one environment. The second has no state
    // from the first and can know the choice only from the stored preferences.
    void deviceWarehouseSetAndCleared()
    {
        // Declared outside both blocks so that the preferences outlive the first scope.
        test::TestEnvironment env;
        const QString key = QStringLiteral("device_warehouse_id");
        {
            ProviderScope scope;
            QCOMPARE(scope.read(defaultDeviceWarehouseProvider), none);
            test::finish(scope.notifier(defaultDeviceWarehouseProvider)->set(QStringLiteral("w-7")));
            QCOMPARE(scope.read(defaultDeviceWarehouseProvider), OptionalId("w-7"));
            // The provider's value and the stored key are checked apart: the first shows the
            // running state, the second what a later start will find.
            QCOMPARE(env.preferences().string(key), OptionalId("w-7"));
            scope.disposeAll();
        }
        {
            // The next start finds the stored choice.
            ProviderScope scope;
            QVERIFY(QTest::qWaitFor([&] { return scope.read(defaultDeviceWarehouseProvider) == OptionalId("w-7"); }));
            // The empty text clears it: the key goes.
            test::finish(scope.notifier(defaultDeviceWarehouseProvider)->set(QString()));
            QCOMPARE(scope.read(defaultDeviceWarehouseProvider), none);
            QVERIFY(!env.preferences().contains(key));
            scope.disposeAll();
        }
    }

    // The row provider joins the stored id with the list of active warehouses, so it changes when
    // either of them does.
    void deviceWarehouseRowIsAmongActiveOnes()
    {
        test::TestEnvironment env;
        QVERIFY(test::copyMigratedDatabase());
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        auto &w = db->warehouses();
        test::result(db->into(w).insert(WarehousesCompanion::insert("w-1", "Main", "A")));
        test::result(db->into(w).insert(WarehousesCompanion::insert("w-2", "Back", "B")));

        // No id yet: none, whatever the list.
        QVERIFY(QTest::qWaitFor([&] { return scope.read(warehousesStreamProvider).hasData(); }));
        // The list has arrived by now, so an empty result comes from the missing id and not from a
        // list still loading.
        QVERIFY(!scope.read(deviceWarehouseRowProvider));

        test::finish(scope.notifier(defaultDeviceWarehouseProvider)->set(QStringLiteral("w-2")));
        QCOMPARE(scope.read(deviceWarehouseRowProvider)->name, QStringLiteral("Back"));

        // Deactivated: the stored id stays, the device reads as having no warehouse of its own.
        auto update = db->update(w);
        // Limits the update to one row; without the condition "Main" would be deactivated as well.
        update.where(w.id.equals(QStringLiteral("w-2")));
        test::result(update.write(WarehousesCompanion{.isActive = false}));
        // The change reaches the provider through the watched table, some time after the write, so
        // it is polled.
        QVERIFY(QTest::qWaitFor([&] { return !scope.read(deviceWarehouseRowProvider); }));
        QCOMPARE(scope.read(defaultDeviceWarehouseProvider), OptionalId("w-2"));
        scope.disposeAll();
    }

    void summedQuantitiesFollowTheStockTable()
    {
        test::TestEnvironment env;
        QVERIFY(test::copyMigratedDatabase());
        ProviderScope scope;
        auto db = scope.read(appDatabaseProvider);
        // Adds a stock row for product p-1 under a fresh id, so the same warehouse and variant can
        // have several rows to sum.
        const auto stock = [&](const QString &warehouse, std::optional<QString> variant, double qty) {
            test::result(db->into(db->warehouseStocks())
                             .insert(WarehouseStocksCompanion::insert(QUuid::createUuid().toString(), warehouse, "p-1",
                                                                      {.variantId = variant, .quantity = qty})));
        };
        test::result(db->into(db->warehouses()).insert(WarehousesCompanion::insert("w-1", "Main", "A")));
        test::result(db->into(db->warehouses()).insert(WarehousesCompanion::insert("w-off", "Off", "B", {.isActive = false})));
        // For w-1 the product's own rows give 5 - 2 = 3 and v-1 adds 4, so its total is 7. The
        // inactive w-off holds 1.5.
        stock("w-1", std::nullopt, 5);
        stock("w-1", std::nullopt, -2);
        stock("w-1", QStringLiteral("v-1"), 4);
        stock("w-off", std::nullopt, 1.5);

        const auto &own = warehouseProductQtyProvider({"p-1", std::nullopt, "w-1"});
        const auto &variant = warehouseProductQtyProvider({"p-1", QStringLiteral("v-1"), "w-1"});
        // No row is inserted for v-9. From here on "none" means this provider and hides the empty
        // optional of the same name above.
        const auto &none = warehouseProductQtyProvider({"p-1", QStringLiteral("v-9"), "w-1"});
        // The quantities are disposed while nobody listens.
        const auto ignore = [](const auto &, const auto &) {};
        // The three handles stay in local variables to the end of the test, so the quantities
        // still have a listener when the stock changes.
        auto holdOwn = scope.listen(own, ignore);
        auto holdVariant = scope.listen(variant, ignore);
        auto holdNone = scope.listen(none, ignore);
        // All five must have data first, because the checks below dereference it without asking
        // again.
        QVERIFY(QTest::qWaitFor([&] {
            return scope.read(own).hasData() && scope.read(variant).hasData() && scope.read(none).hasData()
                && scope.read(warehouseTotalsProvider).hasData() && scope.read(allWarehousesStreamProvider).hasData();
        }));
        // The product's own rows are summed apart from its variants'; no row is 0.
        QCOMPARE(*scope.read(own).data, 3.0);
        QCOMPARE(*scope.read(variant).data, 4.0);
        QCOMPARE(*scope.read(none).data, 0.0);
        // Every row of a warehouse counts towards its total, inactive warehouses included.
        QCOMPARE(*scope.read(warehouseTotalsProvider).data, (std::map<QString, double>{{"w-1", 7.0}, {"w-off", 1.5}}));
        QCOMPARE(scope.read(allWarehousesStreamProvider).data->size(), size_t(2));

        // A further 10 without a variant lifts the product's own sum from 3 to 13 and the
        // warehouse total from 7 to 17. Both are polled, as the new row arrives through the
        // watched table.
        stock("w-1", std::nullopt, 10);
        QVERIFY(QTest::qWaitFor([&] { return scope.read(own).data == 13.0; }));
        QVERIFY(QTest::qWaitFor([&] { return scope.read(warehouseTotalsProvider).data->at("w-1") == 17.0; }));
        scope.disposeAll();
    }
};

VELMORA_TEST_GUILESS_MAIN(WarehouseProvidersTest)
#include "tst_warehouse_providers.moc"
