// The grid's product list follows the cashier's choice: a search over any category, a
// subcategory's own products, or a category together with everything below it.
#include "core/db/database_test_support.h"
#include "features/pos/providers/pos_catalogue_provider.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// "id" or "id>parent".
std::vector<Category> categories(const QStringList &specs)
{
    std::vector<Category> out;
    for (const auto &spec : specs) {
        Category c;
        // "b>a" gives the id b with the parent a; "a" gives a single part, so parentId stays unset
        // and the category is a top one.
        const auto parts = spec.split(QLatin1Char('>'));
        c.id = parts[0];
        c.name = parts[0];
        if (parts.size() > 1)
            c.parentId = parts[1];
        c.active = true;
        out.push_back(c);
    }
    return out;
}

// Members are initialised in this order: the database copy has to be made inside the environment
// before `db` is read from the scope.
struct Fixture {
    test::TestEnvironment env;
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // Disposes the scope while the environment and `db`, destroyed only after this body, still
    // exist.
    ~Fixture() { scope.disposeAll(); }

    void category(const QString &id, std::optional<QString> parent, bool active = true)
    {
        test::result(db->into(db->categories()).insert(CategoriesCompanion::insert(id, id, {.parentId = parent, .active = active})));
    }
    // The id doubles as the name, so the expected lists below can be written in name order:
    // p-apple before p-bread.
    void product(const QString &id, const QString &categoryId)
    {
        test::result(db->into(db->products()).insert(ProductsCompanion::insert(id, id, 1.0, {.categoryId = categoryId})));
    }
    // The grid's product ids once the current query has delivered.
    QStringList shown()
    {
        QStringList out;
        // qWaitFor keeps the event loop running, which a delivery needs. On a timeout the marker
        // text is returned, so the caller's comparison fails with a readable reason instead of an
        // empty list.
        if (!QTest::qWaitFor([&] { return scope.read(posProductsProvider).hasData(); }))
            return {QStringLiteral("<nothing delivered>")};
        const auto products = scope.read(posProductsProvider);
        for (const auto &p : products.data->rows)
            out << p.id;
        return out;
    }
};

} // namespace

class PosCatalogueProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void descendants_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("expected");

        // The children of b come before its sibling d. Going level by level would give b, d, c
        // instead.
        QTest::newRow("depth first, each before its children")
            << QStringList{"a", "b>a", "c>b", "d>a", "e"} << "a" << QStringList{"b", "c", "d"};
        QTest::newRow("a leaf has none") << QStringList{"a", "b>a"} << "b" << QStringList{};
        // c names a parent that is not in the list, so no walk down from a can meet it.
        QTest::newRow("a child of a missing parent is not reached")
            << QStringList{"a", "c>gone"} << "a" << QStringList{};
        // The parents form a ring: from a the walk reaches b, then c, whose child is a again. It
        // has to stop there and leave the starting category out of its own descendants.
        QTest::newRow("a loop ends") << QStringList{"a>c", "b>a", "c>b"} << "a" << QStringList{"b", "c"};
    }

    void descendants()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, parent);
        QFETCH(QStringList, expected);
        QCOMPARE(collectDescendants(parent, categories(list)), expected);
    }

    void productsFollowTheChoice()
    {
        Fixture fx;
        fx.category("food", std::nullopt);
        fx.category("fruit", QStringLiteral("food"));
        fx.category("citrus", QStringLiteral("fruit"));
        fx.category("hidden", QStringLiteral("food"), false);
        fx.category("drinks", std::nullopt);
        fx.product("p-bread", "food");
        fx.product("p-apple", "fruit");
        fx.product("p-lemon", "citrus");
        fx.product("p-secret", "hidden");
        fx.product("p-cola", "drinks");
        auto search = fx.scope.notifier(posSearchQueryProvider);
        auto category = fx.scope.notifier(selectedCategoryProvider);
        auto subcategory = fx.scope.notifier(selectedSubcategoryProvider);

        // With nothing chosen no category filter applies, so even the product of the inactive
        // category is listed.
        QCOMPARE(fx.shown(), (QStringList{"p-apple", "p-bread", "p-cola", "p-lemon", "p-secret"}));
        // What lies below a category is worked out from this list. Waiting for it makes the first
        // delivery after the choice the full one; the other order is tested in
        // categoryChosenBeforeTheListArrives.
        QVERIFY(QTest::qWaitFor([&] { return fx.scope.read(posCategoriesProvider).hasData(); }));
        category->set(QStringLiteral("food"));
        // The inactive category and what is filed under it stay out.
        QCOMPARE(fx.shown(), (QStringList{"p-apple", "p-bread", "p-lemon"}));
        subcategory->set(QStringLiteral("fruit"));
        // A subcategory shows its own products only: p-lemon, filed one level lower under citrus,
        // is left out.
        QCOMPARE(fx.shown(), QStringList{"p-apple"});
        search->set(QStringLiteral("co"));
        // p-cola belongs to drinks while food and fruit are still chosen, so a search overrides
        // both choices.
        QCOMPARE(fx.shown(), QStringList{"p-cola"});
        search->set(QString());
        // The search left the choices as they were, so emptying it brings the fruit list back.
        QCOMPARE(fx.shown(), QStringList{"p-apple"});
    }

    void categoryChosenBeforeTheListArrives()
    {
        Fixture fx;
        fx.category("food", std::nullopt);
        fx.category("fruit", QStringLiteral("food"));
        fx.product("p-bread", "food");
        fx.product("p-apple", "fruit");
        fx.scope.notifier(selectedCategoryProvider)->set(QStringLiteral("food"));
        // The first query knows the chosen category alone; the list's arrival widens it.
        QVERIFY(QTest::qWaitFor([&] {
            // Waits for two rows, not just for data, because an earlier delivery may hold p-bread
            // alone.
            const auto products = fx.scope.read(posProductsProvider);
            return products.hasData() && products.data->count == 2;
        }));
        QCOMPARE(fx.shown(), (QStringList{"p-apple", "p-bread"}));
    }
};

VELMORA_TEST_GUILESS_MAIN(PosCatalogueProviderTest)
#include "tst_pos_catalogue_provider.moc"
