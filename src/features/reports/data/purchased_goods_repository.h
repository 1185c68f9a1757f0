#pragma once

// Every purchased line of a range, one row per purchase-invoice line: the server's report read
// page by page while online, the local invoices when offline or when any page fails. A draft
// invoice's line quantity and unit price are changed on the server alone.

#include "features/reports/data/goods_report_repository.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

struct PurchasedGoodsItem {
    QString id; // the server's line id, or the local purchase_invoice_items.id
    QString productId;
    QString productName;
    std::optional<QString> supplierName;
    double quantity = 0;
    Money unitPrice;
    QString date; // yyyy-MM-dd
    QString invoiceNumber;
    QString invoiceId; // the server's invoice id, or the invoice's server id else its local id
    QString invoiceStatus;

    bool isDraft() const { return invoiceStatus == QLatin1String("draft"); }
    bool operator==(const PurchasedGoodsItem &) const = default;
};

struct PurchasedGoodsData {
    std::vector<PurchasedGoodsItem> items;
    qint64 totalItems = 0;
    double totalQty = 0;
    Money totalValue;
    ReportSource source = ReportSource::local;

    bool operator==(const PurchasedGoodsData &) const = default;
};

class PurchasedGoodsRepository : public GoodsReportRepository {
public:
    static constexpr int kMaxPages = 200;
    // A page without "meta" that holds fewer rows than this is the last.
    static constexpr int kPageRows = 50;

    explicit PurchasedGoodsRepository(ServerFirstSources sources)
        : GoodsReportRepository(std::move(sources), "PurchasedGoodsRepository")
    {
    }

    QCoro::Task<PurchasedGoodsData> getPurchasedGoods(std::optional<QDateTime> from, std::optional<QDateTime> to) const;
    QCoro::Task<void> editLine(QString lineId, double quantity, double unitPrice) const;

    QCoro::Task<std::optional<QString>> localInvoiceId(QString invoiceId, ReportSource source) const;

    QCoro::Task<PurchasedGoodsData> _fetchFromServer(std::optional<QDateTime> from, std::optional<QDateTime> to) const;
    QCoro::Task<PurchasedGoodsData> _computeLocal(std::optional<QDateTime> from, std::optional<QDateTime> to) const;

    // The running sums of a paged read.
    struct Paging {
        double quantity = 0;
        Money value = Money::zero(0); // each row's figure at the base places, added exactly
        Json firstSummary = Json::object();
    };
    // Adds one page's rows; true when it is the last page. Throws ReportAnswerShapeError for a
    // wrong shape.
    static bool _readPage(const Json &body, int page, int scale, PurchasedGoodsData &data, Paging &paging);
    // The totals once every page is read: the rows' sums, or page 1's summary when no row came.
    static void _finish(PurchasedGoodsData &data, const Paging &paging, int scale);

    static double _toDouble(const Json *value) { return ReportJson::lenientDouble(value); }
    static qint64 _toInt(const Json *value, qint64 fallback) { return ReportJson::lenientInt(value, fallback, false); }
};

} // namespace velmora
