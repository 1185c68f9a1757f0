#include "features/reports/data/inventory_report_repository.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"

#include <QHash>

#include <exception>

namespace velmora {

InventoryStatus inventoryStatusOf(qint64 quantity, qint64 threshold)
{
    if (quantity <= 0)
        return InventoryStatus::outOfStock;
    return quantity <= threshold ? InventoryStatus::lowStock : InventoryStatus::inStock;
}

QString inventoryFilterKey(InventoryStatus status)
{
    switch (status) {
    case InventoryStatus::inStock:
        return QStringLiteral("ok");
    case InventoryStatus::lowStock:
        return QStringLiteral("low");
    case InventoryStatus::outOfStock:
        return QStringLiteral("out");
    }
    return QString();
}

QCoro::Task<InventoryReportData> InventoryReportRepository::getInventoryReport(std::optional<QString> status) const
{
    if (status && status->isEmpty())
        status.reset();
    if (_sources.isOnline()) {
        try {
            auto fetching = _fetchFromServer(status);
            InventoryReportData data = co_await fetching;
            co_return data;
        } catch (...) {
            debugLog(QStringLiteral("InventoryReport"),
                     QStringLiteral("server fetch failed, falling back to local DB: ") + exceptionText(std::current_exception()));
        }
    }
    auto computing = _computeLocal(status);
    InventoryReportData data = co_await computing;
    co_return data;
}

namespace {

qint64 wholeNumber(const Json &object, const char *key, qint64 fallback)
{
    const std::optional<double> value = ReportJson::strictNumber(object, key);
    return value ? ReportJson::truncated(*value) : fallback;
}

} // namespace

QCoro::Task<InventoryReportData> InventoryReportRepository::_fetchFromServer(std::optional<QString> status) const
{
    HttpQuery base;
    if (status && !status->isEmpty())
        base.append({QStringLiteral("status"), *status});
    InventoryReportData data;
    Json firstSummary = Json::object();
    for (int page = 1; page <= kMaxPages; ++page) {
        HttpQuery query = base;
        query.append({QStringLiteral("page"), QString::number(page)});
        auto getting = _sources.getObject(QStringLiteral("/report/inventory"), std::move(query));
        const Json body = co_await getting;
        if (_readPage(body, page, data, firstSummary))
            break;
    }
    _finish(data, firstSummary);
    co_return data;
}

bool InventoryReportRepository::_readPage(const Json &body, int page, InventoryReportData &data, Json &firstSummary)
{
    using namespace ReportJson;
    const char *what = "the inventory report";
    const Json *rows = listAt(body, "data", what);
    const Json *meta = objectAt(body, "meta", what);
    if (page == 1) {
        if (const Json *summary = objectAt(body, "summary", what))
            firstSummary = *summary;
    }
    const qsizetype count = rows ? qsizetype(rows->size()) : 0;
    if (rows) {
        for (const Json &row : *rows) {
            if (!row.is_object())
                throw ReportAnswerShapeError(QStringLiteral("an inventory row is not an object"));
            InventoryItem item;
            item.id = textOr(row, "id");
            item.name = textOr(row, "name");
            item.code = textOr(row, "code");
            item.quantity = wholeNumber(row, "quantity", 0);
            item.effectiveThreshold = wholeNumber(row, "effective_threshold", kDefaultThreshold);
            item.unit = text(row, "unit");
            const Json *flag = member(row, "has_variants");
            item.hasVariants = flag && ((flag->is_boolean() && flag->get<bool>()) || (flag->is_number() && flag->get<double>() == 1.0));
            if (const Json *variants = listAt(row, "variants", what)) {
                for (const Json &v : *variants) {
                    if (!v.is_object())
                        throw ReportAnswerShapeError(QStringLiteral("an inventory variant is not an object"));
                    InventoryVariantItem variant;
                    variant.id = textOr(v, "id");
                    variant.name = textOr(v, "name");
                    variant.code = text(v, "code");
                    variant.quantity = wholeNumber(v, "quantity", 0);
                    variant.effectiveThreshold = wholeNumber(v, "effective_threshold", item.effectiveThreshold);
                    item.variants.push_back(std::move(variant));
                }
            }
            data.items.push_back(std::move(item));
        }
    }
    if (meta)
        return page >= wholeNumber(*meta, "last_page", 1);
    return count < kPageRows;
}

void InventoryReportRepository::_finish(InventoryReportData &data, const Json &firstSummary)
{
    // The server filters and counts; the rows are neither filtered nor counted again.
    data.totalProducts = wholeNumber(firstSummary, "total_products", qint64(data.items.size()));
    data.inStock = wholeNumber(firstSummary, "in_stock", 0);
    data.lowStock = wholeNumber(firstSummary, "low_stock", 0);
    data.outOfStock = wholeNumber(firstSummary, "out_of_stock", 0);
}

QCoro::Task<InventoryReportData> InventoryReportRepository::_computeLocal(std::optional<QString> status) const
{
    auto db = _sources.local.db("InventoryReportRepository");
    const TableSet tables{QStringLiteral("products"), QStringLiteral("product_variants"), QStringLiteral("units")};
    // The few units are read on their own rather than joined to every product, and every active
    // variant in one pass: only those of the products read that have variants are shown. All three
    // are asked for at once, so that the units and variants are sorted here while the database
    // thread reads the products.
    auto unitQuery = db->customSelect(QStringLiteral("SELECT id, name FROM units"), {}, tables);
    auto variantQuery = db->customSelect(
        QStringLiteral("SELECT v.id AS id, v.product_id AS product_id, v.name AS name, v.code AS code, v.quantity AS quantity, "
                       "v.reorder_level AS reorder_level FROM product_variants v WHERE v.active = 1"),
        {}, tables);
    auto productQuery = db->customSelect(
        QStringLiteral("SELECT p.id AS id, p.name AS name, p.code AS code, p.quantity AS quantity, p.reorder_level AS reorder_level, "
                       "p.has_variants AS has_variants, p.unit_id AS unit_id FROM products p WHERE p.active = 1"),
        {}, tables);
    auto unitReading = unitQuery.get();
    auto variantReading = variantQuery.get();
    auto productReading = productQuery.get();
    const std::vector<QueryRow> unitRows = co_await unitReading;
    const std::vector<QueryRow> variantRows = co_await variantReading;
    QHash<QString, std::optional<QString>> units;
    {
        const ResultCells uCells(unitRows);
        const int u_id = uCells.index(u"id");
        const int u_name = uCells.index(u"name");
        for (const QueryRow &row : unitRows) {
            if (std::optional<QString> id = ResultCells::get<QString>(row, u_id))
                units.insert(std::move(*id), ResultCells::get<QString>(row, u_name));
        }
    }
    const auto threshold = [](std::optional<qint64> level) -> qint64 { return level.value_or(0) >= 1 ? *level : kDefaultThreshold; };
    QHash<QString, std::vector<InventoryVariantItem>> variants;
    const ResultCells vCells(variantRows);
    const int v_id = vCells.index(u"id");
    const int v_name = vCells.index(u"name");
    const int v_code = vCells.index(u"code");
    const int v_quantity = vCells.index(u"quantity");
    const int v_product_id = vCells.index(u"product_id");
    const int v_reorder_level = vCells.index(u"reorder_level");
    for (const QueryRow &row : variantRows) {
        InventoryVariantItem v;
        v.id = ResultCells::get<QString>(row, v_id).value_or(QString{});
        v.name = ResultCells::get<QString>(row, v_name).value_or(QString());
        v.code = ResultCells::get<QString>(row, v_code);
        v.quantity = ReportJson::truncated(ResultCells::get<double>(row, v_quantity).value_or(0));
        v.effectiveThreshold = threshold(ResultCells::get<qint64>(row, v_reorder_level));
        variants[ResultCells::get<QString>(row, v_product_id).value_or(QString())].push_back(std::move(v));
    }

    std::optional<InventoryStatus> keep;
    if (status == QLatin1String("ok"))
        keep = InventoryStatus::inStock;
    else if (status == QLatin1String("low"))
        keep = InventoryStatus::lowStock;
    else if (status == QLatin1String("out"))
        keep = InventoryStatus::outOfStock;

    const std::vector<QueryRow> products = co_await productReading;
    InventoryReportData data;
    data.totalProducts = qint64(products.size());
    if (!keep)
        data.items.reserve(products.size());
    const ResultCells pCells(products);
    const int p_id = pCells.index(u"id");
    const int p_name = pCells.index(u"name");
    const int p_code = pCells.index(u"code");
    const int p_quantity = pCells.index(u"quantity");
    const int p_unit_id = pCells.index(u"unit_id");
    const int p_has_variants = pCells.index(u"has_variants");
    const int p_reorder_level = pCells.index(u"reorder_level");
    for (const QueryRow &row : products) {
        InventoryItem item;
        item.id = ResultCells::get<QString>(row, p_id).value_or(QString{});
        item.name = ResultCells::get<QString>(row, p_name).value_or(QString());
        item.code = ResultCells::get<QString>(row, p_code).value_or(QString());
        item.quantity = ReportJson::truncated(ResultCells::get<double>(row, p_quantity).value_or(0));
        item.effectiveThreshold = threshold(ResultCells::get<qint64>(row, p_reorder_level));
        if (const std::optional<QString> unitId = ResultCells::get<QString>(row, p_unit_id)) {
            const auto unit = units.constFind(*unitId);
            if (unit != units.cend())
                item.unit = *unit;
        }
        const qint64 hasVariants = ResultCells::get<qint64>(row, p_has_variants).value_or(0);
        item.hasVariants = hasVariants != 0;
        // Variants are shown under a product whose flag is exactly 1.
        if (hasVariants == 1) {
            const auto it = variants.find(item.id);
            if (it != variants.end())
                item.variants = std::move(*it);
        }
        const InventoryStatus s = item.status();
        switch (s) {
        case InventoryStatus::inStock:
            ++data.inStock;
            break;
        case InventoryStatus::lowStock:
            ++data.lowStock;
            break;
        case InventoryStatus::outOfStock:
            ++data.outOfStock;
            break;
        }
        if (keep && s != *keep)
            continue;
        data.items.push_back(std::move(item));
    }
    co_return data;
}

} // namespace velmora
