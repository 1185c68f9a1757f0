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

// A line the server sends without its total is worth its quantity at its price, worked out exactly
// and rounded once to the cent, as the device's own purchase lines are; a price too large for
// money keeps the plain product.
double lineTotal(double quantity, double unitPrice)
{
    try {
        return Money::fromDouble(unitPrice, Money::kMaxScale).times(quantity, Money::kDefaultScale).toDouble();
    } catch (const MoneyRangeError &) {
        return quantity * unitPrice;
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

    // The unit a line was entered in (a box of twelve) is the device's alone: the server's lines
    // do not carry it, and without it the line would read as single pieces.
    struct LocalUnit {
        QString productId;
        QString variantId;
        QString unitId;
        double factor = 1.0;
        bool used = false;
    };
    std::vector<LocalUnit> units;
    {
        auto read = tx.customSelect(QStringLiteral("SELECT product_id, variant_id, unit_id, conversion_factor FROM purchase_order_items "
                                                   "WHERE purchase_order_id = ? AND unit_id IS NOT NULL ORDER BY rowid"),
                                    {orderId})
                        .get();
        const std::vector<QueryRow> rows = co_await read;
        for (const QueryRow &r : rows)
            units.push_back({r.readNullable<QString>(u"product_id").value_or(QString()),
                             r.readNullable<QString>(u"variant_id").value_or(QString()),
                             r.readNullable<QString>(u"unit_id").value_or(QString()),
                             r.readNullable<double>(u"conversion_factor").value_or(1.0)});
    }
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
        // The line's unit: the one the server's line names, else the one the device entered it in
        // (a server that keeps no unit). Without it a line of boxes reads as single pieces, and
        // the goods it receives and the invoice made of it are counted in pieces.
        std::optional<QString> unitId;
        std::optional<double> factor = EntityPullService::_double(line, "conversion_factor");
        if (factor && !(*factor > 0))
            factor.reset();
        if (const std::optional<QString> unitServerId = referenceTextOf(line, "unit_id")) {
            const IdCache &known = run->service().idCache(IdCacheKind::Unit);
            if (const auto it = known.constFind(*unitServerId); it != known.constEnd())
                unitId = *it;
        }
        for (LocalUnit &kept : units) {
            if (kept.used || kept.productId != t.productId || kept.variantId != variant.value_or(QString()))
                continue;
            kept.used = true;
            if (!factor) {
                unitId = kept.unitId;
                factor = kept.factor;
            }
            break;
        }
        std::optional<double> unitQuantity = EntityPullService::_double(line, "unit_quantity");
        if (!unitQuantity && factor)
            unitQuantity = *factor * quantity;
        PurchaseOrderItemsCompanion item = PurchaseOrderItemsCompanion::insert(
            newUuidV4(), orderId, t.productId, quantity, unitPrice,
            EntityPullService::_double(line, "total").value_or(lineTotal(quantity, unitPrice)),
            {.variantId = variant,
             .tax = EntityPullService::_double(line, "tax").value_or(0.0),
             .discount = EntityPullService::_double(line, "discount").value_or(0.0),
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
        }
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

    auto supplier = run->resolve(tx, IdCacheKind::Contact, supplierServerId(row), false);
    const std::optional<QString> supplierId = co_await supplier;
    const std::optional<QString> dateText = DocumentPullRun::firstText(row, {"date", "created_at"});
    const std::optional<QDateTime> date = dateText ? EntityPullService::_parseDate(toJson(*dateText)) : std::nullopt;
    std::optional<double> total = EntityPullService::_double(row, "total");
    if (!total)
        total = EntityPullService::_double(row, "total_amount");
    PurchaseOrdersCompanion order{
        .serverId = std::optional<QString>(serverId),
        .poNumber = number,
        .supplierId = supplierId.value_or(QString()),
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("draft")),
        .invoiceStatus = EntityPullService::_str(row, "invoice_status").value_or(QStringLiteral("no")),
        .date = date ? *date : now,
        .notes = EntityPullService::_str(row, "notes"),
        .totalAmount = total.value_or(0.0),
        .synced = true,
    };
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
