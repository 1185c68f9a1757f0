#pragma once

#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/daily_sales_repository.h"
#include "features/reports/ui/widgets/dated_report_screen.h"

#include <QList>
#include <QStringList>

namespace velmora {

class DailySalesChart;
class ResponsiveContext;
class VText;

// One day of the daily sales report: the date, the order count and the sales; a tap shows the
// tax, discount and average order, and the day's payment methods.
class DailySalesDayCard : public QWidget {
    Q_OBJECT
public:
    DailySalesDayCard(const DailySalesEntry &day, QWidget *parent = nullptr);

    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    QWidget *header() const { return _header; }
    // "Sat, Mar 1", "2 orders", "120.00".
    QStringList headerTexts() const;
    // "Tax|12.00", … then "Payment Methods" and "Cash|100.00 (1)", … while expanded.
    QStringList detailRows() const;

private:
    QWidget *_header;
    QWidget *_details;
    bool _expanded = false;
};

// The daily sales report at "/reports/daily-sales": the range's orders summed per local day, net
// of approved returns, with a chart of the newest days and each day's payment methods; the server's
// figures for the range on demand.
class DailySalesScreen : public DatedReportScreen<DailySalesData, DateRangeFilter> {
    Q_OBJECT
public:
    explicit DailySalesScreen(QWidget *parent = nullptr);

    // For tests: the four summary figures as shown, the chart, the day cards, the empty state.
    QStringList summary() const;
    DailySalesChart *chart() const;
    QList<DailySalesDayCard *> dayCards() const;
    bool showsNoOrders() const;
    int summaryColumns() const;

    // "Cash" / "نقدي", "Card" / "بطاقة", "Bank Transfer" / "تحويل بنكي"; any other key as stored.
    static QString _localizePaymentMethod(const ResponsiveContext &ctx, const QString &method);

protected:
    QWidget *buildContent(const DailySalesData &data) override;
};

} // namespace velmora
