#include "features/reports/data/purchased_goods_repository.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/server_report_client.h"
#include "features/reports/data/sold_goods_repository.h"

#include <exception>

namespace velmora {

QCoro::Task<PurchasedGoodsData> PurchasedGoodsRepository::getPurchasedGoods(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    if (_sources.isOnline()) {
        try {
            auto fetching = _fetchFromServer(from, to);
            PurchasedGoodsData data = co_await fetching;
            co_return data;
        } catch (...) {
            debugLog(QStringLiteral("PurchasedGoods"),
                     QStringLiteral("server fetch failed, using local DB: ") + exceptionText(std::current_exception()));
        }
    }
    auto computing = _computeLocal(from, to);
    PurchasedGoodsData data = co_await computing;
    co_return data;
}

QCoro::Task<void> PurchasedGoodsRepository::editLine(QString lineId, double quantity, double unitPrice) const
{
    const QString path = reportLinePath(QStringLiteral("purchased-goods"), lineId);
    auto patching = _sources.patch(path, Json{{"quantity", quantity}, {"unit_price", unitPrice}});
    co_await patching;
}

QCoro::Task<std::optional<QString>> PurchasedGoodsRepository::localInvoiceId(QString invoiceId, ReportSource source) const
{
    auto finding = reportLocalId(_sources.local.db("PurchasedGoodsRepository"), QStringLiteral("purchase_invoices"), invoiceId, source);
    co_return co_await finding;
}

QCoro::Task<std::optional<QString>> PurchasedGoodsRepository::localProductId(QString productId, ReportSource source) const
{
    auto finding = reportLocalId(_sources.local.db("PurchasedGoodsRepository"), QStringLiteral("products"), productId, source);
    co_return co_await finding;
}

QCoro::Task<PurchasedGoodsData> PurchasedGoodsRepository::_fetchFromServer(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    const int scale = _sources.local.scale();
    const HttpQuery base = ServerReportClient::_dateRange(from, to);
    PurchasedGoodsData data;
    Paging paging;
    for (int page = 1; page <= kMaxPages; ++page) {
        HttpQuery query = base;
        query.append({QStringLiteral("page"), QString::number(page)});
        auto getting = _sources.getObject(QStringLiteral("/report/purchased-goods"), std::move(query));
        const Json body = co_await getting;
        if (_readPage(body, page, scale, data, paging))
            break;
    }
    _finish(data, paging, scale);
    co_return data;
}

bool PurchasedGoodsRepository::_readPage(const Json &body, int page, int scale, PurchasedGoodsData &data, Paging &paging)
{
    using namespace ReportJson;
    const char *what = "the purchased goods";
    data.source = ReportSource::server;
    const Json *rows = listAt(body, "data", what);
    const Json *meta = objectAt(body, "meta", what);
    if (page == 1) {
        if (const Json *summary = objectAt(body, "summary", what))
            paging.firstSummary = *summary;
    }
    const qsizetype count = rows ? qsizetype(rows->size()) : 0;
    if (rows) {
        for (const Json &row : *rows) {
            if (!row.is_object())
                throw ReportAnswerShapeError(QStringLiteral("a purchased goods row is not an object"));
            PurchasedGoodsItem item;
            item.id = textOr(row, "id");
            item.productId = textOr(row, "product_id");
            item.productName = textOr(row, "product_name");
            item.supplierName = text(row, "supplier_name");
            item.quantity = _toDouble(member(row, "quantity"));
            const double unitPrice = _toDouble(member(row, "unit_price"));
            item.unitPrice = money(unitPrice, scale);
            item.date = textOr(row, "date");
            item.invoiceNumber = textOr(row, "invoice_number");
            item.invoiceId = textOr(row, "invoice_id");
            item.invoiceStatus = textOr(row, "invoice_status", QStringLiteral("approved"));
            paging.quantity += item.quantity;
            // A row that names its total keeps it, a null one counting as 0.
            paging.value += row.contains("total") ? _toDouble(member(row, "total")) : item.quantity * unitPrice;
            data.items.push_back(std::move(item));
        }
    }
    if (meta)
        return page >= _toInt(member(*meta, "last_page"), 1);
    return count < kPageRows;
}

void PurchasedGoodsRepository::_finish(PurchasedGoodsData &data, const Paging &paging, int scale)
{
    using namespace ReportJson;
    data.source = ReportSource::server;
    if (!data.items.empty()) {
        data.totalItems = qint64(data.items.size());
        data.totalQty = paging.quantity;
        data.totalValue = money(paging.value, scale);
    } else {
        data.totalItems = _toInt(member(paging.firstSummary, "total_items"), 0);
        data.totalQty = _toDouble(member(paging.firstSummary, "total_qty"));
        data.totalValue = money(_toDouble(member(paging.firstSummary, "total_value")), scale);
    }
}

QCoro::Task<PurchasedGoodsData> PurchasedGoodsRepository::_computeLocal(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    auto db = _sources.local.db("PurchasedGoodsRepository");
    const int scale = _sources.local.scale();
    SqlArgs args{minorUnitFactor(scale)};
    QString bounds;
    if (from) {
        bounds += QStringLiteral(" AND +pi.invoice_date >= ?");
        args.push_back(exactFromSeconds(*from));
    }
    if (to) {
        bounds += QStringLiteral(" AND +pi.invoice_date <= ?");
        args.push_back(reportDayEnd(*to).toSecsSinceEpoch());
    }
    // Status plays no part: drafts and cancelled invoices count; deleted ones do not. Invoices are
    // walked in the table's own order, as the sold goods' orders are.
    auto query = db->customSelect(
        QStringLiteral("SELECT it.id AS id, it.product_id AS product_id, p.id AS known_product, p.name AS product_name, "
                       "it.quantity AS quantity, it.unit_price AS unit_price, CAST(ROUND(COALESCE(it.total, 0) * ?) AS INTEGER) AS total_minor, "
                       "pi.id AS invoice_id, pi.server_id AS server_id, pi.invoice_number AS invoice_number, pi.status AS status, "
                       "pi.invoice_date AS invoice_date, c.name AS supplier_name "
                       "FROM purchase_invoices pi CROSS JOIN purchase_invoice_items it ON it.purchase_invoice_id = pi.id "
                       "LEFT JOIN products p ON p.id = it.product_id LEFT JOIN contacts c ON c.id = pi.supplier_id "
                       "WHERE pi.deleted_at IS NULL")
            + bounds,
        std::move(args),
        TableSet{QStringLiteral("purchase_invoices"), QStringLiteral("purchase_invoice_items"), QStringLiteral("products"),
                 QStringLiteral("contacts")});
    const std::vector<QueryRow> rows = co_await query.get();

    PurchasedGoodsData data;
    data.items.reserve(rows.size());
    qint64 valueMinor = 0;
    LocalDayCache days;
    const ResultCells cCells(rows);
    const int c_id = cCells.index(u"id");
    const int c_product_id = cCells.index(u"product_id");
    const int c_known_product = cCells.index(u"known_product");
    const int c_product_name = cCells.index(u"product_name");
    const int c_supplier_name = cCells.index(u"supplier_name");
    const int c_quantity = cCells.index(u"quantity");
    const int c_unit_price = cCells.index(u"unit_price");
    const int c_invoice_date = cCells.index(u"invoice_date");
    const int c_invoice_number = cCells.index(u"invoice_number");
    const int c_server_id = cCells.index(u"server_id");
    const int c_invoice_id = cCells.index(u"invoice_id");
    const int c_status = cCells.index(u"status");
    const int c_total_minor = cCells.index(u"total_minor");
    for (const QueryRow &row : rows) {
        PurchasedGoodsItem item;
        item.id = ResultCells::get<QString>(row, c_id).value_or(QString{});
        item.productId = ResultCells::get<QString>(row, c_product_id).value_or(QString());
        item.productName = ResultCells::get<QString>(row, c_known_product) ? ResultCells::get<QString>(row, c_product_name).value_or(QString())
                                                                        : item.productId;
        item.supplierName = ResultCells::get<QString>(row, c_supplier_name);
        item.quantity = ResultCells::get<double>(row, c_quantity).value_or(0);
        item.unitPrice = Money::fromDouble(ResultCells::get<double>(row, c_unit_price).value_or(0), scale);
        if (const std::optional<qint64> date = ResultCells::get<qint64>(row, c_invoice_date))
            item.date = days.day(*date);
        item.invoiceNumber = ResultCells::get<QString>(row, c_invoice_number).value_or(QString());
        const std::optional<QString> serverId = ResultCells::get<QString>(row, c_server_id);
        item.invoiceId = serverId && !serverId->isEmpty() ? *serverId : ResultCells::get<QString>(row, c_invoice_id).value_or(QString{});
        item.invoiceStatus = ResultCells::get<QString>(row, c_status).value_or(QString());
        valueMinor += ResultCells::get<qint64>(row, c_total_minor).value_or(0);
        data.totalQty += item.quantity;
        data.items.push_back(std::move(item));
    }
    data.totalItems = qint64(data.items.size());
    data.totalValue = minorUnits(valueMinor, scale);
    co_return data;
}

} // namespace velmora
