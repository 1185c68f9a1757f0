#pragma once

// Every sold line of a range, one row per order line: the server's report while online, the local
// orders when offline or when the server's answer fails in any way. A pending order's line
// quantity is changed on the server alone.

#include "features/reports/data/goods_report_repository.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct SoldGoodsItem {
    QString id; // the server's line id, or the local order_items.id
    QString productId;
    QString productName;
    std::optional<QString> customerName;
    std::optional<QString> source;
    double quantity = 0;
    Money price;
    QString date; // yyyy-MM-dd
    QString orderNumber;
    QString orderId; // the server's order id, or the order's server id else its local id
    QString orderStatus;

    bool isPending() const { return orderStatus == QLatin1String("pending"); }
    bool operator==(const SoldGoodsItem &) const = default;
};

struct SoldGoodsData {
    std::vector<SoldGoodsItem> items; // as they came or were read; never sorted afterwards
    qint64 totalItems = 0;
    double totalQty = 0;
    Money totalRevenue;
    // Where the rows came from: only the server's rows can be edited, and ids are looked up by it.
    ReportSource source = ReportSource::local;

    bool operator==(const SoldGoodsData &) const = default;
};

class SoldGoodsRepository : public GoodsReportRepository {
public:
    explicit SoldGoodsRepository(ServerFirstSources sources) : GoodsReportRepository(std::move(sources), "SoldGoodsRepository") {}

    QCoro::Task<SoldGoodsData> getSoldGoods(std::optional<QDateTime> from, std::optional<QDateTime> to) const;
    // PATCH of the line's quantity; the server decides. Refuses a line id that is not one path
    // segment (ReportLineIdError) before anything is sent.
    QCoro::Task<void> editLine(QString lineId, double quantity) const;

    // The local order a row names, or none, the way localProductId finds a product.
    QCoro::Task<std::optional<QString>> localOrderId(QString orderId, ReportSource source) const;

    QCoro::Task<SoldGoodsData> _fetchFromServer(std::optional<QDateTime> from, std::optional<QDateTime> to) const;
    QCoro::Task<SoldGoodsData> _computeLocal(std::optional<QDateTime> from, std::optional<QDateTime> to) const;
    static SoldGoodsData _readAnswer(const Json &body, int scale);
};

} // namespace velmora
