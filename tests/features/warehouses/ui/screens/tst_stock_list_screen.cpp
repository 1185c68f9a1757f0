// The stock list in the signed-in shell: the figures, the badges against the low-stock threshold,
// the low-stock switch, search and order, the variant cards, and the adjustment sheet with what the
// store answers.
#include "features/warehouses/providers/stock_providers.h"
#include "features/warehouses/ui/screens/stock_list_screen.h"
#include "features/warehouses/ui/widgets/action_menu.h"
#include "features/warehouses/ui/widgets/stock_adjustment_sheet.h"
#include "features/warehouses/ui/widgets/stock_cards.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_line_edit.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "features/warehouses/ui/stock_ui_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace velmora;
using test::StockSession;

namespace {

// Keeps the order of the list, so a comparison checks the sorting too. It takes the plain name and
// not the Arabic one, so the expected lists are the same in both languages.
QStringList names(const std::vector<Product> &products)
{
    QStringList out;
    for (const Product &p : products)
        out << p.name;
    return out;
}

// Searches only the cards the grid has built, so a product scrolled out of reach gives null, as
// does a card of another type. The match is on the product's name and not on the text shown, so it
// works in Arabic as well.
template <typename Card> Card *cardFor(StockListScreen *screen, const QString &name)
{
    for (int index : screen->grid()->builtIndexes())
        if (auto *card = qobject_cast<Card *>(screen->grid()->itemWidget(index)); card && card->product().name == name)
            return card;
    return nullptr;
}

// Four products around a threshold of 10, one of them inactive, and one with variants.
void stockAroundTheThreshold(StockSession &s)
{
    // Exactly at the threshold, which still counts as low. It is the only one of these products
    // with an Arabic name, which the language and search tests rely on.
    s.product(QStringLiteral("p-a"), QStringLiteral("Apricots"), 10, {.nameAr = QStringLiteral("مشمش"), .purchasePrice = 2});
    s.product(QStringLiteral("p-b"), QStringLiteral("Beans"), 15, {.purchasePrice = 3});
    // Just above twice the threshold, so its badge is ok. Its value of 31.5 brings the total to 20
    // + 45 + 31.5 = 96.5, which the summary shows as 97.
    s.product(QStringLiteral("p-c"), QStringLiteral("Cumin"), 21, {.purchasePrice = 1.5});
    // Inactive with only 2 in stock: if it were counted, the low-stock figure would be 3 and it
    // would lead the low list.
    s.product(QStringLiteral("p-d"), QStringLiteral("Dates"), 2, {.active = false});
    // Has no purchase price and so adds 0 to the value. The fraction in 7.9 tells cutting (7) from
    // rounding (8).
    s.product(QStringLiteral("p-e"), QStringLiteral("Elbow pasta"), 7.9, {.hasVariants = true});
}

// Clicks the product's card and waits for the sheet to appear in the window. Returns null if the
// card is not built or the sheet does not come in time, so callers check the result.
StockAdjustmentSheet *openSheet(StockSession &s, StockListScreen *screen, const QString &name)
{
    auto *card = cardFor<StockProductCard>(screen, name);
    if (!card)
        return nullptr;
    // Clicks near the top left corner of the card; without a position, mouseClick would hit its
    // centre.
    QTest::mouseClick(card->card(), Qt::LeftButton, {}, QPoint(30, 15));
    StockAdjustmentSheet *sheet = nullptr;
    (void)QTest::qWaitFor([&] { return (sheet = s.window()->findChild<StockAdjustmentSheet *>()) != nullptr; });
    return sheet;
}

} // namespace

class StockListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The two rows pair each language with one width, so both layout directions and both sizes are
    // covered in two runs.
    void figuresAndBadges_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("English, tablet") << "en" << 1100;
        QTest::newRow("Arabic, phone") << "ar" << 400;
    }
    void figuresAndBadges()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        const bool arabic = language == QLatin1String("ar");
        StockSession s(language, width, 800);
        stockAroundTheThreshold(s);
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QVERIFY(screen);
        // The rows arrive after the screen opens, so the list is polled. Dates is missing because
        // it is inactive, and the starting order is by name.
        QTRY_COMPARE(names(screen->products()), (QStringList{"Apricots", "Beans", "Cumin", "Elbow pasta"}));
        // 10 × 2 + 15 × 3 + 21 × 1.5 + 7.9 × 0; Apricots and the pasta are at or under 10.
        QTRY_COMPARE(screen->summaryValues(), (QStringList{"4", "97", "2"}));
        // Two products are low, so the figure is in the danger colour; with none low it takes the
        // available colour, as the empty catalogue shows.
        QCOMPARE(screen->lowStockValueColor(), ResponsiveContext(screen).theme()->kit.danger);
        QCOMPARE(screen->appBar()->title(), arabic ? QStringLiteral("إدارة المخزون") : QStringLiteral("Stock Management"));
        test::settle(2);

        auto *apricots = cardFor<StockProductCard>(screen, QStringLiteral("Apricots"));
        QVERIFY(apricots);
        // The card shows the Arabic name in an Arabic session, while product().name, used to find
        // the card, stays the same.
        QCOMPARE(apricots->nameText(), arabic ? QStringLiteral("مشمش") : QStringLiteral("Apricots"));
        QCOMPARE(apricots->detailTexts(), arabic ? (QStringList{"سعر الشراء: 2", "قيمة المخزون: 20"})
                                                 : (QStringList{"Purchase Price: 2", "Stock Value: 20"}));
        // The badge keeps one decimal even for a whole quantity, unlike the price and value texts
        // beside it.
        QCOMPARE(apricots->badgeText(), QStringLiteral("10.0"));
        QCOMPARE(apricots->badgeVariant(), VBadgeVariant::danger);
        // 15 lies above the threshold of 10 but not above twice that, so it is a warning.
        QCOMPARE(cardFor<StockProductCard>(screen, QStringLiteral("Beans"))->badgeVariant(), VBadgeVariant::warn);
        QCOMPARE(cardFor<StockProductCard>(screen, QStringLiteral("Cumin"))->badgeVariant(), VBadgeVariant::ok);
        // A product with variants shows its own quantity cut to a whole number and adjusts nothing.
        auto *pasta = cardFor<VariantStockCard>(screen, QStringLiteral("Elbow pasta"));
        QVERIFY(pasta);
        // 7.9 is cut to 7, not rounded to 8.
        QCOMPARE(pasta->summaryText(), arabic ? QStringLiteral("المتغيرات | الكمية في المخزون: 7")
                                              : QStringLiteral("Variants | Stock Quantity: 7"));
        QCOMPARE(screen->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        s.screenshot(QStringLiteral("stock-list-") + language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet")));

        QTest::mouseClick(screen->lowChip(), Qt::LeftButton);
        // The low list runs from the smallest quantity up, 7.9 before 10, where the order by name
        // would put Apricots first.
        QTRY_COMPARE(names(screen->products()), (QStringList{"Elbow pasta", "Apricots"}));
        QVERIFY(screen->lowChip()->isSelected());
        QVERIFY(!screen->allChip()->isSelected());
        s.screenshot(QStringLiteral("stock-list-low-") + language);
    }

    // A catalogue longer than a page: the list counts every product but holds only the pages it
    // has shown, and the last card, scrolled to, is built with its product.
    void aLongListIsReadAPageAtATime()
    {
        // The catalogue is three full pages and a last one of five rows, so reaching the end means
        // reading a page that is not full.
        StockSession s(QStringLiteral("en"), 1100, 800);
        const int products = 3 * kStockPageRows + 5;
        // Four digits with leading zeros make the order by name the same as the order by number:
        // "Item 0009" comes before "Item 0010". The last index is therefore the last card.
        for (int i = 0; i < products; ++i)
            s.product(QStringLiteral("p-%1").arg(i), QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')), 20, {.purchasePrice = 1});
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QVERIFY(screen);
        // The count covers the whole catalogue at once, while products() has only the first page
        // until the grid is scrolled.
        QTRY_COMPARE(screen->count(), products);
        QCOMPARE(screen->products().size(), size_t(kStockPageRows));
        // Each product is worth 20 × 1, so the total is 20 times their number, pages not yet read
        // included. None is low, as 20 is above the threshold.
        QTRY_COMPARE(screen->summaryValues(), (QStringList{QString::number(products), QString::number(20 * products), "0"}));
        screen->grid()->scrollToIndex(products - 1);
        const QString last = QStringLiteral("Item %1").arg(products - 1, 4, 10, QLatin1Char('0'));
        QVERIFY(QTest::qWaitFor([&] { return cardFor<StockProductCard>(screen, last) != nullptr; }));
        QVERIFY2(screen->products().size() <= size_t(4 * kStockPageRows), qPrintable(QString::number(screen->products().size())));
    }

    // The figures are read once the list has its rows: an empty list has them too.
    void emptyCatalogueHasItsFigures()
    {
        StockSession s;
        // The table has a row, but an inactive one, so the list is empty and its 4 in stock enters
        // none of the figures.
        s.product(QStringLiteral("p-off"), QStringLiteral("Switched off"), 4, {.active = false});
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->showsEmptyState());
        QTRY_COMPARE(screen->summaryValues(), (QStringList{"0", "0", "0"}));
        QCOMPARE(screen->lowStockValueColor(), ResponsiveContext(screen).theme()->kit.available);
        s.screenshot(QStringLiteral("stock-list-empty-en"));
    }

    // Up to the threshold the badge is danger, above it and up to twice the threshold it is warn,
    // beyond that ok. The rows sit on and next to both limits.
    void badgeColoursFollowTheThreshold_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<VBadgeVariant>("variant");
        QTest::newRow("at the threshold") << 10.0 << qint64(10) << VBadgeVariant::danger;
        QTest::newRow("below zero") << -2.0 << qint64(10) << VBadgeVariant::danger;
        QTest::newRow("just above") << 10.5 << qint64(10) << VBadgeVariant::warn;
        // The upper limit belongs to the warning: 20 is exactly 2 × 10 and still warns, 21 does
        // not.
        QTest::newRow("twice") << 20.0 << qint64(10) << VBadgeVariant::warn;
        QTest::newRow("above twice") << 21.0 << qint64(10) << VBadgeVariant::ok;
        QTest::newRow("threshold 0, none left") << 0.0 << qint64(0) << VBadgeVariant::danger;
        // With a threshold of 0, twice the threshold is 0 as well, so no quantity can warn: 0 is
        // danger and 1 is already ok.
        QTest::newRow("threshold 0, one left") << 1.0 << qint64(0) << VBadgeVariant::ok;
    }
    void badgeColoursFollowTheThreshold()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, threshold);
        QFETCH(VBadgeVariant, variant);
        QCOMPARE(stockBadgeVariant(quantity, threshold), variant);
    }

    // A card's stock value is the exact product of price and stock, rounded once to whole units.
    void stockValueIsTheExactProduct_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("text");
        // In binary 4.1 lies slightly below 4.10, and multiplying plain doubles gives just under
        // 61.5, which would round to 61. The expected 62 needs the decimal product, 61.50.
        QTest::newRow("15 at 4.10 is 61.50") << 4.1 << 15.0 << "62";
        // The same trap with another price: 0.58 × 25 in doubles falls just short of 14.5 and
        // would give 14 instead of 15.
        QTest::newRow("25 at 0.58 is 14.50") << 0.58 << 25.0 << "15";
        QTest::newRow("a whole value") << 2.0 << 10.0 << "20";
        QTest::newRow("a stock below zero") << 5.0 << -2.0 << "-10";
        QTest::newRow("less than half of one") << 0.3 << 1.0 << "0";
    }
    void stockValueIsTheExactProduct()
    {
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(QString, text);
        QCOMPARE(stockValueText(price, quantity), text);
    }

    // Unlike a product's badge, a variant's is danger only when nothing is left. Being at its
    // reorder level is just a warning, and there is no second band at twice the level.
    void variantBadgesFollowTheirReorderLevel_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<qint64>("reorderLevel");
        QTest::addColumn<VBadgeVariant>("variant");
        QTest::newRow("none left") << 0.0 << qint64(0) << VBadgeVariant::danger;
        QTest::newRow("at its level") << 3.0 << qint64(3) << VBadgeVariant::warn;
        QTest::newRow("above its level") << 4.0 << qint64(3) << VBadgeVariant::ok;
        // A level of 0 never warns: with 1 left the quantity is above it, and with 0 left danger
        // comes first.
        QTest::newRow("no level") << 1.0 << qint64(0) << VBadgeVariant::ok;
    }
    void variantBadgesFollowTheirReorderLevel()
    {
        QFETCH(double, quantity);
        QFETCH(qint64, reorderLevel);
        QFETCH(VBadgeVariant, variant);
        QCOMPARE(variantBadgeVariant(quantity, reorderLevel), variant);
    }

    // Sets a search and an order while the low list is shown, checks that neither touches it, then
    // goes back to the full list to see which of them still holds.
    void lowStockIgnoresSearchAndSort()
    {
        StockSession s;
        stockAroundTheThreshold(s);
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QTRY_COMPARE(screen->products().size(), size_t(4));

        // The search runs as typed, over name, code and Arabic name.
        screen->setSearching(true);
        QVERIFY(screen->searchField()->isVisible());
        // The search field takes the place of the title, so the two are not visible together.
        QVERIFY(!screen->appBar()->titleLabel()->isVisible());
        // The letters are put in one by one to run the search on each change. The session is in
        // English, yet the match is on the Arabic name, which only Apricots has.
        screen->searchField()->insert(QStringLiteral("م"));
        screen->searchField()->insert(QStringLiteral("ش"));
        QTRY_COMPARE(names(screen->products()), QStringList{"Apricots"});
        s.screenshot(QStringLiteral("stock-list-search-en"));

        QTest::mouseClick(screen->lowChip(), Qt::LeftButton);
        // The search text is still set, and Elbow pasta does not match it; its presence shows that
        // the low list leaves the search aside.
        QTRY_COMPARE(names(screen->products()), (QStringList{"Elbow pasta", "Apricots"}));
        s.scope().notifier(stockSortProvider)->set(StockSort::quantityDesc);
        // The next check expects no change and looks only once, so a wrong reordering is first
        // given time to appear.
        test::settle(2);
        QCOMPARE(names(screen->products()), (QStringList{"Elbow pasta", "Apricots"}));

        // Closing the search clears it.
        QTest::mouseClick(screen->allChip(), Qt::LeftButton);
        screen->setSearching(false);
        QCOMPARE(s.scope().read(stockSearchProvider), QString());
        // The order chosen during the low list was kept and applies now: 21, 15, 10, 7.9. All four
        // are back because the search is empty.
        QTRY_COMPARE(names(screen->products()), (QStringList{"Cumin", "Beans", "Apricots", "Elbow pasta"}));
    }

    void sortMenuSetsTheOrder()
    {
        StockSession s;
        stockAroundTheThreshold(s);
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QTRY_COMPARE(screen->products().size(), size_t(4));
        QTest::mouseClick(screen->sortButton(), Qt::LeftButton);
        ActionMenu *menu = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (menu = ActionMenu::current(s.window())) != nullptr; }));
        QStringList texts;
        for (const auto &e : menu->entries())
            texts << e.text;
        // The order of the entries matters below, where one is chosen by its index.
        QCOMPARE(texts, (QStringList{"Name (A-Z)", "Quantity ↑", "Quantity ↓", "Stock Value ↓"}));
        // Waits until the menu has opened fully, so the screenshot does not catch it halfway.
        QVERIFY(QTest::qWaitFor([&] { return menu->progress() == 1.0; }));
        s.screenshot(QStringLiteral("stock-list-sort-en"));
        // Index 3, counted from 0, is "Stock Value ↓".
        menu->choose(3);
        QTRY_COMPARE(s.scope().read(stockSortProvider), StockSort::valueDesc);
        // 45, 31.5, 20, 0.
        QTRY_COMPARE(names(screen->products()), (QStringList{"Beans", "Cumin", "Apricots", "Elbow pasta"}));
    }

    void variantCardListsItsVariants()
    {
        StockSession s;
        stockAroundTheThreshold(s);
        // Marked as having variants but given none, for the empty message at the end of the test.
        s.product(QStringLiteral("p-f"), QStringLiteral("Flour"), 0, {.hasVariants = true});
        // Adds a variant to Elbow pasta, p-e; the caller gives the id, the name and whichever
        // other columns matter.
        auto insertVariant = [&](const char *id, const char *name, ProductVariantsCompanion rest) {
            test::result(s.db->into(s.db->productVariants()).insert(ProductVariantsCompanion::insert(id, "p-e", name, rest)));
        };
        insertVariant("v-1", "Small", {.code = QStringLiteral("EP-S"), .purchasePrice = 2, .quantity = 3.6, .reorderLevel = 5, .sortOrder = 1});
        insertVariant("v-2", "Large", {.purchasePrice = 4, .quantity = 0, .sortOrder = 2});
        // Inactive, so it must not show up among the rows, although it has the largest quantity.
        insertVariant("v-3", "Gone", {.quantity = 9, .active = false, .sortOrder = 3});
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QTRY_COMPARE(screen->products().size(), size_t(5));
        test::settle(2);
        auto *pasta = cardFor<VariantStockCard>(screen, QStringLiteral("Elbow pasta"));
        QVERIFY(pasta);
        QVERIFY(!pasta->isExpanded());
        // The click goes to the head of the card, the part that opens and closes it.
        QTest::mouseClick(pasta->findChild<QWidget *>(QStringLiteral("variantCardHead")), Qt::LeftButton, {}, QPoint(30, 10));
        QVERIFY(pasta->isExpanded());
        // The fields are name, code, stock value, quantity and badge. For Small the value is 2 ×
        // 3.6 = 7.2, shown as 7, so it uses the full quantity, while the quantity itself is cut to
        // 3. It warns because 3.6 is under its level of 5. Large has no code, which leaves that
        // field empty.
        QTRY_COMPARE(pasta->variantRows(), (QStringList{"Small|EP-S|7|3|VBadgeVariant.warn", "Large||0|0|VBadgeVariant.danger"}));
        // Not adjustable from here.
        QVERIFY(!s.window()->findChild<StockAdjustmentSheet *>());
        test::settle(2);
        s.screenshot(QStringLiteral("stock-list-variants-en"));

        auto *flour = cardFor<VariantStockCard>(screen, QStringLiteral("Flour"));
        QVERIFY(flour);
        flour->setExpanded(true);
        // An opened card with no variants says so, but only once its variants have been read,
        // hence the polling.
        QTRY_VERIFY(flour->showsNoVariants());
    }

    // An empty or zero amount does nothing; the store's refusals each read their own way; a change
    // the store finds unusually large is stored once confirmed.
    void adjustmentSheetSaves_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("increase");
        QTest::addColumn<int>("answer"); // to the large-change question: -1 none asked, 0 cancel, 1 confirm
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "" << true << -1 << "" << "5";
        QTest::newRow("zero") << "0" << true << -1 << "" << "5";
        QTest::newRow("increase") << "3" << true << -1 << "Stock adjusted successfully" << "8";
        // Taking away exactly what is there is allowed: 5 - 5 = 0.
        QTest::newRow("down to zero") << "5" << false << -1 << "Stock adjusted successfully" << "0";
        // 5 - 6 would be -1, so the store refuses, a message tells the user and the stock stays at
        // 5.
        QTest::newRow("below zero") << "6" << false << -1 << "Cannot decrease stock below zero" << "5";
        // The question comes first and the change is stored only after the yes: 5 + 501 = 506.
        QTest::newRow("too large, confirmed") << "501" << true << 1 << "Stock adjusted successfully" << "506";
        QTest::newRow("too large, cancelled") << "501" << true << 0 << "" << "5";
    }
    void adjustmentSheetSaves()
    {
        QFETCH(QString, amount);
        QFETCH(bool, increase);
        QFETCH(int, answer);
        QFETCH(QString, toast);
        QFETCH(QString, stored);
        StockSession s;
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 5);
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QTRY_COMPARE(screen->products().size(), size_t(1));
        test::settle(2);
        StockAdjustmentSheet *sheet = openSheet(s, screen, QStringLiteral("Tea"));
        QVERIFY(sheet);
        // A stored change closes the sheet and may delete it. The guarded pointer then turns null,
        // where the plain one would dangle.
        const QPointer<StockAdjustmentSheet> held(sheet);
        QCOMPARE(sheet->currentStockText(), QStringLiteral("Current Stock: 5.0"));
        QCOMPARE(sheet->amountField()->text(), QStringLiteral("1"));
        sheet->amountField()->setText(amount);
        sheet->setIncrease(increase);
        sheet->reasonBox()->setCurrentIndex(3);
        // Setting the index from code does not make a combo box emit activated, which Qt sends for
        // a choice by the user, so the test emits it itself.
        emit sheet->reasonBox()->activated(3);
        // The spaces around the note are there to be trimmed: the payload checked below holds
        // "counted again" without them.
        sheet->noteField()->setText(QStringLiteral("  counted again  "));
        // The save is kept and not waited for yet, because with a large amount it cannot end
        // before the question is answered.
        auto saving = sheet->save();
        if (answer >= 0) {
            VConfirmDialog *dialog = s.dialog();
            QVERIFY(dialog);
            QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Adding 501 to the 5 in stock of Tea is unusually large. Save it anyway?"));
            s.screenshot(QStringLiteral("stock-adjust-too-large-en"));
            QVERIFY(s.answer(answer == 1));
        }
        // Must come after the answer and before the database is read, or the checks could run
        // ahead of the write.
        test::finish(std::move(saving));
        if (!toast.isEmpty())
            QVERIFY(s.waitForToast(toast));
        QCOMPARE(s.value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-tea'")), stored);
        const bool changed = stored != QLatin1String("5");
        // A stored change puts exactly one entry in the sync queue; an ignored, refused or
        // cancelled one leaves the queue empty.
        QCOMPARE(s.value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'stock_adjustment'")),
                 changed ? QStringLiteral("1") : QStringLiteral("0"));
        if (changed) {
            // Joins the reason and the note from the JSON payload into one text. Entry 3 of the
            // reason box is stored as "correction".
            QCOMPARE(s.value(QStringLiteral("SELECT json_extract(payload, '$.reason') || '|' || json_extract(payload, '$.notes') "
                                            "FROM sync_queue WHERE entity_type = 'stock_adjustment'")),
                     QStringLiteral("correction|counted again"));
            // The figures are read again.
            QTRY_COMPARE(screen->summaryValues().value(0), QStringLiteral("1"));
        }
        // Only a stored change closes the sheet; a closed one may be gone already.
        if (changed) {
            // Three states count as closed: the sheet is deleted, it is no longer in a modal
            // layer, or its layer has finished. The order of the tests keeps a null pointer from
            // being used.
            QVERIFY(!held || !VModalLayer::of(held) || VModalLayer::of(held)->isFinished());
        } else {
            // After a refusal, a cancel or an amount that does nothing, the sheet stays open so
            // the user can correct the entry.
            QVERIFY(held);
            QVERIFY(!VModalLayer::of(held)->isFinished());
        }
    }

    // The question before an unusually large change is put to the user in the user's language,
    // not in the words the store logs.
    void largeChangeIsAskedInTheUsersWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("increase");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("question");
        QTest::newRow("English, up") << "en" << true << "1500" << "Adding 1500 to the 2000 in stock of Tea is unusually large. Save it anyway?";
        // 2000 - 1500 leaves 500, so the refusal for going below zero does not get in the way and
        // the question is reached in this direction too.
        QTest::newRow("English, down") << "en" << false << "1500" << "Taking 1500 off the 2000 in stock of Tea is unusually large. Save it anyway?";
        QTest::newRow("Arabic, up") << "ar" << true << "1500"
                                    << "إضافة 1500 إلى المخزون الحالي (2000) من شاي كبيرة بشكل غير معتاد. هل تريد الحفظ على أي حال؟";
        QTest::newRow("Arabic, down") << "ar" << false << "1500"
                                      << "خصم 1500 من المخزون الحالي (2000) من شاي كبير بشكل غير معتاد. هل تريد الحفظ على أي حال؟";
    }
    void largeChangeIsAskedInTheUsersWords()
    {
        QFETCH(QString, language);
        QFETCH(bool, increase);
        QFETCH(QString, amount);
        QFETCH(QString, question);
        StockSession s(language);
        // With both names set, the question shows which one is used: the Arabic wording must carry
        // the Arabic name.
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2000, {.nameAr = QStringLiteral("شاي")});
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QTRY_COMPARE(screen->products().size(), size_t(1));
        test::settle(2);
        StockAdjustmentSheet *sheet = openSheet(s, screen, QStringLiteral("Tea"));
        QVERIFY(sheet);
        sheet->amountField()->setText(amount);
        sheet->setIncrease(increase);
        auto saving = sheet->save();
        VConfirmDialog *dialog = s.dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->bodyText()->text(), question);
        s.screenshot(QStringLiteral("stock-adjust-too-large-") + language);
        // Answering no ends the pending save without a write, which the unchanged 2000 confirms
        // below.
        QVERIFY(s.answer(false));
        test::finish(std::move(saving));
        QCOMPARE(s.value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-tea'")), QStringLiteral("2000"));
    }

    // The sheet is opened on a product that exists, and the product is deleted before saving, so
    // the store no longer finds it when the change arrives.
    void adjustingAProductGoneSaysSo()
    {
        StockSession s(QStringLiteral("ar"));
        s.product(QStringLiteral("p-tea"), QStringLiteral("Tea"), 5, {.nameAr = QStringLiteral("شاي")});
        auto *screen = s.open<StockListScreen>(QStringLiteral("/stock"));
        QTRY_COMPARE(screen->products().size(), size_t(1));
        test::settle(2);
        StockAdjustmentSheet *sheet = openSheet(s, screen, QStringLiteral("Tea"));
        QVERIFY(sheet);
        test::settle();
        s.screenshot(QStringLiteral("stock-adjust-sheet-ar"));
        s.exec(QStringLiteral("DELETE FROM products WHERE id = 'p-tea'"));
        // The amount is left as the sheet filled it in, which is 1 and not zero, so the save does
        // go as far as the store.
        test::finish(sheet->save());
        // The wait gives back the kind of the toast, so one comparison checks both that the
        // message came and that it is shown as an error.
        QCOMPARE(s.waitForToast(QStringLiteral("المنتج غير موجود")), std::optional(VToastKind::danger));
        // The failed save leaves the sheet open, which is why the plain pointer can still be used
        // here.
        QVERIFY(!VModalLayer::of(sheet)->isFinished());
    }
};

VELMORA_TEST_MAIN(StockListScreenTest)
#include "tst_stock_list_screen.moc"
