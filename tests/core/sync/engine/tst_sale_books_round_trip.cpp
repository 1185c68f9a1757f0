// Sales and what comes back of them, made on one till through the program's own stores, carried by
// the real sync engine to the stateful tenant on 127.0.0.1, and then pulled by a fresh second till.
// Each case ends by comparing what the tenant and the second till hold with what was sold: the
// sale's total, tax and paid figure, every line of the vouchers the first till booked for itself,
// the customer's balance, the units and factors of the lines, the stock of each product, variant
// and warehouse, and what is left to give back of each line.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/platform/preference_store.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/contacts/data/contact_statement_repository.h"
#include "features/orders/data/refund_repository.h"
#include "features/pos/data/order_service.h"
#include "features/products/data/product_variant_repository.h"
#include "features/returns/data/return_form_reader.h"
#include "features/returns/data/return_repository.h"
#include "features/units/data/unit_repository.h"
#include "support/fake_tenant_routes.h"
#include "support/fake_tenant_sales_books.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;
namespace tr = velmora::test::tenant_routes;

namespace {

qint64 idOf(const Json &record)
{
    return record["id"].get<qint64>();
}

Json names(const char *en, const char *ar)
{
    return Json{{"en", en}, {"ar", ar}};
}

QString money(double value)
{
    return QString::number(value, 'f', 2);
}

// The server ids of the shop every case starts from.
struct Shop {
    qint64 sar = 0, usd = 0;
    qint64 cash = 0, usdCash = 0, card = 0, bank = 0, receivable = 0, inventory = 0, cogs = 0, sales = 0, vatOut = 0;
    qint64 main = 0;
    qint64 piece = 0, box = 0;
    qint64 juice = 0, smallJuice = 0, coffee = 0, light = 0, dark = 0;
    qint64 customer = 0;
};

Shop seedShop(FakeTenant &t)
{
    Shop s;
    auto &currencies = t.store(QStringLiteral("currencies"));
    s.sar = idOf(currencies.create({{"currency_code", "SAR"}, {"currency_symbol", "SR"}, {"name", names("Saudi Riyal", "ريال سعودي")},
                                    {"exchange_rate", 1.0}, {"is_base", true}, {"decimal_places", 2}, {"is_active", true}}));
    s.usd = idOf(currencies.create({{"currency_code", "USD"}, {"currency_symbol", "$"}, {"name", names("US Dollar", "دولار أمريكي")},
                                    {"exchange_rate", 3.75}, {"is_base", false}, {"decimal_places", 2}, {"is_active", true}}));
    auto &accounts = t.store(QStringLiteral("accounts"));
    const auto account = [&](const char *code, const char *en, const char *type, const QString &role, const char *subType,
                             double balance, qint64 currency) {
        const bool debit = std::string(type) == "asset" || std::string(type) == "expense";
        return idOf(accounts.create({{"code", code}, {"name", names(en, en)}, {"type", type}, {"nature", debit ? "debit" : "credit"},
                                     {"parent_id", nullptr}, {"is_parent", false}, {"is_system", !role.isEmpty()},
                                     {"default_for", role.isEmpty() ? Json() : Json(role.toStdString())}, {"sub_type", subType},
                                     {"currency_id", currency}, {"current_balance", balance}, {"opening_balance", balance}, {"status", 1}}));
    };
    const std::string cash = kCashAccountSubType.toStdString();
    s.cash = account("1101", "Main cash", "asset", AccountRole::mainCash, cash.c_str(), 5000, s.sar);
    s.usdCash = account("1102", "USD cash", "asset", QString(), cash.c_str(), 0, s.usd);
    s.bank = account("1103", "Bank account", "asset", AccountRole::bank, "asset_bank", 20000, s.sar);
    s.card = account("1104", "Card clearing", "asset", AccountRole::card, "asset_bank", 0, s.sar);
    s.receivable = account("1105", "Accounts receivable", "asset", AccountRole::accountsReceivable, "asset_receivable", 0, s.sar);
    s.inventory = account("1106", "Inventory", "asset", AccountRole::inventory, "asset_current", 10000, s.sar);
    s.vatOut = account("2102", "VAT output", "liability", AccountRole::vatOutput, "liability_current", 0, s.sar);
    s.sales = account("4101", "Sales", "revenue", AccountRole::salesRevenue, "income", 0, s.sar);
    s.cogs = account("5101", "Cost of goods sold", "expense", AccountRole::cogs, "expense", 0, s.sar);

    s.main = idOf(t.store(QStringLiteral("warehouses"))
                      .create({{"name", names("Main shop", "المحل الرئيسي")}, {"code", "WH-MAIN"}, {"is_default", true},
                               {"is_active", true}, {"sort_order", 1}}));
    auto &units = t.store(QStringLiteral("units"));
    s.piece = idOf(units.create({{"name", names("Piece", "قطعة")}, {"short_name", "pc"}, {"status", 1}}));
    s.box = idOf(units.create({{"name", names("Box", "كرتونة")}, {"short_name", "box"}, {"status", 1}}));
    t.store(QStringLiteral("unit_conversions")).create({{"from_unit_id", s.piece}, {"to_unit_id", s.box}, {"conversion_factor", 12}});

    auto &products = t.store(QStringLiteral("products"));
    auto &stocks = t.store(QStringLiteral("warehouse_stocks"));
    const auto product = [&](const char *en, const char *code, double price, double cost, double stock, bool variants) {
        const qint64 id = idOf(products.create({{"title", names(en, en)}, {"product_code", code}, {"barcode", code}, {"sku", code},
                                                {"selling_price", price}, {"purchase_price", cost}, {"quantity", stock}, {"tax", 0},
                                                {"discount", 0}, {"discount_type", "flat"}, {"unit_id", s.piece}, {"item_type", "product"},
                                                {"has_variants", variants}, {"multi_unit_enabled", !variants}}));
        if (!variants)
            stocks.create({{"warehouse_id", s.main}, {"product_id", id}, {"variant_id", nullptr}, {"quantity", stock}});
        return id;
    };
    s.juice = product("Apple juice 1 L", "6281000000017", 5.18, 3.0, 111, false);
    s.smallJuice = product("Apple juice 250 ml", "6281000000024", 3.0, 1.5, 60, false);
    s.coffee = product("Arabic coffee", "6281000000031", 12.0, 7.0, 50, true);
    auto &variants = t.store(QStringLiteral("product_variants"));
    const auto variant = [&](const char *name, double stock) {
        const qint64 id = idOf(variants.create({{"product_id", s.coffee}, {"name", name}, {"selling_price", 12.0}, {"purchase_price", 7.0},
                                                {"quantity", stock}, {"tax", 0}, {"discount", 0}, {"discount_type", "flat"}, {"status", 1}}));
        stocks.create({{"warehouse_id", s.main}, {"product_id", s.coffee}, {"variant_id", id}, {"quantity", stock}});
        return id;
    };
    s.light = variant("Light roast", 30);
    s.dark = variant("Dark roast", 20);

    s.customer = idOf(t.store(QStringLiteral("contacts"))
                          .create({{"type", "customer"}, {"is_customer", true}, {"name", names("Ahmed Al-Harbi", "أحمد الحربي")},
                                   {"phone", "+966 55 7100200"}, {"balance", 0.0}}));
    return s;
}

QCoro::Task<void> balanceInto(std::shared_ptr<ContactStatementRepository> statements, QString contactId, double *out)
{
    auto reading = statements->getBalance(std::move(contactId));
    *out = (co_await reading).balance;
}

} // namespace

Q_DECLARE_METATYPE(PaymentMethod)

class SaleBooksRoundTripTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    Shop _shop;

    FakeTenant &tenant() { return _f.tenant(); }
    EntityStore &store(const char *name) { return _f.tenant().store(QString::fromLatin1(name)); }
    template <typename P>
    auto read(const P &provider)
    {
        return _f.scope().read(provider);
    }
    QString local(const char *table, qint64 serverId) { return _f.localIdOf(QString::fromLatin1(table), serverId); }
    qint64 serverOf(const char *table, const QString &id) { return _f.serverIdOf(QString::fromLatin1(table), id); }
    QString value(const QString &sql, SqlArgs args = {}) { return _f.column(sql, std::move(args)).value(0); }
    static QString field(const Json &record, const char *key) { return tr::text(tr::member(record, key)); }
    void later() { _f.clock().advance(std::chrono::minutes(1)); }
    // The device is back and its queue goes out as a sync cycle sends it, twice over.
    void pushNow()
    {
        _f.setOnline(true);
        for (int pass = 0; pass < 2; ++pass) {
            _f.settleCycle();
            _f.push();
        }
    }
    // A second till, signed in to the same shop, that has pulled everything.
    void freshTill()
    {
        QVERIFY(_f.freshDevice());
        _f.syncOnce();
    }

    CartItem line(qint64 product, const char *name, double price, double cost, double quantity)
    {
        CartItem item;
        item.productId = local("products", product);
        item.productName = QString::fromLatin1(name);
        item.price = Money::fromDouble(price);
        item.purchasePrice = Money::fromDouble(cost);
        item.quantity = quantity;
        item.maxStock = 1000.0;
        item.warehouseId = local("warehouses", _shop.main);
        return item;
    }
    CartItem boxes(double quantity)
    {
        CartItem item = line(_shop.juice, "Apple juice 1 L", 5.18, 3.0, quantity);
        item.price = Money::fromDouble(62.16); // twelve pieces
        item.unitId = local("units", _shop.box);
        item.unitName = QStringLiteral("Box");
        item.conversionFactor = 12;
        return item;
    }
    CartItem lightRoast(double quantity)
    {
        CartItem item = line(_shop.coffee, "Arabic coffee", 12.0, 7.0, quantity);
        item.variantId = local("product_variants", _shop.light);
        item.variantServerId = QString::number(_shop.light);
        item.variantName = QStringLiteral("Light roast");
        return item;
    }
    void chooseCustomer(PaymentMethod method = PaymentMethod::cash)
    {
        _f.scope().notifier(selectedCustomerIdProvider)->set(local("contacts", _shop.customer));
        _f.scope().notifier(selectedPaymentProvider)->set(method);
    }
    QString sell(std::vector<CartItem> items, double paid)
    {
        return result(read(orderServiceProvider)->placeOrder(CartState{std::move(items)}, Money::fromDouble(paid))).id;
    }

    // "account debit credit" of every line of the vouchers booked for the sale (by its local id
    // here), by the accounts' server ids, sorted.
    QStringList tillLines(const QString &where, const QString &key)
    {
        QStringList out;
        for (const QueryRow &row : result(_f.db()
                                              ->customSelect(QStringLiteral("SELECT a.server_id AS account, i.debit, i.credit FROM voucher_items i "
                                                                            "JOIN vouchers v ON v.id = i.voucher_id JOIN accounts a ON a.id = i.account_id "
                                                                            "WHERE v.status = 'approved' AND ")
                                                                 + where,
                                                             {key})
                                              .get()))
            out << row.readNullable<QString>(u"account").value_or(QStringLiteral("?")) + QLatin1Char(' ')
                       + money(row.read<double>(u"debit")) + QLatin1Char(' ') + money(row.read<double>(u"credit"));
        out.sort();
        return out;
    }
    QStringList tillSaleLines(const QString &orderId) { return tillLines(QStringLiteral("v.order_id = ?"), orderId); }
    QStringList tillReturnLines(const QString &returnId)
    {
        return tillLines(QStringLiteral("v.return_ref = ?"), QStringLiteral("sales_return:") + returnId);
    }
    QStringList tenantLines(const std::function<bool(const Json &)> &of)
    {
        QStringList out;
        for (const Json &v : store("vouchers").records()) {
            if (field(v, "status") != QLatin1String("approved") || !of(v))
                continue;
            for (const Json &l : v["items"])
                out << field(l, "account_id") + QLatin1Char(' ') + money(tr::number(l, "debit")) + QLatin1Char(' ')
                           + money(tr::number(l, "credit"));
        }
        out.sort();
        return out;
    }
    QStringList tenantSaleLines(qint64 order)
    {
        return tenantLines([order](const Json &v) { return tr::idOf(tr::member(v, "order_id")) == order; });
    }
    QStringList tenantReturnLines(qint64 salesReturn)
    {
        const QString ref = QStringLiteral("sales_return:") + QString::number(salesReturn);
        return tenantLines([ref](const Json &v) { return field(v, "return_ref") == ref; });
    }
    // What the customer owes by the tenant's books: the receivable lines of their vouchers.
    double tenantOwed()
    {
        double owed = 0;
        for (const Json &v : store("vouchers").records()) {
            if (tr::idOf(tr::member(v, "contact_id")) != _shop.customer || field(v, "status") != QLatin1String("approved"))
                continue;
            for (const Json &l : v["items"]) {
                if (tr::idOf(tr::member(l, "account_id")) == _shop.receivable)
                    owed += tr::number(l, "debit") - tr::number(l, "credit");
            }
        }
        return tr::roundMoney(tenant(), owed);
    }
    double tillOwed()
    {
        double owed = 0;
        const std::optional<QString> failure =
            _f.drive(balanceInto(read(contactStatementRepositoryProvider), local("contacts", _shop.customer), &owed));
        if (failure)
            qWarning("the statement could not be read: %s", qPrintable(*failure));
        return owed;
    }
    double tenantStock(qint64 product, qint64 variant)
    {
        double total = 0;
        for (const Json &row : store("warehouse_stocks").records()) {
            if (tr::idOf(tr::member(row, "product_id")) == product && tr::idOf(tr::member(row, "variant_id")) == variant
                && tr::idOf(tr::member(row, "warehouse_id")) == _shop.main)
                total += tr::number(row, "quantity");
        }
        return total;
    }
    double tillStock(qint64 product, qint64 variant)
    {
        const QString sql = variant ? QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM warehouse_stocks WHERE warehouse_id = ? AND product_id = ? "
                                                     "AND variant_id = ?")
                                    : QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM warehouse_stocks WHERE warehouse_id = ? AND product_id = ? "
                                                     "AND (variant_id IS NULL OR variant_id = '') AND ? = ''");
        return value(sql, {local("warehouses", _shop.main), local("products", product),
                           variant ? local("product_variants", variant) : QString()})
            .toDouble();
    }
    // Every stock row of the products as "<warehouse> <product> <variant> <quantity>" by server
    // ids ("-" for no variant, "?" for one the tenant does not know), sorted: the tenant's, and a
    // till's.
    QStringList tenantStockRows(const std::vector<qint64> &products)
    {
        QStringList out;
        for (const Json &row : store("warehouse_stocks").records()) {
            const qint64 product = tr::idOf(tr::member(row, "product_id"));
            if (std::find(products.begin(), products.end(), product) == products.end())
                continue;
            const qint64 variant = tr::idOf(tr::member(row, "variant_id"));
            out << QString::number(tr::idOf(tr::member(row, "warehouse_id"))) + QLatin1Char(' ') + QString::number(product)
                       + QLatin1Char(' ') + (variant ? QString::number(variant) : QStringLiteral("-")) + QLatin1Char(' ')
                       + QString::number(tr::number(row, "quantity"));
        }
        out.sort();
        return out;
    }
    static QStringList tillStockRows(SyncFixture &till, const std::vector<qint64> &products)
    {
        QStringList ids;
        for (const qint64 product : products)
            ids << QString::number(product);
        QStringList out = till.column(
            QStringLiteral("SELECT COALESCE(w.server_id, '?') || ' ' || COALESCE(p.server_id, '?') || ' ' || CASE WHEN s.variant_id IS NULL "
                           "OR s.variant_id = '' THEN '-' ELSE COALESCE(v.server_id, '?') END || ' ' || s.quantity FROM warehouse_stocks s "
                           "LEFT JOIN warehouses w ON w.id = s.warehouse_id LEFT JOIN products p ON p.id = s.product_id "
                           "LEFT JOIN product_variants v ON v.id = s.variant_id WHERE p.server_id IN (")
            + ids.join(QLatin1Char(',')) + QLatin1Char(')'));
        // SQLite writes a whole real as "109.0".
        for (QString &row : out) {
            const qsizetype space = row.lastIndexOf(QLatin1Char(' '));
            row = row.left(space + 1) + QString::number(row.mid(space + 1).toDouble());
        }
        out.sort();
        return out;
    }
    std::optional<SaleBalance> balanceOf(const QString &saleId) { return result(read(refundRepositoryProvider)->saleBalance(saleId)); }
    std::optional<Json> serverSale(const QString &localId) { return store("orders").find(serverOf("orders", localId)); }
    // The tenant's order as its list answers it.
    Json listed(qint64 order)
    {
        return tr::presentSale(tenant(), *store("orders").find(order));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.serve = [this](FakeTenant &t) { _shop = seedShop(t); }}));
        _f.syncOnce();
    }
    void cleanup() { _f.stop(); }

    // A sale paid in each way the till offers is booked by the tenant as the till books it, line
    // for line, and reads the same on a second till: its total (the tax inside the price or on
    // top of it), what was paid of it, and what the customer owes.
    void saleIsBookedAsTheTillBooksIt_data()
    {
        QTest::addColumn<PaymentMethod>("method");
        QTest::addColumn<double>("paid");     // -1: in several currencies (5 USD and 20 SAR)
        QTest::addColumn<double>("quantity"); // of the juice at 5.18, or of coffee at 10.81 in several currencies
        QTest::addColumn<double>("taxRate");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("paidFigure");
        QTest::addColumn<double>("owed");
        QTest::newRow("cash") << PaymentMethod::cash << 10.36 << 2.0 << 0.0 << false << 10.36 << 0.0 << 10.36 << 0.0;
        QTest::newRow("card") << PaymentMethod::card << 10.36 << 2.0 << 0.0 << false << 10.36 << 0.0 << 10.36 << 0.0;
        QTest::newRow("bank") << PaymentMethod::bankTransfer << 10.36 << 2.0 << 0.0 << false << 10.36 << 0.0 << 10.36 << 0.0;
        QTest::newRow("part-paid") << PaymentMethod::cash << 4.0 << 2.0 << 0.0 << false << 10.36 << 0.0 << 4.0 << 6.36;
        QTest::newRow("unpaid with a customer") << PaymentMethod::cash << 0.0 << 2.0 << 0.0 << false << 10.36 << 0.0 << 0.0 << 10.36;
        QTest::newRow("tax inside the price") << PaymentMethod::cash << 10.36 << 2.0 << 15.0 << true << 10.36 << 1.35 << 10.36 << 0.0;
        QTest::newRow("tax on top") << PaymentMethod::card << 11.91 << 2.0 << 15.0 << false << 11.91 << 1.55 << 11.91 << 0.0;
        QTest::newRow("multi-currency") << PaymentMethod::cash << -1.0 << 3.0 << 15.0 << false << 37.29 << 4.86 << 37.29 << 0.0;
    }
    void saleIsBookedAsTheTillBooksIt()
    {
        QFETCH(PaymentMethod, method);
        QFETCH(double, paid);
        QFETCH(double, quantity);
        QFETCH(double, taxRate);
        QFETCH(bool, inclusive);
        QFETCH(double, total);
        QFETCH(double, tax);
        QFETCH(double, paidFigure);
        QFETCH(double, owed);
        const bool multiCurrency = paid < 0;
        chooseCustomer(method);
        CartItem item = multiCurrency ? line(_shop.juice, "Apple juice 1 L", 10.81, 3.0, quantity)
                                      : line(_shop.juice, "Apple juice 1 L", 5.18, 3.0, quantity);
        item.taxRate = taxRate;
        item.taxInclusive = inclusive;
        // Offline, so the till books the sale itself: that booking is what the tenant must make.
        _f.setOnline(false);
        QString id;
        if (multiCurrency) {
            const std::vector<McTenderLine> tenders{{local("currencies", _shop.usd), QStringLiteral("USD"), Money::fromDouble(5)},
                                                    {local("currencies", _shop.sar), QStringLiteral("SAR"), Money::fromDouble(20)}};
            id = result(read(orderServiceProvider)->placeOrderMultiCurrency(CartState{{item}}, std::nullopt, tenders)).id;
        } else {
            id = sell({item}, paid);
        }
        QCOMPARE(value(QStringLiteral("SELECT order_amount FROM orders WHERE id = ?"), {id}).toDouble(), total);
        QCOMPARE(value(QStringLiteral("SELECT paid_amount FROM orders WHERE id = ?"), {id}).toDouble(), paidFigure);
        const QStringList booked = tillSaleLines(id);
        QVERIFY(!booked.isEmpty());
        pushNow();

        const std::optional<Json> sale = serverSale(id);
        QVERIFY(sale);
        const Json shown = listed(idOf(*sale));
        QCOMPARE(tr::number(shown, "order_amount"), total);
        QCOMPARE(tr::number(shown, "order_tax"), tax);
        QCOMPARE(tr::number(shown, "paid_amount"), paidFigure);
        QCOMPARE(tenantSaleLines(idOf(*sale)), booked);
        QCOMPARE(tenantOwed(), owed);
        QCOMPARE(tenantStock(_shop.juice, 0), 111.0 - quantity);

        freshTill();
        const QString there = local("orders", idOf(*sale));
        QVERIFY(!there.isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT order_amount FROM orders WHERE id = ?"), {there}).toDouble(), total);
        QCOMPARE(value(QStringLiteral("SELECT total_tax FROM orders WHERE id = ?"), {there}).toDouble(), tax);
        QCOMPARE(value(QStringLiteral("SELECT paid_amount FROM orders WHERE id = ?"), {there}).toDouble(), paidFigure);
        // A sale in dollars is one in dollars on every till.
        QCOMPARE(value(QStringLiteral("SELECT currency_id FROM orders WHERE id = ?"), {there}),
                 multiCurrency ? local("currencies", _shop.usd) : QStringLiteral("<null>"));
        QCOMPARE(value(QStringLiteral("SELECT exchange_rate FROM orders WHERE id = ?"), {there}),
                 multiCurrency ? QStringLiteral("3.75") : QStringLiteral("<null>"));
        QCOMPARE(tillSaleLines(there), booked);
        QCOMPARE(tillOwed(), owed);
    }

    // A line in boxes and a line of a variant, given back by a refund or a return, online or
    // not: the tenant moves the same base units of the same variant as the till, the pull keeps
    // the box on the sale's line, and a second till ends with the same stock and nothing more
    // to give back than is left.
    void boxAndVariantLinesComeBackWhole_data()
    {
        QTest::addColumn<bool>("variant");
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<bool>("online");
        QTest::addColumn<double>("givenBack"); // money
        for (const bool online : {true, false}) {
            const char *where = online ? ", online" : ", offline";
            QTest::newRow((std::string("a box refunded") + where).c_str()) << false << false << online << 62.16;
            QTest::newRow((std::string("a box returned") + where).c_str()) << false << true << online << 62.16;
            QTest::newRow((std::string("a variant refunded") + where).c_str()) << true << false << online << 12.0;
            QTest::newRow((std::string("a variant returned") + where).c_str()) << true << true << online << 12.0;
        }
    }
    void boxAndVariantLinesComeBackWhole()
    {
        QFETCH(bool, variant);
        QFETCH(bool, byReturn);
        QFETCH(bool, online);
        QFETCH(double, givenBack);
        _f.setOnline(online);
        const qint64 product = variant ? _shop.coffee : _shop.juice;
        const qint64 sold = variant ? _shop.light : 0;
        const double before = tenantStock(product, sold);
        const double unit = variant ? 1.0 : 12.0; // base units in one of the line's
        const QString sale = sell({variant ? lightRoast(2) : boxes(2)}, variant ? 24.0 : 124.32);
        later();
        std::optional<SaleBalance> balance = balanceOf(sale);
        QVERIFY(balance);
        if (byReturn) {
            std::vector<ReturnItemInput> lines = saleReturnLines(*balance);
            QCOMPARE(lines.size(), size_t(1));
            lines[0].quantity = unit;
            lines[0].tax = 0;
            auto returns = read(returnRepositoryProvider);
            const QString id = result(returns->createSalesReturn({.items = lines, .orderId = sale, .returnDate = _f.clock().now()}));
            later();
            finish(returns->approveSalesReturn(id));
        } else {
            result(read(refundRepositoryProvider)
                       ->processRefund({{.orderItemId = balance->lines[0].lineId, .productId = balance->lines[0].productId,
                                         .productName = balance->lines[0].productName, .quantity = 1,
                                         .variantId = balance->lines[0].variantId}},
                                       std::nullopt, sale, RefundReason::customerRequest));
        }
        QCOMPARE(tillStock(product, sold), before - unit);
        pushNow();
        _f.syncOnce();

        // The tenant took two of the line's unit and gave one back, from the variant sold.
        QCOMPARE(tenantStock(product, sold), before - unit);
        if (variant)
            QCOMPARE(tenantStock(_shop.coffee, _shop.dark), 20.0);
        QCOMPARE(tenantStock(product, 0), variant ? 0.0 : before - unit);
        const Json shown = listed(serverOf("orders", sale));
        QCOMPARE(tr::number(shown["order_details"][0], "conversion_factor"), unit);
        QCOMPARE(tr::number(shown["order_details"][0], byReturn ? "returned_quantity" : "refunded_quantity"), unit);
        if (byReturn)
            QCOMPARE(tr::number(store("sales_returns").records().front(), "total_amount"), givenBack);
        else
            QCOMPARE(tr::number(store("refunds").records().front(), "amount"), givenBack);
        // The sale's own line keeps its box through the pull.
        QCOMPARE(value(QStringLiteral("SELECT conversion_factor FROM order_items WHERE order_id = ?"), {sale}),
                 variant ? QStringLiteral("<null>") : QStringLiteral("12"));
        QCOMPARE(tillStock(product, sold), before - unit);

        freshTill();
        const QString saleThere = local("orders", shown["id"].get<qint64>());
        QCOMPARE(value(QStringLiteral("SELECT conversion_factor FROM order_items WHERE order_id = ?"), {saleThere}),
                 variant ? QStringLiteral("<null>") : QStringLiteral("12"));
        QCOMPARE(value(QStringLiteral("SELECT unit_id FROM order_items WHERE order_id = ?"), {saleThere}),
                 variant ? QStringLiteral("<null>") : local("units", _shop.box));
        QCOMPARE(tillStock(product, sold), before - unit);
        if (variant)
            QCOMPARE(tillStock(_shop.coffee, _shop.dark), 20.0);
        const std::optional<SaleBalance> left = balanceOf(saleThere);
        QVERIFY(left);
        QCOMPARE(left->lines.at(0).leftBase(), unit);
    }

    // A variant made while offline and sold at once: the sale names it by its local id until the
    // variant reaches the tenant, then by the tenant's; the tenant takes the stock from that
    // variant, and a second till holds the sale's line with its variant.
    void aVariantMadeOfflineIsSoldFromItsOwnStock()
    {
        _f.setOnline(false);
        const ProductVariant made = result(read(productVariantRepositoryProvider)
                                               ->create(local("products", _shop.coffee),
                                                        {.name = QStringLiteral("Medium roast"), .sellingPrice = 12.0, .purchasePrice = 7.0,
                                                         .quantity = 10}));
        CartItem item = lightRoast(2);
        item.variantId = made.id;
        item.variantServerId.reset();
        item.variantName = made.name;
        const QString sale = sell({item}, 24.0);
        pushNow();

        const qint64 variant = serverOf("product_variants", made.id);
        QVERIFY(variant);
        const std::optional<Json> onServer = serverSale(sale);
        QVERIFY(onServer);
        QCOMPARE(tr::idOf((*onServer)["cart"][0]["variant_id"]), variant);
        QCOMPARE(tr::number(*store("product_variants").find(variant), "quantity"), 8.0);
        QCOMPARE(tr::number(*store("product_variants").find(_shop.light), "quantity"), 30.0);

        freshTill();
        const QString there = local("orders", idOf(*onServer));
        QCOMPARE(value(QStringLiteral("SELECT variant_id FROM order_items WHERE order_id = ?"), {there}), local("product_variants", variant));
        QCOMPARE(value(QStringLiteral("SELECT quantity FROM product_variants WHERE id = ?"), {local("product_variants", variant)}).toDouble(),
                 8.0);
    }

    // A till hears of a return made and approved on another till by the pull of returns alone (a
    // live notice), before it has pulled the roast the return gives back, made since its last
    // pull; it reverses the return. Once the reversal is on the tenant and both tills have pulled,
    // every warehouse holds of each product and variant what was typed on the tenant and on both
    // tills, and no till keeps a stock row of its own that the tenant does not hold.
    void aReturnReversedBeforeItsVariantReachedTheTill()
    {
        SyncFixture b;
        QVERIFY(b.start({.sharedTenant = &_f.tenant()}));
        b.syncOnce();

        const qint64 medium = idOf(store("product_variants")
                                       .create({{"product_id", _shop.coffee}, {"name", "Medium roast"}, {"selling_price", 12.0},
                                                {"purchase_price", 7.0}, {"quantity", 10}, {"tax", 0}, {"discount", 0},
                                                {"discount_type", "flat"}, {"status", 1}}));
        store("warehouse_stocks").create({{"warehouse_id", _shop.main}, {"product_id", _shop.coffee}, {"variant_id", medium}, {"quantity", 10}});
        QVERIFY(store("products").update(_shop.coffee, Json{{"quantity", 60}}));
        later();
        _f.syncOnce();

        CartItem roast = lightRoast(2);
        roast.variantId = local("product_variants", medium);
        roast.variantServerId = QString::number(medium);
        roast.variantName = QStringLiteral("Medium roast");
        QVERIFY(!roast.variantId->isEmpty());
        const QString sale = sell({line(_shop.juice, "Apple juice 1 L", 5.18, 3.0, 2), roast}, 34.36);
        later();
        const std::optional<SaleBalance> balance = balanceOf(sale);
        QVERIFY(balance);
        std::vector<ReturnItemInput> lines = saleReturnLines(*balance);
        QCOMPARE(lines.size(), size_t(2));
        for (ReturnItemInput &l : lines) {
            l.quantity = 1;
            l.tax = 0;
        }
        auto returns = read(returnRepositoryProvider);
        const QString id = result(returns->createSalesReturn({.items = lines, .orderId = sale, .returnDate = _f.clock().now()}));
        later();
        finish(returns->approveSalesReturn(id));
        pushNow();
        const qint64 returned = serverOf("sales_returns", id);
        QVERIFY(returned);
        QCOMPARE(field(*store("sales_returns").find(returned), "status"), QStringLiteral("approved"));

        finish(b.scope().read(dataSyncServiceProvider)->syncEntityByName(QStringLiteral("sales_returns"), nullptr));
        const QString there = b.localIdOf(QStringLiteral("sales_returns"), returned);
        QVERIFY(!there.isEmpty());
        // No line of the roast stands there as the coffee's own.
        QCOMPARE(b.column(QStringLiteral("SELECT COUNT(*) FROM sales_return_items WHERE sales_return_id = ? AND product_id = ? AND variant_id IS NULL"),
                          {there, b.localIdOf(QStringLiteral("products"), _shop.coffee)}),
                 QStringList{QStringLiteral("0")});
        finish(b.scope().read(returnRepositoryProvider)->reverseSalesReturn(there));

        b.syncOnce();
        QCOMPARE(field(*store("sales_returns").find(returned), "status"), QStringLiteral("reversed"));
        b.syncOnce();
        _f.syncOnce();
        // Two juices and two medium roasts sold, one of each returned, the return reversed.
        const QString main = QString::number(_shop.main);
        const QStringList typed = [&] {
            QStringList rows{main + QStringLiteral(" ") + QString::number(_shop.juice) + QStringLiteral(" - 109"),
                             main + QStringLiteral(" ") + QString::number(_shop.coffee) + QStringLiteral(" ") + QString::number(_shop.light)
                                 + QStringLiteral(" 30"),
                             main + QStringLiteral(" ") + QString::number(_shop.coffee) + QStringLiteral(" ") + QString::number(_shop.dark)
                                 + QStringLiteral(" 20"),
                             main + QStringLiteral(" ") + QString::number(_shop.coffee) + QStringLiteral(" ") + QString::number(medium)
                                 + QStringLiteral(" 8")};
            rows.sort();
            return rows;
        }();
        const std::vector<qint64> goods{_shop.juice, _shop.coffee};
        const QString rows = typed.join(QStringLiteral(", "));
        QCOMPARE(tenantStockRows(goods).join(QStringLiteral(", ")), rows);
        QCOMPARE(tillStockRows(_f, goods).join(QStringLiteral(", ")), rows);
        QCOMPARE(tillStockRows(b, goods).join(QStringLiteral(", ")), rows);
        b.stop();
    }

    // A return made on one till puts its goods in the warehouse it names; reversed on another
    // till, whose own warehouse is a third, the goods leave that warehouse there too, as they do
    // on the server, and no till holds stock the server does not.
    void aReturnReversedOnAnotherTillLeavesItsOwnWarehouse()
    {
        const qint64 back = idOf(store("warehouses").create({{"name", names("Back store", "المخزن الخلفي")}, {"code", "WH-BACK"},
                                                             {"is_default", false}, {"is_active", true}, {"sort_order", 2}}));
        const qint64 annex = idOf(store("warehouses").create({{"name", names("Annex", "الملحق")}, {"code", "WH-ANNEX"},
                                                              {"is_default", false}, {"is_active", true}, {"sort_order", 3}}));
        later();
        _f.syncOnce();
        SyncFixture b;
        QVERIFY(b.start({.sharedTenant = &_f.tenant()}));
        b.syncOnce();
        const double inMain = [&] {
            for (const Json &row : store("warehouse_stocks").records())
                if (tr::idOf(tr::member(row, "product_id")) == _shop.juice && tr::idOf(tr::member(row, "warehouse_id")) == _shop.main)
                    return tr::number(row, "quantity");
            return 0.0;
        }();

        // Sold from the main shop, the line naming no warehouse; given back into the back store.
        CartItem juice = line(_shop.juice, "Apple juice 1 L", 5.18, 3.0, 2);
        juice.warehouseId.reset();
        const QString sale = sell({juice}, 10.36);
        later();
        _f.activate();
        QVERIFY(result(PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), local("warehouses", back))));
        const std::optional<SaleBalance> balance = balanceOf(sale);
        QVERIFY(balance);
        std::vector<ReturnItemInput> lines = saleReturnLines(*balance);
        QCOMPARE(lines.size(), size_t(1));
        lines[0].quantity = 1;
        lines[0].tax = 0;
        auto returns = read(returnRepositoryProvider);
        const QString id = result(returns->createSalesReturn({.items = lines, .orderId = sale, .returnDate = _f.clock().now()}));
        later();
        finish(returns->approveSalesReturn(id));
        pushNow();
        const qint64 returned = serverOf("sales_returns", id);
        QVERIFY(returned);

        // The other till's own warehouse is the annex.
        b.activate();
        QVERIFY(result(PreferenceStore::instance().setString(QStringLiteral("device_warehouse_id"), b.localIdOf(QStringLiteral("warehouses"), annex))));
        finish(b.scope().read(dataSyncServiceProvider)->syncEntityByName(QStringLiteral("sales_returns"), nullptr));
        const QString there = b.localIdOf(QStringLiteral("sales_returns"), returned);
        QVERIFY(!there.isEmpty());
        finish(b.scope().read(returnRepositoryProvider)->reverseSalesReturn(there));
        b.syncOnce();
        QCOMPARE(field(*store("sales_returns").find(returned), "status"), QStringLiteral("reversed"));
        b.syncOnce();
        _f.syncOnce();

        // Two sold from the main shop; one back into the back store and out again.
        QStringList typed{QString::number(_shop.main) + QStringLiteral(" ") + QString::number(_shop.juice) + QStringLiteral(" - ")
                              + QString::number(inMain - 2),
                          QString::number(back) + QStringLiteral(" ") + QString::number(_shop.juice) + QStringLiteral(" - 0")};
        typed.sort();
        const QString rows = typed.join(QStringLiteral(", "));
        QCOMPARE(tenantStockRows({_shop.juice}).join(QStringLiteral(", ")), rows);
        QCOMPARE(tillStockRows(_f, {_shop.juice}).join(QStringLiteral(", ")), rows);
        QCOMPARE(tillStockRows(b, {_shop.juice}).join(QStringLiteral(", ")), rows);
        b.stop();
    }

    // A unit made while offline and sold in at once: the sale names it by its local id until the
    // unit reaches the tenant, then by the tenant's; the tenant keeps which unit the line was sold
    // in beside its factor, and a second till holds the line in that unit.
    void aUnitMadeOfflineGoesWithItsSale()
    {
        _f.setOnline(false);
        const QString tray = result(read(unitRepositoryProvider)->create(QStringLiteral("Tray"), QStringLiteral("صينية"), QStringLiteral("tr")));
        CartItem item = line(_shop.juice, "Apple juice 1 L", 31.08, 18.0, 2);
        item.unitId = tray;
        item.unitName = QStringLiteral("Tray");
        item.conversionFactor = 6;
        const double before = tenantStock(_shop.juice, 0);
        const QString sale = sell({item}, 62.16);
        pushNow();

        const qint64 unit = serverOf("units", tray);
        QVERIFY(unit);
        const std::optional<Json> onServer = serverSale(sale);
        QVERIFY(onServer);
        QCOMPARE(tr::idOf((*onServer)["cart"][0]["unit_id"]), unit);
        QCOMPARE(tenantStock(_shop.juice, 0), before - 12);

        freshTill();
        const QString there = local("orders", idOf(*onServer));
        QCOMPARE(value(QStringLiteral("SELECT unit_id || ' ' || conversion_factor FROM order_items WHERE order_id = ?"), {there}),
                 local("units", unit) + QStringLiteral(" 6.0"));
    }

    // One till sold, refunded one and returned the rest; a second till that pulls the sale has
    // nothing left to give back of it, and the tenant holds one refund and one return: no more
    // came back than was sold, and the sale reads returned in full everywhere.
    void aSecondTillGivesBackOnlyWhatIsLeft()
    {
        const QString sale = sell({line(_shop.juice, "Apple juice 1 L", 5.38, 3.0, 2), line(_shop.smallJuice, "Apple juice 250 ml", 3.0, 1.5, 3)},
                                  19.76);
        later();
        std::optional<SaleBalance> balance = balanceOf(sale);
        QVERIFY(balance);
        result(read(refundRepositoryProvider)
                   ->processRefund({{.orderItemId = balance->lines[0].lineId, .productId = balance->lines[0].productId,
                                     .productName = balance->lines[0].productName, .quantity = 1}},
                                   std::nullopt, sale, RefundReason::defective));
        later();
        balance = balanceOf(sale);
        auto returns = read(returnRepositoryProvider);
        const QString back =
            result(returns->createSalesReturn({.items = saleReturnLines(*balance), .orderId = sale, .returnDate = _f.clock().now()}));
        finish(returns->approveSalesReturn(back));
        // A refund and a return that together give the whole sale back return it in full.
        QCOMPARE(value(QStringLiteral("SELECT return_status FROM orders WHERE id = ?"), {sale}), QStringLiteral("full"));
        pushNow();

        QCOMPARE(store("refunds").size(), qsizetype(1));
        QCOMPARE(store("sales_returns").size(), qsizetype(1));
        QCOMPARE(tenantStock(_shop.juice, 0), 111.0);
        QCOMPARE(tenantStock(_shop.smallJuice, 0), 60.0);
        const double refunded = tr::number(store("refunds").records().front(), "amount");
        const double returned = tr::number(store("sales_returns").records().front(), "total_amount");
        QCOMPARE(money(refunded + returned), money(19.76));
        QCOMPARE(field(*serverSale(sale), "return_status"), QStringLiteral("full"));

        freshTill();
        const QString there = local("orders", tr::idOf(store("refunds").records().front()["order_id"]));
        const std::optional<SaleBalance> left = balanceOf(there);
        QVERIFY(left);
        for (const SaleLineBalance &l : left->lines)
            QCOMPARE(l.leftBase(), 0.0);
        QVERIFY(left->leftMoney().isZero());
        QCOMPARE(value(QStringLiteral("SELECT return_status FROM orders WHERE id = ?"), {there}), QStringLiteral("full"));
        // The second till refuses to give the litre back again, by refund or by return.
        const Outcome<QString> again = outcome(read(refundRepositoryProvider)
                                                   ->processRefund({{.productId = local("products", _shop.juice),
                                                                     .productName = QStringLiteral("Apple juice 1 L"), .quantity = 1}},
                                                                   std::nullopt, there, RefundReason::other));
        QVERIFY(again.failed());
        QVERIFY2(again.message.contains(QLatin1String("left to give back")), qPrintable(again.message));
        const Outcome<QString> returnAgain = outcome(read(returnRepositoryProvider)
                                                         ->createSalesReturn({.items = {{.productId = local("products", _shop.juice),
                                                                                         .productName = QStringLiteral("Apple juice 1 L"),
                                                                                         .quantity = 1, .unitPrice = 5.38}},
                                                                              .orderId = there,
                                                                              .returnDate = _f.clock().now()}));
        QVERIFY(returnAgain.failed());
        QCOMPARE(store("refunds").size(), qsizetype(1));
        QCOMPARE(store("sales_returns").size(), qsizetype(1));
    }

    // Another till gave the whole sale back before this one's refund or return reached the
    // tenant: the tenant refuses it naming the line, and this till undoes it in one write (its
    // stock, its voucher, its rows), keeps the refusal to show, and ends as the tenant does.
    void aGiveBackTheServerRefusesIsUndone_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("refund") << false;
        QTest::newRow("return") << true;
    }
    void aGiveBackTheServerRefusesIsUndone()
    {
        QFETCH(bool, byReturn);
        const QString sale = sell({line(_shop.juice, "Apple juice 1 L", 5.18, 3.0, 2)}, 10.36);
        const qint64 onServer = serverOf("orders", sale);
        QVERIFY(onServer);
        const double afterSale = tillStock(_shop.juice, 0);
        // The other till's refund of both litres.
        const auto other = tenant().createRecord(QStringLiteral("refund"),
                                                 Json{{"order_id", onServer},
                                                      {"idempotency_key", "other-till"},
                                                      {"items", Json::array({Json{{"product_id", _shop.juice}, {"quantity", 2}, {"price", 5.18}}})}});
        QVERIFY(std::holds_alternative<Json>(other));

        _f.setOnline(false);
        later();
        std::optional<SaleBalance> balance = balanceOf(sale);
        QString given;
        if (byReturn) {
            std::vector<ReturnItemInput> lines = saleReturnLines(*balance);
            lines[0].quantity = 1;
            auto returns = read(returnRepositoryProvider);
            given = result(returns->createSalesReturn({.items = lines, .orderId = sale, .refundMethod = RefundMethod::cash,
                                                       .returnDate = _f.clock().now()}));
            finish(returns->approveSalesReturn(given));
            QVERIFY(!tillReturnLines(given).isEmpty());
        } else {
            given = result(read(refundRepositoryProvider)
                               ->processRefund({{.orderItemId = balance->lines[0].lineId, .productId = balance->lines[0].productId,
                                                 .productName = balance->lines[0].productName, .quantity = 1}},
                                               std::nullopt, sale, RefundReason::other));
        }
        QCOMPARE(tillStock(_shop.juice, 0), afterSale + 1);
        pushNow();

        QCOMPARE(store("refunds").size(), qsizetype(1));
        QCOMPARE(store("sales_returns").size(), qsizetype(0));
        // Undone here at once: nothing of it is left but the refusal, which says why, and the
        // stock is the tenant's (the sale's two taken, the other till's two back).
        QCOMPARE(tenantStock(_shop.juice, 0), afterSale + 2);
        QCOMPARE(tillStock(_shop.juice, 0), tenantStock(_shop.juice, 0));
        QCOMPARE(value(QStringLiteral("SELECT quantity FROM products WHERE id = ?"), {local("products", _shop.juice)}).toDouble(),
                 afterSale + 2);
        const QString table = byReturn ? QStringLiteral("sales_returns") : QStringLiteral("orders");
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE id = ?"), {given}), QStringLiteral("0"));
        QVERIFY(tillReturnLines(given).isEmpty());
        // Parked with the server's reason: in the queue, or in its archive once out of retries.
        const QStringList parked = _f.column(QStringLiteral("SELECT error_message FROM sync_queue WHERE entity_id = ? AND status = 'failed' "
                                                            "UNION ALL SELECT error_message FROM sync_archive WHERE entity_id = ?"),
                                             {given, given});
        QVERIFY(!parked.isEmpty());
        QVERIFY2(parked.front().contains(QLatin1String("items.0.quantity")) && parked.front().contains(QLatin1String("left to give back")),
                 qPrintable(parked.front()));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_id = ? AND status <> 'failed'"), {given}), QStringLiteral("0"));

        // The pull brings the other till's refund: nothing is left to give back here either.
        _f.syncOnce();
        const std::optional<SaleBalance> left = balanceOf(sale);
        QVERIFY(left);
        QCOMPARE(left->lines.at(0).leftBase(), 0.0);
        QCOMPARE(tillStock(_shop.juice, 0), tenantStock(_shop.juice, 0));
        // No cash went out here for what the tenant never took.
        QCOMPARE(value(QStringLiteral("SELECT current_balance FROM accounts WHERE id = ?"), {local("accounts", _shop.cash)}).toDouble(),
                 tr::number(*store("accounts").find(_shop.cash), "current_balance"));
    }

    // Online, the same refusal comes at once: the cashier is told why and nothing of the return
    // is kept or left to send.
    void aReturnTheServerRefusesAtOnceIsToldAndNotKept()
    {
        const QString sale = sell({line(_shop.juice, "Apple juice 1 L", 5.18, 3.0, 2)}, 10.36);
        const auto other = tenant().createRecord(QStringLiteral("refund"),
                                                 Json{{"order_id", serverOf("orders", sale)},
                                                      {"items", Json::array({Json{{"product_id", _shop.juice}, {"quantity", 2}, {"price", 5.18}}})}});
        QVERIFY(std::holds_alternative<Json>(other));
        std::vector<ReturnItemInput> lines = saleReturnLines(*balanceOf(sale));
        lines[0].quantity = 1;
        const Outcome<QString> made =
            outcome(read(returnRepositoryProvider)->createSalesReturn({.items = lines, .orderId = sale, .returnDate = _f.clock().now()}));
        QVERIFY(made.failed());
        QVERIFY2(made.message.contains(QLatin1String("only 0 left to give back")), qPrintable(made.message));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sales_returns")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sales_return_items")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'sales_return'")), QStringLiteral("0"));
        QCOMPARE(store("sales_returns").size(), qsizetype(0));
    }

    // A return pays the customer back through the account its refund method names, on the till
    // and on the tenant alike, and a return on the customer's account lowers what they owe; a
    // refund books nothing on either side. A second till ends with the same books.
    void refundMethodDecidesTheAccount_data()
    {
        QTest::addColumn<QString>("method"); // empty: a refund
        QTest::addColumn<double>("owed");
        QTest::newRow("return in cash") << RefundMethod::cash << 10.36;
        QTest::newRow("return to the bank") << RefundMethod::bank << 10.36;
        QTest::newRow("return on the customer's account") << RefundMethod::receivable << 5.18;
        QTest::newRow("refund") << QString() << 10.36;
    }
    void refundMethodDecidesTheAccount()
    {
        QFETCH(QString, method);
        QFETCH(double, owed);
        chooseCustomer();
        // Sold on the customer's account, accepted by the tenant at once.
        const QString sale = sell({line(_shop.juice, "Apple juice 1 L", 5.18, 3.0, 2)}, 0.0);
        _f.syncOnce();
        QCOMPARE(tillOwed(), 10.36);

        _f.setOnline(false);
        later();
        std::optional<SaleBalance> balance = balanceOf(sale);
        QString given;
        QStringList booked;
        if (!method.isEmpty()) {
            std::vector<ReturnItemInput> lines = saleReturnLines(*balance);
            lines[0].quantity = 1;
            auto returns = read(returnRepositoryProvider);
            given = result(returns->createSalesReturn({.contactId = local("contacts", _shop.customer), .items = lines, .orderId = sale,
                                                       .refundMethod = method, .returnDate = _f.clock().now()}));
            finish(returns->approveSalesReturn(given));
            booked = tillReturnLines(given);
            QVERIFY(!booked.isEmpty());
        } else {
            given = result(read(refundRepositoryProvider)
                               ->processRefund({{.orderItemId = balance->lines[0].lineId, .productId = balance->lines[0].productId,
                                                 .productName = balance->lines[0].productName, .quantity = 1}},
                                               std::nullopt, sale, RefundReason::other));
        }
        pushNow();

        QString voucher; // the tenant's voucher of the return
        if (!method.isEmpty()) {
            const qint64 onServer = serverOf("sales_returns", given);
            QVERIFY(onServer);
            QCOMPARE(field(*store("sales_returns").find(onServer), "refund_method"), method);
            QCOMPARE(tenantReturnLines(onServer), booked);
            voucher = field(*store("sales_returns").find(onServer), "voucher_id");
        } else {
            QCOMPARE(store("refunds").size(), qsizetype(1));
            QCOMPARE(tenantLines([](const Json &v) { return !tr::member(v, "return_ref").is_null(); }), QStringList());
        }
        QCOMPARE(tenantOwed(), owed);

        freshTill();
        QCOMPARE(tillOwed(), owed);
        if (!method.isEmpty())
            QCOMPARE(tillLines(QStringLiteral("v.server_id = ?"), voucher), booked);
    }
};

VELMORA_TEST_GUILESS_MAIN(SaleBooksRoundTripTest)

#include "tst_sale_books_round_trip.moc"
