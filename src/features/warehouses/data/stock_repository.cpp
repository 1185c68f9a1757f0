/*
 * Serves the stock screens: watched and paged product lists, summary figures, and manual stock
 * adjustments. Reads come in two forms, watches that deliver through a handler and single reads
 * that are awaited, and the windowed list and its later pages share one SQL builder so that their
 * order agrees. An adjustment checks its limits, then writes the product, its warehouse row and a
 * sync queue entry through one transaction. The rest turns adjustment reasons, numbers and
 * refusals into text.
 */
#include "features/warehouses/data/stock_repository.h"

#include "core/utils/finest_product.h"
#include "core/utils/formatters.h"
#include "features/currency/data/base_currency_scale.h"

#include "core/db/database_error.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/quantity_millionths.h"
#include "features/warehouses/data/stock_movement.h"
#include "features/warehouses/data/stock_wire.h"

#include <QLocale>

#include <algorithm>
#include <any>
#include <cmath>

namespace velmora {

namespace {

// Put in front of the user's notes on a decrease that soon follows an increase, and sent along in
// the queued payload.
const QString kReversalMark = QStringLiteral("[reversal-of-recent-increase] ");

// What the stock is worth at its purchase price, as its card reads it: exact, so two stocks worth
// the same (3 at 0.7 and 1 at 2.1) keep their order by quantity.
double valueOf(const Product &p)
{
    // The exact product can leave the range money holds. Plain floating point then stands in,
    // which is enough here because the value is used for sorting alone.
    try {
        return finestProduct(p.purchasePrice, p.quantity).toDouble();
    } catch (const MoneyRangeError &) {
        return p.quantity * p.purchasePrice;
    }
}

// Everything an adjustment needs, gathered before the write starts and handed over as one value,
// so the work inside the transaction does not depend on the caller's variables.
struct Adjustment {
    QString productId;
    double amount = 0.0;
    bool isIncrease = true;
    StockAdjustmentReason reason = StockAdjustmentReason::correction;
    std::optional<QString> notes;
    bool confirmLarge = false;
    QDateTime now;
    std::optional<QString> deviceWarehouse; // this device's, as set when the adjustment was made
};

// The newest increase of this product queued in the last five minutes, whatever became of it: a
// decrease that follows one soon is most likely undoing it, which the server wants to know.
QCoro::Task<bool> recentIncreaseQueued(Transaction tx, QString productId, qint64 since)
{
    try {
        // Finds the sign in the payload's text: "quantity_delta":5 passes, "quantity_delta":-5 is
        // shut out by the second instr. This relies on the JSON being written without a space
        // after the colon, and on the key keeping its name in adjustIn.
        auto read = tx.customSelect(QStringLiteral("SELECT id FROM sync_queue WHERE entity_type = 'stock_adjustment' "
                                                   "AND entity_id = ? AND instr(payload, '\"quantity_delta\":') > 0 "
                                                   "AND instr(payload, '\"quantity_delta\":-') = 0 AND created_at > ? "
                                                   "ORDER BY id DESC LIMIT 1"),
                                    {productId, since});
        auto rows = read.get();
        co_return !(co_await rows).empty();
    } catch (...) {
        // The look-up only decides whether a note gets its mark, so a failure is logged and
        // answered with false instead of stopping the adjustment.
        debugLog(QStringLiteral("StockRepository"),
                 QStringLiteral("recent increase look-up failed: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

// Makes its own checks before the first write, so a refusal leaves nothing to undo. The product,
// warehouse and queue writes then all go through the same transaction, which keeps the local stock
// and the entry to be sent from parting. Returns the new quantity.
QCoro::Task<double> adjustIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, Adjustment a)
{
    const auto &p = tableOf<ProductsTable>();
    auto query = tx.select(p);
    query.where(p.id.equals(a.productId)).limit(1);
    auto load = query.getSingleOrNull();
    const std::optional<Product> product = co_await load;
    if (!product)
        throw StockStateException(QStringLiteral("Product not found"));

    // The amount comes without a direction; the sign is set here and used for the new quantity,
    // the refusal and the payload.
    const double change = a.isIncrease ? a.amount : -a.amount;
    const double current = product->quantity;
    // To the millionth: 2.3 less 1.1 and then 1.2 is all that was held, not a hair below nothing.
    const double result = toMillionth(current + change);
    if (result < 0)
        throw StockStateException(QStringLiteral("Cannot decrease stock below 0"));
    // Two limits, both lifted by the confirmation. With 5 in stock, adding 500 passes (ratio 100)
    // and 501 is refused; with 50 in stock, 1000 passes and 1001 is refused. At a stock of zero or
    // less the ratio is taken as 0, so just the limit of 1000 holds.
    if (!a.confirmLarge) {
        const double ratio = current > 0 ? a.amount / current : 0.0;
        if (a.amount > 1000 || ratio > 100)
            throw StockAdjustmentTooLargeException(a.productId, change, current);
    }

    QString note = a.notes.value_or(QString());
    if (!a.isIncrease && a.amount > 0) {
        // Goes back 300 seconds from the adjustment's own time. It runs before this adjustment is
        // queued, so it looks at earlier entries.
        auto recent = recentIncreaseQueued(tx, a.productId, a.now.toSecsSinceEpoch() - 300);
        if (co_await recent)
            note = kReversalMark + note;
    }

    auto written = writeById(tx, p, a.productId, ProductsCompanion{.quantity = result, .synced = false, .updatedAt = a.now});
    co_await written;
    // The change lies in the warehouse a sale takes from, so the product's warehouses still add up
    // to it; a product with variants holds what they hold in theirs.
    if (!product->hasVariants) {
        auto where = stockWarehouseFor(tx, std::nullopt, a.deviceWarehouse);
        const std::optional<QString> warehouse = co_await where;
        if (warehouse) {
            // Uses result less current, not the requested change, so the warehouse row moves by
            // what the product really moved after rounding. warehousesOnly is needed because the
            // product was written above; writing both figures would add the change twice.
            auto moving = applyStockMoves(tx, {StockMove{.productId = a.productId, .warehouseId = warehouse, .quantity = result - current}},
                                          a.now, StockFigures::warehousesOnly);
            co_await moving;
        }
    }

    Json payload = Json::object();
    payload["product_id"] = wireReference(product->serverId, a.productId);
    // The queue gets the signed change, not the resulting quantity. The minus sign also tells
    // increases from decreases when recentIncreaseQueued reads this entry later.
    payload["quantity_delta"] = change;
    payload["reason"] = stockAdjustmentReasonWire(a.reason).toStdString();
    if (!note.isEmpty())
        payload["notes"] = note.toStdString();
    auto enqueue = queue->enqueue(tx, QStringLiteral("stock_adjustment"), a.productId, QString(SyncOperation::update),
                                  toJsonText(payload), QStringLiteral("/product/stock-adjustment"), QStringLiteral("POST"));
    co_await enqueue;
    co_return result;
}

} // namespace

// The words sent differ from the names in two cases: damage goes out as "loss" and opening as
// "found". A value outside the enum is sent as "correction".
QString stockAdjustmentReasonWire(StockAdjustmentReason reason)
{
    switch (reason) {
    case StockAdjustmentReason::purchase:
        return QStringLiteral("purchase");
    case StockAdjustmentReason::returnReason:
        return QStringLiteral("return");
    case StockAdjustmentReason::damage:
        return QStringLiteral("loss");
    case StockAdjustmentReason::correction:
        return QStringLiteral("correction");
    case StockAdjustmentReason::opening:
        return QStringLiteral("found");
    }
    return QStringLiteral("correction");
}

// The text for the user, kept apart from the wire words so that either can change without the
// other. A value outside the enum gives an empty label.
QString stockAdjustmentReasonLabel(StockAdjustmentReason reason, bool arabic)
{
    switch (reason) {
    case StockAdjustmentReason::purchase:
        return arabic ? QStringLiteral("مشتريات") : QStringLiteral("Purchase");
    case StockAdjustmentReason::returnReason:
        return arabic ? QStringLiteral("مرتجع") : QStringLiteral("Return");
    case StockAdjustmentReason::damage:
        return arabic ? QStringLiteral("تالف") : QStringLiteral("Damage");
    case StockAdjustmentReason::correction:
        return arabic ? QStringLiteral("تصحيح") : QStringLiteral("Correction");
    case StockAdjustmentReason::opening:
        return arabic ? QStringLiteral("مخزون افتتاحي") : QStringLiteral("Opening Inventory");
    }
    return QString();
}

QString stockNumberText(double value)
{
    // Without the residue of binary arithmetic: a stock left at 62.166666666666664 by a unit's
    // factor reads as the number it holds.
    QString text = Formatters::number(value);
    // A finite number without a decimal point gets ".0", so 5 reads "5.0" and 2.5 stays as it is.
    // Infinity and NaN are left without it.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

namespace {

// The sign is dropped, so taking out 2000 and adding 2000 are described by the same sentence.
QString tooLargeMessage(double attempted)
{
    return QStringLiteral("Adjustment of ") + stockNumberText(std::abs(attempted))
         + QStringLiteral(" is unusually large. Confirm with confirmLargeAdjustment=true if intentional.");
}

// The longer text for what(), with product, signed change and current stock. It is a free function
// because the base class needs it before the exception's members exist.
std::string tooLargeText(const QString &productId, double attempted, double current)
{
    return QString(QStringLiteral("StockAdjustmentTooLargeException: ") + tooLargeMessage(attempted)
                   + QStringLiteral(" (product=") + productId + QStringLiteral(", attempted=") + stockNumberText(attempted)
                   + QStringLiteral(", current=") + stockNumberText(current) + QLatin1Char(')'))
        .toStdString();
}

} // namespace

// The base is built first and reads productId by reference; only afterwards is the string moved
// into its member, so the message still sees the full id.
StockAdjustmentTooLargeException::StockAdjustmentTooLargeException(QString productId, double attempted, double current)
    : std::runtime_error(tooLargeText(productId, attempted, current))
    , _productId(std::move(productId))
    , _attempted(attempted)
    , _current(current)
    , _message(tooLargeMessage(attempted))
{
}

// A null clock is replaced by the system one, so adjustStock can use the clock without a check.
StockRepository::StockRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("StockRepository"), std::move(database), std::move(queue))
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

// The unary plus leaves the value as it is but keeps SQLite from using an index on the column for
// this condition, leaving the planner to choose by the other conditions or the sort.
SqlExpression StockRepository::activeProducts()
{
    return SqlExpression(QStringLiteral("+") + tableOf<ProductsTable>().active.sql() + QStringLiteral(" = 1"));
}

// Delivers whole products, filtered and sorted in SQL. Sorting by value is the exception: the
// database sorts by quantity, and the rows are put in their final order before they reach the
// handler.
WatchSubscription StockRepository::watchStock(QString search, StockSort sort, ProductsHandler onRows,
                                              WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &p = db->products();
    auto query = db->select(p);
    SqlExpression where = activeProducts();
    // The text may stand anywhere in the name, the code or the Arabic name. An empty search adds
    // no condition, so products are not tested against a bare "%%".
    if (!search.isEmpty()) {
        const QString pattern = QLatin1Char('%') + search + QLatin1Char('%');
        where = where && (p.name.like(pattern) || p.code.like(pattern) || p.nameAr.like(pattern));
    }
    query.where(where);
    switch (sort) {
    case StockSort::name:
        query.orderBy({p.name.asc()});
        break;
    case StockSort::quantityAsc:
        query.orderBy({p.quantity.asc()});
        break;
    // Value order starts from quantity order because the stable sort below keeps it among equal
    // values: 3 at 0.7 and 1 at 2.1 are both worth 2.1, and the 3 stays ahead.
    case StockSort::quantityDesc:
    case StockSort::valueDesc:
        query.orderBy({p.quantity.desc()});
        break;
    }
    if (sort != StockSort::valueDesc)
        return query.watch(std::move(onRows), std::move(onError));
    return query.watch(
        [onRows = std::move(onRows)](std::vector<Product> rows) {
            // The value is worked out once per product and kept beside it, instead of twice in
            // every comparison of the sort.
            std::vector<std::pair<double, Product>> valued;
            valued.reserve(rows.size());
            for (Product &row : rows) {
                // Has to be read before the next line moves the product out of its slot.
                const double value = valueOf(row);
                valued.emplace_back(value, std::move(row));
            }
            std::stable_sort(valued.begin(), valued.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
            // Puts the products back into the vector they were moved out of, so no second list of
            // products is built.
            for (size_t i = 0; i < valued.size(); ++i)
                rows[i] = std::move(valued[i].second);
            onRows(std::move(rows));
        },
        std::move(onError));
}

QCoro::Task<StockSummary> StockRepository::getStockSummary(qint64 threshold) const
{
    auto db = _sources.db();
    // The currency's scale is read ahead of the job and captured by value, since the job gets just
    // a session to work with.
    auto scaling = readBaseCurrencyScale(*db);
    const int scale = co_await scaling;
    // Two columns of each product, summed where they are read: the figures need nothing else, and
    // a catalogue's whole rows cost the program a hundred megabytes for three numbers.
    const detail::ExecutorHandle &h = db->handle();
    const QString sql = QStringLiteral("SELECT purchase_price, quantity FROM products WHERE ") + activeProducts().sql();
    auto job = detail::runJob<StockSummary>(h.connection, detail::queryJob(h, sql), [sql, scale, threshold](SqliteSession &session) {
        StockSummary summary;
        std::vector<Money> values;
        session.queryEachStepped(sql, {}, [&](const SteppedRow &row) {
            const double price = row.real(0);
            const double quantity = row.real(1);
            ++summary.totalProducts;
            // The price at the base currency's places times the quantity, rounded once.
            values.push_back(Money::fromDouble(price, scale).times(quantity));
            // The threshold itself counts as low: at 5, a stock of 5 is counted and 5.5 is not.
            // Zero and negative stocks are counted too.
            if (quantity <= double(threshold))
                ++summary.lowStockCount;
        });
        summary.totalValue = Money::sum(values, scale);
        return summary;
    });
    co_return co_await job;
}

// Builds the page and the count from one FROM and WHERE text and one argument list, so the count
// covers the same rows the pages walk through. Only the page has two marks more, for limit and
// offset, which readStockPage fills.
StockRepository::ListReads StockRepository::listReads(const StockListQuery &query)
{
    ListReads reads;
    // The whole list by name, as the screen opens, walks the sale grid's index of the active
    // products by name: a page anywhere in it reads that page alone. Every other list is sorted
    // at each read (a search narrows it first).
    const bool byNameAlone = !query.lowAtOrBelow && query.search.isEmpty() && query.sort == StockSort::name;
    // With INDEXED BY, SQLite refuses the statement when the index is missing or unusable instead
    // of choosing another plan. That is why this branch writes active = 1 without the plus of
    // activeProducts(), which would rule the index out.
    QString from = byNameAlone ? QStringLiteral(" FROM products INDEXED BY ix_products_grid_name WHERE active = 1")
                               : QStringLiteral(" FROM products WHERE ") + activeProducts().sql();
    QString order;
    // A low stock list takes precedence: when the limit is set, the search text and the chosen
    // sort are ignored, and the lowest quantities come first.
    if (query.lowAtOrBelow) {
        from += QStringLiteral(" AND quantity <= ?");
        reads.args.push_back(double(*query.lowAtOrBelow));
        order = QStringLiteral("quantity ASC");
    } else {
        if (!query.search.isEmpty()) {
            const QString pattern = QLatin1Char('%') + query.search + QLatin1Char('%');
            from += QStringLiteral(" AND (name LIKE ? OR code LIKE ? OR name_ar LIKE ?)");
            // The pattern is bound three times, once per mark, since the marks are filled by
            // position.
            reads.args.insert(reads.args.end(), {pattern, pattern, pattern});
        }
        switch (query.sort) {
        case StockSort::name:
            order = QStringLiteral("name ASC");
            break;
        case StockSort::quantityAsc:
            order = QStringLiteral("quantity ASC");
            break;
        case StockSort::quantityDesc:
            order = QStringLiteral("quantity DESC");
            break;
        case StockSort::valueDesc:
            // The value at the finest places money holds, as the cards show it: binary arithmetic
            // makes 3 at 0.7 less than 1 at 2.1, which are worth the same and keep their order by
            // quantity.
            order = QStringLiteral("round(purchase_price * quantity, 6) DESC, quantity DESC");
            break;
        }
    }
    // The rowid settles ties, so products with equal names or quantities have a fixed order, and
    // pages of unchanged data neither repeat nor skip a row.
    reads.page = QStringLiteral("SELECT *") + from + QStringLiteral(" ORDER BY ") + order + QStringLiteral(", rowid ASC LIMIT ? OFFSET ?");
    reads.count = QStringLiteral("SELECT count(*)") + from;
    return reads;
}

namespace {

// Works on a copy of the arguments so that the shared reads stay as they were and can serve the
// count and later runs. The limit goes before the offset, as in the SQL.
std::vector<Product> readStockPage(SqliteSession &session, const StockRepository::ListReads &reads, int offset, int limit)
{
    SqlArgs args = reads.args;
    args.push_back(limit);
    args.push_back(offset);
    return detail::readRows<Product>(session, reads.page, args, &ProductsTable::mapRow);
}

} // namespace

// Watches the first rows of a list together with its total length, so a screen can size the list
// and fetch the rest through stockPage. Rows and count are read in the same run, on one session.
WatchSubscription StockRepository::watchStockWindow(StockListQuery query, int firstRows, std::function<void(StockWindow)> onWindow,
                                                    WatchErrorHandler onError) const
{
    auto db = _sources.db();
    // Built once and shared as const, since the read may run again for as long as the watch lives.
    auto reads = std::make_shared<const ListReads>(listReads(query));
    auto read = [reads, query = std::move(query), firstRows](SqliteSession &session, const QString &, const SqlArgs &) -> std::any {
        StockWindow window{query, 0, readStockPage(session, *reads, 0, firstRows)};
        // A first page that is not full is the whole list: no need to count it.
        window.count = int(window.rows.size());
        // With firstRows at 50, a read of 32 rows gives a count of 32 at once; a full 50 may have
        // more behind it, so the count query runs.
        if (window.count == firstRows) {
            const auto counted = session.query(reads->count, reads->args);
            window.count = counted.empty() ? 0 : int(counted.front().at(0).integer());
        }
        return window;
    };
    // The cast throws if the types differ, so the read above must return a StockWindow and nothing
    // else.
    auto deliver = [onWindow = std::move(onWindow)](std::any window) { onWindow(std::any_cast<StockWindow>(std::move(window))); };
    const QString what = reads->page;
    // The argument list passed here is empty because the read takes its SQL and arguments from the
    // shared reads and ignores the ones it is handed.
    return detail::watchRead(db->handle(), what, {}, {db->products()}, std::move(read), std::move(deliver), std::move(onError));
}

// A single read of rows further down. It has to be given the same query as the window, so that the
// offset counts through the same order; an offset past the end gives an empty page.
QCoro::Task<std::vector<Product>> StockRepository::stockPage(StockListQuery query, int offset, int limit) const
{
    auto db = _sources.db();
    const detail::ExecutorHandle &h = db->handle();
    auto reads = std::make_shared<const ListReads>(listReads(query));
    auto job = detail::runJob<std::vector<Product>>(h.connection, detail::queryJob(h, reads->page),
                                                    [reads, offset, limit](SqliteSession &session) {
                                                        return readStockPage(session, *reads, offset, limit);
                                                    });
    co_return co_await job;
}

// Takes in the threshold itself, like the low count of the summary, and puts the emptiest products
// first.
WatchSubscription StockRepository::watchLowStock(qint64 threshold, ProductsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &p = db->products();
    auto query = db->select(p);
    query.where(activeProducts() && p.quantity.lessOrEqual(double(threshold))).orderBy({p.quantity.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<double> StockRepository::adjustStock(QString productId, double amount, bool isIncrease,
                                                 StockAdjustmentReason reason, std::optional<QString> notes,
                                                 bool confirmLargeAdjustment)
{
    // Time and device warehouse are fixed here, before the write begins. The same moment then
    // dates the product and its warehouse row and closes the five-minute look-back.
    Adjustment a{std::move(productId), amount, isIncrease, reason, std::move(notes), confirmLargeAdjustment, _clock->now(),
                 storedDeviceWarehouseId()};
    auto write = _sources.write("StockRepository.adjustStock", &adjustIn, std::move(a));
    co_return co_await write;
}

std::shared_ptr<StockRepository> makeStockRepository(Ref &ref)
{
    // Database and queue are passed as readers, which the repository goes through on each call,
    // while the clock is read once and kept.
    return std::make_shared<StockRepository>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                             ref.read(clockProvider));
}

} // namespace velmora
