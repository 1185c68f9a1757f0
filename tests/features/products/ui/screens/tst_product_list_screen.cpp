// The product list in the signed-in shell: pages of twenty and where the paging stops, the tile's
// stock pill and expiry badge, the category chips with everything below a main category, search
// and sort, the delete that takes the row out in place, and the menu's routes.
#include "features/products/providers/product_list_pager.h"
#include "features/products/providers/product_providers.h"
#include "features/products/ui/screens/product_list_screen.h"
#include "features/products/ui/widgets/product_list_tile.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "features/products/ui/widgets/product_tag.h"
#include "features/warehouses/providers/stock_providers.h"
#include "core/router/app_router.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// `count` products named "Product 01" and on, priced by their number.
void addNumbered(CatalogueScreenFixture &f, int count)
{
    // The count is bound twice. The first stops the recursion; the second filters the result,
    // because the recursion starts with 1 even for a count of 0 and would otherwise insert one
    // product. Numbers are padded to two digits so that name order equals number order, which
    // holds up to 99. The creation time rises with the number.
    f.change(QStringLiteral("products"),
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO products (id, name, selling_price, quantity, created_at) "
                            "SELECT 'p-' || printf('%02d', i), 'Product ' || printf('%02d', i), i, 20, 1700000000 + i FROM n WHERE i <= ?"),
             {qint64(count), qint64(count)});
}

// Reads the pager's own list, so the order compared in the tests is the order of loading, whether
// or not a tile has been built for each row.
QStringList shownIds(ProductListScreen *screen)
{
    QStringList out;
    for (const Product &p : screen->pager()->products())
        out << p.id;
    return out;
}

// Gives null while the list has no widget for its first item, or when that widget is not a product
// tile, so callers poll for it.
ProductListTile *firstTile(ProductListScreen *screen)
{
    return qobject_cast<ProductListTile *>(screen->list()->itemWidget(0));
}

// True when neither a first page nor a further page is on its way. A load that has not begun yet
// also counts as settled, so the tests pair this with a check of the rows themselves.
bool settled(ProductListScreen *screen)
{
    return !screen->pager()->isLoading() && !screen->pager()->isLoadingMore();
}

// Finds a chip by the text shown, so the label passed in has to be in the language of the fixture.
// Gives the first match, or null when no chip carries the label.
VChip *chipLabelled(const QList<VChip *> &chips, const QString &label)
{
    for (VChip *c : chips)
        if (c->label() == label)
            return c;
    return nullptr;
}

// Keeps the order of the chips, so a comparison covers their sequence as well as their texts.
QStringList chipLabels(const QList<VChip *> &chips)
{
    QStringList out;
    for (VChip *c : chips)
        out << c->label();
    return out;
}

// Seconds since the epoch for local noon, `days` from today; a negative number lies in the past.
// Noon is far from both midnights, so a clock change of an hour cannot push the date onto a
// neighbouring day.
qint64 noonIn(int days)
{
    return QDateTime(QDate::currentDate().addDays(days), QTime(12, 0)).toSecsSinceEpoch();
}

} // namespace

// Each test fills the fixture's database before it opens the screen at /products, then compares
// what the pager holds and what the tiles show. Loading goes on after a click or a scroll returns,
// so most checks wait with the QTRY macros, and a check that something did not happen comes after
// a settle().
class ProductListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pager learns that the list has ended from a page with fewer than twenty rows. The
    // request counts show that scrolling further after such a page reads nothing more.
    void pagesOfTwentyStopAfterAShortPage_data()
    {
        QTest::addColumn<int>("products");
        QTest::addColumn<QList<int>>("loaded"); // after the first page and after each scroll to the end
        QTest::addColumn<int>("requests");
        // Pages of 20, 20 and 5: the third is short, so the last scroll in the list sends no
        // fourth request.
        QTest::newRow("45") << 45 << QList<int>{20, 40, 45, 45} << 3;
        // A full first page does not tell whether more follows, so the first scroll reads once
        // more and gets nothing; the second scroll reads no further.
        QTest::newRow("exactly 20: one more, empty read") << 20 << QList<int>{20, 20, 20} << 2;
        // The first read is already short, so one request is all there is.
        QTest::newRow("none") << 0 << QList<int>{0} << 1;
    }
    void pagesOfTwentyStopAfterAShortPage()
    {
        QFETCH(int, products);
        QFETCH(QList<int>, loaded);
        QFETCH(int, requests);
        CatalogueScreenFixture f;
        addNumbered(f, products);
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        QVERIFY(screen);
        for (int i = 0; i < loaded.size(); ++i) {
            // The first round checks the page loaded on opening; each later round scrolls first.
            if (i > 0) {
                screen->list()->setScrollOffset(screen->list()->contentHeight());
                // Gives the scroll time to start its load, since settled() would also be true
                // before it began.
                test::settle(3);
            }
            QTRY_VERIFY(settled(screen));
            QTRY_COMPARE(int(screen->pager()->products().size()), loaded[i]);
        }
        // Leaves time for a surplus request to show up before the requests are counted.
        test::settle(3);
        QCOMPARE(screen->pager()->requestCount(), requests);
        QCOMPARE(screen->states()->face(), products ? VListStates::Face::content : VListStates::Face::empty);
        // In name order, each product once.
        const QStringList ids = shownIds(screen);
        // The set drops repeated ids, so equal sizes mean that no product was loaded by two pages.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        if (products)
            QCOMPARE(ids.front(), QStringLiteral("p-01"));
    }

    void stockPillAndExpiryBadge_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("reorder");
        QTest::addColumn<int>("expiresIn"); // days; 999: no expiry date
        QTest::addColumn<QString>("quantityText");
        QTest::addColumn<QString>("stockText");
        QTest::addColumn<QString>("badge"); // empty: none
        // A quantity equal to the reorder level already counts as low; the next row, half a unit
        // higher, does not.
        QTest::newRow("at the reorder level") << 3.0 << 3 << 999 << "3.0" << "Low Stock" << "";
        QTest::newRow("above it") << 3.5 << 3 << 999 << "3.5" << "" << "";
        // Zero and below read as out of stock, although both are also under the reorder level of
        // 3.
        QTest::newRow("none left") << 0.0 << 3 << 999 << "0.0" << "Out of Stock" << "";
        QTest::newRow("below zero") << -1.0 << 3 << 999 << "-1.0" << "Out of Stock" << "";
        // A reorder level of 0 means that none is set, so the shop-wide threshold decides, again
        // with the limit included: 4 is low and 5 is not.
        QTest::newRow("no level: the threshold of 4") << 4.0 << 0 << 999 << "4.0" << "Low Stock" << "";
        QTest::newRow("no level: above the threshold") << 5.0 << 0 << 999 << "5.0" << "" << "";
        // The day of expiry still counts as valid with 0 days left; the product turns expired the
        // day after.
        QTest::newRow("expires today") << 9.0 << 0 << 0 << "9.0" << "" << "0 days left";
        QTest::newRow("expired yesterday") << 9.0 << 0 << -1 << "9.0" << "" << "Expired";
        // The warning reaches 30 days ahead, with day 30 included and day 31 without a badge.
        QTest::newRow("30 days ahead") << 9.0 << 0 << 30 << "9.0" << "" << "30 days left";
        QTest::newRow("31 days ahead") << 9.0 << 0 << 31 << "9.0" << "" << "";
    }
    // One product per data row, with its quantity, reorder level and expiry date bound into the
    // insert. The tile's texts, the tone of the quantity and the badge are then checked against
    // each other's rules.
    void stockPillAndExpiryBadge()
    {
        QFETCH(double, quantity);
        QFETCH(int, reorder);
        QFETCH(int, expiresIn);
        QFETCH(QString, quantityText);
        QFETCH(QString, stockText);
        QFETCH(QString, badge);
        CatalogueScreenFixture f;
        // Set before the screen opens, so the rows without a reorder level are judged against 4
        // and not against whatever the default is.
        test::finish(f.scope().notifier(lowStockThresholdProvider)->setThreshold(4));
        f.change(QStringLiteral("currencies"), QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base) "
                                                              "VALUES ('cur-sar', 'SAR', 'SR', 1)"));
        // For the value 999 an SQL NULL is bound, so the product has no expiry date at all and not
        // one far ahead.
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, code, selling_price, quantity, reorder_level, expiry_date) "
                                "VALUES ('p-1', 'Tea', 'T-1', 1234.5, ?, ?, ?)"),
                 {quantity, qint64(reorder), expiresIn == 999 ? SqlValue() : SqlValue(noonIn(expiresIn))});
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::content);
        ProductListTile *tile = nullptr;
        QTRY_VERIFY((tile = firstTile(screen)) != nullptr);
        // 1234.5 gets the symbol of the base currency inserted above, a thousands separator and
        // two decimals.
        QTRY_COMPARE(tile->priceText(), QStringLiteral("SR1,234.50"));
        QCOMPARE(tile->codeText(), QStringLiteral("T-1"));
        QCOMPARE(tile->quantityText(), quantityText);
        QCOMPARE(tile->stockText(), stockText);
        const KitColors k = kit::colors(tile);
        // The tone of the quantity follows the same case as the stock text: no text goes with the
        // ok colours, low stock with the warning ones and out of stock with the danger ones.
        const ToneColors expected = stockText.isEmpty() ? k.badgeOk : stockText == QLatin1String("Low Stock") ? k.badgeWarn
                                                                                                             : k.badgeDanger;
        QCOMPARE(tile->quantityTone(), expected);
        if (badge.isEmpty()) {
            QVERIFY(!tile->expiryBadge());
        } else {
            QVERIFY(tile->expiryBadge());
            QCOMPARE(tile->expiryBadge()->text(), badge);
            // A date already past takes the danger tone; today and the days ahead take the warning
            // tone.
            QCOMPARE(tile->expiryBadge()->tone(), expiresIn < 0 ? k.badgeDanger : k.badgeWarn);
        }
    }

    // A main category lists what is filed under it at any depth; a child lists only its own.
    void categoryChipsFollowTheTree_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("mainLabels");
        QTest::addColumn<QString>("tea");
        QTest::newRow("English") << "en" << QStringList{"All", "Food", "Tools"} << "Tea";
        // Tools has no Arabic name, so its chip falls back to the plain one.
        QTest::newRow("Arabic") << "ar" << QStringList{"الكل", "أطعمة", "Tools"} << "شاي";
    }
    // Walks through the chips in one session: all products, a main category, one of its children,
    // the same child again, another main category and back to all. Each step checks the products
    // loaded, and the second row where it matters.
    void categoryChipsFollowTheTree()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, mainLabels);
        QFETCH(QString, tea);
        CatalogueScreenFixture f(language);
        // The tree is Food with Tea and Bread under it, Green under Tea, and Tools on its own.
        // Green is two levels below Food, which separates a search at any depth from one that
        // looks only at direct children.
        f.change(QStringLiteral("categories"),
                 QStringLiteral("INSERT INTO categories (id, name, name_ar, parent_id) VALUES "
                                "('c-food', 'Food', 'أطعمة', NULL), ('c-tea', 'Tea', 'شاي', 'c-food'), "
                                "('c-green', 'Green', NULL, 'c-tea'), ('c-bread', 'Bread', NULL, 'c-food'), "
                                "('c-tools', 'Tools', NULL, NULL)"));
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, selling_price, category_id) VALUES "
                                "('p-rice', 'Rice', 1, 'c-food'), ('p-black', 'Black tea', 1, 'c-tea'), "
                                "('p-sencha', 'Sencha', 1, 'c-green'), ('p-rye', 'Rye', 1, 'c-bread'), "
                                "('p-saw', 'Saw', 1, 'c-tools'), ('p-loose', 'Loose', 1, NULL)"));
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        // Only categories without a parent get a chip in the first row, after the chip for all.
        QTRY_COMPARE(chipLabels(screen->mainChips()), mainLabels);
        QVERIFY(!screen->showsSubRow());
        // All six products are listed, including Loose, which has no category.
        QTRY_COMPARE(screen->pager()->products().size(), size_t(6));

        // The chip at index 1 is Food. It brings in Rice from Food itself, Black tea and Rye from
        // its children and Sencha from Green, all in name order.
        screen->mainChips().at(1)->click();
        QTRY_VERIFY(settled(screen));
        QCOMPARE(shownIds(screen), (QStringList{"p-black", "p-rice", "p-rye", "p-sencha"}));
        QTRY_VERIFY(screen->showsSubRow());
        // Green is a grandchild of Food and gets no chip of its own.
        QCOMPARE(screen->subChips().size(), 3); // All, Tea, Bread
        QVERIFY(screen->subChips().front()->isSelected());
        f.screenshot(QStringLiteral("product-list-categories-") + language);

        QVERIFY(chipLabelled(screen->subChips(), tea));
        chipLabelled(screen->subChips(), tea)->click(); // only what is filed under it, not under Green
        QTRY_VERIFY(settled(screen));
        QCOMPARE(shownIds(screen), (QStringList{"p-black"}));
        QVERIFY(chipLabelled(screen->subChips(), tea)->isSelected());
        chipLabelled(screen->subChips(), tea)->click(); // tapped again: back to the whole main category
        QTRY_VERIFY(settled(screen));
        QCOMPARE(screen->pager()->products().size(), size_t(4));

        screen->mainChips().at(2)->click(); // Tools has no children: no second row
        QTRY_VERIFY(settled(screen));
        // The choice made under Food must not carry over: only what is filed under Tools is
        // listed.
        QCOMPARE(shownIds(screen), (QStringList{"p-saw"}));
        QVERIFY(!screen->showsSubRow());
        screen->mainChips().front()->click();
        QTRY_VERIFY(settled(screen));
        QCOMPARE(screen->pager()->products().size(), size_t(6));
    }

    // Search and sort each replace the loaded rows. The three products differ in name, code, price
    // and creation time, so each order gives a different sequence.
    void searchAndSortReloadFromTheFirstPage()
    {
        CatalogueScreenFixture f;
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, name_ar, code, selling_price, created_at) VALUES "
                                "('p-a', 'Apple', 'تفاح', 'F-1', 5, 100), ('p-b', 'Banana', NULL, 'F-2', 2, 300), "
                                "('p-c', 'Cherry', NULL, 'X-9', 9, 200)"));
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        QTRY_COMPARE(shownIds(screen), (QStringList{"p-a", "p-b", "p-c"}));
        // The letters match the codes F-1 and F-2 without regard to case; X-9 does not match, and
        // no name contains them.
        screen->searchBar()->controller()->setText(QStringLiteral("f-"));
        QTRY_COMPARE(shownIds(screen), (QStringList{"p-a", "p-b"}));
        // Part of the Arabic name finds Apple although the screen is in English.
        screen->searchBar()->controller()->setText(QStringLiteral("تفا"));
        QTRY_COMPARE(shownIds(screen), (QStringList{"p-a"}));
        screen->searchBar()->clear();
        // The sorting below needs all three rows back, so the cleared search is waited for.
        QTRY_COMPARE(shownIds(screen).size(), 3);

        // Prices are 5, 2 and 9 and creation times 100, 300 and 200 for p-a, p-b and p-c. Name
        // order is the one the screen opened with, so it comes last: tried first, it would match
        // without any change.
        const std::pair<QString, QStringList> orders[] = {
            {QStringLiteral("priceDesc"), {"p-c", "p-a", "p-b"}},
            {QStringLiteral("priceAsc"), {"p-b", "p-a", "p-c"}},
            {QStringLiteral("newest"), {"p-b", "p-c", "p-a"}},
            {QStringLiteral("nameAsc"), {"p-a", "p-b", "p-c"}},
        };
        for (const auto &[sort, ids] : orders) {
            QAction *entry = nullptr;
            // Entries are found by the value stored in them and not by their label, so the wording
            // of the menu does not matter.
            for (QAction *a : screen->sortMenu()->actions())
                if (a->data().toString() == sort)
                    entry = a;
            QVERIFY2(entry, qPrintable(sort));
            entry->trigger();
            QTRY_COMPARE(shownIds(screen), ids);
        }
    }

    // A product saved elsewhere (its edit form, a quick edit) or brought by a pull shows its new
    // figures in its place, with no Refresh and no change of the rows loaded.
    void aProductWrittenElsewhereShowsInPlace_data()
    {
        QTest::addColumn<bool>("byPull");
        QTest::newRow("saved on this device") << false;
        QTest::newRow("written by a pull") << true;
    }
    // Changes product 22 on the second page, then expects the new price in the rows already
    // loaded. The starting price is 22, so 99.5 can come only from the change.
    void aProductWrittenElsewhereShowsInPlace()
    {
        QFETCH(bool, byPull);
        CatalogueScreenFixture f;
        addNumbered(f, 25);
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        QVERIFY(screen);
        // p-22 lies on the second page, so that page must be loaded before the product changes.
        screen->list()->setScrollOffset(screen->list()->contentHeight());
        QTRY_COMPARE(int(screen->pager()->products().size()), 25);
        QTRY_VERIFY(settled(screen));
        // A direct write to the table with synced = 1 plays the part of a pull; the other case
        // goes through the repository, as a save on the device does.
        if (byPull)
            f.change(QStringLiteral("products"), QStringLiteral("UPDATE products SET selling_price = 99.5, synced = 1 WHERE id = 'p-22'"));
        else
            test::finish(f.scope().read(productRepositoryProvider)->update(QStringLiteral("p-22"), 99.5, 0.0, 20.0, 0.0,
                                                                           {.name = QStringLiteral("Product 22")}));
        // Gives -1 when p-22 is no longer among the loaded rows, so the wait for 99.5 fails
        // instead of passing on a missing product.
        const auto priceOf = [screen]() -> double {
            for (const Product &p : screen->pager()->products())
                if (p.id == QLatin1String("p-22"))
                    return p.sellingPrice;
            return -1;
        };
        QTRY_COMPARE(priceOf(), 99.5);
        // A reload from the first page would leave 20 rows; 25 shows that both pages stayed.
        QCOMPARE(int(screen->pager()->products().size()), 25);
        QCOMPARE(shownIds(screen).front(), QStringLiteral("p-01"));
    }

    // First refuses the confirmation and expects no change, then accepts it and checks the list,
    // the toast, the stored row and the entry queued for the server.
    void aDeleteTakesTheRowOutInPlace()
    {
        CatalogueScreenFixture f;
        addNumbered(f, 3);
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        QTRY_COMPARE(shownIds(screen), (QStringList{"p-01", "p-02", "p-03"}));
        // Taken before the delete and compared at the end, to show that the row left the list
        // without another read.
        const int requests = screen->pager()->requestCount();
        ProductListTile *middle = nullptr;
        // Tiles carry the product id in their object name, which lets the test reach one
        // particular row.
        QTRY_VERIFY((middle = screen->findChild<ProductListTile *>(QStringLiteral("productTile:p-02"))) != nullptr);
        middle->deleteButton()->click();
        VConfirmDialog *dialog = f.waitFor<VConfirmDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("Delete"));
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Are you sure you want to delete this product?"));
        QVERIFY(f.answer(false));
        QCOMPARE(shownIds(screen).size(), 3);
        // After a refusal nothing may be waiting for the server.
        QVERIFY(f.queue().empty());

        // The tile is looked up again, so the test does not rely on the earlier widget still being
        // there.
        screen->findChild<ProductListTile *>(QStringLiteral("productTile:p-02"))->deleteButton()->click();
        QVERIFY(f.answer(true));
        QTRY_COMPARE(shownIds(screen), (QStringList{"p-01", "p-03"}));
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Product deleted"));
        QCOMPARE(screen->pager()->requestCount(), requests);
        // The row stays in the table, switched off and marked as not yet synced. The operator ||
        // joins the two zeros into one text.
        QCOMPARE(f.value(QStringLiteral("SELECT active || synced FROM products WHERE id = 'p-02'")), QStringLiteral("00"));
        const auto queued = f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued.front().endpoint, QStringLiteral("/product/delete"));
        QCOMPARE(queued.front().method, QStringLiteral("GET"));
    }

    void menuEntriesOpenTheirRoutes_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("location");
        QTest::newRow("quick entry grid") << "quickEntry" << "/products/quick-entry";
        QTest::newRow("quick edit grid") << "quickEdit" << "/products/quick-edit";
        QTest::newRow("export") << "export" << "/products/export";
        QTest::newRow("import") << "import" << "/products/import";
    }
    // Checks the whole list of menu entries in order, then triggers the one named by the data row
    // and waits for the router to arrive.
    void menuEntriesOpenTheirRoutes()
    {
        QFETCH(QString, value);
        QFETCH(QString, location);
        CatalogueScreenFixture f;
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        QStringList values;
        // Separators carry no value and would add empty texts to the list.
        for (QAction *a : screen->moreMenu()->actions())
            if (!a->isSeparator())
                values << a->data().toString();
        QCOMPARE(values, (QStringList{"quickAdd", "quickEntry", "quickEdit", "export", "import"}));
        for (QAction *a : screen->moreMenu()->actions())
            if (a->data().toString() == value)
                a->trigger();
        QTRY_COMPARE(f.router().currentLocation(), location);
    }

    void theScannerOpensForAProductSearch()
    {
        CatalogueScreenFixture f;
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        screen->scanButton()->click();
        // The scanner is told by the query part of the route that the code it reads is meant for a
        // product search.
        QTRY_COMPARE(f.router().currentLocation(), QStringLiteral("/scanner?mode=productSearch"));
    }

    // The view mode travels as an int and is cast back in the test, which spares registering the
    // enum as a type for test data.
    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("mode");
        QTest::newRow("English list") << "en" << int(ListViewMode::list);
        QTest::newRow("Arabic list") << "ar" << int(ListViewMode::list);
        QTest::newRow("English grid") << "en" << int(ListViewMode::grid2);
        QTest::newRow("Arabic grid") << "ar" << int(ListViewMode::grid3);
    }
    // Takes a screenshot in each language and layout, with products chosen to show different
    // states of the tile side by side.
    void pictures()
    {
        QFETCH(QString, language);
        QFETCH(int, mode);
        CatalogueScreenFixture f(language);
        // Set before the screen opens, under the key of the products list, so the first layout is
        // already the wanted one.
        test::finish(f.scope().notifier(listViewModeProvider(QStringLiteral("products")))->setMode(ListViewMode(mode)));
        f.change(QStringLiteral("currencies"), QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base) "
                                                              "VALUES ('cur-sar', 'SAR', 'SR', 1)"));
        f.change(QStringLiteral("categories"), QStringLiteral("INSERT INTO categories (id, name, name_ar) VALUES "
                                                              "('c-1', 'Drinks', 'مشروبات'), ('c-2', 'Snacks', 'وجبات خفيفة')"));
        // Green Tea has variants and plenty of stock, Dates Box is under its reorder level and
        // expires in 12 days, Mineral Water has no stock or code and expired three days ago, and
        // Coffee Beans has neither a category nor a date.
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, name_ar, code, selling_price, quantity, reorder_level, "
                                "has_variants, expiry_date, image) VALUES "
                                "('p-1', 'Green Tea', 'شاي أخضر', '6281000001', 12.5, 40, 5, 1, NULL, 'file:///etc/hostname'), "
                                "('p-2', 'Dates Box', 'علبة تمر', '6281000002', 45, 3, 5, 0, ?, NULL), "
                                "('p-3', 'Mineral Water', 'مياه معدنية', NULL, 1.5, 0, 0, 0, ?, NULL), "
                                "('p-4', 'Coffee Beans', 'حبوب قهوة', 'CB-1', 78.25, 12, 0, 0, NULL, NULL)"),
                 {SqlValue(noonIn(12)), SqlValue(noonIn(-3))});
        auto *screen = f.open<ProductListScreen>(QStringLiteral("/products"));
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::content);
        QTRY_VERIFY(firstTile(screen) != nullptr);
        // A stored picture address that is not a web address shows the placeholder, unfetched.
        ProductListTile *tea = screen->findChild<ProductListTile *>(QStringLiteral("productTile:p-1"));
        QVERIFY(tea);
        QVERIFY(!tea->picture()->address());
        test::settle(3);
        // Language and view mode are both part of the file name, so the four pictures do not
        // overwrite each other.
        f.screenshot(QStringLiteral("product-list-") + language + QStringLiteral("-") + listViewModeStorageKey(ListViewMode(mode)));
    }
};

VELMORA_TEST_MAIN(ProductListScreenTest)
#include "tst_product_list_screen.moc"
