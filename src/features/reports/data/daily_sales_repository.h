#pragma once

// The sales orders of a range summed per local calendar day, net of the approved sales returns of
// the same day, with a breakdown by payment method.

#include "features/reports/data/report_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

struct PaymentMethodBreakdown {
    QString method; // the stored key ("cash", "card", "bank_transfer" or another); none reads as "cash"
    qint64 count = 0;
    Money total; // gross: returns are not taken off

    bool operator==(const PaymentMethodBreakdown &) const = default;
};

struct DailySalesEntry {
    QDateTime saleDate; // local midnight
    qint64 orderCount = 0;
    Money totalSales;    // orders less the day's approved returns
    Money totalTax;      // the same for tax
    Money totalDiscount; // discounts and coupons; returns do not reduce it
    Money averageOrderValue;
    std::vector<PaymentMethodBreakdown> paymentMethods;

    bool operator==(const DailySalesEntry &) const = default;
};

struct DailySalesData {
    std::vector<DailySalesEntry> days; // newest first for local figures
    Money totalSales;
    Money totalTax;
    qint64 totalOrders = 0;
    Money averageOrderValue;

    bool operator==(const DailySalesData &) const = default;
};

// amount / count at the amount's scale; 0 for a count below 1.
Money averageOf(Money amount, qint64 count);

class DailySalesRepository {
public:
    explicit DailySalesRepository(ReportSources sources) : _sources(std::move(sources)) {}

    // Orders created from local midnight of `from`'s day to 23:59:59 of `to`'s day, cancelled ones
    // and those waiting for a deletion left out. Only days with such orders are listed; approved
    // returns of a listed day are taken off its sales and tax. A failure of the returns query only
    // leaves the returns out; one of the orders query fails the report.
    QCoro::Task<DailySalesData> getDailySales(QDateTime from, QDateTime to) const;

    // Whether sales_returns has a pending_deletion column in the file last asked about: returns
    // gain one only where an upgrade made it, and a query naming a missing column would fail and
    // drop every return.
    struct ReturnColumns {
        std::weak_ptr<AppDatabase> db;
        bool pendingDeletion = false;
    };

private:
    ReportSources _sources;
    std::shared_ptr<ReturnColumns> _returnColumns = std::make_shared<ReturnColumns>();
};

} // namespace velmora
