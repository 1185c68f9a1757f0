#include "features/reconcile/data/divergence_reconciler.h"

#include "features/reconcile/data/divergence_classifier.h"
#include "features/reconcile/data/reconcile_sql.h"

#include <stdexcept>

namespace velmora {

namespace {

[[noreturn]] void notBuiltYet(const char *what)
{
    throw std::logic_error(std::string("not built yet: ") + what);
}

} // namespace

QString reconcileOutcomeText(ReconcileOutcome outcome)
{
    switch (outcome) {
    case ReconcileOutcome::success: return QStringLiteral("ReconcileOutcome.success");
    case ReconcileOutcome::skippedEngineBusy: return QStringLiteral("ReconcileOutcome.skippedEngineBusy");
    case ReconcileOutcome::skippedNeedsConfirm: return QStringLiteral("ReconcileOutcome.skippedNeedsConfirm");
    case ReconcileOutcome::skippedManualOnly: return QStringLiteral("ReconcileOutcome.skippedManualOnly");
    case ReconcileOutcome::skippedUnknownEntity: return QStringLiteral("ReconcileOutcome.skippedUnknownEntity");
    case ReconcileOutcome::failed: return QStringLiteral("ReconcileOutcome.failed");
    }
    return QStringLiteral("ReconcileOutcome.failed");
}

const QStringList &DivergenceReconciler::rollbackTypes()
{
    static const QStringList kTypes = {
        QStringLiteral("order"),         QStringLiteral("voucher"),         QStringLiteral("purchase_invoice"),
        QStringLiteral("sales_return"),  QStringLiteral("purchase_return"), QStringLiteral("supplier_payment"),
    };
    return kTypes;
}

const QStringList &DivergenceReconciler::parentPullList()
{
    static const QStringList kEntities = {
        QStringLiteral("products"),          QStringLiteral("product_variants"),     QStringLiteral("contacts"),
        QStringLiteral("accounts"),          QStringLiteral("units"),                QStringLiteral("categories"),
        QStringLiteral("brands"),            QStringLiteral("cost_centers"),         QStringLiteral("orders"),
        QStringLiteral("vouchers"),          QStringLiteral("purchase_invoices"),    QStringLiteral("purchase_orders"),
        QStringLiteral("sales_returns"),     QStringLiteral("purchase_returns"),     QStringLiteral("goods_received_notes"),
        QStringLiteral("stock_takes"),       QStringLiteral("payrolls"),
    };
    return kEntities;
}

DivergenceReconciler::DivergenceReconciler(Services services) : _services(std::move(services)) {}

// ---- merge routes and identifiers ----

QString DivergenceReconciler::_q(const QString &name)
{
    return ReconcileSql::_q(name);
}

std::optional<DivergenceReconciler::_MergeRoute> DivergenceReconciler::_mergeRoute(const QString &table)
{
    using Fks = std::vector<_Fk>;
    auto fk = [](const char *child, const char *column) { return _Fk{QString::fromLatin1(child), QString::fromLatin1(column)}; };
    static const std::map<QString, _MergeRoute> kRoutes = [&] {
        std::map<QString, _MergeRoute> routes;
        auto add = [&](const char *parent, bool hasUpdatedAt, Fks fks) {
            const QString name = QString::fromLatin1(parent);
            routes[name] = _MergeRoute{name, std::move(fks), hasUpdatedAt};
        };
        add("contacts", true,
            {fk("orders", "customer_id"), fk("vouchers", "contact_id"), fk("purchase_orders", "supplier_id"),
             fk("purchase_invoices", "supplier_id"), fk("supplier_payments", "supplier_id"), fk("sales_returns", "contact_id"),
             fk("purchase_returns", "contact_id"), fk("employee_salaries", "contact_id"), fk("attendances", "contact_id"),
             fk("payroll_items", "contact_id")});
        add("products", true,
            {fk("order_items", "product_id"), fk("product_variants", "product_id"), fk("stock_take_items", "product_id"),
             fk("purchase_order_items", "product_id"), fk("purchase_invoice_items", "product_id"),
             fk("sales_return_items", "product_id"), fk("purchase_return_items", "product_id"),
             fk("goods_received_note_items", "product_id")});
        add("orders", false, {fk("order_items", "order_id")});
        add("vouchers", false, {fk("voucher_items", "voucher_id")});
        add("accounts", false, {fk("accounts", "parent_id"), fk("voucher_items", "account_id")});
        add("categories", false, {fk("categories", "parent_id"), fk("products", "category_id")});
        add("brands", false, {fk("products", "brand_id")});
        add("units", false, {fk("products", "unit_id")});
        add("product_variants", true,
            {fk("order_items", "variant_id"), fk("purchase_order_items", "variant_id"), fk("purchase_invoice_items", "variant_id"),
             fk("sales_return_items", "variant_id"), fk("purchase_return_items", "variant_id"),
             fk("goods_received_note_items", "variant_id")});
        add("purchase_orders", true, {fk("purchase_order_items", "purchase_order_id")});
        add("purchase_invoices", false,
            {fk("purchase_invoice_items", "purchase_invoice_id"), fk("supplier_payments", "purchase_invoice_id"),
             fk("purchase_returns", "purchase_invoice_id")});
        add("supplier_payments", false, {});
        add("sales_returns", false, {fk("sales_return_items", "sales_return_id")});
        add("purchase_returns", false, {fk("purchase_return_items", "purchase_return_id")});
        add("stock_takes", false, {fk("stock_take_items", "stock_take_id")});
        return routes;
    }();
    const auto it = kRoutes.find(table);
    if (it == kRoutes.end())
        return std::nullopt;
    return it->second;
}

QString DivergenceReconciler::_entityPluralToSingular(const QString &entity)
{
    // The push's own mapping first: what the queue calls a row of the table.
    const QStringList described = DivergenceClassifier::queueTypesOf(entity);
    if (!described.isEmpty() && described.first() != entity)
        return described.first();
    if (entity.endsWith(QLatin1Char('s')))
        return entity.chopped(1);
    return entity;
}

// ---- not built yet ----

QCoro::Task<ReconcileResult> DivergenceReconciler::applyOne(Divergence, bool) { notBuiltYet("applyOne"); co_return {}; }
QCoro::Task<ReconcileBatchResult> DivergenceReconciler::applyAllSafe(std::vector<Divergence>, ReconcileProgressCallback)
{
    notBuiltYet("applyAllSafe");
    co_return {};
}
QCoro::Task<ReconcileBatchResult> DivergenceReconciler::applyConfirmed(std::vector<Divergence>)
{
    notBuiltYet("applyConfirmed");
    co_return {};
}
QCoro::Task<void> DivergenceReconciler::_mergeOneInTxn(QueryExecutor, _MergeRoute, Divergence) { notBuiltYet("_mergeOneInTxn"); co_return; }
QCoro::Task<ReconcileResult> DivergenceReconciler::_pullFromServer(Divergence) { notBuiltYet("_pullFromServer"); co_return {}; }
QCoro::Task<ReconcileResult> DivergenceReconciler::_pushToServer(Divergence) { notBuiltYet("_pushToServer"); co_return {}; }
QCoro::Task<ReconcileResult> DivergenceReconciler::_mergeDuplicates(Divergence) { notBuiltYet("_mergeDuplicates"); co_return {}; }
QCoro::Task<ReconcileResult> DivergenceReconciler::_overwriteFromServer(Divergence) { notBuiltYet("_overwriteFromServer"); co_return {}; }
QCoro::Task<ReconcileResult> DivergenceReconciler::_rollbackRejected(Divergence) { notBuiltYet("_rollbackRejected"); co_return {}; }
QCoro::Task<ReconcileResult> DivergenceReconciler::_retryWithParent(Divergence) { notBuiltYet("_retryWithParent"); co_return {}; }
QCoro::Task<ReconcileResult> DivergenceReconciler::_abandonQueueItem(Divergence) { notBuiltYet("_abandonQueueItem"); co_return {}; }

} // namespace velmora
