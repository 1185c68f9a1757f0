// The product detail over the signed-in shell: the stock badge and the metric cards, the details
// card with its looked-up names, the variants card and the sheet that adds or changes a variant
// (a decimal stock left untouched stays as stored), the activity tabs, and a product no row has.
#include "core/sync/push/sync_notices.h"
#include "features/products/ui/screens/product_detail_screen.h"
#include "features/products/ui/widgets/product_activity_tabs.h"
#include "features/products/ui/widgets/product_tag.h"
#include "features/products/ui/widgets/product_variants_section.h"
#include "features/products/ui/widgets/variant_edit_sheet.h"
#include "features/warehouses/ui/widgets/product_warehouse_breakdown_card.h"
#include "shared/widgets/record_sync_notice.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/catalogue_screen_fixture.h"

#include <QTabBar>
#include <QTest>

using namespace velmora;
using test::CatalogueScreenFixture;

namespace {

// Checks the product detail by seeding a store through CatalogueScreenFixture, opening the screen
// for one id and comparing what it reports with literal texts and theme colours. addProduct and
// addSales write the rows, and these must be in place before openDetail navigates. openDetail
// waits for the product itself, while the looked-up names, the variants and the activity tabs fill
// in on their own and are polled with the QTRY macros. rowValue and labels read the details card
// back as plain text. Each test builds its own fixture, so the fixed ids such as p-1 can be used
// again.
void addProduct(CatalogueScreenFixture &f, const QString &columns, const QString &values, SqlArgs args = {})
{
    // Columns and values are joined into the SQL text, so both must list the same things in the
    // same order, and the args fill the question marks from left to right. With "selling_price,
    // quantity" and "5, 8" the statement ends in VALUES ('p-1', 'Tea', 5, 8). The id and name are
    // fixed here, so callers must not name them again.
    f.change(QStringLiteral("products"),
             QStringLiteral("INSERT INTO products (id, name, ") + columns + QStringLiteral(") VALUES ('p-1', 'Tea', ") + values
                 + QStringLiteral(")"),
             std::move(args));
}

// Opens the route for the id and waits up to 3 seconds for the product to be read. The result can
// be null, so callers verify it before using it.
ProductDetailScreen *openDetail(CatalogueScreenFixture &f, const QString &id = QStringLiteral("p-1"))
{
    auto *screen = f.open<ProductDetailScreen>(QStringLiteral("/products/detail/") + id);
    if (screen)
        [[maybe_unused]] const bool read =
            QTest::qWaitFor([&] { return screen->phase() != ProductDetailScreen::Phase::loading; }, 3000);
    // A wait that runs out is not reported here, because the QVERIFY macros return without a value
    // and cannot stand in a function that returns a pointer. The screen then comes back still
    // loading, and it is left to the caller's checks to notice.
    return screen;
}

// Finds the value by the label as shown, so the English labels used below need a fixture in
// English. The marker for a missing label keeps a line that was left out apart from one whose
// value is empty or a dash.
QString rowValue(ProductDetailScreen *screen, const QString &label)
{
    for (const auto &[l, v] : screen->detailRows())
        if (l == label)
            return v;
    return QStringLiteral("<no line>");
}

// Keeps the order of the card, so comparing the whole list checks the order of the lines as well
// as their presence.
QStringList labels(ProductDetailScreen *screen)
{
    QStringList out;
    for (const auto &row : screen->detailRows())
        out << row.first;
    return out;
}

// Sales of the product at 1700000000 (14 Nov 2023), one order line per quantity, price 3.
void addSales(CatalogueScreenFixture &f, const QList<double> &quantities)
{
    // One order holds all the lines. Its own amount is 0, so a revenue shown on the sales tab has
    // to come from the lines. The order id is fixed, so this is meant to be called once per store.
    f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, created_at) VALUES ('o-1', 0, 1700000000)"));
    // Counted up before use, so the lines get the ids l-1, l-2 and so on, even when two quantities
    // are equal.
    int n = 0;
    for (double q : quantities)
        f.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                              "VALUES (?, 'o-1', 'p-1', 'Tea', ?, 3)"),
               {QStringLiteral("l-%1").arg(++n), q});
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data twin once for every row of
// that table. Nothing is kept in the class between runs: all state lives in the fixture made
// inside the slot.
class ProductDetailScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows sit on the edges of the three states. Without a reorder level the limit is 5, so 5
    // is low and 6 is not; with a level of 10, a stock of exactly 10 is already low.
    void stockBadge_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<int>("reorder");
        QTest::addColumn<QString>("text");
        QTest::newRow("no level: 5 is low") << 5.0 << 0 << "5 · Low Stock";
        QTest::newRow("no level: 6 is in stock") << 6.0 << 0 << "6 · In Stock";
        QTest::newRow("level 10: 10 is low") << 10.0 << 10 << "10 · Low Stock";
        // The badge keeps the fraction, unlike a variant tile, which cuts it off.
        QTest::newRow("a fraction") << 2.5 << 0 << "2.5 · Low Stock";
        // Zero and below count as out of stock even though they are also under the level of 3, so
        // that state must be tested before the low one.
        QTest::newRow("none left") << 0.0 << 3 << "0 · Out of Stock";
        QTest::newRow("below zero") << -1.5 << 3 << "-1.5 · Out of Stock";
    }
    void stockBadge()
    {
        QFETCH(double, quantity);
        QFETCH(int, reorder);
        QFETCH(QString, text);
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price, quantity, reorder_level"), QStringLiteral("5, ?, ?"),
                   {quantity, qint64(reorder)});
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        QCOMPARE(screen->phase(), ProductDetailScreen::Phase::ready);
        QCOMPARE(screen->stockBadge()->text(), text);
        // The colours are taken from the screen under test, so the comparison follows whatever
        // theme it is drawn with.
        const KitColors k = kit::colors(screen);
        // The expected tone is derived from the end of the expected text, which spares the table a
        // colour column. A text with neither ending falls through to the danger tone, so a new
        // state added to the table needs its own branch here.
        const ToneColors tone = text.endsWith(QLatin1String("In Stock")) ? k.badgeOk
                                : text.endsWith(QLatin1String("Low Stock")) ? k.badgeWarn
                                                                             : k.badgeDanger;
        QCOMPARE(screen->stockBadge()->tone(), tone);
    }

    // The four values stand in card order: purchase price, selling price, stock and margin. The
    // margin is taken on the selling price, and the stock value is the purchase price times the
    // quantity.
    void metricCards_data()
    {
        QTest::addColumn<double>("selling");
        QTest::addColumn<double>("purchase");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("stockValue");
        QTest::addColumn<bool>("marginRed");
        // Margin (5 - 4) / 5 = 20.0%, stock value 4 × 2.5 = 10.00. A fractional stock shows two
        // decimals, while the whole one in the next row shows none.
        QTest::newRow("a fractional stock at 4") << 5.0 << 4.0 << 2.5 << QStringList{"4.00", "5.00", "2.50", "20.0%"}
                                                 << "10.00" << false;
        // A selling price of 0 would be the divisor of the margin, so the card must show 0.0%
        // instead, and not in red. The stock is still worth 7 × 3 = 21.00.
        QTest::newRow("selling at 0: margin 0") << 0.0 << 7.0 << 3.0 << QStringList{"7.00", "0.00", "3", "0.0%"} << "21.00"
                                              << false;
        // Margin (80 - 100) / 80 = -25.0%, the one case that turns red. The stock value of 100 ×
        // 1000 has a thousands separator, while the prices and the quantity on the cards have
        // none.
        QTest::newRow("sold below cost") << 80.0 << 100.0 << 1000.0
                                         << QStringList{"100.00", "80.00", "1000", "-25.0%"} << "100,000.00" << true;
    }
    void metricCards()
    {
        QFETCH(double, selling);
        QFETCH(double, purchase);
        QFETCH(double, quantity);
        QFETCH(QStringList, values);
        QFETCH(QString, stockValue);
        QFETCH(bool, marginRed);
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price, purchase_price, quantity"), QStringLiteral("?, ?, ?"),
                   {selling, purchase, quantity});
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        QStringList shown;
        for (int i = 0; i < 4; ++i)
            shown << screen->metricValue(i);
        QCOMPARE(shown, values);
        QCOMPARE(screen->metricLine(0), QStringLiteral("Per Unit"));
        // The line under the stock card carries the value of the stock, not a unit.
        QCOMPARE(screen->metricLine(2), stockValue);
        const KitColors k = kit::colors(screen);
        // The colours of the two price cards are the same in every row; only the margin's colour
        // depends on its value.
        QCOMPARE(screen->metricColor(0), k.danger);
        QCOMPARE(screen->metricColor(1), k.primary);
        QCOMPARE(screen->metricColor(3), marginRed ? k.danger : k.primary);
    }

    // The three rows cover the three ways a category can end up: a name, a dash for an id that no
    // category has, and no line at all when the product has no category.
    void detailsCard_data()
    {
        QTest::addColumn<QString>("discountType");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("category"); // the product's category id; empty: none
        QTest::addColumn<QString>("discountText");
        QTest::addColumn<QString>("categoryText"); // "<no line>" when it is left out
        // The discount type picks the format: 10 as percent reads 10.0%, 5 as flat reads as an
        // amount, 5.00.
        QTest::newRow("percent, known category") << "percent" << 10.0 << "c-1" << "10.0%" << "Drinks";
        QTest::newRow("flat, unknown category") << "flat" << 5.0 << "c-gone" << "5.00" << "—";
        QTest::newRow("no category") << "flat" << 0.0 << "" << "0.00" << "<no line>";
    }
    void detailsCard()
    {
        QFETCH(QString, discountType);
        QFETCH(double, discount);
        QFETCH(QString, category);
        QFETCH(QString, discountText);
        QFETCH(QString, categoryText);
        CatalogueScreenFixture f;
        // The category is there for all rows, so the dash for c-gone comes from the unknown id and
        // not from an empty table.
        f.change(QStringLiteral("categories"),
                 QStringLiteral("INSERT INTO categories (id, name, name_ar) VALUES ('c-1', 'Drinks', 'مشروبات')"));
        // The prices and the tax are literals, and the three question marks take the discount, its
        // type and the category in that order. A row without a category binds a default SqlValue
        // instead of an empty text.
        addProduct(f, QStringLiteral("selling_price, purchase_price, tax, discount, discount_type, category_id"),
                   QStringLiteral("12, 7, 15, ?, ?, ?"),
                   {discount, discountType, category.isEmpty() ? SqlValue() : SqlValue(category)});
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        // Only the row that expects Drinks has to wait for the name to replace a dash. For the
        // other two the second half is true at once, since a dash or a missing line is already
        // their final answer.
        QTRY_VERIFY(rowValue(screen, QStringLiteral("Category")) != QLatin1String("—") || categoryText != u"Drinks");
        QCOMPARE(rowValue(screen, QStringLiteral("Purchase Price")), QStringLiteral("7.00"));
        QCOMPARE(rowValue(screen, QStringLiteral("Selling Price")), QStringLiteral("12.00"));
        QCOMPARE(rowValue(screen, QStringLiteral("Tax")), QStringLiteral("15.0%"));
        QCOMPARE(rowValue(screen, QStringLiteral("Discount")), discountText);
        QCOMPARE(rowValue(screen, QStringLiteral("Category")), categoryText);
        // The product has no supplier id, so the line is left out altogether instead of showing a
        // dash.
        QVERIFY(!labels(screen).contains(QStringLiteral("Supplier")));
    }

    // The sync kept this device's price over one changed elsewhere and left a notice: the product
    // shows it until the user dismisses it, and a product without one shows none.
    void aSyncNoticeShowsUntilDismissed()
    {
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price"), QStringLiteral("12.5"));
        // Written out in full because addProduct can only make p-1.
        f.change(QStringLiteral("products"), QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-2', 'Rice', 3)"));
        const QString text = QStringLiteral("Also changed on another device — selling_price: your value 12.5 stands over 15.25");
        // The notice is stored under the record type and the id, and it must be there before the
        // screen opens to be found when the product is read.
        QVERIFY(test::result(SyncNotices::leave(QStringLiteral("product"), QStringLiteral("p-1"), text)));
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        auto *notice = screen->findChild<RecordSyncNotice *>();
        QVERIFY(notice);
        QCOMPARE(notice->text(), text);
        notice->dismissButton()->click();
        // The text goes as soon as the button is clicked, without waiting for the store.
        QCOMPARE(notice->text(), QString());
        // Removing the stored notice takes longer, so it is polled. Were it left behind, the
        // notice would be found again the next time the product is opened.
        QTRY_COMPARE(SyncNotices::of(QStringLiteral("product"), QStringLiteral("p-1")), std::nullopt);

        ProductDetailScreen *other = openDetail(f, QStringLiteral("p-2"));
        QVERIFY(other);
        // The notice widget exists for a product without a notice too, and only its text is empty.
        QCOMPARE(other->findChild<RecordSyncNotice *>()->text(), QString());
    }

    void theSupplierIsLookedUp()
    {
        CatalogueScreenFixture f;
        f.change(QStringLiteral("contacts"),
                 QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-1', 'Gulf Traders', 1)"));
        // The product names category c-1, but no such category is stored. Its line must still be
        // listed below, because an id is set.
        addProduct(f, QStringLiteral("selling_price, supplier_id, category_id"), QStringLiteral("1, 's-1', 'c-1'"));
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        // The name is looked up apart from the product, so it may arrive after the screen is
        // ready.
        QTRY_COMPARE(rowValue(screen, QStringLiteral("Supplier")), QStringLiteral("Gulf Traders"));
        // With both ids set this is the full card, and the supplier stands before the category.
        QCOMPARE(labels(screen), (QStringList{"Purchase Price", "Selling Price", "Tax", "Discount", "Supplier", "Category"}));
    }

    // A supplier hidden while its delete waits for the server is still the one the product names.
    void aSupplierWhoseDeleteWaitsKeepsItsName()
    {
        CatalogueScreenFixture f;
        // The row is still in the table with pending_deletion set, so the lookup by id must not
        // skip such rows the way a list of suppliers might.
        f.change(QStringLiteral("contacts"), QStringLiteral("INSERT INTO contacts (id, name, is_supplier, pending_deletion) "
                                                            "VALUES ('s-1', 'Gulf Traders', 1, 1)"));
        addProduct(f, QStringLiteral("selling_price, supplier_id"), QStringLiteral("1, 's-1'"));
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        QTRY_COMPARE(rowValue(screen, QStringLiteral("Supplier")), QStringLiteral("Gulf Traders"));
    }

    // In Arabic the header shows the Arabic name, or the name where the Arabic one is missing or
    // empty (as a pull may store it).
    void theHeaderShowsTheNameOfTheLanguage_data()
    {
        // The names are SQL text with their own quotes, which lets the table tell NULL from an
        // empty string. Both have to fall back to Tea.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("nameAr"); // as written in SQL
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << "en" << "'شاي'" << "Tea";
        QTest::newRow("Arabic") << "ar" << "'شاي'" << "شاي";
        QTest::newRow("Arabic, no Arabic name") << "ar" << "NULL" << "Tea";
        QTest::newRow("Arabic, an empty Arabic name") << "ar" << "''" << "Tea";
    }
    void theHeaderShowsTheNameOfTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, nameAr);
        QFETCH(QString, shown);
        CatalogueScreenFixture f(language);
        // The name is joined into the statement instead of bound, since a bound "NULL" would be
        // stored as a word.
        addProduct(f, QStringLiteral("selling_price, name_ar"), QStringLiteral("1, ") + nameAr);
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        QCOMPARE(screen->phase(), ProductDetailScreen::Phase::ready);
        QCOMPARE(screen->nameText(), shown);
    }

    void aMissingProduct_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::newRow("English") << "en" << "No data available";
        QTest::newRow("Arabic") << "ar" << "لا توجد بيانات";
    }
    void aMissingProduct()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        CatalogueScreenFixture f(language);
        // No product is stored at all, so the read finds nothing. The screen must then leave the
        // loading phase for one of its own, with a message in the language of the fixture.
        ProductDetailScreen *screen = openDetail(f, QStringLiteral("nowhere"));
        QVERIFY(screen);
        QCOMPARE(screen->phase(), ProductDetailScreen::Phase::missing);
        QCOMPARE(screen->messageText(), text);
    }

    // The first variant turns the button into the variants card once the product is read again.
    void theFirstVariantBringsTheVariantsCard()
    {
        // The product starts without has_variants, so it shows the button and no card. Saving the
        // sheet must change the product as well as add the variant, or the card would not appear.
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price, quantity"), QStringLiteral("5, 8"));
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen);
        QVERIFY(screen->manageVariantsButton());
        QVERIFY(!screen->variantsSection());
        screen->manageVariantsButton()->click();
        VariantEditSheet *sheet = f.waitFor<VariantEditSheet>();
        QVERIFY(sheet);
        // Opened from the button, the sheet has no variant to change and adds one.
        QVERIFY(!sheet->isEdit());
        sheet->nameField()->setText(QStringLiteral("Large"));
        sheet->sellingPriceField()->setText(QStringLiteral("7.5"));
        // A stock with a fraction, so that what the tile shows (2) and what is stored (2.9) can be
        // told apart further down.
        sheet->quantityField()->setText(QStringLiteral("2.9"));
        sheet->saveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Variant created"));
        // The toast can come before the product has been read again, so the card gets a wait of
        // its own. It replaces the button; the two are not shown together.
        QTRY_VERIFY(screen->variantsSection() != nullptr);
        QVERIFY(!screen->manageVariantsButton());
        QVERIFY(screen->showsVariantsMark());
        ProductVariantsSection *section = screen->variantsSection();
        // The card loads its variants after it is built, so the tiles are looked at only once it
        // shows the list.
        QTRY_COMPARE(section->face(), ProductVariantsSection::Face::list);
        QCOMPARE(section->tiles().size(), 1);
        ProductVariantTile *tile = section->tiles().front();
        QCOMPARE(tile->priceText(), QStringLiteral("7.50"));
        QCOMPARE(tile->quantityText(), QStringLiteral("2")); // 2.9 truncated
        QCOMPARE(tile->stockState(), ProductStockState::inStock); // a level below 1 is never low
        // The store holds a single variant, so the query needs no condition.
        QCOMPARE(f.value(QStringLiteral("SELECT quantity FROM product_variants")), QStringLiteral("2.9"));
    }

    // A variant's decimal stock shows as stored and, when the field is left alone, stays so.
    void aVariantsStockUntouchedStaysAsStored()
    {
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price, has_variants"), QStringLiteral("5, 1"));
        // The variant has no code, so its tile falls back to the barcode as the subtitle. The
        // stock of 2.5 is under the level of 3, which makes it low.
        f.change(QStringLiteral("product_variants"),
                 QStringLiteral("INSERT INTO product_variants (id, product_id, name, code, barcode, selling_price, quantity, "
                                "reorder_level) VALUES ('v-1', 'p-1', 'Small', NULL, '628100', 4, 2.5, 3)"));
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen && screen->variantsSection());
        ProductVariantsSection *section = screen->variantsSection();
        QTRY_COMPARE(section->tiles().size(), 1);
        QCOMPARE(section->tiles().front()->subtitleText(), QStringLiteral("628100"));
        QCOMPARE(section->tiles().front()->stockState(), ProductStockState::low);
        section->tiles().front()->tap();
        VariantEditSheet *sheet = f.waitFor<VariantEditSheet>();
        QVERIFY(sheet && sheet->isEdit());
        // The stock field is filled with the stored fraction, not with the truncated number of the
        // tile. The price, in contrast, is written with two decimals.
        QCOMPARE(sheet->quantityField()->text(), QStringLiteral("2.5"));
        QCOMPARE(sheet->sellingPriceField()->text(), QStringLiteral("4.00"));
        // Only the name is changed. If the save took the stock from a truncated number, the row
        // would read "Small box|2" below.
        sheet->nameField()->setText(QStringLiteral("Small box"));
        sheet->saveButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Variant updated"));
        QCOMPARE(f.value(QStringLiteral("SELECT name || '|' || quantity FROM product_variants")), QStringLiteral("Small box|2.5"));
        // The save reads the product again, which builds the body, and with it the card, anew.
        QTRY_VERIFY(screen->variantsSection() && !screen->variantsSection()->tiles().isEmpty()
                    && screen->variantsSection()->tiles().front()->variant().name == QLatin1String("Small box"));
    }

    // Two lines of 1.5 make 3 sold, where truncating each line first would give 1 + 1 = 2. The
    // revenue is 3 × 3 = 9.00.
    void salesTotalsTruncateTheSumNotEachLine()
    {
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price"), QStringLiteral("3"));
        addSales(f, {1.5, 1.5});
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen && screen->activityTabs());
        ProductHistoryTab *sales = screen->activityTabs()->tab(ProductHistoryTab::Kind::sales);
        QTRY_COMPARE(sales->face(), ProductHistoryTab::Face::table);
        QCOMPARE(sales->summaryTexts(), (QStringList{"Total Sold: 3", "Total Revenue: 9.00"}));
        QCOMPARE(sales->headerTexts(), (QStringList{"Date", "Quantity", "Price", "Total"}));
        QCOMPARE(sales->rows().size(), 2);
        // On a row the quantity 1.5 is cut to 1, but the total still uses the full quantity: 1.5 ×
        // 3 = 4.50, not 3.00.
        const QStringList cells = sales->rows().front()->cells();
        QCOMPARE(cells.mid(1), (QStringList{"1", "3.00", "4.50"}));
        // The date is only checked to be there, because its text may depend on the time zone: the
        // moment is 22:13 UTC, which is already the next day a few hours further east.
        QVERIFY(!cells.front().isEmpty());

        // No purchase was stored, so this tab ends on its message and not on an empty table.
        ProductHistoryTab *purchases = screen->activityTabs()->tab(ProductHistoryTab::Kind::purchases);
        QTRY_COMPARE(purchases->face(), ProductHistoryTab::Face::empty);
        QCOMPARE(purchases->messageText(), QStringLiteral("No transactions found"));
    }

    // A line's total is the exact product rounded once: 3 at 3.335 is 10.01, on the row and in the
    // sum, where the binary product (10.004999…) reads 10.00.
    void lineTotalsRoundTheExactProduct_data()
    {
        // The flag picks which tables are filled and which tab is read. Exactly, 3 × 3.335 is
        // 10.005, and the half cent is rounded up.
        QTest::addColumn<bool>("purchase");
        QTest::addColumn<QStringList>("summary");
        QTest::newRow("sale") << false << QStringList{"Total Sold: 3", "Total Revenue: 10.01"};
        QTest::newRow("purchase") << true << QStringList{"Total Purchased: 3", "Total: 10.01"};
    }
    void lineTotalsRoundTheExactProduct()
    {
        QFETCH(bool, purchase);
        QFETCH(QStringList, summary);
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price"), QStringLiteral("3"));
        if (purchase) {
            // The purchase line stores a total of its own, 10.01, next to the quantity and the
            // unit price. The sale line below stores only a quantity and a price.
            f.exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount, created_at) "
                                  "VALUES ('po-1', 'PO-1', 's-1', 'approved', 1700000000, 10.01, 1700000000)"));
            f.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total) "
                                  "VALUES ('poi-1', 'po-1', 'p-1', 3, 3.335, 10.01)"));
        } else {
            f.exec(QStringLiteral("INSERT INTO orders (id, order_amount, created_at) VALUES ('o-1', 10.01, 1700000000)"));
            f.exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                                  "VALUES ('l-1', 'o-1', 'p-1', 'Tea', 3, 3.335)"));
        }
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen && screen->activityTabs());
        // Both tabs are the same type, so one set of checks serves sales and purchases, and only
        // the kind differs.
        ProductHistoryTab *tab =
            screen->activityTabs()->tab(purchase ? ProductHistoryTab::Kind::purchases : ProductHistoryTab::Kind::sales);
        QTRY_COMPARE(tab->face(), ProductHistoryTab::Face::table);
        QCOMPARE(tab->rows().size(), 1);
        // The line total is the last cell on both tabs, and with a single line the summary must
        // show the same amount.
        QCOMPARE(tab->rows().front()->cells().last(), QStringLiteral("10.01"));
        QCOMPARE(tab->summaryTexts(), summary);
    }

    // The text is cut towards zero, but the sign and the colour follow the exact variance. So -0.5
    // reads "0" in the danger colour, while a true zero reads "+0" in the normal one.
    void stockTakeVariance_data()
    {
        QTest::addColumn<double>("variance");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("colour"); // 0 normal, 1 primary, -1 danger
        QTest::newRow("none") << 0.0 << "+0" << 0;
        QTest::newRow("half short") << -0.5 << "0" << -1;
        QTest::newRow("over") << 2.7 << "+2" << 1;
        QTest::newRow("short") << -3.0 << "-3" << -1;
    }
    void stockTakeVariance()
    {
        QFETCH(double, variance);
        QFETCH(QString, text);
        QFETCH(int, colour);
        CatalogueScreenFixture f;
        addProduct(f, QStringLiteral("selling_price"), QStringLiteral("3"));
        f.exec(QStringLiteral("INSERT INTO stock_takes (id, reference, date, created_at) VALUES ('st-1', 'ST-1', 1700000000, 1700000000)"));
        // The stored variance is 0 in every row, while the count is 10 plus the wanted difference.
        // The tab therefore has to work it out: for 2.7 it is 12.7 - 10, shown as +2.
        f.exec(QStringLiteral("INSERT INTO stock_take_items (id, stock_take_id, product_id, product_name, system_quantity, "
                              "counted_quantity, variance) VALUES ('sl-1', 'st-1', 'p-1', 'Tea', 10, 10 + ?, 0)"),
               {variance});
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen && screen->activityTabs());
        ProductHistoryTab *takes = screen->activityTabs()->tab(ProductHistoryTab::Kind::stockTakes);
        QTRY_COMPARE(takes->face(), ProductHistoryTab::Face::table);
        // Stock takes have no totals above the table, unlike sales and purchases.
        QVERIFY(takes->summaryTexts().isEmpty());
        QCOMPARE(takes->headerTexts(), (QStringList{"Date", "System Qty", "Counted Qty", "Variance"}));
        QCOMPARE(takes->rows().size(), 1);
        QCOMPARE(takes->rows().front()->cells().last(), text);
        QCOMPARE(takes->rows().front()->cells().at(1), QStringLiteral("10"));
        const KitColors k = kit::colors(screen);
        // Maps the sign in the table to a theme colour: above 0 primary, below 0 danger, 0 the
        // plain text colour.
        QCOMPARE(takes->rows().front()->lastCellColor(), colour > 0 ? k.primary : colour < 0 ? k.danger : k.text);
    }

    // Takes screenshots of a fully filled screen, once per language. The checks in it mostly make
    // sure that the parts have loaded before a picture is taken.
    void pictures_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void pictures()
    {
        QFETCH(QString, language);
        CatalogueScreenFixture f(language, 1100, 1400);
        f.change(QStringLiteral("categories"),
                 QStringLiteral("INSERT INTO categories (id, name, name_ar) VALUES ('c-1', 'Drinks', 'مشروبات')"));
        f.change(QStringLiteral("contacts"),
                 QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-1', 'Gulf Traders', 1)"));
        // A warehouse name is stored as JSON with one entry per language, unlike categories and
        // products, which have a second name column.
        f.change(QStringLiteral("warehouses"),
                 QStringLiteral("INSERT INTO warehouses (id, name, code, is_default) VALUES "
                                "('w-1', '{\"en\":\"Main store\",\"ar\":\"المستودع الرئيسي\"}', 'W1', 1), "
                                "('w-2', '{\"en\":\"Airport kiosk\",\"ar\":\"كشك المطار\"}', 'W2', 0)"));
        // The two stocks add up to the product's own quantity, 30 + 12.5 = 42.5, so the numbers in
        // the picture agree.
        f.change(QStringLiteral("warehouse_stocks"),
                 QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES "
                                "('ws-1', 'w-1', 'p-1', 30), ('ws-2', 'w-2', 'p-1', 12.5)"));
        f.change(QStringLiteral("products"),
                 QStringLiteral("INSERT INTO products (id, name, name_ar, code, selling_price, purchase_price, quantity, tax, "
                                "discount, discount_type, has_variants, category_id, supplier_id) VALUES "
                                "('p-1', 'Green Tea', 'شاي أخضر', '6281000001', 12.5, 8, 42.5, 15, 10, 'percent', 1, 'c-1', 's-1')"));
        // One variant is above its level, one below it and one has no stock, so the picture has a
        // different stock on each tile. The last one has no code or barcode either.
        f.change(QStringLiteral("product_variants"),
                 QStringLiteral("INSERT INTO product_variants (id, product_id, name, code, selling_price, quantity, reorder_level) "
                                "VALUES ('v-1', 'p-1', 'Box of 20', 'GT-20', 12.5, 30, 5), "
                                "('v-2', 'p-1', 'Box of 50', 'GT-50', 27, 2, 5), ('v-3', 'p-1', 'Loose 250 g', NULL, 18, 0, 0)"));
        addSales(f, {2, 1.5, 4});
        f.exec(QStringLiteral("INSERT INTO stock_takes (id, reference, date, created_at) VALUES ('st-1', 'ST-1', 1700000000, 1700000000)"));
        f.exec(QStringLiteral("INSERT INTO stock_take_items (id, stock_take_id, product_id, product_name, system_quantity, "
                              "counted_quantity, variance) VALUES ('sl-1', 'st-1', 'p-1', 'Tea', 44, 42.5, -1.5)"));
        ProductDetailScreen *screen = openDetail(f);
        QVERIFY(screen && screen->variantsSection());
        // The variants, the warehouse breakdown and the sales load separately, so each is waited
        // for. Without these waits a picture could catch a card still empty.
        QTRY_COMPARE(screen->variantsSection()->tiles().size(), 3);
        QTRY_VERIFY(screen->breakdownCard()->hasContent());
        QTRY_COMPARE(screen->activityTabs()->tab(ProductHistoryTab::Kind::sales)->face(), ProductHistoryTab::Face::table);
        test::settle(3);
        f.screenshot(QStringLiteral("product-detail-") + language);
        // Switches to the stock takes for the second picture.
        screen->activityTabs()->tabBar()->setCurrentIndex(2);
        test::settle(2);
        f.screenshot(QStringLiteral("product-detail-stock-takes-") + language);

        screen->variantsSection()->tiles().at(1)->tap();
        VariantEditSheet *sheet = f.waitFor<VariantEditSheet>();
        QVERIFY(sheet);
        // The sheet can exist before it is fully on screen, so the picture waits for that.
        f.waitUntilShown(sheet);
        f.screenshot(QStringLiteral("variant-sheet-") + language);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this .cpp; without it
// the meta-object code that Qt Test uses to find the slots would be missing.
VELMORA_TEST_MAIN(ProductDetailScreenTest)
#include "tst_product_detail_screen.moc"
