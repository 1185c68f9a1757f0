#pragma once

// The stock of every active product (and of the active variants of products that have them) with
// a status for each: the server's report read page by page while online, the local product rows
// when offline or when any page fails.

#include "features/reports/data/server_first_sources.h"

#include <QCoroTask>
#include <QString>

#include <memory>

#include <optional>
#include <vector>

namespace velmora {

enum class InventoryStatus { inStock, lowStock, outOfStock };

// Out at 0 or less, low above 0 up to the threshold, in stock above it.
InventoryStatus inventoryStatusOf(qint64 quantity, qint64 threshold);
// "ok", "low", "out".
QString inventoryFilterKey(InventoryStatus status);

struct InventoryVariantItem {
    QString id;
    QString name;
    std::optional<QString> code;
    qint64 quantity = 0;
    qint64 effectiveThreshold = 10;

    InventoryStatus status() const { return inventoryStatusOf(quantity, effectiveThreshold); }
    bool operator==(const InventoryVariantItem &) const = default;
};

struct InventoryItem {
    QString id;
    QString name;
    QString code;
    qint64 quantity = 0; // cut toward zero
    qint64 effectiveThreshold = 10;
    std::optional<QString> unit;
    bool hasVariants = false;
    std::vector<InventoryVariantItem> variants;

    InventoryStatus status() const { return inventoryStatusOf(quantity, effectiveThreshold); }
    bool operator==(const InventoryItem &) const = default;
};

struct InventoryReportData {
    std::vector<InventoryItem> items; // as they came or were read; never sorted
    qint64 totalProducts = 0;
    qint64 inStock = 0;
    qint64 lowStock = 0;
    qint64 outOfStock = 0;

    bool operator==(const InventoryReportData &) const = default;
};

// Made shared: a report asked holds its repository to the end, as a new sign-in replaces the
// repository while the server call is under way and the fallback still reads through it.
class InventoryReportRepository : public std::enable_shared_from_this<InventoryReportRepository> {
public:
    static constexpr int kMaxPages = 200;
    static constexpr int kPageRows = 50;
    static constexpr qint64 kDefaultThreshold = 10;

    explicit InventoryReportRepository(ServerFirstSources sources) : _sources(std::move(sources)) {}

    // `status` "ok", "low" or "out"; none or empty for all.
    QCoro::Task<InventoryReportData> getInventoryReport(std::optional<QString> status) const;

    // The local report's reads of every active product and every active variant.
    static QString _localProductsSql();
    static QString _localVariantsSql();

    QCoro::Task<InventoryReportData> _fetchFromServer(std::optional<QString> status) const;
    QCoro::Task<InventoryReportData> _computeLocal(std::optional<QString> status) const;

    // Adds one page's rows (keeping page 1's summary); true when it is the last page. Throws
    // ReportAnswerShapeError for a wrong shape.
    static bool _readPage(const Json &body, int page, InventoryReportData &data, Json &firstSummary);
    // The counts from page 1's summary once every page is read.
    static void _finish(InventoryReportData &data, const Json &firstSummary);

private:
    ServerFirstSources _sources;
};

} // namespace velmora
