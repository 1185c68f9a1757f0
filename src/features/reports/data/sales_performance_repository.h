#pragma once

// The products and variants sold in a range, ranked by revenue: the server's figures while online,
// the completed orders on the device when offline or when the server's answer fails in any way.

#include "features/reports/data/server_first_sources.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>

#include <vector>

namespace velmora {

struct SalesPerformanceItem {
    QString name; // the product's, with " - " and the variant's for a variant
    QString code; // the variant's or the product's, possibly empty
    qint64 quantity = 0; // a fractional sum is cut toward zero
    qint64 transactionCount = 0; // distinct orders
    Money revenue;

    bool operator==(const SalesPerformanceItem &) const = default;
};

struct SalesPerformanceData {
    std::vector<SalesPerformanceItem> items; // in report order
    Money totalRevenue;
    qint64 totalQuantity = 0;
    qint64 totalTransactions = 0; // an order that sold three items counts three times

    bool operator==(const SalesPerformanceData &) const = default;
};

// Made shared: a report asked holds its repository to the end, as a new sign-in replaces the
// repository while the server call is under way and the fallback still reads through it.
class SalesPerformanceRepository : public std::enable_shared_from_this<SalesPerformanceRepository> {
public:
    explicit SalesPerformanceRepository(ServerFirstSources sources) : _sources(std::move(sources)) {}

    // `sort` "asc" ranks the least revenue first; any other text the most. A server failure is
    // never reported (the local figures stand in); a database failure is.
    QCoro::Task<SalesPerformanceData> getSalesPerformance(QDateTime from, QString sort, QDateTime to) const;

    QCoro::Task<SalesPerformanceData> _fetchFromServer(QDateTime from, QString sort, QDateTime to) const;
    QCoro::Task<SalesPerformanceData> _computeLocal(QDateTime from, QString sort, QDateTime to) const;
    // The server's answer; throws ReportAnswerShapeError for a wrong shape.
    static SalesPerformanceData _readAnswer(const Json &body, int scale);

private:
    ServerFirstSources _sources;
};

} // namespace velmora
