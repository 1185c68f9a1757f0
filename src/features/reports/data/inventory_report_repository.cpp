/*
 * Produces the stock report either from the server, page by page, or from the local tables. The
 * server path trusts the server's filtering and takes the counts from its summary. The local path
 * reads units, variants and products as separate streams into one shared state, works out each
 * product's status, counts it and then applies the filter. Both paths end in the same report data,
 * so a caller sees one shape whichever source answered.
 */
#include "features/reports/data/inventory_report_repository.h"


#include <QHash>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velmora {

// Zero and negative stock are tested first, so they are out of stock whatever the threshold. With
// a threshold of 5, a quantity of 0 is out, 5 is low and 6 is in stock.
InventoryStatus inventoryStatusOf(qint64 quantity, qint64 threshold)
{
    if (quantity <= 0)
        return InventoryStatus::outOfStock;
    return quantity <= threshold ? InventoryStatus::lowStock : InventoryStatus::inStock;
}

// These keys must stay equal to the ones _computeLocal compares the filter with.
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
    // An empty filter means the same as none; clearing it here lets both sources see a single
    // form.
    if (status && status->isEmpty())
        status.reset();
    // Each lambda holds the repository through `self`, so `this` stays valid if the owner lets go
    // of it during the read. This needs a repository owned by a shared_ptr, as shared_from_this
    // throws otherwise.
    return serverElseLocal<InventoryReportData>(
        _sources.isOnline(), QStringLiteral("InventoryReport"), [self = shared_from_this(), this, status] { return _fetchFromServer(status); },
        [self = shared_from_this(), this, status] { return _computeLocal(status); });
}

namespace {

// The fallback stands in when strictNumber yields no value; a number that is present is used even
// when it is zero or negative.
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
    // Stops at the page _readPage calls the last. Reaching kMaxPages is no error: the report is
    // then finished with the rows gathered so far.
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

// Appends one page's rows to the data and returns true when no further page is to be asked for.
bool InventoryReportRepository::_readPage(const Json &body, int page, InventoryReportData &data, Json &firstSummary)
{
    using namespace ReportJson;
    const char *what = "the inventory report";
    const Page read = readPage(body, page, what, firstSummary);
    eachObject(read.rows, "an inventory row", [&data, what](const Json &row) {
        InventoryItem item;
        item.id = textOr(row, "id");
        item.name = textOr(row, "name");
        item.code = textOr(row, "code");
        item.quantity = wholeNumber(row, "quantity", 0);
        item.effectiveThreshold = wholeNumber(row, "effective_threshold", kDefaultThreshold);
        item.unit = text(row, "unit");
        const Json *flag = member(row, "has_variants");
        // Accepts true or the number 1; a missing flag, another number or a text counts as no
        // variants.
        item.hasVariants = flag && ((flag->is_boolean() && flag->get<bool>()) || (flag->is_number() && flag->get<double>() == 1.0));
        eachObject(listAt(row, "variants", what), "an inventory variant", [&item](const Json &v) {
            InventoryVariantItem variant;
            variant.id = textOr(v, "id");
            variant.name = textOr(v, "name");
            variant.code = text(v, "code");
            variant.quantity = wholeNumber(v, "quantity", 0);
            // A variant without its own threshold takes the product's, so the product's has to be
            // read before this loop: with 8 on the product, such a variant gets 8.
            variant.effectiveThreshold = wholeNumber(v, "effective_threshold", item.effectiveThreshold);
            item.variants.push_back(std::move(variant));
        });
        data.items.push_back(std::move(item));
    });
    // Page details from the server decide when present, and a missing last_page reads as 1, which
    // ends the walk. Without them a page short of kPageRows is the last; a list that fills its
    // last page exactly costs one more request.
    if (read.meta)
        return page >= wholeNumber(*read.meta, "last_page", 1);
    return read.count < kPageRows;
}

void InventoryReportRepository::_finish(InventoryReportData &data, const Json &firstSummary)
{
    // The server filters and counts; the rows are neither filtered nor counted again.
    data.totalProducts = wholeNumber(firstSummary, "total_products", qint64(data.items.size()));
    data.inStock = wholeNumber(firstSummary, "in_stock", 0);
    data.lowStock = wholeNumber(firstSummary, "low_stock", 0);
    data.outOfStock = wholeNumber(firstSummary, "out_of_stock", 0);
}

// The flag is read, never sought (`+`): nearly every row is active, and an index that leads with
// the flag would have SQLite visit the rows in that index's order, a seek into the table for each,
// where one pass over the table reads them all.
QString InventoryReportRepository::_localProductsSql()
{
    // The product callback reads columns by position, so this list and the enum in _computeLocal
    // must keep the same order.
    return QStringLiteral("SELECT p.id, p.name, p.code, p.quantity, p.reorder_level, p.has_variants, p.unit_id FROM products p "
                          "WHERE +p.active = 1");
}

QString InventoryReportRepository::_localVariantsSql()
{
    // Tied by position to the enum in the variant callback, in the same way as the products.
    return QStringLiteral(
        "SELECT v.id, v.product_id, v.name, v.code, v.quantity, v.reorder_level FROM product_variants v WHERE +v.active = 1");
}

QCoro::Task<InventoryReportData> InventoryReportRepository::_computeLocal(std::optional<QString> status) const
{
    auto db = _sources.local.db("InventoryReportRepository");
    // Stays empty for no filter and also for an unknown key, and then every active product is
    // listed.
    std::optional<InventoryStatus> keep;
    if (status == QLatin1String("ok"))
        keep = InventoryStatus::inStock;
    else if (status == QLatin1String("low"))
        keep = InventoryStatus::lowStock;
    else if (status == QLatin1String("out"))
        keep = InventoryStatus::outOfStock;
    // A missing, zero or negative reorder level gives the default; 1 is the smallest level taken
    // as it stands.
    const auto threshold = [](std::optional<qint64> level) -> qint64 { return level.value_or(0) >= 1 ? *level : kDefaultThreshold; };

    // The few units are read on their own rather than joined to every product, and every active
    // variant in one pass: only those of the products read that have variants are shown. They, the
    // count of products the list makes room for and the products are asked for at once, and each
    // is taken in here while the database thread reads the next.
    // Units are found by their id's bytes as stepped: decoding and hashing a text for every
    // product was the largest part of building its item.
    struct BytesHash {
        using is_transparent = void;
        // Together with std::equal_to<>, the transparent hash lets find() take a string_view, so
        // no std::string is built for each product. The standard gives equal hashes for a string
        // and a view of the same characters.
        std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
    };
    // Shared by the coroutine and the callbacks; each holds a reference, so the state lasts as
    // long as any of them may still write to it.
    struct Reading {
        std::unordered_map<std::string, std::optional<QString>, BytesHash, std::equal_to<>> units;
        QHash<QString, std::vector<InventoryVariantItem>> variants;
        InventoryReportData data;
    };
    auto reading = std::make_shared<Reading>();
    // Units and variants are asked for ahead of the products because the product callback looks
    // both up as its rows arrive; a product handled earlier would miss its unit name or variants.
    auto unitStream = streamRows(db, QStringLiteral("SELECT id, name FROM units"), {}, [reading](RowBatch &batch) {
        for (std::size_t r = 0; r < batch.rows(); ++r) {
            if (const std::optional<std::string_view> id = batch.textBytes(r, 0))
                reading->units.emplace(std::string(*id), batch.get<QString>(r, 1));
        }
    });
    auto variantStream = streamRows(
        db,
        _localVariantsSql(),
        {}, [reading, threshold](RowBatch &batch) {
            enum { kId, kProductId, kName, kCode, kQuantity, kReorderLevel };
            for (std::size_t r = 0; r < batch.rows(); ++r) {
                InventoryVariantItem v;
                v.id = batch.get<QString>(r, kId).value_or(QString());
                v.name = batch.get<QString>(r, kName).value_or(QString());
                v.code = batch.get<QString>(r, kCode);
                // Read as a real number and cut to a whole one, since the column may hold
                // fractions while statuses are decided on whole quantities.
                v.quantity = ReportJson::truncated(batch.get<double>(r, kQuantity).value_or(0));
                v.effectiveThreshold = threshold(batch.get<qint64>(r, kReorderLevel));
                // Grouped by product id, in the order the rows come; a variant without a product
                // id goes under the empty key.
                reading->variants[batch.get<QString>(r, kProductId).value_or(QString())].push_back(std::move(v));
            }
        });
    // The count includes inactive products, so the reserved room can exceed what is listed;
    // releaseSpareItems deals with the excess at the end.
    auto sizing = streamRows(db, QStringLiteral("SELECT COUNT(*) FROM products"), {},
                             [reading](const RowBatch &count) { reserveItems(reading->data.items, count); });
    auto productStream = streamRows(
        db,
        _localProductsSql(),
        {}, [reading, threshold, keep](RowBatch &batch) {
            enum { kId, kName, kCode, kQuantity, kReorderLevel, kHasVariants, kUnitId };
            InventoryReportData &data = reading->data;
            for (std::size_t r = 0; r < batch.rows(); ++r) {
                // Built where it is kept; a row the filter leaves out is taken off again.
                InventoryItem &item = data.items.emplace_back();
                item.id = batch.get<QString>(r, kId).value_or(QString());
                item.name = batch.get<QString>(r, kName).value_or(QString());
                item.code = batch.get<QString>(r, kCode).value_or(QString());
                item.quantity = ReportJson::truncated(batch.get<double>(r, kQuantity).value_or(0));
                item.effectiveThreshold = threshold(batch.get<qint64>(r, kReorderLevel));
                // A product with no unit id, or with one that is not in units, keeps an empty
                // unit.
                if (const std::optional<std::string_view> unitId = batch.textBytes(r, kUnitId)) {
                    const auto unit = reading->units.find(*unitId);
                    if (unit != reading->units.end())
                        item.unit = unit->second;
                }
                const qint64 hasVariants = batch.get<qint64>(r, kHasVariants).value_or(0);
                item.hasVariants = hasVariants != 0;
                // Variants are shown under a product whose flag is exactly 1.
                if (hasVariants == 1) {
                    // The list is moved out and not copied, which suits a product id that is met
                    // once; a second row with the same id would find it empty.
                    const auto it = reading->variants.find(item.id);
                    if (it != reading->variants.end())
                        item.variants = std::move(*it);
                }
                // Counting comes before the filter, so the figures describe all active products:
                // of 10 products with 2 low, the "low" filter lists 2 items and still reports a
                // total of 10.
                ++data.totalProducts;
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
                // `item` refers to the element removed here, so nothing may use it after this; the
                // status was copied to `s` beforehand.
                if (keep && s != *keep)
                    data.items.pop_back();
            }
        });
    // All four reads have to finish before the data is moved out of the shared state, since the
    // callbacks fill it until then. A failed read surfaces at its await and ends the report.
    co_await unitStream;
    co_await variantStream;
    co_await sizing;
    co_await productStream;
    InventoryReportData data = std::move(reading->data);
    releaseSpareItems(data.items);
    co_return data;
}

} // namespace velmora
