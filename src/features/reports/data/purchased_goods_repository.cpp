#include "features/reports/data/purchased_goods_repository.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/server_report_client.h"
#include "features/reports/data/sold_goods_repository.h"

#include <QHash>

#include <algorithm>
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

namespace {

// Up to this many invoices ask for their lines' product names by id.
constexpr std::size_t kFewInvoices = 500;

enum RowField { kId, kProductId, kProductName, kSupplierName, kQuantity, kUnitPrice, kTotal, kDate, kInvoiceNumber, kInvoiceId, kInvoiceStatus, kFieldCount };

// The field a row member holds, -1 for one the report does not read.
int fieldOf(const std::string &key)
{
    switch (key.size()) {
    case 2:
        return key == "id" ? kId : -1;
    case 4:
        return key == "date" ? kDate : -1;
    case 5:
        return key == "total" ? kTotal : -1;
    case 8:
        return key == "quantity" ? kQuantity : -1;
    case 10:
        return key == "product_id" ? kProductId : key == "unit_price" ? kUnitPrice : key == "invoice_id" ? kInvoiceId : -1;
    case 12:
        return key == "product_name" ? kProductName : -1;
    case 13:
        return key == "supplier_name" ? kSupplierName : -1;
    case 14:
        return key == "invoice_number" ? kInvoiceNumber : key == "invoice_status" ? kInvoiceStatus : -1;
    default:
        return -1;
    }
}

} // namespace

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
            // The row's members are walked once rather than looked up one key at a time.
            const Json *fields[kFieldCount] = {};
            bool hasTotal = false;
            for (const auto &[key, value] : row.get_ref<const Json::object_t &>()) {
                const int field = fieldOf(key);
                if (field == kTotal)
                    hasTotal = true;
                if (field >= 0 && !value.is_null())
                    fields[field] = &value;
            }
            const auto textOr = [&fields](int field, const QString &fallback = QString()) {
                return fields[field] ? textOf(*fields[field]) : fallback;
            };
            PurchasedGoodsItem item;
            item.id = textOr(kId);
            item.productId = textOr(kProductId);
            item.productName = textOr(kProductName);
            if (fields[kSupplierName])
                item.supplierName = textOf(*fields[kSupplierName]);
            item.quantity = _toDouble(fields[kQuantity]);
            const double unitPrice = _toDouble(fields[kUnitPrice]);
            item.unitPrice = money(unitPrice, scale);
            item.date = textOr(kDate);
            item.invoiceNumber = textOr(kInvoiceNumber);
            item.invoiceId = textOr(kInvoiceId);
            item.invoiceStatus = textOr(kInvoiceStatus, QStringLiteral("approved"));
            paging.quantity += item.quantity;
            // A row that names its total keeps it, a null one counting as 0.
            paging.value += hasTotal ? _toDouble(fields[kTotal]) : item.quantity * unitPrice;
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
    SqlArgs bounds;
    QString where = QStringLiteral(" WHERE pi.deleted_at IS NULL");
    if (from) {
        where += QStringLiteral(" AND +pi.invoice_date >= ?");
        bounds.push_back(exactFromSeconds(*from));
    }
    if (to) {
        where += QStringLiteral(" AND +pi.invoice_date <= ?");
        bounds.push_back(reportDayEnd(*to).toSecsSinceEpoch());
    }
    const TableSet tables{QStringLiteral("purchase_invoices"), QStringLiteral("purchase_invoice_items"), QStringLiteral("products"),
                          QStringLiteral("contacts")};
    // Status plays no part: drafts and cancelled invoices count; deleted ones do not. An invoice's
    // own figures are read once and shared by its lines, and invoices are walked in the table's
    // own order, as the sold goods' orders are.
    auto invoiceQuery = db->customSelect(
        QStringLiteral("SELECT pi.rowid AS invoice_row, COALESCE(NULLIF(pi.server_id, ''), pi.id) AS invoice_id, "
                       "pi.invoice_number AS invoice_number, pi.status AS status, pi.invoice_date AS invoice_date, c.name AS supplier_name "
                       "FROM purchase_invoices pi LEFT JOIN contacts c ON c.id = pi.supplier_id")
            + where + QStringLiteral(" ORDER BY pi.rowid"),
        bounds, tables);
    // The lines are asked for at once, so that the invoices' own figures become rows here while
    // the database thread reads them. Many invoices read every product's name once afterwards; a
    // few ask for the names of their lines' products only.
    SqlArgs lineArgs{minorUnitFactor(scale)};
    lineArgs.insert(lineArgs.end(), bounds.begin(), bounds.end());
    auto lineQuery = db->customSelect(
        QStringLiteral("SELECT pi.rowid AS invoice_row, it.id AS id, it.product_id AS product_id, it.quantity AS quantity, "
                       "it.unit_price AS unit_price, CAST(ROUND(COALESCE(it.total, 0) * ?) AS INTEGER) AS total_minor "
                       "FROM purchase_invoices pi CROSS JOIN purchase_invoice_items it ON it.purchase_invoice_id = pi.id")
            + where + QStringLiteral(" ORDER BY pi.rowid, it.rowid"),
        std::move(lineArgs), tables);
    auto invoiceReading = invoiceQuery.get();
    auto lineReading = lineQuery.get();
    const std::vector<QueryRow> invoiceRows = co_await invoiceReading;
    std::optional<QCoro::Task<QHash<QString, NamedRecord>>> allNames;
    if (invoiceRows.size() > kFewInvoices)
        allNames.emplace(namesById(db, QStringLiteral("products"), std::nullopt, false));

    struct InvoiceFields {
        qint64 row = 0;
        std::optional<QString> supplierName;
        QString date;
        QString invoiceNumber;
        QString invoiceId;
        QString invoiceStatus;
    };
    std::vector<InvoiceFields> invoices;
    invoices.reserve(invoiceRows.size());
    {
        LocalDayCache days;
        const ResultCells iCells(invoiceRows);
        const int i_row = iCells.index(u"invoice_row");
        const int i_invoice_id = iCells.index(u"invoice_id");
        const int i_invoice_number = iCells.index(u"invoice_number");
        const int i_status = iCells.index(u"status");
        const int i_invoice_date = iCells.index(u"invoice_date");
        const int i_supplier_name = iCells.index(u"supplier_name");
        for (const QueryRow &row : invoiceRows) {
            InvoiceFields invoice;
            invoice.row = ResultCells::get<qint64>(row, i_row).value_or(0);
            invoice.supplierName = ResultCells::get<QString>(row, i_supplier_name);
            if (const std::optional<qint64> date = ResultCells::get<qint64>(row, i_invoice_date))
                invoice.date = days.day(*date);
            invoice.invoiceNumber = ResultCells::get<QString>(row, i_invoice_number).value_or(QString());
            invoice.invoiceId = ResultCells::get<QString>(row, i_invoice_id).value_or(QString());
            invoice.invoiceStatus = ResultCells::get<QString>(row, i_status).value_or(QString());
            invoices.push_back(std::move(invoice));
        }
    }

    const std::vector<QueryRow> rows = co_await lineReading;
    PurchasedGoodsData data;
    data.items.reserve(rows.size());
    qint64 valueMinor = 0;
    ParentCursor<InvoiceFields> cursor(invoices);
    const ResultCells cCells(rows);
    const int c_invoice_row = cCells.index(u"invoice_row");
    const int c_id = cCells.index(u"id");
    const int c_product_id = cCells.index(u"product_id");
    const int c_quantity = cCells.index(u"quantity");
    const int c_unit_price = cCells.index(u"unit_price");
    const int c_total_minor = cCells.index(u"total_minor");
    QHash<QString, NamedRecord> products;
    if (allNames) {
        auto &naming = *allNames;
        products = co_await naming;
    } else {
        auto naming = namesById(db, QStringLiteral("products"), fewIds(rows, c_product_id), false);
        products = co_await naming;
    }
    for (const QueryRow &row : rows) {
        // A line whose invoice changed between the reads is left out, as if read a moment later.
        const InvoiceFields *invoice = cursor.find(ResultCells::get<qint64>(row, c_invoice_row).value_or(0));
        if (!invoice)
            continue;
        PurchasedGoodsItem item;
        item.id = ResultCells::get<QString>(row, c_id).value_or(QString{});
        // A line whose product is not on the device shows the product's id as its name.
        if (std::optional<QString> productId = ResultCells::get<QString>(row, c_product_id)) {
            item.productId = std::move(*productId);
            const auto product = products.constFind(item.productId);
            item.productName = product != products.cend() ? product->name : item.productId;
        }
        item.supplierName = invoice->supplierName;
        item.quantity = ResultCells::get<double>(row, c_quantity).value_or(0);
        item.unitPrice = reportMoney(ResultCells::get<double>(row, c_unit_price).value_or(0), scale);
        item.date = invoice->date;
        item.invoiceNumber = invoice->invoiceNumber;
        item.invoiceId = invoice->invoiceId;
        item.invoiceStatus = invoice->invoiceStatus;
        valueMinor += ResultCells::get<qint64>(row, c_total_minor).value_or(0);
        data.totalQty += item.quantity;
        data.items.push_back(std::move(item));
    }
    data.totalItems = qint64(data.items.size());
    data.totalValue = minorUnits(valueMinor, scale);
    co_return data;
}

} // namespace velmora
