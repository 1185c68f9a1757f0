// The sales orders and their lines. A sale made at the counter comes back through this pull and
// must be recognised as the local sale, never stored twice: by the server id its push wrote back,
// by its idempotency key, and, for a sale whose push never wrote its server id back, as the local
// order without server id of the same total made nearest to the server's order time, within an
// hour. The pull changes no stock and books no voucher: the sale did both when it was recorded.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/orders_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"

#include <cstdlib>
#include <vector>

namespace velmora {

namespace {

constexpr int kPageSize = 200;
constexpr qint64 kAdoptionWindowMs = 3600 * 1000;

// A local order without server id that a server order may turn out to be.
struct _UnlinkedOrder {
    QString localId;
    QDateTime createdAt;
    std::optional<QString> idempotencyKey;
};

// Built once before the first page: an order the device records while the pull runs is no
// candidate in this run.
struct OrderRunState {
    // By amount key, each list in the table's own order.
    QHash<QString, std::vector<_UnlinkedOrder>> unlinked;

    // A local order that found its server order some other way (its key, say) is no candidate any
    // more: a second server order of the same total would otherwise overwrite it.
    void drop(const QString &localId)
    {
        for (std::vector<_UnlinkedOrder> &list : unlinked)
            std::erase_if(list, [&localId](const _UnlinkedOrder &o) { return o.localId == localId; });
    }
};

// Totals that agree to the cent share a key: 49.999 and 50 both give "50.00".
QString amountKey(double amount)
{
    return QString::number(amount, 'f', 2);
}

QString orderServerId(const Json &row)
{
    for (const char *key : {"order_id", "id"}) {
        const auto it = row.find(key);
        if (it != row.end() && !it->is_null())
            return EntityPullService::_textForm(*it).value_or(QStringLiteral("null"));
    }
    return QStringLiteral("null");
}

std::optional<QString> orderTimestamp(const Json &row)
{
    for (const char *key : {"updated_at", "order_date", "created_at"}) {
        std::optional<QString> time = EntityPullService::_str(row, key);
        if (time && !time->isEmpty())
            return time;
    }
    return std::nullopt;
}

std::optional<double> firstNumber(const Json &row, const char *key, const char *otherKey)
{
    std::optional<double> value = EntityPullService::_double(row, key);
    return value ? value : EntityPullService::_double(row, otherKey);
}

std::optional<QString> firstText(const Json &row, const char *key, const char *otherKey)
{
    std::optional<QString> value = EntityPullService::_str(row, key);
    return value ? value : EntityPullService::_str(row, otherKey);
}

// The customer's local id, through the contact cache alone.
std::optional<QString> customerOf(const EntityPullService &service, const Json &row)
{
    const IdCache &contacts = service.idCache(IdCacheKind::Contact);
    const auto customer = row.find("customer");
    if (customer != row.end() && customer->is_object() && customer->contains("id") && !(*customer)["id"].is_null()) {
        const std::optional<QString> id = EntityPullService::_textForm((*customer)["id"]);
        const auto local = id ? contacts.constFind(*id) : contacts.constEnd();
        return local != contacts.constEnd() ? std::optional<QString>(*local) : std::nullopt;
    }
    const std::optional<QString> id = firstText(row, "customer_id", "user_id");
    if (!id || id->isEmpty() || *id == QLatin1String("0"))
        return std::nullopt;
    const auto local = contacts.constFind(*id);
    return local != contacts.constEnd() ? std::optional<QString>(*local) : std::nullopt;
}

// The server's order time; a text without a zone is local time.
std::optional<QDateTime> serverOrderTime(const Json &row)
{
    std::optional<QString> text = EntityPullService::_str(row, "order_date");
    if (!text)
        text = EntityPullService::_str(row, "created_at");
    if (!text)
        return std::nullopt;
    return EntityPullService::_parseDate(toJson(*text));
}

// The unlinked order of the same amount key created nearest to the server's time, less than an
// hour from it; on equal distance the one stored first. It leaves its list. An order sent under
// another idempotency key than the server's is another sale, whatever its total.
std::optional<QString> adoptUnlinked(OrderRunState &state, double amount, const QDateTime &orderTime,
                                     const std::optional<QString> &serverKey)
{
    const auto list = state.unlinked.find(amountKey(amount));
    if (list == state.unlinked.end())
        return std::nullopt;
    std::vector<_UnlinkedOrder> &candidates = *list;
    const qint64 at = orderTime.toMSecsSinceEpoch();
    std::optional<size_t> best;
    qint64 bestDistance = kAdoptionWindowMs;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const std::optional<QString> &key = candidates[i].idempotencyKey;
        if (serverKey && !serverKey->isEmpty() && key && !key->isEmpty() && *key != *serverKey)
            continue;
        const qint64 distance = std::llabs(candidates[i].createdAt.toMSecsSinceEpoch() - at);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;
    const QString localId = candidates[*best].localId;
    candidates.erase(candidates.begin() + qsizetype(*best));
    return localId;
}

QCoro::Task<void> prepareOrders(std::shared_ptr<DocumentPullRun> run, std::shared_ptr<OrderRunState> state)
{
    EntityPullService &service = run->service();
    std::shared_ptr<AppDatabase> db = service.db();
    // A sale the server refused is no candidate: adopting it would tie a later rollback to the
    // server's order.
    auto query = db->customSelect(QStringLiteral("SELECT id, order_amount, created_at, idempotency_key FROM orders "
                                                 "WHERE server_id IS NULL AND rejected_at IS NULL ORDER BY rowid"));
    auto read = query.get();
    const std::vector<QueryRow> unlinked = co_await read;
    for (const QueryRow &order : unlinked)
        state->unlinked[amountKey(order.readNullable<double>(u"order_amount").value_or(0.0))].push_back(
            _UnlinkedOrder{order.read<QString>(u"id"), order.readNullable<QDateTime>(u"created_at").value_or(QDateTime()),
                           order.readNullable<QString>(u"idempotency_key")});

    auto caches = run->fillCaches({IdCacheKind::Product, IdCacheKind::Variant, IdCacheKind::Contact, IdCacheKind::Warehouse});
    co_await caches;
}

// The lines of one order, when the server sent its list. Lines whose product the device does not
// hold are left out, and hold the cursor back when they name one; an order whose every line is
// left out keeps the lines it has.
QCoro::Task<void> writeOrderLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString orderId, QString serverId,
                                  Json row)
{
    const Json &details = row["order_details"];
    struct Resolved {
        const Json *line;
        QString productId;
    };
    std::vector<Resolved> resolved;
    int skipped = 0;
    bool unresolved = false;
    for (const Json &line : details) {
        if (!line.is_object())
            continue;
        const QString product = EntityPullService::_str(line, "product_id").value_or(QString());
        auto resolve = run->resolve(tx, IdCacheKind::Product, product, true);
        const std::optional<QString> local = co_await resolve;
        if (local) {
            resolved.push_back({&line, *local});
            continue;
        }
        ++skipped;
        if (!product.isEmpty())
            unresolved = true;
    }
    const std::optional<QString> timestamp = orderTimestamp(row);

    if (resolved.empty()) {
        auto keep = run->keepsLocalLines(tx, orderId, serverId, skipped,
                                         {QStringLiteral("order_broken_details:"), QStringLiteral("order"), QStringLiteral("details"),
                                          QStringLiteral("product_id empty"), QStringLiteral(" (further warnings for this order suppressed)")});
        if (co_await keep) {
            if (unresolved)
                run->holdBack(timestamp);
            co_return;
        }
    }

    // The names the lines carry now: a server that sends its lines without one must not leave a
    // reprint of the sale with blank items.
    QHash<QString, QString> keptNames; // product id | variant id → name
    {
        auto query = tx.customSelect(QStringLiteral("SELECT product_id, variant_id, product_name FROM order_items WHERE order_id = ?"),
                                     {orderId});
        auto read = query.get();
        const std::vector<QueryRow> current = co_await read;
        for (const QueryRow &kept : current) {
            const QString name = kept.readNullable<QString>(u"product_name").value_or(QString());
            const QString key = kept.readNullable<QString>(u"product_id").value_or(QString()) + QLatin1Char('|')
                                + kept.readNullable<QString>(u"variant_id").value_or(QString());
            if (!name.isEmpty() && !keptNames.contains(key))
                keptNames.insert(key, name);
        }
    }
    auto clear = run->deleteLines(tx, orderId);
    co_await clear;
    if (skipped > 0 && !resolved.empty())
        debugLog(QStringLiteral("DataSync"), QStringLiteral("order ") + serverId + QStringLiteral(" — skipped ")
                                                 + QString::number(skipped)
                                                 + QStringLiteral(" item(s) with empty product_id (server data issue)"));

    std::shared_ptr<AppDatabase> db = run->service().db();
    const OrderItemsTable &lines = db->orderItems();
    for (const Resolved &r : resolved) {
        const Json &line = *r.line;
        QString name = firstText(line, "name", "product_name").value_or(QString());
        auto resolveVariant = run->resolve(tx, IdCacheKind::Variant, EntityPullService::_str(line, "variant_id").value_or(QString()), true);
        const std::optional<QString> variant = co_await resolveVariant;
        bool named = false; // the name as the sale wrote it, variant and all
        if (name.isEmpty()) {
            const QString key = r.productId + QLatin1Char('|') + variant.value_or(QString());
            const auto kept = keptNames.constFind(key);
            if (kept != keptNames.constEnd()) {
                name = *kept;
                named = true;
            } else {
                auto query = tx.customSelect(QStringLiteral("SELECT name FROM products WHERE id = ?"), {r.productId});
                auto read = query.getSingleOrNull();
                const std::optional<QueryRow> product = co_await read;
                name = product ? product->readNullable<QString>(u"name").value_or(QString()) : QString();
            }
        }
        if (variant && !named) {
            auto query = tx.customSelect(QStringLiteral("SELECT name FROM product_variants WHERE id = ?"), {*variant});
            auto read = query.getSingleOrNull();
            const std::optional<QueryRow> found = co_await read;
            const QString variantName = found ? found->readNullable<QString>(u"name").value_or(QString()) : QString();
            if (!variantName.isEmpty())
                name += QStringLiteral(" - ") + variantName;
        }
        const OrderItemsCompanion item = OrderItemsCompanion::insert(
            newUuidV4(), orderId, r.productId, name, EntityPullService::_double(line, "quantity").value_or(1.0),
            firstNumber(line, "base_price", "price").value_or(0.0),
            {.variantId = variant,
             .purchasePrice = firstNumber(line, "cost_price", "purchase_price").value_or(0.0),
             .tax = firstNumber(line, "total_tax", "base_tax").value_or(0.0),
             .discount = firstNumber(line, "total_discount", "base_discount").value_or(0.0)});
        SqlOnlyValues extra;
        // Through the cache alone: a warehouse not pulled yet leaves the line without one.
        auto warehouse = run->resolve(tx, IdCacheKind::Warehouse, EntityPullService::_str(line, "warehouse_id").value_or(QString()), false);
        const std::optional<QString> warehouseId = co_await warehouse;
        if (warehouseId)
            extra.push_back(lines.warehouseId.set(*warehouseId));
        auto insert = tx.into(lines).insert(item, extra);
        co_await insert;
    }
    if (skipped > 0 && unresolved)
        run->holdBack(timestamp);
}

QCoro::Task<void> writeOrder(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<OrderRunState> state, Json row)
{
    EntityPullService &service = run->service();
    const QDateTime now = service.clock()->now().toLocalTime();
    const QString serverId = orderServerId(row);
    const double amount = firstNumber(row, "order_total", "order_amount").value_or(0.0);
    const QDateTime orderTime = serverOrderTime(row).value_or(now);
    const std::optional<QString> customer = customerOf(service, row);

    const std::optional<QString> serverKey = EntityPullService::_str(row, "idempotency_key");
    // A sale the server took from the till whose local write has not come yet: its row comes
    // with a later pull, once it can find the sale by its key.
    if (serverKey && !serverKey->isEmpty() && service.db()->stockInFlight().holds(*serverKey)) {
        run->holdBack(orderTimestamp(row));
        co_return;
    }
    auto match = run->match(tx, serverId, serverKey);
    std::optional<QString> localId = co_await match;
    if (localId) {
        state->drop(*localId);
    } else {
        localId = adoptUnlinked(*state, amount, orderTime, serverKey);
        if (localId)
            run->link(serverId, *localId);
    }
    const bool update = localId.has_value();
    const QString id = update ? *localId : run->newLocalId(serverId);

    OrdersCompanion order{
        .serverId = std::optional<QString>(serverId),
        .orderAmount = amount,
        .totalTax = EntityPullService::_double(row, "order_tax").value_or(0.0),
        .totalDiscount = firstNumber(row, "discount", "order_extra_discount").value_or(0.0),
        .orderStatus = EntityPullService::_str(row, "order_status").value_or(QStringLiteral("completed")),
        .returnStatus = EntityPullService::_str(row, "return_status").value_or(QStringLiteral("none")),
        .returnedAt = EntityPullService::_parseDate(row.value("returned_at", Json())),
        .paymentMethod = EntityPullService::_str(row, "payment_method").value_or(QStringLiteral("cash")),
        .couponCode = EntityPullService::_str(row, "coupon_code"),
        .couponDiscount = EntityPullService::_double(row, "order_coupon_discount_amount").value_or(0.0),
        .paidAmount = firstNumber(row, "paid_amount", "collected_cash").value_or(0.0),
        .source = EntityPullService::_str(row, "source").value_or(QStringLiteral("pos")),
        .synced = true,
    };
    // On an update the sale's own time, currency and rate stay; a customer the device does not
    // hold yet leaves the one it has.
    if (customer || !update)
        order.customerId = customer;
    auto stored = storeDocumentHeader<OrdersTable>(tx, id, update, order, orderTime);
    co_await stored;

    if (row.contains("order_details") && row["order_details"].is_array()) {
        auto lines = writeOrderLines(tx, run, id, serverId, row);
        co_await lines;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncOrdersIn(PullRun call)
{
    auto state = std::make_shared<OrderRunState>();
    DocumentPullSpec spec = DocumentPullSpec::of(
        QStringLiteral("syncOrders"), QStringLiteral("orders"), QStringLiteral("order_items"),
        QStringLiteral("order_id"));
    spec.readWhole(kPageSize);
    spec.serverIdOf = &orderServerId;
    spec.timestampOf = &orderTimestamp;
    spec.prepareWith(&prepareOrders, state);
    spec.writeRowsWith(&writeOrder, state);
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
