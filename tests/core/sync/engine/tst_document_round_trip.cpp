// Each kind of document a shop makes, made on one device through the program's own stores, carried
// by the real sync engine to the stateful tenant on 127.0.0.1 and pulled back: the tenant holds
// each document once and in the state the device gave it, and after the pull the tenant's records
// and the local rows agree field by field. The device starts from the tenant's small shop, pulled
// down before each case, so both sides share one chart of accounts, one pair of warehouses and the
// same goods.
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/sync/engine/sync_providers.h"
#include "features/contacts/data/contact_repository.h"
#include "features/currency/data/currency_repository.h"
#include "features/orders/data/refund_repository.h"
#include "features/pos/data/order_service.h"
#include "features/products/data/product_repository.h"
#include "features/purchase/data/grn_service.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/reconcile/data/divergence_scanner.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "features/returns/data/return_repository.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/vouchers/data/voucher_repository.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "support/fake_tenant_routes.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <map>

using namespace velmora;
using namespace velmora::test;

namespace {

qint64 idOf(const Json &record)
{
    return record["id"].get<qint64>();
}

Json names(const char *en, const char *ar)
{
    return Json{{"en", en}, {"ar", ar}};
}

// The server ids of the shop every case starts from.
struct Shop {
    qint64 sar = 0, usd = 0;
    qint64 cash = 0, bank = 0, receivable = 0, payable = 0, inventory = 0, sales = 0, vatOut = 0, vatIn = 0, rent = 0;
    qint64 mainStore = 0, backStore = 0;
    qint64 piece = 0, box = 0;
    qint64 tea = 0, rice = 0;
    qint64 customer = 0, supplier = 0;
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
    const auto account = [&](const char *code, const char *en, const char *ar, const char *type, const QString &role,
                             const char *subType, double balance) {
        const bool debit = std::string(type) == "asset" || std::string(type) == "expense";
        return idOf(accounts.create({{"code", code}, {"name", names(en, ar)}, {"type", type}, {"nature", debit ? "debit" : "credit"},
                                     {"parent_id", nullptr}, {"is_parent", false}, {"is_system", !role.isEmpty()},
                                     {"default_for", role.isEmpty() ? Json() : Json(role.toStdString())}, {"sub_type", subType},
                                     {"currency_id", s.sar}, {"current_balance", balance}, {"opening_balance", balance}, {"status", 1}}));
    };
    s.cash = account("1101", "Main cash", "الصندوق الرئيسي", "asset", AccountRole::mainCash, kCashAccountSubType.toUtf8().constData(), 5000);
    s.bank = account("1103", "Bank account", "الحساب البنكي", "asset", AccountRole::bank, "asset_bank", 20000);
    s.receivable = account("1105", "Accounts receivable", "الذمم المدينة", "asset", AccountRole::accountsReceivable, "asset_receivable", 0);
    s.inventory = account("1106", "Inventory", "المخزون", "asset", AccountRole::inventory, "asset_current", 10000);
    s.vatIn = account("1107", "VAT input", "ضريبة المدخلات", "asset", AccountRole::vatInput, "asset_current", 0);
    s.payable = account("2101", "Accounts payable", "الذمم الدائنة", "liability", AccountRole::accountsPayable, "liability_payable", 3000);
    s.vatOut = account("2102", "VAT output", "ضريبة المخرجات", "liability", AccountRole::vatOutput, "liability_current", 0);
    s.sales = account("4101", "Sales", "المبيعات", "revenue", AccountRole::salesRevenue, "income", 0);
    s.rent = account("5102", "Rent", "الإيجار", "expense", QString(), "expense", 0);

    auto &warehouses = t.store(QStringLiteral("warehouses"));
    s.mainStore = idOf(warehouses.create({{"name", names("Main shop", "المحل الرئيسي")}, {"code", "WH-MAIN"}, {"is_default", true},
                                          {"is_active", true}, {"sort_order", 1}}));
    s.backStore = idOf(warehouses.create({{"name", names("Back store", "المستودع الخلفي")}, {"code", "WH-BACK"}, {"is_default", false},
                                          {"is_active", true}, {"sort_order", 2}}));

    auto &units = t.store(QStringLiteral("units"));
    s.piece = idOf(units.create({{"name", names("Piece", "قطعة")}, {"short_name", "pc"}, {"status", 1}}));
    s.box = idOf(units.create({{"name", names("Box", "كرتونة")}, {"short_name", "box"}, {"status", 1}}));
    t.store(QStringLiteral("unit_conversions")).create({{"from_unit_id", s.piece}, {"to_unit_id", s.box}, {"conversion_factor", 12}});

    auto &products = t.store(QStringLiteral("products"));
    auto &stocks = t.store(QStringLiteral("warehouse_stocks"));
    const auto product = [&](const char *en, const char *ar, const char *code, double price, double cost, double atMain, double atBack) {
        const qint64 id = idOf(products.create({{"title", names(en, ar)}, {"product_code", code}, {"barcode", code}, {"sku", code},
                                                {"selling_price", price}, {"purchase_price", cost}, {"quantity", atMain + atBack},
                                                {"tax", 0}, {"discount", 0}, {"discount_type", "flat"}, {"unit_type", "Piece"},
                                                {"item_type", "product"}, {"has_variants", false}, {"multi_unit_enabled", false},
                                                {"pricing_currency_id", s.sar}, {"price_in_pricing_currency", price}}));
        stocks.create({{"warehouse_id", s.mainStore}, {"product_id", id}, {"variant_id", nullptr}, {"quantity", atMain}});
        stocks.create({{"warehouse_id", s.backStore}, {"product_id", id}, {"variant_id", nullptr}, {"quantity", atBack}});
        return id;
    };
    s.tea = product("Tea", "شاي", "6281000000017", 10, 6, 30, 20);
    s.rice = product("Rice", "أرز", "6281000000024", 25, 18, 40, 10);

    auto &contacts = t.store(QStringLiteral("contacts"));
    s.customer = idOf(contacts.create({{"type", "customer"}, {"is_customer", true}, {"name", names("Ahmed Al-Harbi", "أحمد الحربي")},
                                       {"phone", "+966 55 7100200"}, {"balance", 0.0}}));
    s.supplier = idOf(contacts.create({{"type", "supplier"}, {"is_supplier", true}, {"name", names("Gulf Foods Co.", "شركة أغذية الخليج")},
                                       {"phone", "+966 50 4000100"}, {"balance", 3000.0}}));
    return s;
}

QCoro::Task<void> scanInto(std::shared_ptr<DivergenceScanner> scanner, std::shared_ptr<DivergenceReport> out)
{
    auto scanning = scanner->scan();
    *out = co_await scanning;
}

} // namespace

class DocumentRoundTripTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    Shop _shop;
    bool _online = true; // whether the case works on the device online, else offline until it pushes

    FakeTenant &tenant() { return _f.tenant(); }
    EntityStore &store(const char *name) { return _f.tenant().store(QString::fromLatin1(name)); }
    template <typename P>
    auto read(const P &provider)
    {
        return _f.scope().read(provider);
    }
    // The local id of the row of `table` the server knows by `serverId`.
    QString local(const char *table, qint64 serverId)
    {
        return _f.column(QStringLiteral("SELECT id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE server_id = ?"),
                         {QString::number(serverId)})
            .value(0);
    }
    // The server id of a local row, 0 while it has none.
    qint64 serverOf(const char *table, const QString &id)
    {
        return _f.column(QStringLiteral("SELECT server_id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE id = ?"), {id})
            .value(0)
            .toLongLong();
    }
    // Local ids by server id of every row of the table that has one.
    std::map<QString, QString> localIds(const char *table)
    {
        std::map<QString, QString> out;
        for (const QueryRow &row : result(_f.db()->customSelect(QStringLiteral("SELECT server_id, id FROM ") + QLatin1String(table)
                                                                 + QStringLiteral(" WHERE server_id IS NOT NULL"))
                                              .get()))
            out[row.read<QString>(u"server_id")] = row.read<QString>(u"id");
        return out;
    }
    // A server reference turned into the local id of the row it names (its own text when the
    // device holds no such row, null for null).
    std::function<SqlValue(const Json &)> reference(const char *table)
    {
        return [ids = localIds(table)](const Json &value) -> SqlValue {
            if (value.is_null())
                return SqlValue();
            const QString server = tenant_routes::text(value);
            const auto it = ids.find(server);
            return SqlValue(it == ids.end() ? server : it->second);
        };
    }
    // The records of a store that satisfy the test.
    std::vector<Json> recordsWhere(const char *name, const std::function<bool(const Json &)> &test)
    {
        std::vector<Json> out;
        for (const Json &record : store(name).records()) {
            if (test(record))
                out.push_back(record);
        }
        return out;
    }
    static QString field(const Json &record, const char *key) { return tenant_routes::text(tenant_routes::member(record, key)); }
    // A person takes a while between one step and the next.
    void later() { _f.clock().advance(std::chrono::minutes(1)); }
    // What was made offline waited in the queue: the device is back, and the queue is pushed as a
    // sync cycle pushes it, twice. Documents go before master data, so a return goes before the
    // invoice it returns from and waits for the second pass, which the cycle makes after its pull.
    void pushNow()
    {
        _f.setOnline(true);
        for (int pass = 0; pass < 2; ++pass) {
            // A cycle the engine started itself on coming back online ends first: a push asked
            // for while it runs is skipped.
            _f.settleCycle();
            _f.push();
        }
    }
    void expectSame(const QStringList &differences) { QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n')))); }
    // After the round trip the table and the store agree, and no row of the table is left that the
    // server has never heard of (a second copy the pull could not tie to the first).
    void expectRoundTrip(const char *storeName, const char *table, std::vector<FieldMapping> fields)
    {
        expectSame(_f.compare(QString::fromLatin1(storeName), QString::fromLatin1(table), std::move(fields)));
        const QStringList unsent = _f.column(QStringLiteral("SELECT id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE server_id IS NULL"));
        QVERIFY2(unsent.isEmpty(), qPrintable(QLatin1String(table) + QStringLiteral(" rows the server does not know: ") + unsent.join(QStringLiteral(", "))));
    }

    QStringList compareLines(const char *storeName, qint64 serverId, const char *key, const char *table, const char *parentColumn,
                             std::vector<FieldMapping> fields)
    {
        return result(tenant().compareLinesWithLocal(_f.db(), QString::fromLatin1(storeName), serverId, QString::fromLatin1(key),
                                                     QString::fromLatin1(table), QString::fromLatin1(parentColumn), std::move(fields)));
    }
    // The stock of each product and of each warehouse row agrees on both sides.
    void expectStockAgrees()
    {
        expectSame(_f.compare(QStringLiteral("products"), QStringLiteral("products"), {{"quantity", "quantity", {}}}));
        expectSame(_f.compare(QStringLiteral("warehouse_stocks"), QStringLiteral("warehouse_stocks"),
                              {{"quantity", "quantity", {}},
                               {"warehouse_id", "warehouse_id", reference("warehouses")},
                               {"product_id", "product_id", reference("products")}}));
    }
    double serverStock(qint64 product, qint64 warehouse)
    {
        double total = 0;
        for (const Json &row : store("warehouse_stocks").records()) {
            if (tenant_routes::idOf(tenant_routes::member(row, "product_id")) == product
                && tenant_routes::idOf(tenant_routes::member(row, "warehouse_id")) == warehouse)
                total += tenant_routes::number(row, "quantity");
        }
        return total;
    }
    double serverBalance(qint64 account) { return tenant_routes::number(*store("accounts").find(account), "current_balance"); }
    CartItem cartLine(qint64 product, const QString &name, double price, double cost, double quantity)
    {
        CartItem line;
        line.productId = local("products", product);
        line.productName = name;
        line.price = Money::fromDouble(price);
        line.purchasePrice = Money::fromDouble(cost);
        line.quantity = quantity;
        line.maxStock = 100.0;
        return line;
    }
    // A sale at the counter of three tea at 10, paid in full, taken from the given warehouse (the
    // device's own when none is given).
    QString sellTea(std::optional<qint64> from = std::nullopt)
    {
        CartItem line = cartLine(_shop.tea, QStringLiteral("Tea"), 10, 6, 3);
        if (from)
            line.warehouseId = local("warehouses", *from);
        const PlacedOrder placed = result(read(orderServiceProvider)->placeOrder(CartState{{line}}, Money::fromDouble(30)));
        return placed.id;
    }
    std::vector<FieldMapping> voucherFields()
    {
        return {{"status", "status", {}},
                {"type", "type", {}},
                {"voucher_number", "voucher_number", {}},
                {"total_amount", "total_amount", {}},
                {"contact_id", "contact_id", reference("contacts")},
                {"reverse_of_id", "reverse_of_id", reference("vouchers")},
                {"reversed_by_voucher_id", "reversed_by_voucher_id", reference("vouchers")}};
    }
    // Every voucher and account balance agrees, and each voucher's lines are the server's. An
    // account that a document's own voucher stood on keeps the balance the device worked out
    // through the pull that settles that voucher and the next one (taking the voucher back marks
    // the account as changed here); it follows the server from the cycle after.
    void expectLedgerAgrees()
    {
        expectRoundTrip("vouchers", "vouchers", voucherFields());
        _f.syncOnce();
        _f.syncOnce();
        expectSame(_f.compare(QStringLiteral("accounts"), QStringLiteral("accounts"), {{"current_balance", "current_balance", {}}}));
        for (const Json &v : store("vouchers").records())
            expectSame(compareLines("vouchers", idOf(v), "items", "voucher_items", "voucher_id",
                                    {{"account_id", "account_id", reference("accounts")},
                                     {"account_name", "account_name", {}},
                                     {"debit", "debit", {}},
                                     {"credit", "credit", {}}}));
    }

    // ---- the cases ----

    void sale()
    {
        const QString id = sellTea();
        pushNow();

        const auto orders = store("orders").records();
        QCOMPARE(orders.size(), size_t(1));
        QCOMPARE(serverOf("orders", id), idOf(orders.front()));
        QCOMPARE(field(orders.front(), "order_status"), QStringLiteral("completed"));
        QCOMPARE(tenant_routes::number(orders.front(), "order_amount"), 30.0);
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 27.0);

        _f.syncOnce();
        expectRoundTrip("orders", "orders",
                        {{"order_amount", "order_amount", {}}, {"paid_amount", "paid_amount", {}}, {"order_status", "order_status", {}}});
        expectSame(compareLines("orders", idOf(orders.front()), "order_details", "order_items", "order_id",
                                {{"product_id", "product_id", reference("products")}, {"quantity", "quantity", {}}, {"price", "price", {}}}));
        expectStockAgrees();
        expectLedgerAgrees();
    }

    // A journal voucher made, approved and reversed: the server holds the original cancelled
    // with its mirror approved beside it, and the balances moved there and back.
    void voucher()
    {
        auto vouchers = read(voucherRepositoryProvider);
        const QString id = result(vouchers->create(std::nullopt, QStringLiteral("Shop rent"), std::nullopt, std::nullopt,
                                                   {{local("accounts", _shop.rent), QStringLiteral("Rent"), Money::fromDouble(1200), Money::zero()},
                                                    {local("accounts", _shop.bank), QStringLiteral("Bank account"), Money::zero(), Money::fromDouble(1200)}},
                                                   VoucherType::journal, _f.clock().now()));
        later();
        finish(vouchers->approveVoucher(id));
        later();
        const QString reversal = result(vouchers->reverseVoucher(id));
        pushNow();

        const auto originals = recordsWhere("vouchers", [](const Json &v) { return field(v, "description") == QLatin1String("Shop rent"); });
        QCOMPARE(originals.size(), size_t(1));
        QCOMPARE(field(originals.front(), "status"), QStringLiteral("cancelled"));
        const auto mirrors = recordsWhere("vouchers", [&](const Json &v) {
            return tenant_routes::idOf(tenant_routes::member(v, "reverse_of_id")) == idOf(originals.front());
        });
        QCOMPARE(mirrors.size(), size_t(1));
        QCOMPARE(field(mirrors.front(), "status"), QStringLiteral("approved"));
        QCOMPARE(serverOf("vouchers", id), idOf(originals.front()));
        QCOMPARE(serverBalance(_shop.rent), 0.0);
        QCOMPARE(serverBalance(_shop.bank), 20000.0);

        _f.syncOnce();
        QCOMPARE(serverOf("vouchers", reversal), idOf(mirrors.front()));
        expectLedgerAgrees();
    }

    // A whole sale from the back store given back: the server keeps the refund against the sale,
    // marks the sale refunded and takes the units back into the warehouse they left.
    void refund()
    {
        const QString sale = sellTea(_shop.backStore);
        const QString itemId = _f.column(QStringLiteral("SELECT id FROM order_items WHERE order_id = ?"), {sale}).value(0);
        later();
        result(read(refundRepositoryProvider)
                   ->processRefund({{.orderItemId = itemId, .productId = local("products", _shop.tea), .productName = QStringLiteral("Tea"),
                                     .quantity = 3, .unitPrice = 10}},
                                   QStringLiteral("Changed their mind"), sale, RefundReason::customerRequest));
        pushNow();

        const auto orders = store("orders").records();
        QCOMPARE(orders.size(), size_t(1));
        QCOMPARE(field(orders.front(), "order_status"), QStringLiteral("refunded"));
        const auto refunds = store("refunds").records();
        QCOMPARE(refunds.size(), size_t(1));
        QCOMPARE(tenant_routes::idOf(tenant_routes::member(refunds.front(), "order_id")), idOf(orders.front()));
        QCOMPARE(serverStock(_shop.tea, _shop.backStore), 20.0);
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 30.0);
        // The server holds the refund: the device's row of it reads as sent, not as waiting.
        QCOMPARE(_f.column(QStringLiteral("SELECT synced FROM orders WHERE customer_id = 'refund:' || ?"), {sale}), QStringList{"1"});

        _f.syncOnce();
        // The refund itself is a local order of the device that the server keeps as a refund.
        expectSame(_f.compare(QStringLiteral("orders"), QStringLiteral("orders"),
                              {{"order_amount", "order_amount", {}}, {"order_status", "order_status", {}}}));
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM orders WHERE server_id IS NULL AND customer_id NOT LIKE 'refund:%'")),
                 QStringList{"0"});
        // Nor does a scan for divergences take the sent refund for a sale still to push.
        const QString refundRow = _f.column(QStringLiteral("SELECT id FROM orders WHERE customer_id = 'refund:' || ?"), {sale}).value(0);
        auto report = std::make_shared<DivergenceReport>();
        const std::optional<QString> failure = _f.drive(scanInto(_f.scope().read(divergenceScannerProvider), report));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        for (const Divergence &d : report->divergences)
            QVERIFY2(d.localUuid != refundRow, qPrintable(d.entity + QLatin1Char(' ') + divergenceName(d.category) + QLatin1Char(' ')
                                                           + divergenceName(d.cause)));
        expectStockAgrees();
        expectLedgerAgrees();
    }

    // A sales return of one of three units sold from the back store, approved (the unit goes back
    // where it was sold from), then reversed.
    void salesReturn()
    {
        const QString sale = sellTea(_shop.backStore);
        auto returns = read(returnRepositoryProvider);
        later();
        const QString id = result(returns->createSalesReturn(
            {.contactId = std::nullopt,
             .items = {{.productId = local("products", _shop.tea), .productName = QStringLiteral("Tea"), .quantity = 1, .unitPrice = 10, .purchasePrice = 6}},
             .orderId = sale,
             .reason = QStringLiteral("Damaged"),
             .returnDate = _f.clock().now()}));
        later();
        finish(returns->approveSalesReturn(id));
        pushNow();
        QCOMPARE(serverStock(_shop.tea, _shop.backStore), 18.0);
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 30.0);
        _f.setOnline(_online);
        later();
        finish(returns->reverseSalesReturn(id));
        pushNow();

        const auto records = store("sales_returns").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("reversed"));
        QCOMPARE(tenant_routes::idOf(tenant_routes::member(records.front(), "order_id")), serverOf("orders", sale));
        QCOMPARE(serverStock(_shop.tea, _shop.backStore), 17.0);
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 30.0);
        QCOMPARE(field(store("orders").records().front(), "return_status"), QStringLiteral("none"));

        _f.syncOnce();
        expectRoundTrip("sales_returns", "sales_returns",
                        {{"status", "status", {}},
                         {"return_number", "return_number", {}},
                         {"total_amount", "total_amount", {}},
                         {"order_id", "order_id", reference("orders")}});
        expectSame(compareLines("sales_returns", idOf(records.front()), "items", "sales_return_items", "sales_return_id",
                                {{"product_id", "product_id", reference("products")},
                                 {"product_name", "product_name", {}},
                                 {"quantity", "quantity", {}},
                                 {"unit_price", "unit_price", {}},
                                 {"total", "total", {}}}));
        expectRoundTrip("orders", "orders", {{"return_status", "return_status", {}}, {"order_amount", "order_amount", {}}});
        expectStockAgrees();
        expectLedgerAgrees();
    }

    // Goods bought on a direct invoice, two of them sent back to the supplier, the return
    // approved and reversed.
    void purchaseReturn()
    {
        PurchaseInvoiceLineItem line;
        line.productId = local("products", _shop.rice);
        line.productName = QStringLiteral("Rice");
        line.quantity = 10;
        line.unitPrice = 18;
        line.lineTotal = 180;
        const QString invoice = result(read(purchaseInvoiceServiceProvider)
                                           ->createDirectInvoice(std::nullopt, std::nullopt, local("warehouses", _shop.mainStore), {line},
                                                                 std::nullopt, 0, QStringLiteral("cash"), local("contacts", _shop.supplier)));
        auto returns = read(returnRepositoryProvider);
        later();
        const QString id = result(returns->createPurchaseReturn(
            {.contactId = local("contacts", _shop.supplier),
             .items = {{.productId = local("products", _shop.rice), .productName = QStringLiteral("Rice"), .quantity = 2, .unitPrice = 18}},
             .purchaseInvoiceId = invoice,
             .reason = QStringLiteral("Torn bags"),
             .returnDate = _f.clock().now()}));
        later();
        finish(returns->approvePurchaseReturn(id));
        later();
        finish(returns->reversePurchaseReturn(id));
        pushNow();

        QCOMPARE(store("purchase_invoices").size(), qsizetype(1));
        const auto records = store("purchase_returns").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("reversed"));
        QCOMPARE(tenant_routes::idOf(tenant_routes::member(records.front(), "purchase_invoice_id")), serverOf("purchase_invoices", invoice));
        QCOMPARE(serverStock(_shop.rice, _shop.mainStore), 50.0);

        _f.syncOnce();
        expectRoundTrip("purchase_returns", "purchase_returns",
                        {{"status", "status", {}}, {"return_number", "return_number", {}}, {"total_amount", "total_amount", {}},
                         {"contact_id", "contact_id", reference("contacts")}});
        expectSame(compareLines("purchase_returns", idOf(records.front()), "items", "purchase_return_items", "purchase_return_id",
                                {{"product_id", "product_id", reference("products")},
                                 {"product_name", "product_name", {}},
                                 {"quantity", "quantity", {}},
                                 {"unit_price", "unit_price", {}},
                                 {"total", "total", {}}}));
        expectRoundTrip("purchase_invoices", "purchase_invoices",
                        {{"invoice_number", "invoice_number", {}}, {"total", "total", {}}, {"status", "status", {}}});
        expectStockAgrees();
        expectLedgerAgrees();
    }

    // Two boxes of twelve ordered, approved, received in full and invoiced: 24 pieces come in.
    void purchaseOrder()
    {
        auto orders = read(purchaseOrderRepositoryProvider);
        PurchaseOrderItemInput item;
        item.productId = local("products", _shop.rice);
        item.quantity = 2;
        item.unitPrice = 200;
        item.unitId = local("units", _shop.box);
        item.unitName = QStringLiteral("Box");
        item.conversionFactor = 12;
        const QString id = result(orders->create(local("contacts", _shop.supplier), _f.clock().now(), std::nullopt, {item}, QStringLiteral("Monthly restock")));
        later();
        finish(orders->approve(id));
        // Online, the order comes back from the server before its goods arrive.
        if (_online)
            _f.syncOnce();
        later();
        result(read(grnServiceProvider)
                   ->createGRN(id, local("contacts", _shop.supplier),
                               {{.productId = local("products", _shop.rice), .quantityReceived = 2, .quantityRejected = 0}}));
        later();
        const QString invoice = result(read(purchaseInvoiceServiceProvider)->createFromPurchaseOrder(id, 0));
        pushNow();

        const auto records = store("purchase_orders").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("received"));
        QCOMPARE(store("goods_received_notes").size(), qsizetype(1));
        QCOMPARE(field(store("goods_received_notes").records().front(), "status"), QStringLiteral("confirmed"));
        QCOMPARE(store("purchase_invoices").size(), qsizetype(1));
        QCOMPARE(serverOf("purchase_invoices", invoice), idOf(store("purchase_invoices").records().front()));
        QCOMPARE(tenant_routes::number(*store("products").find(_shop.rice), "quantity"), 74.0);

        _f.syncOnce();
        expectRoundTrip("purchase_orders", "purchase_orders",
                        {{"status", "status", {}}, {"po_number", "po_number", {}}, {"total_amount", "total_amount", {}},
                         {"supplier_id", "supplier_id", reference("contacts")}});
        expectSame(compareLines("purchase_orders", idOf(records.front()), "items", "purchase_order_items", "purchase_order_id",
                                {{"product_id", "product_id", reference("products")},
                                 {"quantity", "quantity", {}},
                                 {"received_quantity", "received_quantity", {}}}));
        expectRoundTrip("goods_received_notes", "goods_received_notes",
                        {{"status", "status", {}}, {"grn_number", "grn_number", {}},
                         {"purchase_order_id", "purchase_order_id", reference("purchase_orders")}});
        expectSame(compareLines("goods_received_notes", idOf(store("goods_received_notes").records().front()), "items",
                                "goods_received_note_items", "goods_received_note_id",
                                {{"product_id", "product_id", reference("products")}, {"quantity_received", "quantity_received", {}}}));
        expectRoundTrip("purchase_invoices", "purchase_invoices",
                        {{"invoice_number", "invoice_number", {}}, {"total", "total", {}}, {"status", "status", {}},
                         {"purchase_order_id", "purchase_order_id", reference("purchase_orders")}});
        expectStockAgrees();
        expectLedgerAgrees();
    }

    // Five tea moved from the shop to the back store, sent and received.
    void transfer()
    {
        auto transfers = read(stockTransferRepositoryProvider);
        const StockTransfer made = result(transfers->createTransfer(local("warehouses", _shop.mainStore), local("warehouses", _shop.backStore),
                                                                    {{.productId = local("products", _shop.tea), .quantity = 5}}));
        later();
        finish(transfers->confirmTransfer(made.id));
        later();
        finish(transfers->receiveTransfer(made.id));
        pushNow();

        const auto records = store("stock_transfers").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("received"));
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 25.0);
        QCOMPARE(serverStock(_shop.tea, _shop.backStore), 25.0);

        _f.syncOnce();
        expectRoundTrip("stock_transfers", "stock_transfers",
                        {{"status", "status", {}},
                         {"transfer_number", "transfer_number", {}},
                         {"from_warehouse_id", "from_warehouse_id", reference("warehouses")},
                         {"to_warehouse_id", "to_warehouse_id", reference("warehouses")}});
        expectSame(compareLines("stock_transfers", idOf(records.front()), "items", "stock_transfer_items", "stock_transfer_id",
                                {{"product_id", "product_id", reference("products")},
                                 {"product_name", "product_name", {}},
                                 {"quantity", "quantity", {}}}));
        expectStockAgrees();
    }

    // The shop's stock counted: tea found two short, rice as the books say.
    void stockTake()
    {
        auto takes = read(stockTakeRepositoryProvider);
        const QString id = result(takes->create(_f.clock().now(), QStringLiteral("Month end"), QStringLiteral("ST-MONTH-END"),
                                                QStringLiteral("full"), std::nullopt, local("warehouses", _shop.mainStore)));
        const QString teaLine = _f.column(QStringLiteral("SELECT id FROM stock_take_items WHERE stock_take_id = ? AND product_id = ?"),
                                          {id, local("products", _shop.tea)})
                                    .value(0);
        QVERIFY(!teaLine.isEmpty());
        later();
        finish(takes->updateItemCount(teaLine, 28));
        later();
        finish(takes->complete(id));
        pushNow();

        const auto records = store("stock_takes").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("completed"));
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 28.0);
        QCOMPARE(serverStock(_shop.rice, _shop.mainStore), 40.0);

        _f.syncOnce();
        expectRoundTrip("stock_takes", "stock_takes",
                        {{"status", "status", {}}, {"reference", "reference", {}}, {"warehouse_id", "warehouse_id", reference("warehouses")}});
        expectSame(compareLines("stock_takes", idOf(records.front()), "items", "stock_take_items", "stock_take_id",
                                {{"product_id", "product_id", reference("products")},
                                 {"system_quantity", "system_quantity", {}},
                                 {"physical_quantity", "counted_quantity", {}}}));
        expectStockAgrees();
    }

    // A supplier paid 500 from the till, the payment then reversed: the supplier owes what they
    // did before and the till holds what it did.
    void supplierPayment()
    {
        auto payments = read(supplierPaymentRepositoryProvider);
        const QString id = result(payments->createPayment(local("contacts", _shop.supplier), local("accounts", _shop.cash), Money::fromDouble(500),
                                                          _f.clock().now(), QStringLiteral("January")));
        // A reversal is asked of the server once it holds the payment.
        pushNow();
        QCOMPARE(serverOf("supplier_payments", id), idOf(store("supplier_payments").records().front()));
        _f.setOnline(_online);
        later();
        finish(payments->reversePayment(id));
        pushNow();

        const auto records = store("supplier_payments").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("reversed"));
        QCOMPARE(serverBalance(_shop.cash), 5000.0);
        QCOMPARE(tenant_routes::number(*store("contacts").find(_shop.supplier), "balance"), 3000.0);

        _f.syncOnce();
        expectRoundTrip("supplier_payments", "supplier_payments",
                        {{"payment_number", "payment_number", {}},
                         {"amount", "amount", {}},
                         {"supplier_id", "supplier_id", reference("contacts")},
                         {"voucher_id", "voucher_id", reference("vouchers")}});
        expectSame(_f.compare(QStringLiteral("contacts"), QStringLiteral("contacts"), {{"balance", "balance", {}}}));
        expectLedgerAgrees();
    }

    // A customer entered on the device, with the name the server keeps in both languages.
    void contact()
    {
        const QString id = result(read(contactRepositoryProvider)
                                      ->create({.name = QStringLiteral("Sara Al-Dosari"), .phone = QStringLiteral("+966 55 7100300"),
                                                .isCustomer = true}));
        pushNow();

        const auto records = recordsWhere("contacts", [](const Json &c) { return field(c, "phone") == QLatin1String("+966 55 7100300"); });
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(serverOf("contacts", id), idOf(records.front()));

        _f.syncOnce();
        QCOMPARE(_f.column(QStringLiteral("SELECT name FROM contacts WHERE id = ?"), {id}), QStringList{"Sara Al-Dosari"});
        expectRoundTrip("contacts", "contacts",
                        // The device keeps a contact's name in the shop's language, Arabic first.
                        {{"name", "name",
                          [](const Json &name) {
                              const Json arabic = tenant_routes::member(name, "ar");
                              return SqlValue(tenant_routes::text(arabic.is_null() ? tenant_routes::member(name, "en") : arabic));
                          }},
                         {"phone", "phone", {}}});
    }

    // A product entered on the device with its Arabic name.
    void product()
    {
        const QString id = result(read(productRepositoryProvider)
                                      ->create(QStringLiteral("6281000000031"), QStringLiteral("Green tea"), QStringLiteral("شاي أخضر"), 12,
                                               {.purchasePrice = 7, .quantity = 0}));
        pushNow();

        const auto records = recordsWhere("products", [](const Json &p) { return field(p, "product_code") == QLatin1String("6281000000031"); });
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(serverOf("products", id), idOf(records.front()));

        _f.syncOnce();
        QCOMPARE(_f.column(QStringLiteral("SELECT name || '|' || name_ar FROM products WHERE id = ?"), {id}),
                 QStringList{QStringLiteral("Green tea|شاي أخضر")});
        expectRoundTrip("products", "products",
                        {{"selling_price", "selling_price", {}}, {"purchase_price", "purchase_price", {}}, {"quantity", "quantity", {}}});
    }

    // A third currency added on the device, and the dollar's rate changed.
    void currencyRate()
    {
        auto currencies = _f.scope().notifier(currencyRepositoryProvider);
        const QString euro = result(currencies->add(QStringLiteral("EUR"), QStringLiteral("Euro"), QStringLiteral("يورو"), QStringLiteral("€"), 4.1, 2));
        pushNow();
        finish(currencies->updateRateOnline(local("currencies", _shop.usd), 3.76));

        QCOMPARE(tenant_routes::number(*store("currencies").find(_shop.usd), "exchange_rate"), 3.76);
        const auto records = recordsWhere("currencies", [](const Json &c) { return field(c, "currency_code") == QLatin1String("EUR"); });
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(serverOf("currencies", euro), idOf(records.front()));

        _f.syncOnce();
        expectRoundTrip("currencies", "currencies",
                        {{"currency_code", "currency_code", {}}, {"exchange_rate", "exchange_rate", {}},
                         {"decimal_places", "decimal_places", {}}});
        // The server keeps no Arabic name of a currency: the one entered here stays.
        QCOMPARE(_f.column(QStringLiteral("SELECT COALESCE(name_ar, '<none>') FROM currencies WHERE id = ?"), {euro}),
                 QStringList{QStringLiteral("يورو")});
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(_f.start({.serve = [this](FakeTenant &t) { _shop = seedShop(t); }}));
        _f.syncOnce();
        QVERIFY(!local("products", _shop.tea).isEmpty());
        QVERIFY(!local("accounts", _shop.cash).isEmpty());
    }
    void cleanup() { _f.stop(); }

    // A stock take the server already holds, counted after the pull brought it back: the lines
    // nobody counted stay uncounted, so its completion leaves their stock as the books say.
    void stockTakeCountedAfterTheServerHoldsIt()
    {
        auto takes = read(stockTakeRepositoryProvider);
        const QString id = result(takes->create(_f.clock().now(), QString(), QStringLiteral("ST-WEEK"), QStringLiteral("full"),
                                                std::nullopt, local("warehouses", _shop.mainStore)));
        pushNow();
        _f.syncOnce();
        QVERIFY(serverOf("stock_takes", id) != 0);
        QCOMPARE(_f.column(QStringLiteral("SELECT count(*) FROM stock_take_items WHERE stock_take_id = ? AND counted_at IS NOT NULL"), {id}),
                 QStringList{QStringLiteral("0")});

        const QString teaLine = _f.column(QStringLiteral("SELECT id FROM stock_take_items WHERE stock_take_id = ? AND product_id = ?"),
                                          {id, local("products", _shop.tea)})
                                    .value(0);
        later();
        finish(takes->updateItemCount(teaLine, 28));
        later();
        finish(takes->complete(id));
        pushNow();

        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 28.0);
        QCOMPARE(serverStock(_shop.rice, _shop.mainStore), 40.0);
        _f.syncOnce();
        expectRoundTrip("stock_takes", "stock_takes", {{"status", "status", {}}, {"reference", "reference", {}}});
        expectStockAgrees();
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("online");
        for (const char *kind : {"sale", "voucher", "refund", "sales return", "purchase return", "purchase order", "transfer", "stock take",
                                 "supplier payment", "contact", "product", "currency rate"}) {
            QTest::addRow("%s, online", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("%s, offline", kind) << QString::fromLatin1(kind) << false;
        }
    }
    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(bool, online);
        const std::map<QString, void (DocumentRoundTripTest::*)()> cases{
            {QStringLiteral("sale"), &DocumentRoundTripTest::sale},
            {QStringLiteral("voucher"), &DocumentRoundTripTest::voucher},
            {QStringLiteral("refund"), &DocumentRoundTripTest::refund},
            {QStringLiteral("sales return"), &DocumentRoundTripTest::salesReturn},
            {QStringLiteral("purchase return"), &DocumentRoundTripTest::purchaseReturn},
            {QStringLiteral("purchase order"), &DocumentRoundTripTest::purchaseOrder},
            {QStringLiteral("transfer"), &DocumentRoundTripTest::transfer},
            {QStringLiteral("stock take"), &DocumentRoundTripTest::stockTake},
            {QStringLiteral("supplier payment"), &DocumentRoundTripTest::supplierPayment},
            {QStringLiteral("contact"), &DocumentRoundTripTest::contact},
            {QStringLiteral("product"), &DocumentRoundTripTest::product},
            {QStringLiteral("currency rate"), &DocumentRoundTripTest::currencyRate},
        };
        _online = online;
        _f.setOnline(online);
        (this->*cases.at(kind))();
    }
};

VELMORA_TEST_GUILESS_MAIN(DocumentRoundTripTest)

#include "tst_document_round_trip.moc"
