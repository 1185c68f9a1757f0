/*
 * Builds the daily sales report in a single database job: one query groups orders by day and
 * payment method, a second sums approved returns by day, and the rows are then folded into day
 * entries and grand totals. Sums are kept as integer minor units until the entries are made. The
 * repository method turns the range into whole local days, starts the job and remembers, per open
 * database, whether returns carry a deletion mark, so that later reports need not ask again.
 */
#include "features/reports/data/daily_sales_repository.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "features/reports/data/date_range_filter.h"

#include <QHash>

#include <exception>

namespace velmora {

namespace {

// The column name replaces %1. SQLite's date() gives yyyy-MM-dd text, which sorts in date order
// and is parsed again with Qt::ISODate below; a null timestamp gives a null day. With 'localtime'
// the days agree with the local day bounds of the range.
const QString kDay = QStringLiteral("date(%1, 'unixepoch', 'localtime')");

// Orders that count: not cancelled and not waiting for their deletion to be pushed.
const QString kCountedOrders = QStringLiteral("FROM orders WHERE created_at >= ? AND created_at <= ? "
                                              "AND order_status <> 'cancelled' "
                                              "AND (pending_deletion = 0 OR pending_deletion IS NULL)");

// What one day's returns take off; the zero defaults serve days without returns.
struct ReturnAmounts {
    qint64 amount = 0;
    qint64 tax = 0;
};

// Looks the column up in the table's schema, so the answer does not depend on there being any
// returns.
QCoro::Task<bool> returnsCanWaitForDeletion(QueryExecutor on)
{
    auto query = on.customSelect(
        QStringLiteral("SELECT COUNT(*) AS n FROM pragma_table_info('sales_returns') WHERE name = 'pending_deletion'"));
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    co_return row.read<qint64>(u"n") > 0;
}

struct DailyRead {
    DailySalesData data;
    std::optional<bool> returnsWithDeletion; // as found, when the returns were read
};

// The report's queries and its sums, in one database job; whether returns carry a deletion mark
// is asked only when not known for this file.
QCoro::Task<DailyRead> dailySalesOn(QueryExecutor db, int scale, qint64 start, qint64 end,
                                    std::optional<bool> returnsWithDeletion)
{
    DailyRead out;
    const qint64 places = scale;
    const TableSet orders{QStringLiteral("orders")};

    // Each use brings its own placeholder for the scale. The order query uses it four times and
    // the return query twice, so `places` is bound that many times before start and end; adding a
    // summed column means adding a bound value.
    const QString minor = QStringLiteral("money_minor(%1, ?)");
    // One pass over the orders, per day and method; the days' figures are the sums of their methods.
    auto orderQuery = db.customSelect(
        QStringLiteral("SELECT ") + kDay.arg(QStringLiteral("created_at"))
            + QStringLiteral(" AS day, COALESCE(payment_method, 'cash') AS method, COUNT(*) AS n, COALESCE(SUM(")
            + minor.arg(QStringLiteral("order_amount")) + QStringLiteral("), 0) AS sales, COALESCE(SUM(")
            + minor.arg(QStringLiteral("total_tax")) + QStringLiteral("), 0) AS tax, COALESCE(SUM(")
            + minor.arg(QStringLiteral("total_discount")) + QStringLiteral(" + ") + minor.arg(QStringLiteral("coupon_discount"))
            + QStringLiteral("), 0) AS discount ") + kCountedOrders + QStringLiteral(" GROUP BY day, method ORDER BY day DESC, method"),
        {places, places, places, places, start, end}, orders);
    auto orderRead = orderQuery.get();
    const std::vector<QueryRow> orderRows = co_await orderRead;

    QHash<QString, ReturnAmounts> returns;
    try {
        // Asked inside the try, so a failure of the schema check also costs only the returns and
        // not the report.
        if (!returnsWithDeletion) {
            auto checking = returnsCanWaitForDeletion(db);
            returnsWithDeletion = co_await checking;
        }
        const bool withDeletion = *returnsWithDeletion;
        // Recorded before the returns are queried, so the answer is kept even when that query
        // fails.
        out.returnsWithDeletion = withDeletion;
        auto returnQuery = db.customSelect(
            QStringLiteral("SELECT ") + kDay.arg(QStringLiteral("return_date")) + QStringLiteral(" AS day, COALESCE(SUM(")
                + minor.arg(QStringLiteral("total_amount")) + QStringLiteral("), 0) AS amount, COALESCE(SUM(")
                + minor.arg(QStringLiteral("tax_amount"))
                + QStringLiteral("), 0) AS tax FROM sales_returns WHERE status = 'approved' AND return_date >= ? "
                                 "AND return_date <= ?")
                + (withDeletion ? QStringLiteral(" AND (pending_deletion = 0 OR pending_deletion IS NULL)") : QString())
                + QStringLiteral(" GROUP BY day"),
            {places, places, start, end}, {QStringLiteral("sales_returns")});
        auto returnRead = returnQuery.get();
        const std::vector<QueryRow> returnRows = co_await returnRead;
        for (const QueryRow &row : returnRows) {
            if (const std::optional<QString> day = row.readNullable<QString>(u"day"))
                returns.insert(*day, {row.read<qint64>(u"amount"), row.read<qint64>(u"tax")});
        }
    } catch (...) {
        // A failure part of the way through the rows could leave some days net and others gross;
        // clearing makes every day gross.
        returns.clear();
        debugLog(QStringLiteral("DailySales"),
                 QStringLiteral("returns not read, sales shown gross: ") + exceptionText(std::current_exception()));
    }

    struct DayTotals {
        qint64 orders = 0;
        qint64 sales = 0;
        qint64 tax = 0;
        qint64 discount = 0;
        std::vector<PaymentMethodBreakdown> methods;
    };
    // Newest day first, as the rows come.
    std::vector<std::pair<QString, DayTotals>> days;
    // Relies on the query's order by day: rows of one day are adjacent, so comparing with the last
    // entry is enough to find its group. Rows of 5 May cash, 5 May card and 4 May cash make two
    // days, the first with two methods.
    for (const QueryRow &row : orderRows) {
        const std::optional<QString> day = row.readNullable<QString>(u"day");
        if (!day)
            continue;
        if (days.empty() || days.back().first != *day)
            days.emplace_back(*day, DayTotals{});
        DayTotals &totals = days.back().second;
        const qint64 count = row.read<qint64>(u"n");
        const qint64 sales = row.read<qint64>(u"sales");
        totals.orders += count;
        totals.sales += sales;
        totals.tax += row.read<qint64>(u"tax");
        totals.discount += row.read<qint64>(u"discount");
        totals.methods.push_back({row.read<QString>(u"method"), count, minorUnits(sales, scale)});
    }

    DailySalesData &data = out.data;
    data.totalSales = data.totalTax = Money::zero(scale);
    data.days.reserve(days.size());
    for (auto &[day, totals] : days) {
        const QDate date = QDate::fromString(day, Qt::ISODate);
        // A day without returns yields zeros. Returns on a day without orders meet no entry here
        // and so change no total.
        const ReturnAmounts back = returns.value(day);
        DailySalesEntry e;
        e.saleDate = QDateTime(date, QTime(0, 0), Qt::LocalTime);
        e.orderCount = totals.orders;
        // Returns may exceed the day's sales, which leaves a negative figure: 10000 minor units
        // sold and 12500 returned give -2500.
        e.totalSales = minorUnits(totals.sales - back.amount, scale);
        e.totalTax = minorUnits(totals.tax - back.tax, scale);
        e.totalDiscount = minorUnits(totals.discount, scale);
        // Net sales are divided by the full order count, as returns do not lower it: 75.00 net
        // over 3 orders gives 25.00.
        e.averageOrderValue = averageOf(e.totalSales, e.orderCount);
        e.paymentMethods = std::move(totals.methods);
        data.totalSales += e.totalSales;
        data.totalTax += e.totalTax;
        data.totalOrders += e.orderCount;
        data.days.push_back(std::move(e));
    }
    // Taken from the grand totals and not from the daily averages: days of 100 from 1 order and
    // 200 from 4 orders give 300 / 5 = 60, where the mean of 100 and 50 would be 75.
    data.averageOrderValue = averageOf(data.totalSales, data.totalOrders);
    co_return out;
}

} // namespace

Money averageOf(Money amount, qint64 count)
{
    // A range without orders arrives here with a count of 0, which must not become a divisor.
    return count < 1 ? Money::zero(amount.scale()) : amount.dividedBy(double(count));
}

QCoro::Task<DailySalesData> DailySalesRepository::getDailySales(QDateTime from, QDateTime to) const
{
    auto db = _sources.db("DailySalesRepository");
    // Held by the coroutine itself: nothing after the await touches `this`, so the remembered
    // answer can still be written if the repository is gone by then.
    std::shared_ptr<ReturnColumns> returnColumns = _returnColumns;
    const int scale = _sources.scale();
    const qint64 start = reportDayStart(from).toSecsSinceEpoch();
    const qint64 end = reportDayEnd(to).toSecsSinceEpoch();
    std::optional<bool> known;
    // The answer counts only for the database it came from. The weak pointer does not keep a
    // closed database alive, and once expired it locks to null, so it cannot match a new one.
    if (returnColumns->db.lock() == db)
        known = returnColumns->pendingDeletion;
    auto reading = db->job("DailySalesRepository.getDailySales", &dailySalesOn, scale, start, end, known);
    DailyRead read = co_await reading;
    // Empty when the schema check failed; the earlier state then stays and the next report asks
    // again.
    if (read.returnsWithDeletion) {
        returnColumns->db = db;
        returnColumns->pendingDeletion = *read.returnsWithDeletion;
    }
    co_return std::move(read.data);
}

} // namespace velmora
