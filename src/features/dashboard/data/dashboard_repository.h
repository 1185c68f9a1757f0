#pragma once

// Every figure the dashboard shows, computed from the local database alone: today's net sales and
// order count with a seven-day trend, the catalogue and customer counts, revenue per hour, per day
// of a week and per day of a month, the order statuses and the best sellers of the last 30 days,
// the products low on stock or near their expiry, and the latest orders. It reads and never writes.
//
// Days are calendar days: a window runs from one local midnight to the next, so a day with a
// daylight-saving change is 23 or 25 hours long and no window ever slides by an hour. Every window
// is half open, [from, to), for orders and returns alike, so nothing at midnight counts twice.
// Amounts are summed by the database in minor units of the base currency's scale, read once per
// figure from the currencies table: each stored amount (or each line's price × quantity + tax −
// discount) is rounded once, by the money type, then added exactly.

#include "core/db/app_database.h"
#include "core/db/tables/orders_table.h"
#include "core/db/tables/products_table.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Clock;

struct DashboardStats {
    Money todaySales;        // net of approved returns
    int todayOrders = 0;     // neither cancelled nor waiting to be deleted
    int totalProducts = 0;   // active products
    int totalCustomers = 0;  // contacts flagged as customers

    bool operator==(const DashboardStats &) const = default;
};

struct DashboardStatsWithTrend {
    DashboardStats stats;
    std::vector<Money> salesSeries;   // net sales per day, six days ago first, today last
    std::vector<double> ordersSeries; // order counts per day, same order
    double salesChangePercent = 0.0;
    double ordersChangePercent = 0.0;

    // What the grid shows when the figures could not be read: every figure 0.
    static DashboardStatsWithTrend zeros();
    bool operator==(const DashboardStatsWithTrend &) const = default;
};

struct TopProductData {
    QString name; // the product id when the product row is gone
    std::optional<QString> nameAr;
    double quantity = 0; // the lines' quantities
    Money revenue;

    bool operator==(const TopProductData &) const = default;
};

struct OrderStatusData {
    QString status; // as stored; an empty status counts as "pending"
    int count = 0;
    double percentage = 0.0; // of all orders of the window, 0 to 100

    bool operator==(const OrderStatusData &) const = default;
};

struct DailyRevenue {
    Money amount; // may be negative when approved returns outweigh the sales

    bool operator==(const DailyRevenue &) const = default;
};

struct HourlyRevenue {
    int hour = 0; // 0 to 23
    Money amount;

    bool operator==(const HourlyRevenue &) const = default;
};

struct ExpiringProductInfo {
    Product product;
    QDateTime expiryDate;
    int daysLeft = 0; // whole days from today's midnight, truncated toward zero
    bool isExpired = false;

    bool operator==(const ExpiringProductInfo &) const = default;
};

// The calendar the dashboard counts in, on the clock's present moment.
namespace DashboardCalendar {
// Local midnight of a date.
QDateTime midnight(QDate day);
// Local midnight of the present moment's date.
QDateTime today(const QDateTime &now);
// Local midnight of the Monday of the week the date falls in.
QDateTime weekStart(const QDateTime &day);
// Local midnight of the first of the date's month.
QDateTime monthStart(const QDateTime &day);
// The same wall-clock time `days` calendar days later (earlier when negative).
QDateTime addDays(const QDateTime &from, int days);
// The first of the month `months` calendar months later (earlier when negative), at local midnight.
QDateTime addMonths(const QDateTime &monthStart, int months);
} // namespace DashboardCalendar

// The change from the day before: (current − previous) / previous × 100 when previous is above 0;
// otherwise 100 when current is above 0, else 0.
double dashboardChangePercent(double previous, double current);

class DashboardRepository {
public:
    struct Sources {
        Reader<std::shared_ptr<AppDatabase>> database;
        Reader<std::shared_ptr<Clock>> clock; // none: the system's
    };

    static constexpr double kLowStockBelow = 10.0;
    static constexpr int kLowStockLimit = 10;
    static constexpr int kRecentOrdersLimit = 5;
    static constexpr int kTopProductsLimit = 5;
    static constexpr int kRecentDays = 30;
    static constexpr int kDefaultExpiryAlertDays = 30;

    explicit DashboardRepository(Sources sources);
    virtual ~DashboardRepository() = default;

    QCoro::Task<DashboardStats> getStats() const;
    QCoro::Task<DashboardStatsWithTrend> getStatsWithTrend() const;
    // At most five, highest revenue first, over the orders of the last 30 days of every status.
    QCoro::Task<std::vector<TopProductData>> getTopSellingProducts() const;
    // Orders of the last 30 days of every status, largest count first.
    QCoro::Task<std::vector<OrderStatusData>> getOrderStatusDistribution() const;
    // One entry per day of the month, day 1 first; every order status counts.
    QCoro::Task<std::vector<DailyRevenue>> getDailyRevenue(int year, int month) const;
    // Seven entries, one per calendar day from the week start (used as given, not moved to midnight).
    QCoro::Task<std::vector<DailyRevenue>> getWeeklyRevenue(QDateTime weekStart) const;
    // 24 entries, hour 0 first, for the calendar day of `day`.
    QCoro::Task<std::vector<HourlyRevenue>> getHourlyRevenue(QDateTime day) const;
    // Active products with less than 10 in stock, fewest first, at most ten.
    QCoro::Task<std::vector<Product>> getLowStockProducts() const;
    // The five newest orders, whatever their state.
    QCoro::Task<std::vector<Order>> getRecentOrders() const;
    // In-stock active products whose earliest live batch (else their own date) expires within
    // their alert window or has passed, earliest first.
    QCoro::Task<std::vector<ExpiringProductInfo>> getExpiringProducts() const;

    // The present moment of the repository's clock.
    QDateTime now() const;

private:
    struct SalesAggregate {
        qint64 grossMinor = 0;
        qint64 orderCount = 0;
    };

    // Orders that count as sales (not cancelled, not waiting to be deleted) in each window between
    // consecutive bounds.
    QCoro::Task<std::vector<SalesAggregate>> _getSalesAggregate(std::vector<QDateTime> bounds, int scale) const;
    // Every order, whatever its state, summed per window.
    QCoro::Task<std::vector<qint64>> _getOrderRevenue(std::vector<QDateTime> bounds, int scale) const;
    // Approved returns, by return date, summed per window.
    QCoro::Task<std::vector<qint64>> _getApprovedReturnsAmount(std::vector<QDateTime> bounds, int scale) const;
    // A money column of a table summed per window of the rows whose time column falls in it;
    // `filter` ("... AND ", its values in `filterArgs`) narrows the rows. Fixed names only.
    struct SummedColumn {
        QString table;
        QString amount;
        QString time;
        QString filter;
    };
    QCoro::Task<std::vector<qint64>> _sumPerWindow(SummedColumn column, SqlArgs filterArgs, std::vector<QDateTime> bounds, int scale) const;
    // Each window's sales and its approved returns, at the currency's scale.
    struct NetSales {
        int scale = 0;
        std::vector<SalesAggregate> sales;
        std::vector<qint64> returns;

        Money amount(std::size_t window) const { return Money::fromMinor(sales[window].grossMinor - returns[window], scale); }
    };
    QCoro::Task<NetSales> _netSales(std::vector<QDateTime> bounds) const;
    QCoro::Task<DashboardStats> _counts() const;

    std::shared_ptr<AppDatabase> _db() const;
    QCoro::Task<int> _scale(std::shared_ptr<AppDatabase> db) const;

    Sources _sources;
};

std::shared_ptr<DashboardRepository> makeDashboardRepository(Ref &ref);

inline const Provider<std::shared_ptr<DashboardRepository>> dashboardRepositoryProvider{"dashboardRepositoryProvider",
                                                                                       &makeDashboardRepository};

} // namespace velmora
