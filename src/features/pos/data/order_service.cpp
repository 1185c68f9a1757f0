#include "features/pos/data/order_service.h"

#include "core/api/api_providers.h"
#include "core/db/ledger_values.h"
#include "core/db/row_support.h"
#include "core/db/tables/currencies_table.h"
#include "core/db/tables/orders_table.h"
#include "core/db/tables/warehouses_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/platform_providers.h"
#include "core/platform/preference_store.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/money.h"
#include "features/accounts/data/account_repository.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/currency/providers/currency_providers.h"
#include "features/pos/data/mc_tender_math.h"
#include "features/vouchers/data/voucher_repository.h"
#include "features/warehouses/data/stock_movement.h"

#include <QHash>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("OrderService");
const QString kEndpoint = QStringLiteral("/pos/place/order");

void log(const QString &message)
{
    debugLog(kComponent, message);
}

// Whether a diagnostic line is read at all: the lines a sale writes for each line of its cart and
// for its payload cost more to build than the statements that store them.
bool logging()
{
    return lcVelmora().isDebugEnabled();
}

// A server id as the server wants it back: a number when the text is a whole number.
Json idReference(const QString &serverId)
{
    bool ok = false;
    const qint64 number = serverId.toLongLong(&ok);
    if (ok)
        return number;
    return serverId.toStdString();
}

QString jsonText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? *text : QString();
}

// What the sale reads before anything is sent, fixed on the UI thread: the job that reads it runs
// on the database thread, where no provider may be read.
struct SaleInput {
    CartState cart;
    std::optional<QString> customerId;
    std::optional<QString> currencyCandidate; // the tender currency, else the display currency
    QString deviceWarehouseId;                // empty: none
    bool canAskServer = false;                // a tenant client may name a variant the device cannot
};

// One line object of the payload in its parts: a variant only the server can name is asked for
// after the job, and the keys keep their order whichever part comes last.
struct LinePlan {
    Json head; // "id" to "discount"
    std::optional<Json> variantId;
    bool askServerForVariant = false;
    // The variant is on the device without a server id (made here, still on its way): the line
    // names it by its local id, which the push exchanges once the variant has reached the server.
    std::optional<QString> localVariant;
    std::optional<Json> unitId;
    std::optional<Json> warehouseId;

    Json assembled() const
    {
        Json line = head;
        if (variantId)
            line["variant_id"] = *variantId;
        if (unitId)
            line["unit_id"] = *unitId;
        if (warehouseId)
            line["warehouse_id"] = *warehouseId;
        return line;
    }
};

// The default-for keys of every account the local voucher may book to.
const QStringList kVoucherRoles{AccountRole::mainCash, AccountRole::mainBank, AccountRole::bank, AccountRole::card,
                                AccountRole::salesRevenue, AccountRole::accountsReceivable, AccountRole::cogs,
                                AccountRole::inventory, AccountRole::vatOutput};

// What the sale's first job read of the tables.
struct SalePlan {
    std::vector<QString> productServerIds; // per line; empty while the server lacks the product
    QStringList unsynced;
    Json cashType = 0;
    std::optional<QString> cashLocalId;
    Json userId = 0;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    Json stampedCurrency;
    std::vector<LinePlan> lines;
    bool unresolvedWarehouse = false;
    bool unresolvedLine = false; // a line names its variant or unit by the local id: the sale waits for the push
    Json deviceWarehouse;
    std::optional<QString> deviceWarehouseLocalId;
    // The device's own warehouse, where a line that names none takes its stock from (as the
    // server does with the sale's warehouse).
    std::optional<QString> stockWarehouse;
    // The oldest active account of each of kVoucherRoles that has one (its id, server id, name,
    // key and flag read, nothing else); the error that kept them from being read, if any (the
    // voucher is then not booked, the sale is).
    std::map<QString, Account> roles;
    // The base currency's scale the voucher's lines are balanced and stored at.
    int voucherScale = Money::kDefaultScale;
    std::optional<QString> rolesError;
};

// Everything the transaction writes, fixed before it starts.
struct SaleRecord {
    QString id;
    QString idempotencyKey;
    QDateTime saleTime;
    QDateTime numberTime; // when the transaction takes its numbers
    CartState cart;
    QString paymentMethod;
    std::optional<QString> customerId;
    std::optional<QString> couponCode;
    Money total;
    Money paid;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    // What the payload is made of beside the values above.
    Json userId = 0;
    Json cashType = 0;
    std::optional<QString> cashLocalId;
    Json lines = Json::array();
    Json stampedCurrency;
    Json deviceWarehouse;
    std::optional<QString> deviceWarehouseLocalId;
    std::optional<QString> stockWarehouse; // where a line naming no warehouse takes its stock
    std::optional<qint64> reservedNumber;
    // The order's number is taken from a pool in the sale's own transaction: a sale that was not
    // sent then commits once, with its number.
    bool takeOrderNumber = false;
    // The stock was read in the same transaction: nothing can have changed it since.
    bool stockChecked = false;
    bool accepted = false;
    std::optional<QString> serverId;
    // For a sale the server lacks: the queue, and the copy of the payload the sync engine sends
    // later (made in the transaction when the number is taken there).
    std::shared_ptr<SyncQueueDao> queue;
    std::optional<QString> queuedPayload;
    // The local voucher of a sale the server lacks, written with the order; numbered in the
    // transaction while its number is empty.
    std::optional<PreparedVoucher> voucher;
    std::shared_ptr<SaleFollowUp> followUp;
};

// The pools on the device could not number the sale in its transaction (none can issue, or an
// audit clash): the transaction gives up before it writes anything, and the number pool service,
// which may ask the server for a range, numbers the sale instead.
struct NumbersNeeded {};

// The sale's local voucher could not be written: the transaction is given up, and done again
// without the voucher.
struct VoucherNotWritten {
    QString error;
};

// The sale's payload, its keys in the order the server documents them.
Json payloadOf(const SaleRecord &sale)
{
    Json payload = Json::object();
    payload["user_id"] = sale.userId;
    payload["type"] = sale.cashType;
    payload["paid_amount"] = sale.paid.toJson();
    payload["collected_cash"] = sale.paid.toJson();
    payload["payment_method"] = sale.paymentMethod.toStdString();
    payload["coupon_code"] = sale.couponCode ? toJson(*sale.couponCode) : Json();
    payload["coupon_discount"] = 0.0;
    payload["extra_discount"] = 0.0;
    payload["source"] = "pos";
    payload["cart"] = sale.lines;
    payload["created_at"] = sale.saleTime.toUTC().toString(Qt::ISODateWithMs).toStdString();
    payload["local_id"] = sale.id.toStdString();
    payload["idempotency_key"] = sale.idempotencyKey.toStdString();
    if (sale.reservedNumber)
        payload["reserved_number"] = *sale.reservedNumber;
    if (sale.currencyId) {
        payload["currency_id"] = sale.stampedCurrency;
        payload["exchange_rate"] = *sale.exchangeRate;
    }
    if (!sale.deviceWarehouse.is_null())
        payload["warehouse_id"] = sale.deviceWarehouse;
    return payload;
}

// The copy the sync engine sends later: local ids where the server ids are not known yet, which
// the engine replaces before it sends.
QString queuedCopyOf(const SaleRecord &sale, Json queued)
{
    if (queued["type"] == Json(0) && sale.cashLocalId)
        queued["type"] = sale.cashLocalId->toStdString();
    if (sale.deviceWarehouseLocalId)
        queued["warehouse_id"] = sale.deviceWarehouseLocalId->toStdString();
    return toJsonText(queued);
}

QCoro::Task<std::optional<QueryRow>> firstRow(QueryExecutor db, QString sql, SqlArgs args)
{
    auto query = db.customSelect(std::move(sql), std::move(args));
    auto rows = query.get();
    std::vector<QueryRow> found = co_await rows;
    if (found.empty())
        co_return std::nullopt;
    co_return std::move(found.front());
}

QCoro::Task<double> availableStock(QueryExecutor db, CartItem item)
{
    const bool variant = item.variantId.has_value();
    auto read = firstRow(db,
                         variant ? QStringLiteral("SELECT quantity FROM product_variants WHERE id = ?")
                                 : QStringLiteral("SELECT quantity FROM products WHERE id = ?"),
                         {variant ? *item.variantId : item.productId});
    const std::optional<QueryRow> row = co_await read;
    co_return row ? row->readNullable<double>(u"quantity").value_or(0.0) : -1.0;
}

// The number pool's number, on the sale's transaction; none when no pool can issue. A failure of
// the pool's tables (an audit that refuses the number) gives none as well: the transaction is then
// given up whole, and the number pool service numbers the sale with its own handling of it.
QCoro::Task<std::optional<QString>> takeNumber(Transaction tx, QString entity, QString tag, QDateTime at)
{
    std::optional<QString> number;
    bool failed = false;
    try {
        auto issue = NumberPoolService::issueIn(tx, entity, tag, at.toMSecsSinceEpoch(), at.toLocalTime().date().year());
        number = co_await issue;
    } catch (const std::exception &e) {
        failed = true;
        log(QStringLiteral("number of ") + entity + QStringLiteral(" not taken in the sale's transaction: ")
            + QString::fromUtf8(e.what()));
    }
    if (failed)
        throw NumbersNeeded{};
    co_return number;
}

// Steps 2 to 9 of a sale, but for the number and what only the server can tell: every read the
// sale needs before it is sent, in one database job. Refuses the sale (SyncRequiredException,
// InsufficientStockException) before anything is sent or written.
QCoro::Task<SalePlan> prepareSale(QueryExecutor db, SaleInput in)
{
    const CartState &cart = in.cart;
    SalePlan plan;

    // 2. and 3. Every product on the device, with the stock each line takes, in one read.
    struct StoredProduct {
        QString serverId;
        double quantity = 0.0;
    };
    QHash<QString, StoredProduct> products;
    // In parts of a few hundred, under any build's limit of bound values.
    constexpr size_t kIdsPerRead = 500;
    for (size_t first = 0; first < cart.items.size(); first += kIdsPerRead) {
        QString marks;
        SqlArgs ids;
        for (size_t i = first; i < std::min(cart.items.size(), first + kIdsPerRead); ++i) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            ids.emplace_back(cart.items[i].productId);
        }
        auto query = db.customSelect(
            QString(QStringLiteral("SELECT id, server_id, quantity FROM products WHERE id IN (") + marks + QStringLiteral(")")),
            std::move(ids));
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        for (const QueryRow &row : rows)
            products.insert(row.read<QString>(u"id"), {row.readNullable<QString>(u"server_id").value_or(QString()),
                                                        row.readNullable<double>(u"quantity").value_or(0.0)});
    }
    QStringList missing;
    std::vector<double> available;
    available.reserve(cart.items.size());
    for (const CartItem &item : cart.items) {
        const auto found = products.constFind(item.productId);
        QString serverId;
        double quantity = 0.0;
        if (found != products.constEnd()) {
            serverId = found->serverId;
            quantity = found->quantity;
            if (serverId.isEmpty())
                plan.unsynced.append(item.productName);
        } else {
            missing.append(item.productName);
        }
        plan.productServerIds.push_back(serverId);
        available.push_back(quantity);
    }
    if (!missing.isEmpty()) {
        log(QStringLiteral("ABORT — missing products: ") + missing.join(QStringLiteral(", ")));
        throw SyncRequiredException(missing);
    }
    for (size_t i = 0; i < cart.items.size(); ++i) {
        const CartItem &item = cart.items[i];
        double have = available[i];
        if (item.variantId) {
            auto read = firstRow(db, QStringLiteral("SELECT quantity FROM product_variants WHERE id = ?"), {*item.variantId});
            const std::optional<QueryRow> row = co_await read;
            have = row ? row->readNullable<double>(u"quantity").value_or(0.0) : 0.0;
        }
        const double base = item.baseQuantity();
        if (have < base) {
            log(QStringLiteral("ABORT — insufficient stock for ") + item.displayName() + QStringLiteral(": have ")
                + dbText(have) + QStringLiteral(", need ") + dbText(base));
            throw InsufficientStockException(item.displayName(), have, base);
        }
    }

    std::optional<int> scaleRead;
    // 4. The main cash account, the payment account the server books the sale to: the one
    // account that carries the key, active or not. Read with the accounts of the local voucher:
    // for each of their keys, the oldest active account that carries it, as
    // AccountRepository::getDefaultAccount finds it.
    try {
        // Only what the sale and its voucher use of each (its id, server id, name, key and flag):
        // the whole row, a date among its columns, costs more to read than the sale's use of it.
        QString marks;
        SqlArgs keys;
        for (const QString &key : kVoucherRoles) {
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
            keys.emplace_back(key);
        }
        // The base currency's scale, which the voucher books at, rides along.
        auto query = db.customSelect(QString(QStringLiteral("SELECT id, server_id, name, default_for, active, ")
                                             + baseCurrencyPlacesSubquery()
                                             + QStringLiteral(" AS base_places FROM accounts WHERE default_for IN (") + marks
                                             + QStringLiteral(") ORDER BY created_at ASC")),
                                     std::move(keys));
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        if (!rows.empty())
            scaleRead = baseScaleOf(rows.front().readNullable<qint64>(u"base_places"));
        std::vector<Account> accounts;
        accounts.reserve(rows.size());
        for (const QueryRow &row : rows) {
            Account account;
            account.id = row.read<QString>(u"id");
            account.serverId = row.readNullable<QString>(u"server_id");
            account.name = row.readNullable<QString>(u"name").value_or(QString());
            account.defaultFor = row.readNullable<QString>(u"default_for");
            account.active = row.readNullable<qint64>(u"active").value_or(1) != 0;
            accounts.push_back(std::move(account));
        }
        std::vector<const Account *> mainCash;
        for (const Account &account : accounts) {
            if (account.defaultFor == AccountRole::mainCash)
                mainCash.push_back(&account);
        }
        if (mainCash.size() > 1) {
            log(QStringLiteral("main cash account lookup failed: Expected at most one row, the query returned ")
                + QString::number(mainCash.size()));
        } else if (mainCash.size() == 1) {
            plan.cashLocalId = mainCash.front()->id;
            bool ok = false;
            const qint64 number = mainCash.front()->serverId.value_or(QString()).toLongLong(&ok);
            if (ok)
                plan.cashType = number;
        }
        for (Account &account : accounts) {
            if (account.active && account.defaultFor)
                plan.roles.emplace(*account.defaultFor, std::move(account));
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("main cash account lookup failed: ") + QString::fromUtf8(e.what()));
        plan.rolesError = QString::fromUtf8(e.what());
    }
    try {
        if (scaleRead) {
            plan.voucherScale = *scaleRead;
        } else {
            auto scaling = readBaseCurrencyScale(db);
            plan.voucherScale = co_await scaling;
        }
    } catch (const std::exception &e) {
        plan.rolesError = QString::fromUtf8(e.what());
    }

    // 5. The customer.
    if (in.customerId) {
        plan.userId = toJson(*in.customerId);
        try {
            auto read = firstRow(db, QStringLiteral("SELECT server_id FROM contacts WHERE id = ?"), {*in.customerId});
            const std::optional<QueryRow> row = co_await read;
            const QString serverId = row ? row->readNullable<QString>(u"server_id").value_or(QString()) : QString();
            if (!serverId.isEmpty())
                plan.userId = idReference(serverId);
        } catch (const std::exception &e) {
            log(QStringLiteral("customer lookup failed: ") + QString::fromUtf8(e.what()));
        }
    }

    // 6. The currency the sale is stamped with.
    try {
        if (in.currencyCandidate) {
            auto read = firstRow(db, QStringLiteral("SELECT server_id, is_base, exchange_rate FROM currencies WHERE id = ?"),
                                 {*in.currencyCandidate});
            const std::optional<QueryRow> row = co_await read;
            const double rate = row ? row->readNullable<double>(u"exchange_rate").value_or(0.0) : 0.0;
            if (row && row->readNullable<qint64>(u"is_base").value_or(0) == 0 && rate > 0.0) {
                plan.currencyId = *in.currencyCandidate;
                plan.exchangeRate = rate;
                const QString serverId = row->readNullable<QString>(u"server_id").value_or(QString()).trimmed();
                plan.stampedCurrency = serverId.isEmpty() ? toJson(*in.currencyCandidate) : idReference(serverId);
            }
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("currency stamp skipped: ") + QString::fromUtf8(e.what()));
        plan.currencyId.reset();
        plan.exchangeRate.reset();
        plan.stampedCurrency = Json();
    }

    // 7. The line objects; a variant only the server can name is asked for after the job.
    for (size_t i = 0; i < cart.items.size(); ++i) {
        const CartItem &item = cart.items[i];
        if (logging())
            log(QStringLiteral("item \"") + item.displayName() + QStringLiteral("\" productId=") + item.productId
                + QStringLiteral(" variantId=") + item.variantId.value_or(QStringLiteral("null")) + QStringLiteral(" qty=")
                + dbText(item.quantity) + QStringLiteral(" price=") + item.unitPrice().toString());
        const QString productServerId = plan.productServerIds[i];
        LinePlan line;
        line.head = Json::object();
        line.head["id"] = toJson(productServerId.isEmpty() ? item.productId : productServerId);
        line.head["quantity"] = item.quantity;
        line.head["price"] = item.unitPrice().toJson();
        line.head["purchase_price"] = item.purchasePrice.toJson();
        line.head["tax"] = item.lineTax().toJson();
        line.head["discount"] = item.lineDiscount().toJson();
        // A price that holds its tax says so: the server would otherwise add the tax on top and
        // book more than the customer paid.
        if (item.taxInclusive && item.lineTax().isPositive())
            line.head["tax_inclusive"] = true;
        // What one of the line's unit is in base units, whether or not the server knows the unit:
        // the server takes quantity × factor from stock, as the till does.
        if (item.conversionFactor != 1.0)
            line.head["conversion_factor"] = item.conversionFactor;

        if (item.variantId) {
            const QString variantName = item.variantName.value_or(QString());
            QString variantServerId = nonEmpty(item.variantServerId);
            log(QStringLiteral("variant \"") + variantName + QStringLiteral("\" step1(cart)=") + variantServerId);
            if (variantServerId.isEmpty()) {
                auto read = firstRow(db, QStringLiteral("SELECT server_id FROM product_variants WHERE id = ?"), {*item.variantId});
                const std::optional<QueryRow> row = co_await read;
                variantServerId = row ? row->readNullable<QString>(u"server_id").value_or(QString()) : QString();
                log(QStringLiteral("variant step2(db)=") + variantServerId);
            }
            if (variantServerId.isEmpty() && item.variantName) {
                auto read = firstRow(db,
                                     QStringLiteral("SELECT server_id FROM product_variants WHERE product_id = ? AND name = ? "
                                                    "AND server_id IS NOT NULL"),
                                     {item.productId, *item.variantName});
                const std::optional<QueryRow> row = co_await read;
                variantServerId = row ? row->readNullable<QString>(u"server_id").value_or(QString()) : QString();
                log(QStringLiteral("variant step3(db-name)=") + variantServerId);
            }
            if (variantServerId.isEmpty()) {
                auto read = firstRow(db, QStringLiteral("SELECT id FROM product_variants WHERE id = ?"), {*item.variantId});
                if (co_await read)
                    line.localVariant = *item.variantId;
            }
            if (!variantServerId.isEmpty()) {
                line.variantId = idReference(variantServerId);
                log(QStringLiteral("variant_id=") + variantServerId
                    + (line.variantId->is_number_integer() ? QStringLiteral(" (int)") : QStringLiteral(" (String)")));
            } else if (item.variantName && !productServerId.isEmpty() && in.canAskServer) {
                line.askServerForVariant = true;
            } else if (line.localVariant) {
                line.variantId = toJson(*line.localVariant);
                plan.unresolvedLine = true;
            } else {
                log(QStringLiteral("CRITICAL — variant \"") + variantName + QStringLiteral("\" has no serverId after 4 steps!"));
            }
        }

        if (item.unitId && item.conversionFactor != 1.0) {
            auto read = firstRow(db, QStringLiteral("SELECT server_id FROM units WHERE id = ?"), {*item.unitId});
            const std::optional<QueryRow> row = co_await read;
            const QString unitServerId = row ? row->readNullable<QString>(u"server_id").value_or(QString()) : QString();
            if (!unitServerId.isEmpty()) {
                line.unitId = toJson(unitServerId);
            } else if (row) {
                // A unit made here and still on its way goes by its local id, which the push
                // exchanges once the unit has reached the server: without it the server would
                // keep the line's factor but not which unit it was sold in.
                line.unitId = toJson(*item.unitId);
                plan.unresolvedLine = true;
            }
        }

        const QString warehouse = nonEmpty(item.warehouseId);
        if (!warehouse.isEmpty()) {
            auto resolve = OrderService::_resolveLineWarehouseFk(db, warehouse);
            const Json reference = co_await resolve;
            if (!reference.is_null()) {
                line.warehouseId = reference;
                if (reference.is_string())
                    plan.unresolvedWarehouse = true;
            }
        }
        plan.lines.push_back(std::move(line));
    }

    // 9. The device's warehouse.
    try {
        if (!in.deviceWarehouseId.isEmpty()) {
            auto read = firstRow(db,
                                 QStringLiteral("SELECT server_id FROM warehouses WHERE id = ? AND deleted_at IS NULL AND is_active = 1"),
                                 {in.deviceWarehouseId});
            const std::optional<QueryRow> row = co_await read;
            if (row) {
                plan.stockWarehouse = in.deviceWarehouseId;
                const QString serverId = row->readNullable<QString>(u"server_id").value_or(QString());
                if (!serverId.isEmpty())
                    plan.deviceWarehouse = idReference(serverId);
                else
                    plan.deviceWarehouseLocalId = in.deviceWarehouseId;
            }
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("device warehouse resolve failed (non-fatal): ") + QString::fromUtf8(e.what()));
    }

    co_return plan;
}

// The stock step of the transaction for one line. A sale the server has accepted is stored
// whatever the stock says now: the server holds it, and a device that refused it would miss a sale
// that every other device and the server's books show.
QCoro::Task<std::optional<QString>> takeStock(Transaction tx, bool accepted, QDateTime saleTime, CartItem item,
                                              QString warehouse)
{
    const double base = item.baseQuantity();
    const QString product = item.productId;
    int changed = 0;
    if (item.variantId) {
        auto update = tx.customUpdate(
            accepted ? QStringLiteral("UPDATE product_variants SET quantity = quantity - ? WHERE id = ?")
                     : QStringLiteral("UPDATE product_variants SET quantity = quantity - ? WHERE id = ? AND quantity >= ?"),
            accepted ? SqlArgs{base, *item.variantId} : SqlArgs{base, *item.variantId, base}, {"product_variants"});
        changed = co_await update;
        auto total = tx.customUpdate(
            QStringLiteral("UPDATE products SET quantity = (SELECT COALESCE(SUM(quantity), 0) FROM product_variants "
                           "WHERE product_id = ? AND active = 1) WHERE id = ?"),
            {product, product}, {"products"});
        co_await total;
    } else {
        auto update = tx.customUpdate(
            accepted ? QStringLiteral("UPDATE products SET quantity = quantity - ? WHERE id = ?")
                     : QStringLiteral("UPDATE products SET quantity = quantity - ? WHERE id = ? AND quantity >= ?"),
            accepted ? SqlArgs{base, product} : SqlArgs{base, product, base}, {"products"});
        changed = co_await update;
    }
    std::optional<QString> warning;
    if (changed == 0) {
        if (!accepted)
            throw InsufficientStockException(item.productName, 0.0, item.quantity);
        warning = QStringLiteral("No stock row for ") + item.displayName()
                  + QStringLiteral("; the sale the server accepted is stored without taking stock");
    }
    if (!warehouse.isEmpty()) {
        auto decrement = OrderService::_decrementWarehouseStock(tx, product, item.variantId, warehouse, base, saleTime);
        co_await decrement;
    }
    co_return warning;
}

QCoro::Task<QStringList> storeSale(Transaction tx, SaleRecord sale)
{
    QStringList warnings;
    // Read again unless read in this transaction: the stock may have changed while the server
    // was asked.
    const std::vector<CartItem> recheck = sale.stockChecked ? std::vector<CartItem>{} : sale.cart.items;
    for (const CartItem &item : recheck) {
        auto read = availableStock(tx, item);
        const double available = co_await read;
        const double base = item.baseQuantity();
        if (available < base) {
            const double have = std::max(available, 0.0);
            if (!sale.accepted)
                throw InsufficientStockException(item.displayName(), have, base);
            const QString warning = QStringLiteral("Stock of ") + item.displayName() + QStringLiteral(" is short (have ")
                                    + dbText(have) + QStringLiteral(", need ") + dbText(base)
                                    + QStringLiteral("); the sale the server accepted is stored anyway");
            log(QStringLiteral("WARNING — ") + warning);
            warnings.append(warning);
        }
    }

    // The numbers of a sale the server lacks commit with it, so the sale commits once.
    if (sale.takeOrderNumber) {
        auto take = takeNumber(tx, QStringLiteral("order"), sale.id, sale.numberTime);
        const std::optional<QString> number = co_await take;
        if (!number)
            throw NumbersNeeded{};
        sale.reservedNumber = reservedNumberOf(*number);
    }
    if (sale.voucher && sale.voucher->number.isEmpty()) {
        auto take = takeNumber(tx, QStringLiteral("voucher"), sale.voucher->type, sale.numberTime);
        const std::optional<QString> number = co_await take;
        if (!number)
            throw NumbersNeeded{};
        sale.voucher->number = *number;
    }
    if (sale.queue && !sale.queuedPayload) {
        Json payload = payloadOf(sale);
        if (logging())
            log(QStringLiteral("payload = ") + toJsonText(payload));
        sale.queuedPayload = queuedCopyOf(sale, std::move(payload));
    }

    const OrdersCompanion order = OrdersCompanion::insert(
        sale.id, sale.total.toDouble(),
        {.serverId = sale.serverId,
         .totalTax = sale.cart.totalTax().toDouble(),
         .totalDiscount = sale.cart.totalDiscount().toDouble(),
         .orderStatus = QStringLiteral("completed"),
         .paymentMethod = sale.paymentMethod,
         .customerId = sale.customerId,
         .couponCode = sale.couponCode,
         .couponDiscount = 0.0,
         .paidAmount = sale.paid.toDouble(),
         .source = QStringLiteral("pos"),
         .currencyId = sale.currencyId,
         .exchangeRate = sale.exchangeRate,
         .synced = sale.accepted,
         .createdAt = sale.saleTime});
    const auto &orders = tableOf<OrdersTable>();
    auto insertOrder = tx.into(orders).insert(order, {orders.idempotencyKey.set(sale.idempotencyKey)});
    co_await insertOrder;

    const auto &lines = tableOf<OrderItemsTable>();
    std::optional<QString> saleWarehouse;
    for (const CartItem &item : sale.cart.items) {
        const OrderItemsCompanion line = OrderItemsCompanion::insert(
            newUuidV4(), sale.id, item.productId, item.displayName(), item.quantity, item.unitPrice().toDouble(),
            {.variantId = item.variantId,
             .purchasePrice = item.purchasePrice.toDouble(),
             .tax = item.lineTax().toDouble(),
             .discount = item.lineDiscount().toDouble(),
             .unitId = item.unitId,
             .unitQuantity = item.quantity,
             .conversionFactor = item.conversionFactor != 1.0 ? std::optional<double>(item.conversionFactor) : std::nullopt});
        const QString warehouse = nonEmpty(item.warehouseId);
        SqlOnlyValues extra;
        if (!warehouse.isEmpty())
            extra.push_back(lines.warehouseId.set(warehouse));
        auto insertLine = tx.into(lines).insert(line, extra);
        co_await insertLine;
        QString stockWarehouse = warehouse;
        // A line that names no warehouse still leaves one: the server takes it from the sale's
        // warehouse, and a product whose warehouses no longer add up to its stock shows the wrong
        // figure in every warehouse's list. That warehouse is the same for every such line (the
        // sale writes no warehouse), so it is read once.
        if (stockWarehouse.isEmpty()) {
            // The device's warehouse found by this transaction's own reads stands as found.
            if (!saleWarehouse && sale.stockChecked && sale.stockWarehouse)
                saleWarehouse = *sale.stockWarehouse;
            if (!saleWarehouse) {
                auto where = stockWarehouseFor(tx, std::nullopt, sale.stockWarehouse);
                const std::optional<QString> found = co_await where;
                saleWarehouse = found.value_or(QString());
            }
            stockWarehouse = *saleWarehouse;
        }
        auto stock = takeStock(tx, sale.accepted, sale.saleTime, item, stockWarehouse);
        const std::optional<QString> warning = co_await stock;
        if (warning) {
            log(QStringLiteral("WARNING — ") + *warning);
            warnings.append(*warning);
        }
    }

    // In the order's own transaction: an order stored without its entry would never reach the
    // server, and one whose entry failed after it was stored would be reported as a failed sale
    // while it sits on the device, so the cashier would sell it twice.
    if (sale.queuedPayload) {
        SyncEnqueueOptions options;
        options.idempotencyKey = sale.idempotencyKey;
        options.priority = 0;
        auto enqueue = sale.queue->enqueue(tx, QStringLiteral("order"), sale.id, QString(SyncOperation::create),
                                           *sale.queuedPayload, kEndpoint, QStringLiteral("POST"), options);
        co_await enqueue;
    }

    // In the order's transaction too, so a sale is never stored without its accounting (a process
    // that died between the two would leave the till's takings unbooked for good). A voucher that
    // cannot be written costs the sale nothing but a warning: the transaction is given up and
    // done again without it (see storeWithoutFailedVoucher), which spares every sale a savepoint.
    if (sale.voucher) {
        std::optional<QString> failure;
        try {
            auto book = VoucherRepository::writeApproved(tx, *sale.voucher);
            co_await book;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (failure)
            throw VoucherNotWritten{*failure};
    }
    if (sale.followUp) {
        auto more = sale.followUp->write(tx, sale.id);
        co_await more;
    }
    co_return warnings;
}

// The sale's transaction on the executor; when its voucher cannot be written, once more without it,
// the failure a warning of the sale. Inside a job both attempts are that job's.
QCoro::Task<QStringList> storeWithoutFailedVoucher(QueryExecutor ex, SaleRecord sale)
{
    QStringList warnings;
    for (;;) {
        std::optional<QString> voucherFailure;
        try {
            auto store = ex.transaction("OrderService.placeOrder", &storeSale, sale);
            warnings += co_await store;
        } catch (const VoucherNotWritten &e) {
            voucherFailure = e.error;
        }
        if (!voucherFailure)
            break;
        log(QStringLiteral("voucher creation failed (non-fatal): ") + *voucherFailure);
        warnings.append(QStringLiteral("The sale's local voucher was not booked: ") + *voucherFailure);
        sale.voucher.reset();
    }
    co_return warnings;
}

// What the tables said, into the sale and its payload's lines.
void applyPlan(SaleRecord &sale, const SalePlan &plan)
{
    sale.userId = plan.userId;
    sale.cashType = plan.cashType;
    sale.cashLocalId = plan.cashLocalId;
    sale.currencyId = plan.currencyId;
    sale.exchangeRate = plan.exchangeRate;
    sale.stampedCurrency = plan.stampedCurrency;
    sale.deviceWarehouse = plan.deviceWarehouse;
    sale.deviceWarehouseLocalId = plan.deviceWarehouseLocalId;
    sale.stockWarehouse = plan.stockWarehouse;
    sale.lines = Json::array();
    for (const LinePlan &line : plan.lines)
        sale.lines.push_back(line.assembled());
}

// A sale that will not be sent: its reads, its numbers and its writes in one transaction, all in
// one database job.
struct SaleAtOnce {
    bool stored = false;
    std::optional<SalePlan> plan; // not stored: what was read, for the road that asks the server
    QStringList warnings;
};

// The transaction's body. The reads decide what is written, so they run inside it: the stock it
// checks is the stock it takes, with no transaction of their own begun and ended around each.
QCoro::Task<SaleAtOnce> readAndStoreSale(Transaction tx, SaleInput in, SaleRecord sale, QDateTime voucherCreatedAt,
                                         bool numberPool, bool withVoucher)
{
    SaleAtOnce out;
    auto prepare = prepareSale(tx, in);
    SalePlan plan = co_await prepare;
    for (const LinePlan &line : plan.lines) {
        if (line.askServerForVariant) {
            // Nothing written: the transaction ends empty and the longer road takes the plan.
            out.plan = std::move(plan);
            co_return out;
        }
    }
    applyPlan(sale, plan);
    if (logging())
        log(QStringLiteral("OFFLINE — queuing for later"));
    if (numberPool)
        sale.takeOrderNumber = true;
    else
        log(QStringLiteral("pool empty, letting server assign order_id"));
    if (withVoucher) {
        try {
            if (plan.rolesError)
                throw DatabaseException(*plan.rolesError);
            const VoucherRepository::ApprovedVoucherRules rules{plan.voucherScale, voucherCreatedAt};
            sale.voucher = OrderService::_preparePosVoucher(rules, plan.roles, sale.cart.items, sale.customerId, sale.id,
                                                            sale.paymentMethod, sale.total, sale.paid, sale.cart.totalTax());
            // The plan was read in this very transaction.
            if (sale.voucher)
                sale.voucher->scaleInTransaction = plan.voucherScale;
        } catch (const std::exception &e) {
            const QString error = QString::fromUtf8(e.what());
            log(QStringLiteral("voucher creation failed (non-fatal): ") + error);
            out.warnings.append(QStringLiteral("The sale's local voucher was not booked: ") + error);
        }
    }
    sale.stockChecked = true;
    auto store = storeSale(tx, std::move(sale));
    out.warnings += co_await store;
    out.stored = true;
    co_return out;
}

// A voucher that cannot be written costs the sale nothing but a warning: the transaction is given
// up and done again without it, which spares every sale a savepoint.
QCoro::Task<SaleAtOnce> recordSaleAtOnce(QueryExecutor ex, SaleInput in, SaleRecord sale, QDateTime voucherCreatedAt,
                                         bool numberPool)
{
    QStringList voucherWarnings;
    bool withVoucher = true;
    for (;;) {
        std::optional<QString> voucherFailure;
        std::optional<SaleAtOnce> out;
        try {
            auto record = ex.transaction("OrderService.placeOrder", &readAndStoreSale, in, sale, voucherCreatedAt,
                                         numberPool, withVoucher);
            out = co_await record;
        } catch (const VoucherNotWritten &e) {
            voucherFailure = e.error;
        }
        if (out) {
            out->warnings = voucherWarnings + out->warnings;
            co_return std::move(*out);
        }
        log(QStringLiteral("voucher creation failed (non-fatal): ") + *voucherFailure);
        voucherWarnings.append(QStringLiteral("The sale's local voucher was not booked: ") + *voucherFailure);
        withVoucher = false;
    }
}

} // namespace

// ---- exceptions ----

SyncRequiredException::SyncRequiredException(QStringList productNames)
    : std::runtime_error(
          QString(QStringLiteral("Please sync data before placing orders. Unsynced: ") + productNames.join(QStringLiteral(", ")))
              .toStdString())
    , _names(std::move(productNames))
{
}

InsufficientStockException::InsufficientStockException(QString productName, double available, double requested)
    : std::runtime_error(QString(QStringLiteral("Insufficient stock for ") + productName + QStringLiteral(" (available: ")
                                 + dbText(available) + QStringLiteral(", requested: ") + dbText(requested)
                                 + QStringLiteral(")"))
                             .toStdString())
    , _name(std::move(productName))
    , _available(available)
    , _requested(requested)
{
}

ServerRejectionException::ServerRejectionException(int statusCode, QString message)
    : std::runtime_error(QString(QStringLiteral("Server rejected order (") + QString::number(statusCode)
                                 + QStringLiteral("): ") + message)
                             .toStdString())
    , _status(statusCode)
    , _message(std::move(message))
{
}

McTenderException::McTenderException(QString message)
    : std::runtime_error(QString(QStringLiteral("Exception: ") + message).toStdString())
    , _message(std::move(message))
{
}

MissingCurrencyCashAccountException::MissingCurrencyCashAccountException(QString currencyCode)
    : std::runtime_error(QString(QStringLiteral("لا يوجد صندوق نقدي لعملة ") + currencyCode
                                 + QStringLiteral(" — أنشئ حساباً نقدياً مرتبطاً بها أولاً"))
                             .toStdString())
    , _code(std::move(currencyCode))
{
}

// ---- the service ----

OrderService::OrderService(Sources sources) : _sources(std::move(sources)) {}

std::optional<QString> OrderService::_extractErrorMessage(const Json &body)
{
    if (body.is_null())
        return std::nullopt;
    if (body.is_string())
        return QString::fromStdString(body.get<std::string>());
    if (body.is_object()) {
        for (const char *key : {"message", "error"}) {
            const auto it = body.find(key);
            if (it != body.end() && !it->is_null())
                return jsonText(*it);
        }
    }
    return QString::fromStdString(body.dump());
}

QCoro::Task<Json> OrderService::_resolveLineWarehouseFk(QueryExecutor db, QString warehouseLocalId)
{
    if (warehouseLocalId.isEmpty())
        co_return Json();
    auto read = firstRow(db, QStringLiteral("SELECT server_id FROM warehouses WHERE id = ? AND deleted_at IS NULL"),
                         {warehouseLocalId});
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return Json();
    const QString serverId = row->readNullable<QString>(u"server_id").value_or(QString());
    if (serverId.isEmpty())
        co_return toJson(warehouseLocalId);
    co_return idReference(serverId);
}

QCoro::Task<void> OrderService::_decrementWarehouseStock(QueryExecutor db, QString productId,
                                                         std::optional<QString> variantId, QString warehouseId,
                                                         double baseQuantity, QDateTime now)
{
    if (baseQuantity == 0.0)
        co_return;
    auto read = firstRow(db,
                         QStringLiteral("SELECT id, quantity FROM warehouse_stocks WHERE warehouse_id = ? AND product_id = ? "
                                        "AND variant_id IS ? LIMIT 1"),
                         {warehouseId, productId, SqlValue(variantId)});
    const std::optional<QueryRow> row = co_await read;
    const auto &stocks = tableOf<WarehouseStocksTable>();
    if (!row) {
        const WarehouseStocksCompanion fresh = WarehouseStocksCompanion::insert(
            newUuidV4(), warehouseId, productId,
            {.variantId = variantId, .quantity = -baseQuantity, .synced = false, .updatedAt = now});
        auto insert = db.into(stocks).insert(fresh);
        co_await insert;
        co_return;
    }
    auto update = db.update(stocks);
    update.where(stocks.id.equals(row->read<QString>(u"id")));
    const WarehouseStocksCompanion change{.quantity = row->readNullable<double>(u"quantity").value_or(0.0) - baseQuantity,
                                          .synced = false,
                                          .updatedAt = now};
    auto write = update.write(change);
    co_await write;
}

QCoro::Task<PlacedOrder> OrderService::placeOrder(CartState cart, Money paid, std::optional<QString> tenderCurrencyLocalId)
{
    auto place = _placeOrder(std::move(cart), paid, std::move(tenderCurrencyLocalId), nullptr);
    co_return co_await place;
}

QCoro::Task<PlacedOrder> OrderService::_placeOrder(CartState cart, Money paid, std::optional<QString> tenderCurrencyLocalId,
                                                   std::shared_ptr<SaleFollowUp> followUp)
{
    // 1. The values of the whole call.
    std::shared_ptr<AppDatabase> db = _sources.database();
    std::shared_ptr<Clock> clock = _sources.clock();
    SaleRecord sale;
    sale.id = newUuidV4();
    sale.idempotencyKey = newUuidV4();
    sale.saleTime = clock->now();
    sale.numberTime = sale.saleTime;
    sale.cart = cart;
    sale.paymentMethod = paymentMethodWireValue(_sources.paymentMethod());
    sale.customerId = _sources.customerId();
    const QString coupon = _sources.couponCode();
    if (!coupon.isEmpty())
        sale.couponCode = coupon;
    // A coupon code is only passed on: the device takes nothing off for it.
    sale.total = cart.grandTotal();
    sale.paid = paid.rounded(cart.scale);
    if (logging())
        log(QStringLiteral("placeOrder called, ") + QString::number(cart.items.size()) + QStringLiteral(" items"));

    // What the database job reads with, fixed here: it runs on the database thread.
    std::shared_ptr<HttpClient> client = _sources.client();
    std::shared_ptr<ConnectivityMonitor> connectivity = _sources.connectivity();
    std::shared_ptr<NumberPoolService> pool = _sources.numberPool();
    std::shared_ptr<VoucherRepository> vouchers = _sources.vouchers();
    const bool online = connectivity && connectivity->isOnline();
    SaleInput input;
    input.cart = cart;
    input.customerId = sale.customerId;
    input.canAskServer = client != nullptr;
    try {
        input.currencyCandidate = tenderCurrencyLocalId;
        if (!input.currencyCandidate) {
            const std::optional<CurrencyItem> display = _sources.displayCurrency();
            if (display)
                input.currencyCandidate = display->id;
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("currency stamp skipped: ") + QString::fromUtf8(e.what()));
        input.currencyCandidate.reset();
    }
    try {
        input.deviceWarehouseId = nonEmpty(_sources.deviceWarehouseId());
    } catch (const std::exception &e) {
        log(QStringLiteral("device warehouse resolve failed (non-fatal): ") + QString::fromUtf8(e.what()));
    }

    PlacedOrder placed;
    placed.id = sale.id;

    // A sale that cannot be sent is recorded in one database job: what it reads, its numbers and
    // what it writes, in one transaction; only a variant the server must name sends it on the
    // longer road below, with what the job read.
    std::optional<SalePlan> plan;
    bool numbersFromService = false;
    if (!followUp && !(online && client)) {
        sale.queue = _sources.queue();
        std::optional<SaleAtOnce> atOnce;
        try {
            auto record = db->job("OrderService.placeOrder", &recordSaleAtOnce, input, sale,
                                  clock->now(), pool != nullptr);
            atOnce = co_await record;
        } catch (const NumbersNeeded &) {
            numbersFromService = true;
        }
        if (atOnce && atOnce->stored) {
            placed.warnings = atOnce->warnings;
            if (logging()) {
                log(QStringLiteral("local DB saved, synced=false"));
                log(QStringLiteral("queued for sync (idempotency_key=") + sale.idempotencyKey + QStringLiteral(")"));
            }
            co_return placed;
        }
        if (atOnce)
            plan = std::move(atOnce->plan);
        sale.queue.reset();
    }

    // 2. to 9. What the sale reads, in one database job; only the number and a variant only the
    // server can name wait for it. These reads stay outside the write transaction: the request to
    // the server comes between, and no transaction is held open across the network (the write
    // transaction reads the stock again).
    if (!plan) {
        auto prepare = db->job("OrderService.prepare", &prepareSale, input);
        plan = co_await prepare;
    }

    // 7.4. A variant the device cannot name, asked of the server.
    for (size_t i = 0; i < plan->lines.size(); ++i) {
        LinePlan &line = plan->lines[i];
        if (!line.askServerForVariant)
            continue;
        const CartItem &item = cart.items[i];
        const QString variantName = item.variantName.value_or(QString());
        QString variantServerId;
        try {
            // The id as one path segment: a '?', '#' or '/' in it would otherwise cut it short
            // and ask about another product, or another endpoint.
            auto request = client->get(QStringLiteral("/product-variant/by-product/")
                                       + QString::fromLatin1(QUrl::toPercentEncoding(plan->productServerIds[i])));
            const HttpResponse answer = co_await request;
            Json list = answer.data;
            if (list.is_object())
                list = list.value("variants", Json::array());
            if (list.is_array()) {
                for (const Json &v : list) {
                    if (!v.is_object())
                        continue;
                    const QString name = v.contains("name") && !v["name"].is_null() ? jsonText(v["name"]) : QString();
                    if (name != variantName)
                        continue;
                    if (v.contains("id") && !v["id"].is_null()) {
                        variantServerId = jsonText(v["id"]);
                        auto save = db->customUpdate(QStringLiteral("UPDATE product_variants SET server_id = ? WHERE id = ?"),
                                                     {variantServerId, *item.variantId}, {"product_variants"});
                        co_await save;
                        log(QStringLiteral("variant step4(api)=") + variantServerId + QStringLiteral(" — saved to DB"));
                    }
                    break;
                }
            }
        } catch (const std::exception &e) {
            log(QStringLiteral("variant API lookup failed: ") + QString::fromUtf8(e.what()));
        }
        if (!variantServerId.isEmpty()) {
            line.variantId = idReference(variantServerId);
            log(QStringLiteral("variant_id=") + variantServerId
                + (line.variantId->is_number_integer() ? QStringLiteral(" (int)") : QStringLiteral(" (String)")));
        } else if (line.localVariant) {
            line.variantId = toJson(*line.localVariant);
            plan->unresolvedLine = true;
        } else {
            log(QStringLiteral("CRITICAL — variant \"") + variantName + QStringLiteral("\" has no serverId after 4 steps!"));
        }
    }
    applyPlan(sale, *plan);

    // From the request to the sale's local write the server's stock already holds the sale while
    // the device's does not: a pull meanwhile leaves these products' stock alone.
    StockInFlight::Claim inFlight;

    // 11. The direct request.
    if (online && plan->unsynced.isEmpty() && !plan->stampedCurrency.is_string() && !plan->unresolvedWarehouse && !plan->unresolvedLine
        && client) {
        QStringList sold;
        for (const CartItem &item : cart.items) {
            sold << item.productId;
            if (item.variantId)
                sold << *item.variantId;
        }
        // And the sale itself, by the key the server keeps: the order pull leaves the server's
        // copy until this one is stored, or it would store the sale a second time beside it.
        sold << sale.idempotencyKey;
        inFlight = db->stockInFlight().claim(std::move(sold));
        // 8. The number, which the server may take as the order's: taken before the request, so it
        // stays used whatever the server answers.
        auto reserve = _reservedNumber(pool, sale.id);
        sale.reservedNumber = co_await reserve;
        // 10.
        const Json payload = payloadOf(sale);
        if (logging())
            log(QStringLiteral("payload = ") + toJsonText(payload));

        log(QStringLiteral("POST ") + client->baseUrl() + kEndpoint);
        auto token = CancelToken::create();
        const Clock::CallId timer = clock->callAfter(kDirectTimeout, [token] {
            if (!token->isCancelled())
                token->cancel(QStringLiteral("POS timeout"));
        });
        HttpRequest request = HttpRequest::post(kEndpoint, payload);
        request.withHeader("Idempotency-Key", sale.idempotencyKey.toUtf8())
            .withHeader("X-Sync-Push", "true")
            .withCancelToken(token);
        std::optional<HttpResponse> answer;
        std::optional<HttpException> failure;
        try {
            auto send = client->send(request);
            answer = co_await send;
        } catch (const HttpException &e) {
            failure = e;
        } catch (...) {
            clock->cancelCall(timer);
            throw;
        }
        clock->cancelCall(timer);
        if (answer) {
            if (answer->statusCode <= 0 || answer->statusCode > 299) {
                log(QStringLiteral("FAILED ") + QString::number(answer->statusCode) + QStringLiteral(" => ")
                    + QString::fromUtf8(answer->rawBody));
            } else {
                sale.accepted = true;
                // Only a number or a text is the order's id; a member of another type is passed
                // over, so the row never keeps a wrong one (the pull matches it by its key).
                const Json &body = answer->data;
                const Json data = body.is_object() ? body.value("data", Json()) : Json();
                sale.serverId = PushLocalWrites::idAt(body, "order_id");
                if (!sale.serverId)
                    sale.serverId = PushLocalWrites::idAt(body, "id");
                if (!sale.serverId)
                    sale.serverId = PushLocalWrites::idAt(data, "id");
                if (!sale.serverId)
                    sale.serverId = PushLocalWrites::idAt(data, "order_id");
                log(QStringLiteral("SUCCESS ") + QString::number(answer->statusCode) + QStringLiteral(" serverId=")
                    + sale.serverId.value_or(QStringLiteral("null")));
            }
        } else {
            const int status = failure->statusCode();
            log(QStringLiteral("request failed, status ") + QString::number(status) + QStringLiteral(": ")
                + (failure->hasResponse() ? QString::fromUtf8(failure->response()->rawBody) : failure->message()));
            if (status >= 400 && status <= 499) {
                const std::optional<QString> message = _extractErrorMessage(failure->responseData());
                throw ServerRejectionException(status, message.value_or(QStringLiteral("Order rejected by server")));
            }
            // No network (no connection, or no answer within the 5 seconds): the voucher's number
            // must not wait on a reserve request that would only meet the same.
            if (failure->isConnectionFailure() || failure->kind() == HttpFailureKind::Cancelled) {
                if (pool)
                    pool->noteServerUnreachable();
            }
        }
        if (!sale.accepted)
            sale.queuedPayload = queuedCopyOf(sale, payload);
    } else {
        log(QStringLiteral("OFFLINE — queuing for later"));
        // 8. Not sent: the number commits with the sale, in its transaction.
        if (!pool) {
            log(QStringLiteral("pool empty, letting server assign order_id"));
        } else if (numbersFromService) {
            auto reserve = _reservedNumber(pool, sale.id);
            sale.reservedNumber = co_await reserve;
        } else {
            sale.takeOrderNumber = true;
        }
    }

    // 12. The order, its lines, their stock and, for a sale the server lacks, its queue entry and
    // its local voucher; and what the caller writes with them.
    if (followUp) {
        auto prepareFollowUp = followUp->prepare(sale.id);
        co_await prepareFollowUp;
        sale.followUp = followUp;
    }
    if (!sale.accepted)
        sale.queue = _sources.queue();
    placed.acceptedByServer = sale.accepted;

    // 14. The local voucher of a sale the server lacks; the sale is stored whatever becomes of it.
    if (sale.accepted) {
        log(QStringLiteral("ONLINE — skipping local voucher (server creates it)"));
    } else {
        try {
            if (plan->rolesError)
                throw DatabaseException(*plan->rolesError);
            const VoucherRepository::ApprovedVoucherRules rules{plan->voucherScale, clock->now()};
            sale.voucher = _preparePosVoucher(rules, plan->roles, cart.items, sale.customerId,
                                              sale.id, sale.paymentMethod, sale.total, sale.paid, cart.totalTax());
        } catch (const std::exception &e) {
            const QString error = QString::fromUtf8(e.what());
            log(QStringLiteral("voucher creation failed (non-fatal): ") + error);
            placed.warnings.append(QStringLiteral("The sale's local voucher was not booked: ") + error);
        }
        if (sale.voucher && numbersFromService) {
            auto numbering = vouchers->getNextVoucherNumber(sale.voucher->type);
            sale.voucher->number = co_await numbering;
        }
    }

    // One transaction, numbered from the pools on the device; when they cannot number it, once more
    // with the numbers of the number pool service.
    sale.numberTime = clock->now();
    for (;;) {
        bool numbered = true;
        try {
            auto store = db->job("OrderService.placeOrder", &storeWithoutFailedVoucher, sale);
            placed.warnings += co_await store;
        } catch (const NumbersNeeded &) {
            numbered = false;
        }
        if (numbered)
            break;
        if (sale.takeOrderNumber) {
            auto reserve = _reservedNumber(pool, sale.id);
            sale.reservedNumber = co_await reserve;
            sale.takeOrderNumber = false;
        }
        if (sale.voucher && sale.voucher->number.isEmpty()) {
            auto numbering = vouchers->getNextVoucherNumber(sale.voucher->type);
            sale.voucher->number = co_await numbering;
        }
    }
    log(QStringLiteral("local DB saved, synced=") + (sale.accepted ? QStringLiteral("true") : QStringLiteral("false")));
    if (sale.queue)
        log(QStringLiteral("queued for sync (idempotency_key=") + sale.idempotencyKey + QStringLiteral(")"));

    co_return placed;
}

QCoro::Task<std::optional<qint64>> OrderService::_reservedNumber(std::shared_ptr<NumberPoolService> pool, QString orderId)
{
    std::optional<qint64> reserved;
    try {
        if (!pool)
            throw NumberPoolEmptyException(QStringLiteral("order"));
        auto issue = pool->getNumberAndTag(QStringLiteral("order"), orderId);
        const QString number = co_await issue;
        reserved = reservedNumberOf(number);
    } catch (const NumberPoolEmptyException &) {
        log(QStringLiteral("pool empty, letting server assign order_id"));
    } catch (const std::exception &e) {
        log(QStringLiteral("number pool error (non-fatal): ") + QString::fromUtf8(e.what()));
    }
    co_return reserved;
}

std::optional<PreparedVoucher> OrderService::_preparePosVoucher(const VoucherRepository::ApprovedVoucherRules &rules,
                                                                const std::map<QString, Account> &roles,
                                                                std::vector<CartItem> items,
                                                                std::optional<QString> customerId, QString orderId,
                                                                QString paymentMethod, Money total, Money paid, Money tax)
{
    if (!total.isPositive())
        return std::nullopt;
    const auto role = [&roles](const QString &key) -> std::optional<Account> {
        const auto it = roles.find(key);
        if (it == roles.end())
            return std::nullopt;
        return it->second;
    };
    QStringList paymentKeys;
    if (paymentMethod == QLatin1String("bank_transfer"))
        paymentKeys = {AccountRole::mainBank, AccountRole::bank, AccountRole::mainCash};
    else if (paymentMethod == QLatin1String("card"))
        paymentKeys = {AccountRole::card, AccountRole::mainBank, AccountRole::bank, AccountRole::mainCash};
    else
        paymentKeys = {AccountRole::mainCash};
    std::optional<Account> payment;
    for (const QString &key : paymentKeys) {
        payment = role(key);
        if (payment)
            break;
    }
    const std::optional<Account> revenue = role(AccountRole::salesRevenue);
    const std::optional<Account> receivable = role(AccountRole::accountsReceivable);
    const std::optional<Account> cogs = role(AccountRole::cogs);
    const std::optional<Account> inventory = role(AccountRole::inventory);
    const std::optional<Account> vat = role(AccountRole::vatOutput);
    if (!payment || !revenue) {
        log(QStringLiteral("Cannot create voucher — missing default accounts"));
        return std::nullopt;
    }

    const QString shortId = orderId.left(8);
    const QString saleText = QStringLiteral("POS Sale #") + shortId;
    const Money zero = Money::zero(total.scale());
    const Money paidApplied = std::clamp(paid, zero, total);
    const Money remaining = total - paidApplied;
    const Money taxApplied = tax.isPositive() && tax < total && vat ? tax : zero;
    Money cost = zero;
    for (const CartItem &item : items)
        cost += item.lineCost();

    // Every line is money, so the voucher's debits equal its credits to the minor unit.
    std::vector<VoucherItemInput> lines;
    const auto add = [&lines](const Account &account, Money debit, Money credit, QString description) {
        lines.push_back(VoucherItemInput{account.id, account.name, debit, credit, std::move(description)});
    };
    if (paidApplied.isPositive())
        add(*payment, paidApplied, zero, saleText);
    if (remaining.isPositive() && receivable)
        add(*receivable, remaining, zero, saleText + QStringLiteral(" - Receivable"));
    add(*revenue, zero, total - taxApplied, saleText);
    if (taxApplied.isPositive())
        add(*vat, zero, taxApplied, QStringLiteral("VAT Output - ") + saleText);
    if (cost.isPositive() && cogs && inventory) {
        add(*cogs, cost, zero, QStringLiteral("COGS - ") + saleText);
        add(*inventory, zero, cost, QStringLiteral("Inventory - ") + saleText);
    }

    // Numbered in the sale's transaction, which books it.
    PreparedVoucher voucher = VoucherRepository::prepareApprovedUnnumbered(rules, customerId, saleText, std::move(lines),
                                                                           VoucherType::receipt, rules.createdAt,
                                                                           total, VoucherLinks{.orderId = orderId});
    if (logging())
        log(QStringLiteral("local placeholder voucher ") + voucher.id + QStringLiteral(" for POS sale ") + orderId
            + QStringLiteral(" (paid=") + dbText(paidApplied.toDouble()) + QStringLiteral(", remaining=")
            + dbText(remaining.toDouble()) + QStringLiteral(", tax=") + dbText(taxApplied.toDouble())
            + QStringLiteral(", cogs=") + dbText(cost.toDouble()) + QStringLiteral(")"));
    return voucher;
}

// ---- the multi-currency tender ----

namespace {

const QString kMcComponent = QStringLiteral("OrderService(MC)");
const QString kMcEndpoint = QStringLiteral("/vouchers/multi-currency-receipt");

void mcLog(const QString &message)
{
    debugLog(kMcComponent, message);
}

// A record as the receipt names it: its server id, trimmed, while it has one (a number when it
// reads as one), else its local id, which the sync engine replaces before it sends the entry.
Json fkOf(const std::optional<QString> &serverId, const QString &localId)
{
    const QString trimmed = serverId.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        return idReference(trimmed);
    return toJson(localId);
}

// One currency of the tender, with what the receipt needs of it.
struct TenderCurrency {
    Currency currency;
    double rate = 1.0;
    Account cashAccount;

    // A tender amount in the currency's own decimals.
    Money amountOf(Money amount) const { return amount.rounded(Money::scaleFor(currency.decimalPlaces)); }
};

QCoro::Task<std::optional<Currency>> currencyRow(std::shared_ptr<AppDatabase> db, SqlExpression condition)
{
    auto &currencies = db->currencies();
    auto query = db->select(currencies);
    query.where(condition).limit(1);
    auto read = query.getSingleOrNull();
    co_return co_await read;
}

// By local id, then by code: a tender line made before a pull replaced the currency's local id
// still finds it.
QCoro::Task<Currency> currencyOf(std::shared_ptr<AppDatabase> db, McTenderLine line)
{
    auto byId = currencyRow(db, db->currencies().id.equals(line.currencyId));
    std::optional<Currency> found = co_await byId;
    const QString code = line.currencyCode.trimmed().toUpper();
    if (!found && !code.isEmpty()) {
        auto byCode = currencyRow(db, db->currencies().currencyCode.equals(code));
        found = co_await byCode;
    }
    if (!found)
        throw McTenderException(QStringLiteral("عملة غير معروفة: ") + line.currencyId);
    co_return std::move(*found);
}

QCoro::Task<TenderCurrency> resolveTenderCurrency(std::shared_ptr<AppDatabase> db,
                                                  std::shared_ptr<AccountRepository> accounts, McTenderLine line)
{
    auto find = currencyOf(db, line);
    Currency found = co_await find;
    TenderCurrency tender;
    tender.currency = std::move(found);
    tender.rate = tender.currency.isBase ? 1.0 : tender.currency.exchangeRate;
    if (!(std::isfinite(tender.rate) && tender.rate > 0.0))
        throw McTenderException(QStringLiteral("سعر صرف غير صالح لعملة ") + tender.currency.currencyCode);
    std::optional<Account> cash;
    if (tender.currency.isBase) {
        auto main = accounts->getDefaultAccount(AccountRole::mainCash);
        cash = co_await main;
    } else {
        auto ensure = accounts->ensureCurrencyCashAccount(tender.currency.currencyCode, tender.currency.id);
        cash = co_await ensure;
    }
    if (!cash)
        throw MissingCurrencyCashAccountException(tender.currency.currencyCode);
    tender.cashAccount = std::move(*cash);
    co_return tender;
}

// The payment of a multi-currency sale: its local mirror voucher and its queued receipt, written
// in the sale's transaction.
class McReceipt final : public SaleFollowUp {
public:
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<AccountRepository> accounts;
    std::shared_ptr<VoucherRepository> vouchers;
    std::shared_ptr<SyncQueueDao> queue;
    std::shared_ptr<Clock> clock;
    QString customerId;
    std::vector<McTenderLine> tenders;
    std::vector<TenderCurrency> tenderCurrencies; // one per tender line
    std::optional<McChangeLine> change;
    std::optional<TenderCurrency> changeCurrency;
    McTenderMath math;
    QString idempotencyKey = newUuidV4();

    // What happened, for the caller.
    std::optional<QString> voucherId;
    QStringList warnings;

    QCoro::Task<void> prepare(QString orderId) override
    {
        try {
            auto buildVoucher = _prepareVoucher(orderId);
            co_await buildVoucher;
        } catch (...) {
            _voucherFailed(exceptionText(std::current_exception()));
        }

        Json contact = toJson(customerId);
        try {
            auto read = firstRow(*db, QStringLiteral("SELECT server_id FROM contacts WHERE id = ?"), {customerId});
            const std::optional<QueryRow> row = co_await read;
            if (row)
                contact = fkOf(row->readNullable<QString>(u"server_id"), customerId);
        } catch (...) {
            mcLog(QStringLiteral("customer lookup failed: ") + exceptionText(std::current_exception()));
        }

        Json lines = Json::array();
        for (size_t i = 0; i < tenders.size(); ++i) {
            const TenderCurrency &currency = tenderCurrencies[i];
            lines.push_back(Json{{"currency_id", fkOf(currency.currency.serverId, currency.currency.id)},
                                 {"amount", currency.amountOf(tenders[i].amount).toJson()},
                                 {"account_id", fkOf(currency.cashAccount.serverId, currency.cashAccount.id)}});
        }
        Json payload = Json::object();
        payload["contact_id"] = contact;
        payload["order_id"] = toJson(orderId);
        payload["lines"] = lines;
        if (change) {
            payload["change_lines"] = Json::array(
                {Json{{"currency_id", fkOf(changeCurrency->currency.serverId, changeCurrency->currency.id)},
                      {"amount", changeCurrency->amountOf(change->amount).toJson()},
                      {"account_id", fkOf(changeCurrency->cashAccount.serverId, changeCurrency->cashAccount.id)}}});
        }
        payload["idempotency_key"] = idempotencyKey.toStdString();
        payload["auto_approve"] = true;
        _payload = toJsonText(payload);
    }

    QCoro::Task<void> write(Transaction tx, QString orderId) override
    {
        if (_voucher) {
            // Its own savepoint: a voucher that cannot be written costs the sale nothing.
            try {
                auto book = tx.transaction("OrderService.mirrorVoucher", &VoucherRepository::writeApproved, *_voucher);
                co_await book;
                voucherId = _voucher->id;
            } catch (...) {
                _voucherFailed(exceptionText(std::current_exception()));
            }
        }
        SyncEnqueueOptions options;
        options.idempotencyKey = idempotencyKey;
        auto enqueue = queue->enqueue(tx, QStringLiteral("mc_receipt"), voucherId.value_or(orderId),
                                      QString(SyncOperation::create), _payload, kMcEndpoint, QStringLiteral("POST"),
                                      options);
        co_await enqueue;
        // The sale goes out unpaid and is booked on the customer's account, as the receipt is
        // what pays it; but the sale reads as paid by what the receipt brought, or a cashier
        // would collect it again.
        const Money paid = std::min(math.appliedBase(), math.totalBase);
        if (paid.isPositive()) {
            auto mark = tx.customUpdate(QStringLiteral("UPDATE orders SET paid_amount = ? WHERE id = ?"), {paid.toDouble(), orderId},
                                        TableSet{QStringLiteral("orders")});
            co_await mark;
        }
    }

private:
    QCoro::Task<void> _prepareVoucher(QString orderId)
    {
        auto find = accounts->getDefaultAccount(AccountRole::accountsReceivable);
        const std::optional<Account> receivable = co_await find;
        if (!receivable) {
            mcLog(QStringLiteral("no accounts_receivable default — skipping local mirror voucher"));
            co_return;
        }
        const QString shortId = orderId.left(8);
        const auto inCurrency = [](VoucherItemInput line, const TenderCurrency &currency, Money amount) {
            if (!currency.currency.isBase) {
                line.currencyId = currency.currency.id;
                line.exchangeRate = currency.rate;
                line.amountCurrency = amount;
            }
            return line;
        };
        const int scale = math.totalBase.scale();
        std::vector<VoucherItemInput> lines;
        for (size_t i = 0; i < tenders.size(); ++i) {
            const TenderCurrency &currency = tenderCurrencies[i];
            const QString description = QStringLiteral("MC Receipt ") + currency.currency.currencyCode
                                        + QStringLiteral(" #") + shortId;
            const Money amount = currency.amountOf(tenders[i].amount);
            lines.push_back(inCurrency({currency.cashAccount.id, currency.cashAccount.name,
                                        McTenderMath::baseValue(amount, currency.rate, scale), Money::zero(scale), description},
                                       currency, amount));
        }
        if (math.changeBase.isPositive()) {
            const QString description = QStringLiteral("MC Change ") + changeCurrency->currency.currencyCode
                                        + QStringLiteral(" #") + shortId;
            lines.push_back(inCurrency({changeCurrency->cashAccount.id, changeCurrency->cashAccount.name, Money::zero(scale),
                                        math.changeBase, description},
                                       *changeCurrency, -changeCurrency->amountOf(change->amount)));
        }
        const Money net = math.appliedBase();
        lines.push_back({receivable->id, receivable->name, Money::zero(scale), net,
                         QString(QStringLiteral("MC Receipt - AR #") + shortId)});

        auto prepare = vouchers->prepareApproved(customerId, QStringLiteral("قبض متعدد العملات #") + shortId,
                                                 std::move(lines), VoucherType::receipt, clock->now(), net,
                                                 VoucherLinks{.orderId = orderId});
        PreparedVoucher voucher = co_await prepare;
        voucher.idempotencyKey = idempotencyKey;
        _voucher = std::move(voucher);
    }

    void _voucherFailed(const QString &error)
    {
        _voucher.reset();
        mcLog(QStringLiteral("mirror voucher failed (non-fatal): ") + error);
        warnings.append(QStringLiteral("The multi-currency receipt's local voucher was not booked: ") + error);
    }

    std::optional<PreparedVoucher> _voucher;
    QString _payload;
};

} // namespace

QCoro::Task<PlacedOrder> OrderService::placeOrderMultiCurrency(CartState cart, std::optional<McChangeLine> change,
                                                               std::vector<McTenderLine> tenders)
{
    const auto positive = [](Money amount) { return amount.isPositive(); };
    if (tenders.empty())
        throw McTenderException(QStringLiteral("الدفع متعدد العملات يتطلب سطر دفع واحداً على الأقل"));
    for (const McTenderLine &line : tenders) {
        if (!positive(line.amount))
            throw McTenderException(QStringLiteral("مبلغ سطر الدفع يجب أن يكون أكبر من صفر"));
    }
    if (change && !positive(change->amount))
        change.reset();
    const QString customerId = nonEmpty(_sources.customerId());
    if (customerId.isEmpty())
        throw McTenderException(QStringLiteral("الدفع متعدد العملات يتطلب اختيار عميل"));

    auto receipt = std::make_shared<McReceipt>();
    receipt->db = _sources.database();
    receipt->accounts = _sources.accounts();
    receipt->vouchers = _sources.vouchers();
    receipt->queue = _sources.queue();
    receipt->clock = _sources.clock();
    receipt->customerId = customerId;
    std::vector<McTenderLeg> legs;
    for (const McTenderLine &line : tenders) {
        auto resolve = resolveTenderCurrency(receipt->db, receipt->accounts, line);
        TenderCurrency currency = co_await resolve;
        legs.push_back({currency.amountOf(line.amount), currency.rate});
        receipt->tenderCurrencies.push_back(std::move(currency));
    }
    if (!change) {
        // Cash handed back without a change row still leaves a cash box: unless the cashier names
        // another currency, it is the base currency's. Booking the whole tender instead would
        // overstate the cash boxes and the customer's payment by the change.
        const Money due = McTenderMath::compute(legs, std::nullopt, cart.grandTotal()).changeDueBase();
        if (due.isPositive()) {
            auto findBase = currencyRow(receipt->db, receipt->db->currencies().isBase.equals(true));
            const std::optional<Currency> base = co_await findBase;
            if (base)
                change = McChangeLine{base->id, base->currencyCode, due};
            else
                mcLog(QStringLiteral("no base currency for the change due of ") + due.toString());
        }
    }
    std::optional<McTenderLeg> changeLeg;
    if (change) {
        auto resolve = resolveTenderCurrency(receipt->db, receipt->accounts, *change);
        receipt->changeCurrency = co_await resolve;
        changeLeg = McTenderLeg{receipt->changeCurrency->amountOf(change->amount), receipt->changeCurrency->rate};
    }
    receipt->math = McTenderMath::compute(legs, changeLeg, cart.grandTotal());
    const Money net = receipt->math.appliedBase();
    if (!net.isPositive())
        throw McTenderException(QStringLiteral("صافي المقبوض يجب أن يكون أكبر من صفر بعد الفكة"));
    receipt->tenders = std::move(tenders);
    receipt->change = std::move(change);

    std::optional<QString> stamp;
    for (const TenderCurrency &currency : receipt->tenderCurrencies) {
        if (!currency.currency.isBase) {
            stamp = currency.currency.id;
            break;
        }
    }
    auto place = _placeOrder(std::move(cart), Money::zero(), std::move(stamp), receipt);
    PlacedOrder placed = co_await place;
    placed.warnings.append(receipt->warnings);
    mcLog(QStringLiteral("order ") + placed.id + QStringLiteral(" + mc_receipt queued (applied=") + dbText(net.toDouble())
          + QStringLiteral(", tendered=") + dbText(receipt->math.tenderedBase.toDouble()) + QStringLiteral(", change=")
          + dbText(receipt->math.changeBase.toDouble()) + QStringLiteral(", idem=") + receipt->idempotencyKey + QStringLiteral(")"));
    co_return placed;
}

QCoro::Task<CompletedSale> placeOrderWithReceipt(std::shared_ptr<OrderService> service, CartState cart, Money paid,
                                                 std::function<ReceiptData(const PlacedOrder &)> buildReceipt)
{
    auto completing = placeOrderWithReceipt(service->placeOrder(std::move(cart), paid), std::move(buildReceipt));
    co_return co_await completing;
}

QCoro::Task<CompletedSale> placeOrderWithReceipt(QCoro::Task<PlacedOrder> placing,
                                                 std::function<ReceiptData(const PlacedOrder &)> buildReceipt)
{
    CompletedSale sale;
    sale.order = co_await placing;
    try {
        sale.receipt = buildReceipt(sale.order);
    } catch (...) {
        sale.receiptError = exceptionText(std::current_exception());
        log(QStringLiteral("order ") + sale.order.id + QStringLiteral(" is stored; its receipt failed: ") + sale.receiptError);
    }
    co_return sale;
}

std::shared_ptr<OrderService> makeOrderService(Ref &ref)
{
    OrderService::Sources sources{
        .database = ref.reader(appDatabaseProvider),
        .queue = ref.reader(syncQueueDaoProvider),
        .numberPool = ref.reader(numberPoolServiceProvider),
        .client = ref.reader(tenantClientProvider),
        .connectivity = ref.reader(connectivityMonitorProvider),
        .clock = ref.reader(clockProvider),
        .accounts = ref.reader(accountRepositoryProvider),
        .vouchers = ref.reader(voucherRepositoryProvider),
        .paymentMethod = ref.reader(selectedPaymentProvider),
        .customerId = ref.reader(selectedCustomerIdProvider),
        .couponCode = ref.reader(couponCodeProvider),
        .displayCurrency = Reader<std::optional<CurrencyItem>>(
            [money = ref.reader(displayMoneyProvider)] { return money().displayCurrency(); }),
        .deviceWarehouseId = Reader<std::optional<QString>>([] {
            return PreferenceStore::instance().string(QStringLiteral("device_warehouse_id"));
        }),
    };
    return std::make_shared<OrderService>(std::move(sources));
}

} // namespace velmora
