// Goods moved every way a shop moves them, in random order, through the real stores on one offline
// device: sales at the till, refunds and returns of them (in part, past what is left, approved,
// reversed), direct purchases and purchases from an order, goods receipts, transfers and stock
// takes, and products and variants made with stock (the product form, the quick sheets and grid,
// the import) or given another stock figure on the form. After every step two things hold: each product's warehouses add up to what the product
// holds, and no sale has given back more than it sold, in units or in money.
#include "../../../core/db/database_test_support.h"
#include "core/db/database_error.h"
#include "core/platform/preference_store.h"
#include "features/orders/data/refund_repository.h"
#include "features/pos/data/order_service.h"
#include "features/pos/providers/cart_provider.h"
#include "features/products/data/product_import_service.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/data/grn_service.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/returns/data/return_form_reader.h"
#include "features/returns/data/return_repository.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace velmora;
using namespace velmora::test;

namespace {

// Products as the steps pick them: two plain ones (the first also sold and bought by the box of
// six) and the two variants of a third.
struct Goods {
    QString product;
    // Empty for a plain product. The two shirts share one product id, so there the variant is what
    // tells them apart.
    std::optional<QString> variant;
    QString name;
};

// The ids must match the rows setUp inserts. The order matters too: purchaseThroughAnOrder takes
// entries 0 and 2, one plain product and one variant.
const std::vector<Goods> kGoods = {
    {QStringLiteral("p-rice"), std::nullopt, QStringLiteral("Rice")},
    {QStringLiteral("p-oil"), std::nullopt, QStringLiteral("Oil")},
    {QStringLiteral("p-shirt"), QStringLiteral("v-s"), QStringLiteral("Shirt - S")},
    {QStringLiteral("p-shirt"), QStringLiteral("v-l"), QStringLiteral("Shirt - L")},
};
// Steps choose with pick(2), and transfer takes 1 - from as the other end, so both rely on there
// being exactly two.
const QStringList kWarehouses = {QStringLiteral("w-main"), QStringLiteral("w-shop")};

} // namespace

// Two tests share these steps. One runs a single way of making stock and looks at which warehouse
// it landed in; the other draws forty steps from a seeded generator and checks both rules after
// each. The steps go through the real services and read the database for what they can act on, so
// each depends on what earlier ones left. A step that finds nothing to act on returns without
// doing or logging anything. A QVERIFY inside a step leaves that step alone, which is why the
// random test asks currentTestFailed itself.
class GoodsFlowTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    // Seeded by the random test. The other test draws from it too, wherever its state happens to
    // be, so its expectations must not depend on the quantities drawn.
    std::mt19937 _random;
    QStringList _log; // the steps taken, for the message of a failure
    // Not reset between rows; names need to differ only within one database.
    int _made = 0;    // products made by the steps, for their names

    // Gives 0 to count - 1. The count must be at least 1, since a distribution from 0 to -1 is
    // undefined; callers therefore test a list for emptiness first. The standard fixes what
    // mt19937 yields but not how the distribution maps it, so a seed may give other steps with
    // another standard library.
    int pick(int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(_random)); }
    // chance(40) holds for the draws 0 to 39, which is 40 in 100.
    bool chance(int percent) { return pick(100) < percent; }
    ProviderScope &scope() { return _f.scope(); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(_f.db()->customSelect(sql, std::move(args)).get()); }
    QStringList ids(const QString &sql) { return _f.column(sql); }

    // Not a slot, so Qt Test does not call it: each test does, after init has started the fixture.
    // Everything begins with quantity 0 and no warehouse rows, so both rules hold before the first
    // step.
    void setUp()
    {
        // Main is the default warehouse, which is why stock is expected there when the device has
        // none of its own.
        _f.exec(QStringLiteral("INSERT INTO warehouses (id, name, code, is_default, is_active) VALUES "
                               "('w-main', 'Main', 'A', 1, 1), ('w-shop', 'Shop', 'B', 0, 1)"));
        _f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, purchase_price, quantity, active, has_variants) VALUES "
                               "('p-rice', 'Rice', 3, 2, 0, 1, 0), ('p-oil', 'Oil', 8, 5, 0, 1, 0), ('p-shirt', 'Shirt', 20, 9, 0, 1, 1)"));
        _f.exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, selling_price, purchase_price, quantity, active, sort_order) "
                               "VALUES ('v-s', 'p-shirt', 'S', 20, 9, 0, 1, 1), ('v-l', 'p-shirt', 'L', 22, 10, 0, 1, 2)"));
        _f.exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier, is_customer) VALUES ('sup-1', 'Supplier', 1, 1)"));
        _f.exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                               "('a-inv', '1400', 'Inventory', 'asset', 'debit', 'inventory'), "
                               "('a-ap', '2100', 'Payables', 'liability', 'credit', 'accounts_payable')"));
        // Offline, a direct invoice takes its number from a range reserved before.
        const qint64 now = _f.clock().now().toMSecsSinceEpoch();
        // The range is far larger than one run can use, and it expires 30 days after the fixture's
        // clock. The LL keeps the sum in 64 bits: 86,400,000 ms times 30 is 2,592,000,000, more
        // than a 32-bit int holds.
        _f.exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, reservation_id, "
                               "reserved_at, expires_at, exhausted) VALUES ('np-1', 'purchase_invoice', 1, 100000, 1, 'PI-{n:05d}', NULL, ?, ?, 0)"),
                {now - 1000, now + 86'400'000LL * 30});
    }

    // ---- the steps ----

    void purchase()
    {
        // One to three lines, each drawn on its own, so the same goods may appear twice on one
        // invoice.
        std::vector<PurchaseInvoiceLineItem> lines;
        for (int n = 1 + pick(3); n > 0; --n) {
            const Goods &g = kGoods[size_t(pick(int(kGoods.size())))];
            PurchaseInvoiceLineItem line;
            line.productId = g.product;
            line.variantId = g.variant;
            line.productName = g.name;
            line.quantity = 1 + pick(8);
            line.unitPrice = 1 + pick(5);
            // Quantity and price are then per box, and the factor says what a box holds: 4 boxes
            // stand for 24 units of rice.
            if (g.product == QLatin1String("p-rice") && chance(40)) {
                line.unitId = QStringLiteral("u-box");
                line.conversionFactor = 6;
            }
            // Without the factor, because the price is already per box: 4 boxes at 3 make 12.
            line.lineTotal = line.quantity * line.unitPrice;
            // The line's warehouse and the invoice's below are drawn separately, so all four
            // combinations occur, including neither being given.
            if (chance(40))
                line.warehouseId = kWarehouses[pick(2)];
            lines.push_back(line);
        }
        const std::optional<QString> warehouse = chance(50) ? std::optional<QString>(kWarehouses[pick(2)]) : std::nullopt;
        result(scope().read(purchaseInvoiceServiceProvider)
                   ->createDirectInvoice(std::nullopt, std::nullopt, warehouse, lines, std::nullopt, 0, QStringLiteral("cash"),
                                         QStringLiteral("sup-1")));
        _log << QStringLiteral("purchase");
    }

    // An order bought, part received by a goods receipt (or marked received), then invoiced.
    void purchaseThroughAnOrder()
    {
        auto orders = scope().read(purchaseOrderRepositoryProvider);
        std::vector<PurchaseOrderItemInput> items;
        // Rice must stay first: the goods receipt below uses items[0] and gives no variant.
        for (const Goods &g : {kGoods[0], kGoods[2]}) {
            PurchaseOrderItemInput item;
            item.productId = g.product;
            item.variantId = g.variant;
            item.quantity = 2 + pick(6);
            item.unitPrice = 2;
            item.discount = pick(2);
            items.push_back(item);
        }
        const QString id = result(orders->create(QStringLiteral("sup-1"), _f.clock().now(), std::nullopt, items, std::nullopt));
        finish(orders->approve(id));
        // Half the orders get a goods receipt, a quarter are marked received, and a quarter go
        // from approval straight to the invoice. Stock has to add up on all three paths.
        if (chance(50)) {
            // Receives 1 to 4 of the rice, of which 2 to 7 were ordered, so it may be less than
            // the order, all of it or more. The shirts are left out of the receipt.
            GrnItemInput line{.productId = items[0].productId, .quantityReceived = qint64(1 + pick(4)), .quantityRejected = 0};
            result(scope().read(grnServiceProvider)->createGRN(id, QStringLiteral("sup-1"), {line}));
            _log << QStringLiteral("receipt");
        } else if (chance(50)) {
            finish(orders->markReceived(id));
        }
        result(scope().read(purchaseInvoiceServiceProvider)->createFromPurchaseOrder(id, 0));
        _log << QStringLiteral("purchase from an order");
    }

    // A cart of one line, paid exactly. A refused sale is logged and accepted; the checks after
    // the step still apply to it.
    void sale()
    {
        const Goods &g = kGoods[size_t(pick(int(kGoods.size())))];
        CartItem line;
        line.productId = g.product;
        line.variantId = g.variant;
        line.productName = g.name;
        // 400, 425 or 450 in minor units with two decimals, so 4.00, 4.25 or 4.50.
        line.price = Money::fromMinor(400 + pick(3) * 25, 2);
        line.quantity = 1 + pick(3);
        line.discount = Money::fromMinor(pick(3) * 10, 2);
        line.taxRate = chance(50) ? 15 : 0;
        if (g.product == QLatin1String("p-rice") && chance(30)) {
            line.unitId = QStringLiteral("u-box");
            line.unitName = QStringLiteral("Box");
            line.conversionFactor = 6;
        }
        // As the cart chooses it: this device's warehouse while it holds some, else the one that
        // holds the most.
        std::vector<WarehouseStockRow> held;
        // Reads the rows of all variants of the product, each with its variant id. Choosing among
        // them is left to resolveLineWarehouse, which is given the variant being sold. The default
        // warehouse comes first.
        for (const QueryRow &r : rows(QStringLiteral("SELECT s.warehouse_id, s.variant_id, s.quantity, w.is_default FROM warehouse_stocks s "
                                                     "JOIN warehouses w ON w.id = s.warehouse_id WHERE s.product_id = ? "
                                                     "ORDER BY w.is_default DESC, w.sort_order"),
                                      {g.product}))
            held.push_back({r.read<QString>(u"warehouse_id"), QString(), r.read<bool>(u"is_default"), true,
                            r.readNullable<QString>(u"variant_id"), r.read<double>(u"quantity")});
        line.warehouseId = resolveLineWarehouse(held, g.variant, storedDeviceWarehouse());
        CartState cart{{line}};
        const auto placed = outcome(scope().read(orderServiceProvider)->placeOrder(cart, cart.grandTotal()));
        _log << (placed.failed() ? QStringLiteral("sale refused") : QStringLiteral("sale"));
    }

    // An empty string counts as no device warehouse, because that is what the data rows write to
    // say there is none.
    std::optional<QString> storedDeviceWarehouse() const
    {
        const std::optional<QString> id = PreferenceStore::instance().string(QStringLiteral("device_warehouse_id"));
        return id && !id->isEmpty() ? id : std::nullopt;
    }

    // Refunds are stored as orders too, marked by a customer_id that starts with refund: and ends
    // with the sale's id, and must not be refunded themselves. The NULL test is spelled out
    // because NULL NOT LIKE yields NULL, which WHERE drops, and with it sales that have no
    // customer.
    std::optional<QString> anySale()
    {
        const QStringList sales = ids(QStringLiteral("SELECT id FROM orders WHERE customer_id IS NULL OR customer_id NOT LIKE 'refund:%'"));
        if (sales.isEmpty())
            return std::nullopt;
        return sales[pick(int(sales.size()))];
    }

    void refund()
    {
        const std::optional<QString> sale = anySale();
        if (!sale)
            return;
        const auto lines = rows(QStringLiteral("SELECT id, product_id, variant_id, product_name FROM order_items WHERE order_id = ?"), {*sale});
        // Safe to draw from, as sale puts one line in each order.
        const QueryRow &line = lines[size_t(pick(int(lines.size())))];
        RefundItem item;
        item.orderItemId = line.read<QString>(u"id");
        item.productId = line.read<QString>(u"product_id");
        item.variantId = line.readNullable<QString>(u"variant_id");
        item.productName = line.read<QString>(u"product_name");
        // Drawn without looking at what was sold or already refunded, so that some requests go too
        // far: 3 asked of a line that sold 1 must be refused.
        item.quantity = 1 + pick(3);
        const auto done = outcome(scope().read(refundRepositoryProvider)->processRefund({item}, std::nullopt, *sale, RefundReason::other));
        // Past what is left, the refund is refused; nothing else may fail.
        QVERIFY2(!done.failed() || done.message.contains(QStringLiteral("left to give back")), qPrintable(done.message));
        _log << (done.failed() ? QStringLiteral("refund refused") : QStringLiteral("refund"));
    }

    // Starts from the lines the return form would offer for the sale, and stops when nothing is
    // left to return. About a third of the returns stay drafts, which checkNothingGivenBackTwice
    // counts as given back just like approved ones.
    void salesReturn()
    {
        const std::optional<QString> sale = anySale();
        if (!sale)
            return;
        const std::optional<OrderPreload> preload = result(scope().read(returnFormReaderProvider)->orderPreload(*sale));
        if (!preload || preload->fullyReturned || preload->lines.empty())
            return;
        // A copy, as its first line is changed below: in 20 of 100 cases to one more than offered,
        // in 40 to half, and otherwise not at all. Half is rounded down but kept at one or more: 3
        // becomes 1, and 1 becomes max(1, 0) = 1.
        std::vector<ReturnItemInput> lines = preload->lines;
        // Now and then one asks back more than is left: it must be refused.
        if (chance(20))
            lines.front().quantity += 1;
        else if (chance(50))
            lines.front().quantity = std::max(1.0, std::floor(lines.front().quantity / 2));
        auto returns = scope().read(returnRepositoryProvider);
        const auto created = outcome(returns->createSalesReturn(
            {.items = lines, .orderId = *sale, .returnDate = _f.clock().now()}));
        if (created.failed()) {
            // Asking for too much is the one refusal accepted here; a failure with another message
            // fails the test.
            QVERIFY2(created.message.contains(QStringLiteral("left to give back")), qPrintable(created.message));
            _log << QStringLiteral("return refused");
            return;
        }
        if (chance(70)) {
            // Approval may be refused for the same reason as creation. The step is then still
            // logged as a return, since the draft exists.
            const auto approved = outcome(returns->approveSalesReturn(*created.value));
            QVERIFY2(!approved.failed() || approved.message.contains(QStringLiteral("left to give back")), qPrintable(approved.message));
        }
        _log << QStringLiteral("return");
    }

    // Picks among approved returns, so drafts are passed over. The reversal itself must succeed,
    // and the stock must add up again afterwards.
    void reversal()
    {
        const QStringList approved = ids(QStringLiteral("SELECT id FROM sales_returns WHERE status = 'approved'"));
        if (approved.isEmpty())
            return;
        finish(scope().read(returnRepositoryProvider)->reverseSalesReturn(approved[pick(int(approved.size()))]));
        _log << QStringLiteral("reversal");
    }

    // A transfer is in no warehouse while it is on its way: the step sees it through to the end,
    // or cancels it.
    void transfer()
    {
        const Goods &g = kGoods[size_t(pick(int(kGoods.size())))];
        // The other end is 1 - from, so a transfer cannot lead back to the warehouse it leaves.
        const int from = pick(2);
        auto transfers = scope().read(stockTransferRepositoryProvider);
        const StockTransfer made = result(transfers->createTransfer(kWarehouses[from], kWarehouses[1 - from],
                                                                   {TransferLine{g.product, g.variant, double(1 + pick(4))}}, std::nullopt));
        // Of 100 transfers about 20 are cancelled before they are confirmed, 12 after (15 in 100
        // of the other 80), and 68 are received. No branch may stop after confirmTransfer, or the
        // check that follows would find the goods missing from the warehouses.
        if (chance(20)) {
            finish(transfers->cancelTransfer(made.id));
        } else {
            finish(transfers->confirmTransfer(made.id));
            if (chance(15))
                finish(transfers->cancelTransfer(made.id));
            else
                finish(transfers->receiveTransfer(made.id));
        }
        _log << QStringLiteral("transfer");
    }

    void stockTake()
    {
        auto takes = scope().read(stockTakeRepositoryProvider);
        // In 30 of 100 cases the take names no warehouse.
        const std::optional<QString> warehouse = chance(70) ? std::optional<QString>(kWarehouses[pick(2)]) : std::nullopt;
        const QString id = result(takes->create(_f.clock().now(), std::nullopt, QStringLiteral("ST-1"), QStringLiteral("full"),
                                                std::nullopt, warehouse));
        for (const StockTakeItem &line : result(takes->getItems(id))) {
            // The count is off by -2 to +2 and held at zero: a system quantity of 1 with a draw of
            // 0 gives max(0, -1) = 0. About 40 in 100 lines are not counted at all, and the take
            // is completed regardless.
            if (chance(60))
                finish(takes->updateItemCount(line.id, std::max(0.0, line.systemQuantity + pick(5) - 2)));
        }
        finish(takes->complete(id));
        _log << QStringLiteral("stock take");
    }

    // A product made with stock, as the product form, the quick sheets and the quick entry grid make
    // one (all through the product store); its stock is in no warehouse yet unless the store put it
    // there.
    QString madeWithStock(double quantity)
    {
        // The name starts with "Made ", which is how stockEdited and the warehouse test find these
        // products again.
        const QString id = result(scope().read(productRepositoryProvider)
                                      ->create(std::nullopt, QStringLiteral("Made ") + QString::number(++_made), std::nullopt, 4,
                                               {.quantity = quantity}));
        _log << QStringLiteral("made with ") + QString::number(quantity);
        return id;
    }

    // Products imported with their stock, a fraction among them.
    void imported()
    {
        // The folder is deleted when this goes out of scope, so the import has to be finished
        // before the method returns.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("import.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            QFAIL("the import file could not be written");
        file.write("Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,Category,Brand,Unit\r\n");
        // One to three rows of twelve fields, matching the header. Name, both prices and quantity
        // are filled in, and the rest, the code included, stay empty. Quantities run from 0.5 to
        // 19.5.
        for (int n = 1 + pick(3); n > 0; --n)
            file.write(QStringLiteral(",Imported %1,,5,2,%2,,,,,,\r\n").arg(++_made).arg(pick(20) + 0.5).toUtf8());
        file.close();
        const ImportResult r = result(scope().read(productImportServiceProvider)->importFromCsv(path, {}));
        // A rejected row would leave the stock consistent and so go unnoticed by the later checks;
        // it has to be caught here.
        QCOMPARE(r.errorCount, 0);
        _log << QStringLiteral("import");
    }

    // A variant made with stock on a product of its own.
    void variantMadeWithStock()
    {
        // The product itself is made with 0, so whatever stock it ends up with came from the
        // variant.
        const QString product = madeWithStock(0);
        result(scope().read(productVariantRepositoryProvider)->create(product, {.name = QStringLiteral("M"), .sellingPrice = 5, .quantity = double(1 + pick(9))}));
        _log << QStringLiteral("variant made with stock");
    }

    // A product's stock figure changed on its form.
    void stockEdited()
    {
        // Products marked as having variants are left out. Sorting by name ties the choice to the
        // seed, because the names come from the counter _made.
        const QStringList made = ids(QStringLiteral("SELECT id FROM products WHERE name LIKE 'Made %' AND has_variants = 0 ORDER BY name"));
        const QString id = made.isEmpty() ? madeWithStock(3) : made[pick(int(made.size()))];
        // From 0.25 to 29.25. Products are made with whole or half quantities and adjusted by
        // whole ones, so the first edit of a product is a real change, not the same figure again.
        const double quantity = pick(30) + 0.25;
        finish(scope().read(productRepositoryProvider)->update(id, std::nullopt, 2, quantity, 0, {}));
        _log << QStringLiteral("stock edited to ") + QString::number(quantity);
    }

    // A manual adjustment of a plain product's stock, up or down.
    void adjusted()
    {
        // At least 1 must be there, because the step may take 1 away. Rice, oil and imported
        // products qualify as well as made ones.
        const QStringList plain = ids(QStringLiteral("SELECT id FROM products WHERE has_variants = 0 AND quantity >= 1 ORDER BY id"));
        const QString id = plain.isEmpty() ? madeWithStock(5) : plain[pick(int(plain.size()))];
        // With a product made just for this step the answer is an increase, and chance is not
        // called.
        const bool increase = plain.isEmpty() || chance(50);
        result(scope().read(stockRepositoryProvider)->adjustStock(id, 1, increase, StockAdjustmentReason::correction, std::nullopt, true));
        _log << (increase ? QStringLiteral("adjusted up") : QStringLiteral("adjusted down"));
    }

    // ---- what must hold ----

    void checkStockAddsUp()
    {
        // The sum covers all variants and warehouses of a product. COALESCE turns a product
        // without warehouse rows into 0 rather than NULL, so one made with 12.5 and placed nowhere
        // compares 12.5 with 0 and fails.
        for (const QueryRow &r : rows(QStringLiteral("SELECT p.id, p.quantity, (SELECT COALESCE(SUM(s.quantity), 0) FROM warehouse_stocks s "
                                                     "WHERE s.product_id = p.id) AS held FROM products p"))) {
            const double quantity = r.read<double>(u"quantity");
            const double held = r.read<double>(u"held");
            // The tolerance absorbs rounding in sums of doubles; the quantities used here differ
            // by far more. The first mismatch ends the check, and its message lists the steps that
            // led there.
            QVERIFY2(std::abs(quantity - held) < 1e-6,
                     qPrintable(r.read<QString>(u"id") + QStringLiteral(" holds ") + QString::number(quantity)
                                + QStringLiteral(", its warehouses ") + QString::number(held) + QStringLiteral(" after: ")
                                + _log.join(QStringLiteral(", "))));
        }
    }

    // Goes through each original sale twice: first the units per product and variant, then the
    // money of the whole sale. Refunds and returns are added together, because one sale can be
    // given back partly by each. With 2 boxes of rice sold, 12 units, a refund of 3 and a return
    // of 9 just pass; a return of 10 fails.
    void checkNothingGivenBackTwice()
    {
        for (const QString &sale : ids(QStringLiteral("SELECT id FROM orders WHERE customer_id IS NULL OR customer_id NOT LIKE 'refund:%'"))) {
            // Counts in single units: a box line is multiplied by its factor, and a factor of NULL
            // or 0 counts as 1. A missing variant becomes an empty string, since NULL would not
            // match with = in the queries below.
            const auto sold = rows(QStringLiteral("SELECT product_id, COALESCE(variant_id, '') AS v, "
                                                  "SUM(quantity * COALESCE(NULLIF(conversion_factor, 0), 1)) AS q FROM order_items "
                                                  "WHERE order_id = ? GROUP BY product_id, v"),
                                   {sale});
            for (const QueryRow &line : sold) {
                // Bound by position, so both queries below must keep their placeholders in the
                // order sale, product, variant.
                const SqlArgs key{sale, line.read<QString>(u"product_id"), line.read<QString>(u"v")};
                // ABS makes the sum independent of the sign a refund's quantity is stored with.
                const double refunded = rows(QStringLiteral("SELECT COALESCE(SUM(ABS(i.quantity) * COALESCE(NULLIF(i.conversion_factor, 0), 1)), 0) AS q "
                                                            "FROM order_items i JOIN orders o ON o.id = i.order_id "
                                                            "WHERE o.customer_id = 'refund:' || ? AND i.product_id = ? "
                                                            "AND COALESCE(i.variant_id, '') = ?"),
                                             key)
                                            .at(0)
                                            .read<double>(u"q");
                // No factor is applied here: a return's quantity is taken as single units. Drafts
                // count as well, so two drafts cannot together claim more than was sold.
                const double returned = rows(QStringLiteral("SELECT COALESCE(SUM(i.quantity), 0) AS q FROM sales_return_items i "
                                                            "JOIN sales_returns r ON r.id = i.sales_return_id WHERE r.order_id = ? "
                                                            "AND i.product_id = ? AND COALESCE(i.variant_id, '') = ? "
                                                            "AND r.status IN ('approved', 'draft')"),
                                             key)
                                            .at(0)
                                            .read<double>(u"q");
                QVERIFY2(refunded + returned <= line.read<double>(u"q") + 1e-6,
                         qPrintable(sale + QStringLiteral(" sold ") + QString::number(line.read<double>(u"q")) + QStringLiteral(", gave back ")
                                    + QString::number(refunded + returned) + QStringLiteral(" after: ") + _log.join(QStringLiteral(", "))));
            }
            // The same three sources for the order as a whole, which catches a refund that is
            // right in units but too high in price.
            const QueryRow money = rows(QStringLiteral("SELECT (SELECT order_amount FROM orders WHERE id = ?) AS sold, "
                                                       "(SELECT COALESCE(SUM(ABS(order_amount)), 0) FROM orders WHERE customer_id = 'refund:' || ?) AS refunded, "
                                                       "(SELECT COALESCE(SUM(total_amount), 0) FROM sales_returns WHERE order_id = ? "
                                                       "AND status IN ('approved', 'draft')) AS returned"),
                                        {sale, sale, sale})
                                       .at(0);
            // Compared as Money, so unlike the units this check needs no tolerance.
            const Money paid = Money::fromDouble(money.read<double>(u"sold"));
            const Money back = Money::fromDouble(money.read<double>(u"refunded")) + Money::fromDouble(money.read<double>(u"returned"));
            // Equal is allowed: the sale was then given back in full.
            QVERIFY2(back <= paid, qPrintable(sale + QStringLiteral(" took ") + paid.toString() + QStringLiteral(", gave back ") + back.toString()));
        }
    }

private Q_SLOTS:
    // Runs before each data row. setUp inserts the same ids every time, so it counts on a database
    // that does not hold them yet.
    void init() { QVERIFY(_f.start({.online = false})); }
    void cleanup()
    {
        _f.stop();
        // Keeps the steps of one row out of the failure message of the next.
        _log.clear();
    }

    // The stock a product is made with lies in the warehouse a sale of it takes from (this device's,
    // else the default), in the same write: after an import of 390,001 rows nearly ten thousand
    // products once held stock in no warehouse at all.
    void stockMadeWithAProductLiesWhereASaleTakesIt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("deviceWarehouse");
        QTest::addColumn<QString>("expected");
        for (const char *way : {"product form", "import", "variant", "stock edited", "adjusted"}) {
            // Five ways with two settings each make ten rows. The device's warehouse is Shop, not
            // the default, so stock put in Main by mistake shows up.
            QTest::addRow("%s, the device's warehouse", way) << way << "w-shop" << "w-shop";
            QTest::addRow("%s, no device warehouse", way) << way << "" << "w-main";
        }
    }
    void stockMadeWithAProductLiesWhereASaleTakesIt()
    {
        QFETCH(QString, way);
        QFETCH(QString, deviceWarehouse);
        QFETCH(QString, expected);
        setUp();
        // Written even when empty, because the store is one shared instance and could otherwise
        // still hold the value of an earlier row.
        result(PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), deviceWarehouse));
        // The last branch takes every name not matched before it, so a new way added to the data
        // needs its own branch or it runs as a stock edit. The adjustment starts from a product
        // made with 0 rather than through adjusted(), so the 7 added are the only stock there is
        // to place.
        if (way == QLatin1String("product form"))
            madeWithStock(12.5);
        else if (way == QLatin1String("import"))
            imported();
        else if (way == QLatin1String("variant"))
            variantMadeWithStock();
        else if (way == QLatin1String("adjusted"))
            result(scope().read(stockRepositoryProvider)
                       ->adjustStock(madeWithStock(0), 7, true, StockAdjustmentReason::correction, std::nullopt, false));
        else
            stockEdited();
        // DISTINCT leaves one line however many products were imported. Stock in no warehouse
        // gives an empty list, and a row in a second warehouse gives two entries; both fail the
        // comparison.
        const QStringList where = ids(QStringLiteral("SELECT DISTINCT s.warehouse_id FROM warehouse_stocks s JOIN products p ON p.id = s.product_id "
                                                     "WHERE p.name LIKE 'Made %' OR p.name LIKE 'Imported %'"));
        QCOMPARE(where, QStringList{expected});
        checkStockAddsUp();
    }

    void warehousesAddUpAndNothingIsGivenBackTwice_data()
    {
        QTest::addColumn<unsigned>("seed");
        // Odd seeds (1, 7, 98765) run with Shop as the device's warehouse, even ones (42, 1234,
        // 424242) with none.
        QTest::addColumn<QString>("deviceWarehouse");
        for (unsigned seed : {1u, 7u, 42u, 1234u, 98765u, 424242u})
            QTest::addRow("seed %u", seed) << seed << (seed % 2 ? QStringLiteral("w-shop") : QString());
    }
    void warehousesAddUpAndNothingIsGivenBackTwice()
    {
        QFETCH(unsigned, seed);
        QFETCH(QString, deviceWarehouse);
        // Has to come before the first draw, or the steps would depend on the rows run earlier.
        _random.seed(seed);
        setUp();
        result(PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), deviceWarehouse));
        // Something on the shelves first.
        purchase();
        // Both purchases are first checked together with step one of the loop.
        purchase();
        for (int step = 0; step < 40; ++step) {
            // The count must match the cases, 0 to 13; a new step needs both changed, or it is not
            // reached. Sales hold two of the fourteen, so that refunds and returns find something
            // to work on. Reordering the cases changes what each seed plays through.
            switch (pick(14)) {
            case 0:
                purchase();
                break;
            case 1:
                purchaseThroughAnOrder();
                break;
            case 2:
            case 3:
                sale();
                break;
            case 4:
                refund();
                break;
            case 5:
                salesReturn();
                break;
            case 6:
                reversal();
                break;
            case 7:
                transfer();
                break;
            case 8:
                stockTake();
                break;
            case 9:
                // From 0.5 to 11.5, so fractions pass through the later edits and adjustments too.
                madeWithStock(double(pick(12)) + 0.5);
                break;
            case 10:
                imported();
                break;
            case 11:
                variantMadeWithStock();
                break;
            case 12:
                stockEdited();
                break;
            case 13:
                adjusted();
                break;
            }
            // A failed QVERIFY returned from the step alone. Without this the loop would go on and
            // bury the first failure under later ones.
            if (QTest::currentTestFailed())
                return;
            checkStockAddsUp();
            checkNothingGivenBackTwice();
            // The same for the two checks, so the run ends at the step that broke a rule and the
            // log ends with it.
            if (QTest::currentTestFailed())
                return;
        }
    }
};

// No widget is built here, so the test uses the main without a GUI.
VELMORA_TEST_GUILESS_MAIN(GoodsFlowTest)
#include "tst_goods_flow.moc"
