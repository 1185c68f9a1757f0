// The purchase orders and their lines. An order the device made and pushed is found again by its
// idempotency key or its number; the received and invoiced quantities are the server's. An order
// whose every pulled line names a product the device does not hold yet keeps the lines it has, and
// the cursor waits at it. The pull moves no stock and books nothing.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/purchase_orders_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"
#include "core/utils/money.h"

#include <vector>

namespace velmora {

namespace {

// A line the server sends without its total is worth its quantity at its price with its tax and
// less its discount, worked out exactly and rounded once to the cent, as the device's own purchase
// lines are; a price too large for money keeps the plain figures.
double lineTotal(double quantity, double unitPrice, double tax, double discount)
{
    try {
        return (Money::fromDouble(unitPrice, Money::kMaxScale).times(quantity, Money::kMaxScale) + Money::fromDouble(tax, Money::kMaxScale)
                - Money::fromDouble(discount, Money::kMaxScale))
            .rounded(Money::kDefaultScale)
            .toDouble();
    } catch (const MoneyRangeError &) {
        return quantity * unitPrice + tax - discount;
    }
}

constexpr int kPageSize = 200;
const QString kPullName = QStringLiteral("syncPurchaseOrders");

// The time the next pull must ask from again when the order could not be written whole.
std::optional<QString> holdBackTime(const Json &row)
{
    return DocumentPullRun::firstText(row, {"updated_at", "date", "created_at"});
}

QString supplierServerId(const Json &row)
{
    const auto supplier = row.find("supplier");
    if (supplier != row.end() && supplier->is_object() && supplier->contains("id") && !(*supplier)["id"].is_null())
        return EntityPullService::_textForm((*supplier)["id"]).value_or(QString());
    return EntityPullService::_str(row, "supplier_id").value_or(QString());
}

QCoro::Task<void> preparePurchaseOrders(std::shared_ptr<DocumentPullRun> run)
{
    auto caches = run->fillCaches({IdCacheKind::Variant, IdCacheKind::Product, IdCacheKind::Contact, IdCacheKind::Unit});
    co_await caches;
}

QCoro::Task<void> writeOrderLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString orderId, QString serverId,
                                  Json list, std::optional<QString> timestamp)
{
    struct Taken {
        const Json *line;
        QString productId;
    };
    std::vector<Taken> taken;
    int unresolved = 0;
    for (const Json &line : list) {
        if (!line.is_object())
            continue;
        auto product = run->resolve(tx, IdCacheKind::Product, EntityPullService::_str(line, "product_id").value_or(QString()), false);
        const std::optional<QString> local = co_await product;
        if (local)
            taken.push_back({&line, *local});
        else
            ++unresolved;
    }

    if (taken.empty() && unresolved > 0) {
        auto keep = run->keepsLocalLines(tx, orderId, serverId, unresolved,
                                         {QStringLiteral("po_broken_items:"), QStringLiteral("purchase_order"), QStringLiteral("items"),
                                          QStringLiteral("product_id unresolved"), QString()});
        if (co_await keep) {
            run->holdBack(timestamp);
            co_return;
        }
    }

    // What the server's lines do not carry of a line (the unit it was entered in, a box of twelve;
    // its tax and discount; what was received and invoiced of it) is the device's: without it a
    // line of boxes would read as single pieces, and the goods received and invoiced of it would be
    // counted in pieces.
    auto holding = run->holdLines(tx, orderId, QStringLiteral("purchase_order_line"));
    HeldLines held = co_await holding;
    auto clear = run->deleteLines(tx, orderId);
    co_await clear;
    std::shared_ptr<AppDatabase> db = run->service().db();
    const PurchaseOrderItemsTable &items = db->purchaseOrderItems();
    for (const Taken &t : taken) {
        const Json &line = *t.line;
        std::optional<QString> variant;
        if (const std::optional<QString> variantServerId = referenceTextOf(line, "variant_id")) {
            auto resolve = run->resolve(tx, IdCacheKind::Variant, *variantServerId, false);
            variant = co_await resolve;
            if (!variant)
                debugLog(kPullName, QStringLiteral("variant ") + *variantServerId
                                        + QStringLiteral(" not in local map — item will lose variant FK (product_variants not yet synced?)"));
        }
        const double quantity = EntityPullService::_double(line, "quantity").value_or(1.0);
        const double unitPrice = EntityPullService::_double(line, "unit_price").value_or(0.0);
        const double tax = EntityPullService::_double(line, "tax").value_or(0.0);
        const double discount = EntityPullService::_double(line, "discount").value_or(0.0);
        std::optional<QString> unitId;
        std::optional<double> factor = EntityPullService::_double(line, "conversion_factor");
        if (factor && !(*factor > 0))
            factor.reset();
        if (const std::optional<QString> unitServerId = referenceTextOf(line, "unit_id")) {
            const IdCache &known = run->service().idCache(IdCacheKind::Unit);
            if (const auto it = known.constFind(*unitServerId); it != known.constEnd())
                unitId = *it;
        }
        std::optional<double> unitQuantity = EntityPullService::_double(line, "unit_quantity");
        if (!unitQuantity && factor)
            unitQuantity = *factor * quantity;
        const QString lineId = newUuidV4();
        PurchaseOrderItemsCompanion item = PurchaseOrderItemsCompanion::insert(
            lineId, orderId, t.productId, quantity, unitPrice,
            EntityPullService::_double(line, "total").value_or(lineTotal(quantity, unitPrice, tax, discount)),
            {.variantId = variant,
             .tax = tax,
             .discount = discount,
             .receivedQuantity = EntityPullService::_double(line, "received_quantity").value_or(0.0),
             .qtyInvoiced = EntityPullService::_double(line, "qty_invoiced").value_or(0.0),
             .unitId = unitId,
             .unitQuantity = factor ? unitQuantity : std::nullopt,
             .conversionFactor = factor,
             .version = lineVersionOf(line, "purchase order line")});
        try {
            auto insert = tx.into(items).insert(item);
            co_await insert;
        } catch (...) {
            debugLog(kPullName, QStringLiteral("item insert failed: ") + exceptionText(std::current_exception())
                                    + QStringLiteral(" (raw=") + QString::fromStdString(line.dump()) + QStringLiteral(")"));
            continue;
        }
        auto keep = run->keepHeldFields(tx, &held, lineId, t.productId, variant, line);
        co_await keep;
    }
    if (unresolved > 0)
        run->holdBack(timestamp);
}

QCoro::Task<void> writePurchaseOrder(Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row)
{
    EntityPullService &service = run->service();
    const QDateTime now = service.clock()->now().toLocalTime();
    const QString serverId = run->serverIdOf(row);
    const QString number = DocumentPullRun::firstText(row, {"po_number", "reference_no"}).value_or(serverId);

    auto match = matchDocument(tx, run, serverId, EntityPullService::_str(row, "idempotency_key"),
                               {.column = QStringLiteral("po_number"), .number = number});
    const std::optional<QString> localId = co_await match;

    const QString supplierRef = supplierServerId(row);
    auto supplier = run->resolve(tx, IdCacheKind::Contact, supplierRef, true);
    const std::optional<QString> supplierId = co_await supplier;
    const bool supplierAwaited = run->awaitLink(row, supplierRef, supplierId);
    // The day the server was told of the order is no date of it: an order the device holds keeps
    // its own date when the server keeps none.
    const std::optional<QString> dateText = DocumentPullRun::firstText(row, {"date", "order_date"});
    std::optional<QDateTime> date = dateText ? EntityPullService::_parseDate(toJson(*dateText)) : std::nullopt;
    const std::optional<QString> expectedText = DocumentPullRun::firstText(row, {"expected_date", "expected_delivery_date"});
    std::optional<QDateTime> expected = expectedText ? EntityPullService::_parseDate(toJson(*expectedText)) : std::nullopt;
    if (!date && !localId) {
        if (const std::optional<QString> made = DocumentPullRun::firstText(row, {"created_at"}))
            date = EntityPullService::_parseDate(toJson(*made));
    }
    if (localId) {
        auto heldDate = run->heldDate(tx, *localId, QStringLiteral("date"));
        date = DocumentPullRun::dateKeepingHeld(date, co_await heldDate);
        auto heldExpected = run->heldDate(tx, *localId, QStringLiteral("expected_date"));
        expected = DocumentPullRun::dateKeepingHeld(expected, co_await heldExpected);
    }
    std::optional<double> total = EntityPullService::_double(row, "total");
    if (!total)
        total = EntityPullService::_double(row, "total_amount");
    PurchaseOrdersCompanion order{
        .serverId = std::optional<QString>(serverId),
        .poNumber = number,
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("draft")),
        .invoiceStatus = EntityPullService::_str(row, "invoice_status").value_or(QStringLiteral("no")),
        .date = date ? *date : now,
        .notes = EntityPullService::_str(row, "notes"),
        .totalAmount = total.value_or(0.0),
        .version = EntityPullService::_version(row),
        .synced = true,
    };
    // A supplier not on the device yet leaves the one the order holds.
    if (!supplierAwaited || !localId)
        order.supplierId = supplierId.value_or(QString());
    // A server that keeps no expected date leaves the one entered here.
    if (expected || !localId)
        order.expectedDate = expected;
    const QString id = localId ? *localId : run->newLocalId(serverId);
    auto stored = storeDocumentHeader<PurchaseOrdersTable>(tx, id, localId.has_value(), order, now);
    co_await stored;

    for (const char *key : {"purchase_order_items", "items", "details"}) {
        const auto it = row.find(key);
        if (it == row.end())
            continue;
        if (it->is_array()) {
            auto lines = writeOrderLines(tx, run, id, serverId, *it, holdBackTime(row));
            co_await lines;
        }
        break;
    }
}

} // namespace

QCoro::Task<void> EntityPullService::syncPurchaseOrdersIn(PullRun call)
{
    DocumentPullSpec spec = DocumentPullSpec::of(
        kPullName, QStringLiteral("purchase_orders"), QStringLiteral("purchase_order_items"),
        QStringLiteral("purchase_order_id"));
    spec.readWhole(kPageSize);
    spec.prepare = &preparePurchaseOrders;
    spec.writeRow = &writePurchaseOrder;
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
