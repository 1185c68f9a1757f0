// A whole sale at the counter, offscreen: search, add, change a line, remove one, check out in
// cash and read the order number; the sync engine is held back while the sale is recorded and
// runs again afterwards, also when the sale fails.
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/router/ui/router_view.h"
#include "core/sync/engine/sync_engine.h"
#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_provider.h"
#include "features/pos/providers/pos_catalogue_provider.h"
#include "features/pos/ui/screens/pos_screen.h"
#include "features/pos/ui/widgets/cart_panel.h"
#include "features/pos/ui/widgets/checkout_sheet.h"
#include "features/pos/ui/widgets/customer_picker.h"
#include "features/pos/ui/widgets/payment_method_selector.h"
#include "features/pos/ui/widgets/anchored_menu.h"
#include "features/pos/ui/widgets/product_picture.h"
#include "features/pos/ui/widgets/variant_selection_sheet.h"
#include "features/currency/providers/currency_providers.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "features/warehouses/ui/widgets/choice_sheet.h"
#include "features/warehouses/ui/widgets/device_warehouse_chip.h"
#include "core/platform/image_loader.h"
#include "support/fake_tenant_server.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/drawn_text.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/png_image.h"
#include "support/test_main.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QLineEdit>
#include <QTest>

using namespace velmora;
using test::SessionFixture;

using OptionalId = std::optional<QString>;
using MenuEntries = QList<QPair<QString, bool>>;

namespace {

// The monitor is switched offline before it is handed over, so no provider sees it online first.
// Each call makes a new one, and sessions share no state.
std::shared_ptr<ConnectivityMonitor> offline()
{
    auto monitor = std::make_shared<ConnectivityMonitor>();
    monitor->setOnline(false);
    return monitor;
}

// Nothing leaves the machine: the device is offline, so sales are queued, not sent.
SessionFixture::Options session(const QString &language, int width, int height = 800)
{
    return {.language = language, .width = width, .height = height,
            .overrides = {connectivityMonitorProvider.overrideWithValue(offline())}};
}

// The numbers expected in the tests rest on these rows. There are five products, four of them in
// stock (Bread has 0). Drinks holds three counting its subcategory, and Hot drinks two: tea and
// coffee.
void fill(SessionFixture &f)
{
    auto db = f.scope().read(appDatabaseProvider);
    test::result(db->into(db->categories()).insert(CategoriesCompanion::insert("c-drinks", "Drinks", {.nameAr = QStringLiteral("مشروبات")})));
    test::result(db->into(db->categories()).insert(CategoriesCompanion::insert("c-food", "Food", {.nameAr = QStringLiteral("طعام")})));
    test::result(db->into(db->categories())
                     .insert(CategoriesCompanion::insert("c-hot", "Hot drinks", {.nameAr = QStringLiteral("مشروبات ساخنة"), .parentId = QStringLiteral("c-drinks")})));
    const struct {
        const char *id, *name, *nameAr, *code, *category;
        double price, qty;
    } products[] = {
        {"p-tea", "Green Tea", "شاي أخضر", "TEA-1", "c-hot", 12.5, 20},
        {"p-coffee", "Arabic Coffee", "قهوة عربية", "COF-1", "c-hot", 18, 10},
        {"p-water", "Water 500ml", "ماء", "6281000000017", "c-drinks", 2, 100},
        {"p-bread", "Bread", "خبز", "BRD-1", "c-food", 3, 0},
        {"p-dates", "Dates Box", "علبة تمر", "DAT-1", "c-food", 45, 4},
    };
    for (const auto &p : products)
        test::result(db->into(db->products())
                         .insert(ProductsCompanion::insert(QString::fromUtf8(p.id), QString::fromUtf8(p.name), p.price,
                                                           {.nameAr = QString::fromUtf8(p.nameAr), .code = QString::fromUtf8(p.code),
                                                            .quantity = p.qty, .categoryId = QString::fromUtf8(p.category)})));
    // The name and the customer flag are what the default cash customer lookup goes by, so the
    // checkout fills in k-cash by itself.
    test::result(db->into(db->contacts())
                     .insert(ContactsCompanion::insert("k-cash", "Cash Customer", {.isCustomer = true})));
    test::result(db->into(db->contacts())
                     .insert(ContactsCompanion::insert("k-amal", "Amal", {.phone = QStringLiteral("0555123456"), .isCustomer = true})));
}

// Needs the products to be stored already, as it waits until the grid shows some. The result is
// null when the route did not end on a PosScreen, which callers check. The wait's own result is
// dropped, so a grid that stays empty shows up in the caller's checks.
PosScreen *openPos(SessionFixture &f)
{
    f.go(QStringLiteral("/pos"));
    auto *screen = qobject_cast<PosScreen *>(f.view()->currentScreen());
    if (screen)
        QTest::qWaitFor([&] { return !screen->productGrid()->products().empty(); });
    return screen;
}

QStringList names(const std::vector<Product> &products)
{
    QStringList out;
    for (const auto &p : products)
        out << p.name;
    return out;
}

// Collects the toasts at any depth below the window. Several may be up at once, so tests ask
// whether a message is among them instead of comparing the whole list.
QStringList toasts(QWidget *window)
{
    QStringList out;
    for (auto *t : window->findChildren<VToast *>())
        out << t->message();
    return out;
}

// Gives the first line of the product, or -1 if the cart has none. An index holds only until the
// cart changes, so tests ask again after each edit.
int tileIndex(CartPanel *panel, const QString &productId)
{
    const auto tiles = panel->tiles();
    for (int i = 0; i < tiles.size(); ++i)
        if (tiles[i]->item().productId == productId)
            return i;
    return -1;
}

// The base SYP and, unless only the base is asked for, USD at `usdRate` and EUR at 14000.
void currencies(SessionFixture &f, bool onlyBase, double usdRate = 13000)
{
    auto db = f.scope().read(appDatabaseProvider);
    test::result(db->into(db->currencies()).insert(CurrenciesCompanion::insert("cur-syp", "SYP", "ل.س", {.isBase = true})));
    if (onlyBase)
        return;
    // The rate is the number of base units to one dollar: at 13000, a price of 26,000 SYP reads
    // 2.00 USD.
    test::result(db->into(db->currencies()).insert(CurrenciesCompanion::insert("cur-usd", "USD", "$", {.exchangeRate = usdRate})));
    test::result(db->into(db->currencies()).insert(CurrenciesCompanion::insert("cur-eur", "EUR", "€", {.exchangeRate = 14000.0})));
}

// The position among the products the grid holds now, which the tests use as the grid row for
// tap() and priceLine(). It is -1 while the product has not been delivered, so tests can wait on
// it.
int productIndex(PosScreen *screen, const QString &id)
{
    const auto products = screen->productGrid()->products();
    for (int i = 0; i < int(products.size()); ++i)
        if (products[size_t(i)].id == id)
            return i;
    return -1;
}

QByteArray pngBytes()
{
    return test::pngImage(QSize(24, 24), QColor(200, 120, 40));
}

} // namespace

// Each test builds its own SessionFixture, so the cart, the choices and the database start afresh.
class PosScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeSaleInCash()
    {
        // At a width of 1100 the screen takes the tablet layout, where the cart panel stands
        // beside the grid and needs no opening.
        SessionFixture f(session(QStringLiteral("en"), 1100));
        fill(f);
        auto *screen = openPos(f);
        QVERIFY(screen);
        QVERIFY(screen->isTabletLayout());
        // Bread is listed although it has no stock: the grid shows it, and the cart refuses it.
        QCOMPARE(screen->productGrid()->products().size(), size_t(5));

        // A scanner types the code and the field's pause runs the search.
        QTest::keyClicks(screen->searchBar()->editor(), QStringLiteral("tea"));
        // The whole list of names is compared, so the wait ends only once the search has removed
        // the other four.
        QVERIFY(QTest::qWaitFor([&] { return names(screen->productGrid()->products()) == QStringList{"Green Tea"}; }));
        screen->productGrid()->tap(0);
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).items.size() == 1; }));
        QVERIFY(toasts(f.window()).contains(QStringLiteral("Added to cart: Green Tea")));

        screen->searchBar()->clear();
        // tap() takes a position in the list shown, so the full list has to be back before
        // positions are worked out from it.
        QVERIFY(QTest::qWaitFor([&] { return screen->productGrid()->products().size() == 5; }));
        const auto all = screen->productGrid()->products();
        for (int i = 0; i < int(all.size()); ++i)
            if (all[size_t(i)].id == QLatin1String("p-water") || all[size_t(i)].id == QLatin1String("p-coffee"))
                screen->productGrid()->tap(i);
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).items.size() == 3; }));

        CartPanel *panel = screen->cartPanel();
        QVERIFY(panel);
        // Gives the panel the chance to rebuild its tiles after the cart changed.
        test::settle(2);
        QCOMPARE(panel->tiles().size(), 3);
        // Edit a line: three more waters through plus, then one less tea than two through the dialog.
        int water = tileIndex(panel, "p-water");
        QTest::mouseClick(panel->tiles()[water]->plusButton(), Qt::LeftButton);
        test::settle(2);
        // Looked up again, because the change may have rebuilt the tiles; an index or a tile
        // pointer from before the click must not be reused.
        water = tileIndex(panel, "p-water");
        // One from the first tap and one from the plus button.
        QCOMPARE(panel->tiles()[water]->item().quantity, 2.0);
        // Lines are addressed by their cart key, which, unlike the tile index, does not depend on
        // the position in the panel.
        const QString key = panel->tiles()[tileIndex(panel, "p-tea")]->item().cartKey();
        f.scope().notifier(cartProvider)->updateQuantity(key, 2);
        test::settle(2);
        // Remove the coffee.
        QTest::mouseClick(panel->tiles()[tileIndex(panel, "p-coffee")]->deleteButton(), Qt::LeftButton);
        test::settle(2);
        QCOMPARE(panel->tiles().size(), 2);
        // Two teas at 12.5 and two waters at 2 make 29, which the checkout sheet must offer as the
        // paid amount below.
        QCOMPARE(f.scope().read(cartProvider).grandTotal().toDouble(), 2 * 12.5 + 2 * 2.0);
        f.screenshot(QStringLiteral("pos/sale-tablet-en"));

        // Checkout: the engine must be paused while the cart empties, and running again after.
        auto engine = f.scope().read(syncEngineProvider);
        // Stays empty until the cart is cleared, so "never cleared" can be told apart from
        // "cleared while the engine was running". Only the first clearing is recorded.
        std::optional<bool> pausedWhenCleared;
        // Looks at the engine at the very moment the cart becomes empty; a check after the sale
        // would find it running again. The subscription has to be kept in `watch`, because
        // listening ends when it is destroyed.
        auto watch = f.scope().listen(cartProvider, [&](const std::optional<CartState> &, const CartState &next) {
            if (next.isEmpty() && !pausedWhenCleared)
                pausedWhenCleared = engine->paused();
        });
        QTest::mouseClick(panel->summary()->checkoutButton(), Qt::LeftButton);
        CheckoutSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = f.window()->findChild<CheckoutSheet *>()) != nullptr; }));
        // The paid amount is filled in with the total, 29, without anything being typed.
        QVERIFY(QTest::qWaitFor([&] { return sheet->paidField()->text() == QLatin1String("29"); }));
        // The default cash customer is filled in on opening.
        QVERIFY(QTest::qWaitFor([&] { return sheet->customerPicker()->headerName() == QLatin1String("Cash Customer"); }));
        QTest::keyClicks(sheet->receivedField(), QStringLiteral("50"));
        // The change is what was received less what is paid: 50 - 29 = 21.
        QCOMPARE(sheet->changeText(), QStringLiteral("21.00"));
        // The sheet has to finish opening before the picture is taken and the button is clicked at
        // its final place.
        QVERIFY(QTest::qWaitFor([&] { return VModalLayer::of(sheet)->progress() == 1.0; }));
        f.screenshot(QStringLiteral("pos/checkout-tablet-en"));
        QTest::mouseClick(sheet->placeOrderButton(), Qt::LeftButton);

        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).isEmpty(); }));
        // The cart empties while the sale is still under way. Waiting for this flag too makes sure
        // the checks below see the state after the sale has ended.
        QVERIFY(QTest::qWaitFor([&] { return !f.scope().read(isPlacingOrderProvider); }));
        QCOMPARE(pausedWhenCleared, std::optional<bool>(true));
        QVERIFY(!engine->paused());
        auto db = f.scope().read(appDatabaseProvider);
        const auto orders = test::result(db->select(db->orders()).get());
        QCOMPARE(orders.size(), size_t(1));
        // The toast carries the first eight characters of the order's id in capitals: an id
        // starting with 3fa85f64 reads "Order #3FA85F64".
        const QString expected = QStringLiteral("Order #") + orders.front().id.left(8).toUpper();
        // When the toast does not come, the failure lists those that are up, which usually names
        // the real error.
        QVERIFY2(QTest::qWaitFor([&] { return toasts(f.window()).contains(expected); }), qPrintable(toasts(f.window()).join(" | ")));
        QCOMPARE(orders.front().paymentMethod, QStringLiteral("cash"));
        // The checkout values are reset, the customer is the cash customer again.
        QCOMPARE(f.scope().read(paidAmountProvider), Money::fromDouble(0.0));
        // The customer is not left empty after the sale but filled in again, ready for the next
        // one.
        QCOMPARE(f.scope().read(selectedCustomerIdProvider), std::optional<QString>(QStringLiteral("k-cash")));
    }

    // The sale is made to fail by lowering the stock behind the cart's back. Afterwards everything
    // must be as before the attempt: the cart and the sheet still there, no order stored, the
    // engine running.
    void failedSaleKeepsTheCartAndResumesTheEngine()
    {
        SessionFixture f(session(QStringLiteral("en"), 1100));
        fill(f);
        auto *screen = openPos(f);
        QVERIFY(screen);
        auto cart = f.scope().notifier(cartProvider);
        const auto products = screen->productGrid()->products();
        for (const auto &p : products)
            if (p.id == QLatin1String("p-dates"))
                cart->addProduct(p);
        // Three of the four boxes in stock, so the cart accepts the quantity. Only the change
        // below makes it too many.
        cart->updateQuantity(cart->state().items.front().cartKey(), 3);
        // Another sale took the stock meanwhile.
        auto db = f.scope().read(appDatabaseProvider);
        auto &p = db->products();
        auto update = db->update(p);
        // Without this condition the write would set the stock of every product.
        update.where(p.id.equals(QStringLiteral("p-dates")));
        test::result(update.write(ProductsCompanion{.quantity = 2.0}));

        test::settle(2);
        QTest::mouseClick(screen->cartPanel()->summary()->checkoutButton(), Qt::LeftButton);
        CheckoutSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = f.window()->findChild<CheckoutSheet *>()) != nullptr; }));
        QTest::mouseClick(sheet->placeOrderButton(), Qt::LeftButton);
        // The quantities are printed with one decimal, 2.0 and 3.0, and the text has to match
        // exactly.
        const QString expected = QStringLiteral("Error: Exception: Insufficient stock for Dates Box (available: 2.0, in cart: 3.0)");
        QVERIFY2(QTest::qWaitFor([&] { return toasts(f.window()).contains(expected); }), qPrintable(toasts(f.window()).join(" | ")));
        QVERIFY(QTest::qWaitFor([&] { return !f.scope().read(isPlacingOrderProvider); }));
        // The engine must be resumed on the failing path too, otherwise queued changes would stay
        // on the device after one refused sale.
        QVERIFY(!f.scope().read(syncEngineProvider)->paused());
        QCOMPARE(f.scope().read(cartProvider).items.size(), size_t(1));
        QVERIFY(f.window()->findChild<CheckoutSheet *>());
        // The refused sale leaves no order row behind.
        QVERIFY(test::result(db->select(db->orders()).get()).empty());
    }

    void categoryChipsNarrowTheGrid()
    {
        SessionFixture f(session(QStringLiteral("ar"), 1100));
        fill(f);
        auto *screen = openPos(f);
        QVERIFY(screen);
        // "All" and the two top categories; Hot drinks has a parent and is not in this row.
        QVERIFY(QTest::qWaitFor([&] { return screen->categoryTabs()->chips(0).size() == 3; }));
        const auto top = screen->categoryTabs()->chips(0);
        QCOMPARE(top[0]->label(), QStringLiteral("الكل"));
        QCOMPARE(top[1]->label(), QStringLiteral("مشروبات"));
        QTest::mouseClick(top[1], Qt::LeftButton);
        // The category with its subcategory, and the subcategory row beneath.
        QVERIFY(QTest::qWaitFor([&] { return screen->productGrid()->products().size() == 3; }));
        // The second row appears only after the choice of a category, and its second chip is Hot
        // drinks. Clicking that one leaves tea and coffee.
        QVERIFY(QTest::qWaitFor([&] { return screen->categoryTabs()->chips(1).size() == 2; }));
        QTest::mouseClick(screen->categoryTabs()->chips(1)[1], Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return screen->productGrid()->products().size() == 2; }));
        f.screenshot(QStringLiteral("pos/sale-tablet-ar"));
        // Typing a search drops the category choice.
        QTest::keyClicks(screen->searchBar()->editor(), QStringLiteral("Bread"));
        // Bread is filed under Food while Drinks was chosen, so it can be found only if the search
        // looks beyond the chosen category.
        QVERIFY(QTest::qWaitFor([&] { return names(screen->productGrid()->products()) == QStringList{"Bread"}; }));
        QCOMPARE(f.scope().read(selectedCategoryProvider), std::nullopt);
        // An unavailable product is refused by the cart.
        screen->productGrid()->tap(0);
        QVERIFY(QTest::qWaitFor([&] { return toasts(f.window()).contains(QStringLiteral("Bread: غير متوفر")); }));
        // The toast alone would not prove the refusal; the cart must really have stayed empty.
        QVERIFY(f.scope().read(cartProvider).isEmpty());
    }

    void phoneLayout_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    // On a phone the cart opens as a sheet from the app bar; its badge counts the items.
    void phoneLayout()
    {
        QFETCH(QString, language);
        // A width of 400 gives the phone layout, in which the cart is reached through the button
        // in the app bar.
        SessionFixture f(session(language, 400, 780));
        fill(f);
        auto *screen = openPos(f);
        QVERIFY(screen);
        QVERIFY(!screen->isTabletLayout());
        QCOMPARE(screen->productGrid()->columns(), 2);
        // An empty cart shows no badge at all, not a "0".
        QVERIFY(screen->cartBadgeText().isEmpty());
        const auto products = screen->productGrid()->products();
        // Bread is passed over, as it has no stock and the cart would refuse it. That leaves four
        // lines of one piece each, hence the badge "4".
        for (int i = 0; i < int(products.size()); ++i)
            if (products[size_t(i)].quantity > 0)
                screen->productGrid()->tap(i);
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).items.size() == 4; }));
        test::settle(2);
        QCOMPARE(screen->cartBadgeText(), QStringLiteral("4"));
        f.screenshot(QStringLiteral("pos/sale-phone-") + language);
        QTest::mouseClick(screen->cartButton(), Qt::LeftButton);
        // The panel is tested for null first, since on a phone it comes with the sheet that the
        // click opens.
        QVERIFY(QTest::qWaitFor([&] { return screen->cartPanel() && screen->cartPanel()->isVisible(); }));
        // Waits for the sheet to finish sliding in, so that the picture shows it at rest.
        QVERIFY(QTest::qWaitFor([&] { return VModalLayer::of(screen->cartPanel())->progress() == 1.0; }));
        QCOMPARE(screen->cartPanel()->tiles().size(), 4);
        f.screenshot(QStringLiteral("pos/cart-sheet-phone-") + language);
    }

    // Active variant rows decide, not the product's flag; an out-of-stock variant cannot be chosen.
    void variantChoiceGoesToTheCart()
    {
        SessionFixture f(session(QStringLiteral("en"), 1100));
        fill(f);
        auto db = f.scope().read(appDatabaseProvider);
        // The product itself says 0 in stock and is not marked as having variants. If either
        // counted, the tap would be refused or would add the plain product; the two rows below
        // must open the sheet instead.
        test::result(db->into(db->products()).insert(ProductsCompanion::insert("p-shirt", "Shirt", 30, {.quantity = 0.0})));
        // The sort order puts Small first, so it is tiles()[0], the one without stock.
        test::result(db->into(db->productVariants())
                         .insert(ProductVariantsCompanion::insert("v-s", "p-shirt", "Small", {.sellingPrice = 30.0, .quantity = 0.0, .sortOrder = 1})));
        test::result(db->into(db->productVariants())
                         .insert(ProductVariantsCompanion::insert("v-l", "p-shirt", "Large", {.sellingPrice = 32.0, .quantity = 3.0, .sortOrder = 2})));
        auto *screen = openPos(f);
        QVERIFY(screen);
        // The five products of fill() and the shirt.
        QVERIFY(QTest::qWaitFor([&] { return screen->productGrid()->products().size() == 6; }));
        const auto products = screen->productGrid()->products();
        for (int i = 0; i < int(products.size()); ++i)
            if (products[size_t(i)].id == QLatin1String("p-shirt"))
                screen->productGrid()->tap(i);
        VariantSelectionSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = f.window()->findChild<VariantSelectionSheet *>()) != nullptr; }));
        QCOMPARE(sheet->tiles().size(), 2);
        QVERIFY(!sheet->tiles()[0]->isEnabled());
        sheet->choose(0); // out of stock: nothing happens
        QVERIFY(f.scope().read(cartProvider).isEmpty());
        sheet->choose(1);
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).items.size() == 1; }));
        // A copy of the line, so the checks below do not depend on the cart's state staying
        // unchanged.
        const CartItem line = f.scope().read(cartProvider).items.front();
        QCOMPARE(line.variantId, std::optional<QString>(QStringLiteral("v-l")));
        // The variant's name is added to the product's, and the toast uses the same text.
        QCOMPARE(line.displayName(), QStringLiteral("Shirt - Large"));
        QVERIFY(QTest::qWaitFor([&] { return toasts(f.window()).contains(QStringLiteral("Added to cart: Shirt - Large")); }));
    }

    void customerPickerSearchesNameAndPhone()
    {
        SessionFixture f(session(QStringLiteral("en"), 1100));
        fill(f);
        auto db = f.scope().read(appDatabaseProvider);
        // A supplier whose name starts like the customer's. It would turn up in the first list
        // below if the picker did not filter by the customer flag.
        test::result(db->into(db->contacts())
                         .insert(ContactsCompanion::insert("k-supplier", "Amal Supplies", {.phone = QStringLiteral("0555999"), .isSupplier = true})));
        auto *picker = new CustomerPicker(f.window());
        picker->show();
        // The picker stands alone here, without the checkout sheet that fills in the cash
        // customer, so it starts with nobody chosen.
        QCOMPARE(picker->headerName(), QStringLiteral("Walk-in Customer"));
        QVERIFY(!picker->clearButton()->isVisible());
        picker->toggle();
        // The list comes in name order and leaves out Amal Supplies.
        QVERIFY(QTest::qWaitFor([&] { return picker->listedNames() == (QStringList{"Amal", "Cash Customer"}); }));
        // Part of a phone number finds its customer; suppliers never show.
        QTest::keyClicks(picker->searchField(), QStringLiteral("5551"));
        // "5551" lies inside 0555123456, so a part from the middle of the number is enough, not
        // only its beginning.
        QVERIFY(QTest::qWaitFor([&] { return picker->listedNames() == QStringList{"Amal"}; }));
        picker->chooseCustomer(0);
        // Choosing closes the list and stores the id in the shared provider, where the checkout
        // reads it.
        QVERIFY(!picker->isExpanded());
        QCOMPARE(picker->headerName(), QStringLiteral("Amal"));
        QCOMPARE(f.scope().read(selectedCustomerIdProvider), std::optional<QString>(QStringLiteral("k-amal")));
        QVERIFY(picker->clearButton()->isVisible());
        // Expanding again shows an empty field over the list still narrowed by the earlier text.
        picker->toggle();
        // The emptied field says nothing about the list: the earlier filter stays in force until
        // something new is typed.
        QVERIFY(picker->searchField()->text().isEmpty());
        QVERIFY(QTest::qWaitFor([&] { return picker->listedNames() == QStringList{"Amal"}; }));
        QTest::keyClicks(picker->searchField(), QStringLiteral("nobody"));
        QVERIFY(QTest::qWaitFor([&] { return picker->listText() == QLatin1String("No customers found"); }));
        QTest::mouseClick(picker->clearButton(), Qt::LeftButton);
        QCOMPARE(picker->headerName(), QStringLiteral("Walk-in Customer"));
        // Clearing removes the choice from the provider too, not just from the header, and leaves
        // the picker open so that another customer can be picked.
        QCOMPARE(f.scope().read(selectedCustomerIdProvider), std::nullopt);
        QVERIFY(picker->isExpanded());
    }

    // A tablet of 1024 by 768 shows the whole sale screen: nothing in it asks the window to grow
    // taller than the screen, where the checkout button would be out of reach.
    void fitsATabletScreen()
    {
        SessionFixture f(session(QStringLiteral("en"), 1024, 768));
        fill(f);
        auto *screen = openPos(f);
        QVERIFY(screen);
        auto cart = f.scope().notifier(cartProvider);
        // Fills the cart, so that the panel is measured with lines in it, where it needs more room
        // than when empty.
        for (const auto &p : screen->productGrid()->products())
            cart->addProduct(p);
        test::settle(2);
        // A window cannot be laid out smaller than its minimum size hint, so a hint above 768
        // would push it past the screen. The second check shows that it kept the height it was
        // given.
        QVERIFY2(f.window()->minimumSizeHint().height() <= 768, qPrintable(QString::number(f.window()->minimumSizeHint().height())));
        QCOMPARE(f.window()->height(), 768);
    }

    // Card and bank transfer take no cash: the received field and the change go away and come back.
    void receivedFieldOnlyForCash()
    {
        SessionFixture f(session(QStringLiteral("en"), 1100));
        fill(f);
        auto *screen = openPos(f);
        QVERIFY(screen);
        auto cart = f.scope().notifier(cartProvider);
        for (const auto &p : screen->productGrid()->products())
            if (p.id == QLatin1String("p-coffee"))
                cart->addProduct(p);
        test::settle(2);
        QTest::mouseClick(screen->cartPanel()->summary()->checkoutButton(), Qt::LeftButton);
        CheckoutSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = f.window()->findChild<CheckoutSheet *>()) != nullptr; }));
        // One coffee at 18, offered as the amount to pay.
        QVERIFY(QTest::qWaitFor([&] { return sheet->paidField()->text() == QLatin1String("18"); }));
        QVERIFY(sheet->showsReceivedField());
        sheet->paidField()->setText(QStringLiteral("10"));
        // Paying 10 of 18 leaves 8 owing.
        QCOMPARE(sheet->remainingText(), QStringLiteral("8.00"));
        QTest::keyClicks(sheet->receivedField(), QStringLiteral("25"));
        // Change is counted from the amount paid now, not from the total: 25 - 10 = 15, where the
        // total would give 7.
        QCOMPARE(sheet->changeText(), QStringLiteral("15.00"));
        sheet->paymentSelector()->choose(PaymentMethod::card);
        QVERIFY(!sheet->showsReceivedField());
        sheet->paymentSelector()->choose(PaymentMethod::cash);
        QVERIFY(sheet->showsReceivedField());
        // Hiding the field does not empty it, so a wrong tap on another method costs the cashier
        // no typing.
        QCOMPARE(sheet->receivedField()->text(), QStringLiteral("25"));
        // A coupon between blanks is stored without them; an empty field keeps the one before.
        sheet->couponField()->setText(QStringLiteral("  EID10 "));
        QTest::mouseClick(sheet->applyCouponButton(), Qt::LeftButton);
        QCOMPARE(f.scope().read(couponCodeProvider), QStringLiteral("EID10"));
        sheet->couponField()->clear();
        QTest::mouseClick(sheet->applyCouponButton(), Qt::LeftButton);
        QCOMPARE(f.scope().read(couponCodeProvider), QStringLiteral("EID10"));
    }

    // The chip and its menu read in the language shown.
    void displayCurrencyToggle_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("onlyBase");
        QTest::addColumn<OptionalId>("stored");
        QTest::addColumn<QString>("label"); // empty: the toggle is not shown
        QTest::addColumn<MenuEntries>("entries");

        // The base currency comes first, the others by code: EUR stands before USD although USD is
        // inserted first. The flag marks the entry that is ticked.
        const MenuEntries base{{"Base Currency", true}, {"EUR (€)", false}, {"USD ($)", false}};
        QTest::newRow("only the base currency") << "en" << true << OptionalId() << "" << MenuEntries{};
        QTest::newRow("none chosen") << "en" << false << OptionalId() << "Base" << base;
        // A stored id without a matching currency falls back to the base currency instead of
        // leaving the chip blank.
        QTest::newRow("a stored currency that is not listed") << "en" << false << OptionalId("cur-gone") << "Base" << base;
        // Storing the base currency's id looks the same as storing nothing: the same label and the
        // same tick.
        QTest::newRow("the base currency stored") << "en" << false << OptionalId("cur-syp") << "Base" << base;
        QTest::newRow("USD chosen") << "en" << false << OptionalId("cur-usd") << "USD"
                                    << MenuEntries{{"Base Currency", false}, {"EUR (€)", false}, {"USD ($)", true}};
        QTest::newRow("none chosen, in Arabic")
            << "ar" << false << OptionalId() << "أساسي" << MenuEntries{{"العملة الأساسية", true}, {"EUR (€)", false}, {"USD ($)", false}};
    }

    void displayCurrencyToggle()
    {
        QFETCH(QString, language);
        QFETCH(bool, onlyBase);
        QFETCH(OptionalId, stored);
        QFETCH(QString, label);
        QFETCH(MenuEntries, entries);
        SessionFixture f(session(language, 1100));
        fill(f);
        currencies(f, onlyBase);
        // Stored before the screen is opened, so the toggle has to read the choice on its own
        // start, not follow a change.
        test::finish(f.scope().notifier(displayCurrencyProvider)->setCurrency(stored));
        auto *screen = openPos(f);
        QVERIFY(screen);
        // The currencies arrive from the database after the screen opens: one in the "only base"
        // row, three in the others. Judging the toggle earlier would find it hidden for the wrong
        // reason.
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(activeCurrenciesProvider).size() == (onlyBase ? 1u : 3u); }));
        test::settle();
        auto *toggle = screen->currencyToggle();
        QCOMPARE(toggle->isVisible(), !label.isEmpty());
        // A hidden toggle has no label or menu worth comparing.
        if (label.isEmpty())
            return;
        QCOMPARE(toggle->label(), label);
        QCOMPARE(toggle->toolTip(), language == u"en" ? QStringLiteral("Display Currency") : QStringLiteral("عملة العرض"));
        QCOMPARE(toggle->menuEntries(), entries);
    }

    // The menu's choice is stored and the cards follow it; a rate of 0 converts nothing.
    void displayCurrencyChoiceConvertsPrices_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QStringList>("converted");
        // 26,000 at 13000 to the dollar is exactly 2.00. The sign "≈" marks the price as
        // converted.
        QTest::newRow("a usable rate") << 13000.0 << QStringList{"2.00", "$≈"};
        // Dividing by 0 gives no price, so the card keeps the amount and the sign of the base
        // currency although USD is chosen.
        QTest::newRow("a rate of 0") << 0.0 << QStringList{"26,000.00", "ل.س"};
    }

    void displayCurrencyChoiceConvertsPrices()
    {
        QFETCH(double, rate);
        QFETCH(QStringList, converted);
        SessionFixture f(session(QStringLiteral("en"), 1100));
        fill(f);
        currencies(f, false, rate);
        auto db = f.scope().read(appDatabaseProvider);
        test::result(db->into(db->products()).insert(ProductsCompanion::insert("p-tv", "Television", 26000, {.quantity = 2.0})));
        auto *screen = openPos(f);
        QVERIFY(screen);
        // The currencies and the products are delivered separately, so both have to be there
        // before the price line is read.
        QVERIFY(QTest::qWaitFor([&] { return screen->currencyToggle()->isVisible() && productIndex(screen, "p-tv") >= 0; }));
        const int tv = productIndex(screen, "p-tv");
        QCOMPARE(screen->productGrid()->priceLine(tv), (QStringList{"26,000.00", "ل.س"}));

        QTest::mouseClick(screen->currencyToggle(), Qt::LeftButton);
        AnchoredMenu *menu = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (menu = f.window()->findChild<AnchoredMenu *>()) != nullptr; }));
        QCOMPARE(menu->entries().size(), 3);
        QCOMPARE(menu->entries()[0].text, QStringLiteral("Base Currency"));
        QVERIFY(menu->entries()[0].checked);
        // The entries are Base, EUR and USD, so index 2 is the dollar.
        menu->choose(2);
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(displayCurrencyProvider) == OptionalId("cur-usd"); }));
        // The provider changes first and the preference is written separately, so each is waited
        // for. Without the stored value, the choice would be lost at the next start.
        QVERIFY(QTest::qWaitFor([&] { return f.environment().preferences().string(QStringLiteral("display_currency_id")) == OptionalId("cur-usd"); }));
        QCOMPARE(screen->currencyToggle()->label(), QStringLiteral("USD"));
        QCOMPARE(screen->productGrid()->priceLine(tv), converted);

        // Back to the base currency.
        QVERIFY(QTest::qWaitFor([&] { return !f.window()->findChild<AnchoredMenu *>(); }));
        // Choosing the first entry stores no currency at all, not the id of the base currency, as
        // the next line shows.
        screen->currencyToggle()->choose(0);
        QCOMPARE(f.scope().read(displayCurrencyProvider), OptionalId());
        QCOMPARE(screen->currencyToggle()->label(), QStringLiteral("Base"));
        QCOMPARE(screen->productGrid()->priceLine(tv), (QStringList{"26,000.00", "ل.س"}));
    }

    // The card, the variant tile and the cart line show the row's picture, or their placeholder
    // when there is no address or it cannot be loaded. The address is the server's data: a local
    // path or a file: address it names is never read, though a picture lies there.
    void pictures_data()
    {
        QTest::addColumn<QString>("path"); // on the local server; "local:" / "file:": a picture on disk; empty: no address
        QTest::addColumn<bool>("shown");
        QTest::newRow("a picture") << "/img/shirt.png" << true;
        QTest::newRow("not found") << "/img/missing.png" << false;
        QTest::newRow("not a picture") << "/img/page.png" << false;
        QTest::newRow("no address") << "" << false;
        QTest::newRow("a local path") << "local:" << false;
        QTest::newRow("a file address") << "file:" << false;
    }

    void pictures()
    {
        QFETCH(QString, path);
        QFETCH(bool, shown);
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", "/img/shirt.png", test::ScriptedResponse{.status = 200, .body = pngBytes(), .headers = {{"Content-Type", "image/png"}}});
        server.on("GET", "/img/missing.png", test::ScriptedResponse::text(404, "no"));
        // The request succeeds with status 200, so only decoding the body can tell that this is no
        // picture.
        server.on("GET", "/img/page.png", test::ScriptedResponse::text(200, "<html></html>"));
        SessionFixture f(session(QStringLiteral("en"), 1100));
        const bool onDisk = path == QLatin1String("local:") || path == QLatin1String("file:");
        const QString picturePath = f.environment().root() + QStringLiteral("/shirt.png");
        // A real picture is written for these two rows. The placeholder then proves that the
        // address was refused, not that the file was missing.
        if (onDisk) {
            QFile picture(picturePath);
            QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write(pngBytes()) > 0);
        }
        // The "file:" row turns the same path into a file URL; the other rows with a path get the
        // test server's address in front.
        const OptionalId address = path.isEmpty()              ? OptionalId()
                                   : path == QLatin1String("local:") ? OptionalId(picturePath)
                                   : path == QLatin1String("file:")  ? OptionalId(QUrl::fromLocalFile(picturePath).toString())
                                                                     : OptionalId(server.baseUrl().toString() + path);
        fill(f);
        auto db = f.scope().read(appDatabaseProvider);
        // The product and its variant share one address, so the card, the variant tile and the
        // cart line are all judged on the same picture.
        test::result(db->into(db->products()).insert(ProductsCompanion::insert("p-shirt", "Shirt", 30, {.image = address, .hasVariants = true})));
        test::result(db->into(db->productVariants())
                         .insert(ProductVariantsCompanion::insert("v-l", "p-shirt", "Large", {.sellingPrice = 32.0, .quantity = 3.0, .image = address})));
        auto *screen = openPos(f);
        QVERIFY(screen);
        QVERIFY(QTest::qWaitFor([&] { return productIndex(screen, "p-shirt") >= 0; }));
        auto loader = f.scope().read(imageLoaderProvider);
        // Loading has ended, well or badly. Without an address there is nothing to wait for, so
        // that counts as settled at once.
        auto settled = [&] {
            const auto status = address ? loader->status(*address) : ImageLoader::Status::none;
            return status == ImageLoader::Status::ready || status == ImageLoader::Status::failed || !address;
        };
        const int shirt = productIndex(screen, "p-shirt");
        // A card asks for its picture when it is drawn: bring it into view first.
        QListView *grid = screen->productGrid()->view();
        grid->scrollTo(grid->model()->index(shirt, 0));
        // repaint() draws at once, whereas update() would only queue it, so the picture has been
        // asked for before the wait begins.
        grid->viewport()->repaint();
        QVERIFY(QTest::qWaitFor(settled));
        test::settle();
        QCOMPARE(screen->productGrid()->showsPicture(shirt), shown);
        // The loader must agree with the card: an address that cannot be shown ends as failed, and
        // a missing address never enters the loader.
        QCOMPARE(loader->status(address.value_or(QString())),
                 shown ? ImageLoader::Status::ready : address ? ImageLoader::Status::failed : ImageLoader::Status::none);

        screen->productGrid()->tap(shirt);
        VariantSelectionSheet *sheet = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (sheet = f.window()->findChild<VariantSelectionSheet *>()) != nullptr; }));
        auto *tilePicture = sheet->tiles()[0]->findChild<ProductPicture *>();
        QVERIFY(tilePicture);
        // The size is fixed whether a picture or the placeholder is drawn, so the rows do not jump
        // when a picture arrives or fails.
        QCOMPARE(tilePicture->size(), QSize(48, 48));
        QVERIFY(QTest::qWaitFor([&] { return tilePicture->showsPicture() == shown; }));
        sheet->choose(0);
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).items.size() == 1; }));
        test::settle(2);
        auto *thumb = screen->cartPanel()->tiles()[0]->thumb();
        QCOMPARE(thumb->size(), QSize(48, 48));
        QVERIFY(QTest::qWaitFor([&] { return thumb->showsPicture() == shown; }));
        // The card, the tile and the cart line all want the same broken address, yet the server is
        // asked once: a failure is remembered, not tried again at each place. Without an address,
        // or with one on disk, the server is not asked at all.
        if (!shown)
            QCOMPARE(server.requestsMatching(QStringLiteral("/img/{file}")).size(), address && !onDisk ? 1 : 0);
    }

    // The app bar carries the device's warehouse, the display currency and the scan button in that
    // order (mirrored right to left); pictured with the currency menu and the unit picker open.
    void appBarChipsAndPickers_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("warehouse");
        QTest::newRow("tablet-en") << "en" << 1100 << "Main";
        QTest::newRow("tablet-ar") << "ar" << 1100 << "الرئيسي";
        QTest::newRow("phone-en") << "en" << 400 << "Main";
        QTest::newRow("phone-ar") << "ar" << 400 << "الرئيسي";
    }

    void appBarChipsAndPickers()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(QString, warehouse);
        // The row's name goes into the screenshot names, so the four variants do not overwrite
        // each other.
        const QString name = QString::fromUtf8(QTest::currentDataTag());
        SessionFixture f(session(language, width, width > 600 ? 800 : 780));
        fill(f);
        currencies(f, false);
        auto db = f.scope().read(appDatabaseProvider);
        // The name holds both languages as JSON, and the chip has to show the one of the session:
        // "Main" or "الرئيسي".
        test::result(db->into(db->warehouses())
                         .insert(WarehousesCompanion::insert("w-main", R"({"ar":"الرئيسي","en":"Main"})", "MAIN", {.isDefault = true})));
        test::result(db->into(db->warehouses()).insert(WarehousesCompanion::insert("w-back", R"({"ar":"الخلفي","en":"Back"})", "BACK")));
        test::result(db->into(db->units()).insert(UnitsCompanion::insert("u-piece", "Piece")));
        test::result(db->into(db->units()).insert(UnitsCompanion::insert("u-box", "Box")));
        // Links the two units, so that the cart line has a second unit to offer and the picker
        // lists two rows.
        test::result(db->into(db->unitConversions()).insert(UnitConversionsCompanion::insert("u-piece", "u-box", 12)));
        auto &p = db->products();
        // Prepared here but written further down, once the picture server has started and its
        // address can go into the same update.
        auto update = db->update(p);
        update.where(p.id.equals(QStringLiteral("p-tea")));
        // A wide picture from the server: the card crops it to its square.
        QImage wide(QSize(300, 180), QImage::Format_RGB32);
        wide.fill(QColor(40, 130, 120));
        // A middle third in another colour makes the crop visible in the screenshots. The painter
        // is a temporary that ends with this statement, so nothing is painting on the image any
        // more when it is saved.
        QPainter(&wide).fillRect(QRect(100, 0, 100, 180), QColor(230, 200, 120));
        QByteArray wideBytes;
        QBuffer wideBuffer(&wideBytes);
        QVERIFY(wideBuffer.open(QIODevice::WriteOnly) && wide.save(&wideBuffer, "PNG"));
        test::FakeTenantServer pictures;
        QVERIFY(pictures.start());
        pictures.on("GET", "/img/tea.png",
                    test::ScriptedResponse{.status = 200, .body = wideBytes, .headers = {{"Content-Type", "image/png"}}});
        // A unit, the multi-unit switch and stock in two warehouses are set for the tea, whose
        // cart line must show the unit chip and the warehouse chip waited for below.
        test::result(update.write(ProductsCompanion{.unitId = QStringLiteral("u-piece"),
                                                    .image = pictures.baseUrl().toString() + QStringLiteral("/img/tea.png"),
                                                    .multiUnitEnabled = true}));
        for (const char *w : {"w-main", "w-back"})
            test::result(db->into(db->warehouseStocks()).insert(WarehouseStocksCompanion::insert(QStringLiteral("s-") + w, w, "p-tea", {.quantity = 10.0})));
        // Set before the screen opens, so that the chip has a warehouse to show and the cart line
        // takes it over.
        test::finish(f.scope().notifier(defaultDeviceWarehouseProvider)->set(QStringLiteral("w-main")));
        auto *screen = openPos(f);
        QVERIFY(screen);
        QVERIFY(QTest::qWaitFor([&] { return screen->warehouseChip()->isVisible() && screen->currencyToggle()->isVisible(); }));
        QVERIFY(QTest::qWaitFor([&] { return screen->productGrid()->showsPicture(productIndex(screen, "p-tea")); }));
        test::settle();
        QCOMPARE(screen->warehouseChip()->fullLabel(), warehouse);
        QVERIFY(screen->warehouseChip()->width() <= DeviceWarehouseChip::maxWidth);
        // The positions are compared from left to right: warehouse, currency, scan. In Arabic the
        // order is the reverse, so the same three must have falling x values.
        const int chipX = screen->warehouseChip()->x(), toggleX = screen->currencyToggle()->x();
        const int scanX = screen->findChild<VIconButton *>(QStringLiteral("posScan"))->x();
        if (language == QLatin1String("ar"))
            QVERIFY(chipX > toggleX && toggleX > scanX);
        else
            QVERIFY(chipX < toggleX && toggleX < scanX);

        f.scope().notifier(cartProvider)->addProduct(screen->productGrid()->products()[size_t(productIndex(screen, "p-tea"))]);
        // The line gets its warehouse from the device's setting, not from the call above, and it
        // may arrive a little later, so it is waited for.
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).items.front().warehouseId == OptionalId("w-main"); }));
        test::settle(2);
        f.screenshot(QStringLiteral("pos/app-bar-") + name);

        screen->currencyToggle()->openMenu();
        AnchoredMenu *menu = nullptr;
        // The menu is measured below, so it must have finished opening; halfway through, its box
        // would not be final.
        QVERIFY(QTest::qWaitFor([&] { return (menu = f.window()->findChild<AnchoredMenu *>()) && menu->progress() == 1.0; }));
        // The menu drops below the toggle and stays inside the window.
        const QRect toggle(screen->currencyToggle()->mapTo(f.window(), QPoint()), screen->currencyToggle()->size());
        // Both boxes are mapped to window coordinates, because the toggle and the menu's content
        // have different parents and their own positions cannot be compared.
        const QRect box(menu->content()->mapTo(f.window(), QPoint()), menu->content()->size());
        QVERIFY(box.top() >= toggle.bottom());
        QVERIFY(f.window()->rect().contains(box));
        f.screenshot(QStringLiteral("pos/currency-menu-") + name);
        menu->dismiss();
        // The menu has to be gone before the next click, which it might otherwise catch.
        QVERIFY(QTest::qWaitFor([&] { return !f.window()->findChild<AnchoredMenu *>(); }));

        // On a phone the cart is still closed here and has no tiles to look at until its sheet is
        // open.
        if (!screen->isTabletLayout()) {
            QTest::mouseClick(screen->cartButton(), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return screen->cartPanel() && VModalLayer::of(screen->cartPanel())->progress() == 1.0; }));
        }
        CartItemTile *tile = nullptr;
        // The tile is fetched anew on each turn, as the panel may replace it when the units and
        // warehouses arrive. An older pointer could belong to a tile that is gone.
        QVERIFY(QTest::qWaitFor([&] {
            test::settle();
            const auto tiles = screen->cartPanel()->tiles();
            tile = tiles.isEmpty() ? nullptr : tiles.front();
            return tile && tile->unitChip() && tile->warehouseChip();
        }));
        QTest::mouseClick(tile->unitChip(), Qt::LeftButton);
        ChoiceSheet *picker = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            return (picker = f.window()->findChild<ChoiceSheet *>(QStringLiteral("unitPicker"))) && VModalLayer::of(picker)->progress() == 1.0;
        }));
        // Piece and box, the two units linked by the conversion above.
        QCOMPARE(picker->rows().size(), 2);
        f.screenshot(QStringLiteral("pos/unit-picker-") + name);
    }

    void badgeText_data()
    {
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("text");
        // The count is cut off, not rounded: 2.5 shows 2, and 0.5 shows 0.
        QTest::newRow("fraction dropped") << 2.5 << "2";
        QTest::newRow("below one") << 0.5 << "0";
        QTest::newRow("99") << 99.0 << "99";
        // 99 is the last number written out; from 100 on the text stays "99+", so the badge does
        // not keep widening.
        QTest::newRow("from 100 on") << 100.0 << "99+";
    }

    void badgeText()
    {
        QFETCH(double, count);
        QFETCH(QString, text);
        QCOMPARE(PosScreen::badgeText(count), text);
    }

    // The expected values fit one column for each full 140 pixels, with two as the least: 240
    // holds one such width but keeps 2 columns, 420 gives 3, 899 gives 6 and 1400 gives 10. The
    // pairs 599/600 and 899/900 show that the count does not jump at these round widths.
    void gridColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow phone keeps two") << 240 << 2;
        QTest::newRow("phone") << 336 << 2;
        QTest::newRow("large phone") << 420 << 3;
        QTest::newRow("beside the cart at 1280") << 589 << 4;
        QTest::newRow("599") << 599 << 4;
        QTest::newRow("600") << 600 << 4;
        QTest::newRow("899") << 899 << 6;
        QTest::newRow("900") << 900 << 6;
        QTest::newRow("wide") << 1400 << 10;
    }

    void gridColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(ProductGrid::columnsFor(width), columns);
    }

    // A counter screen of 1280 x 800 keeps many products in view: the grid beside the cart gets
    // about 600 pixels, which must give counter-sized cards, not two to a row.
    // A name of two lines stays clear of the price beneath it; a longer one ends in an ellipsis
    // on its second line.
    void aLongNameStaysAboveItsPrice_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("nameAr");
        QTest::addColumn<bool>("elided");
        QTest::newRow("two lines") << "en" << "Arabic bread family pack" << "" << false;
        QTest::newRow("more than two lines") << "en" << "Arabic bread family pack with sesame and black seed, large" << "" << true;
        QTest::newRow("Arabic") << "ar" << "Bread" << "خبز عربي عائلي كبير بالسمسم" << false;
    }

    void aLongNameStaysAboveItsPrice()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, nameAr);
        QFETCH(bool, elided);
        SessionFixture f(session(language, 1280, 800));
        // The catalogue is this one product, so all the text drawn in the grid belongs to a single
        // card.
        auto db = f.scope().read(appDatabaseProvider);
        test::result(db->into(db->products())
                         .insert(ProductsCompanion::insert(QStringLiteral("p-bread"), name, 3.9,
                                                           {.nameAr = nameAr.isEmpty() ? std::optional<QString>() : nameAr, .quantity = 10})));
        auto *screen = openPos(f);
        QVERIFY(screen);
        test::settle(2);
        f.screenshot(QStringLiteral("pos/long-name-") + QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        // The check works on the text as it is really drawn, with its positions, because a
        // layout's sizes would not show letters running into the price.
        const QList<test::DrawnRun> runs = test::drawnRuns(screen->productGrid()->view()->viewport());
        // The price serves as the landmark: 3.9 is drawn as "3.90", and everything above its
        // baseline is taken for the name.
        const auto price = std::find_if(runs.begin(), runs.end(), [](const test::DrawnRun &r) { return r.text == QLatin1String("3.90"); });
        QVERIFY(price != runs.end());
        // Rounded baselines in a set count a line once, even when it is drawn in several pieces,
        // as mixed or shaped text can be.
        QSet<int> lines;
        QString drawn;
        for (const test::DrawnRun &run : runs) {
            if (run.baseline >= price->baseline - 1)
                continue; // the price line and what stands beside it
            if (run.text.front().category() == QChar::Other_PrivateUse)
                continue; // the picture's placeholder icon
            // Half a pixel is allowed for rounding between the lower edge of the name and the
            // upper edge of the price.
            QVERIFY2(run.bottom() <= price->top() + 0.5,
                     qPrintable(QStringLiteral("\"%1\" reaches %2, the price starts at %3").arg(run.text).arg(run.bottom()).arg(price->top())));
            lines.insert(qRound(run.baseline));
            drawn += run.text;
        }
        // Exactly two lines in each row of the table: a short second line is not squeezed into
        // one, and a longer name gets no third.
        QCOMPARE(lines.size(), 2);
        // The ellipsis must be there when the name is cut and must be missing when it fits, so a
        // name that fits is not shortened.
        QCOMPARE(drawn.contains(QStringLiteral("…")), elided);
    }

    void counterScreenShowsManyCards_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    void counterScreenShowsManyCards()
    {
        QFETCH(QString, language);
        SessionFixture f(session(language, 1280, 800));
        fill(f);
        auto *screen = openPos(f);
        QVERIFY(screen);
        QVERIFY(screen->isTabletLayout());
        test::settle(2);
        QListView *view = screen->productGrid()->view();
        const QSize cell = view->gridSize();
        QVERIFY2(screen->productGrid()->columns() >= 4, qPrintable(QString::number(screen->productGrid()->columns())));
        // Bounds the cards on both sides: below 140 a card gets too narrow for its texts, above
        // 200 too few fit beside the cart.
        QVERIFY2(cell.width() >= 140 && cell.width() <= 200, qPrintable(QString::number(cell.width())));
        f.screenshot(QStringLiteral("pos/counter-grid-") + language);
        // Integer division counts whole rows only, so a card cut off at the lower edge does not
        // help. With four columns, two full rows are needed to reach the eight cards asked for.
        const int rows = view->viewport()->height() / cell.height();
        QVERIFY2(rows * screen->productGrid()->columns() >= 8, qPrintable(QStringLiteral("%1 rows of %2 x %3 in %4 high")
                                                                              .arg(rows).arg(cell.width()).arg(cell.height()).arg(view->viewport()->height())));
    }

    // A catalogue longer than a page: the grid counts every product but holds only the pages it
    // has shown, and the last card, scrolled to, is read and goes into the cart like any other.
    void aLongCatalogueIsReadAPageAtATime()
    {
        SessionFixture f(session(QStringLiteral("en"), 1280, 800));
        auto db = f.scope().read(appDatabaseProvider);
        // Four full pages and seven rows, so the last page is a partial one and lies well away
        // from the first.
        const int products = 4 * kPosProductPageRows + 7;
        // The loop includes its end, so one row more than `products` is inserted, and number 3 is
        // inactive to make up for it. The names are padded to four digits, which makes name order
        // the same as number order. Rows 0 to 2 are therefore items 0 to 2, row 3 is item 4, and
        // the last row, products - 1, is item p-<products>.
        for (int i = 0; i <= products; ++i)
            test::result(db->into(db->products())
                             .insert(ProductsCompanion::insert(QStringLiteral("p-%1").arg(i), QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')),
                                                               1.0, {.quantity = 5.0, .active = i != 3})));
        auto *screen = openPos(f);
        QVERIFY(screen);
        ProductGrid *grid = screen->productGrid();
        // The count covers the whole list, while the products held are only the first page.
        QCOMPARE(grid->count(), products);
        QCOMPARE(grid->products().size(), size_t(kPosProductPageRows));
        grid->view()->scrollToBottom();
        // The price line of a row is empty until its page has been read, so this waits for the
        // last page to arrive.
        QVERIFY(QTest::qWaitFor([&] { return !grid->priceLine(products - 1).isEmpty(); }));
        // Jumping to the end must not read or keep the pages in between: of five pages, no more
        // than three may be held.
        QVERIFY2(grid->products().size() <= size_t(3 * kPosProductPageRows), qPrintable(QString::number(grid->products().size())));
        grid->tap(products - 1);
        QVERIFY(QTest::qWaitFor([&] { return f.scope().read(cartProvider).items.size() == 1; }));
        // The id is the number of the last item, not of the last row: the inactive item shifts the
        // two by one.
        QCOMPARE(f.scope().read(cartProvider).items.front().productId, QStringLiteral("p-%1").arg(products));
    }
};

// Widgets need a full QApplication, so this test uses the GUI main, unlike the provider tests with
// their guiless one.
VELMORA_TEST_MAIN(PosScreenTest)
#include "tst_pos_screen.moc"
