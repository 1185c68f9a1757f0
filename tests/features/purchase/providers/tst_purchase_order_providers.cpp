// What the purchase screens watch: the shared line editor and its total, the order list with its
// search and status filter, the one-order read, and the invoice summary.
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "features/purchase/providers/purchase_invoice_providers.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// Members are built in the order they stand, so the environment comes before the migrated database
// is copied, and both come before the scope opens that database through appDatabaseProvider. Keep
// this order when adding a member.
struct PurchaseProvidersFixture {
    test::TestEnvironment env;
    bool migrated = test::copyMigratedDatabase();
    std::shared_ptr<ConnectivityMonitor> monitor = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    // The monitor is already offline when the scope receives it, so no provider read from here
    // sees the program online first.
    ProviderScope scope{{connectivityMonitorProvider.overrideWithValue(monitor)}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);

    // The fixture's own hold on the database goes before the scope disposes its providers; the
    // remaining members then fall in reverse order, the environment last.
    ~PurchaseProvidersFixture()
    {
        db.reset();
        scope.disposeAll();
    }

    // Naming purchase_orders as the changed table makes watched queries run again, which the list
    // test needs for the order it adds while listening.
    void addOrder(const QString &id, const QString &number, const QString &status, qint64 date)
    {
        test::result(db->customUpdate(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date) "
                                                     "VALUES (?, ?, 'sup-1', ?, ?)"),
                                      {id, number, status, date}, TableSet{QStringLiteral("purchase_orders")}));
    }
};

// Tax and discount are amounts for the whole line, not percentages: line("a", 2, 10, 3, 1) comes
// to 2 x 10 + 3 - 1 = 22.
PurchaseOrderItemInput line(const QString &product, double quantity, double price, double tax = 0, double discount = 0)
{
    PurchaseOrderItemInput item;
    item.productId = product;
    item.quantity = quantity;
    item.unitPrice = price;
    item.tax = tax;
    item.discount = discount;
    return item;
}

QStringList productsOf(const std::vector<PurchaseOrderItemInput> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.productId;
    return out;
}

// Waiting this way keeps the event loop running, so work that finishes on this thread can complete
// the future. After five seconds qFatal ends the whole run, because result() on an unfinished
// future would block for good.
template <typename T> T awaitFuture(QFuture<T> future)
{
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, 5000))
        qFatal("a provider's future did not finish");
    return future.result();
}

} // namespace

class PurchaseOrderProvidersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineEditorEditsAndTotal()
    {
        PurchaseProvidersFixture fx;
        int changes = 0;
        // The named handle keeps the provider alive to the end of the test as well as counting its
        // changes.
        auto listening = fx.scope.listen(poItemsProvider, [&changes](const auto &, const auto &) { ++changes; });
        auto items = fx.scope.notifier(poItemsProvider);
        QCOMPARE(items->totalAmount(), 0.0);
        items->addItem(line("a", 2, 10, 3, 1));
        items->addItem(line("b", 1, 5));
        // The first line gives 20 + 3 - 1 = 22 and the second 5.
        QCOMPARE(items->totalAmount(), 27.0);
        items->addItem(line("c", 3, 0.1));
        // Removing the first line moves the others down, so "c" now stands at index 1 and is the
        // one updateItem replaces.
        items->removeItem(0);
        QCOMPARE(productsOf(items->state()), (QStringList{"b", "c"}));
        items->updateItem(1, line("d", 4, 2.5));
        QCOMPARE(productsOf(items->state()), (QStringList{"b", "d"}));
        // What is left is 1 x 5 and 4 x 2.5.
        QCOMPARE(items->totalAmount(), 15.0);
        // An index that is not there changes nothing.
        const int before = changes;
        // Two lines remain, so 2 is one past the end and -1 lies before the start.
        items->removeItem(2);
        items->updateItem(-1, line("e", 1, 1));
        QCOMPARE(changes, before);
        items->clear();
        QVERIFY(items->state().empty());
        // Clearing two lines tells the listeners once, not once per line.
        QCOMPARE(changes, before + 1);
    }

    // A quantity typed past what money holds still gives the screen a total instead of an error.
    void lineEditorTotalOfAHugeLine()
    {
        PurchaseProvidersFixture fx;
        auto items = fx.scope.notifier(poItemsProvider);
        items->addItem(line("a", 1e20, 1e20));
        items->addItem(line("b", 1, 5));
        // A double cannot hold the 5 beside 1e40, so this proves that a total of that size comes
        // back, not that the second line was counted.
        QCOMPARE(items->totalAmount(), 1e40 + 5);
    }

    // The copy a line's own fields make never clears one of them, nor changes the line itself.
    void copyWithKeepsWhatIsNotGiven()
    {
        PurchaseOrderItemInput original = line("a", 2, 10);
        original.unitId = QStringLiteral("u-box");
        const QDateTime expiry(QDate(2027, 1, 1), QTime(0, 0));
        const PurchaseOrderItemInput warehoused = original.copyWith(QStringLiteral("w-1"));
        // An argument given as nullopt means "keep": the warehouse set by the copy before must
        // survive this one.
        const PurchaseOrderItemInput dated = warehoused.copyWith(std::nullopt, QStringLiteral("B-1"), expiry);
        QCOMPARE(dated.warehouseId, std::optional<QString>(QStringLiteral("w-1")));
        QCOMPARE(dated.batchNumber, std::optional<QString>(QStringLiteral("B-1")));
        QCOMPARE(dated.expiryDate, std::optional<QDateTime>(expiry));
        QVERIFY(!dated.manufactureDate);
        QCOMPARE(dated.unitId, original.unitId);
        QCOMPARE(dated.lineTotal(), 20.0);
        QVERIFY(!original.warehouseId);
    }

    // The lines live only while a screen watches them: the next screen starts with none.
    void linesAreDroppedWhenNoScreenWatches()
    {
        PurchaseProvidersFixture fx;
        {
            // The inner block ends the subscription, which is the last thing watching the lines.
            auto listening = fx.scope.listen(poItemsProvider, [](const auto &, const auto &) {});
            fx.scope.notifier(poItemsProvider)->addItem(line("a", 1, 1));
            QCOMPARE(fx.scope.read(poItemsProvider).size(), size_t(1));
        }
        // The provider may go a few turns of the event loop later, hence the wait. It has to be
        // asked for with exists, since the read below builds it anew.
        QTRY_VERIFY(!fx.scope.exists(poItemsProvider));
        QVERIFY(fx.scope.read(poItemsProvider).empty());
    }

    void listFollowsSearchStatusAndTable()
    {
        PurchaseProvidersFixture fx;
        fx.addOrder("a", "PO-0001", "draft", 100);
        fx.addOrder("b", "PO-0002", "approved", 200);
        auto listening = fx.scope.listen(purchaseOrderListProvider, [](const auto &, const auto &) {}, true);
        const auto ids = [&fx]() -> QStringList {
            const auto snapshot = fx.scope.read(purchaseOrderListProvider);
            // A snapshot without data gets a text no expected list holds, so the waiting
            // comparisons go on polling instead of taking it for an empty result.
            if (!snapshot.data)
                return {QStringLiteral("<loading>")};
            QStringList out;
            for (const PurchaseOrder &o : *snapshot.data)
                out << o.id;
            return out;
        };
        // The later date comes first: 200 before 100.
        QTRY_COMPARE(ids(), (QStringList{"b", "a"}));
        fx.scope.notifier(poStatusFilterProvider)->set(QStringLiteral("draft"));
        QTRY_COMPARE(ids(), (QStringList{"a"}));
        // The status has to be lifted before the search, as PO-0002 is approved and would not pass
        // a filter on drafts.
        fx.scope.notifier(poStatusFilterProvider)->set(std::nullopt);
        fx.scope.notifier(poSearchProvider)->set(QStringLiteral("0002"));
        QTRY_COMPARE(ids(), (QStringList{"b"}));
        fx.scope.notifier(poSearchProvider)->set(QString());
        // Written after the list has been read, this order shows up only if the watched query runs
        // again.
        fx.addOrder("c", "PO-0003", "draft", 300);
        QTRY_COMPARE(ids(), (QStringList{"c", "b", "a"}));
    }

    void detailAndSummaryReadOnce()
    {
        PurchaseProvidersFixture fx;
        fx.addOrder("a", "PO-0001", "approved", 100);
        test::finish(fx.db->customStatement(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, "
                                                           "unit_price, total) VALUES ('l-1', 'a', 'p-1', 3, 2, 6)")));
        const auto detail = awaitFuture(fx.scope.read(purchaseOrderDetailProvider(QStringLiteral("a"))));
        QCOMPARE(detail->order.poNumber, QStringLiteral("PO-0001"));
        QCOMPARE(detail->items.size(), size_t(1));
        // An unknown id finishes with an empty result, not with an error.
        QVERIFY(!awaitFuture(fx.scope.read(purchaseOrderDetailProvider(QStringLiteral("missing")))));

        const PurchaseInvoiceSummary summary = awaitFuture(fx.scope.read(purchaseInvoiceSummaryProvider(QStringLiteral("a"))));
        // addOrder gives the order no total, so the 6.0 comes from its one line, 3 at 2.
        QCOMPARE(summary.grandTotal, 6.0);
        // The fixture adds no product row for p-1, and the line then shows the product's id as its
        // name.
        QCOMPARE(summary.items.at(0).productName, QStringLiteral("p-1"));
        QVERIFY(fx.scope.read(createPurchaseInvoiceProvider) == fx.scope.read(purchaseInvoiceServiceProvider));
    }
};

VELMORA_TEST_GUILESS_MAIN(PurchaseOrderProvidersTest)
#include "tst_purchase_order_providers.moc"
