// Each kind of document a shop makes, made on one device through the program's own stores, carried
// by the real sync engine to the stateful tenant on 127.0.0.1 and pulled back: the tenant holds
// each document once and in the state the device gave it, and after the pull the tenant's records
// and the local rows agree field by field. The device starts from the tenant's small shop, pulled
// down before each case, so both sides share one chart of accounts, one pair of warehouses and the
// same goods.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/db/ledger_values.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/push/sync_notices.h"
#include "features/contacts/data/contact_repository.h"
#include "features/hr/data/attendance_repository.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "features/currency/data/currency_repository.h"
#include "features/orders/data/refund_repository.h"
#include "features/pos/data/order_service.h"
#include "features/products/data/product_repository.h"
#include "features/products/data/product_variant_repository.h"
#include "features/purchase/data/grn_service.h"
#include "features/purchase/data/purchase_invoice_service.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"
#include "features/reconcile/data/divergence_scanner.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "features/returns/data/return_repository.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "features/vouchers/data/voucher_repository.h"
#include "features/vouchers/providers/quick_voucher_providers.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/providers/warehouse_providers.h"
#include "support/fake_tenant_routes.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

#include <cmath>
#include <map>

using namespace velmora;
using namespace velmora::test;

namespace {

// Expects a record with a numeric id, as the stores of the tenant hand out; there is no fallback
// value. Fields that point at another record are read with tenant_routes::idOf instead.
qint64 idOf(const Json &record)
{
    return record["id"].get<qint64>();
}

// Builds the two-language name object the tenant keeps for its master data. The contact case takes
// such an object apart again, "ar" first and "en" when there is no Arabic.
Json names(const char *en, const char *ar)
{
    return Json{{"en", en}, {"ar", ar}};
}

// The server ids of the shop every case starts from.
struct Shop {
    // These are the tenant's ids, not the device's. A case passes them through local() before
    // handing them to a repository, and uses them as they are when it reads the tenant or states a
    // typed reference.
    qint64 sar = 0, usd = 0;
    // The opening balances behind these accounts are the figures the reversal cases come back to:
    // 5000 in cash after a reversed supplier payment, 20000 in the bank and 0 on rent after a
    // reversed journal voucher.
    qint64 cash = 0, bank = 0, receivable = 0, payable = 0, inventory = 0, sales = 0, vatOut = 0, vatIn = 0, rent = 0;
    // The main store is the default one; a sale that names no warehouse is expected to leave it.
    // The back store is used wherever a case must show that a warehouse other than the default was
    // respected.
    qint64 mainStore = 0, backStore = 0;
    qint64 piece = 0, box = 0;
    qint64 tea = 0, rice = 0;
    qint64 customer = 0, supplier = 0, employee = 0;
    qint64 kwd = 0; // three places, beside the two of the riyal and the dollar
};

// Fills an empty tenant. The order follows the references: accounts and products carry the riyal's
// id, the stock rows carry the ids of a warehouse and a product, and the conversion carries two
// unit ids, so the record referred to is created first and its id kept in the Shop.
Shop seedShop(FakeTenant &t)
{
    Shop s;
    auto &currencies = t.store(QStringLiteral("currencies"));
    // The riyal is the base currency at rate 1, so the columns without a currency of their own are
    // held to its two places by expectMoneyAtItsPlaces().
    s.sar = idOf(currencies.create({{"currency_code", "SAR"}, {"currency_symbol", "SR"}, {"name", names("Saudi Riyal", "ريال سعودي")},
                                    {"exchange_rate", 1.0}, {"is_base", true}, {"decimal_places", 2}, {"is_active", true}}));
    // The currency case moves this rate from 3.75 to 3.76 and looks for the new figure on the
    // tenant.
    s.usd = idOf(currencies.create({{"currency_code", "USD"}, {"currency_symbol", "$"}, {"name", names("US Dollar", "دولار أمريكي")},
                                    {"exchange_rate", 3.75}, {"is_base", false}, {"decimal_places", 2}, {"is_active", true}}));
    // The dinar invoice is typed at a rate of 12.25, not the 12.2 given here, so an invoice that
    // came back with the currency's own rate in place of the typed one would show.
    s.kwd = idOf(currencies.create({{"currency_code", "KWD"}, {"currency_symbol", "KD"}, {"name", names("Kuwaiti Dinar", "دينار كويتي")},
                                    {"exchange_rate", 12.2}, {"is_base", false}, {"decimal_places", 3}, {"is_active", true}}));

    auto &accounts = t.store(QStringLiteral("accounts"));
    // Creates one account and returns its server id. Current and opening balance start equal, so
    // the ledger begins with no voucher behind it. An empty role makes an ordinary account:
    // is_system becomes false and default_for null.
    const auto account = [&](const char *code, const char *en, const char *ar, const char *type, const QString &role,
                             const char *subType, double balance) {
        // Assets and expenses grow on the debit side, the other types on the credit side. Cash
        // therefore gets the nature "debit", and accounts payable, a liability, gets "credit".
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
    // The 3000 here is the same debt as the balance of 3000 on the supplier contact further down.
    // Change one and the other no longer matches it.
    s.payable = account("2101", "Accounts payable", "الذمم الدائنة", "liability", AccountRole::accountsPayable, "liability_payable", 3000);
    s.vatOut = account("2102", "VAT output", "ضريبة المخرجات", "liability", AccountRole::vatOutput, "liability_current", 0);
    s.sales = account("4101", "Sales", "المبيعات", "revenue", AccountRole::salesRevenue, "income", 0);
    // Rent is the one account here without a role. The voucher and quick expense cases name it
    // explicitly as the account the money is spent on.
    s.rent = account("5102", "Rent", "الإيجار", "expense", QString(), "expense", 0);

    auto &warehouses = t.store(QStringLiteral("warehouses"));
    s.mainStore = idOf(warehouses.create({{"name", names("Main shop", "المحل الرئيسي")}, {"code", "WH-MAIN"}, {"is_default", true},
                                          {"is_active", true}, {"sort_order", 1}}));
    s.backStore = idOf(warehouses.create({{"name", names("Back store", "المستودع الخلفي")}, {"code", "WH-BACK"}, {"is_default", false},
                                          {"is_active", true}, {"sort_order", 2}}));

    auto &units = t.store(QStringLiteral("units"));
    // Twelve pieces make a box. The purchase cases type the factor 12 on their lines themselves,
    // so those lines and the conversion record below must go on saying the same.
    s.piece = idOf(units.create({{"name", names("Piece", "قطعة")}, {"short_name", "pc"}, {"status", 1}}));
    s.box = idOf(units.create({{"name", names("Box", "كرتونة")}, {"short_name", "box"}, {"status", 1}}));
    t.store(QStringLiteral("unit_conversions")).create({{"from_unit_id", s.piece}, {"to_unit_id", s.box}, {"conversion_factor", 12}});

    auto &products = t.store(QStringLiteral("products"));
    auto &stocks = t.store(QStringLiteral("warehouse_stocks"));
    // Creates a product with one stock row in each warehouse. The product's own quantity is the
    // sum of the two rows, because expectStockAgrees() looks at the total and at the rows
    // separately; tea gets 30 + 20 = 50.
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
    // The expected stocks in the cases are worked out from these figures. Selling three tea leaves
    // 30 − 3 = 27 in the main store, and two boxes of rice bring its total from 50 to 74. Changing
    // a quantity here means changing those checks too.
    s.tea = product("Tea", "شاي", "6281000000017", 10, 6, 30, 20);
    s.rice = product("Rice", "أرز", "6281000000024", 25, 18, 40, 10);

    auto &contacts = t.store(QStringLiteral("contacts"));
    s.customer = idOf(contacts.create({{"type", "customer"}, {"is_customer", true}, {"name", names("Ahmed Al-Harbi", "أحمد الحربي")},
                                       {"phone", "+966 55 7100200"}, {"balance", 0.0}}));
    // The supplier starts with 3000 on the balance. The part-received order adds its invoice of
    // 450.21 and expects 3450.21; the reversed payment expects 3000 again.
    s.supplier = idOf(contacts.create({{"type", "supplier"}, {"is_supplier", true}, {"name", names("Gulf Foods Co.", "شركة أغذية الخليج")},
                                       {"phone", "+966 50 4000100"}, {"balance", 3000.0}}));
    s.employee = idOf(contacts.create({{"type", "employee"}, {"is_employee", true}, {"name", names("Omar Saleh", "عمر صالح")},
                                       {"phone", "+966 55 7100900"}, {"balance", 0.0}}));
    return s;
}

// Gives the scan the shape the fixture's drive() is used with: a task without a value, the report
// going out through a shared pointer. Both pointers are taken by value, so the coroutine keeps
// scanner and report alive while it is suspended.
QCoro::Task<void> scanInto(std::shared_ptr<DivergenceScanner> scanner, std::shared_ptr<DivergenceReport> out)
{
    // Holding the task in a local keeps it in the coroutine's frame until the await on the next
    // line has finished.
    auto scanning = scanner->scan();
    *out = co_await scanning;
}

} // namespace

// Qt Test runs the private slots; the cases above them are plain members that roundTrip() calls by
// name. Most cases follow one path: make the document through a repository, pushNow(), look at the
// tenant's records, syncOnce() for the pull, then compare tenant and device. The fixture, the
// shop's ids and the online flag are shared by all of this, and init() starts the fixture and the
// shop anew before each slot and data row.
class DocumentRoundTripTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    // Refilled by seedShop() in init(). The ids belong to the tenant and stay valid when a case
    // swaps the device through freshDevice(), whereas local ids obtained earlier do not carry
    // over.
    Shop _shop;
    // Set by roundTrip() from its data row and not reset by init(). A case that goes online or
    // offline for one step puts the device back to this value afterwards, as salesReturn() and
    // greenTea() do.
    bool _online = true; // whether the case works on the device online, else offline until it pushes

    FakeTenant &tenant() { return _f.tenant(); }
    EntityStore &store(const char *name) { return _f.tenant().store(QString::fromLatin1(name)); }
    template <typename P>
    auto read(const P &provider)
    {
        return _f.scope().read(provider);
    }
    // The local id of the row of `table` the server knows by `serverId`.
    QString local(const char *table, qint64 serverId) { return _f.localIdOf(QString::fromLatin1(table), serverId); }
    // The server id of a local row, 0 while it has none.
    qint64 serverOf(const char *table, const QString &id) { return _f.serverIdOf(QString::fromLatin1(table), id); }
    // Local ids by server id of every row of the table that has one.
    std::map<QString, QString> localIds(const char *table)
    {
        // Both ids are kept as text, the form in which reference() looks them up. Should two rows
        // carry the same server id, the later one read replaces the earlier.
        std::map<QString, QString> out;
        // A table name cannot be bound as a parameter, so it is pasted into the statement. The
        // callers pass names written in the source, which is what keeps this workable; do not feed
        // it data.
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
        // The id map is read from the database when reference() is called, not when the returned
        // function runs. Build it after the pull whose rows it must know; a map made earlier would
        // lack the rows that pull added.
        return [ids = localIds(table)](const Json &value) -> SqlValue {
            if (value.is_null())
                return SqlValue();
            // The tenant may hold the id as a number while the device's map is keyed by text, so
            // the value goes through text() before the lookup.
            const QString server = tenant_routes::text(value);
            const auto it = ids.find(server);
            // An unresolved reference stays distinct from an empty one: if the tenant names record
            // 57 and the device has no such row, the comparison gets "57" and not null, so a null
            // column on the device does not pass as equal.
            return SqlValue(it == ids.end() ? server : it->second);
        };
    }
    // The records of a store that satisfy the test.
    std::vector<Json> recordsWhere(const char *name, const std::function<bool(const Json &)> &test)
    {
        // Returns copies, in the order of the store. They show the tenant at the time of the call;
        // a case that pushes again has to ask anew.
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
        // Safe to call in the online variant as well, where the device is already online. The
        // device stays online afterwards, so a case that wants to do more work offline must call
        // setOnline(_online) itself.
        _f.setOnline(true);
        for (int pass = 0; pass < 2; ++pass) {
            // A cycle the engine started itself on coming back online ends first: a push asked
            // for while it runs is skipped.
            _f.settleCycle();
            // The cases look at the tenant straight after this and then call syncOnce()
            // themselves, which keeps what the push achieved apart from what the pull wrote back.
            _f.push();
        }
    }
    // A failed QVERIFY2 returns from the function it stands in, here this helper. The test is
    // marked as failed, but the case that called goes on with its next line, so later steps must
    // not rely on this check having passed.
    void expectSame(const QStringList &differences) { QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n')))); }
    // After the round trip the table and the store agree, and no row of the table is left that the
    // server has never heard of (a second copy the pull could not tie to the first).
    void expectRoundTrip(const char *storeName, const char *table, std::vector<FieldMapping> fields)
    {
        // Call it after the pull: the record and row comparison needs the tenant's version of the
        // rows on the device.
        expectSame(_f.compare(QString::fromLatin1(storeName), QString::fromLatin1(table), std::move(fields)));
        // This half catches what a field comparison can miss, a leftover local row beside the
        // pulled one. It cannot be used on orders in the refund case, where the refund's own row
        // rightly has no server id.
        const QStringList unsent = _f.column(QStringLiteral("SELECT id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE server_id IS NULL"));
        QVERIFY2(unsent.isEmpty(), qPrintable(QLatin1String(table) + QStringLiteral(" rows the server does not know: ") + unsent.join(QStringLiteral(", "))));
    }

    // Compares one document's lines. The key names the array of lines inside the tenant's record,
    // and parentColumn is the column by which a local line row points at its document. The
    // differences are returned, not checked; pass them to expectSame(), or they are lost.
    QStringList compareLines(const char *storeName, qint64 serverId, const char *key, const char *table, const char *parentColumn,
                             std::vector<FieldMapping> fields)
    {
        return result(tenant().compareLinesWithLocal(_f.db(), QString::fromLatin1(storeName), serverId, QString::fromLatin1(key),
                                                     QString::fromLatin1(table), QString::fromLatin1(parentColumn), std::move(fields)));
    }
    // The stock of each product and of each warehouse row agrees on both sides.
    void expectStockAgrees()
    {
        // The total and the split are checked separately because one can be right without the
        // other. Five tea moved between the stores leaves the total at 50, so only the warehouse
        // rows show whether 30 and 20 became 25 and 25.
        expectSame(_f.compare(QStringLiteral("products"), QStringLiteral("products"), {{"quantity", "quantity", {}}}));
        expectSame(_f.compare(QStringLiteral("warehouse_stocks"), QStringLiteral("warehouse_stocks"),
                              {{"quantity", "quantity", {}},
                               {"warehouse_id", "warehouse_id", reference("warehouses")},
                               {"product_id", "product_id", reference("products")}}));
    }
    // Adds up the rows of the product in the warehouse without looking at variant_id, so units of
    // a variant count towards the product. With no matching row the result is 0.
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
    // Takes the id of an account the tenant holds, such as those in _shop; the record found is
    // used directly.
    double serverBalance(qint64 account) { return tenant_routes::number(*store("accounts").find(account), "current_balance"); }
    // The product comes as a server id and is turned into the device's id here, since the order
    // service works on local rows.
    CartItem cartLine(qint64 product, const QString &name, double price, double cost, double quantity)
    {
        CartItem line;
        line.productId = local("products", product);
        line.productName = name;
        line.price = Money::fromDouble(price);
        line.purchasePrice = Money::fromDouble(cost);
        line.quantity = quantity;
        // Above any stock the shop is seeded with, so the cart's own limit does not come into play
        // for the three units sold.
        line.maxStock = 100.0;
        return line;
    }
    // A sale at the counter of three tea at 10, paid in full, taken from the given warehouse (the
    // device's own when none is given).
    QString sellTea(std::optional<qint64> from = std::nullopt)
    {
        // Three at 10 make the 30 paid below, so nothing is left owing. The returned id is the
        // device's id of the order.
        CartItem line = cartLine(_shop.tea, QStringLiteral("Tea"), 10, 6, 3);
        if (from)
            line.warehouseId = local("warehouses", *from);
        const PlacedOrder placed = result(read(orderServiceProvider)->placeOrder(CartState{{line}}, Money::fromDouble(30)));
        return placed.id;
    }
    // An empty third part compares the value as it stands; reference() first turns the tenant's id
    // into the local one. Since that reads the local tables at once, call this after the pull,
    // when both vouchers of a reversal are on the device.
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
        // The vouchers are compared before the two extra cycles, the balances after them.
        expectRoundTrip("vouchers", "vouchers", voucherFields());
        _f.syncOnce();
        _f.syncOnce();
        expectSame(_f.compare(QStringLiteral("accounts"), QStringLiteral("accounts"), {{"current_balance", "current_balance", {}}}));
        // The loop runs over the tenant's vouchers, so those the server booked by itself are
        // checked line by line too, not just those a case made. Account names are compared beside
        // the ids, as a line stores both.
        for (const Json &v : store("vouchers").records())
            expectSame(compareLines("vouchers", idOf(v), "items", "voucher_items", "voucher_id",
                                    {{"account_id", "account_id", reference("accounts")},
                                     {"account_name", "account_name", {}},
                                     {"debit", "debit", {}},
                                     {"credit", "credit", {}}}));
    }

    // ---- what was typed ----

    // A field as it was typed: the column a device query names, the key the tenant's record holds
    // it under (none: the tenant does not keep it), and the value. A number is money or a quantity,
    // compared exactly; a QDate is a day; a reference is typed as the server id of what it names.
    struct TypedField {
        // Leave the column empty for a value just the tenant keeps, such as the tax amount of an
        // invoice line; the device comparison then skips the field.
        QString column;
        // A null key does the reverse and leaves the field out on the tenant. The part order's
        // invoice uses both for one line: 24 pieces with a column and no key, 2 boxes with a key
        // and no column.
        const char *key;
        // The type held here picks the comparison, so write a number as a double: 3.0 is compared
        // as a number, while a plain 3 would be an int and be compared as text. The text "<null>"
        // states that the field must be empty.
        QVariant value;
    };
    // A document and its lines as typed. The queries take the document's server id, so they read
    // the same on every device: references come out as server ids.
    struct TypedDocument {
        // Names the document in failure messages, after the device, as in "till A purchase order".
        QString what;
        const char *store;
        qint64 serverId = 0;
        // Must have one placeholder, for the server id, and give one row. The columns need the
        // names or aliases the typed fields use, since the values are fetched by name.
        QString headerSql;
        std::vector<TypedField> header;
        // Null leaves the tenant's lines out of the comparison; the stock take does so because
        // compareLines() has looked at them already.
        const char *linesKey = nullptr;
        // Empty skips the lines on the device. Lines are paired with the typed ones by position,
        // so the statement needs an ORDER BY that gives the order in which they are typed.
        QString linesSql; // the lines in the order written
        std::vector<std::vector<TypedField>> lines;
    };

    // Gives messages such as "till A purchase order.total_amount: typed 656.88, stored 650".
    static QString differs(const QString &where, const TypedField &f, const QString &got)
    {
        return where + QLatin1Char('.') + f.column + QStringLiteral(": typed ") + f.value.toString() + QStringLiteral(", stored ") + got;
    }
    // The device's side: compares one typed field with a database value and returns the message,
    // or nothing when they agree. The overload below does the same for a tenant record.
    static std::optional<QString> compareTyped(const QString &where, const TypedField &f, const SqlValue &v)
    {
        if (f.value.typeId() == QMetaType::Double) {
            // A null becomes NaN here, so that an empty column cannot be mistaken for a typed 0.
            const double got = v.isNull() ? std::nan("") : v.toSqlLiteral().toDouble();
            // The test is written as "not less than" on purpose. A comparison with NaN is false,
            // so the negation reports it; turned round into "greater or equal", a null would pass.
            // The tolerance allows for binary fractions such as 4.88.
            if (!(std::abs(got - f.value.toDouble()) < 1e-9))
                return differs(where, f, v.isNull() ? QStringLiteral("null") : v.toSqlLiteral());
        } else if (f.value.typeId() == QMetaType::QDate) {
            // The column holds seconds since the epoch. It is read in local time because the typed
            // day comes from a local date; read as UTC, a time near midnight could land on the
            // neighbouring day. Null gives an invalid date, which differs from a typed one.
            const QDate got = v.isNull() ? QDate() : QDateTime::fromSecsSinceEpoch(v.integer()).toLocalTime().date();
            if (got != f.value.toDate())
                return differs(where, f, got.toString(Qt::ISODate));
        } else {
            // Values that are neither null nor text are compared by their SQL literal, which is
            // how the flag "deleted_at IS NOT NULL" matches a typed "1". Dates kept as text, such
            // as an expiry date, also come through here and are typed as strings.
            const QString got = v.isNull() ? QStringLiteral("<null>") : v.isText() ? v.text() : v.toSqlLiteral();
            if (got != f.value.toString())
                return differs(where, f, got);
        }
        return std::nullopt;
    }
    // The tenant's side. The field must have a key; expectAsTyped() leaves out those without one
    // before calling.
    static std::optional<QString> compareTyped(const QString &where, const TypedField &f, const Json &record)
    {
        const Json v = tenant_routes::member(record, f.key);
        if (f.value.typeId() == QMetaType::Double) {
            // NaN is handed over as the fallback, so a missing amount is reported by the negated
            // test below and does not read as zero.
            const double got = tenant_routes::number(record, f.key, std::nan(""));
            if (!(std::abs(got - f.value.toDouble()) < 1e-9))
                return differs(where, f, QString::fromStdString(v.dump()));
        } else if (f.value.typeId() == QMetaType::QDate) {
            // The first ten characters are the day as the tenant wrote it, whether or not a time
            // follows: "2026-06-15T00:00:00" gives 2026-06-15. No time zone is applied, unlike on
            // the device's side.
            const QDate got = QDate::fromString(tenant_routes::text(v).left(10), Qt::ISODate);
            if (got != f.value.toDate())
                return differs(where, f, QString::fromStdString(v.dump()));
        } else if ((v.is_null() ? QStringLiteral("<null>") : tenant_routes::text(v)) != f.value.toString()) {
            return differs(where, f, QString::fromStdString(v.dump()));
        }
        return std::nullopt;
    }
    // Each stored field of the document and its lines, on this device and (with `onTenant`) on the
    // tenant, against what was typed; the first field that differs fails the test.
    void expectAsTyped(const TypedDocument &d, bool onTenant, const QString &device)
    {
        // Differences from the device and from the tenant are gathered here and checked once at
        // the end, so one failure message shows the whole picture.
        QStringList differences;
        const std::vector<QueryRow> header = result(_f.db()->customSelect(d.headerSql, {QString::number(d.serverId)}).get());
        // With no row, or several, the count is reported and the header fields are skipped, as
        // there is no single row to hold them against.
        if (header.size() != 1)
            differences << device + QLatin1Char(' ') + d.what + QStringLiteral(": ") + QString::number(header.size()) + QStringLiteral(" rows");
        for (const TypedField &f : d.header) {
            if (header.size() == 1 && !f.column.isEmpty())
                if (auto off = compareTyped(device + QLatin1Char(' ') + d.what, f, header[0].value(f.column)))
                    differences << *off;
        }
        // A document typed without a line statement, such as the quick expense, yields an empty
        // list, and the count check below is skipped with it.
        const std::vector<QueryRow> lines =
            d.linesSql.isEmpty() ? std::vector<QueryRow>() : result(_f.db()->customSelect(d.linesSql, {QString::number(d.serverId)}).get());
        if (!d.linesSql.isEmpty() && lines.size() != d.lines.size())
            differences << device + QLatin1Char(' ') + d.what + QStringLiteral(": ") + QString::number(lines.size()) + QStringLiteral(" lines");
        // Runs to the shorter of the two lists. A difference in length has been reported just
        // above, and the lines both sides have are still compared, without reading past the end of
        // either.
        for (size_t i = 0; i < std::min(lines.size(), d.lines.size()); ++i)
            for (const TypedField &f : d.lines[i])
                if (!f.column.isEmpty())
                    if (auto off = compareTyped(device + QLatin1Char(' ') + d.what + QStringLiteral(" line ") + QString::number(i), f,
                                                lines[i].value(f.column)))
                        differences << *off;
        if (onTenant) {
            // The store is asked by server id, so a document that was not pushed (id 0) ends in
            // the "not held" message.
            const std::optional<Json> stored = store(d.store).find(d.serverId);
            if (!stored) {
                differences << QStringLiteral("tenant ") + d.what + QStringLiteral(": not held");
            } else {
                // The record is compared in the form present() gives it rather than as the store
                // keeps it, which matters when a key exists in one and not in the other.
                const Json record = tenant().present(QString::fromLatin1(d.store), *stored);
                for (const TypedField &f : d.header)
                    if (f.key)
                        if (auto off = compareTyped(QStringLiteral("tenant ") + d.what, f, record))
                            differences << *off;
                const Json remoteLines = d.linesKey ? tenant_routes::member(record, d.linesKey) : Json();
                // A missing array is reported like a wrong number of lines, with the tenant's
                // value printed in full.
                if (d.linesKey && (!remoteLines.is_array() || remoteLines.size() != d.lines.size()))
                    differences << QStringLiteral("tenant ") + d.what + QStringLiteral(": ") + QString::fromStdString(remoteLines.dump());
                // The loop condition repeats the guards, since this point is also reached when the
                // tenant sent no array or the document names no lines key; in both cases the body
                // does not run.
                for (size_t i = 0; d.linesKey && remoteLines.is_array() && i < std::min(remoteLines.size(), d.lines.size()); ++i)
                    for (const TypedField &f : d.lines[i])
                        if (f.key)
                            if (auto off = compareTyped(QStringLiteral("tenant ") + d.what + QStringLiteral(" line ") + QString::number(i), f,
                                                        remoteLines[i]))
                                differences << *off;
            }
        }
        expectSame(differences);
    }
    // The typed fields on the tenant and this till, then on a fresh till after its pull.
    void expectAsTypedEverywhere(const std::vector<TypedDocument> &documents)
    {
        // The first till is checked together with the tenant. The second needs the device check
        // alone, because the tenant's records were compared here and the fresh till changes
        // nothing in between.
        for (const TypedDocument &d : documents)
            expectAsTyped(d, true, QStringLiteral("till A"));
        expectMoneyAtItsPlaces();
        // From here on the fixture is another device with an empty database, and local ids from
        // before mean nothing on it. Typed documents work on both because they carry server ids.
        // Keep this call near the end of a case, and read the device by server id after it.
        QVERIFY(_f.freshDevice());
        _f.syncOnce();
        _f.syncOnce();
        for (const TypedDocument &d : documents)
            expectAsTyped(d, false, QStringLiteral("till B"));
        // The amounts are scanned a second time because this till did not work them out: what it
        // holds was written by the pulls, and rounding could go wrong there separately.
        expectMoneyAtItsPlaces();
    }
    // Returns an unfinished piece of SQL: the caller adds the column and the closing bracket.
    // serverIdOf("contacts") followed by "r.contact_id) AS supplier" gives a subquery for the
    // supplier's server id, which is null when the column is empty.
    QString serverIdOf(const char *table) const
    {
        return QStringLiteral("(SELECT server_id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE id = ");
    }

    // No money column of a document table holds more places than its currency: each amount was
    // rounded once where it was worked out, on the device and in what the pulls wrote.
    void expectMoneyAtItsPlaces()
    {
        // The places of the shop's base currency, used for documents without a currency of their
        // own and as the fallback for those whose currency is not set.
        const QString base = QStringLiteral("(SELECT decimal_places FROM currencies WHERE is_base = 1 LIMIT 1)");
        // The marker is filled with an SQL expression, not a value: "t.currency_id" for a
        // document, or a subquery that fetches the currency of the invoice a line belongs to.
        const QString own = QStringLiteral("(SELECT decimal_places FROM currencies c WHERE c.id = %1)");
        struct Scan {
            const char *table;
            QStringList columns;
            QString places; // the places of the row's currency, as SQL over the row "t"
        };
        // When a table gains a money column, add it here or it goes unchecked. Unit prices are
        // left out deliberately to be seen in the data: a box of 21.125 split into twelve pieces
        // has no end of decimals, while the line's discount and total must still be rounded.
        const std::vector<Scan> scans{
            {"purchase_orders", {QStringLiteral("total_amount")}, base},
            {"purchase_order_items", {QStringLiteral("tax"), QStringLiteral("discount"), QStringLiteral("total")}, base},
            {"purchase_invoices",
             {QStringLiteral("subtotal"), QStringLiteral("tax_amount"), QStringLiteral("discount"), QStringLiteral("total"),
              QStringLiteral("paid_amount")},
             QStringLiteral("COALESCE(%1, %2)").arg(own.arg(QStringLiteral("t.currency_id")), base)},
            {"purchase_invoice_items",
             {QStringLiteral("discount"), QStringLiteral("total")},
             QStringLiteral("COALESCE(%1, %2)")
                 .arg(own.arg(QStringLiteral("(SELECT currency_id FROM purchase_invoices i WHERE i.id = t.purchase_invoice_id)")), base)},
            {"purchase_returns", {QStringLiteral("total_amount"), QStringLiteral("tax_amount")}, base},
            {"purchase_return_items", {QStringLiteral("tax"), QStringLiteral("total")}, base},
            {"sales_returns", {QStringLiteral("total_amount"), QStringLiteral("tax_amount")}, base},
            {"sales_return_items", {QStringLiteral("tax"), QStringLiteral("total")}, base},
            {"orders", {QStringLiteral("order_amount"), QStringLiteral("paid_amount")},
             QStringLiteral("COALESCE(%1, %2)").arg(own.arg(QStringLiteral("t.currency_id")), base)},
            {"supplier_payments", {QStringLiteral("amount")}, base},
            {"vouchers", {QStringLiteral("total_amount")}, base},
            {"voucher_items", {QStringLiteral("debit"), QStringLiteral("credit")}, base},
            {"payrolls", {QStringLiteral("total_amount")}, base},
            {"payroll_items",
             {QStringLiteral("base_salary"), QStringLiteral("allowances"), QStringLiteral("deductions"), QStringLiteral("net_salary")},
             base},
        };
        // Offending amounts are collected over the whole list of tables before the check, so one
        // run shows them together.
        QStringList overs;
        for (const Scan &scan : scans) {
            // The names come from the list above.
            const QString sql = QStringLiteral("SELECT t.id, ") + scan.columns.join(QStringLiteral(", ")) + QStringLiteral(", COALESCE(")
                                + scan.places + QStringLiteral(", 2) AS places FROM ") + QLatin1String(scan.table) + QStringLiteral(" t");
            for (const QueryRow &row : result(_f.db()->customSelect(sql).get())) {
                // Two places are assumed when neither the row's currency nor a base currency gives
                // a number; the statement has the same fallback.
                const qint64 places = row.readNullable<qint64>(u"places").value_or(2);
                for (const QString &column : scan.columns) {
                    // An amount that is not set has no places to check and is passed over.
                    const std::optional<double> amount = row.readNullable<double>(column);
                    if (!amount)
                        continue;
                    // Shifts the decimal point so that an amount at its places becomes a whole
                    // number. 87.225 in dinars gives 87225 and passes; at the two places of the
                    // riyal it would give 8722.5, half a unit off, and be reported.
                    const double scaled = *amount * std::pow(10.0, double(places));
                    // A double seldom holds a decimal fraction exactly, so a small distance from
                    // the whole number is allowed. It grows with the scaled amount, as the
                    // rounding error of a double does, and does not fall below a millionth.
                    if (std::abs(scaled - std::round(scaled)) > 1e-6 * std::max(1.0, std::abs(scaled)))
                        overs << QLatin1String(scan.table) + QLatin1Char('.') + column + QStringLiteral(" of ") + row.read<QString>(u"id")
                                     + QStringLiteral(": ") + QString::number(*amount, 'g', 17) + QStringLiteral(" at ")
                                     + QString::number(places) + QStringLiteral(" places");
                }
            }
        }
        expectSame(overs);
    }

    // ---- the cases ----

    void sale()
    {
        // Three tea leave the main store: 30 becomes 27 there, and 30 riyals are paid.
        const QString id = sellTea();
        pushNow();

        const auto orders = store("orders").records();
        QCOMPARE(orders.size(), size_t(1));
        // The push alone must have given the local order its server id; the pull has not been
        // asked for yet. Without that tie the pull could bring the order back as a second row.
        QCOMPARE(serverOf("orders", id), idOf(orders.front()));
        QCOMPARE(field(orders.front(), "order_status"), QStringLiteral("completed"));
        QCOMPARE(tenant_routes::number(orders.front(), "order_amount"), 30.0);
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 27.0);

        // From here the tenant's version is on the device too, and the comparisons hold the two
        // against each other.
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
        // Rent is debited and the bank credited with 1200. Approved, that moves rent to 1200 and
        // the bank to 18800; the reversal books the opposite, so the tenant must end at 0 and
        // 20000.
        auto vouchers = read(voucherRepositoryProvider);
        const QString id = result(vouchers->create(std::nullopt, QStringLiteral("Shop rent"), std::nullopt, std::nullopt,
                                                   {{local("accounts", _shop.rent), QStringLiteral("Rent"), Money::fromDouble(1200), Money::zero()},
                                                    {local("accounts", _shop.bank), QStringLiteral("Bank account"), Money::zero(), Money::fromDouble(1200)}},
                                                   VoucherType::journal, _f.clock().now()));
        // Advancing the clock gives creation, approval and reversal times of their own.
        later();
        finish(vouchers->approveVoucher(id));
        later();
        // Returns the local id of the mirror voucher, a document separate from the original.
        const QString reversal = result(vouchers->reverseVoucher(id));
        pushNow();

        // Found by its description, so that a second copy of the voucher on the tenant would show
        // as a count of two. The mirror is looked up by its link to the original instead.
        const auto originals = recordsWhere("vouchers", [](const Json &v) { return field(v, "description") == QLatin1String("Shop rent"); });
        QCOMPARE(originals.size(), size_t(1));
        QCOMPARE(field(originals.front(), "status"), QStringLiteral("cancelled"));
        const auto mirrors = recordsWhere("vouchers", [&](const Json &v) {
            return tenant_routes::idOf(tenant_routes::member(v, "reverse_of_id")) == idOf(originals.front());
        });
        QCOMPARE(mirrors.size(), size_t(1));
        QCOMPARE(field(mirrors.front(), "status"), QStringLiteral("approved"));
        QCOMPARE(serverOf("vouchers", id), idOf(originals.front()));
        // Both zero effects matter: a reversal that reached the tenant without the approval, or
        // the approval without the reversal, would leave one of these accounts off by 1200.
        QCOMPARE(serverBalance(_shop.rent), 0.0);
        QCOMPARE(serverBalance(_shop.bank), 20000.0);

        _f.syncOnce();
        // The original's server id is checked before the pull, the mirror's after it. The device
        // has to recognise the pulled mirror as the voucher it made itself and not add another.
        QCOMPARE(serverOf("vouchers", reversal), idOf(mirrors.front()));
        expectLedgerAgrees();
    }

    // A whole sale from the back store given back: the server keeps the refund against the sale,
    // marks the sale refunded and takes the units back into the warehouse they left.
    void refund()
    {
        // Sold from the back store so that the refund has to find its way there: 20 − 3 + 3 = 20
        // in the back and an untouched 30 in the main store. Units returned to the default
        // warehouse would give 17 and 33.
        const QString sale = sellTea(_shop.backStore);
        // The refund names the order line it gives back, and sellTea() returns just the order's
        // id, so the line's id is read from the table.
        const QString itemId = _f.column(QStringLiteral("SELECT id FROM order_items WHERE order_id = ?"), {sale}).value(0);
        later();
        // The full quantity of the sale is given back, which is what turns the order's status into
        // "refunded" on the tenant.
        result(read(refundRepositoryProvider)
                   ->processRefund({{.orderItemId = itemId, .productId = local("products", _shop.tea), .productName = QStringLiteral("Tea"),
                                     .quantity = 3, .unitPrice = 10}},
                                   QStringLiteral("Changed their mind"), sale, RefundReason::customerRequest));
        pushNow();

        const auto orders = store("orders").records();
        QCOMPARE(orders.size(), size_t(1));
        QCOMPARE(field(orders.front(), "order_status"), QStringLiteral("refunded"));
        // On the tenant the refund lies in a store of its own, tied to the sale by order_id; on
        // the device it is a row in the orders table whose customer_id is "refund:" followed by
        // the sale's local id.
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
        // Stands in for the unsent check of expectRoundTrip(), which would stop at the refund's
        // row: that row has no server id even after it was sent. Other orders without one still
        // fail.
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM orders WHERE server_id IS NULL AND customer_id NOT LIKE 'refund:%'")),
                 QStringList{"0"});
        // Nor does a scan for divergences take the sent refund for a sale still to push.
        const QString refundRow = _f.column(QStringLiteral("SELECT id FROM orders WHERE customer_id = 'refund:' || ?"), {sale}).value(0);
        // Shared with the coroutine, which writes the result into it; the loop below reads it once
        // drive() has returned.
        auto report = std::make_shared<DivergenceReport>();
        // drive() hands back a failure text if the scan did not finish properly. It is checked
        // first, since the empty report of a failed scan would otherwise look like a shop without
        // divergences.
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
        // In the back store the stock goes 20, then 17 after the sale, 18 when the return is
        // approved and 17 again when it is reversed. The main store must stay at 30 throughout.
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
        // Pushed between approval and reversal so that the middle state can be seen. Pushed
        // together, the two would cancel out and a return booked into the wrong store could go
        // unnoticed.
        pushNow();
        QCOMPARE(serverStock(_shop.tea, _shop.backStore), 18.0);
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 30.0);
        // pushNow() left the device online. The offline variant goes back offline here, so that
        // its reversal waits in the queue like the steps before it.
        _f.setOnline(_online);
        later();
        finish(returns->reverseSalesReturn(id));
        pushNow();

        const auto records = store("sales_returns").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("reversed"));
        // The return must point at the sale by the tenant's id, although it was made with the
        // local one.
        QCOMPARE(tenant_routes::idOf(tenant_routes::member(records.front(), "order_id")), serverOf("orders", sale));
        QCOMPARE(serverStock(_shop.tea, _shop.backStore), 17.0);
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 30.0);
        // With its one return reversed, the sale counts as not returned from; a leftover mark
        // would show here.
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
        // The sale is compared as well, because approving and reversing the return changes its
        // return_status on both sides.
        expectRoundTrip("orders", "orders", {{"return_status", "return_status", {}}, {"order_amount", "order_amount", {}}});
        expectStockAgrees();
        expectLedgerAgrees();
    }

    // Goods bought on a direct invoice, two of them sent back to the supplier, the return
    // approved and reversed.
    void purchaseReturn()
    {
        // Ten bags at 18 make the line total of 180, with neither tax nor unit set: the quantity
        // is in pieces.
        PurchaseInvoiceLineItem line;
        line.productId = local("products", _shop.rice);
        line.productName = QStringLiteral("Rice");
        line.quantity = 10;
        line.unitPrice = 18;
        line.lineTotal = 180;
        // The empty currency and rate leave the invoice in the shop's own currency, and the 0
        // means nothing is paid on it yet. The goods go into the main store.
        const QString invoice = result(read(purchaseInvoiceServiceProvider)
                                           ->createDirectInvoice(std::nullopt, std::nullopt, local("warehouses", _shop.mainStore), {line},
                                                                 std::nullopt, 0, QStringLiteral("cash"), local("contacts", _shop.supplier)));
        auto returns = read(returnRepositoryProvider);
        later();
        // Two bags at 18 give the return the total of 36 that is checked as typed below.
        const QString id = result(returns->createPurchaseReturn(
            {.contactId = local("contacts", _shop.supplier),
             .items = {{.productId = local("products", _shop.rice), .productName = QStringLiteral("Rice"), .quantity = 2, .unitPrice = 18}},
             .purchaseInvoiceId = invoice,
             .reason = QStringLiteral("Torn bags"),
             .returnDate = _f.clock().now()}));
        later();
        finish(returns->approvePurchaseReturn(id));
        later();
        // The return is made, approved and reversed before the first pushNow(). In the offline
        // variant the tenant therefore meets the invoice and the whole life of the return in one
        // go.
        finish(returns->reversePurchaseReturn(id));
        pushNow();

        QCOMPARE(store("purchase_invoices").size(), qsizetype(1));
        const auto records = store("purchase_returns").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("reversed"));
        QCOMPARE(tenant_routes::idOf(tenant_routes::member(records.front(), "purchase_invoice_id")), serverOf("purchase_invoices", invoice));
        // 40 seeded, 10 bought, 2 sent back and 2 returned by the reversal make 50. If the
        // return's steps had been dropped together the number would be the same, which is why the
        // status is checked above.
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
        // Comes last because it replaces the device. The expected status is "reversed", the state
        // the return ended in, while its total stays at the 36 of the two bags.
        expectAsTypedEverywhere(
            {{QStringLiteral("purchase return"), "purchase_returns", idOf(records.front()),
              QStringLiteral("SELECT return_date, reason, status, total_amount, ") + serverIdOf("contacts") + QStringLiteral("r.contact_id) AS supplier, ")
                  + serverIdOf("purchase_invoices") + QStringLiteral("r.purchase_invoice_id) AS invoice FROM purchase_returns r WHERE server_id = ?"),
              {{QStringLiteral("return_date"), "return_date", _f.clock().now().date()},
               {QStringLiteral("reason"), "reason", QStringLiteral("Torn bags")},
               {QStringLiteral("status"), "status", QStringLiteral("reversed")},
               {QStringLiteral("total_amount"), "total_amount", 36.0},
               {QStringLiteral("supplier"), "contact_id", QString::number(_shop.supplier)},
               {QStringLiteral("invoice"), "purchase_invoice_id", QString::number(serverOf("purchase_invoices", invoice))}},
              "items",
              QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, product_name, quantity, unit_price, tax, "
                                                                               "total FROM purchase_return_items i WHERE purchase_return_id = "
                                                                               "(SELECT id FROM purchase_returns WHERE server_id = ?) ORDER BY rowid"),
              {{{QStringLiteral("product"), "product_id", QString::number(_shop.rice)},
                {QStringLiteral("product_name"), "product_name", QStringLiteral("Rice")},
                {QStringLiteral("quantity"), "quantity", 2.0},
                {QStringLiteral("unit_price"), "unit_price", 18.0},
                {QStringLiteral("tax"), "tax", 0.0},
                {QStringLiteral("total"), "total", 36.0}}}}});
    }

    // Two boxes of twelve ordered, approved, received in full and invoiced: 24 pieces come in.
    void purchaseOrder()
    {
        // Two boxes at 200, twelve pieces to a box, so stock has to rise by 24 and not by 2.
        auto orders = read(purchaseOrderRepositoryProvider);
        PurchaseOrderItemInput item;
        item.productId = local("products", _shop.rice);
        item.quantity = 2;
        item.unitPrice = 200;
        item.unitId = local("units", _shop.box);
        item.unitName = QStringLiteral("Box");
        // Typed on the line itself: it is what turns the ordered boxes into pieces when the goods
        // come in.
        item.conversionFactor = 12;
        const QString id = result(orders->create(local("contacts", _shop.supplier), _f.clock().now(), std::nullopt, {item}, QStringLiteral("Monthly restock")));
        later();
        finish(orders->approve(id));
        // Online, the order comes back from the server before its goods arrive.
        if (_online)
            _f.syncOnce();
        later();
        // The received quantity is counted in the order's unit, two boxes here. It covers the
        // whole order, so the order ends as "received"; a smaller number leaves it "partial", as
        // purchaseOrderInPart() shows.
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
        // 50 rice in the shop plus 2 × 12 make 74. Receipt and invoice both belong to the same
        // goods, so stock booked by each of them would give 98.
        QCOMPARE(tenant_routes::number(*store("products").find(_shop.rice), "quantity"), 74.0);

        _f.syncOnce();
        expectRoundTrip("purchase_orders", "purchase_orders",
                        {{"status", "status", {}}, {"po_number", "po_number", {}}, {"total_amount", "total_amount", {}},
                         {"supplier_id", "supplier_id", reference("contacts")}});
        // The received quantity is compared in the order's own unit on both sides, beside the
        // ordered one.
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
        // The two steps are confirming, when the goods are sent, and receiving. The main store
        // goes from 30 to 25 and the back store from 20 to 25, while the total stays at 50.
        auto transfers = read(stockTransferRepositoryProvider);
        const StockTransfer made = result(transfers->createTransfer(local("warehouses", _shop.mainStore), local("warehouses", _shop.backStore),
                                                                    {{.productId = local("products", _shop.tea), .quantity = 5}}));
        // The product name is not given to the transfer, yet it is compared below: it has to be
        // filled in from the product.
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
        // Sender and receiver are both checked by server id on the second till, so a transfer that
        // came back with its warehouses exchanged would fail here even though both hold 25.
        expectAsTypedEverywhere(
            {{QStringLiteral("transfer"), "stock_transfers", idOf(records.front()),
              QStringLiteral("SELECT transfer_date, status, ") + serverIdOf("warehouses") + QStringLiteral("t.from_warehouse_id) AS from_store, ")
                  + serverIdOf("warehouses") + QStringLiteral("t.to_warehouse_id) AS to_store FROM stock_transfers t WHERE server_id = ?"),
              {{QStringLiteral("transfer_date"), "transfer_date", _f.clock().now().date()},
               {QStringLiteral("status"), "status", QStringLiteral("received")},
               {QStringLiteral("from_store"), "from_warehouse_id", QString::number(_shop.mainStore)},
               {QStringLiteral("to_store"), "to_warehouse_id", QString::number(_shop.backStore)}},
              "items",
              QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, product_name, quantity "
                                                                               "FROM stock_transfer_items i WHERE stock_transfer_id = "
                                                                               "(SELECT id FROM stock_transfers WHERE server_id = ?) ORDER BY rowid"),
              {{{QStringLiteral("product"), "product_id", QString::number(_shop.tea)},
                {QStringLiteral("product_name"), "product_name", QStringLiteral("Tea")},
                {QStringLiteral("quantity"), "quantity", 5.0}}}}});
    }

    // The shop's stock counted: tea found two short, rice as the books say.
    void stockTake()
    {
        // The books say 30 tea and 40 rice in the main store. Tea is counted at 28, so completion
        // has to take two off; the rice line is left as it is.
        auto takes = read(stockTakeRepositoryProvider);
        // Kept for the end of the case: the clock moves on in between, and the day checked is the
        // one the count was begun on.
        const QDateTime taken = _f.clock().now();
        const QString id = result(takes->create(taken, QStringLiteral("Month end"), QStringLiteral("ST-MONTH-END"),
                                                QStringLiteral("full"), std::nullopt, local("warehouses", _shop.mainStore)));
        // create() writes the lines of the count itself, and the case needs the id of the tea line
        // to enter a number. An empty result would mean the line is missing, which the check below
        // catches.
        const QString teaLine = _f.column(QStringLiteral("SELECT id FROM stock_take_items WHERE stock_take_id = ? AND product_id = ?"),
                                          {id, local("products", _shop.tea)})
                                    .value(0);
        QVERIFY(!teaLine.isEmpty());
        later();
        finish(takes->updateItemCount(teaLine, 28));
        later();
        // Completing is what moves the stock; entering the count alone just fills the line.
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
        // The counted number has two names, physical_quantity on the tenant and counted_quantity
        // on the device; the mapping takes them in that order.
        expectSame(compareLines("stock_takes", idOf(records.front()), "items", "stock_take_items", "stock_take_id",
                                {{"product_id", "product_id", reference("products")},
                                 {"system_quantity", "system_quantity", {}},
                                 {"physical_quantity", "counted_quantity", {}}}));
        expectStockAgrees();
        // The lines are checked on the tills alone, the tenant's having been compared above. They
        // are read by product name, so rice stands before tea in the typed list. Rice shows 40
        // counted although nobody entered it: the completed count took it as the books had it.
        expectAsTypedEverywhere(
            {{QStringLiteral("stock take"), "stock_takes", idOf(records.front()),
              QStringLiteral("SELECT date, notes, reference, status, ") + serverIdOf("warehouses")
                  + QStringLiteral("t.warehouse_id) AS store FROM stock_takes t WHERE server_id = ?"),
              {{QStringLiteral("date"), "started_at", taken.date()},
               {QStringLiteral("notes"), "notes", QStringLiteral("Month end")},
               {QStringLiteral("reference"), "reference", QStringLiteral("ST-MONTH-END")},
               {QStringLiteral("status"), "status", QStringLiteral("completed")},
               {QStringLiteral("store"), "warehouse_id", QString::number(_shop.mainStore)}},
              nullptr,
              QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, system_quantity, counted_quantity "
                                                                               "FROM stock_take_items i WHERE stock_take_id = "
                                                                               "(SELECT id FROM stock_takes WHERE server_id = ?) ORDER BY product_name"),
              {{{QStringLiteral("product"), nullptr, QString::number(_shop.rice)},
                {QStringLiteral("system_quantity"), nullptr, 40.0},
                {QStringLiteral("counted_quantity"), nullptr, 40.0}},
               {{QStringLiteral("product"), nullptr, QString::number(_shop.tea)},
                {QStringLiteral("system_quantity"), nullptr, 30.0},
                {QStringLiteral("counted_quantity"), nullptr, 28.0}}}}});
    }

    // A supplier paid 500 from the till, the payment then reversed: the supplier owes what they
    // did before and the till holds what it did.
    void supplierPayment()
    {
        // The cash account goes from 5000 to 4500 and back, the supplier's balance from 3000 to
        // 2500 and back, so both must end at their seeded figures.
        auto payments = read(supplierPaymentRepositoryProvider);
        // Kept because the clock advances before the reversal; the payment's date must remain the
        // day it was paid.
        const QDateTime paid = _f.clock().now();
        const QString id = result(payments->createPayment(local("contacts", _shop.supplier), local("accounts", _shop.cash), Money::fromDouble(500),
                                                          paid, QStringLiteral("January")));
        // A reversal is asked of the server once it holds the payment.
        pushNow();
        // Makes sure the payment has its server id before the reversal is made, which is the
        // condition the push above is there to meet.
        QCOMPARE(serverOf("supplier_payments", id), idOf(store("supplier_payments").records().front()));
        // Returns the offline variant to being offline, so the reversal is queued and travels with
        // the next push.
        _f.setOnline(_online);
        later();
        finish(payments->reversePayment(id));
        pushNow();

        // The reversal changes the one payment; a second record on the tenant would mean it was
        // sent as a payment of its own.
        const auto records = store("supplier_payments").records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(field(records.front(), "status"), QStringLiteral("reversed"));
        QCOMPARE(serverBalance(_shop.cash), 5000.0);
        QCOMPARE(tenant_routes::number(*store("contacts").find(_shop.supplier), "balance"), 3000.0);

        _f.syncOnce();
        // The voucher link is compared too, since the payment is booked through a voucher and both
        // sides must name the same one.
        expectRoundTrip("supplier_payments", "supplier_payments",
                        {{"payment_number", "payment_number", {}},
                         {"amount", "amount", {}},
                         {"supplier_id", "supplier_id", reference("contacts")},
                         {"voucher_id", "voucher_id", reference("vouchers")}});
        expectSame(_f.compare(QStringLiteral("contacts"), QStringLiteral("contacts"), {{"balance", "balance", {}}}));
        expectLedgerAgrees();
        // Reversed is a deleted payment on every till, one that never held it too.
        expectAsTypedEverywhere({{QStringLiteral("supplier payment"), "supplier_payments", idOf(records.front()),
                                  QStringLiteral("SELECT amount, payment_date, notes, deleted_at IS NOT NULL AS reversed, ") + serverIdOf("contacts")
                                      + QStringLiteral("p.supplier_id) AS supplier, ") + serverIdOf("accounts")
                                      + QStringLiteral("p.payment_account_id) AS account FROM supplier_payments p WHERE server_id = ?"),
                                  {{QStringLiteral("amount"), "amount", 500.0},
                                   {QStringLiteral("payment_date"), "payment_date", paid.date()},
                                   {QStringLiteral("notes"), "notes", QStringLiteral("January")},
                                   {QStringLiteral("reversed"), nullptr, QStringLiteral("1")},
                                   {QString(), "status", QStringLiteral("reversed")},
                                   {QStringLiteral("supplier"), "supplier_id", QString::number(_shop.supplier)},
                                   {QStringLiteral("account"), "account_id", QString::number(_shop.cash)}}}});
    }

    // A variant of tea made on the device while it is offline: the documents that name it go out
    // before the server has it.
    QString greenTea()
    {
        // Taken offline even in the online variant, since that is the situation the callers want:
        // a variant without a server id at the moment a document first names it.
        _f.setOnline(false);
        const ProductVariant made = result(read(productVariantRepositoryProvider)
                                               ->create(local("products", _shop.tea), {.name = QStringLiteral("Green"),
                                                                                       .nameAr = QStringLiteral("أخضر"),
                                                                                       .code = QStringLiteral("TEA-GREEN"),
                                                                                       .sellingPrice = 12,
                                                                                       .purchasePrice = 6.5}));
        // Puts back the mode of the running case, so the caller need not know the connection was
        // touched. The id returned is the device's; the server's exists after a later sync.
        _f.setOnline(_online);
        return made.id;
    }

    // Three boxes of twelve of rice and five green tea ordered, with their tax, discount and
    // dates; two boxes and the tea received and invoiced: the order waits for its last box.
    void purchaseOrderInPart()
    {
        // Mixes the awkward parts in one order: a line in boxes and one in pieces, a variant the
        // server does not know yet, tax and discount that must be divided for the part received.
        const QString green = greenTea();
        auto orders = read(purchaseOrderRepositoryProvider);
        // 3 × 200 + 30 − 10 gives the line total of 620. Two of the three boxes will arrive, and
        // thirds of 30 and 10 are chosen well for it: the tax divides evenly into 20, the discount
        // does not and has to be rounded to 6.67.
        PurchaseOrderItemInput boxes;
        boxes.productId = local("products", _shop.rice);
        boxes.quantity = 3;
        boxes.unitPrice = 200;
        boxes.tax = 30;
        boxes.discount = 10;
        boxes.unitId = local("units", _shop.box);
        boxes.unitName = QStringLiteral("Box");
        boxes.conversionFactor = 12;
        // 5 × 6.50 + 4.88 − 0.50 gives 36.88, and with the 620 of the rice the order comes to
        // 656.88. The line has no unit, so it is counted in pieces.
        PurchaseOrderItemInput greens;
        greens.productId = local("products", _shop.tea);
        greens.variantId = green;
        greens.variantName = QStringLiteral("Green");
        greens.quantity = 5;
        greens.unitPrice = 6.5;
        greens.tax = 4.88;
        greens.discount = 0.5;
        // Set three days back so that the order's date differs from the day the goods arrive; a
        // receipt's date copied into the order, or the other way round, would show.
        const QDateTime ordered = _f.clock().now().addDays(-3);
        const QDateTime expected = ordered.addDays(23);
        const QString id = result(orders->create(local("contacts", _shop.supplier), ordered, expected, {boxes, greens},
                                                 QStringLiteral("Ramadan stock")));
        later();
        finish(orders->approve(id));
        if (_online)
            _f.syncOnce();
        later();
        // The receipt takes its date by itself, no date being passed to createGRN(). The clock is
        // read just before, and the comparison looks at the day alone.
        const QDateTime arrived = _f.clock().now();
        // One box stays out, which keeps the order at "partial", while the tea is received in
        // full. The quantities are again in the unit of each order line.
        const QString receipt =
            result(read(grnServiceProvider)
                       ->createGRN(id, local("contacts", _shop.supplier),
                                   {{.productId = local("products", _shop.rice), .quantityReceived = 2, .quantityRejected = 0},
                                    {.productId = local("products", _shop.tea), .variantId = green, .quantityReceived = 5, .quantityRejected = 0}},
                                   QStringLiteral("One box to follow")));
        later();
        const QString invoice = result(read(purchaseInvoiceServiceProvider)->createFromPurchaseOrder(id, 0));
        // The push is followed by a whole cycle, since the checks below need the server ids of the
        // three documents and of the variant.
        pushNow();
        _f.syncOnce();

        const qint64 order = serverOf("purchase_orders", id);
        const qint64 billed = serverOf("purchase_invoices", invoice);
        const qint64 received = serverOf("goods_received_notes", receipt);
        // serverOf() gives 0 for a row the tenant has not taken, so one zero among the three stops
        // the case before it compares against nothing.
        QVERIFY(order && billed && received);
        const QString variant = QString::number(serverOf("product_variants", green));
        // The variant's id is used as text further down, so its absence shows as "0" here. It was
        // made offline and had to reach the tenant for the documents naming it to be complete.
        QVERIFY(variant != QLatin1String("0"));
        const QString rice = QString::number(_shop.rice), tea = QString::number(_shop.tea);
        // 2 of 3 boxes: 400 + 20.00 of the tax − 6.67 of the discount; the tea whole: 32.50 + 4.88 − 0.50.
        const TypedDocument po{
            QStringLiteral("purchase order"), "purchase_orders", order,
            QStringLiteral("SELECT date, expected_date, total_amount, status, notes, ") + serverIdOf("contacts")
                + QStringLiteral("o.supplier_id) AS supplier FROM purchase_orders o WHERE server_id = ?"),
            {{QStringLiteral("date"), "date", ordered.date()},
             {QStringLiteral("expected_date"), "expected_date", expected.date()},
             {QStringLiteral("total_amount"), "total_amount", 656.88},
             {QStringLiteral("status"), "status", QStringLiteral("partial")},
             {QStringLiteral("notes"), "notes", QStringLiteral("Ramadan stock")},
             {QStringLiteral("supplier"), "supplier_id", QString::number(_shop.supplier)}},
            "items",
            QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, ") + serverIdOf("product_variants")
                + QStringLiteral("i.variant_id) AS variant, ") + serverIdOf("units")
                + QStringLiteral("i.unit_id) AS unit, quantity, unit_price, tax, discount, total, conversion_factor, received_quantity "
                                 "FROM purchase_order_items i WHERE purchase_order_id = (SELECT id FROM purchase_orders WHERE server_id = ?) "
                                 "ORDER BY rowid"),
            {{{QStringLiteral("product"), "product_id", rice},
              {QStringLiteral("variant"), "variant_id", QStringLiteral("<null>")},
              {QStringLiteral("unit"), "unit_id", QString::number(_shop.box)},
              {QStringLiteral("quantity"), "quantity", 3.0},
              {QStringLiteral("unit_price"), "unit_price", 200.0},
              {QStringLiteral("tax"), "tax", 30.0},
              {QStringLiteral("discount"), "discount", 10.0},
              {QStringLiteral("total"), "total", 620.0},
              {QStringLiteral("conversion_factor"), "conversion_factor", 12.0},
              {QStringLiteral("received_quantity"), "received_quantity", 2.0}},
             {{QStringLiteral("product"), "product_id", tea},
              {QStringLiteral("variant"), "variant_id", variant},
              {QStringLiteral("quantity"), "quantity", 5.0},
              {QStringLiteral("unit_price"), "unit_price", 6.5},
              {QStringLiteral("tax"), "tax", 4.88},
              {QStringLiteral("discount"), "discount", 0.5},
              {QStringLiteral("total"), "total", 36.88},
              {QStringLiteral("received_quantity"), "received_quantity", 5.0}}}};
        // Adds up the two received lines: subtotal 400 + 32.50 = 432.50, tax 20 + 4.88 = 24.88,
        // discount 6.67 + 0.50 = 7.17, total 413.33 + 36.88 = 450.21. The discount is rounded
        // once, on the line, and the header is the sum of the rounded lines.
        const TypedDocument pi{
            QStringLiteral("purchase invoice"), "purchase_invoices", billed,
            QStringLiteral("SELECT subtotal, tax_amount, discount, total, paid_amount, status, ") + serverIdOf("purchase_orders")
                + QStringLiteral("v.purchase_order_id) AS purchase_order FROM purchase_invoices v WHERE server_id = ?"),
            {{QStringLiteral("subtotal"), "subtotal", 432.5},
             {QStringLiteral("tax_amount"), "tax", 24.88},
             {QStringLiteral("discount"), "discount", 7.17},
             {QStringLiteral("total"), "total", 450.21},
             {QStringLiteral("paid_amount"), "paid_amount", 0.0},
             {QStringLiteral("status"), "status", QStringLiteral("approved")},
             {QStringLiteral("purchase_order"), nullptr, QString::number(order)}},
            "items",
            QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, ") + serverIdOf("product_variants")
                + QStringLiteral("i.variant_id) AS variant, quantity, unit_price, discount, total FROM purchase_invoice_items i "
                                 "WHERE purchase_invoice_id = (SELECT id FROM purchase_invoices WHERE server_id = ?) ORDER BY rowid"),
            // The device keeps the line in pieces, the server in the order's boxes.
            {{{QStringLiteral("product"), "product_id", rice},
              {QStringLiteral("quantity"), nullptr, 24.0},
              {QStringLiteral("unit_price"), nullptr, 200.0 / 12},
              {QString(), "quantity", 2.0},
              {QString(), "unit_price", 200.0},
              {QString(), "tax_amount", 20.0},
              {QStringLiteral("discount"), "discount", 6.67},
              {QStringLiteral("total"), "total", 413.33}},
             {{QStringLiteral("product"), "product_id", tea},
              {QStringLiteral("variant"), "variant_id", variant},
              {QStringLiteral("quantity"), "quantity", 5.0},
              {QStringLiteral("unit_price"), "unit_price", 6.5},
              {QString(), "tax_amount", 4.88},
              {QStringLiteral("discount"), "discount", 0.5},
              {QStringLiteral("total"), "total", 36.88}}}};
        // The receipt the server confirmed, as it was received.
        const TypedDocument grn{
            QStringLiteral("goods receipt"), "goods_received_notes", received,
            QStringLiteral("SELECT received_date, status, notes, ") + serverIdOf("purchase_orders") + QStringLiteral("g.purchase_order_id) AS purchase_order, ")
                + serverIdOf("contacts") + QStringLiteral("g.supplier_id) AS supplier FROM goods_received_notes g WHERE server_id = ?"),
            {{QStringLiteral("received_date"), "received_date", arrived.date()},
             {QStringLiteral("status"), "status", QStringLiteral("confirmed")},
             {QStringLiteral("notes"), "notes", QStringLiteral("One box to follow")},
             {QStringLiteral("purchase_order"), "purchase_order_id", QString::number(order)},
             {QStringLiteral("supplier"), "supplier_id", QString::number(_shop.supplier)}},
            "items",
            QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, ") + serverIdOf("product_variants")
                + QStringLiteral("i.variant_id) AS variant, quantity_received, quantity_rejected FROM goods_received_note_items i "
                                 "WHERE goods_received_note_id = (SELECT id FROM goods_received_notes WHERE server_id = ?) ORDER BY rowid"),
            {{{QStringLiteral("product"), "product_id", rice},
              {QStringLiteral("variant"), "variant_id", QStringLiteral("<null>")},
              {QStringLiteral("quantity_received"), "quantity_received", 2.0},
              {QStringLiteral("quantity_rejected"), "quantity_rejected", 0.0}},
             {{QStringLiteral("product"), "product_id", tea},
              {QStringLiteral("variant"), "variant_id", variant},
              {QStringLiteral("quantity_received"), "quantity_received", 5.0},
              {QStringLiteral("quantity_rejected"), "quantity_rejected", 0.0}}}};
        // What the supplier is owed: the invoice as its lines make it, on the tenant and the tills.
        QCOMPARE(tenant_routes::number(*store("contacts").find(_shop.supplier), "balance"), 3450.21);
        // Two boxes and five green tea are in by now, 24 pieces of rice and 5 of tea; the
        // comparison is between the two sides, not against fixed numbers.
        expectStockAgrees();
        expectLedgerAgrees();
        // Replaces the device by a fresh one, so the balance checked after it is read on the
        // second till, by the supplier's server id.
        expectAsTypedEverywhere({po, grn, pi});
        QCOMPARE(_f.column(QStringLiteral("SELECT balance FROM contacts WHERE server_id = ?"), {QString::number(_shop.supplier)}),
                 QStringList{QStringLiteral("3450.21")});
    }

    // Rice bought directly in dinars, three places, by the box, with its tax and discount, and
    // green tea made offline; part paid in cash into the back store.
    void purchaseInvoice()
    {
        // Covers what the other purchase cases leave out: a foreign currency with three places, a
        // batch with an expiry date, a part payment and a warehouse that is not the default.
        const QString green = greenTea();
        PurchaseInvoiceLineItem boxes;
        boxes.productId = local("products", _shop.rice);
        boxes.productName = QStringLiteral("Rice");
        boxes.quantity = 4;
        boxes.unitPrice = 21.125;
        // Five percent of 4 × 21.125 = 84.500 is the 4.225 typed as the tax amount.
        boxes.taxRate = 5;
        boxes.taxAmount = 4.225;
        // The discount is not typed as a field of its own; it is what the line total leaves:
        // 84.500 + 4.225 − 87.225 = 1.500, the figure expected in the stored line.
        boxes.lineTotal = 87.225; // 84.500 + 4.225 − 1.500
        boxes.unitId = local("units", _shop.box);
        // The line is typed as 4 boxes and expected back as 48 pieces at 21.125 / 12. That price
        // has no exact decimal form, so it is not rounded to the dinar's places as the amounts
        // are.
        boxes.conversionFactor = 12;
        boxes.batchNumber = QStringLiteral("LOT-7");
        boxes.expiryDate = QDateTime(QDate(2027, 3, 31), QTime(0, 0));
        PurchaseInvoiceLineItem greens;
        greens.productId = local("products", _shop.tea);
        greens.variantId = green;
        greens.productName = QStringLiteral("Tea - Green");
        greens.quantity = 3;
        greens.unitPrice = 1.333;
        greens.taxAmount = 0.2;
        // 3 × 1.333 + 0.200 = 4.199, so no discount remains. Both lines together give the header:
        // subtotal 84.500 + 3.999 = 88.499, tax 4.425, discount 1.500 and total 91.424.
        greens.lineTotal = 4.199;
        const QDateTime made = _f.clock().now();
        // The 50 is the part paid, in the invoice's own currency like the total. The rate 12.25 is
        // given for this invoice and must be kept with it.
        const QString invoice = result(read(purchaseInvoiceServiceProvider)
                                           ->createDirectInvoice(local("currencies", _shop.kwd), 12.25, local("warehouses", _shop.backStore),
                                                                 {boxes, greens}, QStringLiteral("Dinar invoice"), 50,
                                                                 QStringLiteral("cash"), local("contacts", _shop.supplier)));
        pushNow();
        _f.syncOnce();

        const qint64 billed = serverOf("purchase_invoices", invoice);
        // Without a server id the statements below would find no row, and the case would fail on
        // the count instead of the reason.
        QVERIFY(billed);
        const QString variant = QString::number(serverOf("product_variants", green));
        const TypedDocument pi{
            QStringLiteral("dinar invoice"), "purchase_invoices", billed,
            QStringLiteral("SELECT invoice_date, subtotal, tax_amount, discount, total, paid_amount, status, notes, exchange_rate, ")
                + serverIdOf("currencies") + QStringLiteral("v.currency_id) AS currency, ") + serverIdOf("warehouses")
                + QStringLiteral("v.warehouse_id) AS warehouse, ") + serverIdOf("contacts")
                + QStringLiteral("v.supplier_id) AS supplier FROM purchase_invoices v WHERE server_id = ?"),
            {{QStringLiteral("invoice_date"), "invoice_date", made.date()},
             {QStringLiteral("subtotal"), "subtotal", 88.499},
             {QStringLiteral("tax_amount"), "tax", 4.425},
             {QStringLiteral("discount"), "discount", 1.5},
             {QStringLiteral("total"), "total", 91.424},
             {QStringLiteral("paid_amount"), "paid_amount", 50.0},
             {QStringLiteral("status"), "status", QStringLiteral("approved")},
             {QStringLiteral("notes"), "notes", QStringLiteral("Dinar invoice")},
             {QStringLiteral("exchange_rate"), "exchange_rate", 12.25},
             {QStringLiteral("currency"), "currency_id", QString::number(_shop.kwd)},
             {QStringLiteral("warehouse"), "warehouse_id", QString::number(_shop.backStore)},
             {QStringLiteral("supplier"), "supplier_id", QString::number(_shop.supplier)}},
            "items",
            QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, ") + serverIdOf("product_variants")
                + QStringLiteral("i.variant_id) AS variant, ") + serverIdOf("warehouses")
                + QStringLiteral("i.warehouse_id) AS warehouse, quantity, unit_price, tax_rate, discount, total, batch_number, expiry_date "
                                 "FROM purchase_invoice_items i WHERE purchase_invoice_id = (SELECT id FROM purchase_invoices WHERE server_id = ?) "
                                 "ORDER BY rowid"),
            // Stored and sent by the piece: 48 at a twelfth of the box's price.
            {{{QStringLiteral("product"), "product_id", QString::number(_shop.rice)},
              {QStringLiteral("variant"), "variant_id", QStringLiteral("<null>")},
              {QStringLiteral("warehouse"), "warehouse_id", QString::number(_shop.backStore)},
              {QStringLiteral("quantity"), "quantity", 48.0},
              {QStringLiteral("unit_price"), "unit_price", 21.125 / 12},
              {QStringLiteral("tax_rate"), "tax_rate", 5.0},
              {QString(), "tax_amount", 4.225},
              {QStringLiteral("discount"), "discount", 1.5},
              {QStringLiteral("total"), "total", 87.225},
              {QStringLiteral("batch_number"), "batch_number", QStringLiteral("LOT-7")},
              {QStringLiteral("expiry_date"), "expiry_date", QStringLiteral("2027-03-31")}},
             {{QStringLiteral("product"), "product_id", QString::number(_shop.tea)},
              {QStringLiteral("variant"), "variant_id", variant},
              {QStringLiteral("quantity"), "quantity", 3.0},
              {QStringLiteral("unit_price"), "unit_price", 1.333},
              {QString(), "tax_amount", 0.2},
              {QStringLiteral("discount"), "discount", 0.0},
              {QStringLiteral("total"), "total", 4.199}}}};
        // 10 in the back store plus 4 × 12 pieces make 58. Boxes taken for pieces would give 14.
        QCOMPARE(serverStock(_shop.rice, _shop.backStore), 58.0);
        expectStockAgrees();
        expectAsTypedEverywhere({pi});
    }

    // An expense paid from the till: the server takes it as an expense voucher, every till holds
    // the payment it is.
    void quickExpense()
    {
        // Builds a payment voucher from a form's few entries: 350.75 out of cash, with rent as the
        // other side, approved in the same step. No separate approval call follows.
        const QString id = result(createQuickVoucher(read(voucherRepositoryProvider),
                                                     {.type = VoucherType::payment,
                                                      .cashAccount = {local("accounts", _shop.cash), QStringLiteral("Main cash")},
                                                      .counterAccount = {local("accounts", _shop.rent), QStringLiteral("Rent")},
                                                      .amount = Money::fromDouble(350.75),
                                                      .description = QStringLiteral("Shop rent, March"),
                                                      .voucherDate = _f.clock().now(),
                                                      .approveNow = true}));
        pushNow();
        _f.syncOnce();
        const qint64 voucher = serverOf("vouchers", id);
        QVERIFY(voucher);
        // Type and total are checked on the tills alone, by their null keys, since the tenant
        // keeps the document in its own form as an expense. What a till must show is the type
        // "PV", also on one that pulled it.
        const TypedDocument pv{QStringLiteral("quick expense"), "vouchers", voucher,
                               QStringLiteral("SELECT type, status, total_amount, description, voucher_date FROM vouchers WHERE server_id = ?"),
                               {{QStringLiteral("type"), nullptr, QStringLiteral("PV")},
                                {QStringLiteral("status"), "status", QStringLiteral("approved")},
                                {QStringLiteral("total_amount"), nullptr, 350.75},
                                {QStringLiteral("description"), "description", QStringLiteral("Shop rent, March")},
                                {QStringLiteral("voucher_date"), "voucher_date", _f.clock().now().date()}}};
        expectAsTypedEverywhere({pv});
    }

    // A day of the employee's: present, in at eight, out at half past four, 8.5 hours.
    void attendance()
    {
        // The hours are typed beside the two times and not worked out by the case: from 08:00 to
        // 16:30 is 8.5.
        const QDateTime day = _f.clock().now();
        const QString id = result(read(attendanceRepositoryProvider)
                                      ->recordAttendance({.contactId = local("contacts", _shop.employee),
                                                          .date = day,
                                                          .status = QStringLiteral("present"),
                                                          .checkIn = QStringLiteral("08:00"),
                                                          .checkOut = QStringLiteral("16:30"),
                                                          .hoursWorked = 8.5}));
        pushNow();
        _f.syncOnce();
        const qint64 record = serverOf("attendances", id);
        QVERIFY(record);
        // The tenant's store is called "attendance" while the device's table is "attendances", so
        // the two names in this document differ on purpose.
        const TypedDocument day1{QStringLiteral("attendance"), "attendance", record,
                                 QStringLiteral("SELECT date, status, check_in, check_out, hours_worked, ") + serverIdOf("contacts")
                                     + QStringLiteral("a.contact_id) AS employee FROM attendances a WHERE server_id = ?"),
                                 {{QStringLiteral("date"), "date", day.date()},
                                  {QStringLiteral("status"), "status", QStringLiteral("present")},
                                  {QStringLiteral("check_in"), "check_in", QStringLiteral("08:00")},
                                  {QStringLiteral("check_out"), "check_out", QStringLiteral("16:30")},
                                  {QStringLiteral("hours_worked"), "hours_worked", 8.5},
                                  {QStringLiteral("employee"), "contact_id", QString::number(_shop.employee)}}};
        expectAsTypedEverywhere({day1});
    }

    // The shop's opening stock: a dozen rice into the back store with its batch and dates, and green
    // tea made offline; approved.
    void openingStock()
    {
        // Two lines worth 12 × 4.25 = 51 and 8 × 6.50 = 52 give the total of 103.
        const QString green = greenTea();
        auto openings = read(openingInvoiceRepositoryProvider);
        const QDateTime counted = _f.clock().now();
        // The rice names the back store itself. The tea names none and is expected in the main
        // store, the warehouse given for the document in the last argument.
        const QString id = result(openings->create(
            counted, QStringLiteral("Stock at opening"),
            {{.productId = local("products", _shop.rice), .productName = QStringLiteral("Rice"), .quantity = 12, .unitCost = 4.25,
              .notes = QStringLiteral("Top shelf"), .warehouseId = local("warehouses", _shop.backStore), .batchNumber = QStringLiteral("LOT-9"),
              .expiryDate = QDate(2027, 6, 30), .manufactureDate = QDate(2026, 1, 15)},
             {.productId = local("products", _shop.tea), .productName = QStringLiteral("Tea - Green"), .variantId = green, .quantity = 8,
              .unitCost = 6.5}},
            std::nullopt, std::nullopt, local("warehouses", _shop.mainStore)));
        later();
        // Approval brings the stock in; a draft would leave the quantities as they were.
        finish(openings->approve(id));
        pushNow();
        _f.syncOnce();
        const qint64 opening = serverOf("opening_inventories", id);
        QVERIFY(opening);
        const QString variant = QString::number(serverOf("product_variants", green));
        // The cost of a line is checked on the tills alone, quantity and unit cost on both sides.
        // Expiry and manufacture dates are typed as text because the device's columns give them
        // back that way.
        expectAsTypedEverywhere(
            {{QStringLiteral("opening stock"), "opening_inventories", opening,
              QStringLiteral("SELECT inventory_date, description, status, total_value FROM opening_inventories WHERE server_id = ?"),
              {{QStringLiteral("inventory_date"), "inventory_date", counted.date()},
               {QStringLiteral("description"), "description", QStringLiteral("Stock at opening")},
               {QStringLiteral("status"), "status", QStringLiteral("approved")},
               {QStringLiteral("total_value"), "total_value", 103.0}},
              "items",
              QStringLiteral("SELECT ") + serverIdOf("products") + QStringLiteral("i.product_id) AS product, ") + serverIdOf("product_variants")
                  + QStringLiteral("i.variant_id) AS variant, ") + serverIdOf("warehouses")
                  + QStringLiteral("i.warehouse_id) AS store, quantity, unit_cost, total_cost, notes, batch_number, expiry_date, "
                                   "manufacture_date FROM opening_inventory_items i WHERE opening_inventory_id = "
                                   "(SELECT id FROM opening_inventories WHERE server_id = ?) ORDER BY rowid"),
              {{{QStringLiteral("product"), "product_id", QString::number(_shop.rice)},
                {QStringLiteral("variant"), "variant_id", QStringLiteral("<null>")},
                {QStringLiteral("store"), "warehouse_id", QString::number(_shop.backStore)},
                {QStringLiteral("quantity"), "quantity", 12.0},
                {QStringLiteral("unit_cost"), "unit_cost", 4.25},
                {QStringLiteral("total_cost"), nullptr, 51.0},
                {QStringLiteral("notes"), "notes", QStringLiteral("Top shelf")},
                {QStringLiteral("batch_number"), "batch_number", QStringLiteral("LOT-9")},
                {QStringLiteral("expiry_date"), "expiry_date", QStringLiteral("2027-06-30")},
                {QStringLiteral("manufacture_date"), "manufacture_date", QStringLiteral("2026-01-15")}},
               {{QStringLiteral("product"), "product_id", QString::number(_shop.tea)},
                {QStringLiteral("variant"), "variant_id", variant},
                {QStringLiteral("store"), "warehouse_id", QString::number(_shop.mainStore)},
                {QStringLiteral("quantity"), "quantity", 8.0},
                {QStringLiteral("unit_cost"), "unit_cost", 6.5},
                {QStringLiteral("total_cost"), nullptr, 52.0}}}}});
        // 10 in the back store plus the dozen make 22. It is checked after the second till has
        // pulled, and the stock comparison that follows holds that till against the tenant.
        QCOMPARE(serverStock(_shop.rice, _shop.backStore), 22.0);
        expectStockAgrees();
    }

    // A customer entered on the device, with the name the server keeps in both languages.
    void contact()
    {
        // The name is typed once, in one language; the tenant keeps a pair.
        const QString id = result(read(contactRepositoryProvider)
                                      ->create({.name = QStringLiteral("Sara Al-Dosari"), .phone = QStringLiteral("+966 55 7100300"),
                                                .isCustomer = true}));
        pushNow();

        // Looked up by phone, the value that goes over unchanged, since the name takes another
        // shape on the tenant. A count of two would mean the contact was created twice.
        const auto records = recordsWhere("contacts", [](const Json &c) { return field(c, "phone") == QLatin1String("+966 55 7100300"); });
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(serverOf("contacts", id), idOf(records.front()));

        _f.syncOnce();
        // Checks that the pull did not replace the typed name with something else, such as the
        // text of the whole name object.
        QCOMPARE(_f.column(QStringLiteral("SELECT name FROM contacts WHERE id = ?"), {id}), QStringList{"Sara Al-Dosari"});
        expectRoundTrip("contacts", "contacts",
                        // The device keeps a contact's name in the shop's language, Arabic first.
                        {{"name", "name",
                          [](const Json &name) {
                              // Turns the tenant's pair into the one name the device stores. The
                              // seeded supplier is expected under the Arabic half; a contact
                              // without an Arabic name falls back to the English one.
                              const Json arabic = tenant_routes::member(name, "ar");
                              return SqlValue(tenant_routes::text(arabic.is_null() ? tenant_routes::member(name, "en") : arabic));
                          }},
                         {"phone", "phone", {}}});
    }

    // A product entered on the device with its Arabic name.
    void product()
    {
        // The new product's code, names and price are typed, with a cost of 7 and no stock, so no
        // warehouse row has to exist for it.
        const QString id = result(read(productRepositoryProvider)
                                      ->create(QStringLiteral("6281000000031"), QStringLiteral("Green tea"), QStringLiteral("شاي أخضر"), 12,
                                               {.purchasePrice = 7, .quantity = 0}));
        pushNow();

        // The code identifies the record on the tenant, and finding it once shows that the create
        // was not sent twice.
        const auto records = recordsWhere("products", [](const Json &p) { return field(p, "product_code") == QLatin1String("6281000000031"); });
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(serverOf("products", id), idOf(records.front()));

        _f.syncOnce();
        // The two names sit in columns of their own on the device, unlike a contact's. Joined with
        // a bar, one comparison covers both and shows if they were exchanged.
        QCOMPARE(_f.column(QStringLiteral("SELECT name || '|' || name_ar FROM products WHERE id = ?"), {id}),
                 QStringList{QStringLiteral("Green tea|شاي أخضر")});
        expectRoundTrip("products", "products",
                        {{"selling_price", "selling_price", {}}, {"purchase_price", "purchase_price", {}}, {"quantity", "quantity", {}}});
    }

    // A third currency added on the device, and the dollar's rate changed.
    void currencyRate()
    {
        // The notifier is fetched rather than the provider's value, because adding a currency and
        // changing a rate are its methods.
        auto currencies = _f.scope().notifier(currencyRepositoryProvider);
        const QString euro = result(currencies->add(QStringLiteral("EUR"), QStringLiteral("Euro"), QStringLiteral("يورو"), QStringLiteral("€"), 4.1, 2));
        pushNow();
        // Placed after pushNow(), which leaves the device online in both variants. The next line
        // reads the tenant with no further push, so this call has to have carried the rate there
        // itself.
        finish(currencies->updateRateOnline(local("currencies", _shop.usd), 3.76));

        QCOMPARE(tenant_routes::number(*store("currencies").find(_shop.usd), "exchange_rate"), 3.76);
        const auto records = recordsWhere("currencies", [](const Json &c) { return field(c, "currency_code") == QLatin1String("EUR"); });
        QCOMPARE(records.size(), size_t(1));
        // The added currency must be tied to the tenant's record before the pull, so that the pull
        // updates it and the Arabic name typed here has a row to survive in.
        QCOMPARE(serverOf("currencies", euro), idOf(records.front()));

        _f.syncOnce();
        expectRoundTrip("currencies", "currencies",
                        {{"currency_code", "currency_code", {}}, {"exchange_rate", "exchange_rate", {}},
                         {"decimal_places", "decimal_places", {}}});
        // The server keeps no Arabic name of a currency: the one entered here stays.
        QCOMPARE(_f.column(QStringLiteral("SELECT COALESCE(name_ar, '<none>') FROM currencies WHERE id = ?"), {euro}),
                 QStringList{QStringLiteral("يورو")});
    }

    // An order's lines as its form hands them back to the store.
    static std::vector<PurchaseOrderItemInput> inputsOf(const std::vector<PurchaseOrderItem> &items)
    {
        // update() is given the complete list of lines, so a field left out here would be lost
        // from the order when it is saved, even if nobody edited it.
        std::vector<PurchaseOrderItemInput> out;
        for (const PurchaseOrderItem &i : items)
            out.push_back({.productId = i.productId, .variantId = i.variantId, .quantity = i.quantity, .unitPrice = i.unitPrice,
                           .tax = i.tax, .discount = i.discount, .unitId = i.unitId, .conversionFactor = i.conversionFactor});
        return out;
    }
    // A draft order as the form saves it, with the one part `what` ("expected date", "notes",
    // "lines") set to what `who` ("A", "B") types there.
    static void typeInto(PurchaseOrderWithItems &o, const QString &what, const QString &who)
    {
        // Whoever is not "A" counts as B, and a part that is neither the date nor the notes means
        // the lines, whose first entry must exist. The two devices type different values, both
        // unlike the original ones, so the result tells whose value stood.
        const bool a = who == QLatin1String("A");
        if (what == QLatin1String("expected date"))
            o.order.expectedDate = QDateTime(a ? QDate(2026, 6, 15) : QDate(2026, 6, 20), QTime(0, 0));
        else if (what == QLatin1String("notes"))
            o.order.notes = a ? QStringLiteral("Deliver to the back door") : QStringLiteral("Call before delivery");
        else
            o.items.front().quantity = a ? 5 : 7;
    }
    // Not a coroutine of its own: it passes on the task of update(), which the caller finishes.
    static QCoro::Task<void> saveDraft(std::shared_ptr<PurchaseOrderRepository> orders, PurchaseOrderWithItems o)
    {
        // The whole order is saved, not just the edited part. Which part the user changed is not
        // said here; the sync has to work that out for both edits to survive.
        return orders->update(o.order.id, o.order.supplierId, o.order.date, o.order.expectedDate, inputsOf(o.items), o.order.notes);
    }
    // The order's expected day, notes and first line's quantity, as the device `on` holds them.
    static QString heldOn(SyncFixture &on, qint64 serverId)
    {
        // Takes the fixture as a parameter and asks by server id, so the same question can be put
        // to the first device and to the fresh one at the end.
        const std::optional<PurchaseOrderWithItems> o =
            result(on.scope().read(purchaseOrderRepositoryProvider)->getWithItems(on.localIdOf(QStringLiteral("purchase_orders"), serverId)));
        if (!o || o->items.empty())
            return QStringLiteral("<no order>");
        // Joins the three parts into one text such as "2026-06-15 | Call before delivery | 2", the
        // form of the "held" column in the test data.
        return (o->order.expectedDate ? o->order.expectedDate->date().toString(Qt::ISODate) : QStringLiteral("<none>")) + QStringLiteral(" | ")
               + o->order.notes.value_or(QStringLiteral("<none>")) + QStringLiteral(" | ") + QString::number(o->items.front().quantity);
    }
    static QString heldOnTenant(const Json &record)
    {
        // Gives the tenant's record in the same form as heldOn(). The day is cut from a possible
        // timestamp, and the quantity is printed through a double, so that 2 and 2.0 both read
        // "2".
        return field(record, "expected_date").left(10) + QStringLiteral(" | ") + field(record, "notes") + QStringLiteral(" | ")
               + QString::number(tenant_routes::number(tenant_routes::member(record, "items").at(0), "quantity"));
    }

private Q_SLOTS:
    // Device A edits one part of a draft order the server holds while offline, device B another
    // (on its own till, or through the update route with the version it holds). Once A is back,
    // the tenant, A and a fresh device hold what each typed; where both typed into the same part,
    // A's value stands and A's user is told. The lines go as one: whoever changed them has them.
    void purchaseOrderEditedOnTwoDevices_data()
    {
        // In each row the parts nobody touched must keep their original value: the first of June,
        // "Monthly restock" or the quantity 2.
        QTest::addColumn<QString>("onA");
        QTest::addColumn<QString>("onB");
        QTest::addColumn<bool>("bOnItsTill");
        QTest::addColumn<QString>("held"); // expected day | notes | quantity of the first line
        // A's date and B's notes both stand, and the quantity is still the original 2.
        QTest::newRow("A the expected date, B the notes on its till")
            << "expected date" << "notes" << true << "2026-06-15 | Call before delivery | 2";
        QTest::newRow("A the notes, B the expected date through the route")
            << "notes" << "expected date" << false << "2026-06-20 | Deliver to the back door | 2";
        // The quantity 5 is A's, the notes are B's, and the date has stayed at the first of June.
        QTest::newRow("A the lines, B the notes on its till") << "lines" << "notes" << true << "2026-06-01 | Call before delivery | 5";
        QTest::newRow("A the notes, B the lines through the route")
            << "notes" << "lines" << false << "2026-06-01 | Deliver to the back door | 7";
        // The one real conflict: both type notes, A's text is kept, and B's is expected to live on
        // in the notice to A's user.
        QTest::newRow("both the notes") << "notes" << "notes" << false << "2026-06-01 | Deliver to the back door | 2";
    }
    void purchaseOrderEditedOnTwoDevices()
    {
        QFETCH(QString, onA);
        QFETCH(QString, onB);
        QFETCH(bool, bOnItsTill);
        QFETCH(QString, held);
        // One line of two rice at 200 in a draft that is not approved, with all three editable
        // parts set, so that an edit can be told from the original.
        auto orders = read(purchaseOrderRepositoryProvider);
        PurchaseOrderItemInput item{.productId = local("products", _shop.rice), .quantity = 2, .unitPrice = 200};
        const QString id = result(orders->create(local("contacts", _shop.supplier), _f.clock().now(),
                                                 QDateTime(QDate(2026, 6, 1), QTime(0, 0)), {item}, QStringLiteral("Monthly restock")));
        // The order must be on the tenant, and its version on the device, before the two edits
        // part ways.
        _f.syncOnce();
        const qint64 serverId = serverOf("purchase_orders", id);
        QVERIFY(serverId > 0);
        // Each accepted change raises the tenant's version by one, which is checked after B's
        // edit.
        const double version = tenant_routes::number(*store("purchase_orders").find(serverId), "version");

        // A's edit below waits in the queue while B's reaches the tenant first, so A later pushes
        // against a version that has moved on.
        _f.setOnline(false);
        later();
        std::optional<PurchaseOrderWithItems> onDeviceA = result(orders->getWithItems(id));
        QVERIFY(onDeviceA);
        typeInto(*onDeviceA, onA, QStringLiteral("A"));
        finish(saveDraft(orders, *onDeviceA));

        if (bOnItsTill) {
            // A second complete till on the same tenant, with a database of its own. Being local
            // to this block it is gone before A comes back.
            SyncFixture b;
            QVERIFY(b.start({.sharedTenant = &tenant()}));
            // B needs the order as the tenant holds it before it can edit it; A's edit is not
            // there yet.
            b.syncOnce();
            auto ordersOnB = b.scope().read(purchaseOrderRepositoryProvider);
            std::optional<PurchaseOrderWithItems> onDeviceB =
                result(ordersOnB->getWithItems(b.localIdOf(QStringLiteral("purchase_orders"), serverId)));
            QVERIFY(onDeviceB);
            typeInto(*onDeviceB, onB, QStringLiteral("B"));
            finish(saveDraft(ordersOnB, *onDeviceB));
            b.syncOnce();
            // An empty queue shows that B's edit was accepted. Were it still waiting, the test
            // would go on without the two edits ever meeting.
            QCOMPARE(b.column(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringList{"0"});
            b.stop();
        } else {
            // The copy B holds, at the version B pulled it at, with B's typing.
            Json seen = *store("purchase_orders").find(serverId);
            // The same values typeInto() gives to B, written straight into the record. Keep the
            // two in step, as the expected texts depend on both.
            if (onB == QLatin1String("notes"))
                seen["notes"] = "Call before delivery";
            else if (onB == QLatin1String("expected date"))
                seen["expected_date"] = "2026-06-20";
            else {
                // A changed quantity makes the old totals wrong: the line's is removed, and the
                // order's is set to 7 × 200 = 1400 in place of the 400 for two.
                seen["items"][0]["quantity"] = 7;
                seen["items"][0].erase("total");
                seen["total_amount"] = 7 * 200;
            }
            // The client is taken from A's scope but speaks for B. It reaches the tenant although
            // A is set offline, and the status checked below depends on that.
            std::shared_ptr<HttpClient> client = _f.scope().read(tenantClientProvider);
            QCOMPARE(sendAndWait(client, HttpRequest::post(QStringLiteral("/purchase/order/update"), seen)).status(), 200);
        }
        // Exactly one change since A last looked. This is what makes A's waiting edit an edit of
        // an outdated version.
        QCOMPARE(tenant_routes::number(*store("purchase_orders").find(serverId), "version"), version + 1);

        _f.setOnline(true);
        // Sending A's edit may take several cycles, as the first attempt can meet the newer
        // version. The clock moves a minute per round so that waiting times run out; thirty rounds
        // are the limit, and the check below fails if the queue is still not done.
        for (int i = 0; i < 30 && _f.column(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")) != QStringList{"0"}; ++i) {
            _f.syncOnce();
            later();
        }
        QCOMPARE(_f.column(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringList{"0"});
        // One more cycle after the queue is empty, so that the device holds the tenant's final
        // record and not just its own edit.
        _f.syncOnce();

        QCOMPARE(heldOnTenant(*store("purchase_orders").find(serverId)), held);
        QCOMPARE(heldOn(_f, serverId), held);
        // Notices are filed under the singular name and the order's local id, unlike the table and
        // store names used elsewhere.
        const std::optional<QString> notice = SyncNotices::of(QStringLiteral("purchase_order"), id);
        // Where both typed into the same part, the notice must quote both texts, so the user can
        // see what was kept and what was set aside. Edits of different parts must stay silent.
        if (onA == onB) {
            QVERIFY(notice);
            QVERIFY2(notice->contains(QLatin1String("Deliver to the back door")) && notice->contains(QLatin1String("Call before delivery")),
                     qPrintable(*notice));
        } else {
            QCOMPARE(notice, std::nullopt);
        }

        // Taken before the stop, since the tenant goes down with the fixture. The copy is captured
        // by value and outlives it.
        const Json state = tenant().state();
        _f.stop();
        // Starts over with an empty device and a tenant that is given the saved state instead of
        // the seeded shop. What the device shows next can have come from a pull alone.
        QVERIFY(_f.start({.serve = [state](FakeTenant &t) { t.restoreState(state); }}));
        _f.syncOnce();
        QCOMPARE(heldOn(_f, serverId), held);
    }

    // Qt Test calls this before each test function and each data row. The shop is seeded while the
    // tenant starts and its new ids go into _shop.
    void init()
    {
        QVERIFY(_f.start({.serve = [this](FakeTenant &t) { _shop = seedShop(t); }}));
        _f.syncOnce();
        // A product and an account stand for the whole pull: if it failed, the test stops here
        // rather than in a case that finds empty ids.
        QVERIFY(!local("products", _shop.tea).isEmpty());
        QVERIFY(!local("accounts", _shop.cash).isEmpty());
    }
    // Called after failed tests as well, so the next init() finds the fixture stopped. The case
    // with two devices restarts the fixture itself and relies on this for the last stop.
    void cleanup() { _f.stop(); }

    // A stock take the server already holds, counted after the pull brought it back: the lines
    // nobody counted stay uncounted, so its completion leaves their stock as the books say.
    void stockTakeCountedAfterTheServerHoldsIt()
    {
        // Unlike stockTake(), which counts before the first push, the open count makes a whole
        // trip to the tenant and back first.
        auto takes = read(stockTakeRepositoryProvider);
        const QString id = result(takes->create(_f.clock().now(), QString(), QStringLiteral("ST-WEEK"), QStringLiteral("full"),
                                                std::nullopt, local("warehouses", _shop.mainStore)));
        pushNow();
        _f.syncOnce();
        QVERIFY(serverOf("stock_takes", id) != 0);
        // The mark for "counted" is counted_at, not the quantity. A pull that filled it in would
        // turn lines nobody looked at into counts.
        QCOMPARE(_f.column(QStringLiteral("SELECT count(*) FROM stock_take_items WHERE stock_take_id = ? AND counted_at IS NOT NULL"), {id}),
                 QStringList{QStringLiteral("0")});

        // The line is looked up after the pull, since the pull may have written the lines again
        // with other ids.
        const QString teaLine = _f.column(QStringLiteral("SELECT id FROM stock_take_items WHERE stock_take_id = ? AND product_id = ?"),
                                          {id, local("products", _shop.tea)})
                                    .value(0);
        later();
        finish(takes->updateItemCount(teaLine, 28));
        later();
        finish(takes->complete(id));
        pushNow();

        // Tea was counted at 28 and follows the count; rice was not and must stay at 40. Had an
        // uncounted line been taken as a count of zero, the rice would be gone.
        QCOMPARE(serverStock(_shop.tea, _shop.mainStore), 28.0);
        QCOMPARE(serverStock(_shop.rice, _shop.mainStore), 40.0);
        _f.syncOnce();
        expectRoundTrip("stock_takes", "stock_takes", {{"status", "status", {}}, {"reference", "reference", {}}});
        expectStockAgrees();
    }

    // Rice an invoice brought into the back store goes back to the supplier from there, also
    // when a till that did not make the invoice sends it back: the invoice names its warehouse,
    // its lines none.
    void aReturnSendsBackFromWhereItsInvoicePutTheGoods()
    {
        // 10 rice seeded in the back store plus 10 bought make 20; sending 2 back must leave 18
        // there and the main store's 40 alone.
        PurchaseInvoiceLineItem line;
        line.productId = local("products", _shop.rice);
        line.productName = QStringLiteral("Rice");
        line.quantity = 10;
        line.unitPrice = 18;
        line.lineTotal = 180;
        const QString made = result(read(purchaseInvoiceServiceProvider)
                                        ->createDirectInvoice(std::nullopt, std::nullopt, local("warehouses", _shop.backStore), {line},
                                                              std::nullopt, 0, QStringLiteral("cash"), local("contacts", _shop.supplier)));
        pushNow();
        const qint64 invoice = serverOf("purchase_invoices", made);
        QVERIFY(invoice);
        QCOMPARE(serverStock(_shop.rice, _shop.backStore), 20.0);

        // The till that goes on has not made the invoice and knows it from the pull alone, so it
        // cannot lean on anything the first till remembered.
        QVERIFY(_f.freshDevice());
        _f.syncOnce();
        // Fetched after the change of device, because the product has another local id here. The
        // lambda below refers to it.
        const QString rice = local("products", _shop.rice);
        // The stock as this till sees it; without a stock row the sum is 0 rather than null.
        const auto stockHere = [&](qint64 warehouse) {
            return _f.column(QStringLiteral("SELECT COALESCE(SUM(quantity), 0) FROM warehouse_stocks WHERE warehouse_id = ? AND product_id = ?"),
                             {local("warehouses", warehouse), rice})
                .value(0)
                .toDouble();
        };
        QCOMPARE(stockHere(_shop.backStore), 20.0);
        // Offline, the till has to find the warehouse from its own data. The two checks after the
        // approval then show its own booking, before the tenant has had a say.
        _f.setOnline(false);
        auto returns = read(returnRepositoryProvider);
        const QString id = result(returns->createPurchaseReturn(
            {.contactId = local("contacts", _shop.supplier),
             .items = {{.productId = rice, .productName = QStringLiteral("Rice"), .quantity = 2, .unitPrice = 18}},
             .purchaseInvoiceId = local("purchase_invoices", invoice),
             .reason = QStringLiteral("Torn bags"),
             .returnDate = _f.clock().now()}));
        later();
        finish(returns->approvePurchaseReturn(id));
        QCOMPARE(stockHere(_shop.backStore), 18.0);
        QCOMPARE(stockHere(_shop.mainStore), 40.0);

        // The tenant now books the same return by itself and must arrive at the same 18 and 40.
        pushNow();
        QCOMPARE(field(*store("purchase_returns").find(serverOf("purchase_returns", id)), "status"), QStringLiteral("approved"));
        QCOMPARE(serverStock(_shop.rice, _shop.backStore), 18.0);
        QCOMPARE(serverStock(_shop.rice, _shop.mainStore), 40.0);
        _f.syncOnce();
        expectStockAgrees();
    }

    // A till that sells from the back store takes back rice from a customer, or sends it back to
    // the supplier, with no sale or invoice behind it: the goods come into (or leave) the back
    // store on the till and on the tenant alike.
    void anUnlinkedReturnMovesTheTillsWarehouse_data()
    {
        QTest::addColumn<bool>("toSupplier");
        QTest::newRow("sales return") << false;
        QTest::newRow("purchase return") << true;
    }
    void anUnlinkedReturnMovesTheTillsWarehouse()
    {
        QFETCH(bool, toSupplier);
        // Makes the back store this till's own warehouse. With no sale or invoice to name one,
        // this setting is what should decide where the goods go.
        finish(_f.scope().notifier(defaultDeviceWarehouseProvider)->set(local("warehouses", _shop.backStore)));
        const QString rice = local("products", _shop.rice);
        // The same two bags serve both directions. The purchase price is given for the sales
        // return, and the supplier's return works with the unit price.
        const std::vector<ReturnItemInput> items{
            {.productId = rice, .productName = QStringLiteral("Rice"), .quantity = 2, .unitPrice = 25, .purchasePrice = 18}};
        auto returns = read(returnRepositoryProvider);
        QString id;
        if (toSupplier) {
            id = result(returns->createPurchaseReturn(
                {.contactId = local("contacts", _shop.supplier), .items = items, .reason = QStringLiteral("Torn bags"), .returnDate = _f.clock().now()}));
            later();
            finish(returns->approvePurchaseReturn(id));
        } else {
            id = result(returns->createSalesReturn(
                {.contactId = local("contacts", _shop.customer), .items = items, .reason = QStringLiteral("Torn bags"), .returnDate = _f.clock().now()}));
            later();
            finish(returns->approveSalesReturn(id));
        }
        // From the 10 seeded in the back store, 10 − 2 = 8 when they go to the supplier and 10 + 2
        // = 12 when a customer brings them.
        const double back = toSupplier ? 8 : 12;
        // Checked before the push, so this is the till's own booking. Expecting a single row also
        // catches a second stock row for the same product and warehouse.
        QCOMPARE(_f.column(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE warehouse_id = ? AND product_id = ?"),
                           {local("warehouses", _shop.backStore), rice}),
                 QStringList{QString::number(back)});
        pushNow();
        // The name serves as the tenant's store and as the device's table, which are the same for
        // both kinds of return.
        const char *kind = toSupplier ? "purchase_returns" : "sales_returns";
        QCOMPARE(field(*store(kind).find(serverOf(kind, id)), "status"), QStringLiteral("approved"));
        QCOMPARE(serverStock(_shop.rice, _shop.backStore), back);
        // The default store must not move: 42 or 38 here would mean the till's own warehouse was
        // passed over on the tenant.
        QCOMPARE(serverStock(_shop.rice, _shop.mainStore), 40.0);
        _f.syncOnce();
        expectStockAgrees();
    }

    // Runs each case twice, working online and working offline until its push. A name added here
    // needs an entry in the map of roundTrip().
    void roundTrip_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("online");
        for (const char *kind : {"sale", "voucher", "refund", "sales return", "purchase return", "purchase order", "transfer", "stock take",
                                 "supplier payment", "contact", "product", "currency rate", "purchase order in part", "purchase invoice",
                                 "quick expense", "attendance", "opening stock"}) {
            QTest::addRow("%s, online", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("%s, offline", kind) << QString::fromLatin1(kind) << false;
        }
    }
    void roundTrip()
    {
        QFETCH(QString, kind);
        QFETCH(bool, online);
        // Ties the names of the data rows to the member functions. at() throws for a name that is
        // missing, so a forgotten entry fails the row instead of passing without doing anything.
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
            {QStringLiteral("purchase order in part"), &DocumentRoundTripTest::purchaseOrderInPart},
            {QStringLiteral("purchase invoice"), &DocumentRoundTripTest::purchaseInvoice},
            {QStringLiteral("quick expense"), &DocumentRoundTripTest::quickExpense},
            {QStringLiteral("attendance"), &DocumentRoundTripTest::attendance},
            {QStringLiteral("opening stock"), &DocumentRoundTripTest::openingStock},
        };
        // init() has synced with the device online. The flag and the fixture are set together
        // here, since the cases read the flag later to restore the mode.
        _online = online;
        _f.setOnline(online);
        (this->*cases.at(kind))();
    }
};

// The class is declared in a .cpp file, so the output of moc has to be included below it; without
// that line its slots and meta-object would be missing at link time.
VELMORA_TEST_GUILESS_MAIN(DocumentRoundTripTest)

#include "tst_document_round_trip.moc"
