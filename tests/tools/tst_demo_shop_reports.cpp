// The demo shop pulled onto a device that then trades a little (a sale at the counter, a journal
// voucher, a purchase invoice): every report the program can ask the tenant for answers with the same figures the
// program works out of the same records on the device. Each report is compared row by row in the
// fields both sides carry; ids are left out, as the server names its records by its own ids.
// The device runs in a zone three hours east of UTC, so a day cut in UTC on either side shows.
#include "../core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/sync/engine/sync_providers.h"
#include "demo_shop.h"
#include "features/contacts/data/contact_statement_repository.h"
#include "features/orders/data/refund_repository.h"
#include "features/pos/data/order_service.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "features/reports/data/server_report_parsers.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/fake_tenant_routes.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <ctime>

using namespace velmora;
using namespace velmora::test;

namespace {

// The device's day: mid-morning on the twentieth of January, in the shop's third week.
const QDateTime kNow(QDate(2026, 1, 20), QTime(8, 0), Qt::UTC);
// Both ends are midnights in local time, unlike kNow, which is given in UTC: 08:00 UTC on the
// twentieth is 11:00 in the device's zone, well inside the period.
const QDateTime kFrom(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime);
const QDateTime kTo(QDate(2026, 1, 31), QTime(0, 0), Qt::LocalTime);

QString money(Money m)
{
    return m.toString();
}

QString opt(const std::optional<QString> &text)
{
    // An absent text becomes "-" while an empty one stays empty, so a side that sends an empty
    // name where the other has none shows up as a difference.
    return text ? *text : QStringLiteral("-");
}

QString joined(std::initializer_list<QString> parts)
{
    // Empty parts keep their place: "a", "" and "b" give "a||b", so a missing value cannot shift
    // the fields after it.
    return QStringList(parts).join(QLatin1Char('|'));
}

QStringList agingRows(const AgingReportData &d)
{
    // Entries stay in the order the report gives them, so both sides must agree on the order as
    // well as on the figures. The same holds for the other row builders that do not sort.
    QStringList out;
    for (const AgingEntry &e : d.entries)
        out << joined({e.contactName, money(e.current), money(e.days1To30), money(e.days31To60), money(e.days61To90), money(e.days90Plus),
                       money(e.total)});
    // The closing row is added even when there are no entries, so an empty report still gives one
    // row. That is why the comparison asks for more than one.
    out << joined({QStringLiteral("total"), money(d.grandTotal)});
    return out;
}

QStringList trialRows(const TrialBalanceData &d)
{
    QStringList out;
    for (const TrialBalanceEntry &e : d.entries)
        out << joined({e.accountCode, e.accountName, opt(e.accountNameAr), money(e.debit), money(e.credit)});
    // The balanced flag is compared next to the two totals, so a side that reaches the same sums
    // but judges them differently still fails.
    out << joined({money(d.totalDebit), money(d.totalCredit), d.isBalanced ? QStringLiteral("balanced") : QStringLiteral("unbalanced")});
    return out;
}

QStringList sheetRows(const BalanceSheetData &d)
{
    QStringList out;
    // Only the first pair is spelled out: the list takes its element type from it, and the braces
    // after it are read as the same type. This needs the three sections to be lists of one type.
    // Pointers keep the lists from being copied.
    for (const auto &[section, list] : {std::pair{"assets", &d.assets}, {"liabilities", &d.liabilities}, {"equity", &d.equity}}) {
        for (const BalanceSheetEntry &e : *list)
            out << joined({QString::fromLatin1(section), e.accountCode, e.accountName, opt(e.accountNameAr), money(e.balance)});
    }
    // Net income is compared on its own here, as it is a field of the report and not one of the
    // listed entries.
    out << joined({money(d.totalAssets), money(d.totalLiabilities), money(d.totalEquity), money(d.netIncome),
                   d.isBalanced ? QStringLiteral("balanced") : QStringLiteral("unbalanced")});
    return out;
}

QStringList profitRows(const ProfitLossData &d)
{
    QStringList out;
    // The section name leads each row, so an account that one side counts as revenue and the other
    // as expense differs even when code and amount match.
    for (const auto &[section, list] : {std::pair{"revenue", &d.revenues}, {"expense", &d.expenses}}) {
        for (const ProfitLossEntry &e : *list)
            out << joined({QString::fromLatin1(section), e.accountCode, e.accountName, opt(e.accountNameAr), money(e.amount)});
    }
    out << joined({money(d.totalRevenue), money(d.totalExpenses), money(d.netProfit)});
    return out;
}

// The server's day carries no tax, discount or payment methods: the days, their orders and sales.
QStringList dailyRows(const DailySalesData &d)
{
    QStringList out;
    for (const DailySalesEntry &e : d.days)
        out << joined({e.saleDate.toString(QStringLiteral("yyyy-MM-dd")), QString::number(e.orderCount), money(e.totalSales),
                       money(e.averageOrderValue)});
    out << joined({QString::number(d.totalOrders), money(d.totalSales), money(d.averageOrderValue)});
    return out;
}

QStringList performanceRows(const SalesPerformanceData &d)
{
    QStringList out;
    for (const SalesPerformanceItem &i : d.items)
        out << joined({i.name, i.code, QString::number(i.quantity), QString::number(i.transactionCount), money(i.revenue)});
    out << joined({money(d.totalRevenue), QString::number(d.totalQuantity), QString::number(d.totalTransactions)});
    return out;
}

QStringList soldRows(const SoldGoodsData &d)
{
    QStringList out;
    for (const SoldGoodsItem &i : d.items)
        out << joined({i.productName, opt(i.customerName), opt(i.source), QString::number(i.quantity), money(i.price), i.date, i.orderNumber,
                       i.orderId, i.orderStatus});
    // Sorting makes the order of the items irrelevant. It must come before the totals are
    // appended: they then stay the last row, which the refund test reads with constLast().
    out.sort();
    out << joined({QString::number(d.totalItems), QString::number(d.totalQty), money(d.totalRevenue)});
    return out;
}

QStringList purchasedRows(const PurchasedGoodsData &d)
{
    QStringList out;
    for (const PurchasedGoodsItem &i : d.items)
        out << joined({i.productName, opt(i.supplierName), QString::number(i.quantity), money(i.unitPrice), i.date, i.invoiceNumber,
                       i.invoiceId, i.invoiceStatus});
    // Sorted as text for the same reason as the goods sold, with the totals added afterwards so
    // that they keep the last place.
    out.sort();
    out << joined({QString::number(d.totalItems), QString::number(d.totalQty), money(d.totalValue)});
    return out;
}

QStringList inventoryRows(const InventoryReportData &d)
{
    QStringList out;
    for (const InventoryItem &i : d.items) {
        // The status is worked out from the item by status() and compared as its key, so quantity,
        // threshold and the verdict drawn from them must all match.
        QString row = joined({i.name, i.code, QString::number(i.quantity), QString::number(i.effectiveThreshold),
                              inventoryFilterKey(i.status())});
        // Variants are written into their product's own row, as in "Shirt|S1|5|2|key
        // [Red|R1|3|2]", so the sort below moves a product together with its variants. Their order
        // within the row still counts.
        for (const InventoryVariantItem &v : i.variants)
            row += QStringLiteral(" [") + joined({v.name, opt(v.code), QString::number(v.quantity), QString::number(v.effectiveThreshold)})
                   + QLatin1Char(']');
        out << row;
    }
    out.sort();
    out << joined({QString::number(d.totalProducts), QString::number(d.inStock), QString::number(d.lowStock), QString::number(d.outOfStock)});
    return out;
}

// What a report came to on one side.
struct Figures {
    QStringList rows;
    QString source; // "server" or "local": a server-first report that fell back shows it
};

} // namespace

// The macro specializes a Qt template and so has to stand outside the unnamed namespace. The type
// is what the "report" column holds: a function that computes a report from the server when given
// true and on the device when given false.
Q_DECLARE_METATYPE(std::function<Figures(bool)>)

class DemoShopReportsTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    template <typename P> auto read(const P &provider) { return _f.scope().read(provider); }

    // Finds the device's id of a record by one of its columns. Table and column are joined into
    // the statement as text, because a placeholder can stand only for a value; the value itself is
    // bound. With no matching row the result is an empty string, which callers check where they
    // depend on it.
    QString local(const char *table, const QString &column, const QString &value)
    {
        return _f.column(QStringLiteral("SELECT id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE ") + column + QStringLiteral(" = ?"),
                         {value})
            .value(0);
    }
    QString accountByCode(const char *code) { return local("accounts", QStringLiteral("code"), QString::fromLatin1(code)); }

    // A sale at the counter of two of the first product, and a journal voucher paying a bill
    // from the till; both pushed and pulled back.
    void trade()
    {
        // Four values travel as one text and are split again at the bars. The cast orders server
        // ids as numbers, so 9 comes before 10, where text would put "10" first. A stock above
        // five leaves enough for the two pieces sold, and a product without variants needs no
        // variant chosen.
        const QStringList product = _f.column(QStringLiteral("SELECT id || '|' || name || '|' || selling_price || '|' || purchase_price FROM products "
                                                             "WHERE server_id IS NOT NULL AND COALESCE(has_variants, 0) = 0 AND quantity > 5 "
                                                             "ORDER BY CAST(server_id AS INTEGER) LIMIT 1"))
                                        .value(0)
                                        .split(QLatin1Char('|'));
        // When no product matches, the empty text splits into one part, not four, and the check
        // leaves trade() before product[1] is read. A name with a bar in it would give five parts
        // and stop here too.
        QCOMPARE(product.size(), 4);
        CartItem line;
        line.productId = product[0];
        line.productName = product[1];
        line.price = Money::fromDouble(product[2].toDouble());
        line.purchasePrice = Money::fromDouble(product[3].toDouble());
        line.quantity = 2;
        line.maxStock = 100.0;
        // The second argument is the value of the whole cart: at a price of 15.00 it is 30.00 for
        // the two pieces. It has to follow the quantity set above.
        result(read(orderServiceProvider)->placeOrder(CartState{{line}}, line.price.times(2)));

        auto vouchers = read(voucherRepositoryProvider);
        const QString rent = accountByCode("5102");
        const QString cash = accountByCode("1101");
        // Checked before the voucher is made, since a code the shop lacks would otherwise put an
        // empty account id into its lines.
        QVERIFY(!rent.isEmpty() && !cash.isEmpty());
        // The two lines carry the same 120.50 on opposite sides, so the voucher balances. It is
        // dated by the fixture's clock, not the machine's, and so falls on the device's day.
        const QString id = result(vouchers->create(std::nullopt, QStringLiteral("Cleaning, January"), std::nullopt, std::nullopt,
                                                   {{rent, QStringLiteral("Rent"), Money::fromDouble(120.5), Money::zero()},
                                                    {cash, QStringLiteral("Cash"), Money::zero(), Money::fromDouble(120.5)}},
                                                   VoucherType::journal, _f.clock().now()));
        finish(vouchers->approveVoucher(id));

        // Two invoices of a supplier: one made here, and a draft someone keeps on the server (the
        // device makes no drafts). Goods bought count whatever the invoice's status.
        FakeTenant &t = _f.tenant();
        // Both invoices below name this one supplier: the device's own through its local id, the
        // draft through the server's id.
        const auto supplier = tenant_routes::findRecord(t, QStringLiteral("contacts"), [](const Json &c) {
            return tenant_routes::text(tenant_routes::member(c, "type")) == QLatin1String("supplier");
        });
        QVERIFY(supplier);
        // Products are taken by position: 3 and 4 for the invoice made here, 7 and 8 for the
        // draft, so the two share no goods. The seeded shop must therefore hold at least nine
        // products.
        const std::vector<Json> products = t.store(QStringLiteral("products")).records();
        std::vector<PurchaseInvoiceLineItem> bought;
        for (size_t i = 3; i < 5; ++i) {
            PurchaseInvoiceLineItem l;
            // The server's record is matched to the device's through server_id, which the device
            // has only once the first sync has pulled the product. An empty id is caught below,
            // before the line is added.
            l.productId = local("products", QStringLiteral("server_id"), QString::number(products[i]["id"].get<qint64>()));
            l.productName = tenant_routes::text(tenant_routes::member(products[i], "name"));
            l.quantity = 12;
            l.unitPrice = tenant_routes::number(products[i], "purchase_price");
            // The total is multiplied as Money and only then turned back into a double: 12 pieces
            // at 4.25 give 51.00.
            l.lineTotal = Money::fromDouble(l.unitPrice).times(12).toDouble();
            QVERIFY(!l.productId.isEmpty());
            bought.push_back(std::move(l));
        }
        // The last argument is the supplier's id on the device, looked up from the server's id in
        // the same way as the products above.
        result(read(purchaseInvoiceServiceProvider)
                   ->createDirectInvoice(std::nullopt, std::nullopt, std::nullopt, std::move(bought), std::nullopt, 0, QStringLiteral("cash"),
                                         local("contacts", QStringLiteral("server_id"), QString::number((*supplier)["id"].get<qint64>()))));
        Json items = Json::array();
        // Two and a half pieces, so a side that reads quantities as whole numbers gives other
        // figures than one that keeps the fraction: at a cost of 3.00 the line comes to 7.50.
        for (size_t i = 7; i < 9; ++i) {
            const double cost = tenant_routes::number(products[i], "purchase_price");
            items.push_back(Json{{"product_id", products[i]["id"]}, {"quantity", 2.5}, {"unit_price", cost},
                                 {"tax_amount", 0.0}, {"total", Money::fromDouble(cost).times(2.5).toDouble()}});
        }
        const auto made = t.createRecord(QStringLiteral("purchase_invoice"),
                                         Json{{"supplier_id", (*supplier)["id"]}, {"invoice_date", "2026-01-19"}, {"status", "draft"},
                                              {"paid_amount", 0.0}, {"items", items}});
        // createRecord() answers with either the stored record or a text; when it is the text,
        // that becomes the failure message.
        QVERIFY2(std::holds_alternative<Json>(made), std::holds_alternative<QString>(made) ? qPrintable(std::get<QString>(made)) : "");
        _f.syncOnce();
        _f.syncOnce();
        // These three counts cover whole tables, not just what was made above. A record still
        // without a server_id would exist on the device alone, and the reports would then differ
        // because of the sync and not because of how they are computed.
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM orders WHERE server_id IS NULL")), QStringList{QStringLiteral("0")});
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM vouchers WHERE server_id IS NULL")), QStringList{QStringLiteral("0")});
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM purchase_invoices WHERE server_id IS NULL")), QStringList{QStringLiteral("0")});
    }

    // A report switched to the server's figures: the client's answer turned as the screen turns it.
    template <typename T> Figures switching(bool server, std::function<QCoro::Task<T>()> computeLocal,
                                            std::function<QCoro::Task<ServerReportResult>(ServerReportClient &)> fetch,
                                            std::function<T(const Json &)> parse, std::function<QStringList(const T &)> rows)
    {
        // The device's side returns here without asking for the client, so its figures cannot
        // depend on an answer from the server.
        if (!server)
            return {rows(result(computeLocal())), QStringLiteral("local")};
        // result() waits for the answer within this same statement, so whatever read() returned
        // stays alive until the request is done.
        const ServerReportResult answer = result(fetch(*read(serverReportClientProvider)));
        // parse() gives the same type that computeLocal() does, so one rows function prints both
        // sides and a difference between them cannot come from the printing.
        return {rows(parse(answer.data)), QStringLiteral("server")};
    }
    // A report that asks the server first while online: its two sources, each taken on its own so
    // a fall back cannot pass for the server's figures.
    template <typename T> Figures serverFirst(bool server, std::function<QCoro::Task<T>()> computeLocal,
                                              std::function<QCoro::Task<T>()> fetch, std::function<QStringList(const T &)> rows)
    {
        // The label follows the flag, as no choice between sources is made here: exactly one of
        // the two tasks is started, and a failure in it is not covered by the other.
        return {rows(result(server ? fetch() : computeLocal())), server ? QStringLiteral("server") : QStringLiteral("local")};
    }

private Q_SLOTS:
    // The shop is pulled and traded once: every report and statement below only reads it.
    void initTestCase()
    {
        // Both calls come before the fixture starts, so that the times it works with are already
        // in this zone; tzset() makes the C library read the changed variable. Midnight here is
        // 21:00 UTC of the day before: something sold at 01:30 on the twentieth would land on the
        // nineteenth if a side cut its days in UTC.
        qputenv("TZ", "Asia/Riyadh");
        tzset();
        // The tenant's clock still reads the day the shop opened while the till trades: what the
        // till made is of the till's day wherever it is reported.
        QVERIFY(_f.start({.serve = [](FakeTenant &t) { demo::seedShop(t); }, .clockStart = kNow}));
        // This first pull has to come before trade(), which looks up products, accounts and the
        // supplier among the device's own records.
        _f.syncOnce();
        QVERIFY(!accountByCode("1101").isEmpty());
        // A failed check inside trade() leaves only trade(), so the lines below still run. Qt Test
        // then skips the test functions, because initTestCase() has failed.
        trade();
        // What is owed is aged as of the server's own today.
        FakeTenant &t = _f.tenant();
        // Moves the tenant's clock forward by the seconds between its own time and kNow: from
        // 08:00 UTC on the first of January that would be 19 days, or 1,641,600 seconds. Doing
        // this before trade() would let both clocks agree during the trading and hide a record
        // dated by the wrong one.
        t.advanceTime(int(QDateTime::fromString(t.serverTime(), Qt::ISODateWithMs).secsTo(kNow)));
    }
    void cleanupTestCase() { _f.stop(); }

    void serverReportEqualsTheLocalOne_data()
    {
        QTest::addColumn<std::function<Figures(bool)>>("report");
        // The inner lambdas use this without capturing it, which the language allows because it is
        // a const int with a constant value. Made non-const, it would have to be captured.
        const int places = 2;
        // The lambda is wrapped in std::function by hand because the value streamed into a row
        // must have exactly the column's type, and a bare lambda has a type of its own. Nothing is
        // computed yet: the report runs when the test function calls it.
        QTest::newRow("aging receivables") << std::function<Figures(bool)>([this](bool server) {
            // The report type is named in the call because the compiler cannot deduce it from
            // lambdas passed as std::function parameters.
            return switching<AgingReportData>(
                server, [this] { return read(agingRepositoryProvider)->getAgingReport(AgingType::receivables); },
                [](ServerReportClient &c) { return c.agingReceivables(); },
                [](const Json &d) { return ServerReports::aging(d, AgingType::receivables, places); }, agingRows);
        });
        QTest::newRow("aging payables") << std::function<Figures(bool)>([this](bool server) {
            return switching<AgingReportData>(
                server, [this] { return read(agingRepositoryProvider)->getAgingReport(AgingType::payables); },
                [](ServerReportClient &c) { return c.agingPayables(); },
                [](const Json &d) { return ServerReports::aging(d, AgingType::payables, places); }, agingRows);
        });
        QTest::newRow("trial balance") << std::function<Figures(bool)>([this](bool server) {
            // The device's repository is given only the end day, while the client is given a start
            // day as well; the rows must come out equal all the same.
            return switching<TrialBalanceData>(
                server, [this] { return read(trialBalanceRepositoryProvider)->getTrialBalance(kTo); },
                [](ServerReportClient &c) { return c.trialBalance(kFrom, kTo); },
                [](const Json &d) { return ServerReports::trialBalance(d, places); }, trialRows);
        });
        QTest::newRow("balance sheet") << std::function<Figures(bool)>([this](bool server) {
            return switching<BalanceSheetData>(
                server, [this] { return read(balanceSheetRepositoryProvider)->getBalanceSheet(kTo); },
                [](ServerReportClient &c) { return c.balanceSheet(kTo); },
                [](const Json &d) { return ServerReports::balanceSheet(d, places); }, sheetRows);
        });
        QTest::newRow("profit and loss") << std::function<Figures(bool)>([this](bool server) {
            return switching<ProfitLossData>(
                server, [this] { return read(profitLossRepositoryProvider)->getProfitLoss(kFrom, kTo); },
                [](ServerReportClient &c) { return c.profitLoss(kFrom, kTo); },
                [](const Json &d) { return ServerReports::profitLoss(d, places); }, profitRows);
        });
        QTest::newRow("daily sales") << std::function<Figures(bool)>([this](bool server) {
            // This parser also needs the present time. It gets the fixture's clock, so the outcome
            // does not depend on the day the test is run, and that is why the lambda captures
            // this.
            return switching<DailySalesData>(
                server, [this] { return read(dailySalesRepositoryProvider)->getDailySales(kFrom, kTo); },
                [](ServerReportClient &c) { return c.dailySales(kFrom, kTo); },
                [this](const Json &d) { return ServerReports::dailySales(d, _f.clock().now(), places); }, dailyRows);
        });
        QTest::newRow("sales performance") << std::function<Figures(bool)>([this](bool server) {
            // Held in a variable that outlives the call below, so the repository stays available
            // until the chosen task has finished. kFrom and kTo need no capture, being at
            // namespace scope.
            const auto repo = read(salesPerformanceRepositoryProvider);
            return serverFirst<SalesPerformanceData>(
                server, [repo] { return repo->_computeLocal(kFrom, QStringLiteral("desc"), kTo); },
                [repo] { return repo->_fetchFromServer(kFrom, QStringLiteral("desc"), kTo); }, performanceRows);
        });
        QTest::newRow("sold goods") << std::function<Figures(bool)>([this](bool server) {
            const auto repo = read(soldGoodsRepositoryProvider);
            return serverFirst<SoldGoodsData>(server, [repo] { return repo->_computeLocal(kFrom, kTo); },
                                              [repo] { return repo->_fetchFromServer(kFrom, kTo); }, soldRows);
        });
        QTest::newRow("purchased goods") << std::function<Figures(bool)>([this](bool server) {
            const auto repo = read(purchasedGoodsRepositoryProvider);
            return serverFirst<PurchasedGoodsData>(server, [repo] { return repo->_computeLocal(std::nullopt, std::nullopt); },
                                                   [repo] { return repo->_fetchFromServer(std::nullopt, std::nullopt); }, purchasedRows);
        });
        QTest::newRow("inventory") << std::function<Figures(bool)>([this](bool server) {
            const auto repo = read(inventoryReportRepositoryProvider);
            return serverFirst<InventoryReportData>(server, [repo] { return repo->_computeLocal(std::nullopt); },
                                                    [repo] { return repo->_fetchFromServer(std::nullopt); }, inventoryRows);
        });
    }
    void serverReportEqualsTheLocalOne()
    {
        QFETCH(std::function<Figures(bool)>, report);
        // The same function runs twice over the same records, first on the device and then through
        // the server; only the flag differs.
        const Figures local = report(false);
        const Figures server = report(true);
        QCOMPARE(local.source, QStringLiteral("local"));
        QCOMPARE(server.source, QStringLiteral("server"));
        // A report with nothing in it would agree whatever either side computed.
        QVERIFY2(local.rows.size() > 1, qPrintable(local.rows.join(QLatin1Char('\n'))));
        // Written out by hand so that a failure shows the whole report, where comparing the lists
        // directly would name only the first row that differs.
        if (server.rows != local.rows) {
            QStringList lines;
            for (qsizetype i = 0; i < std::max(server.rows.size(), local.rows.size()); ++i) {
                const QString s = server.rows.value(i, QStringLiteral("<none>"));
                const QString l = local.rows.value(i, QStringLiteral("<none>"));
                // Both branches are turned into QString because joining with + may give a
                // different type for each, and the conditional needs one they share.
                lines << (s == l ? QString(QStringLiteral("  ") + s) : QString(QStringLiteral("server ") + s + QStringLiteral("\n local ") + l));
            }
            QFAIL(qPrintable(lines.join(QLatin1Char('\n'))));
        }
    }

    // A contact's statement as the server sends it agrees with the one the device builds of the
    // same vouchers, line by line: the balance box (the server's closing balance and totals while
    // online) stands over lines that add up to it.
    void contactStatementsAgreeWithTheServers()
    {
        auto statements = read(contactStatementRepositoryProvider);
        // Dates are cut to the day in the device's zone, and amounts go through Money, so they are
        // compared as money and not bit for bit as doubles. An absent effect counts as an empty
        // one here, unlike in opt().
        const auto lineText = [](const StatementEntry &e) {
            return joined({e.date.toLocalTime().date().toString(Qt::ISODate), e.voucherNumber, e.effect.value_or(QString()),
                           Money::fromDouble(e.debit).toString(), Money::fromDouble(e.credit).toString(), Money::fromDouble(e.balance).toString()});
        };
        int compared = 0;
        // Only contacts with a server_id are taken, since the server has to know the contact to
        // send its statement.
        for (const QString &contact : _f.column(QStringLiteral("SELECT id FROM contacts WHERE server_id IS NOT NULL ORDER BY name"))) {
            QStringList local, server;
            for (const StatementEntry &e : result(statements->getStatement(contact)))
                local << lineText(e);
            const ContactStatementResult remote = result(statements->getStatementFromApi(contact));
            for (const StatementEntry &e : remote.entries)
                server << lineText(e);
            // Lines are compared in order, running balance included, so two vouchers that change
            // places fail even when the closing balance is the same. The first contact that
            // differs ends the test.
            QCOMPARE(server, local);
            const ContactBalanceSummary summary = result(statements->getBalance(contact));
            QCOMPARE(Money::fromDouble(remote.closingBalance), Money::fromDouble(summary.balance));
            QCOMPARE(Money::fromDouble(remote.totalDebit), Money::fromDouble(summary.totalDebit));
            QCOMPARE(Money::fromDouble(remote.totalCredit), Money::fromDouble(summary.totalCredit));
            // Two empty statements agree without proving anything, so a contact with no lines is
            // not counted.
            compared += local.isEmpty() ? 0 : 1;
        }
        // Keeps the loop from passing on too little: eight contacts of which three have no lines
        // give five and pass, while four would fail and print the count.
        QVERIFY2(compared >= 5, qPrintable(QString::number(compared)));
    }

    // Last, as it trades again: a piece of the counter's sale given back is a sale of its own,
    // with a negative amount, on both sides' days and goods sold.
    void aRefundIsTakenOffOnBothSides()
    {
        // Picks one line of the newest order since kFrom, which relies on the sale from trade()
        // being the latest on the device. created_at is compared in seconds since the epoch, so
        // the bound value is given in seconds too.
        const QStringList sold = _f.column(QStringLiteral("SELECT o.id || '|' || i.product_id || '|' || i.product_name || '|' || i.price FROM orders o "
                                                          "JOIN order_items i ON i.order_id = o.id WHERE o.server_id IS NOT NULL "
                                                          "AND o.created_at >= ? ORDER BY o.created_at DESC LIMIT 1"),
                                               {kFrom.toSecsSinceEpoch()})
                                     .value(0)
                                     .split(QLatin1Char('|'));
        QCOMPARE(sold.size(), 4);
        // One of the two pieces goes back at the price it was sold for: with a price of 15.00, a
        // sale of 30.00 leaves 15.00 in the day's total.
        result(read(refundRepositoryProvider)
                   ->processRefund({RefundItem{QString(), sold[1], sold[2], 1, sold[3].toDouble(), 0.0}}, std::nullopt, sold[0],
                                   RefundReason::customerRequest));
        _f.syncOnce();
        // Shows first that the refund reached the tenant, once. Otherwise a refund that was never
        // pushed would look like an error in the server's report.
        QCOMPARE(_f.tenant().store(QStringLiteral("refunds")).size(), 1);
        const QStringList local = dailyRows(result(read(dailySalesRepositoryProvider)->getDailySales(kFrom, kTo)));
        const ServerReportResult answer = result(read(serverReportClientProvider)->dailySales(kFrom, kTo));
        QCOMPARE(dailyRows(ServerReports::dailySales(answer.data, _f.clock().now(), 2)), local);
        // The goods sold take its line off as well; the till names the refund by its own id, so
        // the totals are compared.
        const auto goods = read(soldGoodsRepositoryProvider);
        // constLast() is the totals row, which soldRows() appends after sorting: the number of
        // items, the quantity and the revenue.
        QCOMPARE(soldRows(result(goods->_fetchFromServer(kFrom, kTo))).constLast(), soldRows(result(goods->_computeLocal(kFrom, kTo))).constLast());
    }
};

VELMORA_TEST_GUILESS_MAIN(DemoShopReportsTest)
#include "tst_demo_shop_reports.moc"
