// The local figures of sales performance, sold goods, purchased goods and inventory on a temporary
// database with the device offline, in a pinned zone three hours east of UTC: which rows count,
// how the days are cut, the names and ids the rows carry, and the totals.
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "features/reports/goods_report_rows.h"
#include "features/reports/data/server_first_sources.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/report_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "features/currency/data/currency_repository.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

// Registers the enum with Qt's meta-type system so that it can be a column of a data-driven test,
// as in aRowNamesItsLocalRecordThroughTheServerId_data. It stands at global scope because the
// macro specialises a Qt template and may not be used inside a namespace.
Q_DECLARE_METATYPE(velmora::ReportSource)

namespace {

// "name|code|qty|revenue|orders" per item.
QStringList performanceRows(const SalesPerformanceData &data)
{
    // Each row is flattened to one string so that a single QCOMPARE checks the fields and the
    // order of the items together. A mismatch then shows the differing row as text.
    QStringList out;
    for (const SalesPerformanceItem &i : data.items)
        out << QStringList{i.name, i.code, QString::number(i.quantity), reportAmountText(i.revenue), QString::number(i.transactionCount)}
                   .join(u'|');
    return out;
}

// A missing value prints as "-", which keeps it apart from an empty string: "no customer" and "a
// customer with an empty name" give different rows.
QString opt(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("-");
}

// "id|product id|product name|customer|source|qty|price|date|order number|order id|status" per
// line. Customer and source are optional and go through opt().
QStringList soldRows(const SoldGoodsData &data)
{
    QStringList out;
    for (const SoldGoodsItem &i : data.items)
        out << QStringList{i.id, i.productId, i.productName, opt(i.customerName), opt(i.source), QString::number(i.quantity),
                           reportAmountText(i.price), i.date, i.orderNumber, i.orderId, i.orderStatus}
                   .join(u'|');
    return out;
}

// "id|product name|supplier|qty|unit price|date|invoice number|invoice id|status" per line; a
// missing supplier shows as "-".
QStringList purchasedRows(const PurchasedGoodsData &data)
{
    QStringList out;
    for (const PurchasedGoodsItem &i : data.items)
        out << QStringList{i.id, i.productName, opt(i.supplierName), QString::number(i.quantity), reportAmountText(i.unitPrice), i.date,
                           i.invoiceNumber, i.invoiceId, i.invoiceStatus}
                   .join(u'|');
    return out;
}

// "name|qty|threshold|status|unit" per product, followed by " [name|qty|threshold|status]" for
// each variant the report lists. A product without listed variants ends after its unit, so a
// variant that should be absent would show up as extra text.
QStringList inventoryRows(const InventoryReportData &data)
{
    QStringList out;
    for (const InventoryItem &i : data.items) {
        QString row = QStringList{i.name, QString::number(i.quantity), QString::number(i.effectiveThreshold), inventoryFilterKey(i.status()),
                                  opt(i.unit)}
                          .join(u'|');
        for (const InventoryVariantItem &v : i.variants)
            row += QStringLiteral(" [") + v.name + QLatin1Char('|') + QString::number(v.quantity) + QLatin1Char('|')
                   + QString::number(v.effectiveThreshold) + QLatin1Char('|') + inventoryFilterKey(v.status()) + QLatin1Char(']');
        out << row;
    }
    return out;
}

// "total/in stock/low/out", the four counters the report carries beside its list.
QString counts(const InventoryReportData &d)
{
    return QStringLiteral("%1/%2/%3/%4").arg(d.totalProducts).arg(d.inStock).arg(d.lowStock).arg(d.outOfStock);
}

} // namespace

// Qt Test calls init and cleanup around each test function and, for data-driven ones, around each
// data row. Every run therefore starts from a fresh copy of the database holding just the rows its
// own body inserts, and the shared members carry nothing from one run to the next.
class ServerFirstLocalReportsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<ProviderScope> _scope;
    // Writes the test's rows into the same database the repositories read: init builds it from the
    // scope's own appDatabaseProvider. It must be released before the scope is.
    std::unique_ptr<GoodsReportRows> _rows;

    // This and the three helpers below ask a repository taken from the scope, so they work only
    // between init and cleanup. With the monitor set offline in init, the answers are the local
    // figures; result() turns the asynchronous answer into plain data.
    SalesPerformanceData performance(const QDateTime &from, const QString &sort, const QDateTime &to)
    {
        return result(_scope->read(salesPerformanceRepositoryProvider)->getSalesPerformance(from, sort, to));
    }
    SoldGoodsData sold(std::optional<QDateTime> from, std::optional<QDateTime> to)
    {
        return result(_scope->read(soldGoodsRepositoryProvider)->getSoldGoods(from, to));
    }
    PurchasedGoodsData purchased(std::optional<QDateTime> from, std::optional<QDateTime> to)
    {
        return result(_scope->read(purchasedGoodsRepositoryProvider)->getPurchasedGoods(from, to));
    }
    InventoryReportData inventory(std::optional<QString> status)
    {
        return result(_scope->read(inventoryReportRepositoryProvider)->getInventoryReport(status));
    }

    // Pen (P1) and Bag (P2, with the variant Red V1); order A on 10 March: P1 2.5 × 10 less 1,
    // P1 0.4 × 10 and Bag Red 1 × 100; order B on 12 March: P1 1 × 10; a pending, a cancelled and a
    // completed order waiting for its deletion, each with P1 5 × 10, count nowhere.
    void salesShop()
    {
        _rows->product({.id = "P1", .name = "Pen", .code = QStringLiteral("PN")});
        _rows->product({.id = "P2", .name = "Bag", .code = QStringLiteral("BG"), .hasVariants = true});
        _rows->variant("V1", "P2", "Red", QStringLiteral("BG-R"));
        _rows->order("A", local(2025, 3, 10, 9));
        _rows->line("A", "P1", 2.5, 10, 1);
        _rows->line("A", "P1", 0.4, 10);
        _rows->line("A", "P2", 1, 100, 0, QStringLiteral("V1"));
        _rows->order("B", local(2025, 3, 12, 23, 59, 59));
        _rows->line("B", "P1", 1, 10);
        // The three orders that must not count are dated 11 March, between A and B, so a range
        // holding both good orders holds these too. Only their status or deletion mark can keep
        // them out. Each would add 5 pens and 50.00, which no expected figure leaves room for.
        _rows->order("pending", local(2025, 3, 11), {.status = "pending"});
        _rows->line("pending", "P1", 5, 10);
        _rows->order("cancelled", local(2025, 3, 11), {.status = "cancelled"});
        _rows->line("cancelled", "P1", 5, 10);
        _rows->order("deleting", local(2025, 3, 11), {.pendingDeletion = true});
        _rows->line("deleting", "P1", 5, 10);
    }

private Q_SLOTS:
    // Runs once before the tests and their _data functions. Some of those already build instants
    // with local(), so the zone has to be pinned by then.
    void initTestCase() { pinReportTimeZone(); }

    // The order matters: the environment comes first, then the migrated database is copied into
    // place, and only then does a scope exist that can open it. The monitor is set offline before
    // any repository is asked for a report.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _scope->read(connectivityMonitorProvider)->setOnline(false);
        _rows = std::make_unique<GoodsReportRows>(_scope->read(appDatabaseProvider));
    }

    void cleanup()
    {
        // _scope can still be null here, because init returns early when copying the database
        // fails. The database is closed only if its provider exists in the scope, and the close is
        // waited for before the objects around it go.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        // Released in the reverse order of init: the row writer uses the database, the scope holds
        // the database, and both live within the environment.
        _rows.reset();
        _scope.reset();
        _env.reset();
    }

    void salesPerformanceRanksCompletedSalesByRevenue_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("items");
        const QString bag = QStringLiteral("Bag - Red|BG-R|1|100.00|1");
        // Pen earns (2.5 × 10 − 1) + 0.4 × 10 + 1 × 10 = 24 + 4 + 10 = 38.00 in two orders. Its
        // 3.9 units appear as 3, since this report's quantity is a whole number with the fraction
        // dropped, not rounded up to 4.
        const QString pen = QStringLiteral("Pen|PN|3|38.00|2");
        QTest::newRow("best first") << "desc" << QStringList{bag, pen};
        QTest::newRow("least first") << "asc" << QStringList{pen, bag};
        // The match is case-sensitive: only the exact text "asc" turns the ranking round, and
        // "ASC" falls back to best first.
        QTest::newRow("any other text ranks best first") << "ASC" << QStringList{bag, pen};
    }
    void salesPerformanceRanksCompletedSalesByRevenue()
    {
        QFETCH(QString, sort);
        QFETCH(QStringList, items);
        salesShop();
        // Both bounds lie inside their days on purpose. Order A was made at 9:00 on the 10th,
        // before the 15:00 given, and order B at 23:59:59 on the 12th, after the 8:00 given. Both
        // still count, because this report widens the range to whole local days.
        const SalesPerformanceData data = performance(local(2025, 3, 10, 15), sort, local(2025, 3, 12, 8));
        QCOMPARE(performanceRows(data), items);
        QCOMPARE(reportAmountText(data.totalRevenue), QStringLiteral("138.00"));
        QCOMPARE(data.totalQuantity, 4);
        // The total adds up the items' own counts: 2 orders for Pen and 1 for Bag make 3, although
        // there are just two orders, as order A is counted under both products.
        QCOMPARE(data.totalTransactions, 3);
    }

    void salesPerformanceNamesWhatIsNoLongerOnTheDevice()
    {
        _rows->product({.id = "P1", .name = "Pen", .code = QStringLiteral("PN")});
        _rows->order("A", local(2025, 3, 10, 9));
        _rows->line("A", "P1", 1, 5);
        // A variant that cannot be found still forms a group of its own. It takes the plain
        // product's name and code, so Pen appears twice below, once with 7.00 and once with 5.00,
        // instead of once with 12.00.
        _rows->line("A", "P1", 1, 7, 0, QStringLiteral("gone-variant"));
        _rows->line("A", "gone-product", 1, 3);
        // A line with an empty product id is left out altogether. Its 1000 would otherwise rank
        // first, so the amount makes a slip impossible to miss.
        _rows->line("A", "", 1, 1000);
        // From and to are the same midnight, yet the order at 9:00 is found: equal bounds mean
        // that whole day. The unknown product is listed under its id with an empty code.
        QCOMPARE(performanceRows(performance(local(2025, 3, 10), "desc", local(2025, 3, 10))),
                 (QStringList{"Pen|PN|1|7.00|1", "Pen|PN|1|5.00|1", "gone-product||1|3.00|1"}));
    }

    void salesPerformanceCutsTheRangeAtLocalDays()
    {
        salesShop();
        // The 13th starts after order B's last second of the 12th.
        QVERIFY(performance(local(2025, 3, 13), "desc", local(2025, 3, 31)).items.empty());
        // Taken as instants, this from (23:00) is later than this to (0:00 the same day) and the
        // range would be empty. Cut to days, both name the 12th, so order B counts with its one
        // pen at 10.00.
        QCOMPARE(performanceRows(performance(local(2025, 3, 12, 23), "desc", local(2025, 3, 12))), QStringList{"Pen|PN|1|10.00|1"});
    }

    // More products than come in one batch, each with its own revenue in an order unrelated to
    // the groups': every item ends in its rank with its own name and figures.
    void salesPerformanceRanksManyProducts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::newRow("best first") << "desc";
        QTest::newRow("least first") << "asc";
    }
    void salesPerformanceRanksManyProducts()
    {
        QFETCH(QString, sort);
        constexpr int n = 3000;
        constexpr int step = 7919; // prime, so i × step mod n meets every number below n once
        // Yields i = 0 … n − 1. Its placeholder comes first in each statement it is put before, so
        // the row count must be the first bound value, ahead of those the INSERT itself uses.
        const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
        _rows->exec(numbers
                        + QStringLiteral("INSERT INTO products (id, name, code, quantity, reorder_level, active, has_variants, selling_price) "
                                         "SELECT 'F' || i, 'Filler ' || i, 'C' || i, 0, 0, 1, 0, 1 FROM n"),
                    {n});
        // One order per product, with order_amount 0. The revenue expected below can therefore
        // come only from the order lines, not from the order's own amount.
        _rows->exec(numbers
                        + QStringLiteral("INSERT INTO orders (id, order_amount, order_status, source, created_at, pending_deletion) "
                                         "SELECT 'FO' || i, 0, 'completed', 'pos', ?, 0 FROM n"),
                    {n, local(2025, 3, 2, 9).toSecsSinceEpoch()});
        // Product i sells one unit at (i × step) mod n + 1, so the revenues are 1 … n with no ties
        // and the ranking has a single right answer. For i = 1 that is 7919 mod 3000 + 1 = 1920.
        _rows->exec(numbers
                        + QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, discount) "
                                         "SELECT 'fo' || i, 'FO' || i, 'F' || i, 'x', 1, (i * ?) % ? + 1, 0 FROM n"),
                    {n, step, n});
        // Slot k holds the product whose revenue is k + 1, which makes the list ascending. Product
        // 1, with 1920.00, lands in slot 1919; reversed for "desc" it stands at 1080.
        QStringList byRevenue(n);
        for (int i = 0; i < n; ++i)
            byRevenue[(i * step) % n] = QStringLiteral("Filler %1|C%1|1|%2.00|1").arg(i).arg((i * step) % n + 1);
        QStringList expected = byRevenue;
        if (sort == QLatin1String("desc"))
            std::reverse(expected.begin(), expected.end());
        const SalesPerformanceData data = performance(local(2025, 3, 1), sort, local(2025, 3, 3));
        QCOMPARE(performanceRows(data), expected);
        // The sum of 1 … n: 3000 × 3001 / 2 = 4,501,500. Rows lost or doubled between batches
        // would change it, or the quantity and order counts checked next.
        QCOMPARE(reportAmountText(data.totalRevenue), QStringLiteral("%1.00").arg(n * (n + 1) / 2));
        QCOMPARE(data.totalQuantity, n);
        QCOMPARE(data.totalTransactions, n);
    }

    void soldGoodsListsTheLinesOfCountedOrders_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("from");
        QTest::addColumn<std::optional<QDateTime>>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("totals");
        // Order O1 has a server id, so both the order number and the order id show S-9 and not the
        // local O1. O2 and O5 have none and show their local ids.
        const QString synced = QStringLiteral("L1|P1|line of P1|Ali|pos|2|10.00|2025-03-10|S-9|S-9|completed");
        // The customer id of this order points at no contact, so the name is missing, but the line
        // is still listed. Pending orders count here, unlike in sales performance.
        const QString pending = QStringLiteral("L2|P2|line of P2|-|web|1.5|4.00|2025-03-05|O2|O2|pending");
        const QString nextDay = QStringLiteral("L5|P1|line of P1|-|pos|1|1.00|2025-03-11|O5|O5|completed");
        // The to bound of 8:00 stretches to the end of the 10th: L1 at 23:59:59 is in, L5 at
        // 0:00:00 on the 11th is out. The totals are 2 + 1.5 = 3.5 units and (2 × 10 − 1) + 1.5 ×
        // 4 = 25.00.
        QTest::newRow("the whole to day, not a second more")
            << std::optional<QDateTime>(local(2025, 3, 1)) << std::optional<QDateTime>(local(2025, 3, 10, 8)) << QStringList{synced, pending}
            << "2/3.5/25.00";
        // From is not widened to its day as it is in sales performance. Order O2 was made at
        // 10:00:00 on the 5th, one second before this bound, and drops out although the day is the
        // same.
        QTest::newRow("the from bound is the instant given")
            << std::optional<QDateTime>(local(2025, 3, 5, 10, 0, 1)) << std::optional<QDateTime>(local(2025, 3, 10))
            << QStringList{synced} << "1/2/19.00";
        // With neither bound set, L5 joins with 1 × 1, giving 4.5 units and 26.00. The rows stand
        // in the order they were inserted, not by date: the 10th, the 5th, the 11th. The cancelled
        // O3 and the deleting O4 stay out even here.
        QTest::newRow("no bounds") << std::optional<QDateTime>() << std::optional<QDateTime>() << QStringList{synced, pending, nextDay}
                                   << "3/4.5/26.00";
    }
    void soldGoodsListsTheLinesOfCountedOrders()
    {
        QFETCH(std::optional<QDateTime>, from);
        QFETCH(std::optional<QDateTime>, to);
        QFETCH(QStringList, rows);
        QFETCH(QString, totals);
        // No products are inserted in this test, so the names "line of P1" and "line of P2" can
        // only come from the order lines themselves. Sold goods thus keep a name without the
        // product being on the device.
        _rows->contact("c1", "Ali");
        _rows->order("O1", local(2025, 3, 10, 23, 59, 59), {.serverId = QStringLiteral("S-9"), .customerId = QStringLiteral("c1")});
        _rows->line("O1", "P1", 2, 10, 1, std::nullopt, QStringLiteral("L1"));
        _rows->order("O2", local(2025, 3, 5, 10), {.status = "pending", .customerId = QStringLiteral("missing"), .source = "web"});
        _rows->line("O2", "P2", 1.5, 4, 0, std::nullopt, QStringLiteral("L2"));
        _rows->order("O3", local(2025, 3, 6), {.status = "cancelled"});
        _rows->line("O3", "P1", 9, 9, 0, std::nullopt, QStringLiteral("L3"));
        _rows->order("O4", local(2025, 3, 6), {.pendingDeletion = true});
        _rows->line("O4", "P1", 9, 9, 0, std::nullopt, QStringLiteral("L4"));
        // Midnight on the 11th in the pinned zone is still 21:00 on the 10th in UTC. Both the
        // excluded case and the printed date 2025-03-11 fail if the day is taken from UTC.
        _rows->order("O5", local(2025, 3, 11, 0, 0, 0));
        _rows->line("O5", "P1", 1, 1, 0, std::nullopt, QStringLiteral("L5"));
        const SoldGoodsData data = sold(from, to);
        QCOMPARE(soldRows(data), rows);
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(data.totalItems).arg(data.totalQty).arg(reportAmountText(data.totalRevenue)), totals);
        // Confirms that the figures came from the device's own database and not from a server
        // answer.
        QCOMPARE(data.source, ReportSource::local);
    }

    // Sold goods and sales performance add their lines up exactly and round the sum once: a
    // fractional quantity's price × quantity is not rounded on its own first, so a busy year of
    // such lines does not drift from what they come to. In binary 0.29 × 0.5 and 0.15 × 1.5 also
    // land just below their halves, where a product taken through a double loses a unit.
    void goodsReportsSumTheLinesExactly_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<double>("discount");
        QTest::addColumn<qint64>("revenueMinor");
        // 0.145 + 0.225 + 0.225 − 0.01 = 0.585: 0.59, where three lines rounded first give 0.60.
        QTest::newRow("two places") << 2 << QList<double>{0.5, 1.5, 2.5} << QList<double>{0.29, 0.15, 0.09} << 0.01 << qint64(59);
        // 3 × 0.125 kg at 0.333 = 0.124875: 0.125, where each line rounded to 0.042 gives 0.126.
        QTest::newRow("three places, weighed") << 3 << QList<double>{0.125, 0.125, 0.125} << QList<double>{0.333, 0.333, 0.333} << 0.0
                                              << qint64(125);
        // Every line already at the places: the same either way.
        QTest::newRow("three places, whole") << 3 << QList<double>{0.5, 1.5, 2.5} << QList<double>{0.29, 0.15, 0.09} << 0.01
                                            << qint64(145 + 225 + 225 - 10);
    }
    void goodsReportsSumTheLinesExactly()
    {
        QFETCH(int, places);
        QFETCH(QList<double>, quantities);
        QFETCH(QList<double>, prices);
        QFETCH(double, discount);
        QFETCH(qint64, revenueMinor);
        _rows->exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                                   "VALUES ('base', 'KWD', 'KD', 1, 1, ?)"),
                    {qint64(places)});
        // The currency row was written with plain SQL, which the repository's loaded state does
        // not reflect. It is reloaded before any report is asked for, so that amounts are rounded
        // to this row's decimal places.
        QCoro::waitFor(_scope->notifier(currencyRepositoryProvider)->_loadFromDb());
        _rows->product({.id = "P1", .name = "Cheese"});
        _rows->order("A", local(2025, 3, 10, 9));
        // The discount goes on the last line alone, so it is taken off once however many lines a
        // case has.
        for (qsizetype i = 0; i < quantities.size(); ++i)
            _rows->line("A", "P1", quantities[i], prices[i], i + 1 == quantities.size() ? discount : 0.0);
        const Money expected = Money::fromMinor(revenueMinor, places);

        const SoldGoodsData goods = sold(std::nullopt, std::nullopt);
        QCOMPARE(goods.totalRevenue, expected);

        const SalesPerformanceData ranked = performance(local(2025, 3, 1), QStringLiteral("desc"), local(2025, 3, 31));
        // Checked before items[0] is read: a failing QCOMPARE returns from the test, so an empty
        // result fails here instead of being indexed.
        QCOMPARE(ranked.items.size(), size_t(1));
        QCOMPARE(ranked.items[0].revenue, expected);
        QCOMPARE(ranked.totalRevenue, expected);
    }

    // The total of sales performance is the items' exact sum rounded once, as the sold goods' is:
    // two products of 0.0005 each at three places make 0.001, not 0.000 + 0.000 nor 0.001 + 0.001.
    void salesPerformanceTotalIsTheExactSum()
    {
        _rows->exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                                   "VALUES ('base', 'KWD', 'KD', 1, 1, 3)"));
        QCoro::waitFor(_scope->notifier(currencyRepositoryProvider)->_loadFromDb());
        _rows->product({.id = "P1", .name = "Salt"});
        _rows->product({.id = "P2", .name = "Pepper"});
        _rows->order("A", local(2025, 3, 10, 9));
        // 0.005 × 0.1 = 0.0005, half of the smallest unit at three places. Two different products
        // are used so that the lines form two items and the total has to be built across them.
        _rows->line("A", "P1", 0.005, 0.1);
        _rows->line("A", "P2", 0.005, 0.1);
        const SalesPerformanceData ranked = performance(local(2025, 3, 1), QStringLiteral("desc"), local(2025, 3, 31));
        QCOMPARE(ranked.items.size(), size_t(2));
        QCOMPARE(ranked.totalRevenue, Money::fromMinor(1, 3));
        // The same two lines through sold goods must come to the same 0.001, so the two reports
        // cannot disagree over one set of sales.
        QCOMPARE(sold(std::nullopt, std::nullopt).totalRevenue, Money::fromMinor(1, 3));
    }

    // A refund's line keeps its discount share positive beside its negative quantity: the units
    // given back take their price off and give that discount back, in the report's total as in the
    // lines summed. 2 sold at 10 less 1, one refunded with 0.50 of that discount.
    void soldGoodsTakeARefundedDiscountBack()
    {
        _rows->product({.id = "P1", .name = "Tea"});
        _rows->order("S", local(2025, 3, 10, 9));
        _rows->line("S", "P1", 2, 10, 1);
        _rows->order("R", local(2025, 3, 11, 9), {.status = "refunded"});
        _rows->line("R", "P1", -1, 10, 0.5);
        const SoldGoodsData goods = sold(std::nullopt, std::nullopt);
        // In minor units: the sale brings 2 × 10.00 − 1.00 = 19.00, the refund takes 10.00 off and
        // returns 0.50, leaving 9.50. Subtracting the refund line's discount like a sale's would
        // give 8.50. The refunded order counts here, and its −1 leaves 1 unit of the 2.
        QCOMPARE(goods.totalRevenue, Money::fromMinor(1900 - 1000 + 50));
        QCOMPARE(goods.totalQty, 1.0);
    }

    void purchasedGoodsCountsEveryInvoiceButDeletedOnes()
    {
        _rows->product({.id = "P1", .name = "Pen"});
        _rows->contact("s1", "Supplier One");
        _rows->invoice("I1", local(2025, 3, 2, 9), {.serverId = QStringLiteral("PI-7"), .supplierId = QStringLiteral("s1")});
        _rows->invoiceLine("a", "I1", "P1", 3, 5, 15);
        _rows->invoice("I2", local(2025, 3, 3), {.status = "draft"});
        // The stored line total of 2.5 differs from 1 × 2 on purpose: the value of 18.50 below is
        // 15 + 2.5 + 1, so the report adds up the lines' totals and does not multiply quantity by
        // price.
        _rows->invoiceLine("b", "I2", "ghost", 1, 2, 2.5);
        _rows->invoice("I3", local(2025, 3, 4), {.status = "cancelled"});
        _rows->invoiceLine("c", "I3", "P1", 1, 1, 1);
        _rows->invoice("I4", local(2025, 3, 4), {.deleted = true});
        _rows->invoiceLine("d", "I4", "P1", 10, 10, 100);
        _rows->invoice("I5", local(2025, 3, 5, 0, 0, 0));
        _rows->invoiceLine("e", "I5", "P1", 10, 10, 100);
        // The to bound at noon covers the whole of the 4th and ends before I5, dated the first
        // second of the 5th. I4 lies within the range, so only its deletion keeps it out; draft
        // and cancelled invoices stay in.
        const PurchasedGoodsData data = purchased(local(2025, 3, 1), local(2025, 3, 4, 12));
        // The invoice id is the server's where there is one (PI-7) and the local id otherwise,
        // while the invoice number is shown as stored. The product "ghost" is not on the device
        // and goes by its id.
        QCOMPARE(purchasedRows(data), (QStringList{"a|Pen|Supplier One|3|5.00|2025-03-02|PI-I1|PI-7|approved",
                                                   "b|ghost|-|1|2.00|2025-03-03|PI-I2|I2|draft",
                                                   "c|Pen|-|1|1.00|2025-03-04|PI-I3|I3|cancelled"}));
        QCOMPARE(data.totalItems, 3);
        QCOMPARE(data.totalQty, 5.0);
        QCOMPARE(reportAmountText(data.totalValue), QStringLiteral("18.50"));
    }

    // A few rows ask for their own products' names; many read every product's once. Both name
    // the same: a product's name, the variant's after it, the id of one no longer on the device.
    void goodsReportsNameTheirProductsHoweverManyRows_data()
    {
        QTest::addColumn<int>("fillers");
        QTest::newRow("a few rows") << 0;
        QTest::newRow("more rows than are looked up one by one") << 600;
        QTest::newRow("more rows than are handed over at once") << 5000;
    }
    void goodsReportsNameTheirProductsHoweverManyRows()
    {
        QFETCH(int, fillers);
        const qint64 day = local(2025, 3, 2, 9).toSecsSinceEpoch();
        _rows->product({.id = "P1", .name = "Pen", .code = QStringLiteral("PN")});
        _rows->product({.id = "P2", .name = "Bag", .code = QStringLiteral("BG"), .hasVariants = true});
        _rows->variant("V1", "P2", "Red", QStringLiteral("BG-R"));
        _rows->order("A", local(2025, 3, 2, 9));
        // The three named lines bring 100, 50 and 30, far above the 1.00 of each filler, so they
        // hold the first three ranks however many fillers there are.
        _rows->line("A", "P1", 1, 100);
        _rows->line("A", "P2", 1, 50, 0, QStringLiteral("V1"));
        _rows->line("A", "ghost", 1, 30);
        _rows->invoice("I1", local(2025, 3, 2, 9));
        _rows->invoiceLine("a", "I1", "P1", 1, 1, 1);
        _rows->invoiceLine("b", "I1", "ghost", 1, 1, 1);
        // The guard is needed because the recursive query always yields its first row: with a
        // count of 0 it would still insert filler 0.
        if (fillers > 0) {
            const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
            _rows->exec(numbers
                            + QStringLiteral("INSERT INTO products (id, name, quantity, reorder_level, active, has_variants, selling_price) "
                                             "SELECT 'F' || i, 'Filler ' || i, 0, 0, 1, 0, 1 FROM n"),
                        {fillers});
            _rows->exec(numbers
                            + QStringLiteral("INSERT INTO orders (id, order_amount, order_status, source, created_at, pending_deletion) "
                                             "SELECT 'FO' || i, 0, 'completed', 'pos', ?, 0 FROM n"),
                        {fillers, day});
            _rows->exec(numbers
                            + QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, discount) "
                                             "SELECT 'fo' || i, 'FO' || i, 'F' || i, 'x', 1, 1, 0 FROM n"),
                        {fillers});
            _rows->exec(numbers
                            + QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, status, invoice_date) "
                                             "SELECT 'FI' || i, 'PI-FI' || i, 'approved', ? FROM n"),
                        {fillers, day});
            _rows->exec(numbers
                            + QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, "
                                             "total) SELECT 'fi' || i, 'FI' || i, 'F' || i, 1, 1, 1 FROM n"),
                        {fillers});
        }
        const SalesPerformanceData performed = performance(local(2025, 3, 1), "desc", local(2025, 3, 3));
        QCOMPARE(performed.items.size(), std::size_t(3 + fillers));
        QCOMPARE(performanceRows(performed).mid(0, 3), (QStringList{"Pen|PN|1|100.00|1", "Bag - Red|BG-R|1|50.00|1", "ghost||1|30.00|1"}));
        // The fillers all earn 1.00, so their order among themselves is left unchecked and only
        // the presence of the last one is tested. They have no code, hence the empty field.
        if (fillers > 0)
            QVERIFY(performanceRows(performed).contains(QStringLiteral("Filler %1||1|1.00|1").arg(fillers - 1)));
        const PurchasedGoodsData bought = purchased(local(2025, 3, 1), local(2025, 3, 3));
        QCOMPARE(bought.items.size(), std::size_t(2 + fillers));
        QStringList names;
        for (const PurchasedGoodsItem &item : bought.items)
            names << item.productName;
        QCOMPARE(names.mid(0, 2), (QStringList{"Pen", "ghost"}));
        QStringList fillerNames;
        for (int i = 0; i < fillers; ++i)
            fillerNames << QStringLiteral("Filler %1").arg(i);
        // Here the order does count: every invoice has the same date, and the lines must come as
        // they were inserted. Sorting by id text would put FI10 before FI2 and break the sequence.
        QCOMPARE(names.mid(2), fillerNames);
    }

    void inventoryCountsEveryActiveProductAndFiltersTheList_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        // The empty filter text lists everything, just as no filter does.
        QTest::newRow("all") << "" << QStringList{"A", "B", "C", "D", "E"};
        QTest::newRow("low") << "low" << QStringList{"A", "D"};
        QTest::newRow("ok") << "ok" << QStringList{"B", "E"};
        QTest::newRow("out") << "out" << QStringList{"C"};
        QTest::newRow("an unknown filter removes nothing") << "other" << QStringList{"A", "B", "C", "D", "E"};
    }
    void inventoryCountsEveryActiveProductAndFiltersTheList()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        // A sits exactly on the threshold of 10 that applies when no reorder level is set, and B
        // is one above it: a quantity equal to the threshold is low, more than that is ok. D and E
        // test the same edge against a level of their own, 5.
        _rows->product({.id = "a", .name = "A", .quantity = 10});
        _rows->product({.id = "b", .name = "B", .quantity = 11});
        // Half a unit counts as out of stock, not as low.
        _rows->product({.id = "c", .name = "C", .quantity = 0.5});
        _rows->product({.id = "d", .name = "D", .quantity = 5, .reorderLevel = 5});
        _rows->product({.id = "e", .name = "E", .quantity = 6, .reorderLevel = 5});
        _rows->product({.id = "f", .name = "F", .quantity = 0, .active = false});
        const InventoryReportData data = inventory(filter);
        QStringList got;
        for (const InventoryItem &i : data.items)
            got << i.name;
        QCOMPARE(got, names);
        // The counters ignore the filter: five active products, of which B and E are in stock, A
        // and D low, and C out, in each data row. The inactive F is in neither the list nor the
        // counts.
        QCOMPARE(counts(data), QStringLiteral("5/2/2/1"));
    }

    void inventoryVariantsUseTheirOwnLevel()
    {
        _rows->unit("u1", "pcs");
        _rows->product({.id = "shirt", .name = "Shirt", .quantity = 3, .reorderLevel = 2, .hasVariants = true});
        // Small has no level of its own and falls back to 10, not to the shirt's 2, so its 3 units
        // are low. Medium has 2 and is ok with the same 3 units. Large, created with a trailing
        // false, is not listed.
        _rows->variant("s", "shirt", "Small", std::nullopt, 3, 0);
        _rows->variant("m", "shirt", "Medium", std::nullopt, 3, 2);
        _rows->variant("l", "shirt", "Large", std::nullopt, 3, 0, false);
        // A negative quantity is reported as it is and counts as out. The mug's one variant is not
        // listed, which leaves the row without brackets.
        _rows->product({.id = "mug", .name = "Mug", .quantity = -2, .hasVariants = true, .unitId = QStringLiteral("u1")});
        _rows->variant("x", "mug", "Gone", std::nullopt, 1, 0, false);
        // Two things must be ignored here: the unit id that matches no unit, shown as "-", and the
        // variant Stray, which belongs to a product not marked as having variants.
        _rows->product({.id = "cap", .name = "Cap", .quantity = 20, .unitId = QStringLiteral("missing")});
        _rows->variant("y", "cap", "Stray", std::nullopt, 1, 0);
        QCOMPARE(inventoryRows(inventory(std::nullopt)),
                 (QStringList{"Shirt|3|2|ok|- [Small|3|10|low] [Medium|3|2|ok]", "Mug|-2|10|out|pcs", "Cap|20|10|ok|-"}));
    }

    // Every active product is read in one pass over the table, never through the index that leads
    // with the active flag: on a file with no statistics SQLite took that index, and its seek into
    // the table for every product cost the report two to three times a pass.
    void inventoryReadsTheProductsInOnePass()
    {
        auto db = _scope->read(appDatabaseProvider);
        const auto plan =
            result(db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + InventoryReportRepository::_localProductsSql()).get());
        // Exactly one plan row means one step: no join, no subquery and no separate sort. Reading
        // through an index would be named in the detail text, so the plain "SCAN p" is compared in
        // full.
        QCOMPARE(int(plan.size()), 1);
        QCOMPARE(plan.front().read<QString>(u"detail"), QStringLiteral("SCAN p"));
    }

    void aFailingQueryFailsTheLocalReport()
    {
        // Both reports read the order lines, so without that table each must come back as a
        // failure. An empty report would look like a period without sales.
        _rows->exec(QStringLiteral("DROP TABLE order_items"));
        QVERIFY(outcome(_scope->read(soldGoodsRepositoryProvider)->getSoldGoods(std::nullopt, std::nullopt)).failed());
        QVERIFY(outcome(_scope->read(salesPerformanceRepositoryProvider)->getSalesPerformance(local(2025, 1, 1), "desc", local(2025, 2, 1)))
                    .failed());
    }

    void aRowNamesItsLocalRecordThroughTheServerId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<ReportSource>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a server row's server id") << "S-9" << ReportSource::server << "O1";
        // A server row's id is matched against server ids alone. O1 is a valid local id, but
        // accepting it could open an unrelated order whose local id happens to equal a server's.
        QTest::newRow("a server row never names a local id") << "O1" << ReportSource::server << "";
        QTest::newRow("a local row's server id") << "S-9" << ReportSource::local << "O1";
        // Order O2 has no server id, so a local row carries the local id itself and is matched by
        // that.
        QTest::newRow("a local row without a server id") << "O2" << ReportSource::local << "O2";
        QTest::newRow("nothing matches") << "S-1" << ReportSource::server << "";
        QTest::newRow("an empty id") << "" << ReportSource::local << "";
    }
    void aRowNamesItsLocalRecordThroughTheServerId()
    {
        QFETCH(QString, id);
        QFETCH(ReportSource, source);
        QFETCH(QString, expected);
        _rows->order("O1", local(2025, 3, 10), {.serverId = QStringLiteral("S-9")});
        _rows->order("O2", local(2025, 3, 10));
        const std::optional<QString> found = result(_scope->read(soldGoodsRepositoryProvider)->localOrderId(id, source));
        // An order that is not found becomes an empty string here, which is what the empty
        // expected values stand for.
        QCOMPARE(found.value_or(QString()), expected);
    }

    // The rows reach the reports through batches that hold the texts undecoded: every kind of value
    // must come out as stored, across batches, and a text repeated down a column is one text.
    void streamedRowsKeepEveryValueAcrossBatches()
    {
        _rows->exec(QStringLiteral("CREATE TABLE streamed (n INTEGER, r REAL, s TEXT, b BLOB)"));
        // 5000 rows whose columns change at different rhythms: the text is NULL, empty or filled
        // by n mod 4, and the blob is set in every fifth row. From row 2500 on, the text is Arabic
        // with n / 7 appended, which puts non-ASCII characters and changing values through the
        // decoding. The blob starts with a zero byte, so its length has to survive as well.
        _rows->exec(QStringLiteral(
            "WITH RECURSIVE k(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM k WHERE n < 4999) INSERT INTO streamed "
            "SELECT n, n + 0.25, CASE n % 4 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE (CASE WHEN n < 2500 THEN 'completed' ELSE "
            "'\u0645\u0643\u062a\u0645\u0644 ' || (n / 7) END) END, CASE WHEN n % 5 = 0 THEN x'00ff00' END FROM k"));
        struct Seen {
            int batches = 0;
            std::vector<qint64> n;
            std::vector<double> r;
            std::vector<std::optional<QString>> s;
            std::vector<std::optional<QByteArray>> b;
            int sharedRepeats = 0;
        };
        auto seen = std::make_shared<Seen>();
        // The coroutine takes the database and the record as parameters instead of capturing them:
        // parameters are copied into the coroutine's frame and live as long as it does, while
        // captures stay in the lambda object.
        result([](std::shared_ptr<AppDatabase> db, std::shared_ptr<Seen> seen) -> QCoro::Task<bool> {
            co_await streamRows(db, QStringLiteral("SELECT n, r, s, b FROM streamed ORDER BY n"), {}, [seen](RowBatch &batch) {
                ++seen->batches;
                // Starts anew with each batch, so repeats are looked for within a batch only.
                std::optional<QString> before;
                for (std::size_t row = 0; row < batch.rows(); ++row) {
                    // A value that wrongly arrives as null is recorded as −1, which no row holds,
                    // so it fails the comparison below.
                    seen->n.push_back(batch.get<qint64>(row, 0).value_or(-1));
                    seen->r.push_back(batch.get<double>(row, 1).value_or(-1));
                    std::optional<QString> text = batch.get<QString>(row, 2);
                    // Equal text alone does not prove sharing; the same data pointer shows that
                    // both strings use one buffer. Empty texts are left out, since they say
                    // nothing about how the column's texts are kept.
                    if (text && before && !text->isEmpty() && *text == *before && text->constData() == before->constData())
                        ++seen->sharedRepeats;
                    if (text)
                        before = text;
                    seen->s.push_back(std::move(text));
                    seen->b.push_back(batch.get<QByteArray>(row, 3));
                }
            });
            co_return true;
        }(_scope->read(appDatabaseProvider), seen));

        // Without a second batch the test would not exercise the step from one batch to the next.
        QVERIFY(seen->batches > 1);
        QCOMPARE(seen->n.size(), std::size_t(5000));
        const QString arabic = QStringLiteral("\u0645\u0643\u062a\u0645\u0644 ");
        for (qint64 i = 0; i < 5000; ++i) {
            const auto at = std::size_t(i);
            // Together with the size checked above, this shows that the rows arrive complete and
            // in order. n + 0.25 has an exact binary form, so the doubles compared next can be
            // held to full equality.
            QCOMPARE(seen->n[at], i);
            QCOMPARE(seen->r[at], double(i) + 0.25);
            const std::optional<QString> text = i % 4 == 0 ? std::nullopt
                                                : i % 4 == 1 ? std::optional<QString>(QString())
                                                : i < 2500   ? std::optional<QString>(QStringLiteral("completed"))
                                                             : std::optional<QString>(arabic + QString::number(i / 7));
            // Presence is compared apart from content, because the next line turns NULL into an
            // empty string and could not tell the two apart.
            QCOMPARE(seen->s[at].has_value(), text.has_value());
            QCOMPARE(seen->s[at].value_or(QString()), text.value_or(QString()));
            // The length 3 is given explicitly: read as a C string, the expected value would end
            // at its first byte, which is zero.
            QCOMPARE(seen->b[at].value_or(QByteArray("none")), i % 5 == 0 ? QByteArray("\x00\xff\x00", 3) : QByteArray("none"));
        }
        // One in four rows of the first half repeats the "completed" of the row before it.
        QVERIFY2(seen->sharedRepeats >= 600, qPrintable(QString::number(seen->sharedRepeats)));
    }
};

// The test class is declared in this source file, so the moc output for its Q_OBJECT has to be
// included here, after the class is complete.
VELMORA_TEST_MAIN(ServerFirstLocalReportsTest)
#include "tst_server_first_local_reports.moc"
