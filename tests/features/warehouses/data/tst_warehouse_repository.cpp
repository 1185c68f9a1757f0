// Warehouse names in either language, and the stock of a product per warehouse as the sale reads it.
#include "core/db/database_test_support.h"
#include "core/platform/uuid.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <QTest>

using namespace velmora;

namespace {

struct Fixture {
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<WarehouseRepository> repository = scope.read(warehouseRepositoryProvider);

    ~Fixture() { scope.disposeAll(); }

    void addWarehouse(const QString &id, const QString &code, WarehousesCompanion rest = {})
    {
        test::result(db->into(db->warehouses()).insert(WarehousesCompanion::insert(id, "{\"ar\":\"" + code + "\"}", code, rest)));
    }
    void addStock(const QString &warehouseId, const QString &productId, std::optional<QString> variantId, double qty)
    {
        test::result(db->into(db->warehouseStocks())
                         .insert(WarehouseStocksCompanion::insert(newUuidV4(), warehouseId, productId,
                                                                  {.variantId = variantId, .quantity = qty})));
    }
};

QStringList describe(const std::vector<WarehouseStockRow> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.warehouseId + QLatin1Char('/') + r.variantId.value_or(QStringLiteral("-")) + QLatin1Char('=')
                   + QString::number(r.quantity) + (r.isActive ? QString() : QStringLiteral(" inactive"));
    return out;
}

} // namespace

class WarehouseRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void localizedName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain name, Arabic") << "Main store" << "ar" << "Main store";
        QTest::newRow("plain name, English") << "Main store" << "en" << "Main store";
        QTest::newRow("object, asked language") << R"({"ar":"الرئيسي","en":"Main"})" << "en" << "Main";
        QTest::newRow("empty English falls to Arabic") << R"({"ar":"الرئيسي","en":""})" << "en" << "الرئيسي";
        QTest::newRow("missing language falls to first") << R"({"en":"Main","ar":"الرئيسي"})" << "fr" << "Main";
        QTest::newRow("null member skipped") << R"({"en":null,"ar":"الرئيسي"})" << "en" << "الرئيسي";
        QTest::newRow("number member as text") << R"({"en":7})" << "en" << "7";
        QTest::newRow("blank value counts") << R"({"en":" ","ar":"x"})" << "en" << " ";
        QTest::newRow("all empty keeps stored") << R"({"ar":"","en":""})" << "en" << R"({"ar":"","en":""})";
        QTest::newRow("broken JSON keeps stored") << R"({"ar": oops})" << "ar" << R"({"ar": oops})";
        QTest::newRow("blanks before the brace") << "  {\"ar\":\"أ\"}" << "ar" << "أ";
        QTest::newRow("JSON array is a plain name") << R"(["a"])" << "ar" << R"(["a"])";
    }
    void localizedName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(localizedWarehouseName(stored, language), expected);
    }

    void listShowsLiveWarehousesDefaultFirst()
    {
        Fixture fx;
        fx.addWarehouse("w-b", "B");
        fx.addWarehouse("w-a", "A");
        fx.addWarehouse("w-def", "Z", {.isDefault = true});
        fx.addWarehouse("w-off", "C", {.isActive = false});
        fx.addWarehouse("w-gone", "D", {.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())});

        std::vector<Warehouse> active;
        std::vector<Warehouse> all;
        int deliveries = 0;
        auto a = fx.repository->watchWarehouses([&](std::vector<Warehouse> rows) { active = std::move(rows); ++deliveries; });
        auto b = fx.repository->watchWarehouses([&](std::vector<Warehouse> rows) { all = std::move(rows); }, {}, false);
        QVERIFY(QTest::qWaitFor([&] { return deliveries > 0 && !all.empty(); }));
        const auto ids = [](const std::vector<Warehouse> &rows) {
            QStringList out;
            for (const auto &w : rows)
                out << w.id;
            return out;
        };
        QCOMPARE(ids(active), QStringList({"w-def", "w-a", "w-b"}));
        QCOMPARE(ids(all), QStringList({"w-def", "w-a", "w-b", "w-off"}));

        // A later change of the table is delivered again.
        auto update = fx.db->update(fx.db->warehouses());
        update.where(fx.db->warehouses().id.equals(QStringLiteral("w-off")));
        test::result(update.write(WarehousesCompanion{.isActive = true}));
        QVERIFY(QTest::qWaitFor([&] { return active.size() == 4; }));

        // getById also finds a deleted warehouse.
        QCOMPARE(test::result(fx.repository->getById("w-gone"))->code, QStringLiteral("D"));
        QVERIFY(!test::result(fx.repository->getById("nope")));
    }

    void productStockDefaultWarehouseFirstAndFollowsChanges()
    {
        Fixture fx;
        fx.addWarehouse("w-1", "A", {.sortOrder = qint64(1)});
        fx.addWarehouse("w-2", "B", {.isActive = false, .sortOrder = qint64(2)});
        fx.addWarehouse("w-def", "Z", {.isDefault = true, .sortOrder = qint64(9)});
        fx.addWarehouse("w-gone", "D", {.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())});
        fx.addStock("w-2", "p-1", std::nullopt, 4);
        fx.addStock("w-1", "p-1", QStringLiteral("v-1"), -1);
        fx.addStock("w-def", "p-1", std::nullopt, 0);
        fx.addStock("w-gone", "p-1", std::nullopt, 8);
        fx.addStock("w-1", "p-other", std::nullopt, 5);

        std::vector<WarehouseStockRow> rows;
        int deliveries = 0;
        auto watch = fx.repository->watchProductStockByWarehouse("p-1", [&](std::vector<WarehouseStockRow> next) {
            rows = std::move(next);
            ++deliveries;
        });
        QVERIFY(QTest::qWaitFor([&] { return deliveries > 0; }));
        // Zero, negative and inactive rows all come; the deleted warehouse and other products do not.
        QCOMPARE(describe(rows), QStringList({"w-def/-=0", "w-1/v-1=-1", "w-2/-=4 inactive"}));
        QCOMPARE(rows.front().rawName, QStringLiteral("{\"ar\":\"Z\"}"));
        QVERIFY(rows.front().isDefault);

        // A change of either table is delivered again.
        fx.addStock("w-1", "p-1", std::nullopt, 2);
        QVERIFY(QTest::qWaitFor([&] { return rows.size() == 4; }));
        auto update = fx.db->update(fx.db->warehouses());
        update.where(fx.db->warehouses().id.equals(QStringLiteral("w-2")));
        test::result(update.write(WarehousesCompanion{.deletedAt = std::optional<QDateTime>(QDateTime::currentDateTimeUtc())}));
        QVERIFY(QTest::qWaitFor([&] { return rows.size() == 3; }));
    }
};

QTEST_GUILESS_MAIN(WarehouseRepositoryTest)
#include "tst_warehouse_repository.moc"
