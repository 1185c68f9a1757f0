// The catalogue reads of the sale: a code to a product, a product's variants, and the product
// search, which the trigram index narrows but LIKE decides, kept in step with every write.
#include "core/db/database_test_support.h"
#include "core/db/query_plan_support.h"
#include "features/pos/data/pos_repository.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;

namespace {

struct Fixture {
    test::TestEnvironment env;
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<PosRepository> repository = scope.read(posRepositoryProvider);

    ~Fixture() { scope.disposeAll(); }

    void product(const QString &id, const QString &name, std::optional<QString> code,
                 std::optional<QString> nameAr = std::nullopt, bool active = true)
    {
        test::result(db->into(db->products())
                         .insert(ProductsCompanion::insert(id, name, 10.0, {.nameAr = nameAr, .code = code, .active = active})));
    }
    void variant(const QString &id, const QString &productId, std::optional<QString> code,
                 std::optional<QString> barcode, bool active = true, qint64 sortOrder = 0)
    {
        test::result(db->into(db->productVariants())
                         .insert(ProductVariantsCompanion::insert(
                             id, productId, id, {.code = code, .barcode = barcode, .active = active, .sortOrder = sortOrder})));
    }

    // The catalogue every search row below runs over.
    void catalogue()
    {
        product("p-tea", "Green Tea", "TEA-001", QStringLiteral("شاي أخضر"));
        product("p-mint", "mint tea", "TEA-002");
        product("p-milk", "Milk 1L", "6281000012345", QStringLiteral("حليب"));
        product("p-space", "Rice_Bag", "RB 5");
        product("p-old", "Old Tea", "TEA-OLD", std::nullopt, false);
        product("p-pct", "100% Juice", std::nullopt);
    }

    std::vector<Product> search(const QString &text)
    {
        std::optional<std::vector<Product>> got;
        auto sub = repository->searchProducts(text, [&](std::vector<Product> rows) { got = std::move(rows); });
        if (!QTest::qWaitFor([&] { return got.has_value(); }))
            return {};
        return *got;
    }
};

QStringList ids(const std::vector<Product> &rows)
{
    QStringList out;
    for (const auto &p : rows)
        out << p.id;
    return out;
}

} // namespace

class PosRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("found"); // product id, empty for none

        QTest::newRow("product code") << "ABC" << "p-abc";
        QTest::newRow("other case is another code") << "abc" << "";
        QTest::newRow("a trailing blank counts") << "ABC " << "";
        QTest::newRow("inactive product by its code") << "OLD" << "p-old";
        QTest::newRow("product code wins over a variant barcode") << "X1" << "p-x1";
        QTest::newRow("variant code gives its product") << "V-CODE" << "p-var";
        QTest::newRow("variant barcode gives its inactive product") << "BAR-9" << "p-gone";
        QTest::newRow("inactive variant is ignored") << "V-OFF" << "";
        QTest::newRow("variant of a missing product") << "ORPHAN" << "";
        QTest::newRow("nothing") << "none" << "";
    }

    void findByCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, found);
        Fixture fx;
        fx.product("p-abc", "Abc", "ABC");
        fx.product("p-old", "Old", "OLD", std::nullopt, false);
        fx.product("p-x1", "X one", "X1");
        fx.product("p-var", "Shirt", "SHIRT");
        fx.product("p-gone", "Gone", std::nullopt, std::nullopt, false);
        fx.variant("v-1", "p-var", "V-CODE", "X1");
        fx.variant("v-2", "p-gone", std::nullopt, "BAR-9");
        fx.variant("v-3", "p-var", "V-OFF", std::nullopt, false);
        fx.variant("v-4", "p-missing", "ORPHAN", std::nullopt);

        const auto product = test::result(fx.repository->findByCode(code));
        QCOMPARE(product ? product->id : QString(), found);
    }

    void variantsAreActiveBySortOrder()
    {
        Fixture fx;
        fx.product("p", "Shirt", "S");
        fx.variant("v-late", "p", "L", std::nullopt, true, 5);
        fx.variant("v-off", "p", "O", std::nullopt, false, 0);
        fx.variant("v-early", "p", "E", std::nullopt, true, 1);
        fx.variant("v-other", "q", "Q", std::nullopt, true, 0);
        QStringList got;
        for (const auto &v : test::result(fx.repository->getVariantsByProduct("p")))
            got << v.id;
        QCOMPARE(got, (QStringList{"v-early", "v-late"}));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // by name: byte order puts upper case first

        QTest::newRow("name substring, any Latin case") << "TEA" << QStringList{"p-tea", "p-mint"};
        QTest::newRow("short text without the index") << "te" << QStringList{"p-tea", "p-mint"};
        QTest::newRow("code substring") << "-00" << QStringList{"p-tea", "p-mint"};
        QTest::newRow("barcode") << "6281000012345" << QStringList{"p-milk"};
        QTest::newRow("middle of a barcode") << "0001234" << QStringList{"p-milk"};
        QTest::newRow("Arabic as typed") << QStringLiteral("أخضر") << QStringList{"p-tea"};
        QTest::newRow("Arabic with another alef misses") << QStringLiteral("اخضر") << QStringList{};
        QTest::newRow("a blank is a search") << " " << QStringList{"p-pct", "p-tea", "p-milk", "p-space", "p-mint"};
        QTest::newRow("text with a blank through the index") << " tea" << QStringList{"p-tea", "p-mint"};
        QTest::newRow("percent is a wildcard") << "%" << QStringList{"p-pct", "p-tea", "p-milk", "p-space", "p-mint"};
        QTest::newRow("underscore matches one character") << "Rice_" << QStringList{"p-space"};
        QTest::newRow("underscore in a word") << "mi_k" << QStringList{"p-milk"};
        QTest::newRow("double quote is plain text") << "\"tea" << QStringList{};
        QTest::newRow("inactive products are left out") << "TEA-OLD" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        Fixture fx;
        fx.catalogue();
        QCOMPARE(ids(fx.search(text)), expected);
    }

    // A barcode or code scanned at the till is a whole code: its products alone, found by the code
    // indexes of products and variants, not every product that holds the text; the text search
    // runs when no active product or variant has that code.
    void wholeCodeIsFoundByItsIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a product's code, not the codes that hold it") << "TEA-001" << QStringList{"p-tea"};
        QTest::newRow("a variant's barcode gives its product") << "6290000000017" << QStringList{"p-mint"};
        QTest::newRow("a variant's code gives its product") << "MINT-L" << QStringList{"p-mint"};
        QTest::newRow("a product's code and another's variant barcode") << "SHARED-1" << QStringList{"p-x", "p-tea"};
        QTest::newRow("another case falls back to the text search") << "tea-001" << QStringList{"p-big", "p-tea"};
        QTest::newRow("an inactive variant falls back to the text search") << "6290000000024" << QStringList{};
        QTest::newRow("an inactive product's code falls back") << "OLD-1" << QStringList{"p-older"};
    }
    void wholeCodeIsFoundByItsIndex()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        Fixture fx;
        fx.product("p-tea", "Tea", "TEA-001");
        fx.product("p-big", "Big Tea", "TEA-0010 SHARED-1");
        fx.product("p-mint", "Mint", "MINT");
        fx.product("p-old", "Old", "OLD-1", std::nullopt, false);
        fx.product("p-older", "Older", "OLD-10");
        fx.variant("v-large", "p-mint", "MINT-L", "6290000000017");
        fx.variant("v-off", "p-mint", std::nullopt, "6290000000024", false);
        fx.variant("v-shared", "p-tea", std::nullopt, "SHARED-1");
        fx.product("p-x", "Box", "SHARED-1");
        QCOMPARE(ids(fx.search(text)), expected);
    }

    // What a scanned or typed whole code finds, row for row and field for field, in the order of
    // the names' bytes, each product once however many of its codes hold the text; a text no code
    // holds (or not a code at all) goes to the text search.
    void wholeCodeSearchRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a product's code") << "TEA-001" << QStringList{"p-tea"};
        QTest::newRow("a variant's code") << "MINT-L" << QStringList{"p-mint"};
        QTest::newRow("a variant's barcode") << "6290000000017" << QStringList{"p-mint"};
        QTest::newRow("a code of two products and a variant, by name")
            << "TWIN-1" << QStringList{"p-bowl", "p-twin-b", "p-twin-a"};
        QTest::newRow("an inactive product's code falls back") << "OLD-1" << QStringList{"p-older"};
        QTest::newRow("an inactive variant's barcode falls back") << "6290000000024" << QStringList{"p-sticker"};
        QTest::newRow("a product's code that its variants hold too, once") << "SHIRT-9" << QStringList{"p-shirt"};
        QTest::newRow("no code holds it: the names") << "cup" << QStringList{"p-twin-b", "p-twin-a"};
        QTest::newRow("an Arabic name") << QStringLiteral("أخضر") << QStringList{"p-tea"};
        QTest::newRow("not a whole code") << "Green Tea" << QStringList{"p-tea"};
    }
    void wholeCodeSearchRows()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        Fixture fx;
        fx.product("p-tea", "Green Tea", "TEA-001", QStringLiteral("شاي أخضر"));
        fx.product("p-teabox", "Box", "TEA-0010");
        fx.product("p-mint", "Mint", "MINT");
        fx.variant("v-mint-l", "p-mint", "MINT-L", "6290000000017");
        fx.variant("v-mint-off", "p-mint", std::nullopt, "6290000000024", false);
        fx.product("p-sticker", "Sticker", "6290000000024-R");
        // Stored in the opposite order of their names' bytes, and a variant's product after both.
        fx.product("p-twin-a", "cup a", "TWIN-1");
        fx.product("p-twin-b", "Cup B", "TWIN-1");
        fx.product("p-bowl", "Bowl", "BOWL");
        fx.variant("v-bowl", "p-bowl", std::nullopt, "TWIN-1");
        fx.product("p-old", "Old", "OLD-1", std::nullopt, false);
        fx.product("p-older", "Older", "OLD-10");
        fx.product("p-shirt", "Shirt", "SHIRT-9");
        fx.variant("v-shirt-s", "p-shirt", std::nullopt, "SHIRT-9");
        fx.variant("v-shirt-m", "p-shirt", "SHIRT-9", "SHIRT-9");

        const auto rows = fx.search(text);
        QCOMPARE(ids(rows), expected);
        auto &p = fx.db->products();
        for (const Product &row : rows) {
            auto stored = fx.db->select(p);
            stored.where(p.id.equals(row.id));
            QVERIFY2(row == test::result(stored.getSingle()), qPrintable(row.id));
        }
    }

    // A till keeps its scanned code's search open: a variant given the code, or losing it, shows
    // at once, as does a product given it.
    void wholeCodeSearchFollowsProductsAndVariants()
    {
        Fixture fx;
        fx.product("p-jar", "Jar", std::nullopt);
        std::optional<QStringList> got;
        auto sub = fx.repository->searchProducts("BAR-77", [&](std::vector<Product> rows) { got = ids(rows); });
        QVERIFY(QTest::qWaitFor([&] { return got.has_value(); }));
        QCOMPARE(*got, QStringList{});

        fx.variant("v-jar", "p-jar", std::nullopt, "BAR-77");
        QVERIFY(QTest::qWaitFor([&] { return *got == QStringList{"p-jar"}; }));

        auto &v = fx.db->productVariants();
        auto off = fx.db->update(v);
        off.where(v.id.equals(QStringLiteral("v-jar")));
        test::result(off.write(ProductVariantsCompanion{.active = false}));
        QVERIFY(QTest::qWaitFor([&] { return got->isEmpty(); }));

        auto &p = fx.db->products();
        auto recode = fx.db->update(p);
        recode.where(p.id.equals(QStringLiteral("p-jar")));
        test::result(recode.write(ProductsCompanion{.code = QStringLiteral("BAR-77")}));
        QVERIFY(QTest::qWaitFor([&] { return *got == QStringList{"p-jar"}; }));
    }

    // A scan is answered from the code indexes alone: no temporary table or sort is built for it
    // (each one's pages were taken and given back to the system at every scan), and the text
    // search runs only when no code holds the text.
    void wholeCodeLookupBuildsNoTemporaryTable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("searchesText");
        QTest::newRow("a product's code") << "TEA-001" << false;
        QTest::newRow("a variant's barcode") << "6290000000017" << false;
        QTest::newRow("no code holds it") << "6290000000099" << true;
    }
    void wholeCodeLookupBuildsNoTemporaryTable()
    {
        QFETCH(QString, text);
        QFETCH(bool, searchesText);
        Fixture fx;
        fx.product("p-tea", "Green Tea", "TEA-001");
        fx.product("p-mint", "Mint", "MINT");
        fx.variant("v-mint-l", "p-mint", "MINT-L", "6290000000017");
        std::vector<Product> rows;
        const QStringList statements = test::statementsRunBy([&] { rows = fx.search(text); });
        QCOMPARE(rows.empty(), searchesText);
        QCOMPARE(statements.filter(QStringLiteral(" LIKE ")).size(), searchesText ? 1 : 0);
        int lookups = 0;
        for (const QString &sql : statements) {
            if (sql.contains(QLatin1String(" LIKE ")))
                continue;
            ++lookups;
            const auto program = test::result(
                fx.db->customSelect(QStringLiteral("EXPLAIN ") + sql, SqlArgs(size_t(sql.count(QLatin1Char('?'))))).get());
            for (const QueryRow &step : program) {
                const QString opcode = step.read<QString>(u"opcode");
                QVERIFY2(opcode != QLatin1String("OpenEphemeral") && opcode != QLatin1String("SorterOpen"),
                         qPrintable(opcode + QStringLiteral(" in ") + sql));
            }
        }
        QVERIFY(lookups > 0);
    }

    // The catalogue's rows are reached only through what the text names (a code, or the rowids the
    // trigram index gives), never by walking the products or their variants in another index's
    // order: an index that leads with the active flag, which nearly every product shares, turned
    // a scan's few seeks into a read of the whole catalogue.
    void searchSeeksOnlyTheRowsTheTextNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a whole code") << "6281000012345";
        QTest::newRow("a name") << "Green Te";
    }
    void searchSeeksOnlyTheRowsTheTextNames()
    {
        QFETCH(QString, text);
        Fixture fx;
        const auto q = PosRepository::searchQuery(text);
        const auto plan = test::result(fx.db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, q.args).get());
        QVERIFY(!plan.empty());
        for (const QueryRow &row : plan) {
            const QString detail = row.read<QString>(u"detail");
            if (!detail.contains(QLatin1String(" p ")) && !detail.endsWith(QLatin1String(" p")) && !detail.contains(QLatin1String(" v ")))
                continue;
            static const QRegularExpression sought(QStringLiteral(R"(^SEARCH [pv] .*\((code|barcode|id|rowid)=\?\)$)"));
            QVERIFY2(sought.match(detail).hasMatch(), qPrintable(detail));
        }
    }

    // Pulls and edits write the products table directly; the index must follow each kind of write
    // or the search shows stale names.
    void searchFollowsWrites()
    {
        Fixture fx;
        fx.catalogue();
        std::optional<std::vector<Product>> got;
        int deliveries = 0;
        auto sub = fx.repository->searchProducts("coffee", [&](std::vector<Product> rows) {
            got = std::move(rows);
            ++deliveries;
        });
        QVERIFY(QTest::qWaitFor([&] { return deliveries == 1; }));
        QVERIFY(got->empty());

        fx.product("p-coffee", "Coffee beans", "CF-1");
        QVERIFY(QTest::qWaitFor([&] { return got && ids(*got) == QStringList{"p-coffee"}; }));

        auto &p = fx.db->products();
        auto rename = fx.db->update(p);
        rename.where(p.id.equals(QStringLiteral("p-tea")));
        // Byte order: "Coffee Tea" comes before "Coffee beans".
        test::result(rename.write(ProductsCompanion{.name = QStringLiteral("Coffee Tea")}));
        QVERIFY(QTest::qWaitFor([&] { return got && ids(*got) == (QStringList{"p-tea", "p-coffee"}); }));
        QCOMPARE(ids(fx.search("Green")), QStringList{});

        auto remove = fx.db->deleteFrom(p);
        remove.where(p.id.equals(QStringLiteral("p-coffee")));
        test::result(remove.go());
        QVERIFY(QTest::qWaitFor([&] { return got && ids(*got) == QStringList{"p-tea"}; }));
        // A product whose row was deleted and made again under its id is found once.
        fx.product("p-coffee", "Coffee beans", "CF-1");
        QVERIFY(QTest::qWaitFor([&] { return got && ids(*got) == (QStringList{"p-tea", "p-coffee"}); }));
    }

    void categoryLists()
    {
        Fixture fx;
        auto addCategory = [&](const QString &id, const QString &name, bool active) {
            test::result(fx.db->into(fx.db->categories()).insert(CategoriesCompanion::insert(id, name, {.active = active})));
        };
        addCategory("c-b", "beverages", true);
        addCategory("c-a", "Bakery", true);
        addCategory("c-off", "Archive", false);
        std::optional<QStringList> cats;
        auto sub = fx.repository->watchAllCategories([&](std::vector<Category> rows) {
            QStringList out;
            for (const auto &c : rows)
                out << c.id;
            cats = out;
        });
        QVERIFY(QTest::qWaitFor([&] { return cats.has_value(); }));
        QCOMPARE(*cats, (QStringList{"c-a", "c-b"}));

        test::result(fx.db->into(fx.db->products())
                         .insert(ProductsCompanion::insert("p-1", "Bread", 1, {.categoryId = QStringLiteral("c-a")})));
        test::result(fx.db->into(fx.db->products())
                         .insert(ProductsCompanion::insert("p-2", "Cola", 1, {.categoryId = QStringLiteral("c-b")})));
        test::result(fx.db->into(fx.db->products())
                         .insert(ProductsCompanion::insert("p-3", "Water", 1, {.categoryId = QStringLiteral("c-c")})));
        test::result(fx.db->into(fx.db->products())
                         .insert(ProductsCompanion::insert("p-4", "Bagel", 1, {.categoryId = QStringLiteral("c-a"), .active = false})));
        std::optional<QStringList> some, all, one;
        auto a = fx.repository->watchProductsByCategories({"c-a", "c-b"}, [&](std::vector<Product> rows) { some = ids(rows); });
        auto b = fx.repository->watchProductsByCategories({}, [&](std::vector<Product> rows) { all = ids(rows); });
        auto c = fx.repository->watchProductsByCategory("c-a", [&](std::vector<Product> rows) { one = ids(rows); });
        QVERIFY(QTest::qWaitFor([&] { return some && all && one; }));
        QCOMPARE(*some, (QStringList{"p-1", "p-2"}));
        QCOMPARE(*all, (QStringList{"p-1", "p-2", "p-3"}));
        QCOMPARE(*one, QStringList{"p-1"});
    }

    // The grid reads every active product (of its categories), so the table read in its own order
    // is the cheapest road: walking an index that leads with the active flag, which nearly every
    // product shares, reads as many rows and looks each one up again.
    void gridNeverWalksTheActiveFlagsIndex_data()
    {
        QTest::addColumn<QStringList>("categories");
        QTest::newRow("every category") << QStringList{};
        QTest::newRow("one category") << QStringList{"c-1"};
        QTest::newRow("several categories") << QStringList{"c-1", "c-2"};
    }
    void gridNeverWalksTheActiveFlagsIndex()
    {
        QFETCH(QStringList, categories);
        Fixture fx;
        const auto q = PosRepository::gridQuery(categories);
        const auto plan = test::result(fx.db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + q.sql, q.args).get());
        QVERIFY(!plan.empty());
        for (const QueryRow &row : plan) {
            const QString detail = row.read<QString>(u"detail");
            QVERIFY2(!detail.contains(QLatin1String("active=")), qPrintable(detail));
        }
    }

    // The grid reads its list a page at a time: the pages, read one after another, hold every
    // product of the list once, by name (bytes, as SQLite orders them), also where several
    // products share a name; the window counts them and brings the first page.
    void pagesMeetWithoutGapOrRepeat_data()
    {
        QTest::addColumn<PosProductQuery>("query");
        QTest::addColumn<QStringList>("expected"); // the list's ids, in any order
        const QStringList food = {"p-00", "p-03", "p-06", "p-09", "p-12", "p-15", "p-18", "p-21"};
        QStringList all;
        for (int i = 0; i < 23; ++i)
            all << QStringLiteral("p-%1").arg(i, 2, 10, QLatin1Char('0'));
        QStringList foodAndFruit = food;
        foodAndFruit << QStringList{"p-01", "p-04", "p-07", "p-10", "p-13", "p-16", "p-19", "p-22"};
        QTest::newRow("all") << PosProductQuery{} << all;
        QTest::newRow("one category") << PosProductQuery{QString(), {"c-food"}} << food;
        QTest::newRow("categories") << PosProductQuery{QString(), {"c-food", "c-fruit"}} << foodAndFruit;
        QTest::newRow("a name searched") << PosProductQuery{QStringLiteral("tea"), {}}
                                         << QStringList{"p-00", "p-01", "p-02", "p-03", "p-04", "p-05", "p-06", "p-07"};
        QTest::newRow("one letter") << PosProductQuery{QStringLiteral("e"), {}} << all;
        QTest::newRow("a whole code") << PosProductQuery{QStringLiteral("CODE-5"), {}} << QStringList{"p-05"};
    }
    void pagesMeetWithoutGapOrRepeat()
    {
        QFETCH(PosProductQuery, query);
        QFETCH(QStringList, expected);
        Fixture fx;
        const char *const categories[] = {"c-food", "c-fruit", "c-none"};
        // Eight of each name, so most pages start or end inside a run of one name; one inactive.
        const char *const names[] = {"Green Tea", "Bread", "Apple", "apple"};
        for (int i = 0; i < 24; ++i) {
            const QString id = QStringLiteral("p-%1").arg(i, 2, 10, QLatin1Char('0'));
            test::result(fx.db->into(fx.db->products())
                             .insert(ProductsCompanion::insert(
                                 id, QString::fromUtf8(names[i < 8 ? 0 : 1 + i % 3]), 1.0,
                                 {.code = QStringLiteral("CODE-%1").arg(i), .categoryId = QString::fromUtf8(categories[i % 3]),
                                  .active = i != 23})));
        }
        std::optional<PosProductWindow> window;
        auto sub = fx.repository->watchProductWindow(query, 3, [&](PosProductWindow w) { window = std::move(w); });
        QVERIFY(QTest::qWaitFor([&] { return window.has_value(); }));
        QCOMPARE(window->count, int(expected.size()));
        std::vector<Product> listed;
        for (int offset = 0; offset < window->count + 3; offset += 3) {
            auto page = test::result(fx.repository->productPage(query, offset, 3));
            QVERIFY(page.size() <= 3);
            if (offset == 0)
                QCOMPARE(ids(page), ids(window->rows));
            listed.insert(listed.end(), page.begin(), page.end());
        }
        QStringList got = ids(listed);
        for (size_t i = 1; i < listed.size(); ++i)
            QVERIFY2(listed[i - 1].name.toUtf8() <= listed[i].name.toUtf8(), qPrintable(got.join(' ')));
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // A page anywhere in the list is a walk along the grid's index, not the catalogue sorted at
    // every read; and a search never walks it (a rare text would look up every product's row in
    // name order: the trigram index or one scan finds them sooner).
    void gridPagesWalkTheirIndex_data()
    {
        QTest::addColumn<PosProductQuery>("query");
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("sorts");
        QTest::newRow("all") << PosProductQuery{} << "ix_products_grid_name" << false;
        QTest::newRow("one category") << PosProductQuery{QString(), {"c-1"}} << "ix_products_grid_category" << false;
        QTest::newRow("categories") << PosProductQuery{QString(), {"c-1", "c-2"}} << "ix_products_grid_category" << true;
        QTest::newRow("search") << PosProductQuery{QStringLiteral("Green Te"), {}} << "" << true;
        QTest::newRow("short search") << PosProductQuery{QStringLiteral("G"), {}} << "" << true;
    }
    void gridPagesWalkTheirIndex()
    {
        QFETCH(PosProductQuery, query);
        QFETCH(QString, index);
        QFETCH(bool, sorts);
        Fixture fx;
        const auto reads = PosRepository::pageReads(query);
        SqlArgs args = reads.page.args;
        args.push_back(120);
        args.push_back(240);
        const auto plan = test::result(fx.db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + reads.page.sql, args).get());
        QStringList details;
        for (const QueryRow &row : plan)
            details << row.read<QString>(u"detail");
        const QString text = details.join(QStringLiteral(" | "));
        if (!index.isEmpty())
            QVERIFY2(text.contains(QStringLiteral("USING INDEX ") + index), qPrintable(text));
        if (!query.search.isEmpty())
            QVERIFY2(!text.contains(QLatin1String("ix_products_grid")), qPrintable(text));
        QCOMPARE(text.contains(QLatin1String("TEMP B-TREE")), sorts);
    }

    // Each write delivers the window again: a product added, one hidden, one renamed.
    void windowFollowsWrites()
    {
        Fixture fx;
        fx.catalogue();
        std::optional<PosProductWindow> window;
        auto sub = fx.repository->watchProductWindow({}, 2, [&](PosProductWindow w) { window = std::move(w); });
        QVERIFY(QTest::qWaitFor([&] { return window && window->count == 5; }));
        QCOMPARE(ids(window->rows), (QStringList{"p-pct", "p-tea"}));
        fx.product("p-apple", "Apple", "AP-1");
        QVERIFY(QTest::qWaitFor([&] { return window->count == 6 && ids(window->rows) == QStringList{"p-pct", "p-apple"}; }));
        auto &p = fx.db->products();
        auto hide = fx.db->update(p);
        hide.where(p.id.equals(QStringLiteral("p-pct")));
        test::result(hide.write(ProductsCompanion{.active = false}));
        QVERIFY(QTest::qWaitFor([&] { return window->count == 5 && ids(window->rows) == QStringList{"p-apple", "p-tea"}; }));
    }
};

VELMORA_TEST_GUILESS_MAIN(PosRepositoryTest)
#include "tst_pos_repository.moc"
