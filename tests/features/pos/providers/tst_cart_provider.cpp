// The cart: line tax and totals with inclusive and exclusive prices, discounts, stock caps, units,
// and the tax flags it takes from the default tax configuration stored in the database.
#include "core/db/database_test_support.h"
#include "features/currency/data/currency_repository.h"
#include "core/utils/number_text.h"
#include "features/pos/providers/cart_provider.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// The cost is half of the selling price, so a price of 20 gives a cost of 10. A discount is an
// amount unless the type says otherwise, and stock is the quantity that limits the line.
Product product(QString id, double price, double stock, double tax = 0, double discount = 0,
                QString discountType = QStringLiteral("flat"))
{
    return Product{.id = std::move(id),
                   .name = QStringLiteral("Tea"),
                   .sellingPrice = price,
                   .purchasePrice = price / 2,
                   .quantity = stock,
                   .tax = tax,
                   .discount = discount,
                   .discountType = std::move(discountType),
                   .image = QStringLiteral("https://img.example/tea.png"),
                   .active = true};
}

// Cost 3, tax 5 and a discount of 10 percent differ from what product() sets by default, so a line
// that took its figures from the product instead of the variant would show it.
ProductVariant variant(QString id, QString productId, double price, double stock)
{
    return ProductVariant{.id = std::move(id),
                          .productId = std::move(productId),
                          .name = QStringLiteral("Large"),
                          .sellingPrice = price,
                          .purchasePrice = 3,
                          .quantity = stock,
                          .tax = 5,
                          .discount = 10,
                          .discountType = QStringLiteral("percent"),
                          .active = true};
}

// Builds a line directly, without the notifier, so the arithmetic can be tested with values the
// notifier would bound. The discount is for one unit, and the rate is in percent.
CartItem line(double price, double discount, double quantity, double rate, bool inclusive)
{
    return CartItem{.productId = QStringLiteral("p"),
                    .productName = QStringLiteral("Tea"),
                    .price = Money::fromDoubleKeepingPlaces(price),
                    .quantity = quantity,
                    .taxRate = rate,
                    .discount = Money::fromDoubleKeepingPlaces(discount),
                    .taxInclusive = inclusive};
}

// An amount the cart must come to, in its cents.
Money money(double amount)
{
    // Expected sums such as 115 + 29.97 + 27.0 are added in binary and may be off by a hair;
    // rounding to the default scale removes that before the comparison.
    return Money::fromDouble(amount, Money::kDefaultScale);
}

// A provider scope over a fresh database file.
struct Fixture {
    // Members are initialised in the order written, and that order matters: the environment first,
    // then the database file, then the scope, and last the database read through it. Moving the
    // copy below the database would put the file in place too late to be of use.
    test::TestEnvironment env;
    // Should the copy fail, the file is made at the first statement as usual, only slower.
    bool migrated = test::copyMigratedDatabase();
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // The destructor's body runs before any member is destroyed, so the scope is disposed while
    // the database pointer and the environment still exist.
    ~Fixture() { scope.disposeAll(); }

    // flags: is_default, is_active, is_inclusive as "+" or "-".
    void addTax(const QString &id, const QString &flags, double rate = 15)
    {
        // The flags are read by position, so three characters are required: "++-" is a default,
        // active configuration with exclusive prices. The rate is 15 unless given.
        auto row = TaxConfigurationsCompanion::insert(id, QStringLiteral("VAT ") + id,
                                                      {.rate = rate,
                                                       .isDefault = flags.at(0) == u'+',
                                                       .isActive = flags.at(1) == u'+',
                                                       .isInclusive = flags.at(2) == u'+'});
        test::result(db->into(db->taxConfigurations()).insert(row));
    }
    // The tax list reaches its holder (and the cart) through the table watch.
    bool taxesRead(size_t count)
    {
        // Waits with the event loop running, which lets the table watch deliver, and gives false
        // on timeout. The size tells that rows have arrived, not that an existing row has changed;
        // a test that updates a row has to wait for the effect itself.
        return QTest::qWaitFor([&] { return scope.read(taxRepositoryProvider).size() == count; });
    }
    // Stores the product and reads it back, so the test gets a row as the database returns it,
    // with the columns not named here filled in.
    Product storedProduct(const QString &id, double price, double stock, double tax)
    {
        test::result(db->into(db->products()).insert(ProductsCompanion::insert(id, "Tea", price, {.quantity = stock, .tax = tax})));
        auto query = db->select(db->products());
        query.where(db->products().id.equals(id));
        return test::result(query.getSingle());
    }
};

// Counts what watchers of the cart hear.
struct Published {
    // The listener holds the address of this object, so it must not be moved, and the cart must
    // not publish once it is gone. Tests create it after their setup, so the setup's own changes
    // are not counted.
    explicit Published(CartNotifier &cart) { cart.addListener([this] { ++count; }); }
    int count = 0;
};

} // namespace

// The cart is tested in three layers. Lines and states built by hand check the arithmetic; a
// CartNotifier on its own checks adding, capping, units and publishing; a Fixture adds the
// database and the providers to check the tax flags and currency places that arrive from stored
// rows.
class CartProviderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineTaxAndGross_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("gross");

        // Inclusive tax is taken out of the price: 115 * 15 / 115 = 15.00, and the gross stays
        // 115.00.
        QTest::newRow("inclusive 115 at 15 %") << 115.0 << 0.0 << 1.0 << 15.0 << true << 15.0 << 115.0;
        // Exclusive tax is put on top: 115 * 0.15 = 17.25, so the gross is 132.25.
        QTest::newRow("exclusive 115 at 15 %") << 115.0 << 0.0 << 1.0 << 15.0 << false << 17.25 << 132.25;
        // The discount comes off before the tax: (115 - 15) * 2 = 200, tax 30.00, gross 230.00.
        QTest::newRow("exclusive, discount per unit, two units") << 115.0 << 15.0 << 2.0 << 15.0 << false << 30.0 << 230.0;
        // The discounted price still holds its tax: (25 - 2) * 3 = 69, of which 69 * 15 / 115 =
        // 9.00.
        QTest::newRow("inclusive, discount per unit, three units") << 25.0 << 2.0 << 3.0 << 15.0 << true << 9.0 << 69.0;
        // 29.97 * 0.05 = 1.4985 becomes 1.50, and the rounded tax is what is added to the gross.
        QTest::newRow("exclusive tax rounded up to the cent") << 9.99 << 0.0 << 3.0 << 5.0 << false << 1.50 << 31.47;
        // 10 * 5 / 105 = 0.476 becomes 0.48. The gross is the price paid, so it does not move with
        // the rounding.
        QTest::newRow("inclusive tax rounded, gross not") << 10.0 << 0.0 << 1.0 << 5.0 << true << 0.48 << 10.0;
        // 0.25 * 0.10 is exactly 0.025, halfway between two cents. Rounding to even would give
        // 0.02.
        QTest::newRow("a half cent rounds away from zero") << 0.25 << 0.0 << 1.0 << 10.0 << false << 0.03 << 0.28;
        QTest::newRow("rate 0: no tax") << 50.0 << 0.0 << 2.0 << 0.0 << false << 0.0 << 100.0;
        // A rate below zero counts as none; it must not lower the total.
        QTest::newRow("negative rate: no tax") << 50.0 << 0.0 << 2.0 << -5.0 << false << 0.0 << 100.0;
        QTest::newRow("fractional quantity") << 8.0 << 0.0 << 1.5 << 15.0 << false << 1.8 << 13.8;
        // The tax comes from the true net 0.4975 (0.0746 → 0.07), not from the net in cents (0.50).
        QTest::newRow("tax from the unrounded net") << 1.99 << 0.0 << 0.25 << 15.0 << false << 0.07 << 0.57;
        // In cents these amounts no longer fit in 32 bits, so a narrower type anywhere in the
        // calculation would show here.
        QTest::newRow("a line beyond a thousand million") << 2e9 << 0.0 << 1.0 << 15.0 << false << 3e8 << 2.3e9;
        QTest::newRow("inclusive, beyond a thousand million") << 2.3e9 << 0.0 << 1.0 << 15.0 << true << 3e8 << 2.3e9;
    }
    void lineTaxAndGross()
    {
        QFETCH(double, price);
        QFETCH(double, discount);
        QFETCH(double, quantity);
        QFETCH(double, rate);
        QFETCH(bool, inclusive);
        QFETCH(double, tax);
        QFETCH(double, gross);

        const CartItem item = line(price, discount, quantity, rate, inclusive);
        QCOMPARE(item.lineTax(), money(tax));
        QCOMPARE(item.lineGross(), money(gross));
    }

    void totalsAreExactSumsOfTheLines()
    {
        // The nets are 115.00, 29.97 and (20 - 2) * 1.5 = 27.00. The discount total is per unit
        // times quantity, 2 * 1.5 = 3.00, and the item count adds quantities, not lines: 1 + 3 +
        // 1.5 = 5.5.
        CartState exclusive{{line(115, 0, 1, 15, false), line(9.99, 0, 3, 5, false), line(20, 2, 1.5, 0, false)}};
        QCOMPARE(exclusive.subtotal(), money(115 + 29.97 + 27.0));
        // Tax is rounded line by line and then added, so the total always agrees with the lines a
        // customer can add up.
        QCOMPARE(exclusive.totalTax(), money(17.25 + 1.50));
        QCOMPARE(exclusive.totalDiscount(), money(3.0));
        QCOMPARE(exclusive.grandTotal(), exclusive.subtotal() + exclusive.totalTax());
        QCOMPARE(exclusive.itemCount(), 5.5);

        // With prices that hold the tax the subtotal already is the total.
        CartState inclusive{{line(115, 0, 1, 15, true), line(10, 0, 1.5, 5, true), line(4, 0, 2, 0, true)}};
        QCOMPARE(inclusive.grandTotal(), inclusive.subtotal());
        // Reported but not added to the total. The second line holds 15 * 5 / 105 = 0.714, rounded
        // to 0.71, and the line at rate 0 holds none.
        QCOMPARE(inclusive.totalTax(), money(15.0 + 0.71));
        QCOMPARE(inclusive.itemCount(), 4.5);

        // A discount above the price (the panel bounds it, the cart does not) never makes the
        // customer owed money.
        CartState negative{{line(10, 25, 2, 15, false)}};
        // The subtotal keeps its sign, (10 - 25) * 2 = -30.00; the lower bound of zero is applied
        // to the grand total.
        QCOMPARE(negative.subtotal(), money(-30.0));
        QCOMPARE(negative.grandTotal(), money(0.0));

        QVERIFY(CartState{}.isEmpty());
        QCOMPARE(CartState{}.grandTotal(), money(0.0));
        QCOMPARE(CartState{}.itemCount(), 0.0);
    }

    void lineKeysAndNames()
    {
        CartItem plain = line(1, 0, 1, 0, false);
        // The key decides which line an add or an update reaches. A plain product uses its id
        // alone; a variant appends its own id, so both can stand in one cart.
        QCOMPARE(plain.cartKey(), QStringLiteral("p"));
        QCOMPARE(plain.displayName(), QStringLiteral("Tea"));
        CartItem large = plain;
        large.variantId = QStringLiteral("v1");
        large.variantName = QStringLiteral("Large");
        QCOMPARE(large.cartKey(), QStringLiteral("p_v1"));
        QCOMPARE(large.displayName(), QStringLiteral("Tea - Large"));

        // copyWith replaces what it is given and keeps everything else.
        large.warehouseId = QStringLiteral("w1");
        // Quantity and unit name are given; the warehouse is not, and must survive the copy.
        const CartItem changed = large.copyWith({.quantity = 3, .unitName = QStringLiteral("Box")});
        QCOMPARE(changed.quantity, 3.0);
        QCOMPARE(changed.unitName, std::optional<QString>(QStringLiteral("Box")));
        QCOMPARE(changed.warehouseId, large.warehouseId);
        QCOMPARE(changed.copyWith({}), changed);
    }

    void newLineCopiesTheProduct()
    {
        CartNotifier cart;
        QCOMPARE(cart.addProduct(product("p1", 20, 7, 15, 10, "percent")), CartAddResult::added);
        QCOMPARE(cart.state().items.size(), size_t(1));
        const CartItem &item = cart.state().items.front();
        // Shows the whole mapping at once. The percentage is turned into an amount on the way in,
        // 10 % of 20.00 = 2.00, and the stock of 7 becomes the line's cap. Price and discount are
        // also kept as base figures, from which a later change of unit is calculated.
        const CartItem expected{.productId = "p1",
                                .productName = "Tea",
                                .price = Money::fromMinor(2000),
                                .purchasePrice = Money::fromMinor(1000),
                                .quantity = 1,
                                .taxRate = 15,
                                .discount = Money::fromMinor(200),
                                .taxInclusive = false,
                                .image = QStringLiteral("https://img.example/tea.png"),
                                .maxStock = 7,
                                .conversionFactor = 1,
                                .basePrice = Money::fromMinor(2000),
                                .baseDiscount = Money::fromMinor(200)};
        QCOMPARE(item, expected);
    }

    void perUnitDiscount_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("discount");

        // The product in this test costs 20, so 10 percent is 2.00.
        QTest::newRow("percent of the price") << "percent" << 10.0 << 2.0;
        QTest::newRow("amount above the price is cut") << "flat" << 30.0 << 20.0;
        // "percent" is the one type here read as a percentage; an unfamiliar type falls back to an
        // amount and is cut to the price in the same way.
        QTest::newRow("any other type is an amount") << "fixed" << 30.0 << 20.0;
        QTest::newRow("amount") << "flat" << 4.5 << 4.5;
        // 150 percent would be 30.00, more than the price, so it is cut to 20.00.
        QTest::newRow("percent above 100 is cut") << "percent" << 150.0 << 20.0;
        QTest::newRow("zero") << "percent" << 0.0 << 0.0;
        // A negative discount becomes zero; otherwise it would raise the price.
        QTest::newRow("negative") << "flat" << -5.0 << 0.0;
    }
    void perUnitDiscount()
    {
        QFETCH(QString, type);
        QFETCH(double, value);
        QFETCH(double, discount);

        CartNotifier cart;
        QCOMPARE(cart.addProduct(product("p1", 20, 5, 0, value, type)), CartAddResult::added);
        QCOMPARE(cart.state().items.front().discount, Money::fromDoubleKeepingPlaces(discount));
    }

    void refusedAddsLeaveTheCart_data()
    {
        QTest::addColumn<bool>("hasVariants");
        QTest::addColumn<double>("stock");

        // Refused in spite of a stock of 10: such a product is sold through its variants, and the
        // result is the same as for missing stock.
        QTest::newRow("product with variants") << true << 10.0;
        QTest::newRow("no stock") << false << 0.0;
        QTest::newRow("negative stock") << false << -2.0;
    }
    void refusedAddsLeaveTheCart()
    {
        QFETCH(bool, hasVariants);
        QFETCH(double, stock);

        CartNotifier cart;
        // The cart starts with an unrelated line, so an add that wrongly cleared or replaced the
        // lines would be noticed.
        cart.addProduct(product("other", 5, 3));
        const CartState before = cart.state();
        Published published(cart);
        Product p = product("p1", 10, stock);
        p.hasVariants = hasVariants;
        QCOMPARE(cart.addProduct(p), CartAddResult::outOfStock);
        QCOMPARE(cart.state(), before);
        QCOMPARE(published.count, 0);
    }

    void repeatedAddsRaiseOneLineUpToTheStock()
    {
        CartNotifier cart;
        // Lines before and after the one under test show that a repeated add raises it in place
        // instead of moving it to the end.
        cart.addProduct(product("first", 1, 9));
        QCOMPARE(cart.addProduct(product("p1", 10, 2)), CartAddResult::added);
        QCOMPARE(cart.addProduct(product("p1", 10, 2)), CartAddResult::added);
        cart.addProduct(product("last", 1, 9));
        QCOMPARE(cart.state().items.size(), size_t(3));
        QCOMPARE(cart.state().items.at(1).cartKey(), QStringLiteral("p1"));
        QCOMPARE(cart.state().items.at(1).quantity, 2.0);

        Published published(cart);
        const CartState full = cart.state();
        // Two are in the cart and the stock is 2, so the third is refused without a change and
        // without a notification.
        QCOMPARE(cart.addProduct(product("p1", 10, 2)), CartAddResult::maxStockReached);
        QCOMPARE(cart.state(), full);
        QCOMPARE(published.count, 0);

        // Stock that has grown since the line was made raises the line's cap with the add; the
        // line keeps its price.
        QCOMPARE(cart.addProduct(product("p1", 99, 6)), CartAddResult::added);
        QCOMPARE(cart.state().items.at(1).quantity, 3.0);
        QCOMPARE(cart.state().items.at(1).maxStock, 6.0);
        // The new product data says 99, but what is already in the cart stays at the price it was
        // added for.
        QCOMPARE(cart.state().items.at(1).price, Money::fromDoubleKeepingPlaces(10.0));
        // One notification, from the add that succeeded; the refused one before it added none.
        QCOMPARE(published.count, 1);
    }

    // A line or a cart whose total Money cannot hold is refused, with the cart as it was and nothing
    // published: "+" on a line priced 9,999,999,999,999.99 once ended the program from the totals.
    void totalsBeyondMoneyAreRefused_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("plus on the line") << "add";
        QTest::newRow("a quantity typed") << "quantity";
        QTest::newRow("a second line") << "second line";
        QTest::newRow("a first line with its tax") << "taxed line";
    }
    void totalsBeyondMoneyAreRefused()
    {
        QFETCH(QString, action);
        // Still fits in Money as a single untaxed unit, so one more unit or another such line is
        // enough to go past the limit.
        const double huge = 9'999'999'999'999.99;
        CartNotifier cart;
        // Handled apart because here the first add must already fail. The price alone would fit,
        // but with 15 percent tax the gross is 10,350,000,000,000, and the cart has to stay empty.
        if (action == QLatin1String("taxed line")) {
            QCOMPARE(cart.addProduct(product("p1", 9'000'000'000'000, 5, 15)), CartAddResult::tooLarge);
            QVERIFY(cart.state().isEmpty());
            return;
        }
        // The stock of 5 leaves room for the adds that follow, so their refusal comes from the
        // size of the total and not from the stock.
        QCOMPARE(cart.addProduct(product("p1", huge, 5)), CartAddResult::added);
        const CartState before = cart.state();
        Published published(cart);
        if (action == QLatin1String("add"))
            QCOMPARE(cart.addProduct(product("p1", huge, 5)), CartAddResult::tooLarge);
        else if (action == QLatin1String("quantity"))
            QVERIFY(!cart.updateQuantity("p1", 3));
        else
            QCOMPARE(cart.addProduct(product("p2", huge, 5)), CartAddResult::tooLarge);
        QCOMPARE(cart.state(), before);
        QCOMPARE(published.count, 0);
        // After a refusal the cart must still be usable: its totals can be read without running
        // past what Money holds.
        QVERIFY(cart.state().holdsItsTotals());
        QCOMPARE(cart.state().grandTotal(), money(huge));
    }

    // The largest unit price a field takes, at the largest quantity a line takes and a tax of
    // 100 %, is still a total the till holds; the line stops at that quantity.
    void theLargestPriceAtTheLargestQuantityIsHeld()
    {
        CartNotifier cart;
        const double price = NumberField::largestUnitPrice(2);
        QCOMPARE(cart.addProduct(product("p1", price, 5e6, 100)), CartAddResult::added);
        // Asking for more than a line can hold is not an error: the update succeeds and the
        // quantity is brought down to the largest one allowed.
        QVERIFY(cart.updateQuantity("p1", 5e6));
        QCOMPARE(cart.state().items.front().quantity, NumberText::kMaxQuantity);
        QVERIFY(cart.state().holdsItsTotals());
        // At a tax of 100 percent the gross is twice the net, hence the factor 2.
        QCOMPARE(cart.state().grandTotal(), money(price).times(2 * NumberText::kMaxQuantity));
        // At the largest quantity a further add gives the same answer as an exhausted stock.
        QCOMPARE(cart.addProduct(product("p1", price, 5e6, 100)), CartAddResult::maxStockReached);
    }

    void addComparesTheQuantityBeforeTheAdd()
    {
        CartNotifier cart;
        cart.addProduct(product("p1", 10, 5));
        cart.updateQuantity("p1", 4.5);
        QCOMPARE(cart.addProduct(product("p1", 10, 5)), CartAddResult::added);
        // 4.5 is below the stock of 5, so a whole unit is added and the line ends at 5.5, above
        // the stock. The next add finds 5.5 and is refused.
        QCOMPARE(cart.state().items.front().quantity, 5.5);
        QCOMPARE(cart.addProduct(product("p1", 10, 5)), CartAddResult::maxStockReached);
    }

    void variantsAreLinesOfTheirOwn()
    {
        CartNotifier cart;
        // The product has no stock of its own and a price of 99. Neither may matter, since a
        // variant brings its own stock and price.
        Product shirt = product("p1", 99, 0);
        shirt.hasVariants = true;
        ProductVariant large = variant("v1", "p1", 40, 2);
        large.serverId = QStringLiteral("501");
        ProductVariant small = variant("v2", "p1", 30, 1);
        small.image = QStringLiteral("https://img.example/small.png");

        QCOMPARE(cart.addVariant(large, shirt), CartAddResult::added);
        // The server id is handed in here, because this variant carries none; the first one has
        // "501" in its own data.
        QCOMPARE(cart.addVariant(small, shirt, QStringLiteral("777")), CartAddResult::added);
        QCOMPARE(cart.addVariant(large, shirt), CartAddResult::added);
        // One unit is in the cart and this variant's stock is 1. The cap is counted for each
        // variant, so the second unit of the other one was still accepted.
        QCOMPARE(cart.addVariant(small, shirt), CartAddResult::maxStockReached);
        QCOMPARE(cart.addVariant(variant("v3", "p1", 30, 0), shirt), CartAddResult::outOfStock);

        const auto &items = cart.state().items;
        QCOMPARE(items.size(), size_t(2));
        const CartItem &l = items.at(0);
        QCOMPARE(l.cartKey(), QStringLiteral("p1_v1"));
        QCOMPARE(l.displayName(), QStringLiteral("Tea - Large"));
        QCOMPARE(l.quantity, 2.0);
        QCOMPARE(l.variantServerId, std::optional<QString>(QStringLiteral("501")));
        QCOMPARE(l.price, Money::fromDoubleKeepingPlaces(40.0));
        QCOMPARE(l.purchasePrice, Money::fromDoubleKeepingPlaces(3.0));
        QCOMPARE(l.taxRate, 5.0);
        // 10 percent of the variant's 40.00; from the product's 99 it would be 9.90.
        QCOMPARE(l.discount, Money::fromDoubleKeepingPlaces(4.0));
        QCOMPARE(l.maxStock, 2.0);
        // A variant without a picture shows the product's; the other line, whose variant has one,
        // keeps its own.
        QCOMPARE(l.image, shirt.image);
        const CartItem &s = items.at(1);
        QCOMPARE(s.variantServerId, std::optional<QString>(QStringLiteral("777")));
        QCOMPARE(s.image, small.image);
        QCOMPARE(s.variantId, std::optional<QString>(QStringLiteral("v2")));
    }

    void quantityIsCappedByTheStock_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("expected"); // -1: the line is gone

        QTest::newRow("above the stock") << 12.0 << 500.0 << 12.0;
        // A positive quantity is raised to 0.01 at least, so a tiny entry does not become an empty
        // line.
        QTest::newRow("below a hundredth") << 12.0 << 0.001 << 0.01;
        QTest::newRow("within") << 12.0 << 7.5 << 7.5;
        // Zero and below remove the line instead of being raised to the minimum, so this case must
        // be decided before the bounds are applied.
        QTest::newRow("zero removes") << 12.0 << 0.0 << -1.0;
        QTest::newRow("negative removes") << 12.0 << -3.0 << -1.0;
        // The stock is the stronger bound: with 0.005 in stock the minimum of 0.01 would sell more
        // than there is.
        QTest::newRow("stock below a hundredth: the whole stock") << 0.005 << 2.0 << 0.005;
    }
    void quantityIsCappedByTheStock()
    {
        QFETCH(double, stock);
        QFETCH(double, requested);
        QFETCH(double, expected);

        CartNotifier cart;
        cart.addProduct(product("p1", 10, stock));
        cart.addProduct(product("p2", 10, 20));
        // Gives the line something that a quantity change must not lose; it is checked again after
        // the update.
        cart.updateItemWarehouse("p1", "w1");
        Published published(cart);
        cart.updateQuantity("p1", requested);
        // One notification, whether the line was changed or removed.
        QCOMPARE(published.count, 1);

        const auto &items = cart.state().items;
        if (expected < 0) {
            QCOMPARE(items.size(), size_t(1));
            QCOMPARE(items.front().cartKey(), QStringLiteral("p2"));
            return;
        }
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items.front().quantity, expected);
        QCOMPARE(items.front().maxStock, stock);
        QCOMPARE(items.front().warehouseId, std::optional<QString>(QStringLiteral("w1")));
        QCOMPARE(items.at(1).quantity, 1.0);
    }

    // A line in a larger unit costs that unit: one base unit's price and discount times the
    // unit's factor, so the stock and the cost of twelve pieces are not sold at one piece's price.
    // Going back to the base unit gives the piece's figures back exactly.
    void unitPricesTheLineFromOneBaseUnit_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("discount");
        // 5.18 * 12 = 62.16 for the box, and 0.50 * 12 = 6.00 off it.
        QTest::newRow("a box of twelve") << 12.0 << 62.16 << 6.0;
        // A factor below 1 divides the piece: 5.18 * 0.5 = 2.59 and 0.50 * 0.5 = 0.25.
        QTest::newRow("half a piece") << 0.5 << 2.59 << 0.25;
        QTest::newRow("the base unit again") << 1.0 << 5.18 << 0.5;
    }
    void unitPricesTheLineFromOneBaseUnit()
    {
        QFETCH(double, factor);
        QFETCH(double, price);
        QFETCH(double, discount);
        CartNotifier cart;
        cart.addProduct(product("p1", 5.18, 100, 15, 0.5));
        cart.updateQuantity("p1", 2);
        // Through another unit first: a line priced from its last unit would drift.
        cart.updateUnit("p1", "u-dozen", "Dozen", 12);
        cart.updateUnit("p1", "u-other", "Other", factor);
        const CartItem &item = cart.state().items.front();
        QCOMPARE(item.unitId, std::optional<QString>(QStringLiteral("u-other")));
        QCOMPARE(item.conversionFactor, factor);
        QCOMPARE(item.unitPrice(), Money::fromDouble(price));
        QCOMPARE(item.unitDiscount(), Money::fromDouble(discount));
        // The quantity counts the chosen unit and is not converted when the unit changes, while
        // the cap stays in base units. Comparing the two needs baseQuantity: two boxes of twelve
        // are 24 pieces out of 100.
        QCOMPARE(item.quantity, 2.0);
        QCOMPARE(item.maxStock, 100.0);
        QCOMPARE(item.baseQuantity(), 2.0 * factor);
        // For the box this is (62.16 - 6.00) * 2 = 112.32.
        QCOMPARE(item.lineNet(), Money::fromDouble((price - discount) * 2));
    }

    void everyOperationPublishesOnce()
    {
        CartNotifier cart;
        Published published(cart);
        cart.addProduct(product("p1", 10, 5));
        cart.addProduct(product("p2", 10, 5));
        // One notification for each add; registering the listener gave none.
        QCOMPARE(published.count, 2);

        // 30.00 is three times the price. Unlike the discount copied from a product, one set here
        // is not cut to the price.
        cart.updateItemDiscount("p1", Money::fromMinor(3000)); // taken as given
        QCOMPARE(cart.state().items.front().discount, Money::fromMinor(3000));
        cart.updateItemWarehouse("p2", "w9");
        QCOMPARE(cart.state().items.at(1).warehouseId, std::optional<QString>(QStringLiteral("w9")));
        QCOMPARE(published.count, 4);

        // A key no line has leaves the lines, yet watchers still hear of the operation.
        const CartState before = cart.state();
        cart.updateQuantity("nope", 3);
        cart.updateUnit("nope", "u", "Box", 12);
        cart.updateItemDiscount("nope", Money::fromMinor(100));
        cart.updateItemWarehouse("nope", "w");
        cart.removeItem("nope");
        QCOMPARE(cart.state(), before);
        // Five operations without a matching line bring the count from 4 to 9, although the state
        // compares equal. A watcher must therefore not take a notification as proof of a change.
        QCOMPARE(published.count, 9);

        cart.removeItem("p1");
        QCOMPARE(cart.state().items.size(), size_t(1));
        QCOMPARE(cart.state().items.front().cartKey(), QStringLiteral("p2"));
        cart.clear();
        QVERIFY(cart.state().isEmpty());
        QCOMPARE(published.count, 11);
    }

    void taxFlagsStampNewLinesAndRestampExistingOnes()
    {
        CartNotifier cart;
        // The settings of a cart that has been told nothing: tax applies and prices do not include
        // it.
        QVERIFY(cart.taxEnabled());
        QVERIFY(!cart.taxInclusive());

        // With tax off, a new line gets rate 0 whatever the product says.
        cart.applyTaxSettings(false, false);
        cart.addProduct(product("untaxed", 115, 5, 15));
        QCOMPARE(cart.state().items.front().taxRate, 0.0);

        cart.applyTaxSettings(true, true);
        cart.addProduct(product("taxed", 115, 5, 15));
        const auto &items = cart.state().items;
        QCOMPARE(items.at(0).taxRate, 0.0); // made while tax was off
        QCOMPARE(items.at(1).taxRate, 15.0);
        // The inclusive flag is written to the old line as well as the new one, so one cart does
        // not mix the two kinds of price.
        QVERIFY(items.at(0).taxInclusive && items.at(1).taxInclusive);
        // Both prices hold their tax now, so the total is simply 115 + 115.
        QCOMPARE(cart.state().grandTotal(), money(230.0));

        cart.applyTaxSettings(false, false);
        // Turning tax off affects lines added later. A line already made is given the new
        // inclusive flag but not a new rate.
        QCOMPARE(cart.state().items.at(1).taxRate, 15.0); // keeps its rate
        QVERIFY(!cart.state().items.at(1).taxInclusive);
        // The first line still has rate 0 and stays at 115.00; the second is exclusive again and
        // costs 115 * 1.15 = 132.25.
        QCOMPARE(cart.state().grandTotal(), money(115 + 132.25));
    }

    void taxFlagsFollowTheDefaultConfiguration_data()
    {
        QTest::addColumn<QStringList>("taxes"); // in table order; see Fixture::addTax
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("inclusive");

        QTest::newRow("no configuration") << QStringList{} << true << false;
        // An inclusive configuration that is not the default is ignored, and the cart keeps its
        // starting flags.
        QTest::newRow("none marked default") << QStringList{"-++"} << true << false;
        QTest::newRow("default exclusive") << QStringList{"-++", "++-"} << true << false;
        QTest::newRow("default inclusive") << QStringList{"+++"} << true << true;
        // An inactive default turns tax off, and its inclusive mark then has no effect.
        QTest::newRow("default inactive") << QStringList{"+-+"} << false << false;
        // The search stops at the first row marked default, even an inactive one; the active
        // inclusive row after it is not used instead.
        QTest::newRow("the first default counts") << QStringList{"+-+", "+++"} << false << false;
    }
    void taxFlagsFollowTheDefaultConfiguration()
    {
        QFETCH(QStringList, taxes);
        QFETCH(bool, enabled);
        QFETCH(bool, inclusive);

        Fixture fx;
        // The cart exists before the rows are written, so the flags have to reach it through the
        // watch and not through a first read.
        auto cart = fx.scope.notifier(cartProvider);
        for (int i = 0; i < taxes.size(); ++i)
            fx.addTax(QStringLiteral("t%1").arg(i), taxes.at(i));
        QVERIFY(fx.taxesRead(size_t(taxes.size())));
        QCOMPARE(cart->taxEnabled(), enabled);
        QCOMPARE(cart->taxInclusive(), inclusive);

        cart->addProduct(fx.storedProduct("p1", 115, 3, 15));
        const CartItem &item = cart->state().items.front();
        // The stored product has a rate of 15, so a rate of 0 can come from nothing but the
        // switched-off tax.
        QCOMPARE(item.taxRate, enabled ? 15.0 : 0.0);
        QCOMPARE(item.taxInclusive, inclusive);
    }

    void switchingTheDefaultToInclusiveRestampsTheLines()
    {
        Fixture fx;
        fx.addTax("vat", "++-");
        auto cart = fx.scope.notifier(cartProvider);
        QVERIFY(fx.taxesRead(1));
        QVERIFY(QTest::qWaitFor([&] { return cart->taxEnabled() && !cart->taxInclusive(); }));

        cart->addProduct(fx.storedProduct("p1", 115, 3, 15));
        cart->addProduct(fx.storedProduct("p2", 10, 3, 0));
        // 115 * 1.15 = 132.25, plus the untaxed 10.00.
        QCOMPARE(cart->state().grandTotal(), money(142.25));
        QCOMPARE(cart->state().totalTax(), money(17.25));

        auto &taxes = fx.db->taxConfigurations();
        auto update = fx.db->update(taxes);
        update.where(taxes.id.equals(QStringLiteral("vat")));
        test::result(update.write(TaxConfigurationsCompanion{.isInclusive = true}));
        // The update leaves the number of rows at one, so the test waits for the flag on the cart;
        // the size of the tax list would not reveal the change.
        QVERIFY(QTest::qWaitFor([&] { return cart->taxInclusive(); }));

        for (const auto &item : cart->state().items)
            QVERIFY(item.taxInclusive);
        // The same prices now hold the tax: 115 + 10 = 125.00, with 115 * 15 / 115 = 15.00 inside.
        QCOMPARE(cart->state().grandTotal(), money(125.0));
        QCOMPARE(cart->state().totalTax(), money(15.0));
        // The cart is the scope's: the same lines whoever reads it.
        QCOMPARE(fx.scope.read(cartProvider), cart->state());
    }

    // A base currency of three places is summed to three, not to cents; a change of its places
    // rounds the lines already in the cart to the new ones.
    void linesTakeTheBaseCurrencysPlaces()
    {
        Fixture fx;
        test::result(fx.db->into(fx.db->currencies())
                         .insert(CurrenciesCompanion::insert("cur-kwd", "KWD", "KD", {.isBase = true, .decimalPlaces = 3})));
        auto cart = fx.scope.notifier(cartProvider);
        // The currency arrives from the database some time after the cart is made. An add before
        // that would still use the earlier scale.
        QVERIFY(QTest::qWaitFor([&] { return cart->state().scale == 3; }));

        const Product tea = fx.storedProduct("p1", 1.125, 5, 0);
        for (int i = 0; i < 3; ++i)
            cart->addProduct(tea);
        QCOMPARE(cart->state().items.at(0).scale, 3);
        // 3 * 1.125 = 3.375 exactly. Rounded to cents, the sum would lose its last place.
        QCOMPARE(cart->state().grandTotal(), Money::fromMinor(3375, 3));
        QCOMPARE(cart->state().grandTotal().scale(), 3);
        cart->clear();
        // Clearing removes the lines but keeps the places, so the next add needs no new word from
        // the currency.
        QCOMPARE(cart->state().scale, 3);
        cart->addProduct(tea);

        auto &currencies = fx.db->currencies();
        auto update = fx.db->update(currencies);
        update.where(currencies.id.equals(QStringLiteral("cur-kwd")));
        test::result(update.write(CurrenciesCompanion{.decimalPlaces = 0}));
        // The repository is made to read the table again, and the wait that follows lets the new
        // places reach the cart.
        test::finish(fx.scope.notifier(currencyRepositoryProvider)->_loadFromDb());
        QVERIFY(QTest::qWaitFor([&] { return cart->state().scale == 0; }));
        // With no decimal places 1.125 is rounded to 1, and the total's own scale drops to 0 with
        // it.
        QCOMPARE(cart->state().grandTotal(), Money::fromMinor(1, 0));
    }
};

VELMORA_TEST_GUILESS_MAIN(CartProviderTest)
#include "tst_cart_provider.moc"
