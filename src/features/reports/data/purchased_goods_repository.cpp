/*
 * Lists purchase-invoice lines with their quantity and value totals, from paged server answers or
 * from the local tables. The server path reads its pages strictly in turn: _readPage appends rows
 * to the data and adds to running sums that live across the loop, and _finish turns those sums
 * into totals at the end. The local path streams joined invoice lines in batches into shared
 * state, then looks up product names in a second read and fills them in. Both paths give the same
 * item shape, and the source field tells them apart.
 */
#include "features/reports/data/purchased_goods_repository.h"

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/server_report_client.h"

#include <QSet>

#include <algorithm>

namespace velmora {

QCoro::Task<PurchasedGoodsData> PurchasedGoodsRepository::getPurchasedGoods(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    // shared_from_this needs the repository to be owned by a shared_ptr; both callbacks keep that
    // reference, so the raw this they call through stays valid.
    return serverElseLocal<PurchasedGoodsData>(
        _sources.isOnline(), QStringLiteral("PurchasedGoods"), [self = shared_from_this(), this, from, to] { return _fetchFromServer(from, to); },
        [self = shared_from_this(), this, from, to] { return _computeLocal(from, to); });
}

QCoro::Task<void> PurchasedGoodsRepository::editLine(QString lineId, double quantity, double unitPrice) const
{
    return _editLine(QStringLiteral("purchased-goods"), std::move(lineId), Json{{"quantity", quantity}, {"unit_price", unitPrice}});
}

QCoro::Task<std::optional<QString>> PurchasedGoodsRepository::localInvoiceId(QString invoiceId, ReportSource source) const
{
    return _localId(QStringLiteral("purchase_invoices"), std::move(invoiceId), source);
}

QCoro::Task<PurchasedGoodsData> PurchasedGoodsRepository::_fetchFromServer(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    const int scale = _sources.local.scale();
    const HttpQuery base = ServerReportClient::_dateRange(from, to);
    PurchasedGoodsData data;
    Paging paging;
    // Pages count from 1. The loop ends at the first page _readPage calls the last, or after
    // kMaxPages requests with the rows read so far. An exception from any page leaves the
    // coroutine, and the partly filled data goes with it.
    for (int page = 1; page <= kMaxPages; ++page) {
        // A fresh copy for each page, since appending to the base would leave the earlier page
        // numbers in the query.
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

// These values index the pointer array in _readPage, and kFieldCount gives its length, so it has
// to stay last.
enum RowField { kId, kProductId, kProductName, kSupplierName, kQuantity, kUnitPrice, kTotal, kDate, kInvoiceNumber, kInvoiceId, kInvoiceStatus, kFieldCount };

// The field a row member holds, -1 for one the report does not read.
int fieldOf(const std::string &key)
{
    // The key's length picks the case first, so at most three string comparisons follow. A new key
    // must go under its own length, as "product_id" does under 10; elsewhere it would never match.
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
    const Page read = readPage(body, page, what, paging.firstSummary);
    eachObject(read.rows, "a purchased goods row", [&data, &paging, scale](const Json &row) {
        // The row's members are walked once rather than looked up one key at a time.
        const Json *fields[kFieldCount] = {};
        bool hasTotal = false;
        for (const auto &[key, value] : row.get_ref<const Json::object_t &>()) {
            const int field = fieldOf(key);
            // Noted before the null check below, so a row with a null "total" still counts as
            // naming one. With quantity 2 and unit_price 5, such a row adds 0 to the value, while
            // a row without the key adds 10.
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
        // A row without a status is taken as approved, so isDraft() is false for it.
        item.invoiceStatus = textOr(kInvoiceStatus, QStringLiteral("approved"));
        paging.quantity += item.quantity;
        // A row that names its total keeps it, a null one counting as 0.
        paging.value += hasTotal ? money(_toDouble(fields[kTotal]), scale) : item.unitPrice.times(item.quantity);
        data.items.push_back(std::move(item));
    });
    // A meta without last_page reads as 1 and ends the loop. With no meta the row count decides:
    // 50 rows ask for another page, 49 do not, and exactly 100 rows take a third, empty page to
    // end.
    if (read.meta)
        return page >= _toInt(member(*read.meta, "last_page"), 1);
    return read.count < kPageRows;
}

void PurchasedGoodsRepository::_finish(PurchasedGoodsData &data, const Paging &paging, int scale)
{
    using namespace ReportJson;
    data.source = ReportSource::server;
    // The three totals come from one place, the rows or the summary, never a mix of both.
    if (!data.items.empty()) {
        data.totalItems = qint64(data.items.size());
        data.totalQty = paging.quantity;
        data.totalValue = paging.value.rounded(scale);
    } else {
        data.totalItems = _toInt(member(paging.firstSummary, "total_items"), 0);
        data.totalQty = _toDouble(member(paging.firstSummary, "total_qty"));
        data.totalValue = money(_toDouble(member(paging.firstSummary, "total_value")), scale);
    }
}

QCoro::Task<PurchasedGoodsData> PurchasedGoodsRepository::_computeLocal(std::optional<QDateTime> from, std::optional<QDateTime> to) const
{
    auto db = _db();
    const int scale = _sources.local.scale();
    // Status plays no part: drafts and cancelled invoices count; deleted ones do not. Invoices
    // drive the walk in the table's own order, each invoice's lines in theirs, as the sold goods'
    // orders do; an invoice's texts repeat on each of its lines and are decoded once. The product
    // names are looked up afterwards, once per product rather than through a join for every line.
    LocalLines lines{QStringLiteral("SELECT it.id, it.product_id, it.quantity, it.unit_price, money_minor(it.total, ?), "
                                    "COALESCE(NULLIF(pi.server_id, ''), pi.id), pi.invoice_number, pi.status, pi.invoice_date, c.name "
                                    "FROM purchase_invoices pi LEFT JOIN contacts c ON c.id = pi.supplier_id "
                                    "CROSS JOIN purchase_invoice_items it ON it.purchase_invoice_id = pi.id"),
                     QStringLiteral(" WHERE pi.deleted_at IS NULL"),
                     QStringLiteral("pi.invoice_date"),
                     QStringLiteral("pi.rowid, it.rowid"),
                     QStringLiteral("purchase_invoice_items"),
                     {qint64(scale)}};
    struct Reading {
        PurchasedGoodsData data;
        qint64 valueMinor = 0;
        LocalDayCache days;
        QSet<QString> productIds;
    };
    // Shared by the streaming callbacks and this coroutine, so the rows stay alive as long as
    // either holds them.
    auto reading = std::make_shared<Reading>();
    // No invoice has more lines than the table holds.
    const auto reserve = [reading](const RowBatch &count) { reserveItems(reading->data.items, count); };
    auto streaming = _streamLines(db, std::move(lines), std::move(from), std::move(to), reserve, [reading, scale](RowBatch &batch) {
        // Column positions of the SELECT above, in the same order; the two must change together.
        // These names hide the file-level ones used for server rows.
        enum { kId, kProductId, kQuantity, kUnitPrice, kTotalMinor, kInvoiceId, kNumber, kStatus, kDate, kSupplier };
        PurchasedGoodsData &data = reading->data;
        for (std::size_t r = 0; r < batch.rows(); ++r) {
            PurchasedGoodsItem &item = data.items.emplace_back();
            item.id = batch.get<QString>(r, kId).value_or(QString());
            if (std::optional<QString> productId = batch.get<QString>(r, kProductId)) {
                // The test lets the set grow to one past kFewRecords and then stops it: with a
                // limit of 100, the 101st distinct id still goes in, and a size of 101 later means
                // too many to ask for by id. The copy is made before the string is moved into the
                // item.
                if (reading->productIds.size() <= kFewRecords)
                    reading->productIds.insert(*productId);
                item.productId = std::move(*productId);
            }
            item.supplierName = batch.get<QString>(r, kSupplier);
            item.quantity = batch.get<double>(r, kQuantity).value_or(0);
            item.unitPrice = reportMoney(batch.get<double>(r, kUnitPrice).value_or(0), scale);
            if (const std::optional<qint64> date = batch.get<qint64>(r, kDate))
                item.date = reading->days.day(*date);
            item.invoiceNumber = batch.get<QString>(r, kNumber).value_or(QString());
            item.invoiceId = batch.get<QString>(r, kInvoiceId).value_or(QString());
            item.invoiceStatus = batch.get<QString>(r, kStatus).value_or(QString());
            // The stored line total is summed in integer minor units, not worked out from quantity
            // and unit price; a null total adds nothing.
            reading->valueMinor += batch.get<qint64>(r, kTotalMinor).value_or(0);
            data.totalQty += item.quantity;
        }
    });
    co_await streaming;
    // Few products are asked for by id; many read every product's name once.
    std::optional<SqlArgs> ids;
    // Above the limit ids stays without a value, as the set stopped growing and no longer names
    // every product.
    if (reading->productIds.size() <= kFewRecords)
        ids = SqlArgs(reading->productIds.cbegin(), reading->productIds.cend());
    auto naming = namesById(db, QStringLiteral("products"), std::move(ids), false);
    const QHash<QString, NamedRecord> products = co_await naming;
    PurchasedGoodsData data = std::move(reading->data);
    // Room was reserved from a count before the rows came, so what the range did not use is given
    // back.
    releaseSpareItems(data.items);
    for (PurchasedGoodsItem &item : data.items) {
        // A line whose product is not on the device shows the product's id as its name.
        if (item.productId.isEmpty())
            continue;
        const auto product = products.constFind(item.productId);
        item.productName = product != products.cend() ? product->name : item.productId;
    }
    data.totalItems = qint64(data.items.size());
    data.totalValue = minorUnits(reading->valueMinor, scale);
    co_return data;
}

} // namespace velmora
